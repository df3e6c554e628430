// Typed, named, array-capable shader parameters: a table of definitions over
// one block of value bytes, addressed by a 16-bit parameter id and an element
// index. Materials, a renderer's default values and the driver's global
// parameters all store their values this way; global parameters are addressed
// from a pass with bit 15 of the id set.
//
// Plain values live inline in the value bytes. A 4x4 matrix element holds a
// pointer to a 64-byte block of the shared matrix pool (null reads as the
// identity); texture and light elements hold counted references. Owners drop
// every parameter before they free their bytes, so that no reference or
// block outlives them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "vertix/core/matrix3.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/vector2d.h"
#include "vertix/core/vector3d.h"
#include "vertix/core/vector4d.h"
#include "vertix/logger.h"
#include "vertix/video/color.h"
#include "vertix/video/light.h"
#include "vertix/video/shader_types.h"
#include "vertix/video/texture.h"

namespace vertix::video {

class CMaterialRenderer;

inline constexpr uint16_t kInvalidParameterId = 0xFFFF;
inline constexpr uint16_t kGlobalParameterBit = 0x8000;

// One parameter: its name, where element 0 lies in the owner's value bytes,
// what it means (E_SHADER_PARAMETER_TYPE) and how it is stored
// (E_SHADER_PARAMETER_VALUE_TYPE).
struct SShaderParameterDef {
    std::string name;
    uint64_t offset = 0;
    uint8_t type = ESPT_UNKNOWN;
    uint8_t valueType = ESPVT_UNKNOWN;
    // The semantic index (the dynamic-light number of a global light); 255
    // when there is none.
    uint8_t index = 0;
    // Bit 0: the batching comparison and copy leave this parameter alone.
    uint8_t flags = 0;
    uint16_t arraySize = 0;
    // A reference copied from the bound shader parameter, 0xFFFF when none.
    uint16_t link = 0xFFFF;

    bool isValid() const { return !name.empty(); }
};

// What an id that names nothing reaches: no name, every other field all ones
// (flags 0).
const SShaderParameterDef& getInvalidShaderParameterDef();

// Bytes one element of a value type takes in the value bytes: plain values
// by their size; float4x4 (its pooled block), the samplers and light by the
// size of the pointer they hold. 0 for an unknown value type.
inline constexpr uint32_t getShaderParameterElementSize(uint32_t valueType) {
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
        case ESPVT_COLOR:
            return 4;
        case ESPVT_COLORF:
            return 16;
        case ESPVT_FLOAT4X4:
        case ESPVT_SAMPLER1D:
        case ESPVT_SAMPLER2D:
        case ESPVT_SAMPLER3D:
        case ESPVT_SAMPLERCUBE:
        case ESPVT_SAMPLERRECT:
        case ESPVT_LIGHT:
            return sizeof(void*);
        default:
            return 0;
    }
}

// The sampler value type that fits a texture (15 plus its type code), 255
// for a texture type that fits no sampler.
inline uint8_t getSamplerValueTypeOf(const ITexture& texture) {
    const uint32_t code = texture.getType() & 7u;
    return code <= 4 ? static_cast<uint8_t>(ESPVT_SAMPLER1D + code) : uint8_t(ESPVT_UNKNOWN);
}

// Whether a value of type `source` may be written, converted, into a
// parameter of type `destination`: every type into itself, and float4, color
// and colorf into one another.
inline constexpr bool canConvertParameterValue(uint32_t destination, uint32_t source) {
    constexpr uint32_t colours = (1u << ESPVT_FLOAT4) | (1u << ESPVT_COLOR) | (1u << ESPVT_COLORF);
    if (destination >= ESPVT_COUNT || source >= ESPVT_COUNT) {
        return false;
    }
    const uint32_t accepted = ((colours >> destination) & 1u) != 0 ? colours : 1u << destination;
    return ((accepted >> source) & 1u) != 0;
}

// Converts one element between two plain value types the conversion masks
// allow; false (nothing written) for any other pair.
bool convertParameterValue(uint8_t destinationType, void* destination, uint8_t sourceType,
                           const void* source);

