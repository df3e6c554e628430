#include "controller/iap_pending_request.h"

namespace iap {

namespace {

std::string TextOf(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

PendingRequest::PendingRequest(uint32_t commandId, const char* ruleName, const char* receiverName,
                               const char* serviceName, const char* requestName, uint32_t requestId)
    : commandId(commandId),
      ruleName(TextOf(ruleName)),
      receiverName(TextOf(receiverName)),
      serviceName(TextOf(serviceName)),
      requestName(TextOf(requestName)),
      requestId(requestId) {}

int32_t PendingRequest::write(kqwebtools::JsonWriter& writer) const {
    // The writer keeps an object's members in name order whatever order
    // they are written in.
    writer.WriteMember("commandId", commandId);
    writer.WriteMember("ruleName", ruleName);
    writer.WriteMember("receiverName", receiverName);
    writer.WriteMember("serviceName", serviceName);
    writer.WriteMember("requestName", requestName);
    writer.WriteMember("requestId", requestId);
    writer.WriteMember("result", result);
    return 0;
}

int32_t PendingRequestList::Add(const PendingRequest& record) {
    if (!record.IsValid())
        return -10002;
    m_records.push_back(record);
    return 0;
}

int32_t PendingRequestList::SetResult(uint32_t commandId, const std::string& serviceName,
                                      uint32_t requestId, const char* result) {
    for (PendingRequest& record : m_records) {
        if (record.Matches(commandId, serviceName, requestId)) {
            record.SetResult(result);
            return 0;
        }
    }
    return -10002;
}

int32_t PendingRequestList::write(kqwebtools::JsonWriter& writer) const {
    Json::Value& value = *writer.GetCurrent();
    value = Json::Value();
    for (const PendingRequest& record : m_records) {
        if (!value.isNull() && !value.isArray())
            value = Json::Value(Json::arrayValue);
        kqwebtools::JsonWriter fresh;
        record.write(fresh);
        value.append(*fresh.GetCurrent());
    }
    return 0;
}

std::string PendingRequestList::ToJson() const {
    kqwebtools::JsonWriter writer;
    write(writer);
    return writer.ToString();
}

}  // namespace iap
