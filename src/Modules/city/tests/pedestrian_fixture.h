// A level for the pedestrian tests: the settings (device profile, level
// "NPC" values, the district table and the sound stand-in's district
// weights), both group files in a memory file system, a node map, an object
// manager that makes pedestrians, a hero, and a scene with a camera the
// visibility test can switch on.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "city_manager.h"
#include "game_random.h"
#include "object_doubles.h"
#include "param_group_set.h"
#include "pedestrian.h"
#include "pedestrian_manager.h"
#include "pedestrian_path_node.h"
#include "settings_manager.h"
#include "sound_throttle.h"
#include "traffic_manager.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

// Sets up and tears down the surroundings a pedestrian test runs in. The constructor fills the
// in-memory files and the settings tables, then makes the object manager, whose factory records
// each type id it is asked for. A test adds nodes and a hero, and StartPasses() lists the nodes
// before the city-wide pedestrian manager spawns from them. That manager, the sound throttle, the
// file system pointer and the traffic view are global, so both constructor and destructor reset
// shared state to keep tests apart.
class PedestrianFiles : public vertix::io::CFileSystem {
public:
    PedestrianFiles() : vertix::io::CFileSystem(nullptr) {}
    vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char* name) override {
        const auto found = files.find(name);
        if (found == files.end()) {
            return nullptr;
        }
        // The bytes handed over belong to the vector in the map, not to the reader.
        return vertix::io::createMemoryReadFile(found->second.data(), found->second.size(), name,
                                                false);
    }
    // A second Put under the same name replaces the text. Tests that change a default file do so
    // before their first Manager() call or after a Shutdown().
    void Put(const std::string& name, const std::string& text) {
        files[name] = std::vector<uint8_t>(text.begin(), text.end());
    }
    std::map<std::string, std::vector<uint8_t>> files;
};

inline const char* const kWalkGroups = R"(<?xml version="1.0"?>
<groups>
  <group name="street">
    <look meshfile="ped_male.bdae" anifile="ped_anim.bdae" male="true" automatfile="walker.graphml"/>
    <look meshfile="ped_female.bdae" anifile="ped_anim.bdae" male="false" automatfile="walker.graphml"/>
  </group>
</groups>
)";

// Nodes pick a group by its position here: 0 is ordinary, 1 fills every free spot, and 2 has no
// looks, so its nodes are discarded.
inline const char* const kStandGroups = R"(<?xml version="1.0"?>
<stands>
  <group name="corner">
    <look meshfile="ped_male.bdae" anifile="ped_anim.bdae" male="true" automatfile="stander.graphml"/>
  </group>
  <group name="fans" always_generate="true">
    <look meshfile="ped_female.bdae" anifile="ped_anim.bdae" male="false" automatfile="stander.graphml"/>
  </group>
  <group name="empty"/>
</stands>
)";

// Gives every district the same two numbers. With the default weights only the first district
// counts, so DistrictTable(3, 5) yields targets of 3 walkers and 5 standers.
inline std::string DistrictTable(int32_t walk, int32_t stand) {
    std::string text = "<?xml version=\"1.0\"?>\n<attributes>\n";
    for (const char* district : CPedestrianManager::kDistrictNames) {
        text += std::string("<group name=\"") + district + "\"><int name=\"WalkNum\" value=\"" +
                std::to_string(walk) + "\"/><int name=\"StandNum\" value=\"" +
                std::to_string(stand) + "\"/></group>\n";
    }
    return text + "</attributes>\n";
}

