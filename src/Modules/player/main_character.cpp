#include "main_character.h"

CMainCharacter::CMainCharacter(int32_t typeId) : CGameObject(typeId) {}
