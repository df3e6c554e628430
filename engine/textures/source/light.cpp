/*
 * Creates and copies lights and decides where a light's transformation matrix lives. With no slot
 * the light allocates and frees its own matrix; with a slot it publishes the address of its matrix
 * pointer, and the slot's holder supplies the matrix.
 */
#include "vertix/video/light.h"

#include <cmath>
#include <limits>

namespace vertix::video {

// The closing nullptr ends the list for code that walks it without a count.
const char* const CLight::kTypeNames[] = {"Point", "Spot", "Directional", "Ambient", nullptr};

Ref<CLight> CLight::create(MatrixSlot slot) {
    return Ref<CLight>(new CLight(slot));
}

Ref<CLight> CLight::clone(MatrixSlot slot) const {
    return Ref<CLight>(new CLight(*this, slot));
}

// The default range reaches as far as a float allows while its square, summed
// over three axes with room to spare, stays finite.
CLight::CLight(MatrixSlot slot) : radius(std::sqrt(std::numeric_limits<float>::max() / 12.0f)) {
    initTransformation(slot);
}

// The copy starts with a fresh reference count and does not take over the other light's matrix;
// initTransformation sets one up for it.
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
        delete transformation_;
    }
}

void CLight::initTransformation(MatrixSlot slot) {
    // The pointer stays null until the slot's holder fills it, so the matrix must not be read
    // before then.
    if (slot != nullptr) {
        borrowed_ = true;
        transformation_ = nullptr;
        *slot = &transformation_;
        return;
    }
    borrowed_ = false;
    transformation_ = new core::CMatrix4<float>();
}

}  // namespace vertix::video
