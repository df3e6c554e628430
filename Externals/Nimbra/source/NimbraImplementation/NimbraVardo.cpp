// The accounts interface's sign-in side: logins and logouts, password
// checks, exclusive and refreshed tokens and the lobby's token encryption,
// each in its request form, its argument form and its queued form.
#include <kqwebtools/json.h>

#include <cstdlib>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/NimbraServices.h"
#include "Nimbra/ServiceManagers/Vardo.h"
#include "Nimbra/ThreadManager.h"

namespace {

// One record of the accounts channel: the text with its "{}" replaced by the
// status. Tokens and passwords are never handed to it.
void VardoRecord(int line, const char* text, int32_t status) {
    std::string message = text;
    const size_t mark = message.find("{}");
    if (mark != std::string::npos)
        message.replace(mark, 2, std::to_string(status));
    NimbraLog(0, "NIMBRA_VARDO NimbraImplementation/Nimbra_Vardo:%d %s", line, message.c_str());
}

// Checks the request's parameters in order; the first failure is the
// request's status.
int32_t ValidateVardoParams(NimbraRequest& request,
                            std::initializer_list<std::tuple<const char*, int32_t, bool>> params) {
    for (const auto& [key, type, required] : params) {
        const int32_t status =
            required ? request.ValidateParam(key, type) : request.ValidateOptionalParam(key, type);
        if (status != 0)
            return status;
    }
    return 0;
}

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

bool Nimbra_Vardo::IsLoggedIn(int32_t accountType) {
    if (accountType == 20)
        return true;
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client) {
        VardoRecord(__LINE__, "IsLoggedIn failed: status = {} ", 811);
        return false;
    }
    const bool held = client->HoldsCredential(accountType);
    VardoRecord(__LINE__,
                held ? "IsLoggedIn : true for account type = {} "
                     : "IsLoggedIn : false for account type = {} ",
                accountType);
    return held;
}

void Nimbra_Vardo::Logout(int32_t accountType) {
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client)
        return;
    client->EraseCredential(accountType);
    if (std::shared_ptr<BaseServiceManager> manager = SharedManager(*client))
        static_cast<::Vardo&>(*manager).RemoveToken(accountType);
}

int32_t Nimbra_Vardo::GetVardoRefreshToken(int32_t accountType, std::string* token) {
    if (token == nullptr)
        return -303;
    if (!Nimbra::IsInitialized()) {
        VardoRecord(__LINE__, "GetVardoRefreshToken failed : {} ", -21);
        return -21;
    }
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client) {
        VardoRecord(__LINE__, "GetVardoRefreshToken failed : {} ", 811);
        return 811;
    }
    // SharedManager holds the interface mutex while it reads the manager.
    std::shared_ptr<BaseServiceManager> manager = SharedManager(*client);
    if (!manager) {
        VardoRecord(__LINE__, "GetVardoRefreshToken failed : {} ", -303);
        return -303;
    }
    return static_cast<::Vardo&>(*manager).GetRefreshToken(accountType, token);
}

// Login.

int32_t Nimbra_Vardo::LoginRequest(NimbraRequest& request) {
    if (!Nimbra::IsInitialized()) {
        VardoRecord(__LINE__, "Login failed: {} ", -21);
        request.SetResponseCode(-21);
        return -21;
    }
    int32_t status = ValidateVardoParams(request, {{"accountType", kNimbraJsonInt, true},
                                                   {"username", kNimbraJsonString, true},
                                                   {"password", kNimbraJsonString, true}});
    Json::Value params = request.GetParamsCopy();
    // The scope is not type-checked, but only a text can be a scope list:
    // anything else would be read as some other text.
    if (status == 0 && !params["scope"].isNull() && !params["scope"].isString()) {
        request.SetResponseCode(-22);
        status = -22;
    }
    if (status != 0) {
        VardoRecord(__LINE__, "Login failed: invalid data {} ", -22);
        return request.GetResponseCode();
    }
    request.SetRequestType(2501);
    if (request.IsAsync())
        return ThreadManager::GetInstance()->AddRequest(new NimbraRequest(request));
    std::shared_ptr<BaseServiceManager> manager;
    status = Initialize(&manager);
    if (status != 0) {
        VardoRecord(__LINE__, "Login failed: status = {} ", status);
        request.SetResponseCode(status);
        return status;
    }
    const std::string scope = TextOr(params, "scope", "");
    status = SignIn(params["accountType"].asInt(), params["username"].asString(),
                    params["password"].asString(), params["scope"].isString() ? &scope : nullptr);
    request.SetResponseCode(status);
    return status;
}

