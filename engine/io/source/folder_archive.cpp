/*
 * Serves files by name from a folder on disk, joining each name to rootPath_. Both findFile and
 * openFile pass the name through staysInsideFolder before any path is built, and openFile wraps
 * the result in a CFolderReadFile. The CZipReader base gets a null archive.
 */
#include "vertix/io/folder_archive.h"

#include <filesystem>
#include <system_error>

#include "kqf/kqf_file_system.h"
#include "vertix/io/disk_read_file.h"
#include "vertix/logger.h"

namespace vertix::io {

namespace {

// Names come from callers that in turn take them from archives, scene files
// and the network; none of them may reach outside the mounted folder.
bool staysInsideFolder(const char* name) {
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\') {
        return false;
    }
    // Rejects drive prefixes such as "C:"; reading name[1] is valid because name[0] is not the
    // terminator.
    if (name[1] == ':') {
        return false;
    }
    const char* component = name;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            // In "a/../b" the second component has length 2 and is "..", so the name fails;
            // "a..b/c" passes. Testing before the terminator check also catches a trailing "..".
            if (p - component == 2 && component[0] == '.' && component[1] == '.') {
                return false;
            }
            if (*p == '\0') {
                return true;
            }
            component = p + 1;
        }
    }
}

bool deviceFileExists(const std::string& path) {
    if (const kqf::FileSystem* fs = kqf::FileSystem::GetInstance()) {
        return fs->FileExists(path.c_str(), kqf::kOpenRead);
    }
    // Without a framework file system, streams open paths as they are given.
    std::error_code error;
    // The overload with an error code reports failure as false instead of throwing.
    return std::filesystem::exists(path, error);
}

}  // namespace

CFolderArchive::CFolderArchive(CFileSystem* owner, const char* root, bool ignoreCase,
                               bool ignorePaths)
    : CZipReader(nullptr, ignoreCase, ignorePaths), owner_(owner), rootPath_(root ? root : "") {
    // Leaves exactly one usable separator for the plain concatenation below: "data" and "data\"
    // both become "data/".
    if (!rootPath_.empty() && rootPath_.back() == '\\') {
        rootPath_.back() = '/';
    } else if (rootPath_.empty() || rootPath_.back() != '/') {
        rootPath_ += '/';
    }
}

int32_t CFolderArchive::findFile(const char* name) const {
    if (!staysInsideFolder(name)) {
        return -1;
    }
    // The 1 means only that the file exists; it is no index, as every hit returns it.
    return deviceFileExists(rootPath_ + name) ? 1 : -1;
}

Ref<IReadFile> CFolderArchive::openFile(const char* name, int32_t*) {
    if (!staysInsideFolder(name)) {
        if (name != nullptr && name[0] != '\0') {
            logf(ELL_WARNING, "Refusing a name outside the folder %s: %s", rootPath_.c_str(), name);
        }
        return {};
    }
    // Checking first keeps an absent file from logging the open error in CReadFile's constructor.
    if (findFile(name) < 0) {
        return {};
    }
    Ref<CFolderReadFile> file(new CFolderReadFile((rootPath_ + name).c_str(), name));
    if (!file->isOpen()) {
        return {};
    }
    return file;
}

}  // namespace vertix::io
