/*
 * Turns server answers, already parsed or still as text, into the JSON values the game reads. The
 * two list builders read members through FedMember, which gives the empty text for a missing or
 * unsuitable one, so a malformed record still yields an entry. Nothing here keeps state between
 * calls.
 */
#include "fed_reply.h"

#include "online_json.h"

std::string FedText(const Json::Value& value) {
    switch (value.type()) {
        case Json::stringValue:
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
        case Json::booleanValue:
            return value.asString();
        default:
            return std::string();
    }
}

std::string FedMember(const Json::Value& object, const char* key) {
    if (!object.isObject())
        return std::string();
    return FedText(object[key]);
}

Json::Value BuildMessageList(const std::vector<Json::Value>& messages) {
    Json::Value list(Json::objectValue);
    for (const Json::Value& message : messages) {
        const std::string giftType = FedMember(message, "gift_type");
        // Type 0 and the message's own "from" stand unless gift_type names one of the two special
        // kinds. Their fixed sender text is also the key below, so of several customer_care
        // messages the last one remains.
        int32_t type = 0;
        std::string sender = FedMember(message, "from");
        if (giftType == "customer_care") {
            type = 2;
            sender = "CustomCare";
        } else if (giftType == "hacker_redeem") {
            type = 3;
            sender = "HackerRedeem";
        }
        Json::Value entry(Json::objectValue);
        entry["MessageTitle"] = "";
        entry["MessageBody"] = FedMember(message, "body");
        entry["MessageId"] = FedMember(message, "id");
        entry["MessageSender"] = "";
        entry["MessageSendTime"] = FedMember(message, "to_deliver_on");
        entry["MessageType"] = type;
        entry["MessageSenderName"] = FedMember(message, "social_name");
        entry["MessageSenderId"] = sender;
        entry["MessageSendTo"] = FedMember(message, "to");
        list[sender] = entry;
    }
    return list;
}

Json::Value BuildFriendRequestList(const std::vector<Json::Value>& requests) {
    Json::Value list(Json::objectValue);
    for (const Json::Value& request : requests) {
        const Json::Value requester =
            request.isObject() ? request["requester"] : Json::Value(Json::nullValue);
        const std::string credential = FedMember(requester, "credential");
        Json::Value entry(Json::objectValue);
        entry["MessageTitle"] = "";
        entry["MessageBody"] = "";
        entry["MessageId"] = FedMember(request, "id");
        entry["MessageSender"] = FedMember(requester, "name");
        entry["MessageSenderId"] = credential;
        entry["MessageSendTime"] = FedMember(request, "creation");
        entry["MessageType"] = 1;
        list[credential] = entry;
    }
    return list;
}

Json::Value BuildFriendPage(const std::vector<std::string>& credentials, int64_t offset,
                            int64_t count) {
    const int64_t size = static_cast<int64_t>(credentials.size());
    if (count <= 0 || offset < 0 || offset >= size)
        return Json::Value(Json::nullValue);
    // offset < size and count > 0, so the end is computed without overflow.
    const int64_t end = count > size - offset ? size : offset + count;
    // jsoncpp sorts an object's members by name, so the slice follows the list's order but the
    // members inside the page do not.
    Json::Value page(Json::objectValue);
    for (int64_t i = offset; i < end; ++i) {
        Json::Value entry(Json::objectValue);
        entry["Credential"] = credentials[static_cast<size_t>(i)];
        page[credentials[static_cast<size_t>(i)]] = entry;
    }
    return page;
}

namespace {

// The shared online reader: it refuses a nesting past its cap before the
// JSON library's own limit, which would throw.
bool ParseCapped(const std::string& text, bool comments, Json::Value* out) {
    return ParseOnlineJson(text, *out, comments, false);
}

}  // namespace

bool IsKickAlert(const std::string& data) {
    Json::Value event;
    if (!ParseCapped(data, false, &event))
        return false;
    // FedMember has to come first: it copes with an event that is no object, while the [] after it
    // is an error in jsoncpp on an array or a scalar.
    return FedMember(event, "type") == "connection" && event["type"].isString();
}

Json::Value ParseCouponAnswer(const std::string& bytes) {
    Json::Value value;
    if (!ParseCapped(bytes, true, &value))
        return Json::Value(Json::nullValue);
    return value;
}
