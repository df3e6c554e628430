// A traffic car that records what the pool and the spawner do to it, and a
// settings manager holding a device profile and level settings.
#pragma once

#include <memory>
#include <string>

#include "city_manager.h"
#include "game_object.h"
#include "param_group_set.h"
#include "settings_manager.h"

class FakeCar : public CGameObject, public ITrafficVehicle {
public:
    explicit FakeCar(int32_t typeId = 30003) : CGameObject(typeId) {}
    bool IsVehicle() const override { return true; }
    CGameObject& TrafficObject() override { return *this; }
    void Spawn() override {
        ++spawns;
        out = true;
    }
    void Despawn() override { out = false; }
    Vec3 TrafficPosition() const override { return position; }
    float TrafficSpeed() const override { return speed; }
    bool IsOnLeg(const RoadVertex* a, const RoadVertex* b) const override {
        return a == from && b == to && a != nullptr;
    }
    bool IsCurrentLegClosed() const override { return legClosed; }
    bool AssignRoute(RoadVertex* a, RoadVertex* b, const Vec3& at, float startSpeed) override {
        if (!drives) {
            return false;
        }
        from = a;
        to = b;
        position = at;
        speed = startSpeed;
        return true;
    }

    bool out = false;
    int32_t spawns = 0;
    bool drives = true;
    bool legClosed = false;
    float speed = 0.0f;
    const RoadVertex* from = nullptr;
    const RoadVertex* to = nullptr;
};

// Settings for one test: the "Device" group of the device profile and the
// "Vehicle" group of the level settings.
class TrafficSettings {
public:
    TrafficSettings() {
        auto device = std::make_unique<CParamGroupSet>();
        deviceGroup = &device->GetOrCreateGroup("Device");
        manager.AdoptTable("DeviceProfile", std::move(device));
        auto level = std::make_unique<CParamGroupSet>();
        vehicleGroup = &level->GetOrCreateGroup("Vehicle");
        manager.AdoptTable("LevelSettings", std::move(level));
    }
    CSettingsManager manager;
    CParamBlock* deviceGroup = nullptr;
    CParamBlock* vehicleGroup = nullptr;
};
