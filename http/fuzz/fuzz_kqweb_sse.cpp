// Feeds arbitrary bytes to the server-sent event parser, byte by byte and
// as one run, and through the event-stream transfer's data callback in the
// pieces libcurl might hand over: all three must give the same events.
//
// The transfer and the byte-by-byte parser are made once and reset before
// every input, as a connection resets its transfer between requests, and
// the run parser is new for every input: a reset that left anything behind
// gives events that differ from the new parser's, and the target stops.
// They are reset after every input too (a reset left nothing the second
// would not), so that an input's events do not outlive it: memory held
// past an input has the fuzzer run it again to look for a leak.
//
// libFuzzer makes no input longer than 1 MiB unless told to, and cuts longer
// seeds to that, so no input could reach the parsers' limit of a line or an
// event: all three are given a limit of 64 KiB instead, which inputs of some
// tens of kilobytes cross, as a line of a megabyte crosses the stream's own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "sse.h"

namespace {

constexpr size_t kFuzzLineLimit = 64u << 10;

bool SameEvent(const kqwebtools::ServerSentEvent& a, const kqwebtools::ServerSentEvent& b) {
    return a.HasEventName() == b.HasEventName() && a.GetEventName() == b.GetEventName() &&
           a.HasData() == b.HasData() && a.GetData() == b.GetData() && a.HasId() == b.HasId() &&
           a.GetId() == b.GetId() && a.HasRetry() == b.HasRetry() &&
           a.GetRetry() == b.GetRetry();
}

// Walked by iterators: indexing a deque costs a division a step.
bool SameEvents(const std::deque<kqwebtools::ServerSentEvent>& a,
                const std::deque<kqwebtools::ServerSentEvent>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameEvent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reused ones are given the limit once: a reset that dropped it
    // would part them from the new parser on the first input past it.
    static kqwebtools::EventStreamParser parser;
    static kqwebtools::EventStreamTransfer stream;
    static const bool limited = [] {
        parser.maxLineBytes = kFuzzLineLimit;
        stream.parser.maxLineBytes = kFuzzLineLimit;
        return true;
    }();
    (void)limited;
    kqwebtools::EventStreamParser whole;
    whole.maxLineBytes = kFuzzLineLimit;
    const int32_t wholeResult = whole.PushBytes(data, size);
    // Every event written back as text, as a log line shows it, keeps its data.
    std::string line;
    for (const kqwebtools::ServerSentEvent& event : whole.events) {
        line.assign("data:").append(event.GetData()).push_back('\n');
        if (event.ToText().find(line) == std::string::npos) {
            std::abort();
        }
    }
    // One by one only for a short input: a long one takes that path's time
    // again and again, and the runs below reach the same states.
    if (size <= 4096) {
        parser.Clear();
        int32_t result = 0;
        for (size_t i = 0; i < size && result == 0; ++i) {
            result = parser.PushByte(data[i]);
        }
        if (result != wholeResult || !SameEvents(parser.events, whole.events)) {
            std::abort();
        }
    }
    static kqwebtools::DataPacket body;
    stream.Reset();
    stream.body = &body;
    static const char kHeader[] = "Content-Type: text/event-stream\r\n";
    stream.OnHeader(kHeader, sizeof kHeader - 1);
    // In the pieces libcurl might hand over (up to 16 KiB): 1 to 97 bytes, a
    // multiple of that for each 4 KiB of a longer input, whose thousands of
    // calls of a few bytes each cost more than the parsing (the first byte
    // of most inputs is the 'd' of "data", which gives pieces of 4 bytes).
    // An input of up to 4 KiB is pushed byte by byte as well.
    const size_t piece = size > 0 ? (1 + data[0] % 97) * (1 + size / 4096) : 1;
    bool refused = false;
    for (size_t at = 0; at < size; at += piece) {
        if (stream.OnData(reinterpret_cast<const char*>(data) + at,
                          size - at < piece ? size - at : piece) == 0) {
            refused = true;
            break;
        }
    }
    if (refused != (wholeResult != 0) || !SameEvents(stream.parser.events, whole.events)) {
        std::abort();
    }
    parser.Clear();
    stream.Reset();
    return 0;
}
