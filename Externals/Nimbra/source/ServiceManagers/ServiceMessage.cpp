// Answer parsing and request-text helpers of the REST managers.
#include "Nimbra/ServiceManagers/ServiceMessage.h"

#include <kqwebtools/codec.h>
#include <kqwebtools/json.h>
#include <kqwebtools/mask.h>

#include <utility>

#include "Nimbra/NimbraLog.h"

namespace ServiceText {

int32_t ParseMessages(const void* data, uint64_t size, std::vector<ServiceMessage>& messages,
                      int32_t kind) {
    if (data == nullptr) {
        return -22;
    }
    Json::Value root;
    if (kqwebtools::ParseJson(static_cast<const char*>(data), static_cast<size_t>(size), root) !=
        0) {
        return -12;
    }
    const size_t first = messages.size();
    // The parsed tree is moved into the messages, not copied: a large
    // answer is some hundred thousand values.
    if (root.isArray() || root.isNull()) {
        for (Json::Value& element : root) {
            messages.push_back({std::move(element), kind});
        }
    } else {
        messages.push_back({std::move(root), kind});
    }
    if (NimbraLog::GetLevel() >= 5) {
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "\t";
        // A message's start tells what it is; a long one (a catalogue of
        // thousands of entries) would fill the log with a line an entry.
        constexpr size_t kShownBytes = 2048;
        for (size_t i = first; i < messages.size(); ++i) {
            std::string text =
                kqwebtools::MaskSecrets(Json::writeString(writer, messages[i].value));
            const size_t all = text.size();
            if (all > kShownBytes) {
                text.resize(kShownBytes);
                text += "... <" + std::to_string(all) + " bytes in all>";
            }
            NimbraLog(5, "Message is %s \n", text.c_str());
        }
    }
    return 0;
}

void AppendParam(std::string& text, const std::string& name, const std::string& value) {
    if (name.empty() || value.empty()) {
        return;
    }
    text += name;
    text += kqwebtools::UrlEncode(value);
}

void AppendIntParam(std::string& text, const std::string& name, int32_t value, bool force) {
    if (name.empty() || value < 0 || (value == 0 && !force)) {
        return;
    }
    text += name;
    text += std::to_string(value);
}

void AppendUIntParam(std::string& text, const std::string& name, uint32_t value, bool force) {
    if (name.empty() || (value == 0 && !force)) {
        return;
    }
    text += name;
    text += std::to_string(value);
}

}  // namespace ServiceText
