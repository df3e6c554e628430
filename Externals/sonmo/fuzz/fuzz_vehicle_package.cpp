// Opens the input as a vehicle-sound package through the engine's file
// system: the header check, a walk over the header's chunks through the
// header reader, both cursor kinds over the first chunk's claimed range, and
// the whole package read for configuration "Configuration0", its voices
// handed to the decoding thread and drained before the input goes.
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "VehicleSounds/vs_package.h"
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
    vehicle_sounds::VSDecodingManager* manager = vehicle_sounds::VSDecodingManager::GetInstance();
    manager->SetPeriodMs(0);
    {
        vehicle_sounds::VSPackage package;
        vehicle_sounds::ParseSoundPackage("input.bin", "Configuration0", nullptr, &package);
    }
    for (;;) {
        int32_t fresh = 0, decoding = 0, idle = 0, deferred = 0;
        manager->Counts(&fresh, &decoding, &idle, &deferred);
        if (fresh + decoding + idle + deferred == 0) {
            break;
        }
        std::this_thread::yield();
    }
    sonmo::SetFileCallbacks(nullptr);
    return 0;
}
