// The social interface on the service frame: its request forms, its queued
// records and what each answer becomes.
#include "Nimbra/NimbraLumet.h"

#include <json/json.h>
#include <kqwebtools/json.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"

const ServiceDescription kLumetService = {
    5, "social", "Lumet", nullptr, "NimbraImplementation/Nimbra_Lumet", 4000, 3011};

namespace {

// The answers whose records the argument form keeps as one value, the
// body as the server wrote it, rather than one record per array element.
bool SingleRecordInArgumentForm(int32_t type) {
    return type == 4014 || type == 4017 || type == 4019 || type == 4021 || type == 4029;
}

// The message type of a type's records; 0 for a status-only operation.
int32_t LumetMessageType(int32_t type, bool argumentForm) {
    switch (type) {
        case 4004:
        case 4005:
        case 4021:
        case 4025:
            return 6;
        case 4006:
            return 5;
        case 4007:
        case 4008:
            return 10;
        case 4014:
            return argumentForm ? 6 : 27;
        case 4016:
        case 4017:
        case 4019:
        case 4020:
        case 4042:
        case 4044:
            return 12;
        case 4026:
        case 4027:
        case 4029:
        case 4030:
        case 4031:
        case 4032:
            return 11;
        case 4036:
        case 4037:
            return 13;
        case 4039:
            return 14;
        case 4046:
        case 4047:
            return 16;
        case 4049:
        case 4050:
        case 4051:
            return 15;
        default:
            return 0;
    }
}

// The types a queued argument-form record can name.
bool HasArgumentForm(int32_t type) {
    return type >= 4001 && type <= 4047 && type != 4030 && type != 4045;
}

// The scope an operation is authorized for. A connection that needs the
// other side's approval overrides it, in one two-scope authorization.
std::string LumetScope(int32_t type, const Json::Value& args, bool argumentForm) {
    switch (type) {
        case 4001:
            return args["required_approval"].isString() &&
                           !args["required_approval"].asString().empty()
                       ? "social social_connection_override"
                       : "social";
        case 4016:
        case 4017:
            return "social_group";
        case 4026:
            return "social_event";
        case 4027:
            return argumentForm ? "social" : "social_event";
        case 4038:
            return "social_trophies";
        case 4044:
            return "social_clan";
        case 4041:
            return "";
        default:
            return "social";
    }
}

// Accessors of queued records, which a caller builds: a value of another
// JSON type reads as absent instead of ending the program.
std::string QueuedText(const Json::Value& p, const char* key) {
    const Json::Value& v = p[key];
    return v.isString() ? v.asString() : std::string();
}

Json::Value QueuedNumber(const Json::Value& p, const char* key, int64_t fallback = 0) {
    const Json::Value& v = p[key];
    if (v.isInt64())
        return Json::Value(static_cast<Json::Int64>(v.asInt64()));
    if (v.isUInt64())
        return Json::Value(static_cast<Json::UInt64>(v.asUInt64()));
    return Json::Value(static_cast<Json::Int64>(fallback));
}

bool QueuedFlag(const Json::Value& p, const char* key) {
    const Json::Value& v = p[key];
    if (v.isBool())
        return v.asBool();
    if (v.isIntegral())
        return v.asLargestInt() != 0;
    return false;
}

// A JSON value's truth: a number not 0, a text, array or object not empty.
bool Truth(const Json::Value& v) {
    switch (v.type()) {
        case Json::booleanValue:
            return v.asBool();
        case Json::intValue:
        case Json::uintValue:
            return v.asLargestInt() != 0 || v.asLargestUInt() != 0;
        case Json::realValue:
            return v.asDouble() != 0.0;
        case Json::stringValue:
            return !v.asString().empty();
        case Json::arrayValue:
        case Json::objectValue:
            return v.size() != 0;
        default:
            return false;
    }
}

bool TakesExtraPairs(int32_t type) {
    return type == 4016 || type == 4017 || type == 4024 || type == 4026 || type == 4027;
}

// The credential text of an account on the services: its type's name,
// ":" and the user name.
std::string CredentialOf(const Json::Value& p) {
    return CredentialTypeToString(
               static_cast<int32_t>(QueuedNumber(p, "targetAccountType").asInt64())) +
           ":" + QueuedText(p, "targetUsername");
}

void Rename(Json::Value& args, const char* from, const char* to) {
    if (args.isMember(from)) {
        args[to] = args[from];
        args.removeMember(from);
    }
}

bool InRange(const Json::Value& args, const char* key, int64_t last) {
    const Json::Value& v = args[key];
    if (v.isNull())
        return true;
    if (!v.isInt64())
        return false;
    return v.asInt64() >= 0 && v.asInt64() <= last;
}

// The name tables of the path and parameter texts have only these entries;
// any other index would send a request for another resource, or none of
// the parameter, so it is refused before anything is sent.
bool EnumerationsValid(int32_t type, const Json::Value& args) {
    switch (type) {
        case 4001:
        case 4002:
        case 4003:
        case 4004:
        case 4006:
        case 4048:
            return InRange(args, "connection", 1);
        case 4007:
        case 4008:
            return InRange(args, "request_type", 3);
        case 4016:
            return InRange(args, "type", 1) && InRange(args, "membership", 3);
        case 4017:
            return InRange(args, "membership", 4);
        case 4032:
            return InRange(args, "delivery", 1);
        case 4035:
        case 4036:
        case 4040:
            return InRange(args, "object_type", 3);
        case 4044:
            return InRange(args, "operation", 1);
        default:
            return true;
    }
}

// A request form's parameters under the catalogue's names.
Json::Value RequestArguments(int32_t type, const Json::Value& params,
                             const std::vector<OperationParam>& declared) {
    Json::Value args(Json::objectValue);
    for (const OperationParam& param : declared)
        if (!params[param.key].isNull())
            args[param.key] = params[param.key];
    switch (type) {
        case 4001:
            args["alert"] = params["alert_mabrel"].isBool() && params["alert_mabrel"].asBool();
            args.removeMember("alert_mabrel");
            Rename(args, "connection_type", "connection");
            break;
        case 4002:
        case 4003:
        case 4004:
        case 4048:
            Rename(args, "connection_type", "connection");
            break;
        case 4006:
            Rename(args, "connection_type", "connection");
            args["online"] = Truth(params["online"]);
            break;
        case 4013:
            Rename(args, "username", "name");
            break;
        case 4017:
            for (const char* key : {"promote_owners", "demote_owners"})
                if (params[key].isArray())
                    args[key] = params[key];
            break;
        case 4022:
        case 4023:
            if (!args["credential"].isString())
                args["credential"] = "me";
            break;
        case 4029:
            Rename(args, "eventId", "event_id");
            break;
        case 4032:
            Rename(args, "eventId", "event_id");
            Rename(args, "event_type", "type");
            break;
        case 4038:
            args["credential"] = "me";
            break;
        case 4041:
            Rename(args, "URL", "url");
            break;
        case 4043:
            // The read asks for the field as it is now, whatever tag the
            // caller holds.
            args.removeMember("etag");
            break;
        default:
            break;
    }
    return args;
}

// A queued argument-form record's keys under the catalogue's names.
Json::Value QueuedArguments(int32_t type, const Json::Value& p) {
    Json::Value a(Json::objectValue);
    auto text = [&](const char* to, const char* from) { a[to] = QueuedText(p, from); };
    auto number = [&](const char* to, const char* from) { a[to] = QueuedNumber(p, from); };
    switch (type) {
        case 4001:
            number("connection", "connection_type");
            a["target_credential"] = CredentialOf(p);
            text("requester_credential", "requester_credential");
            text("required_approval", "required_approval");
            a["alert"] = p.isMember("alert_mabrel");
            break;
        case 4002:
        case 4003:
            number("connection", "connection_type");
            a["target_credential"] = CredentialOf(p);
            break;
        case 4004:
            number("connection", "connection_type");
            a["from_credential"] = CredentialOf(p);
            text("secret", "secret");
            break;
        case 4005:
            a["from_credential"] = CredentialOf(p);
            text("secret", "secret");
            text("import_type", "import_type");
            break;
        case 4006:
            number("connection", "connection_type");
            number("limit", "limit");
            number("offset", "offset");
            text("game", "game_name");
            number("seconds_since_last_login", "seconds_since_last_login");
            a["online"] = QueuedFlag(p, "online");
            break;
        case 4007:
        case 4008:
            a["request_type"] = QueuedNumber(p, "request_type", 3);
            number("limit", "limit");
            number("offset", "offset");
            if (type == 4007)
                text("status", "status");
            break;
        case 4009:
        case 4010:
        case 4011:
        case 4012:
            text("request_id", "request_id");
            break;
        case 4013:
            text("name", "username");
            text("language", "lang");
            text("country", "country");
            break;
        case 4014:
            a["credential"] = CredentialOf(p);
            break;
        case 4015:
            text("status_line", "statusLine");
            break;
        case 4016:
        case 4017:
            text("name", "group_name");
            text("category", "group_category");
            text("description", "group_description");
            number("member_limit", "member_limit");
            text("group_id", "group_id");
            a["membership"] = QueuedNumber(p, "membership", type == 4017 ? 4 : 0);
            if (type == 4016) {
                number("type", "group_type");
            } else {
                for (const char* key : {"promote_owners", "demote_owners"})
                    if (p[key].isArray())
                        a[key] = p[key];
            }
            break;
        case 4018:
        case 4019:
            text("group_id", "group_id");
            break;
        case 4020:
            text("category", "group_category");
            number("limit", "limit");
            number("offset", "offset");
            break;
        case 4021:
        case 4024:
            text("group_id", "group_id");
            a["credential"] = CredentialOf(p);
            break;
        case 4022:
        case 4023:
            text("group_id", "group_id");
            a["credential"] = QueuedText(p, "targetUsername").empty() ? "me" : CredentialOf(p);
            break;
        case 4025:
            text("group_id", "group_id");
            number("limit", "limit");
            number("offset", "offset");
            a["owners"] = QueuedFlag(p, "owners");
            break;
        case 4026:
        case 4027:
            text("name", "event_name");
            text("description", "event_description");
            text("category", "event_category");
            text("start_date", "startDate");
            text("end_date", "endDate");
            text("group_id", "group_id");
            text("tournament", "tournamentObj");
            if (type == 4027)
                text("event_id", "eventId");
            break;
        case 4028:
        case 4029:
        case 4046:
            text("event_id", "eventId");
            break;
        case 4031:
            text("category", "event_category");
            text("status", "status");
            text("keywords", "keywords");
            number("limit", "limit");
            number("offset", "offset");
            break;
        case 4032:
            text("event_id", "eventId");
            text("type", "event_type");
            text("leaderboard", "leaderboard");
            number("delivery", "deliveryType");
            break;
        case 4033:
            text("event_id", "eventId");
            number("start_rank", "start_rank");
            number("end_rank", "end_rank");
            text("gifts", "gift");
            text("percentile", "percentile");
            break;
        case 4034:
            text("event_id", "eventId");
            number("start_rank", "start_rank");
            break;
        case 4035:
        case 4036:
            number("object_type", "object_type");
            text("object_id", "object_id");
            text("language", "language");
            if (type == 4035)
                text("text", "text");
            else
                text("sort_type", "sort_type");
            break;
        case 4037: {
            const std::string user = QueuedText(p, "targetUsername");
            a["credential"] = user.empty() || user == "me" ? std::string("me") : CredentialOf(p);
            text("sort_type", "sort_type");
            text("language", "language");
            number("connection_type", "connection_type");
            break;
        }
        case 4038:
            a["credential"] = "me";
            text("trophy_id", "trophy_id");
            break;
        case 4039:
            a["credential"] = CredentialOf(p);
            text("game", "game");
            break;
        case 4040:
            number("object_type", "object_type");
            text("object_id", "object_id");
            text("activity_id", "activity_id");
            text("activity_type", "activity_type");
            break;
        case 4041:
            text("url", "URL");
            break;
        case 4042:
        case 4043:
            text("group_id", "group_id");
            text("field", "group_field_name");
            if (type == 4042)
                text("object", "group_field_value");
            break;
        case 4044:
            text("group_id", "groupID");
            text("field", "field");
            text("object", "object");
            number("operation", "type");
            break;
        case 4047:
            text("event_id", "eventId");
            text("participant_id", "participantId");
            break;
        default:
            break;
    }
    if (TakesExtraPairs(type))
        a["attributes"] = ServiceFrame::NonEmptyPairs(p["attributes"]);
    return a;
}

}  // namespace