int32_t Nimbra_Vardo::SignIn(int32_t accountType, const std::string& userName,
                             const std::string& password, const std::string* scope) {
    std::shared_ptr<Nimbra> client = client_.lock();
    if (!client) {
        VardoRecord(__LINE__, "Login failed : status = {} ", 811);
        return 811;
    }
    if (scope == nullptr) {
        const int32_t status =
            SendAuthentificate(userName, password, accountType, false, {}, nullptr);
        if (status == 0)
            client->StoreCredential(accountType, userName, password);
        VardoRecord(__LINE__, "Login finished : status = {} ", status);
        return status;
    }
    // The authorization reads the credentials it signs in with.
    client->StoreCredential(accountType, userName, password);
    const int32_t status = Authorize(*scope, accountType, false, {}, nullptr);
    if (status != 0) {
        VardoRecord(__LINE__, "Login failed : status = {} ", status);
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
        VardoRecord(__LINE__, "Login failed : status = {} ", -21);
        return -21;
    }
    // On the caller's thread, so that an asynchronous login signs the old
    // account out at once.
    if (IsLoggedIn(accountType))
        Logout(accountType);
    if (async) {
        auto* call = new NimbraAsyncRequest(2501, std::move(callback), userData);
        call->params["accountType"] = accountType;
        call->params["username"] = userName;
        call->params["password"] = password;
        if (scope != nullptr)
            call->params["scope"] = *scope;
        return Queue(call);
    }
    return SignIn(accountType, userName, password, scope);
}

// Password check.

int32_t Nimbra_Vardo::SendAuthentificateRequest(NimbraRequest& request) {
    if (!Nimbra::IsInitialized()) {
        request.SetResponseCode(-21);
        return -21;
    }
    int32_t status = ValidateVardoParams(request, {{"username", kNimbraJsonString, true},
                                                   {"password", kNimbraJsonString, true},
                                                   {"credential_type", kNimbraJsonInt, true}});
    if (status != 0) {
        VardoRecord(__LINE__, "Vardo SendAuthentificate Failed : {}", -22);
        return request.GetResponseCode();
    }
    request.SetRequestType(2508);
    if (request.IsAsync())
        return ThreadManager::GetInstance()->AddRequest(new NimbraRequest(request));
    std::shared_ptr<BaseServiceManager> manager;
    status = Initialize(&manager);
    if (status == 0) {
        const Json::Value params = request.GetParamsCopy();
        status = static_cast<::Vardo&>(*manager).SendAuthentificate(
            params["credential_type"].asInt(), params["username"].asString(),
            params["password"].asString(), &request);
    }
    request.SetResponseCode(status);
    return status;
}

int32_t Nimbra_Vardo::SendAuthentificate(const std::string& userName, const std::string& password,
                                         int32_t credentialType, bool async,
                                         NimbraArgumentCallback callback, void* userData) {
    if (!Nimbra::IsInitialized()) {
        VardoRecord(__LINE__, "SendAuthentificate failed : status = {} ", -21);
        return -21;
    }
    if (async) {
        auto* call = new NimbraAsyncRequest(2508, std::move(callback), userData);
        call->params["credentialType"] = credentialType;
        call->params["username"] = userName;
        call->params["password"] = password;
        return Queue(call);
    }
    std::shared_ptr<BaseServiceManager> manager;
    const int32_t status = Initialize(&manager);
    if (status != 0) {
        VardoRecord(__LINE__, "SendAuthentificate failed : status = {} ", status);
        return status;
    }
    return static_cast<::Vardo&>(*manager).SendAuthentificate(credentialType, userName, password);
}

