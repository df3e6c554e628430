// The storage interface on the service frame: its request forms, its
// argument forms and their queued records, for the key-value data, the
// profiles with their visibility and the matchers.
#include "Nimbra/NimbraQuoril.h"

#include <PlatformBaseInterface/PlatformBase.h>
#include <json/json.h>
#include <kqwebtools/json.h>

#include <cstdlib>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"
#include "Nimbra/ThreadManager.h"

// Reads, writes and deletes key-value data, profiles and matchers through the service catalogue.
// Requests enter at RunRequest, which refuses bad types and visibilities and has RunRequestBody
// map the parameters, fetch a token and store the answer in the request. Nearly all argument forms
// pack their values into JSON for ArgumentForm, which runs them through RunArgumentCall at once or
// queues them until RunQueued does the same; ListMatchers builds a request instead. Both ways meet
// in Exchange, whose answer arrives in an allocated buffer that must be freed or handed to the
// caller exactly once. Records turns list answers into responses.
const ServiceDescription kQuorilService = {
    1, "storage", "Quoril", nullptr, "NimbraImplementation/Nimbra_Quoril", 1000, 3007};

namespace {

// Tags the records of profile and matcher answers. The constructor's rows and RunArgumentCall both
// use it, so the two forms deliver the same type.
constexpr int32_t kProfileMessageType = 22;
constexpr int32_t kVisibilityMessageType = 23;
constexpr const char* kStorageScope = "storage";
constexpr const char* kAdminScope = "storage_admin";
// A private profile needs the right to restricted data too, asked for as
// one scope text.
constexpr const char* kPrivateProfileScope = "storage storage_restricted";

// A missing member or one of another kind becomes an empty text, so optional parameters need no
// test of their own.
std::string StorageText(const Json::Value& value) {
    return value.isString() ? value.asString() : std::string();
}

// The fallback also covers a number that does not fit a signed 32-bit integer, as isInt is false
// for it.
int32_t StorageInt(const Json::Value& value, int32_t fallback) {
    return value.isInt() ? value.asInt() : fallback;
}

// Visibility counts for 1007 alone. A private 1007 asks for "storage storage_restricted" and a
// public one for "storage", while 1001 asks for "storage" even when its data is private.
const char* StorageScopeOf(int32_t type, int64_t visibility) {
    switch (type) {
        // The matcher's create, delete and list calls and the two calls 1019 and 1020 need the
        // admin scope. Reading matches, 1012, does not.
        case 1011:
        case 1013:
        case 1014:
        case 1019:
        case 1020:
            return kAdminScope;
        case 1007:
            return visibility == kStoragePrivate ? kPrivateProfileScope : kStorageScope;
        default:
            return kStorageScope;
    }
}

// The credential of the argument forms: the token's own account unless
// another user is named.
std::string StorageCredential(int32_t credentialType, const std::string& userName) {
    // An empty name and the name "me" both give "me", whatever the credential type. Any other name
    // gets the type's text and a colon in front, so user 42 ends in ":42".
    if (userName.empty() || userName == "me")
        return "me";
    return CredentialTypeToString(credentialType) + ":" + userName;
}

// The styled form the argument forms send: tab indentation, a newline at
// the end.
std::string StorageStyledText(const Json::Value& value) {
    // The writer adds no line end of its own, hence the appended newline. A JSON string comes out
    // with its quotes, so the value public is sent as "public" in quotes plus a newline.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "\t";
    return Json::writeString(builder, value) + "\n";
}

// Extra pairs as they are sent: a pair missing its key or its value is
// left out whole.
Json::Value StorageMatchPairs(const Json::Value& pairs) {
    // From {"a":"1","b":"","c":3} only "a" is kept: "b" has no value and "c" is not a string.
    Json::Value out(Json::objectValue);
    // Member names can be asked of an object or null alone, so any other kind has to leave before
    // the loop.
    if (!pairs.isObject())
        return out;
    for (const std::string& key : pairs.getMemberNames())
        if (!key.empty() && pairs[key].isString() && !pairs[key].asString().empty())
            out[key] = pairs[key];
    return out;
}

// The types whose visibility is a number from the fixed table. The visibility of 1010, 1015 and
// 1016 is text or JSON and must not be tested against that table.
bool StorageHasVisibility(int32_t type) {
    return type == 1001 || type == 1005 || type == 1007;
}

}  // namespace

