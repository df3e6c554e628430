/*
 * Connects limit zones, mission props, rings, random quest givers and launch points to the running
 * game: each asks for what it needs through a host interface, and the classes here answer from the
 * object manager, the hero, the HUD, the camera and the quests. The hosts keep no state of their
 * own. They look their managers and services up at the moment of the call, and where a checked one
 * is absent the call does nothing or gives a neutral answer such as null, false, an empty text or
 * -1. InstallPropHosts hands the hosts and a few plain functions to the gameplay code. The quest
 * manager must exist by then, since the random quest hook is stored in it.
 */
#include "worlds/game_props_world.h"

#include <algorithm>
#include <memory>

#include "enemy_objects.h"
#include "game_action_hud.h"
#include "game_collada_factory.h"
#include "game_object.h"
#include "hud_combat_hooks.h"
#include "action_services.h"
#include "bosses/boss_korrin.h"
#include "chase_rings.h"
#include "camera_service.h"
#include "collectable_object.h"
#include "collection_mission_start.h"
#include "limit_zone.h"
#include "graph_instance.h"
#include "hud_mail.h"
#include "kqf/console.h"
#include "launch_point.h"
#include "main_character.h"
#include "skill_manager.h"
#include "hud_manager.h"
#include "mission_prop.h"
#include "random_quest_giver.h"
#include "text_manager.h"
#include "tracer_anchors.h"
#include "visual_manager.h"
#include "waypoint_ring.h"
#include "lod_group_set.h"
#include "motion_component.h"
#include "object_manager.h"
#include "quest_manager.h"
#include "quest_service.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace {

class CGameLimitZoneHost final : public ILimitZoneHost {
public:
    CGameObject* CreateObject(int32_t typeId) override {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        return manager != nullptr ? manager->CreateObject(typeId) : nullptr;
    }
    CGameObject* FindObject(int32_t id) override {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        return manager != nullptr ? manager->GetObject(id) : nullptr;
    }
    // Takes the larger of the x and y extents and ignores z: an extent of (2, 6, 9) gives 6.
    // Without a motion component it returns false and leaves size as the caller had it, so size
    // may be read only after true.
    bool MotionSize(const CGameObject& object, float& size) override {
        if (object.motion == nullptr) {
            return false;
        }
        const Vec3& extent = object.motion->GetSize();
        size = std::max(extent.x, extent.y);
        return true;
    }
    // The order matters: the shape scale, the rotation source and the centre offset are all set
    // before the body is synced, so that the sync moves the body with the three in place. Only the
    // first centre offset component is cleared. An object without a motion component is left as it
    // is.
    void ScaleShapes(CGameObject& object, const Vec3& scale) override {
        if (object.motion != nullptr) {
            object.motion->SetShapeScale(scale);
            // The body takes the wall's whole turn, not only its heading:
            // the top wall, facing down, lies flat over the zone.
            object.motion->ownerRotationSource = true;
            // A wall's point is the middle of its face: the box stands
            // centred on it, not on top of it as a prop on the ground.
            object.motion->centreOffset[0] = 0.0f;
            // The wall's body was made where the object was created; a
            // static body would stay there (and pull the wall back to it).
            object.motion->SyncBodyTransform();
        }
    }
    // The node is put into a counted reference as soon as it is made. It is given a name but no
    // parent here, so placing it in the scene is left to the caller.
    SceneNodeRef CreateEmptyNode(const std::string& name) override {
        SceneNodeRef node(new vertix::scene::CEmptySceneNode(-1));
        node->setName(name);
        return node;
    }
    // Passes the LOD group set a loader along with the name. The loader builds one scene from the
    // file name it is given, so which file is asked for is up to the set.
    SceneNodeRef CreateModelNode(const std::string& name) override {
        return CLodGroupSet::Get().LoadModel(
            [](const std::string& file) -> SceneNodeRef {
                // The video driver is reached from the scene root through its scene manager. If
                // any link of that chain is absent the loader answers with an empty reference,
                // before anything is built.
                vertix::scene::ISceneNode* root = CGameObject::Services().sceneRoot;
                vertix::scene::CSceneManager* scene =
                    root != nullptr ? root->getSceneManager() : nullptr;
                if (scene == nullptr || scene->getVideoDriver() == nullptr) {
                    return nullptr;
                }
                SGameSceneBuild how;
                how.logLabel = "[props] limit zone visual";
                return BuildGameScene(scene->getVideoDriver(), file.c_str(), how);
            },
            name);
    }
};

