// The enemy weapons table "EnemyWeapons.bin": for each weapon id the model
// an enemy holds and what a thrown copy of it takes over (blast radius,
// speed, life time). The level creates and loads it once; every enemy
// shares it until the level is removed. Little-endian: an int32 count, then
// per record three int32, the model (int32 length, bytes), two reserved
// int32 and the weapon id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MemStream;
class CEnemyWeapon;

class EnemyWeaponRecord {
public:
    virtual ~EnemyWeaponRecord() = default;

    int32_t blastRadius = 0;
    int32_t speed = 0;
    int32_t lifeTime = 0;
    std::string model;
    // Kept as read; nothing uses them.
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    int32_t weaponId = 0;
};

class CEnemyWeaponTable {
public:
    static constexpr const char* kFileName = "EnemyWeapons.bin";
    // The least bytes a record takes: six int32 and an empty model's length.
    static constexpr uint64_t kMinRecordBytes = 7 * 4;

    // Makes this the table enemies look weapons up in.
    CEnemyWeaponTable();
    ~CEnemyWeaponTable();
    CEnemyWeaponTable(const CEnemyWeaponTable&) = delete;
    CEnemyWeaponTable& operator=(const CEnemyWeaponTable&) = delete;

    // The level's table, null when none exists.
    static CEnemyWeaponTable* Instance();

    // Reads "EnemyWeapons.bin"; a missing file leaves the table empty.
    bool Load();
    // Replaces the records with those of the stream. A count of 0 or less
    // is an empty table, not an error. A count the bytes left cannot hold,
    // or a record cut short, is an error: the whole records before it are
    // kept, nothing built from bytes past the end.
    bool Read(MemStream& stream, std::string& error);
    void Clear() { records.clear(); }

    // Copies the last record with the id into `out`; false (and `out`
    // unchanged) when none has it or there is no table.
    static bool Find(const CEnemyWeaponTable* table, EnemyWeaponRecord& out, int32_t weaponId);

    const std::vector<EnemyWeaponRecord>& Records() const { return records; }

private:
    std::vector<EnemyWeaponRecord> records;
};
