// The accounts interface's sign-in side: logins and logouts, password
// checks, authorizations, exclusive and refreshed tokens and the lobby's
// token encryption, each in its request form, its argument form and its
// queued form, on the service frame.
#include "Nimbra/NimbraVardo.h"

#include <kqwebtools/json.h>
#include <kqwebtools/mask.h>

#include <cstdlib>

#include "Nimbra/HalvorinID.h"
#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/ServiceManagers/Vardo.h"
#include "Nimbra/ThreadManager.h"

const ServiceDescription kVardoService = {Nimbra::kAuthSlot,
                                          "auth",
                                          "Vardo",
                                          "NIMBRA_VARDO",
                                          "NimbraImplementation/Nimbra_Vardo",
                                          2500,
                                          3006};

namespace {

std::string TextOr(const Json::Value& params, const char* key, const std::string& fallback) {
    const Json::Value& value = params[key];
    return value.isString() ? value.asString() : fallback;
}

// The access token of an exclusive authorization's answer; -34 when the
// answer has none.
int32_t ReadExclusiveToken(int32_t status, const std::string& body, std::string* token) {
    if (status != 0) {
        *token = body;
        return status;
    }
    Json::Value answer;
    if (kqwebtools::ParseJson(body.data(), body.size(), answer) == 0 && answer.isObject() &&
        answer["access_token"].isString()) {
        *token = answer["access_token"].asString();
        return 0;
    }
    token->clear();
    return -34;
}

}  // namespace

Nimbra_Vardo::Nimbra_Vardo(std::weak_ptr<Nimbra> client)
    : ServiceFrame(
          std::move(client), kVardoService,
          {
              {2501, "accountType:i username:s password:s scope:s?", "", AnswerKind::kStatus, 0},
              {2502, "accountType:i scope:s for_username:s? for_credential_type:i?=20", "",
               AnswerKind::kStatus, 0},
              {2503, "accountType:i scope:s for_username:s? for_credential_type:i?=20", "",
               AnswerKind::kText, 0},
              {2508, "username:s password:s credential_type:i", "", AnswerKind::kStatus, 0},
              {2517, "access_token:s nonce:s?=", "", AnswerKind::kData, 0},
              {2519, "refresh_token:s scope:s?=", "", AnswerKind::kText, 0},
              {2509,
               "model:s? carrier:s? country:s? language:s? firmware:s? download_code:s? "
               "width:u? height:u?",
               "auth", AnswerKind::kStatus, 0},
              {2511, "username:s password:s contact_address:s language:s credential_type:i", "",
               AnswerKind::kStatus, 0},
              {2513,
               "username:s password:s credential_type:i credentialsToLinkTo:i if_exists:s "
               "resolve_conflicts:b?",
               "auth", AnswerKind::kStatus, 0},
              {2515, "account_type:i credential_username:s credential_type:i", "auth",
               AnswerKind::kStatus, 0},
              {2516, "username:s scope:s credential_type:i credentialsToLinkTo:i", "auth",
               AnswerKind::kStatus, 0},
              {2512, "username:s accountType:i", "", AnswerKind::kStatus, 0},
              {2520, "accountType:i", "auth", AnswerKind::kText, 0},
              {2521, "accountType:i", "auth", AnswerKind::kText, 0},
              {2522, "accountType:i alias:s", "auth", AnswerKind::kText, 0},
              {2523, "accountType:i type:s", "approval_grant", AnswerKind::kStatus, 0},
              {2525, "accountType:i username:s old_password:s new_password:s gamespace:s?=",
               "auth_change_password", AnswerKind::kStatus, 0},
              {2526, "", "auth", AnswerKind::kText, 0},
              {2527, "transfer_code:s", "", AnswerKind::kText, 0},
          }) {}

std::shared_ptr<BaseServiceManager> Nimbra_Vardo::MakeManager(const std::string& host,
                                                              const std::string& clientId) {
    return std::make_shared<::Vardo>(host, clientId);
}

int32_t Nimbra_Vardo::Accounts(std::shared_ptr<BaseServiceManager>* manager) {
    const int32_t status = Initialize();
    if (status != 0)
        return status;
    *manager = Manager();
    return *manager ? 0 : 811;
}

int32_t Nimbra_Vardo::CredentialsOf(Nimbra& client, int32_t accountType, std::string* user,
                                    std::string* password) {
    int32_t status = client.GetCredentialDetails(accountType, 0, user);
    if (status == 0)
        status = client.GetCredentialDetails(accountType, 1, password);
    return status;
}

