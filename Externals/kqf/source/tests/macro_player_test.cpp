/*
 * Plays small text macros through a MacroPlayer and checks which events arrive, in which frame,
 * and what the listeners are told. The fixture builds a temporary folder with a bundle root and a
 * documents root, writes the script there and advances time by calling Frame. A recorder stamps
 * each event with the frame counter, and a listener collects the player's codes: 0 on start, 4
 * then 3 when the script ends, 3 alone when it is stopped. Further tests cover parse errors,
 * opening files inside and outside the roots, and the commands that act in functional test mode.
 */
#include "kqf/macro_player.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kqf/console.h"
#include "kqf/event.h"
#include "kqf/kqf_file_system.h"
#include "kqf/platform.h"
#include "kqf/thread.h"
#include "temp_sandbox.h"

namespace kqf {
namespace {

// Maps fractions of a 1000 x 1000 screen and accepts every orientation but
// landscape right.
class TestContext : public EventContext {
public:
    bool SetOrientation(int32_t bit) override {
        orientations.push_back(bit);
        // Refusing bit 4 lets a test see that a rejected orientation does not reach the receivers.
        return bit != 4;
    }
    int32_t GetDeviceIndex(const InputDevice*) override { return 0; }
    InputDevice* GetDevice(uint16_t, int32_t) override { return nullptr; }
    void NormalizePoint(uint32_t, float* x, float* y) override { *x = *y = 0; }
    uint32_t DenormalizePoint(float x, float y) override {
        // Scales by 1000 and cuts to whole numbers, so a macro position of 0.5 0.25 becomes 500,
        // 250.
        return PackPosition(int16_t(x * 1000), int16_t(y * 1000));
    }
    std::vector<int32_t> orientations;
};

// Records each event it sees with the frame it arrived in; never consumes.
class MacroRecorder : public EventReceiver {
public:
    bool OnEvent(CoreEvent& event) override {
        // `frame` points at the fixture's counter, so it must be set before the first event
        // arrives. An event sent between two frames carries the number of the earlier one.
        seen.push_back({*frame, event.type});
        return false;
    }
    struct Seen {
        int32_t frame;
        uint16_t type;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    const int32_t* frame = nullptr;
};

// Collects the full paths that the screenshot command (code 98) hands to the hook, as copies that
// outlive the call.
class PathHook : public TestHook {
public:
    void OnPath(const char* path) override { paths.push_back(path); }
    std::vector<std::string> paths;
};

class MacroPlayerTest : public ::testing::Test {
protected:
    MacroPlayerTest() : platform(&events) {
        root = platform::testing::MakeTempFolder("kqf-macro");
        std::filesystem::create_directories(root + "/Documents/sub");
        std::filesystem::create_directories(root + "/bundle");
        fs.SetRoot0(root + "/bundle");
        fs.SetRoot1(root + "/Documents");
        events.SetContext(&context);
        // Set before the recorder is registered, because OnEvent reads through this pointer.
        recorder.frame = &frame;
        events.AddEventReceiver(&recorder, 100);
    }
    ~MacroPlayerTest() override {
        // The recorder is a member declared after the event manager and so dies first; it has to
        // be taken off the list while both still exist.
        events.RemoveEventReceiver(&recorder);
        // The mode is global, so a test that turned it on must not pass it on to the next one.
        SetFunctionalTest(false);
        std::filesystem::remove_all(root);
    }

