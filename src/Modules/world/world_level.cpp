// The level side of the world: the sixteen load steps, the level object
// file, the per-frame update of the level's managers and unloading.
#include "world.h"

#include <algorithm>

#include "city_manager.h"
#include "fog_of_war.h"
#include "game_object.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "level_object_file.h"
#include "mem_stream.h"
#include "motion_component.h"
#include "object_roles.h"
#include "object_manager.h"
#include "pedestrian_path_node.h"
#include "physics_debug_lines.h"
#include "physics_factory.h"
#include "physics_world.h"
#include "settings_manager.h"
#include "static_collision.h"
#include "streaming/world_streaming.h"
#include "traffic_manager.h"
#include "vertix/logger.h"
#include "vertix/scene/camera_scene_node.h"

using vertix::core::vector3df;

namespace {

constexpr int32_t kStopAfterTypeId = 140004;
constexpr int32_t kRemoveLevelTypeId = 120019;
// Objects the "OBJ_RemoveLevel" profile takes out of the level again.
constexpr int32_t kRemoveLevelIds[] = {309305, 309306, 309308, 309315, 309316, 309317, 309318,
                                       309378, 309379, 309380, 309381, 309382, 309383, 309384,
                                       309385, 309386, 309387, 309388, 309389, 309390, 309391,
                                       309392, 309397, 309455, 309456};
constexpr const char* kPreloadedTexture = "a6215.tga";
constexpr const char* kCollisionLevel = "level_01";
constexpr uint32_t kCollisionBudgetMs = 1000;
constexpr float kMarkerLinkRangeSquared = 1000000.0f;

bool IsRemovedByProfile(int32_t typeId, int32_t objectId) {
    return typeId == kRemoveLevelTypeId ||
           std::find(std::begin(kRemoveLevelIds), std::end(kRemoveLevelIds), objectId) !=
               std::end(kRemoveLevelIds);
}

// Reads the dictionary and the header; false when the magic or version is
// not the level object file's. The unused int32 is skipped as well.
bool ReadLevelObjectHeader(MemStream& stream) {
    stream.ReadDictionary();
    const int magic = stream.ReadS16();
    const int version = stream.ReadS16();
    if (stream.ReadFailed() || magic != level_object_file::kMagic ||
        version != level_object_file::kVersion) {
        return false;
    }
    stream.ReadInt32();
    return !stream.ReadFailed();
}

// A record whose object was not made still holds its class's instance data:
// it is read past, so that the next record's type id is found.
void SkipInstanceData(CGameObjectManager& objects, int32_t typeId, MemStream& stream) {
    const auto found = objects.Library().attributes.find(typeId);
    if (found == objects.Library().attributes.end()) {
        return;
    }
    for (const ClassAttributeEntry& entry : found->second) {
        if (entry.instanceData && entry.record != nullptr) {
            entry.record->Create()->Read(stream);
        }
    }
}

}  // namespace

void IWorldLevelHooks::Sleep(int32_t ms) {
    kqf::Thread::Sleep(ms);
}

CStaticCollision& CWorld::StaticCollision() {
    if (!staticCollision) {
        staticCollision = std::make_unique<CStaticCollision>(*this);
    }
    return *staticCollision;
}

bool CWorld::IsObjCreateLevelOn() {
    return GetDeviceProfileInt(FixedString128("OBJ_CreateLevel"), 0) != 0;
}

// --- Load steps ---

int32_t CWorld::LoadStep(int32_t frameTime) {
    if (stepsLeft <= 0) {
        return 0;
    }
    loadTimeMs += frameTime;
    stepTimeMs += frameTime;
    const int32_t step = kLoadSteps + 1 - stepsLeft;
    const bool finished = RunStep(step) == 0;

    const float low = float(step) * 6.25f;
    const float high = std::min(low + 6.25f, 100.0f);
    progress = std::clamp(progress + 0.015f * float(frameTime), std::min(low, high), high);
    hooks->SetLoadingProgress(int32_t(progress));

    if (finished) {
        --stepsLeft;
        if (stepsLeft == 0) {
            FinishLoading();
        }
        stepTimeMs = 0;
    }
    if (stepsLeft >= 2) {
        TickStreaming(false);
    }
    return stepsLeft;
}