// The hero's moves and the quest target reach the hero and the prop's quest;
// a scripted view is the camera's fixed shot (its first timing the field of
// view, -1 keeping it; then the blend and the hold in milliseconds).
class CGameMissionPropHost final : public IMissionPropHost {
public:
    CGameObject* CreateObject(int32_t typeId) override {
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        return manager != nullptr ? manager->CreateObject(typeId) : nullptr;
    }
    // Setting a marker goes through the mini-map service with the prop's names 0 and 1, while
    // removing one goes through the panels with name 2. The two services are checked separately,
    // so one call may take effect where the other does nothing. The highlighted argument is
    // ignored.
    void SetMiniMapMarker(int32_t objectId, int32_t kind, const CGameObject& prop, bool flag,
                          bool /*highlighted*/) override {
        ActionServices* actions = CGameObject::Services().actions;
        if (actions != nullptr && actions->miniMap != nullptr) {
            actions->miniMap->SetObjectMarker(objectId, kind, prop.names[0].c_str(),
                                              prop.names[1].c_str(), flag ? 1 : 0);
        }
    }
    void RemoveMiniMapMarker(int32_t objectId, int32_t kind, const CGameObject& prop) override {
        ActionServices* actions = CGameObject::Services().actions;
        if (actions != nullptr && actions->panels != nullptr) {
            actions->panels->RemoveMiniMapMarker(objectId, kind, prop.names[2].c_str());
        }
    }
    // With t0 = -1, t1 = 500 and t2 = 2000 the shot keeps the field of view, blends over half a
    // second and holds for two seconds. The first two timings are passed as floats, the hold as an
    // integer.
    void StartPointSequence(int32_t ownerId, const Vec3& from, const Vec3& to, int32_t t0,
                            int32_t t1, int32_t t2) override {
        if (IGameCamera* camera = CGameObject::Services().gameCamera) {
            camera->SetFixedShot(ownerId, from, to, static_cast<float>(t0),
                                 static_cast<float>(t1), t2);
        }
    }
    void SetCarryTarget(int32_t targetId, int32_t value) override {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->SetCarryTarget(targetId, value);
        }
    }
    void StartWebDrag(int32_t targetRef) override {
        CMainCharacter* hero = CMainCharacter::Get();
        if (hero == nullptr) {
            return;
        }
        // A reference of -1 means no target: it clears the hero's pull target directly. Other
        // values go through the hero's own drag request.
        if (targetRef == -1) {
            hero->pullTargetId = -1;
        } else {
            hero->RequestWebDrag(targetRef);
        }
    }
    // The hero's destination move (behaviour mode 15) from where it stands.
    void ApproachPoint(const Vec3& destination) override {
        // The origin is a snapshot of the hero's position at this call, so calling again starts a
        // new move from wherever the hero then stands. Both ends are stored before the mode is
        // switched.
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->destinationPoint = destination;
            hero->destinationOrigin = hero->position;
            hero->behaviourMode = kApproachMode;
        }
    }
    // The target and its label in the quest record of the prop's quest.
    void SetQuestTarget(const CGameObject& prop, int32_t targetRef,
                        const std::string& text) override {
        // The quest is looked up by the name the prop carries, which need not be the quest now
        // running. If no quest has that name, neither the target nor the label is written.
        CQuestService* quests = CGameObject::Services().quests;
        if (QuestState* quest = quests != nullptr ? quests->FindQuest(prop.QuestName()) : nullptr) {
            quest->targetId = targetRef;
            quest->targetTag = FixedString(text);
        }
    }

private:
    static constexpr int32_t kApproachMode = 15;
};

