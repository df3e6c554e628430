/*
 * Keeps a table of named shader parameters shared by all materials, with their values packed in
 * one byte buffer. A parameter is added once by name and from then on addressed by its id, which
 * indexes both the definitions and the use counts. Each definition carries the byte offset of its
 * value, so reads and writes go from id to definition to buffer. The name map, definitions, counts
 * and buffer grow together under the spin lock.
 */
#include "vertix/video/global_material_parameter_manager.h"

#include <cstring>

#include "vertix/logger.h"

namespace vertix::video {

namespace {

// Stands in for ids past the end of the table, so getDefinition can return a reference in every
// case; callers test isValid() before using the result.
const SShaderParameterDef kInvalidDefinition{};

// Holds the spin lock for a scope.
class SpinGuard {
public:
    explicit SpinGuard(kqf::SpinLock& lock) : lock_(lock) { lock_.Lock(); }
    ~SpinGuard() { lock_.Unlock(); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    kqf::SpinLock& lock_;
};

}  // namespace

// Bytes taken by one element of the type, or 0 for a type it does not know. The vector cases count
// from the first enumerator of their group, so each group must stay consecutive: ESPVT_INT3 is two
// past ESPVT_INT and gives (2 + 1) * 4 = 12.
uint32_t getShaderParameterValueTypeSize(uint32_t valueType) {
    switch (valueType) {
        case ESPVT_UBYTE:
        case ESPVT_UBYTE2:
        case ESPVT_UBYTE3:
        case ESPVT_UBYTE4:
            return valueType - ESPVT_UBYTE + 1;
        case ESPVT_INT:
        case ESPVT_INT2:
        case ESPVT_INT3:
        case ESPVT_INT4:
            return (valueType - ESPVT_INT + 1) * 4;
        case ESPVT_FLOAT:
        case ESPVT_FLOAT2:
        case ESPVT_FLOAT3:
        case ESPVT_FLOAT4:
            return (valueType - ESPVT_FLOAT + 1) * 4;
        case ESPVT_FLOAT2X2:
            return 16;
        case ESPVT_FLOAT3X3:
            return 36;
        case ESPVT_FLOAT4X4:
            return 64;
        // Samplers and lights are stored as a pointer, so their size follows the platform's
        // pointer width.
        case ESPVT_SAMPLER1D:
        case ESPVT_SAMPLER2D:
        case ESPVT_SAMPLER3D:
        case ESPVT_SAMPLERCUBE:
        case ESPVT_SAMPLERRECT:
        case ESPVT_LIGHT:
            return sizeof(void*);
        case ESPVT_COLOR:
            return 4;
        case ESPVT_COLORF:
            return 16;
        default:
            return 0;
    }
}

CGlobalMaterialParameterManager::CGlobalMaterialParameterManager(IVideoDriver* driver)
    : driver_(driver) {}

CGlobalMaterialParameterManager::~CGlobalMaterialParameterManager() = default;

// Returns the id with kCreatedBit set when the parameter is new, the bare id when the name already
// existed, and 0xFFFF on failure. Callers must strip the bit before using the id elsewhere.
uint32_t CGlobalMaterialParameterManager::addParameter(const char* name, uint8_t type,
                                                       uint8_t valueType, uint16_t arraySize,
                                                       uint8_t index) {
    if (name == nullptr || name[0] == '\0') {
        logWithHint("addParameter", "invalid parameter name", ELL_ERROR);
        return 0xFFFF;
    }
    SpinGuard guard(lock_);
    // A known name wins before the other arguments are looked at: the first definition stays as it
    // was, and the use count is not raised.
    if (auto found = byName_.find(name); found != byName_.end()) {
        return found->second;
    }
    if (type == ESPT_UNKNOWN) {
        logWithHint(name, "unknown parameter type", ELL_ERROR);
        return 0xFFFF;
    }
    const uint32_t elementSize = getShaderParameterValueTypeSize(valueType);
    if (valueType == ESPVT_UNKNOWN || elementSize == 0) {
        logWithHint(name, "unknown parameter value type", ELL_ERROR);
        return 0xFFFF;
    }
    if (arraySize == 0) {
        logWithHint(name, "null array size", ELL_ERROR);
        return 0xFFFF;
    }
    // 0xFFFF is the "none" id.
    if (definitions_.size() >= 0xFFFF) {
        logWithHint(name, "too many global parameters", ELL_ERROR);
        return 0xFFFF;
    }
    SShaderParameterDef definition;
    definition.name = name;
    definition.type = type;
    definition.valueType = valueType;
    definition.index = index;
    definition.arraySize = arraySize;
    // The old end of the buffer becomes the offset: after a float3 array of 2 (12 * 2 = 24 bytes)
    // in an empty buffer, the next parameter starts at 24. No alignment padding is added, so
    // values are moved with memcpy.
    definition.offset = static_cast<uint32_t>(values_.size());
    // Values are packed back to back; new values start as zero bytes.
    values_.resize(values_.size() + static_cast<size_t>(elementSize) * arraySize, 0);
    const uint16_t id = static_cast<uint16_t>(definitions_.size());
    definitions_.push_back(std::move(definition));
    // The creator starts with one use; later users add theirs through acquireParameter.
    useCounts_.push_back(1);
    byName_.emplace(name, id);
    return kCreatedBit | id;
}

uint16_t CGlobalMaterialParameterManager::getId(const char* name) const {
    if (name == nullptr) {
        return 0xFFFF;
    }
    SpinGuard guard(lock_);
    auto found = byName_.find(name);
    return found == byName_.end() ? 0xFFFF : found->second;
}

const SShaderParameterDef& CGlobalMaterialParameterManager::getDefinition(uint16_t id) const {
    return id < definitions_.size() ? definitions_[id] : kInvalidDefinition;
}

void CGlobalMaterialParameterManager::acquireParameter(uint16_t id) {
    SpinGuard guard(lock_);
    if (id < useCounts_.size()) {
        ++useCounts_[id];
    }
}

// Lowers the count but stops at zero. The definition, name and value stay in place even then, so
// the id keeps its meaning.
void CGlobalMaterialParameterManager::releaseParameter(uint16_t id) {
    SpinGuard guard(lock_);
    if (id < useCounts_.size() && useCounts_[id] > 0) {
        --useCounts_[id];
    }
}

uint32_t CGlobalMaterialParameterManager::getUseCount(uint16_t id) const {
    SpinGuard guard(lock_);
    return id < useCounts_.size() ? useCounts_[id] : 0;
}

// Writes one array element. The size must match the element size exactly, so a whole array takes
// one call per element; element 2 of a float4 array lands 2 * 16 = 32 bytes past the parameter's
// offset.
bool CGlobalMaterialParameterManager::setParameter(uint16_t id, uint32_t index, const void* value,
                                                   uint32_t size) {
    const SShaderParameterDef& definition = getDefinition(id);
    const uint32_t elementSize = getShaderParameterValueTypeSize(definition.valueType);
    if (!definition.isValid() || index >= definition.arraySize || size != elementSize ||
        value == nullptr) {
        return false;
    }
    std::memcpy(values_.data() + definition.offset + static_cast<size_t>(index) * elementSize,
                value, size);
    return true;
}

bool CGlobalMaterialParameterManager::getParameter(uint16_t id, uint32_t index, void* value,
                                                   uint32_t size) const {
    const SShaderParameterDef& definition = getDefinition(id);
    const uint32_t elementSize = getShaderParameterValueTypeSize(definition.valueType);
    if (!definition.isValid() || index >= definition.arraySize || size != elementSize ||
        value == nullptr) {
        return false;
    }
    std::memcpy(
        value, values_.data() + definition.offset + static_cast<size_t>(index) * elementSize, size);
    return true;
}

// Points straight into the shared buffer. Adding a parameter can reallocate that buffer, so the
// pointer must not be kept across addParameter.
const uint8_t* CGlobalMaterialParameterManager::getValues(uint16_t id) const {
    const SShaderParameterDef& definition = getDefinition(id);
    return definition.isValid() ? values_.data() + definition.offset : nullptr;
}

}  // namespace vertix::video
