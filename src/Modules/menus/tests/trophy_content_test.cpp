// The demo's trophy table against the demo's texts: every trophy is named
// and described by texts of its own in each language the bundle ships, and
// they tell the player what earns it rather than stand in for it, the
// spending trophy cannot pay for the spending that reaches it, no trophy
// shows a tier done that its player never reached, and the trophies that
// follow the hero's skills or a chapter's main missions are earned by
// playing what the skill table and the chapters hold.
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "economy.h"
#include "kqtools/lang_writer.h"
#include "mem_stream.h"
#include "quest_manager.h"
#include "skill_manager.h"
#include "system_popups.h"
#include "trophy_manager.h"

namespace {

namespace fs = std::filesystem;

// The flat index's identifiers and texts of a language's source, as
// GetStringByIndex counts them: the sections' strings one after another.
std::vector<std::pair<std::string, std::string>> FlatTexts(const fs::path& source) {
    std::ifstream in(source, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<kqtools::TextSection> sections;
    std::string error;
    EXPECT_TRUE(kqtools::parseTextSource(text, sections, error)) << source << ": " << error;
    std::vector<std::pair<std::string, std::string>> flat;
    for (const kqtools::TextSection& section : sections) {
        flat.insert(flat.end(), section.strings.begin(), section.strings.end());
    }
    return flat;
}

std::vector<uint8_t> ReadBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_FALSE(bytes.empty()) << path;
    return bytes;
}

std::vector<CTrophyRecord> DemoTrophies() {
    std::vector<uint8_t> bytes = ReadBytes(KQ_DEMO_TROPHY_TABLE);
    MemStream stream(bytes);
    CTrophyManager trophies;
    trophies.LoadTrophyData(stream);
    return trophies.GetRecords();
}

char Two(int32_t id, int32_t digit) {
    return static_cast<char>('0' + (digit == 0 ? id / 10 : id % 10));
}

TEST(TrophyContent, EveryTrophyIsNamedAndDescribedByItsOwnTextsInEveryLanguage) {
    const std::vector<CTrophyRecord> records = DemoTrophies();
    ASSERT_EQ(records.size(), 84u);
    int32_t languages = 0;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(KQ_DEMO_CONTENT_DIR) / "text")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("text.", 0) != 0 || entry.path().extension() != ".txt") {
            continue;
        }
        ++languages;
        SCOPED_TRACE(name);
        const auto flat = FlatTexts(entry.path());
        for (const CTrophyRecord& record : records) {
            const std::string id = std::string("TROPHY_") + Two(record.id, 0) + Two(record.id, 1);
            for (const auto& [index, suffix] :
                 {std::pair{record.nameText, "_Name"}, std::pair{record.descriptionText, "_Desc"}}) {
                ASSERT_GE(index, 0) << id;
                ASSERT_LT(static_cast<size_t>(index), flat.size()) << id << suffix;
                EXPECT_EQ(flat[static_cast<size_t>(index)].first, id + suffix) << index;
                EXPECT_FALSE(flat[static_cast<size_t>(index)].second.empty()) << id << suffix;
            }
            // A trophy with a number puts its threshold into the description's
            // one conversion; one without has none to fill.
            const std::string& description =
                flat[static_cast<size_t>(record.descriptionText)].second;
            EXPECT_EQ(description.find("%s") != std::string::npos, record.hasNumber != 0)
                << id << ": " << description;
            EXPECT_EQ(description.find('%'), description.rfind('%')) << id << ": " << description;
        }
    }
    // English, French and German.
    EXPECT_EQ(languages, 3);
}

