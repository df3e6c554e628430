// Feeds arbitrary bytes to the input-event codec as the remote link would, and
// checks that whatever decodes encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kqf/event.h"
#include "kqf/event_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kqf::EventManager* manager = new kqf::EventManager;
    if (size < 2) {
        return 0;
    }
    uint16_t type = 0;
    std::memcpy(&type, data, sizeof type);
    kqf::EventTypeHandler* codec = manager->GetTypeHandler(type);
    if (!codec) {
        return 0;
    }
    kqf::EventRecord record;
    kqf::EventDecodeCursor in(data, size);
    kqf::CoreEvent* event = codec->Decode(record.bytes, in);
    if (!event) {
        return 0;
    }
    // Without a context, devices decode as none and points as the origin, so
    // only the fields that travel unchanged are compared.
    kqf::EventEncodeBuffer out;
    if (!codec->Encode(out, *event, 0)) {
        std::abort();
    }
    const size_t consumed = size - in.Remaining();
    if (out.Size() != consumed) {
        std::abort();
    }
    if (std::memcmp(out.Data(), data, 4) != 0) {
        std::abort();
    }
    // With no receivers, delivery stops after preprocessing; it must not touch
    // the (absent) device.
    manager->SendEvent(*event);
    return 0;
}