int32_t LumetConnectionCount(const std::string& body, int64_t* count) {
    *count = -1;
    Json::Value root;
    if (kqwebtools::ParseJson(body.data(), body.size(), root) != 0)
        return -300;
    if (!root.isObject() && !root.isNull())
        return -300;
    const Json::Value& value = root.isObject() ? root["count"] : Json::Value::nullSingleton();
    switch (value.type()) {
        case Json::nullValue:
            *count = 0;
            return 0;
        case Json::booleanValue:
            *count = value.asBool() ? 1 : 0;
            return 0;
        case Json::intValue:
            if (value.asInt64() < 0 || value.asInt64() > UINT32_MAX)
                return -300;
            *count = value.asInt64();
            return 0;
        case Json::uintValue:
            if (value.asUInt64() > UINT32_MAX)
                return -300;
            *count = static_cast<int64_t>(value.asUInt64());
            return 0;
        case Json::realValue: {
            const double real = value.asDouble();
            if (!(real >= 0.0 && real <= 4294967295.0))
                return -300;
            *count = static_cast<int64_t>(std::trunc(real));
            return 0;
        }
        default:
            return -300;
    }
}

Nimbra_Lumet::Nimbra_Lumet(std::weak_ptr<Nimbra> client)
    : ServiceFrame(
          std::move(client), kLumetService,
          {
              {4001,
               "connection_type:i target_credential:s requester_credential:s?= "
               "required_approval:s?= alert_mabrel:b?=false",
               "social", AnswerKind::kStatus, 0},
              {4002, "target_credential:s connection_type:i", "social", AnswerKind::kStatus, 0},
              {4003, "connection_type:i target_credential:s", "social", AnswerKind::kStatus, 0},
              {4004, "from_credential:s secret:s connection_type:i", "social", AnswerKind::kList,
               6},
              {4005, "from_credential:s secret:s import_type:s?=", "social", AnswerKind::kList, 6},
              {4006,
               "connection_type:i game:s limit:u?=0 offset:u?=0 seconds_since_last_login:u?=0",
               "social", AnswerKind::kList, 5},
              {4007, "request_type:i?=3 limit:u?=0 status:s?= offset:u?=0", "social",
               AnswerKind::kList, 10},
              {4008, "request_type:i?=3 limit:u?=0 offset:u?=0", "social", AnswerKind::kList, 10},
              {4009, "request_id:s", "social", AnswerKind::kStatus, 0},
              {4010, "request_id:s", "social", AnswerKind::kStatus, 0},
              {4011, "request_id:s", "social", AnswerKind::kStatus, 0},
              {4012, "request_id:s", "social", AnswerKind::kStatus, 0},
              {4013, "username:s?= language:s?= country:s?=", "social", AnswerKind::kStatus, 0},
              {4014, "credential:s", "social", AnswerKind::kList, 27},
              {4015, "status_line:s", "social", AnswerKind::kStatus, 0},
              {4016,
               "name:s category:s description:s?= member_limit:u?=0 group_id:s?= "
               "membership:i?=0 type:u?=0",
               "social_group", AnswerKind::kList, 12},
              {4017,
               "name:s?= category:s?= description:s?= member_limit:u?=0 group_id:s "
               "membership:i?=4",
               "social_group", AnswerKind::kList, 12},
              {4018, "group_id:s", "social", AnswerKind::kStatus, 0},
              {4019, "group_id:s", "social", AnswerKind::kList, 12},
              {4020, "category:s?= limit:u?=0 offset:u?=0", "social", AnswerKind::kList, 12},
              {4021, "group_id:s credential:s", "social", AnswerKind::kList, 6},
              {4022, "group_id:s credential:s?", "social", AnswerKind::kStatus, 0},
              {4023, "group_id:s credential:s?", "social", AnswerKind::kStatus, 0},
              {4024, "group_id:s credential:s", "social", AnswerKind::kStatus, 0},
              {4025, "group_id:s limit:u?=0 offset:u?=0 owners:b?=false", "social",
               AnswerKind::kList, 6},
              {4026,
               "name:s description:s category:s start_date:s end_date:s group_id:s?= "
               "tournament:s",
               "social_event", AnswerKind::kList, 11},
              {4027,
               "name:s description:s category:s start_date:s end_date:s event_id:s "
               "group_id:s?= tournament:s?=",
               "social_event", AnswerKind::kList, 11},
              {4028, "event_id:s", "social", AnswerKind::kStatus, 0},
              {4029, "eventId:s", "social", AnswerKind::kList, 11},
              {4030, "event_ids:s", "social", AnswerKind::kList, 11},
              {4031, "category:s limit:u status:s?= keywords:s?= offset:u?=0", "social",
               AnswerKind::kList, 11},
              {4032, "eventId:s event_type:s leaderboard:s delivery:i?=0", "social",
               AnswerKind::kList, 11},
              {4033, "event_id:s gifts:s start_rank:u end_rank:u percentile:s?=", "social",
               AnswerKind::kStatus, 0},
              {4034, "event_id:s start_rank:u", "social", AnswerKind::kStatus, 0},
              {4035, "object_type:i object_id:s text:s language:s", "social", AnswerKind::kStatus,
               0},
              {4036, "object_type:i object_id:s sort_type:s?= language:s?=", "social",
               AnswerKind::kList, 13},
              {4037, "credential:s sort_type:s?= language:s?= connection_type:i?=0", "social",
               AnswerKind::kList, 13},
              {4038, "trophy_id:s", "social_trophies", AnswerKind::kStatus, 0},
              {4039, "credential:s game:s", "social", AnswerKind::kList, 14},
              {4040, "object_id:s activity_id:s object_type:i activity_type:s?=", "social",
               AnswerKind::kStatus, 0},
              {4041, "URL:s", "", AnswerKind::kData, 0},
              {4042, "group_id:s field:s object:s etag:s?=", "social", AnswerKind::kList, 12},
              {4043, "group_id:s field:s etag:s?=", "social", AnswerKind::kText, 0},
              {4044, "group_id:s field:s object:s operation:i", "social_clan", AnswerKind::kList,
               12},
              {4045, "event_id:s participant_id:s", "social", AnswerKind::kStatus, 0},
              {4046, "event_id:s", "social", AnswerKind::kList, 16},
              {4047, "event_id:s participant_id:s", "social", AnswerKind::kList, 16},
              {4048, "connection_type:i game:s?= seconds_since_last_login:u?=0 online:s?=",
               "social", AnswerKind::kNumber, 0},
              {4049, "category:s score:u?=0 limit:u?=0", "social", AnswerKind::kList, 15},
              {4050, "category:s score:u?=0 filter:s?= limit:u?=0", "social", AnswerKind::kList,
               15},
              {4051, "category:s keywords:s offset:u?=0 limit:u?=0", "social", AnswerKind::kList,
               15},
          }) {}