    // Writes a macro into the documents root (open flags 0x400).
    void WriteMacro(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a player opens the file.
        std::ofstream(root + "/Documents/" + name) << text;
    }
    // Writes the script, loads it and starts it. The listener is added before Start so that
    // `codes` also holds the start notice. The file is m.txt each time, which is the name that
    // error reports show.
    std::unique_ptr<MacroPlayer> Play(const std::string& text) {
        WriteMacro("m.txt", text);
        auto player = std::make_unique<MacroPlayer>(&events, "m.txt", true, 0x400);
        player->AddListener(&Listen, &codes);
        player->Start();
        return player;
    }
    // One frame of the framework step: input step, then the event manager,
    // which steps the players before it delivers the queue.
    void Frame() {
        // Counting comes first, so whatever happens during the first call is stamped 1.
        ++frame;
        platform.Update();
        events.DispatchEvents();
    }
    // Lists the frames in order of arrival, with a frame repeated when it brought several events
    // of the type.
    std::vector<int32_t> FramesOf(uint16_t type) const {
        std::vector<int32_t> frames;
        for (const auto& s : recorder.seen) {
            if (s.type == type) {
                frames.push_back(s.frame);
            }
        }
        return frames;
    }
    // Static so that it can be passed as a plain function; `user` is the fixture's `codes`, handed
    // over in AddListener.
    static void Listen(MacroPlayer*, int32_t code, int32_t reserved, void* user) {
        EXPECT_EQ(reserved, 0);
        static_cast<std::vector<int32_t>*>(user)->push_back(code);
    }
    void Notify(const char* name) {
        NotificationEvent n{};
        n.type = NOTIFICATION;
        // strncpy fills the rest of the field with zeros, so a name shorter than the limit ends
        // properly.
        std::strncpy(n.name, name, NotificationEvent::kMaxNameLength);
        // SendEvent delivers at once, outside the queue, so a waiting player knows of the name
        // before its next step.
        events.SendEvent(n);
    }

    std::string root;
    FileSystem fs;
    // Declared before `platform`, whose constructor is given its address.
    EventManager events;
    Platform platform;
    TestContext context;
    MacroRecorder recorder;
    int32_t frame = 0;
    std::vector<int32_t> codes;
};

TEST_F(MacroPlayerTest, SkippedFramesDelayTheNextEntry) {
    auto player = Play(
        "first 200 none 0 0 1 0.5 0.25 0\n"
        "skip 99 2\n"
        "second 202 posted 2 0 0 0.1 0.2 0\n");
    // Three entries plus the final attempt that finds the end make 4.
    EXPECT_EQ(player->GetTotalLines(), 4);
    EXPECT_EQ(codes, (std::vector<int32_t>{MacroPlayer::kStarted}));
    for (int i = 0; i < 5; ++i) {
        Frame();
    }
    EXPECT_EQ(FramesOf(IET_MOUSE_BTN_DOWN), (std::vector<int32_t>{1}));
    // The skip is read in frame 1 right after the first entry and uses up frames 2 and 3, so the
    // second entry runs in 1 + 2 + 1 = 4. Although posted, it arrives in that same frame, because
    // the queue is delivered after the players have stepped.
    EXPECT_EQ(FramesOf(IET_MOUSE_MOVED), (std::vector<int32_t>{4}));
    // The events went through the devices as they were delivered.
    const Mouse* mouse = platform.GetMouse(0);
    EXPECT_TRUE(mouse->IsButtonDown(1));
    // The script gives 0.1 and 0.2, which the context scales to 100 and 200.
    EXPECT_EQ(mouse->GetCursor(0).x, 100);
    EXPECT_EQ(mouse->GetCursor(0).y, 200);
    // Finished at the end of frame 4: listeners heard 4 then 3.
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 4, 3}));
    EXPECT_EQ(player->GetState(), MacroPlayer::kIdle);
    EXPECT_EQ(player->GetLineCount(), player->GetTotalLines());
}

TEST_F(MacroPlayerTest, ZeroAndNegativeSkipsResumeOnTheNextFrame) {
    auto player = Play(
        "a 1000 none 0\n"
        "z 99 0\n"
        "b 1001 none 0\n"
        "n 99 -3\n"
        "c 1002 none 0\n");
    for (int i = 0; i < 4; ++i) {
        Frame();
    }
    EXPECT_EQ(FramesOf(1000), (std::vector<int32_t>{1}));
    // Even a skip of 0 ends the reading for the current frame, and -3 acts the same way: a runs in
    // frame 1, b in 2, c in 3.
    EXPECT_EQ(FramesOf(1001), (std::vector<int32_t>{2}));
    EXPECT_EQ(FramesOf(1002), (std::vector<int32_t>{3}));
    EXPECT_EQ(player->GetState(), MacroPlayer::kIdle);
}

