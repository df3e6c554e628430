// The accounts interface's account side: creating accounts, reporting the
// device, linking and unlinking credentials, granting permissions, and the
// credential lists with the conflicts and the minimal account list drawn
// from them.
#include <cstdlib>
#include <map>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/NimbraVardo.h"
#include "Nimbra/ServiceManagers/Vardo.h"

namespace {

constexpr int32_t kCredentialListMessage = 8;

::Vardo& AccountsOf(const std::shared_ptr<BaseServiceManager>& manager) {
    return static_cast<::Vardo&>(*manager);
}

// The credential type of a credential text: what comes before its first
// ':', or the whole text.
// The most conflicting pairs one check reports.
constexpr size_t kMaxCredentialConflicts = 1024;

std::string CredentialTypeOf(const std::string& credential) {
    return credential.substr(0, credential.find(':'));
}

// The "credentials" array of a list's first entry; nullptr when the list is
// empty or its first entry has none.
const Json::Value* CredentialArray(const std::vector<ServiceMessage>& list) {
    if (list.empty() || !list[0].value.isObject())
        return nullptr;
    const Json::Value& credentials = list[0].value["credentials"];
    return credentials.isArray() ? &credentials : nullptr;
}

// A credential text of a list element: a text as it is, an object by its
// "type" and "username"; false for an element of another kind.
bool CredentialTextOf(const Json::Value& element, std::string* text) {
    if (element.isString()) {
        *text = element.asString();
        return true;
    }
    if (!element.isObject())
        return false;
    const Json::Value& type = element["type"];
    const Json::Value& user = element["username"];
    *text = type.isString() && user.isString() ? type.asString() + ":" + user.asString() : "";
    return true;
}

}  // namespace

int32_t Nimbra_Vardo::AuthorizedToken(int32_t accountType, std::string* token) {
    const int32_t status = Authorize(accountType, "auth");
    if (status != 0)
        return status;
    // The authorization just left the token in the cache.
    GetVardoToken(accountType, token);
    return 0;
}

// Accounts.

int32_t Nimbra_Vardo::CreateAccountRequest(NimbraRequest& request) {
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, "Create account error: Nimbra not initialized", {});
        request.SetResponseCode(-21);
        return -21;
    }
    return RequestForm(request, 2511, {}, [&](Nimbra&, const Json::Value& params) {
        const std::string user = params["username"].asString();
        const int32_t type = params["credential_type"].asInt();
        const std::string contact = params["contact_address"].asString();
        const std::string language = params["language"].asString();
        // The third place stays empty: a password is never logged.
        Record(__LINE__, "User's data is : {0} {1} {2} {3} {4} ",
               {user, std::to_string(type), "", contact, language});
        return AccountsOf(Manager()).CreateAccount(type, user, params["password"].asString(),
                                                   contact, language, &request);
    });
}

int32_t Nimbra_Vardo::CreateAccount(const std::string& userName, int32_t credentialType,
                                    const std::string& password, const std::string& contactAddress,
                                    const std::string& language, bool async,
                                    NimbraArgumentCallback callback, void* userData) {
    const FormRecords records{"CreateAccount failed : status = {} ", nullptr,
                              "CreateAccount failed : status = {} "};
    std::shared_ptr<Nimbra> client;
    const int32_t status = OpenArgumentForm(records, {}, nullptr, &client);
    if (status != 0)
        return status;
    if (async) {
        Json::Value params;
        params["username"] = userName;
        params["credentialType"] = credentialType;
        params["password"] = password;
        params["contact_address"] = contactAddress;
        params["language"] = language;
        return QueueCall(2511, std::move(params), std::move(callback), userData);
    }
    return RunArgumentForm(records, [&] {
        return AccountsOf(Manager()).CreateAccount(credentialType, userName, password,
                                                   contactAddress, language);
    });
}

// The device report.