int32_t Nimbra_Vardo::AuthorizeNow(int32_t accountType, const std::string& scope,
                                   const NimbraRequest* request) {
    return Authorize(scope, accountType, false, {}, nullptr, request);
}

// Authorization.

int32_t Nimbra_Vardo::Authorize(const std::string& scope, int32_t accountType, bool async,
                                NimbraArgumentCallback callback, void* userData,
                                const NimbraRequest* request) {
    const FormRecords records{"Authorize failed : status = {} ", nullptr,
                              "Authorize failed : status = {} "};
    std::shared_ptr<Nimbra> client;
    // The account check runs on the caller's thread for a queued call too.
    const int32_t status = OpenArgumentForm(records, {}, &accountType, &client);
    if (status != 0)
        return status;
    if (async) {
        Json::Value params;
        params["serviceName"] = scope;
        params["accountType"] = accountType;
        return QueueCall(2502, std::move(params), std::move(callback), userData);
    }
    return RunArgumentForm(records, [&] {
        return AuthorizeWith(*client, accountType, scope, client->AuthorizeHint(),
                             client->AuthorizeHintType(), request);
    });
}

int32_t Nimbra_Vardo::AuthorizeWith(Nimbra& client, int32_t accountType, const std::string& scope,
                                    const std::string& forUserName, int32_t forCredentialType,
                                    const NimbraRequest* request) {
    std::string user;
    std::string password;
    const int32_t found = CredentialsOf(client, accountType, &user, &password);
    if (found != 0)
        return found;
    // Who signs in, never with what; the device account's name is the
    // device's own id, which the log never shows.
    Record(__LINE__, "Vardo Authorize: user name = {0}, credential type = {1} ",
           {accountType == 20 ? std::string(kqwebtools::kMaskedValue) : user,
            std::to_string(accountType)});
    // Held for the whole exchange: a shutdown meanwhile drops the slot's
    // reference, and the manager must outlive the wait for its answer.
    const std::shared_ptr<BaseServiceManager> held = Manager();
    if (!held)
        return 811;
    ::Vardo& accounts = static_cast<::Vardo&>(*held);
    auto authorize = [&](const std::string& with) {
        return accounts.Authorize(user, with, accountType, scope, client.GetDeviceInfo(),
                                  forUserName, forCredentialType, request);
    };
    if (accountType != 20)
        return authorize(password);
    // A new device password whose change lost its answer is tried first, once
    // per run: the service may hold it already.
    int32_t expected = kPasswordUnchecked;
    if (passwordChange_.compare_exchange_strong(expected, kPasswordChecking)) {
        const std::string pending = HalvorinID::PendingPassword();
        if (!pending.empty() && pending != password) {
            const int32_t status = authorize(pending);
            if (status == 0) {
                PromotePassword(client, pending);
                return 0;
            }
            if (status != 400 && status != 401) {
                // Neither accepted nor refused: asked again next time.
                passwordChange_ = kPasswordUnchecked;
                return status;
            }
            HalvorinID::DropPendingPassword();
        }
        passwordChange_ = kPasswordChecked;
    }
    const int32_t status = authorize(password);
    if (status == 0 && HalvorinID::IsDerivedPassword(password))
        StartPasswordChange(client, user, password);
    return status;
}

void Nimbra_Vardo::StartPasswordChange(Nimbra& client, const std::string& user,
                                       const std::string& derived) {
    int32_t expected = kPasswordChecked;
    if (!passwordChange_.compare_exchange_strong(expected, kPasswordChanging))
        return;
    // The derived password follows from the public user name: it is
    // replaced by a random one, saved before it is sent so that a lost
    // answer leaves it to be tried at the next start.
    const std::string fresh = HalvorinID::GeneratePassword();
    if (fresh.empty() || !HalvorinID::SavePendingPassword(fresh)) {
        passwordChange_ = kPasswordChecked;
        return;
    }
    NimbraRequest change;
    change["accountType"] = 20;
    change["username"] = user;
    change["old_password"] = derived;
    change["new_password"] = fresh;
    std::weak_ptr<Nimbra> weak = client.weak_from_this();
    change.SetRunAsynchronous(
        [this, weak, fresh](NimbraRequest done) {
            std::shared_ptr<Nimbra> owner = weak.lock();
            if (!owner)
                return;
            if (done.GetResponseCode() == 0)
                PromotePassword(*owner, fresh);
            else
                passwordChange_ = kPasswordChanged;
        },
        nullptr, true);
    if (ChangePasswordRequest(change) != 0)
        passwordChange_ = kPasswordChanged;
}

