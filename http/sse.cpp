/*
 * Turns the body of an event-stream response into events that wait in a queue for the client.
 * OnHeader notes the content type, by which OnData either feeds the parser or fills the ordinary
 * body. The parser cuts the bytes into lines, gathers their fields, and on an empty line builds an
 * event and queues it; UrlConnection::PopEvent takes it out. The queue and its byte count are
 * shared between the feeding and the popping side under queueMutex, while the half-read line and
 * fields belong to the feeding side.
 */
#include "sse.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>
#include <string_view>

#include "kqwebtools/result.h"
#include "lib_alloc.h"

namespace kqwebtools {

std::string ServerSentEvent::ToText() const {
    // Sized once: an event's data can be most of a megabyte.
    const std::string retry = hasRetry_ ? std::to_string(retry_) : std::string();
    std::string text;
    // The constants are each field's prefix and line break: "event:" and '\n' make 7, "data:" and
    // '\n' make 6.
    text.reserve((hasEventName_ ? 7 + eventName_.size() : 0) + (hasData_ ? 6 + data_.size() : 0) +
                 (hasId_ ? 4 + id_.size() : 0) + (hasRetry_ ? 7 + retry.size() : 0));
    if (hasEventName_) {
        text.append("event:").append(eventName_).push_back('\n');
    }
    if (hasData_) {
        text.append("data:").append(data_).push_back('\n');
    }
    if (hasId_) {
        text.append("id:").append(id_).push_back('\n');
    }
    if (hasRetry_) {
        text.append("retry:").append(retry).push_back('\n');
    }
    return text;
}

// --- EventStreamParser ---

void EventStreamParser::Clear() {
    // The limits and queueMutex stay as the owner set them. The queue is emptied too, so the
    // caller must hold its lock, as EventStreamTransfer::Reset does.
    line_.clear();
    pending_ = Break::kNone;
    fields_.clear();
    data_.clear();
    hasData_ = false;
    fieldCount_ = 0;
    fieldBytes_ = 0;
    events.clear();
    queuedBytes_ = 0;
}

// EndEvent adds this size and PopEvent subtracts it again from the popped event, so both must
// measure an event the same way.
size_t EventStreamParser::QueuedSize(const ServerSentEvent& event) {
    return sizeof(ServerSentEvent) + event.GetEventName().size() + event.GetData().size() +
           event.GetId().size();
}

bool EventStreamParser::PopEvent(ServerSentEvent& event) {
    if (events.empty()) {
        return false;
    }
    event = std::move(events.front());
    events.pop_front();
    const size_t size = QueuedSize(event);
    // The min keeps the unsigned count from wrapping below zero.
    queuedBytes_ -= std::min(size, queuedBytes_);
    return true;
}

// A break is not acted on when it arrives but kept in pending_, because only the next byte tells
// whether it ended a line or an event. In "data:a\n\n" the first LF is only noted and the second
// ends the event through EndEvent, which also adds the waiting line.
int32_t EventStreamParser::PushByte(uint8_t byte) {
    const bool lineBreak = byte == '\r' || byte == '\n';
    switch (pending_) {
        case Break::kNone:
            if (lineBreak) {
                pending_ = byte == '\r' ? Break::kCarriageReturn : Break::kLineFeed;
                return kResultOk;
            }
            break;
        case Break::kLineFeed:
            if (lineBreak) {
                return EndEvent();
            }
            EndLine();
            pending_ = Break::kNone;
            break;
        case Break::kCarriageReturn:
            // CR CR is an empty line, but CR LF is one break: the line ends here and the LF stays
            // pending. In "\r\n\r\n" the second CR therefore ends the event, and the last LF
            // begins a new pending break that finds no fields to end.
            if (byte == '\r') {
                return EndEvent();
            }
            EndLine();
            if (byte == '\n') {
                pending_ = Break::kLineFeed;
                return kResultOk;
            }
            pending_ = Break::kNone;
            break;
    }
    // fieldBytes_ holds the names and values of the event's finished lines, so many short lines
    // meet the same limit as one long line.
    if (line_.size() >= maxLineBytes || fieldBytes_ + line_.size() >= maxLineBytes) {
        return kResultNoCapacity;
    }
    line_ += static_cast<char>(byte);
    return kResultOk;
}

int32_t EventStreamParser::PushBytes(const uint8_t* bytes, size_t size) {
    // The next CR and LF at or after a position (`size`: none), each looked
    // for again only once passed, so that a stream of short lines is
    // scanned once.
    struct SNext {
        uint8_t byte;
        bool known = false;
        size_t at = 0;
    };
    SNext cr{'\r'};
    SNext lf{'\n'};
    // A cached position is still right while it is not behind `from`. A search that found nothing
    // stores `size`, which is never behind, so memchr does not run again for that byte.
    auto next = [bytes, size](SNext& n, size_t from) {
        if (!n.known || n.at < from) {
            const void* p = std::memchr(bytes + from, n.byte, size - from);
            n.at = p != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(p) - bytes) : size;
            n.known = true;
        }
        return n.at;
    };
    auto isBreak = [](uint8_t byte) { return byte == '\r' || byte == '\n'; };
    size_t at = 0;
    while (at < size) {
        if (isBreak(bytes[at])) {
            const int32_t result = PushByte(bytes[at++]);
            if (result != kResultOk) {
                return result;
            }
            continue;
        }
        // A byte of a line after a break ends the line before it, as
        // PushByte does before it takes the byte.
        if (pending_ != Break::kNone) {
            // Must come before the room is worked out, since it moves the waiting line's bytes
            // into fieldBytes_.
            EndLine();
            pending_ = Break::kNone;
        }
        const size_t end = std::min(next(cr, at), next(lf, at));
        // PushByte refuses a byte once the line and the event's fields
        // together hold the limit: the run is cut there.
        const size_t held = fieldBytes_ + line_.size();
        // With a limit of 10, 4 bytes in fields and 3 in line_, 3 more fit: of a run of 5, 3 are
        // kept and the call fails, just where PushByte would refuse.
        const size_t room = held < maxLineBytes ? maxLineBytes - held : 0;
        const size_t run = end - at;
        const std::string_view text(reinterpret_cast<const char*>(bytes + at), std::min(run, room));
        if (text.size() < run || end + 1 >= size) {
            // Cut by the limit, or its end (or what follows its break) is in
            // bytes yet to come: the line waits in line_.
            line_.append(text);
            if (text.size() < run) {
                return kResultNoCapacity;
            }
            // If a break stands here as the last byte, the next turn hands it to PushByte, which
            // leaves it pending for the next call.
            at = end;
            continue;
        }
        // The line, its break and the byte after the break are all here:
        // whatever that byte is, the line is a field before anything else
        // happens, so it is added from the bytes (or from line_ with the
        // start an earlier call left there), and the break is settled
        // here as PushByte would settle it.
        if (line_.empty()) {
            // The text has at least one byte, as AddField needs: bytes[at] is no break, and a run
            // cut to nothing has already returned.
            AddField(text);
        } else {
            line_.append(text);
            AddField(line_);
            line_.clear();
        }
        const uint8_t lineBreak = bytes[end];
        const uint8_t after = bytes[end + 1];
        at = end + 1;
        // For "data:a\n\nid", end is 6 and the byte after it is an LF, so the event ends and
        // reading goes on at 8. When an ordinary byte follows the break, nothing is consumed here
        // and it starts the next line.
        if (lineBreak == '\n' ? isBreak(after) : after == '\r') {
            // An empty line: the event ends.
            const int32_t result = EndEvent();
            if (result != kResultOk) {
                return result;
            }
            ++at;
        } else if (lineBreak == '\r' && after == '\n') {
            pending_ = Break::kLineFeed;
            ++at;
        }
    }
    return kResultOk;
}

