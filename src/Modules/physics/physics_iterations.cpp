/*
 * Picks one settings group from an object's kind and copies that group's five values over the
 * caller's. SelectPhysicsIterationGroup gives the group, PhysicsIterationGroupName turns it into
 * the block's name, and ReadPhysicsIterations finds the block and reads the keys. A failed read
 * goes to WarnMissingOnce, whose record of past warnings is shared by all callers and guarded by a
 * mutex.
 */
#include "physics_iterations.h"

#include <mutex>
#include <set>
#include <utility>

#include "fixed_string128.h"
#include "settings_manager.h"
#include "vertix/logger.h"

namespace {

// In the order of PhysicsIterationGroup, whose values index this array. The default must stay at
// index 4, the fallback for unknown groups.
constexpr const char* kGroupNames[] = {"Iter_MC", "Iter_BulletWeapon", "Iter_Vehicle",
                                       "Iter_Pedestrian", "Iter_Default"};

// The names are interned once: the controller reads them every update.
struct IterationNames {
    FixedString128 table{"PhyIters"};
    FixedString128 penetration{"Penetration"};
    FixedString128 downPenetration{"DownPenetration"};
    FixedString128 move{"Move"};
    FixedString128 stepHeight{"StepHeight"};
    FixedString128 useShapeConvexTest{"UseShapeConvexTest"};
};

const IterationNames& Names() {
    static const IterationNames names;
    return names;
}

void WarnMissingOnce(PhysicsIterationGroup group, const FixedString128& key) {
    static std::mutex mutex;
    static std::set<std::pair<int32_t, FixedString128>> warned;
    std::lock_guard<std::mutex> lock(mutex);
    // insert reports true only for a new pair, so one key missing from two groups is logged twice,
    // once for each.
    if (warned.insert({static_cast<int32_t>(group), key}).second) {
        vertix::logf(vertix::ELL_WARNING,
                     "physics: PhyIters group %s has no \"%s\"; the current value is kept",
                     PhysicsIterationGroupName(group), key.c_str());
    }
}

}  // namespace

// The order of the tests is the priority: isVehicle and isPedestrian both true gives kVehicle.
PhysicsIterationGroup SelectPhysicsIterationGroup(bool isMainCharacter, bool isProjectile,
                                                  bool isVehicle, bool isPedestrian) {
    if (isMainCharacter)
        return PhysicsIterationGroup::kMainCharacter;
    if (isProjectile)
        return PhysicsIterationGroup::kBulletWeapon;
    if (isVehicle)
        return PhysicsIterationGroup::kVehicle;
    if (isPedestrian)
        return PhysicsIterationGroup::kPedestrian;
    return PhysicsIterationGroup::kDefault;
}

const char* PhysicsIterationGroupName(PhysicsIterationGroup group) {
    // A negative value such as -1 becomes a huge size_t, so one test catches values on both sides
    // of the range and gives "Iter_Default".
    const auto index = static_cast<size_t>(group);
    return index < std::size(kGroupNames) ? kGroupNames[index] : kGroupNames[4];
}

void ReadPhysicsIterations(PhysicsIterationGroup group, PhysicsIterations& values) {
    const IterationNames& n = Names();
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    // The group is found once for its five keys: every character reads them
    // in every update.
    const CParamBlock* block = settings != nullptr
                                   ? settings->FindBlock(PhysicsIterationGroupName(group), n.table)
                                   : nullptr;
    // The null test comes first, so without a block no getter runs and the value stays as the
    // caller set it.
    auto readInt = [&](const FixedString128& key, int32_t& value) {
        if (block == nullptr || !block->GetInt(key, value)) {
            WarnMissingOnce(group, key);
        }
    };
    readInt(n.penetration, values.penetration);
    readInt(n.downPenetration, values.downPenetration);
    readInt(n.move, values.move);
    if (block == nullptr || !block->GetFloat(n.stepHeight, values.stepHeight)) {
        WarnMissingOnce(group, n.stepHeight);
    }
    if (block == nullptr || !block->GetBool(n.useShapeConvexTest, values.useShapeConvexTest)) {
        WarnMissingOnce(group, n.useShapeConvexTest);
    }
}