void CWorld::FinishLoading() {
    hooks->EnableAmbience();
    hooks->HudFadeOut(1.0f);
    fadeInPending = true;
    levelLoaded = true;
    if (hooks->GetDeviceModelName() == "iphone4s" && hooks->GetStoryChapter() == 0) {
        hooks->ShowLoadingIndicator(true);
        indicatorMs = 3000;
    }
}

void CWorld::TickStreaming(bool normalFrame) {
    if (CWorldStreaming* streaming = CWorldStreaming::GetInstance()) {
        streaming->Update(hooks->StartCameraPosition(), normalFrame);
    }
}

void CWorld::UpdateCameraStreaming(const vector3df* activeCamera) {
    CWorldStreaming* streaming = CWorldStreaming::GetInstance();
    if (activeCamera != nullptr && streaming != nullptr) {
        streaming->Update(*activeCamera, true);
    }
}

// 0 when the step has finished.
int32_t CWorld::RunStep(int32_t step) {
    switch (step) {
        case 1:
            return StepOne() ? 0 : 1;
        case 2: {
            // Only a draw into the fog's target rebuilds it: a fog that has
            // no target yet would keep the level loading for ever, and its
            // first draw rebuilds it anyway.
            const CFogOfWar* fog = CFogOfWar::GetInstance();
            return fog == nullptr || fog->Target() == nullptr || fog->IsRebuildQueueEmpty() ? 0 : 1;
        }
        case 3:
            streamStepCalls = 0;
            return 0;
        case 4:
            return StaticCollision().LoadCollision(kCollisionLevel, kCollisionBudgetMs) != 0 ? 0
                                                                                             : 1;
        case 6:
            if (texturePreloadPosition == 0 && hooks->PreloadTexture(kPreloadedTexture)) {
                texturePreloadPosition = 1;
            }
            return texturePreloadPosition == 1 ? 0 : 1;
        case 8:
            if (CGameObjectManager* objects = CGameObjectManager::GetInstance()) {
                objects->LoadTables();
            }
            return 0;
        case 9:
            CreateLevel(name, std::string(), 0);
            return 0;
        case 10:
            return StepTen() ? 0 : 1;
        case 11:
            return StepEleven() ? 0 : 1;
        case 16:
            return StepSixteen() ? 0 : 1;
        default:
            return 0;
    }
}

bool CWorld::StepOne() {
    LoadBulletMaterials();
    hooks->ResetCutscenes();
    if (CGameObjectManager::GetInstance() == nullptr) {
        ownedObjects = std::make_unique<CGameObjectManager>();
    }
    CGameObjectManager::GetInstance()->LoadClassLibrary();
    hooks->PrepareLevelManagers();
    pumpCount = 0;
    return true;
}

bool CWorld::StepTen() {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    if (objects == nullptr) {
        return true;
    }
    objects->ActivateAllObjects();
    if (CGameObject* hero = objects->CreateObject(kHeroTypeId)) {
        hooks->PlaceHeroAtStart(*hero);
    }
    objects->CreateObject(kLevelControllerTypeId);
    if (!trafficStarted) {
        trafficStarted = true;
        hooks->StartTraffic();
        CCityManager::GetInstance().StartLevel();
    }
    LinkMarkers();
    objects->RequestUpdateAll();
    objects->RestoreSavedObjectStates();
    return true;
}

bool CWorld::StepEleven() {
    const bool secondCall = streamStepCalls != 0;
    ++streamStepCalls;
    if (secondCall) {
        return true;
    }
    // The first streaming pass runs its tasks on this thread, so that the
    // city around the start is there when the level shows.
    kqf::TaskManager* tasks = kqf::TaskManager::GetInstance<kqf::CPU_TASK>();
    tasks->SetRunInline(true);
    TickStreaming(false);
    tasks->SetRunInline(false);
    return false;
}

bool CWorld::StepSixteen() {
    ++pumpCount;
    if (loadTimeMs > 10000 || stepTimeMs > 100 || pumpCount >= pumpLimit) {
        return true;
    }
    hooks->Sleep(100);
    return false;
}

// --- Level object file ---

