/*
 * Keeps the output buffers of a transform feedback object together with a dirty bit for each, and
 * tracks buffer changes around a capture. Entries, dirty words and name share one allocation made
 * in the constructor and freed in the destructor.
 */
#include "vertix/video/transform_feedback.h"

#include <cstring>
#include <new>

#include "kqf/memory.h"

namespace vertix::video {

uint32_t getTransformFeedbackValueSize(uint32_t outputType) {
    // float to float4x3, then int to int4 and uint to uint4.
    static constexpr uint8_t kSizes[21] = {4,  8,  12, 16, 16, 36, 64, 24, 32, 24, 48,
                                           32, 48, 4,  8,  12, 16, 4,  8,  12, 16};
    // Types outside the table give 0 and so add nothing to a stride.
    return outputType < 21 ? kSizes[outputType] : 0;
}

ITransformFeedback::ITransformFeedback(const char* name,
                                       const STransformFeedbackDescription& description)
    : varyings_(description.varyings),
      names_(description.names),
      outputCount_(description.outputCount) {
    // Interleaved outputs share one buffer and therefore one entry.
    bool single = description.interleaved || description.outputCount == 1;
    uint32_t entryCount = single ? 1u : description.outputCount;
    // Rounds up to whole words: 32 entries need one word, 33 need two.
    uint32_t wordCount = (entryCount + 31) / 32;
    if (wordCount == 0) {
        wordCount = 1;  // an object without outputs still has its dirty word
    }
    if (!name) {
        name = "";
    }
    size_t nameLength = std::strlen(name);
    // The entries come first and the name last, so the words stay aligned and only the characters
    // follow them; the extra byte holds the terminator.
    size_t bytes = sizeof(STransformFeedbackOutput) * entryCount + 4 * wordCount + nameLength + 1;
    storage_ = kqf::MemAlloc(bytes, 0x2000);
    entries_ = static_cast<STransformFeedbackOutput*>(storage_);
    dirty_ = reinterpret_cast<uint32_t*>(entries_ + entryCount);
    name_ = reinterpret_cast<char*>(dirty_ + wordCount);

    flags_ = static_cast<uint8_t>((single ? kSingleBinding : 0) | kBindingsDirty);
    if (single && varyings_) {
        // Types 2 and 1 add 12 + 8 bytes, giving a stride of 20.
        uint32_t stride = 0;
        for (uint8_t type : varyings_->valueTypes) {
            stride += getTransformFeedbackValueSize(type);
        }
        stride_ = static_cast<uint16_t>(stride);
    }
    // The block is raw memory, so each entry must be constructed in place before use; entries
    // without a description get default values.
    for (uint32_t i = 0; i < entryCount; ++i) {
        if (description.outputs && i < description.outputCount) {
            new (&entries_[i]) STransformFeedbackOutput(description.outputs[i]);
        } else {
            new (&entries_[i]) STransformFeedbackOutput();
        }
    }
    std::memset(dirty_, 0, 4 * wordCount);
    for (uint32_t i = 0; i < entryCount; ++i) {
        setOutputDirty(i);
    }
    std::memcpy(name_, name, nameLength + 1);
}

ITransformFeedback::~ITransformFeedback() {
    // Entries were built in place, so they are destroyed by hand before their memory is freed.
    for (uint32_t i = 0; i < getEntryCount(); ++i) {
        entries_[i].~STransformFeedbackOutput();
    }
    kqf::MemFree(storage_);
}

bool ITransformFeedback::beginCaptureMarks() {
    const uint32_t count = getEntryCount();
    bool changed = false;
    for (uint32_t i = 0; i < count; ++i) {
        IBuffer* buffer = entries_[i].buffer.get();
        if (buffer != nullptr && (buffer->getCaptureMarks() & IBuffer::kChangedSinceCapture) != 0) {
            setOutputDirty(i);
            changed = true;
        }
    }
    // Buffers are marked as captured even when none has changed and the function returns false.
    for (uint32_t i = 0; i < count; ++i) {
        if (IBuffer* buffer = entries_[i].buffer.get()) {
            buffer->setCaptureMark(IBuffer::kCaptured, true);
        }
    }
    if (!changed) {
        return false;
    }
    setBindingsDirty(true);
    // Change marks are cleared only after the first loop has seen all entries, so a buffer bound
    // to two outputs dirties both.
    for (uint32_t i = 0; i < count; ++i) {
        if (IBuffer* buffer = entries_[i].buffer.get()) {
            buffer->setCaptureMark(IBuffer::kChangedSinceCapture, false);
        }
    }
    return true;
}

void ITransformFeedback::endCaptureMarks() {
    for (uint32_t i = 0; i < getEntryCount(); ++i) {
        if (IBuffer* buffer = entries_[i].buffer.get()) {
            buffer->setCaptureMark(IBuffer::kCaptured, false);
        }
    }
}

// Entry 37 is bit 5 of word 1. Indices past the last entry are ignored, which protects the name
// stored behind the words.
void ITransformFeedback::setOutputDirty(uint32_t entry) {
    if (entry < getEntryCount()) {
        dirty_[entry / 32] |= 1u << (entry % 32);
    }
}

bool ITransformFeedback::isOutputDirty(uint32_t entry) const {
    return entry < getEntryCount() && (dirty_[entry / 32] & (1u << (entry % 32))) != 0;
}

// Clears only the bits for the outputs; the separate flag for dirty bindings stays as it is.
void ITransformFeedback::clearOutputDirty() {
    std::memset(dirty_, 0, 4 * getDirtyWordCount());
}

}  // namespace vertix::video
