// Buttons, Sound, MovieClipLoader and LocalConnection in movies compiled
// from readable sources and stepped frame by frame, with a host that serves
// files from memory and a sound handler that records its calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "swf_source.h"
#include "ui/movie/movie_stream.h"
#include "ui/script/button.h"
#include "ui/script/media_classes.h"
#include "ui/script/pointer_input.h"
#include "ui/script/script_budget.h"
#include "ui/script/timeline.h"
#include "ui/script_objects/frame_steps.h"

namespace swf {
namespace {

using Lines = std::vector<std::string>;

struct MemoryFile : HostFile {
    explicit MemoryFile(std::string bytes) : data(std::move(bytes)) {}
    bool isOpen() const override { return true; }
    int32_t read(void* buffer, int32_t count) override {
        const int64_t n =
            std::max<int64_t>(0, std::min<int64_t>(count, static_cast<int64_t>(data.size()) - at));
        std::memcpy(buffer, data.data() + at, static_cast<size_t>(n));
        at += n;
        return static_cast<int32_t>(n);
    }
    int64_t size() const override { return static_cast<int64_t>(data.size()); }
    int32_t seek(int64_t offset, Origin origin) override {
        const int64_t base = origin == kSet ? 0 : origin == kCurrent ? at : size();
        if (base + offset < 0 || base + offset > size()) {
            return -1;
        }
        at = base + offset;
        return 0;
    }
    int64_t tell() const override { return at; }
    std::string data;
    int64_t at = 0;
};

// Every call as a line, in order; ids from 1 up.
struct RecordingSounds : SoundHandler {
    int32_t load(HostFile& file, const char* name) override {
        calls.push_back("load " + std::string(name) + " " + std::to_string(file.size()));
        return next++;
    }
    int32_t createSound(uint8_t, uint32_t, const uint8_t*, int32_t size) override {
        calls.push_back("create " + std::to_string(size));
        return next++;
    }
    void play(int32_t id, int32_t loops) override {
        calls.push_back("play " + std::to_string(id) + " " + std::to_string(loops));
    }
    void stop(int32_t id) override { calls.push_back("stop " + std::to_string(id)); }
    void setVolume(int32_t id, int32_t v) override {
        calls.push_back("volume " + std::to_string(id) + " " + std::to_string(v));
    }
    void deleteSound(int32_t id) override { calls.push_back("delete " + std::to_string(id)); }
    int32_t position(int32_t) override { return 250; }
    Lines calls;
    int32_t next = 1;
};

struct MediaHost : HostInterface {
    HostFile* openFile(const char* path, const char*) override {
        auto found = files.find(path);
        return found == files.end() ? nullptr : new MemoryFile(found->second);
    }
    void log(int32_t level, const char* text) override {
        lines.push_back(std::to_string(level) + " " + text);
    }
    SoundHandler* soundHandler() override { return &sounds; }
    std::map<std::string, std::string> files;
    Lines lines;
    RecordingSounds sounds;
};

std::string compile(const std::string& xml) {
    kqtools::Bytes movie;
    std::string error;
    EXPECT_TRUE(kqtools::compileSwfSource(xml, ".", movie, error)) << error;
    return std::string(movie.begin(), movie.end());
}

struct MediaTest : ::testing::Test {
    MediaTest() { setHostInterface(&host); }
    ~MediaTest() override {
        players.clear();
        setHostInterface(nullptr);
    }
    // Loads a movie from a source text into a player of its own.
    Root* load(const std::string& xml) {
        movies.push_back(compile(xml));
        const std::string& bytes = movies.back();
        MovieSource source;
        EXPECT_TRUE(!bytes.empty() &&
                    source.openMemory(reinterpret_cast<const uint8_t*>(bytes.data()),
                                      static_cast<int32_t>(bytes.size())));
        players.push_back(RefPtr<Player>(new Player()));
        if (bytes.empty()) {
            return nullptr;
        }
        return loadMovie(players.back().get(), source);
    }
    void step(Root* root) { advanceRoot(root, root->frameInterval()); }
    // The trace lines and errors since the last call.
    Lines take() {
        Lines out;
        out.swap(host.lines);
        return out;
    }