// Exclusive tokens.

int32_t Nimbra_Vardo::AuthorizeExclusiveRequest(NimbraRequest& request) {
    constexpr const char* kFailed = "AuthorizeExclusive failed : status = {} ";
    if (!Nimbra::IsInitialized()) {
        VardoRecord(__LINE__, kFailed, -21);
        request.SetResponseCode(-21);
        return -21;
    }
    int32_t status = ValidateVardoParams(request, {{"accountType", kNimbraJsonInt, true},
                                                   {"scope", kNimbraJsonString, true},
                                                   {"for_username", kNimbraJsonString, false},
                                                   {"for_credential_type", kNimbraJsonInt, false}});
    if (status != 0) {
        VardoRecord(__LINE__, "AuthorizeExclusive failed : invalid data {} ", -22);
        return request.GetResponseCode();
    }
    request.SetRequestType(2503);
    if (request.IsAsync())
        return ThreadManager::GetInstance()->AddRequest(new NimbraRequest(request));
    const Json::Value params = request.GetParamsCopy();
    const int32_t accountType = params["accountType"].asInt();
    std::shared_ptr<BaseServiceManager> manager;
    status = Initialize(&manager);
    std::shared_ptr<Nimbra> client = client_.lock();
    if (status == 0 && !client)
        status = 811;
    if (status == 0)
        status = client->CheckAccountType(accountType);
    std::string user;
    std::string password;
    if (status == 0)
        status = client->GetCredentialDetails(accountType, 0, &user);
    if (status == 0)
        status = client->GetCredentialDetails(accountType, 1, &password);
    if (status != 0) {
        VardoRecord(__LINE__, kFailed, status);
        request.SetResponseCode(status);
        return status;
    }
    const Json::Value& forType = params["for_credential_type"];
    std::string body;
    status = static_cast<::Vardo&>(*manager).AuthorizeExclusive(
        &body, user, password, accountType, params["scope"].asString(), client->GetDeviceInfo(),
        TextOr(params, "for_username", ""), forType.isNull() ? 20 : forType.asInt(), &request);
    std::string token;
    status = ReadExclusiveToken(status, body, &token);
    request.SetResponseString(token);
    request.SetResponseCode(status);
    VardoRecord(__LINE__, "AuthorizeExclusive finished : status = {} ", status);
    return status;
}

int32_t Nimbra_Vardo::AuthorizeExclusive(std::string* token, const std::string& scope,
                                         int32_t accountType, bool async,
                                         NimbraArgumentCallback callback, void* userData) {
    constexpr const char* kFailed = "AuthorizeExclusive failed : status = {} ";
    std::shared_ptr<Nimbra> client = client_.lock();
    int32_t status = !Nimbra::IsInitialized() ? -21
                     : !client                ? 811
                                              : client->CheckAccountType(accountType);
    if (status != 0) {
        VardoRecord(__LINE__, kFailed, status);
        return status;
    }
    if (async) {
        auto* call = new NimbraAsyncRequest(2503, std::move(callback), userData);
        call->params["scope"] = scope;
        call->params["accountType"] = accountType;
        call->output1 = token;
        return Queue(call);
    }
    std::string user;
    std::string password;
    status = client->GetCredentialDetails(accountType, 0, &user);
    if (status == 0)
        status = client->GetCredentialDetails(accountType, 1, &password);
    if (status != 0) {
        VardoRecord(__LINE__, kFailed, status);
        return status;
    }
    return ExclusiveNow(token, scope, accountType, user, password);
}

