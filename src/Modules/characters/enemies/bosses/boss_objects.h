// The small objects of boss fights besides the cast items: level markers the
// thunderbolts strike, the satellites a boss sends out, the invisible fist
// that passes hits on to its boss, and the instruments that link to their
// master with a beam. The object manager makes each by its type id and owns
// it; the owner boss refers to them by object id only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "enemy_objects.h"
#include "hit_info.h"

// A plain world object the level places (type 40015); thunderbolts strike
// at it. It has no behaviour of its own.
class CMarkerObject : public CGameObject {
public:
    static constexpr int32_t kType = 40015;
    explicit CMarkerObject(int32_t typeId) : CGameObject(typeId) {}
};

// A flying device of a boss (type 40025): returns to its owner, hovers before
// it and fires a sweeping laser, chases the hero and explodes on the ground.
// Its owner is the attacker of `hit`; the owner sets `mode` and `leader`.
class CBossSatellite : public CEnemy {
public:
    static constexpr int32_t kType = 40025;
    // The cast items it launches: the sweeping laser and the explosion.
    static constexpr int32_t kLaserItem = 14;
    static constexpr int32_t kExplosionItem = 16;

    enum Mode : int32_t { kIdle = 0, kReturn = 1, kHover = 2, kChase = 3, kFire = 4 };

    explicit CBossSatellite(int32_t typeId) : CEnemy(typeId) {}
    ~CBossSatellite() override;

    void Init() override;
    // Runs the satellite's own steps and the game object's frame; the
    // enemy's frame does not run for it.
    void Update(int32_t dt) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    // Straight to the game object's handler.
    void OnAnimationEvent(const std::string& name) override;

    void ReturnToOwner();
    void HoverAndFire(int32_t dt);
    void Chase();
    void ExplodeOnGround();
    // The destructor's step: leaves the owner's list, drops its nodes and
    // effect, ends its last laser.
    void Release();

    // The owner boss (attacker of `hit`), or null when it is gone.
    CGameObject* Owner() const;
    // One of the listed satellites that hovers (mode 2), drawn uniformly;
    // null when none hovers (the draw would otherwise divide by zero).
    static CBossSatellite* PickHovering(const std::vector<int32_t>& satelliteIds);

    CHitInfo hit;
    int32_t mode = kIdle;
    int32_t fireTimer = 0;
    uint8_t leader = 0;
    SceneNodeRef startNode;
    SceneNodeRef endNode;
    int32_t laserItem = -1;

private:
    bool released_ = false;
};

// An invisible, hittable proxy of a boss's fist (type 40030): it follows a
// node of its owner and passes every hit and animation event on to it.
class CBossFist : public CEnemy {
public:
    static constexpr int32_t kType = 40030;
    // How long the owner's hurt point flashes after a hit on the fist.
    static constexpr int32_t kHurtFlashMs = 500;
    static constexpr int32_t kVoiceRepeatMs = 10000;

    explicit CBossFist(int32_t typeId) : CEnemy(typeId) {}

    void SetOwner(int32_t ownerId, const std::string& nodeName);
    void Update(int32_t dt) override;
    void OnAnimationEvent(const std::string& name) override;
    using CGameObject::OnHurt;
    void OnHurt(const CHitInfo& hit) override;

    // The owner when it exists, is not busy and still has hit points; else
    // null (nothing is passed on).
    CEnemy* LiveOwner() const;

    int32_t owner = -1;
    std::string ownerNode;
};

// A device of a boss (type 40032) that links to its master with an electric
// beam while linked, and strikes the hero when close.
class CBossInstrument : public CEnemy {
public:
    static constexpr int32_t kType = 40032;
    static constexpr const char* kLinkEffect = "vfx_brimlar_electric_shock01.bdae";
    static constexpr const char* kLinkNodeName = "linkKorrin";
    // The beam effect is this long at scale 1.
    static constexpr float kBeamLength = 200.0f;

    enum Mode : int32_t { kOff = 0, kOn = 1, kLinked = 2 };

    explicit CBossInstrument(int32_t typeId) : CEnemy(typeId) {}
    ~CBossInstrument() override;

    void Init() override;
    void Update(int32_t dt) override;
    void UpdateLink();
    void OnAnimationEvent(const std::string& name) override;
    using CGameObject::OnHurt;
    void OnHurt(const CHitInfo& hit) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;

    // The master named by the "MasterId" setting, or null.
    CGameObject* Master() const;
    // Action 34: "effect|node" started at the node and turned toward the
    // master's instrument point. The handle, -1 when nothing started.
    EffectHandle StartNodeEffect(const std::string& text);

    std::string linkEffect;
    SceneNodeRef linkNode;
    int32_t mode = kOff;
    int32_t cooldown = 0;
};

// Fills the hit points of an object's combat component back to its maximum.
void RefillHitPoints(CGameObject& object);