    MediaHost host;
    std::vector<std::string> movies;
    std::vector<RefPtr<Player>> players;
};

TEST(ButtonKeys, ConditionKeyCodesMapToTheirKeyEvents) {
    const struct {
        int32_t condition, key;
    } rows[] = {{1, 37},  {2, 39},  {3, 36},  {4, 35},  {5, 45},  {6, 46},   {7, -1},
                {8, 8},   {13, 13}, {14, 38}, {15, 40}, {16, 33}, {17, 34},  {18, 9},
                {19, -1}, {0, -1},  {31, -1}, {32, 32}, {65, 65}, {127, 127}};
    for (const auto& row : rows) {
        EXPECT_EQ(ButtonDefinition::conditionKeyToKeyCode(row.condition), row.key) << row.condition;
    }
}

const char* const kShapes = R"(<shape id="10" bounds="0 0 40 20"/>
<shape id="11" bounds="0 0 60 20"/>
)";

TEST_F(MediaTest, RecordsShowInTheStatesTheirFlagsGive) {
    Root* root = load(std::string("<movie>") + kShapes + R"(
<button id="1"><record states="up down" id="11"/><record states="hit" id="10" depth="2"/></button>
<frame><place depth="1" id="1" name="b"><matrix translate="100 100"/></place></frame>
</movie>)");
    step(root);
    sprite* movie = root->getRootMovie();
    auto* button = static_cast<ButtonCharacter*>(movie->findChildByName("b"));
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->kind(), CharacterDefinition::kButton);
    // Up: the wide record; over: nothing shown (empty bounds); down: wide.
    EXPECT_EQ(button->getBounds().xMax - button->getBounds().xMin, 60);
    processPointer(root, 110, 110, false);
    EXPECT_EQ(button->mouseState(), ButtonCharacter::kOver);
    EXPECT_FALSE(button->isShown(0));
    EXPECT_GT(button->getBounds().xMin, button->getBounds().xMax);
    processPointer(root, 110, 110, true);
    EXPECT_EQ(button->mouseState(), ButtonCharacter::kDown);
    EXPECT_TRUE(button->isShown(0));
    // The hit record lies at the button's origin, through its matrix.
    EXPECT_EQ(movie->findTopmostMouseEntity(139, 119), button);
    EXPECT_EQ(movie->findTopmostMouseEntity(141, 110), nullptr);
    EXPECT_EQ(movie->findTopmostMouseEntity(99, 110), nullptr);
}

