/*
 * Checks that a set of level members is complete and free of repeated names, then packs it as a
 * zip. The checks run in order and stop at the first problem, before anything is packed.
 */
#include "kqtools/level_archive_writer.h"

#include <set>

#include "streaming/level_archive_format.h"

namespace kqtools {

namespace fmt = kqgame::streaming;

std::string levelMaterialsName(const std::string& levelName) {
    return levelName + fmt::kMaterialsSuffix;
}

namespace {

bool failLevel(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

}  // namespace

bool buildLevelArchive(const std::string& levelName, const std::vector<ArchiveEntry>& members,
                       const LevelArchiveOptions& options, std::vector<uint8_t>& out,
                       std::string* error) {
    std::set<std::string> names;
    for (const ArchiveEntry& e : members) {
        if (!names.insert(e.name).second)
            return failLevel(error, "member '" + e.name + "' repeats");
    }
    // Allowing missing members also skips the materials and LOD checks; only the test for repeated
    // names still applies.
    if (!options.allowMissingRequired) {
        for (const char* name : fmt::kRequiredMembers) {
            if (!names.count(name))
                return failLevel(error, std::string("missing member '") + name + "'");
        }
        if (!names.count(levelMaterialsName(levelName)))
            return failLevel(error, "missing member '" + levelMaterialsName(levelName) + "'");
        // Names are unique by now, so the sum counts the LOD members present: none or the full set
        // passes, anything between fails.
        size_t lod = 0;
        for (const char* name : fmt::kLodMembers)
            lod += names.count(name);
        if (lod != 0 && lod != std::size(fmt::kLodMembers))
            return failLevel(error, "the LOD members must be given all together or not at all");
    }
    // Works on a copy so the caller's entries keep their own deflate flags; here the option
    // replaces them, and empty members are stored.
    std::vector<ArchiveEntry> packed = members;
    for (ArchiveEntry& e : packed)
        e.deflate = options.deflate && !e.data.empty();
    return buildZip(packed, ZipOptions{}, out, error);
}

}  // namespace kqtools