std::shared_ptr<BaseServiceManager> Nimbra_Lumet::MakeManager(const std::string& host,
                                                              const std::string& clientId) {
    return MakeCatalogueManager("lumet", host, clientId);
}

int32_t Nimbra_Lumet::Exchange(int32_t type, bool argumentForm, const Json::Value& args,
                               const Outputs& to) {
    auto* records = static_cast<Records*>(to.output1);
    const int32_t messageType = LumetMessageType(type, argumentForm);
    if (to.request != nullptr && messageType != 0)
        to.request->SetResponseList({});
    int32_t status = Initialize();
    if (status != 0)
        return status;
    std::string body;
    if (!CatalogueExchange(type, args, argumentForm ? nullptr : to.request, &status, &body))
        return 811;
    switch (type) {
        case 4041: {
            const int32_t length = static_cast<int32_t>(body.size());
            if (to.request != nullptr) {
                to.request->SetResponseData(body.data(), &length);
            } else if (status == 0 && to.output1 != nullptr && to.output2 != nullptr) {
                void* copy = std::malloc(body.size() + 1);
                if (copy == nullptr)
                    return -1;
                std::memcpy(copy, body.data(), body.size());
                static_cast<char*>(copy)[body.size()] = '\0';
                *static_cast<void**>(to.output1) = copy;
                *static_cast<int32_t*>(to.output2) = length;
            }
            return status;
        }
        case 4043:
            // The body goes back whatever the status: a refusal's text is
            // the caller's only explanation.
            if (to.request != nullptr)
                to.request->SetResponseString(body);
            else if (to.output1 != nullptr)
                *static_cast<std::string*>(to.output1) = body;
            return status;
        case 4048: {
            int64_t count = -1;
            if (status == 0)
                status = LumetConnectionCount(body, &count);
            if (to.request != nullptr)
                to.request->SetResponseValue(count);
            return status;
        }
        default:
            break;
    }
    if (messageType == 0 || status != 0)
        return status;
    std::vector<ServiceMessage> messages;
    if (argumentForm && SingleRecordInArgumentForm(type)) {
        Json::Value whole;
        if (kqwebtools::ParseJson(body.data(), body.size(), whole) != 0)
            return -12;
        messages.push_back({std::move(whole), messageType});
    } else {
        // A field write's answer is parsed even when empty: an empty
        // answer there is a broken write, not an empty list.
        const bool parseEmpty = type == 4042 || type == 4044;
        status = ServiceText::ParseMessages(body.empty() && !parseEmpty ? nullptr : body.c_str(),
                                            body.size(), messages, messageType);
        if (status != 0)
            return status;
    }
    Records got;
    for (ServiceMessage& message : messages)
        got.push_back(NimbraResponse{std::move(message.value), messageType});
    if (to.request != nullptr)
        to.request->SetResponseList(got);
    else if (records != nullptr)
        records->insert(records->end(), got.begin(), got.end());
    return 0;
}