// A ring is current when the running quest's ring course lets it be flown.
class CGameRingHost final : public IRingHost {
public:
    void SetMiniMapTarget(int32_t objectId, int32_t kind) override {
        if (IActionHud* hud = Hud()) {
            hud->SetMiniMapTarget(objectId, kind);
        }
    }
    void RemoveMiniMapTarget(int32_t objectId, int32_t kind) override {
        if (IActionHud* hud = Hud()) {
            hud->RemoveMiniMapTarget(objectId, kind);
        }
    }
    void PlayMiniMapTargetAnimation(int32_t objectId, int32_t kind) override {
        if (IActionHud* hud = Hud()) {
            hud->FlashMiniMapTarget(objectId, kind);
        }
    }
    // Unlike the other mini-map target calls, this one goes straight to the game's action HUD and
    // does not depend on the action services being set.
    void StopMiniMapTargetAnimation(int32_t objectId, int32_t kind) override {
        CGameActionHud::Get().StopMiniMapTargetAnimation(objectId, kind);
    }
    void ShowPassGrade(int32_t grade) override {
        // Any grade other than perfect or good is logged as missed, while the unchanged number is
        // what gets displayed below.
        kqf::Console::Println("[props] ring pass graded %s",
                              grade == CWaypointRing::kPerfect ? "perfect"
                              : grade == CWaypointRing::kGood  ? "good"
                                                               : "missed");
        ActionServices* actions = CGameObject::Services().actions;
        // Without the game's panels the HUD's rating shows the grade itself.
        if (actions != nullptr && actions->panels != nullptr) {
            // Exactly one of the two displays gets the grade, so a pass is not shown twice.
            actions->panels->ShowRatingMissBar(grade);
        } else {
            HudShowRatingMissResult(grade);
        }
    }
    // No quest running: no ring is current.
    bool IsCurrentRouteObject(const CGameObject& ring) override {
        // The decision is the quest's: it gets the ring's id and a function that tells whether a
        // given ring has been passed.
        CQuestService* quests = CGameObject::Services().quests;
        const QuestState* running = quests != nullptr ? quests->GetRunningQuest() : nullptr;
        return running != nullptr && running->IsCurrentRouteObject(ring.id, IsRingPassed);
    }
    // Both outputs are written only when the answer is true. With no scene root, scene manager or
    // active camera they keep their old values.
    bool CameraView(Vec3& eye, Vec3& target) override {
        vertix::scene::ISceneNode* root = CGameObject::Services().sceneRoot;
        vertix::scene::CSceneManager* scene = root != nullptr ? root->getSceneManager() : nullptr;
        vertix::scene::ICameraSceneNode* camera =
            scene != nullptr ? scene->getActiveCamera() : nullptr;
        if (camera == nullptr) {
            return false;
        }
        // The eye comes from the absolute matrix, so a camera attached to another node still gives
        // its place in the world and not its offset from the parent.
        eye = camera->getAbsoluteMatrix().getTranslation();
        target = camera->getTarget();
        return true;
    }
    // Searches by name from the hero's own scene node. A hero without a scene node gives an empty
    // reference, which the caller has to check before asking for its position.
    SceneNodeRef FindHeroBone(const CGameObject& hero) override {
        return hero.sceneNode != nullptr
                   ? vertix::scene::findNodeByName(hero.sceneNode.get(), "Bip001")
                   : SceneNodeRef();
    }
    // A node placed by its box answers the box's centre, as the trail ends do.
    Vec3 NodeWorldPosition(const SceneNodeRef& node) override {
        // For a node with the flag, a world box from (0, 0, 0) to (2, 4, 6) answers (1, 2, 3),
        // whatever its matrix holds. Other nodes answer their matrix translation. The reference
        // must not be empty, since it is followed at once.
        return (node->getFlags() & vertix::scene::ESNF_SORT_BY_BOX_CENTER) != 0
                   ? node->getWorldBoundingBox().getCenter()
                   : node->getAbsoluteMatrix().getTranslation();
    }

private:
    static IActionHud* Hud() {
        ActionServices* actions = CGameObject::Services().actions;
        return actions != nullptr ? actions->hud : nullptr;
    }
};

// The mail widget is the HUD's widget 29; the texts are the "strID"
// enumeration's entries in the text manager.
class CGameRandomQuestGiverHost final : public IRandomQuestGiverHost {
public:
    // An absent widget also reads as an empty text, so the caller cannot tell it from a mail that
    // has no answer.
    std::string MailAnswer() override {
        CHudMailWidget* mail = MailWidget();
        return mail != nullptr ? mail->GetAnswer() : std::string();
    }
    void AddMail(int32_t sender, int32_t value, int32_t flag, int32_t kind,
                 const std::string& title, const std::string& extra,
                 const std::string& body) override {
        // The widget takes the value as the mail's kind, the flag as its
        // portrait frame and the offer's kind as its unused extra.
        if (CHudMailWidget* mail = MailWidget()) {
            mail->AddMail(sender, value, flag, kind, title, extra, std::string(), body);
        }
    }
    // Works in two steps: the constants turn the name into an index, then the text manager turns
    // the index into the text. Both services are needed, so the lack of either gives an empty
    // text.
    std::string TextByName(const std::string& name) override {
        ActionServices* actions = CGameObject::Services().actions;
        CTextManager* texts = CTextManager::GetInstance();
        if (actions == nullptr || actions->constants == nullptr || texts == nullptr) {
            return std::string();
        }
        const char* text = texts->GetStringByIndex(actions->constants->GetEnumValue("strID", name));
        // The null check has to stay: building a std::string from a null pointer is undefined
        // behaviour.
        return text != nullptr ? text : std::string();
    }

private:
    // The checked cast gives null when the widget is absent or is of another type, so one null
    // test is enough for the callers.
    static CHudMailWidget* MailWidget() {
        CHudManager* hud = CHudManager::GetInstance();
        return hud != nullptr ? dynamic_cast<CHudMailWidget*>(hud->GetWidget(29)) : nullptr;
    }
};