TEST_F(MediaTest, DamagedButtonTagsKeepWhatCameBefore) {
    // An action offset past the tag gives no condition actions; a record
    // naming no character has no child and the button works without it;
    // sounds of a button not yet defined are refused, and a sound id that
    // names no sample plays nothing.
    Root* root = load(std::string("<movie>") + kShapes + R"(
<button_sound id="2"><entry sound="10"/></button_sound>
<button id="1" offset="500"><record states="up hit" id="10"/>
<actions conditions="0x08">Push "never"
Trace</actions></button>
<button id="2"><record states="up" id="77"/><record states="up hit" id="10" depth="2"/>
<actions conditions="0x08">Push "b2 release"
Trace</actions></button>
<button_sound id="2"><entry/><entry/><entry sound="55"/><entry sound="10"/></button_sound>
<frame>
<place depth="1" id="1" name="a"/>
<place depth="2" id="2" name="b"><matrix translate="100 0"/></place>
</frame></movie>)");
    EXPECT_EQ(take(), Lines({"1 error: DefineButtonSound names 2, which is no button\n",
                             "1 error: DefineButton2 action offset 500 lies outside its tag\n"}));
    step(root);
    auto* b = static_cast<ButtonCharacter*>(root->getRootMovie()->findChildByName("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->recordChild(0), nullptr);
    EXPECT_NE(b->recordChild(1), nullptr);
    for (float x : {10.0f, 110.0f}) {
        processPointer(root, x, 10, true);
        processPointer(root, x, 10, false);
    }
    EXPECT_EQ(take(), Lines({"0 b2 release\n"}));
    EXPECT_TRUE(host.sounds.calls.empty());
}

TEST_F(MediaTest, SoundCallsReachTheHandlerInOrder) {
    // Plain names are read from the folder of the movie.
    host.files["ui/voice.wav"] = "RIFF....";
    host.files["ui/music.wav"] = "RIFF........";
    Root* root = load(R"(<movie><sound id="20" samples="2">00 01 02 03</sound>
<sprite id="1"><frame/></sprite>
<export><asset id="20" name="beep"/><asset id="1" name="clip"/></export>
<frame><action>
Push 0 "Sound"
NewObject
StoreRegister 1
Pop
Push false "voice.wav" 2 r:1 "loadSound"
CallMethod
Pop
Push 3 0 2 r:1 "start"
CallMethod
Pop
Push false "music.wav" 2 r:1 "loadSound"
CallMethod
Pop
Push 0 1 r:1 "start"
CallMethod
Pop
Push "clip" 1 r:1 "attachSound"
CallMethod
Pop
Push "beep" 1 r:1 "attachSound"
CallMethod
Pop
Push 101 1 r:1 "setVolume"
CallMethod
Pop
Push 0 1 r:1 "setVolume"
CallMethod
Pop
Push false "/music.wav" 2 r:1 "loadSound"
CallMethod
Pop
Push r:1 "position"
GetMember
Trace
Push 0 "Sound"
NewObject
StoreRegister 2
Pop
Push false "voice.wav" 2 r:2 "loadSound"
CallMethod
Pop
End
</action></frame></movie>)");
    root->getRootMovie()->context()->setWorkingDirectory("ui/");
    step(root);
    EXPECT_EQ(host.sounds.calls,
              Lines({"create 4", "load ui/voice.wav 8", "play 2 3", "load ui/music.wav 12",
                     "delete 2", "play 3 0", "delete 3", "volume 1 0", "load ui/voice.wav 8"}));
    EXPECT_EQ(take(),
              Lines({"1 sound sample is NULL\n",
                     "1 error: refused to open '/music.wav': not a path inside the "
                     "movie's folders\n",
                     "1 error: loadSound('/music.wav'): can't open the file\n", "0 250\n"}));
    // The second Sound owns its file: it is deleted when the movie goes.
    host.sounds.calls.clear();
    players.clear();
    EXPECT_EQ(host.sounds.calls, Lines({"delete 4"}));
}

const char* const kListener = R"(
Push 0
InitObject
StoreRegister 1
Pop
Push r:1 "onLoadStart"
DefineFunction "" {
Push "start"
Trace
}
SetMember
Push r:1 "onLoadError"
DefineFunction "" "c" "code" {
Push "error " "code"
GetVariable
Add2
Trace
}
SetMember
Push r:1 "onLoadInit"
DefineFunction "" "c" {
Push "init " "c"
GetVariable
Add2
Trace
}
SetMember
Push r:1 "onLoadProgress"
DefineFunction "" "c" "n" "t" {
Push "progress " "n"
GetVariable
Add2
Push "/"
Add2
Push "t"
GetVariable
Add2
Trace
}
SetMember
Push r:1 "onLoadComplete"
DefineFunction "" "c" {
Push "complete " "c"
GetVariable
Add2
Trace
}
SetMember
Push 0 "MovieClipLoader"
NewObject
StoreRegister 2
Pop
Push "loader" r:2
SetVariable
Push "listener" r:1
SetVariable
)";

TEST_F(MediaTest, LoaderEventsFollowTheFrameSteps) {
    host.files["child.swf"] = compile(R"(<movie><frame><action>Stop
End</action></frame></movie>)");
    const std::string childSize = std::to_string(host.files["child.swf"].size());
    Root* root = load(std::string(R"(<movie rate="10"><sprite id="1"><frame/></sprite>
<frame><place depth="1" id="1" name="slot"/><action>)") +
                      kListener + R"(
Push r:1 1 r:2 "addListener"
CallMethod
Pop
Push "slot" "nothing.swf" 2 r:2 "loadClip"
CallMethod
Trace
Push "slot" "child.swf" 2 r:2 "loadClip"
CallMethod
Trace
End</action></frame>
<frame><action>Push "frame 2"
Trace
End</action></frame>
<frame><action>Push "slot" "child.swf" 2 "loader"
GetVariable
Push "loadClip"
CallMethod
Pop
Stop
End</action></frame></movie>)");
    step(root);
    EXPECT_EQ(take(), Lines({"1 error: can't open movie 'nothing.swf'\n", "0 error URLNotFound\n",
                             "0 false\n", "0 start\n", "0 true\n"}));
    // The next step makes the clip (the first events still name the clip
    // as it was before the step: none) and completes the whole file.
    step(root);
    EXPECT_EQ(take(), Lines({"0 init null\n", "0 progress " + childSize + "/" + childSize + "\n",
                             "0 complete null\n", "0 frame 2\n"}));
    EXPECT_NE(root->getRootMovie()->findChildByName("slot"), nullptr);
    // The loader left the frame list when nothing was pending: a load
    // recorded later reports its start and nothing more.
    step(root);
    step(root);
    step(root);
    EXPECT_EQ(take(), Lines({"0 start\n"}));
}

TEST_F(MediaTest, MessagesCrossMoviesOnTheNextFrameStep) {
    Root* menu = load(R"(<movie rate="10"><frame><action>
Push 0 "LocalConnection"
NewObject
StoreRegister 1
Pop
Push "connection" r:1
SetVariable
Push r:1 "show"
DefineFunction "" "what" "n" "o" {
Push "menu shows " "what"
GetVariable
Add2
Push " "
Add2
Push "n"
GetVariable
Add2
Push " "
Add2
Push "o"
GetVariable
TypeOf
Add2
Trace
}
SetMember
Push 7 1 r:1 "connect"
CallMethod
Pop
Push "menu" 1 r:1 "connect"
CallMethod
Pop
Push "menu" 1 r:1 "connect"
CallMethod
Pop
Push undefined
StoreRegister 1
Pop
Stop
End</action></frame></movie>)");
    Root* hud = load(R"(<movie rate="10"><frame><action>
Push 0 "LocalConnection"
NewObject
StoreRegister 1
Pop
Push 0
InitObject
Push 3 "map" "show" "menu" 5 r:1 "send"
CallMethod
Pop
Push "x" "show" "Menu" 3 r:1 "send"
CallMethod
Pop
Push "menu" 1 r:1 "send"
CallMethod
Pop
Push "hud sent"
Trace
Stop
End</action></frame></movie>)");
    step(menu);
    EXPECT_EQ(take(), Lines({"1 error: LocalConnection.connect needs a name\n"}));
    EXPECT_EQ(menu->localConnections.receiverCount(), 1);
    step(hud);
    // Queued for every movie; delivered by the receiving movie's step.
    EXPECT_EQ(take(), Lines({"0 hud sent\n"}));
    EXPECT_EQ(menu->localConnections.pendingCount(), 2);
    step(menu);
    EXPECT_EQ(take(), Lines({"0 menu shows map 3 undefined\n"}));
    EXPECT_EQ(menu->localConnections.pendingCount(), 0);
    // A connection nobody holds any more leaves the list.
    menu->getRootMovie()->setMemberByName("connection", ASValue());
    menu->collectNow();
    step(menu);
    EXPECT_EQ(menu->localConnections.receiverCount(), 0);
}

TEST_F(MediaTest, ClosedConnectionsLeaveTheListAndMayConnectAgain) {
    Root* root = load(R"(<movie rate="10"><frame><action>
Push 0 "LocalConnection"
NewObject
StoreRegister 1
Pop
Push "connection" r:1
SetVariable
Push r:1 "hi"
DefineFunction "" "who" {
Push "hi from " "who"
GetVariable
Add2
Trace
}
SetMember
Push "old" 1 r:1 "connect"
CallMethod
Pop
Push 0 r:1 "close"
CallMethod
Pop
Push "new" 1 r:1 "connect"
CallMethod
Pop
Push "old" "hi" "old" 3 r:1 "send"
CallMethod
Pop
Push "new" "hi" "new" 3 r:1 "send"
CallMethod
Pop
Stop
End</action></frame></movie>)");
    step(root);
    EXPECT_EQ(root->localConnections.receiverCount(), 1);
    step(root);
    EXPECT_EQ(take(), Lines({"0 hi from new\n"}));
}

TEST_F(MediaTest, ADraggedClipFollowsThePointer) {
    Root* root = load(R"(<movie rate="10"><sprite id="1"><frame/></sprite>
<frame><place depth="1" id="1" name="c"><matrix translate="10 10"/></place>
<action>Push 0 "c"
GetVariable
Push "startDrag"
CallMethod
Pop
Stop
End</action></frame></movie>)");
    step(root);
    Character* clip = root->getRootMovie()->findChildByName("c");
    ASSERT_NE(clip, nullptr);
    // Without a locked centre the clip keeps its distance to the pointer
    // as it was when the drag began (at the stage's origin).
    processPointer(root, 50, 50, false);
    processPointer(root, 60, 55, true);
    EXPECT_EQ(clip->matrix().m02, 70);
    EXPECT_EQ(clip->matrix().m12, 65);
    // Locked and bounded: the origin is the pointer, kept in the rectangle.
    root->beginDrag(static_cast<sprite*>(clip), true, true, Rect{0, 100, 0, 100});
    processPointer(root, 300, 40, true);
    EXPECT_EQ(clip->matrix().m02, 100);
    EXPECT_EQ(clip->matrix().m12, 40);
    root->endDrag();
    processPointer(root, 5, 5, false);
    EXPECT_EQ(clip->matrix().m02, 100);
}

}  // namespace
}  // namespace swf

