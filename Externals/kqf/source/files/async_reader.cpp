/*
 * Serves asynchronous file reads one at a time, in queue order, on a single worker thread that is
 * started on demand. Queue adds a request and wakes Loop, which reads through Serve and then calls
 * the completion on the worker. Each stream counts its unfinished requests in pending_, and
 * WaitUntilIdle uses that count before a stream goes away. Where locks nest, the order is
 * controlMutex_, wakeMutex_, queueMutex_.
 */
#include "async_reader.h"

#include <vector>

namespace kqf {

AsyncReader& AsyncReader::Get() {
    static AsyncReader reader;
    return reader;
}

AsyncReader::AsyncReader() : wake_(wakeMutex_), thread_(*this) {}

AsyncReader::~AsyncReader() {
    Stop();
}

bool AsyncReader::Queue(FileStream& stream, void* buffer, int64_t length, int64_t offset,
                        Stream::AsyncCompletion completion, void* userData) {
    // Counted before the request becomes visible, so the worker can never decrement first.
    stream.pending_.fetch_add(1);
    uint64_t id = 0;
    bool running = false;
    {
        ScopedLock<Mutex> lock(queueMutex_);
        id = nextId_++;
        queue_.push_back(Request{&stream, completion, static_cast<uint8_t*>(buffer), offset, length,
                                 userData, id});
        // Read under the same lock as the push. Loop clears running_ only when it finds the queue
        // empty under this lock, so either the worker sees the request or this call sees that it
        // must start one.
        running = running_;
    }
    if (!running) {
        ScopedLock<Mutex> control(controlMutex_);
        {
            ScopedLock<Mutex> lock(queueMutex_);
            running = running_;
        }
        if (!running && !StartThread()) {
            // Nothing will serve the request: take it back.
            ScopedLock<Mutex> lock(queueMutex_);
            for (auto it = queue_.begin(); it != queue_.end(); ++it) {
                if (it->id == id) {
                    queue_.erase(it);
                    break;
                }
            }
            stream.pending_.fetch_sub(1);
            return false;
        }
    }
    // Loop holds wakeMutex_ from its queue check until it waits, so signalling under it cannot
    // fall into the gap between.
    ScopedLock<Mutex> wake(wakeMutex_);
    wake_.Signal();
    return true;
}

// Call with controlMutex_ held, so that two threads cannot start a worker at once.
bool AsyncReader::StartThread() {
    thread_.Join();  // a thread that has left its loop is reaped before the next one
    {
        ScopedLock<Mutex> wake(wakeMutex_);
        stop_ = false;
    }
    if (!thread_.Start(Thread::GetDefaultPriority() + 1)) {
        return false;
    }
    ScopedLock<Mutex> lock(queueMutex_);
    running_ = true;
    return true;
}

void AsyncReader::Loop() {
    ioThreadId_.store(CurrentThreadId());
    for (;;) {
        Request request{};
        bool have = false;
        wakeMutex_.Lock();
        {
            ScopedLock<Mutex> lock(queueMutex_);
            if (!queue_.empty()) {
                // The request is copied but stays at the front until its completion returns;
                // serving_ tells WaitUntilIdle to leave that entry in place.
                request = queue_.front();
                serving_ = true;
                currentDetached_ = false;
                // Stopping is considered only on an empty queue, so requests already queued are
                // still served.
                have = true;
            } else if (stop_) {
                running_ = false;
            }
        }
        if (!have) {
            const bool stop = stop_;
            if (!stop) {
                wake_.Wait(1000);
            }
            wakeMutex_.Unlock();
            if (stop) {
                break;
            }
            continue;
        }
        wakeMutex_.Unlock();

        const int64_t result = Serve(request);
        request.completion(result, request.stream, request.userData);

        bool detached = false;
        {
            ScopedLock<Mutex> lock(queueMutex_);
            detached = currentDetached_;
            serving_ = false;
            currentDetached_ = false;
            queue_.pop_front();
        }
        // A detached request was already subtracted by WaitUntilIdle, and its stream may have been
        // destroyed by the completion, so it must not be touched.
        if (!detached) {
            request.stream->pending_.fetch_sub(1);
        }
    }
    ioThreadId_.store(0);
}

// Reads in chunks and yields between them. A short read continues where it ended; an error or end
// of file before the full length gives -1, even if some bytes arrived. Length 0 returns 0 without
// reading.
int64_t AsyncReader::Serve(const Request& request) {
    int64_t done = 0;
    while (done < request.length) {
        const int64_t left = request.length - done;
        const int64_t chunk = left < kChunkSize ? left : kChunkSize;
        const int64_t n =
            request.stream->ReadWithOffset(request.buffer + done, chunk, request.offset + done);
        if (n <= 0) {
            return -1;
        }
        done += n;
        if (done < request.length) {
            Thread::Yield();
        }
    }
    return done;
}

void AsyncReader::WaitUntilIdle(FileStream& stream) {
    if (CurrentThreadId() != ioThreadId_.load()) {
        while (stream.pending_.load() > 0) {
            Thread::Sleep(5);
        }
        return;
    }
    // A completion is closing its stream: waiting here would wait for ourselves.
    std::vector<Request> cancelled;
    bool detached = false;
    {
        ScopedLock<Mutex> lock(queueMutex_);
        auto it = queue_.begin();
        if (serving_ && it != queue_.end()) {
            if (it->stream == &stream) {
                currentDetached_ = true;
                detached = true;
            }
            ++it;
        }
        while (it != queue_.end()) {
            if (it->stream == &stream) {
                cancelled.push_back(*it);
                it = queue_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // With the current request and two queued ones on this stream, 3 is subtracted. The cancelled
    // completions then run with no lock held, so they may queue again.
    stream.pending_.fetch_sub(static_cast<int32_t>(cancelled.size()) + (detached ? 1 : 0));
    for (const Request& request : cancelled) {
        request.completion(-1, request.stream, request.userData);
    }
}

void AsyncReader::Stop() {
    if (CurrentThreadId() == ioThreadId_.load()) {
        // Asked from a completion: the loop ends by itself once the queue is empty.
        ScopedLock<Mutex> wake(wakeMutex_);
        stop_ = true;
        return;
    }
    // Holding controlMutex_ through the join keeps Queue from starting a new worker meanwhile.
    ScopedLock<Mutex> control(controlMutex_);
    {
        ScopedLock<Mutex> wake(wakeMutex_);
        stop_ = true;
        wake_.Signal();
    }
    thread_.Join();
    ScopedLock<Mutex> wake(wakeMutex_);
    stop_ = false;
}

bool AsyncReader::IsRunning() {
    ScopedLock<Mutex> lock(queueMutex_);
    return running_;
}

}  // namespace kqf
