// Opens a streamed level's archive ("<level>.zip") and its member files.
#pragma once

#include <string>

#include "vertix/io/read_file.h"
#include "vertix/ref_counted.h"

namespace vertix::io {
class CFileSystem;
}

namespace kqgame::streaming {

// The member files of one level; empty references for members not found.
struct SLevelArchiveFiles {
    vertix::Ref<vertix::io::IReadFile> bihStruct;
    vertix::Ref<vertix::io::IReadFile> bihData;
    vertix::Ref<vertix::io::IReadFile> batchInfo;
    vertix::Ref<vertix::io::IReadFile> streamInfo;
    vertix::Ref<vertix::io::IReadFile> lodSelector;
    vertix::Ref<vertix::io::IReadFile> lodData;
    vertix::Ref<vertix::io::IReadFile> lodTable;
    vertix::Ref<vertix::io::IReadFile> materials;

    // The LOD streamer is built only from all three of its files.
    bool HasLod() const { return lodSelector && lodData && lodTable; }
};

// Opens "<levelName>.zip" through the file system and every member by name.
// False (with `error` naming what is missing) when the archive can't be
// opened or a required member (the two BIH files, "batch_info.bin",
// "stream_info.bin", the materials file) is absent; the LOD members are
// optional.
bool OpenLevelArchive(vertix::io::CFileSystem& fileSystem, const std::string& levelName,
                      SLevelArchiveFiles& out, std::string* error);

}  // namespace kqgame::streaming
