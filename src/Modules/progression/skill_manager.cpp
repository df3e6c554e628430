/*
 * Fills six tables from binary streams and answers lookups on them by key, index, level or name.
 * LoadTables opens each file and hands its stream to a table loader; the loaders share
 * LoadRecords, which checks the record count and stops at damage, and differ only in the field
 * order their reader callback follows. Hero skills take one step more: their raw records are
 * unpacked into fixed places holding one value per level, and refreshPending is raised so that the
 * availability rules run again. Lookups that miss answer with a fallback record instead of
 * failing, so callers always get a usable reference. The worn suit is a bare index, saved and
 * loaded as one int32.
 */
#include "skill_manager.h"

#include <cstdlib>
#include <memory>

#include "kqf/console.h"
#include "mem_stream.h"

namespace {

// The least bytes of one record of each file (every int32 and float four
// bytes, every text at least its length): a count beyond what the bytes left
// could hold is damage, refused before anything is reserved for it.
constexpr uint64_t kSkillDataBytes = 8 * 4;
// Five of the 28 values are texts, counted here by their length field alone, so 112 bytes is the
// size of a record whose texts are all empty. A field added to a reader must be added to its
// constant too.
constexpr uint64_t kSolutionBytes = 28 * 4;
constexpr uint64_t kObjectSkillBytes = 9 * 4;
constexpr uint64_t kObjectSkillGroupBytes = 13 * 4;
constexpr uint64_t kHeroSkillBytes = 18 * 4;
constexpr uint64_t kSuitBytes = 14 * 4;

// File positions of the slots and steps, as the files hold them.
constexpr int kSlotOrder[5] = {0, 4, 3, 1, 2};     // slots 1, 5, 4, 2, 3
// Both order tables map file position to array index: the second value read goes to index 4, the
// last of the six to index 2.
constexpr int kStepOrder[6] = {0, 4, 3, 1, 5, 2};  // steps 1, 5, 4, 2, 6, 3

// The position is the suit index, so worn suit 2 gives 153712. The order must stay in step with
// the suit indexes that saves hold.
constexpr int32_t kSuitStoreIds[CSkillManager::kSuitPlaces] = {160118, 159432, 153712, 153715,
                                                               153716, 153713, 165186, 167566};

// Reads the count and the records; the records read before damage stay.
template <typename Record, typename ReadFn>
bool LoadRecords(MemStream& in, const char* name, uint64_t leastBytes, std::vector<Record>& records,
                 ReadFn read) {
    const int32_t count = in.ReadInt32();
    if (in.Failed()) {
        kqf::Console::Println("[skills] %s is damaged: no record count", name);
        return false;
    }
    // A zero or negative count is an empty table, not damage.
    if (count <= 0) {
        return true;
    }
    // Dividing the bytes left avoids the overflow that multiplying the count could bring. With 100
    // bytes left and 32 per record, 3 records pass and 4 are refused. The cast to unsigned is
    // sound because the count is above zero here.
    if (static_cast<uint64_t>(count) > in.Remaining() / leastBytes) {
        kqf::Console::Println("[skills] %s is damaged: %d records in %llu bytes", name, count,
                              static_cast<unsigned long long>(in.Remaining()));
        return false;
    }
    // Records are appended to what the vector already holds, hence the sum.
    records.reserve(records.size() + static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        Record record;
        read(in, record);
        // Checked before the push, so a record that was cut short never enters the table.
        if (in.Failed()) {
            kqf::Console::Println("[skills] %s is damaged in record %d; the rest is skipped", name,
                                  i);
            return false;
        }
        records.push_back(std::move(record));
    }
    return true;
}

// The empty record is one static per record type and outlives every caller. A reference to the
// first record lasts only until the vector changes.
template <typename Record>
const Record& FirstOrEmpty(const std::vector<Record>& records) {
    static const Record kEmpty;
    return records.empty() ? kEmpty : records.front();
}

// Gives null when the file cannot be opened; callers then skip the loader.
std::shared_ptr<MemStream> Open(vertix::io::CFileSystem* fileSystem, const char* name) {
    std::shared_ptr<MemStream> in = MemStream::OpenFile(fileSystem, name, true);
    if (in == nullptr) {
        kqf::Console::Println("[skills] Cannot open file %s: a table of no records", name);
    }
    return in;
}

const CMCSkill& EmptySkill() {
    static const CMCSkill kEmpty;
    return kEmpty;
}

// Tests against the three places of the arrays, not the skill's own levelCount. Level 3 of a
// two-level skill passes and reads the untouched defaults: 0 or an empty name.
bool ValidLevel(int32_t level) {
    return level >= 1 && level <= CSkillManager::kMaxLevels;
}

}  // namespace

