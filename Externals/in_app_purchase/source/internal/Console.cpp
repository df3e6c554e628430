#include "internal/Console.h"

#include <cstdio>

#include "Utilities/log_dispatcher.h"
#include "kqf/assert.h"
#include "kqwebtools/json.h"
#include "kqwebtools/mask.h"

namespace iap {

std::atomic<Console*> Console::s_instance{nullptr};
std::atomic<Console::LineSink> Console::s_lineSink{nullptr};

namespace {

const char* const kLevelNames[] = {"FATAL", "MAJOR", "MINOR", "INFO", "DEBUG", "VERBOSE"};

const char* LevelName(int32_t level) {
    if (level < 0 || level > kLevelVerbose)
        return kLevelNames[kLevelVerbose];
    return kLevelNames[level];
}

std::string SourceSuffix(const char* file, int32_t line) {
    char number[16];
    std::snprintf(number, sizeof(number), "%d", line);
    return " (" + Console::GetFileName(file) + ":" + number + ")";
}

// The dispatcher's file field always drops everything up to the last
// separator, a leading one included.
std::string RecordFileName(const char* file) {
    if (file == nullptr)
        return std::string();
    const std::string path(file);
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

void Console::CreateInstance() {
    icp::LogDispatcher::RegisterModuleName("IAP");
    Console* fresh = new Console();
    Console* expected = nullptr;
    if (!s_instance.compare_exchange_strong(expected, fresh)) {
        // Freeing the live console would pull it from under threads that are
        // logging through it; a restart of the store only restarts the count.
        delete fresh;
        expected->m_requestId.store(0);
    }
}

void Console::DestroyInstance() {
    delete s_instance.exchange(nullptr);
}

Console* Console::GetInstance() {
    Console* console = s_instance.load();
    KQF_ASSERT_MSG(console != nullptr, "s_instance");
    return console;
}

void Console::SetLineSink(LineSink sink) {
    s_lineSink.store(sink);
}

void Console::Print(int32_t level, const std::string& text) {
    if (const LineSink sink = s_lineSink.load()) {
        const std::string line = std::string("[IAP_") + LevelName(level) + "] " + text;
        sink(level, line.c_str());
        return;
    }
    std::printf("[IAP_%s] ", LevelName(level));
    std::printf("%s", text.c_str());
    std::printf("\n");
}

int32_t Console::ToDispatcherLevel(int32_t level) {
    switch (level) {
        case kLevelFatal:
        case kLevelMajor:
            return 3;
        case kLevelMinor:
            return 2;
        case kLevelInfo:
            return 1;
        default:
            return 0;
    }
}

std::string Console::GetFileName(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos || cut == 0)
        return path;
    return path.substr(cut + 1);
}

void Console::Log(int32_t level, int32_t mode, const std::string& channel, const char* file,
                  int32_t line, std::string message) {
    // Requests carry the device's identifiers and the account's tokens;
    // neither reaches a log line, whatever the level, as in the online
    // client's log.
    message = kqwebtools::MaskSecrets(message);
    std::string text;
    if (mode == kModeError || mode == kModeText) {
        if (message.empty())
            return;
        if (file != nullptr)
            message += SourceSuffix(file, line);
        Print(level, message);
        // Escaped, so that a quotation mark in the message cannot end the
        // fragment early for a listener that reads it as JSON.
        text = "\"Details\":\"" + EscapeJsonText(message) + "\"";
    } else {
        if (!message.empty() && message.back() == '\n')
            message.back() = ' ';
        Print(level, message);
        text = "\"Data\":" + message;
    }
    icp::LogDispatcher::Dispatch(
        icp::LogRecord(ToDispatcherLevel(level), channel, RecordFileName(file), line, text));
}

void Console::LogDump(int32_t level, const char* file, int32_t line, std::string text) {
    if (text.empty())
        return;
    text = kqwebtools::MaskSecrets(text);
    if (file != nullptr)
        text += SourceSuffix(file, line);
    Print(level, text);
}

std::string EscapeJsonText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Runs of bytes that stay as they are go over whole: a large catalogue
    // logs a line for each entry a category skips, and copying those a byte
    // at a time took a sixth of the time the catalogue cost.
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default: {
                char escape[8];
                std::snprintf(escape, sizeof(escape), "\\u%04x", byte);
                out += escape;
            }
        }
    }
    out.append(text, plain, std::string::npos);
    return out;
}

void LogRequest(std::string& out, const std::string& url, const std::string& payload,
                const std::string& methodType, const std::string& headers,
                const std::string& requestType) {
    kqwebtools::JsonWriter writer;
    writer.WriteMember("requestID", Console::GetInstance()->NextRequestId());
    const std::pair<const char*, const std::string*> members[] = {
        {"url", &url},         {"payload", &payload},         {"methodType", &methodType},
        {"headers", &headers}, {"requestType", &requestType},
    };
    for (const auto& [name, value] : members) {
        if (!value->empty())
            writer.WriteMember(name, *value);
    }
    out = writer.ToString();
}

void LogResponse(std::string& out, const std::string& rawResponse,
                 const std::string& responseType) {
    kqwebtools::JsonWriter writer;
    writer.WriteMember("requestID", Console::GetInstance()->CurrentRequestId());
    writer.WriteMember("raw_response", rawResponse);
    writer.WriteMember("response_type", responseType);
    out = writer.ToString();
}

}  // namespace iap