// The value type a C++ type is written and read as.
template <class T>
struct SParameterValueTypeOf;
template <>
struct SParameterValueTypeOf<int32_t> {
    static constexpr uint8_t value = ESPVT_INT;
};
template <>
struct SParameterValueTypeOf<core::vector2d<int32_t>> {
    static constexpr uint8_t value = ESPVT_INT2;
};
template <>
struct SParameterValueTypeOf<core::vector3d<int32_t>> {
    static constexpr uint8_t value = ESPVT_INT3;
};
template <>
struct SParameterValueTypeOf<core::vector4d<int32_t>> {
    static constexpr uint8_t value = ESPVT_INT4;
};
template <>
struct SParameterValueTypeOf<float> {
    static constexpr uint8_t value = ESPVT_FLOAT;
};
template <>
struct SParameterValueTypeOf<core::vector2d<float>> {
    static constexpr uint8_t value = ESPVT_FLOAT2;
};
template <>
struct SParameterValueTypeOf<core::vector3d<float>> {
    static constexpr uint8_t value = ESPVT_FLOAT3;
};
template <>
struct SParameterValueTypeOf<core::vector4d<float>> {
    static constexpr uint8_t value = ESPVT_FLOAT4;
};
template <>
struct SParameterValueTypeOf<core::CMatrix3<float>> {
    static constexpr uint8_t value = ESPVT_FLOAT3X3;
};
template <>
struct SParameterValueTypeOf<core::CMatrix4<float>> {
    static constexpr uint8_t value = ESPVT_FLOAT4X4;
};
template <>
struct SParameterValueTypeOf<SColor> {
    static constexpr uint8_t value = ESPVT_COLOR;
};
template <>
struct SParameterValueTypeOf<SColorf> {
    static constexpr uint8_t value = ESPVT_COLORF;
};
template <>
struct SParameterValueTypeOf<boost::intrusive_ptr<CLight>> {
    static constexpr uint8_t value = ESPVT_LIGHT;
};

namespace detail {

// A 4x4 matrix element as stored: its pooled block, or the identity.
inline core::CMatrix4<float> readMatrixElement(const uint8_t* element) {
    const core::CMatrix4<float>* block = nullptr;
    std::memcpy(&block, element, sizeof block);
    return block != nullptr ? *block : core::CMatrix4<float>();
}

template <class T>
inline T* readPointerElement(const uint8_t* element) {
    T* pointer = nullptr;
    std::memcpy(&pointer, element, sizeof pointer);
    return pointer;
}

template <class T>
inline void writePointerElement(uint8_t* element, T* pointer) {
    std::memcpy(element, &pointer, sizeof pointer);
}

// Replaces a counted reference: the new one is taken before the old one is
// released, so that writing the reference an element already holds is safe.
template <class T>
inline void replaceReferenceElement(uint8_t* element, T* value) {
    T* old = readPointerElement<T>(element);
    if (value != nullptr) {
        intrusive_ptr_add_ref(value);
    }
    writePointerElement(element, value);
    if (old != nullptr) {
        intrusive_ptr_release(old);
    }
}

// Reads of shader parameters through a virtual interface, for code that
// sees materials and global parameters alike (the stream batcher). Each read
// answers false, leaving `out` alone, when the id names no parameter, the
// index is past its elements or its value type cannot be read as the asked
// one.
class IMaterialParameterReader {
public:
    virtual ~IMaterialParameterReader() = default;

    virtual bool getParameter(uint16_t id, uint32_t index, core::vector2d<float>& out) const = 0;
    virtual bool getParameter(uint16_t id, uint32_t index, core::vector3d<float>& out) const = 0;
    virtual bool getParameter(uint16_t id, uint32_t index, core::vector4d<float>& out) const = 0;
    virtual bool getParameter(uint16_t id, uint32_t index, core::CMatrix3<float>& out) const = 0;
    virtual bool getParameter(uint16_t id, uint32_t index, core::CMatrix4<float>& out) const = 0;
    virtual bool getParameter(uint16_t id, uint32_t index,
                              boost::intrusive_ptr<ITexture>& out) const = 0;
    virtual bool getParameter(uint16_t id, uint32_t index, SColor& out) const = 0;

    // The renderer whose techniques shade these parameters; null where
    // there is none (the global parameters).
    virtual const CMaterialRenderer* getMaterialRenderer() const = 0;
};

// The rules for reading and writing parameters, shared by every owner of
// parameter values. `Owner` derives from this class and supplies:
//   const SShaderParameterDef* getParameterDefinitionPtr(uint16_t id) const;
//       null when the id names no parameter
//   uint32_t getParameterCount() const;   ids run from 0 to count - 1
//   uint8_t* getParameterValueBytes();  const uint8_t* ... const;
//   uint64_t getParameterValueByteCount() const;
//   void onParameterValuesChanged();      a material invalidates its hashes
// A definition whose elements do not lie inside the value bytes is treated
// as no parameter, so that a bad description never reaches outside them.
template <class Owner, class Base>
class IMaterialParameters : public Base {
public:
    using Base::Base;