int32_t CWorld::CreateLevel(const std::string& levelName, const std::string& questName,
                            int32_t flags) {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    const std::string path = levelName + level_object_file::kSuffix;
    // Read in place where the level archive holds the file inflated: the
    // objects only read it, and a copy would hold the member twice.
    std::shared_ptr<MemStream> stream = MemStream::OpenFile(path.c_str(), true);
    if (stream == nullptr || objects == nullptr) {
        return -1;
    }
    // The node objects hand their nodes to the map as they are loaded.
    if (CPedestrianNodeMap::Instance() == nullptr) {
        pedestrianNodes = std::make_unique<CPedestrianNodeMap>();
    }
    if (!ReadLevelObjectHeader(*stream)) {
        vertix::logf(vertix::ELL_ERROR, "%s is not a level object file", path.c_str());
        stream->ClearDictionary();
        return -1;
    }
    const bool removeLevel = GetDeviceProfileInt(FixedString128("OBJ_RemoveLevel"), 0) != 0;
    const bool forQuest = !questName.empty() && questName != "NoneQuest";
    while (stream->Remaining() > 0) {
        const int32_t typeId = stream->ReadInt32();
        if (stream->ReadFailed() || typeId == level_object_file::kEndTypeId) {
            break;
        }
        int32_t id = -1;
        const uint64_t recordStart = stream->Position();
        CGameObject* object = objects->CreateObjectFromStream(typeId, *stream, &id);
        if (object == nullptr) {
            // A dock point is built and read like any object but handed to
            // the dock manager: its record is consumed already, and skipping
            // it again would read the next object's record as its own.
            if (stream->Position() == recordStart) {
                SkipInstanceData(*objects, typeId, *stream);
            }
            if (stream->ReadFailed()) {
                break;
            }
            continue;
        }
        if (typeId == kStopAfterTypeId) {
            const auto* gun = dynamic_cast<const INpcGunFlag*>(object);
            if (gun != nullptr && !gun->NpcGunFlag()) {
                object->SetLifetime(0);
                break;
            }
        }
        if (forQuest) {
            hooks->AddQuestObject(questName, id);
        }
        hooks->OfferCollectionCandidate(id);
        if ((flags & 1) != 0) {
            object->Activate();
        }
        if (removeLevel && IsRemovedByProfile(typeId, id)) {
            objects->DestroyObject(id);
        }
        if (stream->ReadFailed()) {
            vertix::logf(vertix::ELL_ERROR, "%s ends inside the record of object %d", path.c_str(),
                         id);
            break;
        }
    }
    stream->ClearDictionary();
    return 0;
}

int32_t CWorld::LoadQuestRecords(const std::string& baseName) {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    const std::string path = baseName + level_object_file::kSuffix;
    std::shared_ptr<MemStream> stream = MemStream::OpenFile(path.c_str(), true);
    if (stream == nullptr || objects == nullptr || !ReadLevelObjectHeader(*stream)) {
        return -1;
    }
    while (stream->Remaining() > 0) {
        const int32_t typeId = stream->ReadInt32();
        if (stream->ReadFailed() || typeId == level_object_file::kEndTypeId) {
            break;
        }
        objects->ReadQuestInstanceData(typeId, *stream);
        if (stream->ReadFailed()) {
            break;
        }
    }
    stream->ClearDictionary();
    return 0;
}

void CWorld::LinkMarkers() {
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    if (objects == nullptr) {
        return;
    }
    const CQueryTypeId query(kMarkerTypeId);
    const CObjectQuery* predicates[] = {&query};
    std::vector<CGameObject*> markers;
    objects->FindObjects(markers, predicates, 1, nullptr, CGameObjectManager::kMaxEnemies);
    // Positions first: creating the links may move objects between cells.
    std::vector<vector3df> positions;
    std::vector<int32_t> ids;
    for (CGameObject* marker : markers) {
        marker->SetLifetime(0);
        positions.push_back(marker->position);
        ids.push_back(marker->id);
    }
    for (size_t i = 0; i < positions.size(); ++i) {
        for (size_t j = i + 1; j < positions.size(); ++j) {
            if (positions[i].getDistanceFromSQ(positions[j]) >= kMarkerLinkRangeSquared) {
                continue;
            }
            CGameObject* link = objects->CreateObject(kMarkerLinkTypeId);
            CGameObject* first = objects->GetObject(ids[i]);
            if (link != nullptr && first != nullptr) {
                hooks->SetLinkEnds(*link, positions[i], positions[j], *first);
            }
            break;
        }
    }
}

