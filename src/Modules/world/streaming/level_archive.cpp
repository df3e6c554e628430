/*
 * Turns a level name into open references to the files packed in that level's zip.
 * OpenLevelArchive opens the zip and walks a table that pairs each member name with its field in
 * the result, a size cap and a required mark, so one loop treats all members alike. The loop
 * doesn't stop at the first gap: it gathers each missing required name, so a single error lists
 * them all.
 */
#include "streaming/level_archive.h"

#include "streaming/level_archive_format.h"
#include "vertix/io/file_system.h"
#include "vertix/io/zip_reader.h"

namespace kqgame::streaming {

bool OpenLevelArchive(vertix::io::CFileSystem& fileSystem, const std::string& levelName,
                      SLevelArchiveFiles& out, std::string* error) {
    // Cleared before anything can fail, so a failed call leaves no files of an earlier level in
    // `out`.
    out = SLevelArchiveFiles{};
    const std::string archiveName = levelName + kArchiveSuffix;
    vertix::Ref<vertix::io::IReadFile> archive = fileSystem.createAndOpenFile(archiveName.c_str());
    if (!archive) {
        if (error)
            *error = "the level archive \"" + archiveName + "\" can't be opened";
        return false;
    }
    // Names as stored, case-sensitive; the members sit at the archive's top.
    vertix::Ref<vertix::io::CZipReader> zip(new vertix::io::CZipReader(archive.get(), false, true));
    // Needs a named string: the last slot keeps its c_str() pointer through the loop.
    const std::string materialsName = levelName + kMaterialsSuffix;
    struct Slot {
        const char* name;
        vertix::Ref<vertix::io::IReadFile>* file;
        bool required;
        uint32_t maxBytes;
    } slots[] = {
        {kBihStructMember, &out.bihStruct, true, kMaxTableMemberBytes},
        {kBihDataMember, &out.bihData, true, kMaxDataMemberBytes},
        {kBatchInfoMember, &out.batchInfo, true, kMaxBatchInfoBytes},
        {kStreamInfoMember, &out.streamInfo, true, kMaxStreamInfoBytes},
        {kLodSelectorMember, &out.lodSelector, false, kMaxLodSelectorBytes},
        {kLodDataMember, &out.lodData, false, kMaxDataMemberBytes},
        {kLodTableMember, &out.lodTable, false, kMaxTableMemberBytes},
        {materialsName.c_str(), &out.materials, true, kMaxTableMemberBytes},
    };
    std::string missing;
    for (Slot& slot : slots) {
        *slot.file = zip->openFileBounded(slot.name, slot.maxBytes);
        // An optional member may stay empty without failing the call; HasLod() reports it later.
        if (!*slot.file && slot.required) {
            missing += missing.empty() ? "" : ", ";
            missing += std::string("\"") + slot.name + "\"";
        }
    }
    if (!missing.empty()) {
        if (error)
            *error = "the level archive \"" + archiveName + "\" lacks " + missing;
        out = SLevelArchiveFiles{};
        return false;
    }
    return true;
}

}  // namespace kqgame::streaming
