// The scheduler interface on the service frame, with the records of its
// channel.
#include "Nimbra/NimbraZentra.h"

#include <cstdlib>

#include "Nimbra/Nimbra.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"

// Runs the requests that schedule, cancel and view timed callbacks and that add or delete named
// ones, in two forms. The request form goes through RunRequest, which checks the parameters,
// queues the request if it is async, and otherwise authorizes, fetches tokens and calls the
// catalogue. The argument form packs its arguments into a JSON value and hands it to ArgumentForm,
// which either queues it or runs it at once through RunArguments. RunQueued brings a queued record
// back to that same RunArguments. Both forms build the catalogue's arguments with ZentraArguments
// and send them through Exchange, after the service status and the authorization have both come
// back as 0.
const ServiceDescription kZentraService = {
    14, "schedule", "Zentra", "NIMBRA_ZENTRA", "NimbraImplementation/Nimbra_Zentra", 7500, 3018};

namespace {

// The records of each request form; nullptr where it writes none.
struct ZentraTexts {
    // The request type, by which RunRequest finds its row; a type without a row is answered with
    // -1996.
    int32_t type;
    // Recorded with -21 when the client is not ready.
    const char* uninitialised;
    // Recorded with a fixed -300 when the parameters fail their check, whatever code the request
    // itself returns.
    const char* invalid;
    // Recorded when StartAndAuthorizeZentraRequest fails, on top of the records that method writes
    // itself.
    const char* authorization;
    // Recorded when the account's Vardo token cannot be had. 7502 and 7503 take their token
    // through GetAccessToken instead and have no text here.
    const char* token;
    // Recorded when the refresh token cannot be had. 7505 asks for none, so its row leaves this
    // empty.
    const char* refreshToken;
    // Recorded with the final status, failure as well as success, and with 811 when the client is
    // gone after the authorization.
    const char* finished;
};

// If authorization fails with -5, a 7503 request records "ViewSchedule: {}" with -5, while a 7502
// request has nullptr in that column and adds no record of its own. The status reaches the request
// in both cases.
const ZentraTexts kZentraTexts[] = {
    {7501, nullptr, "ScheduleCallback failed: {}", nullptr,
     "ScheduleCallback failed on get token: {}", "ScheduleCallback failed on get refresh token: {}",
     "ScheduleCallback finished: {}"},
    {7502, "CancelSchedule: {}", "CancelSchedule: {}", nullptr, nullptr, nullptr,
     "CancelSchedule finished: {}"},
    {7503, "ViewSchedule: {}", "ViewSchedule: {}", "ViewSchedule: {}", nullptr, nullptr,
     "ViewSchedule finished: {}"},
    {7504, nullptr, "AddNamedCallback: {}", nullptr, "AddNamedCallback failed on get token: {}",
     "AddNamedCallback failed on get refresh token: {}", "AddNamedCallback finished: {}"},
    {7505, "DeleteNamedCallback failed: {}", "DeleteNamedCallback failed: {}",
     "DeleteNamedCallback failed: {}", nullptr, nullptr, "DeleteNamedCallback finished: {}"},
};

// The catalogue's arguments of a request form's or a queued record's
// parameters (the record names the callbacks by keys of their own).
Json::Value ZentraArguments(int32_t type, const Json::Value& params) {
    // Starts as an empty object, so a parameter that is absent or of the wrong kind is simply not
    // a member of the result.
    Json::Value args(Json::objectValue);
    // An empty string is still a string and is copied. A missing key reads as null from the const
    // value and is skipped.
    for (const char* key :
         {"key", "credential", "callback_name", "callback_credential", "callback_gamespace",
          "start_date", "run_limit", "contact_type", "contact_address"}) {
        if (params[key].isString())
            args[key] = params[key];
    }
    // The argument form stores the callback as "callbackObject" and the request form as
    // "callback"; the first wins if it is present.
    if (type == 7501) {
        args["callback"] =
            params.isMember("callbackObject") ? params["callbackObject"] : params["callback"];
        // A missing, negative or textual interval becomes 1, but an explicit 0 is an unsigned
        // number and stays 0.
        args["interval"] = params["interval"].isUInt() ? params["interval"].asUInt() : 1u;
    }
    // Here the argument form's own key is "json_callback", so AddNamedCallback and this line must
    // agree on it.
    if (type == 7504)
        args["callback"] =
            params.isMember("json_callback") ? params["json_callback"] : params["callback"];
    return args;
}

}  // namespace

