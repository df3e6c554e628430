/*
 * Loads the binary enemy tables into vectors of records and answers lookups and chapter scaling
 * from them. A record reads itself by walking its layout string, one letter per field, so the
 * layout alone decides how the bytes are split. The public readers share one template;
 * LoadEnemyTables hands them to LoadEnemyFile, then sorts the steps and reads the scaling factors.
 * Lookups return pointers into the vectors, so a result must not be kept across another load or
 * sort. The current instance is reached through a file-level pointer that the constructor sets and
 * the destructor clears.
 */
#include "enemy_tables.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "fixed_string128.h"
#include "main_character.h"
#include "mem_stream.h"
#include "object_tables.h"
#include "settings_manager.h"
#include "vertix/logger.h"

namespace {

EnemyDataTables* gEnemyTables = nullptr;

template <typename Record>
bool ReadEnemyRecords(MemStream& s, const char* file, std::vector<Record>& out,
                      std::string& error) {
    // The minimum size is four bytes per field, since even an empty text stores its int32 length.
    // A "BossData.bin" record of three fields needs at least 12 bytes.
    return ReadTableRecords(s, file, Record::MinBytes(), out, error,
                            [](MemStream& stream, Record& r) { r.Read(stream); });
}

template <typename Record, typename Reader>
bool LoadEnemyFile(const char* file, std::vector<Record>& out, Reader reader) {
    // Cleared before the open, so a file that cannot be opened leaves an empty table and not the
    // rows of an earlier load.
    out.clear();
    std::shared_ptr<MemStream> stream = MemStream::OpenFile(file, true);
    if (stream == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "[enemy] %s cannot be opened", file);
        return false;
    }
    std::string error;
    if (!reader(*stream, file, out, error)) {
        vertix::logf(vertix::ELL_WARNING, "[enemy] %s", error.c_str());
        return false;
    }
    return true;
}

// The value already in the member is the fallback: nothing here assigns it when the key is
// missing, only the warning is issued.
void ReadFactor(const char* key, float& value) {
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    const FixedString128 table("EnemyForm");
    if (settings == nullptr || !settings->GetFloat("AttInc", FixedString128(key), value, table)) {
        WarnMissingKeyOnce("EnemyForm", "AttInc", FixedString128(key));
    }
}

}  // namespace

template <const std::string_view& Layout>
void EnemyTableRecord<Layout>::Read(MemStream& stream) {
    for (size_t field = 1; field <= kFields; ++field) {
        // Field numbers start at 1 but the layout string starts at 0, hence the minus one. Slot 0
        // of both arrays stays unused, and a field fills only the array of its own kind.
        if (Layout[field - 1] == 't') {
            stream.ReadLengthString(texts[field]);
        } else {
            ints[field] = stream.ReadInt32();
        }
    }
}

// Read is defined in this source file and not in the header, so each layout must be instantiated
// here; a new record type without its line would fail to link.
template class EnemyTableRecord<enemy_layout::kEnemyData>;
template class EnemyTableRecord<enemy_layout::kHurtData>;
template class EnemyTableRecord<enemy_layout::kBossSkill>;
template class EnemyTableRecord<enemy_layout::kSkillStep>;
template class EnemyTableRecord<enemy_layout::kBossData>;
template class EnemyTableRecord<enemy_layout::kDropItemRule>;
template class EnemyTableRecord<enemy_layout::kPreloadEffect>;

// 49 and 17 make 66 fields, which matches the highest field number, kGuardNodes. A letter lost or
// added in the layout would shift the fields after it, and these checks stop the build when the
// totals change.
static_assert(std::count(enemy_layout::kEnemyData.begin(), enemy_layout::kEnemyData.end(), 'i') ==
              49);
static_assert(std::count(enemy_layout::kEnemyData.begin(), enemy_layout::kEnemyData.end(), 't') ==
              17);
static_assert(enemy_layout::kHurtData.size() == 22);
static_assert(enemy_layout::kBossSkill.size() == 31);
static_assert(enemy_layout::kSkillStep.size() == 15);

bool ReadEnemyDataRecords(MemStream& s, const char* file, std::vector<EnemyDataRecord>& out,
                          std::string& error) {
    return ReadEnemyRecords(s, file, out, error);
}
bool ReadHurtDataRecords(MemStream& s, const char* file, std::vector<HurtDataRecord>& out,
                         std::string& error) {
    return ReadEnemyRecords(s, file, out, error);
}
bool ReadBossSkillRecords(MemStream& s, const char* file, std::vector<CBossSkillRecord>& out,
                          std::string& error) {
    return ReadEnemyRecords(s, file, out, error);
}
bool ReadBossStepRecords(MemStream& s, const char* file, std::vector<CBossStepRecord>& out,
                         std::string& error) {
    return ReadEnemyRecords(s, file, out, error);
}
bool ReadBossDataRecords(MemStream& s, const char* file, std::vector<BossDataRecord>& out,
                         std::string& error) {
    return ReadEnemyRecords(s, file, out, error);
}
bool ReadDropItemRuleRecords(MemStream& s, const char* file, std::vector<DropItemRuleRecord>& out,
                             std::string& error) {
    return ReadEnemyRecords(s, file, out, error);
}
bool ReadBossPreloadRecords(MemStream& s, const char* file,
                            std::vector<BossPreloadEffectRecord>& out, std::string& error) {
    return ReadEnemyRecords(s, file, out, error);
}

EnemyDataTables::EnemyDataTables() {
    gEnemyTables = this;
}

EnemyDataTables::~EnemyDataTables() {
    // Clears the pointer only if it still names this object, so destroying an older instance does
    // not unhook a newer one.
    if (gEnemyTables == this) {
        gEnemyTables = nullptr;
    }
}

