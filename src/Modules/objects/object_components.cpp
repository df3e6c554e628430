/*
 * Resolves combat hits: ApplyAttack gathers the objects around the hit's origin and calls ApplyHit
 * on each fighter's own combat component.
 */
#include "object_components.h"

#include <vector>

#include "game_object.h"
#include "object_manager.h"

void CCombat::ApplyHit(const HitRecord& hit) {
    AddHp(-hit.damage);
    // Runs after the damage, so the reaction finds the hit points already changed.
    owner->OnHurt();
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    // An id that finds no object, or the owner's own, leaves the current target alone.
    if (CGameObject* attacker = manager != nullptr ? manager->GetObject(hit.attackerId) : nullptr;
        attacker != nullptr && attacker != owner) {
        SetTarget(attacker);
    }
}

bool CCombat::ApplyAttack(const HitRecord& hit) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr || hit.areaRadius <= 0.0f) {
        return false;
    }
    const CQueryWithinRadius2D near(hit.origin, hit.areaRadius);
    const CObjectQuery* const queries[] = {&near};
    std::vector<CGameObject*> found;
    manager->FindObjects(found, queries, 1, nullptr, 999999);
    bool any = false;
    for (CGameObject* object : found) {
        // Tested at each object's turn, so hit points lost earlier in this loop count.
        if (object->id == hit.attackerId || object->combat == nullptr ||
            object->combat->GetCombatValue() <= 0) {
            continue;
        }
        object->combat->ApplyHit(hit);
        any = true;
    }
    return any;
}
