/*
 * Runs a level's city state: it starts the vehicle pool, builds the road graph on the first
 * update, then steps traffic and pedestrians each frame. Vehicles go from the idle pool through
 * Acquire to the traffic, and come back through Release or drop out for good through
 * ForgetVehicle. The registries here hold raw pointers to objects owned elsewhere, so whatever
 * ends has to be taken out through the matching Forget, Remove or Clear call. Two flags live
 * outside the instance, but constructing it overwrites them from the device profile.
 */
#include "city_manager.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "city_objects.h"
#include "game_random.h"
#include "ambient_train.h"
#include "object_manager.h"
#include "road_graph.h"
#include "settings_manager.h"
#include "traffic_manager.h"
#include "vehicle.h"
#include "vehicle_data_table.h"
#include "vertix/logger.h"

namespace {

std::unique_ptr<CCityManager> gCityManager;
bool gTrafficHasSemaphore = false;
bool gVehicleFullAI = false;

// A level-settings factor of the "Vehicle" group; a missing key takes 1.0
// (the factors scale speeds and anticipation distances, so 1 leaves them as
// the vehicles' own records give them) and says so once.
float readVehicleFactor(const CSettingsManager* settings, const char* key) {
    float value = 1.0f;
    // The null test comes first, so a level without settings takes the same path as a missing key.
    // After a failed lookup the function returns a literal 1.0 rather than trusting what the
    // lookup left in value.
    if (settings == nullptr || !settings->GetFloat("Vehicle", FixedString128(key), value,
                                                   FixedString128("LevelSettings"))) {
        vertix::logf(vertix::ELL_WARNING, "LevelSettings/Vehicle/%s missing: 1.0 used", key);
        return 1.0f;
    }
    return value;
}

}  // namespace

int32_t RandomBelow(int32_t n) {
    // A draw of 17 with n = 5 gives 2. For n of 0 or less the generator is not called at all,
    // which avoids a division by zero and leaves the seeded sequence where it was.
    return n > 0 ? GameRand() % n : 0;
}

bool TrafficHasSemaphore() {
    return gTrafficHasSemaphore;
}

bool VehicleFullAI() {
    return gVehicleFullAI;
}

void SetTrafficHasSemaphore(bool on) {
    gTrafficHasSemaphore = on;
}

void SetVehicleFullAI(bool on) {
    gVehicleFullAI = on;
}

// --- Vehicle pool ---

void CGameObjectPool::Prefill(int32_t typeId, int32_t count) {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        return;
    }
    // Signed 64-bit arithmetic lets the difference go negative: with 12 idle and a count of 10 it
    // is -2 and the loop does not run. The number is fixed up front, so an object that fails the
    // cast below uses up one attempt and is not retried.
    const int64_t missing = int64_t{count} - static_cast<int64_t>(mIdle.size());
    for (int64_t i = 0; i < missing; ++i) {
        CGameObject* object = manager->CreateObject(typeId);
        auto* vehicle = dynamic_cast<ITrafficVehicle*>(object);
        if (vehicle == nullptr) {
            continue;
        }
        object->SetVisible(false);
        object->active = 0;
        mIdle.push_front(vehicle);
    }
}

ITrafficVehicle* CGameObjectPool::Acquire(int32_t typeId, std::list<ITrafficVehicle*>* list) {
    // Idle vehicles are taken from the front, where Release and Prefill put them, so the last one
    // in is the first one out. The type id matters only when the list is empty; an idle vehicle is
    // handed out whatever type was asked for.
    ITrafficVehicle* vehicle = nullptr;
    if (!mIdle.empty()) {
        vehicle = mIdle.front();
        mIdle.pop_front();
    } else if (CGameObjectManager* manager = CGameObjectManager::GetInstance()) {
        vehicle = dynamic_cast<ITrafficVehicle*>(manager->CreateObject(typeId));
    }
    if (vehicle == nullptr) {
        return nullptr;
    }
    vehicle->Spawn();
    if (!vehicle->TrafficObject().IsVehicle()) {
        return nullptr;
    }
    if (list != nullptr) {
        list->push_back(vehicle);
    }
    // Counted under the model name the vehicle has after Spawn. Release and Forget subtract under
    // the name it has then, so the counts balance only while the name stays the same in between.
    ++mOut[vehicle->TrafficObject().modelFileName];
    return vehicle;
}

void CGameObjectPool::Release(ITrafficVehicle* vehicle) {
    if (vehicle == nullptr) {
        return;
    }
    // A vehicle listed as idle twice would be handed out by two Acquire calls and driven by two
    // owners at once.
    if (std::find(mIdle.begin(), mIdle.end(), vehicle) == mIdle.end()) {
        mIdle.push_front(vehicle);
    }
    vehicle->Despawn();
    --mOut[vehicle->TrafficObject().modelFileName];
}

