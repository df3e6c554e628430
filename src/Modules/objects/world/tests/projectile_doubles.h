// What the projectile tests share: objects with a box of their own size,
// objects that log the hits they receive, a combat component that logs what
// it is asked, and a world whose factory makes them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "motion_component.h"
#include "object_doubles.h"
#include "object_type_table.h"
#include "vertix/scene/empty_scene_node.h"

// An invisible node with the given box in its own frame.
class BoxNode : public vertix::scene::CEmptySceneNode {
public:
    explicit BoxNode(const vertix::core::aabbox3df& box) : CEmptySceneNode(0) {
        box_ = box;
        setName("box");
    }
};

// Logs the hits it receives and its hurt reactions.
class HitLogger : public CGameObject {
public:
    static constexpr int32_t kTypeId = 777001;
    static constexpr int32_t kEnemyTypeId = 777002;
    explicit HitLogger(int32_t typeId, TestLog* log) : CGameObject(typeId), log(log) {}
    void ReceiveHit(const HitRecord& hit) override {
        log->push_back("hit " + std::to_string(id) + " damage " + std::to_string(hit.damage) +
                       " from " + std::to_string(hit.attackerId) + " at " + FormatVec(hit.origin));
    }
    bool IsEnemy() const override { return typeId == kEnemyTypeId; }
    TestLog* log;
};

// A combat component that logs hits applied to its owner and lets the tests
// decide whether its owner's hits land.
class LoggingCombat : public CCombat {
public:
    LoggingCombat(CGameObject* owner, TestLog& log, int32_t hitPoints) : CCombat(owner), log(log) {
        combatValue = hitPoints;
        maxHitPoints = hitPoints;
    }
    using CCombat::ApplyHit;
    void ApplyHit(const HitRecord& hit) override {
        log.push_back("combat.ApplyHit " + std::to_string(owner->id) + " damage " +
                      std::to_string(hit.damage) + " radius " +
                      std::to_string(static_cast<int>(hit.areaRadius)) + " at " +
                      FormatVec(hit.origin));
        CCombat::ApplyHit(hit);
    }
    bool TestHit(CGameObject& victim, const HitRecord&) override {
        log.push_back("combat.TestHit " + std::to_string(victim.id));
        return lands;
    }
    bool ApplyAttack(const HitRecord& hit) override {
        log.push_back("combat.ApplyAttack at " + FormatVec(hit.origin));
        return attackHits;
    }
    TestLog& log;
    bool lands = true;
    bool attackHits = false;
};

class ProjectileWorld : public ObjectWorld {
public:
    ProjectileWorld() {
        manager->SetFactory([this](int32_t typeId) -> std::unique_ptr<CGameObjectRoot> {
            if (typeId == HitLogger::kTypeId || typeId == HitLogger::kEnemyTypeId) {
                return std::make_unique<HitLogger>(typeId, &log);
            }
            return MakeObjectOfType(typeId);
        });
    }

    // A visible object with a box of half-width `half` around its position.
    CGameObject* Target(const Vec3& at, float half, int32_t typeId = HitLogger::kTypeId) {
        CGameObject* object = Create(typeId, at);
        object->SetSceneNode(SceneNodeRef(
            new BoxNode(vertix::core::aabbox3df(-half, -half, -half, half, half, half))));
        return object;
    }

    LoggingCombat& GiveCombat(CGameObject& object, int32_t hitPoints) {
        auto combat = std::make_unique<LoggingCombat>(&object, log, hitPoints);
        LoggingCombat& kept = *combat;
        object.AttachComponent(std::move(combat));
        return kept;
    }

    CMotionComponent& GiveMotion(CGameObject& object, const Vec3& direction, float speed) {
        auto motion = std::make_unique<CMotionComponent>(&object);
        CMotionComponent& kept = *motion;
        object.AttachComponent(std::move(motion));
        kept.SetMaxSpeed(false, 100000.0f);
        kept.SetDirection(direction);
        kept.SetSpeed(speed);
        return kept;
    }
};