int32_t Nimbra_Lumet::RunRequest(NimbraRequest& request) {
    const int32_t type = request.GetRequestType();
    if (Columns(type) == nullptr)
        return -1996;
    if (type == 4041)
        return RunUrlRequest(request);
    // An index outside its name table is refused before anything is queued
    // or sent, once the client and the parameters are known good.
    if (ClientReady() && CheckParams(request, type) &&
        !EnumerationsValid(type, RequestArguments(type, ReadParams(request, type), Params(type)))) {
        request.Invalidate();
        request.SetResponseCode(-22);
        return -22;
    }
    return RequestForm(request, type, {}, [&](Nimbra&, const Json::Value& params) {
        return RunChecked(request, type, params);
    });
}

int32_t Nimbra_Lumet::RunChecked(NimbraRequest& request, int32_t type, const Json::Value& params) {
    Json::Value args = RequestArguments(type, params, Params(type));
    if (TakesExtraPairs(type)) {
        std::map<std::string, std::string> extra;
        request.CopyStringMap(extra);
        Json::Value pairs(Json::objectValue);
        for (const auto& [key, value] : extra)
            pairs[key] = value;
        args["attributes"] = ServiceFrame::NonEmptyPairs(pairs);
    }
    std::string token;
    const int32_t status = PrepareAccessToken(request, LumetScope(type, args, false), &token);
    if (status != 0) {
        if (LumetMessageType(type, false) != 0)
            request.SetResponseList({});
        return status;
    }
    args["access_token"] = token;
    if (type == 4051 && args["keywords"].asString().empty())
        return -22;
    return Exchange(type, false, args, {&request, nullptr, nullptr});
}