void EventStreamParser::EndLine() {
    if (line_.empty()) {
        Log(3, "[sse] empty field ignored");
    } else {
        AddField(line_);
    }
    line_.clear();
}

// Splits a line at its first colon: "id: 7" gives the name "id" and the value "7" and adds 3 to
// fieldBytes_. A line without a colon is all name with an empty value. The text must not be empty,
// since its first byte is read unchecked; callers test this. A line that starts with a colon is
// only logged and does not count as a field.
void EventStreamParser::AddField(std::string_view text) {
    if (text[0] == ':') {
        const int length = static_cast<int>(text.size());
        Log(4, "[sse] %.*s", length, text.data());
        Log(3, "[sse] invalid event field ignored: %.*s", length, text.data());
        return;
    }
    const size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    std::string_view value;
    if (colon != std::string_view::npos) {
        size_t start = colon + 1;
        while (start < text.size() && text[start] == ' ') {
            ++start;
        }
        value = text.substr(start);
    }
    fieldBytes_ += name.size() + value.size();
    ++fieldCount_;
    if (name == "data") {
        // Most lines of a long event are data lines, many of them empty.
        if (hasData_) {
            data_ += '\n';
        }
        if (!value.empty()) {
            data_.append(value);
        }
        hasData_ = true;
    } else if (name == "event") {
        fields_.emplace_back(Field::kEvent, value);
    } else if (name == "id") {
        fields_.emplace_back(Field::kId, value);
    } else if (name == "retry") {
        fields_.emplace_back(Field::kRetry, value);
    } else {
        std::string field(name);
        field += ':';
        field.append(value);
        fields_.emplace_back(Field::kOther, std::move(field));
    }
}

