// The messaging interface on the service frame: its request forms, its
// argument forms and their queued records, and the inbox's data-centre
// messages.
#include "Nimbra/NimbraFerrin.h"

#include <json/json.h>

#include <cstdlib>
#include <sstream>

#include "Nimbra/Nimbra.h"
#include "Nimbra/ServiceManagers/RestCatalogue.h"

const ServiceDescription kFerrinService = {
    2, "message", "Ferrin", nullptr, "NimbraImplementation/Nimbra_Ferrin", 3500, 3008};

namespace {

// The message type each list operation's records carry.
int32_t ListKindOf(int32_t type) {
    switch (type) {
        case 3505:
        case 3506:
            return 1;
        case 3510:
            return 2;
        case 3511:
            return 3;
        default:
            return 0;
    }
}

// The credentials as the service reads them: the styled writer's text.
std::string CredentialsText(const Json::Value& value) {
    std::ostringstream out;
    Json::StyledStreamWriter("\t").write(out, value);
    return out.str();
}

Json::Value FieldsValue(const MessageFields& fields) {
    Json::Value message(Json::objectValue);
    message["from"] = fields.from;
    message["body"] = fields.body;
    message["reply_to"] = fields.replyTo;
    message["attachment"] = fields.attachment;
    message["sound"] = fields.sound;
    message["launch_button"] = fields.launchButton;
    message["template"] = fields.templateName;
    message["template_args"] = fields.templateArgs;
    Json::Value& extra = message["extra"] = Json::Value(Json::objectValue);
    for (const auto& [key, value] : fields.extras)
        extra[key] = value;
    return message;
}

// A payload of the given length up to its first zero byte; none for a
// length of 0 or less.
std::string PayloadText(const char* payload, int32_t length) {
    if (payload == nullptr || length <= 0)
        return std::string();
    return std::string(payload, static_cast<size_t>(length));
}

}  // namespace

Nimbra_Ferrin::Nimbra_Ferrin(std::weak_ptr<Nimbra> client)
    : ServiceFrame(std::move(client), kFerrinService,
                   {
                       {3501, "endpoint:s transport:i", "message", AnswerKind::kStatus, 0},
                       {3502, "transport:i", "message", AnswerKind::kStatus, 0},
                       {3503,
                        "transport:i username:s credential_type:i replace_label:s?= delay:i?=0 "
                        "payload:s?= alert_mabrel:b?=false",
                        "message", AnswerKind::kStatus, 0},
                       {3504, "credentials:a payload:s?=", "message", AnswerKind::kStatus, 0},
                       {3505, "transport:i delete:b?=false", "message", AnswerKind::kList, 1},
                       {3506, "transport:i msgid:s", "message", AnswerKind::kList, 1},
                       {3507, "transport:i msgid:s", "message", AnswerKind::kStatus, 0},
                       {3508, "transport:i msgids:s?=", "message", AnswerKind::kStatus, 0},
                       {3509, "name:s unsubscribe:b", "message", AnswerKind::kStatus, 0},
                       {3510, "", "message", AnswerKind::kList, 2},
                       {3511, "transport:i", "message", AnswerKind::kList, 3},
                   }) {}

std::shared_ptr<BaseServiceManager> Nimbra_Ferrin::MakeManager(const std::string& host,
                                                               const std::string& clientId) {
    return MakeCatalogueManager("ferrin", host, clientId);
}

const char* Nimbra_Ferrin::TransportWord(int32_t transport) {
    static const char* const kWords[] = {"c2dm", "apns", "inbox", "secured",
                                         "wns",  "mpns", "gcm",   "adm"};
    return transport >= 0 && transport < 8 ? kWords[transport] : "";
}

bool Nimbra_Ferrin::MayMoveDataCenter(int32_t transport, const Json::Value& message) {
    if (transport != 3 || !message.isObject())
        return false;
    const Json::Value& from = message["from"];
    return from.isNull() || (from.isString() && from.asString().empty());
}