int32_t Nimbra_Vardo::SetDeviceInfoRequest(NimbraRequest& request) {
    constexpr const char* kFailed = "SetdeviceInfo failed: status = {} ";
    return RequestForm(
        request, 2509,
        {"SetdeviceInfo failed: {} ", "SetdeviceInfo failed: invalid data {} ", kFailed},
        [&](Nimbra&, const Json::Value& params) {
            NimbraDeviceInfo device;
            device.model = params["model"].asString();
            device.carrier = params["carrier"].asString();
            device.country = params["country"].asString();
            device.language = params["language"].asString();
            device.firmware = params["firmware"].asString();
            device.downloadCode = params["download_code"].asString();
            // A resolution needs both sides.
            if (params.isMember("width") && params.isMember("height") && params["width"].isUInt() &&
                params["height"].isUInt()) {
                device.width = params["width"].asUInt();
                device.height = params["height"].asUInt();
            }
            std::string token;
            const int32_t status = PrepareAccessToken(request, "auth", &token);
            if (status != 0) {
                Record(__LINE__, kFailed, status);
                return status;
            }
            return AccountsOf(Manager()).SetDeviceInfo(token, device, &request);
        });
}

int32_t Nimbra_Vardo::SetDeviceInfo(int32_t accountType, const std::string& model,
                                    const std::string& carrier, const std::string& country,
                                    const std::string& language, const std::string& firmware,
                                    const uint32_t& width, const uint32_t& height, bool async,
                                    NimbraArgumentCallback callback, void* userData) {
    constexpr const char* kFailed = "SetDeviceInfo failed : status = {} ";
    const FormRecords records{kFailed, nullptr, kFailed};
    std::shared_ptr<Nimbra> client;
    int32_t status = OpenArgumentForm(records, {}, nullptr, &client);
    if (status != 0)
        return status;
    if (async) {
        Json::Value params;
        params["accountType"] = accountType;
        params["model"] = model;
        params["carrier"] = carrier;
        params["country"] = country;
        params["language"] = language;
        params["firmware"] = firmware;
        params["width"] = width;
        params["height"] = height;
        return QueueCall(2509, std::move(params), std::move(callback), userData);
    }
    status = Authorize(accountType, "auth");
    if (status != 0) {
        Record(__LINE__, kFailed, status);
        return status;
    }
    std::string token;
    client->GetAccessToken(accountType, &token);
    NimbraDeviceInfo device;
    device.model = model;
    device.carrier = carrier;
    device.country = country;
    device.language = language;
    device.firmware = firmware;
    device.width = width;
    device.height = height;
    status = AccountsOf(Manager()).SetDeviceInfo(token, device);
    Record(__LINE__, "SetDeviceInfo finished : status = {} ", status);
    return status;
}

// Credentials.

int32_t Nimbra_Vardo::AddCredentialRequest(NimbraRequest& request) {
    constexpr const char* kFailed = "AddCredential failed: status = {} ";
    return RequestForm(
        request, 2513,
        {"AddCredential failed: {} ", "AddCredential failed: invalid data {} ", kFailed},
        [&](Nimbra&, const Json::Value& params) {
            // The token is the one of the account that receives the credential.
            request["accountType"] = params["credentialsToLinkTo"].asInt();
            std::string token;
            int32_t status = PrepareAccessToken(request, "auth", &token);
            if (status != 0) {
                Record(__LINE__, kFailed, status);
                return status;
            }
            status = AccountsOf(Manager()).AddCredential(
                token, params["credential_type"].asInt(), params["username"].asString(),
                params["password"].asString(), params["if_exists"].asString(), &request);
            if (status == 0)
                Nimbra::Events()->Notify(0, 1);
            return status;
        });
}