// RunRequestBody takes the answer kind and message type from these rows, so a row decides how its
// answer is stored. 1003 has no row because it exists just as an argument form, and
// RunArgumentCall sends it as 1002.
Nimbra_Quoril::Nimbra_Quoril(std::weak_ptr<Nimbra> client)
    : ServiceFrame(std::move(client), kQuorilService,
                   {
                       {1001, "key:s data:s credential:s visibility:i", kStorageScope,
                        AnswerKind::kStatus, 0},
                       {1002, "key:s credential:s", kStorageScope, AnswerKind::kText, 0},
                       {1004, "key:s", kStorageScope, AnswerKind::kStatus, 0},
                       {1005, "key:s data:s credential:s e-tag:s visibility:i", kStorageScope,
                        AnswerKind::kStatus, 0},
                       {1006, "key:s credential:s e-tag:s", kStorageScope, AnswerKind::kData, 0},
                       {1007, "object:s credential:s selector:s? operation:s? visibility:i?",
                        kStorageScope, AnswerKind::kStatus, 0},
                       {1008, "credential:s include_fields:s selector:s?", kStorageScope,
                        AnswerKind::kList, kProfileMessageType},
                       {1009, "", kStorageScope, AnswerKind::kStatus, 0},
                       {1010, "visibility:s operation:s", kStorageScope, AnswerKind::kStatus, 0},
                       {1011, "name:s condition:s", kAdminScope, AnswerKind::kStatus, 0},
                       {1012, "name:s limit:u include_fields:s", kStorageScope, AnswerKind::kList,
                        kProfileMessageType},
                       {1013, "name:s", kAdminScope, AnswerKind::kStatus, 0},
                       {1014, "", kAdminScope, AnswerKind::kList, kProfileMessageType},
                       {1015, "visibility:s", kStorageScope, AnswerKind::kStatus, 0},
                       {1016, "selector:s visibility:s", kStorageScope, AnswerKind::kStatus, 0},
                       {1017, "", kStorageScope, AnswerKind::kList, kVisibilityMessageType},
                       {1018, "credentials:s include_fields:s", kStorageScope, AnswerKind::kList,
                        kProfileMessageType},
                       {1019, "profile_name:s credential:s", kAdminScope, AnswerKind::kList,
                        kProfileMessageType},
                       {1020, "clusters:s credential:s", kAdminScope, AnswerKind::kStatus, 0},
                   }) {}

// Exchange casts the frame's manager to CatalogueServiceManager without a runtime check, so the
// manager made here has to be of that class.
std::shared_ptr<BaseServiceManager> Nimbra_Quoril::MakeManager(const std::string& host,
                                                               const std::string& clientId) {
    return MakeCatalogueManager("quoril", host, clientId);
}

// Doubles as the range check for both forms: false means the number is not in the table, and the
// text is then left untouched.
bool Nimbra_Quoril::VisibilityText(int64_t visibility, std::string* text) {
    // Indexed by the visibility number: 0 gives "private", 1 gives "public". kStorageNoVisibility
    // must stay the index of the last, empty entry, as the test below uses it as the upper bound.
    static const char* const kTexts[] = {"private", "public", "public_write", "restricted", ""};
    if (visibility < 0 || visibility > kStorageNoVisibility)
        return false;
    *text = kTexts[visibility];
    return true;
}

// Sets the position in a profile given as text. Text that does not parse, or is not an object, is
// returned as it came; otherwise the whole object is written anew on one line with a newline at
// the end.
std::string Nimbra_Quoril::WithLocation(const std::string& object, double latitude,
                                        double longitude) {
    Json::Value value;
    if (kqwebtools::ParseJson(object.data(), object.size(), value) != 0 || !value.isObject())
        return object;
    // Other members of an existing location survive: {"location":{"alt":5}} keeps "alt" and gains
    // "lat" and "lon". A location that is missing or not an object is replaced by a new object.
    Json::Value& location = value["location"];
    if (!location.isObject())
        location = Json::Value(Json::objectValue);
    location["lat"] = latitude;
    location["lon"] = longitude;
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the writer put everything on one line, unlike the tabbed form of
    // StorageStyledText.
    builder["indentation"] = "";
    return Json::writeString(builder, value) + "\n";
}

// Succeeds only when the client, its platform services and a running location source with a fix
// are all there. On false the outputs are untouched, and the callers send the profile without a
// position.
bool Nimbra_Quoril::DeviceFix(double* latitude, double* longitude) {
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client)
        return false;
    std::shared_ptr<platformbase::PlatformServices> services = client->PlatformServicesObject();
    // A plain pointer obtained from the services, which is why the shared pointer to them is held
    // until the fix has been read.
    platformbase::PlatformGeoLocation* location = services ? services->GetGeoLocation() : nullptr;
    if (location == nullptr || !location->IsRunning() || !location->HasLocation())
        return false;
    // Both coordinates come from one reading, so they cannot be mixed from two different fixes.
    const platformbase::GeoLocationFix fix = location->GetLocation();
    *latitude = fix.latitude;
    *longitude = fix.longitude;
    return true;
}

