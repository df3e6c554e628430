/*
 * Passes log records to listeners and keeps a list of registered modules, both in one process-wide
 * state. Dispatching starts switched off, and AddListener switches it on. Listeners and modules
 * have separate mutexes, so registering a module does not wait for a listener at work.
 */
#include "Utilities/log_dispatcher.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace icp {
namespace {

struct DispatcherState {
    std::atomic<bool> disabled{true};
    std::mutex listenerMutex;
    std::vector<std::pair<std::string, std::shared_ptr<LogListener>>> listeners;
    std::mutex registryMutex;
    std::vector<LogModule> modules;
};

// Never destroyed, so that records written while the process exits still
// find a dispatcher.
DispatcherState& Dispatcher() {
    static auto* state = new DispatcherState();
    return *state;
}

}  // namespace

LogRecord::LogRecord(int32_t level, const std::string& channel, const std::string& file,
                     int32_t line, const std::string& message)
    : level(level), channel(channel), file(file), line(line), message(message) {}

LogModule::LogModule(const std::string& name, const std::vector<std::string>& channels)
    : name(name), channels(channels) {}

void LogDispatcher::Dispatch(const LogRecord& record) {
    DispatcherState& state = Dispatcher();
    // While dispatching is off, a record costs one atomic load and no lock.
    if (state.disabled.load(std::memory_order_seq_cst))
        return;
    // Listeners run on the caller's thread with this lock held, in the order they were added. The
    // mutex is not recursive, so a listener must not dispatch or add listeners from Accepts or
    // OnRecord.
    std::lock_guard<std::mutex> lock(state.listenerMutex);
    for (auto& [key, listener] : state.listeners) {
        if (listener->Accepts(record))
            listener->OnRecord(record);
    }
}

void LogDispatcher::RegisterModule(const LogModule& module) {
    DispatcherState& state = Dispatcher();
    std::lock_guard<std::mutex> lock(state.registryMutex);
    state.modules.push_back(module);
}

void LogDispatcher::RegisterModuleName(const std::string& name) {
    RegisterModule(LogModule(name, {}));
}

void LogDispatcher::AddListener(const std::string& key, std::shared_ptr<LogListener> listener) {
    DispatcherState& state = Dispatcher();
    {
        std::lock_guard<std::mutex> lock(state.listenerMutex);
        // Keys are not checked for duplicates: two listeners added under one key both get each
        // record they accept.
        state.listeners.emplace_back(key, std::move(listener));
    }
    // Switched on after the insertion, so the first record let through finds the listener.
    state.disabled.store(false);
}

namespace testing {

void SetLogDispatcherEnabled(bool enabled) {
    Dispatcher().disabled.store(!enabled);
}

// Unlike AddListener, this leaves the on/off switch as it is.
void AddLogListener(const std::string& key, std::shared_ptr<LogListener> listener) {
    DispatcherState& state = Dispatcher();
    std::lock_guard<std::mutex> lock(state.listenerMutex);
    state.listeners.emplace_back(key, std::move(listener));
}

void ResetLogDispatcher() {
    DispatcherState& state = Dispatcher();
    // Switching off first turns new records away before the listeners are cleared. The two locks
    // are taken one after the other, never together.
    state.disabled.store(true);
    {
        std::lock_guard<std::mutex> lock(state.listenerMutex);
        state.listeners.clear();
    }
    std::lock_guard<std::mutex> lock(state.registryMutex);
    state.modules.clear();
}

std::vector<LogModule> RegisteredLogModules() {
    DispatcherState& state = Dispatcher();
    std::lock_guard<std::mutex> lock(state.registryMutex);
    return state.modules;
}

}  // namespace testing
}  // namespace icp
