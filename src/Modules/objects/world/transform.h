// Orientation from three Euler angles, the base of the cameras that turn a
// reference frame by yaw, pitch and roll (the player camera controller, the
// bosses' fight cameras, the cut-scene camera view). A transform may be listed
// by an owner; it leaves that list when it dies.
#pragma once

#include <vector>

#include "vertix/core/vector3d.h"

// A camera placement: position, then rotation in degrees (x pitch, y yaw,
// z roll).
struct CameraPlacement {
    vertix::core::vector3df position;
    vertix::core::vector3df rotation;
};

class CTransform {
public:
    using OwnerList = std::vector<CTransform*>;

    CTransform() = default;
    virtual ~CTransform();
    CTransform(const CTransform&) = delete;
    CTransform& operator=(const CTransform&) = delete;

    // Room for the subclasses; the base does nothing.
    virtual void SubclassHook1() {}
    virtual void SubclassHook2() {}
    virtual void SubclassHook3() {}

    // Turns the reference frame by the placement's yaw (about up), pitch
    // (about the yawed right axis) and roll (about the pitched forward axis)
    // and answers the three unit axes.
    virtual void ComputeAxes(const CameraPlacement& placement, vertix::core::vector3df& right,
                             vertix::core::vector3df& forward, vertix::core::vector3df& up);

    // The list the transform leaves on destruction (not owned; may be null).
    void SetOwner(OwnerList* owner) { mOwner = owner; }
    OwnerList* Owner() const { return mOwner; }

    const vertix::core::vector3df& UpAxis() const { return mUp; }
    const vertix::core::vector3df& ForwardAxis() const { return mForward; }

protected:
    vertix::core::vector3df mUp{0.0f, 0.0f, 1.0f};
    vertix::core::vector3df mForward{0.0f, 1.0f, 0.0f};
    OwnerList* mOwner = nullptr;
};

// vsnprintf into a caller's buffer of 256 bytes: the text is cut to 255
// characters and terminated; the answer is the length the whole text has.
int FormatToBuffer256(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
