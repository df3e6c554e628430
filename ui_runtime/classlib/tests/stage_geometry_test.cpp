// The Stage and StageAlign, flash.geom.Rectangle and flash.media.Video as
// scripts use them, and embedded video streams read from compiled movies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "classlib_fixture.h"
#include "swf_source.h"
#include "ui/classlib/stage.h"
#include "ui/display/root.h"
#include "ui/movie/movie_stream.h"
#include "ui/script/flash_geom.h"
#include "ui/script/net_stream.h"
#include "ui/script/timeline.h"
#include "ui/script/video_object.h"

namespace swf {
namespace {

// Fixture that holds a Root with a known stage size and a Stage made through the registry. Several
// tests change the Root and read the Stage, or write the Stage and check the Root, so the two have
// to stay paired for the whole test.
struct StageTest : ClassLibraryTest {
    StageTest() {
        root = RefPtr<Root>(new Root(ui.context, ui.root, 30));
        // The Rect lists xMin, xMax, yMin, yMax, so this is a stage of 550 by 400 at the origin,
        // not a corner followed by a size.
        root->setStageSize(Rect{0, 550, 0, 400});
        stage = registry->createInstance(SwfString("flash.display"), SwfString("Stage"));
    }
    // Lets go of the stage first and then the root, while the ui of the base fixture still exists.
    ~StageTest() override {
        stage = nullptr;
        root = nullptr;
    }
    double number(const char* name) { return member(stage.get(), name).toNumber(); }
    // Takes the object as a parameter so that class constants can be read as well as stage
    // members. Returning std::string copies the characters before the temporary string behind
    // c_str() is gone.
    std::string text(ASObject* object, const char* name) {
        return member(object, name).toString().c_str();
    }

