/*
 * Opens, verifies, reads and writes files through stdio, with positioned reads going straight to
 * the descriptor. Open turns the caller's path into a real one with the FileSystem, tries the
 * search prefixes, and then checks the content against the checksum registry if the flags ask for
 * it. The stream keeps its own size and position next to those of stdio and clamps reads with
 * them. Impl::Open fills in both, so they mean something only after a successful open. While busy_
 * is set, opening, seeking, reading and writing are refused with kErrorBusy. Asynchronous reads
 * are handed to the shared AsyncReader, and Close waits for them.
 */
#include "kqf/file_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "async_reader.h"
#include "kqf/console.h"
#include "kqf/memory.h"
#include "kqf/string.h"
#include "scratch_path.h"

namespace kqf {
namespace {

// Folders tried in front of every resolved path before the path itself.
constexpr const char* kSearchPrefixes[8] = {".", "", "", "", "", "", "", ""};

bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

}  // namespace

// The base answers: a stream that cannot do something says so with 0 or false.
int64_t Stream::Read(void*, int64_t) {
    return 0;
}
int64_t Stream::ReadWithOffset(void*, int64_t, int64_t) {
    return 0;
}
int64_t Stream::Write(const void*, int64_t) {
    return 0;
}
bool Stream::ReadAsync(void*, int64_t, int64_t, AsyncCompletion, void*) {
    return false;
}
bool Stream::Seek(int64_t, int32_t) {
    return false;
}
int64_t Stream::Peek(void*, int64_t) {
    return 0;
}

// Shifts the first four bytes of a file by their key bytes, modulo 256, and leaves the rest alone.
// `position` is the file offset of data[0]: a block read from offset 2 has only data[0] and
// data[1] changed, with keys 2 and 3. Adding and subtracting the same key cancel out even on
// wrap-around: with a key of 10, 250 becomes 4 and then 250 again.
void ScrambleHeader(uint8_t* data, int64_t length, int64_t position, bool scramble) {
    for (int64_t i = 0; i < length; ++i) {
        const int64_t at = position + i;
        if (at < 0) {
            continue;
        }
        if (at >= 4) {
            break;
        }
        const uint8_t key = kHeaderScramble[at];
        data[i] = static_cast<uint8_t>(scramble ? data[i] + key : data[i] - key);
    }
}

// The stdio implementation of a file stream.
class FileStream::Impl {
public:
    explicit Impl(FileStream& owner) : owner_(owner) {}
    virtual ~Impl() { Close(); }

    // Expects no file to be open, since file_ is overwritten without being closed; OpenResolved
    // calls Close first. After a failure file_ is null again, so the next candidate path can be
    // tried on the same object.
    virtual bool Open(const char* path, uint32_t flags) {
        file_ = nullptr;
        const bool read = (flags & kOpenRead) != 0;
        const bool write = (flags & kOpenWrite) != 0;
        if (!read && !write) {
            return false;
        }
        // The final "r+b" open does not create a file, so a missing one is made here. "a+b" does
        // that without harming the content of an existing one. Plain kOpenWrite, without create or
        // truncate, fails on a missing file.
        if ((flags & kOpenCreate) != 0 || (read && write)) {
            FILE* f = std::fopen(path, "a+b");
            if (f == nullptr) {
                ReportFailure();
                return false;
            }
            std::fclose(f);
        }
        // "wb" empties the file, or creates it, before the size is measured below.
        if ((flags & kOpenTruncate) != 0) {
            if (FILE* f = std::fopen(path, "wb")) {
                std::fclose(f);
            }
        }
        file_ = std::fopen(path, write ? "r+b" : "rb");
        if (file_ == nullptr) {
            ReportFailure();
            return false;
        }
        // stdio opens folders for reading; they are not files of this stream.
        struct stat st;
        if (::fstat(::fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) {
            Close();
            return false;
        }
        ::fseeko(file_, 0, SEEK_END);
        // Measures the size by seeking to the end. With kOpenAppend the position stays there;
        // otherwise both stdio and the stream go back to 0.
        const off_t end = ::ftello(file_);
        owner_.size_ = end > 0 ? static_cast<int64_t>(end) : 0;
        owner_.position_ = owner_.size_;
        if ((flags & kOpenAppend) == 0) {
            ::fseeko(file_, 0, SEEK_SET);
            owner_.position_ = 0;
        }
        return true;
    }

    virtual void Close() {
        if (file_ != nullptr) {
            std::fclose(file_);
            file_ = nullptr;
        }
    }

    virtual bool Seek(int64_t offset, int32_t origin) {
        if (file_ == nullptr) {
            return false;
        }
        return ::fseeko(file_, static_cast<off_t>(offset), origin) == 0;
    }

    virtual int64_t Tell() {
        return file_ != nullptr ? static_cast<int64_t>(::ftello(file_)) : owner_.position_;
    }

    virtual int64_t Read(void* buffer, int64_t length) {
        if (file_ == nullptr || length <= 0) {
            return 0;
        }
        return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(length), file_));
    }