// Starts with one token, so the result is never empty and n separators give n + 1 tokens: "7_"
// becomes "7" and "".
std::vector<std::string> SplitLevelText(const std::string& text) {
    std::vector<std::string> tokens(1);
    for (const char c : text) {
        if (c == '_') {
            tokens.emplace_back();
        } else {
            tokens.back().push_back(c);
        }
    }
    return tokens;
}

// The manager built last is the published one.
CSkillManager::CSkillManager() {
    sInstance = this;
}

// Withdraws only its own publication, so destroying an older manager leaves a newer one in place.
CSkillManager::~CSkillManager() {
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

// The tables load independently: damage or a missing file in one does not stop the next, and the
// loaders' results are not passed on.
void CSkillManager::LoadTables(vertix::io::CFileSystem* fileSystem) {
    if (auto in = Open(fileSystem, "SkillData.bin")) {
        LoadSkillData(*in, "SkillData.bin");
    }
    if (auto in = Open(fileSystem, "SkillSolutionData.bin")) {
        LoadSolutions(*in, "SkillSolutionData.bin");
    }
    if (auto in = Open(fileSystem, "GameObjectSkill.bin")) {
        LoadObjectSkills(*in, "GameObjectSkill.bin");
    }
    if (auto in = Open(fileSystem, "GameObjectSkillGroup.bin")) {
        LoadObjectSkillGroups(*in, "GameObjectSkillGroup.bin");
    }
    LoadHeroSkills(fileSystem);
    // Cleared before the open, so a file that cannot be opened leaves no suits from an earlier
    // load.
    suits.clear();
    if (auto in = Open(fileSystem, "MCSuitInfo.bin")) {
        LoadSuits(*in, "MCSuitInfo.bin");
    }
}

// The order of the reads is the file format. The solution id comes before the skill id, and
// FindSkillData searches by the second.
bool CSkillManager::LoadSkillData(MemStream& in, const char* name) {
    return LoadRecords(in, name, kSkillDataBytes, skillData, [](MemStream& s, CSkillData& r) {
        r.solutionId = s.ReadInt32();
        r.skillId = s.ReadInt32();
        s.ReadLengthString(r.nodeName);
        for (int32_t& p : r.param) {
            p = s.ReadInt32();
        }
    });
}

bool CSkillManager::LoadSolutions(MemStream& in, const char* name) {
    return LoadRecords(in, name, kSolutionBytes, solutions, [](MemStream& s, CSkillSolution& r) {
        for (int32_t& v : r.a) {
            v = s.ReadInt32();
        }
        r.aimMode = s.ReadInt32();
        for (int32_t& v : r.a8to12) {
            v = s.ReadInt32();
        }
        s.ReadLengthString(r.text1);
        r.b1 = s.ReadInt32();
        r.b2 = s.ReadInt32();
        // The key FindSolution searches by; it is the sixteenth value of the record.
        r.solutionId = s.ReadInt32();
        for (int32_t& v : r.b4to8) {
            v = s.ReadInt32();
        }
        s.ReadLengthString(r.text2);
        s.ReadLengthString(r.text3);
        s.ReadLengthString(r.text4);
        r.modelMode = s.ReadInt32();
        r.ownerReaction = s.ReadInt32();
        s.ReadLengthString(r.text5);
        r.c3 = s.ReadInt32();
    });
}

bool CSkillManager::LoadObjectSkills(MemStream& in, const char* name) {
    return LoadRecords(in, name, kObjectSkillBytes, objectSkills,
                       [](MemStream& s, CGameObjectSkill& r) {
                           r.mode = s.ReadInt32();
                           // The slots are stored out of order; the third value read, for example,
                           // belongs in skills[3].
                           for (const int slot : kSlotOrder) {
                               r.skills[slot] = s.ReadInt32();
                           }
                           r.sequenceId = s.ReadInt32();
                           s.ReadLengthString(r.name);
                           r.startDelay = s.ReadInt32();
                       });
}

bool CSkillManager::LoadObjectSkillGroups(MemStream& in, const char* name) {
    return LoadRecords(in, name, kObjectSkillGroupBytes, objectSkillGroups,
                       [](MemStream& s, CGameObjectSkillGroup& r) {
                           r.groupId = s.ReadInt32();
                           for (const int step : kStepOrder) {
                               r.skills[step] = s.ReadInt32();
                           }
                           // All skills come before all parameters, both in the same shuffled
                           // order, so skills[i] and params[i] describe the same step once loaded.
                           for (const int step : kStepOrder) {
                               r.params[step] = s.ReadInt32();
                           }
                       });
}

bool CSkillManager::LoadSuits(MemStream& in, const char* name) {
    return LoadRecords(in, name, kSuitBytes, suits, [](MemStream& s, CMCSuitInfo& r) {
        for (float& f : r.factor) {
            f = s.ReadFloat();
        }
        s.ReadLengthString(r.modelFile);
        // Stands apart from the seven factors because the file puts the model name between them.
        r.factor8 = s.ReadFloat();
        s.ReadLengthString(r.assetSuffix);
        r.suitIndex = s.ReadInt32();
        s.ReadLengthString(r.suitName);
        r.suitValue = s.ReadInt32();
        s.ReadLengthString(r.skinModelFile);
    });
}

void CSkillManager::LoadHeroSkills(vertix::io::CFileSystem* fileSystem) {
    if (auto in = Open(fileSystem, "MCSkillData.bin")) {
        LoadHeroSkills(*in, "MCSkillData.bin");
    } else {
        // Without the file the skills are still reset and the refresh still requested, as after a
        // normal load.
        heroSkills.fill(CMCSkill{});
        refreshPending = true;
    }
}

bool CSkillManager::LoadHeroSkills(MemStream& in, const char* name) {
    // A reload starts every skill over, whether the file holds it or not.
    heroSkills.fill(CMCSkill{});
    // Raw records are staged here because their per-level texts must be split before they fit a
    // CMCSkill.
    std::vector<CMCSkillData> records;
    const bool whole =
        LoadRecords(in, name, kHeroSkillBytes, records, [](MemStream& s, CMCSkillData& r) {
            r.defaultOwned = s.ReadInt32();
            r.id = s.ReadInt32();
            s.ReadLengthString(r.arenaLevels);
            r.desc1 = s.ReadInt32();
            r.title1 = s.ReadInt32();
            r.desc3 = s.ReadInt32();
            r.title3 = s.ReadInt32();
            r.desc2 = s.ReadInt32();
            r.title2 = s.ReadInt32();
            s.ReadLengthString(r.powers);
            r.levelCount = s.ReadInt32();
            r.tier = s.ReadInt32();
            s.ReadLengthString(r.iconFlags);
            r.kind = s.ReadInt32();
            s.ReadLengthString(r.baseName);
            r.reserved = s.ReadInt32();
            r.condition = s.ReadInt32();
            s.ReadLengthString(r.levelValues);
        });
    if (records.size() > static_cast<size_t>(kHeroSkillCount)) {
        kqf::Console::Println("[skills] %s holds %zu hero skills; the %d places take the first",
                              name, records.size(), kHeroSkillCount);
        records.resize(kHeroSkillCount);
    }
    // A skill's place is its record's position in the file, not its id. Places beyond the last
    // record keep levelCount 0, so FindLevelByName passes over them.
    for (size_t i = 0; i < records.size(); ++i) {
        const CMCSkillData& r = records[i];
        CMCSkill& skill = heroSkills[i];
        skill.id = r.id;
        // A skill has one to three level places.
        skill.levelCount =
            r.levelCount < 1 ? 1 : (r.levelCount > kMaxLevels ? kMaxLevels : r.levelCount);
        if (skill.levelCount != r.levelCount) {
            kqf::Console::Println("[skills] %s: skill %zu has %d levels; %d are kept", name, i,
                                  r.levelCount, skill.levelCount);
        }
        skill.kind = r.kind;
        skill.tier = r.tier;
        skill.condition = r.condition;
        skill.defaultOwned = r.defaultOwned != 0;
        skill.level = -1;
        skill.owned = false;
        skill.available = false;
        // The file stores the texts in the order 1, 3, 2; these arrays put them back in level
        // order.
        const int32_t desc[3] = {r.desc1, r.desc2, r.desc3};
        const int32_t title[3] = {r.title1, r.title2, r.title3};
        const std::vector<std::string> powers = SplitLevelText(r.powers);
        const std::vector<std::string> arena = SplitLevelText(r.arenaLevels);
        const std::vector<std::string> icons = SplitLevelText(r.iconFlags);
        const std::vector<std::string> values = SplitLevelText(r.levelValues);
        // A missing token counts as an empty one: 0.
        auto token = [](const std::vector<std::string>& tokens, int32_t j) -> const char* {
            // The pointer refers into the split vectors and is good only while they live, that is,
            // within this pass of the loop.
            return static_cast<size_t>(j) < tokens.size() ? tokens[static_cast<size_t>(j)].c_str()
                                                          : "";
        };
        for (int32_t j = 0; j < skill.levelCount; ++j) {
            skill.descTextId[j] = desc[j];
            skill.titleTextId[j] = title[j];
            // With powers "1.5_2" and three levels the result is 1.5, 2 and 0. Text that is not a
            // number also converts to 0.
            skill.power[j] = static_cast<float>(std::atof(token(powers, j)));
            skill.arenaAvailable[j] = std::atoi(token(arena, j)) != 0;
            skill.iconFlags[j] = std::atoi(token(icons, j));
            skill.levelValues[j] = std::atoi(token(values, j));
            // A single-level skill keeps its plain base name; with three levels a base "Dash"
            // gives "Dash_1", "Dash_2" and "Dash_3". FindLevelByName matches these strings
            // exactly.
            skill.levelNames[j] =
                skill.levelCount <= 1 ? r.baseName : r.baseName + "_" + std::to_string(j + 1);
        }
        skill.baseName = r.baseName;
    }
    // Set after damage as well, since the records read before it are already in place.
    refreshPending = true;
    return whole;
}

// The first match wins when ids repeat. The fallback looks like a hit, so a caller that must know
// compares the returned skillId with the one it asked for.
const CSkillData& CSkillManager::FindSkillData(int32_t skillId) const {
    for (const CSkillData& r : skillData) {
        if (r.skillId == skillId) {
            return r;
        }
    }
    return FirstOrEmpty(skillData);
}

const CSkillSolution& CSkillManager::FindSolution(int32_t solutionId) const {
    for (const CSkillSolution& r : solutions) {
        if (r.solutionId == solutionId) {
            return r;
        }
    }
    return FirstOrEmpty(solutions);
}

const CGameObjectSkill& CSkillManager::FindObjectSkill(int32_t sequenceId) const {
    for (const CGameObjectSkill& r : objectSkills) {
        if (r.sequenceId == sequenceId) {
            return r;
        }
    }
    return FirstOrEmpty(objectSkills);
}

const CGameObjectSkillGroup& CSkillManager::FindObjectSkillGroup(int32_t groupId) const {
    for (const CGameObjectSkillGroup& r : objectSkillGroups) {
        if (r.groupId == groupId) {
            return r;
        }
    }
    return FirstOrEmpty(objectSkillGroups);
}

// Tells a real sequence from the first-record fallback of FindObjectSkill.
bool CSkillManager::HasObjectSkill(int32_t sequenceId) const {
    for (const CGameObjectSkill& r : objectSkills) {
        if (r.sequenceId == sequenceId) {
            return true;
        }
    }
    return false;
}

// The scratch skill is wiped on every call with a bad index, so a stray write does not reach the
// next caller. References from two such calls are the same object.
CMCSkill& CSkillManager::GetSkill(int32_t index) {
    // Outside the places a scratch skill answers, which nothing keeps.
    static CMCSkill scratch;
    if (index < 0 || index >= kHeroSkillCount) {
        scratch = CMCSkill{};
        return scratch;
    }
    return heroSkills[static_cast<size_t>(index)];
}

const CMCSkill& CSkillManager::GetSkill(int32_t index) const {
    return index >= 0 && index < kHeroSkillCount ? heroSkills[static_cast<size_t>(index)]
                                                 : EmptySkill();
}

std::string CSkillManager::GetLevelName(int32_t index, int32_t level) const {
    return ValidLevel(level) ? GetSkill(index).levelNames[level - 1] : std::string();
}

// Searches by skill, then by level. As a miss leaves the outputs alone, callers should set them
// beforehand to a value they can recognise, such as -1.
void CSkillManager::FindLevelByName(const std::string& name, int32_t& index, int32_t& level) const {
    for (int32_t i = 0; i < kHeroSkillCount; ++i) {
        const CMCSkill& skill = heroSkills[static_cast<size_t>(i)];
        for (int32_t j = 1; j <= skill.levelCount && j <= kMaxLevels; ++j) {
            if (skill.levelNames[j - 1] == name) {
                index = i;
                level = j;
                return;
            }
        }
    }
}

// A level outside 1 to 3 and an index outside the table both answer 0, which a stored value may
// equal too.
int32_t CSkillManager::GetIconFlags(int32_t index, int32_t level) const {
    return ValidLevel(level) ? GetSkill(index).iconFlags[level - 1] : 0;
}

int32_t CSkillManager::GetDescTextId(int32_t index, int32_t level) const {
    return ValidLevel(level) ? GetSkill(index).descTextId[level - 1] : 0;
}

int32_t CSkillManager::GetTitleTextId(int32_t index, int32_t level) const {
    return ValidLevel(level) ? GetSkill(index).titleTextId[level - 1] : 0;
}

// The limit is on the record's position, not its index value: a ninth record is never found here,
// though FindSuitInfoByName reaches it.
const CMCSuitInfo& CSkillManager::FindSuitInfo(int32_t suitIndex) const {
    // Eight places; fewer records stop at the last.
    for (size_t i = 0; i < suits.size() && i < static_cast<size_t>(kSuitPlaces); ++i) {
        if (suits[i].suitIndex == suitIndex) {
            return suits[i];
        }
    }
    return FirstOrEmpty(suits);
}

const CMCSuitInfo& CSkillManager::FindSuitInfoByName(const std::string& name) const {
    for (const CMCSuitInfo& suit : suits) {
        if (suit.suitName == name) {
            return suit;
        }
    }
    return FirstOrEmpty(suits);
}

// The index is checked here because LoadSuit and SetCurrentSuit store whatever they are given.
int32_t CSkillManager::GetSuitId() const {
    return currentSuit >= 0 && currentSuit < kSuitPlaces ? kSuitStoreIds[currentSuit] : 0;
}

void CSkillManager::SaveSuit(MemStream& out) const {
    out.WriteInt32(currentSuit);
}

// Must read exactly the one int32 SaveSuit writes, or what follows in the stream shifts.
void CSkillManager::LoadSuit(MemStream& in) {
    currentSuit = in.ReadInt32();
}