namespace swf {
namespace {

// A script that never ends, in any place the player starts one, is
// abandoned with a line naming the movie; the movie goes on to its next
// frames, and its later runs start afresh.
TEST_F(MediaTest, ScriptsThatNeverEndAreAbandonedAndTheMovieGoesOn) {
    const std::string steps = "1 error: a script of 'spin.swf' ran past " +
                              std::to_string(kScriptStepBudget) +
                              " steps: the rest of its run is abandoned\n";
    const std::string values = "1 error: a script of 'spin.swf' pushed more than " +
                               std::to_string(kMaxScriptStackValues) +
                               " values: the rest of its run is abandoned\n";
    // A timer whose run is abandoned would be abandoned again at every
    // firing: it is cleared after its first, with one line.
    const std::string cleared =
        "1 error: a script of 'spin.swf' ran past its budget in a timer: the timer is cleared\n";
    const struct {
        const char* what;
        const char* firstFrame;
        bool press;
        const std::string& line;
        int runs;  // abandoned runs over the five frames
        bool clears = false;
    } cases[] = {
        {"a frame action",
         "<frame><action>Push \"frame 1\"\nTrace\nloop:\nJump loop\nEnd</action></frame>", false,
         steps, 1},
        {"a frame action that only pushes",
         "<frame><action>Push \"frame 1\"\nTrace\nloop:\nPush \"x\"\nJump loop\nEnd</action>"
         "</frame>",
         false, values, 1},
        {"a button's release",
         "<button id=\"1\"><record states=\"up over down hit\" id=\"10\"/>"
         "<actions conditions=\"0x08\">loop:\nJump loop</actions></button>"
         "<frame><place depth=\"1\" id=\"1\" name=\"b\"/><action>Push \"frame "
         "1\"\nTrace\nEnd</action>"
         "</frame>",
         true, steps, 1},
        {"an interval timer",
         "<frame><action>DefineFunction2 \"spin\" 0 0 {\nloop:\nJump loop\n}\n"
         "Push 1 \"spin\"\nGetVariable\nPush 2 \"setInterval\"\nCallFunction\nPop\n"
         "Push \"frame 1\"\nTrace\nEnd</action></frame>",
         false, steps, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.files["spin.swf"] =
            compile(std::string("<movie rate=\"10\">") + kShapes + c.firstFrame +
                    "<frame><action>Push \"frame 2\"\nTrace\nEnd</action></frame><frame/><frame/>"
                    "<frame><action>Push \"frame 5\"\nTrace\nStop\nEnd</action></frame>"
                    "</movie>");
        take();
        players.push_back(RefPtr<Player>(new Player()));
        Root* root = players.back()->load("spin.swf");
        ASSERT_NE(root, nullptr);
        for (int frame = 0; frame < 5; ++frame) {
            if (c.press && frame == 1) {
                processPointer(root, 10, 10, true);
                processPointer(root, 10, 10, false);
            }
            step(root);
        }
        const Lines lines = take();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line), c.runs)
            << ::testing::PrintToString(lines);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), cleared), c.clears ? 1 : 0);
        for (const std::string& line : lines) {
            EXPECT_TRUE(line == c.line || line == cleared || line.rfind("0 frame ", 0) == 0)
                << line;
        }
        for (const char* trace : {"0 frame 1\n", "0 frame 2\n", "0 frame 5\n"}) {
            EXPECT_EQ(std::count(lines.begin(), lines.end(), trace), 1) << trace;
        }
        EXPECT_EQ(root->getRootMovie()->getCurrentFrame(), 4);
        players.clear();
    }
}

