// Animation events, effect texts, the object's two effect lists, ambient
// effects and camera-effect texts. (Stubs until written.)
#include "game_object.h"

void CGameObject::OnAnimationEvent(const std::string&) {}

void CGameObject::SpawnEffect(const std::string&) {}

void CGameObject::PlayCameraEffect(const std::string&) {}

EffectHandle CGameObject::AttachEffect(const std::string&, bool, const std::string&, bool,
                                       const Vec3&) {
    return -1;
}

EffectHandle CGameObject::AttachModelEffect(const std::string&, bool, const std::string&, bool,
                                            const Vec3&) {
    return -1;
}

bool CGameObject::HasEffect(const std::string&) const {
    return false;
}

void CGameObject::RemoveEffect(const std::string&) {}

void CGameObject::RemoveModelEffect(const std::string&) {}

void CGameObject::StartAmbientEffects(bool) {}

void CGameObject::SetEffectsVisible(bool) {}

void CGameObject::SetEffectVariant(EffectHandle, int32_t) {}

void CGameObject::SetEffectScale(EffectHandle, float) {}

void CGameObject::SetEffectRotation(EffectHandle, const Vec3&) {}

void CGameObject::SetEffectPosition(EffectHandle, const Vec3&) {}

vertix::scene::ISceneNode* CGameObject::GetEffectSceneNode(EffectHandle) const {
    return nullptr;
}

void CGameObject::SetModelEffectValue(EffectHandle, float) {}

void CGameObject::SetModelEffectScale(EffectHandle, float) {}