    // The definition of `id`, the invalid definition when none.
    const SShaderParameterDef& getParameterDef(uint16_t id) const {
        const SShaderParameterDef* def = usable(id);
        return def != nullptr ? *def : getInvalidShaderParameterDef();
    }

    // The bytes of element `index`, null when the id or index names none.
    const uint8_t* getParameterElement(uint16_t id, uint32_t index) const {
        const SShaderParameterDef* def = usable(id);
        return def != nullptr && index < def->arraySize ? elementOf(*def, index) : nullptr;
    }

    // Typed writes: the parameter's value type must be T's exactly. A null
    // texture goes into any sampler, another texture only into the sampler
    // that fits it.
    template <class T>
    bool setParameter(uint16_t id, uint32_t index, const T& value) {
        if constexpr (std::is_same_v<T, boost::intrusive_ptr<ITexture>>) {
            return setTexture(id, index, value.get());
        } else if constexpr (std::is_convertible_v<T, const ITexture*> && std::is_pointer_v<T>) {
            return setTexture(id, index,
                              const_cast<ITexture*>(static_cast<const ITexture*>(value)));
        } else if constexpr (std::is_same_v<T, boost::intrusive_ptr<CLight>>) {
            uint8_t* element = typedElement(id, index, ESPVT_LIGHT);
            if (element == nullptr) {
                return false;
            }
            if (readPointerElement<CLight>(element) != value.get()) {
                owner().onParameterValuesChanged();
            }
            replaceReferenceElement(element, value.get());
            return true;
        } else if constexpr (std::is_same_v<T, core::CMatrix4<float>>) {
            uint8_t* element = typedElement(id, index, ESPVT_FLOAT4X4);
            if (element == nullptr) {
                return false;
            }
            // Matrices are not compared: a write always counts as a change.
            owner().onParameterValuesChanged();
            writeMatrix(element, value);
            return true;
        } else {
            constexpr uint8_t valueType = SParameterValueTypeOf<T>::value;
            static_assert(sizeof(T) == getShaderParameterElementSize(valueType));
            uint8_t* element = typedElement(id, index, valueType);
            if (element == nullptr) {
                return false;
            }
            T old;
            std::memcpy(static_cast<void*>(&old), element, sizeof old);
            if (!sameValue(old, value)) {
                owner().onParameterValuesChanged();
            }
            std::memcpy(element, static_cast<const void*>(&value), sizeof value);
            return true;
        }
    }

    // Typed reads. A 4x4 matrix element without a block reads as the
    // identity; the texture reads accept any sampler parameter, the raw
    // pointer read takes no reference.
    template <class T>
    bool getParameter(uint16_t id, uint32_t index, T& out) const {
        if constexpr (std::is_same_v<T, boost::intrusive_ptr<ITexture>> ||
                      std::is_same_v<T, ITexture*>) {
            const SShaderParameterDef* def = usable(id);
            if (def == nullptr || !isSamplerValueType(def->valueType) || index >= def->arraySize) {
                return false;
            }
            out = T(readPointerElement<ITexture>(elementOf(*def, index)));
            return true;
        } else if constexpr (std::is_same_v<T, boost::intrusive_ptr<CLight>>) {
            const uint8_t* element = typedElement(id, index, ESPVT_LIGHT);
            if (element == nullptr) {
                return false;
            }
            out = T(readPointerElement<CLight>(element));
            return true;
        } else if constexpr (std::is_same_v<T, core::CMatrix4<float>>) {
            const uint8_t* element = typedElement(id, index, ESPVT_FLOAT4X4);
            if (element == nullptr) {
                return false;
            }
            out = readMatrixElement(element);
            return true;
        } else {
            const uint8_t* element = typedElement(id, index, SParameterValueTypeOf<T>::value);
            if (element == nullptr) {
                return false;
            }
            std::memcpy(static_cast<void*>(&out), element, sizeof out);
            return true;
        }
    }