// Every live timer may run once a frame, each run with its own budget: a
// movie holds no more than kMaxLiveTimers, and the first refusal says so.
TEST_F(MediaTest, AMovieHoldsABoundedNumberOfTimers) {
    const int asked = kMaxLiveTimers + 50;
    host.files["timers.swf"] = compile(
        std::string("<movie rate=\"10\">") + kShapes +
        "<frame><action>DefineFunction2 \"tick\" 0 0 {\nPush \"tick\"\nTrace\n}\n"
        "Push \"i\" 0\nSetVariable\ntop:\n"
        "Push 1 \"tick\"\nGetVariable\nPush 2 \"setInterval\"\nCallFunction\nPop\n"
        "Push \"i\" \"i\"\nGetVariable\nIncrement\nSetVariable\n"
        "Push \"i\"\nGetVariable\nPush " +
        std::to_string(asked) +
        "\nLess2\nIf top\nEnd</action></frame><frame/><frame><action>Stop\nEnd</action></frame>"
        "</movie>");
    take();
    players.push_back(RefPtr<Player>(new Player()));
    Root* root = players.back()->load("timers.swf");
    ASSERT_NE(root, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        step(root);
    }
    const Lines lines = take();
    const std::string refused = "1 error: a script of 'timers.swf' asked for a timer past the " +
                                std::to_string(kMaxLiveTimers) +
                                " a movie may hold: none is made\n";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), refused), 1)
        << ::testing::PrintToString(lines);
    // The timers made fire at each later frame; the refused never do.
    const auto ticks = std::count(lines.begin(), lines.end(), std::string("0 tick\n"));
    EXPECT_EQ(ticks % kMaxLiveTimers, 0);
    EXPECT_GE(ticks, kMaxLiveTimers);
    players.clear();
}

}  // namespace
}  // namespace swf

