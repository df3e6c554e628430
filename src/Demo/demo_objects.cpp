#include "demo_objects.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cstdio>

#include "animation_component.h"
#include "application.h"
#include "blend_animation_component.h"
#include "demo_physics.h"
#include "dock_manager.h"
#include "game_object.h"
#include "kqf/console.h"
#include "lod_group_set.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_components.h"
#include "object_manager.h"
#include "param_block.h"
#include "param_group_set.h"
#include "physics_factory.h"
#include "physics_rigid_body.h"
#include "physics_shape.h"
#include "physics_world.h"
#include "progress_service.h"
#include "quest_guide_arrow.h"
#include "quest_service.h"
#include "settings_manager.h"
#include "time_scale.h"
#include "vertix/scene/empty_scene_node.h"
#include "web_line.h"
#include "world.h"

namespace {

const FixedString128& Key(const char* name) {
    // The table's keys, interned once each.
    static std::vector<std::pair<std::string, FixedString128>> keys;
    for (const auto& [text, key] : keys) {
        if (text == name) {
            return key;
        }
    }
    keys.emplace_back(name, FixedString128(name));
    return keys.back().second;
}

float FloatOr(const CParamBlock& group, const char* name, float fallback) {
    float value = fallback;
    group.GetFloat(Key(name), value);
    return value;
}

std::string TextOr(const CParamBlock& group, const char* name) {
    std::string value;
    group.GetString(Key(name), value);
    return value;
}

}  // namespace

// --- The flat ground ---

bool CFlatGround::RayTest(const vertix::core::vector3df& from, const vertix::core::vector3df& to,
                          int32_t, int32_t, vertix::core::vector3df& hit,
                          vertix::core::vector3df& normal) {
    const float a = from.z - mHeight;
    const float b = to.z - mHeight;
    // Both ends on one side (or the segment lies in the plane): no crossing.
    if ((a > 0.0f && b > 0.0f) || (a < 0.0f && b < 0.0f) || a == b) {
        return false;
    }
    const float t = a / (a - b);
    hit = from + (to - from) * t;
    hit.z = mHeight;
    normal = vertix::core::vector3df(0.0f, 0.0f, a >= 0.0f ? 1.0f : -1.0f);
    return true;
}

bool CFlatGround::SegmentHits(const vertix::core::vector3df& from,
                              const vertix::core::vector3df& to, int32_t group, int32_t mask) {
    vertix::core::vector3df hit;
    vertix::core::vector3df normal;
    return RayTest(from, to, group, mask, hit, normal);
}

// --- The demo's objects ---

namespace {

// A prop or character of the demo: it rests on the ground, so every
// position it is given snaps to the ground within reach of it.
class CDemoObject : public CGameObject {
public:
    using CGameObject::CGameObject;
    void SetPosition(const Vec3& newPosition) override {
        Vec3 ground = newPosition;
        FindGroundSnap(newPosition, ground);
        CGameObject::SetPosition(ground);
    }
};

// The demo's hero stands on the ground like the other objects.
class CDemoHero : public CMainCharacter {
public:
    using CMainCharacter::CMainCharacter;
    void SetPosition(const Vec3& newPosition) override {
        Vec3 ground = newPosition;
        FindGroundSnap(newPosition, ground);
        CMainCharacter::SetPosition(ground);
    }
};

}  // namespace

std::unique_ptr<CGameObjectRoot> MakeGroundedDemoObject(int32_t typeId) {
    return std::make_unique<CDemoObject>(typeId);
}

float CDemoObjects::GroundHeight() {
    return -CDemoPhysics::kWorldOrigin[2] / CDemoPhysics::kSceneScale;
}

void SeedDemoQuests(CQuestService& quests) {
    QuestObjective& bridge =
        quests.GetQuest("MainMission001")->objectives["MainMission001_FightOnBridge"];
    bridge.targetCount = 1;
    bridge.counter = 1;
}

std::unique_ptr<CQuestService> MakeDemoQuests() {
    auto quests = std::make_unique<CQuestService>();
    SeedDemoQuests(*quests);
    return quests;
}