    // Writes `count` matrices into elements start to start + count - 1 of a
    // 4x4 matrix parameter, reading one every `stride` bytes (0: 64). A run
    // that does not fit the parameter's elements writes nothing.
    bool setParameter(uint16_t id, const core::CMatrix4<float>* values, uint32_t start,
                      uint32_t count, uint32_t stride) {
        const SShaderParameterDef* def = usable(id);
        if (def == nullptr || def->valueType != ESPVT_FLOAT4X4 || !fits(*def, start, count) ||
            (values == nullptr && count != 0)) {
            return false;
        }
        owner().onParameterValuesChanged();
        const uint32_t step = stride == 0 ? sizeof(core::CMatrix4<float>) : stride;
        const auto* source = reinterpret_cast<const uint8_t*>(values);
        for (uint32_t i = 0; i < count; ++i) {
            core::CMatrix4<float> m;
            std::memcpy(static_cast<void*>(&m), source + static_cast<size_t>(i) * step, sizeof m);
            writeMatrix(elementOf(*def, start + i), m);
        }
        return true;
    }

    // A raw write of one element in its stored form: `value` points at the
    // value (a 4x4 matrix at 16 floats; a texture or light at a pointer to
    // it, on which a reference is taken). The value type must be the
    // parameter's (for samplers the texture rule decides); the ubyte types
    // are refused.
    bool setParameter(uint16_t id, uint32_t index, E_SHADER_PARAMETER_VALUE_TYPE valueType,
                      const void* value) {
        if (value == nullptr || valueType <= ESPVT_UBYTE4 || valueType >= ESPVT_COUNT) {
            return false;
        }
        if (isSamplerValueType(valueType)) {
            ITexture* texture = nullptr;
            std::memcpy(&texture, value, sizeof texture);
            const SShaderParameterDef* def = usable(id);
            if (def == nullptr || !isSamplerValueType(def->valueType)) {
                return false;
            }
            return setTexture(id, index, texture);
        }
        if (valueType == ESPVT_LIGHT) {
            CLight* light = nullptr;
            std::memcpy(&light, value, sizeof light);
            return setParameter(id, index, boost::intrusive_ptr<CLight>(light));
        }
        if (valueType == ESPVT_FLOAT4X4) {
            core::CMatrix4<float> m;
            std::memcpy(static_cast<void*>(&m), value, sizeof m);
            return setParameter(id, index, m);
        }
        uint8_t* element = typedElement(id, index, valueType);
        if (element == nullptr) {
            return false;
        }
        const uint32_t size = getShaderParameterElementSize(valueType);
        if (std::memcmp(element, value, size) != 0) {
            owner().onParameterValuesChanged();
        }
        std::memmove(element, value, size);
        return true;
    }

    // Converting write of one element: the parameter's value type must
    // accept T's (float4, color and colorf convert into one another).
    template <class T>
    bool setParameterCvt(uint16_t id, uint32_t index, const T& value) {
        if constexpr (std::is_same_v<T, boost::intrusive_ptr<ITexture>>) {
            return setTexture(id, index, value.get());
        } else {
            constexpr uint8_t sourceType = SParameterValueTypeOf<T>::value;
            static_assert(sourceType <= ESPVT_FLOAT3X3 || sourceType == ESPVT_COLOR ||
                              sourceType == ESPVT_COLORF,
                          "converting writes take plain values");
            const SShaderParameterDef* def = usable(id);
            if (def == nullptr || !canConvertParameterValue(def->valueType, sourceType) ||
                index >= def->arraySize) {
                return false;
            }
            uint8_t* element = elementOf(*def, index);
            uint8_t converted[36];
            if (!convertParameterValue(def->valueType, converted, sourceType, &value)) {
                return false;
            }
            if (!sameStored(def->valueType, element, converted)) {
                owner().onParameterValuesChanged();
            }
            std::memcpy(element, converted, getShaderParameterElementSize(def->valueType));
            return true;
        }
    }

    // Converting write of a run of `count` source elements, one every
    // `stride` bytes, into elements start to start + count - 1. A run that
    // does not fit the parameter's elements writes nothing.
    bool setParameterCvt(uint16_t id, E_SHADER_PARAMETER_VALUE_TYPE sourceType, const void* values,
                         uint32_t start, uint32_t count, uint32_t stride) {
        if (sourceType <= ESPVT_UBYTE4 || sourceType >= ESPVT_COUNT) {
            return false;
        }
        if (sourceType == ESPVT_FLOAT4X4) {
            return setParameter(id, static_cast<const core::CMatrix4<float>*>(values), start, count,
                                stride);
        }
        if (isSamplerValueType(sourceType)) {
            return setTextureRun(id, static_cast<const uint8_t*>(values), start, count, stride);
        }
        if (sourceType == ESPVT_LIGHT) {
            return setLightRun(id, static_cast<const uint8_t*>(values), start, count, stride);
        }
        return setPlainRun(id, sourceType, static_cast<const uint8_t*>(values), start, count,
                           stride);
    }

