#include "city_manager.h"

#include <algorithm>
#include <charconv>

#include "city_objects.h"
#include "library_objects.h"
#include "object_manager.h"
#include "settings_manager.h"

namespace {

std::unique_ptr<CCityManager> gCityManager;
std::unique_ptr<CNpcCarManager> gNpcCarManager;

// The fields of a "|"-separated text, each parsed as a whole int32; false
// when any field is not one.
bool SplitNumbers(const std::string& text, std::vector<int32_t>& out) {
    out.clear();
    size_t start = 0;
    while (true) {
        const size_t end = std::min(text.find('|', start), text.size());
        int32_t value = 0;
        const char* first = text.data() + start;
        const char* last = text.data() + end;
        while (first < last && *first == ' ') {
            ++first;
        }
        while (last > first && last[-1] == ' ') {
            --last;
        }
        const auto [ptr, error] = std::from_chars(first, last, value);
        if (error != std::errc() || ptr != last || first == last) {
            return false;
        }
        out.push_back(value);
        if (end == text.size()) {
            return true;
        }
        start = end + 1;
    }
}

}  // namespace

CCityManager::CCityManager() {
    if (const CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->GetBool("Default", FixedString128("Traffic_HasSemaphore"), mHasTrafficLights,
                          FixedString128("LevelSettings"));
    }
}

CCityManager& CCityManager::GetInstance() {
    if (gCityManager == nullptr) {
        gCityManager = std::make_unique<CCityManager>();
    }
    return *gCityManager;
}

bool CCityManager::HasInstance() {
    return gCityManager != nullptr;
}

void CCityManager::Shutdown() {
    gCityManager.reset();
}

void CCityManager::StartTraffic() {
    mStarted = true;
}

void CCityManager::Update(int32_t ms) {
    if (mStarted) {
        mElapsedMs += ms;
    }
}

void CCityManager::ForwardToTraffic(int32_t a, int32_t b) {
    if (a != 0) {
        mVehicleSwitch = true;
    }
    if (b != 0) {
        mPedestrianSwitch = true;
    }
}

void CCityManager::ClearTrafficSwitch(int32_t a, int32_t b) {
    if (a != 0) {
        mVehicleSwitch = false;
        if (a == 2) {
            ++mVehicleRebuilds;
        }
    }
    if (b != 0) {
        mPedestrianSwitch = false;
        if (b == 2) {
            ++mPedestrianRefills;
        }
    }
}

void CCityManager::SetRoadLink(int32_t a, int32_t b, int32_t c, int32_t d, bool on) {
    mRoadLinks[{a, b, c, d}] = on;
}

void CCityManager::ResetRoadLinks() {
    mRoadLinks.clear();
}

void CCityManager::AddTrainHead(CAmbientTrain* head) {
    if (head != nullptr &&
        std::find(mTrainHeads.begin(), mTrainHeads.end(), head) == mTrainHeads.end()) {
        mTrainHeads.push_back(head);
    }
}

void CCityManager::RemoveTrainHead(CAmbientTrain* head) {
    mTrainHeads.erase(std::remove(mTrainHeads.begin(), mTrainHeads.end(), head), mTrainHeads.end());
}

void CCityManager::ShowTrains(int32_t id) {
    for (CAmbientTrain* head : mTrainHeads) {
        if (id == -1 || head->id == id) {
            head->Show();
        }
    }
}

void CCityManager::HideTrains(int32_t id) {
    for (CAmbientTrain* head : mTrainHeads) {
        if (id == -1 || head->id == id) {
            head->Hide();
        }
    }
}

void CCityManager::ApplyTrafficSpawnRecord(const TrafficSpawnValues& values) {
    if (mTrafficSetUp) {
        return;
    }
    mSpawn = values;
    mLaneIndex.clear();
    mKindIndex.clear();
    // The first entry of an id wins, as a linear search would find it.
    for (size_t i = 0; i < mSpawn.lanes.size(); ++i) {
        mLaneIndex.emplace(mSpawn.lanes[i].id, i);
    }
    for (size_t i = 0; i < mSpawn.kinds.size(); ++i) {
        mKindIndex.emplace(mSpawn.kinds[i].id, i);
    }
    mTrafficSetUp = true;
}

const TrafficSpawnValues::Lane* CCityManager::FindLane(int32_t id) const {
    const auto it = mLaneIndex.find(id);
    return it != mLaneIndex.end() ? &mSpawn.lanes[it->second] : nullptr;
}

const TrafficSpawnValues::Kind* CCityManager::FindKind(int32_t id) const {
    const auto it = mKindIndex.find(id);
    return it != mKindIndex.end() ? &mSpawn.kinds[it->second] : nullptr;
}

const CityVehicleRow* CCityManager::FindVehicleRow(int32_t typeId) const {
    for (const CityVehicleRow& row : mVehicleRows) {
        if (row.typeId == typeId) {
            return &row;
        }
    }
    return nullptr;
}

CNpcCarManager& CNpcCarManager::GetInstance() {
    if (gNpcCarManager == nullptr) {
        gNpcCarManager = std::make_unique<CNpcCarManager>();
    }
    return *gNpcCarManager;
}

void CNpcCarManager::Destroy() {
    gNpcCarManager.reset();
}

void CNpcCarManager::StartChase(const std::string& text) {
    std::vector<int32_t> fields;
    if (!SplitNumbers(text, fields)) {
        return;
    }
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    CGameObject* object = manager != nullptr ? manager->GetObject(fields[0]) : nullptr;
    if (object == nullptr) {
        return;
    }
    auto* car = dynamic_cast<CNpcCar*>(object);
    if (car == nullptr) {
        return;
    }
    car->chase = true;
    mChaseCarId = fields[0];
    if (fields.size() == 3 || fields.size() == 4) {
        mChaseValues.assign(fields.begin() + 1, fields.end());
    }
}