// 7503 is the one row that answers with a list. Its message type 29 is also written out in
// RunRequest and RunArguments, so a change has to be made in each of these places.
Nimbra_Zentra::Nimbra_Zentra(std::weak_ptr<Nimbra> client)
    : ServiceFrame(std::move(client), kZentraService,
                   {
                       {7501,
                        "key:s accountType:i scopes_for_callback:s?= callback:o callback_name:s "
                        "callback_credential:s?= callback_gamespace:s?= start_date:s?= "
                        "interval:u? run_limit:s?= contact_type:s?= contact_address:s?=",
                        "schedule", AnswerKind::kStatus, 0},
                       {7502, "key:s", "schedule", AnswerKind::kStatus, 0},
                       {7503, "key:s", "schedule", AnswerKind::kList, 29},
                       {7504, "accountType:i credential:s key:s callback:o", "schedule",
                        AnswerKind::kStatus, 0},
                       {7505, "key:s credential:s", "schedule", AnswerKind::kStatus, 0},
                   }) {}

std::shared_ptr<BaseServiceManager> Nimbra_Zentra::MakeManager(const std::string& host,
                                                               const std::string& clientId) {
    return MakeCatalogueManager("zentra", host, clientId);
}

// Returns -21 before Nimbra is initialized, otherwise whatever Initialize reports. The callers go
// on only when the result is 0.
int32_t Nimbra_Zentra::GetZentraStatus() {
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, "GetZentraStatus: {}", -21);
        return -21;
    }
    const int32_t status = Initialize();
    // -1 has a record text of its own; any other status, 0 included, shares the general one below.
    if (status == -1) {
        Record(__LINE__, "Zentra Initialize status: {}", -1);
        return -1;
    }
    Record(__LINE__, "response Zentra for GetZentraStatus: {}", status);
    return status;
}

// The argument form's way to authorize: the scope and account come as plain values, no request
// takes part, and the result is just the returned status.
int32_t Nimbra_Zentra::StartAndAuthorizeZentra(int32_t accountType, const std::string& scope) {
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, "StartAndAuthorizeZentra: {}", -21);
        return -21;
    }
    int32_t status = GetZentraStatus();
    if (status != 0) {
        Record(__LINE__, "StartAndAuthorizeZentra: {}", status);
        return status;
    }
    std::shared_ptr<Nimbra> client = LockClient();
    // The frame was given a weak pointer, so the client may be gone by now; 811 stands for that
    // case.
    status = client ? client->Authorize(scope, accountType, false, {}, nullptr) : 811;
    Record(__LINE__, "response Zentra for StartAndAuthorizeZentra: {}", status);
    return status;
}

// Writes the response code itself only for -21. A failed service status or a lost client is just
// returned, and RunRequest puts it into the request through its finish step.
int32_t Nimbra_Zentra::StartAndAuthorizeZentraRequest(NimbraRequest& request) {
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, "StartAndAuthorizeZentra: {}", -21);
        request.SetResponseCode(-21);
        return -21;
    }
    int32_t status = GetZentraStatus();
    if (status != 0) {
        Record(__LINE__, "StartAndAuthorizeZentra: {}", status);
        return status;
    }
    std::shared_ptr<Nimbra> client = LockClient();
    status = client ? client->AuthorizeRequest(request) : 811;
    Record(__LINE__, "StartAndAuthorizeZentra finished : {}", status);
    return status;
}