int32_t Nimbra_Vardo::AddCredentialWithTokenRefreshRequest(NimbraRequest& request) {
    constexpr const char* kFailed = "AddCredentialWithTokenRefresh failed : status = {} ";
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, kFailed, -21);
        request.SetResponseCode(-21);
        return -21;
    }
    if (!CheckParams(request, 2513)) {
        Record(__LINE__, "AddCredentialWithTokenRefresh failed : invalid data  {} ", -22);
        return request.GetResponseCode();
    }
    std::shared_ptr<Nimbra> client = LockClient();
    const Json::Value params = ReadParams(request, 2513);
    // Checked before queueing: a queued call for a signed-out account would
    // only fail later.
    const int32_t status =
        client ? client->CheckAccountType(params["credentialsToLinkTo"].asInt()) : 811;
    if (status != 0) {
        Record(__LINE__, kFailed, status);
        request.SetResponseCode(status);
        return status;
    }
    if (request.IsAsync())
        return QueueRequest(request, 2514);
    const int32_t type = params["credential_type"].asInt();
    const std::string user = params["username"].asString();
    const std::string password = params["password"].asString();
    request["accountType"] = params["credentialsToLinkTo"].asInt();
    std::string token;
    int32_t result = PrepareAccessToken(request, "auth", &token);
    if (result != 0) {
        Record(__LINE__, kFailed, result);
        request.SetResponseCode(result);
        return result;
    }
    result = AccountsOf(Manager()).AddCredential(token, type, user, password,
                                                 params["if_exists"].asString(), &request);
    request.SetResponseCode(result);
    if (result == 0) {
        // The linked credential signs in anew the next time it is used.
        AccountsOf(Manager()).RemoveTokenIfCredentialsMatch(type, user, password);
        Nimbra::Events()->Notify(0, 1);
    }
    Record(__LINE__, "AddCredentialWithTokenRefresh finished : status = {} ", result);
    return result;
}

int32_t Nimbra_Vardo::AddCredential(const std::string& userName, const std::string& password,
                                    int32_t credentialType, int32_t linkTo,
                                    const std::string& ifExists, bool async,
                                    NimbraArgumentCallback callback, void* userData) {
    constexpr const char* kFailed = "AddCredential failed : status = {} ";
    const FormRecords records{kFailed, nullptr, kFailed};
    std::shared_ptr<Nimbra> client;
    int32_t status = OpenArgumentForm(records, {}, &linkTo, &client);
    if (status != 0)
        return status;
    if (async) {
        Json::Value params;
        params["credential_type"] = credentialType;
        params["username"] = userName;
        params["password"] = password;
        params["credentialsToLinkTo"] = linkTo;
        params["if_exists"] = ifExists;
        return QueueCall(2513, std::move(params), std::move(callback), userData);
    }
    std::string token;
    status = AuthorizedToken(linkTo, &token);
    if (status != 0) {
        Record(__LINE__, kFailed, status);
        return status;
    }
    // Without a request: "resolve_conflicts" only ever comes from one.
    status =
        AccountsOf(Manager()).AddCredential(token, credentialType, userName, password, ifExists);
    if (status == 0)
        Nimbra::Events()->Notify(0, 1);
    Record(__LINE__, "AddCredential finished : status = {} ", status);
    return status;
}

int32_t Nimbra_Vardo::RemoveCredentialRequest(NimbraRequest& request) {
    constexpr const char* kFailed = "RemoveCredential failed: status = {} ";
    return RequestForm(
        request, 2515,
        {"RemoveCredential failed: {} ", "RemoveCredential failed: invalid data {} ", kFailed},
        [&](Nimbra&, const Json::Value& params) {
            request["accountType"] = params["account_type"].asInt();
            std::string token;
            const int32_t status = PrepareAccessToken(request, "auth", &token);
            if (status != 0) {
                Record(__LINE__, kFailed, status);
                return status;
            }
            return AccountsOf(Manager()).RemoveCredential(token, params["credential_type"].asInt(),
                                                          params["credential_username"].asString(),
                                                          &request);
        });
}

