// A hero with scripted clips beside enemies that log the tags they are sent,
// on the recording services of HeroWorld: what the hero's clip tags, web
// shots and special fight states are tested against.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation_component.h"
#include "enemy_objects.h"
#include "graph_node_records.h"
#include "hero_doubles.h"
#include "object_tables.h"
#include "projectile.h"
#include "states/hero_state.h"
#include "time_scale.h"
#include "vertix/scene/empty_scene_node.h"

// An enemy (or, of type 40013, the electric boss) that logs every tag it is
// sent as "<id>:<tag>".
class TagEnemy : public CEnemy {
public:
    TagEnemy(int32_t typeId, TestLog* log) : CEnemy(typeId), log(log) {}
    void OnAnimationEvent(const std::string& name) override {
        log->push_back(std::to_string(id) + ":" + name);
        CGameObject::OnAnimationEvent(name);
    }
    TestLog* log;
};
class TagBoss : public CBoss {
public:
    TagBoss(int32_t typeId, TestLog* log) : CBoss(typeId), log(log) {}
    void OnAnimationEvent(const std::string& name) override {
        log->push_back(std::to_string(id) + ":" + name);
    }
    TestLog* log;
};

// Clips whose event times, clip time and end the test sets; every clip
// played is logged.
class ScriptedClips : public CAnimationComponent {
public:
    using CAnimationComponent::CAnimationComponent;
    void Play(const std::string& clip, bool loop, bool restart, int32_t value) override {
        played.push_back(clip);
        CAnimationComponent::Play(clip, loop, restart, value);
    }
    bool IsAnimationDone() override { return done; }
    int32_t GetTimeInClip() const override { return timeInClip; }
    int32_t GetEventTime(const std::string& event) override {
        const auto found = events.find(event);
        return found != events.end() ? found->second : 0;
    }
    std::map<std::string, int32_t> events;
    int32_t timeInClip = 0;
    bool done = true;
    std::vector<std::string> played;
};

class TagWorld : public HeroWorld {
public:
    // Types the factory makes as logging enemies.
    static constexpr int32_t kEnemyType = 40000;

    TagWorld() {
        world.manager->SetFactory([this](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == 40013) {
                return std::make_unique<TagBoss>(typeId, &tags);
            }
            if (typeId == kEnemyType || typeId == 40026 || typeId == 120013) {
                return std::make_unique<TagEnemy>(typeId, &tags);
            }
            if (typeId == CLineShot::kTypeId) {
                // The pellet's class gives it motion and combat.
                auto shot = std::make_unique<CLineShot>(typeId);
                shot->motion = std::make_unique<CMotionComponent>(shot.get());
                shot->combat = std::make_unique<CCharacterCombat>(shot.get(), nullptr);
                return shot;
            }
            return CreateGameObject(typeId);
        });
        ResetTimeScale();
        hero = dynamic_cast<CMainCharacter*>(world.Create(object_type::kPlayer, Vec3(0, 0, 0)));
        hero->motion = std::make_unique<CMotionComponent>(hero);
        auto clips = std::make_unique<ScriptedClips>(hero);
        heroClips = clips.get();
        hero->animation = std::move(clips);
        auto combat = std::make_unique<CCharacterCombat>(hero, nullptr);
        combat->team = 1;
        combat->maxHp = combat->hp = 200.0f;
        hero->combat = std::move(combat);
        hero->SetOrientation(Vec3(0, 1, 0), Vec3(0, 0, 1), 0);
    }
    ~TagWorld() { ResetTimeScale(); }

    // A hittable enemy of team 2 with a model (a node per name given) and a
    // motion component.
    CGameObject* Enemy(const Vec3& where, float hp, std::vector<std::string> nodes = {},
                       int32_t typeId = kEnemyType) {
        CGameObject* enemy = world.Create(typeId, where);
        SceneNodeRef model(new vertix::scene::CEmptySceneNode(0));
        for (const std::string& name : nodes) {
            SceneNodeRef node(new vertix::scene::CEmptySceneNode(0));
            node->setName(name.c_str());
            node->setPosition(Vec3(0, 0, 100));
            model->addChild(node.get());
        }
        enemy->SetSceneNode(model);
        enemy->SetFlags(object_flags::kVisible | 0x40 | 0x80, true);
        auto combat = std::make_unique<CCharacterCombat>(enemy, nullptr);
        combat->team = 2;
        combat->maxHp = 100.0f;
        combat->hp = hp;
        enemy->combat = std::move(combat);
        enemy->motion = std::make_unique<CMotionComponent>(enemy);
        return enemy;
    }
    void Target(CGameObject* object) { CombatOf(*hero).SetTarget(object); }
    // A move record of the hero: its id, damage, reach (no arc or height
    // limit) and kind.
    MCCombatInfo& AddMove(int32_t id, int32_t damage, int32_t kind = 4) {
        MCCombatInfo info;
        info.combatId = id;
        info.damage = damage;
        info.range = 1000;
        info.arc = 360;
        info.height = -1;
        info.hitKind = kind;
        info.singleTarget = 0;
        info.rangeShape = 7;
        hero->combatInfos.push_back(info);
        return hero->combatInfos.back();
    }
    // A damage-info record: kind, damage, reach (column 3) and the
    // single-target switch.
    void AddDamageInfo(int32_t id, int32_t kind, int32_t damage, int32_t reach,
                       int32_t single = 0) {
        ObjectDamageInfo info;
        info.columns[1] = -1;  // height: no limit
        info.columns[2] = reach;
        info.columns[3] = 7;
        info.columns[6] = damage;
        info.columns[8] = kind;
        info.columns[10] = id;
        info.columns[11] = single;
        world.manager->DamageInfos().push_back(info);
    }
    int32_t Count(int32_t typeId) {
        int32_t n = 0;
        for (const int32_t id : world.manager->IterateAll().ids) {
            const CGameObject* object = world.manager->GetObject(id);
            n += object != nullptr && object->typeId == typeId ? 1 : 0;
        }
        return n;
    }
    int32_t CountTag(const std::string& entry) const {
        return static_cast<int32_t>(std::count(tags.begin(), tags.end(), entry));
    }
    bool Logged(const std::string& line) const {
        return std::find(world.log.begin(), world.log.end(), line) != world.log.end();
    }

    TestLog tags;
    CMainCharacter* hero = nullptr;
    ScriptedClips* heroClips = nullptr;
};

// A node of a hero type with its parameters, kept for the test's run.
template <int32_t kType>
inline std::unique_ptr<CHeroState> MakeState(std::initializer_list<int32_t> params) {
    static std::vector<std::unique_ptr<CGraphNodeType<kType>>> nodes;
    auto node = std::make_unique<CGraphNodeType<kType>>();
    node->nodeType = kType;
    size_t i = 0;
    for (const int32_t p : params) {
        node->values[i++] = p;
    }
    nodes.push_back(std::move(node));
    std::unique_ptr<CGraphState> state = CreateHeroState(*nodes.back());
    auto* hero = dynamic_cast<CHeroState*>(state.get());
    if (hero != nullptr) {
        state.release();
    }
    return std::unique_ptr<CHeroState>(hero);
}