int32_t Nimbra_Vardo::AuthorizeExclusive(std::string* token, const std::string& scope,
                                         int32_t accountType, const std::string& userName,
                                         const std::string& password, bool async,
                                         NimbraArgumentCallback callback, void* userData) {
    constexpr const char* kFailed = "AuthorizeExclusive failed : status = {} ";
    if (!Nimbra::IsInitialized()) {
        VardoRecord(__LINE__, kFailed, -21);
        return -21;
    }
    if (userName.empty() || password.empty() || scope.empty()) {
        VardoRecord(__LINE__, kFailed, -22);
        return -22;
    }
    if (async) {
        auto* call = new NimbraAsyncRequest(2504, std::move(callback), userData);
        call->params["scope"] = scope;
        call->params["accountType"] = accountType;
        call->params["username"] = userName;
        call->params["password"] = password;
        call->output1 = token;
        return Queue(call);
    }
    return ExclusiveNow(token, scope, accountType, userName, password);
}

int32_t Nimbra_Vardo::ExclusiveNow(std::string* token, const std::string& scope,
                                   int32_t accountType, const std::string& userName,
                                   const std::string& password) {
    std::string ignored;
    std::string& out = token != nullptr ? *token : ignored;
    out.clear();
    std::shared_ptr<BaseServiceManager> manager;
    int32_t status = Initialize(&manager);
    std::shared_ptr<Nimbra> client = client_.lock();
    if (status == 0 && !client)
        status = 811;
    if (status != 0) {
        VardoRecord(__LINE__, "AuthorizeExclusive failed : status = {} ", status);
        return status;
    }
    std::string body;
    status = static_cast<::Vardo&>(*manager).AuthorizeExclusive(
        &body, userName, password, accountType, scope, client->GetDeviceInfo(),
        client->AuthorizeHint(), client->AuthorizeHintType());
    status = ReadExclusiveToken(status, body, &out);
    VardoRecord(__LINE__, "AuthorizeExclusive finished : status = {} ", status);
    return status;
}

// Refreshed tokens.

int32_t Nimbra_Vardo::RefreshAccessTokenRequest(NimbraRequest& request) {
    if (!Nimbra::IsInitialized()) {
        VardoRecord(__LINE__, "RefreshAccessToken failed:  {} ", -21);
        request.SetResponseCode(-21);
        return -21;
    }
    int32_t status = ValidateVardoParams(
        request, {{"refresh_token", kNimbraJsonString, true}, {"scope", kNimbraJsonString, false}});
    if (status != 0) {
        VardoRecord(__LINE__, "RefreshAccessToken failed: invalid data {} ", -22);
        return request.GetResponseCode();
    }
    request.SetRequestType(2519);
    if (request.IsAsync())
        return ThreadManager::GetInstance()->AddRequest(new NimbraRequest(request));
    std::shared_ptr<BaseServiceManager> manager;
    status = Initialize(&manager);
    if (status != 0) {
        VardoRecord(__LINE__,
                    status == 811 ? "RefreshAccessToken failed:  {} "
                                  : "RefreshAccessToken failed:  status = {} ",
                    status);
        request.SetResponseCode(status);
        return status;
    }
    const Json::Value params = request.GetParamsCopy();
    std::string body;
    status = static_cast<::Vardo&>(*manager).RefreshAccessToken(
        &body, "refresh_token", params["refresh_token"].asString(), TextOr(params, "scope", ""),
        &request);
    request.SetResponseString(body);
    request.SetResponseCode(status);
    return status;
}

