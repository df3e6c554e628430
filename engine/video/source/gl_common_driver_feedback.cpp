// The common GL layer's queries, fences and transform feedback captures.
#include "vertix/video/gl_buffer.h"
#include "vertix/video/gl_common_driver.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/gl_query.h"

namespace vertix::video {

namespace {

// ES 1.1 has neither queries nor fences: these stand-ins never answer.
class CNoGLQueryES1 final : public IQuery {
public:
    explicit CNoGLQueryES1(uint8_t type) : IQuery(type) {}
    uint32_t getResult() override { return 0; }
    // A caller that loops until this turns true would never finish on ES 1.1.
    bool isResultAvailable() override { return false; }
};

class CNoGLFenceES1 final : public IFence {
public:
    explicit CNoGLFenceES1(uint8_t value) : IFence(value) {}
    // Returns false at once whatever the argument is, so a false here does not mean that any time
    // has passed.
    bool wait(uint64_t) override { return false; }
};

}  // namespace

// T settles the choice at compile time. The branch not taken is discarded, so CGLQuery is not
// instantiated for ES 1.1 through this method.
template <uint32_t T>
Ref<IQuery> CCommonGLDriver<T>::createQuery(uint8_t type) {
    if constexpr (T == EDT_OGLES1) {
        return Ref<IQuery>(new CNoGLQueryES1(type));
    } else {
        return Ref<IQuery>(new CGLQuery<T>(this, type));
    }
}

// Null is ignored. The static_cast checks nothing, so the query must come from createQuery of a
// driver with the same T.
template <uint32_t T>
void CCommonGLDriver<T>::beginQuery(IQuery* query) {
    if (!query) {
        return;
    }
    if constexpr (T != EDT_OGLES1) {
        auto* glQuery = static_cast<CGLQuery<T>*>(query);
        uint32_t target = getGLQueryTarget(query->getQueryType());
        // T of 16 uses the core entry point, T of 8 the EXT one. endQuery splits the same way, so
        // the two must be changed together.
        if constexpr (T == 16) {
            gl().glBeginQuery(target, glQuery->getGLName());
        } else {
            gl().glBeginQueryEXT(target, glQuery->getGLName());
        }
    }
}

template <uint32_t T>
void CCommonGLDriver<T>::endQuery(IQuery* query) {
    // Here T is tested in an ordinary condition, so the rest is compiled for ES 1.1 too, but that
    // driver returns before it reaches GL.
    if (!query || T == EDT_OGLES1) {
        return;
    }
    // GL ends whatever query is active on the target and is given no name. The target therefore
    // has to come from the same query type that beginQuery used.
    uint32_t target = getGLQueryTarget(query->getQueryType());
    if constexpr (T == 16) {
        gl().glEndQuery(target);
    } else {
        gl().glEndQueryEXT(target);
    }
}

template <uint32_t T>
Ref<IFence> CCommonGLDriver<T>::createFence(uint8_t value) {
    if constexpr (T == EDT_OGLES1) {
        return Ref<IFence>(new CNoGLFenceES1(value));
    } else {
        return Ref<IFence>(new CGLFence<T>(this, value));
    }
}

template <uint32_t T>
void CCommonGLDriver<T>::insertFence(IFence* fence) {
    if constexpr (T != EDT_OGLES1) {
        if (fence) {
            static_cast<CGLFence<T>*>(fence)->insert();
        }
    }
}

template <uint32_t T>
Ref<ITransformFeedback> CCommonGLDriver<T>::createTransformFeedback(
    const char* name, const STransformFeedbackDescription& description) {
    if constexpr (T == EDT_OGLES1) {
        // No transform feedback in ES 1.1.
        return nullptr;
    } else {
        return Ref<ITransformFeedback>(new CGLTransformFeedback<T>(this, name, description));
    }
}

// Binds the outputs whose bits are set in mask; bit 0 stands for firstOutput. The feedback must
// not be null: bindTransformFeedbackOutputs has checked it before it calls this.
template <uint32_t T>
void CCommonGLDriver<T>::bindTransformFeedbackOutputRanges(ITransformFeedback* feedback,
                                                           uint32_t mask, uint32_t firstOutput) {
    // The walk stops once no set bit is left. A mask of binary 101 with firstOutput 32 visits
    // outputs 32 and 34.
    for (uint32_t bit = 0; mask != 0 && bit < 32; ++bit, mask >>= 1) {
        if ((mask & 1u) == 0) {
            continue;
        }
        uint32_t index = firstOutput + bit;
        // Indices only grow, so the first one past the entries ends the walk; spare bits in the
        // last dirty word do no harm.
        if (index >= feedback->getEntryCount()) {
            break;
        }
        const STransformFeedbackOutput& output = feedback->getEntry(index);
        IBuffer* buffer = output.buffer.get();
        if (!buffer || buffer->getUsage() == EBU_NONE) {
            continue;  // client memory cannot receive a capture
        }
        // The name is read after bindBufferObject, so a name that this call gives or changes is
        // the one used below.
        bindBufferObject(buffer);
        uint32_t name = static_cast<CBuffer*>(buffer)->getGLName();
        // A buffer still bound to its ordinary target is released there before it becomes a
        // capture target. The GL call and setBoundBuffer belong together: without the second, the
        // cached name would no longer match GL.
        if (getBoundBuffer(buffer->getType()) == name) {
            gl().glBindBuffer(getGLBufferTarget(buffer->getType()), 0);
            setBoundBuffer(buffer->getType(), 0);
        }
        uint32_t size = output.size;
        // Size 0 means the rest of the buffer. With 1024 bytes and offset 256 that is 768; an
        // offset at or past the end gives 0 instead of a wrapped subtraction.
        if (size == 0) {
            size = buffer->getSize() > output.offset ? buffer->getSize() - output.offset : 0;
        }
        gl().glBindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, index, name, output.offset, size);
    }
}