// The common way to the catalogue for both forms. It returns 811 without a manager, -22 for a
// visibility number outside the table, and otherwise the status of the call. The buffer left in
// out belongs to the caller.
int32_t Nimbra_Quoril::Exchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                                RestOutcome* out) {
    auto manager = std::static_pointer_cast<CatalogueServiceManager>(Manager());
    if (!manager)
        return 811;
    // The callers refuse a visibility outside its table before anything
    // is sent; the catalogue names the number.
    if (args["visibility"].isInt()) {
        // Only the verdict is used; the text is dropped and the arguments go on with the number.
        std::string text;
        if (!VisibilityText(args["visibility"].asInt(), &text))
            return -22;
    }
    const int32_t status = manager->Call(type, args, request, out);
    // A revalidated value has no body: the caller keeps its own copy.
    if (status == 304 && out != nullptr) {
        // The pointer must be cleared with the free, because the callers free or hand out the same
        // field afterwards. The status stays 304, so a caller can tell an unchanged value from an
        // empty one.
        std::free(out->data);
        out->data = nullptr;
        out->size = 0;
        out->text.clear();
    }
    return status;
}

// Turns an answer into responses appended to the caller's vector. A status other than 0 passes
// straight through. With whole set the entire JSON text is one record, otherwise each parsed
// message becomes one. The buffer is read but not freed here.
int32_t Nimbra_Quoril::Records(int32_t status, const RestOutcome& out, int32_t messageType,
                               bool whole, std::vector<NimbraResponse>* records) {
    if (status != 0)
        return status;
    const char* data = static_cast<const char*>(out.data);
    // A null buffer or a size that is not positive counts as empty, so a negative size never turns
    // into a huge unsigned one.
    const size_t size = out.data != nullptr && out.size > 0 ? static_cast<size_t>(out.size) : 0;
    if (whole) {
        Json::Value value;
        // An empty answer is an error when one whole value is expected. In the other mode it goes
        // to ParseMessages as a null pointer with length 0.
        if (size == 0 || kqwebtools::ParseJson(data, size, value) != 0)
            return -12;
        // A null vector still gets the parse check; just the record is dropped.
        if (records != nullptr)
            records->push_back(NimbraResponse{std::move(value), messageType});
        return 0;
    }
    std::vector<ServiceMessage> messages;
    status = ServiceText::ParseMessages(size == 0 ? nullptr : data, size, messages, messageType);
    // Nothing is appended until the whole text has parsed, so a failure leaves the vector as it
    // was.
    if (status == 0 && records != nullptr)
        for (ServiceMessage& message : messages)
            records->push_back(NimbraResponse{std::move(message.value), messageType});
    return status;
}

// Errors are ranked by the order of these tests: unknown type -1996, client not ready -21, then
// the special cases of 1016 and of the visibility. What passes goes to RequestForm, which is given
// RunRequestBody as the work to do.
int32_t Nimbra_Quoril::RunRequest(NimbraRequest& request) {
    const int32_t type = request.GetRequestType();
    if (Columns(type) == nullptr)
        return -1996;
    if (!ClientReady()) {
        request.SetResponseCode(-21);
        return -21;
    }
    // The field visibility has always looked for the client before its
    // parameters.
    if (type == 1016 && !LockClient()) {
        request.SetResponseCode(811);
        return 811;
    }
    // A visibility outside its five values would index the names past
    // their end: refused before anything is sent.
    if (StorageHasVisibility(type) && CheckParams(request, type) && request["visibility"].isInt()) {
        // Reached only with parameters that passed their check and an integer visibility. If the
        // check fails, or 1007 leaves its optional visibility out, control goes on to RequestForm
        // instead.
        std::string text;
        if (!VisibilityText(request["visibility"].asInt(), &text)) {
            request.Invalidate();
            request.SetResponseCode(-22);
            return -22;
        }
    }
    return RequestForm(request, type, {}, [&](Nimbra&, const Json::Value& params) {
        return RunRequestBody(request, type, params);
    });
}

