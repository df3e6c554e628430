/*
 * Exercises console output end to end: markup is stripped from text, the text goes to stdout, and
 * it also goes to a log file when two separate switches are on. The later tests cover the
 * frame-rate average, the JSON member builder and the test report that puts both together with
 * session properties. Much of this state is static and outlives a test, so the fixtures switch it
 * back and the frame tests call Reset around their ticks.
 */
#include "kqf/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "../console/console_markup.h"
#include "kqf/property_map.h"
#include "sandbox_fixture.h"

namespace kqf {
namespace {

using testing::ConsoleCapture;
using testing::SandboxTest;

// Collects what FilterMarkup passes to its callback, one entry for a call. The lambda captures
// nothing, so the vector travels through the user pointer. Keeping the pieces apart lets a test
// see where text was split as well as what was left.
std::vector<std::string> Segments(const std::string& text) {
    std::vector<std::string> out;
    console::FilterMarkup(
        text.c_str(),
        [](const char* segment, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(segment);
        },
        &out);
    return out;
}

TEST(ConsoleMarkup, RemovesTagsAndSplitsIntoSegments) {
    const std::string plain300(300, 'p');
    // The tag holds 45 characters between its braces, to show that a long tag is still dropped
    // whole and leaves only "x" and "y".
    const std::string longTag = "x{push:" + std::string(40, 'r') + "}y";
    // The rows pin the splitting rules. A segment holds at most 255 characters, so 300 come out as
    // 255 and 45. Text before a tag is passed on even when empty, which is why "{unknown}z" starts
    // with "". An unclosed brace drops the rest, and empty input still gives one empty segment.
    struct Case {
        std::string text;
        std::vector<std::string> segments;
    } cases[] = {
        {"a{push:red}b{pop}c\n", {"a", "b", "c\n"}},
        {plain300, {std::string(255, 'p'), std::string(45, 'p')}},
        {longTag, {"x", "y"}},
        {"{unknown}z", {"", "z"}},
        {"open{never closed", {"open"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Segments(c.text), c.segments) << c.text.substr(0, 40);
    }
}

// Only as many characters are compared as the shorter of the two names has, and the first match in
// table order wins. So "whiteish" matches on its first five letters, while "orange" matches
// nothing and gives 16.
TEST(ConsoleMarkup, MatchesColourNamesOnTheShorterLength) {
    EXPECT_EQ(console::ColourIndex("lblack"), 0);
    EXPECT_EQ(console::ColourIndex("red"), 12);
    EXPECT_EQ(console::ColourIndex("whiteish"), 15);
    EXPECT_EQ(console::ColourIndex("lb"), 0);  // "lblack" comes before "lblue"
    EXPECT_EQ(console::ColourIndex("orange"), 16);
}

TEST(Console, PrintsFormattedTextWithoutMarkup) {
    ConsoleCapture capture;
    Console::Println("a{push:red}b{pop}c");
    Console::Print("%d-%s|", 42, "x");
    Console::Println("");
    EXPECT_EQ(capture.Text(), "abc\n42-x|\n");
}

TEST(Console, PrintsLongMessagesWhole) {
    ConsoleCapture capture;
    // 2000 characters are well past what the stack buffer takes and 1021 just fit, so the two
    // lines cover both sides of that limit.
    const std::string big(2000, 'q');
    Console::Println("%s", big.c_str());
    const std::string exact(1021, 'e');  // the most the stack buffer takes
    Console::Println("%s", exact.c_str());
    EXPECT_EQ(capture.Text(), big + "\n" + exact + "\n");
}

TEST(Console, PrintsNothingWhileSwitchedOff) {
    ConsoleCapture capture;
    // SetEnabled returns the previous state: true here, then false when output is switched on
    // again.
    EXPECT_TRUE(Console::SetEnabled(false));
    Console::Println("dropped");
    EXPECT_FALSE(Console::SetEnabled(true));
    Console::Println("kept");
    EXPECT_EQ(capture.Text(), "kept\n");
}

class LogFileTest : public SandboxTest {
protected:
    // Both console switches are static, so leaving them on would change what later tests print or
    // log. They are put back before the base class takes the sandbox down.
    void TearDown() override {
        Console::SetFileLogging(false);
        Console::SetTimestampSuppression(false);
        SandboxTest::TearDown();
    }
    std::string CachesLog() { return platform::CachesPath() + "/log.txt"; }
};

// Constructing a LogFile moves the existing log.txt over log.txt.old, so "launch zero" is lost and
// "launch one" takes its place. The new log.txt does not exist until something is written to it.
TEST_F(LogFileTest, EachLaunchKeepsOnePreviousLog) {
    WriteFile(CachesLog(), "launch one\n");
    WriteFile(CachesLog() + ".old", "launch zero\n");
    {
        LogFile log;
        EXPECT_EQ(LogFile::GetInstance(), &log);
        EXPECT_EQ(ReadFile(log.GetOldPath()), "launch one\n");
        EXPECT_FALSE(std::filesystem::exists(log.GetPath()));
        WriteFile(log.GetPath(), "launch two\n");
    }
    // The inner scope ends the first launch. The instance pointer is cleared with it, and the
    // second LogFile can then do its own rotation.
    EXPECT_EQ(LogFile::GetInstance(), nullptr);
    LogFile again;
    EXPECT_EQ(ReadFile(CachesLog() + ".old"), "launch two\n");
}

// A line reaches the file only if Console::SetFileLogging and the log's own SetEnabled are both
// on. The test tries neither, then each one alone, then both. Stdout gets the text in all these
// cases, as the last check shows.
TEST_F(LogFileTest, WritesOnlyWhileBothSwitchesAreOn) {
    LogFile log;
    ConsoleCapture capture;
    const std::string path = log.GetPath();

    Console::Println("switches off");
    log.SetEnabled(true);
    Console::Println("file logging off");
    EXPECT_FALSE(std::filesystem::exists(path));

    Console::SetFileLogging(true);
    log.SetEnabled(false);
    Console::Println("log disabled");
    EXPECT_FALSE(std::filesystem::exists(path));

    log.SetEnabled(true);
    Console::Println("a{set:red}b");
    // The stamp is three two-digit groups, an @ and the time, as in [01/02/03@04:05:06]. The
    // markup is already gone from the text behind it.
    const std::regex stamped(R"(\[\d{2}/\d{2}/\d{2}@\d{2}:\d{2}:\d{2}\] ab\n)");
    EXPECT_TRUE(std::regex_match(ReadFile(path), stamped)) << ReadFile(path);

    Console::SetTimestampSuppression(true);
    // Removed so that the file holds only the unstamped line; otherwise the stamped one would
    // still stand before it.
    std::filesystem::remove(path);
    Console::Println("plain");
    EXPECT_EQ(ReadFile(path), "plain\n");
    EXPECT_EQ(capture.Text(), "switches off\nfile logging off\nlog disabled\nab\nplain\n");
}

TEST(FrameTimes, AveragesTheLastTenDurations) {
    FrameTimes::Reset();
    EXPECT_EQ(FrameTimes::GetFps(), 0);
    FrameTimes::Tick(0);  // the clock starts at 0: this is a real first frame
    FrameTimes::Tick(16);
    FrameTimes::Tick(33);
    FrameTimes::Tick(50);
    // The divisions drop their fractions: the durations 16, 17 and 17 add up to 50, 50 / 3 gives
    // 16, and 1000 / 16 gives 62. Exact arithmetic would give 60.
    EXPECT_EQ(FrameTimes::GetFps(), 62);  // 1000 / (50 / 3)

    FrameTimes::Reset();
    int64_t now = 1000;
    FrameTimes::Tick(now);
    for (int i = 0; i < 25; ++i) {
        // Fifteen durations of 100 ms are followed by ten of 20 ms. If even one of the long ones
        // stayed in the average, the result would fall below 50.
        now += i < 15 ? 100 : 20;  // only the last ten (20 ms) remain
        FrameTimes::Tick(now);
    }
    EXPECT_EQ(FrameTimes::GetFps(), 50);

    FrameTimes::Reset();
    FrameTimes::Tick(5);
    FrameTimes::Tick(5);  // a zero duration
    // Two ticks at the same time give an average of 0, which must be reported as 0 fps and not
    // divided by.
    EXPECT_EQ(FrameTimes::GetFps(), 0);
    FrameTimes::Reset();
}

TEST(JsonObject, AddsMembersInOrderWithEscapedTexts) {
    std::string object;
    EXPECT_EQ(AddMember(object, "a", int64_t{1}), 0);
    EXPECT_EQ(AddMember(object, "b", "x"), 0);
    EXPECT_EQ(object, R"({"a":1,"b":"x"})");

    EXPECT_EQ(AddMember(object, "q\"k", std::string("say \"hi\"\\\n\t\x01")), 0);
    EXPECT_EQ(AddMember(object, "u", UINT64_MAX), 0);
    EXPECT_EQ(AddMember(object, "n", int64_t{-5}), 0);
    EXPECT_EQ(object,
              R"({"a":1,"b":"x","q\"k":"say \"hi\"\\\n\t\u0001","u":18446744073709551615,"n":-5})");

    EXPECT_EQ(AddMember(object, "nested", JsonPairs{{"k1", "v1"}, {"k2", "v\"2"}}), 0);
    EXPECT_EQ(AddMember(object, "empty", JsonPairs{}), 0);
    EXPECT_TRUE(object.ends_with(R"("nested":{"k1":"v1","k2":"v\"2"},"empty":{}})")) << object;
}

// A null text gives -1 and leaves the object as it was. A string that is not an object is no
// error: it is replaced by a new object holding just the new member.
TEST(JsonObject, KeepsTheObjectWhenAValueCannotBeFormatted) {
    std::string object = R"({"a":1})";
    EXPECT_EQ(AddMember(object, "b", static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(object, R"({"a":1})");
    std::string broken = "not an object";
    EXPECT_EQ(AddMember(broken, "k", "v"), 0);
    EXPECT_EQ(broken, R"({"k":"v"})");
}

// Functional test mode and the frame times are static, so they are reset after each test here.
class TestReport : public ::testing::Test {
protected:
    void TearDown() override {
        SetFunctionalTest(false);
        FrameTimes::Reset();
    }
};

TEST_F(TestReport, PrintsNothingOutsideFunctionalTestMode) {
    ::testing::internal::CaptureStdout();
    WriteTestReport("tag");
    WriteTestTerminate();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(TestReport, PrintsOneJsonLineWithSessionFacts) {
    PropertyMap properties;
    properties.SetString("device.name", "Bob's \"phone\"", 0);
    properties.SetString("game.version", "1.2.3", 0);
    FrameTimes::Reset();
    // The durations are 16, 17 and 17 ms, which the report shows as "fps":62.
    FrameTimes::Tick(100);
    FrameTimes::Tick(116);
    FrameTimes::Tick(133);
    FrameTimes::Tick(150);
    SetFunctionalTest(true);

    ::testing::internal::CaptureStdout();
    WriteTestReport("menu \"main\"", {{"level", "3"}});
    WriteTestTerminate();
    const std::string out = ::testing::internal::GetCapturedStdout();

    const std::string prefix =
        "#ios_device_testing {\"tag\":\"menu \\\"main\\\"\",\"timestamp\":\"";
    // rfind with position 0 can match only at the very start, so nothing may be printed before the
    // report.
    ASSERT_EQ(out.rfind(prefix, 0), 0u) << out;
    EXPECT_TRUE(std::regex_search(
        out,
        std::regex(
            R"("timestamp":"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}","fps":62,"taskResidentSize":[1-9]\d*,"taskVirtualSize":\d+,"freeMemory":\d+,"usedMemory":\d+,)")))
        << out;
    // Properties that were not set appear as empty texts and are not left out. The build and
    // launch ids are expected twice, and the custom pairs come last as a nested object.
    EXPECT_NE(
        out.find(
            R"("session.launchUid":"","build.uuid":"","device.name":"Bob's \"phone\"","device.machine":"","device.systemVersion":"","game.name":"","game.version":"1.2.3","build.uuid":"","session.launchUid":"","custom":{"level":"3"}}

#ios_device_testing_terminate 

)"),
        std::string::npos)
        << out;
}

using TaskMemoryTest = SandboxTest;

TEST_F(TaskMemoryTest, ReportsTheProcessAndTheDisk) {
    const TaskMemory memory = GetTaskMemory();
    EXPECT_GT(memory.residentBytes, 0u);
    EXPECT_GE(memory.virtualBytes, memory.residentBytes);
    EXPECT_GT(memory.diskTotalBytes, 0u);
    EXPECT_GE(memory.diskTotalBytes, memory.diskFreeBytes);
}

TEST(LogLineList, IsEmptiedByClear) {
    LogLineList lines;
    lines.Add("one");
    lines.Add("two");
    ASSERT_EQ(lines.GetLines().size(), 2u);
    EXPECT_EQ(lines.GetLines()[1].text, "two");
    lines.Clear();
    EXPECT_TRUE(lines.GetLines().empty());
}

}  // namespace
}  // namespace kqf
