/*
 * Two backends that answer social requests with made-up data, without contacting a network. Each
 * request method fills the request it is given and marks it done before returning, so no later
 * update is needed. Shared helpers build the answers, and the friend ids from one request can be
 * passed on to the user data and name requests. TestSNSWrapper answers from constants, while
 * LdapSNSWrapper reads its identity from settings and keeps track of login.
 */
#include "KQSocialLib/CannedSNSWrappers.h"

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/SNSBackendRegistry.h"
#include "platform/settings.h"

namespace sociallib {

namespace {

const char* const kTester = "TesterMan";
const char* const kTesterAvatar = "TesterMan.png";
const char* const kTestAppId = "TestAppID";

// Changes the state alone and leaves the rest of the request as it is, so callers put their answer
// in first.
void Finish(SNSRequestState& request) {
    request.m_state = SNS_REQUEST_STATE_DONE;
}

void AnswerText(SNSRequestState& request, const std::string& text) {
    request.m_resultString = text;
    Finish(request);
}

// Filter 0 the four who play, 1 the four who do not, else all eight.
void AnswerFriends(SNSRequestState& request, const std::string& prefix) {
    // Parameters come in stored order, so two values must be read to reach the filter. With prefix
    // "ldap_" and FRIEND_PLAYING, the list is ldap_playing_a to ldap_playing_d.
    request.rewindAndReadInt();
    request.readInt();
    const int32_t filter = request.readInt();
    request.readInt();
    request.readStringList();
    std::vector<std::string> list;
    for (const char* kind : {"playing_", "not_playing_"}) {
        const bool playing = kind[0] == 'p';
        if ((filter == FRIEND_PLAYING && !playing) || (filter == FRIEND_NOT_PLAYING && playing))
            continue;
        for (const char* letter : {"a", "b", "c", "d"})
            list.push_back(prefix + kind + letter);
    }
    request.m_stringList = std::move(list);
    Finish(request);
}

// The id list is the third parameter. This serves requests with that layout alone.
std::vector<std::string> FirstListParam(SNSRequestState& request) {
    request.rewindAndReadInt();
    request.readInt();
    return request.readStringList();
}

void AnswerUserData(SNSRequestState& request) {
    // Cleared because emplace would keep an old record with the same id. Ids are not checked
    // against the friend list: "x" gets the name "x_first_name" here but "name_x" from
    // AnswerUserNames.
    request.m_userData.clear();
    for (const std::string& id : FirstListParam(request)) {
        std::map<std::string, std::string> fields = {{"id", id},
                                                     {"name", id + "_first_name"},
                                                     {"birthday", id + "_birthday"},
                                                     {"hometown", id + "_hometown"},
                                                     {"picture", id + "_picture"}};
        request.m_userData.emplace(id, SNSUserData(fields));
    }
    Finish(request);
}

void AnswerUserNames(SNSRequestState& request) {
    request.m_stringMap.clear();
    for (const std::string& id : FirstListParam(request))
        request.m_stringMap[id] = "name_" + id;
    Finish(request);
}

// Read for each request and not stored in the wrapper.
std::string LdapEmail() {
    return platform::GetSetting("social.ldapEmail", "ldap-user@example.invalid");
}

std::string LdapName() {
    return platform::GetSetting("social.ldapName", "Ldap Tester");
}

}  // namespace

void TestSNSWrapper::init(SNSRequestState& request) {
    ClientSNSInterface::getInstance()->setSNSInitialized(CLIENT_SNS_TEST);
    Finish(request);
}
void TestSNSWrapper::getUid(SNSRequestState& request) {
    AnswerText(request, kTester);
}
void TestSNSWrapper::getFriends(SNSRequestState& request) {
    AnswerFriends(request, "");
}
void TestSNSWrapper::getUserData(SNSRequestState& request) {
    AnswerUserData(request);
}
void TestSNSWrapper::getUserNames(SNSRequestState& request) {
    AnswerUserNames(request);
}
void TestSNSWrapper::getName(SNSRequestState& request) {
    AnswerText(request, kTester);
}
void TestSNSWrapper::getAvatar(SNSRequestState& request) {
    AnswerText(request, kTesterAvatar);
}
void TestSNSWrapper::getAppid(SNSRequestState& request) {
    AnswerText(request, kTestAppId);
}
// Succeeds without recording anything, so a test cannot learn from the wrapper that it was called.
void TestSNSWrapper::likeApplication(SNSRequestState& request) {
    Finish(request);
}
void TestSNSWrapper::postMessageToWall(SNSRequestState& request) {
    Finish(request);
}
void TestSNSWrapper::login(SNSRequestState& request) {
    Finish(request);
}
void TestSNSWrapper::logout(SNSRequestState& request) {
    Finish(request);
}

void LdapSNSWrapper::init(SNSRequestState& request) {
    ClientSNSInterface::getInstance()->setSNSInitialized(CLIENT_SNS_LDAP);
    Finish(request);
}
void LdapSNSWrapper::getUid(SNSRequestState& request) {
    AnswerText(request, LdapEmail());
}
void LdapSNSWrapper::getFriends(SNSRequestState& request) {
    AnswerFriends(request, "ldap_");
}
void LdapSNSWrapper::getUserData(SNSRequestState& request) {
    AnswerUserData(request);
}
void LdapSNSWrapper::getUserNames(SNSRequestState& request) {
    AnswerUserNames(request);
}
void LdapSNSWrapper::getName(SNSRequestState& request) {
    AnswerText(request, LdapName());
}
void LdapSNSWrapper::getAvatar(SNSRequestState& request) {
    AnswerText(request, kTesterAvatar);
}
void LdapSNSWrapper::getAppid(SNSRequestState& request) {
    AnswerText(request, kTestAppId);
}
void LdapSNSWrapper::likeApplication(SNSRequestState& request) {
    Finish(request);
}
void LdapSNSWrapper::postMessageToWall(SNSRequestState& request) {
    Finish(request);
}
void LdapSNSWrapper::login(SNSRequestState& request) {
    // Set before the request is done, so that the two agree when the caller looks. TestSNSWrapper
    // records nothing in its login and logout.
    m_loggedIn = true;
    Finish(request);
}
void LdapSNSWrapper::logout(SNSRequestState& request) {
    m_loggedIn = false;
    Finish(request);
}
// Does not consult m_loggedIn, so login and logout make no difference to the result.
std::string LdapSNSWrapper::getAuthToken() {
    return platform::GetSetting("social.ldapPassword", "ldap-password-placeholder");
}

// Registers factories, not finished objects. Each call makes a new wrapper, so the login flag is
// not shared between wrappers.
void RegisterCannedSNSBackends() {
    SNSBackendEntry test;
    test.create = [] { return std::make_unique<TestSNSWrapper>(); };
    RegisterSNSBackend(CLIENT_SNS_TEST, test);
    SNSBackendEntry ldap;
    ldap.create = [] { return std::make_unique<LdapSNSWrapper>(); };
    RegisterSNSBackend(CLIENT_SNS_LDAP, ldap);
}

}  // namespace sociallib
