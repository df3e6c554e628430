// The accounts interface's password side: recovering and changing a
// password, aliases and the shifted alias code, transfer codes and the
// rejection of approvals.
#include <json/reader.h>

#include <memory>

#include "Nimbra/AliasCode.h"
#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/NimbraVardo.h"
#include "Nimbra/ServiceManagers/Vardo.h"
#include "kqwebtools/json.h"

namespace {

::Vardo& PasswordsOf(const std::shared_ptr<BaseServiceManager>& manager) {
    return static_cast<::Vardo&>(*manager);
}

}  // namespace

int32_t Nimbra_Vardo::ShiftedAliasCodeOf(const std::string& answer, std::string* code) {
    code->clear();
    if (kqwebtools::JsonNestingDepth(answer.data(), answer.size(), kqwebtools::kMaxJsonDepth) >
        kqwebtools::kMaxJsonDepth)
        return -24;
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder.settings_["stackLimit"] = kqwebtools::kMaxJsonDepth + 8;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    if (!reader->parse(answer.data(), answer.data() + answer.size(), &root, nullptr) ||
        !root.isObject())
        return -24;
    const Json::Value& alias = root["alias"];
    *code = nimbra::ShiftAlphanumeric(alias.isString() ? alias.asString() : std::string(),
                                      nimbra::kAliasShiftCount);
    return 0;
}

// Passwords.

int32_t Nimbra_Vardo::RetrievePasswordRequest(NimbraRequest& request) {
    constexpr const char* kFailed = "RetrievePassword failed: status = {} ";
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, "RetrievePassword failed: {} ", -21);
        request.SetResponseCode(-21);
        return -21;
    }
    return RequestForm(
        request, 2512, {kFailed, "RetrievePassword failed: invalid data {} ", kFailed},
        [&](Nimbra&, const Json::Value& params) {
            return PasswordsOf(Manager()).RetrievePassword(params["accountType"].asInt(),
                                                           params["username"].asString(), &request);
        });
}

int32_t Nimbra_Vardo::RetrievePassword(const std::string& userName, int32_t accountType, bool async,
                                       NimbraArgumentCallback callback, void* userData) {
    constexpr const char* kFailed = "RetrievePassword failed : status = {} ";
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, kFailed, -21);
        return -21;
    }
    if (async) {
        Json::Value params;
        params["accountType"] = accountType;
        params["username"] = userName;
        return QueueCall(2512, std::move(params), std::move(callback), userData);
    }
    const int32_t status = Initialize();
    if (status != 0) {
        Record(__LINE__, kFailed, status);
        return status;
    }
    if (!LockClient()) {
        Record(__LINE__, kFailed, 811);
        return 811;
    }
    return PasswordsOf(Manager()).RetrievePassword(accountType, userName);
}

int32_t Nimbra_Vardo::ChangePasswordRequest(NimbraRequest& request) {
    constexpr const char* kFailed = "ChangePassword failed : status = {} ";
    // Not stored: the caller's request stays as it was.
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, kFailed, -21);
        return -21;
    }
    return RequestForm(
        request, 2525, {kFailed, "ChangePassword failed : invalid data {} ", kFailed},
        [&](Nimbra&, const Json::Value& params) {
            const int32_t accountType = params["accountType"].asInt();
            const std::string user = params["username"].asString();
            // One sign-in with the old password; its token serves this change
            // alone and never reaches the cache.
            std::string token;
            int32_t status =
                AuthorizeExclusive(&token, "auth_change_password", accountType, user,
                                   params["old_password"].asString(), false, {}, nullptr);
            if (status == 0 && !LockClient())
                status = 811;
            if (status != 0) {
                Record(__LINE__, kFailed, status);
                return status;
            }
            status = PasswordsOf(Manager()).ChangePassword(
                token, accountType, user, params["new_password"].asString(),
                params["gamespace"].asString(), &request);
            Record(__LINE__, "ChangePassword finished : status = {} ", status);
            return status;
        });
}

// Aliases.

