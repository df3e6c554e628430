// What every store service shares with the store core: the result record a
// request ends with (handed around as JSON text), the events that carry
// results and commands between services, controller and store, the owning
// event handle, and the base of every service's request objects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "kqwebtools/json.h"
#include "object/base/Record.h"

namespace iap {

inline constexpr int32_t kResultUnset = -10000;

// How a request ended. Subclasses read and write the base's keys first, then
// their own.
class Result {
public:
    Result() = default;
    explicit Result(int32_t code) : m_errorCode(code) {}
    Result(int32_t code, const std::string& message) : m_errorCode(code) {
        m_errorString.Set(message);
    }
    virtual ~Result() = default;

    virtual int32_t read(const kqwebtools::JsonReader& reader);
    virtual int32_t write(kqwebtools::JsonWriter& writer) const;

    // Compact JSON text ending in "\n".
    std::string ToJson() const;
    // -100003 for a null or unparsable text, with nothing changed; else the
    // read's code, keeping what was read before a failing key.
    int32_t FromJson(const char* text);
    int32_t FromJson(const std::string& text) { return FromJson(text.c_str()); }

    int32_t m_errorCode = kResultUnset;
    OptionalArgument<std::string> m_errorString;
    // Set only from an e-commerce server's error body; not in the JSON form.
    OptionalArgument<std::string> m_errorMessage;
    OptionalArgument<std::string> m_transactionTime;
    OptionalArgument<int32_t> m_transactionSeconds;
};

class Event {
public:
    virtual ~Event() = default;
    // A new event of the same type with every field copied, or null without
    // memory.
    virtual Event* Clone() const = 0;
    virtual const char* GetType() const = 0;
};

class ResultEvent : public Event {
public:
    static constexpr const char* kType = "result";
    Event* Clone() const override;
    const char* GetType() const override { return kType; }

    int32_t m_requestId = 0;
    int32_t m_commandId = 0;
    std::string m_result;
    std::string m_data;
    std::string m_serviceName;
};

class CommandEvent : public Event {
public:
    static constexpr const char* kType = "command";
    Event* Clone() const override;
    const char* GetType() const override { return kType; }

    std::string m_ruleSetName;
    std::string m_ruleName;
    std::string m_data;
    std::string m_receiverName;
};

class CommandResultEvent : public Event {
public:
    static constexpr const char* kType = "command_result";
    Event* Clone() const override;
    const char* GetType() const override { return kType; }

    int32_t m_commandId = 0;
    std::string m_receiverName;
    std::string m_result;
    std::string m_data;
    std::string m_requests;
};

// A new event of the exact type name, from the store allocator; null for a
// null or unknown name or without memory.
Event* CreateEvent(const char* type);
void DeleteEvent(Event* event);

// Owns one event. A copy holds a clone, so two handles never share an event.
class EventPtr {
public:
    EventPtr() = default;
    explicit EventPtr(Event* event) : m_event(event) {}
    EventPtr(const EventPtr& other) : m_event(other.m_event ? other.m_event->Clone() : nullptr) {}
    EventPtr(EventPtr&& other) noexcept : m_event(other.m_event) { other.m_event = nullptr; }
    EventPtr& operator=(const EventPtr& other) {
        if (this != &other)
            Reset(other.m_event ? other.m_event->Clone() : nullptr);
        return *this;
    }
    EventPtr& operator=(EventPtr&& other) noexcept {
        if (this != &other) {
            Reset(other.m_event);
            other.m_event = nullptr;
        }
        return *this;
    }
    ~EventPtr() { DeleteEvent(m_event); }

    void Reset(Event* event = nullptr) {
        Event* old = m_event;
        m_event = event;
        DeleteEvent(old);
    }
    void Swap(EventPtr& other) noexcept { std::swap(m_event, other.m_event); }
    Event* Get() const { return m_event; }
    // The held event's type name, null when empty.
    const char* GetType() const { return m_event ? m_event->GetType() : nullptr; }
    explicit operator bool() const { return m_event != nullptr; }
    // The held event as `T` when its type name is T's, else null.
    template <typename T>
    T* As() const {
        const char* type = GetType();
        return type != nullptr && std::string_view(type) == T::kType ? static_cast<T*>(m_event)
                                                                     : nullptr;
    }

private:
    Event* m_event = nullptr;
};

// The base of every request object. Its service owns it from StartRequest
// until it deletes it, with memory from the store allocator.
class Request {
public:
    Request(int32_t requestId, int32_t commandId)
        : m_requestId(requestId), m_commandId(commandId) {}
    virtual ~Request() = default;

    virtual int32_t GetId() const { return m_requestId; }
    virtual int32_t GetCommandId() const { return m_commandId; }
    virtual bool IsInProgress() const = 0;
    virtual bool IsFinished() const = 0;
    virtual bool IsCancelled() const = 0;
    virtual void Update() = 0;
    virtual int32_t Cancel() = 0;
    virtual const char* GetName() const = 0;

protected:
    int32_t m_requestId;
    int32_t m_commandId;
};

}  // namespace iap