// The hero readies a launch as it does for the catapult.
class CGameLaunchPointHost final : public ILaunchPointHost {
public:
    // Gives the type of the leaf state the hero's graph is in now. -1 stands for no hero or no
    // graph, so it must not be read as a state.
    int32_t HeroStateNodeType() override {
        CMainCharacter* hero = CMainCharacter::Get();
        return hero != nullptr && hero->graph != nullptr ? hero->graph->GetCurrentLeafType() : -1;
    }
    bool OwnsSkill(int32_t skillId) override {
        CSkillManager* skills = CSkillManager::GetInstance();
        return skills != nullptr && skills->GetSkill(skillId).owned;
    }
    // The point is passed by id and looked up again here, so a request for an object that no
    // longer exists is dropped and never reaches the hero.
    void ReadyLaunch(int32_t pointId) override {
        CMainCharacter* hero = CMainCharacter::Get();
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        CGameObject* point = manager != nullptr ? manager->GetObject(pointId) : nullptr;
        if (hero != nullptr && point != nullptr) {
            hero->RequestReadyLaunch(*point);
        }
    }
};

}  // namespace

// Gives a bullet two trails: a line tied to both the bullet and the gun's muzzle node, and a
// streak that follows the bullet alone. Only the line is returned. This function's own reference
// to the streak ends on return, so the caller gets no handle to it.
vertix::Ref<CTracer> AddGunShotTrails(const CGameObject& bullet, const CGameObject& gun) {
    CVisualManager* visual = CVisualManager::GetInstance();
    // Without a visual manager no tracer is created, and the caller gets an empty reference that
    // it must test before use.
    if (visual == nullptr) {
        return {};
    }
    vertix::Ref<CTracerObjectLink> line =
        CreateTracerObjectLink(bullet.id, std::string(), gun.id, "dummy_muzzlew");
    visual->AddTrail("HeliBullet", line.get(), "BulletTrailLine");
    vertix::Ref<CTracerObjectAnchor> streak = CreateTracerObjectAnchor(bullet.id, std::string());
    visual->AddTrail("HeliBullet02", streak.get(), "BulletTrail02");
    return line;
}

// A registry that is already live is returned as it is, whoever made it; one is made here only
// when there is none.
CRandomQuestGiverRegistry& GameGiverRegistry() {
    if (CRandomQuestGiverRegistry* live = CRandomQuestGiverRegistry::Get()) {
        return *live;
    }
    // Made once, by the first level's start, and kept to the end.
    static std::unique_ptr<CRandomQuestGiverRegistry> made;
    made = std::make_unique<CRandomQuestGiverRegistry>();
    return *made;
}

// Like the other host accessors below, this builds its host on the first call and returns the same
// object each time. The address therefore stays valid until the program exits, which lets the
// installer pass it on as a plain pointer.
ILaunchPointHost& GameLaunchPointHost() {
    static CGameLaunchPointHost host;
    return host;
}

IRandomQuestGiverHost& GameRandomQuestGiverHost() {
    static CGameRandomQuestGiverHost host;
    return host;
}

IRingHost& GameRingHost() {
    static CGameRingHost host;
    return host;
}

IMissionPropHost& GameMissionPropHost() {
    static CGameMissionPropHost host;
    return host;
}

ILimitZoneHost& GameLimitZoneHost() {
    static CGameLimitZoneHost host;
    return host;
}

void InstallPropHosts() {
    SetLimitZoneHost(&GameLimitZoneHost());
    SetMissionPropHost(&GameMissionPropHost());
    SetRingHost(&GameRingHost());
    // The chase hooks are the boss's static functions, so ring code can report to the chase
    // without depending on the boss class.
    SetRingChaseHooks({CBossKorrin::RegisterChaseObject, CBossKorrin::AddChaseTime});
    // Finds the ring by id on each call and keeps no pointer, so a ring that has been removed
    // simply counts as not passed.
    SetRingPassedTest([](int32_t id) {
        CGameObjectManager* objects = CGameObjectManager::GetInstance();
        CGameObject* object = objects != nullptr ? objects->GetObject(id) : nullptr;
        // The object is first asked whether it is a ring challenge, then the checked cast confirms
        // the class. An object that fails either test yields null and so counts as not passed.
        const auto* ring = object != nullptr && object->IsRingChallenge()
                               ? dynamic_cast<const CWaypointRing*>(object)
                               : nullptr;
        return ring != nullptr && ring->IsPassed();
    });
    SetRandomQuestGiverHost(&GameRandomQuestGiverHost());
    SetLaunchPointHost(&GameLaunchPointHost());
    SetCollectionMissionStart(StartCollectableMission);
    CGunner::SetShotTrails(AddGunShotTrails);
    // The random quests' director is the givers' first giver.
    if (CQuestManager* quests = CQuestManager::GetInstance()) {
        // The registry is fetched when the quest manager calls this function, not at install time,
        // so installing does not create one by itself.
        quests->makeRandomQuestDirector = [] { return GameGiverRegistry().MakeFirstGiver(); };
    }
}
