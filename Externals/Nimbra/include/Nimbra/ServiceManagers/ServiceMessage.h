// What the service interfaces hand the game from an answer: JSON values, each
// with the kind its call gives, and the helpers that build request texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/json.h>

struct ServiceMessage {
    Json::Value value;
    int32_t kind = 0;
};

namespace ServiceText {

// Appends one message per element of an array (none for null), else one for
// the whole root. 0, -22 without data, -12 for text that is not JSON.
int32_t ParseMessages(const void* data, uint64_t size, std::vector<ServiceMessage>& messages,
                      int32_t kind);
// Appends name and the URL-encoded value when both are not empty.
void AppendParam(std::string& text, const std::string& name, const std::string& value);
// Appends name and digits for a value above 0, or 0 with force; never below 0.
void AppendIntParam(std::string& text, const std::string& name, int32_t value, bool force);
void AppendUIntParam(std::string& text, const std::string& name, uint32_t value, bool force);

}  // namespace ServiceText
