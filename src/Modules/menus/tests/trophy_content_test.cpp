// The demo's trophy table against the demo's texts: every trophy is named
// and described by texts of its own in each language the bundle ships, and
// the spending trophy cannot pay for the spending that reaches it.
#include <gtest/gtest.h>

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

}  // namespace
