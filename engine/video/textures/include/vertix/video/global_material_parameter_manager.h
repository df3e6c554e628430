// The shader inputs that are the same for every material drawn at a given
// moment (dynamic lights, ambient light, colour matrix, fog, framebuffer
// copies, what the game publishes): one definition and one value each, found
// by name or 16-bit id. Renderer passes bind to them with bit 15 of a
// parameter id set. The video driver owns one manager; definitions are never
// removed, so ids stay valid for the manager's life.
//
// Values are packed back to back, without padding, in one buffer that grows
// by doubling; they are read and written with the typed, raw and converting
// operations every parameter owner has (material_parameters.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "kqf/lock.h"
#include "vertix/video/material_parameters.h"

namespace vertix::io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace vertix::io

namespace vertix::video {

class IVideoDriver;

// Bytes of one element of a value type as the GL commit uploads it (a 4x4
// matrix as its 64 bytes); 0 for an unknown type. The stored size is
// getShaderParameterElementSize.
uint32_t getShaderParameterValueTypeSize(uint32_t valueType);

namespace detail::globalmaterialparametermanager {
struct SEmptyBase {};
}  // namespace detail::globalmaterialparametermanager

class CGlobalMaterialParameterManager
    : public detail::IMaterialParameters<CGlobalMaterialParameterManager,
                                         detail::globalmaterialparametermanager::SEmptyBase> {
public:
    using Storage = detail::IMaterialParameters<CGlobalMaterialParameterManager,
                                                detail::globalmaterialparametermanager::SEmptyBase>;
    friend Storage;
    using Storage::getParameter;
    using Storage::setParameter;

    static constexpr uint32_t kCreatedBit = 0x10000;

    explicit CGlobalMaterialParameterManager(IVideoDriver* driver);
    // Drops every value first, so that no reference or matrix block outlives
    // the manager.
    ~CGlobalMaterialParameterManager();
    CGlobalMaterialParameterManager(const CGlobalMaterialParameterManager&) = delete;
    CGlobalMaterialParameterManager& operator=(const CGlobalMaterialParameterManager&) = delete;

    // The id of the parameter of that name (whatever its types), or a new
    // parameter's id with bit 16 set; 0xFFFF, with a logged error, for an
    // empty name, an unknown type or value type, or an array size of 0. A new
    // parameter's values start as zero bytes (no references, no matrices).
    uint32_t addParameter(const char* name, uint8_t type, uint8_t valueType, uint16_t arraySize,
                          uint8_t index = 0);
    // 0xFFFF when no parameter has that name.
    uint16_t getId(const char* name) const;
    // The invalid definition (empty name) for an unknown id.
    const SShaderParameterDef& getDefinition(uint16_t id) const;
    uint32_t getParameterCount() const;

    // Use counts are bookkeeping only: nothing is removed when one drops.
    void acquireParameter(uint16_t id);
    void releaseParameter(uint16_t id);
    uint32_t getUseCount(uint16_t id) const;

    // Element `index` through untyped bytes of the commit's size
    // (getShaderParameterValueTypeSize): plain values as they are, a 4x4
    // matrix as 16 floats, a texture or light as a pointer to it (a write
    // takes a reference; a read takes none). False when the id or index is
    // out of range or `size` is not that size.
    bool setParameter(uint16_t id, uint32_t index, const void* value, uint32_t size);
    bool getParameter(uint16_t id, uint32_t index, void* value, uint32_t size) const;
    // The stored bytes of a parameter (all its elements), null for a bad id.
    const uint8_t* getValues(uint16_t id) const;

    // Definitions, then values, in id order; with bit 1 of the options'
    // flags set only the values.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options = nullptr) const;

    IVideoDriver* getDriver() const { return driver_; }

private:
    const SShaderParameterDef* getParameterDefinitionPtr(uint16_t id) const;
    uint8_t* getParameterValueBytes() { return values_.get(); }
    const uint8_t* getParameterValueBytes() const { return values_.get(); }
    uint64_t getParameterValueByteCount() const { return used_; }
    void onParameterValuesChanged() {}
    void serializeContent(io::IAttributes* out) const;

    IVideoDriver* driver_;
    mutable kqf::SpinLock lock_;
    // Definitions live in chunks that never move, so that lookups by id need
    // no lock while another thread adds a parameter: a chunk pointer and the
    // count are published only after the definition is complete.
    static constexpr uint32_t kChunkSize = 64;
    static constexpr uint32_t kChunkCount = 0x10000 / kChunkSize;
    struct SEntry {
        SShaderParameterDef definition;
        std::atomic<uint32_t> useCount{1};
    };
    std::atomic<SEntry*> chunks_[kChunkCount] = {};
    std::atomic<uint32_t> count_{0};
    std::unordered_map<std::string, uint16_t> byName_;
    std::unique_ptr<uint8_t[]> values_;
    uint64_t used_ = 0;
    uint64_t capacity_ = 0;
};

}  // namespace vertix::video