void CGameObjectPool::ReleaseAll(std::list<ITrafficVehicle*>& list) {
    for (ITrafficVehicle* vehicle : list) {
        Release(vehicle);
    }
    list.clear();
}

void CGameObjectPool::Forget(ITrafficVehicle* vehicle, bool out) {
    mIdle.remove(vehicle);
    if (out) {
        --mOut[vehicle->TrafficObject().modelFileName];
    }
}

int32_t CGameObjectPool::OutCount(const std::string& model) const {
    // Looks up with find because operator[] would insert an entry for an unknown model and could
    // not be used in a const method.
    const auto it = mOut.find(model);
    return it != mOut.end() ? it->second : 0;
}

// --- City manager ---

CCityManager::CCityManager() {
    // The device decides whether lights and full AI run (a slow device
    // drives without them); the level decides how fast its traffic is.
    mDynamicCount = GetDeviceProfileBool(FixedString128("Vehicle_IsDynamicCount"), false);
    mPoolSize = GetDeviceProfileInt(FixedString128("Vehicle_VehiclePoolCount"), 0);
    gTrafficHasSemaphore = GetDeviceProfileBool(FixedString128("Traffic_HasSemaphore"), false);
    gVehicleFullAI = GetDeviceProfileBool(FixedString128("Vehicle_FullAI"), false);
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    mSpeedFactor = readVehicleFactor(settings, "VehicleSpeedFactor");
    mAnticipationFactor = readVehicleFactor(settings, "VehicleAnticipationFactor");
}

CCityManager::~CCityManager() {
    // The road objects may be gone already (the level's objects end before
    // the city at shutdown): the vertices go without touching them.
    mVertices.clear();
}

CCityManager& CCityManager::GetInstance() {
    if (gCityManager == nullptr) {
        // The pointer stays null until the constructor returns, so nothing the constructor calls
        // may ask for GetInstance, or it would start a second construction.
        gCityManager = std::make_unique<CCityManager>();
    }
    return *gCityManager;
}

bool CCityManager::HasInstance() {
    return gCityManager != nullptr;
}

void CCityManager::Shutdown() {
    // The pointer is already null while the destructor runs, so HasInstance answers false to code
    // called from it.
    gCityManager.reset();
}

void CCityManager::StartLevel() {
    if (mLevelStarted) {
        return;
    }
    if (mTrafficManager != nullptr) {
        mTrafficManager->ResetTraffic();
    }
    mUpdateCount = 0;
    ReloadVehicleTable();
    mPool.Prefill(kPooledVehicleType, mPoolSize);
    mLevelStarted = true;
}

void CCityManager::Reset() {
    if (mTrafficManager != nullptr) {
        mTrafficManager->ResetTraffic();
    }
    // The started and graph-built flags stay set here, so StartLevel on this same instance still
    // returns early after a Reset.
    mUpdateCount = 0;
    ClearVehicleTable();
}

void CCityManager::Update(int32_t ms) {
    // Waits for the first update so that road nodes and crossings registered before it are in the
    // graph, and comes before the traffic update, which then finds the graph built.
    if (!mGraphBuilt) {
        BuildRoadGraph();
        mGraphBuilt = true;
    }
    ++mUpdateCount;
    if (mTrafficManager != nullptr) {
        mTrafficManager->TrafficUpdate();
    }
    mPedestrians.Update(ms);
}

void CCityManager::ClearTrafficManager(CTrafficManager* manager) {
    // A manager that ends after its successor was set must not clear the successor's link.
    if (mTrafficManager == manager) {
        mTrafficManager = nullptr;
    }
}

void CCityManager::ForwardToTraffic(int32_t vehicles, int32_t pedestrians) {
    if (mTrafficManager != nullptr) {
        mTrafficManager->Enable(vehicles, pedestrians);
    }
}

void CCityManager::ForwardStopToTraffic(int32_t vehicles, int32_t pedestrians) {
    if (mTrafficManager != nullptr) {
        mTrafficManager->Disable(vehicles, pedestrians);
    }
}

void CCityManager::OnSceneStart(const IQuestMission* quest) {
    if (quest != nullptr && quest->GetMissionName() == kQuietMission) {
        ForwardStopToTraffic(2, 0);
    }
}

void CCityManager::OnSceneEnd(const IQuestMission* quest) {
    if (quest != nullptr && quest->GetMissionName() == kQuietMission) {
        ForwardToTraffic(1, 0);
    }
}

