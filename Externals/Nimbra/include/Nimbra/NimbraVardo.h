// The accounts interface: sign-in of the client's accounts on the accounts
// service, their tokens for the other services, the accounts and their
// credentials, passwords, aliases and transfer codes. The client owns it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/NimbraServiceFrame.h"
#include "Nimbra/ServiceManagers/ServiceMessage.h"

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
    // "accountType" and "scope" required, "for_username" (default empty) and
    // "for_credential_type" (default 20) optional.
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

    // Type 2511; no token. The request form records the user's data, never
    // the password.
    int32_t CreateAccount(const std::string& userName, int32_t credentialType,
                          const std::string& password, const std::string& contactAddress,
                          const std::string& language, bool async, NimbraArgumentCallback callback,
                          void* userData);
    int32_t CreateAccountRequest(NimbraRequest& request);
    // Type 2509 under the account's "auth" token; a resolution is sent only
    // with both sides non-zero, the argument form sends no download code.
    int32_t SetDeviceInfo(int32_t accountType, const std::string& model, const std::string& carrier,
                          const std::string& country, const std::string& language,
                          const std::string& firmware, const uint32_t& width,
                          const uint32_t& height, bool async, NimbraArgumentCallback callback,
                          void* userData);
    int32_t SetDeviceInfoRequest(NimbraRequest& request);
    // Type 2513: links a credential to the account of `linkTo`; a success
    // raises client event 0 with value 1. Only the request form sends
    // "resolve_conflicts" (when it is false).
    int32_t AddCredential(const std::string& userName, const std::string& password,
                          int32_t credentialType, int32_t linkTo, const std::string& ifExists,
                          bool async, NimbraArgumentCallback callback, void* userData);
    int32_t AddCredentialRequest(NimbraRequest& request);
    // Type 2514 (request form only): as 2513, then the linked credential's
    // token record is forgotten when it was got with the same password.
    int32_t AddCredentialWithTokenRefreshRequest(NimbraRequest& request);
    // Type 2515.
    int32_t RemoveCredential(int32_t accountType, int32_t credentialType,
                             const std::string& credentialUserName, bool async,
                             NimbraArgumentCallback callback, void* userData);
    int32_t RemoveCredentialRequest(NimbraRequest& request);
    // Type 2516: the argument form checks the credential type's sign-in.
    int32_t AddPermission(const std::string& userName, int32_t credentialType, int32_t linkTo,
                          const std::string& scope, bool async, NimbraArgumentCallback callback,
                          void* userData);
    int32_t AddPermissionRequest(NimbraRequest& request);

    // Type 2507: the account's credentials appended to `list` (message type
    // 8). The signed-in user authorizes as usual, another user signs in for
    // this call alone. The second form takes the stored user and password.
    int32_t GetCredentialListForAccount(int32_t accountType, const std::string& userName,
                                        const std::string& password,
                                        std::vector<ServiceMessage>* list, bool async,
                                        NimbraArgumentCallback callback, void* userData);
    int32_t GetCredentialListForAccount(int32_t accountType, std::vector<ServiceMessage>* list,
                                        bool async, NimbraArgumentCallback callback,
                                        void* userData);
    // Type 2506: -235 with one {type: {"1": a, "2": b}} record per pair of
    // credentials of one type; -234 for an empty list, -233 for one without
    // "credentials".
    int32_t CheckForConflictingCredentials(int32_t firstAccount, int32_t secondAccount,
                                           const std::string& secondUserName,
                                           const std::string& secondPassword,
                                           std::vector<ServiceMessage>* conflicts, bool async,
                                           NimbraArgumentCallback callback, void* userData);
    // The conflicts of two credential lists as 2506 reports them: -234 for
    // an empty list, -233 for one without "credentials", -235 with records
    // appended, else 0.
    static int32_t CredentialConflicts(const std::vector<ServiceMessage>& first,
                                       const std::vector<ServiceMessage>& second,
                                       std::vector<ServiceMessage>* conflicts);
    // The credential texts of a list's "credentials"; -12 for a list of
    // another form or an element that is neither a text nor an object.
    static int32_t CredentialTexts(const std::vector<ServiceMessage>& list,
                                   std::vector<std::string>* texts);
    // Type 2505: one entry, credential text -> account type, with one
    // credential per distinct account among the signed-in types 0-20.
    int32_t GetMinimalFedAccountList(std::vector<ServiceMessage>* list, bool async,
                                     NimbraArgumentCallback callback, void* userData);

    // Type 2512: no token.
    int32_t RetrievePassword(const std::string& userName, int32_t accountType, bool async,
                             NimbraArgumentCallback callback, void* userData);
    int32_t RetrievePasswordRequest(NimbraRequest& request);
    // Type 2525 (request form only): one exclusive sign-in with the old
    // password for "auth_change_password", then the change under its token.
    int32_t ChangePasswordRequest(NimbraRequest& request);
    // Types 2522 and 2520: the answer's text, unparsed.
    int32_t FindUserByAlias(int32_t accountType, std::string* answer, const std::string& alias,
                            bool async, NimbraArgumentCallback callback, void* userData);
    int32_t FindUserByAliasRequest(NimbraRequest& request);
    int32_t AddAlias(int32_t accountType, std::string* answer, bool async,
                     NimbraArgumentCallback callback, void* userData);
    int32_t AddAliasRequest(NimbraRequest& request);
    // Type 2521 (request form only): the alias of a 2520 exchange, shifted;
    // -24 for an answer that is no JSON object.
    int32_t GetShiftedAliasCodeRequest(NimbraRequest& request);
    // The code of an alias answer, read strictly: 0, or -24 with no code.
    static int32_t ShiftedAliasCodeOf(const std::string& answer, std::string* code);
    // Types 2526 and 2527 (request forms only): the answers unparsed; the
    // transfer's tokens are never stored in the client.
    int32_t CreateTransferCodeRequest(NimbraRequest& request);
    int32_t TransferCodeTokenRequest(NimbraRequest& request);
    // Type 2523 (request form only): rejects the approval "type".
    int32_t SetApprovalStatusRequest(NimbraRequest& request);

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
                   const std::string* scope, bool requestForm);
    // The account type's credentials on the accounts manager, which answers
    // from its token cache when it can.
    int32_t AuthorizeWith(Nimbra& client, int32_t accountType, const std::string& scope,
                          const std::string& forUserName, int32_t forCredentialType,
                          const NimbraRequest* request);
    int32_t ExclusiveNow(std::string* token, const std::string& scope, int32_t accountType,
                         const std::string& userName, const std::string& password);
    bool RunAccountsRequest(NimbraRequest& request, int32_t* status);
    bool RunPasswordsRequest(NimbraRequest& request, int32_t* status);
    bool RunPasswordsQueued(NimbraAsyncRequest& call, int32_t* status);
    bool RunAccountsQueued(NimbraAsyncRequest& call, int32_t* status);
    // Authorizes the account type for "auth" and reads its cached token.
    int32_t AuthorizedToken(int32_t accountType, std::string* token);
    // The device account's password change: a pending password is tried
    // once per run, and a derived one replaced once.
    void StartPasswordChange(Nimbra& client, const std::string& user, const std::string& derived);
    void PromotePassword(Nimbra& client, const std::string& password);
    static constexpr int32_t kPasswordUnchecked = 0;
    static constexpr int32_t kPasswordChecking = 1;
    static constexpr int32_t kPasswordChecked = 2;
    static constexpr int32_t kPasswordChanging = 3;
    static constexpr int32_t kPasswordChanged = 4;
    std::atomic<int32_t> passwordChange_{kPasswordUnchecked};
    // The user name and password an account type authorizes with.
    int32_t CredentialsOf(Nimbra& client, int32_t accountType, std::string* user,
                          std::string* password);
};