class PedestrianLevel : public testing::Test {
protected:
    PedestrianLevel()
        : filesRef(new PedestrianFiles()),
          files(*filesRef),
          settings(&files),
          sound(log),
          scene(new vertix::scene::CSceneManager(nullptr, nullptr, nullptr)) {
        CCityManager::Shutdown();
        CSoundThrottle::Global().Clear();
        SeedGameRand(7);
        MemStream::SetFileSystem(&files);
        files.Put("PedestrianGroup.xml", kWalkGroups);
        files.Put("PedestrianStandGroup.xml", kStandGroups);
        files.Put("Area.Table.xml", DistrictTable(10, 4));
        auto device = std::make_unique<CParamGroupSet>();
        // The pointer survives the move below because only the owning pointer moves, not the set.
        // It lets a test change a setting later, as long as the adopted set lives.
        deviceGroup = &device->GetOrCreateGroup("Device");
        deviceGroup->SetInt(FixedString128("NPC_PedestrianPoolSize"), 8);
        deviceGroup->SetString(FixedString128("PedestrianArea"), "Area.Table.xml");
        settings.AdoptTable("DeviceProfile", std::move(device));
        auto level = std::make_unique<CParamGroupSet>();
        npcGroup = &level->GetOrCreateGroup("NPC");
        // With the hero at the origin looking north, the tests put the spawn centre at (0, 750)
        // and the kill centre at (0, 3000). A node at y = 1800 is 1050 from the first and 1200
        // from the second, so it lies in the ring.
        npcGroup->SetInt(FixedString128("NpcSpawnRadius"), 1000);
        npcGroup->SetInt(FixedString128("NpcKillRadius"), 4000);
        npcGroup->SetInt(FixedString128("NpcSpawnInterval"), 500);
        settings.AdoptTable("LevelSettings", std::move(level));
        SetWeights({1.0f, 0.0f, 0.0f, 0.0f, 0.0f});

        ObjectServices services;
        services.sound = &sound;
        services.sceneRoot = scene->getRootSceneNode();
        objects = std::make_unique<CGameObjectManager>(services);
        objects->SetFactory([this](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            // Recorded before the object exists; a hero registered directly never appears here.
            created.push_back(typeId);
            if (typeId == 120001 || typeId == 120003) {
                return std::make_unique<CPedestrian>(typeId);
            }
            if (typeId == CPedestrianNodeObject::kTypeId) {
                return std::make_unique<CPedestrianNodeObject>(typeId);
            }
            return std::make_unique<CGameObject>(typeId);
        });
        CurrentTrafficView() = TrafficView();
    }
    ~PedestrianLevel() override {
        // Objects go first, while the node map still lives: dying node objects hand their nodes to
        // it and pedestrians give back their private ids.
        objects.reset();
        CCityManager::Shutdown();
        nodes.reset();
        scene->getRootSceneNode()->removeAll();
        MemStream::SetFileSystem(nullptr);
        CSoundThrottle::Global().SetClock(nullptr);
        CSoundThrottle::Global().Clear();
        CurrentTrafficView() = TrafficView();
    }

    void SetWeights(const DistrictWeights& weights) {
        auto table = std::make_unique<CParamGroupSet>();
        CParamBlock& group = table->GetOrCreateGroup("AmbienceDistricts");
        for (size_t i = 0; i < weights.size(); ++i) {
            group.SetFloat(FixedString128(CPedestrianManager::kDistrictNames[i]), weights[i]);
        }
        settings.AdoptTable("SoundSettings", std::move(table));
    }

    CPedestrianManager& Manager() { return CCityManager::GetInstance().Pedestrians(); }

    // A node in the map (ids from 1 up unless given).
    CPedestrianPathNode* AddNode(int32_t kind, const Vec3& at, std::vector<int32_t> links = {},
                                 int32_t group = 0, int32_t nodeId = 0) {
        // The map keeps the node from here on. Links are ids, so they may name nodes added later.
        auto* node = new CPedestrianPathNode();
        node->kind = kind;
        node->position = at;
        node->direction = Vec3(0.0f, 1.0f, 0.0f);
        node->links = std::move(links);
        node->groupIndex = group;
        // A given id does not advance the counter: after automatic ids 1 and 2 and a given 3, the
        // next automatic id is 3 again and replaces that node in lookups.
        node->id = nodeId != 0 ? nodeId : ++lastNodeId;
        nodes->Insert(node);
        return node;
    }

    CGameObject* AddHero(const Vec3& at = Vec3()) {
        auto hero = std::make_unique<CGameObject>(70030);
        hero->id = kPlayerObjectId;
        hero->position = at;
        // The view holds its own copy of the position, so moving the hero later does not change
        // it.
        CurrentTrafficView().playerPosition = at;
        return objects->RegisterObject(std::move(hero));
    }

    CPedestrian* NewPedestrian(const Vec3& at = Vec3()) {
        auto* pedestrian = dynamic_cast<CPedestrian*>(objects->CreateObject(120001));
        if (pedestrian != nullptr) {
            pedestrian->position = at;
        }
        return pedestrian;
    }

    // The first spawn pass: the node lists, then a frame of clock.
    void StartPasses() {
        // Nodes added afterwards are not in the lists until this runs again.
        Manager().BuildNodeLists();
        Manager().Update(1);
    }

    // Counts creations, including pedestrians destroyed since; one reused from the pool adds
    // nothing.
    int32_t Count(int32_t typeId) const {
        return static_cast<int32_t>(std::count(created.begin(), created.end(), typeId));
    }

    vertix::Ref<PedestrianFiles> filesRef;
    PedestrianFiles& files;
    CSettingsManager settings;
    CParamBlock* deviceGroup = nullptr;
    CParamBlock* npcGroup = nullptr;
    // Declared before the sound double, which is constructed with it.
    TestLog log;
    RecordingSound sound;
    vertix::Ref<vertix::scene::CSceneManager> scene;
    std::unique_ptr<CPedestrianNodeMap> nodes = std::make_unique<CPedestrianNodeMap>();
    std::unique_ptr<CGameObjectManager> objects;
    std::vector<int32_t> created;
    int32_t lastNodeId = 0;
};