int32_t Nimbra_Vardo::RemoveCredential(int32_t accountType, int32_t credentialType,
                                       const std::string& credentialUserName, bool async,
                                       NimbraArgumentCallback callback, void* userData) {
    constexpr const char* kFailed = "RemoveCredential failed : status = {} ";
    const FormRecords records{kFailed, nullptr, kFailed};
    std::shared_ptr<Nimbra> client;
    int32_t status = OpenArgumentForm(records, {}, &accountType, &client);
    if (status != 0)
        return status;
    if (async) {
        Json::Value params;
        params["account_type"] = accountType;
        params["credential_type"] = credentialType;
        params["credential_username"] = credentialUserName;
        return QueueCall(2515, std::move(params), std::move(callback), userData);
    }
    status = Authorize(accountType, "auth");
    if (status != 0) {
        Record(__LINE__, kFailed, status);
        return status;
    }
    std::string token;
    client->GetAccessToken(accountType, &token);
    return AccountsOf(Manager()).RemoveCredential(token, credentialType, credentialUserName);
}

int32_t Nimbra_Vardo::AddPermissionRequest(NimbraRequest& request) {
    constexpr const char* kFailed = "AddPermission failed: status = {} ";
    return RequestForm(
        request, 2516,
        {"AddPermission failed: {} ", "AddPermission failed: invalid data {} ", kFailed},
        [&](Nimbra&, const Json::Value& params) {
            // Read before the token step puts its own scope in the request.
            const std::string user = params["username"].asString();
            const std::string scope = params["scope"].asString();
            const int32_t linkTo = params["credentialsToLinkTo"].asInt();
            request["accountType"] = linkTo;
            std::string token;
            const int32_t status = PrepareAccessToken(request, "auth", &token);
            if (status != 0) {
                Record(__LINE__, kFailed, status);
                return status;
            }
            GetVardoToken(linkTo, &token);
            return AccountsOf(Manager()).AddPermission(token, params["credential_type"].asInt(),
                                                       user, scope, &request);
        });
}

int32_t Nimbra_Vardo::AddPermission(const std::string& userName, int32_t credentialType,
                                    int32_t linkTo, const std::string& scope, bool async,
                                    NimbraArgumentCallback callback, void* userData) {
    constexpr const char* kFailed = "AddPermission failed : status = {} ";
    const FormRecords records{kFailed, nullptr, kFailed};
    std::shared_ptr<Nimbra> client;
    // The credential type is the one checked, not the account linked to.
    int32_t status = OpenArgumentForm(records, {}, &credentialType, &client);
    if (status != 0)
        return status;
    if (async) {
        Json::Value params;
        params["accountType"] = credentialType;
        params["username"] = userName;
        params["credentialsToLinkTo"] = linkTo;
        params["scopes"] = scope;
        return QueueCall(2516, std::move(params), std::move(callback), userData);
    }
    std::string token;
    status = AuthorizedToken(linkTo, &token);
    if (status != 0) {
        Record(__LINE__, kFailed, status);
        return status;
    }
    return AccountsOf(Manager()).AddPermission(token, credentialType, userName, scope);
}

// Credential lists.

