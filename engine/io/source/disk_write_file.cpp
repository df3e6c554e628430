/*
 * Writes files through a kqf stream, with a variant that also maintains a checksum for the file.
 * CChecksummedWriteFile delegates each write to CWriteFile and then feeds the accepted bytes to
 * the checksum. opened_ guards every stream call, so a file that failed to open writes nothing and
 * reports position 0.
 */
#include "vertix/io/disk_write_file.h"

#include <algorithm>
#include <limits>

#include "vertix/logger.h"

namespace vertix::io {

CWriteFile::CWriteFile(const char* name, bool append) : name_(name ? name : "") {
    if (name_.empty()) {
        return;
    }
    const uint32_t mode = append ? kqf::kOpenAppend : (kqf::kOpenTruncate | kqf::kOpenCreate);
    opened_ = stream_.Open(name_.c_str(), kqf::kOpenWrite | kqf::kOpenVerifyCrc | mode);
    if (!opened_) {
        logf(ELL_ERROR, "Cannot open file %s", name_.c_str());
    }
}

CWriteFile::~CWriteFile() {
    close();
}

// Clearing opened_ makes a second call harmless, such as the destructor's after an explicit close.
void CWriteFile::close() {
    if (opened_) {
        stream_.Close();
        opened_ = false;
    }
}

int32_t CWriteFile::write(const void* data, uint32_t size) {
    if (!opened_ || data == nullptr) {
        return 0;
    }
    const int64_t written = stream_.Write(data, size);
    // Only the upper end is limited; a negative result would pass through, which is why the
    // checksummed write tests for more than zero.
    return static_cast<int32_t>(std::min<int64_t>(written, std::numeric_limits<int32_t>::max()));
}

bool CWriteFile::seek(int64_t position, bool relative) {
    if (!opened_) {
        return false;
    }
    return stream_.Seek(position, relative ? kqf::Stream::kSeekCurrent : kqf::Stream::kSeekSet);
}

int64_t CWriteFile::getPos() const {
    return opened_ ? stream_.Tell() : 0;
}

CChecksummedWriteFile::CChecksummedWriteFile(const char* name, bool append)
    : CWriteFile(name, append) {
    // A truncated file starts its checksum from zero; appending skips this because the earlier
    // content remains.
    if (!append && opened_) {
        kqf::FileStream::SetCrc(name_.c_str(), 0, true);
    }
}

int32_t CChecksummedWriteFile::write(const void* data, uint32_t size) {
    const int32_t written = CWriteFile::write(data, size);
    if (written > 0) {
        // Only what reached the file enters its checksum.
        kqf::FileStream::UpdateCrc(name_.c_str(), data, written);
    }
    return written;
}

Ref<IWriteFile> createWriteFile(const char* name, bool append, bool checksummed) {
    if (name == nullptr || name[0] == '\0') {
        return {};
    }
    Ref<CWriteFile> file(checksummed ? new CChecksummedWriteFile(name, append)
                                     : new CWriteFile(name, append));
    // Dropping the Ref here releases the unopened object, so callers test only for an empty
    // result.
    if (!file->isOpen()) {
        return {};
    }
    return file;
}

}  // namespace vertix::io
