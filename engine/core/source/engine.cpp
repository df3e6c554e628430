#include "vertix/engine.h"

#include <atomic>

#include "kqf/assert.h"
#include "kqf/thread.h"
#include "vertix/core/const_string.h"
#include "vertix/core/heap.h"
#include "vertix/core/shared_constants.h"
#include "vertix/opencl/kernel_registry.h"
#include "vertix/video/transform_feedback_output_type.h"

namespace vertix {

namespace {

using TransformFeedbackTypePool =
    core::SConstArray<video::E_TRANSFORM_FEEDBACK_OUTPUT_TYPE, core::TDefaultConstArrayTraits>;

std::atomic<int32_t> gStartCount{0};
std::atomic<bool> gHooksRegistered{false};

// The hook table has 32 entries for the whole process; an engine started and
// stopped many times registers its (empty) hooks only once.
void registerThreadHooks() {
    if (!gHooksRegistered.exchange(true)) {
        kqf::Thread::AddHooks(onThreadStart, onThreadExit, nullptr);
    }
}

}  // namespace

void onThreadStart(void*) {}

void onThreadExit(void*) {}

int32_t getEngineStartCount() {
    return gStartCount.load(std::memory_order_relaxed);
}

bool initEngine() {
    if (gStartCount.fetch_add(1) != 0) {
        return false;
    }
    onThreadStart(nullptr);
    registerThreadHooks();
    core::SConstString::TPool::initHeap();
    core::SConstStringArray::initHeap();
    TransformFeedbackTypePool::initHeap();
    core::initProcessBufferHeap();
    opencl::CKernelRegistry::getInstance().initialise(10240, 100);
    return true;
}

bool exitEngine() {
    int32_t count = gStartCount.load();
    if (!KQF_ASSERT(count > 0)) {
        return false;  // an exit without a start: nothing to tear down
    }
    if (gStartCount.fetch_sub(1) != 1) {
        return false;
    }
    core::freeProcessBufferHeap();
    TransformFeedbackTypePool::exitHeap();
    core::SConstStringArray::exitHeap();
    core::SConstString::TPool::exitHeap();
    opencl::CKernelRegistry::getInstance().shutdown();
    return true;
}

}  // namespace vertix

namespace vertix::core {

kqf::SpinLock& getSharedSpinLock() {
    static kqf::SpinLock lock;
    return lock;
}

}  // namespace vertix::core