int32_t Nimbra_Vardo::GetCredentialListForAccount(int32_t accountType, const std::string& userName,
                                                  const std::string& password,
                                                  std::vector<ServiceMessage>* list, bool async,
                                                  NimbraArgumentCallback callback, void* userData) {
    constexpr const char* kFailed = "GetCredentialListForAccount failed : status = {} ";
    const FormRecords records{kFailed, nullptr, kFailed};
    std::shared_ptr<Nimbra> client;
    int32_t status = OpenArgumentForm(records, {}, nullptr, &client);
    if (status != 0)
        return status;
    if (async) {
        Json::Value params;
        params["accountType"] = accountType;
        params["username"] = userName;
        params["password"] = password;
        return QueueCall(2507, std::move(params), std::move(callback), userData, list);
    }
    status = Initialize();
    if (status != 0) {
        Record(__LINE__, kFailed, status);
        return status;
    }
    std::string stored;
    std::string token;
    if (client->GetCredentialDetails(accountType, 0, &stored) == 0 && stored == userName) {
        status = AuthorizedToken(accountType, &token);
    } else {
        // Another user: a token for this call alone, the client untouched.
        status =
            AuthorizeExclusive(&token, "auth", accountType, userName, password, false, {}, nullptr);
    }
    if (status != 0) {
        Record(__LINE__, kFailed, status);
        return status;
    }
    void* data = nullptr;
    int32_t size = 0;
    status = AccountsOf(Manager()).GetCredentialListForAccount(token, &data, &size);
    if (status == 0) {
        std::vector<ServiceMessage> scratch;
        std::vector<ServiceMessage>& out = list != nullptr ? *list : scratch;
        status = BaseServiceManager::ParseMessages(data, size > 0 ? static_cast<uint64_t>(size) : 0,
                                                   out, kCredentialListMessage);
    }
    std::free(data);
    Record(__LINE__, "GetCredentialListForAccount finished : status = {} ", status);
    return status;
}

int32_t Nimbra_Vardo::GetCredentialListForAccount(int32_t accountType,
                                                  std::vector<ServiceMessage>* list, bool async,
                                                  NimbraArgumentCallback callback, void* userData) {
    constexpr const char* kFinished = "GetCredentialListForAccount finished : status = {} ";
    std::shared_ptr<Nimbra> client;
    int32_t status = OpenArgumentForm({kFinished, nullptr, nullptr}, {}, nullptr, &client);
    if (status != 0)
        return status;
    std::string user;
    std::string password;
    status = CredentialsOf(*client, accountType, &user, &password);
    if (status != 0) {
        Record(__LINE__, kFinished, status);
        return status;
    }
    return GetCredentialListForAccount(accountType, user, password, list, async,
                                       std::move(callback), userData);
}

int32_t Nimbra_Vardo::CheckForConflictingCredentials(int32_t firstAccount, int32_t secondAccount,
                                                     const std::string& secondUserName,
                                                     const std::string& secondPassword,
                                                     std::vector<ServiceMessage>* conflicts,
                                                     bool async, NimbraArgumentCallback callback,
                                                     void* userData) {
    constexpr const char* kFailed = "CheckForConflictingCredentials failed : {} ";
    constexpr const char* kStatus = "CheckForConflictingCredentials failed : status = {} ";
    std::shared_ptr<Nimbra> client;
    int32_t status = OpenArgumentForm({kFailed, nullptr, nullptr}, {}, nullptr, &client);
    if (status != 0)
        return status;
    if (!client->IsLoggedIn(firstAccount)) {
        Record(__LINE__, kFailed, -19);
        return -19;
    }
    if (async) {
        Json::Value params;
        params["accountType1"] = firstAccount;
        params["accountType2"] = secondAccount;
        params["username2"] = secondUserName;
        params["password2"] = secondPassword;
        return QueueCall(2506, std::move(params), std::move(callback), userData, conflicts);
    }
    std::string user;
    std::string password;
    status = CredentialsOf(*client, firstAccount, &user, &password);
    if (status != 0) {
        Record(__LINE__, kStatus, status);
        return status;
    }
    std::vector<ServiceMessage> first;
    std::vector<ServiceMessage> second;
    // A failed first list simply stays empty; the second's status is kept.
    GetCredentialListForAccount(firstAccount, user, password, &first, false, {}, nullptr);
    status = GetCredentialListForAccount(secondAccount, secondUserName, secondPassword, &second,
                                         false, {}, nullptr);
    const int32_t result = CredentialConflicts(first, second, conflicts);
    if (result == -233 || result == -234) {
        Record(__LINE__, kStatus, result);
        return result;
    }
    return result == -235 ? -235 : status;
}

