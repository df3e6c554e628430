// The parser of server-sent event streams and the transfer of event-stream
// connections.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "impl.h"
#include "kqwebtools/url_connection.h"

namespace kqwebtools {

// Fed one byte at a time by the worker; complete events wait in the queue.
class EventStreamParser {
public:
    // A line longer than this (or an event whose fields together are) is
    // refused, so that a server cannot grow the parser without bound.
    static constexpr size_t kMaxLineBytes = 1u << 20;
    // The most events, and event bytes, that wait for the client. A server
    // can send events far faster than a client pops them (one a pass): past
    // either bound the next event is refused and the stream fails, as an
    // overlong line does, rather than the queue growing with what arrives.
    static constexpr size_t kMaxQueuedEvents = 4096;
    static constexpr size_t kMaxQueuedBytes = 8u << 20;

    int32_t PushByte(uint8_t byte);
    // The bytes in order, as PushByte one by one would take them (stopping
    // at the first that fails, whose result it answers); a line whose break
    // and the byte after it are among them is read from the bytes in place,
    // one whose end is yet to come is kept in one piece.
    int32_t PushBytes(const uint8_t* bytes, size_t size);
    void Clear();

    // Takes the oldest event; false when none waits. Under the caller's lock.
    bool PopEvent(ServerSentEvent& event);

    // Under the caller's lock.
    std::deque<ServerSentEvent> events;

private:
    enum class Break { kNone, kCarriageReturn, kLineFeed };

    // A field of the event being read, but its data lines: the event name,
    // id or retry with its value, or any other field as its "name:value"
    // line (as the log shows it).
    enum class Field { kEvent, kId, kRetry, kOther };

    void EndLine();
    // kResultNoCapacity when the queue has no room for the event.
    int32_t EndEvent();
    // What an event counts against kMaxQueuedBytes.
    static size_t QueuedSize(const ServerSentEvent& event);
    void AddField(std::string_view line);
    int32_t BuildEvent(ServerSentEvent& event);

    std::string line_;
    Break pending_ = Break::kNone;
    std::vector<std::pair<Field, std::string>> fields_;
    // The event's data lines joined as they arrive (its largest part, kept
    // out of the field list).
    std::string data_;
    bool hasData_ = false;
    size_t fieldCount_ = 0;
    size_t fieldBytes_ = 0;
    // The bytes of the queued events, under the queue's lock.
    size_t queuedBytes_ = 0;

public:
    // Set by the owner so that the queue can be locked while events are added.
    Mutex* queueMutex = nullptr;
    // The limit of a line and of an event's fields together; set by the
    // owner, kept by Clear.
    size_t maxLineBytes = kMaxLineBytes;
    // The queue's bounds; set by the owner, kept by Clear.
    size_t maxQueuedEvents = kMaxQueuedEvents;
    size_t maxQueuedBytes = kMaxQueuedBytes;
};

class EventStreamTransfer final : public Transfer {
public:
    EventStreamTransfer();
    size_t OnHeader(const char* line, size_t size) override;
    size_t OnData(const char* bytes, size_t size) override;
    void Reset() override;

    std::string contentType;
    std::string transferEncoding;
    Mutex queueMutex;
    EventStreamParser parser;
};

class EventStreamCurlHandle final : public CurlHandle {
public:
    Transfer* CreateTransfer() override;
};

}  // namespace kqwebtools