template <uint32_t T>
void CCommonGLDriver<T>::bindTransformFeedbackOutputs(ITransformFeedback* feedback) {
    if (!feedback) {
        return;
    }
    if constexpr (T == 16) {
        // In single binding mode output 0 is bound whether or not it is marked dirty.
        if (feedback->isSingleBinding()) {
            bindTransformFeedbackOutputRanges(feedback, 1u, 0);
        } else {
            // Each dirty word covers 32 outputs, so bit 3 of word 1 is output 35.
            for (uint32_t word = 0; word < feedback->getDirtyWordCount(); ++word) {
                bindTransformFeedbackOutputRanges(feedback, feedback->getDirtyWord(word),
                                                  word * 32);
            }
        }
    } else {
        // Without the core entry points no range is bound. The buffers still go through
        // bindBufferObject and are released from their ordinary targets.
        for (uint32_t i = 0; i < feedback->getEntryCount(); ++i) {
            IBuffer* buffer = feedback->getEntry(i).buffer.get();
            if (!buffer || (!feedback->isSingleBinding() && !feedback->isOutputDirty(i)) ||
                buffer->getUsage() == EBU_NONE) {
                continue;
            }
            bindBufferObject(buffer);
            uint32_t name = static_cast<CBuffer*>(buffer)->getGLName();
            if (getBoundBuffer(buffer->getType()) == name) {
                gl().glBindBuffer(getGLBufferTarget(buffer->getType()), 0);
                setBoundBuffer(buffer->getType(), 0);
            }
        }
    }
    // The marks are cleared only after the loops above have read them. Outputs skipped for want of
    // a usable buffer lose their marks too.
    feedback->clearOutputDirty();
    feedback->setBindingsDirty(false);
}

