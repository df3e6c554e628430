// The invisible boxes missions place around the hero, and the plain props
// beside them. Each is sized by its placement scale: a box of half size
// 50 × scale centred on the object, its x extent along the object's right
// axis, its y extent along its facing and its z extent along its up axis.
//
//  - CActionBox runs its list of graph actions on request (action 204).
//  - CDamageVolume hurts the hero on contact, at most once a second across
//    all damage volumes (they share one contact timer).
//  - CSwingRuleVolume forbids starting a web swing inside it (20009) or
//    frees the hero from his area's swing height limit (20012).
//  - CCameraFocusTrigger frames its target when the hero passes through.
//  - CStaticProp only picks its model set-up and whether contacts see it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game_object.h"

// The box and the transform whose rows are the negated right axis, the
// negated facing axis, the up axis and the position.
void GetTriggerBox(const CGameObject& object, vertix::core::aabbox3df& box,
                   vertix::core::matrix4& transform);
// Whether the segment from `from` to `to` meets the box (its faces count).
bool SegmentMeetsBox(const Vec3& from, const Vec3& to, const vertix::core::aabbox3df& box);
// Whether the hero's movement of the last frame meets the object's trigger
// box; false without a hero.
bool HeroSegmentInBox(const CGameObject& object);

struct ActionBoxEntry {
    int32_t actionId = 0;
    int32_t param1 = 0;
    int32_t param2 = 0;
    int32_t param3 = 0;
    std::string text;
};

class CActionBox : public CGameObject {
public:
    static constexpr int32_t kRunListAction = 204;
    static constexpr int32_t kLastActionId = 688;

    explicit CActionBox(int32_t typeId);

    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;

    std::vector<ActionBoxEntry> actions;
};

class CDamageVolume : public CActionBox {
public:
    static constexpr int32_t kHeroTouchesCondition = 132;
    static constexpr int32_t kHitKind = 28;
    static constexpr int32_t kContactPeriodMs = 1000;

    explicit CDamageVolume(int32_t typeId);
    ~CDamageVolume() override;

    void Update(int32_t dt) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    bool HeroTouches() const;
    bool IsCurrent() const { return current; }
    const std::vector<Vec3>& Corners() const { return corners; }

    // The contact timer all damage volumes share, and the current one.
    static int32_t ContactTimer();
    static int32_t CurrentVolumeId();
    static void ResetShared();

    int32_t damage = 0;

private:
    void HitHero();

    std::vector<Vec3> corners;
    vertix::core::aabbox3df worldBox;
    bool current = false;
};

class CSwingRuleVolume : public CGameObject {
public:
    static constexpr int32_t kForbidType = 20009;
    static constexpr int32_t kAllowType = 20012;

    explicit CSwingRuleVolume(int32_t typeId);
    ~CSwingRuleVolume() override;

    bool IsAllowVolume() const { return typeId == kAllowType; }
    // The hero's swing check reads the volumes as zones.
    bool IsLimitZone() const override { return true; }
    bool UsesVisualNode() const override { return false; }

    // The live volumes, in the order they were made.
    static const std::vector<CSwingRuleVolume*>& Registry();
};

class CCameraFocusTrigger : public CGameObject {
public:
    explicit CCameraFocusTrigger(int32_t typeId);

    void Update(int32_t dt) override;
    bool IsArmed() const { return armed; }

    int32_t targetId = 0;
    int32_t count = 0;
    int32_t durationMs = 500;

private:
    bool armed = true;
};

class CStaticProp : public CGameObject {
public:
    explicit CStaticProp(int32_t typeId);

    bool BlocksContacts() const override;
    bool UsesVisualNode() const override { return true; }
};
