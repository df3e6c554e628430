// The ring course held by a quest (ring_quest.macro, the rings run's
// traversal): before the hero sets off, the run moves the course's second
// ring aside so that he flies through its outer band (a good pass) and its
// third farther aside so that he misses it, registers the side quest
// "RingCourse", makes it the running quest (this run has no server to offer
// it) and has the first ring file the course with the quest (action 155).
// The last ring, passed while the third is not, counts the course's fail.
// Beside the course's start the level's two rings of their own motion (the
// rings run shows and wakes them) swing east and west through their spawn
// point and orbit it in its own plane; their places are printed as they move.
// Once the hero has landed in the closed limit zone and runs against its
// walls, the run puts the level's launch point beside him with its graph
// and gives him the launch skill: the point readies his launch. Each step
// is printed as a "[props]" line.
#pragma once

#include <cstdint>

class CGameObjectManager;

class CDemoRingQuest {
public:
    static constexpr const char* kQuestName = "RingCourse";
    static constexpr int32_t kFirstRingId = 312101;
    static constexpr int32_t kGoodRingId = 312102;
    static constexpr int32_t kMissedRingId = 312104;
    // Sideways offsets that put the hero's line at 3/4 of the radius of the
    // good ring and beyond the radius of the missed one.
    static constexpr float kGoodOffset = 150.0f;
    static constexpr float kMissedOffset = 280.0f;
    // The hero runs on the ground, held by the zone's north wall.
    static constexpr int32_t kLaunchFrame = 350;
    // The traversal's macro is over; the mail's taps follow.
    static constexpr int32_t kOfferFrame = 400;
    static constexpr const char* kGiverGraph = "random_quest_giver.graphml";
    static constexpr const char* kLaunchGraph = "launch_point.graphml";

    // After the level is in and its course shown.
    void Start(CGameObjectManager& objects);
    void Update(CGameObjectManager& objects, int32_t frame);

    // The level's moving rings: a swing of 300 units a second turning back
    // beyond 200, and an orbit of 90 degrees a second at a radius of 150.
    static constexpr int32_t kMovingRingIds[] = {312106, 312107};
    static constexpr int32_t kMotionTraceFrames[] = {1, 30, 60, 90};

private:
    void TraceMovingRings(CGameObjectManager& objects);

    int32_t mFails = 0;
    // Its marks times 100 plus those lost, -1 while it is away.
    int32_t mCounterShown = -1;
    int32_t mLaunchPointId = -1;
    bool mLaunchReady = false;
    int32_t mGiverId = -1;
    int32_t mGiverVariant = 0;
};
