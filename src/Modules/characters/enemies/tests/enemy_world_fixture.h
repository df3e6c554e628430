// An enemy world on the demo tables and the demo's "EnemyForm" settings:
// recording services, the hero (with a motion component) at the origin,
// and fighters with a full combat component.
#pragma once

#include <memory>

#include "combat.h"
#include "enemy_table_fixture.h"
#include "enemy_tables.h"
#include "game_random.h"
#include "main_character.h"
#include "motion_component.h"
#include "object_doubles.h"
#include "vertix/io/file_system.h"

class EnemyWorld : public DemoEnemyTables {
protected:
    void SetUp() override {
        DemoEnemyTables::SetUp();
        SeedGameRand(11);
        world_.collision.hasGround = false;
        hero_ = static_cast<CMainCharacter*>(Fighter(object_type::kPlayer, Vec3(), 1));
        hero_->motion = std::make_unique<CMotionComponent>(hero_);
    }
    void TearDown() override {
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
        DemoEnemyTables::TearDown();
    }
    CGameObject* Fighter(int32_t typeId, const Vec3& where, int32_t team, float hp = 100.0f) {
        CGameObject* object = world_.Create(typeId, where);
        if (object == nullptr) {
            return nullptr;
        }
        auto combat = std::make_unique<CCharacterCombat>(object, nullptr);
        combat->hp = hp;
        combat->maxHp = 100.0f;
        combat->maxHitPoints = 100;
        combat->team = team;
        object->combat = std::move(combat);
        object->flags |=
            object_flags::kVisible | object_flags::kPlayerTarget | object_flags::kInitialised;
        object->sceneNode = MakeNode("model");
        return object;
    }

    ObjectWorld world_;
    CMainCharacter* hero_ = nullptr;
};
