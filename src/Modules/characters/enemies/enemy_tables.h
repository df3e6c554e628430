// The seven enemy tables, loaded together into one EnemyDataTables: one
// record per enemy type ("EnemyData.bin"), the hurt reactions
// ("HurtData.bin"), boss skills ("EnemyBossSkill.bin") and their steps
// ("EnemySkillData.bin"), per-boss values ("BossData.bin"), drop rules
// ("DropItemRule.bin") and the effects a boss preloads
// ("BossPreLoadEffect.bin"). Every file is an int32 record count, then the
// records, each a fixed sequence of int32 and texts (int32 length, bytes).
// Records keep their fields by field number (1-based, file order) so that
// the users read them by the numbers the table designers use; named
// constants below give the numbers meaning. The tables are read once per
// level and only looked up after; enemies keep pointers into the vectors.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class MemStream;

// The field kinds of a record in file order: 'i' an int32, 't' a text.
namespace enemy_layout {
inline constexpr std::string_view kEnemyData =
    "iiiitti"
    "t"
    "iiiiiiii"
    "t"
    "iiiii"
    "tttt"
    "iiiiiii"
    "tttt"
    "iiii"
    "t"
    "iiii"
    "t"
    "iiiiiiiiiii"
    "tt"
    "iiiii"
    "t";
inline constexpr std::string_view kHurtData =
    "tt"
    "iiiiiiiiiiiiiiiiiiii";
inline constexpr std::string_view kBossSkill = "itiiitiiiiiiitiiiititiiiiititii";
inline constexpr std::string_view kSkillStep = "iitiiiiitiiiiii";
inline constexpr std::string_view kBossData = "iii";
inline constexpr std::string_view kDropItemRule = "ii";
inline constexpr std::string_view kPreloadEffect = "it";
}  // namespace enemy_layout

// The fields of a record of one layout, addressed by field number. A field
// of the other kind reads as 0 or the empty text.
template <const std::string_view& Layout>
class EnemyTableRecord {
public:
    static constexpr size_t kFields = Layout.size();

    virtual ~EnemyTableRecord() = default;

    int32_t Int(size_t field) const { return field <= kFields ? ints[field] : 0; }
    const std::string& Text(size_t field) const {
        static const std::string empty;
        return field <= kFields ? texts[field] : empty;
    }
    void SetInt(size_t field, int32_t value) {
        if (field <= kFields) {
            ints[field] = value;
        }
    }
    void SetText(size_t field, std::string value) {
        if (field <= kFields) {
            texts[field] = std::move(value);
        }
    }
    // Reads the fields in file order; a short stream marks it failed.
    void Read(MemStream& stream);

    static constexpr uint64_t MinBytes() { return kFields * 4; }

private:
    std::array<int32_t, kFields + 1> ints{};
    std::array<std::string, kFields + 1> texts;
};

// Field numbers of "EnemyData.bin".
namespace enemy_field {
inline constexpr size_t kStrikeCone = 2;
inline constexpr size_t kHeightLimit = 3;
inline constexpr size_t kAttackRange = 4;
inline constexpr size_t kArmedSwingSound = 5;
inline constexpr size_t kUnarmedSwingSound = 6;
inline constexpr size_t kCloseRange = 7;
inline constexpr size_t kStartEffects = 8;
inline constexpr size_t kMissileChance = 9;
inline constexpr size_t kMissileCooldown = 10;
inline constexpr size_t kMissileReach = 11;
inline constexpr size_t kMissileHitKind = 12;
inline constexpr size_t kMissileDamage = 13;
inline constexpr size_t kMissileDuration = 14;
inline constexpr size_t kStrikeReach = 15;
inline constexpr size_t kStrikeValue0 = 16;
inline constexpr size_t kGuardBase = 18;
inline constexpr size_t kGuardAdd = 19;
inline constexpr size_t kHasGuard = 20;
inline constexpr size_t kDetectRange = 21;
inline constexpr size_t kDetectHeight = 22;
inline constexpr size_t kGuardBreakAnimation = 25;
inline constexpr size_t kGuardBreakAnimationSet = 26;
inline constexpr size_t kTypeId = 28;
inline constexpr size_t kArmed = 29;
inline constexpr size_t kFallLimit = 31;
inline constexpr size_t kHpAdd = 32;
inline constexpr size_t kHeroConditionFlag = 33;
inline constexpr size_t kPromptNode = 34;
inline constexpr size_t kResultEffects = 35;
inline constexpr size_t kArmedHitSound = 36;
inline constexpr size_t kUnarmedHitSound = 37;
inline constexpr size_t kDefaultHitKind = 38;
inline constexpr size_t kHpMax = 39;
inline constexpr size_t kUnarmedHitMaterial = 40;
inline constexpr size_t kArmedHitMaterial = 41;
inline constexpr size_t kSkinTexture = 42;
inline constexpr size_t kFlying = 43;
inline constexpr size_t kStrikeValue5Complement = 44;
inline constexpr size_t kLieTimeMax = 45;
inline constexpr size_t kLieTimeMin = 46;
inline constexpr size_t kModelVariants = 47;
inline constexpr size_t kChargedAttackId = 48;
inline constexpr size_t kChargedAttackPower = 49;
inline constexpr size_t kChargeThreshold = 50;
inline constexpr size_t kAttackPowerAdd = 51;
inline constexpr size_t kAttackPowerBase = 52;
inline constexpr size_t kWaveValue = 53;
inline constexpr size_t kLeashRange = 55;
inline constexpr size_t kLeashHeight = 56;
inline constexpr size_t kHitSubKind = 58;
inline constexpr size_t kStunThresholds = 59;
inline constexpr size_t kStunValues = 60;
inline constexpr size_t kGuardNodes = 66;
// The field holding the speed of each speed index 0 to 7.
inline constexpr std::array<size_t, 8> kSpeedFields = {62, 65, 63, 64, 61, 57, 54, 30};
}  // namespace enemy_field

