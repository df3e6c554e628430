// Loading movies through a player and its context: the working directory,
// the movie library that reads a file once per player, the failures with
// their lines, the report of definitions still held at player end, and the
// Stage's size.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kqf/thread.h"
#include "kqtools/test_host.h"
#include "recording_render_handler.h"
#include "swf_source.h"
#include "ui/classlib/runtime.h"
#include "ui/script/script_function.h"
#include "ui/script/timeline.h"
#include "ui/script_objects/builtin_registry.h"
#include "ui/script_objects/stage_object.h"

namespace swf {
namespace {

// A source that does not compile fails the test with the compiler's error text but does not stop
// it: the caller goes on with whatever bytes movie holds by then. The copy at the end turns the
// tool's byte type into the plain vector that the host's addFile is given.
std::vector<uint8_t> compileMovie(const std::string& xml) {
    kqtools::Bytes movie;
    std::string error;
    EXPECT_TRUE(kqtools::compileSwfSource(xml, ".", movie, error)) << error;
    return std::vector<uint8_t>(movie.begin(), movie.end());
}

// At rate 10 a frame lasts 100 ms, so advance(100, ...) is worth one frame. The scripts trace
// their frame's number, which lets the log lines show which frames ran, and the Stop in frame 2
// keeps the movie from going round to frame 1 again. The size 320 x 200 is what the stage and
// scale checks below count on.
const char kTwoFrames[] = R"(<movie rate="10" width="320" height="200">
  <frame><action>Push "frame 1"
Trace
End</action></frame>
  <frame><action>Push "frame 2"
Trace
Stop
End</action></frame>
</movie>)";

// The members are built before the constructor's body runs, so the player already exists when the
// host is installed. Files are opened and lines logged through that host from then on, which is
// why a test adds its files to it before it loads them.
struct PlayerLoad : ::testing::Test {
    PlayerLoad() { setHostInterface(&host); }
    ~PlayerLoad() override {
        // The player goes while the host is still installed, so whatever its end logs has
        // somewhere to go. The global host pointer is then cleared before the host member itself
        // is destroyed and the pointer would dangle.
        player.reset();
        setHostInterface(nullptr);
    }
    kqtools::TestHost host;
    RefPtr<Player> player{new Player()};
};

TEST_F(PlayerLoad, WorkingDirectoryIsTheFileFolderWithItsSeparator) {
    // The folder is everything up to and including the last separator of either kind, with its
    // separators left as written: "a/b\main.swf" gives "a/b\", and a bare file name gives the
    // empty string.
    const struct {
        const char* file;
        const char* folder;
    } cases[] = {
        {"menus/main.swf", "menus/"},
        {"main.swf", ""},
        {"menus\\sub\\main.swf", "menus\\sub\\"},
        {"a/b\\main.swf", "a/b\\"},
    };
    const std::vector<uint8_t> movie = compileMovie(kTwoFrames);
    for (const auto& c : cases) {
        // The runtime's file opener hands the host '/' separators.
        std::string served = c.file;
        for (char& ch : served) {
            // The file is registered under its '/' spelling while load() below gets the spelling
            // of the table: "menus\sub\main.swf" is served as "menus/sub/main.swf", yet the
            // working directory expected is still "menus\sub\".
            ch = ch == '\\' ? '/' : ch;
        }
        host.addFile(served, movie);
        // A new player for each case, so that no working directory or library entry of the case
        // before can answer for this one.
        RefPtr<Player> p(new Player());
        Root* root = p->load(c.file);
        ASSERT_NE(root, nullptr) << c.file;
        PlayerContext* context = root->getRootMovie()->context();
        EXPECT_STREQ(context->getWorkDir().c_str(), c.folder) << c.file;
        EXPECT_EQ(context->getCurrentRoot(), root);
        EXPECT_EQ(context->player(), p.get());
    }
}

TEST_F(PlayerLoad, AdvanceRunsTheFramesAndTheFirstIsBuiltAtLoad) {
    host.addFile("ui/two.swf", compileMovie(kTwoFrames));
    Root* root = player->load("ui/two.swf");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(host.lines, std::vector<std::string>{})
        << "frame 1's script runs on the first advance";
    // Two advances of 100 ms at rate 10 play two frames. The display() after them must add no
    // line, since the first advance is already done.
    player->advance(100, false);
    player->advance(100, false);
    player->display();
    EXPECT_EQ(host.lines, (std::vector<std::string>{"0:frame 1\n", "0:frame 2\n"}));
    EXPECT_EQ(root->stageWidth, 320);
    EXPECT_EQ(root->stageHeight, 200);
}

TEST_F(PlayerLoad, DisplayBeforeAnyAdvancePlaysTheFirstFrame) {
    host.addFile("two.swf", compileMovie(kTwoFrames));
    Root* root = player->load("two.swf");
    ASSERT_NE(root, nullptr);
    player->display();
    EXPECT_EQ(host.lines, std::vector<std::string>{"0:frame 1\n"});
    EXPECT_EQ(root->firstAdvanceDone, 1);
    player->display();
    EXPECT_EQ(host.lines.size(), 1u) << "only the first display advances";
    // A viewport without any area is refused. One of 640 x 400 shows the 320 x 200 movie at twice
    // its size, hence the pixel scale of 2.
    EXPECT_FALSE(player->setViewport(0, 0, 0, 0, Root::kShowAll));
    EXPECT_TRUE(player->setViewport(0, 0, 640, 400, Root::kShowAll));
    EXPECT_FLOAT_EQ(root->getPixelScale(), 2);
}

// A placed shape from the file reaches the render handler through the
// player's display pass, inside the pass's bracket; a second pass draws the
// same again from an empty list.
TEST_F(PlayerLoad, DisplayDrawsPlacedShapesThroughTheRenderHandler) {
    host.addFile("shape.swf", compileMovie(R"(<movie rate="10" width="320" height="200">
  <shape id="1" bounds="10 20 50 60"/>
  <frame><place depth="1" id="1"/></frame>
</movie>)"));
    test::RecordingRenderHandler recorder;
    setRenderHandler(&recorder);
    ASSERT_NE(player->load("shape.swf"), nullptr);
    // A viewport of just the movie's size keeps the scale at 1, so what is drawn can be compared
    // with the bounds in the file without any conversion.
    ASSERT_TRUE(player->setViewport(0, 0, 320, 200, Root::kExactFit));
    for (int pass = 0; pass < 2; ++pass) {
        recorder.calls.clear();
        recorder.draws.clear();
        player->display();
        ASSERT_FALSE(recorder.draws.empty()) << pass;
        EXPECT_EQ(recorder.calls.front(), "beginDisplay");
        EXPECT_EQ(recorder.calls.back(), "endDisplay");
        // The union starts from the empty rectangle and takes in every drawn point as a rectangle
        // without area. The order and number of the draws therefore do not matter, only the area
        // they cover together: x from 10 to 50 and y from 20 to 60.
        Rect drawn = kEmptyRect;
        for (const auto& d : recorder.draws) {
            EXPECT_EQ(d.fillColor, 0xFFFFFFFFu);
            // The coordinates lie flat as x, y pairs. Testing i + 1 keeps the loop inside the
            // array for an odd count and, unlike size() - 1, does not wrap round when the array is
            // empty.
            for (size_t i = 0; i + 1 < d.coords.size(); i += 2) {
                const Point p = d.matrix.transform(d.coords[i], d.coords[i + 1]);
                drawn = rectUnion(drawn, Rect{p.x, p.x, p.y, p.y});
            }
        }
        EXPECT_FLOAT_EQ(drawn.xMin, 10) << pass;
        EXPECT_FLOAT_EQ(drawn.xMax, 50) << pass;
        EXPECT_FLOAT_EQ(drawn.yMin, 20) << pass;
        EXPECT_FLOAT_EQ(drawn.yMax, 60) << pass;
        EXPECT_EQ(recorder.mainList.records.size(), 0);
    }
    // The player is released while the handler it drew through is still set. The global pointer is
    // cleared next, because the recorder is a local of this test.
    player.reset();
    setRenderHandler(nullptr);
}

TEST_F(PlayerLoad, AMovieIsReadOncePerPlayerWhateverTheCaseOfItsName) {
    host.addFile("hud.swf", compileMovie(kTwoFrames));
    PlayerContext* context = player->createContext();
    RefPtr<Root> first(createMovie(context, "hud.swf"));
    // createMovie() returns its root with a reference already counted for the caller, and the
    // RefPtr adds its own. Dropping the first leaves the RefPtr as the caller's one owner;
    // otherwise the root would outlive it.
    first->dropRef();
    RefPtr<Root> second(createMovie(context, "HUD.SWF"));
    second->dropRef();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get()) << "two instances";
    // The two roots are separate instances over one shared definition. The second name differs in
    // case alone, so it is answered from the library: the host is never asked for "HUD.SWF" and
    // the library still counts one movie.
    EXPECT_EQ(first->getRootMovie()->definition(), second->getRootMovie()->definition());
    EXPECT_EQ(host.openCount("hud.swf"), 1);
    EXPECT_EQ(host.openCount("HUD.SWF"), 0);
    EXPECT_EQ(context->getLibrary().count(), 1);

    // Another player reads it again.
    RefPtr<Player> other(new Player());
    RefPtr<Root> third(createMovie(other->createContext(), "hud.swf"));
    third->dropRef();
    EXPECT_EQ(host.openCount("hud.swf"), 2);
}

TEST_F(PlayerLoad, FailuresGiveNullWithTheirLinesAndCacheNothing) {
    // This file opens but is turned away at its header, so the two cases fail at different steps,
    // one in the opener and one in the reader.
    host.addFile("broken.swf", {'X', 'W', 'S', 8, 20, 0, 0, 0, 0, 0, 0, 0});
    PlayerContext* context = player->createContext();
    const struct {
        const char* file;
        const char* logLine;
    } cases[] = {
        {"missing.swf", "1:error: file opener can't open 'missing.swf'\n"},
        {"broken.swf", "1:MovieDefImpl::read() -- file does not start with a SWF header!\n"},
    };
    for (const auto& c : cases) {
        // The second attempt shows that a failure leaves nothing behind: it must write the same
        // line and ask the host again. The host counts requests for absent files too, so the count
        // is 2 for "missing.swf" as well.
        for (int attempt = 0; attempt < 2; ++attempt) {
            host.lines.clear();
            // createMovie() reports its failure on stderr, apart from the reason that goes to the
            // host's log. Google Test allows one stderr capture at a time, so it is ended right
            // after the call and before the next attempt begins another.
            testing::internal::CaptureStderr();
            Root* root = createMovie(context, c.file);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(root, nullptr) << c.file;
            EXPECT_EQ(host.lines, std::vector<std::string>{c.logLine}) << c.file;
            EXPECT_EQ(err, "error: can't create a movie from '" + std::string(c.file) + "'\n");
        }
        EXPECT_EQ(host.openCount(c.file), 2) << "nothing cached: " << c.file;
    }
    EXPECT_EQ(context->getLibrary().count(), 0);
    EXPECT_EQ(player->load("missing.swf"), nullptr);

    // Without a host nothing opens and nothing is logged.
    setHostInterface(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(createMovie(context, "hud.swf"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("can't create a movie"),
              std::string::npos);
    setHostInterface(&host);
}

TEST_F(PlayerLoad, ADefinitionHeldAtPlayerEndIsReportedAndLeftToItsHolder) {
    host.addFile("hud.swf", compileMovie(kTwoFrames));
    PlayerContext* context = player->createContext();
    RefPtr<SpriteDefinition> held(createMovieDefinition(context, "hud.swf"));
    ASSERT_TRUE(held);
    // This report goes to stdout and not to the host's lines, so the end of the player has to
    // happen inside the capture.
    testing::internal::CaptureStdout();
    player.reset();
    const std::string out = testing::internal::GetCapturedStdout();
    char expected[160];
    // The count of 2 is the library's reference and the one held here. The address is taken
    // through CharacterDefinition, the base whose "this" is printed, since a base may lie at
    // another address than the whole object. Both sides use "0x%p", so they agree even where %p
    // writes a "0x" of its own.
    std::snprintf(expected, sizeof expected,
                  "memory leaks is found out: on exit MovieDefinitionSub ref_count > 1\n"
                  "this = 0x%p, ref_count = 2\n",
                  static_cast<void*>(static_cast<CharacterDefinition*>(held.get())));
    EXPECT_EQ(out, expected);
    EXPECT_EQ(held->refCount(), 1) << "the holder's reference is the one left";
    EXPECT_EQ(held->frameCount(), 2) << "and the definition is whole";
}

TEST_F(PlayerLoad, StageAnswersTheRootFrameSizeInWholePixels) {
    PlayerContext* context = player->createContext();
    // The same Stage object is asked before and after a root exists: it answers 0 first and the
    // root's size later, so the size cannot be fixed when the object is made.
    ASObject* stage = context->getStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(stage->is(24));
    ASValue v;
    ASSERT_TRUE(stage->getMember(-1, "width", v));
    EXPECT_EQ(v.toNumber(), 0) << "no root yet";

    RefPtr<SpriteDefinition> definition(new SpriteDefinition());
    RefPtr<sprite> movie(new sprite(context, nullptr, -1, definition.get()));
    RefPtr<Root> root(new Root(context, movie.get(), 12));
    Rect frame;
    frame.xMin = 0;
    // A width with a half shows that the fraction is not cut off: 1023.5 is answered as 1024,
    // while the whole height of 768 stays as it is.
    frame.xMax = 1023.5f;
    frame.yMin = 0;
    frame.yMax = 768;
    root->setStageSize(frame);
    ASSERT_TRUE(stage->getMember(-1, "width", v));
    EXPECT_EQ(v.toNumber(), 1024);
    ASSERT_TRUE(stage->getMember(-1, "height", v));
    EXPECT_EQ(v.toNumber(), 768);
}

}  // namespace
}  // namespace swf

namespace swf {
namespace {

TEST(TestHost, ServesDejaVuFontsKeepsLinesAndRecordsRequests) {
    kqtools::TestHost host;
    setHostInterface(&host);
    const struct {
        uint8_t bold, italic;
        const char* file;
    } fonts[] = {{0, 0, "DejaVuSans.ttf"},
                 {1, 0, "DejaVuSans-Bold.ttf"},
                 {0, 1, "DejaVuSans-Oblique.ttf"},
                 {1, 1, "DejaVuSans-BoldOblique.ttf"}};
    for (const auto& f : fonts) {
        FontFileRequest request;
        request.name = "Any";
        request.bold = f.bold;
        request.italic = f.italic;
        FontFileResult result;
        ASSERT_TRUE(host.findFontFile(request, result));
        // No file name in the table is part of another, so a font of the wrong style cannot pass:
        // "DejaVuSans.ttf" does not occur in "DejaVuSans-Bold.ttf".
        EXPECT_NE(result.path.find(f.file), std::string::npos) << result.path;
        EXPECT_EQ(result.loadIntoMemory, 1);
        std::FILE* file = std::fopen(result.path.c_str(), "rb");
        EXPECT_NE(file, nullptr) << "installed: " << result.path;
        if (file) {
            std::fclose(file);
        }
    }
    // The number before the colon tells errors (1) from traces (0). An error's format brings its
    // own line end, while a trace gets one added: "hello" is kept as "0:hello\n".
    logError("error: %d\n", 7);
    logTrace("hello");
    EXPECT_EQ(host.lines, (std::vector<std::string>{"1:error: 7\n", "0:hello\n"}));
    // The variable serves as an address alone; the host has to hand back the pointer it was given
    // last.
    int field = 0;
    host.openUrl("http://example.invalid/", &field);
    host.setTextInputActive(1, &field);
    host.setTextInputActive(0, &field);
    EXPECT_EQ(host.openedUrls, std::vector<std::string>{"http://example.invalid/"});
    EXPECT_EQ(host.textInputChanges, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(host.lastTextField, &field);
    EXPECT_EQ(host.getSceneFactory(), nullptr);
    setHostInterface(nullptr);
}

}  // namespace
}  // namespace swf

namespace swf {
namespace {

TEST(SwfRuntime, StartFillsTheRegistriesAndShutdownEmptiesThem) {
    kqtools::TestHost host;
    RuntimeConfig config;
    config.host = &host;
    // The second round shows that a shutdown leaves the runtime fit to be started again, with its
    // registries filled anew.
    for (int round = 0; round < 2; ++round) {
        initSwfRuntime(config);
        EXPECT_TRUE(swfRuntimeStarted());
        EXPECT_EQ(hostInterface(), &host);
        // The configuration sets nothing but the host, so this is the default width.
        EXPECT_EQ(runtimeConfig().glyphCacheWidth, 2048);
        EXPECT_TRUE(findBuiltinMethod(kRegistryScriptFunction, SwfString("call"), nullptr));
        // Found in capitals too, as names in the registries ignore case.
        EXPECT_TRUE(findBuiltinMethod(kRegistryNativeFunction, SwfString("CALL"), nullptr));
        // A movie runs its scripts after every start.
        host.addFile("m.swf", compileMovie(kTwoFrames));
        host.lines.clear();
        {
            // The inner block releases the player before the runtime it runs on is shut down.
            RefPtr<Player> player(new Player());
            ASSERT_NE(player->load("m.swf"), nullptr) << round;
            player->advance(100, false);
        }
        EXPECT_EQ(host.lines, std::vector<std::string>{"0:frame 1\n"}) << round;
        shutdownSwfRuntime();
        EXPECT_FALSE(swfRuntimeStarted());
        EXPECT_EQ(hostInterface(), nullptr);
        EXPECT_FALSE(findBuiltinMethod(kRegistryScriptFunction, SwfString("call"), nullptr));
    }
}

TEST(FunctionObjects, PrintAsTheirAddressAndAnswerCallFirst) {
    RefPtr<PlayerContext> context(new PlayerContext(nullptr));
    RefPtr<ASCppFunction> f(new ASCppFunction(context.get(), [](FunctionCall&) {}));
    char expected[50];
    std::snprintf(expected, sizeof expected, "<function 0x%p>", static_cast<void*>(f.get()));
    EXPECT_STREQ(f->toString().c_str(), expected);
    ASValue bound;
    // A bound function prints the address of the function itself, so it gives the same text as the
    // plain object.
    bound.setBoundFunction(f.get(), f.get());
    EXPECT_STREQ(bound.toString().c_str(), expected);
    EXPECT_STREQ(ASValue::object(f.get()).typeOfName(), "function");
    // No runtime is started in this test, so "call" has to be put into the registry here before
    // the lookup below can find it.
    registerFunctionCallNatives();
    f->setMemberByName("call", ASValue::number(1));
    ASValue call;
    ASSERT_TRUE(f->getMember(-1, "call", call));
    EXPECT_TRUE(call.isFunction()) << "the registry's call hides an own member";
}

}  // namespace
}  // namespace swf

namespace swf {
namespace {

// The clock source is a plain function, so its time lives outside the fixture. It stands still
// until a test moves it, and its value carries over to the next test.
int64_t gScheduleNow = 0;
int64_t scheduleClock() {
    return gScheduleNow;
}

// The base is built first and destroyed last: the player is made before the clock is replaced, and
// the platform's clock is back before the player goes.
struct CollectorSchedule : PlayerLoad {
    CollectorSchedule() { kqf::SetMillisecondSource(scheduleClock); }
    ~CollectorSchedule() override { kqf::SetMillisecondSource(nullptr); }
    // The objects are let go at once. They still count towards the next collection, because what
    // is counted is the objects made and not those in use.
    void makeObjects(PlayerContext* context, int n) {
        for (int i = 0; i < n; ++i) {
            RefPtr<ASObject> o(new ASObject(context));
        }
    }
};

TEST_F(CollectorSchedule, StartsOnlyWithEnoughNewObjectsAndOncePerPeriod) {
    PlayerContext* context = player->createContext();
    RefPtr<SpriteDefinition> definition(new SpriteDefinition());
    RefPtr<sprite> movie(new sprite(context, nullptr, -1, definition.get()));
    RefPtr<Root> root(new Root(context, movie.get(), 12));
    const int32_t start = context->generation();

    makeObjects(context, 255);
    root->collectGarbage(60.0f, gScheduleNow);
    EXPECT_EQ(context->generation(), start) << "255 new objects start nothing, however long";
    makeObjects(context, 1);
    // The 256th object was all that was missing: now a step of 0.01 seconds is enough. The
    // collection ends within this call and sets the count of new objects back to 0.
    root->collectGarbage(0.01f, gScheduleNow);
    EXPECT_EQ(context->generation(), start + 1);
    EXPECT_EQ(context->phase(), PlayerContext::kIdle) << "a small heap is swept within the step";
    EXPECT_EQ(context->objectsSinceCollection(), 0);
    EXPECT_NE(movie->context(), nullptr);

    // The next one waits for the period (2000 ms) to run out.
    makeObjects(context, 300);
    // There are more than enough objects, but only 1.5 of the 2 seconds have passed. The next 0.5
    // makes exactly 2000 ms, and reaching the period is enough to start.
    root->collectGarbage(1.5f, gScheduleNow);
    EXPECT_EQ(context->generation(), start + 1);
    root->collectGarbage(0.5f, gScheduleNow);
    EXPECT_EQ(context->generation(), start + 2);
    // A period of 0 turns the schedule off.
    root->collectPeriodMs = 0;
    makeObjects(context, 300);
    // By the rules above, 300 objects and 5 seconds would start a collection; the period of 0
    // alone prevents it.
    root->collectGarbage(5.0f, gScheduleNow);
    EXPECT_EQ(context->generation(), start + 2);
}

TEST_F(CollectorSchedule, IntervalsAndTheirFunctionsSurviveCollections) {
    // Frame 1 starts an interval whose function nothing else holds and
    // makes 300 objects nobody keeps, so that a collection begins at the
    // end of the first advance.
    host.addFile("timer.swf", compileMovie(R"(<movie rate="10"><frame><action>
    Push 0 100
    DefineFunction "" {
        Push "tick"
        Trace
    }
    Push 2 "setInterval"
    CallFunction
    Pop
    Push 300
    StoreRegister 1
    Pop
loop:
    Push 0 "Object"
    NewObject
    Pop
    Push r:1 1
    Subtract
    StoreRegister 1
    Push 0
    Greater
    If loop
    Stop
    End
</action></frame></movie>)"));
    Root* root = player->load("timer.swf");
    ASSERT_NE(root, nullptr);
    PlayerContext* context = root->getRootMovie()->context();
    const int32_t start = context->generation();
    // Measured before the first advance, when the script has made nothing yet. The margin of 100
    // below leaves room for what the script keeps, such as the interval and its function, but
    // would not hide the 300 objects.
    const int32_t heapBefore = context->heapSize();
    player->advance(100, false);
    EXPECT_EQ(context->generation(), start + 1);
    EXPECT_LT(context->heapSize(), heapBefore + 100) << "the 300 objects were freed";
    host.lines.clear();
    for (int i = 0; i < 3; ++i) {
        // The clock and the advance move by the same 100 ms, so each round is worth one interval
        // and three rounds give three ticks. The lines were cleared after the collection, so these
        // ticks come from a function that survived it.
        gScheduleNow += 100;
        player->advance(100, false);
    }
    EXPECT_EQ(host.lines, (std::vector<std::string>{"0:tick\n", "0:tick\n", "0:tick\n"}));
}

}  // namespace
}  // namespace swf
