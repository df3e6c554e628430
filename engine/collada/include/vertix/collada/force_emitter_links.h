// The process-wide registry of which force acts on which particle emitter,
// so that a force or an emitter that goes away is detached from all its
// partners. Links are kept oldest first; the i-th link of an emitter (in that
// order) matches entry i of the emitter's own force list. One recursive mutex
// guards the registry; the force's attach hook and the emitter's list removal
// run with it held, so both may call back into the registry.
#pragma once

#include <cstdint>

namespace vertix::collada {

class CForceSceneNode;
class IParticleEmitterSceneNode;

// Links `force` to `emitter` (neither is counted) and lets the force attach
// itself to the emitter. False when the pair is already linked or either is
// null.
bool linkForceToEmitter(CForceSceneNode* force, IParticleEmitterSceneNode* emitter);
// Removes every link of `force` (and the matching entries of the emitters'
// force lists); answers the number of links this call removed.
uint32_t unlinkForce(CForceSceneNode* force);
// The same for every link of `emitter`.
uint32_t unlinkEmitter(IParticleEmitterSceneNode* emitter);
// Whether the pair is linked, and the number of links in the registry.
bool isForceLinked(const CForceSceneNode* force, const IParticleEmitterSceneNode* emitter);
uint32_t getForceLinkCount();

}  // namespace vertix::collada
