// The flying boss. It throws volleys of cast items along and across the
// hero's line of fire, sends out a fan of satellites that take turns to
// attack, surfs past the hero and starts enemy creators. Between its fight
// phases it disengages: the rings of a ring challenge then give the hero a
// chase time shared by every such boss, under a twisted screen, and when the
// time is spent the save bar shows. Type 40031 opens with an instrument
// phase: a black hole pulls the hero while a HUD arrow points at the
// instruments the hero must finish first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bosses/boss.h"
#include "chase_rings.h"

class CBossKorrin : public CBoss {
public:
    static constexpr const char* kChooseSkillGraph = "Enemy_Boss_Korrin_ChooseSkill.graphml";
    static constexpr const char* kParamsGroup = "Korrin";
    static constexpr const char* kBlackHoleEffect = "greenKorin_blackhole";
    static constexpr const char* kChaseCompose = "PP_Twisted_Colored1";
    static constexpr int32_t kInstrumentType = 40031;
    // Beyond this from the black hole's centre the hero is not pulled.
    static constexpr float kBlackHoleReach = 5000.0f;
    // The numbered values of the object manager the chase reads.
    static constexpr int32_t kSaveBarDelayKey = 13;
    static constexpr int32_t kMaxChaseTimeKey = 34;
    static constexpr int32_t kSaveBarHpKey = 38;

    explicit CBossKorrin(int32_t typeId);
    ~CBossKorrin() override;

    // === Template operations the boss replaces ===
    void Init() override;
    void InitBossTemplate() override;
    void LoadBossParams() override;
    std::string LoadActiveSubGraph(int32_t behaviour) const override;
    void Update(int32_t dt) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    using CBoss::OnHurt;
    void OnHurt(const CHitInfo& hit) override;
    void OnAnimationEvent(const std::string& name) override;
    void StartSwipeQte(const std::string& tag) override;
    void OnAttackEvent() override;
    // The counter variant is changed only by action 124, never by a timer.
    void TickCounterTimer(int32_t /*dt*/) override {}
    void Disengage() override;
    void OnPhaseStarted() override;
    bool WantsSaveBar(bool show) override;
    void ShowSaveBar(bool show, int32_t hitPoints) override;
    bool IsSpecialSkillReady() const override;
    bool IsSpecialSkill(int32_t skillId) const override { return skillId == 45 || skillId == 46; }
    bool ExtraConditionA() const override { return true; }
    // The chase states' locomotion clip: 0 flies forward, 1 to 4 hover.
    void PlayMoveLoop(int32_t mode);

    // === What the satellites and the rings call ===
    // A satellite that ends leaves the list; the last one gives the fan's
    // skill its priority back.
    void RemoveSatellite(int32_t satelliteId);
    // Time a ring gives the hero: a spent (negative) time starts afresh;
    // never above the numbered value 34.
    static void AddChaseTime(int32_t ms);
    // A ring of the chase, each id once.
    static void RegisterChaseObject(int32_t objectId);
    // The shared chase values (tests and level changes reset them).
    static int32_t ChaseTime();
    static void SetChaseTime(int32_t ms);
    static const std::vector<int32_t>& ChaseObjectIds();
    static void ResetChase();

    // === Attacks (their geometry is public for the tests) ===
    // The points of a volley of n along the line of fire through the hero.
    static std::vector<Vec3> VolleyAlongPoints(const Vec3& hero, const Vec3& dir, int32_t n);
    // The n + 1 wall points across the line of fire, the one at `gap` left
    // out.
    static std::vector<Vec3> WallAcrossPoints(const Vec3& hero, const Vec3& dir, int32_t n,
                                              int32_t gap);
    // The elevation step of a fan of n satellites in whole degrees: 180 /
    // (n - 1), 0 for a single one.
    static int32_t FanStepDegrees(int32_t n);
    // The satellite fan of the current skill.
    void LaunchSatelliteFan(int32_t n);

    // === Korrin's fields, in order ===
    CGameObject* cachedRing = nullptr;
    int32_t satelliteSkill = -1;
    int32_t savedPriority = -1;
    std::vector<int32_t> satellites;
    Vec3 homePosition;
    uint8_t velocityMapOn = 0;
    uint8_t chaseEffectOn = 0;
    std::array<float, 4> savedSceneColour{0.0f, 0.0f, 0.0f, 1.0f};
    // The registered chase objects that existed on disengaging, by id: a
    // ring may go away during the chase.
    std::vector<int32_t> chaseObjects;
    uint8_t instrumentMode = 0;
    uint8_t instrumentsDone = 0;
    uint8_t blackHoleOn = 0;
    int32_t blackHoleObject = -1;
    int32_t blackHoleStrength = 0;
    std::vector<const CBossSkillRecord*> savedSkills;
    std::vector<int32_t> instruments;
    // The point the instruments' beams aim at.
    Vec3 blackHolePoint;
    int32_t arrowTarget = -1;

private:
    // The skill record's priority as data: the fan of satellites takes it
    // to 0 and gives it back.
    void SetSkillPriority(int32_t skillId, int32_t priority);
    bool InstrumentsLeft() const;
    // Hit points below that share of the maximum (never without a maximum).
    bool HitPointPercentBelow(int32_t percent) const;
    void UpdateChase(int32_t dt);
    void SetChaseEffect(bool on);
    void UpdateSatelliteTurns();
    void UpdateBlackHole();
    void UpdateArrow();
    void LaunchVolleyAlong(const CBossSkillRecord& skill);
    void LaunchWallAcross(const CBossSkillRecord& skill);
    void LaunchSurf(const CBossSkillRecord& skill);
    void StartSurfMove();
    // The planar unit direction from the boss to the hero (zero without a
    // hero).
    Vec3 LineOfFire() const;
};