// Copies the request's parameters to the catalogue's names, gets a token for the scope of the
// type, makes the exchange and stores the answer by its kind. Some names differ on the two sides:
// "e-tag" becomes "etag" and "name" becomes "matcher".
int32_t Nimbra_Quoril::RunRequestBody(NimbraRequest& request, int32_t type,
                                      const Json::Value& params) {
    Json::Value args(Json::objectValue);
    // Changed by 1007 alone, the one type whose scope depends on it; for the rest the value has no
    // effect on StorageScopeOf.
    int64_t visibility = kStorageNoVisibility;
    switch (type) {
        case 1001:
        case 1005:
            args["key"] = params["key"];
            args["data"] = params["data"];
            args["credential"] = params["credential"];
            args["visibility"] = params["visibility"];
            // The plain write shares this case but carries no etag, so the argument is left out
            // for 1001.
            if (type == 1005)
                args["etag"] = params["e-tag"];
            break;
        case 1002:
        case 1006:
            args["key"] = params["key"];
            args["credential"] = params["credential"];
            if (type == 1006)
                args["etag"] = params["e-tag"];
            break;
        case 1004:
            args["key"] = params["key"];
            break;
        case 1007: {
            std::string object = StorageText(params["object"]);
            const std::string selector = StorageText(params["selector"]);
            double latitude = 0.0;
            double longitude = 0.0;
            // The device's position is added only when the whole profile is written. With a
            // selector the object goes out exactly as given, and DeviceFix is not even asked.
            if (selector.empty() && DeviceFix(&latitude, &longitude))
                object = WithLocation(object, latitude, longitude);
            // A visibility that was not given becomes kStorageNoVisibility, which is inside the
            // table and so passes the check in Exchange.
            visibility = StorageInt(params["visibility"], kStorageNoVisibility);
            args["object"] = object;
            args["credential"] = params["credential"];
            args["selector"] = selector;
            args["operation"] = StorageText(params["operation"]);
            args["visibility"] = static_cast<int32_t>(visibility);
            break;
        }
        case 1008:
            args["credential"] = params["credential"];
            args["include_fields"] = params["include_fields"];
            args["selector"] = StorageText(params["selector"]);
            break;
        // Visibility is a text here and is not looked up in the number table, as Exchange checks
        // integers only.
        case 1010:
            args["operation"] = params["operation"];
            args["visibility"] = params["visibility"];
            break;
        case 1015:
            args["visibility"] = params["visibility"];
            break;
        case 1016:
            args["selector"] = params["selector"];
            args["visibility"] = params["visibility"];
            break;
        case 1018:
            args["credentials"] = params["credentials"];
            args["include_fields"] = params["include_fields"];
            break;
        case 1011:
            args["matcher"] = params["name"];
            args["condition"] = params["condition"];
            break;
        case 1012: {
            args["matcher"] = params["name"];
            args["limit"] = params["limit"];
            args["include_fields"] = params["include_fields"];
            // The match pairs are not among the declared parameters; they come from the request's
            // own string map and lose the pairs with an empty key or value.
            std::map<std::string, std::string> extra;
            request.CopyStringMap(extra);
            Json::Value pairs(Json::objectValue);
            for (const auto& [key, value] : extra)
                pairs[key] = value;
            args["match"] = StorageMatchPairs(pairs);
            break;
        }
        case 1013:
            args["matcher"] = params["name"];
            break;
        case 1019:
            args["credential"] = params["credential"];
            args["profile_name"] = params["profile_name"];
            break;
        case 1020:
            args["credential"] = params["credential"];
            args["clusters"] = params["clusters"];
            break;
        // 1009, 1014 and 1017 arrive here: they need nothing but the access token added below.
        default:
            break;
    }
    std::string token;
    // The scope is chosen after the switch because a private profile needs the wider one, and its
    // visibility is known only by then.
    int32_t status = PrepareAccessToken(request, StorageScopeOf(type, visibility), &token);
    if (status != 0)
        return status;
    args["access_token"] = token;
    // Receives a buffer that this method releases with std::free at its end, so no return may be
    // added in between without freeing it.
    RestOutcome out;
    // The profile write takes the manager's own defaults, not the request's.
    status = Exchange(type, args, type == 1007 ? nullptr : &request, &out);
    // Not null here, as RunRequest has already refused types without a row.
    const OperationColumns* columns = Columns(type);
    // The text is built with the explicit size, so it needs no terminating zero. A failure stores
    // an empty string.
    if (columns->answer == AnswerKind::kText) {
        request.SetResponseString(
            status == 0 && out.data != nullptr
                ? std::string(static_cast<const char*>(out.data), static_cast<size_t>(out.size))
                : std::string());
    } else if (columns->answer == AnswerKind::kData) {
        request.SetResponseData(out.data, &out.size);
    } else if (columns->answer == AnswerKind::kList) {
        std::vector<NimbraResponse> records;
        // Here 1008 and 1017 are split into messages like the other lists, whereas RunArgumentCall
        // takes the answer to either as a single record.
        status = Records(status, out, columns->messageType, false, &records);
        // The list is set after a failure as well, then empty, so the request does not keep an
        // earlier result.
        request.SetResponseList(status == 0 ? records : std::vector<NimbraResponse>());
    }
    std::free(out.data);
    return status;
}

