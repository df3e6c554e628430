// The accounts service's stateful fake: users and their passwords, the
// tokens it issued with their scopes, refused scopes, refresh tokens and
// the lobby's token encryption. It answers on the routes of a
// FakeHttpsServer it is given; routes added after it still win, so a test
// can make one answer go wrong.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "fake_https.h"

namespace fake_services {

class FakeAccounts {
public:
    // The lobby checks encrypted tokens with the same key.
    FakeAccounts(FakeHttpsServer& server, std::string lobbyKey);
    ~FakeAccounts();

    // A user by credential text ("facebook:alice") and password. Any
    // "iphone:" user signs in with any password: the device account is
    // created on first use.
    void AddUser(const std::string& credential, const std::string& password);
    // Scopes this server never grants.
    void RefuseScope(const std::string& scope);
    // Re-adds the routes (after the server's routes were cleared).
    void Install();

    // What /encrypt_token answers: the hex HMAC-SHA256 of token + nonce.
    static std::string Encrypted(const std::string& key, const std::string& token,
                                 const std::string& nonce);

    struct State;

private:
    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
};

// "a=b&c=d" read as form fields, percent-decoded ("+" is a blank).
std::string FormField(const std::string& form, const std::string& name);

}  // namespace fake_services
