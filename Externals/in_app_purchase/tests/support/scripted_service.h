// A store service whose answers a test scripts per request name: it answers
// after a number of updates with a result and output data, can refuse the
// start, hand out request id 0, and queue events the test makes up.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "service/common/iap_service.h"

namespace iap::testing {

// StartRequest copies a script into the request it makes, so editing the map later changes only
// requests started afterwards. The exception is heldWhile: the copy holds the same pointer, so
// flipping the flag acts on requests already running. Callers fill this struct by position, as in
// {2, 0, "", data}, so new fields belong at the end.
struct Script {
    int32_t updates = 1;         // updates before the request finishes
    int32_t result = 0;          // its "iap_error"
    std::string message;         // its "iap_error_string" when not empty
    std::string data;            // its output data
    int32_t startResult = 0;     // a negative value refuses the start
    bool zeroRequestId = false;  // hands out request id 0
    bool echo = false;           // answers with its input data instead
    // While this flag is set the request does not finish (a held answer);
    // the flag must outlive the services.
    const bool* heldWhile = nullptr;
};

// StartRequest turns the script found under a name into a running request, Update counts it down
// and queues a "result" event when it ends, and PopEvent hands the events out oldest first. The
// public members are what a test sets or reads back, and Shutdown leaves them as they are.
class ScriptedService : public Service {
public:
    class ScriptedRequest : public Request {
    public:
        ScriptedRequest(int32_t requestId, int32_t commandId, std::string name, Script script)
            : Request(requestId, commandId), m_name(std::move(name)), m_script(std::move(script)) {}
        bool IsInProgress() const override { return !m_finished && !m_cancelled; }
        bool IsFinished() const override { return m_finished; }
        bool IsCancelled() const override { return m_cancelled; }
        void Update() override {
            // A held update returns before the countdown, so it does not use one up: with updates
            // at 2, five held calls still leave two to go after the flag clears. Cancelling works
            // while held, because the service also looks at IsCancelled.
            if (m_script.heldWhile != nullptr && *m_script.heldWhile)
                return;
            // The count drops before it is compared, so 1 finishes at the first update and 3 at
            // the third; 0 also finishes at the first.
            if (!m_cancelled && --m_script.updates <= 0)
                m_finished = true;
        }
        // Only marks the request. The service's next Update removes and deletes it, and queues no
        // result event for it.
        int32_t Cancel() override {
            m_cancelled = true;
            return 0;
        }
        const char* GetName() const override { return m_name.c_str(); }
        const Script& GetScript() const { return m_script; }
        std::string input;

    private:
        std::string m_name;
        Script m_script;
        bool m_finished = false;
        bool m_cancelled = false;
    };

    ~ScriptedService() override {
        // Deletes the requests still running; after an earlier Shutdown this does nothing.
        Shutdown(nullptr);
        ++destroyed;
    }