EnemyDataTables* EnemyDataTables::Instance() {
    return gEnemyTables;
}

// A linear scan: with duplicate type ids the earlier record hides the later ones.
const EnemyDataRecord* EnemyDataTables::FindEnemyData(int32_t typeId) const {
    for (const EnemyDataRecord& record : enemies) {
        if (record.TypeId() == typeId) {
            return &record;
        }
    }
    return nullptr;
}

void EnemyDataTables::FindBossSkills(int32_t bossTypeId,
                                     std::vector<const CBossSkillRecord*>& out) const {
    out.clear();
    for (const CBossSkillRecord& record : bossSkills) {
        if (record.BossTypeId() == bossTypeId) {
            out.push_back(&record);
        }
    }
}

// The steps come out in step order only because SortSteps has already ordered the whole vector;
// nothing is sorted here.
void EnemyDataTables::FindSkillSteps(int32_t skillId,
                                     std::vector<const CBossStepRecord*>& out) const {
    out.clear();
    for (const CBossStepRecord& record : steps) {
        if (record.SkillId() == skillId) {
            out.push_back(&record);
        }
    }
}

const BossDataRecord* EnemyDataTables::FindBossData(int32_t typeId) const {
    for (const BossDataRecord& record : bosses) {
        if (record.TypeId() == typeId) {
            return &record;
        }
    }
    return nullptr;
}

const HurtDataRecord* EnemyDataTables::FindHurtData(int32_t kind, int32_t subKind) const {
    for (const HurtDataRecord& record : hurts) {
        if (record.Kind() == kind && record.SubKind() == subKind) {
            return &record;
        }
    }
    return nullptr;
}

const BossPreloadEffectRecord* EnemyDataTables::FindPreload(int32_t typeId) const {
    for (const BossPreloadEffectRecord& record : preloads) {
        if (record.TypeId() == typeId) {
            return &record;
        }
    }
    return nullptr;
}

float EnemyDataTables::ChapterRatio(int32_t chapter) const {
    // A ChapterParam of 0 would make every ratio infinite (or NaN at chapter
    // 0); it means "no scaling".
    if (chapterParam == 0.0f) {
        return 1.0f;
    }
    return static_cast<float>(chapter) / chapterParam;
}

int32_t EnemyDataTables::ScaleHitPoints(const EnemyDataRecord& record, int32_t chapter) const {
    const float hpMax = static_cast<float>(record.Int(enemy_field::kHpMax));
    const float hpAdd = static_cast<float>(record.Int(enemy_field::kHpAdd));
    // With a maximum of 1000, an addition of 50, a ratio of 0.5 and HpParam 2 this gives 1000 *
    // 0.25 + 50 = 300. At ratio 1 the sum is 1050 and the cap below brings it back to 1000.
    const float scaled = hpMax * std::pow(ChapterRatio(chapter), hpParam) + hpAdd;
    return TruncateToInt32(std::min(scaled, hpMax));
}

int32_t EnemyDataTables::ScaleAttackPower(const EnemyDataRecord& record, int32_t chapter) const {
    const float base = static_cast<float>(record.Int(enemy_field::kAttackPowerBase));
    const float add = static_cast<float>(record.Int(enemy_field::kAttackPowerAdd));
    // Unlike the hit points this has no upper cap: base 40, addition 5, ratio 2 and ApParam 1 give
    // 85.
    return TruncateToInt32(base * std::pow(ChapterRatio(chapter), apParam) + add);
}

int32_t EnemyDataTables::ScaleGuardPoints(const EnemyDataRecord& record, int32_t chapter) const {
    const float base = static_cast<float>(record.Int(enemy_field::kGuardBase));
    const float add = static_cast<float>(record.Int(enemy_field::kGuardAdd));
    return TruncateToInt32(base * std::pow(ChapterRatio(chapter), defParam) + add);
}

void EnemyDataTables::SortSteps() {
    // std::sort is not stable, so steps that share both skill id and step order may end up in
    // either order.
    std::sort(steps.begin(), steps.end(), [](const CBossStepRecord& a, const CBossStepRecord& b) {
        if (a.SkillId() != b.SkillId()) {
            return a.SkillId() < b.SkillId();
        }
        return a.StepOrder() < b.StepOrder();
    });
}

bool LoadEnemyTables(EnemyDataTables& tables) {
    bool ok = true;
    // The results are joined with &= and not &&, so a failed file does not keep the later ones
    // from being loaded.
    ok &= LoadEnemyFile("EnemyData.bin", tables.enemies, ReadEnemyDataRecords);
    ok &= LoadEnemyFile("HurtData.bin", tables.hurts, ReadHurtDataRecords);
    ok &= LoadEnemyFile("EnemyBossSkill.bin", tables.bossSkills, ReadBossSkillRecords);
    ok &= LoadEnemyFile("EnemySkillData.bin", tables.steps, ReadBossStepRecords);
    ok &= LoadEnemyFile("BossData.bin", tables.bosses, ReadBossDataRecords);
    ok &= LoadEnemyFile("DropItemRule.bin", tables.dropRules, ReadDropItemRuleRecords);
    ok &= LoadEnemyFile("BossPreLoadEffect.bin", tables.preloads, ReadBossPreloadRecords);
    // Must follow the load of the steps, and runs even after a failure so that the records that
    // were read are ordered too.
    tables.SortSteps();
    ReadFactor("ChapterParam", tables.chapterParam);
    ReadFactor("HpParam", tables.hpParam);
    ReadFactor("ApParam", tables.apParam);
    ReadFactor("DefParam", tables.defParam);
    return ok;
}

int32_t ReadLeadingInt(const std::string& text) {
    // strtoll itself saturates at the long long limits, so the clamp below also holds for very
    // long digit strings: "3000000000" becomes 2147483647.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}
