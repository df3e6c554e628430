// The accounts service's REST manager: every sign-in and token request, the
// account and credential calls, and the in-memory cache of one access token
// per account type with the scopes the server granted or refused and when.
// The accounts interface owns it through the client's "auth" slot.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "Nimbra/NimbraDeviceInfo.h"
#include "Nimbra/ServiceManagers/BaseServiceManager.h"

struct VardoToken {
    std::string accessToken;
    std::string tokenType;
    std::string refreshToken;
    ServiceMessage approvals;
    int32_t accountType = 0;
    std::string userName;
    // Kept in memory only, for RemoveTokenIfCredentialsMatch.
    std::string password;
    std::map<std::string, int64_t> grantedScopes;  // scope -> grant time, s
    std::map<std::string, int64_t> scopesToRenew;  // always 0
    std::map<std::string, int64_t> refusedScopes;  // scope -> refusal time, s

    void Refuse(const std::string& scope, int64_t now);
};

class Vardo : public BaseServiceManager {
public:
    static constexpr int64_t kScopeLifetime = 7200;
    static constexpr int64_t kCredentialScopeLifetime = 720;  // "auth_credential"
    static constexpr int64_t kRefusalLifetime = 300;

    Vardo(const std::string& host, const std::string& clientId);
    ~Vardo() override;

    // 0 when the cached token covers the scopes or a new one was stored,
    // 403 when every scope asked for was refused lately, -34 for an answer
    // without a usable token, else the exchange's status.
    int32_t Authorize(const std::string& userName, const std::string& password, int32_t accountType,
                      const std::string& scopes, const NimbraDeviceInfo& device,
                      const std::string& forUserName, int32_t forCredentialType,
                      const NimbraRequest* request = nullptr);
    int32_t AuthorizeExclusive(std::string* body, const std::string& userName,
                               const std::string& password, int32_t accountType,
                               const std::string& scope, const NimbraDeviceInfo& device,
                               const std::string& forUserName, int32_t forCredentialType,
                               const NimbraRequest* request = nullptr);
    int32_t GetAccessToken(int32_t accountType, std::string* token);
    int32_t GetRefreshToken(int32_t accountType, std::string* token);
    void RemoveToken(int32_t accountType);
    void RemoveTokenIfCredentialsMatch(int32_t accountType, const std::string& userName,
                                       const std::string& password);
    // Takes a 200 answer to an authorize request for the requested scopes
    // into the working record: 0, or -34 (record unusable) when the answer
    // is not an object with text "access_token" and "token_type".
    static int32_t ReadAuthorizeAnswer(const std::string& body, std::set<std::string> requested,
                                       int64_t now, VardoToken& working);
    // A copy of the account type's record (tests and diagnostics); false
    // when there is none.
    bool CopyToken(int32_t accountType, VardoToken* out);

    int32_t GetCredentialListForAccount(const std::string& token, void** data, int32_t* size,
                                        const NimbraRequest* request = nullptr);
    int32_t SendAuthentificate(int32_t accountType, const std::string& userName,
                               const std::string& password, const NimbraRequest* request = nullptr);
    int32_t SetDeviceInfo(const std::string& token, const NimbraDeviceInfo& device,
                          const NimbraRequest* request = nullptr);
    int32_t CreateAccount(int32_t accountType, const std::string& userName,
                          const std::string& password, const std::string& contactAddress,
                          const std::string& language, const NimbraRequest* request = nullptr);
    int32_t RetrievePassword(int32_t accountType, const std::string& userName,
                             const NimbraRequest* request = nullptr);
    int32_t AddCredential(const std::string& token, int32_t accountType,
                          const std::string& userName, const std::string& password,
                          const std::string& ifExists, const NimbraRequest* request = nullptr);
    int32_t RemoveCredential(const std::string& token, int32_t accountType,
                             const std::string& userName, const NimbraRequest* request = nullptr);
    int32_t AddPermission(const std::string& token, int32_t accountType,
                          const std::string& userName, const std::string& scope,
                          const NimbraRequest* request = nullptr);
    int32_t EncryptToken(const std::string& token, const std::string& nonce, void** data,
                         int32_t* size, const NimbraRequest* request = nullptr);
    int32_t RefreshAccessToken(std::string* body, const std::string& grantType,
                               const std::string& refreshToken, const std::string& scope,
                               const NimbraRequest* request = nullptr);
    int32_t AddAlias(std::string* body, const std::string& token,
                     const NimbraRequest* request = nullptr);
    int32_t FindUserByAlias(std::string* body, const std::string& token, const std::string& alias,
                            const NimbraRequest* request = nullptr);
    int32_t SetApprovalStatus(const std::string& token, const std::string& approvalId,
                              const NimbraRequest* request = nullptr);
    int32_t ChangePassword(const std::string& token, int32_t accountType,
                           const std::string& userName, const std::string& newPassword,
                           const std::string& gamespace, const NimbraRequest* request = nullptr);
    int32_t CreateTransferCode(std::string* body, const std::string& token,
                               const NimbraRequest* request = nullptr);
    int32_t TransferCodeToken(std::string* body, const std::string& clientId,
                              const std::string& transferCode,
                              const NimbraRequest* request = nullptr);

private:
    void ExpireScopes();
    std::string AuthorizeParams(const std::string& userName, const std::string& password,
                                int32_t accountType, const std::string& scope,
                                const NimbraDeviceInfo& device, const std::string& forUserName,
                                int32_t forCredentialType);

    kqwebtools::Mutex tokenLock_;
    std::map<int32_t, VardoToken> tokens_;
    // Counts the records signed out, under tokenLock_: an authorization
    // that began before one stores nothing.
    uint64_t removals_ = 0;
    kqwebtools::Mutex authorizeLock_;
};
