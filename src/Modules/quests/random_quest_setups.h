// What the set-ups of random quests put into the world: the settings lists
// they read, the spawning interface they drive and the small rules they
// share (template types, camp groups, camp and ring positions, distance
// values and the choice of a destination). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The numbers of a "|" list, each read as by atoi; with `subLists` the text
// is first split at "," and every sub-list's numbers are taken in order.
std::vector<int32_t> ParseTypeList(const std::string& text, bool subLists);

// The chapter's level-data key number: chapter % 9 (the signed remainder).
int32_t TemplateLevelIndex(int32_t chapter);
// The camp group number for a group index and a random 0..2: one further
// for an odd index, and 0 past 2.
int32_t CampGroupNumber(int32_t groupIndex, int32_t random);
// The camp types that are also template types, in group order.
std::vector<int32_t> UsableCampTypes(const std::vector<int32_t>& group,
                                     const std::vector<int32_t>& templates);

// Enemy i of a camp: the local offset (100 (i / 2), 100 (i % 2)) turned by
// i (360 / spacing) degrees in integers about the centre, facing the centre.
struct CampSpot {
    float x = 0, y = 0, z = 0;
    float faceX = 0, faceY = 0;
};
CampSpot CampEnemySpot(int32_t i, int32_t spacing, float cx, float cy, float cz);
// Object i of a ring of radius 200: at (cx - 200 sin a, cy + 200 cos a) with
// a = (360 / spacing) i degrees, facing the centre.
CampSpot RingSpot(int32_t i, int32_t spacing, float cx, float cy, float cz);

// An object's distance value: its hero distance cut to whole thousands
// (kind 11: 1.2 times that, cut again).
int32_t DistanceValue(double heroDistance, int32_t kindNumber);
// The far point over candidates' hero distances (cut to int), in order:
// each new strict maximum hands the destination to the previous holder (the
// first to itself). -1 when no distance is above 0.
int32_t PickFarIndex(const std::vector<int64_t>& distances);
// The near-half point: the candidates ordered by distance (equal distances
// collapse to the first), then index int(draw / 2^31 (n / 2)). -1 when none.
int32_t PickNearHalfIndex(const std::vector<int64_t>& distances, int32_t draw);

// Where "DefeatEnemy" enemy i of n waits: 100 units from the NPC at
// a = i (360 / n) degrees, (npc.x - 100 sin a, npc.y + 100 cos a), facing
// (sin a, -cos a), toward the NPC.
CampSpot DefeatEnemySpot(int32_t i, int32_t n, float nx, float ny, float nz);
