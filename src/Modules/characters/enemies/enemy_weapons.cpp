/*
 * Reads the enemy weapon records from a binary file, finds them by weapon id and fits a weapon
 * object with the model its record names. The table's constructor publishes the table through a
 * pointer private to this code, and Instance() hands that pointer out. Setup() searches whatever
 * table is published at that moment, so the table has to be constructed and loaded before weapons
 * are set up. Load() opens the file and leaves the parsing to Read(), which can also be run on any
 * other stream.
 */
#include "enemy_weapons.h"

#include <cmath>
#include <memory>

#include "enemy_objects.h"
#include "mem_stream.h"
#include "motion_component.h"
#include "vertix/logger.h"

namespace {

// Does not own the table: the constructor sets it and the destructor of the same table resets it.
CEnemyWeaponTable* gWeaponTable = nullptr;

}  // namespace

CEnemyWeaponTable::CEnemyWeaponTable() {
    gWeaponTable = this;
}

CEnemyWeaponTable::~CEnemyWeaponTable() {
    records.clear();
    // A table constructed later has taken the pointer over. If A is built, then B, destroying A
    // must leave B published.
    if (gWeaponTable == this) {
        gWeaponTable = nullptr;
    }
}

CEnemyWeaponTable* CEnemyWeaponTable::Instance() {
    return gWeaponTable;
}

bool CEnemyWeaponTable::Load() {
    std::shared_ptr<MemStream> stream = MemStream::OpenFile(kFileName, true);
    if (stream == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "[enemy] %s cannot be opened: no enemy weapons",
                     kFileName);
        // Records of an earlier successful load are dropped too, so a failed reload does not keep
        // old data.
        records.clear();
        return false;
    }
    std::string error;
    if (!Read(*stream, error)) {
        vertix::logf(vertix::ELL_WARNING, "[enemy] %s", error.c_str());
        return false;
    }
    return true;
}

bool CEnemyWeaponTable::Read(MemStream& stream, std::string& error) {
    records.clear();
    const int32_t count = stream.ReadInt32();
    if (stream.Failed()) {
        error = std::string(kFileName) + ": no record count";
        return false;
    }
    if (count <= 0) {
        return true;
    }
    // Refused before anything is allocated: a count the file cannot hold.
    if (static_cast<uint64_t>(count) * kMinRecordBytes > stream.Remaining()) {
        error = std::string(kFileName) + ": " + std::to_string(count) +
                " records do not fit the " + std::to_string(stream.Remaining()) + " bytes left";
        return false;
    }
    // With at least 28 bytes per record, 100 bytes left admit a count of 3 (84 bytes) and refuse 4
    // (112 bytes), so this reservation stays in proportion to the file.
    records.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        EnemyWeaponRecord record;
        record.blastRadius = stream.ReadInt32();
        record.speed = stream.ReadInt32();
        record.lifeTime = stream.ReadInt32();
        stream.ReadLengthString(record.model);
        record.reserved1 = stream.ReadInt32();
        record.reserved2 = stream.ReadInt32();
        record.weaponId = stream.ReadInt32();
        // One test covers all seven reads and comes before push_back, so a half-read record is
        // never stored.
        if (stream.Failed()) {
            error = std::string(kFileName) + ": record " + std::to_string(i) +
                    " is cut short or holds a bad model length";
            return false;
        }
        records.push_back(std::move(record));
    }
    return true;
}

bool CEnemyWeaponTable::Find(const CEnemyWeaponTable* table, EnemyWeaponRecord& out,
                             int32_t weaponId) {
    if (table == nullptr) {
        return false;
    }
    // The last record with the id wins, so a later row overrides an earlier.
    for (auto it = table->records.rbegin(); it != table->records.rend(); ++it) {
        if (it->weaponId == weaponId) {
            out.blastRadius = it->blastRadius;
            out.speed = it->speed;
            out.lifeTime = it->lifeTime;
            out.model = it->model;
            out.reserved1 = it->reserved1;
            out.reserved2 = it->reserved2;
            out.weaponId = it->weaponId;
            return true;
        }
    }
    return false;
}

void CEnemyWeapon::Update(int32_t dt) {
    CGameObject::Update(dt);
}

bool CEnemyWeapon::Setup(CEnemyWeapon& weapon, int32_t weaponId) {
    EnemyWeaponRecord record;
    // The result can be ignored: without a table or a match the record keeps its empty model, and
    // the test below skips loading.
    CEnemyWeaponTable::Find(CEnemyWeaponTable::Instance(), record, weaponId);
    if (!record.model.empty()) {
        ModelRecord model;
        model.fileName = record.model;
        weapon.LoadModel(model);
        if (weapon.sceneNode != nullptr) {
            // A held weapon moves with the hand, never by animators of its own.
            weapon.sceneNode->removeAnimators();
            weapon.AttachNodeToScene();
            weapon.SetupModel();
        }
    }
    // The body of a held weapon is as large as its model.
    if (weapon.sceneNode != nullptr && weapon.motion != nullptr) {
        const vertix::core::aabbox3df box = weapon.GetWorldBoundingBox();
        const Vec3 size = box.maxEdge - box.minEdge;
        weapon.motion->size = Vec3(std::fabs(size.x), std::fabs(size.y), std::fabs(size.z));
    }
    // Tells whether the weapon has a node at all, so one it held before the call counts even when
    // the id was not found.
    return weapon.sceneNode != nullptr;
}