int32_t Nimbra_Vardo::FindUserByAliasRequest(NimbraRequest& request) {
    constexpr const char* kFailed = "FindUserByAlias failed: status = {} ";
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, "FindUserByAlias failed:  {} ", -21);
        request.SetResponseCode(-21);
        return -21;
    }
    return RequestForm(
        request, 2522,
        {"FindUserByAlias failed: {} ", "FindUserByAlias failed: invalid data {} ", kFailed},
        [&](Nimbra&, const Json::Value& params) {
            const std::string alias = params["alias"].asString();
            std::string token;
            int32_t status = PrepareAccessToken(request, "auth", &token);
            if (status != 0) {
                Record(__LINE__, kFailed, status);
                return status;
            }
            std::string body;
            status = PasswordsOf(Manager()).FindUserByAlias(&body, token, alias, &request);
            request.SetResponseString(body);
            return status;
        });
}

int32_t Nimbra_Vardo::FindUserByAlias(int32_t accountType, std::string* answer,
                                      const std::string& alias, bool async,
                                      NimbraArgumentCallback callback, void* userData) {
    constexpr const char* kFailed = "FindUserByAlias failed : status = {} ";
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, kFailed, -21);
        return -21;
    }
    if (async) {
        Json::Value params;
        params["alias"] = alias;
        params["accountType"] = accountType;
        return QueueCall(2522, std::move(params), std::move(callback), userData, answer);
    }
    const int32_t status = Authorize(accountType, "auth");
    if (status != 0)
        return status;
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client) {
        Record(__LINE__, kFailed, 811);
        return 811;
    }
    std::string token;
    client->GetAccessToken(accountType, &token);
    return PasswordsOf(Manager()).FindUserByAlias(answer, token, alias);
}

int32_t Nimbra_Vardo::AddAliasRequest(NimbraRequest& request) {
    constexpr const char* kFailed = "AddAlias failed: status = {} ";
    return RequestForm(request, 2520,
                       {"AddAlias failed: {} ", "AddAlias failed: invalid data {} ", kFailed},
                       [&](Nimbra&, const Json::Value&) {
                           std::string token;
                           int32_t status = PrepareAccessToken(request, "auth", &token);
                           if (status != 0) {
                               Record(__LINE__, kFailed, status);
                               return status;
                           }
                           std::string body;
                           status = PasswordsOf(Manager()).AddAlias(&body, token, &request);
                           request.SetResponseString(body);
                           return status;
                       });
}

int32_t Nimbra_Vardo::AddAlias(int32_t accountType, std::string* answer, bool async,
                               NimbraArgumentCallback callback, void* userData) {
    constexpr const char* kFailed = "AddAlias failed : status = {} ";
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, kFailed, -21);
        return -21;
    }
    if (async) {
        Json::Value params;
        params["accountType"] = accountType;
        return QueueCall(2520, std::move(params), std::move(callback), userData, answer);
    }
    const int32_t status = Authorize(accountType, "auth");
    if (status != 0) {
        Record(__LINE__, kFailed, status);
        return status;
    }
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client) {
        Record(__LINE__, kFailed, 811);
        return 811;
    }
    std::string token;
    client->GetAccessToken(accountType, &token);
    return PasswordsOf(Manager()).AddAlias(answer, token);
}

int32_t Nimbra_Vardo::GetShiftedAliasCodeRequest(NimbraRequest& request) {
    constexpr const char* kFailed = "GetShiftedAliasCode failed: status = {} ";
    return RequestForm(request, 2521,
                       {"GetShiftedAliasCode failed: {} ",
                        "GetShiftedAliasCode failed: invalid data {} ", kFailed},
                       [&](Nimbra&, const Json::Value&) {
                           std::string token;
                           int32_t status = PrepareAccessToken(request, "auth", &token);
                           if (status != 0) {
                               Record(__LINE__, kFailed, status);
                               return status;
                           }
                           // The exchange is the alias creation's, type 2520.
                           std::string body;
                           status = PasswordsOf(Manager()).AddAlias(&body, token, &request);
                           std::string code;
                           if (ShiftedAliasCodeOf(body, &code) != 0)
                               status = -24;
                           request.SetResponseString(code);
                           return status;
                       });
}

// Transfer codes.

