// Keeps the pavements around the hero populated. It reads the pedestrians'
// looks from two group files ("PedestrianGroup.xml" for walkers,
// "PedestrianStandGroup.xml" for standers), how many walkers and standers
// each city district wants, and copies the level's walk and stand nodes out
// of the node map once. Every frame the traffic manager runs its removal
// pass (pedestrians beyond the kill radius go back to an idle pool) and,
// while pedestrian traffic is on, its spawn pass (walkers and standers on
// nodes in a ring ahead of the camera); its own update plays a crowd voice
// line when several pedestrians near the hero cheer or wave. A member of the
// city manager; the pedestrians themselves belong to the object manager and
// tell it when they are destroyed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game_object.h"

class CPedestrian;
class CPedestrianPathNode;

struct PedestrianTemplate {
    std::string meshFile;
    std::string animationFile;
    bool male = false;
    std::string graphFile;
};

struct PedestrianGroup {
    std::string name;
    std::vector<PedestrianTemplate> templates;
    bool alwaysGenerate = false;
};

// Appends one group per child element of the document's root (any element
// names); each child of a group is a template. A group without a "name", or
// a template lacking one of "meshfile", "anifile", "male" and "automatfile",
// is skipped with a warning. False, with nothing appended, when the text is
// not well-formed XML or has no root.
bool ParsePedestrianGroups(const char* text, size_t size, std::vector<PedestrianGroup>& out);

// The district table's name: the file name up to its last ".", the whole
// name when it has none.
std::string DistrictTableName(const std::string& fileName);

class CPedestrianManager {
public:
    static constexpr int32_t kDistricts = 5;
    static constexpr const char* kDistrictNames[kDistricts] = {"EDowntown", "EBeach", "EPark",
                                                               "EPier", "EPlaza"};
    static constexpr int32_t kMaleType = 120001;
    static constexpr int32_t kOtherType = 120003;
    // Walkers of one spawn stand this far apart along their node's link.
    static constexpr float kChainSpacing = 200.0f;
    static constexpr int32_t kMaxChainSteps = 6;

    // Reads the settings, both group files and the district table.
    CPedestrianManager();
    virtual ~CPedestrianManager();
    CPedestrianManager(const CPedestrianManager&) = delete;
    CPedestrianManager& operator=(const CPedestrianManager&) = delete;

    virtual void Update(int32_t ms);

    // A file that cannot be opened or parsed adds nothing.
    static void LoadGroupFile(std::vector<PedestrianGroup>& groups, const char* fileName);
    // Once: the walk and stand nodes of the node map, ascending by id.
    void BuildNodeLists();
    void SpawnPass();
    void RemovalPass();
    // Releases every walker and stander; their stand spots are free again.
    void RemoveAll();
    const PedestrianGroup* GetStandGroup(int32_t index) const;
    // (walkers wanted, standers wanted) for the hero's district weights.
    std::pair<int32_t, int32_t> GetTargetCounts() const;
    // False (nothing spawned) when the node's group has no looks or no
    // pedestrian can be had.
    bool SpawnStander(CPedestrianPathNode* node);
    // A pedestrian the object manager destroys leaves every list.
    void Forget(CPedestrian* pedestrian);
    // The level's node map is going: the node lists empty (they are built
    // again from the next map) and every pedestrian of the lists and the
    // pool drops its nodes.
    void ForgetNodes();

    // The horizontal unit direction the passes look along.
    static Vec3 ViewDirection();
    // The spawn ring of the passes, in the plane: the nodes farther than
    // the spawn radius from the spawn centre and nearer than the kill radius
    // to the kill centre, in list order (with freeOnly, unoccupied ones).
    static void CollectRing(const std::vector<CPedestrianPathNode*>& nodes, const Vec3& spawnCentre,
                            const Vec3& killCentre, float spawnRadius, float killRadius,
                            bool freeOnly, std::vector<CPedestrianPathNode*>& out);
    // Whether the removal pass sends a pedestrian at the point back.
    static bool IsBeyondKill(const Vec3& point, const Vec3& killCentre, float killRadius);

    const std::vector<CPedestrianPathNode*>& WalkNodes() const { return mWalkNodes; }
    const std::vector<CPedestrianPathNode*>& StandNodes() const { return mStandNodes; }
    const std::vector<CPedestrian*>& Walkers() const { return mWalkers; }
    const std::vector<CPedestrian*>& Standers() const { return mStanders; }
    const std::vector<CPedestrian*>& IdlePool() const { return mIdlePool; }
    int32_t OrdinaryStanders() const { return mOrdinaryStanders; }
    const std::vector<PedestrianGroup>& StandGroups() const { return mStandGroups; }
    const std::vector<PedestrianGroup>& WalkGroups() const { return mWalkGroups; }
    int32_t PoolCapacity() const { return mPoolCapacity; }
    int32_t SpawnRadius() const { return mSpawnRadius; }
    int32_t KillRadius() const { return mKillRadius; }
    int32_t SpawnInterval() const { return mSpawnInterval; }
    int32_t Clock() const { return mClock; }
    int32_t Talkers() const { return mTalkers; }
    bool NodesBuilt() const { return mNodesBuilt; }
    const std::array<std::array<int32_t, 2>, kDistricts>& DistrictCounts() const {
        return mDistrictCounts;
    }
    // The file the district table was read from ("PedestrianArea").
    const std::string& DistrictFile() const { return mDistrictFile; }

private:
    CPedestrian* takePedestrian();
    void release(CPedestrian* pedestrian);
    void spawnWalkers(const Vec3& spawnCentre, const Vec3& killCentre, int32_t wanted);
    void spawnStanders(const Vec3& spawnCentre, const Vec3& killCentre);
    // Frees a stander's spot and its count.
    void freeSpot(CPedestrian* stander);

    bool mNodesBuilt = false;
    int32_t mClock = 0;
    int32_t mNextSpawnTime = 0;
    std::vector<CPedestrianPathNode*> mWalkNodes;
    std::vector<CPedestrianPathNode*> mStandNodes;
    std::vector<CPedestrian*> mWalkers;
    std::vector<CPedestrian*> mStanders;
    int32_t mOrdinaryStanders = 0;
    std::vector<CPedestrian*> mIdlePool;
    std::vector<PedestrianGroup> mStandGroups;
    std::vector<PedestrianGroup> mWalkGroups;
    int32_t mPoolCapacity = 0;
    int32_t mSpawnRadius = 0;
    int32_t mKillRadius = 0;
    int32_t mSpawnInterval = 0;
    int32_t mTalkers = 0;
    std::array<std::array<int32_t, 2>, kDistricts> mDistrictCounts{};
    std::string mDistrictFile;
};
