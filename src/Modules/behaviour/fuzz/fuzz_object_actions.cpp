// Runs node actions as a graph file may hold them (any id, any parameters,
// any text) on the objects of a small world: a hero, an enemy and a plain
// object with scene nodes and motion, a stolen and a police car on a chain
// of two waypoints (their own actions go to them, and they drive a frame
// after each action), and a random quest that one of them belongs to. Inputs are a sequence of
// records: four little-endian int32 (id, p1, p2, p3), a text length byte and the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "action_services.h"
#include "camera_service.h"
#include "enemy_objects.h"
#include "game_object.h"
#include "menu_service.h"
#include "motion_component.h"
#include "npc_car.h"
#include "object_actions.h"
#include "object_manager.h"
#include "path_node.h"
#include "quest_service.h"
#include "street_mission_double.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

SceneNodeRef Node(const char* name) {
    SceneNodeRef node(new vertix::scene::CEmptySceneNode(0));
    node->setName(name);
    return node;
}

void Furnish(CGameObject& object) {
    object.SetSceneNode(Node("body"));
    SceneNodeRef child = Node("back");
    object.sceneNode->addChild(child.get());
    object.AttachComponent(std::make_unique<CMotionComponent>(&object));
}

int32_t ReadInt(const uint8_t* data) {
    int32_t value;
    std::memcpy(&value, data, sizeof(value));
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StreetMissionQuests quests;
    // Menus and a camera that answer nothing, and a services record with no
    // service: the actions that reach them run their own arithmetic and
    // text handling up to the call.
    IMenuService menus;
    IGameCamera camera;
    ActionServices actionServices;
    ObjectServices services;
    services.quests = &quests;
    services.menus = &menus;
    services.gameCamera = &camera;
    services.actions = &actionServices;
    CGameObjectManager manager(services);
    manager.Library().names = {{"Plain", 99001}, {"Enemy", 40000}};

    CGameObject* hero = manager.CreateObject(object_type::kPlayer);
    CGameObject* enemy = manager.CreateObject(40000);
    CGameObject* self = manager.CreateObject(99001);
    if (hero == nullptr || enemy == nullptr || self == nullptr) {
        return 0;
    }
    for (CGameObject* object : {hero, enemy, self}) {
        Furnish(*object);
    }
    self->names[2] = FixedString("Fuzz");
    StreetMissionDouble& quest = quests.Mission("Fuzz");
    quest.targetId = enemy->id;
    quest.objectCodes[1] = hero->id;
    quest.objectCodes[2] = enemy->id;

    // Small parameters become object ids of the world now and then, so that
    // reference and id actions reach live objects.
    CGameObject* first = manager.CreateObject(70020);
    CGameObject* last = manager.CreateObject(70020);
    auto* stolen = static_cast<CNpcCar*>(manager.CreateObject(130000));
    auto* police = static_cast<CNpcCar*>(manager.CreateObject(CNpcCar::kPoliceType));
    if (first == nullptr || last == nullptr || stolen == nullptr || police == nullptr) {
        return 0;
    }
    if (auto* node = dynamic_cast<CPathNode*>(first)) {
        node->successorId = last->id;
    }
    first->position = Vec3(0, 3000, 0);
    last->position = Vec3(4000, 3000, 0);
    const int32_t ids[] = {hero->id, enemy->id, self->id, stolen->id, police->id, first->id};
    auto param = [&](int32_t raw) { return raw >= 100 && raw < 106 ? ids[raw - 100] : raw; };
    // The actions run as the object's own graph runs them, so that a removal
    // of the object (action 476) keeps it alive until the run is over.
    const int32_t selfId = self->id;
    self->graphBusy = 1;
    size_t at = 0;
    while (size - at >= 17 && manager.GetObject(selfId) == self) {
        const int32_t id = ReadInt(data + at);
        const int32_t p1 = param(ReadInt(data + at + 4));
        const int32_t p2 = param(ReadInt(data + at + 8));
        const int32_t p3 = param(ReadInt(data + at + 12));
        const size_t length = data[at + 16];
        at += 17;
        const size_t taken = length < size - at ? length : size - at;
        const std::string text(reinterpret_cast<const char*>(data + at), taken);
        at += taken;
        if ((id >= 454 && id <= 458) || id == 544) {
            (p3 & 1 ? police : stolen)->ExecuteAction(nullptr, id, p1, p2, p3, text);
        } else {
            ExecuteBaseAction(*self, nullptr, id, p1, p2, p3, text);
        }
        for (CNpcCar* car : {stolen, police}) {
            if (manager.GetObject(car->id) == car) {
                car->Update(16);
            }
        }
    }
    self->graphBusy = 0;
    manager.DestroyAllObjects();
    return 0;
}
