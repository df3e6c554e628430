// The accounts interface: sign-in of the client's accounts on the accounts
// service, their tokens for the other services, the accounts and their
// credentials, passwords, aliases and transfer codes. The client owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/NimbraServiceFrame.h"

extern const ServiceDescription kVardoService;

class Nimbra_Vardo : public ServiceFrame {
public:
    explicit Nimbra_Vardo(std::weak_ptr<Nimbra> client);

    using ServiceFrame::Authorize;
    // Type 2502. The check of the account type runs on the caller's thread
    // also for an asynchronous call.
    int32_t Authorize(const std::string& scope, int32_t accountType, bool async,
                      NimbraArgumentCallback callback, void* userData,
                      const NimbraRequest* request = nullptr);
    // "accountType", "scope", "for_username" and "for_credential_type".
    int32_t AuthorizeRequest(NimbraRequest& request);
    // The device account (20) always; any other account type while the
    // client holds the credentials a login stored for it.
    bool IsLoggedIn(int32_t accountType);
    // 404 without a cached token, -303 before the accounts service exists:
    // the getters never create it.
    int32_t GetVardoToken(int32_t accountType, std::string* token);
    int32_t GetVardoRefreshToken(int32_t accountType, std::string* token);

    // Type 2501. Without a scope the server checks the password and only a
    // success stores the credentials; with one they are stored first and a
    // failed authorization signs the account out again. The argument forms
    // sign a signed-in account out before anything else.
    int32_t Login(int32_t accountType, const std::string& userName, const std::string& password,
                  bool async, NimbraArgumentCallback callback, void* userData);
    int32_t Login(int32_t accountType, const std::string& userName, const std::string& password,
                  const std::string& scope, bool async, NimbraArgumentCallback callback,
                  void* userData);
    // "accountType", "username", "password" and an optional "scope".
    int32_t LoginRequest(NimbraRequest& request);
    // Forgets the account's credentials and its cached token.
    void Logout(int32_t accountType);

    // Type 2508: checks a password with the server; stores nothing.
    int32_t SendAuthentificate(const std::string& userName, const std::string& password,
                               int32_t credentialType, bool async, NimbraArgumentCallback callback,
                               void* userData);
    int32_t SendAuthentificateRequest(NimbraRequest& request);

    // Types 2503/2504: a token for the scope that the cache never sees.
    int32_t AuthorizeExclusive(std::string* token, const std::string& scope, int32_t accountType,
                               bool async, NimbraArgumentCallback callback, void* userData);
    int32_t AuthorizeExclusive(std::string* token, const std::string& scope, int32_t accountType,
                               const std::string& userName, const std::string& password, bool async,
                               NimbraArgumentCallback callback, void* userData);
    int32_t AuthorizeExclusiveRequest(NimbraRequest& request);

    // Type 2519: the server's answer goes to the caller only; the request
    // always carries the grant type "refresh_token".
    int32_t RefreshAccessToken(std::string* response, const std::string& grantType,
                               const std::string& refreshToken, const std::string& scope,
                               bool async, NimbraArgumentCallback callback, void* userData);
    int32_t RefreshAccessTokenRequest(NimbraRequest& request);

    // Type 2517: the answer's bytes in a buffer the caller frees with free().
    int32_t EncryptToken(const std::string& token, const std::string& nonce, void** data,
                         int32_t* size, bool async, NimbraArgumentCallback callback,
                         void* userData);
    int32_t EncryptTokenRequest(NimbraRequest& request);

    // The worker's side of the types above: false for another type.
    bool RunQueued(NimbraAsyncRequest& call, int32_t* status);
    bool RunRequest(NimbraRequest& request, int32_t* status);

protected:
    std::shared_ptr<BaseServiceManager> MakeManager(const std::string& host,
                                                    const std::string& clientId) override;
    int32_t AuthorizeNow(int32_t accountType, const std::string& scope,
                         const NimbraRequest* request) override;

private:
    // The accounts manager once Initialize succeeded.
    int32_t Accounts(std::shared_ptr<BaseServiceManager>* manager);
    int32_t QueueOrSignIn(int32_t accountType, const std::string& userName,
                          const std::string& password, const std::string* scope, bool async,
                          NimbraArgumentCallback callback, void* userData);
    // The login itself, on the thread that runs it; no scope checks the
    // password only.
    int32_t SignIn(int32_t accountType, const std::string& userName, const std::string& password,
                   const std::string* scope);
    int32_t ExclusiveNow(std::string* token, const std::string& scope, int32_t accountType,
                         const std::string& userName, const std::string& password);
    // The user name and password an account type authorizes with.
    int32_t CredentialsOf(Nimbra& client, int32_t accountType, std::string* user,
                          std::string* password);
};