// One enemy type: 49 int32 and 17 texts.
class EnemyDataRecord : public EnemyTableRecord<enemy_layout::kEnemyData> {
public:
    int32_t TypeId() const { return Int(enemy_field::kTypeId); }
    // The movement speed of a speed index 0 to 7; 0 for any other index.
    int32_t Speed(int32_t index) const {
        return index >= 0 && index < 8 ? Int(enemy_field::kSpeedFields[static_cast<size_t>(index)])
                                       : 0;
    }
};

// Field numbers of "HurtData.bin".
namespace hurt_field {
inline constexpr size_t kAnimation = 1;
inline constexpr size_t kGuardedAnimation = 2;
inline constexpr size_t kMissileStart = 3;
inline constexpr size_t kHurtDataFlag = 4;
inline constexpr size_t kFlagMode = 5;
inline constexpr size_t kRestartAnimation = 6;
inline constexpr size_t kAcceleration = 7;
inline constexpr size_t kSpeed = 8;
inline constexpr size_t kExtraTime = 9;
inline constexpr size_t kPosture = 10;
inline constexpr size_t kImmune = 11;
inline constexpr size_t kKeepFacing = 12;
inline constexpr size_t kNewHurtKind = 13;
inline constexpr size_t kObjectFlags = 14;
inline constexpr size_t kStopStartEffects = 15;
inline constexpr size_t kDirectionSign = 16;
inline constexpr size_t kFaceAttacker = 17;
inline constexpr size_t kSubKind = 18;
inline constexpr size_t kBound = 19;
inline constexpr size_t kStopAttacker = 20;
inline constexpr size_t kStopSelf = 21;
inline constexpr size_t kKind = 22;
}  // namespace hurt_field

// One hurt reaction, found by (kind, sub-kind).
class HurtDataRecord : public EnemyTableRecord<enemy_layout::kHurtData> {
public:
    int32_t Kind() const { return Int(hurt_field::kKind); }
    int32_t SubKind() const { return Int(hurt_field::kSubKind); }
};

// One boss skill; the boss template gives the other fields their meaning.
class CBossSkillRecord : public EnemyTableRecord<enemy_layout::kBossSkill> {
public:
    static constexpr size_t kBossTypeIdField = 9;
    static constexpr size_t kSkillIdField = 24;
    int32_t BossTypeId() const { return Int(kBossTypeIdField); }
    int32_t SkillId() const { return Int(kSkillIdField); }
};

// One step of a boss skill.
class CBossStepRecord : public EnemyTableRecord<enemy_layout::kSkillStep> {
public:
    static constexpr size_t kSkillIdField = 13;
    static constexpr size_t kStepOrderField = 14;
    int32_t SkillId() const { return Int(kSkillIdField); }
    int32_t StepOrder() const { return Int(kStepOrderField); }
};

// Boss type id, exhaustion limit, priority chance.
class BossDataRecord : public EnemyTableRecord<enemy_layout::kBossData> {
public:
    int32_t TypeId() const { return Int(1); }
    int32_t ExhaustionLimit() const { return Int(2); }
    int32_t PriorityChance() const { return Int(3); }
};