    int32_t Initialize(const char* name, const char* settings, Store* store) override {
        // Stored ahead of the checks, so GetStore answers this pointer even when the call is
        // refused.
        m_store = store;
        if (name == nullptr || settings == nullptr)
            return kErrorInvalidArgument;
        // A second Initialize needs a Shutdown in between.
        if (m_initialized)
            return kErrorWrongState;
        if (failInitialize)
            return kErrorCannotCreate;
        m_name = name;
        m_initialized = true;
        return 0;
    }
    int32_t Shutdown(void*) override {
        if (!m_initialized)
            return 0;
        // Requests cut off here end without an event, and events not yet popped are dropped as
        // well. m_lastId is kept, so ids go on counting after a new Initialize.
        for (ScriptedRequest* request : m_running)
            Delete(request);
        m_running.clear();
        m_events.clear();
        m_initialized = false;
        return 0;
    }
    bool IsInitialized() const override { return m_initialized; }
    int32_t UpdateSettings(const SettingPair& setting) override {
        // Only the name is recorded, in call order; the value is ignored.
        settings.push_back(setting.name);
        return 0;
    }
    // requestId is written only when the start succeeds, and inputs grows only then too, so a
    // refused start leaves no entry there.
    int32_t StartRequest(const char* name, const char* data, int32_t commandId,
                         int32_t& requestId) override {
        if (!m_initialized)
            return kErrorWrongState;
        if (name == nullptr)
            return kErrorInvalidArgument;
        auto script = scripts.find(name);
        // The refusal event carries whatever request id the caller passed in, since none has been
        // handed out at this point.
        if (script == scripts.end()) {
            // The shipped services also tell the calling command by an event.
            if (refuseWithEvent)
                QueueResult(requestId, commandId,
                            Result(kErrorInvalidArgument, "Invalid request name").ToJson(), "");
            return kErrorInvalidArgument;
        }
        // Unlike an unknown name, a scripted refusal queues no event, even with refuseWithEvent
        // set.
        if (script->second.startResult < 0)
            return script->second.startResult;
        // Ids start at 1, and a zero id does not use one up: a normal, a zero and a normal start
        // give 1, 0 and 2.
        const int32_t id = script->second.zeroRequestId ? 0 : ++m_lastId;
        auto* request = New<ScriptedRequest>(id, commandId, name, script->second);
        if (request == nullptr)
            return kErrorCannotCreate;
        if (data != nullptr)
            request->input = data;
        inputs.push_back(request->input);
        m_running.push_back(request);
        requestId = id;
        return 0;
    }
    int32_t CancelRequest(int32_t requestId) override {
        if (!m_initialized)
            return kErrorWrongState;
        // Noted before the search, so ids that match no request are recorded as well; calls made
        // while not initialised are not.
        cancelled.push_back(requestId);
        for (ScriptedRequest* request : m_running) {
            // The first match wins. Several requests can share id 0, and then just the oldest of
            // them is cancelled.
            if (request->GetId() == requestId) {
                return request->Cancel();
            }
        }
        return kErrorInvalidArgument;
    }
    bool IsRequestSupported(const char* name) const override {
        return name != nullptr && scripts.count(name) != 0;
    }
    // A cancelled request still counts as running until the next Update takes it out of the list.
    bool IsRequestRunning(int32_t requestId) const override {
        if (!m_initialized)
            return false;
        for (const ScriptedRequest* request : m_running)
            if (request->GetId() == requestId)
                return true;
        return false;
    }
    int32_t Update() override {
        ++updates;
        if (!m_initialized)
            return 0;
        // The index moves on only when the request stays. Erasing entry 0 of three shifts the next
        // one into place 0, and stepping ahead would skip its update.
        for (size_t i = 0; i < m_running.size();) {
            ScriptedRequest* request = m_running[i];
            request->Update();
            if (request->IsFinished() || request->IsCancelled()) {
                if (request->IsFinished()) {
                    // This reference points into the request, so the event has to be filled before
                    // Delete below.
                    const Script& script = request->GetScript();
                    Result result = script.message.empty() ? Result(script.result)
                                                           : Result(script.result, script.message);
                    QueueResult(request->GetId(), request->GetCommandId(), result.ToJson(),
                                script.echo ? request->input : script.data);
                }
                m_running.erase(m_running.begin() + static_cast<ptrdiff_t>(i));
                Delete(request);
            } else {
                ++i;
            }
        }
        return 0;
    }
    bool HasEvents() const override { return m_initialized && !m_events.empty(); }
    int32_t PopEvent(EventPtr& out) override {
        if (!m_initialized || m_events.empty())
            return kErrorWrongState;
        out = m_events.front();
        m_events.pop_front();
        return 0;
    }
    Store* GetStore() const override { return m_store; }

    // Queues a "result" event as if a request had ended.
    void QueueResult(int32_t requestId, int32_t commandId, const std::string& result,
                     const std::string& data) {
        // Tests may call this directly, even before Initialize. HasEvents and PopEvent keep the
        // event back until the service is initialised, while QueuedEvents counts it at once.
        EventPtr event(CreateEvent("result"));
        auto* fields = event.As<ResultEvent>();
        fields->m_requestId = requestId;
        fields->m_commandId = commandId;
        fields->m_result = result;
        fields->m_data = data;
        fields->m_serviceName = m_name;
        m_events.push_back(event);
    }
    size_t QueuedEvents() const { return m_events.size(); }

    std::map<std::string, Script> scripts;
    std::vector<std::string> inputs;
    std::vector<int32_t> cancelled;  // every id CancelRequest was asked for
    std::vector<std::string> settings;
    // Counts each call of Update, including those made while not initialised.
    int32_t updates = 0;
    bool failInitialize = false;
    bool refuseWithEvent = false;  // an unknown request name also queues its refusal
    // Shared by all instances and not reset here, so a test should compare it with the value it
    // had at the start.
    static inline int32_t destroyed = 0;

private:
    Store* m_store = nullptr;
    bool m_initialized = false;
    int32_t m_lastId = 0;
    std::vector<ScriptedRequest*> m_running;
    std::deque<EventPtr> m_events;
};

}  // namespace iap::testing
