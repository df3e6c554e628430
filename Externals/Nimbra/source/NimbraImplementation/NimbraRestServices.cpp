// The catalogue rows of the slots without an interface of their own, run
// through the service frame.
#include <cstdlib>

#include <kqwebtools/json.h>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraLog.h"
#include "Nimbra/NimbraServiceFrame.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"
#include "Nimbra/ThreadManager.h"
#include "platform/settings.h"

namespace {

// The dispatch table's argument keys under the catalogue's argument names,
// where they differ: "name=key" a rename, "name=@me(key)" the value or "me"
// when it is empty, "name=@cred(typeKey,userKey)" the credential text "type:user"
// or "me" without a user, "name=@json(key)" a JSON value's compact text,
// "feed_path=@feed(year,month,day)" the feed's date path.
const struct {
    int32_t type;
    const char* names;
} kArgumentNames[] = {
    {1001, "credential=@cred(forCredentials,forUsername)"},
    {1002, "access_token=vardoToken credential=@me(forCredential)"},
    {1003, "credential=@cred(forCredentials,forUsername)"},
    {1005, "credential=@cred(forCredentials,forUsername) etag=Etag"},
    {1006, "credential=@cred(forCredentials,forUsername) etag=Etag"},
    {1007, "credential=@me(forCredential) object=@json(profile)"},
    {1008, "credential=@me(forCredential)"},
    {1011, "matcher=matcherName"},
    {1012, "matcher=matcherName"},
    {1013, "matcher=matcherName"},
    {1501, "feed_path=@feed(year,month,day) qpn=game_qpn"},
    {2001, "name=leaderboard_name ascending=isAscendent"},
    {2002, "name=leaderboard_name ascending=isAscendent"},
    {2003, "name=leaderboard_name ascending=isAscendent"},
    {2004, "name=leaderboard_name"},
    {2005, "name=leaderboard_name ascending=isAscendent"},
    {2006,
     "name=leaderboard_name ascending=isAscendent credential=for_credential "
     "replace_score_if=replaceScoreIf"},
    {2007, "name=leaderboard_name ascending=isAscendent replace_score_if=replaceScoreIf"},
    {3503,
     "username=receiver_username credential_type=receiver_credential_type alert=alert_mabrel"},
    {3505, "transport=forTransport delete=deleteAfterRetrieval"},
    {3506, "transport=forTransport message_id=msgid"},
    {3507, "transport=forTransport message_id=msgid"},
    {3508, "transport=forTransport"},
    {3509, "list=listName"},
    {3511, "transport=forTransport"},
    {4006, "connection=connection_type game=game_name"},
    {4013, "name=username language=lang"},
    {4015, "status_line=statusLine"},
    {4016,
     "type=group_type name=group_name category=group_category "
     "description=group_description"},
    {4017, "name=group_name category=group_category description=group_description"},
    {4020, "category=group_category"},
    {4026,
     "name=event_name description=event_description category=event_category "
     "start_date=startDate end_date=endDate tournament=tournamentObj"},
    {4027,
     "event_id=eventId name=event_name description=event_description "
     "category=event_category start_date=startDate end_date=endDate "
     "tournament=tournamentObj"},
    {4028, "event_id=eventId"},
    {4029, "event_id=eventId"},
    {4031, "category=event_category"},
    {4032, "event_id=eventId type=event_type delivery=deliveryType"},
    {4033, "event_id=eventId gifts=gift"},
    {4034, "event_id=eventId"},
    {4041, "url=URL"},
    {4042, "field=group_field_name object=group_field_value"},
    {4043, "field=group_field_name"},
    {4044, "group_id=groupID operation=type"},
    {4046, "event_id=eventId"},
    {4047, "event_id=eventId participant_id=participantId"},
    {4501, "asset=asset_name first=fromOffset last=toOffset"},
    {4503, "asset=asset_name override=_override"},
    {4504, "asset=asset_name"},
    {4505, "asset=asset_name"},
    {4506, "length=coupon_length num=number_of_coupons uses=coupon_uses"},
    {4507, "coupon=coupon_code"},
    {4508, "asset=asset_name"},
    {4509, "asset=asset_name"},
    {5001, "raffle=raffleName"},
    {5002, "raffle=raffleName"},
    {5003, "raffle=raffleName mine=onlyForMe"},
    {5004, "raffle=raffleName rule=ruleName"},
    {5005, "raffle=raffleName"},
    {5006, "raffle=raffleName"},
    {5502, "name=username http_room=isHttpRoom"},
    {6002, "conference=conferenceID"},
    {7501, "callback=callbackObject"},
    {7504, "callback=json_callback"},
};

std::string TextOf(const Json::Value& args, const std::string& key) {
    const Json::Value& value = args[key];
    return value.isString() ? value.asString() : std::string();
}

// Inside the parentheses of "@kind(a,b,...)".
std::vector<std::string> Operands(const std::string& entry) {
    std::vector<std::string> operands;
    const size_t open = entry.find('(');
    const size_t close = entry.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return operands;
    SplitText(entry.substr(open + 1, close - open - 1), ',', operands);
    return operands;
}

}  // namespace