void CCityManager::AddActiveVehicle(ITrafficVehicle* vehicle) {
    if (vehicle != nullptr && std::find(mActiveVehicles.begin(), mActiveVehicles.end(), vehicle) ==
                                  mActiveVehicles.end()) {
        mActiveVehicles.push_back(vehicle);
        if (CVehicle* car = vehicle->AsVehicle()) {
            // The motion part may still be null here; RefreshActiveCar fills it in later. Both
            // vectors grow together, so index i names the same car in each.
            mActiveCars.push_back({car, car->GetMotionPart()});
            mActiveCarEntries.push_back(vehicle);
        }
    }
}

void CCityManager::RemoveActiveVehicle(ITrafficVehicle* vehicle) {
    mActiveVehicles.remove(vehicle);
    ForgetActiveCar(vehicle);
}

void CCityManager::RefreshActiveCar(CVehicle* car) {
    for (SActiveCar& entry : mActiveCars) {
        if (entry.car == car) {
            entry.motion = car->GetMotionPart();
        }
    }
}

void CCityManager::ForgetActiveCar(const ITrafficVehicle* vehicle) {
    // Found by its entry, without asking the vehicle (it may be on its way out).
    for (size_t i = 0; i < mActiveCarEntries.size(); ++i) {
        if (mActiveCarEntries[i] == vehicle) {
            // Both erases use the same index to keep the arrays paired, and erase rather than swap
            // with the last entry to keep the order of the active list.
            mActiveCarEntries.erase(mActiveCarEntries.begin() + static_cast<ptrdiff_t>(i));
            mActiveCars.erase(mActiveCars.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

void CCityManager::ForgetVehicle(ITrafficVehicle& vehicle, bool out) {
    if (mTrafficManager != nullptr) {
        mTrafficManager->vehicles.remove(&vehicle);
    }
    mActiveVehicles.remove(&vehicle);
    ForgetActiveCar(&vehicle);
    // The pool reads the model name through the vehicle when out is true, so this has to run while
    // TrafficObject still works.
    mPool.Forget(&vehicle, out);
    // The crossings are reached through the graph rather than through the
    // vehicle's route: a crossing that ended has left the graph already.
    const CGameObject* object = &vehicle.TrafficObject();
    for (const auto& vertex : mVertices) {
        if (vertex->junction != nullptr) {
            vertex->junction->UnregisterVehicle(object);
        }
    }
}

void CCityManager::ForgetJunction(const CRoadCrossing* junction) {
    // The cast only matches the list's element type; the crossing is compared by address and not
    // changed. Its vertices stay in the graph with a null junction, which is why ForgetVehicle
    // tests for null.
    mJunctions.remove(const_cast<CRoadCrossing*>(junction));
    for (const auto& vertex : mVertices) {
        if (vertex->junction == junction) {
            vertex->junction = nullptr;
        }
    }
}

CGameObject* CCityManager::FindObject(int32_t id) const {
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    return manager != nullptr ? manager->GetObject(id) : nullptr;
}

bool CCityManager::RegisterTrain(CAmbientTrain* car) {
    // Only a car with nothing in front of it is listed, so one entry stands for a whole train.
    if (car == nullptr || car->FrontCar() != nullptr ||
        std::find(mTrains.begin(), mTrains.end(), car) != mTrains.end()) {
        return false;
    }
    mTrains.push_back(car);
    return true;
}

void CCityManager::RemoveTrain(CAmbientTrain* car) {
    mTrains.erase(std::remove(mTrains.begin(), mTrains.end(), car), mTrains.end());
}

bool CCityManager::SetTrainsRunning(int32_t trainId, bool running) {
    // With no trains listed even -1 reports false; with at least one, -1 reports true.
    if (mTrains.empty()) {
        return false;
    }
    bool found = false;
    // Show and Hide must not register or remove trains, since changing the vector would invalidate
    // this loop.
    for (CAmbientTrain* head : mTrains) {
        if (trainId != -1 && head->id != trainId) {
            continue;
        }
        found = true;
        if (running) {
            head->Show();
        } else {
            head->Hide();
        }
    }
    return trainId == -1 || found;
}

void CCityManager::ReloadVehicleTable() {
    ClearVehicleTable();
    VehicleDataTable::Instance().Load();
}

void CCityManager::ClearVehicleTable() {
    VehicleDataTable::Instance().Clear();
}

void CCityManager::SetRoadLink(int32_t a, int32_t b, int32_t c, int32_t d, bool on) {
    // The key is ordered, so 1, 2, 3, 4 and 4, 3, 2, 1 are separate links. Switching a link off
    // stores false and keeps the entry; only ResetRoadLinks drops entries.
    mRoadLinks[{a, b, c, d}] = on;
}

void CCityManager::ResetRoadLinks() {
    mRoadLinks.clear();
}