// Moves the gathered fields into the event and leaves the parser ready for the next one, whether
// or not this one is accepted. The failure result only means that the event had no data: EndEvent
// drops it and the stream goes on.
int32_t EventStreamParser::BuildEvent(ServerSentEvent& event) {
    // The data first: the other fields' order is kept, and the data lines
    // neither log nor depend on them.
    if (hasData_) {
        event.AppendData(std::move(data_));
    }
    for (const auto& [field, value] : fields_) {
        switch (field) {
            case Field::kEvent:
                event.SetEventName(value);
                break;
            case Field::kId:
                event.SetId(value);
                break;
            case Field::kRetry: {
                std::istringstream stream(value);
                int32_t retry = 0;
                // Reads a leading number, so "3000ms" gives 3000; text without one, or a number
                // beyond int32_t, fails and is logged.
                if (stream >> retry) {
                    event.SetRetry(retry);
                } else {
                    Log(3, "[sse] invalid event field ignored: %s", ("retry:" + value).c_str());
                }
                break;
            }
            case Field::kOther:
                Log(3, "[sse] invalid event field ignored: %s", value.c_str());
                break;
        }
    }
    fields_.clear();
    // data_ may have been moved from above; clearing gives it a known state again.
    data_.clear();
    hasData_ = false;
    fieldCount_ = 0;
    fieldBytes_ = 0;
    if (!event.HasData()) {
        Log(3, "[sse] invalid event ignored: %s", event.ToText().c_str());
        event = ServerSentEvent();
        return kResultNoCapacity;
    }
    return kResultOk;
}

int32_t EventStreamParser::EndEvent() {
    if (!line_.empty()) {
        AddField(line_);
        line_.clear();
        pending_ = Break::kNone;
    }
    // Reached by repeated empty lines or an event of comment lines alone; neither is an error.
    if (fieldCount_ == 0) {
        Log(3, "[sse] empty event ignored");
        line_.clear();
        pending_ = Break::kNone;
        return kResultOk;
    }
    int32_t result = kResultOk;
    ServerSentEvent event;
    if (BuildEvent(event) != kResultOk) {
        Log(3, "[sse] invalid event ignored");
    } else {
        // Measured before the move below, which may empty the event's strings.
        const size_t size = QueuedSize(event);
        size_t waiting = 0;
        {
            std::optional<ScopedMutex> lock;
            // Without a mutex the parser works unlocked, for an owner that uses it from one
            // thread. Only the queue is touched under the lock; building and logging happen
            // outside it.
            if (queueMutex != nullptr) {
                lock.emplace(*queueMutex);
            }
            waiting = events.size();
            // The event's own size is tested first, so that the subtraction cannot wrap. With a
            // bound of 100 and 70 waiting, an event of 40 is refused because 70 > 60.
            if (waiting >= maxQueuedEvents || size > maxQueuedBytes ||
                queuedBytes_ > maxQueuedBytes - size) {
                result = kResultNoCapacity;
            } else {
                queuedBytes_ += size;
                events.push_back(std::move(event));
            }
        }
        if (result != kResultOk) {
            Log(2, "[sse] %zu events wait to be popped, no room for another: the stream stops",
                waiting);
        }
    }
    line_.clear();
    pending_ = Break::kNone;
    return result;
}

// --- EventStreamTransfer ---

namespace {

// Ends a header name or value. As ';' counts, "text/event-stream; charset=utf-8" yields just
// "text/event-stream", the form OnData compares with.
bool IsSseSeparator(unsigned char c) {
    return c == ' ' || c == ':' || c == ';' || c == '\\' || c < 32 || c > 126;
}

unsigned TransferNumber(const void* transfer) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(transfer));
}

}  // namespace

EventStreamTransfer::EventStreamTransfer() {
    // The parser then adds events under the same mutex that PopEvent and HasPendingEvent take.
    parser.queueMutex = &queueMutex;
}

void EventStreamTransfer::Reset() {
    Transfer::Reset();
    contentType.clear();
    transferEncoding.clear();
    ScopedMutex lock(queueMutex);
    parser.Clear();
}

