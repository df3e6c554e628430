// What the object's model set-up offers beside the object's own operations:
// the choice of a model file, and the material callback through which an
// object's materials ask it for their parameters before each draw.
#pragma once

#include <string>

#include "game_object.h"

namespace vertix::video {
class CMaterial;
}

// The model file a record names: the main name, or with the record's random
// byte one of the main name and the alternatives, each equally likely
// (random() % (alternatives + 1)).
std::string ChooseModelFile(const ModelRecord& record, int (*random)());

// Makes every draw of the materials under `model` (or of one material) run
// the object's UpdateMaterialParameters first; answers the number of
// materials given the callback.
int AttachObjectMaterialCallbacks(CGameObject& object, vertix::scene::ISceneNode* model);
void AttachObjectMaterialCallback(CGameObject& object, vertix::video::CMaterial& material);

// The process-wide switch that is on while a character's model (the hero,
// an enemy, a pedestrian) is being built, for the scene-file factory's
// material set-up of character-lit materials. Main thread only.
bool CharacterModelSwitch();
void SetCharacterModelSwitch(bool on);
