// Feeds arbitrary bytes to the server-sent event parser, byte by byte and
// as one run, and through the event-stream transfer's data callback in the
// pieces libcurl might hand over: all three must give the same events.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sse.h"

namespace {

std::vector<std::string> SseEventTexts(const kqwebtools::EventStreamParser& parser) {
    std::vector<std::string> texts;
    for (const kqwebtools::ServerSentEvent& event : parser.events) {
        texts.push_back(event.ToText());
    }
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One by one only for a short input: a long one takes that path's time
    // again and again, and the runs below reach the same states.
    kqwebtools::EventStreamParser whole;
    const int32_t wholeResult = whole.PushBytes(data, size);
    const std::vector<std::string> events = SseEventTexts(whole);
    if (size <= 4096) {
        kqwebtools::EventStreamParser parser;
        int32_t result = 0;
        for (size_t i = 0; i < size && result == 0; ++i) {
            result = parser.PushByte(data[i]);
        }
        if (result != wholeResult || SseEventTexts(parser) != events) {
            std::abort();
        }
    }
    kqwebtools::EventStreamTransfer stream;
    kqwebtools::DataPacket body;
    stream.body = &body;
    static const char kHeader[] = "Content-Type: text/event-stream\r\n";
    stream.OnHeader(kHeader, sizeof kHeader - 1);
    // In the pieces libcurl might hand over (up to 16 KiB): 1 to 97 bytes, a
    // multiple of that for a long input, whose thousands of calls of a few
    // bytes each cost more than the parsing.
    const size_t piece = size > 0 ? (1 + data[0] % 97) * (1 + size / 65536) : 1;
    bool refused = false;
    for (size_t at = 0; at < size; at += piece) {
        if (stream.OnData(reinterpret_cast<const char*>(data) + at,
                          size - at < piece ? size - at : piece) == 0) {
            refused = true;
            break;
        }
    }
    if (refused != (wholeResult != 0) || SseEventTexts(stream.parser) != events) {
        std::abort();
    }
    return 0;
}
