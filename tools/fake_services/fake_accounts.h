// The accounts service's stateful fake: accounts and the credentials linked
// to them with their passwords, the tokens it issued with their scopes,
// refused scopes, refresh tokens, devices, permissions, password changes
// and recoveries, aliases, approvals, transfer codes and the lobby's token
// encryption. It answers on the routes of a
// FakeHttpsServer it is given; routes added after it still win, so a test
// can make one answer go wrong.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_https.h"

namespace fake_services {

class FakeAccounts {
public:
    // The lobby checks encrypted tokens with the same key. `signInOnly`
    // answers the sign-in (/authorize) and the lobby token's encryption
    // only, leaving the account routes to routes files.
    FakeAccounts(FakeHttpsServer& server, std::string lobbyKey, bool signInOnly = false);
    ~FakeAccounts();

    // A user by credential text ("facebook:alice") and password, on an
    // account of its own or on the account of `accountOf` when that is
    // known. An "iphone:" user unknown so far is created by its first
    // sign-in, with the password it gave.
    void AddUser(const std::string& credential, const std::string& password,
                 const std::string& accountOf = "");
    // The credentials on the account of one of them, in text order.
    std::vector<std::string> LinkedTo(const std::string& credential) const;
    bool Exists(const std::string& credential) const;
    // The form of the last device report of the credential's account.
    std::string DeviceOf(const std::string& credential) const;
    // "holder type:user scope" per permission granted, in order.
    std::vector<std::string> Permissions() const;
    // "path granted=<answer>" per approval answered, in order.
    std::vector<std::string> Approvals() const;
    std::string PasswordOf(const std::string& credential) const;
    // Scopes this server never grants.
    void RefuseScope(const std::string& scope);
    // Called with every access token issued and the player it was issued
    // to (the first credential of the account the signed-in credential is
    // on, so that a credential linked to an account signs in as that
    // account's player), under the fake's lock (the program form writes
    // them where the lobby fake reads them, so that it can tell one
    // player's tokens from another's).
    void OnTokenIssued(
        std::function<void(const std::string& token, const std::string& player)> issued);
    // A link another route answered as granted (the program runs answer the
    // account routes from their files): the request's credential is on the
    // account of the token's holder from now on. A request without a known
    // holder's token or a credential changes nothing.
    void LearnLink(const RecordedRequest& request);
    // Re-adds the routes (after the server's routes were cleared).
    void Install();

    // What /encrypt_token answers: the hex HMAC-SHA256 of token + nonce.
    static std::string Encrypted(const std::string& key, const std::string& token,
                                 const std::string& nonce);

    struct State;

private:
    void InstallAccounts();

    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
    bool signInOnly_ = false;
};

// "a=b&c=d" read as form fields, percent-decoded ("+" is a blank).
std::string FormField(const std::string& form, const std::string& name);

}  // namespace fake_services