CDemoObjects::CDemoObjects(vertix::scene::ISceneNode* sceneRoot)
    : TGameGlobal(this), mGround(GroundHeight()) {
    // The world's units are those of the physics (a crate is 100 wide); the
    // node under which the objects hang shows them at the scene's scale,
    // where the physics demo's block stands too.
    mWorldRoot = vertix::Ref<vertix::scene::ISceneNode>(new vertix::scene::CEmptySceneNode(-1));
    mWorldRoot->setName("world");
    mWorldRoot->setPosition(vertix::core::vector3df(CDemoPhysics::kWorldOrigin[0],
                                                    CDemoPhysics::kWorldOrigin[1],
                                                    CDemoPhysics::kWorldOrigin[2]));
    const float scale = CDemoPhysics::kSceneScale;
    mWorldRoot->setScale(vertix::core::vector3df(scale, scale, scale));
    if (sceneRoot != nullptr) {
        sceneRoot->addChild(mWorldRoot.get());
    }
    ObjectServices services;
    services.sceneRoot = mWorldRoot.get();
    services.setupModelLods = [](vertix::scene::ISceneNode* model, const std::string& file) {
        CLodGroupSet::Get().SetupModelLods(model, file);
    };
    mQuests = MakeDemoQuests();
    mProgress = std::make_unique<CGameProgressService>();
    services.quests = mQuests.get();
    services.progress = mProgress.get();
    services.collision = &mGround;
    services.realFrameTimeMs = [] {
        const CApplication* app = CApplication::GetInstance();
        return app != nullptr ? app->GetRealDelta() : 0;
    };
    // The scene-file factory's render settings: the "Shader" group says how
    // the hero's model is skinned.
    if (CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->LoadTable("RenderSettings", false);
        services.renderSettings = settings->FindTable(FixedString128("RenderSettings"));
    }
    // Slow motion asked for by animation events runs the game's time scale.
    services.setGlobalTimeScale = [](int32_t percent, int32_t ms) {
        SetTimeScale(percent, ms, false);
    };
    mManager = std::make_unique<CGameObjectManager>(services);
    mManager->SetFactory([](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
        // The level's dock points and traffic network are the game's own
        // classes, which the dock manager and the city expect.
        if (typeId == 20004 || typeId == 20007 || typeId == 30000 || typeId == 30001) {
            return CreateGameObject(typeId);
        }
        // The hero is the hero class, which web lines and the actions look
        // for; the lines hang in the air between their two ends.
        if (typeId == object_type::kPlayer) {
            return std::make_unique<CDemoHero>(typeId);
        }
        if (typeId == CWebLine::kTypeId) {
            return CreateGameObject(typeId);
        }
        // The cut-scene object and the quest arrow do not rest on the ground.
        if (typeId == object_type::kPlainObject) {
            return std::make_unique<CGameObject>(typeId);
        }
        if (typeId == CQuestGuideArrow::kTypeId) {
            return std::make_unique<CQuestGuideArrow>();
        }
        return std::make_unique<CDemoObject>(typeId);
    });
    // The level's dock points live as long as its objects.
    mDocks = std::make_unique<CDockManager>();
}

// The objects go first: they hold scene nodes and call their services.
CDemoObjects::~CDemoObjects() {
    mManager.reset();
    mDocks.reset();
    CWorld* world = CWorld::GetInstance();
    if (mGroundBody != nullptr && world != nullptr) {
        world->GetCollisionWorld()->RemoveBody(mGroundBody);
        world->GetPhysicsFactory()->DestroyRigidBody(mGroundBody);
    }
    mWorldRoot->remove();
}