    // pread neither uses nor moves the stdio position, so this can be mixed with Read without
    // disturbing it. It loops because pread may return less than asked; a result shorter than
    // `length` means the end of the file was reached.
    virtual int64_t ReadWithOffset(void* buffer, int64_t length, int64_t offset) {
        if (file_ == nullptr || length <= 0) {
            return 0;
        }
        const int fd = ::fileno(file_);
        int64_t done = 0;
        while (done < length) {
            const ssize_t n =
                ::pread(fd, static_cast<char*>(buffer) + done, static_cast<size_t>(length - done),
                        static_cast<off_t>(offset + done));
            if (n < 0) {
                // A signal interrupted the call before it read anything, so the same piece is
                // asked for again.
                if (errno == EINTR) {
                    continue;
                }
                Console::Print("ReadWithOffset error: %d\n", errno);
                // An error gives -1 even if earlier rounds had already delivered bytes.
                return -1;
            }
            if (n == 0) {
                break;
            }
            done += n;
        }
        return done;
    }

    virtual int64_t Write(const void* data, int64_t length) {
        if (file_ == nullptr || length <= 0) {
            return 0;
        }
        const size_t n = std::fwrite(data, 1, static_cast<size_t>(length), file_);
        // Flushed at once so that ReadWithOffset, which bypasses the stdio buffer, sees the bytes
        // just written.
        std::fflush(file_);
        return static_cast<int64_t>(n);
    }

    bool IsOpen() const { return file_ != nullptr; }

private:
    // Reads errno, so it has to be called directly after the failed fopen.
    static void ReportFailure() {
        if (errno == EMFILE) {
            Console::Print("out of handles!!! (EMFILE)\n");
        }
    }

    FileStream& owner_;
    FILE* file_ = nullptr;
};

FileStream::FileStream() : impl_(std::make_unique<Impl>(*this)) {}

// A constructor cannot return the result of Open; callers ask IsOpen instead.
FileStream::FileStream(const char* path, uint32_t flags) : FileStream() {
    Open(path, flags);
}

FileStream::~FileStream() {
    Close();
}

// With kOpenBareNameFirst the part behind the last separator is tried before the whole path:
// "data/img/a.png" first as "a.png". A bare file that opens but fails its checksum also falls
// through to the full path.
bool FileStream::Open(const char* path, uint32_t flags) {
    if (path == nullptr) {
        return false;
    }
    if ((flags & kOpenBareNameFirst) != 0) {
        const char* bare = nullptr;
        for (const char* p = path; *p != '\0'; ++p) {
            if (IsPathSeparator(*p)) {
                bare = p + 1;
            }
        }
        if (bare != nullptr && OpenResolved(bare, flags)) {
            return true;
        }
    }
    return OpenResolved(path, flags);
}

// The busy test comes before Close, so a refused call leaves the current file open.
bool FileStream::OpenResolved(const char* path, uint32_t flags) {
    if (busy_) {
        lastError_ = kErrorBusy;
        return false;
    }
    Close();
    flags_ = flags;

    ScratchPath resolved;
    uint32_t resolvedFlags = flags;
    if (const FileSystem* fs = FileSystem::GetInstance()) {
        resolvedFlags = fs->ResolvePath(path, flags, resolved.data(), resolved.size());
    } else {
        Strcpy(resolved.data(), resolved.size(), path);
    }
    const char* p = resolved.c_str();
    // Drops every leading "./", so "././a" is kept as "a".
    while (p[0] == '.' && IsPathSeparator(p[1])) {
        p += 2;
    }
    path_ = p;
    // Of the flags the FileSystem adds, for instance from an alias, only these two are taken over.
    flags_ |= resolvedFlags & (kOpenScrambled | kOpenVerifyCrc);
    if (path_.empty()) {
        lastError_ = kErrorNone;
        return false;
    }

    // An absolute path names its file already: a search prefix in front of
    // it would make the file depend on the working directory.
    const bool absolute = path_[0] == '/';
    for (const char* prefix : kSearchPrefixes) {
        // Empty slots are skipped. With "." as the prefix, "a/b" is tried as "./a/b" and then as
        // it stands.
        if (prefix[0] == '\0' || absolute) {
            continue;
        }
        const std::string candidate = FileSystem::JoinPaths(prefix, path_);
        if (impl_->Open(candidate.c_str(), flags_)) {
            open_ = true;
            lastError_ = kErrorNone;
            // The first candidate that opens decides: if it fails verification, no later one is
            // tried. The name checked is the caller's, not the resolved path, because the registry
            // is keyed by the names in its lists.
            return Verify(path);
        }
    }
    lastError_ = kErrorNone;
    if (impl_->Open(path_.c_str(), flags_)) {
        open_ = true;
        return Verify(path);
    }
    return false;
}

