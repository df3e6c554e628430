// Feeds arbitrary bytes to the server-sent event parser, byte by byte as the
// worker does, and through the event-stream transfer's data callback.
#include <cstddef>
#include <cstdint>

#include "sse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kqwebtools::EventStreamParser parser;
    for (size_t i = 0; i < size; ++i) {
        if (parser.PushByte(data[i]) != 0) {
            break;
        }
    }
    for (const kqwebtools::ServerSentEvent& event : parser.events) {
        (void)event.ToText();
    }
    kqwebtools::EventStreamTransfer stream;
    kqwebtools::DataPacket body;
    stream.body = &body;
    static const char kHeader[] = "Content-Type: text/event-stream\r\n";
    stream.OnHeader(kHeader, sizeof kHeader - 1);
    // In the pieces libcurl might hand over.
    const size_t piece = size > 0 ? 1 + data[0] % 97 : 1;
    for (size_t at = 0; at < size; at += piece) {
        if (stream.OnData(reinterpret_cast<const char*>(data) + at,
                          size - at < piece ? size - at : piece) == 0) {
            break;
        }
    }
    return 0;
}