TEST_F(MacroPlayerTest, NotificationWaitEndsOnlyForItsName) {
    auto player = Play(
        "wait 96 level.ready\n"
        "go 1000 none 0\n");
    Frame();  // reads the wait
    Frame();
    Notify("level.other");
    Frame();
    Frame();
    EXPECT_TRUE(FramesOf(1000).empty());
    // Sent after frame 4. Frame 5 only drops the wait and frame 6 reads the next entry, so a match
    // costs one extra frame.
    Notify("level.ready");
    Frame();  // drops the wait
    EXPECT_TRUE(FramesOf(1000).empty());
    Frame();  // reads on
    EXPECT_EQ(FramesOf(1000), (std::vector<int32_t>{6}));
}

TEST_F(MacroPlayerTest, PostedNotificationEndsTheWait) {
    auto player = Play(
        "wait 96 ready\n"
        "go 1000 none 0\n");
    Frame();
    NotificationEvent n{};
    n.type = NOTIFICATION;
    std::strcpy(n.name, "ready");
    // Unlike Notify, this goes through the queue. The player steps in frame 2 before the queue is
    // delivered, so it can react in frame 3 at the earliest.
    events.PostEvent(n);
    Frame();  // delivered after the player's step
    Frame();  // drops the wait
    Frame();  // reads on
    EXPECT_EQ(FramesOf(1000), (std::vector<int32_t>{4}));
}

TEST_F(MacroPlayerTest, TimeWaitHoldsUntilTheDurationHasPassed) {
    auto player = Play(
        "wait 97 200\n"
        "go 1000 none 0\n");
    const int64_t start = GetMilliseconds();
    Frame();
    Frame();
    // On a busy machine the two frames may themselves take 200 ms, so the check applies only when
    // less has passed. The clock was read before the wait began, which keeps the comparison on the
    // cautious side.
    if (GetMilliseconds() - start < 200) {
        EXPECT_TRUE(FramesOf(1000).empty());
    }
    Thread::Sleep(250);
    Frame();  // drops the wait
    EXPECT_TRUE(FramesOf(1000).empty());
    Frame();
    EXPECT_EQ(FramesOf(1000), (std::vector<int32_t>{4}));
}

