// The electric boss, first phase: a ground-bound brute fought in a round
// arena. Ordinary damage never defeats it; its real health is a count of
// units per stage that only the hero's finishing moves take away, and those
// are offered only once its electric shield (broken by line hits) has given
// way. It keeps a ground current, body arcs, foot beams and two orbiting
// balls around itself, and its behaviour graph sequences hand lasers,
// thunderbolts and thrown electric balls through the conditions and actions
// answered here. It derives from the boss template only because the hero's
// finishing moves and dodges reach it through `CBoss`; it runs none of the
// template's own fight (no skill records, no control graph). The object
// manager owns it; its scene nodes are its own, the thrown balls and the
// auxiliary object are objects of their own that it refers to by id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bosses/boss.h"

class CBossBrimlar : public CBoss {
public:
    static constexpr int32_t kTypeId = 40013;
    static constexpr int32_t kAuxiliaryType = 50006;
    static constexpr int32_t kElectricBallType = 40016;
    static constexpr int32_t kMarkerType = 40015;
    static constexpr const char* kSettingsTable = "BossBrimlar";
    static constexpr const char* kParamsGroup = "Params";
    static constexpr const char* kBallGroup = "EBall";
    // Ordinary hits are soaked up while the stage is below the number of
    // health-unit entries.
    static constexpr float kHeldHitPoints = 1000000.0f;
    static constexpr int32_t kStages = 2;
    // The hit kind of the hero's web line, the only hit the shield counts.
    static constexpr int32_t kLineHitKind = 29;
    static constexpr int32_t kBubbleFrames = 20;
    // The hint is withdrawn this long before the bind ends.
    static constexpr int32_t kHintWithdrawMs = 800;
    // The hero's status bits the fight sets and tests.
    static constexpr uint32_t kHeroInFight = 0x1;
    static constexpr uint32_t kHeroPrompted = 0x200;
    // The level objects whose effect state turns with the rage.
    static constexpr int32_t kRageObjects[4] = {302901, 302902, 302904, 303147};

    explicit CBossBrimlar(int32_t typeId);
    ~CBossBrimlar() override;

    // === Enemy and game-object operations the boss replaces ===
    void Init() override;
    void Update(int32_t dt) override;
    // The shield: replaces the enemy's hurt handling entirely.
    using CEnemy::OnHurt;
    void OnHurt(const CHitInfo& hit) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    // Handles its own texts, then always the game object's handling.
    void OnAnimationEvent(const std::string& name) override;
    void ShowAttackPrompt() override;
    // The template's prompt clearing ends a swipe event this boss never
    // starts: only the enemy's.
    void ClearAttackPrompts() override { CEnemy::ClearAttackPrompts(); }
    // Shows or hides the shield and foot nodes with the object.
    void SetActive(bool shown);
    void PlaceHintNode();
    virtual Vec3 GetPosition() const { return position; }
    // The camera controller writes only the boss's own position.
    void UpdateCamera(CameraPlacement& output) { output.position = position; }

    // === What the hero's finishing moves, dodges and runs ask (through
    // CBoss for the callers that know only the template) ===
    int32_t GetStage() const { return stage; }
    void SetFinishMove(bool on);
    void LoseHealthUnit();
    int32_t GetFightPhase() const override { return stage; }
    bool IsLastPhaseCleared() const override { return stage >= kStages; }
    void SetFinishPose(int32_t on) override { SetFinishMove(on != 0); }
    void AdvanceFightPhase() override { LoseHealthUnit(); }
    void HitHero(CGameObject& hero, int32_t damage, const Vec3& from) override {
        HitWithElectricity(static_cast<float>(damage), from, hero);
    }
    // Game-object action 17: both, in this order.
    void BeginFight();
    void ReturnHeroToArena();

    // === Electric effects (boss_brimlar_effects.cpp) ===
    // Nothing when the ground current already has that state.
    void SetGroundCurrent(bool on);
    void StartFootLights();
    void StopFootLights();
    void PlaceFootBeams();
    void UpdateBodyArcs(int32_t dt);
    void OrbitElectricBalls();

    // === Attacks (boss_brimlar_attacks.cpp) ===
    // The electric hit on a victim (nothing when it is hit-immune or not a
    // player target); on the hero it raises the pool-hit flag and starts
    // the damage cooldown.
    void HitWithElectricity(float amount, const Vec3& from, CGameObject& victim);
    // The laser states' entry, frame and end; aim points are the state's.
    void StartLaser(Vec3 aimA, Vec3 aimB);
    void UpdateLaser(Vec3 aimA, Vec3 aimB);
    void StopLaserEffects();
    int32_t GetLaserDuration() const;
    float GetLaserSpeed() const;
    void MarkThunderTarget(const Vec3& point);
    void StrikeThunder(const Vec3& point);
    // Action 97.
    void StrikeThunderOnObjects();
    // The animation event containing "geball".
    void SpawnElectricBalls(const std::string& eventText);
    // Action 140.
    void LaunchHeldBalls();
    void SteerThrownBalls(int32_t dt);
    void ClearThrownBalls();