void Nimbra_Vardo::PromotePassword(Nimbra& client, const std::string& password) {
    client.UseAnonymousPassword(password);
    // Until every place holds it, the pending copy stays the one to try.
    if (HalvorinID::SavePassword(client.GetDeviceUserId(), password))
        HalvorinID::DropPendingPassword();
    Record(__LINE__, "Vardo device password changed : status = {} ", 0);
    passwordChange_ = kPasswordChanged;
}

int32_t Nimbra_Vardo::AuthorizeRequest(NimbraRequest& request) {
    constexpr const char* kFailed = "Vardo Authorize has failed: {}";
    return RequestForm(request, 2502, {kFailed, kFailed, kFailed},
                       [&](Nimbra& client, const Json::Value& params) {
                           const int32_t accountType = params["accountType"].asInt();
                           const int32_t status = client.CheckAccountType(accountType);
                           if (status != 0)
                               return status;
                           return AuthorizeWith(client, accountType, params["scope"].asString(),
                                                params["for_username"].asString(),
                                                params["for_credential_type"].asInt(), &request);
                       });
}

// Tokens and sign-in state.

bool Nimbra_Vardo::IsLoggedIn(int32_t accountType) {
    if (accountType == 20)
        return true;
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client) {
        Record(__LINE__, "IsLoggedIn failed: status = {} ", 811);
        return false;
    }
    const bool held = client->HoldsCredential(accountType);
    Record(__LINE__,
           held ? "IsLoggedIn : true for account type = {} "
                : "IsLoggedIn : false for account type = {} ",
           accountType);
    return held;
}

void Nimbra_Vardo::Logout(int32_t accountType) {
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client)
        return;
    client->EraseCredential(accountType);
    if (std::shared_ptr<BaseServiceManager> manager = Manager())
        static_cast<::Vardo&>(*manager).RemoveToken(accountType);
}

int32_t Nimbra_Vardo::GetVardoToken(int32_t accountType, std::string* token) {
    if (token == nullptr)
        return -303;
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, "GetVardoToken failed : {} ", -21);
        return -21;
    }
    if (!LockClient()) {
        Record(__LINE__, "GetVardoToken failed : {} ", 811);
        return 811;
    }
    // The getters never create the accounts service.
    std::shared_ptr<BaseServiceManager> manager = Manager();
    if (!manager) {
        Record(__LINE__, "GetVardoToken failed : {} ", -303);
        return -303;
    }
    return static_cast<::Vardo&>(*manager).GetAccessToken(accountType, token);
}

int32_t Nimbra_Vardo::GetVardoRefreshToken(int32_t accountType, std::string* token) {
    if (token == nullptr)
        return -303;
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, "GetVardoRefreshToken failed : {} ", -21);
        return -21;
    }
    if (!LockClient()) {
        Record(__LINE__, "GetVardoRefreshToken failed : {} ", 811);
        return 811;
    }
    std::shared_ptr<BaseServiceManager> manager = Manager();
    if (!manager) {
        Record(__LINE__, "GetVardoRefreshToken failed : {} ", -303);
        return -303;
    }
    return static_cast<::Vardo&>(*manager).GetRefreshToken(accountType, token);
}

// Login.

int32_t Nimbra_Vardo::LoginRequest(NimbraRequest& request) {
    // The scope is checked as an optional text: anything else would be read
    // as some other text.
    return RequestForm(
        request, 2501,
        {"Login failed: {} ", "Login failed: invalid data {} ", "Login failed: status = {} "},
        [&](Nimbra&, const Json::Value& params) {
            const std::string scope = TextOr(params, "scope", "");
            return SignIn(params["accountType"].asInt(), params["username"].asString(),
                          params["password"].asString(),
                          params["scope"].isString() ? &scope : nullptr, true);
        });
}

int32_t Nimbra_Vardo::SignIn(int32_t accountType, const std::string& userName,
                             const std::string& password, const std::string* scope,
                             bool requestForm) {
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client) {
        Record(__LINE__, requestForm ? "Login failed: {} " : "Login failed : status = {} ", 811);
        return 811;
    }
    if (scope == nullptr) {
        const int32_t status =
            SendAuthentificate(userName, password, accountType, false, {}, nullptr);
        if (status == 0)
            client->StoreCredential(accountType, userName, password);
        if (!requestForm)
            Record(__LINE__, "Login finished : status = {} ", status);
        return status;
    }
    // The authorization reads the credentials it signs in with.
    client->StoreCredential(accountType, userName, password);
    const int32_t status = Authorize(*scope, accountType, false, {}, nullptr);
    if (status != 0) {
        Record(__LINE__, requestForm ? "Login failed: status = {} " : "Login failed : status = {} ",
               status);
        Logout(accountType);
    }
    return status;
}