int32_t Nimbra_Vardo::RefreshAccessToken(std::string* response, const std::string& grantType,
                                         const std::string& refreshToken, const std::string& scope,
                                         bool async, NimbraArgumentCallback callback,
                                         void* userData) {
    constexpr const char* kFailed = "RefreshAccessToken failed : status = {} ";
    if (!Nimbra::IsInitialized()) {
        VardoRecord(__LINE__, kFailed, -21);
        return -21;
    }
    if (async) {
        auto* call = new NimbraAsyncRequest(2519, std::move(callback), userData);
        call->params["grant_type"] = grantType;
        call->params["refresh_token"] = refreshToken;
        call->params["scope"] = scope;
        call->output1 = response;
        return Queue(call);
    }
    std::shared_ptr<BaseServiceManager> manager;
    const int32_t status = Initialize(&manager);
    if (status != 0) {
        VardoRecord(__LINE__, kFailed, status);
        return status;
    }
    // The server knows one grant for this call, whatever the caller named.
    return static_cast<::Vardo&>(*manager).RefreshAccessToken(response, "refresh_token",
                                                              refreshToken, scope);
}

// The lobby's token encryption.

int32_t Nimbra_Vardo::EncryptTokenRequest(NimbraRequest& request) {
    if (!Nimbra::IsInitialized()) {
        VardoRecord(__LINE__, "EncryptToken failed:  {} ", -21);
        request.SetResponseCode(-21);
        return -21;
    }
    int32_t status = ValidateVardoParams(
        request, {{"access_token", kNimbraJsonString, true}, {"nonce", kNimbraJsonString, false}});
    if (status != 0) {
        VardoRecord(__LINE__, "EncryptToken failed: invalid data {} ", -22);
        return request.GetResponseCode();
    }
    request.SetRequestType(2517);
    if (request.IsAsync())
        return ThreadManager::GetInstance()->AddRequest(new NimbraRequest(request));
    std::shared_ptr<BaseServiceManager> manager;
    status = Initialize(&manager);
    if (status != 0) {
        VardoRecord(
            __LINE__,
            status == 811 ? "EncryptToken failed:  {} " : "EncryptToken failed: status = {} ",
            status);
        request.SetResponseCode(status);
        return status;
    }
    const Json::Value params = request.GetParamsCopy();
    void* data = nullptr;
    int32_t size = 0;
    status = static_cast<::Vardo&>(*manager).EncryptToken(
        params["access_token"].asString(), TextOr(params, "nonce", ""), &data, &size, &request);
    request.SetResponseData(data, &size);
    std::free(data);
    request.SetResponseCode(status);
    return status;
}

int32_t Nimbra_Vardo::EncryptToken(const std::string& token, const std::string& nonce, void** data,
                                   int32_t* size, bool async, NimbraArgumentCallback callback,
                                   void* userData) {
    constexpr const char* kFailed = "EncryptToken failed : status = {} ";
    if (!Nimbra::IsInitialized()) {
        VardoRecord(__LINE__, kFailed, -21);
        return -21;
    }
    if (async) {
        auto* call = new NimbraAsyncRequest(2517, std::move(callback), userData);
        call->params["token"] = token;
        call->params["nonce"] = nonce;
        call->output1 = data;
        call->output2 = size;
        return Queue(call);
    }
    std::shared_ptr<BaseServiceManager> manager;
    const int32_t status = Initialize(&manager);
    if (status != 0) {
        VardoRecord(__LINE__, kFailed, status);
        return status;
    }
    // A caller without outputs still gets the status; the bytes are freed.
    void* bytes = nullptr;
    int32_t length = 0;
    const int32_t result =
        static_cast<::Vardo&>(*manager).EncryptToken(token, nonce, &bytes, &length);
    if (data != nullptr && size != nullptr) {
        *data = bytes;
        *size = length;
    } else {
        std::free(bytes);
    }
    return result;
}

// The workers' side.

bool Nimbra_Vardo::RunRequest(NimbraRequest& request, int32_t* status) {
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
    const Json::Value& p = call.params;
    switch (call.requestType) {
        case 2501: {
            // The caller's thread already signed the old account out.
            const std::string scope = TextOr(p, "scope", "");
            *status = SignIn(p["accountType"].asInt(), TextOr(p, "username", ""),
                             TextOr(p, "password", ""), p["scope"].isNull() ? nullptr : &scope);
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
