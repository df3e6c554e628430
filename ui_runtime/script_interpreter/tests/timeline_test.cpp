// Movies read into timelines: nested sprites placed and found by path,
// exports, frame jumps that replay and undo placements, the loop back to
// the first frame, and damaged tags.
#include "ui/script/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kqtools/as2_assembler.h"
#include "kqtools/swf_writer.h"
#include "ui_fixture.h"

namespace swf {
namespace {

using kqtools::Bytes;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes tag(int code, const Bytes& body) {
    Bytes out;
    kqtools::writeTag(out, code, body);
    return out;
}

Bytes u16(int v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

Bytes text(const std::string& s) {
    Bytes out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

const Bytes kShowFrame = tag(1, {});

// PlaceObject2 of a character at a depth with a name.
Bytes place(int depth, int id, const std::string& name) {
    return tag(26, Bytes{0x22} + u16(depth) + u16(id) + text(name));
}

Bytes removeAt(int depth) {
    return tag(28, u16(depth));
}

Bytes traceAction(const std::string& what) {
    const kqtools::As2Result assembled =
        kqtools::assembleAs2("Push \"" + what + "\"\nTrace\nEnd\n");
    EXPECT_TRUE(assembled.ok()) << assembled.error;
    return tag(12, assembled.bytes);
}

Bytes defineSprite(int id, const Bytes& tags) {
    return tag(39, u16(id) + u16(1) + tags + tag(0, {}));
}

struct TimelineTest : ::testing::Test {
    // Loads a movie of the tags (an End tag added) that declares the frames;
    // its Root.
    Root* load(const Bytes& tags, int frames = 1) {
        kqtools::SwfMovieHeader header;
        header.frameRate = 10 << 8;
        header.frameCount = static_cast<uint16_t>(frames);
        movie = kqtools::writeMovie(header, tags + tag(0, {}));
        return loadBytes();
    }
    Root* loadBytes() {
        source = std::make_unique<MovieSource>();
        EXPECT_TRUE(source->openMemory(movie.data(), static_cast<int32_t>(movie.size())));
        return loadMovie(ui.player, *source);
    }
    static std::vector<std::string> names(sprite* clip) {
        std::vector<std::string> out;
        for (Character* child : clip->displayList()) {
            out.push_back(std::string(child->name().c_str()) + "@" +
                          std::to_string(child->depth()));
        }
        return out;
    }

    UiFixture ui;
    Bytes movie;
    std::unique_ptr<MovieSource> source;
};

using Names = std::vector<std::string>;

// Typed by hand from the format's description, not by the project's writer.
const Bytes kHandTypedMovie = {
    'F',
    'W',
    'S',
    8,
    79,
    0,
    0,
    0,
    0x00,
    0x00,
    0x0C,
    0x01,
    0x00,  // empty RECT, 12 fps, one frame
    // DefineSprite 2, one frame: ShowFrame, End.
    0xC8,
    0x09,
    2,
    0,
    1,
    0,
    0x40,
    0x00,
    0x00,
    0x00,
    // DefineSprite 3, one frame: PlaceObject2 (name, character) of 2 at
    // depth 1 named "bar", ShowFrame, End.
    0xD3,
    0x09,
    3,
    0,
    1,
    0,
    0x89,
    0x06,
    0x22,
    1,
    0,
    2,
    0,
    'b',
    'a',
    'r',
    0,
    0x40,
    0x00,
    0x00,
    0x00,
    // ExportAssets: 3 as "hudSymbol".
    0x0E,
    0x0E,
    1,
    0,
    3,
    0,
    'h',
    'u',
    'd',
    'S',
    'y',
    'm',
    'b',
    'o',
    'l',
    0,
    // PlaceObject2 (matrix, character) of 3 at depth 1 named "hud", with a
    // translation of (10, -5) pixels: 9-bit fields 200 and -100 twips.
    0x8D,
    0x06,
    0x26,
    1,
    0,
    3,
    0,
    0x12,
    0xC8,
    0xCE,
    0x00,
    'h',
    'u',
    'd',
    0,
    0x40,
    0x00,
    0x00,
    0x00,
};

TEST_F(TimelineTest, NestedSpritesArePlacedAndFoundByPath) {
    movie = kHandTypedMovie;
    ASSERT_EQ(movie.size(), 79u);
    Root* root = loadBytes();
    sprite* movieClip = root->getRootMovie();
    ASSERT_EQ(names(movieClip), Names{"hud@1"});
    Character* hud = ui.player->findCharacter("hud", movieClip);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->id(), 3);
    EXPECT_TRUE(hud->timelinePlaced);
    EXPECT_FLOAT_EQ(hud->matrix().m02, 10);
    EXPECT_FLOAT_EQ(hud->matrix().m12, -5);
    Character* bar = ui.player->findCharacter("hud.bar", movieClip);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parent(), hud);
    EXPECT_EQ(std::string(bar->getPath().c_str()), "/hud/bar");
    // Children are members of their clip, so scripts walk paths as members.
    ASSERT_TRUE(hud->is(2));
    ASValue member;
    ASSERT_TRUE(hud->getMember(-1, "BAR", member));
    EXPECT_EQ(member.getObject(), bar);
    EXPECT_FALSE(hud->getMember(-1, "nothing", member));

    // The export is found from any clip of the movie, whatever its case,
    // and an attached copy plays the sprite's first frame.
    SpriteDefinition* exported = bar->findExportedResource("HUDSYMBOL");
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(exported, static_cast<sprite*>(hud)->definition());
    sprite* copy = movieClip->attachMovie("hudSymbol", "copy", 16384 + 5);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(names(copy), Names{"bar@1"});
    EXPECT_FALSE(copy->timelinePlaced);
    EXPECT_EQ(movieClip->attachMovie("unknown", "x", 16384 + 6), nullptr);
    EXPECT_EQ(names(movieClip), (Names{"hud@1", "copy@16389"}));
    EXPECT_TRUE(ui.host.lines.empty());
}

TEST_F(TimelineTest, FrameJumpsReplayAndUndoPlacements) {
    const Bytes tags = defineSprite(2, kShowFrame) + place(1, 2, "a") + traceAction("f0") +
                       kShowFrame + place(2, 2, "b") + traceAction("f1") + kShowFrame +
                       removeAt(1) + traceAction("f2") + kShowFrame + tag(43, text("last")) +
                       traceAction("f3") + kShowFrame;
    Root* root = load(tags, 4);
    sprite* clip = root->getRootMovie();
    ASSERT_EQ(clip->getFrameCount(), 4);
    EXPECT_EQ(names(clip), Names{"a@1"});
    Character* a = clip->findChildAtDepth(1);

    // Forward: frame 1 is passed over for its placement only, frame 2
    // runs fully; the actions left unrun before the jump and those of the
    // target run at the next advance, the skipped frame's never.
    ASSERT_TRUE(clip->gotoFrame(2));
    EXPECT_EQ(clip->getCurrentFrame(), 2);
    EXPECT_EQ(clip->getPlayState(), 1);
    EXPECT_EQ(names(clip), Names{"b@2"});
    ui.host.lines.clear();
    advanceRoot(root, root->frameInterval());
    EXPECT_EQ(ui.host.lines, (std::vector<std::string>{"0:f0\n", "0:f2\n"}));
    EXPECT_EQ(clip->getCurrentFrame(), 2);  // stopped: no step

    // Backward: the removal and the second placement are undone.
    ASSERT_TRUE(clip->gotoFrame(0));
    EXPECT_EQ(names(clip), Names{"a@1"});
    EXPECT_NE(clip->findChildAtDepth(1), nullptr);

    // A child that stays across a jump keeps its instance.
    a = clip->findChildAtDepth(1);
    ASSERT_TRUE(clip->gotoFrame(1));
    EXPECT_EQ(clip->findChildAtDepth(1), a);
    EXPECT_EQ(names(clip), (Names{"a@1", "b@2"}));

    // Labels ignore case; the current frame and frames outside the
    // timeline queue nothing and stop the clip.
    clip->setPlayState(0);
    ASSERT_TRUE(clip->gotoLabel("LAST"));
    EXPECT_EQ(clip->getCurrentFrame(), 3);
    clip->gotoActions().clear();
    clip->setPlayState(0);
    EXPECT_TRUE(clip->gotoFrame(3));
    EXPECT_EQ(clip->getPlayState(), 1);
    EXPECT_TRUE(clip->gotoActions().empty());
    clip->setPlayState(0);
    EXPECT_FALSE(clip->gotoFrame(4));
    EXPECT_FALSE(clip->gotoFrame(-1));
    EXPECT_FALSE(clip->gotoLabel("none"));
    EXPECT_EQ(clip->getPlayState(), 1);
    EXPECT_EQ(clip->getCurrentFrame(), 3);
}

TEST_F(TimelineTest, UndoingARemovalWithoutAPlacementIsLogged) {
    Root* root = load(defineSprite(2, kShowFrame) + kShowFrame + removeAt(5) + kShowFrame, 2);
    sprite* clip = root->getRootMovie();
    ASSERT_TRUE(clip->gotoFrame(1));
    ui.host.lines.clear();
    ASSERT_TRUE(clip->gotoFrame(0));
    EXPECT_EQ(ui.host.lines,
              std::vector<std::string>{"1:reverse REMOVE can't find previous replace or add "
                                       "tag(1, 5)\n"});
}

TEST_F(TimelineTest, LoopingBackKeepsScriptClipsAndTheFirstFramesChildren) {
    const Bytes tags = defineSprite(2, kShowFrame) + place(1, 2, "first") + kShowFrame +
                       place(2, 2, "second") + kShowFrame;
    Root* root = load(tags, 2);
    sprite* clip = root->getRootMovie();
    Character* first = clip->findChildAtDepth(1);
    sprite* made = clip->createEmptyMovieClip("made", 16384 + 1);
    ASSERT_NE(made, nullptr);
    // The first advance plays the frame executed at load; then 1, then 0.
    advanceRoot(root, root->frameInterval());
    EXPECT_EQ(clip->getCurrentFrame(), 0);
    advanceRoot(root, root->frameInterval());
    EXPECT_EQ(names(clip), (Names{"first@1", "second@2", "made@16385"}));
    advanceRoot(root, root->frameInterval());
    EXPECT_EQ(clip->getCurrentFrame(), 0);
    EXPECT_EQ(names(clip), (Names{"first@1", "made@16385"}));
    EXPECT_EQ(clip->findChildAtDepth(1), first);
    EXPECT_EQ(clip->findChildAtDepth(16385), made);
}

TEST_F(TimelineTest, RootStepsWholeFrameIntervalsOnly) {
    Root* root = load(traceAction("one") + kShowFrame + traceAction("two") + kShowFrame, 2);
    ui.host.lines.clear();
    // The very first advance steps a frame even when no time passed.
    advanceRoot(root, 0);
    EXPECT_EQ(ui.host.lines, std::vector<std::string>{"0:one\n"});
    ui.host.lines.clear();
    advanceRoot(root, root->frameInterval() / 2);
    EXPECT_TRUE(ui.host.lines.empty());
    advanceRoot(root, root->frameInterval() / 2);
    EXPECT_EQ(ui.host.lines, std::vector<std::string>{"0:two\n"});
    root->setFrameRate(500);  // ignored
    root->setFrameRate(0);
    EXPECT_FLOAT_EQ(root->frameRate(), 10);
}

TEST_F(TimelineTest, ClipsThatWouldNestWithoutEndAreRefused) {
    // A sprite whose first frame places another instance of itself.
    Root* root = load(defineSprite(2, place(1, 2, "again") + kShowFrame) + place(1, 2, "outer") +
                      kShowFrame);
    sprite* outer = static_cast<sprite*>(root->getRootMovie()->findChildAtDepth(1));
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(outer->displayList().empty());
    EXPECT_EQ(ui.host.lines, std::vector<std::string>{"1:error: sprite 2 places itself\n"});

    // A chain of distinct sprites, each placing the next, stops at the limit.
    Bytes tags;
    for (int id = 2; id < 2 + 2 * sprite::kMaxNesting; ++id) {
        tags = tags + defineSprite(id, place(1, id + 1, "next") + kShowFrame);
    }
    ui.host.lines.clear();
    root = load(tags + place(1, 2, "first") + kShowFrame);
    int32_t levels = 0;
    for (Character* c = root->getRootMovie(); c != nullptr && c->is(2);
         c = static_cast<sprite*>(c)->findChildAtDepth(1)) {
        ++levels;
    }
    EXPECT_EQ(levels, sprite::kMaxNesting);
    EXPECT_EQ(ui.host.lines, std::vector<std::string>{"1:error: clips nest more than 128 deep\n"});
    advanceRoot(root, root->frameInterval());
}

// Movies the timeline fuzzer found: each plays and jumps without a fault.
TEST_F(TimelineTest, FuzzerFindingsPlay) {
    for (const char* name : {"self-placing-sprite.swf", "call-frame-smallest-number.swf"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(UI_TIMELINE_DATA) + "/" + name;
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        movie.assign(1 << 16, 0);
        movie.resize(std::fread(movie.data(), 1, movie.size(), file));
        std::fclose(file);
        Root* root = loadBytes();
        for (int frame = 0; frame < 3; ++frame) {
            advanceRoot(root, root->frameInterval());
        }
        sprite* clip = root->getRootMovie();
        clip->gotoFrame(clip->getFrameCount() - 1);
        clip->gotoFrame(0);
        advanceRoot(root, root->frameInterval());
    }
}

// A frame script that calls its own frame would recurse until the stack ran
// out: the calls stop at the nesting limit with one line, and the frame's
// script still runs to its end.
TEST_F(TimelineTest, FrameCallingItselfStopsAtTheNestingLimit) {
    const kqtools::As2Result assembled =
        kqtools::assembleAs2("Push 1\nCall\nPush \"after\"\nTrace\nEnd\n");
    ASSERT_TRUE(assembled.ok()) << assembled.error;
    ui.host.lines.clear();
    Root* root = load(tag(12, assembled.bytes) + kShowFrame);
    advanceRoot(root, root->frameInterval());
    ASSERT_FALSE(ui.host.lines.empty());
    EXPECT_EQ(std::count(ui.host.lines.begin(), ui.host.lines.end(),
                         "1:error: frame calls nested deeper than 200, frame 1 is not called\n"),
              1);
    // Each of the 201 nested runs of the script reaches its trace.
    EXPECT_EQ(std::count(ui.host.lines.begin(), ui.host.lines.end(), "0:after\n"), 201);
}

TEST_F(TimelineTest, FrameCountsAreTheDeclaredOnes) {
    // The movie declares three frames and shows two; its sprite declares
    // none (counted as one) and shows two.
    const Bytes twoFrames = tag(39, u16(2) + u16(0) + kShowFrame + kShowFrame + tag(0, {}));
    Root* root = load(twoFrames + place(1, 2, "s") + kShowFrame + kShowFrame, 3);
    sprite* movieClip = root->getRootMovie();
    EXPECT_EQ(movieClip->getFrameCount(), 3);
    Character* placed = movieClip->findChildAtDepth(1);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(static_cast<sprite*>(placed)->getFrameCount(), 1);
    // The third frame was never shown in the file: it is empty, and the
    // first frame's clip stays through it.
    EXPECT_TRUE(movieClip->gotoFrame(2));
    EXPECT_EQ(movieClip->findChildAtDepth(1), placed);
    EXPECT_FALSE(movieClip->gotoFrame(3));
}

struct DamagedCase {
    const char* what;
    Bytes tags;
    std::string logged;  // the start of the one line logged
    Names children;
};

TEST_F(TimelineTest, DamagedTagsAreLoggedAndDropped) {
    const Bytes sprite2 = defineSprite(2, kShowFrame);
    const std::vector<DamagedCase> cases = {
        {"name without its end",
         sprite2 + tag(26, Bytes{0x22} + u16(1) + u16(2) + Bytes{'a'}),
         "1:error: PlaceObject2 at ",
         {}},
        {"depth cut", sprite2 + tag(26, Bytes{0x02}), "1:error: PlaceObject2 at ", {}},
        {"cut removal",
         sprite2 + place(1, 2, "a") + tag(28, Bytes{1}),
         "1:error: RemoveObject2 at ",
         {"a@1"}},
        {"cut sprite header", tag(39, Bytes{2, 0, 1}), "1:error: DefineSprite at ", {}},
        {"unknown character",
         place(1, 7, "a"),
         "1:sprite::addDisplayObject(): unknown cid = 7\n",
         {}},
        {"export of no sprite",
         tag(56, u16(1) + u16(9) + text("x")),
         "1:export error: don't know how to export resource 'x'\n",
         {}},
        {"cut export list",
         sprite2 + tag(56, u16(2) + u16(2) + text("x") + u16(2)),
         "1:error: ExportAssets at ",
         {}},
        {"label without its end", tag(43, Bytes{'a', 'b'}), "1:error: FrameLabel at ", {}},
        // A repeated label adds a second entry, found first, without a word.
        {"label given twice", tag(43, text("a")) + tag(43, text("A")), "", {}},
        // Tags only a movie may carry are refused inside a sprite.
        {"sprite in a sprite",
         defineSprite(2, defineSprite(3, kShowFrame) + kShowFrame),
         "1:addCharacter tag appears in sprite tags!\n",
         {}},
        {"export from a sprite",
         defineSprite(2, tag(56, u16(0)) + kShowFrame),
         "1:can't export from sprite\n",
         {}},
        {"init action in a sprite",
         defineSprite(2, tag(59, u16(2) + Bytes{0}) + kShowFrame),
         "1:SpriteDefinition::addInitAction called!  Ignored.\n",
         {}},
        // Clip actions whose list ends without its closing flags: the
        // records before the cut are kept.
        {"clip actions cut",
         sprite2 + tag(26, Bytes{0xA2} + u16(1) + u16(2) + text("a") + u16(0) + Bytes{1, 0, 0, 0} +
                               Bytes{1, 0, 0, 0} + Bytes{2, 0, 0, 0} + Bytes{0x07, 0x00}),
         "1:error: clip actions of PlaceObject2 at ",
         {"a@1"}},
        // A tag inside a sprite that claims more than the sprite holds is
        // cut to the sprite: the placement after the sprite still works.
        {"inner tag past its sprite",
         tag(39, u16(2) + u16(1) + Bytes{0xBF, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}) + place(1, 2, "a"),
         "",
         {"a@1"}},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.what);
        ui.host.lines.clear();
        Root* root = load(c.tags + kShowFrame);
        ASSERT_NE(root, nullptr);
        if (c.logged.empty()) {
            EXPECT_TRUE(ui.host.lines.empty());
        } else {
            ASSERT_EQ(ui.host.lines.size(), 1u);
            EXPECT_EQ(ui.host.lines[0].rfind(c.logged, 0), 0u) << ui.host.lines[0];
        }
        EXPECT_EQ(names(root->getRootMovie()), c.children);
        advanceRoot(root, root->frameInterval());
    }
    // The clip action before the cut became the placed clip's handler.
    Root* withHandler =
        load(sprite2 +
             tag(26, Bytes{0xA2} + u16(1) + u16(2) + text("a") + u16(0) + Bytes{1, 0, 0, 0} +
                         Bytes{1, 0, 0, 0} + Bytes{2, 0, 0, 0} + Bytes{0x07, 0x00}) +
             kShowFrame);
    ASValue handler;
    ASSERT_TRUE(withHandler->getRootMovie()->findChildAtDepth(1)->getMember(-1, "onLoad", handler));
    EXPECT_TRUE(handler.isFunction());
    // What a cut export list read before the cut is kept.
    Root* root = load(defineSprite(2, kShowFrame) + tag(56, u16(2) + u16(2) + text("x")));
    EXPECT_NE(root->getRootMovie()->findExportedResource("x"), nullptr);
}

Bytes action(const std::string& assembly) {
    const kqtools::As2Result assembled = kqtools::assembleAs2(assembly);
    EXPECT_TRUE(assembled.ok()) << assembled.error;
    return tag(12, assembled.bytes);
}

// Counts the calls of the clip's onEnterFrame in the variable "n" of the
// root, through a handler stored by the root's first frame.
const char* const kCountEnterFrames = R"(
    Push "n" 0
    SetVariable
    Push "one"
    GetVariable
    Push "onEnterFrame"
    DefineFunction "" {
        Push "n" "n"
        GetVariable
        Increment
        SetVariable
    }
    SetMember
    End
)";

TEST_F(TimelineTest, OneFrameClipSendsEnterFrameButNeverReplaysItsFrame) {
    // Sprite 2 has one frame whose action traces; the root places it.
    const Bytes sprite2 =
        tag(39, u16(2) + u16(1) + traceAction("frame of one") + kShowFrame + tag(0, {}));
    Root* root = load(sprite2 + place(1, 2, "one") + action(kCountEnterFrames) + kShowFrame);
    sprite* movie = root->getRootMovie();
    ui.host.lines.clear();
    // The first advance runs the frame executed at load but sends no
    // onEnterFrame; each later one sends it and replays nothing.
    advanceRoot(root, root->frameInterval());
    EXPECT_EQ(ui.host.lines, std::vector<std::string>{"0:frame of one\n"});
    ASValue n;
    ASSERT_TRUE(movie->getMember(-1, "n", n));
    EXPECT_EQ(n.toNumber(), 0);
    for (int i = 0; i < 3; ++i) {
        advanceRoot(root, root->frameInterval());
    }
    EXPECT_EQ(ui.host.lines.size(), 1u);
    ASSERT_TRUE(movie->getMember(-1, "n", n));
    EXPECT_EQ(n.toNumber(), 3);
    EXPECT_EQ(static_cast<sprite*>(movie->findChildAtDepth(1))->getCurrentFrame(), 0);
}

// A stopped clip with one frame and nothing to do stops asking for
// advances, and so does its idle parent; a handler stored later wakes the
// chain up again.
TEST_F(TimelineTest, IdleClipsSleepUntilAHandlerIsStored) {
    const Bytes sprite2 = defineSprite(2, kShowFrame);
    const Bytes sprite3 = defineSprite(3, place(1, 2, "inner") + kShowFrame);
    Root* root = load(sprite2 + sprite3 + place(1, 3, "outer") + kShowFrame);
    sprite* movie = root->getRootMovie();
    auto* outer = static_cast<sprite*>(movie->findChildAtDepth(1));
    auto* inner = static_cast<sprite*>(outer->findChildAtDepth(1));
    ASSERT_NE(inner, nullptr);
    advanceRoot(root, root->frameInterval());
    advanceRoot(root, root->frameInterval());
    EXPECT_EQ(inner->wantsAdvance, 0);
    EXPECT_EQ(outer->wantsAdvance, 0);

    const kqtools::As2Result handler = kqtools::assembleAs2(R"(
        Push "outer.inner"
        GetVariable
        Push "onEnterFrame"
        DefineFunction "" {
            Push "inner enterFrame"
            Trace
        }
        SetMember
        End
    )");
    ASSERT_TRUE(handler.ok()) << handler.error;
    ActionBuffer block;
    block.append(handler.bytes.data(), static_cast<int32_t>(handler.bytes.size()));
    movie->queueActionBuffer(block);
    ui.host.lines.clear();
    advanceRoot(root, root->frameInterval());
    EXPECT_EQ(inner->enterFrameWanted, 1);
    EXPECT_EQ(outer->wantsAdvance, 1);
    // The handler stored during the root's actions runs in the same
    // frame's child pass, and every frame after.
    advanceRoot(root, root->frameInterval());
    EXPECT_EQ(std::count(ui.host.lines.begin(), ui.host.lines.end(), "0:inner enterFrame\n"), 2);
}

int gEnterFrames = 0;
void countEnterFrame(FunctionCall&) {
    ++gEnterFrames;
}

// A clip that had no onEnterFrame is not asked again every frame until
// something could give it one: each way a handler can appear must be seen.
TEST_F(TimelineTest, EnterFrameHandlersThatAppearLaterAreCalled) {
    const Bytes playing = tag(39, u16(2) + u16(2) + kShowFrame + kShowFrame + tag(0, {}));
    Root* root = load(playing + place(1, 2, "one") + kShowFrame);
    auto* clip = static_cast<sprite*>(root->getRootMovie()->findChildAtDepth(1));
    ASSERT_NE(clip, nullptr);
    RefPtr<ASFunction> counter(new ASCppFunction(ui.context, countEnterFrame));
    const SwfString name("onEnterFrame");
    // The frames each change is followed by; the calls they must make.
    auto framesCalling = [&] {
        gEnterFrames = 0;
        for (int i = 0; i < 2; ++i) {
            advanceRoot(root, root->frameInterval());
        }
        return gEnterFrames;
    };
    EXPECT_EQ(framesCalling(), 0);
    EXPECT_EQ(framesCalling(), 0);
    clip->setMemberByName(name, ASValue::object(counter.get()));
    EXPECT_EQ(framesCalling(), 2);
    ASSERT_TRUE(clip->deleteMember(name));
    EXPECT_EQ(framesCalling(), 0);
    // A value that is no function, then a function stored over it.
    clip->setMemberByName(name, ASValue::number(5));
    EXPECT_EQ(framesCalling(), 0);
    clip->setMemberByName(name, ASValue::object(counter.get()));
    EXPECT_EQ(framesCalling(), 2);
    ASSERT_TRUE(clip->deleteMember(name));
    EXPECT_EQ(framesCalling(), 0);
    // A class prototype that gains the handler after the clip has its class.
    RefPtr<ASFunction> constructor(new ASCppFunction(ui.context, countEnterFrame));
    clip->setConstructor(constructor.get());
    EXPECT_EQ(framesCalling(), 0);
    constructor->prototype()->setMemberByName(name, ASValue::object(counter.get()));
    EXPECT_EQ(framesCalling(), 2);
    clip->setConstructor(nullptr);
    EXPECT_EQ(framesCalling(), 0);
    // The clip methods' registry, which the root movie answers from too.
    setBuiltinMethod(kRegistrySprite, name, ASValue::object(counter.get()));
    EXPECT_EQ(framesCalling(), 4);
    ASSERT_TRUE(removeBuiltinMethod(kRegistrySprite, name));
    EXPECT_EQ(framesCalling(), 0);
}

TEST_F(TimelineTest, HandlerMembersMakeClipsButtonLike) {
    Root* root = load(defineSprite(2, kShowFrame) + place(1, 2, "plain") + place(2, 2, "btnPlay") +
                      kShowFrame);
    sprite* movie = root->getRootMovie();
    struct Case {
        const char* member;
        bool buttonLike;
    };
    const Case cases[] = {
        {"onRollOver", true}, {"onRelease", true},   {"onKeyPress", true},
        {"onLoad", false},    {"onrollover", false}, {"onEnterFrame", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        RefPtr<sprite> clip(movie->createEmptyMovieClip("probe", 16384 + 5));
        ASSERT_TRUE(clip);
        EXPECT_FALSE(clip->isButtonLike());
        clip->setMember(-1, c.member, ASValue::number(1));
        EXPECT_EQ(clip->isButtonLike(), c.buttonLike);
        EXPECT_EQ(clip->hasKeyPressHandler(), std::string(c.member) == "onKeyPress");
    }
    auto* named = static_cast<sprite*>(movie->findChildAtDepth(2));
    auto* plain = static_cast<sprite*>(movie->findChildAtDepth(1));
    EXPECT_TRUE(named->isButtonLike());
    EXPECT_FALSE(plain->isButtonLike());
    named->enabled = 0;
    EXPECT_FALSE(named->isButtonLike());
}

TEST_F(TimelineTest, FrameTextIsANumberOrALabel) {
    Bytes tags = defineSprite(2, kShowFrame);
    for (int f = 0; f < 5; ++f) {
        if (f == 3) {
            tags = tags + tag(43, text("12"));
        }
        tags = tags + kShowFrame;
    }
    Root* root = load(tags, 5);
    sprite* clip = root->getRootMovie();
    struct Case {
        const char* text;
        bool found;
        int32_t frame;  // 0-based, after the jump
    };
    // A whole number counts frames from 1 (even when a label spells it);
    // anything else is a label.
    const Case cases[] = {
        {"2", true, 1}, {"12", false, 1}, {"5", true, 4}, {"0", false, 4},
        {"1", true, 0}, {"2x", false, 0}, {"", false, 0}, {"99999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(clip->gotoFrameByText(c.text), c.found);
        EXPECT_EQ(clip->getCurrentFrame(), c.frame);
        EXPECT_EQ(clip->getPlayState(), 1);
    }
}

TEST_F(TimelineTest, VariablesByPathAsText) {
    Root* root = load(defineSprite(2, kShowFrame) + place(1, 2, "a") + kShowFrame);
    sprite* movie = root->getRootMovie();
    ui.host.lines.clear();
    movie->setVariable(nullptr, "x");
    movie->setVariable("a.v", static_cast<const char*>(nullptr));
    EXPECT_EQ(ui.host.lines,
              (std::vector<std::string>{"1:error: NULL path_to_var passed to setVariable()\n",
                                        "1:error: NULL passed to setVariable('a.v', NULL)\n"}));
    movie->setVariable("a.v", "seven");
    const uint16_t wide[] = {'h', 0xE9, 0xD83D, 0xDE00, 0};
    movie->setVariable("/a:w", wide);
    // Each text read is the caller's: the next read leaves it as it was.
    const SwfString first = movie->getVariable("a.v");
    const SwfString second = movie->getVariable("a.w");
    EXPECT_STREQ(movie->getVariable("a.missing").c_str(), "undefined");
    EXPECT_STREQ(first.c_str(), "seven");
    EXPECT_STREQ(second.c_str(), "h\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_STREQ(movie->getVariable(nullptr).c_str(), "");
}

TEST_F(TimelineTest, FrameScriptsRunAfterTheFrameOrAfterAJump) {
    const char* const defineScript = R"(
        Push "fs"
        DefineFunction "" {
            Push "frame script on "
            Push "_currentframe"
            GetVariable
            Add2
            Trace
        }
        SetVariable
        End
    )";
    Root* root =
        load(action(defineScript) + traceAction("actions 1") + kShowFrame +
                 traceAction("actions 2") + kShowFrame + traceAction("actions 3") + kShowFrame,
             3);
    sprite* movie = root->getRootMovie();
    advanceRoot(root, root->frameInterval());
    ASValue script;
    ASSERT_TRUE(movie->getMember(-1, "fs", script));
    movie->setFrameScript(1, script);
    movie->setFrameScript(2, script);
    ui.host.lines.clear();
    // The step to frame 2: its actions, then its script.
    advanceRoot(root, root->frameInterval());
    EXPECT_EQ(ui.host.lines, (std::vector<std::string>{"0:actions 2\n", "0:frame script on 2\n"}));
    // A jump back to frame 2: its actions and script wait for the next
    // advance; the clip is stopped there.
    ui.host.lines.clear();
    ASSERT_TRUE(movie->gotoFrame(0));
    ASSERT_TRUE(movie->gotoFrame(2));
    EXPECT_TRUE(ui.host.lines.empty());
    advanceRoot(root, root->frameInterval());
    EXPECT_EQ(ui.host.lines, (std::vector<std::string>{"0:actions 3\n", "0:frame script on 3\n"}));
    // Removing the script: the frame runs without it.
    movie->setFrameScript(2, ASValue());
    EXPECT_EQ(movie->frameScript(2), nullptr);
    EXPECT_NE(movie->frameScript(1), nullptr);
}

// A reflecting clip draws its children twice: as they are, then mirrored
// about y = d with the reflection's alpha; its own transforms are put back.
TEST_F(TimelineTest, ReflectionDrawsTheChildrenMirroredAndFaded) {
    struct Drawn {
        float m11, m12, alpha;
    };
    std::vector<Drawn> drawn;
    Matrix down;
    down.m12 = 3;
    ui.bar->setMatrix(down);
    ui.bar->setRenderCallback(
        [](const RenderCallbackInfo& info, void* user) {
            static_cast<std::vector<Drawn>*>(user)->push_back(
                {info.worldMatrix->m11, info.worldMatrix->m12, info.worldColorTransform->aMul});
        },
        &drawn);
    TransformRecord* record = ui.hud->ensureTransformRecord();
    record->reflection = 1;
    record->reflectionDistance = 10;
    record->reflectionAlpha = 0.5f;
    const Matrix* before = &ui.hud->matrix();
    ui.hud->display();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_FLOAT_EQ(drawn[0].m11, 1);
    EXPECT_FLOAT_EQ(drawn[0].m12, 3);
    EXPECT_FLOAT_EQ(drawn[0].alpha, 1);
    EXPECT_FLOAT_EQ(drawn[1].m11, -1);
    EXPECT_FLOAT_EQ(drawn[1].m12, 17);  // -3 + 2 * 10
    EXPECT_FLOAT_EQ(drawn[1].alpha, 0.5f);
    EXPECT_EQ(&ui.hud->matrix(), before);
    // The next plain pass draws from the clip's own transforms again.
    record->reflection = 0;
    drawn.clear();
    ui.hud->display();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_FLOAT_EQ(drawn[0].m12, 3);
    EXPECT_FLOAT_EQ(drawn[0].alpha, 1);
    // A clip shown on a 3D surface is not drawn by its parent's pass.
    int surface = 0;
    record->surface = &surface;
    drawn.clear();
    ui.hud->display();
    EXPECT_TRUE(drawn.empty());
    record->surface = nullptr;
}

// Placements keep the record's ratio and clip depth on the child; an old
// PlaceObject does not replace what stands at its depth, PlaceObject2 does
// (the replaced clip is unloaded).
TEST_F(TimelineTest, PlacementsKeepRatioClipDepthAndTheReplaceRule) {
    // PlaceObject2: character, ratio, name, clip depth.
    const Bytes masked =
        tag(26, Bytes{0x72} + u16(1) + u16(2) + u16(65535) + text("mask") + u16(5));
    // PlaceObject: id, depth and an empty matrix.
    const Bytes oldForm = tag(4, u16(2) + u16(3) + Bytes{0x00});
    Root* root = load(defineSprite(2, kShowFrame) + masked + place(3, 2, "under") + oldForm +
                          kShowFrame + place(3, 2, "over") + kShowFrame,
                      2);
    sprite* movie = root->getRootMovie();
    Character* mask = movie->findChildAtDepth(1);
    ASSERT_NE(mask, nullptr);
    EXPECT_FLOAT_EQ(mask->ratio, 1.0f);
    EXPECT_EQ(mask->clipDepth, 5);
    EXPECT_EQ(mask->timelinePlaced, 1);
    // The old form went below "under" at depth 3, which it did not replace.
    EXPECT_EQ(names(movie), (Names{"mask@1", "@3", "under@3"}));
    advanceRoot(root, root->frameInterval());
    advanceRoot(root, root->frameInterval());
    // PlaceObject2 at depth 3 replaced the first child there.
    EXPECT_EQ(names(movie), (Names{"mask@1", "over@3", "under@3"}));
}

}  // namespace
}  // namespace swf
