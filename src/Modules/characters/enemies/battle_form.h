// The formation of the enemies that fight one target: it places them on
// three rings of key points around the target and hands out attack tokens
// and assist turns so that they do not all strike at once. Owned by the
// target (`CGameObject::formation`), created with it and updated from its
// frame after its components.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game_object.h"
#include "object_components.h"

class CEnemy;

// An enemy's role in its target's formation; the graphs test these values.
namespace battle_role {
inline constexpr int32_t kHold = 0;
inline constexpr int32_t kAssist = 1;
inline constexpr int32_t kAttack = 2;
inline constexpr int32_t kAttackDisplaced = 3;
inline constexpr int32_t kEngage = 4;
}  // namespace battle_role

// How an enemy moves about its key point; the formation never places an
// enemy that moves on its own (kOwnMovement).
namespace key_point_move {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kToKeyPoint = 1;
inline constexpr int32_t kNextOnRing = 2;
inline constexpr int32_t kPreviousOnRing = 3;
inline constexpr int32_t kOuterRing = 4;
inline constexpr int32_t kInnerRing = 5;
inline constexpr int32_t kOwnMovement = 6;
}  // namespace key_point_move

class CBattleForm : public IBattleForm {
public:
    using TimerPair = std::pair<int32_t, int32_t>;
    // A member's hold on a key point; point -1: taken away, not yet replaced.
    struct KeyPointEntry {
        int32_t point = -1;
        int32_t memberId = -1;
    };
    // The tuning values of the group "BattleForm" of the settings table
    // "EnemyForm".
    struct Settings {
        int32_t step = 1;  // KeyPointStep + 1: every step-th point is a main point
        int32_t stepAir = 1;
        int32_t pointsPerRing = 0;
        int32_t pointsPerRingAir = 0;
        float ranges[3] = {};
        float rangesAir[3] = {};
        float airOffsetZ[3] = {};
        float detectArc = 0.0f;
        float searchArc = 0.0f;
        int32_t attackTimerMin = 0;
        std::vector<TimerPair> attackTimerMax;  // (member count threshold, delay)
        int32_t assistTimer = 0;
        int32_t maxAttackers = 0;
        int32_t moreEnemyRate = 0;
        int32_t attackTimerAirMin = 0;
        int32_t attackTimerAirMax = 0;
        int32_t assistTimerAir = 0;
        float fightBackRange = 0.0f;
    };
    // The object ids whose attacks wait while the hero is long in the air.
    static constexpr int32_t kAirGatedFirstId = 400127;
    static constexpr int32_t kAirGatedIdCount = 3;
    static constexpr int32_t kHeroAirTimeLimit = 100;
    // How far (horizontally) the target may leave a member's anchor before
    // the member is re-formed.
    static constexpr float kReformDistance = 30.0f;

    CBattleForm() = default;

    // Stores the owner, reads the settings and builds both ring sets.
    void Init(CGameObject* owner) override;
    void Update(int32_t dt) override;
    // The live object of every member, in member order.
    void GetAttackers(std::vector<CGameObject*>& out) const override;
    void ReleaseSlot(int32_t objectId) override { ReleaseKeyPoint(objectId); }

    void ReadSettings();
    void BuildGroundPoints();
    void BuildAirPoints();
    void AddMember(int32_t id);
    // Takes the member's entries off its list and sends it nowhere.
    void ReleaseKeyPoint(int32_t id);
    // Joins the id if needed and gives it a free key point facing it.
    void TakeKeyPoint(int32_t id);
    void StepToNeighbourPoint(int32_t id, int32_t previousMoveState);
    bool IsOnMainPoint(int32_t id) const;
    // Empties the member and entry lists; the rings stay.
    void Clear();
    void SetAttackTimerTable(const std::vector<TimerPair>& minTable,
                             const std::vector<TimerPair>& maxTable);