TEST_F(MacroPlayerTest, RewindLoopsWithoutTellingListeners) {
    auto player = Play(
        "tap 1000 none 0\n"
        "again 92\n");
    EXPECT_EQ(player->GetTotalLines(), 3);
    for (int i = 0; i < 3; ++i) {
        Frame();
    }
    // The rewind also ends the reading for the frame; otherwise this script would loop without end
    // inside a single step. So the tap comes once per frame.
    EXPECT_EQ(FramesOf(1000), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(codes, (std::vector<int32_t>{MacroPlayer::kStarted}));
    EXPECT_EQ(player->GetState(), MacroPlayer::kPlaying);
    // The end is never reached, so the count stays below the total of two entries plus the final
    // attempt.
    EXPECT_LT(player->GetLineCount(), player->GetTotalLines());
}

TEST_F(MacroPlayerTest, EveryEntryPrintsItsLabel) {
    auto player = Play("one 1000 none 0\ntwo 94\nthree 1001 none 0\n");
    ::testing::internal::CaptureStdout();
    Frame();
    Frame();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The final attempt finds only the end and prints an empty line.
    EXPECT_EQ(out, "one\ntwo\nthree\n\n");
}

TEST_F(MacroPlayerTest, ReplaysIntoTheDevices) {
    auto player = Play(
        "shift 204 none 0 0 0 93 0\n"
        "key 204 external 1 0 97 10 0\n"
        "began 216 none 0 0 0 77 0.1 0.2\n"
        "moved 217 none 0 0 0 77 0.3 0.4\n"
        "accel 214 none 0 0 0 0.5 -1 9.8\n"
        "turn 100 none 0 2\n"
        "wheel 203 none 0 4 0 0 0 2.5\n");
    // No entry here makes the player wait, so one frame reads and delivers the whole script.
    Frame();
    const Keyboard* kb = platform.GetKeyboard();
    EXPECT_TRUE(kb->IsButtonDown(93));
    EXPECT_TRUE(kb->IsButtonDown(10));
    const Touch* t = platform.GetTouchController()->GetTouchSurface(0).Find(77);
    ASSERT_NE(t, nullptr);
    // The touch keeps where it began, 0.1 0.2, while Current follows the move to 0.3 0.4.
    EXPECT_EQ(t->start, PackPosition(100, 200));
    EXPECT_EQ(t->Current(), PackPosition(300, 400));
    EXPECT_FLOAT_EQ(platform.GetTouchController()->GetAccelerometer().z, 9.8f);
    // The script names orientation 2, which reaches the context as the bit 1 << 2 = 4, the one it
    // refuses.
    EXPECT_EQ(context.orientations, (std::vector<int32_t>{4}));
    EXPECT_FLOAT_EQ(platform.GetMouse(4)->GetWheel(), 2.5f);
    // The refused orientation never reached the receivers; the others did.
    EXPECT_TRUE(FramesOf(AET_ORIENTATION).empty());
    // Both key entries arrive, the one marked none as well as the one marked external.
    EXPECT_EQ(FramesOf(IET_KEY_PRESSED).size(), 2u);
}

// An entry that cannot be parsed ends the playing as the end would, and is
// kept as the parse error with the line of the text it starts on.
TEST_F(MacroPlayerTest, MalformedEntriesEndThePlayback) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"bad 200 none 0 0 zz 0 0 0\n", "bad or missing arguments for code 200"},
        {"bad 200 none 0 7 0 0 0 0\n", "no mouse 7"},
        {"bad 204 none 0 1 0 10 0\n", "bad or missing arguments for code 204"},
        {"bad 216 none 0 3 0 1 0 0\n", "bad or missing arguments for code 216"},
        {"bad 206 none 0 0\n", "code 206 has no macro form"},
        {"bad 300 none 0 name\n", "code 300 has no macro form"},
        {"bad 50 none 0\n", "code 50 has no macro form"},
        {"bad 70000 none 0\n", "\"70000\" is no code (0 to 65535)"},
        {"bad -1 none 0\n", "\"-1\" is no code (0 to 65535)"},
        {"bad 97\n", "bad or missing arguments for code 97"},
        {"bad 200 none 0 0 1 0.5\n", "bad or missing arguments for code 200"},
        {"bad\n", "no code after the label"},
    };
    for (const auto& c : cases) {
        // The recorder and the code list belong to the fixture and outlast each player, so they
        // are emptied for every case.
        recorder.seen.clear();
        codes.clear();
        const std::string text = std::string("ok 1000 none 0\n\n") + c.script;
        // The case with only a label gets nothing after it, since its error is about a missing
        // code. In the other cases the added entry shows that playing does not resume behind the
        // bad one.
        auto player = Play(c.script == std::string("bad\n") ? text : text + "after 1001 none 0\n");
        // The good entry and the failed attempt count, the entry behind them does not.
        EXPECT_EQ(player->GetTotalLines(), 2) << c.script;
        Frame();
        EXPECT_EQ(FramesOf(1000).size(), 1u) << c.script;
        EXPECT_TRUE(FramesOf(1001).empty()) << c.script;
        EXPECT_EQ(codes, (std::vector<int32_t>{0, 4, 3})) << c.script;
        EXPECT_EQ(player->GetLineCount(), player->GetTotalLines()) << c.script;
        EXPECT_EQ(player->GetParseErrorLine(), 3) << c.script;
        EXPECT_EQ(player->GetParseError(), std::string("line 3: entry \"bad\": ") + c.error);
    }
}

