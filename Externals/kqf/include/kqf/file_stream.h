// The framework's streams. FileStream is a file opened by (path, open flags)
// through the framework file system, read and written with buffered stdio,
// with positioned reads that leave the position alone and asynchronous
// positioned reads served by one background I/O thread. A file listed in the
// checksum registry is verified when it is opened with kOpenVerifyCrc.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kqf/kqf_file_system.h"

namespace kqf {

// The base of every framework stream: last error, open and busy state, and
// the logical size and position.
class Stream {
public:
    enum Error : int32_t { kErrorNone = 0, kErrorVerify = 1, kErrorBusy = 11 };
    enum Origin : int32_t { kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2 };

    // Called on the I/O thread when an asynchronous read ends: the bytes read,
    // or -1 when the file ended before the request was served.
    using AsyncCompletion = void (*)(int64_t result, Stream* stream, void* userData);

    Stream() = default;
    virtual ~Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    virtual void Close() = 0;
    virtual int64_t Read(void* buffer, int64_t length);
    virtual int64_t ReadWithOffset(void* buffer, int64_t length, int64_t offset);
    virtual int64_t Write(const void* data, int64_t length);
    virtual bool ReadAsync(void* buffer, int64_t length, int64_t offset, AsyncCompletion completion,
                           void* userData);
    virtual bool CanWrite() const = 0;
    virtual bool CanRead() const = 0;
    virtual bool IsOpen() const { return open_; }
    virtual int64_t GetSize() const = 0;
    virtual bool IsSeekable() const = 0;
    virtual bool Seek(int64_t offset, int32_t origin);
    virtual int64_t Tell() const = 0;
    virtual int64_t Peek(void* buffer, int64_t length);

    bool IsEof() const { return Tell() >= GetSize(); }
    int32_t GetLastError() const { return lastError_; }
    // While busy, every open, read, write and seek fails with kErrorBusy.
    void SetBusy(bool busy) { busy_ = busy; }
    bool IsBusy() const { return busy_; }

protected:
    int32_t lastError_ = kErrorNone;
    bool open_ = false;
    bool busy_ = false;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

// The bytes of file positions 0 to 3 of a header-scrambled file (kOpenScrambled)
// are stored with these offsets added; readers subtract them.
inline constexpr uint8_t kHeaderScramble[4] = {0x5b, 0xc4, 0x17, 0xa9};
// Adds (scramble) or removes the offsets from the bytes of `data`, which came
// from file position `position` onward.
void ScrambleHeader(uint8_t* data, int64_t length, int64_t position, bool scramble);

class FileStream : public Stream {
public:
    class Impl;

    FileStream();
    FileStream(const char* path, uint32_t flags);
    ~FileStream() override;

    bool Open(const char* path, uint32_t flags);
    // Waits until no asynchronous read of this stream is queued or running,
    // then closes the file.
    void Close() override;

    int64_t Read(void* buffer, int64_t length) override;
    // Reads at `offset` with a positioned system read; safe beside another
    // thread's sequential use of the stream.
    int64_t ReadWithOffset(void* buffer, int64_t length, int64_t offset) override;
    int64_t Write(const void* data, int64_t length) override;
    // Queues a positioned read for the I/O thread; the completion runs there.
    // The buffer must stay valid until the completion has run.
    bool ReadAsync(void* buffer, int64_t length, int64_t offset, AsyncCompletion completion,
                   void* userData) override;
    bool Seek(int64_t offset, int32_t origin) override;
    int64_t Tell() const override;
    int64_t Peek(void* buffer, int64_t length) override;

    bool CanWrite() const override { return (flags_ & kOpenWrite) != 0; }
    bool CanRead() const override { return (flags_ & kOpenRead) != 0; }
    int64_t GetSize() const override { return size_; }
    bool IsSeekable() const override { return true; }

    // The resolved path and the storage-root bits of the flags.
    const std::string& GetPath() const { return path_; }
    uint32_t GetRootFlags() const { return flags_ & kOpenRootMask; }
    uint32_t GetFlags() const { return flags_; }

    // Stops the I/O thread once the requests queued so far have been served.
    // A later ReadAsync starts it again. Also run at process exit.
    static void StopAsyncThread();
    // Whether the I/O thread is running.
    static bool IsAsyncThreadRunning();

    // The checksum registry: file names (as passed to Open) and their CRC-32.
    // Loads a list of names, each followed by a signed decimal checksum when
    // `withValues`; a name listed twice keeps its first entry. False when the
    // list cannot be opened or ends in a malformed entry (the entries before it stay).
    static bool LoadCrcList(const char* path, bool withValues);
    static bool IsCrcListed(const char* name);
    // An unlisted name passes.
    static bool CheckCrc(const char* name, const void* data, int64_t length);
    // Changes a listed entry; nothing for an unlisted name.
    static void SetCrc(const char* name, int32_t checksum, bool dynamic);
    // Continues the running CRC-32 of a listed dynamic entry and saves the list.
    static void UpdateCrc(const char* name, const void* data, int64_t length);
    // Writes the dynamic entries to the dynamic list path, when one is set.
    static void SaveCrcList();
    static void SetCrcListPath(const std::string& path);
    static void ClearCrcList();

private:
    friend class AsyncReader;

    bool OpenResolved(const char* path, uint32_t flags);
    bool Verify(const char* name);
    void UnscrambleHeader(void* buffer, int64_t count, int64_t position) const;

    std::string path_;
    uint32_t flags_ = 0;
    std::atomic<int32_t> pending_{0};
    std::unique_ptr<Impl> impl_;
};

}  // namespace kqf