std::vector<std::string> Nimbra_Ferrin::SortInbox(int32_t transport, DataCenterSelection& selection,
                                                  std::vector<NimbraResponse>* messages) {
    std::vector<std::string> consumedIds;
    std::vector<NimbraResponse> kept;
    for (NimbraResponse& message : *messages) {
        if (!MayMoveDataCenter(transport, message.value) ||
            selection.HandleMessage(message.value) != 1) {
            kept.push_back(std::move(message));
            continue;
        }
        const Json::Value& id = message.value["id"];
        if (id.isString())
            consumedIds.push_back(id.asString());
    }
    *messages = std::move(kept);
    return consumedIds;
}

int32_t Nimbra_Ferrin::Token(int32_t accountType, std::string* token) {
    return AuthorizedToken(accountType, "message", token);
}

int32_t Nimbra_Ferrin::Exchange(int32_t type, Json::Value args, NimbraRequest* request,
                                std::vector<NimbraResponse>* list, int32_t* parseStatus) {
    // Every operation but the list of subscriptions names a transport; one
    // outside the table has no path and is refused before anything is sent.
    if (type != 3504 && type != 3509 && type != 3510 &&
        *TransportWord(args["transport"].isInt() ? args["transport"].asInt() : -1) == '\0')
        return -22;
    int32_t status = Initialize();
    if (status != 0)
        return status;
    std::string body;
    if (!CatalogueExchange(type, args, request, &status, &body))
        return 811;
    const int32_t kind = ListKindOf(type);
    if (kind == 0 || list == nullptr)
        return status;
    if (status == 0) {
        std::vector<ServiceMessage> messages;
        const int32_t parsed = ServiceText::ParseMessages(body.data(), body.size(), messages, kind);
        for (ServiceMessage& message : messages)
            list->push_back(NimbraResponse{std::move(message.value), kind});
        if (parseStatus != nullptr)
            *parseStatus = parsed;
    }
    return status;
}

int32_t Nimbra_Ferrin::RunRequest(NimbraRequest& request) {
    const int32_t type = request.GetRequestType();
    if (Columns(type) == nullptr)
        return -1996;
    return RequestForm(request, type, {}, [&](Nimbra& client, const Json::Value& params) {
        std::string token;
        int32_t status = PrepareAccessToken(request, "message", &token);
        if (status != 0)
            return status;
        Json::Value args = params;
        args["access_token"] = token;
        switch (type) {
            case 3503:
                args["alert"] = params["alert_mabrel"].asBool();
                break;
            case 3504:
                args["credentials"] = CredentialsText(params["credentials"]);
                break;
            case 3506:
            case 3507:
                args["message_id"] = params["msgid"];
                break;
            case 3509:
                args["list"] = params["name"];
                break;
            default:
                break;
        }
        std::vector<NimbraResponse> list;
        int32_t parsed = 0;
        status = Exchange(type, args, &request, &list, &parsed);
        if (ListKindOf(type) == 0)
            return status;
        if (status != 0) {
            request.SetResponseList({});
            return status;
        }
        // A list that did not parse fails the request rather than passing
        // for an empty inbox.
        status = parsed;
        if (type == 3505) {
            const int32_t transport = params["transport"].asInt();
            const bool deleted = params["delete"].asBool();
            for (const std::string& id : SortInbox(transport, client.DataCenters(), &list)) {
                if (deleted)
                    break;
                Json::Value remove(Json::objectValue);
                remove["access_token"] = token;
                remove["transport"] = transport;
                remove["message_id"] = id;
                status = Exchange(3507, remove, nullptr, nullptr, nullptr);
            }
        }
        request.SetResponseList(list);
        return status;
    });
}