// The word for "once" in each language the bundle ships.
const std::map<std::string, std::string>& OnceWords() {
    static const std::map<std::string, std::string> words = {
        {"text.en.txt", "once"}, {"text.fr.txt", "une fois"}, {"text.de.txt", "einmal"}};
    return words;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if (c == ' ' || c == ',' || c == ':') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

bool IsNumber(const std::string& word) {
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// A player reads what earns a trophy from its row alone: a name that is a
// word and a number ("Trophy 14") or that another trophy carries as well
// is a stand-in, a description with nothing beside its verb and the number
// ("Reach %s") names nothing to count, and one without the number shown
// must state every threshold above 1 itself; "once" belongs only to a
// trophy whose last tier asks for 1.
TEST(TrophyContent, EveryTrophyTellsWhatEarnsIt) {
    const std::vector<CTrophyRecord> records = DemoTrophies();
    ASSERT_EQ(records.size(), 84u);
    int32_t languages = 0;
    for (const auto& [file, once] : OnceWords()) {
        ++languages;
        SCOPED_TRACE(file);
        const auto flat = FlatTexts(fs::path(KQ_DEMO_CONTENT_DIR) / "text" / file);
        std::map<std::string, int32_t> names;
        for (const CTrophyRecord& record : records) {
            SCOPED_TRACE(record.id);
            ASSERT_LT(static_cast<size_t>(record.nameText), flat.size());
            ASSERT_LT(static_cast<size_t>(record.descriptionText), flat.size());
            const std::string& name = flat[static_cast<size_t>(record.nameText)].second;
            const std::string& description =
                flat[static_cast<size_t>(record.descriptionText)].second;

            const std::vector<std::string> nameWords = Words(name);
            EXPECT_FALSE(nameWords.size() == 2 && IsNumber(nameWords[1])) << name;
            const auto [named, fresh] = names.emplace(name, record.id);
            EXPECT_TRUE(fresh) << name << " also names trophy " << named->second;

            std::vector<std::string> counted = Words(description);
            counted.erase(std::remove(counted.begin(), counted.end(), "%s"), counted.end());
            EXPECT_GE(counted.size(), 2u) << description;

            const bool countsDown = record.id == 25 || record.id == 83;
            if (record.hasNumber == 0 && !countsDown) {
                for (const int32_t threshold :
                     {record.tier1Threshold, record.tier2Threshold, record.tier3Threshold}) {
                    if (threshold > 1) {
                        EXPECT_NE(description.find(std::to_string(threshold)), std::string::npos)
                            << description << " (threshold " << threshold << ")";
                    }
                }
            }
            const bool saysOnce =
                (" " + Lower(description) + " ").find(" " + once + " ") != std::string::npos;
            if (saysOnce) {
                EXPECT_EQ(record.tier3Threshold, 1) << description;
            }
        }
    }
    EXPECT_EQ(languages, 3);
}

// Trophy 35 counts the coins spent: a tier reached by spending must cost
// more than every tier up to it pays, or the first purchase is a gain.
TEST(TrophyContent, TheSpendingTrophyPaysLessThanTheSpendingThatReachesIt) {
    const std::vector<CTrophyRecord> records = DemoTrophies();
    ASSERT_GT(records.size(), 35u);
    const CTrophyRecord& spent = records[35];
    ASSERT_EQ(spent.id, 35);
    EXPECT_GT(spent.tier1Threshold, spent.tier1Reward);
    EXPECT_GT(spent.tier2Threshold, spent.tier1Reward + spent.tier2Reward);
    EXPECT_GT(spent.tier3Threshold, spent.tier1Reward + spent.tier2Reward + spent.tier3Reward);
    EXPECT_LT(spent.tier1Threshold, spent.tier2Threshold);
    EXPECT_LT(spent.tier2Threshold, spent.tier3Threshold);
}

// The trophy list shows a single-tier trophy (no first or second threshold)
// with two tiers done in every group but 4, and a tier whose threshold the
// first report already passes is done before any play: outside group 4 every
// trophy climbs through three thresholds in the direction it counts.
TEST(TrophyContent, NoTrophyShowsATierDoneBeforeItsPlay) {
    const std::vector<CTrophyRecord> records = DemoTrophies();
    ASSERT_EQ(records.size(), 84u);
    for (const CTrophyRecord& record : records) {
        SCOPED_TRACE(record.id);
        if (record.group == 4) {
            continue;
        }
        const bool countsDown = record.id == 25 || record.id == 83;
        const int32_t t1 = countsDown ? -record.tier1Threshold : record.tier1Threshold;
        const int32_t t2 = countsDown ? -record.tier2Threshold : record.tier2Threshold;
        const int32_t t3 = countsDown ? -record.tier3Threshold : record.tier3Threshold;
        EXPECT_FALSE(record.tier1Threshold == 0 && record.tier2Threshold == 0);
        if (!countsDown) {
            EXPECT_GT(t1, 0);
        }
        EXPECT_LT(t1, t2);
        EXPECT_LT(t2, t3);
    }
}

// Free Fall takes the metres of one drop: its last tier must be within a
// fall from the demo city's tallest tower.
TEST(TrophyContent, FreeFallIsReachableFromTheTallestTower) {
    const std::vector<CTrophyRecord> records = DemoTrophies();
    ASSERT_GT(records.size(), 4u);
    ASSERT_EQ(records[4].id, 4);
    std::ifstream city(fs::path(KQ_DEMO_CONTENT_DIR) / "box_city.txt");
    int32_t tallest = 0;
    for (std::string line; std::getline(city, line);) {
        int32_t column = 0, row = 0, width = 0, depth = 0, height = 0;
        if (std::sscanf(line.c_str(), "block %d %d %d %d %d", &column, &row, &width, &depth,
                        &height) == 5) {
            tallest = std::max(tallest, height);
        }
    }
    ASSERT_GT(tallest, 0);
    // World units are centimetres; the trophy reports whole metres.
    EXPECT_LE(records[4].tier3Threshold * 100, tallest);
    EXPECT_GT(records[4].tier1Threshold, 0);
}

// The skill progression reports its trophies to the game's trophy manager.
class TrophyReportingSkillWorld : public ISkillWorld {
public:
    explicit TrophyReportingSkillWorld(CTrophyManager& trophies) : mTrophies(trophies) {}
    void AddTrophyProgress(int32_t trophy, int32_t value, bool accumulate) override {
        reported.push_back(trophy);
        mTrophies.AddProgress(trophy, value, accumulate);
    }
    std::vector<int32_t> reported;

private:
    CTrophyManager& mTrophies;
};

// The skill trophies count levels of the demo's skill table (the swing, the
// gadget, the dodge branches and all of them) or report one learnt skill as
// the value 1: a hero who learns every level the table holds has reached
// every tier of each, and one who has learnt nothing none of them.
TEST(TrophyContent, EverySkillTrophyIsEarnedByLearningTheSkillTable) {
    CQuestManager quests;
    quests.chapter = 2;
    CEconomy economy;
    CSystemPopupManager popups;
    CTrophyManager trophies;
    std::vector<uint8_t> table = ReadBytes(KQ_DEMO_TROPHY_TABLE);
    MemStream tableStream(table);
    trophies.LoadTrophyData(tableStream);
    ASSERT_EQ(trophies.GetRecords().size(), 84u);

    TrophyReportingSkillWorld world(trophies);
    CSkillManager skills;
    skills.SetWorld(&world);
    std::vector<uint8_t> skillBytes = ReadBytes(KQ_DEMO_SKILL_TABLE);
    MemStream skillStream(skillBytes);
    ASSERT_TRUE(skills.LoadHeroSkills(skillStream, "MCSkillData.bin"));

    // Nothing learnt: the level sums are reported and reach no tier.
    skills.ApplyStoredLevels({});
    std::vector<int32_t> counted = world.reported;
    ASSERT_FALSE(counted.empty());
    for (const int32_t id : counted) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(trophies.IsTier3Done(id));
        EXPECT_TRUE(trophies.IsSingleTier(id) || !trophies.IsTier1Done(id));
    }

    // Every level of every skill, as the save gives them back.
    std::map<std::string, int32_t> everyLevel;
    for (int32_t index = 0; index < CSkillManager::kHeroSkillCount; ++index) {
        const CMCSkill& skill = skills.GetSkill(index);
        for (int32_t level = 0; level < skill.levelCount; ++level) {
            everyLevel[skill.levelNames[level]] = 1;
        }
    }
    world.reported.clear();
    skills.ApplyStoredLevels(everyLevel);
    for (int32_t index = 0; index < CSkillManager::kHeroSkillCount; ++index) {
        EXPECT_EQ(skills.GetSkill(index).level, skills.GetSkill(index).levelCount) << index;
    }
    // The trophies of one learnt skill join the level sums.
    EXPECT_GT(world.reported.size(), counted.size());
    for (const int32_t id : world.reported) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(trophies.IsTier1Done(id));
        EXPECT_TRUE(trophies.IsTier2Done(id));
        EXPECT_TRUE(trophies.IsTier3Done(id));
    }
}