bool CDemoObjects::ReadRecords(const CParamBlock& group, int32_t& typeId,
                               ObjectClassRecords& records, std::string& error) {
    if (!group.GetInt(Key("Type"), typeId)) {
        error = "it has no Type";
        return false;
    }
    const std::string name = TextOr(group, "Name");
    if (!name.empty()) {
        NameRecord names;
        names.names[0] = name;
        records.name = names;
    }
    const std::string graph = TextOr(group, "Graph");
    bool run = false;
    group.GetBool(Key("RunGraph"), run);
    if (!graph.empty() || run) {
        GraphRecord graphs;
        if (!graph.empty()) {
            graphs.graphs.push_back(graph);
        }
        graphs.run = run;
        records.graph = graphs;
    }
    const std::string model = TextOr(group, "Model");
    if (!model.empty()) {
        ModelRecord file;
        file.fileName = model;
        records.model = file;
    }
    PlacementRecord placement;
    placement.position =
        Vec3(FloatOr(group, "X", 0.0f), FloatOr(group, "Y", 0.0f), FloatOr(group, "Z", 0.0f));
    placement.rotation = Vec3(0.0f, 0.0f, FloatOr(group, "Yaw", 0.0f));
    const float scale = FloatOr(group, "Scale", 1.0f);
    placement.scale = Vec3(scale, scale, scale);
    bool visible = true;
    group.GetBool(Key("Visible"), visible);
    placement.visible = visible ? 1 : 0;
    records.placement = placement;
    const std::string clip = TextOr(group, "Clip");
    if (!clip.empty()) {
        // Kind 1 cross-fades between clips; any other kind is the clip
        // player. Either plays the model's own file: Init puts its animator
        // on the model and selects the clip.
        int32_t kind = 0;
        group.GetInt(Key("AnimationKind"), kind);
        records.components = [clip, model, kind](CGameObject& owner) {
            std::vector<std::unique_ptr<CObjectComponent>> components;
            auto record = std::make_unique<AnimationRecord>();
            record->modelFile = model;
            record->clipName = clip;
            record->kind = kind;
            std::unique_ptr<CAnimationComponent> animation;
            if (kind == 1) {
                animation = std::make_unique<CBlendAnimationComponent>(&owner);
            } else {
                animation = std::make_unique<CClipAnimationComponent>(&owner);
            }
            animation->AdoptRecord(std::move(record));
            components.push_back(std::move(animation));
            return components;
        };
    }
    return true;
}

std::vector<std::string> CDemoObjects::CreateFromTable() {
    std::vector<std::string> created;
    CSettingsManager* settings = CSettingsManager::GetInstance();
    if (settings == nullptr) {
        return created;
    }
    settings->LoadTable(kTable, false);
    const CParamGroupSet* table = settings->FindTable(FixedString128(kTable));
    if (table == nullptr) {
        kqf::Console::Println("[game] no %s table: the demo places no objects", kTable);
        return created;
    }
    for (const auto& [groupName, group] : table->Groups()) {
        // The set always holds a group for keys outside any group.
        if (group.Keys().empty()) {
            continue;
        }
        int32_t typeId = 0;
        ObjectClassRecords records;
        std::string error;
        if (!ReadRecords(group, typeId, records, error)) {
            kqf::Console::Println("[game] warning: %s object \"%s\" skipped: %s", kTable,
                                  groupName.c_str(), error.c_str());
            continue;
        }
        // The table gives the scene's units; the objects live in the world's.
        PlacementRecord& placement = *records.placement;
        const float scale = CDemoPhysics::kSceneScale;
        placement.position.x = (placement.position.x - CDemoPhysics::kWorldOrigin[0]) / scale;
        placement.position.y = (placement.position.y - CDemoPhysics::kWorldOrigin[1]) / scale;
        placement.position.z = (placement.position.z - CDemoPhysics::kWorldOrigin[2]) / scale;
        placement.scale = placement.scale * (1.0f / scale);
        CGameObject* object = mManager->CreateObject(typeId, records);
        if (object == nullptr) {
            continue;
        }
        // A fade that is not full runs to its target whatever the camera's
        // distance.
        const float alpha = std::clamp(FloatOr(group, "Alpha", 1.0f), 0.0f, 1.0f);
        if (alpha < 1.0f) {
            object->alphaTarget = alpha;
            object->alphaCurrent = alpha;
            object->alphaForced = 1;
        }
        // The hero's web lines start at the two hand nodes of its model.
        if (auto* hero = dynamic_cast<CMainCharacter*>(object)) {
            const std::string hands = TextOr(group, "HandNodes");
            const size_t bar = hands.find('|');
            const std::string names[2] = {hands.substr(0, bar),
                                          bar != std::string::npos ? hands.substr(bar + 1) : ""};
            for (int32_t i = 0; i < 2; ++i) {
                if (!names[i].empty()) {
                    hero->handNodes[i] =
                        SceneNodeRef(FindChildNodeNoCase(hero->sceneNode.get(), names[i]));
                }
            }
        }
        created.push_back(TextOr(group, "Name").empty() ? groupName : TextOr(group, "Name"));
    }
    return created;
}

