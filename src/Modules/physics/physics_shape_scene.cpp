#include "physics_shape.h"

std::unique_ptr<CPhysicsShape> CPhysicsShape::FromSceneNode(vertix::scene::ISceneNode*,
                                                            const vertix::core::matrix4&,
                                                            const vertix::core::vector3df&, bool,
                                                            const IPhysicsMaterialTable*) {
    return nullptr;
}
