/*
 * Turns results into JSON text and back, and makes, copies and destroys the events that carry such
 * texts. ToJson and FromJson wrap the virtual write and read, so a subclass that overrides those
 * gets its own keys into the text without touching the wrappers. The Clone methods build through
 * CreateEvent and EventPtr frees through DeleteEvent, which keeps both ends of an event's life on
 * the store allocator.
 */
#include "service/common/iap_request.h"

#include <cstring>
#include <new>

#include "internal/Alloc.h"

namespace iap {

namespace {

constexpr const char* kResultFormat = "Result parse failed [{}] on : {}\n";

}  // namespace

int32_t Result::read(const kqwebtools::JsonReader& reader) {
    // Stops at the first key that fails. If `iap_error` holds 5 and `iap_error_string` cannot be
    // read, `m_errorCode` is already 5 when the failure code is returned.
    if (const int32_t code =
            reader >> kqwebtools::JsonReader::ByName<int32_t>{"iap_error", m_errorCode};
        code != kqwebtools::kResultOk) {
        ReportParseFailure(kResultFormat, code,
                           "reader >> kqwebtools::JsonReader::ByName(\"iap_error\", m_errorCode)",
                           __FILE__, __LINE__);
        return code;
    }
    if (const int32_t code = ReadMember(reader, "iap_error_string", m_errorString);
        code != kqwebtools::kResultOk) {
        ReportParseFailure(
            kResultFormat, code,
            "reader >> kqwebtools::JsonReader::ByName(\"iap_error_string\", m_errorString)",
            __FILE__, __LINE__);
        return code;
    }
    return kqwebtools::kResultOk;
}

int32_t Result::write(kqwebtools::JsonWriter& writer) const {
    if (const int32_t code = writer.WriteMember("iap_error", m_errorCode);
        code != kqwebtools::kResultOk) {
        ReportParseFailure(kResultFormat, code,
                           "writer << kqwebtools::JsonWriter::ByName(\"iap_error\", m_errorCode)",
                           __FILE__, __LINE__);
        return code;
    }
    if (const int32_t code = WriteMember(writer, "iap_error_string", m_errorString);
        code != kqwebtools::kResultOk) {
        ReportParseFailure(
            kResultFormat, code,
            "writer << kqwebtools::JsonWriter::ByName(\"iap_error_string\", m_errorString)",
            __FILE__, __LINE__);
        return code;
    }
    return kqwebtools::kResultOk;
}

std::string Result::ToJson() const {
    kqwebtools::JsonWriter writer;
    // A failed write is reported inside write; the text then holds what was written before it.
    write(writer);
    return writer.ToString();
}

int32_t Result::FromJson(const char* text) {
    if (text == nullptr)
        return kqwebtools::kResultWrongState;
    kqwebtools::JsonReader reader;
    // A failed parse may leave a partial value behind: it counts as none.
    if (reader.Parse(text) != kqwebtools::kResultOk || !reader.IsValid())
        return kqwebtools::kResultWrongState;
    return read(reader);
}

Event* ResultEvent::Clone() const {
    // Passing this class's own kType makes CreateEvent build exactly this class, which is what
    // makes the static_cast valid. A field added to the class must be copied below as well, or
    // clones lose it; the other two Clone methods work the same way.
    auto* copy = static_cast<ResultEvent*>(CreateEvent(kType));
    if (copy != nullptr) {
        copy->m_requestId = m_requestId;
        copy->m_commandId = m_commandId;
        copy->m_result = m_result;
        copy->m_data = m_data;
        copy->m_serviceName = m_serviceName;
    }
    return copy;
}

Event* CommandEvent::Clone() const {
    auto* copy = static_cast<CommandEvent*>(CreateEvent(kType));
    if (copy != nullptr) {
        copy->m_ruleSetName = m_ruleSetName;
        copy->m_ruleName = m_ruleName;
        copy->m_data = m_data;
        copy->m_receiverName = m_receiverName;
    }
    return copy;
}

Event* CommandResultEvent::Clone() const {
    auto* copy = static_cast<CommandResultEvent*>(CreateEvent(kType));
    if (copy != nullptr) {
        copy->m_commandId = m_commandId;
        copy->m_receiverName = m_receiverName;
        copy->m_result = m_result;
        copy->m_data = m_data;
        copy->m_requests = m_requests;
    }
    return copy;
}

// Names are compared by their whole text, so "command" does not match "command_result". The caller
// owns the new event and gives it back through DeleteEvent or an EventPtr.
Event* CreateEvent(const char* type) {
    if (type == nullptr)
        return nullptr;
    if (std::strcmp(type, ResultEvent::kType) == 0)
        return New<ResultEvent>();
    if (std::strcmp(type, CommandEvent::kType) == 0)
        return New<CommandEvent>();
    if (std::strcmp(type, CommandResultEvent::kType) == 0)
        return New<CommandResultEvent>();
    return nullptr;
}

void DeleteEvent(Event* event) {
    Delete(event);
}

}  // namespace iap
