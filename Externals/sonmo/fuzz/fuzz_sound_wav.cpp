// Decodes the input as a WAV file through the engine's WAV decoder over a
// memory stream (the first byte chooses looping and a seek target), twice,
// through one factory, as two playing instances do.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sonmo/decoder.h"
#include "sonmo/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x7FFFFFFF) {
        return 0;
    }
    const uint8_t choice = data[0];
    const sonmo::MemoryBufferParams memory{data + 1, static_cast<int32_t>(size - 1), false, false};
    sonmo::StreamMemoryBuffer stream(&memory);
    sonmo::DecoderInterface* decoder = sonmo::CreateDecoder(sonmo::kDecoderMSWav, nullptr);
    for (int instance = 0; instance < 2; ++instance) {
        sonmo::StreamCursorInterface* streamCursor = stream.CreateNewCursor();
        if (streamCursor == nullptr) {
            break;
        }
        sonmo::DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor);
        if (cursor->GetTrackParams().channels > 0) {
            cursor->SetLoop((choice & 1) != 0);
            std::vector<int16_t> buffer(4096);
            for (int i = 0; i < 32 && cursor->HasData(); ++i) {
                if (cursor->Decode(buffer.data(), 1000 + 7 * i) == 0) {
                    break;
                }
            }
            cursor->Seek(static_cast<int32_t>(choice >> 1) * 131);
            cursor->Decode(buffer.data(), 8192);
            const int64_t past = static_cast<int64_t>(cursor->GetTrackParams().numSamples) + 5;
            cursor->Seek(static_cast<int32_t>(std::min<int64_t>(past, INT32_MAX)));
            cursor->Decode(buffer.data(), 8192);
        }
        decoder->DestroyCursor(cursor);
        stream.DestroyCursor(streamCursor);
    }
    sonmo::DestroyDecoder(decoder);
    return 0;
}
