// A city pedestrian (types 120001 and 120003, one class): a walker that
// follows the links of the path network, or a stander that stays on its
// spot. Its behaviour graph drives it through conditions 470 to 473 and
// actions 661 to 666; the class adds a detour round another pedestrian or
// the hero it bumps into, a way out when the detour gets stuck, a sound
// action with a male and a female variant, and a visibility test that culls
// distant pedestrians outside the view (off screen its controller runs the
// cheap update). The pedestrian manager spawns, pools and releases it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game_object.h"

class CPedestrianPathNode;
struct PedestrianTemplate;

class CPedestrian : public CGameObject {
public:
    enum Mode : int32_t { kWalker = 0, kStander = 1, kDetour = 2 };
    static constexpr int32_t kDetourNodes = 8;
    // Detour layout: ahead of the pedestrian, the first side step, the side
    // and back-off distances.
    static constexpr float kDetourAhead = 120.0f;
    static constexpr float kDetourStep = 30.0f;
    static constexpr float kDetourSide = 60.0f;
    static constexpr int32_t kStuckMs = 4000;
    static constexpr float kArrivedSquared = 1600.0f;
    static constexpr float kNearHeroSquared = 1440000.0f;
    static constexpr int32_t kGreetDegrees = 65;

    explicit CPedestrian(int32_t typeId);
    ~CPedestrian() override;

    void Activate() override;
    void Update(int32_t dt) override;
    // The model is built with the character model switch on.
    void ApplyModelRecord(const ModelRecord& record) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    bool IsPedestrian() const override { return true; }
    bool IsVisible() const override;
    bool NeedsFullPhysics() const override { return onScreen; }

    void SetSpawnNode(CPedestrianPathNode* node) { spawnNode = node; }
    // The level's node map is going: every node pointer is dropped.
    void ForgetNodes();
    CPedestrianPathNode* GetSpawnNode() const { return spawnNode; }
    void SetTargetNode(CPedestrianPathNode* node);
    void SetAppearance(const PedestrianTemplate& look);
    void SetAppearance(const std::string& meshFile, const std::string& animationFile, bool isMale);
    void ResetTalkTimer();
    void StartDetour(const Vec3& obstacle);
    void PickNextNode();
    void WalkToTarget(float speed);
    // How many pedestrians were constructed in this process (a warm pool
    // makes no more).
    static int32_t ConstructedCount();
    // The side value of the detour's obstacle test (public for the tests).
    static int32_t DetourSide(const Vec3& obstacle, const Vec3& ahead, const Vec3& direction);

    int32_t mode = kWalker;
    CPedestrianPathNode* spawnNode = nullptr;
    int32_t clock = 0;
    bool male = false;
    int32_t talkTimer = 0;
    int32_t walkSpeed = 0;
    mutable bool onScreen = false;
    CPedestrianPathNode* targetNode = nullptr;
    int32_t walkState = -1;
    int32_t lastDetourTime = 0;
    CPedestrianPathNode* savedTarget = nullptr;
    std::array<CPedestrianPathNode*, kDetourNodes> detourNodes{};
    // The detour nodes' ids, so that a map can be asked whether it still
    // holds them without reading a node that may have gone.
    std::array<int32_t, kDetourNodes> detourIds{};

private:
    bool dangerNear(const std::vector<CVariant>& arguments) const;
    bool mayGreetHero();
    void stuckRecovery();
};