bool FileStream::Verify(const char* name) {
    if ((flags_ & kOpenVerifyCrc) == 0 || !IsCrcListed(name)) {
        return true;
    }
    const int64_t size = GetSize();
    if (size < 1) {
        Console::Println("Empty file. No crc check to do : %s", name);
        return true;
    }
    // The registry holds the checksum of the bytes as stored, so the header
    // scramble is not undone here.
    uint8_t* data = static_cast<uint8_t*>(MemAlloc(static_cast<uint64_t>(size), 0));
    // Read by offset, which leaves the position as Open set it, at the end for an append. A short
    // read counts as corruption.
    const int64_t n = impl_->ReadWithOffset(data, size, 0);
    const bool ok = n == size && CheckCrc(name, data, size);
    MemFree(data);
    if (!ok) {
        Console::Println("Corrupted file : %s", name);
        Close();
        // Set after Close, so the caller can tell a checksum failure from a file that did not
        // open.
        lastError_ = kErrorVerify;
        return false;
    }
    return true;
}

// Waits for pending asynchronous reads first, so that the file is not closed underneath them.
// Calling it on a closed stream does no harm.
void FileStream::Close() {
    if (pending_.load() > 0) {
        AsyncReader::Get().WaitUntilIdle(*this);
    }
    impl_->Close();
    open_ = false;
}

void FileStream::UnscrambleHeader(void* buffer, int64_t count, int64_t position) const {
    if ((flags_ & kOpenScrambled) != 0 && count > 0 && position < 4) {
        ScrambleHeader(static_cast<uint8_t*>(buffer), count, position, false);
    }
}

int64_t FileStream::Read(void* buffer, int64_t length) {
    if (busy_) {
        lastError_ = kErrorBusy;
        return -1;
    }
    // After a seek past the end this is negative, and the read then returns 0 without touching
    // stdio.
    const int64_t left = size_ - position_;
    const int64_t want = length < left ? length : left;
    // Kept because position_ moves on before the header is unscrambled, which needs the offset of
    // the first byte read.
    const int64_t start = position_;
    const int64_t n = want > 0 ? impl_->Read(buffer, want) : 0;
    if (n >= 0) {
        position_ += n;
        UnscrambleHeader(buffer, n, start);
    }
    lastError_ = kErrorNone;
    return n;
}

// Reads at `offset` without using or moving position_. An offset outside the file gives 0, and a
// length reaching past the end is cut: 50 bytes at 80 of a 100-byte file gives 20.
int64_t FileStream::ReadWithOffset(void* buffer, int64_t length, int64_t offset) {
    if (busy_) {
        lastError_ = kErrorBusy;
        return -1;
    }
    if (offset < 0 || offset >= size_) {
        return 0;
    }
    const int64_t left = size_ - offset;
    const int64_t n = impl_->ReadWithOffset(buffer, length < left ? length : left, offset);
    if (n > 0) {
        UnscrambleHeader(buffer, n, offset);
    }
    return n;
}

int64_t FileStream::Write(const void* data, int64_t length) {
    if (busy_) {
        lastError_ = kErrorBusy;
        return -1;
    }
    const int64_t n = impl_->Write(data, length);
    if (n >= 0) {
        position_ += n;
        if (position_ < 0) {
            position_ = 0;
        }
        // Writing past the old end grows the size; overwriting inside the file leaves it as it
        // was.
        if (size_ < position_) {
            size_ = position_;
        }
    }
    lastError_ = kErrorNone;
    return n;
}

// The target is worked out from the stream's own position and size: -4 from the end of a 100-byte
// file is 96. Going past the end is allowed, going before the start is not, and a refused seek
// leaves the position unchanged.
bool FileStream::Seek(int64_t offset, int32_t origin) {
    if (busy_) {
        lastError_ = kErrorBusy;
        return false;
    }
    int64_t base = 0;
    if (origin == kSeekCurrent) {
        base = position_;
    } else if (origin == kSeekEnd) {
        base = size_;
    } else if (origin != kSeekSet) {
        return false;
    }
    // A position before the start would make every later read size negative;
    // one beyond what the position can hold has no meaning.
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) {
        return false;
    }
    position_ = target;
    // The target is already absolute, hence SEEK_SET whatever `origin` was.
    impl_->Seek(target, SEEK_SET);
    lastError_ = kErrorNone;
    return true;
}

int64_t FileStream::Tell() const {
    return impl_->Tell();
}

// Reads and then seeks back to where it began, so header unscrambling and the clamp to the size
// apply as in Read.
int64_t FileStream::Peek(void* buffer, int64_t length) {
    const int64_t at = Tell();
    const int64_t n = Read(buffer, length);
    Seek(at, kSeekSet);
    return n;
}

// Returns false without calling `completion` if an argument is unusable; a length of 0 is
// accepted. `buffer` has to stay valid until the completion has run.
bool FileStream::ReadAsync(void* buffer, int64_t length, int64_t offset, AsyncCompletion completion,
                           void* userData) {
    if (buffer == nullptr || length < 0 || completion == nullptr) {
        return false;
    }
    return AsyncReader::Get().Queue(*this, buffer, length, offset, completion, userData);
}

void FileStream::StopAsyncThread() {
    AsyncReader::Get().Stop();
}
bool FileStream::IsAsyncThreadRunning() {
    return AsyncReader::Get().IsRunning();
}

}  // namespace kqf