// Only whitespace after the last entry is the end of a script.
TEST_F(MacroPlayerTest, TrailingWhitespaceIsNoParseError) {
    auto player = Play("one 1000 none 0\n \n\t\n");
    Frame();
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 4, 3}));
    EXPECT_TRUE(player->GetParseError().empty());
    // Lines are counted from 1, so 0 stands for no error.
    EXPECT_EQ(player->GetParseErrorLine(), 0);
}

// A functional test gets a report of the entry at fault.
TEST_F(MacroPlayerTest, ParseErrorIsReportedInFunctionalTestMode) {
    SetFunctionalTest(true);
    auto player = Play("start 95 started\nthis is garbage\n");
    ::testing::internal::CaptureStdout();
    Frame();
    Frame();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("start\n#ios_device_testing {\"tag\":\"started\","), std::string::npos)
        << out;
    const size_t report = out.find("this\n#ios_device_testing {\"tag\":\"macro_error\",");
    ASSERT_NE(report, std::string::npos) << out;
    // The search starts at the error report, so the text cannot be matched in the earlier report.
    // Quotes inside the message appear escaped, because it is a JSON string.
    EXPECT_NE(out.find("\"custom\":{\"macro\":\"m.txt\",\"line\":\"2\",\"error\":\"entry "
                       "\\\"this\\\": \\\"is\\\" is no code (0 to 65535)\"}}",
                       report),
              std::string::npos)
        << out;
    EXPECT_EQ(player->GetParseError(), "line 2: entry \"this\": \"is\" is no code (0 to 65535)");
}

TEST_F(MacroPlayerTest, MissingFilePlaysNothingAndFinishesAtOnce) {
    MacroPlayer player(&events, "absent.txt", true, 0x400);
    player.AddListener(&Listen, &codes);
    // True although the file is absent, so IsLoaded does not tell whether there was anything to
    // read; a result of -1 from Open does.
    EXPECT_TRUE(player.IsLoaded());
    player.Start();
    EXPECT_EQ(codes, (std::vector<int32_t>{0}));
    Frame();
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 4, 3}));
    EXPECT_EQ(player.GetState(), MacroPlayer::kIdle);
}

TEST_F(MacroPlayerTest, OpenReadsUnderTheLocationRootOnly) {
    WriteMacro("sub/inner.txt", "a 1000 none 0\n");
    // This file exists just above both roots, so a -1 for it is a refusal and not a missing file.
    std::ofstream(root + "/outside.txt") << "a 1000 none 0\n";
    std::ofstream(root + "/bundle/data.txt") << "b 1000 none 0\n";
    MacroPlayer player(&events, "", false, 0);
    struct Case {
        const char* path;
        int32_t location;
        int32_t result;
    };
    const Case cases[] = {
        {"sub/inner.txt", 0x400, 14},
        {"data.txt", 0, 14},
        {"data.txt", 0x400, -1},
        {"../outside.txt", 0x400, -1},
        {"sub/../../outside.txt", 0x400, -1},
        {"sub\\..\\..\\outside.txt", 0x400, -1},
        {"..", 0x400, -1},
        {"", 0x400, -1},
    };
    for (const Case& c : cases) {
        // A successful Open returns the size in bytes: "a 1000 none 0" is 13 characters and the
        // newline makes 14. Location 0x400 is the documents root and 0 the bundle, which is why
        // data.txt opens under only one of them.
        EXPECT_EQ(player.Open(c.path, c.location), c.result) << c.path;
        // Path and location show the latest request even if it was refused.
        EXPECT_EQ(player.GetPath(), c.path);
        EXPECT_EQ(player.GetLocation(), c.location);
    }
    const std::string absolute = root + "/outside.txt";
    EXPECT_EQ(player.Open(absolute.c_str(), 0x400), -1);
    EXPECT_EQ(player.Open(nullptr, 0x400), -1);
}

