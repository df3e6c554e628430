/*
 * Wraps GL queries, sync fences and transform feedback objects so that each can be destroyed on a
 * thread without a GL context. The template argument picks the entry points at compile time: 16
 * takes the core calls, 8 the EXT and APPLE extension ones. Destructors hand the raw handle to a
 * lambda that runs at once when a context is current and otherwise travels through postGLTask.
 * Creating, polling and waiting call GL directly and need a current context.
 */
#include "vertix/video/gl_query.h"

#include <functional>
#include <utility>

#include "kqf/app.h"
#include "kqf/task.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/gl_task.h"

namespace vertix::video {

// The table is indexed by type, so its order must follow the query type enumeration. A type of
// EQT_COUNT or more gives 0.
uint32_t getGLQueryTarget(uint32_t type) {
    static constexpr uint32_t kTargets[EQT_COUNT] = {
        0x8914,  // GL_SAMPLES_PASSED
        GL_ANY_SAMPLES_PASSED,
        GL_ANY_SAMPLES_PASSED_CONSERVATIVE,
        0x8C87,  // GL_PRIMITIVES_GENERATED
        GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN,
        0x88BF,  // GL_TIME_ELAPSED
    };
    return type < EQT_COUNT ? kTargets[type] : 0;
}

// ---- Queries ----

template <uint32_t T>
CGLQuery<T>::CGLQuery(CCommonGLDriverBase* driver, uint8_t type) : IQuery(type), driver_(driver) {
    (void)driver_;
    if constexpr (T == 16) {
        gl().glGenQueries(1, &name_);
    } else {
        gl().glGenQueriesEXT(1, &name_);
    }
}

namespace {

// GL objects go where a context is current: from a thread without one, the
// deletion travels as a task.
class CQueryObjectDeletionTask : public kqf::Task {
public:
    explicit CQueryObjectDeletionTask(std::function<void()> deletion)
        : kqf::Task(true), deletion_(std::move(deletion)) {
        JoinCurrentGroup();
    }
    void Run() override { deletion_(); }

private:
    std::function<void()> deletion_;
};

void deleteWithContext(std::function<void()> deletion) {
    if (kqf::App::HasCurrentContext()) {
        deletion();
    } else {
        postGLTask(new CQueryObjectDeletionTask(std::move(deletion)));
    }
}

template <uint32_t T>
void deleteQueryName(uint32_t name) {
    if constexpr (T == 16) {
        gl().glDeleteQueries(1, &name);
    } else {
        gl().glDeleteQueriesEXT(1, &name);
    }
}

template <uint32_t T>
void deleteSyncObject(void* sync) {
    if constexpr (T == 16) {
        gl().glDeleteSync(static_cast<GLsync>(sync));
    } else {
        gl().glDeleteSyncAPPLE(static_cast<GLsync>(sync));
    }
}

}  // namespace

template <uint32_t T>
CGLQuery<T>::~CGLQuery() {
    if (name_ != 0) {
        // The lambda captures a copy of the name, not this, because the query is gone by the time
        // a posted deletion runs.
        const uint32_t name = name_;
        deleteWithContext([name] { deleteQueryName<T>(name); });
    }
}

// GL_QUERY_RESULT blocks until the GPU has finished the query; ask isResultAvailable() first where
// a stall matters.
template <uint32_t T>
uint32_t CGLQuery<T>::getResult() {
    GLuint result = 0;
    if constexpr (T == 16) {
        gl().glGetQueryObjectuiv(name_, GL_QUERY_RESULT, &result);
    } else {
        gl().glGetQueryObjectuivEXT(name_, GL_QUERY_RESULT_EXT, &result);
    }
    return result;
}

template <uint32_t T>
bool CGLQuery<T>::isResultAvailable() {
    GLuint available = 0;
    if constexpr (T == 16) {
        gl().glGetQueryObjectuiv(name_, GL_QUERY_RESULT_AVAILABLE, &available);
    } else {
        gl().glGetQueryObjectuivEXT(name_, GL_QUERY_RESULT_AVAILABLE_EXT, &available);
    }
    return available != 0;
}

// ---- Fences ----

template <uint32_t T>
CGLFence<T>::~CGLFence() {
    if (sync_) {
        void* sync = sync_;
        deleteWithContext([sync] { deleteSyncObject<T>(sync); });
    }
}

// Deletes on the spot, without the destructor's context check. Clearing sync_ keeps a later call
// or the destructor from deleting the same object twice.
template <uint32_t T>
void CGLFence<T>::deleteSync() {
    if (sync_) {
        deleteSyncObject<T>(sync_);
        sync_ = nullptr;
    }
}

template <uint32_t T>
void CGLFence<T>::insert() {
    deleteSync();
    if constexpr (T == 16) {
        sync_ = gl().glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    } else {
        sync_ = gl().glFenceSyncAPPLE(GL_SYNC_GPU_COMMANDS_COMPLETE_APPLE, 0);
    }
}

// A true answer uses up the fence: its sync object is deleted, and further calls return false
// until insert() runs again. A timeout or a failed wait also returns false but keeps the object,
// so the caller can ask again.
template <uint32_t T>
bool CGLFence<T>::wait(uint64_t timeoutNanoseconds) {
    if (!sync_) {
        return false;
    }
    // A timeout of 0 only polls. A real wait also flushes, since a fence still sitting in the
    // unsubmitted command queue could not be signalled.
    GLenum answer;
    if constexpr (T == 16) {
        answer = gl().glClientWaitSync(static_cast<GLsync>(sync_),
                                       timeoutNanoseconds ? GL_SYNC_FLUSH_COMMANDS_BIT : 0,
                                       timeoutNanoseconds);
    } else {
        answer = gl().glClientWaitSyncAPPLE(
            static_cast<GLsync>(sync_), timeoutNanoseconds ? GL_SYNC_FLUSH_COMMANDS_BIT_APPLE : 0,
            timeoutNanoseconds);
    }
    if (answer != GL_ALREADY_SIGNALED && answer != GL_CONDITION_SATISFIED) {
        return false;
    }
    deleteSync();
    return true;
}

// ---- Transform feedback ----

template <uint32_t T>
CGLTransformFeedback<T>::~CGLTransformFeedback() {
    (void)driver_;
    // The ES 2.0 driver never has a name.
    if constexpr (T == 16) {
        if (name_ != 0) {
            const uint32_t name = name_;
            deleteWithContext([name] { gl().glDeleteTransformFeedbacks(1, &name); });
        }
    }
}

// The member templates are defined in this source file, so both variants have to be instantiated
// here for other files to link against them.
template class CGLQuery<8>;
template class CGLQuery<16>;
template class CGLFence<8>;
template class CGLFence<16>;
template class CGLTransformFeedback<8>;
template class CGLTransformFeedback<16>;

}  // namespace vertix::video
