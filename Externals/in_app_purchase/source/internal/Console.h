// The store library's one logger. Every line goes to standard output with its
// level tag and, shaped as a short JSON fragment, to the platform's log
// dispatcher under the channel "IAP". The console also numbers the request
// records of the network services so that a response can be paired with the
// request before it. The store facade creates and destroys the one instance.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace iap {

enum ConsoleLevel : int32_t {
    kLevelFatal = 0,
    kLevelMajor = 1,
    kLevelMinor = 2,
    kLevelInfo = 3,
    kLevelDebug = 4,
    kLevelVerbose = 5,
};

// Modes 1 and 2 shape records, 3 and 4 text messages.
enum ConsoleMode : int32_t {
    kModeRequest = 1,
    kModeResponse = 2,
    kModeError = 3,
    kModeText = 4,
};

class Console {
public:
    // Registers "IAP" with the dispatcher each time. A console that already
    // exists is reset in place: other threads may be logging through it.
    static void CreateInstance();
    static void DestroyInstance();
    static Console* GetInstance();

    static void Print(int32_t level, const std::string& text);
    // Receives each printed line (its level tag, the text, no newline) in
    // place of standard output; null restores the output. Called on the
    // thread that logs.
    using LineSink = void (*)(int32_t level, const char* line);
    static void SetLineSink(LineSink sink);
    static void Log(int32_t level, int32_t mode, const std::string& channel, const char* file,
                    int32_t line, std::string message);
    // Prints a multi-line text with its source suffix; nothing is dispatched.
    static void LogDump(int32_t level, const char* file, int32_t line, std::string text);
    static std::string GetFileName(const std::string& path);
    static int32_t ToDispatcherLevel(int32_t level);

    int32_t NextRequestId() { return m_requestId.fetch_add(1, std::memory_order_relaxed) + 1; }
    int32_t CurrentRequestId() const { return m_requestId.load(std::memory_order_relaxed); }

private:
    Console() = default;

    // Several services number their requests at the same time.
    std::atomic<int32_t> m_requestId{0};
    static std::atomic<Console*> s_instance;
    static std::atomic<LineSink> s_lineSink;
};

// The request record: "requestID" always, the other members when not empty.
void LogRequest(std::string& out, const std::string& url, const std::string& payload,
                const std::string& methodType, const std::string& headers,
                const std::string& requestType);
// The response record carries the number of the latest request.
void LogResponse(std::string& out, const std::string& rawResponse, const std::string& responseType);

// Escapes a text for a JSON string: quotation marks, backslashes and control
// characters; other bytes pass unchanged.
std::string EscapeJsonText(const std::string& text);

}  // namespace iap