int32_t CDemoObjects::CreateFromClassLibrary() {
    CWorld* world = CWorld::GetInstance();
    mManager->LoadClassLibrary();
    mManager->LoadTables();
    const int32_t types[2] = {mManager->GetTypeIdByName("DemoCrate"),
                              mManager->GetTypeIdByName("DemoBall")};
    if (world == nullptr || types[0] == -1 || types[1] == -1) {
        kqf::Console::Println(
            "[game] warning: no world or no DemoCrate and DemoBall classes in gol.bin: no "
            "objects fall");
        return 0;
    }
    // The scene's ground as a plane of the collision world, in the objects'
    // collision group; the debug view leaves it out (it has no edges).
    CPhysicsFactory* factory = world->GetPhysicsFactory();
    mGroundBody = factory->CreateRigidBody(
        factory->CreateShape(new btStaticPlaneShape(btVector3(0, 0, 1), GroundHeight()), 0));
    mGroundBody->SetCollisionFilter(1, 0xFFFF);
    world->GetCollisionWorld()->AddBody(mGroundBody);
    btRigidBody* plane = mGroundBody->GetRigidBody();
    plane->setCollisionFlags(plane->getCollisionFlags() |
                             btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT);

    std::string cells;
    for (int32_t k = 0; k < kFallingObjects; ++k) {
        // Two rows of six before the scene's objects, crates and balls in
        // turn, each dropped from its own height.
        const int32_t typeId = types[k % 2];
        CGameObject* object = mManager->CreateObject(typeId);
        if (object == nullptr) {
            continue;
        }
        const float x = -500.0f + 200.0f * float(k % 6);
        const float y = k < 6 ? -1250.0f : -1450.0f;
        object->SetPosition(Vec3(x, y, GroundHeight() + 150.0f + 40.0f * float(k)));
        if (object->motion != nullptr) {
            object->motion->SyncBodyTransform();
        }
        mFalling.push_back(object->id);
        char line[96];
        std::snprintf(line, sizeof line, "%s%s %d cell %d", cells.empty() ? "" : ", ",
                      mManager->GetClassName(typeId).c_str(), object->id, object->gridCell);
        cells += line;
    }
    kqf::Console::Println("[game] made by type id from gol.bin: %s", cells.c_str());
    return static_cast<int32_t>(mFalling.size());
}

void CDemoObjects::Update(int32_t deltaMs) {
    mManager->BeginFrame();
    mManager->UpdateObjects(deltaMs);
    mManager->EndFrame();
    // The falling objects that came to rest on the ground since the last frame.
    for (auto it = mFalling.begin(); it != mFalling.end();) {
        CGameObject* object = mManager->GetObject(*it);
        if (object != nullptr && object->motion != nullptr &&
            (object->motion->falling || !object->motion->ground.hit)) {
            ++it;
            continue;
        }
        if (object != nullptr) {
            kqf::Console::Println("[game] %s %d rests at (%.0f, %.0f, %.0f) in grid cell %d",
                                  mManager->GetClassName(object->typeId).c_str(), object->id,
                                  double(object->position.x), double(object->position.y),
                                  double(object->position.z), object->gridCell);
        }
        it = mFalling.erase(it);
    }
}
