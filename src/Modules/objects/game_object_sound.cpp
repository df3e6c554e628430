// Object sounds: the sound texts of content, named sounds with their
// emitters, and their per-frame upkeep. (Stubs until written.)
#include "game_object.h"

void CGameObject::PlaySound(const std::string&) {}

void CGameObject::PlaySoundEvent(const std::string&, const std::string&, int32_t,
                                 const std::string&, float) {}

void CGameObject::SetSoundState(const std::string&, const std::string&) {}

void CGameObject::StopSound(const std::string&) {}

void CGameObject::UpdateObjectSounds() {}