    // Typed forms of the run write.
    template <class T>
    bool setParameterCvt(uint16_t id, const T* values, uint32_t start, uint32_t count,
                         uint32_t stride) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(values);
        if constexpr (std::is_same_v<T, boost::intrusive_ptr<ITexture>>) {
            return setTextureRun(id, bytes, start, count, stride);
        } else if constexpr (std::is_same_v<T, boost::intrusive_ptr<CLight>>) {
            return setLightRun(id, bytes, start, count, stride);
        } else if constexpr (std::is_same_v<T, core::CMatrix4<float>>) {
            return setParameter(id, values, start, count, stride);
        } else {
            return setPlainRun(id, SParameterValueTypeOf<T>::value, bytes, start, count, stride);
        }
    }

    // Releases what the parameter's elements hold: texture and light
    // references are released, matrix blocks go back to the pool, and the
    // elements become null. Plain values stay as they are.
    void dropParameter(uint16_t id) {
        const SShaderParameterDef* def = usable(id);
        if (def == nullptr) {
            return;
        }
        for (uint32_t i = 0; i < def->arraySize; ++i) {
            dropElement(def->valueType, elementOf(*def, i));
        }
    }
    void dropAllParameters() {
        const uint32_t count = owner().getParameterCount();
        for (uint32_t id = 0; id < count && id < kInvalidParameterId; ++id) {
            dropParameter(static_cast<uint16_t>(id));
        }
    }

    // After the value bytes were copied in from another owner: every
    // reference element takes a reference of its own and every matrix block
    // is replaced by a fresh copy, so that nothing is shared.
    void grabParameters() {
        const uint32_t count = owner().getParameterCount();
        for (uint32_t id = 0; id < count && id < kInvalidParameterId; ++id) {
            const SShaderParameterDef* def = usable(static_cast<uint16_t>(id));
            if (def == nullptr) {
                continue;
            }
            for (uint32_t i = 0; i < def->arraySize; ++i) {
                uint8_t* element = elementOf(*def, i);
                if (isSamplerValueType(def->valueType)) {
                    if (ITexture* texture = readPointerElement<ITexture>(element)) {
                        intrusive_ptr_add_ref(texture);
                    }
                } else if (def->valueType == ESPVT_LIGHT) {
                    if (CLight* light = readPointerElement<CLight>(element)) {
                        intrusive_ptr_add_ref(light);
                    }
                } else if (def->valueType == ESPVT_FLOAT4X4) {
                    if (const core::CMatrix4<float>* shared =
                            readPointerElement<core::CMatrix4<float>>(element)) {
                        core::CMatrix4<float>* own =
                            new (allocateMatrixBlock()) core::CMatrix4<float>(*shared);
                        writePointerElement(element, own);
                    }
                }
            }
        }
    }

    // Resets element 0 of every parameter of a known value type to its
    // neutral value: zeros, ones for float4 and colorf, identities, opaque
    // white for color, and no texture, light or matrix block. ubyte2 to
    // ubyte4 are left as they are.
    void initParametersToIdentity() {
        const uint32_t count = owner().getParameterCount();
        for (uint32_t id = 0; id < count && id < kInvalidParameterId; ++id) {
            const SShaderParameterDef* def = usable(static_cast<uint16_t>(id));
            if (def == nullptr || def->arraySize == 0) {
                continue;
            }
            uint8_t* element = elementOf(*def, 0);
            const uint8_t valueType = def->valueType;
            switch (valueType) {
                case ESPVT_UBYTE:
                    *element = 0;
                    break;
                case ESPVT_INT:
                case ESPVT_INT2:
                case ESPVT_INT3:
                case ESPVT_INT4:
                case ESPVT_FLOAT:
                case ESPVT_FLOAT2:
                case ESPVT_FLOAT3:
                    std::memset(element, 0, getShaderParameterElementSize(valueType));
                    break;
                case ESPVT_FLOAT4:
                case ESPVT_COLORF: {
                    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                    std::memcpy(element, ones, sizeof ones);
                    break;
                }
                case ESPVT_FLOAT2X2: {
                    const core::CMatrix2<float> identity;
                    std::memcpy(element, identity.pointer(), 16);
                    break;
                }
                case ESPVT_FLOAT3X3: {
                    const core::CMatrix3<float> identity;
                    std::memcpy(element, identity.pointer(), 36);
                    break;
                }
                case ESPVT_COLOR: {
                    const uint32_t white = 0xFFFFFFFFu;
                    std::memcpy(element, &white, sizeof white);
                    break;
                }
                default:
                    dropElement(valueType, element);
                    break;
            }
        }
    }

protected:
    const Owner& owner() const { return static_cast<const Owner&>(*this); }
    Owner& owner() { return static_cast<Owner&>(*this); }