    RefPtr<Root> root;
    RefPtr<ASObject> stage;
};

TEST_F(StageTest, TheStageIsANamedSpriteOnStage) {
    ASSERT_TRUE(stage);
    // One instance has to answer to each of these ids, so is() covers more than a single exact
    // class. The streamed tag tells which id failed.
    for (int32_t tag : {24, 2, 4, 1, 57, 0}) {
        EXPECT_TRUE(stage->is(tag)) << tag;
    }
    auto* top = static_cast<StageSprite*>(stage.get());
    EXPECT_STREQ(top->name().c_str(), "stage");
    // The stage counts as being on stage although it has no parent, since it is the top of the
    // tree itself.
    EXPECT_EQ(top->onStage, 1);
    EXPECT_EQ(top->parent(), nullptr);
    EXPECT_STREQ(stage->typeOf(), "movieclip");
}

// T gives 0x02, B 0x01, L 0x10 and R 0x20, and the letters of the two axes are combined: "TL" is
// 0x02 + 0x10 = 0x12. Two letters of one axis leave a single bit, so "LR" gives 0x10 and "BT"
// gives 0x01. Lower-case text and numbers give 0.
TEST_F(StageTest, AlignTextsBecomeFlags) {
    const struct {
        ASValue value;
        int32_t flags;
    } cases[] = {
        {str("TL"), 0x12}, {str("BR"), 0x21}, {str("LR"), 0x10},  {str("BT"), 0x01},
        {str("T"), 0x02},  {str(""), 0},      {str("bottom"), 0}, {num(3), 0},
        {str("TR"), 0x22}, {str("L"), 0x10},
    };
    for (const auto& c : cases) {
        // All four bits are set before each write. A row that expects 0 therefore shows that the
        // write cleared the old flags; an ignored write would leave 0x33.
        root->setAlign(0x33);
        stage->setMember(-1, SwfString("align"), c.value);
        EXPECT_EQ(root->alignFlags(), c.flags) << c.value.toString().c_str();
    }
    // Writable but not readable natively.
    ASValue read;
    EXPECT_FALSE(stage->getStandardMember(kMemberAlign, read));

    ASClass* align = findClass("flash.display", "StageAlign");
    ASSERT_NE(align, nullptr);
    const char* const names[][2] = {
        {"BOTTOM", "B"}, {"BOTTOM_LEFT", "BL"}, {"BOTTOM_RIGHT", "BR"}, {"LEFT", "L"},
        {"RIGHT", "R"},  {"TOP", "T"},          {"TOP_LEFT", "TL"},     {"TOP_RIGHT", "TR"}};
    // The constants are read from the class object itself, without an instance. Their values are
    // the same letter codes that the align member takes.
    for (const auto& n : names) {
        EXPECT_EQ(text(align, n[0]), n[1]);
    }
}

// Without scaling, stageWidth and stageHeight follow the viewport, here 1024 by 768, while width
// and height keep the movie's 550 by 400. With kShowAll the viewport of 1024 by 700 no longer
// shows through and stageWidth is 550 again.
TEST_F(StageTest, StageSizeIsTheViewportOnlyWithoutScaling) {
    ASSERT_TRUE(root->setViewport(0, 0, 1024, 768, Root::kNoScale));
    EXPECT_EQ(number("stageWidth"), 1024);
    EXPECT_EQ(number("stageHeight"), 768);
    EXPECT_EQ(number("width"), 550);
    EXPECT_EQ(number("height"), 400);
    ASSERT_TRUE(root->setViewport(0, 0, 1024, 700, Root::kShowAll));
    EXPECT_EQ(number("stageWidth"), 550);
    EXPECT_EQ(number("stageHeight"), 400);

    // Modes 0 and 3 both read as "EXACT_FIT", so the text alone does not identify the mode. That
    // is why the loop also compares root->scaleMode().
    const struct {
        int32_t mode;
        const char* name;
    } modes[] = {{0, "EXACT_FIT"}, {1, "NO_BORDER"}, {2, "SHOW_ALL"}, {3, "EXACT_FIT"}};
    for (const auto& m : modes) {
        // The width runs from 800 to 803, so no pass repeats the viewport of the one before it.
        ASSERT_TRUE(root->setViewport(0, 0, 800 + m.mode, 600, m.mode));
        EXPECT_EQ(text(stage.get(), "scaleMode"), m.name) << m.mode;
        // A script cannot change the mode.
        stage->setMember(-1, SwfString("scaleMode"), str("NO_BORDER"));
        // For mode 1 the text written equals the current one and proves little; the other three
        // modes show that the write is ignored.
        EXPECT_EQ(root->scaleMode(), m.mode);
        EXPECT_EQ(text(stage.get(), "scaleMode"), m.name) << m.mode;
    }
}

// The focus member has no state of its own in these checks: what a script writes shows up in the
// player's focus, and reading it gives the same object back, or null when nothing has the focus.
TEST_F(StageTest, FocusGoesThroughThePlayer) {
    EXPECT_TRUE(member(stage.get(), "focus").isNull());
    stage->setMember(-1, SwfString("focus"), ASValue::object(ui.score));
    EXPECT_EQ(ui.player->focus(), ui.score);
    EXPECT_EQ(member(stage.get(), "focus").getObject(), ui.score);
    // Anything that is no display object takes the focus away.
    RefPtr<ASObject> plain(new ASObject(ui.context));
    // ui.score still has the focus at this point, so the null below means that the write took it
    // away and was not merely ignored.
    stage->setMember(-1, SwfString("focus"), ASValue::object(plain.get()));
    EXPECT_EQ(ui.player->focus(), nullptr);
    EXPECT_TRUE(member(stage.get(), "focus").isNull());
}

TEST_F(StageTest, TheRootClipBecomesRoot1UnderTheStage) {
    // Without a Stage of the class library nothing happens.
    attachRootToStage(root.get());
    EXPECT_EQ(ui.root->parent(), nullptr);
    // The fixture's Stage existed during the first attach too, but attaching goes by the stage set
    // on the context. This call has to come before attachRootToStage for the root clip to get a
    // parent.
    ui.context->setStage(stage.get());
    attachRootToStage(root.get());
    EXPECT_EQ(ui.root->parent(), stage.get());
    EXPECT_STREQ(ui.root->name().c_str(), "root1");
    EXPECT_EQ(ui.root->onStage, 1);
    // Another clip's stage member gives this very instance, not a second Stage object.
    EXPECT_EQ(member(ui.hud, "stage").getObject(), stage.get());
    // Only once.
    attachRootToStage(root.get());
    // A second attach must not add another entry for the same clip, so the display list still
    // holds one.
    EXPECT_EQ(static_cast<sprite*>(stage.get())->displayListObject().size(), 1);
}

// ---- Rectangle -----------------------------------------------------------

struct RectangleTest : ClassLibraryTest {
    // Takes a corner and a size, whereas the object stores edges: rect(4, -2, 20, 5) has xMin 4,
    // xMax 24, yMin -2 and yMax 3.
    RefPtr<ASObject> rect(double x, double y, double w, double h) {
        return construct("flash.geom", "Rectangle", {num(x), num(y), num(w), num(h)});
    }
    // Reads the edges out of a returned value. It uses EXPECT because ASSERT cannot be used in a
    // function that returns a value; for null it records the failure and gives a default Rect, so
    // the test can go on. The Rect is a copy and outlives the temporary value passed in.
    static Rect edges(const ASValue& value) {
        ASObject* object = value.getObject();
        EXPECT_TRUE(object != nullptr && object->is(ASRectangle::kClassId));
        return object != nullptr ? static_cast<ASRectangle*>(object)->edges : Rect();
    }
};

// All four edges belong to the rectangle: (10, 10) is contained and 10.01 is not, and a rectangle
// that merely touches the corner intersects. A NaN point counts as contained because comparisons
// with NaN are false, which calls for code that rejects what lies outside instead of accepting
// what lies inside. A wrong argument count or type gives false.
TEST_F(RectangleTest, EdgesAreInsideAndNaNNeverFails) {
    RefPtr<ASObject> r = rect(0, 0, 10, 10);
    RefPtr<ASObject> point = construct("flash.geom", "Point", {num(10), num(0)});
    const double nan = std::nan("");
    const struct {
        const char* method;
        std::vector<ASValue> args;
        bool expected;
    } cases[] = {
        {"contains", {num(10), num(10)}, true},
        {"contains", {num(0), num(0)}, true},
        {"contains", {num(10.01), num(5)}, false},
        {"contains", {num(5), num(-0.01)}, false},
        {"contains", {num(nan), num(nan)}, true},
        {"contains", {num(5)}, false},
        {"contains", {num(5), num(5), num(5)}, false},
        {"containsPoint", {ASValue::object(point.get())}, true},
        {"containsPoint", {ASValue::object(r.get())}, false},
        {"containsRect", {ASValue::object(rect(0, 0, 10, 10).get())}, true},
        {"containsRect", {ASValue::object(rect(5, 5, 5.5, 1).get())}, false},
        {"containsRect", {ASValue::object(point.get())}, false},
        {"intersects", {ASValue::object(rect(10, 10, 5, 5).get())}, true},
        {"intersects", {ASValue::object(rect(10, 10.5, 0, 0).get())}, false},
        {"intersects", {ASValue::object(rect(10, 0, 0, 0).get())}, true},
        {"intersects", {}, false},
    };
    for (const auto& c : cases) {
        const ASValue result = callMember(r.get(), c.method, c.args);
        // Several rows share a method name, so the message adds the argument count to help find
        // the failing one.
        EXPECT_EQ(result.toBool(), c.expected) << c.method << " " << c.args.size();
    }
}

TEST_F(RectangleTest, IntersectionAndEdgeWrites) {
    RefPtr<ASObject> r = rect(0, 0, 10, 10);
    // The two rectangles share just the corner (10, 10). The result is a zero-sized rectangle at
    // that corner, which differs from the all-zero one returned when nothing is shared.
    Rect touching =
        edges(callMember(r.get(), "intersection", {ASValue::object(rect(10, 10, 5, 5).get())}));
    EXPECT_EQ(touching.xMin, 10);
    EXPECT_EQ(touching.xMax, 10);
    EXPECT_EQ(touching.yMin, 10);
    EXPECT_EQ(touching.yMax, 10);
    // The argument covers x 4 to 24 and y -2 to 3. Taking the larger minimum and the smaller
    // maximum against 0 to 10 leaves x 4 to 10 and y 0 to 3.
    const Rect overlap =
        edges(callMember(r.get(), "intersection", {ASValue::object(rect(4, -2, 20, 5).get())}));
    EXPECT_EQ(overlap.xMin, 4);
    EXPECT_EQ(overlap.xMax, 10);
    EXPECT_EQ(overlap.yMin, 0);
    EXPECT_EQ(overlap.yMax, 3);
    // A disjoint rectangle, no argument and a number all give a rectangle with zero edges, not
    // null. Callers can read the result without checking it, and edges() would report a null here.
    for (const std::vector<ASValue>& args :
         {std::vector<ASValue>{ASValue::object(rect(20, 20, 5, 5).get())}, std::vector<ASValue>{},
          std::vector<ASValue>{num(1)}}) {
        const Rect none = edges(callMember(r.get(), "intersection", args));
        EXPECT_EQ(none.xMin, 0);
        EXPECT_EQ(none.xMax, 0);
        EXPECT_EQ(none.yMin, 0);
        EXPECT_EQ(none.yMax, 0);
    }

    // "x" moves only the left edge; "width" then moves the right one.
    r->setMember(-1, SwfString("x"), num(5));
    EXPECT_EQ(member(r.get(), "left").toNumber(), 5);
    EXPECT_EQ(member(r.get(), "right").toNumber(), 10);
    EXPECT_EQ(member(r.get(), "width").toNumber(), 5);
    // The left edge stays at 5, so a width of 7 puts the right edge at 5 + 7 = 12.
    r->setMember(-1, SwfString("width"), num(7));
    EXPECT_EQ(member(r.get(), "right").toNumber(), 12);
    // The underscored names reach the same edges. The top moves to 4 and the bottom stays at 10,
    // so the height reads 6.
    r->setMember(-1, SwfString("_y"), num(4));
    EXPECT_EQ(member(r.get(), "top").toNumber(), 4);
    EXPECT_EQ(member(r.get(), "_height").toNumber(), 6);
    // Fewer arguments anchor a zero-sized rectangle at the corner.
    const Rect corner =
        edges(ASValue::object(construct("flash.geom", "Rectangle", {num(3)}).get()));
    EXPECT_EQ(corner.xMin, 3);
    EXPECT_EQ(corner.xMax, 3);
    EXPECT_EQ(corner.yMax, 0);
}

TEST_F(RectangleTest, BoundsRectanglesComeBackFromThePool) {
    ASObject* first = nullptr;
    {
        // The inner scope ends this reference, leaving the pool as the holder. The raw pointer in
        // first is kept for comparing addresses and is not followed afterwards.
        RefPtr<ASObject> made = makeRectangle(ui.context);
        ASSERT_TRUE(made && made->is(ASRectangle::kClassId));
        // Four different non-zero edges, so that any value left over from this use would show in
        // the checks on the fresh one.
        static_cast<ASRectangle*>(made.get())->edges = Rect{1, 2, 3, 4};
        first = made.get();
    }
    // Once only the pool holds it, the same instance is handed out again,
    // constructed afresh: no old edges leak to the next caller.
    RefPtr<ASObject> again = makeRectangle(ui.context);
    // This has to be an ASSERT: with a different instance, the zero edges below would say nothing
    // about reuse.
    ASSERT_EQ(again.get(), first);
    const Rect fresh = static_cast<ASRectangle*>(again.get())->edges;
    EXPECT_EQ(fresh.xMin, 0);
    EXPECT_EQ(fresh.xMax, 0);
    EXPECT_EQ(fresh.yMin, 0);
    EXPECT_EQ(fresh.yMax, 0);
}

// ---- Video ---------------------------------------------------------------

TEST_F(ClassLibraryTest, VideoClassMakesVideoObjects) {
    RefPtr<ASObject> plain = construct("flash.media", "Video", {});
    ASSERT_TRUE(plain && plain->is(VideoObject::kClassId));
    auto* video = static_cast<VideoObject*>(plain.get());
    EXPECT_EQ(video->videoWidth, 320);
    EXPECT_EQ(video->videoHeight, 240);
    // A video made by a script comes from no placed character, so it has id -1 and no parent.
    EXPECT_EQ(video->id(), -1);
    EXPECT_EQ(video->parent(), nullptr);
    // Sizes lose their fraction and keep the low 16 bits: 100.9 becomes 100, and 65536 + 70 wraps
    // to 70.
    RefPtr<ASObject> sized = construct("flash.media", "Video", {num(100.9), num(65536 + 70)});
    EXPECT_EQ(static_cast<VideoObject*>(sized.get())->videoWidth, 100);
    EXPECT_EQ(static_cast<VideoObject*>(sized.get())->videoHeight, 70);

    RefPtr<ASObject> stream =
        registry->createInstance(SwfString("flash.net"), SwfString("NetStream"));
    ASSERT_TRUE(stream && stream->is(ASNetStream::kClassId));
    callMember(video, "attachNetStream", {ASValue::object(stream.get())});
    EXPECT_EQ(video->stream(), stream.get());
    // Every advance delivers the attached stream's pending status.
    auto* netStream = static_cast<ASNetStream*>(stream.get());
    // The status is queued by hand and one advance must empty the queue. The second round shows
    // that delivery goes on after the first advance.
    netStream->statusQueue.push_back(NetStatusEntry{SwfString("status"), SwfString("x")});
    video->advance(0.1f);
    EXPECT_TRUE(netStream->statusQueue.empty());
    netStream->statusQueue.push_back(NetStatusEntry{SwfString("status"), SwfString("y")});
    video->advance(0.1f);
    EXPECT_TRUE(netStream->statusQueue.empty());
    RefPtr<ASObject> other(new ASObject(ui.context));
    // An object that is no NetStream detaches the current stream here. The attachVideo call in the
    // movie test further down differs, as it keeps a plain object.
    callMember(video, "attachNetStream", {ASValue::object(other.get())});
    EXPECT_EQ(video->stream(), nullptr);
}

// Turns movie source into the bytes of a compiled movie. A compile error is recorded with its
// text, but the function still returns, so callers have to check what they load from the result.
std::string compile(const std::string& xml) {
    kqtools::Bytes movie;
    std::string error;
    EXPECT_TRUE(kqtools::compileSwfSource(xml, ".", movie, error)) << error;
    // Built from iterators and not from a C string, because movie bytes may contain zeros that
    // would cut the text short.
    return std::string(movie.begin(), movie.end());
}

// Runs whole compiled movies with their own player and a host that collects log lines. The host
// has to be set before the first load, or the lines that errors() looks for would not reach it.
struct VideoMovieTest : ::testing::Test {
    VideoMovieTest() { setHostInterface(&host); }
    ~VideoMovieTest() override {
        // The player is released while the host is still set, so anything it logs on the way out
        // has somewhere to go. The host pointer is cleared after that, before the host member
        // itself is destroyed.
        player = nullptr;
        setHostInterface(nullptr);
    }
    Root* load(const std::string& xml) {
        // The bytes go into a member and not a local, so the memory handed to openMemory stays
        // valid after load() returns. A second load() in one test would replace them.
        bytes = compile(xml);
        MovieSource source;
        EXPECT_TRUE(source.openMemory(reinterpret_cast<const uint8_t*>(bytes.data()),
                                      static_cast<int32_t>(bytes.size())));
        player = new Player();
        Root* root = loadMovie(player.get(), source);
        // One frame interval is played so that the script of the first frame has run when load()
        // returns. A failed load skips this and returns null, which the test has to check.
        if (root != nullptr) {
            advanceRoot(root, root->frameInterval());
        }
        return root;
    }
    // Gives the lines logged with the prefix "1:" in their original order and without that prefix,
    // so "1:error: x" comes back as "error: x". Trace output starts with "0:" and is left out.
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const std::string& line : host.lines) {
            // Searching backwards from position 0 can match at the very start alone, so a "1:"
            // further along the line does not count.
            if (line.rfind("1:", 0) == 0) {
                out.push_back(line.substr(2));
            }
        }
        return out;
    }

