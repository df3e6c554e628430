// How the scene database's factory builds animators. The collada library
// cannot name the animators (they live here, above it), so the device
// installs these creators into CColladaFactory at start-up, next to the
// animation-set creator.
#pragma once

#include <cstdint>

#include "vertix/collada/collada_database.h"
#include "vertix/ref_counted.h"
#include "vertix/scene/scene_node_animator.h"

namespace vertix::collada {

// A player over the database's animation library.
Ref<scene::ISceneNodeAnimator> createAnimatorForLibrary(CColladaDatabase& db);

// The animator of kind `kind` over `animationSet` (a CAnimationSet, the
// CAnimationSetResource holding one, or a CAnimationPackage of one): 0 player sharing the set, 1
// animator cache, 2 animator set (the set is not used), 3, 5 and 6 synchronized blender, 4 track
// blender. Null for any other kind, and for the kinds that play the set when none is given.
Ref<scene::ISceneNodeAnimator> createAnimatorOfKind(IRefCounted* animationSet, int32_t kind);

// Makes `follower` read `leader`'s timeline without advancing it: the
// follower gets a proxy of the leader's timeline (nothing without one).
void synchronizeAnimators(scene::ISceneNodeAnimator* leader, scene::ISceneNodeAnimator* follower);

// Installs both creators and the synchroniser into CColladaFactory
// (createAnimator, createAnimatorOfKind, external scenes' animators).
void installAnimators();

}  // namespace vertix::collada
