/*
 * Answers yes-or-no and value queries about the player character from state that other code stores
 * on it. The button queries share one bounds-checked lookup, and the docking queries share one
 * test of the behaviour graph's current leaf, so stored grapple ids count only while that leaf is
 * the dock grapple. Grab points live in a static list shared by the whole class, so they can be
 * added and removed without a hero.
 */
#include "main_character.h"

#include "graph_instance.h"
#include "object_components.h"

CMainCharacter::CMainCharacter(int32_t typeId) : CGameObject(typeId) {}

CMainCharacter* CMainCharacter::Get() {
    // The cast gives null both when there is no player and when the player is another type, so
    // callers must check the result.
    return dynamic_cast<CMainCharacter*>(CGameObject::Player());
}

void CMainCharacter::RegisterGrabPoint(const CGameObject& object, const std::string& nodeName) {
    // Duplicates are not filtered: a pair registered twice is stored twice, and one removal by
    // object id drops both.
    sGrabPoints.push_back({object.id, nodeName});
}

void CMainCharacter::RemoveGrabPoints(int32_t objectId) {
    std::erase_if(sGrabPoints, [objectId](const GrabPoint& p) { return p.objectId == objectId; });
}

bool CMainCharacter::TestFlags(uint32_t bits, int32_t objectId) const {
    const IPlayerState* player = Services().player;
    const uint32_t statusFlags = player != nullptr ? player->StatusFlags() : 0;
    if ((statusFlags & bits) == 0) {
        return false;
    }
    // Only the exact mask 8 is tied to an object. A mask of 9 skips this test and passes for any
    // id once either bit is set.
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

namespace {

bool IsGrappling(const CMainCharacter& hero) {
    return hero.graph != nullptr &&
           hero.graph->GetCurrentLeafType() == CMainCharacter::kDockGrappleNodeType;
}

const CMainCharacter::ControlButton* ButtonAt(const CMainCharacter& hero, int32_t index) {
    if (index < 0 || index >= CMainCharacter::kControlButtonCount) {
        return nullptr;
    }
    return &hero.buttons[static_cast<size_t>(index)];
}

}  // namespace

bool CMainCharacter::IsDockingTo(int32_t id) const {
    if (!IsGrappling(*this)) {
        return false;
    }
    // With target 500 and dock parameter 3, the ids 500, 3 and -1 match, while 7 does not.
    return id == -1 || id == grappleTargetId || id == grappleDockParam;
}

bool CMainCharacter::CheckStoredFlag8() const {
    if (combat != nullptr && combat->combatValue <= 0) {
        return true;
    }
    // Only the low byte counts: 0x100 gives false, 0x101 gives true.
    return (storedValue8 & 0xFF) != 0;
}

int32_t CMainCharacter::GetCurrentStateParam(int32_t* carrierId) const {
    const bool grappling = IsGrappling(*this);
    // Written in both cases, so the caller's variable never keeps an old id.
    if (carrierId != nullptr) {
        *carrierId = grappling ? grappleTargetId : -1;
    }
    return grappling ? grappleDockParam : -1;
}

bool CMainCharacter::IsButtonPressed(int32_t index) const {
    const ControlButton* button = ButtonAt(*this, index);
    return button != nullptr && button->pressed != 0;
}

bool CMainCharacter::IsButtonDown(int32_t index) const {
    const ControlButton* button = ButtonAt(*this, index);
    return button != nullptr && button->down != 0;
}

bool CMainCharacter::IsButtonReleased(int32_t index) const {
    const ControlButton* button = ButtonAt(*this, index);
    return button != nullptr && button->released != 0;
}

bool CMainCharacter::IsButtonTapped(int32_t index) const {
    const ControlButton* button = ButtonAt(*this, index);
    // With the default limits, a 300 ms press released 249 ms ago passes; a 301 ms press or a
    // release 250 ms ago fails.
    return button != nullptr && button->down == 0 && button->dragged == 0 &&
           button->lastPressMs <= holdThresholdMs && button->sinceReleaseMs < recentPressMs;
}

bool CMainCharacter::IsButtonRecentlyPressed(int32_t index) const {
    const ControlButton* button = ButtonAt(*this, index);
    return button != nullptr && button->sincePressMs < recentPressMs;
}

bool CMainCharacter::IsButtonHeldLong(int32_t index) const {
    const ControlButton* button = ButtonAt(*this, index);
    // Strictly greater, so a press of exactly the threshold still counts as a tap, never as both.
    return button != nullptr && button->down != 0 && button->holdMs > holdThresholdMs;
}

bool CMainCharacter::IsButtonHeld(int32_t index) const {
    const ControlButton* button = ButtonAt(*this, index);
    return button != nullptr && button->down != 0 && button->dragged != 0;
}

int32_t CMainCharacter::GetButtonHoldTime(int32_t index) const {
    const ControlButton* button = ButtonAt(*this, index);
    return button != nullptr && button->down != 0 ? button->holdMs : 0;
}

int32_t CMainCharacter::GetButtonLastPressTime(int32_t index) const {
    const ControlButton* button = ButtonAt(*this, index);
    return button != nullptr ? button->lastPressMs : 0;
}