    // The definition of `id` when it names a parameter whose elements lie
    // inside the value bytes, else null.
    const SShaderParameterDef* usable(uint16_t id) const {
        const SShaderParameterDef* def = owner().getParameterDefinitionPtr(id);
        if (def == nullptr || def->name.empty()) {
            return nullptr;
        }
        const uint32_t size = getShaderParameterElementSize(def->valueType);
        if (size == 0) {
            return nullptr;
        }
        const uint64_t bytes = owner().getParameterValueByteCount();
        if (def->offset > bytes ||
            static_cast<uint64_t>(size) * def->arraySize > bytes - def->offset) {
            return nullptr;
        }
        return def;
    }

private:
    const uint8_t* elementOf(const SShaderParameterDef& def, uint32_t index) const {
        return owner().getParameterValueBytes() + def.offset +
               static_cast<uint64_t>(index) * getShaderParameterElementSize(def.valueType);
    }
    uint8_t* elementOf(const SShaderParameterDef& def, uint32_t index) {
        return owner().getParameterValueBytes() + def.offset +
               static_cast<uint64_t>(index) * getShaderParameterElementSize(def.valueType);
    }
    static bool fits(const SShaderParameterDef& def, uint32_t start, uint32_t count) {
        return start <= def.arraySize && count <= def.arraySize - start;
    }

    const uint8_t* typedElement(uint16_t id, uint32_t index, uint8_t valueType) const {
        const SShaderParameterDef* def = usable(id);
        if (def == nullptr || def->valueType != valueType || index >= def->arraySize) {
            return nullptr;
        }
        return elementOf(*def, index);
    }
    uint8_t* typedElement(uint16_t id, uint32_t index, uint8_t valueType) {
        return const_cast<uint8_t*>(std::as_const(*this).typedElement(id, index, valueType));
    }

    template <class T>
    static bool sameValue(const T& a, const T& b) {
        if constexpr (std::is_same_v<T, SColorf>) {
            return std::fabs(a.r - b.r) <= 1e-6f && std::fabs(a.g - b.g) <= 1e-6f &&
                   std::fabs(a.b - b.b) <= 1e-6f && std::fabs(a.a - b.a) <= 1e-6f;
        } else if constexpr (std::is_same_v<T, SColor>) {
            return a.color == b.color;
        } else {
            return a == b;
        }
    }

    // Whether a converted value equals the stored one: colorf within 1e-6
    // per channel, float types exactly, the rest byte by byte.
    static bool sameStored(uint8_t valueType, const uint8_t* stored, const uint8_t* value) {
        if (valueType == ESPVT_COLORF ||
            (valueType >= ESPVT_FLOAT && valueType <= ESPVT_FLOAT3X3)) {
            const float tolerance = valueType == ESPVT_COLORF ? 1e-6f : 0.0f;
            const uint32_t n = getShaderParameterElementSize(valueType) / 4;
            for (uint32_t i = 0; i < n; ++i) {
                float a;
                float b;
                std::memcpy(&a, stored + 4 * i, 4);
                std::memcpy(&b, value + 4 * i, 4);
                if (!(std::fabs(a - b) <= tolerance)) {
                    return false;
                }
            }
            return true;
        }
        return std::memcmp(stored, value, getShaderParameterElementSize(valueType)) == 0;
    }

    static void writeMatrix(uint8_t* element, const core::CMatrix4<float>& value) {
        core::CMatrix4<float>* block = readPointerElement<core::CMatrix4<float>>(element);
        if (block == nullptr) {
            block = new (allocateMatrixBlock()) core::CMatrix4<float>(value);
            writePointerElement(element, block);
        } else {
            *block = value;
        }
    }

