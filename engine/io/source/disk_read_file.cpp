#include "vertix/io/disk_read_file.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "kqf/file_stream.h"
#include "kqf/lock.h"
#include "vertix/logger.h"

namespace vertix::io {

namespace {

// One asynchronous read of a disk file, from the moment it is queued until
// its completion has run. Free records are chained through `nextFree`.
struct AsyncRequest {
    union {
        CReadFile* file;
        AsyncRequest* nextFree;
    };
    ReadCompletion completion;
    void* user;
    int64_t position;
    uint32_t size;
    void* buffer;
};
static_assert(sizeof(AsyncRequest) == 48);

// The process-wide store of request records: it grows by chunks (32 records
// first, each further chunk twice the previous), reuses records through its
// free list and frees the chunks at exit.
class RequestPool {
public:
    static RequestPool& get() {
        static RequestPool pool;
        return pool;
    }

    AsyncRequest* take() {
        kqf::ScopedLock<kqf::Mutex> lock(mutex_);
        if (free_ == nullptr) {
            grow();
        }
        AsyncRequest* request = free_;
        free_ = request->nextFree;
        ++inFlight_;
        *request = AsyncRequest{};
        return request;
    }

    void give(AsyncRequest* request) {
        kqf::ScopedLock<kqf::Mutex> lock(mutex_);
        request->nextFree = free_;
        free_ = request;
        --inFlight_;
    }

    int32_t inFlight() {
        kqf::ScopedLock<kqf::Mutex> lock(mutex_);
        return inFlight_;
    }

private:
    void grow() {
        chunks_.emplace_back(new AsyncRequest[nextChunk_]());
        AsyncRequest* chunk = chunks_.back().get();
        for (size_t i = 0; i < nextChunk_; ++i) {
            chunk[i].nextFree = i + 1 < nextChunk_ ? &chunk[i + 1] : free_;
        }
        free_ = chunk;
        nextChunk_ *= 2;
    }

    kqf::Mutex mutex_;
    std::vector<std::unique_ptr<AsyncRequest[]>> chunks_;
    AsyncRequest* free_ = nullptr;
    size_t nextChunk_ = 32;
    int32_t inFlight_ = 0;
};

int32_t clampCount(int64_t count) {
    return static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
}

}  // namespace

CReadFile::CReadFile(const char* name) : name_(name ? name : "") {
    if (name_.empty()) {
        return;
    }
    auto stream = std::make_unique<kqf::FileStream>();
    if (!stream->Open(name_.c_str(), kqf::kOpenRead | kqf::kOpenVerifyCrc)) {
        logf(ELL_ERROR, "Cannot open file %s", name_.c_str());
        return;
    }
    fullPath_ = stream->GetPath();
    stream_ = std::move(stream);
}

CReadFile::~CReadFile() {
    close();
}

void CReadFile::close() {
    // Closing waits for the stream's queued asynchronous reads.
    stream_.reset();
}

int32_t CReadFile::read(void* buffer, uint32_t size) {
    if (!stream_ || buffer == nullptr) {
        return 0;
    }
    return clampCount(stream_->Read(buffer, size));
}

bool CReadFile::seek(int64_t position, bool relative) {
    if (!stream_) {
        return false;
    }
    return stream_->Seek(position, relative ? kqf::Stream::kSeekCurrent : kqf::Stream::kSeekSet);
}

int64_t CReadFile::getSize() const {
    return stream_ ? stream_->GetSize() : 0;
}

int64_t CReadFile::getPos() const {
    return stream_ ? stream_->Tell() : 0;
}

Ref<IReadFile> CReadFile::clone(bool keepPosition) {
    Ref<CReadFile> copy(new CReadFile(name_.c_str()));
    if (!copy->isOpen()) {
        return {};
    }
    if (keepPosition) {
        copy->seek(getPos(), false);
    }
    return copy;
}

bool CReadFile::readAsyncAt(void* buffer, uint32_t size, int64_t position,
                            ReadCompletion completion, void* user) {
    if (!stream_ || buffer == nullptr || position < 0) {
        return false;
    }
    RequestPool& pool = RequestPool::get();
    AsyncRequest* request = pool.take();
    request->file = this;
    request->completion = completion;
    request->user = user;
    request->position = position;
    request->size = size;
    request->buffer = buffer;
    busy_.store(true, std::memory_order_release);
    // The stream's reader gives up on a request that runs into the end of the
    // file, so only the bytes that exist are asked for; the shortfall shows
    // as the error flag.
    const int64_t available = std::max<int64_t>(stream_->GetSize() - position, 0);
    const int64_t length = std::min<int64_t>(size, available);
    if (!stream_->ReadAsync(buffer, length, position, &CReadFile::onStreamRead, request)) {
        busy_.store(false, std::memory_order_release);
        pool.give(request);
        return false;
    }
    return true;
}

void CReadFile::onStreamRead(int64_t result, kqf::Stream*, void* user) {
    AsyncRequest* request = static_cast<AsyncRequest*>(user);
    CReadFile* file = request->file;
    const int32_t count = result > 0 ? clampCount(result) : 0;
    const bool error = static_cast<uint32_t>(count) < request->size;
    const ReadCompletion completion = request->completion;
    void* callerValue = request->user;
    file->busy_.store(false, std::memory_order_release);
    if (completion) {
        completion(count, error, file, callerValue);
    }
    // The record belongs to the pool, not to the file, which the completion
    // may have released.
    RequestPool::get().give(request);
}

int32_t CReadFile::asyncReadsInFlight() {
    return RequestPool::get().inFlight();
}

CFolderReadFile::CFolderReadFile(const char* devicePath, const char* requestedName)
    : CReadFile(devicePath), requestedName_(requestedName ? requestedName : "") {}

Ref<IReadFile> createReadFile(const char* name) {
    Ref<CReadFile> file(new CReadFile(name));
    if (!file->isOpen()) {
        return {};
    }
    return file;
}

}  // namespace vertix::io