    // Declared before the player, so it is destroyed after it.
    LogHost host;
    RefPtr<Player> player;
    std::string bytes;
};

// A 320 x 240 stream of 10 frames placed at (10, 20); an AS2 script
// attaches an object, then calls attachVideo without an argument, then
// sets its own "attachVideo". The malformed tags are ignored with a line.
const char kVideoMovie[] = R"(<movie version="8" rate="10">
  <shape id="2" bounds="0 0 4 4"/>
  <video id="1" frames="10" width="320" height="240" deblocking="2" smoothing="1"
         reserved="31" codec="3"/>
  <video id="3" frames="4" width="8" height="8" damage="cut"/>
  <video_frame stream="1" frame="0">00 11 22</video_frame>
  <video_frame stream="1" frame="9"/>
  <video_frame stream="1" frame="10"/>
  <video_frame stream="7" frame="0"/>
  <video_frame stream="2" frame="0"/>
  <video_frame stream="1" damage="cut"/>
  <frame>
    <place depth="1" id="1" name="vid"><matrix translate="10 20"/></place>
    <action>
    Push 0
    InitObject
    StoreRegister 1
    Pop
    Push r:1 1 "vid"
    GetVariable
    Push "ATTACHVIDEO"
    CallMethod
    Pop
    Push 0 "vid"
    GetVariable
    Push "attachVideo"
    CallMethod
    Pop
    Push "vid"
    GetVariable
    Push "attachVideo" "mine"
    SetMember
    Push "vid.attachVideo"
    GetVariable
    Trace
    End
    </action>
  </frame>
