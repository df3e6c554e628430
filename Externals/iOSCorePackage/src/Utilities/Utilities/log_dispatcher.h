// The one log dispatcher that the online libraries, the pop-up library and
// the store write their diagnostic lines through, and the registry of their
// log modules. It starts disabled: records are built and dropped without a
// lock until a test (or a debugging session) enables it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace icp {

struct LogRecord {
    LogRecord(int32_t level, const std::string& channel, const std::string& file, int32_t line,
              const std::string& message);
    int32_t level;
    std::string channel;
    std::string file;
    int32_t line;
    std::string message;
};

// Called with the dispatcher's listener lock held: a listener must not dispatch.
class LogListener {
public:
    virtual ~LogListener() = default;
    virtual void OnRecord(const LogRecord& record) = 0;
    virtual bool Accepts(const LogRecord& record) = 0;
};

struct LogModule {
    LogModule(const std::string& name, const std::vector<std::string>& channels);
    std::string name;
    std::vector<std::string> channels;
};

class LogDispatcher {
public:
    static void Dispatch(const LogRecord& record);
    static void RegisterModule(const LogModule& module);
    static void RegisterModuleName(const std::string& name);
    // A listener of the program (its own log): added after the others, and
    // the dispatch enabled from then on.
    static void AddListener(const std::string& key, std::shared_ptr<LogListener> listener);
};

namespace testing {
void SetLogDispatcherEnabled(bool enabled);
// Listeners are called in the order they were added.
void AddLogListener(const std::string& key, std::shared_ptr<LogListener> listener);
// Drops every listener and every module entry.
void ResetLogDispatcher();
std::vector<LogModule> RegisteredLogModules();
}  // namespace testing

}  // namespace icp
