// The process-wide I/O thread behind FileStream::ReadAsync: one queue of
// positioned reads served in arrival order, in chunks of at most 16 KB.
#pragma once

#include <cstdint>
#include <deque>

#include "kqf/file_stream.h"
#include "kqf/lock.h"
#include "kqf/thread.h"

namespace kqf {

class AsyncReader {
public:
    static AsyncReader& Get();

    AsyncReader();
    ~AsyncReader();

    bool Queue(FileStream& stream, void* buffer, int64_t length, int64_t offset,
               Stream::AsyncCompletion completion, void* userData);
    // Returns once no request of `stream` is queued or running. On the I/O
    // thread itself (a completion closing its stream) the stream's other
    // requests are completed with -1 instead, since nothing else would serve them.
    void WaitUntilIdle(FileStream& stream);
    // Serves what is queued, then ends the thread.
    void Stop();
    bool IsRunning();

    static constexpr int64_t kChunkSize = 16384;
    static constexpr int32_t kStackSize = 256 * 1024;

private:
    struct Request {
        FileStream* stream;
        Stream::AsyncCompletion completion;
        uint8_t* buffer;
        int64_t offset;
        int64_t length;
        void* userData;
        uint64_t id;
    };

    class IoThread : public Thread {
    public:
        explicit IoThread(AsyncReader& owner) : Thread(kStackSize), owner_(owner) {}
        void Run() override { owner_.Loop(); }

    private:
        AsyncReader& owner_;
    };

    void Loop();
    static int64_t Serve(const Request& request);
    bool StartThread();

    Mutex queueMutex_;           // guards queue_, running_, current_ and currentDetached_
    std::deque<Request> queue_;  // the front is the request being served, if any
    bool running_ = false;
    bool serving_ = false;          // the front request is being served
    bool currentDetached_ = false;  // its stream closed itself from the completion
    uint64_t nextId_ = 0;
    Mutex wakeMutex_;
    Condition wake_;
    bool stop_ = false;   // guarded by wakeMutex_
    Mutex controlMutex_;  // serialises starting and stopping the thread
    IoThread thread_;
    std::atomic<uintptr_t> ioThreadId_{0};
};

}  // namespace kqf
