/*
 * Answers behaviour-graph actions for two kinds of object: one deals hits and looks after a child
 * object, the other steers the hero's clips and walk. Each handles the action ids it knows and
 * hands the rest to CGameObject. AddChild has to run before the end action has a child to act on.
 * The animation names live in the object's own texts, so a name filled in or replaced by one
 * action is what later actions use.
 */
#include "mission_objects.h"

#include "hit_info.h"
#include "main_character.h"
#include "object_components.h"
#include "object_manager.h"

CScriptedChildHolder::CScriptedChildHolder(int32_t typeId) : CGameObject(typeId) {}

// Pointer and id are stored as a pair, because the end action compares them. If no object is made,
// both keep their earlier values.
void CScriptedChildHolder::AddChild(int32_t childTypeId) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    CGameObject* made = manager != nullptr ? manager->CreateObject(childTypeId) : nullptr;
    if (made == nullptr) {
        return;
    }
    made->active = 1;
    child = made;
    childId = made->id;
}

void CScriptedChildHolder::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                         int32_t param2, int32_t param3,
                                         const std::string& text) {
    if (actionId == kActionDealHit) {
        CHitInfo hit;
        hit.category = param1;
        hit.damage = kHitDamage;
        hit.attackerId = id;
        // A negative reference is the holder's combat target; the hero's id
        // and any other id name the object itself.
        int32_t targetId = param2;
        if (param2 < 0) {
            CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
            targetId = target != nullptr ? target->id : -1;
        }
        hit.targetId = targetId;
        hit.kind = kHitKind;
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        CGameObject* target = manager != nullptr ? manager->GetObject(targetId) : nullptr;
        if (target != nullptr && target->combat != nullptr) {
            target->combat->ApplyHit(hit);
        }
        return;
    }
    if (actionId == kActionEndChild) {
        // The child may already be gone: end it only while the manager still
        // knows it, so that a stale pointer is never touched.
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        if (child != nullptr && manager != nullptr && manager->GetObject(childId) == child) {
            child->SetSleepTime(0);
        }
        child = nullptr;
        childId = -1;
        return;
    }
    CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
}

CHeroAnimationOverride::CHeroAnimationOverride(int32_t typeId) : CNpcGun(typeId) {}

// The first name is settled before the second, which may copy it. With "None" in both while the
// hero plays "idle", both become "idle". The names are written back, so later calls keep them even
// when the hero has moved on to another clip. An empty second name is left empty.
void CHeroAnimationOverride::Prepare(CGameObject& hero) {
    if (FirstAnimation().empty() || FirstAnimation() == "None") {
        FirstAnimation() = hero.GetCurrentAnimationName();
    }
    if (SecondAnimation() == "None") {
        SecondAnimation() = FirstAnimation();
    }
}

void CHeroAnimationOverride::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                           int32_t param2, int32_t param3,
                                           const std::string& text) {
    // Null when there is no player or it is not a CMainCharacter; the actions then leave the hero
    // alone.
    auto* hero = dynamic_cast<CMainCharacter*>(Player());
    switch (actionId) {
        case kActionPlayFirst:
            if (hero != nullptr) {
                Prepare(*hero);
                hero->PlayAnimation(FirstAnimation(), false, false, 0);
            }
            return;
        case kActionWalkSecond:
            if (hero != nullptr) {
                Prepare(*hero);
                hero->customWalkAnimation = SecondAnimation();
                hero->PlayAnimation(SecondAnimation(), true, false, 0);
            }
            return;
        case kActionWalkSpeed:
            if (hero != nullptr) {
                hero->customWalkSpeed = param1;
            }
            return;
        // The new name is stored even without a hero, and no clip is started here; the walk action
        // plays it later.
        case kActionSetWalk:
            SecondAnimation() = text;
            if (hero != nullptr) {
                hero->customWalkAnimation = SecondAnimation();
            }
            return;
        default:
            CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
    }
}
