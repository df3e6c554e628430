// The traffic's spawning parameters as the level places them: the near and
// far radius of the spawn ring, the view angle that widens both with the
// player's height, the per-category and per-kind counts of its record and
// the vehicle budget of the device. The traffic manager finds it through
// its own record; the object manager owns it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game_object.h"

class CAttributeRecord831119443;

class CTrafficSpawnTable : public CGameObject {
public:
    static constexpr int32_t kTypeId = 30004;
    static constexpr int32_t kRecordType = 831119443;

    explicit CTrafficSpawnTable(int32_t typeId = kTypeId) : CGameObject(typeId) {}
    virtual int32_t GetRecordType() const { return kRecordType; }

    // Applied once; a later record is ignored.
    void ApplyRecord(const CAttributeRecord831119443& record);
    // -1: the vehicle budget; otherwise the category's summed count (a
    // category the record did not have is added with 0).
    int32_t GetCount(int32_t category);

    using ModelList = std::vector<std::pair<std::string, float>>;

    bool applied = false;
    float nearRadius = 0.0f;
    float farRadius = 0.0f;
    float nearRadiusSquared = 0.0f;
    float farRadiusSquared = 0.0f;
    float value3 = 0.0f;
    float value4 = 0.0f;
    float viewAngle = 0.0f;
    float fraction = 0.0f;
    std::map<int32_t, int32_t> categoryCounts;
    std::map<int32_t, int32_t> kindCounts;
    std::map<int32_t, float> kindWeights;
    std::map<int32_t, std::map<int32_t, ModelList>> kindModels;
    int32_t vehicleBudget = 0;
    int32_t kindTotal = 0;
};
