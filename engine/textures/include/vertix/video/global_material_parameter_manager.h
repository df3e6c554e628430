// The shader inputs that are the same for every material drawn at a given
// moment (dynamic lights, ambient light, colour matrix, fog, framebuffer
// copies, what the game publishes): one definition and one value each, found
// by name or 16-bit id. Renderer passes bind to them with bit 15 of a
// parameter id set. The video driver owns one manager; definitions are never
// removed, so ids stay valid for the manager's life.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kqf/lock.h"
#include "vertix/video/material_parameters.h"

namespace vertix::video {

class IVideoDriver;

// A parameter's definition: name, semantic, value type, element count and
// the byte offset of its value in the owner's value block.
struct SShaderParameterDef {
    std::string name;
    uint8_t type = ESPT_UNKNOWN;
    uint8_t valueType = ESPVT_UNKNOWN;
    uint8_t index = 0;
    uint16_t arraySize = 0;
    uint32_t offset = 0;

    bool isValid() const { return !name.empty(); }
};

// Bytes of one element of a value type; 0 for an unknown type.
uint32_t getShaderParameterValueTypeSize(uint32_t valueType);

class CGlobalMaterialParameterManager {
public:
    static constexpr uint32_t kCreatedBit = 0x10000;

    explicit CGlobalMaterialParameterManager(IVideoDriver* driver);
    ~CGlobalMaterialParameterManager();
    CGlobalMaterialParameterManager(const CGlobalMaterialParameterManager&) = delete;
    CGlobalMaterialParameterManager& operator=(const CGlobalMaterialParameterManager&) = delete;

    // The id of the parameter of that name (whatever its types), or a new
    // parameter's id with bit 16 set; 0xFFFF, with a logged error, for an
    // empty name, an unknown type or value type, or an array size of 0. A new
    // parameter's values start as zero bytes.
    uint32_t addParameter(const char* name, uint8_t type, uint8_t valueType, uint16_t arraySize,
                          uint8_t index = 0);
    // 0xFFFF when no parameter has that name.
    uint16_t getId(const char* name) const;
    // The invalid definition (empty name) for an unknown id.
    const SShaderParameterDef& getDefinition(uint16_t id) const;
    uint32_t getParameterCount() const { return static_cast<uint32_t>(definitions_.size()); }

    void acquireParameter(uint16_t id);
    void releaseParameter(uint16_t id);
    uint32_t getUseCount(uint16_t id) const;

    // Raw access to element `index` of a parameter: false when the id or
    // index is out of range or the value type's size differs from `size`.
    bool setParameter(uint16_t id, uint32_t index, const void* value, uint32_t size);
    bool getParameter(uint16_t id, uint32_t index, void* value, uint32_t size) const;
    // The value bytes of a parameter (all its elements), null for a bad id.
    const uint8_t* getValues(uint16_t id) const;

    IVideoDriver* getDriver() const { return driver_; }

private:
    IVideoDriver* driver_;
    mutable kqf::SpinLock lock_;
    std::vector<SShaderParameterDef> definitions_;
    std::vector<uint32_t> useCounts_;
    std::unordered_map<std::string, uint16_t> byName_;
    std::vector<uint8_t> values_;
};

}  // namespace vertix::video