// Runs one argument form, either straight from its caller or from the queue. The outputs are
// untyped pointers whose real type follows from the request type: a buffer pointer and its size
// for reads, a response vector for lists, a JSON value for 1007. The public methods and the casts
// here must agree.
int32_t Nimbra_Quoril::RunArgumentCall(NimbraAsyncRequest& call) {
    const int32_t type = call.requestType;
    const Json::Value& p = call.params;
    const int32_t accountType = StorageInt(p["accountType"], 20);
    // The read with the caller's token authorizes nothing.
    if (type == 1002) {
        return ServiceFrame::RunArgumentForm({}, [&]() -> int32_t {
            Json::Value args(Json::objectValue);
            args["access_token"] = StorageText(p["vardoToken"]);
            args["key"] = p["key"];
            // The token already identifies the account, so no other user can be named in this
            // form.
            args["credential"] = "me";
            RestOutcome out;
            const int32_t status = Exchange(1002, args, nullptr, &out);
            // With an output the buffer passes to the caller, who has to free it; without one it
            // is freed here. The size is written as 0 when there is no buffer.
            if (call.output1 != nullptr) {
                *static_cast<void**>(call.output1) = out.data;
                if (call.output2 != nullptr)
                    *static_cast<int32_t*>(call.output2) = out.data != nullptr ? out.size : 0;
            } else {
                std::free(out.data);
            }
            return status;
        });
    }
    return ServiceFrame::RunArgumentForm({}, [&]() -> int32_t {
        // Types without a numeric visibility, among them 1015 and 1016 with a JSON object, fall
        // back to kStorageNoVisibility.
        const int64_t visibility = StorageInt(p["visibility"], kStorageNoVisibility);
        int32_t status = Authorize(accountType, StorageScopeOf(type, visibility));
        if (status != 0)
            return status;
        std::shared_ptr<Nimbra> client = LockClient();
        if (!client)
            return 811;
        // Used by the key-value types 1001, 1003, 1005 and 1006. The profile types 1007 and 1008
        // take the ready text in "forCredential" instead.
        const std::string credential =
            StorageCredential(StorageInt(p["forCredentials"], 20), StorageText(p["forUsername"]));
        Json::Value args(Json::objectValue);
        Json::Value profile;
        switch (type) {
            // A plain write has no "Etag" parameter, so 1001 sends an empty etag here, while the
            // request form leaves the argument out.
            case 1001:
            case 1005:
                args["key"] = p["key"];
                args["data"] = p["data"];
                args["credential"] = credential;
                args["visibility"] = static_cast<int32_t>(visibility);
                args["etag"] = StorageText(p["Etag"]);
                break;
            case 1003:
            case 1006:
                args["key"] = p["key"];
                args["credential"] = credential;
                args["etag"] = StorageText(p["Etag"]);
                break;
            case 1004:
                args["key"] = p["key"];
                break;
            case 1007: {
                // A synchronous call writes the fix into the caller's value.
                Json::Value* target = call.output1 != nullptr
                                          ? static_cast<Json::Value*>(call.output1)
                                          : &call.params["profile"];
                double latitude = 0.0;
                double longitude = 0.0;
                if (StorageText(p["selector"]).empty() && DeviceFix(&latitude, &longitude)) {
                    // A profile that is not an object is replaced by an empty one before the
                    // position goes in. In a synchronous call the caller sees that change too.
                    if (!target->isObject())
                        *target = Json::Value(Json::objectValue);
                    Json::Value& location = (*target)["location"];
                    if (!location.isObject())
                        location = Json::Value(Json::objectValue);
                    location["lat"] = latitude;
                    location["lon"] = longitude;
                }
                // Must follow the position, since the text is a snapshot of the value at this
                // moment.
                args["object"] = StorageStyledText(*target);
                const std::string forCredential = StorageText(call.params["forCredential"]);
                // An empty credential means the token's own account, as it does for 1008 below.
                args["credential"] = forCredential.empty() ? std::string("me") : forCredential;
                args["selector"] = StorageText(call.params["selector"]);
                args["operation"] = StorageText(call.params["operation"]);
                args["visibility"] = static_cast<int32_t>(visibility);
                break;
            }
            case 1008: {
                const std::string forCredential = StorageText(p["forCredential"]);
                args["credential"] = forCredential.empty() ? std::string("me") : forCredential;
                args["include_fields"] = StorageText(p["include_fields"]);
                args["selector"] = StorageText(p["selector"]);
                break;
            }
            // Visibility is a JSON value in this form and travels as styled text, while the
            // request form passes on a ready string.
            case 1015:
                args["visibility"] = StorageStyledText(p["visibility"]);
                break;
            case 1016:
                args["selector"] = StorageText(p["selector"]);
                args["visibility"] = StorageStyledText(p["visibility"]);
                break;
            case 1018:
                args["credentials"] = StorageText(p["credentials"]);
                args["include_fields"] = StorageText(p["include_fields"]);
                break;
            case 1011:
                args["matcher"] = StorageText(p["matcherName"]);
                args["condition"] = StorageText(p["condition"]);
                break;
            case 1012:
                args["matcher"] = StorageText(p["matcherName"]);
                args["include_fields"] = StorageText(p["include_fields"]);
                // GetMatches stores the limit as an unsigned number; if it is missing or of
                // another kind, 0 is sent.
                args["limit"] = p["limit"].isUInt() ? p["limit"].asUInt() : 0u;
                args["match"] = StorageMatchPairs(p["extra"]);
                break;
            case 1013:
                args["matcher"] = StorageText(p["matcherName"]);
                break;
            // 1009 and 1017 come here, as the token is their only argument.
            default:
                break;
        }
        std::string token;
        // A missing token ends the call for 1016 alone. The other types go on to the exchange,
        // whose status then takes the place of this one.
        status = client->GetAccessToken(accountType, &token);
        if (status != 0 && type == 1016)
            return status;
        args["access_token"] = token;
        RestOutcome out;
        // 1003 is the authorized read of the argument form. The catalogue knows the operation as
        // 1002, which as an argument form means the read with a caller's token.
        const int32_t catalogueType = type == 1003 ? 1002 : type;
        status = Exchange(catalogueType, args, nullptr, &out);
        switch (type) {
            case 1003:
            case 1006:
                // The buffer now belongs to the caller, so the field is cleared; otherwise the
                // free at the end would release memory the caller holds. Without an output the
                // buffer stays here and is freed there.
                if (call.output1 != nullptr) {
                    *static_cast<void**>(call.output1) = out.data;
                    if (call.output2 != nullptr)
                        *static_cast<int32_t*>(call.output2) = out.data != nullptr ? out.size : 0;
                    out.data = nullptr;
                }
                break;
            // A single profile is one JSON value and becomes one record, so an empty answer gives
            // -12.
            case 1008:
                status = Records(status, out, kProfileMessageType, true,
                                 static_cast<std::vector<NimbraResponse>*>(call.output1));
                break;
            case 1017:
                status = Records(status, out, kVisibilityMessageType, true,
                                 static_cast<std::vector<NimbraResponse>*>(call.output1));
                break;
            // These answers can hold several profiles, each delivered as a record of its own.
            case 1012:
            case 1018:
                status = Records(status, out, kProfileMessageType, false,
                                 static_cast<std::vector<NimbraResponse>*>(call.output1));
                break;
            default:
                break;
        }
        // Covers all types: freeing a null pointer does nothing, so it is harmless after a buffer
        // was handed over.
        std::free(out.data);
        return status;
    });
}

