#include "main_character.h"

CMainCharacter::CMainCharacter(int32_t typeId) : CGameObject(typeId) {}

CMainCharacter* CMainCharacter::Get() {
    return dynamic_cast<CMainCharacter*>(CGameObject::Player());
}

bool CMainCharacter::TestFlags(uint32_t bits, int32_t objectId) const {
    const IPlayerState* player = Services().player;
    const uint32_t statusFlags = player != nullptr ? player->StatusFlags() : 0;
    if ((statusFlags & bits) == 0) {
        return false;
    }
    if (bits == 8 && objectId != -1) {
        return objectId == flaggedObjectId;
    }
    return true;
}

void CMainCharacter::ShowSenseIcon(int32_t index, int32_t value) {
    senseIcon = index >= 0 && index <= 3 ? index : -1;
    senseValue = value;
}

bool CMainCharacter::IsInCloseCombat() const {
    return actionState == 61 || actionState == 64 || actionState == 70;
}
