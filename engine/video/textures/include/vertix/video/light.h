// A light as the renderer sees it: type, colours, intensity, attenuation,
// range and cone, shadow casting, and the transformation that places it.
// Counted like every engine object; `create` and `clone` answer a light that
// already holds one reference for the caller.
//
// The transformation is either the light's own matrix (the identity at
// construction) or one borrowed from its owner: a light built with a slot
// writes the address of its matrix pointer there, so that the owner (a light
// scene node) can point it at its own matrix. A borrowed matrix is never
// freed by the light.
#pragma once

#include <cstdint>

#include "vertix/core/matrix4.h"
#include "vertix/ref_counted.h"
#include "vertix/video/color.h"

namespace vertix::io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace vertix::io

namespace vertix::video {

namespace detail {

// The process-wide pool of 64-byte blocks that holds light matrices and the
// 4x4 matrix values of material parameters. One spin lock guards it, held
// only while a block is taken or returned; chunks grow 32, 64, 128 ... blocks
// and are given back only when the process ends. A block's contents are
// undefined when taken.
core::CMatrix4<float>* allocateMatrixBlock();
// A null block is ignored.
void freeMatrixBlock(core::CMatrix4<float>* block);
// Blocks taken and not returned, for leak checks in tests.
uint32_t getMatrixBlocksInUse();

}  // namespace detail

enum E_LIGHT_TYPE : uint16_t { ELT_POINT = 0, ELT_SPOT = 1, ELT_DIRECTIONAL = 2, ELT_AMBIENT = 3 };

class CLight : public IRefCounted {
public:
    // Receives the address of the light's matrix pointer.
    using MatrixSlot = core::CMatrix4<float>***;

    // Null-terminated names of the light types.
    static const char* const kTypeNames[];

    static Ref<CLight> create(MatrixSlot slot = nullptr);
    Ref<CLight> clone(MatrixSlot slot = nullptr) const;

    explicit CLight(MatrixSlot slot = nullptr);
    // Copies every setting but the matrix, which is handled as in the
    // constructor: the source's transformation is not copied.
    CLight(const CLight& other, MatrixSlot slot);
    CLight(const CLight&) = delete;
    CLight& operator=(const CLight&) = delete;

    // "Type", the colours, "Intensity", "Attenuation", "Radius", the cone
    // angles, "Falloff", "AspectRatio" and "CastShadows", in this order.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options = nullptr) const;
    // Reads the same names back; a missing attribute reads as its type's
    // default, an unknown type name leaves the type as it is.
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options = nullptr);

    // Null while a borrowed slot has not been pointed at a matrix.
    const core::CMatrix4<float>* getTransformation() const { return transformation_; }
    bool isBorrowed() const { return borrowed_; }
    // Gives a light that borrows its matrix an own pool block holding
    // `matrix` (its owner is going away while others still hold the light);
    // nothing for a light that owns its block.
    void adoptTransformation(const core::CMatrix4<float>& matrix);
    bool castsShadows() const { return (flags_ & 1u) != 0; }
    void setCastShadows(bool on) { flags_ = on ? (flags_ | 1u) : (flags_ & ~1u); }

    SColorf ambient{0.0f, 0.0f, 0.0f, 1.0f};
    SColorf diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    SColorf specular{1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float attenuation[3] = {1.0f, 0.0f, 0.0f};
    float radius;
    float innerCone = 0.0f;
    float outerCone = 45.0f;
    float falloff = 2.0f;
    float aspectRatio = 1.0f;
    uint16_t type = ELT_POINT;

protected:
    ~CLight() override;

private:
    void initTransformation(MatrixSlot slot);

    core::CMatrix4<float>* transformation_ = nullptr;
    bool borrowed_ = false;
    uint8_t flags_ = 1;
};

}  // namespace vertix::video