int32_t Nimbra_Vardo::Login(int32_t accountType, const std::string& userName,
                            const std::string& password, bool async,
                            NimbraArgumentCallback callback, void* userData) {
    return QueueOrSignIn(accountType, userName, password, nullptr, async, std::move(callback),
                         userData);
}

int32_t Nimbra_Vardo::Login(int32_t accountType, const std::string& userName,
                            const std::string& password, const std::string& scope, bool async,
                            NimbraArgumentCallback callback, void* userData) {
    return QueueOrSignIn(accountType, userName, password, &scope, async, std::move(callback),
                         userData);
}

int32_t Nimbra_Vardo::QueueOrSignIn(int32_t accountType, const std::string& userName,
                                    const std::string& password, const std::string* scope,
                                    bool async, NimbraArgumentCallback callback, void* userData) {
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, "Login failed : status = {} ", -21);
        return -21;
    }
    // On the caller's thread, so that an asynchronous login signs the old
    // account out at once.
    if (IsLoggedIn(accountType))
        Logout(accountType);
    if (async) {
        Json::Value params;
        params["accountType"] = accountType;
        params["username"] = userName;
        params["password"] = password;
        if (scope != nullptr)
            params["scope"] = *scope;
        return QueueCall(2501, std::move(params), std::move(callback), userData);
    }
    return SignIn(accountType, userName, password, scope, false);
}

// Password check.

int32_t Nimbra_Vardo::SendAuthentificateRequest(NimbraRequest& request) {
    return RequestForm(request, 2508, {nullptr, "Vardo SendAuthentificate Failed : {}", nullptr},
                       [&](Nimbra&, const Json::Value& params) {
                           return static_cast<::Vardo&>(*Manager())
                               .SendAuthentificate(params["credential_type"].asInt(),
                                                   params["username"].asString(),
                                                   params["password"].asString(), &request);
                       });
}

int32_t Nimbra_Vardo::SendAuthentificate(const std::string& userName, const std::string& password,
                                         int32_t credentialType, bool async,
                                         NimbraArgumentCallback callback, void* userData) {
    const FormRecords records{"SendAuthentificate failed : status = {} ", nullptr,
                              "SendAuthentificate failed : status = {} "};
    std::shared_ptr<Nimbra> client;
    const int32_t status = OpenArgumentForm(records, {}, nullptr, &client);
    if (status != 0)
        return status;
    if (async) {
        Json::Value params;
        params["credentialType"] = credentialType;
        params["username"] = userName;
        params["password"] = password;
        return QueueCall(2508, std::move(params), std::move(callback), userData);
    }
    return RunArgumentForm(records, [&] {
        return static_cast<::Vardo&>(*Manager())
            .SendAuthentificate(credentialType, userName, password);
    });
}

// Exclusive tokens.

int32_t Nimbra_Vardo::AuthorizeExclusiveRequest(NimbraRequest& request) {
    constexpr const char* kFailed = "AuthorizeExclusive failed : status = {} ";
    return RequestForm(
        request, 2503, {kFailed, "AuthorizeExclusive failed : invalid data {} ", kFailed},
        [&](Nimbra& client, const Json::Value& params) {
            const int32_t accountType = params["accountType"].asInt();
            std::string user;
            std::string password;
            int32_t status = client.CheckAccountType(accountType);
            if (status == 0)
                status = CredentialsOf(client, accountType, &user, &password);
            if (status != 0) {
                Record(__LINE__, kFailed, status);
                return status;
            }
            std::string body;
            status = static_cast<::Vardo&>(*Manager())
                         .AuthorizeExclusive(&body, user, password, accountType,
                                             params["scope"].asString(), client.GetDeviceInfo(),
                                             params["for_username"].asString(),
                                             params["for_credential_type"].asInt(), &request);
            std::string token;
            status = ReadExclusiveToken(status, body, &token);
            request.SetResponseString(token);
            Record(__LINE__, "AuthorizeExclusive finished : status = {} ", status);
            return status;
        });
}