    // === Laser hurt sampling (boss_brimlar_attacks.cpp) ===
    // How many hurt tests one frame of a beam makes when its end swept
    // `theta` radians seen from the boss on an arena of radius `range`
    // with a hurt radius of `hurtRadius`: 1 up to a bound.
    static int32_t LaserSweepSamples(float theta, int32_t range, int32_t hurtRadius);
    // The hurt test of one beam (0 left, 1 right) this frame, from its hand
    // point to its end: at most one hit on the hero.
    void HurtAlongBeam(int side, const Vec3& start, const Vec3& end);

    // === Helpers of the boss's own ===
    // The settings value of the key, or `fallback` when the table lacks it
    // (reported once per key).
    static int32_t ReadSetting(const char* group, const char* key, int32_t fallback);
    static float ReadSettingFloat(const char* group, const char* key, float fallback);
    // The centre of the model's node (box midpoint, else its absolute
    // position); the model's position when it has no such node.
    Vec3 NodeCentre(const std::string& name) const;
    // The boss bar's percentages; 0 when the total is 0.
    int32_t HealthPercent() const;
    int32_t ShieldPercent() const;
    int32_t ShieldSize(int32_t atStage) const;
    // An effect played by name on one of the boss's own scene nodes,
    // recorded in the second (model) list under the node's name.
    void PlayOnNode(const std::string& effect, const SceneNodeRef& node);
    // Switches the scene light and keeps its state.
    void SetSceneLight(bool lit);
    // The hero, or null.
    static CGameObject* Hero();

    // === The boss's fields, in order ===
    int32_t damageCooldown = 0;
    bool groundCurrentOn = false;
    bool graphSwitch = false;
    bool thunderPromptEnabled = false;
    // The thunder cue and thunder target are the template's fields the
    // hero's dodge already reads and writes.
    bool& thunderCue = thunderFlag;
    int32_t shieldPoints = 0;
    int32_t bindTimer = 0;
    bool finishMoveRunning = false;
    std::vector<int32_t> laserDurations;
    std::vector<int32_t> doubleLaserDurations;
    // --- Settings ("BossBrimlar") ---
    int32_t mcRange = 0;
    int32_t callThunderCount = 0;
    int32_t fallDelay = 0;
    int32_t bindTime = 0;
    int32_t arcMinTime = 0;
    int32_t arcMaxTime = 0;
    int32_t arcAppearRate = 0;
    int32_t arcDuration = 0;
    int32_t arcMaxCount = 0;
    int32_t poolDamage = 0;
    int32_t laserDamage = 0;
    int32_t thunderDamage = 0;
    int32_t damageZoneCooldown = 0;
    int32_t damageZoneRadius = 0;
    int32_t laserAttackRadius = 0;
    int32_t thunderAttackRadius = 0;
    int32_t weakTime = 0;
    int32_t ballFlyTime1 = 0;
    int32_t ballFlyTime2 = 0;
    float ballFlySpeed = 0.0f;
    float ballSideOffset = 0.0f;
    float ballDamageRadius = 0.0f;
    float ballFloatHeight = 0.0f;
    float ballFloatRadius = 0.0f;
    // "BattleRange" is the template's `battleRange`, which the hero's arena
    // placement reads.
    int32_t totalHealthUnits = 0;
    std::vector<int32_t> laserSpeeds;
    std::vector<int32_t> healthUnits;
    std::vector<int32_t> shieldSizes;
    int32_t arcTimer = 0;
    bool arcsShown = false;
    SceneNodeRef beamNodes[2];
    SceneNodeRef beamEndNodes[2];
    SceneNodeRef hintNode;
    SceneNodeRef shieldNode;
    // "FootStartL", "m_FootEndL", "m_FootStartR", "m_FootEndR".
    SceneNodeRef footNodes[4];
    std::vector<SceneNodeRef> orbitBallNodes;
    std::vector<SceneNodeRef> arcNodes;
    std::vector<Vec3> arcEndPoints;
    std::vector<std::string> arcEffectNames;
    std::vector<Vec3> previousBeamEnds;
    std::vector<int32_t> thrownBallIds;
    std::vector<int32_t> thrownBallFlightTimes;
    int32_t auxiliaryObjectId = -1;
    std::vector<float> thrownBallSideOffsets;
    bool rageStarted = false;
    bool hintShown = false;
    Vec3& thunderTarget = strikePoint;
    int32_t heldBalls = 0;
    int32_t blinkTimer = 0;
    bool blinkOn = false;
    bool lightState = false;
    int32_t bubbleFrames = 0;
    std::string shieldEffectName;
    // The hero's sweep dodge reads the laser mode as the template's attack
    // stage.
    int32_t& laserMode = attackStage;
    int32_t graphCounter = 0;
    int32_t stage = 0;
    bool poolHit = false;
    // The boss's own defeat (condition 299), apart from the enemy's.
    bool bossDefeated = false;
    int32_t idleTimer = 0;

    // What the scene light was last set to (the visual manager keeps the
    // light itself).
    bool sceneLightLit = false;
    Vec3 sceneLightPosition;

private:
    void Release();
    void BreakShield();
    bool released_ = false;
};
