// Transform feedback objects: the buffers that capture vertex-shader
// outputs during a draw, either one buffer receiving every captured value
// interleaved or one buffer per value. Each output has a dirty bit telling
// the driver to bind it again before the next capture. Counted; the creator
// gets one reference.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/core/const_string.h"
#include "vertix/ref_counted.h"
#include "vertix/video/buffer.h"
#include "vertix/video/transform_feedback_output_type.h"

namespace vertix::video {

// The types (E_TRANSFORM_FEEDBACK_OUTPUT_TYPE) of the captured outputs, as
// the linked shader reports them.
class CTransformFeedbackVaryingSet : public IRefCounted {
public:
    explicit CTransformFeedbackVaryingSet(std::vector<uint8_t> types)
        : valueTypes(std::move(types)) {}
    uint32_t getCount() const { return static_cast<uint32_t>(valueTypes.size()); }

    std::vector<uint8_t> valueTypes;
};

struct STransformFeedbackOutput {
    Ref<IBuffer> buffer;
    uint32_t offset = 0;
    // 0: up to the end of the buffer.
    uint32_t size = 0;
};

struct STransformFeedbackDescription {
    const STransformFeedbackOutput* outputs = nullptr;
    Ref<CTransformFeedbackVaryingSet> varyings;
    core::SConstStringArray names;
    uint8_t outputCount = 0;
    bool interleaved = false;
};

// Bytes of one captured value of an output type; 0 past the known types.
uint32_t getTransformFeedbackValueSize(uint32_t outputType);

class ITransformFeedback : public IRefCounted {
public:
    // Flag bits.
    static constexpr uint8_t kSingleBinding = 0x1;
    static constexpr uint8_t kBindingsDirty = 0x2;

    ITransformFeedback(const char* name, const STransformFeedbackDescription& description);

    // Marks an output entry for binding again.
    void setOutputDirty(uint32_t entry);
    bool isOutputDirty(uint32_t entry) const;
    void clearOutputDirty();

    uint8_t getOutputCount() const { return outputCount_; }
    // The output entries: one for a single binding, else one per output.
    uint32_t getEntryCount() const { return (flags_ & kSingleBinding) ? 1u : outputCount_; }
    const STransformFeedbackOutput& getEntry(uint32_t index) const { return entries_[index]; }
    uint32_t getDirtyWordCount() const { return (getEntryCount() + 31) / 32; }
    uint32_t getDirtyWord(uint32_t index) const { return dirty_[index]; }
    uint8_t getFlags() const { return flags_; }
    bool isSingleBinding() const { return (flags_ & kSingleBinding) != 0; }
    bool areBindingsDirty() const { return (flags_ & kBindingsDirty) != 0; }
    void setBindingsDirty(bool dirty) {
        flags_ =
            static_cast<uint8_t>(dirty ? (flags_ | kBindingsDirty) : (flags_ & ~kBindingsDirty));
    }
    // The capture marks of the output buffers at the start of a capture:
    // outputs whose buffer changed since its last capture are marked dirty;
    // every output buffer is marked captured. When one changed, the
    // bindings are marked dirty, the changed marks cleared, and the answer
    // is true (bind again); false otherwise, and without outputs.
    bool beginCaptureMarks();
    // The capture ended: the output buffers lose their captured mark.
    void endCaptureMarks();
    // Bytes per captured vertex of a single binding; 0 otherwise.
    uint16_t getStride() const { return stride_; }
    const char* getName() const { return name_; }
    const Ref<CTransformFeedbackVaryingSet>& getVaryingSet() const { return varyings_; }
    const core::SConstStringArray& getNames() const { return names_; }

protected:
    ~ITransformFeedback() override;

private:
    // One block: the entries, the dirty words, the name.
    void* storage_ = nullptr;
    STransformFeedbackOutput* entries_ = nullptr;
    uint32_t* dirty_ = nullptr;
    char* name_ = nullptr;
    Ref<CTransformFeedbackVaryingSet> varyings_;
    core::SConstStringArray names_;
    uint8_t outputCount_ = 0;
    uint8_t flags_ = 0;
    uint16_t stride_ = 0;
};

}  // namespace vertix::video
