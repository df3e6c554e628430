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

    int32_t PushByte(uint8_t byte);
    // The bytes in order, as PushByte one by one would take them (stopping
    // at the first that fails, whose result it answers); a line whose break
    // and the byte after it are among them is read from the bytes in place,
    // one whose end is yet to come is kept in one piece.
    int32_t PushBytes(const uint8_t* bytes, size_t size);
    void Clear();

    // Under the caller's lock.
    std::deque<ServerSentEvent> events;

private:
    enum class Break { kNone, kCarriageReturn, kLineFeed };

    // A field of the event being read, but its data lines: the event name,
    // id or retry with its value, or any other field as its "name:value"
    // line (as the log shows it).
    enum class Field { kEvent, kId, kRetry, kOther };

    void EndLine();
    void EndEvent();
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

public:
    // Set by the owner so that the queue can be locked while events are added.
    Mutex* queueMutex = nullptr;
    // The limit of a line and of an event's fields together; set by the
    // owner, kept by Clear.
    size_t maxLineBytes = kMaxLineBytes;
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
