/*
 * A backend that plays back a prepared script, answering after a set number of update turns with
 * the data, errors or cancellations the script names. Start notes the id of a request, update
 * counts down, and Run fills in the request at the head of the facade's queue. One request is
 * tracked at a time. Login state and the set of users already read carry over between requests and
 * change later answers.
 */
#include "KQSocialLib/ScriptedSNSWrapper.h"

#include <algorithm>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/SNSBackendRegistry.h"

namespace sociallib {

// Reads the login state from m_script because script has been moved from. This needs m_script to
// be declared before m_loggedIn, as members are initialised in declaration order.
ScriptedSNSWrapper::ScriptedSNSWrapper(int32_t network, SNSNetworkScript script)
    : m_network(network), m_script(std::move(script)), m_loggedIn(m_script.loggedIn) {}

void ScriptedSNSWrapper::Start(SNSRequestState& request) {
    m_running = request.m_requestId;
    // Turns of 0 or less count as 1. With 3 turns, two updates leave 2 and 1, and the third runs
    // the request.
    m_turnsLeft = std::max(1, m_script.turns);
}

void ScriptedSNSWrapper::update() {
    if (m_running < 0 || --m_turnsLeft > 0)
        return;
    const int32_t id = m_running;
    // Cleared before Run, so that a request started during Run is not wiped out afterwards.
    m_running = -1;
    // The running request heads the queue; it is answered where the facade
    // finds it.
    ClientSNSInterface* facade = ClientSNSInterface::getInstance();
    SNSRequestState* current = facade->getCurrentRequestState();
    if (current != nullptr && current->m_requestId == id)
        Run(*current);
}

void ScriptedSNSWrapper::Run(SNSRequestState& request) {
    const int32_t type = request.m_requestType;
    // Comes before the scripted cancels and errors, which therefore cannot affect it. The request
    // ends as done even if the script leaves the network uninitialised.
    if (type == SNS_REQUEST_TYPE_INIT) {
        if (m_script.initialised)
            ClientSNSInterface::getInstance()->setSNSInitialized(m_network);
        request.m_state = SNS_REQUEST_STATE_DONE;
        return;
    }
    // A cancel wins over an error scripted for the same type. Both return early, or the last line
    // would overwrite the outcome with done.
    if (m_script.cancels.count(type) != 0) {
        request.m_cancelled = true;
        request.m_userInteraction = true;
        request.setError("User canceled");
        return;
    }
    if (auto error = m_script.errors.find(type); error != m_script.errors.end()) {
        request.setError(error->second);
        return;
    }
    const bool needsLogin = type != SNS_REQUEST_TYPE_LOGIN && type != SNS_REQUEST_TYPE_LOGOUT;
    if (needsLogin && !m_loggedIn) {
        userNotLoggedIn(request);
        return;
    }
    switch (type) {
        case SNS_REQUEST_TYPE_UID:
            request.m_resultString = m_script.uid;
            break;
        case SNS_REQUEST_TYPE_LOGIN:
            m_loggedIn = true;
            break;
        case SNS_REQUEST_TYPE_LOGOUT:
            m_loggedIn = false;
            break;
        case SNS_REQUEST_TYPE_FRIENDS_DATA: {
            request.rewindAndReadInt();
            request.readInt();
            request.readInt();  // filter
            request.readInt();
            const int32_t page = request.readInt();
            request.readInt();
            const int32_t limit = request.readInt();
            if (m_script.friendsAsRecordsOnly) {
                for (const std::string& id : m_script.friends)
                    request.m_userData.emplace(id, SNSUserData({{"name", id}}));
                break;
            }
            // Pages count from 1, and lower numbers mean the first. With 25 friends, limit 10 and
            // page 3, the range is 20 to 25, so five friends. A page past the end or a limit of 0
            // gives none.
            const size_t count = limit > 0 ? static_cast<size_t>(limit) : 0;
            const size_t skip = page > 1 ? static_cast<size_t>(page - 1) : 0;
            const size_t first = std::min(m_script.friends.size(), skip * count);
            const size_t last = std::min(m_script.friends.size(), first + count);
            for (size_t i = first; i < last; ++i) {
                const std::string& id = m_script.friends[i];
                request.m_stringList.push_back(id);
                if (auto user = m_script.users.find(id); user != m_script.users.end())
                    request.m_userData[id] = user->second;
            }
            break;
        }
        case SNS_REQUEST_TYPE_USER_DATA: {
            request.rewindAndReadInt();
            request.readInt();
            for (const std::string& id : request.readStringList()) {
                auto user = m_script.users.find(id);
                if (user == m_script.users.end())
                    continue;
                // A copy, so that removing the picture leaves the script intact for later
                // requests.
                SNSUserData record = user->second;
                if (!request.m_boolValue) {
                    record.m_hasPicture = false;
                    record.m_picture.clear();
                }
                request.m_userData[id] = record;
                // Remembered for the avatar check below; reading friends data does not count.
                m_usersRead.insert(id);
            }
            break;
        }
        case SNS_REQUEST_TYPE_USER_AVATAR: {
            request.rewindAndReadInt();
            request.readInt();
            const std::string id = request.readString();
            if (m_script.avatarNeedsUserData && m_usersRead.count(id) == 0) {
                request.setError(
                    "Error: you should call getUserData before trying to get a user's avatar");
                return;
            }
            auto avatar = m_script.avatars.find(id);
            if (avatar == m_script.avatars.end()) {
                request.setError("ERROR: no avatar for this user");
                return;
            }
            request.m_resultStream.clear();
            request.m_resultStream.write(avatar->second.data(),
                                         static_cast<uint32_t>(avatar->second.size()));
            break;
        }
        case SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG:
            // Here m_resultString is input: the photo must be in it before the request runs.
            if (request.m_resultString.empty()) {
                request.setError("ERROR: no photo");
                return;
            }
            break;
        case SNS_REQUEST_TYPE_GAME_REQUEST:
            request.m_stringList = m_script.gameRequestRecipients;
            break;
        default:
            break;
    }
    request.m_state = SNS_REQUEST_STATE_DONE;
}

void RegisterScriptedSNSBackend(int32_t network, const SNSNetworkScript& script) {
    SNSBackendEntry entry;
    // Captures a copy of the script, so each wrapper starts afresh and the caller's own need not
    // outlive this call.
    entry.create = [network, script] {
        return std::make_unique<ScriptedSNSWrapper>(network, script);
    };
    RegisterSNSBackend(network, entry);
}

}  // namespace sociallib