    void PickAttackDelay();
    // Picks a member for the attack token (attack) or an assist turn; true
    // when one was picked.
    bool GiveToken(bool attack);
    void FightBack(int32_t dt);
    void CheckReform();
    bool NoAttackInProgress() const;
    bool NoAssistInProgress() const;
    // True when no other live member stands nearer the candidate's target
    // within the detection arc of the candidate's direction (and below 2
    // units above the target).
    bool IsFrontMember(size_t memberIndex) const;
    // front[i] = IsFrontMember(i) for every member, found in one pass.
    void MarkFrontMembers(std::vector<bool>& front) const;
    int32_t FindVisibleKeyPoint(int32_t start, int32_t end, bool main, bool air,
                                const Vec3& centre) const;
    int32_t FindKeyPointByDirection(int32_t start, int32_t end, const Vec3& dir, bool main,
                                    bool air) const;
    // True when the world point lies in the active camera's horizontal view
    // (false without a camera).
    virtual bool IsKeyPointInView(const Vec3& point) const;

    // Reads "count-delay,count-delay,...": pieces without a "-" past their
    // first character are skipped.
    static std::vector<TimerPair> ParseDelayTable(const std::string& text);

    int32_t attackElapsed = 0;
    int32_t assistElapsed = 0;
    int32_t lastAttackerId = -1;
    int32_t lastAssistantId = -1;
    std::vector<KeyPointEntry> groundEntries;
    std::vector<KeyPointEntry> airEntries;
    std::vector<Vec3> groundPoints;  // 3N offsets from the target, ring r at rN
    std::vector<Vec3> airPoints;
    Settings settings;
    int32_t attackDelay = 0;
    int32_t assistDelay = 0;
    int32_t counted = 0;  // non-boss members fighting the owner, this frame
    bool customTimers = false;
    std::vector<TimerPair> customMinTable;
    std::vector<TimerPair> customMaxTable;
    // How long a member may keep the attack token.
    int32_t tokenLifetime = 10000;

private:
    // The members around the owner that may hide another, binned by their
    // direction so that a front test reads only the cells beside the
    // candidate's, each cell sorted by distance. Rebuilt whenever a frame
    // needs it (members move every frame); kept here to reuse its storage.
    struct FrontIndex {
        struct Entry {
            Vec3 unit;
            float distance = 0.0f;
        };
        void Build(const std::vector<int32_t>& ids, const Vec3& centre, float detectArc);
        // Same answer as the full scan for a candidate whose target sits at
        // the built centre.
        bool IsFront(const Vec3& position) const;
        // The same for a candidate given by its unit direction and distance.
        bool IsFront(const Entry& candidate) const;

        Vec3 centre;
        float arc = 0.0f;
        float cellSize = 1.0f;
        int32_t cellsPerAxis = 1;
        std::vector<Entry> entries;               // grouped by cell
        std::vector<uint32_t> cellStart;          // cells + 1 offsets into entries
        std::vector<const CGameObject*> objects;  // each member's object (null: gone)
        std::vector<Entry> members;               // each member's direction and distance
        std::vector<uint32_t> cellOf;             // scratch: each entry's cell while building
        std::vector<Entry> unsorted;              // scratch
        std::vector<uint32_t> cursor;             // scratch: each cell's next free slot

    private:
        static Entry Direction(const Vec3& offset);
        int32_t CellCoord(float v) const;
    };
    mutable FrontIndex frontIndex;
    CGameObject* Owner() const { return leader; }
    bool UsesPoint(int32_t point, bool air) const;
    bool IsFreePoint(int32_t point, bool air) const;
    // The world destination of key point `point` for the member around `centre`.
    Vec3 PointDestination(const CEnemy& member, int32_t point, const Vec3& centre) const;
    // Removes the member at the index whose object is gone; true when removed.
    bool DropIfGone(size_t index);
    bool MayTakeTurn(const CEnemy& member, bool attack) const;
};