// A token already in the request is used as it is, after a check of the service status and without
// authorizing. Otherwise the request is authorized for the given scope and the client is asked for
// the account's token.
int32_t Nimbra_Zentra::GetAccessToken(NimbraRequest& request, const std::string& scope,
                                      std::string* token) {
    if (!Nimbra::IsInitialized()) {
        Record(__LINE__, "GetAccessToken: {}", -21);
        request.SetResponseCode(-21);
        return -21;
    }
    *token = request.GetAccessToken();
    // With a token at hand the account type is not needed, so this branch comes before accountType
    // is validated.
    if (!token->empty()) {
        const int32_t status = GetZentraStatus();
        if (status != 0) {
            request.SetResponseCode(status);
            Record(__LINE__, "GetAccessToken failed: {}", status);
            return status;
        }
        Record(__LINE__, "GetAccessToken finished OK", {});
        return 0;
    }
    if (request.ValidateParam("accountType", kNimbraJsonInt) != 0)
        return request.GetResponseCode();
    // Replaces any scope the request held, and must come before the authorization, which gets
    // nothing but the request.
    request["scope"] = scope;
    int32_t status = StartAndAuthorizeZentraRequest(request);
    if (status != 0)
        return status;
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client) {
        Record(__LINE__, "GetAccessToken: {}", 811);
        return 811;
    }
    return client->GetAccessToken(request["accountType"].asInt(), token);
}

// Both paths cancel in the same way; the difference is that the result is recorded only once
// Nimbra is initialized.
int32_t Nimbra_Zentra::CancelRequest(int32_t mode) {
    if (!Nimbra::IsInitialized())
        return ServiceFrame::CancelRequest(mode);
    const int32_t status = ServiceFrame::CancelRequest(mode);
    Record(__LINE__, "CancelRequest finished: {}", status);
    return status;
}

// Turns the status that CatalogueExchange writes through a pointer into a return value. The
// argument forms have no request and pass nullptr.
int32_t Nimbra_Zentra::Exchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                                std::string* body) {
    int32_t status = 0;
    CatalogueExchange(type, args, request, &status, body);
    return status;
}

// The order of the checks decides which error wins: unknown type, client not ready, bad
// parameters, then the service's own. An async request leaves after the parameter check, so bad
// parameters are reported at once and not from the queue.
int32_t Nimbra_Zentra::RunRequest(NimbraRequest& request) {
    const int32_t type = request.GetRequestType();
    const ZentraTexts* texts = nullptr;
    for (const ZentraTexts& row : kZentraTexts)
        if (row.type == type)
            texts = &row;
    if (texts == nullptr)
        return -1996;
    // Puts the status into the request and records it if the row has a text. Exits that bypass it
    // must rely on a code the request already holds.
    auto finish = [&](int32_t status, const char* text) {
        request.SetResponseCode(status);
        if (text != nullptr)
            Record(__LINE__, text, status);
        return status;
    };
    if (!ClientReady())
        return finish(-21, texts->uninitialised);
    if (!CheckParams(request, type)) {
        if (texts->invalid != nullptr)
            Record(__LINE__, texts->invalid, -300);
        return request.GetResponseCode();
    }
    if (request.IsAsync())
        return QueueRequest(request, type);
    // Read after the async exit, so the values serve just the synchronous run.
    const Json::Value given = ReadParams(request, type);
    // The callback's scopes are joined with the one scheduling needs: "a b" becomes "a b
    // schedule", and an empty text becomes "schedule" without a leading space.
    if (type == 7501) {
        const std::string scopes = given["scopes_for_callback"].asString();
        request["scope"] = scopes.empty() ? std::string("schedule") : scopes + " schedule";
    } else if (type == 7504 || type == 7505) {
        request["scope"] = "schedule";
    }
    int32_t status = StartAndAuthorizeZentraRequest(request);
    if (status != 0)
        return finish(status, texts->authorization);
    Json::Value args = ZentraArguments(type, given);
    // Held until the method returns, so the client cannot be destroyed between the token calls and
    // the exchange.
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client)
        return finish(811, texts->finished);
    std::string token;
    // Cancelling and viewing accept a token the caller put in the request. The other three types
    // work with the account's Vardo token.
    if (type == 7502 || type == 7503) {
        status = GetAccessToken(request, "schedule", &token);
        if (status != 0)
            return finish(status, nullptr);
    } else {
        const int32_t accountType = request["accountType"].asInt();
        status = client->Vardo().GetVardoToken(accountType, &token);
        if (status != 0)
            return finish(status, texts->token);
        // Deleting a named callback sends no refresh token; scheduling and adding do.
        if (type != 7505) {
            std::string refresh;
            status = client->Vardo().GetVardoRefreshToken(accountType, &refresh);
            if (status != 0)
                return finish(status, texts->refreshToken);
            args["refresh_token"] = refresh;
        }
    }
    args["access_token"] = token;
    std::string body;
    status = Exchange(type, args, &request, &body);
    // The list is set on failure too, and is then empty if the exchange failed. A parse error
    // replaces the exchange's 0 and becomes the request's status.
    if (type == 7503) {
        std::vector<NimbraResponse> list;
        if (status == 0) {
            std::vector<ServiceMessage> messages;
            status = ServiceText::ParseMessages(body.data(), body.size(), messages, 29);
            for (ServiceMessage& message : messages)
                list.push_back(NimbraResponse{std::move(message.value), 29});
        }
        request.SetResponseList(list);
    }
    return finish(status, texts->finished);
}

