// Opens the input as a vehicle-sound package through the engine's file
// system: the header check, a walk over the header's chunks through the
// header reader, and both cursor kinds over the first chunk's claimed range.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "VehicleSounds/vs_stream.h"
#include "memory_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) {
        return 0;
    }
    sonmo_fuzz::UseMemoryFile(data, size);
    {
        vehicle_sounds::VSStream stream("input.bin", 0);
        if (stream.IsOpen()) {
            int32_t tag = 0;
            int32_t length = 0;
            int32_t offset = 0;
            int32_t claimed = 0;
            for (int chunk = 0; chunk < 64 && stream.ReadTagAndLength(&tag, &length); ++chunk) {
                if (chunk == 1) {
                    stream.ReadInt32(&offset);
                    stream.ReadInt32(&claimed);
                    stream.SeekHeader(-8, 1);
                }
                if (stream.SeekHeader(length, 1)) {
                    break;
                }
            }
            std::vector<uint8_t> bytes(4096);
            for (const bool buffered : {false, true}) {
                sonmo::StreamCursorInterface* cursor =
                    stream.CreateNewCursor(offset, claimed, buffered);
                if (cursor != nullptr) {
                    for (int i = 0; i < 4 && !cursor->IsEndOfStream(); ++i) {
                        cursor->Read(bytes.data(), 4096);
                    }
                    cursor->Seek(1, 2);
                    cursor->Read(bytes.data(), 2);
                    stream.ReleaseCursor(cursor);
                }
            }
        }
    }
    sonmo::SetFileCallbacks(nullptr);
    return 0;
}
