// Values buffers: where animators put the values they produce for the
// targets of one binding before those values are blended or applied.
//
// A buffer holds `slot count` values of every target of its binding. The
// slots of one target lie side by side (target t starts at its value offset
// times the slot count, slot s of it another value size times s further), so
// that a track handler can blend a target's slots as one array.
//
// Frame-temporary buffers take their bytes from the calling thread's
// process-buffer heap and must be released on that thread before the frame
// ends; long-lived buffers (caches) take them from the general allocator.
#pragma once

#include <cstdint>

#include "vertix/animation/animation_target_table.h"
#include "vertix/ref_counted.h"

namespace vertix::collada {

class CAnimationValuesBuffer {
public:
    enum EStorage : uint8_t { kFrameTemporary = 0, kLongLived = 1 };

    explicit CAnimationValuesBuffer(EStorage storage = kFrameTemporary) : storage_(storage) {}
    CAnimationValuesBuffer(CAnimationTargetTable* binding, int32_t slots,
                           EStorage storage = kFrameTemporary);
    ~CAnimationValuesBuffer();
    CAnimationValuesBuffer(const CAnimationValuesBuffer&) = delete;
    CAnimationValuesBuffer& operator=(const CAnimationValuesBuffer&) = delete;

    // Gives the bytes back and takes new ones for `slots` slots of `binding`
    // (contents undefined). No bytes for 0 slots, a null binding, a binding
    // without value bytes or a heap that refuses: then getData() is null and
    // the answer is false.
    bool reset(CAnimationTargetTable* binding, int32_t slots);
    // reset() with the same binding.
    bool resize(int32_t slots) { return reset(binding_.get(), slots); }
    void release();

    CAnimationTargetTable* getBinding() const { return binding_.get(); }
    uint8_t* getData() const { return data_; }
    int32_t getSlotCount() const { return slots_; }
    uint32_t getByteSize() const { return bytes_; }
    EStorage getStorage() const { return storage_; }

    // The first slot of target t (its slots follow it); null without data.
    uint8_t* targetValues(int32_t target) const;
    // Slot s of target t; null without data.
    uint8_t* valueOf(int32_t target, int32_t slot) const;

private:
    Ref<CAnimationTargetTable> binding_;
    uint8_t* data_ = nullptr;
    int32_t slots_ = 0;
    uint32_t bytes_ = 0;
    EStorage storage_;
};

// Where an evaluation writes: one slot of a values buffer.
struct SAnimationOutputSlot {
    CAnimationValuesBuffer* buffer = nullptr;
    int32_t slot = 0;

    uint8_t* valueOf(int32_t target) const {
        return buffer != nullptr ? buffer->valueOf(target, slot) : nullptr;
    }
};

}  // namespace vertix::collada