    static void dropElement(uint8_t valueType, uint8_t* element) {
        if (isSamplerValueType(valueType)) {
            replaceReferenceElement<ITexture>(element, nullptr);
        } else if (valueType == ESPVT_LIGHT) {
            replaceReferenceElement<CLight>(element, nullptr);
        } else if (valueType == ESPVT_FLOAT4X4) {
            core::CMatrix4<float>* block = readPointerElement<core::CMatrix4<float>>(element);
            writePointerElement<core::CMatrix4<float>>(element, nullptr);
            freeMatrixBlock(block);
        }
    }

    bool setTexture(uint16_t id, uint32_t index, ITexture* texture) {
        const SShaderParameterDef* def = usable(id);
        if (def == nullptr || !isSamplerValueType(def->valueType) || index >= def->arraySize) {
            return false;
        }
        if (texture != nullptr && getSamplerValueTypeOf(*texture) != def->valueType) {
            return false;
        }
        uint8_t* element = elementOf(*def, index);
        if (readPointerElement<ITexture>(element) != texture) {
            owner().onParameterValuesChanged();
        }
        replaceReferenceElement(element, texture);
        return true;
    }

    bool setPlainRun(uint16_t id, uint8_t sourceType, const uint8_t* values, uint32_t start,
                     uint32_t count, uint32_t stride) {
        const SShaderParameterDef* def = usable(id);
        if (def == nullptr || !canConvertParameterValue(def->valueType, sourceType) ||
            !fits(*def, start, count) || (values == nullptr && count != 0)) {
            return false;
        }
        owner().onParameterValuesChanged();
        if (count == 0) {
            return true;
        }
        const uint32_t sourceSize = getShaderParameterElementSize(sourceType);
        if ((stride == 0 || stride == sourceSize) && def->valueType == sourceType) {
            std::memmove(elementOf(*def, start), values, static_cast<size_t>(count) * sourceSize);
            return true;
        }
        if (stride == 0) {
            return true;
        }
        for (uint32_t i = 0; i < count; ++i) {
            convertParameterValue(def->valueType, elementOf(*def, start + i), sourceType,
                                  values + static_cast<size_t>(i) * stride);
        }
        return true;
    }

    bool setTextureRun(uint16_t id, const uint8_t* values, uint32_t start, uint32_t count,
                       uint32_t stride) {
        const SShaderParameterDef* def = usable(id);
        if (def == nullptr || !isSamplerValueType(def->valueType) || !fits(*def, start, count) ||
            (values == nullptr && count != 0 && stride != 0)) {
            return false;
        }
        owner().onParameterValuesChanged();
        if (stride == 0) {
            return true;
        }
        for (uint32_t i = 0; i < count; ++i) {
            ITexture* texture =
                readPointerElement<ITexture>(values + static_cast<size_t>(i) * stride);
            if (texture != nullptr && getSamplerValueTypeOf(*texture) != def->valueType) {
                logf(ELL_ERROR,
                     "Material Parameter Error: trying to set parameter %s of type %s from type "
                     "%s",
                     def->name.c_str(), getShaderParameterValueTypeName(def->valueType),
                     getShaderParameterValueTypeName(
                         static_cast<uint8_t>(ESPVT_SAMPLER1D + (texture->getType() & 7u))));
                continue;
            }
            replaceReferenceElement(elementOf(*def, start + i), texture);
        }
        return true;
    }

    bool setLightRun(uint16_t id, const uint8_t* values, uint32_t start, uint32_t count,
                     uint32_t stride) {
        const SShaderParameterDef* def = usable(id);
        if (def == nullptr || !canConvertParameterValue(def->valueType, ESPVT_LIGHT) ||
            !fits(*def, start, count) || (values == nullptr && count != 0 && stride != 0)) {
            return false;
        }
        owner().onParameterValuesChanged();
        if (stride == 0 || count == 0) {
            return true;
        }
        for (uint32_t i = 0; i < count; ++i) {
            replaceReferenceElement(
                elementOf(*def, start + i),
                readPointerElement<CLight>(values + static_cast<size_t>(i) * stride));
        }
        return true;
    }
};

// A base class with nothing in it, for owners that need none.
struct SEmptyParameterBase {};

}  // namespace detail
}  // namespace vertix::video
