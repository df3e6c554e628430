/*
 * Opens a movie's files from a zip archive or a folder behind one call: a successful OpenArchive
 * switches Open from the folder to the archive's entries, and the destructor closes that archive.
 */
#include "kqtools/zip_host_file.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace kqtools {

swf::HostFile* openZipEntry(zip_t* archive, const char* path) {
    zip_stat_t st;
    // The size sets the buffer below, so an entry without a known size is refused; exactly
    // 67108864 bytes still passes.
    if (zip_stat(archive, path, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > (64u << 20)) {
        return nullptr;
    }
    zip_file_t* file = zip_fopen(archive, path, 0);
    if (file == nullptr) {
        return nullptr;
    }
    std::vector<uint8_t> bytes(st.size);
    const zip_int64_t got = zip_fread(file, bytes.data(), st.size);
    zip_fclose(file);
    // An error gives -1 and a short read a smaller count; both end here.
    if (got != static_cast<zip_int64_t>(st.size)) {
        return nullptr;
    }
    return swf::openMemoryFile(std::move(bytes));
}

MovieFiles::~MovieFiles() {
    if (archive != nullptr) {
        zip_close(archive);
    }
}

bool MovieFiles::OpenArchive(const char* zipPath, const char* tool) {
    int error = 0;
    archive = zip_open(zipPath, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        std::fprintf(stderr, "%s: cannot open archive %s\n", tool, zipPath);
        return false;
    }
    return true;
}

swf::HostFile* MovieFiles::Open(const char* path) const {
    if (archive != nullptr) {
        return openZipEntry(archive, path);
    }
    return swf::openStdioFile((folder + "/" + path).c_str(), "rb");
}

}  // namespace kqtools