bool Nimbra_Ferrin::RunQueued(NimbraAsyncRequest& call, int32_t* status) {
    const int32_t type = call.requestType;
    if (type < 3501 || type > 3511)
        return false;
    Json::Value args = Nimbra_Rest::CatalogueArguments(type, call.params);
    const int32_t accountType = args["accountType"].isInt() ? args["accountType"].asInt() : 20;
    if (type == 3503)
        args["alert"] =
            args["alert_mabrel"].isString() && args["alert_mabrel"].asString() == "True";
    if (type == 3504)
        args["credentials"] = CredentialsText(call.params["credentials"]);
    if ((type == 3503 || type == 3504) && call.output2 != nullptr)
        args["message"] = FieldsValue(*static_cast<const MessageFields*>(call.output2));
    std::string token;
    *status = Token(accountType, &token);
    if (*status != 0)
        return true;
    args["access_token"] = token;
    *status = Exchange(type, args, nullptr, static_cast<std::vector<NimbraResponse>*>(call.output1),
                       nullptr);
    return true;
}

int32_t Nimbra_Ferrin::ArgumentForm(int32_t type, int32_t accountType, const Json::Value& args,
                                    std::initializer_list<const std::string*> nonEmpty,
                                    std::vector<NimbraResponse>* list, const MessageFields* fields,
                                    bool async, NimbraArgumentCallback callback, void* userData) {
    std::shared_ptr<Nimbra> client;
    int32_t status = OpenArgumentForm({}, nonEmpty, &accountType, &client);
    if (status != 0)
        return status;
    Json::Value params = args;
    params["accountType"] = accountType;
    if (async)
        return QueueCall(type, params, std::move(callback), userData, list,
                         const_cast<MessageFields*>(fields));
    return RunArgumentForm({}, [&] {
        NimbraAsyncRequest call(type, {}, nullptr);
        call.params = params;
        call.output1 = list;
        call.output2 = const_cast<MessageFields*>(fields);
        int32_t result = 0;
        RunQueued(call, &result);
        return result;
    });
}

int32_t Nimbra_Ferrin::RegisterEndpoint(int32_t accountType, const std::string& endpoint,
                                        int32_t transport, bool async,
                                        NimbraArgumentCallback callback, void* userData) {
    Json::Value args(Json::objectValue);
    args["endpoint"] = endpoint;
    args["transport"] = transport;
    return ArgumentForm(3501, accountType, args, {&endpoint}, nullptr, nullptr, async,
                        std::move(callback), userData);
}

int32_t Nimbra_Ferrin::SendMessageToUser(int32_t accountType, int32_t transport,
                                         const std::string& receiverUserName,
                                         int32_t receiverCredentialType,
                                         const std::string& replaceLabel, int32_t delay,
                                         const MessageFields* fields, const char* payload,
                                         int32_t payloadLength, bool alert, bool async,
                                         NimbraArgumentCallback callback, void* userData) {
    Json::Value args(Json::objectValue);
    args["transport"] = transport;
    args["receiver_username"] = receiverUserName;
    args["receiver_credential_type"] = receiverCredentialType;
    args["replace_label"] = replaceLabel;
    args["delay"] = delay;
    args["payload"] = PayloadText(payload, payloadLength);
    if (alert)
        args["alert_mabrel"] = "True";
    return ArgumentForm(3503, accountType, args, {&receiverUserName}, nullptr, fields, async,
                        std::move(callback), userData);
}

int32_t Nimbra_Ferrin::SendMessageToUsers(int32_t accountType, const Json::Value& credentials,
                                          const MessageFields* fields, const char* payload,
                                          int32_t payloadLength, bool async,
                                          NimbraArgumentCallback callback, void* userData) {
    if (!Nimbra::IsInitialized())
        return -21;
    if (!credentials.isArray())
        return -22;
    Json::Value args(Json::objectValue);
    args["credentials"] = credentials;
    args["payload"] = PayloadText(payload, payloadLength);
    return ArgumentForm(3504, accountType, args, {}, nullptr, fields, async, std::move(callback),
                        userData);
}

int32_t Nimbra_Ferrin::RetrieveMessages(int32_t accountType, int32_t transport,
                                        std::vector<NimbraResponse>* messages,
                                        bool deleteAfterRetrieval, bool async,
                                        NimbraArgumentCallback callback, void* userData) {
    Json::Value args(Json::objectValue);
    args["forTransport"] = transport;
    args["deleteAfterRetrieval"] = deleteAfterRetrieval;
    return ArgumentForm(3505, accountType, args, {}, messages, nullptr, async, std::move(callback),
                        userData);
}