// A name that stays inside its root as text may still lead out of it through
// a link: the file is checked where its links lead.
TEST_F(MacroPlayerTest, LinksAreFollowedBeforeTheRootCheck) {
    WriteMacro("sub/inner.txt", "a 1000 none 0\n");
    std::ofstream(root + "/outside.txt") << "a 1000 none 0\n";
    const std::string documents = root + "/Documents/";
    std::filesystem::create_symlink(root + "/outside.txt", documents + "out.macro");
    std::filesystem::create_symlink("sub/inner.txt", documents + "in.macro");
    // Leads to the folder above the documents root. A path through it is refused if it ends
    // outside, but accepted if it comes back in, as up/Documents/sub/inner.txt does.
    std::filesystem::create_symlink(root, documents + "up");
    std::filesystem::create_symlink("missing.txt", documents + "dangling.macro");
    // The temporary folder may itself lie behind a link, and the error text names the resolved
    // target, so the expected text needs the resolved root.
    const std::string real = std::filesystem::canonical(root).string();
    struct Case {
        const char* path;
        int32_t result;
        std::string error;
    };
    const Case cases[] = {
        {"in.macro", 14, ""},
        {"out.macro", -1, "it leads to \"" + real + "/outside.txt\", outside its storage root"},
        {"up/outside.txt", -1,
         "it leads to \"" + real + "/outside.txt\", outside its storage root"},
        {"up/Documents/sub/inner.txt", 14, ""},
        {"dangling.macro", -1, std::strerror(ENOENT)},
    };
    // The output check below needs console printing; the previous setting is put back at the end.
    const bool wasEnabled = Console::SetEnabled(true);
    for (const Case& c : cases) {
        MacroPlayer player(&events, "", false, 0x400);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(player.Open(c.path, 0x400), c.result) << c.path;
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(player.GetOpenError(), c.error) << c.path;
        if (c.result < 0) {
            // The printed message names the path as it was asked for, below the documents root,
            // not where the link leads.
            EXPECT_NE(out.find(documents + c.path), std::string::npos) << out;
        }
    }
    Console::SetEnabled(wasEnabled);
}

// A macro that cannot be read is refused, named with the system's reason.
TEST_F(MacroPlayerTest, OpenNamesTheFileAndTheReasonItCannotBeRead) {
    std::filesystem::create_directories(root + "/Documents/folder.txt");
    // The link points to itself, so resolving it fails with ELOOP.
    std::filesystem::create_symlink("loop.txt", root + "/Documents/loop.txt");
    WriteMacro("locked.txt", "a 1000 none 0\n");
    std::filesystem::permissions(root + "/Documents/locked.txt", std::filesystem::perms::none);
    struct Case {
        const char* name;
        int error;
    };
    std::vector<Case> cases = {
        {"missing.txt", ENOENT}, {"folder.txt", EISDIR}, {"loop.txt", ELOOP}};
    // The superuser reads a file whatever its mode says.
    if (geteuid() != 0) {
        cases.push_back({"locked.txt", EACCES});
    }
    const bool wasEnabled = Console::SetEnabled(true);
    for (const Case& c : cases) {
        MacroPlayer player(&events, "", false, 0x400);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(player.Open(c.name, 0x400), -1) << c.name;
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(player.GetOpenError(), std::strerror(c.error)) << c.name;
        EXPECT_NE(out.find(root + "/Documents/" + c.name), std::string::npos) << out;
        EXPECT_NE(out.find(std::strerror(c.error)), std::string::npos) << out;
    }
    Console::SetEnabled(wasEnabled);
    // Needed for the last part, which opens this file and expects its 14 bytes.
    std::filesystem::permissions(root + "/Documents/locked.txt", std::filesystem::perms::owner_all);
    // A readable macro clears the last reason.
    MacroPlayer player(&events, "", false, 0x400);
    EXPECT_EQ(player.Open("missing.txt", 0x400), -1);
    EXPECT_EQ(player.Open("locked.txt", 0x400), 14);
    EXPECT_TRUE(player.GetOpenError().empty());
}

