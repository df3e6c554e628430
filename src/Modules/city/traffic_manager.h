// Keeps the streets around the player filled: every frame it removes the
// vehicles that fell outside a view-dependent radius and, while the budget
// allows, spawns one vehicle on a road edge in a ring around the player.
// Vehicles come from the city manager's pool; the radii and view angle from
// the spawn table its record names. One per level, owned by the object
// manager; the city manager updates it.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "game_object.h"

class CCityManager;
class CTrafficSpawnTable;
class ITrafficVehicle;
struct RoadVertex;
namespace vertix::scene {
class ICameraSceneNode;
}

// Where the traffic looks from: the player's position, speed and forward
// direction, and the camera. The world fills it each frame; tests set it.
struct TrafficView {
    Vec3 playerPosition;
    Vec3 playerForward{0.0f, 1.0f, 0.0f};
    // Horizontal speed of the player's motion, units per second.
    float playerSpeed = 0.0f;
    bool hasCamera = false;
    Vec3 cameraPosition;
    Vec3 cameraTarget;
};
TrafficView& CurrentTrafficView();

class CTrafficManager : public CGameObject {
public:
    static constexpr int32_t kTypeId = 30002;
    static constexpr int32_t kRecordType = 834668337;
    static constexpr int32_t kSpawnTableKey = 1;
    static constexpr int32_t kVehicleMask = 1;

    explicit CTrafficManager(int32_t typeId = kTypeId);
    ~CTrafficManager() override;

    void Activate() override;
    void Reset() override { ResolveSettings(); }

    // Keeps the first record (four object ids, for settings keys 1 to 4).
    void CopySettingsRecord(const std::array<int32_t, 4>& ids);
    void ResolveSettings();
    void ResetTraffic();

    void Enable(int32_t vehicles, int32_t pedestrians);
    void Disable(int32_t vehicles, int32_t pedestrians);
    void RemoveAllVehicles();
    void RemoveBlockedVehicles();
    void TrafficUpdate();

    // The passes, public for the tests.
    void UpdateDensity(float speed, float z);
    void RemovalPass();
    void SpawnPass();
    RoadVertex* PickSpawnVertex();
    bool PickSpawnPoint(RoadVertex* from, float spacing, RoadVertex*& to, Vec3& point);
    bool SpawnVehicle(RoadVertex* from, RoadVertex* to, const Vec3& point);
    // The budget this frame, from the spawn table and the dynamic count.
    int32_t CurrentBudget() const;
    CTrafficSpawnTable* SpawnTable() const;
    // The ring: inner and outer spawn radius and the removal radius.
    void RingRadii(float& inner, float& outer) const;

    std::optional<std::array<int32_t, 4>> settingsRecord;
    CCityManager* city = nullptr;
    int32_t vehiclesOn = 0;
    int32_t pedestriansOn = 0;
    std::map<int32_t, CGameObject*> settingsObjects;
    float height = 0.0f;
    float cameraTilt = 1.0f;
    float speedFactor = 0.0f;
    float heightFactor = 0.0f;
    float density = 0.0f;
    float viewBlend = 0.0f;
    std::list<ITrafficVehicle*> vehicles;

private:
    void removeVehicle(std::list<ITrafficVehicle*>::iterator it);
};

// The camera the scene draws with, or null.
vertix::scene::ICameraSceneNode* ActiveSceneCamera();
