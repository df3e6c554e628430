// The cast item tests' world: the enemy world of recording services with a
// cast item table read from rows written by table_compile's writer, rows
// built field by field, and items launched from an owner on team 2 at the
// hero on team 1.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "bosses/skill_cast_item.h"
#include "enemy_world_fixture.h"

// A cast item row: every field 0 or the empty text but those given, by field
// number (texts without their quotes).
inline std::string CastItemRow(std::initializer_list<std::pair<int, std::string>> fields) {
    std::map<int, std::string> given(fields.begin(), fields.end());
    std::string row;
    for (int field = 1; field <= 37; ++field) {
        const bool text = cast_item_layout::kFields[static_cast<size_t>(field - 1)] == 't';
        const auto found = given.find(field);
        std::string value = found != given.end() ? found->second : (text ? "" : "0");
        row += (field > 1 ? " " : "") + (text ? "\"" + value + "\"" : value);
    }
    return row + "\n";
}

class CastItemWorld : public EnemyWorld {
protected:
    void SetUp() override {
        EnemyWorld::SetUp();
        table_ = std::make_unique<SkillCastItemTable>();
        world_.collision.hasGround = false;
        owner_ = Fighter(40000, Vec3(0.0f, 0.0f, 0.0f), 2);
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        // The items borrow their records: they go before the table.
        world_.manager->DestroyAllObjects();
        world_.manager->FlushDeadObjects();
        table_.reset();
        EnemyWorld::TearDown();
    }
    void UseRows(const std::string& rows) {
        MemStream stream(WriteEnemyTable("SkillCastItems", rows.c_str()));
        std::string error;
        ASSERT_TRUE(ReadSkillCastItems(stream, table_->records, error)) << error;
    }
    void UseDemoRows() {
        MemStream stream(WriteEnemyTable("SkillCastItems"));
        std::string error;
        ASSERT_TRUE(ReadSkillCastItems(stream, table_->records, error)) << error;
    }
    // The owner's hit: from the owner on team 2 at the hero.
    CHitInfo OwnerHit() const {
        CHitInfo hit;
        hit.attackerId = owner_->id;
        hit.targetId = hero_->id;
        hit.team = 2;
        // An area hit: everything in reach, not the aimed target alone.
        hit.singleTarget = 0;
        return hit;
    }
    // An item made at `from`, aimed at `target` (zero: none) and launched.
    CSkillCastItem* Launch(int32_t castId, const Vec3& from, const Vec3& target = Vec3()) {
        auto* item = dynamic_cast<CSkillCastItem*>(world_.Create(CSkillCastItem::kTypeId, from));
        if (item == nullptr) {
            ADD_FAILURE() << "no cast item made";
            return nullptr;
        }
        item->SetPosition(from);
        item->targetPoint = target;
        item->Launch(castId, OwnerHit());
        return item;
    }
    std::vector<CSkillCastItem*> Items() {
        std::vector<CSkillCastItem*> items;
        for (const int32_t id : world_.manager->IterateAll().ids) {
            if (auto* item = dynamic_cast<CSkillCastItem*>(world_.manager->GetObject(id))) {
                items.push_back(item);
            }
        }
        return items;
    }
    int32_t LogCount(const std::string& prefix) const {
        int32_t count = 0;
        for (const std::string& line : world_.log) {
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }

    std::unique_ptr<SkillCastItemTable> table_;
    CGameObject* owner_ = nullptr;
};