// --- Every frame ---

void CWorld::Update(int32_t frameTime) {
    if (stopped) {
        return;
    }
    frameTimeMs = frameTime;
    UpdatePhysicsSettings();
    // A world without a level (the physics side alone, as tools and the
    // city demo use it) leaves the objects' frame to its caller.
    if (!name.empty()) {
        UpdateLevel(frameTime);
    } else {
        physicsReady = true;
    }
}

void CWorld::UpdateLevel(int32_t frameTime) {
    hooks->UpdateBeforeObjects(frameTime);
    // The traffic spawns and removes its cars before the objects' frame, so
    // that the frame updates the cars the streets have now and frees those
    // it ends before the traffic looks at them again.
    UpdateCity(frameTime);
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    if (objects != nullptr) {
        objects->BeginFrame();
        objects->UpdateObjects(frameTime);
    }
    physicsReady = true;
    if (objects != nullptr) {
        objects->EndFrame();
    }
    hooks->UpdateCutscenes(frameTime);
    if (CFogOfWar* fog = CFogOfWar::GetInstance()) {
        fog->Tick(frameTime);
    }
    hooks->UpdateAfterObjects(frameTime);
    if (fadeInPending) {
        hooks->HudFadeIn(3000);
        fadeInPending = false;
    }
    if (indicatorMs > 0) {
        indicatorMs -= frameTime;
        if (indicatorMs < 1) {
            indicatorMs = 0;
            hooks->ShowLoadingIndicator(false);
        }
    }
}

void CWorld::UpdateCity(int32_t frameTime) {
    // The traffic looks from the hero and the camera the scene draws with.
    TrafficView& view = CurrentTrafficView();
    if (CGameObject* hero = CGameObject::Player()) {
        view.playerPosition = hero->position;
        view.playerForward = hero->GetPlanarHeading();
        view.playerSpeed = hero->motion != nullptr ? hero->motion->GetSpeed() : 0.0f;
    }
    vertix::scene::ICameraSceneNode* camera = ActiveSceneCamera();
    view.hasCamera = camera != nullptr;
    if (camera != nullptr) {
        view.cameraPosition = camera->getAbsoluteMatrix().getTranslation();
        view.cameraTarget = camera->getTarget();
    }
    CCityManager::GetInstance().Update(frameTime);
}

// --- Unloading ---

void CWorld::Unload() {
    // A physics task still stepping would outlive the world it steps.
    WaitForPhysics();
    fadeInPending = true;
    physicsReady = false;
    physicsTaskPending.store(false, std::memory_order_release);
    // A world without a level leaves the objects and managers to their owner.
    if (!name.empty()) {
        hooks->ResetQuests();
        if (ownedObjects) {
            ownedObjects.reset();
        } else if (CGameObjectManager* objects = CGameObjectManager::GetInstance()) {
            // A manager the game made stays; the level's objects go.
            objects->DestroyAllObjects();
        }
        // After the objects: the city keeps pointers to road objects and
        // vehicles, and its reset deletes none of them.
        if (CCityManager::HasInstance()) {
            CCityManager::GetInstance().Reset();
            CCityManager::Shutdown();
        }
        // The pedestrians' own nodes went with them; the level's go now.
        pedestrianNodes.reset();
        hooks->ReleaseLevelManagers();
        trafficStarted = false;
        if (CFogOfWar* fog = CFogOfWar::GetInstance()) {
            fog->ResetView();
        }
    }
    pendingRemovals.clear();
    if (collisionWorld != nullptr) {
        collisionWorld->SetDebugDrawer(nullptr);
    }
    debugLines.reset();
    if (staticCollision) {
        staticCollision->UnloadCollision();
        staticCollision.reset();
    }
    factory.reset();
    collisionWorld = nullptr;
    levelLoaded = false;
    stepsLeft = kLoadSteps;
    texturePreloadPosition = 0;
}