int32_t Nimbra_Vardo::CredentialConflicts(const std::vector<ServiceMessage>& first,
                                          const std::vector<ServiceMessage>& second,
                                          std::vector<ServiceMessage>* conflicts) {
    const Json::Value* lists[2] = {nullptr, nullptr};
    const std::vector<ServiceMessage>* sides[2] = {&first, &second};
    for (int side = 0; side < 2; ++side) {
        if (sides[side]->empty())
            return -234;
        lists[side] = CredentialArray(*sides[side]);
        if (lists[side] == nullptr)
            return -233;
    }
    // Each side's credential texts, read once; an element that is neither a
    // text nor a typed object has no credential type and conflicts with
    // nothing. The second side's texts are found by type, so that the work
    // follows the pairs reported, never the product of the two lengths.
    std::vector<std::pair<std::string, std::string>> texts[2];  // type, text
    for (int side = 0; side < 2; ++side) {
        for (const Json::Value& element : *lists[side]) {
            std::string text;
            if (CredentialTextOf(element, &text) && !text.empty()) {
                std::string type = CredentialTypeOf(text);
                texts[side].emplace_back(std::move(type), std::move(text));
            }
        }
    }
    std::map<std::string, std::vector<size_t>> secondOfType;
    for (size_t i = 0; i < texts[1].size(); ++i)
        secondOfType[texts[1][i].first].push_back(i);
    bool found = false;
    size_t reported = 0;
    for (const auto& [type, one] : texts[0]) {
        const auto same = secondOfType.find(type);
        if (same == secondOfType.end())
            continue;
        found = true;
        if (conflicts == nullptr)
            break;
        for (const size_t i : same->second) {
            // An account has a handful of credentials: a list of thousands
            // is a broken or hostile answer, whose pairs would fill memory.
            if (reported == kMaxCredentialConflicts)
                return -235;
            ServiceMessage record;
            record.value[type]["1"] = one;
            record.value[type]["2"] = texts[1][i].second;
            record.kind = kCredentialListMessage;
            conflicts->push_back(std::move(record));
            ++reported;
        }
    }
    return found ? -235 : 0;
}

int32_t Nimbra_Vardo::CredentialTexts(const std::vector<ServiceMessage>& list,
                                      std::vector<std::string>* texts) {
    const Json::Value* credentials = CredentialArray(list);
    if (credentials == nullptr)
        return -12;
    for (const Json::Value& element : *credentials) {
        std::string text;
        if (!CredentialTextOf(element, &text))
            return -12;
        texts->push_back(std::move(text));
    }
    return 0;
}

int32_t Nimbra_Vardo::GetMinimalFedAccountList(std::vector<ServiceMessage>* list, bool async,
                                               NimbraArgumentCallback callback, void* userData) {
    constexpr const char* kFailed = "GetMinimalFedAccountList failed : {} ";
    constexpr const char* kStatus = "GetMinimalFedAccountList failed : status = {} ";
    std::shared_ptr<Nimbra> client;
    int32_t status = OpenArgumentForm({kFailed, nullptr, nullptr}, {}, nullptr, &client);
    if (status != 0)
        return status;
    if (async)
        return QueueCall(2505, Json::Value(Json::objectValue), std::move(callback), userData, list);
    status = Initialize();
    if (status != 0) {
        Record(__LINE__, kStatus, status);
        return status;
    }
    // Credential text -> account type, in text order; then account type ->
    // credential text for the accounts kept.
    std::map<std::string, int32_t> pending;
    for (int32_t type = 0; type <= 20; ++type) {
        std::string credential;
        if (IsLoggedIn(type) && client->GetCredentialDetails(type, 2, &credential) == 0)
            pending[credential] = type;
    }
    std::map<int32_t, std::string> kept;
    if (pending.size() == 1) {
        kept[pending.begin()->second] = pending.begin()->first;
        pending.clear();
    }
    while (!pending.empty()) {
        const auto [credential, type] = *pending.begin();
        kept[type] = credential;
        pending.erase(pending.begin());
        std::string user;
        std::string password;
        client->GetCredentialDetails(type, 0, &user);
        client->GetCredentialDetails(type, 1, &password);
        std::vector<ServiceMessage> scratch;
        status = GetCredentialListForAccount(type, user, password, &scratch, false, {}, nullptr);
        if (status != 0) {
            Record(__LINE__, kStatus, status);
            return status;
        }
        std::vector<std::string> texts;
        if (CredentialTexts(scratch, &texts) != 0) {
            Record(__LINE__, kStatus, -12);
            return -12;
        }
        // The same account: it needs no list of its own.
        for (const std::string& text : texts)
            pending.erase(text);
    }
    ServiceMessage result;
    for (const auto& [type, credential] : kept)
        result.value[credential] = type;
    result.kind = kCredentialListMessage;
    if (list != nullptr)
        list->push_back(std::move(result));
    return 0;
}

