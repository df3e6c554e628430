// Feeds arbitrary bytes, split at line feeds, to the plain and the
// event-stream transfers' header callbacks, then builds the header map.
#include <cstddef>
#include <cstdint>

#include "impl.h"
#include "sse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kqwebtools::Transfer plain;
    kqwebtools::EventStreamTransfer stream;
    const char* text = reinterpret_cast<const char*>(data);
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || text[i] == '\n') {
            const size_t end = i < size ? i + 1 : i;
            if (end > start) {
                plain.OnHeader(text + start, end - start);
                stream.OnHeader(text + start, end - start);
            }
            start = end;
        }
    }
    kqwebtools::HeaderMap headers;
    plain.FillHeaderMap(headers);
    stream.FillHeaderMap(headers);
    return 0;
}