// Kept as loaded; nothing in the game consults the drop rules.
class DropItemRuleRecord : public EnemyTableRecord<enemy_layout::kDropItemRule> {};

// A type id and the effect files (separated by ';') its boss preloads.
class BossPreloadEffectRecord : public EnemyTableRecord<enemy_layout::kPreloadEffect> {
public:
    int32_t TypeId() const { return Int(1); }
    const std::string& Effects() const { return Text(2); }
};

// The readers of the seven files. Each replaces `out`; a record count that
// does not fit the bytes left, or a record cut short or holding a negative
// or overlong text, gives false with an error naming the file and record
// (the whole records before a bad one are kept).
bool ReadEnemyDataRecords(MemStream& s, const char* file, std::vector<EnemyDataRecord>& out,
                          std::string& error);
bool ReadHurtDataRecords(MemStream& s, const char* file, std::vector<HurtDataRecord>& out,
                         std::string& error);
bool ReadBossSkillRecords(MemStream& s, const char* file, std::vector<CBossSkillRecord>& out,
                          std::string& error);
bool ReadBossStepRecords(MemStream& s, const char* file, std::vector<CBossStepRecord>& out,
                         std::string& error);
bool ReadBossDataRecords(MemStream& s, const char* file, std::vector<BossDataRecord>& out,
                         std::string& error);
bool ReadDropItemRuleRecords(MemStream& s, const char* file, std::vector<DropItemRuleRecord>& out,
                             std::string& error);
bool ReadBossPreloadRecords(MemStream& s, const char* file,
                            std::vector<BossPreloadEffectRecord>& out, std::string& error);

// The enemy tables of the level. One instance at a time, reachable through
// Instance() from construction to destruction; owned by whoever creates the
// level (the game's level hooks).
class EnemyDataTables {
public:
    EnemyDataTables();
    ~EnemyDataTables();
    EnemyDataTables(const EnemyDataTables&) = delete;
    EnemyDataTables& operator=(const EnemyDataTables&) = delete;

    static EnemyDataTables* Instance();

    // The first enemy record with the type id, in file order; null without.
    const EnemyDataRecord* FindEnemyData(int32_t typeId) const;
    // Clears `out`, then appends every skill of the boss type in table order.
    void FindBossSkills(int32_t bossTypeId, std::vector<const CBossSkillRecord*>& out) const;
    // Clears `out`, then appends the steps of the skill in step order.
    void FindSkillSteps(int32_t skillId, std::vector<const CBossStepRecord*>& out) const;
    const BossDataRecord* FindBossData(int32_t typeId) const;
    // The first hurt record with the pair (kind, sub-kind); null: no reaction.
    const HurtDataRecord* FindHurtData(int32_t kind, int32_t subKind) const;
    // The preload list of the type; null without one.
    const BossPreloadEffectRecord* FindPreload(int32_t typeId) const;

    // The chapter scaling, in single precision: r = chapter / ChapterParam;
    // a ChapterParam of 0 gives r = 1 (no scaling) instead of a division by
    // zero.
    float ChapterRatio(int32_t chapter) const;
    int32_t ScaleHitPoints(const EnemyDataRecord& record, int32_t chapter) const;
    int32_t ScaleAttackPower(const EnemyDataRecord& record, int32_t chapter) const;
    int32_t ScaleGuardPoints(const EnemyDataRecord& record, int32_t chapter) const;

    // Orders the step records by (skill id, step order).
    void SortSteps();

    std::vector<EnemyDataRecord> enemies;
    std::vector<HurtDataRecord> hurts;
    std::vector<CBossSkillRecord> bossSkills;
    std::vector<CBossStepRecord> steps;
    std::vector<BossDataRecord> bosses;
    std::vector<DropItemRuleRecord> dropRules;
    std::vector<BossPreloadEffectRecord> preloads;
    float chapterParam = 1.0f;
    float hpParam = 1.0f;
    float apParam = 1.0f;
    float defParam = 1.0f;
};

// Reads the seven files (through MemStream::OpenFile) and the four chapter
// factors of "EnemyForm"/"AttInc". A file that is missing or damaged is
// logged with its error; its vector keeps the whole records read. A factor
// the settings lack is logged once and stays 1.0. False when any file failed.
bool LoadEnemyTables(EnemyDataTables& tables);

// A leading decimal number as atoi reads it ("12x" is 12, "" and "x" are 0),
// held inside int32 instead of overflowing.
int32_t ReadLeadingInt(const std::string& text);