template <uint32_t T>
void CCommonGLDriver<T>::beginTransformFeedback(uint32_t primitiveType,
                                                ITransformFeedback* feedback, bool discard,
                                                bool capture) {
    if (!feedback) {
        return;
    }
    if constexpr (T == 16) {
        auto* glFeedback = static_cast<CGLTransformFeedback<T>*>(feedback);
        // Name 0 means that no GL object exists yet, so it is generated at the first capture and
        // kept for later ones.
        if (glFeedback->getGLName() == 0) {
            uint32_t name = 0;
            gl().glGenTransformFeedbacks(1, &name);
            glFeedback->setGLName(name);
            gl().glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, name);
            // The indexed buffer bindings belong to the bound feedback object, so that object has
            // to be bound first.
            bindTransformFeedbackOutputs(feedback);
        } else {
            gl().glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, glFeedback->getGLName());
            // The GL object keeps its bindings: they are sent again only
            // when an output buffer changed (new contents or GL name) since
            // the last capture.
            if (feedback->areBindingsDirty() || feedback->beginCaptureMarks()) {
                bindTransformFeedbackOutputs(feedback);
            }
        }
    } else {
        bindTransformFeedbackOutputs(feedback);
    }
    if (discard) {
        gl().glEnable(GL_RASTERIZER_DISCARD);
        // Remembered so that endTransformFeedback disables the discard only when it was enabled
        // here.
        rasterizerDiscard = 1;
    }
    // Starting comes last because GL needs the output buffers in place when a capture begins. With
    // capture false only the bindings and the discard are set up.
    if (capture) {
        if constexpr (T == 16) {
            gl().glBeginTransformFeedback(getGLPrimitiveMode(primitiveType));
        }
        transformFeedbackActive = true;
    }
}

template <uint32_t T>
void CCommonGLDriver<T>::endTransformFeedback() {
    if (rasterizerDiscard) {
        gl().glDisable(GL_RASTERIZER_DISCARD);
        rasterizerDiscard = 0;
    }
    if (transformFeedbackActive) {
        if constexpr (T == 16) {
            gl().glEndTransformFeedback();
        }
        transformFeedbackActive = false;
    }
    if (activeTransformFeedback != nullptr) {
        activeTransformFeedback->endCaptureMarks();
    }
    if constexpr (T == 16) {
        // GL refuses to switch feedback objects while a capture is running, so this must stay
        // after glEndTransformFeedback.
        gl().glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    }
}

// The template bodies are in this source file, so other sources can link only to what is
// instantiated here. A new member template method needs its own line.
#define VERTIX_GL_FEEDBACK_MEMBERS(T)                                                             \
    template Ref<IQuery> CCommonGLDriver<T>::createQuery(uint8_t);                                \
    template void CCommonGLDriver<T>::beginQuery(IQuery*);                                        \
    template void CCommonGLDriver<T>::endQuery(IQuery*);                                          \
    template Ref<IFence> CCommonGLDriver<T>::createFence(uint8_t);                                \
    template void CCommonGLDriver<T>::insertFence(IFence*);                                       \
    template Ref<ITransformFeedback> CCommonGLDriver<T>::createTransformFeedback(                 \
        const char*, const STransformFeedbackDescription&);                                       \
    template void CCommonGLDriver<T>::beginTransformFeedback(uint32_t, ITransformFeedback*, bool, \
                                                             bool);                               \
    template void CCommonGLDriver<T>::endTransformFeedback();                                     \
    template void CCommonGLDriver<T>::bindTransformFeedbackOutputs(ITransformFeedback*);          \
    template void CCommonGLDriver<T>::bindTransformFeedbackOutputRanges(ITransformFeedback*,      \
                                                                        uint32_t, uint32_t);
VERTIX_GL_FEEDBACK_MEMBERS(2)
VERTIX_GL_FEEDBACK_MEMBERS(8)
VERTIX_GL_FEEDBACK_MEMBERS(16)
#undef VERTIX_GL_FEEDBACK_MEMBERS

}  // namespace vertix::video
