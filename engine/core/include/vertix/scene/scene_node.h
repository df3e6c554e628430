// The base of every object in the scene graph, as far as the engine core
// reads it: the node's absolute (world) transformation and its answer to
// casts by run-time type id. The scene graph builds the rest of the node on
// this base.
#pragma once

#include "vertix/core/matrix4.h"
#include "vertix/core/type_registry.h"
#include "vertix/ref_counted.h"

namespace vertix::scene {

class ISceneNode : public core::IDynamicCastable, public virtual IRefCounted {
public:
    // The world transformation: row-major, applied to row vectors.
    virtual const core::CMatrix4<float>& getAbsoluteMatrix() const {
        return absoluteTransformation_;
    }

    // Answers the node itself for the id of "ISceneNode".
    void* cast(core::STypeId id) override {
        static const core::STypeId own = core::registerTypeName("ISceneNode");
        return id == own ? static_cast<void*>(this) : core::IDynamicCastable::cast(id);
    }

protected:
    ISceneNode() = default;
    ~ISceneNode() override = default;

    core::CMatrix4<float> absoluteTransformation_;
};

}  // namespace vertix::scene