int32_t Nimbra_Vardo::AuthorizeExclusive(std::string* token, const std::string& scope,
                                         int32_t accountType, bool async,
                                         NimbraArgumentCallback callback, void* userData) {
    const FormRecords records{"AuthorizeExclusive failed : status = {} ", nullptr,
                              "AuthorizeExclusive failed : status = {} "};
    std::shared_ptr<Nimbra> client;
    int32_t status = OpenArgumentForm(records, {}, &accountType, &client);
    if (status != 0)
        return status;
    if (async) {
        Json::Value params;
        params["scope"] = scope;
        params["accountType"] = accountType;
        return QueueCall(2503, std::move(params), std::move(callback), userData, token);
    }
    std::string user;
    std::string password;
    status = CredentialsOf(*client, accountType, &user, &password);
    if (status != 0) {
        Record(__LINE__, records.failed, status);
        return status;
    }
    return ExclusiveNow(token, scope, accountType, user, password);
}

int32_t Nimbra_Vardo::AuthorizeExclusive(std::string* token, const std::string& scope,
                                         int32_t accountType, const std::string& userName,
                                         const std::string& password, bool async,
                                         NimbraArgumentCallback callback, void* userData) {
    const FormRecords records{"AuthorizeExclusive failed : status = {} ", nullptr, nullptr};
    std::shared_ptr<Nimbra> client;
    const int32_t status =
        OpenArgumentForm(records, {&userName, &password, &scope}, nullptr, &client);
    if (status != 0)
        return status;
    if (async) {
        Json::Value params;
        params["scope"] = scope;
        params["accountType"] = accountType;
        params["username"] = userName;
        params["password"] = password;
        return QueueCall(2504, std::move(params), std::move(callback), userData, token);
    }
    return ExclusiveNow(token, scope, accountType, userName, password);
}

int32_t Nimbra_Vardo::ExclusiveNow(std::string* token, const std::string& scope,
                                   int32_t accountType, const std::string& userName,
                                   const std::string& password) {
    std::string ignored;
    std::string& out = token != nullptr ? *token : ignored;
    out.clear();
    std::shared_ptr<Nimbra> client = LockClient();
    return RunArgumentForm({nullptr, nullptr, "AuthorizeExclusive failed : status = {} "}, [&] {
        if (!client) {
            Record(__LINE__, "AuthorizeExclusive failed : status = {} ", 811);
            return 811;
        }
        std::string body;
        int32_t status = static_cast<::Vardo&>(*Manager())
                             .AuthorizeExclusive(&body, userName, password, accountType, scope,
                                                 client->GetDeviceInfo(), client->AuthorizeHint(),
                                                 client->AuthorizeHintType());
        status = ReadExclusiveToken(status, body, &out);
        Record(__LINE__, "AuthorizeExclusive finished : status = {} ", status);
        return status;
    });
}

// Refreshed tokens.

int32_t Nimbra_Vardo::RefreshAccessTokenRequest(NimbraRequest& request) {
    return RequestForm(
        request, 2519,
        {"RefreshAccessToken failed:  {} ", "RefreshAccessToken failed: invalid data {} ",
         "RefreshAccessToken failed:  status = {} "},
        [&](Nimbra&, const Json::Value& params) {
            std::string body;
            const int32_t status =
                static_cast<::Vardo&>(*Manager())
                    .RefreshAccessToken(&body, "refresh_token", params["refresh_token"].asString(),
                                        params["scope"].asString(), &request);
            request.SetResponseString(body);
            return status;
        });
}

int32_t Nimbra_Vardo::RefreshAccessToken(std::string* response, const std::string& grantType,
                                         const std::string& refreshToken, const std::string& scope,
                                         bool async, NimbraArgumentCallback callback,
                                         void* userData) {
    const FormRecords records{"RefreshAccessToken failed : status = {} ", nullptr,
                              "RefreshAccessToken failed : status = {} "};
    std::shared_ptr<Nimbra> client;
    const int32_t status = OpenArgumentForm(records, {}, nullptr, &client);
    if (status != 0)
        return status;
    if (async) {
        Json::Value params;
        params["grant_type"] = grantType;
        params["refresh_token"] = refreshToken;
        params["scope"] = scope;
        return QueueCall(2519, std::move(params), std::move(callback), userData, response);
    }
    // The server knows one grant for this call, whatever the caller named.
    return RunArgumentForm(records, [&] {
        return static_cast<::Vardo&>(*Manager())
            .RefreshAccessToken(response, "refresh_token", refreshToken, scope);
    });
}

