/*
 * Runs the checker over the shipped mission files, then over small chapters built in memory that
 * each break one rule, and last over requirements that cross chapters. The built cases start from
 * a sound chapter made by Side and WithSides and change it by appending a key that is already
 * there, so they count on the later of two equal keys being the one checked. Chapters puts the
 * case under test in front as "ch0.json", which is why the table expects that name at the start of
 * each error.
 */
#include "mission_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// A file that cannot be opened gives an empty string, not a failure, so a caller that needs the
// file has to test for empty text.
std::string ReadSource(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Ids 4 and 7 are the ones Side and WithSides hand out, which keeps the unchanged chapter sound; 5
// is left out for the case of an unknown item.
constexpr const char* kItems =
    R"(<Items><Item name="a"><id name="4"/></Item><Item name="b"><id name="7"/></Item></Items>)";

// Eight plain chapters behind the chapter a case puts first.
std::vector<mission_check::MissionFile> Chapters(const std::string& first) {
    std::vector<mission_check::MissionFile> files{{"ch0.json", first}};
    for (int i = 1; i < 9; ++i)
        files.push_back({"ch" + std::to_string(i) + ".json",
                         R"({"nc": "ch1", "mm": {"rwsp": 1, "itm": {}}, "sm": [], "prm": [],
                             "rm": []})"});
    return files;
}

// `changes` is empty or starts with a comma, since it lands right behind the "itm" object. A
// change of "rwx" to "10" thus gives an object with "rwx" twice, first 10 and then the string.
std::string Side(const std::string& changes) {
    return R"({"smid": 2, "ia": 1, "rqx": 0, "rqm": [0], "replk": 1, "repdlk": 0, "cc": 0,
               "rwx": 10, "rwsp": 5, "itm": {"4": 30})" +
           changes + "}";
}

std::string WithSides(const std::string& sides) {
    return R"({"nc": "ch1", "mm": {"rwsp": 100, "itm": {"7": 1}}, "sm": [)" + sides +
           R"(], "prm": [], "rm": []})";
}

const mission_check::MissionFile kControl{"mission_controlling_file.json",
                                          R"({"ban": 7, "recover_hp": 100})"};

}  // namespace

TEST(MissionCheck, TheShippedMissionFilesHold) {
    std::set<int64_t> items;
    std::string error;
    ASSERT_TRUE(
        mission_check::ReadItemIds(ReadSource(KQ_DEMO_CONTENT "/ItemData.xml"), items, error))
        << error;
    EXPECT_GT(items.size(), 5u);
    std::vector<mission_check::MissionFile> chapters;
    for (int i = 0; i < 9; ++i) {
        const std::string name = "ch" + std::to_string(i) + ".json";
        chapters.push_back({name, ReadSource(KQ_DEMO_CONTENT "/missions/" + name)});
        ASSERT_FALSE(chapters.back().text.empty()) << name;
    }
    const mission_check::MissionFile control{
        "mission_controlling_file.json",
        ReadSource(KQ_DEMO_CONTENT "/missions/mission_controlling_file.json")};
    const std::vector<std::string> errors =
        mission_check::CheckMissionFiles(chapters, control, items);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST(MissionCheck, EachBrokenRuleIsNamedWithItsFile) {
    std::set<int64_t> items;
    std::string error;
    ASSERT_TRUE(mission_check::ReadItemIds(kItems, items, error));
    // Gives "[2,2,...,2]" with 101 entries, one over the limit. The 2 is the mission's own id, so
    // the list names no unknown mission.
    std::string hundredAndOne = "[";
    for (int i = 0; i < 101; ++i)
        hundredAndOne += std::string(i ? "," : "") + "2";
    hundredAndOne += "]";
    struct Row {
        const char* name;
        std::string chapter;
        const char* expected;
    };
    // A null `expected` marks a chapter that must pass; otherwise it is a part of the first
    // error's text.
    const Row rows[] = {
        {"sound", WithSides(Side("")), nullptr},
        {"no JSON", "{\"nc\": ", "ch0.json: not a JSON object"},
        {"wrong type", WithSides(Side(R"(, "rwx": "10")")), "\"rwx\" is not an integer"},
        {"unknown key", WithSides(Side(R"(, "rwxx": 1)")), "unknown key \"rwxx\""},
        {"repeated id", WithSides(Side("") + "," + Side("")), "id 2 appears twice"},
        {"required id missing", WithSides(Side(R"(, "rqm": [9])")), "\"rqm\" names 9"},
        {"more than 100 required ids", WithSides(Side(R"(, "rqm": )" + hundredAndOne)),
         "more than 100 ids"},
        {"item not in the catalogue", WithSides(Side(R"(, "itm": {"5": 30})")),
         "\"itm\" names \"5\""},
        {"item key that is no id", WithSides(Side(R"(, "itm": {"04": 30})")),
         "\"itm\" names \"04\""},
        {"chance above 100", WithSides(Side(R"(, "itm": {"4": 101})")),
         "\"itm\" \"4\" is not an integer from 0 to 100"},
        {"next chapter out of range",
         R"({"nc": "ch9", "mm": {"rwsp": 1, "itm": {}}, "sm": [], "prm": [], "rm": []})",
         "\"nc\" is not a chapter name"},
        {"negative cash reward", WithSides(Side(R"(, "rwsp": -1)")), "\"rwsp\" is not an integer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::string> errors =
            mission_check::CheckMissionFiles(Chapters(row.chapter), kControl, items);
        if (row.expected == nullptr) {
            EXPECT_TRUE(errors.empty()) << errors.front();
            continue;
        }
        // This has to be an ASSERT: front() on an empty vector is undefined, so the test must stop
        // here when no error came.
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.front().find(row.expected), std::string::npos) << errors.front();
        // rfind with position 0 can match only at the very start, so this asks whether the error
        // begins with the file name.
        EXPECT_EQ(errors.front().rfind("ch0.json", 0), 0u) << errors.front();
    }
}

// A required id may name a mission done for good in an earlier chapter,
// never one of a later chapter.
TEST(MissionCheck, RequirementsReachBackToMissionsDoneForGood) {
    std::set<int64_t> items{4, 7};
    std::vector<mission_check::MissionFile> chapters = Chapters(WithSides(Side("")));
    chapters[1].text = WithSides(Side(R"(, "smid": 12, "rqm": [30])"));
    chapters[2].text = WithSides(Side(R"(, "smid": 30, "cc": 1)"));
    std::vector<std::string> errors = mission_check::CheckMissionFiles(chapters, kControl, items);
    // Mission 12 of chapter 1 requires 30, which first appears in chapter 2, so chapter 1 alone is
    // at fault. Swapping the two texts, while the names stay in place, puts 30 before 12 and the
    // same requirement holds.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("ch1.json", 0), 0u) << errors[0];
    std::swap(chapters[1].text, chapters[2].text);
    errors = mission_check::CheckMissionFiles(chapters, kControl, items);
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The control file is checked too.
    errors = mission_check::CheckMissionFiles(
        chapters, {"mission_controlling_file.json", R"({"ban": 7, "recover_hp": 150})"}, items);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("recover_hp"), std::string::npos);
}