// Lists the types that the argument forms can queue as calls. 1014 is not among them because
// ListMatchers runs as a request. A new queued form has to be added here, or its record is
// answered with false.
bool Nimbra_Quoril::RunQueued(NimbraAsyncRequest& call, int32_t* status) {
    switch (call.requestType) {
        case 1001:
        case 1002:
        case 1003:
        case 1004:
        case 1005:
        case 1006:
        case 1007:
        case 1008:
        case 1009:
        case 1011:
        case 1012:
        case 1013:
        case 1015:
        case 1016:
        case 1017:
        case 1018:
            *status = RunArgumentCall(call);
            return true;
        default:
            return false;
    }
}

// The shared path of the account-based argument forms. The checks come before the queueing, so a
// bad argument or visibility is returned at once and never reaches the callback.
int32_t Nimbra_Quoril::ArgumentForm(int32_t type, const int32_t* accountType, Json::Value params,
                                    std::initializer_list<const std::string*> nonEmpty,
                                    void* output1, void* output2, bool async,
                                    NimbraArgumentCallback callback, void* userData) {
    std::shared_ptr<Nimbra> client;
    int32_t status = OpenArgumentForm({}, nonEmpty, accountType, &client);
    if (status != 0)
        return status;
    if (StorageHasVisibility(type)) {
        std::string text;
        // The fallback of -1 lies outside the table, so a form that forgets to store its
        // visibility gets -22 instead of a silent default.
        if (!VisibilityText(StorageInt(params["visibility"], -1), &text))
            return -22;
    }
    if (accountType != nullptr)
        params["accountType"] = *accountType;
    // The outputs are written when the queued call runs, so the caller must keep them alive until
    // then.
    if (async)
        return QueueCall(type, std::move(params), std::move(callback), userData, output1, output2);
    // A local record lets the synchronous call share RunArgumentCall with the queue. The callback
    // is not used on this path.
    NimbraAsyncRequest call(type, {}, nullptr);
    call.params = std::move(params);
    call.output1 = output1;
    call.output2 = output2;
    return RunArgumentCall(call);
}