// Serves the synchronous argument forms and the queued records alike, so it works from the JSON
// value alone. A missing or non-integer accountType becomes 20.
int32_t Nimbra_Zentra::RunArguments(int32_t type, const Json::Value& params,
                                    std::vector<NimbraResponse>* list) {
    const int32_t accountType = params["accountType"].isInt() ? params["accountType"].asInt() : 20;
    int32_t status = StartAndAuthorizeZentra(accountType, "schedule");
    if (status != 0)
        return status;
    // The callback's scopes are authorized in a second call here, after "schedule", whereas
    // RunRequest joins both into one text. Either failure ends the call before a token is fetched.
    if (type == 7501) {
        status = StartAndAuthorizeZentra(accountType, params["scopes_for_callback"].asString());
        if (status != 0)
            return status;
    }
    Json::Value args = ZentraArguments(type, params);
    // Only 7501 and 7504 write a closing record. Failures of the authorization or the Vardo tokens
    // return earlier and do not write it.
    const char* finished = type == 7501   ? "ScheduleCallback finished: {}"
                           : type == 7504 ? "AddNamedCallback finished: {}"
                                          : nullptr;
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client) {
        if (finished != nullptr)
            Record(__LINE__, finished, 811);
        return 811;
    }
    std::string token;
    if (type == 7502 || type == 7503) {
        // The status is not looked at: without a token the service refuses.
        client->GetAccessToken(accountType, &token);
    } else {
        status = client->Vardo().GetVardoToken(accountType, &token);
        if (status != 0)
            return status;
        if (type != 7505) {
            std::string refresh;
            status = client->Vardo().GetVardoRefreshToken(accountType, &refresh);
            if (status != 0)
                return status;
            args["refresh_token"] = refresh;
        }
    }
    args["access_token"] = token;
    std::string body;
    status = Exchange(type, args, nullptr, &body);
    // Records are appended, so what the caller's list already held stays. With a null list the
    // answer is not parsed.
    if (type == 7503 && status == 0 && list != nullptr) {
        std::vector<ServiceMessage> messages;
        ServiceText::ParseMessages(body.data(), body.size(), messages, 29);
        for (ServiceMessage& message : messages)
            list->push_back(NimbraResponse{std::move(message.value), 29});
    }
    if (finished != nullptr)
        Record(__LINE__, finished, status);
    return status;
}

