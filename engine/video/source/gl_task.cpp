#include "vertix/video/gl_task.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "kqf/memory.h"
#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "vertix/task_threads.h"
#include "vertix/video/buffer.h"
#include "vertix/video/gl_buffer.h"
#include "vertix/video/texture.h"

namespace vertix {

void PostContextGraphicTask(kqf::Task* task, bool wake) {
    kqf::TaskManager::GetInstance<CONTEXT_GRAPHIC_TASK>()->PushTask(task, wake);
}

namespace video {

namespace {

// Completion shared by a posted task and the thread that waits for it: the
// task frees itself after it ran, the waiter may give up after its time-out,
// and whichever goes last frees this record.
struct SCompletion {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

// One piece of GL work with the reference that keeps its resource alive.
class CGLWorkTask : public kqf::Task {
public:
    CGLWorkTask(std::function<void()> work, std::shared_ptr<SCompletion> completion)
        : kqf::Task(true), work_(std::move(work)), completion_(std::move(completion)) {
        JoinCurrentGroup();
    }

    void Run() override {
        work_();
        work_ = nullptr;
        if (completion_) {
            std::lock_guard<std::mutex> lock(completion_->mutex);
            completion_->finished = true;
            completion_->done.notify_all();
        }
    }

private:
    std::function<void()> work_;
    std::shared_ptr<SCompletion> completion_;
};

void post(std::function<void()> work, bool wait, uint32_t timeout) {
    std::shared_ptr<SCompletion> completion;
    if (wait) {
        completion = std::make_shared<SCompletion>();
    }
    postGLTask(new CGLWorkTask(std::move(work), completion));
    if (!completion) {
        return;
    }
    std::unique_lock<std::mutex> lock(completion->mutex);
    if (timeout == 0) {
        completion->done.wait(lock, [&] { return completion->finished; });
    } else {
        completion->done.wait_for(lock, std::chrono::milliseconds(timeout),
                                  [&] { return completion->finished; });
    }
}

}  // namespace

void postGLTask(kqf::Task* task) {
    if (s_contextWorkerHasContext.load(std::memory_order_acquire)) {
        PostContextGraphicTask(task, true);
    } else {
        kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>()->PushTask(task, true);
    }
}

void postBufferBind(CBuffer* buffer, uint32_t bindFlags, uint32_t timeout) {
    Ref<CBuffer> held(buffer);
    const uint32_t flags = bindFlags & ~0x2u;
    post([held, flags] { held->bind(flags, 0); }, (bindFlags & 0x2u) != 0, timeout);
}

void postGLWorkAndWait(std::function<void()> work) {
    post(std::move(work), true, 0);
}

void postTextureBind(ITexture* texture, uint32_t bindFlags, uint32_t timeout) {
    boost::intrusive_ptr<ITexture> held(texture);
    const uint32_t flags = bindFlags & ~0x2u;
    post([held, flags] { held->bind(flags, 0); }, (bindFlags & 0x2u) != 0, timeout);
}

void postBufferUpload(CBuffer* buffer, uint32_t offset, uint32_t size, const void* data,
                      uint32_t mapFlags, uint32_t timeout) {
    Ref<CBuffer> held(buffer);
    const bool wait = (mapFlags & EBMF_NO_WAIT) == 0;
    const void* block = data;
    bool taskFrees = (mapFlags & 0xFFu) >= EBMF_TASK_FREES_DATA;
    // A waited upload that may time out copies too: the caller frees its
    // block once the wait ends, and the task may run after that.
    const bool copyForTimeout = wait && timeout != 0 && !taskFrees;
    if (((!wait && (mapFlags & EBMF_COPY_DATA) != 0) || copyForTimeout) && data != nullptr &&
        size != 0) {
        void* copy = kqf::MemAlloc(size, 0x3000);
        std::memcpy(copy, data, size);
        block = copy;
        taskFrees = true;
    }
    const uint32_t uploadFlags = mapFlags & EBMF_UPLOAD_NOW;
    post(
        [held, offset, size, block, uploadFlags, taskFrees] {
            held->uploadFromTask(offset, size, block, uploadFlags);
            if (taskFrees) {
                kqf::MemFree(const_cast<void*>(block));
            }
        },
        wait, timeout);
}

}  // namespace video
}  // namespace vertix
