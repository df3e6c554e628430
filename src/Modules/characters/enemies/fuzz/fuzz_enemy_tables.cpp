// Feeds the seven enemy table readers and the enemy weapons table any bytes:
// the first byte chooses the table (EnemyData, HurtData, EnemyBossSkill,
// EnemySkillData, BossData, DropItemRule, BossPreLoadEffect, EnemyWeapons),
// the rest is the file. A reader must stay
// inside the bytes, never hold more records than the bytes could carry, name
// the file in every error; the lookups and the step sort then run over what
// was kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "enemy_tables.h"
#include "enemy_weapons.h"
#include "mem_stream.h"

namespace {

// Aborts instead of returning an error, so that the fuzzer records the input as a crash. Unlike
// assert, it also works in builds that define NDEBUG.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Runs one table reader over the bytes and checks what holds for each of them, whether it succeeds
// or fails. Record is deduced from the vector passed in.
template <typename Record, typename Reader>
void Read(const uint8_t* data, size_t size, const char* fileName, Reader reader,
          std::vector<Record>& out) {
    MemStream stream(const_cast<uint8_t*>(data), size, false);
    std::string error;
    const bool ok = reader(stream, fileName, out, error);
    Check(stream.Position() <= stream.Size());
    Check(ok || error.find(fileName) != std::string::npos);
    // Checked after a failure as well, since a reader may keep the records it had finished by
    // then.
    Check(static_cast<uint64_t>(out.size()) * Record::MinBytes() <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // Maps every byte value to a table: 10 gives 2, the boss skills, and 7 falls to the default
    // branch, the weapons.
    const uint8_t table = data[0] % 8;
    // An input of one byte leaves size 0 here, so the readers are also tried on an empty file.
    ++data;
    --size;
    EnemyDataTables tables;
    switch (table) {
        case 0: {
            Read(data, size, "EnemyData.bin", ReadEnemyDataRecords, tables.enemies);
            tables.chapterParam = 0.0f;
            for (const EnemyDataRecord& record : tables.enemies) {
                // Asks only for some record, not this very one, because arbitrary bytes can repeat
                // a type id.
                Check(tables.FindEnemyData(record.TypeId()) != nullptr);
                // Zero, an ordinary chapter and the largest int32 push the scaling arithmetic to
                // its ends. The results are dropped: only a crash or a sanitizer report counts.
                for (int32_t chapter : {0, 7, 2147483647}) {
                    tables.ScaleHitPoints(record, chapter);
                    tables.ScaleAttackPower(record, chapter);
                    tables.ScaleGuardPoints(record, chapter);
                }
            }
            break;
        }
        case 1:
            Read(data, size, "HurtData.bin", ReadHurtDataRecords, tables.hurts);
            if (!tables.hurts.empty()) {
                const HurtDataRecord& first = tables.hurts.front();
                // Compares addresses: when several rows share both kinds, the lookup must return
                // the earliest, whereas the weapons table lets the last row win.
                Check(tables.FindHurtData(first.Kind(), first.SubKind()) == &first);
            }
            break;
        case 2: {
            Read(data, size, "EnemyBossSkill.bin", ReadBossSkillRecords, tables.bossSkills);
            std::vector<const CBossSkillRecord*> found;
            tables.FindBossSkills(40013, found);
            Check(found.size() <= tables.bossSkills.size());
            break;
        }
        case 3: {
            Read(data, size, "EnemySkillData.bin", ReadBossStepRecords, tables.steps);
            tables.SortSteps();
            // Starts at 1 to compare neighbours, so a list of no or one step passes untested.
            // Equal skill ids may stand side by side.
            for (size_t i = 1; i < tables.steps.size(); ++i) {
                Check(tables.steps[i - 1].SkillId() <= tables.steps[i].SkillId());
            }
            break;
        }
        case 4:
            Read(data, size, "BossData.bin", ReadBossDataRecords, tables.bosses);
            break;
        case 5:
            Read(data, size, "DropItemRule.bin", ReadDropItemRuleRecords, tables.dropRules);
            break;
        case 6:
            Read(data, size, "BossPreLoadEffect.bin", ReadBossPreloadRecords, tables.preloads);
            break;
        // Value 7. The weapons reader is a member that takes no file name or vector, so it cannot
        // go through the Read helper and its checks are repeated here.
        default: {
            MemStream stream(const_cast<uint8_t*>(data), size, false);
            CEnemyWeaponTable weapons;
            std::string error;
            const bool ok = weapons.Read(stream, error);
            Check(stream.Position() <= stream.Size());
            Check(ok || error.find(CEnemyWeaponTable::kFileName) != std::string::npos);
            Check(static_cast<uint64_t>(weapons.Records().size()) *
                      CEnemyWeaponTable::kMinRecordBytes <=
                  size);
            uint64_t modelBytes = 0;
            for (const EnemyWeaponRecord& record : weapons.Records()) {
                modelBytes += record.model.size();
                EnemyWeaponRecord found;
                // The match may be a later record with the same id, so only the id is compared,
                // not the other fields.
                Check(CEnemyWeaponTable::Find(&weapons, found, record.weaponId));
                Check(found.weaponId == record.weaponId);
            }
            // Each model's text takes its own bytes of the stream, so together they cannot exceed
            // the input. A larger sum would mean that a length was believed without the bytes
            // behind it.
            Check(modelBytes <= size);
            // Constructing the local table published it. Its destructor withdraws it at the end of
            // this branch, so the next input does not meet a dangling pointer.
            Check(CEnemyWeaponTable::Instance() == &weapons);
            break;
        }
    }
    return 0;
}
