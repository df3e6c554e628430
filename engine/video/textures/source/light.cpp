/*
 * Creates, copies and stores lights, and hands out the matrix blocks that hold their
 * transformations. A light either owns a block from a process-wide pool or borrows its matrix: a
 * caller who passes a slot receives the address of the light's matrix pointer and has to fill it
 * in. adoptTransformation turns a borrowing light into an owning one, and the destructor returns a
 * block only if the light owns it. The attribute methods write and read the light's parameters
 * under matching names, without the matrix.
 */
#include "vertix/video/light.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include <boost/pool/pool.hpp>

#include "kqf/lock.h"
#include "vertix/io/attributes.h"

namespace vertix::video {

namespace detail {

namespace {

// The pool lives for the whole process: lights and parameter blocks may be
// released from static destructors, after a static pool would be gone.
struct SMatrixBlockPool {
    // Guards both blocks and inUse, since boost::pool does no locking of its own.
    kqf::SpinLock lock;
    // 64-byte blocks; the first chunk holds 32 and each later one twice as
    // many as the one before.
    boost::pool<boost::default_user_allocator_new_delete> blocks{sizeof(core::CMatrix4<float>), 32};
    uint32_t inUse = 0;
};

SMatrixBlockPool& matrixBlockPool() {
    static SMatrixBlockPool* pool = new SMatrixBlockPool;
    return *pool;
}

// Holds the lock for one scope. Copying is disabled because a copy would unlock a second time.
class MatrixPoolGuard {
public:
    explicit MatrixPoolGuard(kqf::SpinLock& lock) : lock_(lock) { lock_.Lock(); }
    ~MatrixPoolGuard() { lock_.Unlock(); }
    MatrixPoolGuard(const MatrixPoolGuard&) = delete;
    MatrixPoolGuard& operator=(const MatrixPoolGuard&) = delete;

private:
    kqf::SpinLock& lock_;
};

}  // namespace

// Returns raw storage and never null: callers construct the matrix in it with placement new, as
// initTransformation does.
core::CMatrix4<float>* allocateMatrixBlock() {
    static_assert(sizeof(core::CMatrix4<float>) == 64);
    SMatrixBlockPool& pool = matrixBlockPool();
    void* block = nullptr;
    {
        // The inner scope releases the lock before the null check below, and the counter rises
        // only for a block that was really handed out.
        MatrixPoolGuard guard(pool.lock);
        block = pool.blocks.malloc();
        if (block != nullptr) {
            ++pool.inUse;
        }
    }
    // Running out of memory here is as fatal as anywhere else in the engine.
    if (block == nullptr) {
        std::abort();
    }
    return static_cast<core::CMatrix4<float>*>(block);
}

// Null is ignored. Any other block must come from allocateMatrixBlock and be freed once, or the
// counter no longer matches the pool.
void freeMatrixBlock(core::CMatrix4<float>* block) {
    if (block == nullptr) {
        return;
    }
    SMatrixBlockPool& pool = matrixBlockPool();
    MatrixPoolGuard guard(pool.lock);
    pool.blocks.free(block);
    --pool.inUse;
}

uint32_t getMatrixBlocksInUse() {
    SMatrixBlockPool& pool = matrixBlockPool();
    MatrixPoolGuard guard(pool.lock);
    return pool.inUse;
}

}  // namespace detail

// The position of a name is the light's type value, 0 to 3, and null ends the list.
const char* const CLight::kTypeNames[] = {"Point", "Spot", "Directional", "Ambient", nullptr};

Ref<CLight> CLight::create(MatrixSlot slot) {
    return Ref<CLight>(new CLight(slot));
}

// Copies the parameters but not the matrix: the new light gets a fresh one or borrows through its
// own slot.
Ref<CLight> CLight::clone(MatrixSlot slot) const {
    return Ref<CLight>(new CLight(*this, slot));
}

// The default range reaches as far as a float allows while its square, summed
// over three axes with room to spare, stays finite.
CLight::CLight(MatrixSlot slot) : radius(std::sqrt(std::numeric_limits<float>::max() / 12.0f)) {
    initTransformation(slot);
}

CLight::CLight(const CLight& other, MatrixSlot slot)
    : IRefCounted(),
      ambient(other.ambient),
      diffuse(other.diffuse),
      specular(other.specular),
      intensity(other.intensity),
      attenuation{other.attenuation[0], other.attenuation[1], other.attenuation[2]},
      radius(other.radius),
      innerCone(other.innerCone),
      outerCone(other.outerCone),
      falloff(other.falloff),
      aspectRatio(other.aspectRatio),
      type(other.type),
      flags_(other.flags_) {
    initTransformation(slot);
}

CLight::~CLight() {
    if (!borrowed_) {
        detail::freeMatrixBlock(transformation_);
    }
}

void CLight::initTransformation(MatrixSlot slot) {
    if (slot != nullptr) {
        borrowed_ = true;
        // Null until the slot's holder stores a matrix address through it, so the transformation
        // must not be read before that. The slot refers to this member and is valid only as long
        // as the light lives.
        transformation_ = nullptr;
        *slot = &transformation_;
        return;
    }
    borrowed_ = false;
    transformation_ = new (detail::allocateMatrixBlock()) core::CMatrix4<float>();
}

void CLight::adoptTransformation(const core::CMatrix4<float>& matrix) {
    // A light that already owns its matrix keeps it, and the argument is not used.
    if (!borrowed_) {
        return;
    }
    transformation_ = new (detail::allocateMatrixBlock()) core::CMatrix4<float>(matrix);
    borrowed_ = false;
}

void CLight::serializeAttributes(io::IAttributes* out,
                                 io::SAttributeReadWriteOptions* /*options*/) const {
    if (out == nullptr) {
        return;
    }
    // A type beyond the four names is stored as -1.
    const int32_t typeIndex = type < 4 ? static_cast<int32_t>(type) : -1;
    out->addEnum("Type", typeIndex, kTypeNames, false);
    out->addColorf("AmbientColor", ambient, false);
    out->addColorf("DiffuseColor", diffuse, false);
    out->addColorf("SpecularColor", specular, false);
    out->addFloat("Intensity", intensity, false);
    out->addVector3d("Attenuation",
                     core::vector3d<float>(attenuation[0], attenuation[1], attenuation[2]), false);
    out->addFloat("Radius", radius, false);
    out->addFloat("InnerConeAngle", innerCone, false);
    out->addFloat("OuterConeAngle", outerCone, false);
    out->addFloat("Falloff", falloff, false);
    out->addFloat("AspectRatio", aspectRatio, false);
    out->addBool("CastShadows", castsShadows(), false);
}

void CLight::deserializeAttributes(io::IAttributes* in,
                                   io::SAttributeReadWriteOptions* /*options*/) {
    if (in == nullptr) {
        return;
    }
    const int32_t typeIndex = in->getEnumIndex("Type", kTypeNames);
    // An index outside 0 to 3 leaves the current type in place, whereas the values below are
    // overwritten without a check.
    if (typeIndex >= 0 && typeIndex < 4) {
        type = static_cast<uint16_t>(typeIndex);
    }
    ambient = in->getColorf("AmbientColor");
    diffuse = in->getColorf("DiffuseColor");
    specular = in->getColorf("SpecularColor");
    intensity = in->getFloat("Intensity");
    const core::vector3d<float> a = in->getVector3d("Attenuation");
    attenuation[0] = a.x;
    attenuation[1] = a.y;
    attenuation[2] = a.z;
    radius = in->getFloat("Radius");
    innerCone = in->getFloat("InnerConeAngle");
    outerCone = in->getFloat("OuterConeAngle");
    falloff = in->getFloat("Falloff");
    aspectRatio = in->getFloat("AspectRatio");
    setCastShadows(in->getBool("CastShadows"));
}

}  // namespace vertix::video
