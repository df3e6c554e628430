// The record of one request a command started: whose it is, which service
// and request, the id the service gave it and, once it arrives, its result.
// A command keeps its records in start order and writes them as a JSON
// array into its final event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/Alloc.h"
#include "kqwebtools/json.h"

namespace iap {

class PendingRequest {
public:
    PendingRequest(uint32_t commandId, const char* ruleName, const char* receiverName,
                   const char* serviceName, const char* requestName, uint32_t requestId);

    bool IsValid() const { return !serviceName.empty() && !requestName.empty() && requestId != 0; }
    bool Matches(uint32_t otherCommandId, const std::string& otherServiceName,
                 uint32_t otherRequestId) const {
        return commandId == otherCommandId && serviceName == otherServiceName &&
               requestId == otherRequestId;
    }
    void SetResult(const char* text) { result = text != nullptr ? text : ""; }
    int32_t write(kqwebtools::JsonWriter& writer) const;

    uint32_t commandId;
    std::string ruleName;
    std::string receiverName;
    std::string serviceName;
    std::string requestName;
    uint32_t requestId;
    std::string result;
};

// A command's records, oldest first.
class PendingRequestList {
public:
    // -10002 for an invalid record, which is then not tracked.
    int32_t Add(const PendingRequest& record);
    // The oldest matching record takes the result; -10002 when none matches.
    int32_t SetResult(uint32_t commandId, const std::string& serviceName, uint32_t requestId,
                      const char* result);
    void Clear() { m_records.clear(); }
    // A JSON array of the records; no records leave the writer's value null.
    int32_t write(kqwebtools::JsonWriter& writer) const;
    // The array's text: compact JSON and "\n" ("null\n" without records).
    std::string ToJson() const;
    size_t size() const { return m_records.size(); }
    const PendingRequest& operator[](size_t index) const { return m_records[index]; }

private:
    std::vector<PendingRequest, Allocator<PendingRequest>> m_records;
};

}  // namespace iap
