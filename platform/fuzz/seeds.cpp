// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kqtools/archive_writer.h"
#include "platform/bundle.h"
#include "platform/user_defaults.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// A little-endian ELF image with one note segment holding a GNU build id.
Bytes elfImage(bool wide, uint32_t align) {
    // The two sizes put the note directly after both headers: at byte 64 + 56 = 120 in the 64-bit
    // image, at 52 + 32 = 84 in the 32-bit one.
    const size_t headerSize = wide ? 64 : 52;
    const size_t programHeaderSize = wide ? 56 : 32;
    Bytes out(headerSize + programHeaderSize, 0);
    std::memcpy(out.data(),
                "\x7f"
                "ELF",
                4);
    // Identification bytes: the class (2 for 64-bit, 1 for 32-bit), little-endian data, version 1.
    out[4] = wide ? 2 : 1;
    out[5] = 1;
    out[6] = 1;
    // Program header offset, entry size and entry count; address-sized fields widen from 4 to 8
    // bytes, which shifts the later ones.
    putLittle(out, wide ? 0x20 : 0x1c, headerSize, wide ? 8 : 4);
    putLittle(out, wide ? 0x36 : 0x2a, programHeaderSize, 2);
    putLittle(out, wide ? 0x38 : 0x2c, 1, 2);
    // Name length 4, descriptor length 20, type 3 (GNU build id). The descriptor starts at 12 + 4
    // = 16, a multiple of both 4 and 8, so neither alignment needs padding.
    Bytes note(12, 0);
    putLittle(note, 0, 4, 4);
    putLittle(note, 4, 20, 4);
    putLittle(note, 8, 3, 4);
    note.insert(note.end(), {'G', 'N', 'U', 0});
    const Bytes id = pattern(20, align);
    note.insert(note.end(), id.begin(), id.end());
    // Taken before the note is appended, so it is the note's file offset.
    const size_t at = out.size();
    const size_t ph = headerSize;
    putLittle(out, ph, 4, 4);
    if (wide) {
        putLittle(out, ph + 8, at, 8);
        putLittle(out, ph + 0x20, note.size(), 8);
        putLittle(out, ph + 0x30, align, 8);
    } else {
        putLittle(out, ph + 4, at, 4);
        putLittle(out, ph + 16, note.size(), 4);
        putLittle(out, ph + 28, align, 4);
    }
    out.insert(out.end(), note.begin(), note.end());
    return out;
}

void elfSeeds() {
    seed("elf64", elfImage(true, 4));
    seed("elf64-align8", elfImage(true, 8));
    seed("elf32", elfImage(false, 4));
}

void userDefaultsSeeds() {
    const std::string sandbox = gOut + ".sandbox";
    platform::SetSandboxRoot(sandbox);
    platform::UserDefaults& defaults = platform::UserDefaults::Standard();
    defaults.Reload();
    defaults.SetInteger("launchCount", 3);
    defaults.SetInteger("negative", -9223372036854775807LL);
    defaults.SetString("buildUuid", "0123456789abcdef");
    defaults.SetString("text", "line one\nline \"two\" = \\ three");
    defaults.SetString("empty", "");
    // The seed is read back from the saved file, so it holds exactly the bytes the real writer
    // produced.
    if (defaults.Synchronize()) {
        Bytes file;
        if (kqtools::readBytes(platform::UserDefaults::FilePath(), file)) {
            seed("defaults", file);
        } else {
            gOk = false;
        }
    } else {
        gOk = false;
    }
    // Cleanup uses the non-throwing overload: a leftover folder does not fail the run.
    std::error_code ignored;
    std::filesystem::remove_all(sandbox, ignored);
}

}  // namespace

std::span<const Target> platformSeeds() {
    // Static because the returned span only points at the table.
    static const Target targets[] = {
        {"fuzz_elf_build_id", elfSeeds},
        {"fuzz_user_defaults", userDefaultsSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
