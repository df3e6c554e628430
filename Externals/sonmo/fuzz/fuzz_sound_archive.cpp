// Mounts the input as the sound archive "audio.bin" (hashed or zip-style, as
// its first bytes choose; the first input byte picks the name flags and a
// range) and opens and reads a few names through it.
#include <cstddef>
#include <cstdint>

#include "memory_files.h"
#include "sonmo/archive.h"
#include "sonmo/file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t flags = data[0];
    sonmo_fuzz::UseMemoryFile(data + 1, size - 1);
    sonmo::FileSystemInterface fs;
    const bool lower = flags & 1;
    const bool ignoreDirectories = flags & 2;
    if (flags & 4) {
        const int32_t offset = (flags >> 3) & 3;
        fs.AddArchiveRange("input.bin", offset, static_cast<int32_t>(size - 1) - offset, lower,
                           ignoreDirectories, true, "ranged");
    } else {
        fs.AddArchive("input.bin", lower, ignoreDirectories, true);
    }
    const char* names[] = {"theme.ogg", "music/theme.ogg", "sfx/hit.wav", "a.wav", "e.raw"};
    for (const char* name : names) {
        if (sonmo::FileInterface* file = fs.OpenFile(name, 6)) {
            uint8_t buffer[512];
            while (file->Read(buffer, 1, sizeof buffer) > 0) {
            }
            file->Seek(-4, 2);
            file->Read(buffer, 4, 1);
            fs.CloseFile(file);
        }
    }
    sonmo::ArchiveInfo info;
    fs.GetArchiveInfoByIndex(0, &info);
    return 0;
}
