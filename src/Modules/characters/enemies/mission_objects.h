// Small objects that missions and behaviour graphs use beside the shooters:
// a graph-driven holder of one child object that can deal hits, an object
// that makes the hero play named animations and walk a custom walk, and one
// that carries a single flag from its class attributes.
#pragma once

#include <cstdint>
#include <string>

#include "enemy_objects.h"
#include "game_object.h"

// Made directly (type -1) by the attack that chases its target with
// lightning; its graph deals the hits (action 167) and ends the child
// (action 604).
class CScriptedChildHolder : public CGameObject {
public:
    explicit CScriptedChildHolder(int32_t typeId);
    // Creates the child, enables it and keeps it.
    void AddChild(int32_t childTypeId);
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;

    int32_t childId = -1;
    CGameObject* child = nullptr;

    static constexpr int32_t kActionDealHit = 167;
    static constexpr int32_t kActionEndChild = 604;
    static constexpr int32_t kHitKind = 28;
    static constexpr float kHitDamage = 20.0f;
};

// Type 140014. Its class texts (the NPC gun's text record) are the first
// and second animation: texts[0] and texts[1].
class CHeroAnimationOverride : public CNpcGun {
public:
    explicit CHeroAnimationOverride(int32_t typeId);
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;

    std::string& FirstAnimation() { return texts[0]; }
    std::string& SecondAnimation() { return texts[1]; }

    static constexpr int32_t kActionPlayFirst = 673;
    static constexpr int32_t kActionWalkSecond = 674;
    static constexpr int32_t kActionWalkSpeed = 675;
    static constexpr int32_t kActionSetWalk = 676;

private:
    // Fills "None" or empty first and "None" second animations from the
    // clip the hero plays now.
    void Prepare(CGameObject& hero);
};

// Type 140004: carries one flag (the NPC gun's flag record, gunFlag), which
// the level loader reads and nothing of its own.
class CFlagObject : public CNpcGun {
public:
    using CNpcGun::CNpcGun;
    bool Flag() const { return gunFlag; }
};