Json::Value Nimbra_Rest::CatalogueArguments(int32_t type, const Json::Value& tableArgs) {
    Json::Value args = tableArgs.isObject() ? tableArgs : Json::Value(Json::objectValue);
    for (const auto& row : kArgumentNames) {
        if (row.type != type)
            continue;
        std::vector<std::string> entries;
        SplitText(row.names, ' ', entries);
        for (const std::string& entry : entries) {
            const size_t eq = entry.find('=');
            if (entry.empty() || eq == std::string::npos)
                continue;
            const std::string name = entry.substr(0, eq);
            const std::string from = entry.substr(eq + 1);
            const std::vector<std::string> operands = Operands(from);
            if (from.rfind("@me(", 0) == 0 && operands.size() == 1) {
                const std::string value = TextOf(args, operands[0]);
                args[name] = value.empty() ? "me" : value;
            } else if (from.rfind("@cred(", 0) == 0 && operands.size() == 2) {
                const std::string user = TextOf(args, operands[1]);
                const Json::Value& kind = args[operands[0]];
                args[name] =
                    user.empty()
                        ? std::string("me")
                        : CredentialTypeToString(kind.isInt() ? kind.asInt() : 20) + ":" + user;
            } else if (from.rfind("@json(", 0) == 0 && operands.size() == 1) {
                if (args.isMember(operands[0]))
                    args[name] = kqwebtools::JsonText(args[operands[0]]);
            } else if (from.rfind("@feed(", 0) == 0 && operands.size() == 3) {
                std::string path;
                for (const std::string& part : operands) {
                    const std::string piece = TextOf(args, part);
                    if (piece.empty())
                        break;
                    path += (path.empty() ? "" : "/") + piece;
                }
                args[name] = path;
            } else if (args.isMember(from) && !args.isMember(name)) {
                args[name] = args[from];
            }
        }
    }
    return args;
}

namespace {

// The data centres' catalogue rows are never located: their host is a
// setting. The raffles' rows are the raffles interface's service.
const ServiceDescription kQuemboCatalogueService = {
    17, "quembo", "Quembo", nullptr, "NimbraImplementation/Nimbra_Quembo", 9000, 3005};

const ServiceDescription& DescriptionOfSlot(int32_t slot) {
    return slot == 8 ? kDovrelService : kQuemboCatalogueService;
}

// The catalogue's service key of the slot's rows.
const char* CatalogueKeyOfSlot(int32_t slot) {
    return slot == 8 ? "dovrel" : "quembo";
}

int32_t AccountTypeOf(const Json::Value& args) {
    const Json::Value& type = args.isObject() ? args["accountType"] : Json::Value::nullSingleton();
    return type.isInt() ? type.asInt() : 20;
}

bool SendsToken(const RestCallRow& row) {
    const std::string params = row.params;
    return params.rfind("access_token", 0) == 0;
}

}  // namespace