int32_t Nimbra_Ferrin::DeleteMessage(int32_t accountType, int32_t transport,
                                     const std::string& messageId, bool async,
                                     NimbraArgumentCallback callback, void* userData) {
    Json::Value args(Json::objectValue);
    args["forTransport"] = transport;
    args["msgid"] = messageId;
    return ArgumentForm(3507, accountType, args, {&messageId}, nullptr, nullptr, async,
                        std::move(callback), userData);
}

int32_t Nimbra_Ferrin::UnregisterDevices(int32_t accountType, int32_t transport, bool async,
                                         NimbraArgumentCallback callback, void* userData) {
    Json::Value args(Json::objectValue);
    args["transport"] = transport;
    return ArgumentForm(3502, accountType, args, {}, nullptr, nullptr, async, std::move(callback),
                        userData);
}

int32_t Nimbra_Ferrin::RetrieveMessage(int32_t accountType, int32_t transport,
                                       const std::string& messageId,
                                       std::vector<NimbraResponse>* messages,
                                       bool deleteAfterRetrieval, bool async,
                                       NimbraArgumentCallback callback, void* userData) {
    Json::Value args(Json::objectValue);
    args["forTransport"] = transport;
    args["msgid"] = messageId;
    args["deleteAfterRetrieval"] = deleteAfterRetrieval;
    return ArgumentForm(3506, accountType, args, {&messageId}, messages, nullptr, async,
                        std::move(callback), userData);
}

int32_t Nimbra_Ferrin::DeleteMessages(int32_t accountType, int32_t transport,
                                      const std::string& messageIds, bool async,
                                      NimbraArgumentCallback callback, void* userData) {
    Json::Value args(Json::objectValue);
    args["forTransport"] = transport;
    args["msgids"] = messageIds;
    return ArgumentForm(3508, accountType, args, {}, nullptr, nullptr, async, std::move(callback),
                        userData);
}

int32_t Nimbra_Ferrin::UpdateListSubscription(int32_t accountType, const std::string& listName,
                                              bool unsubscribe, bool async,
                                              NimbraArgumentCallback callback, void* userData) {
    Json::Value args(Json::objectValue);
    args["listName"] = listName;
    args["unsubscribe"] = unsubscribe;
    return ArgumentForm(3509, accountType, args, {&listName}, nullptr, nullptr, async,
                        std::move(callback), userData);
}

int32_t Nimbra_Ferrin::SubscribeToList(int32_t accountType, const std::string& listName, bool async,
                                       NimbraArgumentCallback callback, void* userData) {
    return UpdateListSubscription(accountType, listName, false, async, std::move(callback),
                                  userData);
}

int32_t Nimbra_Ferrin::UnsubscribeFromList(int32_t accountType, const std::string& listName,
                                           bool async, NimbraArgumentCallback callback,
                                           void* userData) {
    return UpdateListSubscription(accountType, listName, true, async, std::move(callback),
                                  userData);
}

int32_t Nimbra_Ferrin::ShowSubscriptions(int32_t accountType, std::vector<NimbraResponse>* lists,
                                         bool async, NimbraArgumentCallback callback,
                                         void* userData) {
    return ArgumentForm(3510, accountType, Json::Value(Json::objectValue), {}, lists, nullptr,
                        async, std::move(callback), userData);
}

int32_t Nimbra_Ferrin::ListRegisteredDevices(int32_t accountType, int32_t transport,
                                             std::vector<NimbraResponse>* devices, bool async,
                                             NimbraArgumentCallback callback, void* userData) {
    Json::Value args(Json::objectValue);
    args["forTransport"] = transport;
    return ArgumentForm(3511, accountType, args, {}, devices, nullptr, async, std::move(callback),
                        userData);
}