// The lobby's token encryption.

int32_t Nimbra_Vardo::EncryptTokenRequest(NimbraRequest& request) {
    return RequestForm(request, 2517,
                       {"EncryptToken failed:  {} ", "EncryptToken failed: invalid data {} ",
                        "EncryptToken failed: status = {} "},
                       [&](Nimbra&, const Json::Value& params) {
                           void* data = nullptr;
                           int32_t size = 0;
                           const int32_t status =
                               static_cast<::Vardo&>(*Manager())
                                   .EncryptToken(params["access_token"].asString(),
                                                 params["nonce"].asString(), &data, &size,
                                                 &request);
                           request.SetResponseData(data, &size);
                           std::free(data);
                           return status;
                       });
}

int32_t Nimbra_Vardo::EncryptToken(const std::string& token, const std::string& nonce, void** data,
                                   int32_t* size, bool async, NimbraArgumentCallback callback,
                                   void* userData) {
    const FormRecords records{"EncryptToken failed : status = {} ", nullptr,
                              "EncryptToken failed : status = {} "};
    std::shared_ptr<Nimbra> client;
    const int32_t status = OpenArgumentForm(records, {}, nullptr, &client);
    if (status != 0)
        return status;
    if (async) {
        Json::Value params;
        params["token"] = token;
        params["nonce"] = nonce;
        return QueueCall(2517, std::move(params), std::move(callback), userData, data, size);
    }
    return RunArgumentForm(records, [&] {
        // A caller without outputs still gets the status; the bytes are freed.
        void* bytes = nullptr;
        int32_t length = 0;
        const int32_t result =
            static_cast<::Vardo&>(*Manager()).EncryptToken(token, nonce, &bytes, &length);
        if (data != nullptr && size != nullptr) {
            *data = bytes;
            *size = length;
        } else {
            std::free(bytes);
        }
        return result;
    });
}
// The workers' side.

bool Nimbra_Vardo::RunRequest(NimbraRequest& request, int32_t* status) {
    if (RunAccountsRequest(request, status) || RunPasswordsRequest(request, status))
        return true;
    switch (request.GetRequestType()) {
        case 2501:
            *status = LoginRequest(request);
            return true;
        case 2503:
            *status = AuthorizeExclusiveRequest(request);
            return true;
        case 2508:
            *status = SendAuthentificateRequest(request);
            return true;
        case 2517:
            *status = EncryptTokenRequest(request);
            return true;
        case 2519:
            *status = RefreshAccessTokenRequest(request);
            return true;
        default:
            return false;
    }
}

bool Nimbra_Vardo::RunQueued(NimbraAsyncRequest& call, int32_t* status) {
    if (RunAccountsQueued(call, status) || RunPasswordsQueued(call, status))
        return true;
    const Json::Value& p = call.params;
    switch (call.requestType) {
        case 2501: {
            // The caller's thread already signed the old account out.
            const std::string scope = TextOr(p, "scope", "");
            *status =
                SignIn(p["accountType"].asInt(), TextOr(p, "username", ""),
                       TextOr(p, "password", ""), p["scope"].isNull() ? nullptr : &scope, false);
            return true;
        }
        case 2503:
            *status =
                AuthorizeExclusive(static_cast<std::string*>(call.output1), TextOr(p, "scope", ""),
                                   p["accountType"].asInt(), false, {}, nullptr);
            return true;
        case 2504:
            *status =
                AuthorizeExclusive(static_cast<std::string*>(call.output1), TextOr(p, "scope", ""),
                                   p["accountType"].asInt(), TextOr(p, "username", ""),
                                   TextOr(p, "password", ""), false, {}, nullptr);
            return true;
        case 2508:
            *status = SendAuthentificate(TextOr(p, "username", ""), TextOr(p, "password", ""),
                                         p["credentialType"].asInt(), false, {}, nullptr);
            return true;
        case 2517:
            *status = EncryptToken(TextOr(p, "token", ""), TextOr(p, "nonce", ""),
                                   static_cast<void**>(call.output1),
                                   static_cast<int32_t*>(call.output2), false, {}, nullptr);
            return true;
        case 2519:
            *status = RefreshAccessToken(
                static_cast<std::string*>(call.output1), TextOr(p, "grant_type", ""),
                TextOr(p, "refresh_token", ""), TextOr(p, "scope", ""), false, {}, nullptr);
            return true;
        default:
            return false;
    }
}
