/*
 * Runs the two canned backends through one set of parameterised cases, first by direct calls with
 * hand-built requests and then behind the facade's queue. A last test covers the defaults and
 * error texts of the base class they share. The facade is a single instance for the whole process,
 * so the fixture destroys it before and after each case and feeds it a configuration that names
 * both networks. Direct calls show a backend's answer as it leaves the backend; the facade test
 * shows the order INIT, log-in, requests, log-out that a program goes through.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KQSocialLib/CannedSNSWrappers.h"
#include "KQSocialLib/ClientSNSInterface.h"
#include "platform/settings.h"

using namespace sociallib;

namespace {

// Whole vectors are compared below, so the order of these ids counts as well as their presence.
// The Ldap network answers the same ids with "ldap_" in front.
const std::vector<std::string> kPlaying = {"playing_a", "playing_b", "playing_c", "playing_d"};
const std::vector<std::string> kNotPlaying = {"not_playing_a", "not_playing_b", "not_playing_c",
                                              "not_playing_d"};

// Works on its own copy of the list, so the shared constants stay as they are. "ldap_" turns
// playing_a into ldap_playing_a; an empty prefix gives the list back unchanged.
std::vector<std::string> Prefixed(const std::string& prefix, std::vector<std::string> ids) {
    for (std::string& id : ids)
        id = prefix + id;
    return ids;
}

// A friends request as a backend receives it: the parameter count, then the filter, then a string
// list that must not affect the answer. The "earlier" entry in the result list shows that a
// backend replaces old results instead of appending to them.
SNSRequestState Friends(int32_t network, int32_t filter) {
    SNSRequestState request(network, nullptr, SNS_REQUEST_TYPE_FRIENDS, 0, 1);
    request.writeParamCount(2);
    request.writeIntParam(filter);
    request.writeStringListParam({"ignored"});
    request.m_stringList = {"earlier"};
    return request;
}

// A request whose one parameter is a list of ids. The 3 is the response kind, which the user-data
// test expects to find unchanged after the call.
SNSRequestState Ids(int32_t network, int32_t type, const std::vector<std::string>& ids) {
    SNSRequestState request(network, nullptr, type, 3, 1);
    request.writeParamCount(1);
    request.writeStringListParam(ids);
    return request;
}

// The test parameter is the network number, and it picks both the backend and the id prefix.
class CannedBackends : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        ClientSNSInterface::destroyInstance();
        RegisterCannedSNSBackends();
        // Answers the same text for whatever file name is asked. Both networks have to be listed,
        // since the facade refuses a network its configuration does not name.
        ClientSNSInterface::setResourceReader([](const char*, std::string& out) {
            out = R"({"snsConfig":{"iPhone":{"Test":{},"Ldap":{}}}})";
            return true;
        });
    }
    void TearDown() override {
        ClientSNSInterface::destroyInstance();
        // The reader is static and outlives the facade instance, so it is cleared separately.
        ClientSNSInterface::setResourceReader(nullptr);
    }
    // A fresh backend outside the facade, so the direct tests depend on no queue or INIT.
    std::unique_ptr<SNSWrapperBase> Backend() {
        if (GetParam() == CLIENT_SNS_TEST)
            return std::make_unique<TestSNSWrapper>();
        return std::make_unique<LdapSNSWrapper>();
    }
    std::string Prefix() const { return GetParam() == CLIENT_SNS_LDAP ? "ldap_" : ""; }
};

}  // namespace

TEST_P(CannedBackends, FriendListsByFilter) {
    auto backend = Backend();
    const std::vector<std::string> all = [&] {
        std::vector<std::string> list = Prefixed(Prefix(), kPlaying);
        for (const std::string& id : Prefixed(Prefix(), kNotPlaying))
            list.push_back(id);
        return list;
    }();
    // Filter 0 gives the playing friends and 1 the others. Values outside that pair, here 2, 7 and
    // -1, give both lists, playing friends first.
    const std::map<int32_t, std::vector<std::string>> rows = {{0, Prefixed(Prefix(), kPlaying)},
                                                              {1, Prefixed(Prefix(), kNotPlaying)},
                                                              {2, all},
                                                              {7, all},
                                                              {-1, all}};
    for (const auto& [filter, expected] : rows) {
        SNSRequestState request = Friends(GetParam(), filter);
        backend->getFriends(request);
        EXPECT_EQ(request.m_state, SNS_REQUEST_STATE_DONE);
        EXPECT_EQ(request.m_stringList, expected) << filter;
        EXPECT_EQ(request.m_responseKind, 0);  // never written here
    }
}

TEST_P(CannedBackends, MadeUpRecordsAndNames) {
    auto backend = Backend();
    // "u1" is asked for twice and a stale record is already there. A size of 2 afterwards shows
    // that the repeated id shares one record and that the old record was cleared.
    SNSRequestState data = Ids(GetParam(), SNS_REQUEST_TYPE_USER_DATA, {"u1", "u2", "u1"});
    data.m_userData["stale"] = SNSUserData();
    backend->getUserData(data);
    ASSERT_EQ(data.m_userData.size(), 2u);
    EXPECT_EQ(data.m_userData["u1"].m_fields,
              (std::map<std::string, std::string>{{"id", "u1"},
                                                  {"name", "u1_first_name"},
                                                  {"birthday", "u1_birthday"},
                                                  {"hometown", "u1_hometown"},
                                                  {"picture", "u1_picture"}}));
    EXPECT_FALSE(data.m_userData["u1"].m_hasPicture);
    EXPECT_EQ(data.m_responseKind, 3);

    // An empty id list is no error: the request is done, and the earlier records are still
    // cleared.
    SNSRequestState none = Ids(GetParam(), SNS_REQUEST_TYPE_USER_DATA, {});
    none.m_userData["stale"] = SNSUserData();
    backend->getUserData(none);
    EXPECT_TRUE(none.m_userData.empty());
    EXPECT_EQ(none.m_state, SNS_REQUEST_STATE_DONE);

    // The name is "name_" plus the id, so 1000 characters give 1005; nothing is cut to a fixed
    // length.
    const std::string longId(1000, 'q');
    SNSRequestState names = Ids(GetParam(), SNS_REQUEST_TYPE_USER_NAMES, {"u1", "u2", longId});
    backend->getUserNames(names);
    EXPECT_EQ(names.m_stringMap["u1"], "name_u1");
    EXPECT_EQ(names.m_stringMap["u2"], "name_u2");
    EXPECT_EQ(names.m_stringMap[longId].size(), 1005u);

    // Neither backend overrides getFriendsData or getUserAvatar, so the base class answers both:
    // the first as unsupported, the second as done with an empty text and its response kind kept.
    SNSRequestState refused(GetParam(), nullptr, SNS_REQUEST_TYPE_FRIENDS_DATA, 3, 1);
    backend->getFriendsData(refused);
    EXPECT_EQ(refused.m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(refused.m_resultString,
              "ERROR:  does not support request or it hasn't been implemented yet: FRIENDS "
              "DATA!\n");
    SNSRequestState avatar(GetParam(), nullptr, SNS_REQUEST_TYPE_USER_AVATAR, 5, 1);
    avatar.m_resultString = "x";
    backend->getUserAvatar(avatar);
    EXPECT_EQ(avatar.m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(avatar.m_resultString, "");
    EXPECT_EQ(avatar.m_responseKind, 5);
}

// The facade end to end: INIT, the log-in, then the requests the game makes.
TEST_P(CannedBackends, ThroughTheFacade) {
    platform::SetSetting("social.ldapEmail", "dev@example.test");
    platform::SetSetting("social.ldapName", "Dev Person");
    platform::SetSetting("social.ldapPassword", "secret-pass");
    ClientSNSInterface* facade = ClientSNSInterface::getInstance();
    const int32_t network = GetParam();
    // Up to four updates, because one update starts a request and a later one reports it finished.
    // Null means the request never finished, so the test fails at the ASSERT instead of hanging.
    auto next = [&] {
        for (int i = 0; i < 4; ++i)
            if (facade->update())
                return facade->getCurrentRequestState();
        return static_cast<SNSRequestState*>(nullptr);
    };
    facade->initSNS(network, 4, true);
    ASSERT_NE(next(), nullptr);
    EXPECT_EQ(facade->getCurrentRequestState()->m_state, SNS_REQUEST_STATE_DONE);
    facade->popCurrentRequest();
    // INIT alone initialises the Test network; Ldap counts as initialised once the log-in has
    // succeeded.
    EXPECT_EQ(facade->isSNSInitialized(network), network == CLIENT_SNS_TEST);
    facade->login(network);
    ASSERT_NE(next(), nullptr);
    facade->popCurrentRequest();
    EXPECT_TRUE(facade->isSNSInitialized(network));
    EXPECT_EQ(facade->getServerCredential(network),
              network == CLIENT_SNS_LDAP ? "secret-pass" : "");

    // The second UID request meets the first one still in the queue. It is refused but keeps a
    // place there, so the answers come as uid, duplicate error, user data, avatar.
    facade->getUid(network);
    facade->getUid(network);
    facade->getUserData(network, {"u1"}, true, 0);
    facade->getUserAvatar(network, "u1");
    ASSERT_NE(next(), nullptr);
    EXPECT_EQ(facade->getCurrentRequestText(),
              network == CLIENT_SNS_TEST ? "TesterMan" : "dev@example.test");
    facade->popCurrentRequest();
    ASSERT_NE(next(), nullptr);
    EXPECT_EQ(facade->getCurrentRequestState()->m_state, SNS_REQUEST_STATE_ERROR);
    EXPECT_EQ(facade->getCurrentRequestText(), "ERROR: Duplicate request UID for SNS ");
    facade->popCurrentRequest();
    ASSERT_NE(next(), nullptr);
    EXPECT_EQ(facade->getCurrentRequestUserData().at("u1").getName(), "u1_first_name");
    facade->popCurrentRequest();
    ASSERT_NE(next(), nullptr);
    EXPECT_EQ(facade->getCurrentRequestState()->m_state, SNS_REQUEST_STATE_DONE);
    EXPECT_EQ(facade->getCurrentRequestBinary().getLength(), 0u);
    facade->popCurrentRequest();
    facade->logout(network);
    ASSERT_NE(next(), nullptr);
    facade->popCurrentRequest();
    // Logging out takes back Ldap's initialised state, while the Test network keeps its own.
    EXPECT_EQ(facade->isSNSInitialized(network), network == CLIENT_SNS_TEST);
    platform::ClearSetting("social.ldapEmail");
    platform::ClearSetting("social.ldapName");
    platform::ClearSetting("social.ldapPassword");
}

// Runs each TEST_P above twice, once for each network.
INSTANTIATE_TEST_SUITE_P(TestAndLdap, CannedBackends,
                         ::testing::Values(CLIENT_SNS_TEST, CLIENT_SNS_LDAP));

TEST(SocialBackendBase, DefaultsAndReports) {
    SNSWrapperBase base;
    // The base class refuses INIT: the state becomes 4 and the response kind goes from 0 to 1,
    // which marks the result as an error text.
    SNSRequestState init(CLIENT_SNS_FACEBOOK, nullptr, SNS_REQUEST_TYPE_INIT, 0, 1);
    base.init(init);
    EXPECT_EQ(init.m_state, 4);
    EXPECT_EQ(init.m_responseKind, 1);
    EXPECT_EQ(init.m_resultString,
              "ERROR: CLIENT_SNS_FACEBOOK does not support request or it hasn't been "
              "implemented yet: INIT!\n");
    // These five operations do not fail in the base class. They finish with an empty text, wiping
    // "old", and leave the response kind at 7.
    for (auto operation :
         {&SNSWrapperBase::getName, &SNSWrapperBase::getCountry, &SNSWrapperBase::getAvatar,
          &SNSWrapperBase::getUserAvatar, &SNSWrapperBase::getAppid}) {
        SNSRequestState request(CLIENT_SNS_FACEBOOK, nullptr, SNS_REQUEST_TYPE_NAME, 7, 1);
        request.m_resultString = "old";
        (base.*operation)(request);
        EXPECT_EQ(request.m_state, 2);
        EXPECT_EQ(request.m_resultString, "");
        EXPECT_EQ(request.m_responseKind, 7);
    }
    EXPECT_FALSE(base.isLoggedIn());
    EXPECT_TRUE(base.isNativeShareUnavailable());
    EXPECT_FALSE(base.handleOpenURL("x", "y"));
    EXPECT_EQ(base.getAccessToken(), "");
    EXPECT_EQ(base.getAuthToken(), "");

    struct Row {
        void (*report)(SNSRequestState&);
        const char* text;
    };
    // Each report replaces the earlier text with a whole message, compared to the last character
    // including the newline. The network and request names come from the request itself, here Game
    // Center and LOGIN.
    const Row rows[] = {
        {&SNSWrapperBase::snsNotSupported,
         "ERROR: You didn't mark SNS CLIENT_SNS_GAME_CENTER in snsConfig.json as being supported "
         "or Device/OS Firmware doesn't currently support it!\n"},
        {&SNSWrapperBase::isHtmlNotSupported,
         "ERROR: CLIENT_SNS_GAME_CENTER SNS doesn't support the isHtml flag for request: "
         "LOGIN!\n"},
        {&SNSWrapperBase::stringToIntFailed,
         "ERROR: CLIENT_SNS_GAME_CENTER SNS parameter conversion from string to Int failed for "
         "request : LOGIN!\n"},
        {&SNSWrapperBase::userNotLoggedIn,
         "ERROR: User is not logged into CLIENT_SNS_GAME_CENTER SNS so they can't make request "
         ": LOGIN!\n"},
        {&SNSWrapperBase::autoLogInNotAllowed,
         "ERROR: The auto logIn was already triggerd or not required for CLIENT_SNS_GAME_CENTER "
         "SNS so the request : LOGIN can't be made!\n"},
        {&SNSWrapperBase::autoLogInDisabled,
         "ERROR: auto logIn was disabled, you need to call 'TriggerAutoLogIn' before any other "
         "request!\n"},
    };
    for (const Row& row : rows) {
        SNSRequestState request(CLIENT_SNS_GAME_CENTER, nullptr, SNS_REQUEST_TYPE_LOGIN, 0, 1);
        request.m_resultString = "earlier text";
        row.report(request);
        EXPECT_EQ(request.m_state, 4);
        EXPECT_EQ(request.m_responseKind, 1);
        EXPECT_EQ(request.m_resultString, row.text);
    }
    SNSRequestState email(CLIENT_SNS_EMAIL_PHONEBOOK, nullptr, SNS_REQUEST_TYPE_NAME, 0, 1);
    SNSWrapperBase::requestNotSupported(email);
    EXPECT_EQ(email.m_resultString,
              "ERROR:  does not support request or it hasn't been implemented yet: NAME!\n");
    // No callbacks registered: nothing happens.
    SNSWrapperBase::notifyViewWillOpen(4);
    SNSWrapperBase::notifyViewDidClose(4);
    ClientSNSInterface::destroyInstance();
}
