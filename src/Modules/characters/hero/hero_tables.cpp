/*
 * Turns three binary tables into vectors of records and looks records up by key. Each reader hands
 * ReadTableRecords the smallest size its record can have and a lambda that fills one record, so
 * the shared code does the counting and error handling while the lambda holds only the column
 * order. The format carries no column names, so the sequence of reads is the only thing that ties
 * a value to its field. The two finders then scan a loaded vector and fall back to its first
 * record on a miss.
 */
#include "hero_tables.h"

#include "binary_format.h"
#include "mem_stream.h"
#include "object_tables.h"

namespace {

// The least bytes a record can take: every int and every text length.
constexpr uint64_t kCombatInfoMinBytes = 41 * 4;
// Six columns at 4 bytes each give 24 bytes: a text column counts only its length, since an empty
// text has no bytes after it.
constexpr uint64_t kHurtInfoMinBytes = 6 * 4;
// The 2 stands for the int and the class name that follow the effect texts, so a record takes at
// least (47 + 2) * 4 = 196 bytes.
constexpr uint64_t kHurtEffectMinBytes = (MCHurtEnemyEffect::kEffectCount + 2) * 4;

// XOR is its own inverse, so applying the mask again restores the number; a stored value equal to
// the mask reads as 0. The work is done on unsigned values and only the result goes back to
// signed.
int32_t ReadMasked(MemStream& stream) {
    return static_cast<int32_t>(static_cast<uint32_t>(stream.ReadInt32()) ^
                                binary_format::kFieldMask);
}

}  // namespace

bool ReadCombatInfos(MemStream& stream, const char* fileName, std::vector<MCCombatInfo>& out,
                     std::string& error) {
    return ReadTableRecords(stream, fileName, kCombatInfoMinBytes, out, error,
                       [](MemStream& s, MCCombatInfo& r) {
                           // These reads must stay in file order. Swapping two of them, or leaving
                           // one out, shifts the columns after it without any type error to show
                           // it.
                           s.ReadLengthString(r.name);
                           r.shakeOnHit = s.ReadInt32();
                           r.attackClass = s.ReadInt32();
                           r.superEnergy = s.ReadInt32();
                           // Columns 5, 6, 8 and 11 go through ReadMasked; a plain ReadInt32 here
                           // would take in the right number of bytes but yield the masked number.
                           r.comboHits = ReadMasked(s);
                           r.arc = ReadMasked(s);
                           r.killTrophyKind = s.ReadInt32();
                           r.damage = ReadMasked(s);
                           r.height = s.ReadInt32();
                           r.soundClass = s.ReadInt32();
                           r.range = ReadMasked(s);
                           r.rangeShape = s.ReadInt32();
                           s.ReadLengthString(r.fovValues);
                           s.ReadLengthString(r.fovTimes);
                           // The columns without a descriptive name still have to be read, because
                           // each read moves the stream on to the next column.
                           r.col15 = s.ReadInt32();
                           r.col16 = s.ReadInt32();
                           r.breaksGuard = s.ReadInt32();
                           r.col18 = s.ReadInt32();
                           r.col19 = s.ReadInt32();
                           r.col20 = s.ReadInt32();
                           r.col21 = s.ReadInt32();
                           r.col22 = s.ReadInt32();
                           r.moveParam = s.ReadInt32();
                           r.moveMode = s.ReadInt32();
                           r.noApproach = s.ReadInt32();
                           s.ReadLengthString(r.boneName);
                           r.hurtDistance = s.ReadInt32();
                           r.reactionCode = s.ReadInt32();
                           r.hitKind = s.ReadInt32();
                           r.combatId = s.ReadInt32();
                           r.combatFlag = s.ReadInt32();
                           r.allowLockSwitch = s.ReadInt32();
                           s.ReadLengthString(r.leftLineBone);
                           s.ReadLengthString(r.rightLineBone);
                           r.approachDistance = s.ReadInt32();
                           r.singleTarget = s.ReadInt32();
                           r.shakeStrength2 = s.ReadInt32();
                           r.shakeStrength1 = s.ReadInt32();
                           r.shakeTimeMs = s.ReadInt32();
                           s.ReadLengthString(r.cameraAnimName);
                           r.reactionFactor = s.ReadInt32();
                       });
}

bool ReadCombatHurtInfos(MemStream& stream, const char* fileName,
                         std::vector<MCCombatHurtInfo>& out, std::string& error) {
    return ReadTableRecords(stream, fileName, kHurtInfoMinBytes, out, error,
                       [](MemStream& s, MCCombatHurtInfo& r) {
                           r.verticalAccel = s.ReadInt32();
                           r.verticalLaunchSpeed = s.ReadInt32();
                           s.ReadLengthString(r.clipName);
                           r.speed = s.ReadInt32();
                           s.ReadLengthString(r.soundEvent);
                           // The lookup key comes last in this record, unlike combatId, which sits
                           // in the middle of its own.
                           r.hitKind = s.ReadInt32();
                       });
}

bool ReadHurtEnemyEffects(MemStream& stream, const char* fileName,
                          std::vector<MCHurtEnemyEffect>& out, std::string& error) {
    return ReadTableRecords(stream, fileName, kHurtEffectMinBytes, out, error,
                       [](MemStream& s, MCHurtEnemyEffect& r) {
                           // The file stores no count for these texts; the array's size fixes it.
                           // Changing kEffectCount therefore changes this loop and the minimum
                           // record size together.
                           for (std::string& effect : r.effects) {
                               s.ReadLengthString(effect);
                           }
                           r.value = s.ReadInt32();
                           s.ReadLengthString(r.className);
                       });
}

// Scans from the front, so the first of several records with the same id wins. With ids 3 and 7 in
// the table, asking for 5 returns record 3; a caller that must tell a miss from a hit has to
// compare combatId itself. The pointer leads into the vector and is good only until the vector is
// refilled or resized.
const MCCombatInfo* FindCombatInfoIn(const std::vector<MCCombatInfo>& table, int32_t id) {
    for (const MCCombatInfo& record : table) {
        if (record.combatId == id) {
            return &record;
        }
    }
    return table.empty() ? nullptr : &table.front();
}

// Works like FindCombatInfoIn with hitKind as the key, including the fallback to the first record
// and the lifetime of the pointer.
const MCCombatHurtInfo* FindCombatHurtInfoIn(const std::vector<MCCombatHurtInfo>& table,
                                             int32_t key) {
    for (const MCCombatHurtInfo& record : table) {
        if (record.hitKind == key) {
            return &record;
        }
    }
    return table.empty() ? nullptr : &table.front();
}