// The workers' side of the account operations.

bool Nimbra_Vardo::RunAccountsRequest(NimbraRequest& request, int32_t* status) {
    switch (request.GetRequestType()) {
        case 2509:
            *status = SetDeviceInfoRequest(request);
            return true;
        case 2511:
            *status = CreateAccountRequest(request);
            return true;
        case 2513:
            *status = AddCredentialRequest(request);
            return true;
        case 2514:
            *status = AddCredentialWithTokenRefreshRequest(request);
            return true;
        case 2515:
            *status = RemoveCredentialRequest(request);
            return true;
        case 2516:
            *status = AddPermissionRequest(request);
            return true;
        default:
            return false;
    }
}

bool Nimbra_Vardo::RunAccountsQueued(NimbraAsyncRequest& call, int32_t* status) {
    const Json::Value& p = call.params;
    auto text = [&p](const char* key) {
        return p[key].isString() ? p[key].asString() : std::string();
    };
    auto number = [&p](const char* key) { return p[key].isInt() ? p[key].asInt() : 0; };
    auto* list = static_cast<std::vector<ServiceMessage>*>(call.output1);
    switch (call.requestType) {
        case 2505:
            *status = GetMinimalFedAccountList(list, false, {}, nullptr);
            return true;
        case 2506:
            *status = CheckForConflictingCredentials(number("accountType1"), number("accountType2"),
                                                     text("username2"), text("password2"), list,
                                                     false, {}, nullptr);
            return true;
        case 2507:
            *status = GetCredentialListForAccount(number("accountType"), text("username"),
                                                  text("password"), list, false, {}, nullptr);
            return true;
        case 2509: {
            const uint32_t width = p["width"].isUInt() ? p["width"].asUInt() : 0;
            const uint32_t height = p["height"].isUInt() ? p["height"].asUInt() : 0;
            *status = SetDeviceInfo(number("accountType"), text("model"), text("carrier"),
                                    text("country"), text("language"), text("firmware"), width,
                                    height, false, {}, nullptr);
            return true;
        }
        case 2511:
            *status = CreateAccount(text("username"), number("credentialType"), text("password"),
                                    text("contact_address"), text("language"), false, {}, nullptr);
            return true;
        case 2513:
            *status =
                AddCredential(text("username"), text("password"), number("credential_type"),
                              number("credentialsToLinkTo"), text("if_exists"), false, {}, nullptr);
            return true;
        case 2515:
            *status = RemoveCredential(number("account_type"), number("credential_type"),
                                       text("credential_username"), false, {}, nullptr);
            return true;
        case 2516:
            *status =
                AddPermission(text("username"), number("accountType"),
                              number("credentialsToLinkTo"), text("scopes"), false, {}, nullptr);
            return true;
        default:
            return false;
    }
}