int32_t Nimbra_Vardo::CreateTransferCodeRequest(NimbraRequest& request) {
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, "CreateTransferCode failed: {} ", -21);
        request.SetResponseCode(-21);
        return -21;
    }
    return RequestForm(
        request, 2526,
        {"CreateTransferCode failed:  {} ", nullptr, "CreateTransferCode failed: status = {} "},
        [&](Nimbra&, const Json::Value&) {
            std::string token;
            const int32_t step = PrepareAccessToken(request, "auth", &token);
            Record(__LINE__, "CreateTransferCode : status = {} ", step);
            // Sent whatever the token step gave: without a token the service
            // answers for itself.
            if (step != 0)
                token.clear();
            std::string body;
            const int32_t status =
                PasswordsOf(Manager()).CreateTransferCode(&body, token, &request);
            request.SetResponseString(body);
            return status;
        });
}

int32_t Nimbra_Vardo::TransferCodeTokenRequest(NimbraRequest& request) {
    constexpr const char* kFailed = "TransferCodeToken failed:  {} ";
    return RequestForm(
        request, 2527, {kFailed, "TransferCodeToken failed: invalid data {} ", nullptr},
        [&](Nimbra& client, const Json::Value& params) {
            std::string body;
            const int32_t status = PasswordsOf(Manager()).TransferCodeToken(
                &body, client.GetClientId(), params["transfer_code"].asString(), &request);
            // The tokens of the account it transfers go to the
            // caller only.
            request.SetResponseString(body);
            return status;
        });
}

// Approvals.

int32_t Nimbra_Vardo::SetApprovalStatusRequest(NimbraRequest& request) {
    constexpr const char* kFailed = "SetApprovalStatus_Reject failed : status = {} ";
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, kFailed, -21);
        return -21;
    }
    return RequestForm(
        request, 2523, {kFailed, "SetApprovalStatus_Reject failed : invalid data {} ", kFailed},
        [&](Nimbra&, const Json::Value& params) {
            const std::string type = params["type"].asString();
            std::string token;
            int32_t status = PrepareAccessToken(request, "approval_grant", &token);
            if (status == 0 && !LockClient())
                status = 811;
            if (status != 0) {
                Record(__LINE__, kFailed, status);
                return status;
            }
            // Approvals are only ever rejected.
            status = PasswordsOf(Manager()).SetApprovalStatus(token, type, &request);
            Record(__LINE__, "SetApprovalStatus_Reject finished : status = {} ", status);
            return status;
        });
}

// The workers' side.

bool Nimbra_Vardo::RunPasswordsRequest(NimbraRequest& request, int32_t* status) {
    switch (request.GetRequestType()) {
        case 2512:
            *status = RetrievePasswordRequest(request);
            return true;
        case 2520:
            *status = AddAliasRequest(request);
            return true;
        case 2521:
            *status = GetShiftedAliasCodeRequest(request);
            return true;
        case 2522:
            *status = FindUserByAliasRequest(request);
            return true;
        case 2523:
            *status = SetApprovalStatusRequest(request);
            return true;
        case 2525:
            *status = ChangePasswordRequest(request);
            return true;
        case 2526:
            *status = CreateTransferCodeRequest(request);
            return true;
        case 2527:
            *status = TransferCodeTokenRequest(request);
            return true;
        default:
            return false;
    }
}

bool Nimbra_Vardo::RunPasswordsQueued(NimbraAsyncRequest& call, int32_t* status) {
    const Json::Value& p = call.params;
    const int32_t accountType = p["accountType"].isInt() ? p["accountType"].asInt() : 0;
    auto text = [&p](const char* key) {
        return p[key].isString() ? p[key].asString() : std::string();
    };
    auto* answer = static_cast<std::string*>(call.output1);
    switch (call.requestType) {
        case 2512:
            *status = RetrievePassword(text("username"), accountType, false, {}, nullptr);
            return true;
        case 2520:
            *status = AddAlias(accountType, answer, false, {}, nullptr);
            return true;
        case 2522:
            *status = FindUserByAlias(accountType, answer, text("alias"), false, {}, nullptr);
            return true;
        default:
            return false;
    }
}