// A main mission counts 1 towards its chapter's trophy (56 for chapter 0,
// 41 + c for chapters 1 to 8), and a chapter's file names at most one main
// mission: no tier may ask for more main missions than the chapter holds.
TEST(TrophyContent, NoMainMissionTrophyAsksForMoreMissionsThanItsChapterHolds) {
    const std::vector<CTrophyRecord> records = DemoTrophies();
    ASSERT_EQ(records.size(), 84u);
    for (int32_t chapter = 0; chapter <= 8; ++chapter) {
        SCOPED_TRACE(chapter);
        std::ifstream in(fs::path(KQ_DEMO_CONTENT_DIR) / "missions" /
                         ("ch" + std::to_string(chapter) + ".json"));
        Json::Value root;
        Json::CharReaderBuilder builder;
        std::string error;
        ASSERT_TRUE(Json::parseFromStream(builder, in, &root, &error)) << error;
        const int32_t missions = root["mm"].isObject() ? 1 : 0;
        const int32_t id = chapter == 0 ? 56 : 41 + chapter;
        const CTrophyRecord& record = records[static_cast<size_t>(id)];
        ASSERT_EQ(record.id, id);
        EXPECT_LE(record.tier1Threshold, missions) << record.id;
        EXPECT_LE(record.tier2Threshold, missions) << record.id;
        EXPECT_LE(record.tier3Threshold, missions) << record.id;
        EXPECT_GT(record.tier3Threshold, 0) << record.id;
    }
}

}  // namespace