TEST_F(MacroPlayerTest, TestCommandsReportInFunctionalTestMode) {
    PathHook hook;
    TestHook* previous = SetTestHook(&hook);
    SetFunctionalTest(true);
    auto player = Play(
        "report 95 boot_done\n"
        "shot 98 1024 shots/a.png\n"
        "up 98 1024 ../escape.png\n"
        "abs 98 1024 /etc/passwd\n"
        "skip 93 anything\n"
        "end 91\n");
    ::testing::internal::CaptureStdout();
    // Six entries and the end fit in seven frames even if each took a frame of its own.
    for (int i = 0; i < 7; ++i) {
        Frame();
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The hook is a local object, so the global pointer goes back to its former value before the
    // test returns.
    SetTestHook(previous);
    EXPECT_NE(out.find("report\n#ios_device_testing {\"tag\":\"boot_done\","), std::string::npos)
        << out;
    // The last blank line is the empty label of the attempt that finds the end; the terminate
    // command itself does not stop the player.
    EXPECT_NE(out.find("end\n#ios_device_testing_terminate \n\n"), std::string::npos) << out;
    // 1024 is 0x400, the documents root. The paths with `..` and with a leading slash never reach
    // the hook.
    EXPECT_EQ(hook.paths, (std::vector<std::string>{root + "/Documents/shots/a.png"}));
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 4, 3}));
}

TEST_F(MacroPlayerTest, TestCommandsAreSilentOutsideFunctionalTestMode) {
    PathHook hook;
    TestHook* previous = SetTestHook(&hook);
    auto player = Play("report 95 tag\nshot 98 1024 a.png\nend 91\n");
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 4; ++i) {
        Frame();
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    SetTestHook(previous);
    // The labels still appear, followed by the empty one for the end, but the commands add no
    // output and the hook is not called.
    EXPECT_EQ(out, "report\nshot\nend\n\n");
    EXPECT_TRUE(hook.paths.empty());
}

TEST_F(MacroPlayerTest, StopAndReopenEndPlaying) {
    auto player = Play("w 99 100\n");
    Frame();
    player->Stop();
    // The wait of 100 frames keeps the player busy, so Stop ends it early: listeners hear 3
    // without the 4 that marks the end of the script.
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 3}));
    player->Stop();  // already idle: no second notice
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 3}));
    player->Start();
    // Opening while playing stops the player first, which adds the second 3, and then returns the
    // 9 bytes of the script.
    EXPECT_EQ(player->Open("m.txt", 0x400), 9);
    EXPECT_EQ(codes, (std::vector<int32_t>{0, 3, 0, 3}));
    // Not a receiver any more: a notification is not seen by a stopped player.
    Frame();
    EXPECT_EQ(player->GetState(), MacroPlayer::kIdle);
    // Opening also sets the count back, and the frame above does not move it, since the player has
    // not been started again.
    EXPECT_EQ(player->GetLineCount(), 0);
}

TEST_F(MacroPlayerTest, DestroyedPlayerLeavesTheManager) {
    auto player = Play("a 1000 none 0\nw 99 5\n");
    Frame();
    // The player is still inside its five-frame wait, so it is registered with the manager at this
    // point and its destructor has to take it off.
    player.reset();
    Frame();  // would touch the freed player if it were still registered
    Notify("x");
    EXPECT_EQ(FramesOf(1000), (std::vector<int32_t>{1}));
}

}  // namespace
}  // namespace kqf