Nimbra_Rest::Nimbra_Rest(std::weak_ptr<Nimbra> client, int32_t slot)
    : ServiceFrame(std::move(client), DescriptionOfSlot(slot), {}) {}

std::shared_ptr<BaseServiceManager> Nimbra_Rest::MakeManager(const std::string& host,
                                                             const std::string& clientId) {
    return MakeCatalogueManager(CatalogueKeyOfSlot(slot_), host, clientId);
}

int32_t Nimbra_Rest::LocateHost(Nimbra& client, std::string* host) {
    if (slot_ == 8)
        return ServiceFrame::LocateHost(client, host);
    *host = platform::GetSetting("online.dataCenterHost", "");
    return host->empty() ? -303 : 0;
}

int32_t Nimbra_Rest::Check(int32_t type, int32_t accountType, std::shared_ptr<Nimbra>* client) {
    const RestCallRow* row = RestCatalogue::Find(type);
    const int32_t status = OpenArgumentForm({}, {}, nullptr, client);
    if (status != 0)
        return status;
    if (row == nullptr || ServiceGroupOfType(type) != slot_ ||
        std::string(row->service) != CatalogueKeyOfSlot(slot_))
        return -1996;
    return (*client)->CheckAccountType(accountType);
}

int32_t Nimbra_Rest::RunSynchronously(int32_t type, const Json::Value& args, NimbraRequest* request,
                                      RestOutcome* out) {
    const int32_t accountType = AccountTypeOf(args);
    std::shared_ptr<Nimbra> client;
    int32_t status = Check(type, accountType, &client);
    if (status != 0)
        return status;
    status = Initialize();
    if (status != 0)
        return status;
    auto manager = std::dynamic_pointer_cast<CatalogueServiceManager>(Manager());
    if (!manager)
        return 811;
    Json::Value callArgs = args.isObject() ? args : Json::Value(Json::objectValue);
    const RestCallRow& row = *RestCatalogue::Find(type);
    const Json::Value& given = callArgs["access_token"];
    if (SendsToken(row) && !(given.isString() && !given.asString().empty())) {
        status = Authorize(accountType, Service().key);
        std::string token;
        if (status == 0)
            status = client->GetAccessToken(accountType, &token);
        if (status != 0)
            return status;
        callArgs["access_token"] = token;
    }
    return manager->Call(type, callArgs, request, out);
}

int32_t Nimbra_Rest::RunRequest(NimbraRequest& request) {
    const int32_t type = request.GetRequestType();
    const Json::Value params = request.GetParamsCopy();
    std::shared_ptr<Nimbra> client;
    int32_t status = Check(type, AccountTypeOf(params), &client);
    if (status != 0) {
        request.SetResponseCode(status);
        return status;
    }
    if (request.IsAsync())
        return ThreadManager::GetInstance()->AddRequest(new NimbraRequest(request));
    RestOutcome out;
    status = RunSynchronously(type, CatalogueArguments(type, params), &request, &out);
    if (out.data != nullptr) {
        request.SetResponseString(std::string(static_cast<const char*>(out.data), out.size));
        std::free(out.data);
    } else {
        request.SetResponseString(out.text);
    }
    request.SetResponseCode(status);
    return status;
}

int32_t Nimbra_Rest::Call(int32_t type, const Json::Value& args, RestOutcome* out, bool async,
                          NimbraArgumentCallback callback, void* userData) {
    std::shared_ptr<Nimbra> client;
    const int32_t status = Check(type, AccountTypeOf(args), &client);
    if (status != 0)
        return status;
    if (async)
        return QueueCall(type, args.isObject() ? args : Json::Value(Json::objectValue),
                         std::move(callback), userData, out);
    return RunSynchronously(type, args, nullptr, out);
}
