/*
 * Owns one raw block with room for several slots of values per animation target. The block is laid
 * out target by target, so the slots of one target lie side by side and can be read as an array.
 * reset frees the old block before making a new one, and storage_ decides which allocator both
 * steps use.
 */
#include "vertix/animation/animation_values_buffer.h"

#include "kqf/memory.h"
#include "vertix/core/heap.h"

namespace vertix::collada {

CAnimationValuesBuffer::CAnimationValuesBuffer(CAnimationTargetTable* binding, int32_t slots,
                                               EStorage storage)
    : storage_(storage) {
    reset(binding, slots);
}

CAnimationValuesBuffer::~CAnimationValuesBuffer() {
    release();
}

void CAnimationValuesBuffer::release() {
    if (data_ != nullptr) {
        if (storage_ == kFrameTemporary) {
            core::releaseProcessBuffer(data_);
        } else {
            kqf::MemFree(data_);
        }
        data_ = nullptr;
    }
    slots_ = 0;
    bytes_ = 0;
    binding_.reset();
}

bool CAnimationValuesBuffer::reset(CAnimationTargetTable* binding, int32_t slots) {
    // Keep the binding alive across the release when it is the same one.
    Ref<CAnimationTargetTable> keep(binding);
    release();
    binding_ = keep;
    // A failed reset keeps the new binding but leaves no data and zero slots, so the accessors
    // return null.
    if (binding == nullptr || slots <= 0) {
        return false;
    }
    const int64_t perSlot = binding->getValueBytesPerSlot();
    // The product is taken in 64 bits so that an oversized request is caught below instead of
    // wrapping.
    const int64_t bytes = perSlot * int64_t(slots);
    if (perSlot <= 0 || bytes > int64_t(UINT32_MAX)) {
        return false;
    }
    data_ = static_cast<uint8_t*>(storage_ == kFrameTemporary
                                      ? core::allocProcessBuffer(uint32_t(bytes))
                                      : kqf::MemAlloc(uint64_t(bytes), 0));
    if (data_ == nullptr) {
        return false;
    }
    slots_ = slots;
    bytes_ = uint32_t(bytes);
    return true;
}

uint8_t* CAnimationValuesBuffer::targetValues(int32_t target) const {
    if (data_ == nullptr) {
        return nullptr;
    }
    return data_ + size_t(binding_->getValueOffset(target)) * size_t(slots_);
}

uint8_t* CAnimationValuesBuffer::valueOf(int32_t target, int32_t slot) const {
    if (data_ == nullptr) {
        return nullptr;
    }
    // With offset 12, size 4 and 3 slots, slot 2 lies at 12 * 3 + 4 * 2 = 44.
    return data_ + size_t(binding_->getValueOffset(target)) * size_t(slots_) +
           size_t(binding_->getValueSize(target)) * size_t(slot);
}

}  // namespace vertix::collada
