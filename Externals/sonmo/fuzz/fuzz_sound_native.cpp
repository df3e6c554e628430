// Plays the input as a native music container: the first 8 bytes are a
// script of state requests (state index, the Decode call it comes before,
// and whether to rewind after it), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sonmo/decoder_native.h"
#include "sonmo/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 0x7FFFFFFF) {
        return 0;
    }
    const uint8_t* script = data;
    const sonmo::MemoryBufferParams memory{data + 8, static_cast<int32_t>(size - 8), false, false};
    sonmo::StreamMemoryBuffer stream(&memory);
    sonmo::StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    if (streamCursor == nullptr) {
        return 0;
    }
    sonmo::DecoderInterface* decoder = sonmo::CreateDecoder(sonmo::kDecoderNative, nullptr);
    auto* cursor = static_cast<sonmo::DecoderNativeCursor*>(decoder->CreateNewCursor(streamCursor));
    const char* names[] = {"calm", "battle", "only", "a", "b", "c", "", "x"};
    std::vector<int16_t> buffer(8192);
    for (int call = 0; call < 48 && cursor->HasData(); ++call) {
        const uint8_t step = script[call % 8];
        if ((step & 7) == (call & 7)) {
            cursor->CanSetState(names[step >> 5]);
            cursor->SetState(names[step >> 5]);
        }
        cursor->Decode(buffer.data(), 512 + 61 * (step & 15));
        if (step & 16) {
            cursor->Rewind(cursor->GetRewindableBytes());
        }
    }
    cursor->Reset();
    cursor->Decode(buffer.data(), 4096);
    decoder->DestroyCursor(cursor);
    sonmo::DestroyDecoder(decoder);
    stream.DestroyCursor(streamCursor);
    return 0;
}
