// Assembles a streamed level's archive ("<level>.zip") from its member files.
// Each member has its own writer in this library; this one only checks the
// set and packs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/archive_writer.h"

namespace kqtools {

struct LevelArchiveOptions {
    // Deflate the members rather than store them.
    bool deflate = true;
    // Tests build incomplete levels on purpose; the compiler never does.
    bool allowMissingRequired = false;
};

// The archive member name of the level's materials file.
std::string levelMaterialsName(const std::string& levelName);

// Packs `members` as the level's zip. False (with `error`) when a name repeats,
// a required member or the materials file is missing (unless allowed), only
// part of the LOD set is given, or zip packing fails.
bool buildLevelArchive(const std::string& levelName, const std::vector<ArchiveEntry>& members,
                       const LevelArchiveOptions& options, std::vector<uint8_t>& out,
                       std::string* error = nullptr);

}  // namespace kqtools
