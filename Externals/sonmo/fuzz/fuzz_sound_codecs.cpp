// Decodes the input through a Vorbis or Musepack cursor over a memory stream
// (the first byte chooses, and whether it loops), then seeks and decodes again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sonmo/decoder.h"
#include "sonmo/stream.h"

// Builds a chain of memory block, stream, stream cursor, decoder and decoder cursor, and takes it
// down so that each cursor goes before the object that made it. The stream reads the caller's
// bytes from the second one on, so a one-byte input gives an empty stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x7FFFFFFF) {
        return 0;
    }
    const uint8_t choice = data[0];
    const int32_t type = (choice & 1) ? sonmo::kDecoderMPC8 : sonmo::kDecoderVorbis;
    const sonmo::MemoryBufferParams memory{data + 1, static_cast<int32_t>(size - 1), false, false};
    sonmo::StreamMemoryBuffer stream(&memory);
    sonmo::StreamCursorInterface* streamCursor = stream.CreateNewCursor();
    if (streamCursor == nullptr) {
        return 0;
    }
    const int32_t rate = 22050;
    sonmo::DecoderInterface* decoder = sonmo::CreateDecoder(type, (choice & 4) ? &rate : nullptr);
    sonmo::DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor);
    if (cursor->GetTrackParams().channels > 0) {
        cursor->SetLoop((choice & 2) != 0);
        std::vector<int16_t> buffer(4096);
        // Decode is given a size in bytes while the buffer counts samples, hence 4096 * 2. The cap
        // of 16 calls ends the run for a looping cursor, which may never run out of data.
        for (int i = 0; i < 16 && cursor->HasData(); ++i) {
            if (cursor->Decode(buffer.data(), static_cast<int32_t>(buffer.size() * 2)) == 0) {
                break;
            }
        }
        cursor->Seek(static_cast<int32_t>(choice) * 997);
        cursor->Decode(buffer.data(), 3000);
        cursor->Reset();
        cursor->Decode(buffer.data(), 3000);
    }
    decoder->DestroyCursor(cursor);
    sonmo::DestroyDecoder(decoder);
    stream.DestroyCursor(streamCursor);
    return 0;
}