// Returns the full size to accept a line and 0 to refuse it. Lines that are not "name: value",
// such as the status line or the blank last line, are accepted without setting anything.
size_t EventStreamTransfer::OnHeader(const char* line, size_t size) {
    // No activity is recorded: the inactivity limit of a stream counts from
    // its start.
    if (line == nullptr || size == 0 || cancelled.load()) {
        return 0;
    }
    const std::string trimmed = TrimHeaderLine(line, size);
    // A new status line drops what an earlier response said, so that its type does not decide how
    // this body is read.
    if (trimmed.compare(0, 5, "HTTP/") == 0 && responseMayBegin) {
        contentType.clear();
        transferEncoding.clear();
    }
    if (!KeepHeaderLine(trimmed, size)) {
        return 0;
    }
    size_t nameEnd = 0;
    while (nameEnd < trimmed.size() &&
           !IsSseSeparator(static_cast<unsigned char>(trimmed[nameEnd]))) {
        ++nameEnd;
    }
    if (nameEnd == trimmed.size()) {
        return size;
    }
    const size_t colon = trimmed.find(':', nameEnd);
    if (colon == std::string::npos) {
        return size;
    }
    size_t start = colon + 1;
    while (start < trimmed.size() && IsSseSeparator(static_cast<unsigned char>(trimmed[start]))) {
        ++start;
    }
    size_t end = start;
    while (end < trimmed.size() && !IsSseSeparator(static_cast<unsigned char>(trimmed[end]))) {
        ++end;
    }
    const std::string name = trimmed.substr(0, nameEnd);
    const std::string value = trimmed.substr(start, end - start);
    if (name == "Content-Type") {
        contentType = value;
    } else if (name == "Transfer-Encoding") {
        transferEncoding = value;
    }
    return size;
}

size_t EventStreamTransfer::OnData(const char* bytes, size_t size) {
    if (cancelled.load() || body == nullptr) {
        return 0;
    }
    NoteBodyBytes();
    // Tested before the transfer encoding, so a chunked event stream is still parsed; the refusal
    // below concerns other content types.
    if (contentType == "text/event-stream") {
        if (parser.PushBytes(reinterpret_cast<const uint8_t*>(bytes), size) != kResultOk) {
            Log(2, "[%x] Cannot push the stream of Server Side Events in the parser.",
                TransferNumber(this));
            return 0;
        }
        bytesReceived += size;
        return size;
    }
    if (transferEncoding == "chunked") {
        Log(3, "[%x] Server Side Event cannot provide a chunked response.", TransferNumber(this));
        return 0;
    }
    if (!WithinBodyLimit(size) || !body->Append(bytes, size)) {
        Log(2, "[%x] Cannot append data in the response.", TransferNumber(this));
        return 0;
    }
    bytesReceived += size;
    return size;
}

Transfer* EventStreamCurlHandle::CreateTransfer() {
    // StreamOf casts back to this type without a run-time check, so the two must agree.
    return LibNew<EventStreamTransfer>();
}

// --- UrlConnection's event operations ---

namespace {

EventStreamTransfer* StreamOf(UrlConnectionImpl* connection) {
    if (!connection->settings.eventStream || connection->holder == nullptr ||
        connection->holder->transfer == nullptr) {
        return nullptr;
    }
    return static_cast<EventStreamTransfer*>(connection->holder->transfer);
}

}  // namespace

bool UrlConnection::HasEventStream() const {
    UrlConnectionImpl* connection = Impl();
    return connection != nullptr && connection->settings.eventStream;
}

bool UrlConnection::HasPendingEvent() const {
    UrlConnectionImpl* connection = Impl();
    if (connection == nullptr) {
        return false;
    }
    ScopedMutex lock(connection->mutex);
    EventStreamTransfer* stream = StreamOf(connection);
    if (stream == nullptr) {
        return false;
    }
    // The connection's mutex is taken before the queue's, here and in PopEvent; keep that order,
    // as the reverse elsewhere could deadlock.
    ScopedMutex queueLock(stream->queueMutex);
    return !stream->parser.events.empty();
}

int32_t UrlConnection::PopEvent(ServerSentEvent& event) {
    UrlConnectionImpl* connection = Impl();
    if (connection == nullptr) {
        return kResultInvalidHandle;
    }
    ScopedMutex lock(connection->mutex);
    EventStreamTransfer* stream = StreamOf(connection);
    if (stream == nullptr) {
        return kResultWrongState;
    }
    ScopedMutex queueLock(stream->queueMutex);
    // An empty queue and a connection without a stream give the same result; HasEventStream and
    // HasPendingEvent tell them apart.
    return stream->parser.PopEvent(event) ? kResultOk : kResultWrongState;
}

}  // namespace kqwebtools