// The names stored here, such as "forCredentials" and "forUsername", are the ones RunArgumentCall
// looks up; a misspelt one would silently read as its default.
int32_t Nimbra_Quoril::SetData(const std::string& key, const std::string& data, int32_t accountType,
                               int32_t credentialType, const std::string& userName,
                               int32_t visibility, bool async, NimbraArgumentCallback callback,
                               void* userData) {
    Json::Value params(Json::objectValue);
    params["key"] = key;
    params["data"] = data;
    params["forCredentials"] = credentialType;
    params["forUsername"] = userName;
    params["visibility"] = visibility;
    return ArgumentForm(1001, &accountType, params, {&key, &data}, nullptr, nullptr, async,
                        std::move(callback), userData);
}

// Differs from SetData in the etag it sends. The etag is not in the non-empty list, so it may be
// left blank.
int32_t Nimbra_Quoril::SetDataCheckEtag(const std::string& key, const std::string& etag,
                                        const std::string& data, int32_t accountType,
                                        int32_t credentialType, const std::string& userName,
                                        int32_t visibility, bool async,
                                        NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["key"] = key;
    params["forUsername"] = userName;
    params["forCredentials"] = credentialType;
    params["visibility"] = visibility;
    params["Etag"] = etag;
    params["data"] = data;
    return ArgumentForm(1005, &accountType, params, {&key, &data}, nullptr, nullptr, async,
                        std::move(callback), userData);
}

// Uses 1003, not 1002, so that RunArgumentCall authorizes the account first. The buffer stored in
// data is the caller's to free.
int32_t Nimbra_Quoril::GetData(const std::string& key, void** data, int32_t* size,
                               int32_t accountType, int32_t credentialType,
                               const std::string& userName, bool async,
                               NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["key"] = key;
    params["forUsername"] = userName;
    params["forCredentials"] = credentialType;
    return ArgumentForm(1003, &accountType, params, {&key}, data, size, async, std::move(callback),
                        userData);
}

// If the value still matches the etag, the status is 304, data is set to null and size to 0, and
// the caller goes on with the copy it has.
int32_t Nimbra_Quoril::GetDataCheckEtag(const std::string& key, const std::string& etag,
                                        void** data, int32_t* size, int32_t accountType,
                                        int32_t credentialType, const std::string& userName,
                                        bool async, NimbraArgumentCallback callback,
                                        void* userData) {
    Json::Value params(Json::objectValue);
    params["key"] = key;
    params["forUsername"] = userName;
    params["forCredentials"] = credentialType;
    params["Etag"] = etag;
    return ArgumentForm(1006, &accountType, params, {}, data, size, async, std::move(callback),
                        userData);
}

// Stays clear of ArgumentForm because there is no account to authorize, and so makes the readiness
// and empty-key checks itself. The buffer passes to the caller as in GetData.
int32_t Nimbra_Quoril::GetDataWithToken(const std::string& key, const std::string& token,
                                        void** data, int32_t* size, bool async,
                                        NimbraArgumentCallback callback, void* userData) {
    if (!ClientReady())
        return -21;
    if (key.empty())
        return -22;
    Json::Value params(Json::objectValue);
    params["key"] = key;
    params["vardoToken"] = token;
    // Queued before the client is looked up; the 811 below is an answer of the synchronous call.
    if (async)
        return QueueCall(1002, std::move(params), std::move(callback), userData, data, size);
    if (!LockClient())
        return 811;
    NimbraAsyncRequest call(1002, {}, nullptr);
    call.params = std::move(params);
    call.output1 = data;
    call.output2 = size;
    return RunArgumentCall(call);
}

int32_t Nimbra_Quoril::DeleteData(const std::string& key, int32_t accountType, bool async,
                                  NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["key"] = key;
    return ArgumentForm(1004, &accountType, params, {&key}, nullptr, nullptr, async,
                        std::move(callback), userData);
}

// Without a selector, a synchronous call may leave the device's position in the caller's profile.
// A visibility outside the table gives -22 before anything is changed.
int32_t Nimbra_Quoril::SetProfile(int32_t accountType, Json::Value& profile, int32_t visibility,
                                  const std::string& credential, const std::string& selector,
                                  const std::string& operation, bool async,
                                  NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    // The queued record keeps its own copy; the synchronous call works on
    // the caller's value.
    params["profile"] = profile;
    params["visibility"] = visibility;
    params["forCredential"] = credential;
    params["selector"] = selector;
    params["operation"] = operation;
    // No output is passed for an async call, so the queued run never touches a profile the caller
    // may already have destroyed.
    return ArgumentForm(1007, &accountType, params, {}, async ? nullptr : &profile, nullptr, async,
                        std::move(callback), userData);
}

