#include <cstdio>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/PhonebookSNSWrappers.h"

namespace sociallib::phonebook {

std::string DisplayName(const std::optional<std::string>& first,
                        const std::optional<std::string>& last, const std::string& fallback) {
    std::string name = first.value_or("");
    if (last && !last->empty()) {
        if (!name.empty())
            name += ' ';
        name += *last;
    }
    return name.empty() ? fallback : name;
}

std::string UniqueName(std::set<std::string>& used, const std::string& name) {
    std::string chosen = name;
    for (int64_t counter = 2; used.count(chosen) != 0; ++counter)
        chosen = name + "(" + std::to_string(counter) + ")";
    used.insert(chosen);
    return chosen;
}

std::vector<std::string> FilterFriends(const std::map<std::string, std::string>& known,
                                       int32_t filter, const std::vector<std::string>& ids) {
    const std::set<std::string> wanted(ids.begin(), ids.end());
    std::vector<std::string> kept;
    for (const auto& [value, name] : known) {
        (void)name;
        const bool listed = wanted.count(value) != 0;
        if ((filter == FRIEND_PLAYING && !listed) || (filter == FRIEND_NOT_PLAYING && listed))
            continue;
        kept.push_back(value);
    }
    return kept;
}

BookRead ReadContacts(const std::vector<platform::social::Contact>& people, bool emails) {
    BookRead read;
    for (const platform::social::Contact& person : people) {
        const auto& values = emails ? person.emails : person.phones;
        if (!values || values->empty())
            continue;
        std::vector<std::string> collected;
        for (const std::optional<std::string>& value : *values)
            if (value && (!emails || value->find('@') != std::string::npos))
                collected.push_back(*value);
        if (collected.empty())
            continue;
        const std::string name =
            UniqueName(read.names, DisplayName(person.firstName, person.lastName, collected[0]));
        for (const std::string& value : collected)
            read.valueToName[value] = name;
    }
    return read;
}

namespace {

bool IsRequestOf(const SNSRequestState& request, int32_t network, int32_t type) {
    return request.m_network == network && request.m_requestType == type;
}

}  // namespace

void AnswerFriends(SNSRequestState& request, int32_t network,
                   const std::map<std::string, std::string>& known) {
    if (!IsRequestOf(request, network, SNS_REQUEST_TYPE_FRIENDS))
        return;
    request.m_stringList.clear();
    request.rewindAndReadInt();
    request.readInt();
    const int32_t filter = request.readInt();
    request.readInt();
    const std::vector<std::string> ids = request.readStringList();
    request.m_stringList = FilterFriends(known, filter, ids);
    request.m_state = SNS_REQUEST_STATE_DONE;
}

void AnswerUserData(SNSRequestState& request, int32_t network,
                    const std::map<std::string, std::string>& known,
                    const std::vector<std::string>& ids) {
    if (!IsRequestOf(request, network, SNS_REQUEST_TYPE_USER_DATA))
        return;
    request.m_userData.clear();
    for (const std::string& id : ids) {
        auto found = known.find(id);
        if (found != known.end())
            request.m_userData.emplace(id, SNSUserData({{"id", id}, {"name", found->second}}));
    }
    request.m_state = SNS_REQUEST_STATE_DONE;
}

void AnswerUserNames(SNSRequestState& request, int32_t network,
                     const std::map<std::string, std::string>& known,
                     const std::vector<std::string>& ids) {
    if (!IsRequestOf(request, network, SNS_REQUEST_TYPE_USER_NAMES))
        return;
    request.m_stringMap.clear();
    for (const std::string& id : ids) {
        auto found = known.find(id);
        if (found != known.end())
            request.m_stringMap.emplace(id, found->second);
    }
    request.m_state = SNS_REQUEST_STATE_DONE;
}

std::vector<std::string> FirstIdList(SNSRequestState& request) {
    request.rewindAndReadInt();
    request.readInt();
    return request.readStringList();
}

void Post(int32_t requestId, std::function<void(SNSRequestState&)> finish) {
    ClientSNSInterface::getInstance()->postCompletion(requestId, std::move(finish));
}

void PostError(int32_t requestId, const std::string& text) {
    Post(requestId, [text](SNSRequestState& request) { request.setError(text); });
}

}  // namespace sociallib::phonebook

namespace sociallib {

void AddressBookSNSWrapper::getUid(SNSRequestState& request) {
    requestNotSupported(request);
}

void AddressBookSNSWrapper::getName(SNSRequestState& request) {
    requestNotSupported(request);
}

void AddressBookSNSWrapper::getAppid(SNSRequestState& request) {
    requestNotSupported(request);
}

void AddressBookSNSWrapper::likeApplication(SNSRequestState& request) {
    requestNotSupported(request);
}

void AddressBookSNSWrapper::postMessageToWall(SNSRequestState& request) {
    requestNotSupported(request);
}

void AddressBookSNSWrapper::postMessageToWallWithoutDialog(SNSRequestState& request) {
    requestNotSupported(request);
}

void AddressBookSNSWrapper::login(SNSRequestState& request) {
    requestNotSupported(request);
}

void AddressBookSNSWrapper::logout(SNSRequestState& request) {
    requestNotSupported(request);
}

bool AddressBookSNSWrapper::isLoggedIn() {
    return true;
}

}  // namespace sociallib
