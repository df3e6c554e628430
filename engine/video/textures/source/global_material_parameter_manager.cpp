/*
 * Keeps a growing table of named, typed parameters whose values lie packed in one byte buffer.
 * addParameter gives each new name the next id and reserves its bytes; the setters and getters
 * then reach the value through that id. Definitions and use counts live in chunks that do not move
 * when the table grows, and the count is published last, so definitions can be read without the
 * lock. The lock covers adding, name lookup and finding an entry for use counting. Serialization
 * walks the ids in order and writes definitions, values or both.
 */
#include "vertix/video/global_material_parameter_manager.h"

#include <cstdio>
#include <cstring>

#include "vertix/io/attributes.h"
#include "vertix/logger.h"

namespace vertix::video {

namespace {

// Holds the spin lock for a scope.
class GlobalsGuard {
public:
    // Locking in the constructor lets addParameter return from any of its error branches without
    // unlocking by hand.
    explicit GlobalsGuard(kqf::SpinLock& lock) : lock_(lock) { lock_.Lock(); }
    ~GlobalsGuard() { lock_.Unlock(); }
    // Copying is forbidden because two guards on one lock would unlock it twice.
    GlobalsGuard(const GlobalsGuard&) = delete;
    GlobalsGuard& operator=(const GlobalsGuard&) = delete;

private:
    kqf::SpinLock& lock_;
};

// Turns a stored byte into an index for addEnum, with -1 for a value outside the name table: with
// a count of 5, 4 stays 4 and 5 gives -1.
int32_t enumIndex(uint8_t value, uint32_t count) {
    return value < count ? static_cast<int32_t>(value) : -1;
}

}  // namespace

// The size callers of setParameter and getParameter must pass for one element. A 4x4 matrix is
// always 64 bytes to them, sixteen floats, whatever its element takes up in the buffer; see
// readMatrixElement in getParameter.
uint32_t getShaderParameterValueTypeSize(uint32_t valueType) {
    if (valueType == ESPVT_FLOAT4X4) {
        return 64;
    }
    return getShaderParameterElementSize(valueType);
}

CGlobalMaterialParameterManager::CGlobalMaterialParameterManager(IVideoDriver* driver)
    : driver_(driver) {}

CGlobalMaterialParameterManager::~CGlobalMaterialParameterManager() {
    // Runs while the chunks still exist, since the entries live in them. Chunks that were never
    // allocated are null, which delete[] accepts.
    dropAllParameters();
    for (std::atomic<SEntry*>& chunk : chunks_) {
        delete[] chunk.load(std::memory_order_relaxed);
    }
}

// Returns the new id with kCreatedBit set, the bare id if the name already exists, or 0xFFFF on
// failure. An existing name is returned before the other arguments are looked at, so its type and
// array size may differ from those asked for, and its use count is not raised.
uint32_t CGlobalMaterialParameterManager::addParameter(const char* name, uint8_t type,
                                                       uint8_t valueType, uint16_t arraySize,
                                                       uint8_t index) {
    if (name == nullptr || name[0] == '\0') {
        logWithHint("addParameter", "invalid parameter name", ELL_ERROR);
        return 0xFFFF;
    }
    // Held to the end of the method, so looking up the name and inserting it are one step and two
    // threads cannot both create it.
    GlobalsGuard guard(lock_);
    if (auto found = byName_.find(name); found != byName_.end()) {
        return found->second;
    }
    if (type == ESPT_UNKNOWN) {
        logWithHint(name, "unknown parameter type", ELL_ERROR);
        return 0xFFFF;
    }
    const uint32_t elementSize = getShaderParameterElementSize(valueType);
    if (elementSize == 0) {
        logWithHint(name, "unknown parameter value type", ELL_ERROR);
        return 0xFFFF;
    }
    if (arraySize == 0) {
        logWithHint(name, "null array size", ELL_ERROR);
        return 0xFFFF;
    }
    // Ids are handed out in sequence and run from 0 to 0xFFFE, so the count never passes 0xFFFF.
    const uint32_t id = count_.load(std::memory_order_relaxed);
    // 0xFFFF is the "none" id.
    if (id >= 0xFFFF) {
        logWithHint(name, "too many global parameters", ELL_ERROR);
        return 0xFFFF;
    }
    // Values are packed back to back; the buffer doubles until the new
    // parameter fits, and the bytes past the used part start as zero.
    const uint64_t offset = used_;
    // Computed in 64 bits so that a large array cannot overflow the product. For example, with 20
    // bytes used and 64 reserved, three elements of 16 bytes need 68, and the capacity doubles to
    // 128.
    const uint64_t needed = used_ + static_cast<uint64_t>(elementSize) * arraySize;
    if (needed > capacity_) {
        uint64_t capacity = capacity_ == 0 ? 1 : capacity_;
        while (capacity < needed) {
            capacity *= 2;
        }
        std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
        // Skipped for the first parameter, when there is no old buffer to copy from.
        if (used_ != 0) {
            std::memcpy(grown.get(), values_.get(), used_);
        }
        std::memset(grown.get() + used_, 0, capacity - used_);
        // Frees the old buffer, so a pointer into it does not survive a call that grows the
        // storage.
        values_ = std::move(grown);
        capacity_ = capacity;
    }
    used_ = needed;

    // Entries are allocated a chunk at a time instead of in one growing array, so references to
    // definitions stay valid as parameters are added.
    SEntry* chunk = chunks_[id / kChunkSize].load(std::memory_order_relaxed);
    if (chunk == nullptr) {
        chunk = new SEntry[kChunkSize];
        chunks_[id / kChunkSize].store(chunk, std::memory_order_release);
    }
    SShaderParameterDef& definition = chunk[id % kChunkSize].definition;
    definition.name = name;
    definition.type = type;
    definition.valueType = valueType;
    definition.index = index;
    definition.flags = 0;
    definition.arraySize = arraySize;
    definition.offset = offset;
    definition.link = 0xFFFF;
    // The creator counts as the first user, so it needs no acquireParameter call of its own.
    chunk[id % kChunkSize].useCount.store(1, std::memory_order_relaxed);
    byName_.emplace(name, static_cast<uint16_t>(id));
    // Must come after the chunk pointer and the definition are written: a reader whose acquire
    // load sees the new count is then sure to see both.
    count_.store(id + 1, std::memory_order_release);
    return kCreatedBit | id;
}

uint16_t CGlobalMaterialParameterManager::getId(const char* name) const {
    if (name == nullptr) {
        return 0xFFFF;
    }
    GlobalsGuard guard(lock_);
    auto found = byName_.find(name);
    return found == byName_.end() ? 0xFFFF : found->second;
}

uint32_t CGlobalMaterialParameterManager::getParameterCount() const {
    return count_.load(std::memory_order_acquire);
}

// Takes no lock and relies on the release store of the count in addParameter. The "none" id 0xFFFF
// always yields null, because the count cannot exceed it.
const SShaderParameterDef* CGlobalMaterialParameterManager::getParameterDefinitionPtr(
    uint16_t id) const {
    if (id >= count_.load(std::memory_order_acquire)) {
        return nullptr;
    }
    const SEntry* chunk = chunks_[id / kChunkSize].load(std::memory_order_acquire);
    return chunk != nullptr ? &chunk[id % kChunkSize].definition : nullptr;
}

// Never fails: an unknown id gives the shared invalid definition, so callers can test isValid
// instead of checking for null.
const SShaderParameterDef& CGlobalMaterialParameterManager::getDefinition(uint16_t id) const {
    const SShaderParameterDef* definition = getParameterDefinitionPtr(id);
    return definition != nullptr ? *definition : getInvalidShaderParameterDef();
}

void CGlobalMaterialParameterManager::acquireParameter(uint16_t id) {
    SEntry* entry = nullptr;
    {
        GlobalsGuard guard(lock_);
        if (id < count_.load(std::memory_order_relaxed)) {
            entry = &chunks_[id / kChunkSize].load(std::memory_order_relaxed)[id % kChunkSize];
        }
    }
    if (entry != nullptr) {
        // Done after the lock is released, which works because the entry does not move and its
        // counter is atomic.
        entry->useCount.fetch_add(1, std::memory_order_relaxed);
    }
}

void CGlobalMaterialParameterManager::releaseParameter(uint16_t id) {
    SEntry* entry = nullptr;
    {
        GlobalsGuard guard(lock_);
        if (id < count_.load(std::memory_order_relaxed)) {
            entry = &chunks_[id / kChunkSize].load(std::memory_order_relaxed)[id % kChunkSize];
        }
    }
    if (entry == nullptr) {
        return;
    }
    // An unbalanced release stops at zero instead of wrapping.
    uint32_t count = entry->useCount.load(std::memory_order_relaxed);
    // A failed exchange reloads count, so zero is tested again before each try. If two releases
    // meet a count of 1, one takes it to 0 and the other then sees 0 and stops. Reaching zero
    // frees nothing here.
    while (count != 0 &&
           !entry->useCount.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
    }
}

// Zero is returned both for an unknown id and for a parameter that has been fully released.
uint32_t CGlobalMaterialParameterManager::getUseCount(uint16_t id) const {
    if (id >= count_.load(std::memory_order_acquire)) {
        return 0;
    }
    return chunks_[id / kChunkSize].load(std::memory_order_acquire)[id % kChunkSize].useCount.load(
        std::memory_order_relaxed);
}

// Writes one element of an array parameter. The size must match the value type exactly; a wrong
// size, a null value, an unknown id or an index past the array returns false and leaves the value
// unchanged.
bool CGlobalMaterialParameterManager::setParameter(uint16_t id, uint32_t index, const void* value,
                                                   uint32_t size) {
    const SShaderParameterDef& definition = getParameterDef(id);
    if (!definition.isValid() || value == nullptr || index >= definition.arraySize ||
        size != getShaderParameterValueTypeSize(definition.valueType)) {
        return false;
    }
    // Depends on the enum's order: types up to ESPVT_UBYTE4 are stored as plain bytes and copied
    // directly, while later ones go through the typed overload. A new type that needs special
    // storage has to come after ESPVT_UBYTE4.
    if (definition.valueType <= ESPVT_UBYTE4) {
        std::memcpy(const_cast<uint8_t*>(getParameterElement(id, index)), value, size);
        return true;
    }
    return setParameter(id, index, static_cast<E_SHADER_PARAMETER_VALUE_TYPE>(definition.valueType),
                        value);
}

bool CGlobalMaterialParameterManager::getParameter(uint16_t id, uint32_t index, void* value,
                                                   uint32_t size) const {
    const SShaderParameterDef& definition = getParameterDef(id);
    // The bounds check for this method: a null element means there is nothing to read, and false
    // is returned.
    const uint8_t* element = getParameterElement(id, index);
    if (element == nullptr || value == nullptr ||
        size != getShaderParameterValueTypeSize(definition.valueType)) {
        return false;
    }
    // Matrices are not copied raw: the stored element is first turned into a full matrix, and the
    // caller gets its sixteen floats.
    if (definition.valueType == ESPVT_FLOAT4X4) {
        const core::CMatrix4<float> m = detail::readMatrixElement(element);
        std::memcpy(value, m.pointer(), size);
        return true;
    }
    // For sampler and light types these bytes are the pointer itself, and no reference is taken
    // for the caller here.
    std::memcpy(value, element, size);
    return true;
}

const uint8_t* CGlobalMaterialParameterManager::getValues(uint16_t id) const {
    return getParameterElement(id, 0);
}

void CGlobalMaterialParameterManager::serializeAttributes(
    io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    if (out == nullptr) {
        return;
    }
    // With this flag the parameter groups are written straight into the caller's current group,
    // without the "Definitions" and "Content" wrappers.
    if (options != nullptr && (options->Flags & 2u) != 0) {
        serializeContent(out);
        return;
    }
    // Read once, so the written ParameterCount matches the number of Param_ groups even if another
    // thread adds a parameter meanwhile.
    const uint32_t count = getParameterCount();
    out->beginGroup("Definitions");
    out->addInt("ParameterCount", static_cast<int32_t>(count), false);
    char group[32];
    for (uint32_t id = 0; id < count; ++id) {
        const SShaderParameterDef& definition = getDefinition(static_cast<uint16_t>(id));
        std::snprintf(group, sizeof group, "Param_%u", id);
        out->beginGroup(group);
        out->addString("Name", definition.name.c_str(), false);
        out->addEnum("Type", enumIndex(definition.type, ESPT_COUNT), ShaderParameterTypeNames,
                     false);
        // The key here is "ValueType", while serializeContent writes "Value Type"; a reader of
        // both parts has to use each spelling in its place.
        out->addEnum("ValueType", enumIndex(definition.valueType, ESPVT_COUNT),
                     ShaderParameterValueTypeNames, false);
        out->addInt("ArraySize", definition.arraySize, false);
        out->endGroup();
    }
    out->endGroup();
    out->beginGroup("Content");
    serializeContent(out);
    out->endGroup();
}

// Writes one group for each parameter, named after it, with its id, type and values. A single
// value is labelled "value"; an array of three gives "[0]", "[1]" and "[2]".
void CGlobalMaterialParameterManager::serializeContent(io::IAttributes* out) const {
    const uint32_t count = getParameterCount();
    // Large enough for any 32-bit index: "[4294967295]" takes 13 bytes with its terminator.
    char name[16];
    for (uint32_t id = 0; id < count; ++id) {
        const auto pid = static_cast<uint16_t>(id);
        const SShaderParameterDef& definition = getDefinition(pid);
        out->beginGroup(definition.name.c_str());
        out->addInt("Id", static_cast<int32_t>(id), true);
        out->addEnum("Type", enumIndex(definition.type, ESPT_COUNT), ShaderParameterTypeNames,
                     true);
        out->addEnum("Value Type", enumIndex(definition.valueType, ESPVT_COUNT),
                     ShaderParameterValueTypeNames, true);
        out->addInt("Array Size", definition.arraySize, true);
        for (uint32_t i = 0; i < definition.arraySize; ++i) {
            const char* label = "value";
            if (definition.arraySize != 1) {
                std::snprintf(name, sizeof name, "[%u]", i);
                label = name;
            }
            const uint8_t* element = getParameterElement(pid, i);
            if (element == nullptr) {
                // Leaves the element loop, not the method, so endGroup below still closes the
                // group.
                break;
            }
            // Values are packed without padding and may be unaligned for their type, so the cases
            // copy them out with memcpy or a read helper instead of casting the pointer.
            switch (definition.valueType) {
                case ESPVT_INT: {
                    int32_t v;
                    std::memcpy(&v, element, sizeof v);
                    out->addInt(label, v, true);
                    break;
                }
                case ESPVT_INT2: {
                    core::vector2d<int32_t> v;
                    std::memcpy(static_cast<void*>(&v), element, sizeof v);
                    out->addVector2di(label, v, true);
                    break;
                }
                case ESPVT_INT3: {
                    core::vector3d<int32_t> v;
                    std::memcpy(static_cast<void*>(&v), element, sizeof v);
                    out->addVector3di(label, v, true);
                    break;
                }
                case ESPVT_INT4: {
                    core::vector4d<int32_t> v;
                    std::memcpy(static_cast<void*>(&v), element, sizeof v);
                    out->addVector4di(label, v, true);
                    break;
                }
                case ESPVT_FLOAT: {
                    float v;
                    std::memcpy(&v, element, sizeof v);
                    out->addFloat(label, v, true);
                    break;
                }
                case ESPVT_FLOAT2: {
                    core::vector2d<float> v;
                    std::memcpy(static_cast<void*>(&v), element, sizeof v);
                    out->addVector2d(label, v, true);
                    break;
                }
                case ESPVT_FLOAT3: {
                    core::vector3d<float> v;
                    std::memcpy(static_cast<void*>(&v), element, sizeof v);
                    out->addVector3d(label, v, true);
                    break;
                }
                case ESPVT_FLOAT4: {
                    core::vector4d<float> v;
                    std::memcpy(static_cast<void*>(&v), element, sizeof v);
                    out->addVector4d(label, v, true);
                    break;
                }
                case ESPVT_FLOAT2X2: {
                    core::CMatrix2<float> v;
                    // Four floats here and nine, or 36 bytes, in the 3x3 case below.
                    std::memcpy(v.pointer(), element, 16);
                    out->addMatrix2(label, v, true);
                    break;
                }
                case ESPVT_FLOAT3X3: {
                    core::CMatrix3<float> v;
                    std::memcpy(v.pointer(), element, 36);
                    out->addMatrix3(label, v, true);
                    break;
                }
                case ESPVT_FLOAT4X4:
                    out->addMatrix(label, detail::readMatrixElement(element), true);
                    break;
                case ESPVT_SAMPLER1D:
                case ESPVT_SAMPLER2D:
                case ESPVT_SAMPLER3D:
                case ESPVT_SAMPLERCUBE:
                case ESPVT_SAMPLERRECT:
                    // The element holds a texture pointer, which is wrapped in a TexturePtr for
                    // the call; the light case below works the same way.
                    out->addTexture(
                        label, io::TexturePtr(detail::readPointerElement<ITexture>(element)), true);
                    break;
                case ESPVT_COLOR: {
                    SColor v;
                    std::memcpy(&v.color, element, sizeof v.color);
                    out->addColor(label, v, true);
                    break;
                }
                case ESPVT_COLORF: {
                    SColorf v;
                    std::memcpy(static_cast<void*>(&v), element, sizeof v);
                    out->addColorf(label, v, true);
                    break;
                }
                case ESPVT_LIGHT:
                    out->addLight(label, io::LightPtr(detail::readPointerElement<CLight>(element)),
                                  true);
                    break;
                default:
                    // The ubyte types have no attribute of their own.
                    break;
            }
        }
        out->endGroup();
    }
}

}  // namespace vertix::video
