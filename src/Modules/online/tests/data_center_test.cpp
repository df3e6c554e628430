// The data-centre choice: the country rules as a table, the regions, the
// remembered file (exact bytes, too long, a write that fails) and the
// session's first step on a clock the test moves.
#include "data_center.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "json_text.h"
#include "platform/bundle.h"
#include "temp_sandbox.h"

namespace {

TEST(DataCenterChoice, TheCountryRules) {
    const char* three = R"([{"name":"us","country_code":"US","preferred":false},
                            {"name":"eu","country_code":"FR","preferred":false},
                            {"name":"chn","country_code":"CN","preferred":false}])";
    const struct {
        const char* list;
        const char* country;
        const char* expected;
    } rows[] = {
        {"null", "FR", "asa"},
        {"[]", "cn", "chn"},
        {"null", "CN", "chn"},
        {R"([{"name":"eu","country_code":"FR"}])", "US", "eu"},  // one is used whatever its country
        {three, "fr", "eu"},                                     // upper-cased, exact
        {three, "FRA", "eu"},  // exact only: "FR" is no match for "FRA"
        {three, "CN", "chn"},
        {three, "JP", "eu"},  // the last element that is not "chn" falls back
        {R"([{"name":"a","country_code":"X","preferred":true},
             {"name":"b","country_code":"Y","preferred":true}])",
         "JP", "b"},
        {R"([{"name":"a","country_code":"X","preferred":true},
             {"name":"b","country_code":"JP"},
             {"name":"c","country_code":"Z","preferred":true}])",
         "JP", "b"},
        {R"([{"name":"us","country_code":"US"},{"name":"eu","country_code":"FR"}])", "CN", "asa"},
        {R"([{"name":"chn","country_code":"HK"},{"name":"chn","country_code":"TW"}])", "JP", "asa"},
        // Only a boolean true is preferred.
        {R"([{"name":"x","preferred":"true"},{"name":"eu","country_code":"FR"}])", "JP", "eu"},
        {R"([3, "eu", {"name":7}])", "JP", "asa"},  // nothing readable
        // A name that is no plain name is refused as if the element were
        // not there: a path, a query and a line break, or only too long.
        {R"([{"name":"../../x&service=auth\r\nX-Evil: 1","country_code":"FR"}])", "FR", "asa"},
        {R"([{"name":"eu","country_code":"FR"},{"name":"us/../../x","country_code":"US"}])", "US",
         "eu"},
        {R"([{"name":"eu west","country_code":"FR","preferred":true},{"name":"us"}])", "CN", "us"},
        {R"([{"name":"eu","country_code":"FR"},{"name":"mdc-2_b","country_code":"JP"}])", "JP",
         "mdc-2_b"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ChooseDataCenter(JsonText(row.list), row.country), row.expected)
            << row.list << " / " << row.country;
    // The refusal says so, without printing the name it refused.
    ::testing::internal::CaptureStdout();
    ChooseDataCenter(JsonText(R"([{"name":"a\r\nX-Evil: 1"},{"name":"eu"}])"), "FR");
    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("element 0 is refused"), std::string::npos) << said;
    EXPECT_EQ(said.find("X-Evil"), std::string::npos) << said;
}

TEST(DataCenterChoice, RegionsAndAreas) {
    const struct {
        const char* country;
        const char* region;
    } rows[] = {{"US", "US"},     {"UK", "UK"},      {"FR", "FR"},         {"JP", "JP"},
                {"CN", "CN"},     {"AUS", "AUS"},    {"Australia", "AUS"}, {"Canada", "CAD"},
                {"CAD", "CAD"},   {"DE", "DE"},      {"RUS", "RUS"},       {"KR", "KR"},
                {"BRA", "BRA"},   {"Brazil", "BRA"}, {"IT", "IT"},         {"Italy", "IT"},
                {"us", "Global"}, {"GB", "Global"},  {"", "Global"}};
    for (const auto& row : rows) {
        EXPECT_EQ(GetRegionForCountry(row.country), row.region) << row.country;
        const std::string board = GetLeaderboardRegionFor(row.country);
        EXPECT_EQ(board, std::string(row.region) == "Global" ? "WORLD" : row.region);
    }
    EXPECT_EQ(GetAreaFor("chn", "US"), "CN");
    EXPECT_EQ(GetAreaFor("eu", "FR"), "FR");
    EXPECT_EQ(GetAreaFor("eu", "ZZ"), "Global");
}

class DataCenterFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(platform::DocumentsPath());
        ClearSelectedDataCenter();
    }
    void TearDown() override { ClearSelectedDataCenter(); }
    std::string Path() const { return platform::DocumentsPath() + "/datacenter"; }
    std::string Contents() const {
        std::ifstream in(Path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    platform::testing::TempSandbox sandbox_{"data-center"};
};

TEST_F(DataCenterFile, HoldsTheNamesBytesAndReadsThemBack) {
    EXPECT_FALSE(ReadDataCenterFile());
    EXPECT_EQ(GetSelectedDataCenter(), "");
    SaveSelectedDataCenter("eu");
    EXPECT_EQ(Contents(), "eu");
    SaveSelectedDataCenter("us-west");
    SaveSelectedDataCenter("as");
    EXPECT_EQ(Contents(), "as") << "truncated, no terminator, no line break";
    ClearSelectedDataCenter();
    EXPECT_EQ(GetSelectedDataCenter(), "as");

    std::ofstream(Path(), std::ios::binary) << std::string(255, 'n');
    ClearSelectedDataCenter();
    EXPECT_TRUE(ReadDataCenterFile());
    EXPECT_EQ(GetSelectedDataCenter().size(), 255u);

    // 256 bytes, or none (a write cut short): no name, and no file found
    // either.
    for (size_t size : {size_t{256}, size_t{0}}) {
        SCOPED_TRACE(size);
        std::ofstream(Path(), std::ios::binary) << std::string(size, 'n');
        ClearSelectedDataCenter();
        EXPECT_FALSE(ReadDataCenterFile());
        EXPECT_EQ(GetSelectedDataCenter(), "");
    }
    // A file an earlier version wrote from a hostile list names nothing.
    std::ofstream(Path(), std::ios::binary) << "../../../x&credential=ATTACK\r\nX-Evil: 1";
    ClearSelectedDataCenter();
    EXPECT_FALSE(ReadDataCenterFile());
    EXPECT_EQ(GetSelectedDataCenter(), "");

    // An empty name is stored as no file at all, not as the name "".
    SaveSelectedDataCenter("eu");
    SaveSelectedDataCenter("");
    EXPECT_FALSE(std::filesystem::exists(Path()));
    ClearSelectedDataCenter();
    EXPECT_FALSE(ReadDataCenterFile());
}

TEST_F(DataCenterFile, AWriteThatFailsKeepsTheOldFileButTheRunKeepsTheName) {
    SaveSelectedDataCenter("as");
    // A full device: the bytes are buffered and the flush reports the loss.
    ASSERT_EQ(::symlink("/dev/full", (Path() + ".tmp").c_str()), 0);
    SaveSelectedDataCenter("eu");
    std::error_code error;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Path() + ".tmp", error)))
        << "the half-written file is deleted";
    EXPECT_EQ(Contents(), "as") << "the stored name is whole";
    EXPECT_EQ(GetSelectedDataCenter(), "eu");
}

TEST_F(DataCenterFile, TheSessionsFirstStepWaitsChoosesAndAsksAgain) {
    Json::Value list = JsonText(R"([{"name":"us","country_code":"US"},
                                {"name":"eu","country_code":"FR"},
                                {"name":"asa","country_code":"JP"}])");
    bool ready = false;
    bool listing = true;
    std::string current;
    DataCenterListing game{&list, &ready, &listing, false, &current};
    DataCenterStep step;
    std::string status = "untouched";
    EXPECT_FALSE(step.Run(game, 0, &status, "FR"));
    EXPECT_EQ(status, "untouched") << "nothing while the list is not ready";

    ready = true;
    EXPECT_TRUE(step.Run(game, 10, &status, "FR"));
    EXPECT_EQ(current, "eu");
    EXPECT_EQ(Contents(), "eu");
    EXPECT_EQ(status.rfind("datacenter listed, [{", 0), 0u) << status;
    EXPECT_NE(status.find("}]select dc eu"), std::string::npos) << status;

    // Found at the listing's start: the remembered name, whatever the list.
    game.fileFound = true;
    ClearSelectedDataCenter();
    EXPECT_TRUE(step.Run(game, 20, &status, "US"));
    EXPECT_EQ(current, "eu");
    EXPECT_NE(status.find("select from save eu"), std::string::npos);

    game.fileFound = false;
    list = JsonText(R"([{"name":"chn","country_code":"CN"}])");
    EXPECT_TRUE(step.Run(game, 30, &status, "FR"));
    EXPECT_EQ(current, "chn");
    EXPECT_EQ(Contents(), "chn") << "one element is saved whatever the country";
    EXPECT_NE(status.find("only one dc, chn"), std::string::npos);

    list = Json::Value(Json::arrayValue);
    current = "kept";
    EXPECT_FALSE(step.Run(game, 1000, &status, "FR"));
    EXPECT_EQ(status, "datacenter listed, []no data center found not valid");
    EXPECT_FALSE(step.Run(game, 11000, &status, "FR"));
    EXPECT_TRUE(ready) << "10000 ms after the first failure: still waiting";
    EXPECT_FALSE(step.Run(game, 11001, &status, "FR"));
    EXPECT_FALSE(ready);
    EXPECT_FALSE(listing) << "the game lists again";
    EXPECT_EQ(current, "kept");
    ready = true;
    listing = true;
    EXPECT_FALSE(step.Run(game, 11002, &status, "FR"));
    EXPECT_FALSE(ready) << "the first failure's time is kept for the run";
}

}  // namespace
