// A folder of the device's storage mounted like an archive: a name is
// answered when a file of that name exists under the root path and is opened
// from there. The engine file system owns its folder archives.
#pragma once

#include <string>

#include "vertix/io/zip_reader.h"

namespace vertix::io {

class CFileSystem;

class CFolderArchive : public CZipReader {
public:
    // The root path is `root` with a trailing '\' turned into '/', or with
    // '/' appended when it ends in neither.
    CFolderArchive(CFileSystem* owner, const char* root, bool ignoreCase, bool ignorePaths);

    // 1 when a file exists at the root path followed by the name, else -1.
    // Names that could leave the folder (absolute names, drive letters, ".."
    // components) are never found.
    int32_t findFile(const char* name) const;
    // A folder read file over the root path followed by the name, reporting
    // the name as its file name; empty when it is not found or can't be opened.
    Ref<IReadFile> openFile(const char* name, int32_t* position = nullptr) override;

    const std::string& getRootPath() const { return rootPath_; }
    CFileSystem* getOwner() const { return owner_; }

private:
    CFileSystem* owner_;
    std::string rootPath_;
};

}  // namespace vertix::io