// Appends the complete answer as one record, even if it has many fields. An empty credential reads
// the account's own profile.
int32_t Nimbra_Quoril::GetProfile(int32_t accountType, std::vector<NimbraResponse>* records,
                                  const std::string& credential, const std::string& includeFields,
                                  const std::string& selector, bool async,
                                  NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["selector"] = selector;
    params["include_fields"] = includeFields;
    params["forCredential"] = credential;
    return ArgumentForm(1008, &accountType, params, {}, records, nullptr, async,
                        std::move(callback), userData);
}

int32_t Nimbra_Quoril::DeleteProfile(int32_t accountType, bool async,
                                     NimbraArgumentCallback callback, void* userData) {
    return ArgumentForm(1009, &accountType, Json::Value(Json::objectValue), {}, nullptr, nullptr,
                        async, std::move(callback), userData);
}

// Takes a JSON value, not a number of the visibility table, so the -22 check of ArgumentForm does
// not apply.
int32_t Nimbra_Quoril::SetProfileVisibility(int32_t accountType, const Json::Value& visibility,
                                            bool async, NimbraArgumentCallback callback,
                                            void* userData) {
    Json::Value params(Json::objectValue);
    params["visibility"] = visibility;
    return ArgumentForm(1015, &accountType, params, {}, nullptr, nullptr, async,
                        std::move(callback), userData);
}

// The selector has to be a JSON string, because RunArgumentCall turns any other kind into an empty
// text. The visibility may be any JSON value.
int32_t Nimbra_Quoril::SetProfileFieldVisibility(int32_t accountType, const Json::Value& selector,
                                                 const Json::Value& visibility, bool async,
                                                 NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["selector"] = selector;
    params["visibility"] = visibility;
    return ArgumentForm(1016, &accountType, params, {}, nullptr, nullptr, async,
                        std::move(callback), userData);
}

int32_t Nimbra_Quoril::GetProfileVisibility(int32_t accountType,
                                            std::vector<NimbraResponse>* records, bool async,
                                            NimbraArgumentCallback callback, void* userData) {
    return ArgumentForm(1017, &accountType, Json::Value(Json::objectValue), {}, records, nullptr,
                        async, std::move(callback), userData);
}

// The credentials travel as one text, unsplit, and each profile in the answer is appended as a
// separate record.
int32_t Nimbra_Quoril::GetProfiles(int32_t accountType, std::vector<NimbraResponse>* records,
                                   const std::string& credentials, const std::string& includeFields,
                                   bool async, NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["credentials"] = credentials;
    params["include_fields"] = includeFields;
    return ArgumentForm(1018, &accountType, params, {}, records, nullptr, async,
                        std::move(callback), userData);
}

// The name is in the non-empty list, the condition is not. It is stored as "matcherName", unlike
// the request form's "name".
int32_t Nimbra_Quoril::CreateMatcher(int32_t accountType, const std::string& name,
                                     const std::string& condition, bool async,
                                     NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["matcherName"] = name;
    params["condition"] = condition;
    return ArgumentForm(1011, &accountType, params, {&name}, nullptr, nullptr, async,
                        std::move(callback), userData);
}

int32_t Nimbra_Quoril::GetMatches(int32_t accountType, std::vector<NimbraResponse>* records,
                                  const std::string& name, const std::string& includeFields,
                                  uint32_t limit, const ExtraParams* extra, bool async,
                                  NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["matcherName"] = name;
    params["include_fields"] = includeFields;
    params["limit"] = limit;
    Json::Value pairs(Json::objectValue);
    // A null map gives an empty object, the same as a map without entries. Incomplete pairs are
    // stored here and dropped later by StorageMatchPairs.
    if (extra != nullptr)
        for (const auto& [key, value] : *extra)
            pairs[key] = value;
    params["extra"] = pairs;
    return ArgumentForm(1012, &accountType, params, {}, records, nullptr, async,
                        std::move(callback), userData);
}

int32_t Nimbra_Quoril::DeleteMatcher(int32_t accountType, const std::string& name, bool async,
                                     NimbraArgumentCallback callback, void* userData) {
    Json::Value params(Json::objectValue);
    params["matcherName"] = name;
    return ArgumentForm(1013, &accountType, params, {&name}, nullptr, nullptr, async,
                        std::move(callback), userData);
}

// The one argument form built on a request: it fills in type 1014 and goes through RunRequest,
// which reads the admin scope and the list answer from the same places as any other request.
int32_t Nimbra_Quoril::ListMatchers(int32_t accountType, std::vector<NimbraResponse>* records,
                                    bool async, NimbraArgumentCallback callback, void* userData) {
    if (!ClientReady())
        return -21;
    NimbraRequest request;
    request.SetRequestType(1014);
    request["accountType"] = accountType;
    // Set before the run, so the records go to the caller's vector and need no copying afterwards.
    request.SetResponseListOutput(records);
    if (async)
        request.SetArgumentCallback(std::move(callback), userData);
    return RunRequest(request);
}