namespace swf {
namespace {

// Eight runs that each stay under their own budget but take 200,000 steps:
// every frame runs no more of them than its step budget holds, the rest run
// first thing the next frame, in the order they were due, and each frame
// that carried runs says so in one line. Timers, clip events and the frame
// actions of many sprites share the one budget.
TEST_F(MediaTest, TheRunsOfAFrameShareOneStepBudget) {
    // 66,000 turns of three steps, then the run's number.
    const std::string spin = "Push 66000\nspin:\nDecrement\nPushDuplicate\nIf spin\nPop\n";
    const std::string heavyTimer =
        "DefineFunction2 \"heavy\" 2 0 r:1 \"id\" {\n" + spin + "Push r:1\nTrace\n}\n";
    const std::string heavyHandler =
        "DefineFunction2 \"onEF\" 2 0x01 {\n" + spin + "Push r:1 \"id\"\nGetMember\nTrace\n}\n";
    std::string sprites = "<sprite id=\"2\"><frame><action>" + spin +
                          "Push \"\" 13\nGetProperty\nTrace\nStop\nEnd</action></frame></sprite>"
                          "<frame>";
    for (int i = 0; i < 8; ++i) {
        sprites += "<place depth=\"" + std::to_string(i + 1) + "\" id=\"2\" name=\"" +
                   std::to_string(i) + "\"/>";
    }
    sprites += "</frame>";
    const struct {
        const char* what;
        std::string body;
        bool clips;    // eight clips get onEF as their onEnterFrame
        int expected;  // runs over the ten frames
    } cases[] = {
        {"interval timers",
         "<frame><action>" + heavyTimer +
             "Push \"i\" 0\nSetVariable\ntop:\nPush \"i\"\nGetVariable\nPush 1 \"heavy\"\n"
             "GetVariable\nPush 3 \"setInterval\"\nCallFunction\nPop\n"
             "Push \"i\" \"i\"\nGetVariable\nIncrement\nSetVariable\n"
             "Push \"i\"\nGetVariable\nPush 8\nLess2\nIf top\nEnd</action></frame>",
         false, 27},
        // The clips are made before the second frame and first step at the third.
        {"clip events", "<frame><action>" + heavyHandler + "End</action></frame>", true, 24},
        {"frame actions of sprites", sprites, false, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Root* root = load("<movie rate=\"10\">" + c.body +
                          "<frame><action>Stop\nEnd</action>"
                          "</frame></movie>");
        ASSERT_NE(root, nullptr);
        take();
        std::vector<std::string> runs;
        int linesOfFrames = 0;
        for (int frame = 0; frame < 10; ++frame) {
            if (c.clips && frame == 1) {
                sprite* movie = root->getRootMovie();
                ASValue handler;
                ASSERT_TRUE(movie->getMember(-1, "onEF", handler));
                for (int i = 0; i < 8; ++i) {
                    sprite* clip = movie->createEmptyMovieClip(("c" + std::to_string(i)).c_str(),
                                                               static_cast<uint16_t>(100 + i));
                    ASSERT_NE(clip, nullptr);
                    clip->setMember(-1, "id", ASValue::number(i));
                    clip->setMember(-1, "onEnterFrame", handler);
                }
            }
            step(root);
            int ranThisFrame = 0;
            int lines = 0;
            for (const std::string& line : take()) {
                if (line.rfind("0 ", 0) == 0) {
                    runs.push_back(line.substr(2, line.size() - 3));
                    ++ranThisFrame;
                } else {
                    EXPECT_NE(line.find("' found the " + std::to_string(kFrameStepBudget) +
                                        " steps of its frame spent: "),
                              std::string::npos)
                        << line;
                    ++lines;
                }
            }
            // Two runs fit under the budget and the third passes it.
            EXPECT_LE(ranThisFrame, 3) << "frame " << frame;
            EXPECT_LE(lines, 1);
            linesOfFrames += lines;
        }
        EXPECT_EQ(static_cast<int>(runs.size()), c.expected) << ::testing::PrintToString(runs);
        // None waits for ever: each of the eight ran about as often as the
        // others (a run carried re-enters the line a frame after it ran), and
        // the first eight ran in the order they were due.
        std::map<std::string, int> counts;
        for (size_t i = 0; i < runs.size(); ++i) {
            ++counts[runs[i]];
            if (i < 8) {
                EXPECT_EQ(runs[i], std::to_string(i)) << "run " << i;
            }
        }
        EXPECT_EQ(counts.size(), 8u);
        for (const auto& [id, count] : counts) {
            EXPECT_LE(count, c.expected / 8 + 1) << id;
            EXPECT_GE(count, c.expected / 8 - 1) << id;
        }
        EXPECT_GE(linesOfFrames, 2);
        players.clear();
    }
}

}  // namespace
}  // namespace swf

namespace swf {
namespace {

// A movie loaded into four clips while it lives is read once: the clips
// share its definition, and its pixels count once in the total the movies
// alive share, which the movies' end gives back.
TEST_F(MediaTest, AMovieLoadedAgainWhileAliveSharesItsDefinition) {
    host.files["pictures.swf"] = compile(
        R"(<movie rate="10" width="64" height="64">
  <bitmap id="1" tag="lossless2" width="2" height="2">FF0000FF FF0000FF FF0000FF FF0000FF</bitmap>
  <frame/></movie>)");
    std::string places = "<sprite id=\"2\"><frame/></sprite><frame>";
    std::string loads;
    for (int i = 0; i < 4; ++i) {
        places += "<place depth=\"" + std::to_string(i + 1) + "\" id=\"2\" name=\"c" +
                  std::to_string(i) + "\"/>";
        loads += "GetURL \"pictures.swf\" \"c" + std::to_string(i) + "\"\n";
    }
    const int64_t before = liveMoviePixels();
    Root* root = load("<movie rate=\"10\">" + places + "<action>" + loads +
                      "Stop\nEnd</action></frame></movie>");
    ASSERT_NE(root, nullptr);
    step(root);
    step(root);
    sprite* movie = root->getRootMovie();
    SpriteDefinition* shared = nullptr;
    for (int i = 0; i < 4; ++i) {
        Character* clip = movie->findChildByName(("c" + std::to_string(i)).c_str());
        ASSERT_NE(clip, nullptr) << i;
        ASSERT_TRUE(clip->is(2));
        SpriteDefinition* definition = static_cast<sprite*>(clip)->definition();
        ASSERT_NE(definition, nullptr);
        ASSERT_NE(definition->asMovieDefImpl(), nullptr) << "c" << i << " holds the loaded movie";
        shared = shared != nullptr ? shared : definition;
        EXPECT_EQ(definition, shared) << i;
    }
    EXPECT_EQ(liveMoviePixels(), before + 4);
    players.clear();
    EXPECT_EQ(liveMoviePixels(), before);
}

// Clips cost an advance each frame and memory: a player's movies hold no
// more than kMaxLiveCharacters display objects, the first refusal says so
// once, and a clip taken off makes room for the next.
TEST_F(MediaTest, AMovieHoldsABoundedNumberOfDisplayObjects) {
    Root* root = load("<movie rate=\"10\"><frame><action>Stop\nEnd</action></frame></movie>");
    ASSERT_NE(root, nullptr);
    step(root);
    take();
    sprite* movie = root->getRootMovie();
    std::vector<sprite*> made;
    for (int i = 0; i < sprite::kMaxLiveCharacters + 100; ++i) {
        if (sprite* clip = movie->createEmptyMovieClip(("m" + std::to_string(i)).c_str(),
                                                       static_cast<uint16_t>(16384 + i))) {
            made.push_back(clip);
        }
    }
    EXPECT_GE(static_cast<int>(made.size()), sprite::kMaxLiveCharacters - 8);
    EXPECT_LT(static_cast<int>(made.size()), sprite::kMaxLiveCharacters);
    EXPECT_EQ(movie->playerLink()->liveCharacters, sprite::kMaxLiveCharacters);
    EXPECT_EQ(take(), Lines({"1 error: a script of '(unnamed movie)' asked for a clip past the " +
                             std::to_string(sprite::kMaxLiveCharacters) +
                             " display objects a movie may hold: none is made\n"}));
    EXPECT_EQ(movie->createEmptyMovieClip("late", 60000), nullptr);
    // A clip taken off goes with the collector's next pass.
    for (int i = 0; i < 100; ++i) {
        movie->removeCharacter(made[made.size() - 1 - static_cast<size_t>(i)]);
    }
    made.clear();
    for (int frame = 0;
         frame < 100 && movie->playerLink()->liveCharacters >= sprite::kMaxLiveCharacters;
         ++frame) {
        step(root);
    }
    EXPECT_NE(movie->createEmptyMovieClip("late", 60000), nullptr);
    EXPECT_EQ(take(), Lines{});
}

}  // namespace
}  // namespace swf
