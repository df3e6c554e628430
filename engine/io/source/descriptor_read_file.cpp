/*
 * Reads a regular file through one POSIX descriptor that several file objects can share.
 * CSharedDescriptor opens it and serves reads at explicit offsets, while each CDescriptorReadFile
 * keeps its own position_ and passes it to readAt. Clones therefore interleave their reads without
 * moving one another.
 */
#include "vertix/io/descriptor_read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace vertix::io {

CSharedDescriptor::CSharedDescriptor(const char* path) {
    if (path == nullptr || *path == '\0') {
        return;
    }
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    // A directory also opens with O_RDONLY, and st_size is a byte length to rely on only for
    // regular files, so other kinds are closed again.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    // Taken once: readAt bounds positions by this value, so bytes appended later stay out of
    // reach.
    size_ = static_cast<int64_t>(info.st_size);
}

CSharedDescriptor::~CSharedDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int32_t CSharedDescriptor::readAt(void* buffer, uint32_t size, int64_t position) const {
    if (fd_ < 0 || buffer == nullptr || position < 0 || position >= size_) {
        return 0;
    }
    // With size_ 100, position 90 and size 64, want is 10.
    const uint64_t want =
        std::min<uint64_t>({size, static_cast<uint64_t>(size_ - position),
                            static_cast<uint64_t>(std::numeric_limits<int32_t>::max())});
    uint64_t done = 0;
    while (done < want) {
        const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, want - done,
                                  static_cast<off_t>(position + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // An error and an early end both stop here; the caller gets the bytes that arrived before.
        if (n <= 0) {
            break;
        }
        done += static_cast<uint64_t>(n);
    }
    return static_cast<int32_t>(done);
}

CDescriptorReadFile::CDescriptorReadFile(CSharedDescriptor* descriptor, const char* name,
                                         const char* fullPath, int64_t position)
    : descriptor_(descriptor),
      name_(name ? name : ""),
      fullPath_(fullPath ? fullPath : ""),
      position_(std::clamp<int64_t>(position, 0, descriptor->size())) {}

int32_t CDescriptorReadFile::read(void* buffer, uint32_t size) {
    const int32_t got = descriptor_->readAt(buffer, size, position_);
    position_ += got;
    return got;
}

bool CDescriptorReadFile::readAsyncAt(void* buffer, uint32_t size, int64_t position,
                                      ReadCompletion completion, void* user) {
    if (buffer == nullptr || position < 0 || position > descriptor_->size()) {
        return false;
    }
    position_ = position;
    const int32_t got = read(buffer, size);
    if (completion) {
        // Runs before this method returns. Asking for 64 bytes with 10 left passes 10 and a true
        // error flag, yet the method still returns true.
        completion(got, static_cast<uint32_t>(got) < size, this, user);
    }
    return true;
}

bool CDescriptorReadFile::seek(int64_t position, bool relative) {
    int64_t target = position;
    // An absolute seek skips the addition and keeps target as given.
    if (relative && __builtin_add_overflow(position_, position, &target)) {
        return false;
    }
    if (target < 0 || target > descriptor_->size()) {
        return false;
    }
    position_ = target;
    return true;
}

Ref<IReadFile> CDescriptorReadFile::clone(bool keepPosition) {
    return Ref<IReadFile>(new CDescriptorReadFile(descriptor_.get(), name_.c_str(),
                                                  fullPath_.c_str(), keepPosition ? position_ : 0));
}

}  // namespace vertix::io
