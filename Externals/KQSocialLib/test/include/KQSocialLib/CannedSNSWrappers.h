// Backends that answer from fixed data inside the call, so the game's
// social features run without any outside service: the test network (2),
// always logged in, and the Ldap network (3), whose account comes from the
// settings "social.ldapEmail", "social.ldapPassword" and "social.ldapName"
// (placeholder defaults; the password is never logged).
#pragma once

#include "KQSocialLib/SNSWrapperBase.h"

namespace sociallib {

class TestSNSWrapper : public SNSWrapperBase {
public:
    void init(SNSRequestState& request) override;
    void getUid(SNSRequestState& request) override;
    void getFriends(SNSRequestState& request) override;
    void getUserData(SNSRequestState& request) override;
    void getUserNames(SNSRequestState& request) override;
    void getName(SNSRequestState& request) override;
    void getAvatar(SNSRequestState& request) override;
    void getAppid(SNSRequestState& request) override;
    void likeApplication(SNSRequestState& request) override;
    void postMessageToWall(SNSRequestState& request) override;
    void login(SNSRequestState& request) override;
    void logout(SNSRequestState& request) override;
    bool isLoggedIn() override { return true; }
};

class LdapSNSWrapper : public SNSWrapperBase {
public:
    void init(SNSRequestState& request) override;
    void getUid(SNSRequestState& request) override;
    void getFriends(SNSRequestState& request) override;
    void getUserData(SNSRequestState& request) override;
    void getUserNames(SNSRequestState& request) override;
    void getName(SNSRequestState& request) override;
    void getAvatar(SNSRequestState& request) override;
    void getAppid(SNSRequestState& request) override;
    void likeApplication(SNSRequestState& request) override;
    void postMessageToWall(SNSRequestState& request) override;
    void login(SNSRequestState& request) override;
    void logout(SNSRequestState& request) override;
    bool isLoggedIn() override { return m_loggedIn; }
    std::string getAuthToken() override;

private:
    bool m_loggedIn = false;
};

// Registers both with the backend registry.
void RegisterCannedSNSBackends();

}  // namespace sociallib
