// The demo's trophy table against the demo's texts: every trophy is named
// and described by texts of its own in each language the bundle ships, the
// spending trophy cannot pay for the spending that reaches it, and no
// trophy shows a tier done that its player never reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kqtools/lang_writer.h"
#include "mem_stream.h"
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

std::vector<CTrophyRecord> DemoTrophies() {
    std::ifstream in(KQ_DEMO_TROPHY_TABLE, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_FALSE(bytes.empty());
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

}  // namespace