// The plain download runs on no account: no authorization and no token.
int32_t Nimbra_Lumet::RunUrlRequest(NimbraRequest& request) {
    if (!ClientReady()) {
        request.SetResponseCode(-21);
        return -21;
    }
    if (!CheckParams(request, 4041))
        return request.GetResponseCode();
    if (request.IsAsync())
        return QueueRequest(request, 4041);
    int32_t status = Initialize();
    if (status != 0)
        return status;
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client) {
        request.SetResponseCode(811);
        return 811;
    }
    Json::Value args(Json::objectValue);
    args["url"] = request["URL"];
    status = Exchange(4041, false, args, {&request, nullptr, nullptr});
    request.SetResponseCode(status);
    return status;
}

bool Nimbra_Lumet::RunQueued(NimbraAsyncRequest& call, int32_t* status) {
    const int32_t type = call.requestType;
    if (!HasArgumentForm(type))
        return false;
    const Json::Value args = QueuedArguments(type, call.params);
    if (!EnumerationsValid(type, args)) {
        *status = -22;
        return true;
    }
    Json::Value sent = args;
    if (type != 4041) {
        const int32_t accountType =
            static_cast<int32_t>(QueuedNumber(call.params, "accountType", 20).asInt64());
        std::string token;
        *status = AuthorizedToken(accountType, LumetScope(type, args, true), &token);
        if (*status != 0)
            return true;
        sent["access_token"] = token;
    }
    *status = Exchange(type, true, sent, {nullptr, call.output1, call.output2});
    return true;
}

int32_t Nimbra_Lumet::ArgumentForm(int32_t type, int32_t accountType, Json::Value params,
                                   void* output1, bool async, NimbraArgumentCallback callback,
                                   void* userData, void* output2) {
    std::shared_ptr<Nimbra> client;
    int32_t status = OpenArgumentForm({}, {}, &accountType, &client);
    if (status != 0)
        return status;
    params["accountType"] = accountType;
    if (!EnumerationsValid(type, QueuedArguments(type, params)))
        return -22;
    if (async)
        return QueueCall(type, params, std::move(callback), userData, output1, output2);
    return RunArgumentForm({}, [&] {
        NimbraAsyncRequest call(type, {}, nullptr);
        call.params = params;
        call.output1 = output1;
        call.output2 = output2;
        int32_t result = 0;
        RunQueued(call, &result);
        return result;
    });
}
