// Runs the online client's asynchronous calls: one queue per service, each
// ordered by priority and run one call at a time on a short-lived worker
// thread of its own, up to one worker per service at once. The client's
// thread drives it through Update; the client's destructor releases it.
#pragma once

#include <kqwebtools/thread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Nimbra/NimbraRequest.h"

class ThreadManager {
public:
    // One queued call: owns its argument-form record or its request.
    class QueuedCall {
    public:
        explicit QueuedCall(NimbraAsyncRequest* call);
        explicit QueuedCall(NimbraRequest* request);
        virtual ~QueuedCall();
        QueuedCall(const QueuedCall&) = delete;
        QueuedCall& operator=(const QueuedCall&) = delete;

        int32_t GetRequestType() const;
        int32_t GetPriority() const;
        bool IsCanceled() const;
        // Completes a call that will not run, with 606.
        void CompleteCancelled();
        // Runs the call's dispatcher; the worker thread's body.
        void Run(void* queue);

        int32_t kind;  // 0 argument form, 1 request form
        std::unique_ptr<NimbraAsyncRequest> asyncCall;
        std::unique_ptr<NimbraRequest> request;
        // Set when the queue was torn down by this call's own worker, which
        // then frees the call itself once its dispatcher has returned.
        bool orphaned = false;
    };
    using CallList = std::vector<std::unique_ptr<QueuedCall>>;

    class Queue {
    public:
        explicit Queue(int32_t workerLimit);
        virtual ~Queue();
        Queue(const Queue&) = delete;
        Queue& operator=(const Queue&) = delete;

        void Push(std::unique_ptr<QueuedCall> call);
        // The cancelled calls these take out are handed back, to be completed
        // once every lock is released: a completion may queue or cancel again.
        void Update(CallList& cancelled);
        void StartNext(CallList& cancelled);
        void Reap();
        void CancelPending(CallList& cancelled);
        void CancelType(int32_t type, CallList& cancelled);
        bool HasType(int32_t type);
        int32_t RunningCount();
        // The workers running, the caller's own (when it is one) left out.
        int32_t OtherRunningCount();
        size_t PendingCount();
        // No call queued and no worker to collect: an update would do
        // nothing. Read without the lock, so a call pushed meanwhile is seen
        // by the next update.
        bool IsIdle() const { return busy_.load(std::memory_order_acquire) == 0; }
        // No call waits for a worker; read without the lock likewise.
        bool HasNoPendingCalls() const { return queued_.load(std::memory_order_acquire) == 0; }
        // Keeps `bit` of `mask` set while the queue is not idle.
        void ReportBusyTo(std::atomic<uint32_t>* mask, uint32_t bit);

    private:
        struct Slot {
            std::unique_ptr<kqwebtools::Thread> thread;
            QueuedCall* call = nullptr;
        };
        void ReapLocked();
        // With the lock held, after any change to the queued or running calls.
        void RecountLocked();

        int32_t workerLimit_;
        int32_t running_ = 0;
        CallList pending_;
        kqwebtools::Mutex mutex_;
        std::vector<Slot> slots_;
        // Queued plus running calls, mirrored for IsIdle; queued ones alone
        // for HasNoPendingCalls.
        std::atomic<size_t> busy_{0};
        std::atomic<size_t> queued_{0};
        std::atomic<uint32_t>* busyMask_ = nullptr;
        uint32_t busyBit_ = 0;
    };

    static constexpr int32_t kQueueCount = 18;

    static ThreadManager* GetInstance();
    static void Release();
    // Completes the cancelled calls of profile requests in queues 1 and 11.
    static void CancelProfileCalls();
    static bool HasProfileCalls();

    int32_t AddAsyncCall(NimbraAsyncRequest* call);
    int32_t AddRequest(NimbraRequest* request);
    void Update();
    // No call waits for a worker in any queue (calls may be running).
    bool HasNoQueuedCalls() const;
    void ReapFinished();
    // Collects the workers as they return, until none but the caller runs
    // or `seconds` have passed; true when none is left.
    bool JoinWorkers(double seconds);
    void CancelQueue(int32_t type);

    Queue& QueueAt(int32_t index) { return *queues_[index]; }

    virtual ~ThreadManager();

private:
    ThreadManager();
    int32_t Add(std::unique_ptr<QueuedCall> call);

    int32_t references_ = 1;
    kqwebtools::Mutex mutex_;
    std::unique_ptr<Queue> queues_[kQueueCount];
    // Bit i set while queue i is not idle: the update looks at no other.
    std::atomic<uint32_t> busyQueues_{0};
};