// The five types are consecutive, so a range test is enough. For another type it returns false and
// leaves the status untouched.
bool Nimbra_Zentra::RunQueued(NimbraAsyncRequest& call, int32_t* status) {
    if (call.requestType < 7501 || call.requestType > 7505)
        return false;
    *status = RunArguments(call.requestType, call.params,
                           static_cast<std::vector<NimbraResponse>*>(call.output1));
    return true;
}

// The completion and its user data matter to the queued path alone; a synchronous call reports
// through its return value. A list given to an async call must stay alive until the queued run has
// filled it.
int32_t Nimbra_Zentra::ArgumentForm(int32_t type, int32_t accountType, Json::Value params,
                                    std::vector<NimbraResponse>* list, bool async,
                                    NimbraArgumentCallback completion, void* userData) {
    if (!Nimbra::IsInitialized())
        return -21;
    params["accountType"] = accountType;
    if (async)
        return QueueCall(type, std::move(params), std::move(completion), userData, list);
    return RunArguments(type, params, list);
}

// Optional texts left empty are still passed on as empty strings, since ZentraArguments copies
// whatever is a string.
int32_t Nimbra_Zentra::ScheduleCallback(
    int32_t accountType, const std::string& key, const std::string& scopesForCallback,
    const Json::Value& callback, const std::string& callbackName,
    const std::string& callbackCredential, const std::string& callbackGamespace,
    const std::string& startDate, const uint32_t* interval, const std::string& runLimit,
    const std::string& contactType, const std::string& contactAddress, bool async,
    NimbraArgumentCallback completion, void* userData) {
    Json::Value params(Json::objectValue);
    params["key"] = key;
    params["scopes_for_callback"] = scopesForCallback;
    params["callbackObject"] = callback;
    params["callback_name"] = callbackName;
    params["callback_credential"] = callbackCredential;
    params["callback_gamespace"] = callbackGamespace;
    params["start_date"] = startDate;
    // A null pointer means the default of 1, which keeps it apart from a caller's explicit 0.
    params["interval"] = interval != nullptr ? *interval : 1u;
    params["run_limit"] = runLimit;
    params["contact_type"] = contactType;
    params["contact_address"] = contactAddress;
    return ArgumentForm(7501, accountType, params, nullptr, async, std::move(completion), userData);
}

int32_t Nimbra_Zentra::CancelSchedule(int32_t accountType, const std::string& key, bool async,
                                      NimbraArgumentCallback completion, void* userData) {
    Json::Value params(Json::objectValue);
    params["key"] = key;
    return ArgumentForm(7502, accountType, params, nullptr, async, std::move(completion), userData);
}

// The records are added to the end of the given vector; a null pointer runs the request but drops
// the answer.
int32_t Nimbra_Zentra::ViewSchedule(int32_t accountType, const std::string& key,
                                    std::vector<NimbraResponse>* schedule, bool async,
                                    NimbraArgumentCallback completion, void* userData) {
    Json::Value params(Json::objectValue);
    params["key"] = key;
    return ArgumentForm(7503, accountType, params, schedule, async, std::move(completion),
                        userData);
}

// Takes the credential before the key, while DeleteNamedCallback takes the key first. Both are
// strings, so the compiler does not notice a swap.
int32_t Nimbra_Zentra::AddNamedCallback(int32_t accountType, const std::string& credential,
                                        const std::string& key, const Json::Value& callback,
                                        bool async, NimbraArgumentCallback completion,
                                        void* userData) {
    Json::Value params(Json::objectValue);
    params["credential"] = credential;
    params["key"] = key;
    params["json_callback"] = callback;
    return ArgumentForm(7504, accountType, params, nullptr, async, std::move(completion), userData);
}

int32_t Nimbra_Zentra::DeleteNamedCallback(int32_t accountType, const std::string& key,
                                           const std::string& credential, bool async,
                                           NimbraArgumentCallback completion, void* userData) {
    Json::Value params(Json::objectValue);
    params["key"] = key;
    params["credential"] = credential;
    return ArgumentForm(7505, accountType, params, nullptr, async, std::move(completion), userData);
}