</movie>)";

TEST_F(VideoMovieTest, StreamDefinitionsPlaceVideoObjects) {
    Root* root = load(kVideoMovie);
    ASSERT_NE(root, nullptr);
    sprite* movie = root->getRootMovie();
    Character* placed = movie->findChildByName(SwfString("vid"));
    ASSERT_TRUE(placed != nullptr && placed->is(VideoObject::kClassId));
    auto* video = static_cast<VideoObject*>(placed);
    EXPECT_EQ(video->videoWidth, 320);
    EXPECT_EQ(video->videoHeight, 240);
    ASSERT_TRUE(video->getDefinition() != nullptr &&
                video->getDefinition()->is(VideoStreamDefinition::kClassId));
    auto* definition = static_cast<VideoStreamDefinition*>(video->getDefinition());
    EXPECT_EQ(definition->frameCount(), 10);
    // The tags for frames 0 and 9 are in range and cause no error line, yet frame() gives null for
    // each of the ten slots.
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(definition->frame(i), nullptr);
    }
    EXPECT_EQ(definition->deblocking, 2);
    EXPECT_TRUE(definition->smoothing);
    EXPECT_EQ(definition->codec, 3);
    // The bounds include the placement: 10 + 320 = 330 and 20 + 240 = 260.
    const Rect bounds = video->getBounds();
    EXPECT_EQ(bounds.xMin, 10);
    EXPECT_EQ(bounds.xMax, 330);
    EXPECT_EQ(bounds.yMin, 20);
    EXPECT_EQ(bounds.yMax, 260);
    // The cut definition was not added.
    EXPECT_EQ(movie->definition()->getDefinition(3), nullptr);

    // The object attached first stays through the call without argument;
    // the script's own member then takes precedence over the native.
    ASSERT_NE(video->stream(), nullptr) << ::testing::PrintToString(host.lines);
    // The first call passed a plain object under the name "ATTACHVIDEO". It was found without
    // regard to case, and the object was kept although it is no NetStream.
    EXPECT_FALSE(video->stream()->is(ASNetStream::kClassId));
    // The lines follow the order of the tags. Frame 10 is refused because ten frames run from 0 to
    // 9, and stream 2 is refused like the unknown 7 because id 2 is a shape. The script's line
    // comes last, since scripts run after these tags are read.
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "error: DefineVideoStream 3 is cut short and dropped\n",
                            "error: VideoFrame of stream 1 is past its frames or cut, ignored\n",
                            "error: VideoFrame names no video stream 7 and is ignored\n",
                            "error: VideoFrame names no video stream 2 and is ignored\n",
                            "error: VideoFrame of stream 1 is past its frames or cut, ignored\n",
                            "attachVideo needs 1 arg\n",
                        }));
    // The trace prints the script's own text and not the native method, and nothing is logged
    // after it.
    EXPECT_EQ(host.lines.back(), "0:mine\n");
}

}  // namespace
}  // namespace swf
