/*
 * Turns one attribute record into the spawning values that the traffic manager reads. ApplyRecord
 * copies the radii and angle, sums the counts by category and kind, files the weighted models, and
 * takes the vehicle budget from the device profile instead of the record.
 */
#include "traffic_spawn_table.h"

#include "attribute_records_city.h"
#include "settings_manager.h"

#include <algorithm>
#include <limits>

namespace {

// Counts come from the class library's file: a sum past int32 saturates
// instead of wrapping.
void addCount(int32_t& total, int32_t value) {
    // Added in 64 bits, where two int32 values cannot overflow; 2147483647 plus 1 stays
    // 2147483647.
    const int64_t sum = int64_t{total} + value;
    total = static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
}

}  // namespace

void CTrafficSpawnTable::ApplyRecord(const CAttributeRecord831119443& record) {
    // The counts and weights below accumulate, so a second pass would add to them again.
    if (applied) {
        return;
    }
    nearRadius = record.floats[0];
    farRadius = record.floats[1];
    nearRadiusSquared = nearRadius * nearRadius;
    farRadiusSquared = farRadius * farRadius;
    value3 = record.floats[2];
    value4 = record.floats[3];
    viewAngle = record.floats[4];
    // Percent to fraction: 25 becomes 0.25.
    fraction = record.floats[5] / 100.0f;
    for (const CTrafficTriple& entry : record.triples) {
        // Repeated categories add up, so entries of 3 and 2 give 5.
        addCount(categoryCounts[entry.values[0]], entry.values[1]);
    }
    for (const CTrafficGroup& kind : record.groups) {
        addCount(kindCounts[kind.firstValue], kind.secondValue);
        ModelList models;
        for (const CTrafficNameWeight& model : kind.entries) {
            models.emplace_back(model.name, model.weight);
            kindWeights[kind.firstValue] += model.weight;
        }
        // Model lists are filed under both values, counts and weights under the first alone.
        kindModels[kind.firstValue][kind.lastValue] = std::move(models);
    }
    // The device sets how many cars it can drive; the record's categories
    // describe the mix, not the count.
    vehicleBudget = GetDeviceProfileInt(FixedString128("Vehicle_BasicVehicleCount"), 0);
    kindTotal = 0;
    for (const auto& [kind, count] : kindCounts) {
        addCount(kindTotal, count);
    }
    applied = true;
}

int32_t CTrafficSpawnTable::GetCount(int32_t category) {
    // Reserves -1, so a category with that number cannot be queried.
    if (category == -1) {
        return vehicleBudget;
    }
    return categoryCounts[category];
}
