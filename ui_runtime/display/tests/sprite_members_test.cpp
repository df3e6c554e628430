// The clip's script side: frame calls, labels, counts, filters, the 3D
// members, cloning with and without a drawing, the frame rate and member
// enumeration.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "ui/display/filter_object.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/movie/execute_tag.h"
#include "ui/script_objects/player_context.h"
#include "ui/script_objects/standard_members.h"

namespace swf {
namespace {

// An action record that logs its frame when it runs; the definition
// destroys its records in place, so they live in the fixture's storage.
struct LoggingActionTag : ExecuteTag {
    int32_t frame = 0;
    bool action = true;
    std::vector<int32_t>* log = nullptr;
    void execute(Character*) override { log->push_back(action ? frame : -100 - frame); }
    bool isActionTag() const override { return action; }
};

// An array as the script engine's array class answers: class 19, "length"
// and indexed members.
class FakeArray : public ASObject {
public:
    explicit FakeArray(PlayerContext* c) : ASObject(c) {}
    bool is(int32_t classId) const override { return classId == 19 || ASObject::is(classId); }
    void add(const ASValue& v) {
        setMemberByName(SwfString(std::to_string(count_).c_str()), v);
        ++count_;
        setMemberByName(SwfString("length"), ASValue::number(count_));
    }

private:
    int32_t count_ = 0;
};

class SpriteMembersTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = new PlayerContext(nullptr);
        movie = new sprite(context.get(), nullptr, -1, nullptr);
        root = new Root(context.get(), movie.get(), 30);
        definition = new SpriteDefinition();
        // Six frames; frames 0 and 5 hold an action and a plain record.
        for (int32_t frame = 0; frame < 6; ++frame) {
            if (frame == 0 || frame == 5) {
                for (bool action : {true, false}) {
                    auto* tag = new (storage[used++]) LoggingActionTag();
                    tag->frame = frame;
                    tag->action = action;
                    tag->log = &ran;
                    definition->addExecuteTag(tag);
                }
            }
            definition->showFrame();
        }
        definition->finishLoading(6);
        clip = new sprite(context.get(), movie.get(), 0, definition.get());
        movie->placeCharacter(clip.get(), 1);
        clip->setName(SwfString("clip"));
        ran.clear();
    }
    void TearDown() override {
        clip.reset();
        definition.reset();
        root.reset();
        movie.reset();
        context->releaseScriptObjects();
        context.reset();
    }
    ASValue get(Character* c, int32_t id) {
        ASValue v;
        EXPECT_TRUE(c->getStandardMember(id, v)) << id;
        return v;
    }

    alignas(LoggingActionTag) unsigned char storage[8][sizeof(LoggingActionTag)];
    int32_t used = 0;
    std::vector<int32_t> ran;
    RefPtr<PlayerContext> context;
    RefPtr<sprite> movie;
    RefPtr<Root> root;
    RefPtr<SpriteDefinition> definition;
    RefPtr<sprite> clip;
};

// Numbers count frames from 1; a string is a label first and otherwise a
// frame number as written. Only action records run; unknown frames run
// nothing.
TEST_F(SpriteMembersTest, CallFrameRunsTheActionsOfOneFrame) {
    struct Case {
        ASValue frame;
        std::vector<int32_t> ran;
    } cases[] = {
        {ASValue::number(1), {0}}, {ASValue::number(6), {5}}, {ASValue::string("5"), {5}},
        {ASValue::number(0), {}},  {ASValue::number(7), {}},  {ASValue::string("nothing"), {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.frame.toString().c_str());
        ran.clear();
        clip->callFrame(c.frame);
        EXPECT_EQ(ran, c.ran);
    }
    // With a label "5" on frame 0, the string is the label.
    definition->addLabel(SwfString("5"), 0);
    ran.clear();
    clip->callFrame(ASValue::string("5"));
    EXPECT_EQ(ran, std::vector<int32_t>{0});
}

TEST_F(SpriteMembersTest, FrameCountsAndCurrentLabel) {
    EXPECT_EQ(get(clip.get(), kMemberCurrentFrame).toNumber(), 1);
    EXPECT_EQ(get(clip.get(), kMemberTotalFrames).toNumber(), 6);
    EXPECT_EQ(get(clip.get(), kMemberFramesLoaded).toNumber(), 6);
    EXPECT_TRUE(get(clip.get(), kMemberCurrentLabel).isNull());

    definition->addLabel(SwfString("start"), 0);
    definition->addLabel(SwfString("end"), 4);
    struct Case {
        int32_t frame;
        const char* label;
    } cases[] = {{0, "start"}, {2, "end"}, {4, "end"}, {5, "end"}};
    for (const Case& c : cases) {
        clip->gotoFrame(c.frame);
        EXPECT_STREQ(get(clip.get(), kMemberCurrentLabel).toString().c_str(), c.label) << c.frame;
    }
}

TEST_F(SpriteMembersTest, FiltersTakeFilterObjectsAndResetTheBlendMode) {
    FilterRecord blur;
    blur.type = kFilterBlur;
    blur.blurX = 3;
    RefPtr<FakeArray> array(new FakeArray(context.get()));
    array->add(ASValue::object(new FilterObject(context.get(), blur)));
    array->add(ASValue::number(4));  // not a filter: skipped
    SwfArray<FilterRecord> none;
    clip->setEffects(5, none);

    EXPECT_TRUE(clip->setStandardMember(kMemberFilters, ASValue::object(array.get())));
    ASSERT_EQ(clip->filters().size(), 1);
    EXPECT_FLOAT_EQ(clip->filters()[0].blurX, 3);
    EXPECT_EQ(clip->blendMode(), 0);
    EXPECT_EQ(get(clip.get(), kMemberFilters).getObject(), array.get());

    // Not an array: handled, nothing changes.
    EXPECT_TRUE(clip->setStandardMember(kMemberFilters, ASValue::number(1)));
    EXPECT_EQ(clip->filters().size(), 1);

    clip->setEffects(7, clip->filters());
    RefPtr<FakeArray> empty(new FakeArray(context.get()));
    EXPECT_TRUE(clip->setStandardMember(kMemberFilters, ASValue::object(empty.get())));
    EXPECT_EQ(clip->filters().size(), 0);
    EXPECT_EQ(clip->blendMode(), 0);
}

TEST_F(SpriteMembersTest, EnabledReflectionAndFieldOfView) {
    EXPECT_TRUE(clip->setStandardMember(kMemberEnabled, ASValue::number(0)));
    EXPECT_FALSE(get(clip.get(), kMemberEnabled).toBool());
    EXPECT_FALSE(clip->isEnabled());

    clip->setStandardMember(112, ASValue::number(0.5));
    ASSERT_NE(clip->transformRecord(), nullptr);
    EXPECT_EQ(clip->transformRecord()->reflection, 1);
    EXPECT_FLOAT_EQ(clip->transformRecord()->reflectionAlpha, 0.5f);
    EXPECT_FLOAT_EQ(clip->transformRecord()->reflectionDistance, 0);

    clip->setStandardMember(110, ASValue::number(1));
    EXPECT_EQ(clip->transformRecord()->has3D, 1);
    EXPECT_EQ(clip->transformRecord()->cameraDistanceSort, 1);

    clip->setStandardMember(109, ASValue::number(70));
    EXPECT_FLOAT_EQ(root->fieldOfView(), 70);
}

TEST_F(SpriteMembersTest, FrameRateOutsideOneTo120IsIgnored) {
    for (float rate : {0.0f, 121.0f, -5.0f}) {
        clip->setFPS(rate);
        EXPECT_FLOAT_EQ(root->frameRate(), 30) << rate;
    }
    clip->setFPS(120);
    EXPECT_FLOAT_EQ(root->frameRate(), 120);
}

// A timeline clip's copy carries its drawing and members; a script-made
// clip's copy (id -1) does not carry the drawing; the root has no parent
// to be copied into.
TEST_F(SpriteMembersTest, CloneRules) {
    Canvas* canvas = clip->getCanvas();
    canvas->beginFill(Rgba{255, 0, 0, 255});
    canvas->moveTo(0, 0);
    canvas->lineTo(10, 0);
    canvas->lineTo(10, 10);
    canvas->endFill();
    clip->setMemberByName(SwfString("score"), ASValue::number(12));
    clip->clipDepth = 3;
    sprite* copy = clip->cloneChild(SwfString("copy"), 2);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->canvas(), nullptr);
    EXPECT_EQ(copy->canvas()->describe(), canvas->describe());
    EXPECT_EQ(copy->clipDepth, 3);
    EXPECT_EQ(copy->definition(), definition.get());
    ASValue score;
    EXPECT_TRUE(copy->getMemberByName(SwfString("score"), score));
    EXPECT_EQ(score.toNumber(), 12);

    sprite* made = movie->createEmptyMovieClip(SwfString("made"), 3);
    ASSERT_NE(made, nullptr);
    RefPtr<Character> madeAsScript(new sprite(context.get(), movie.get(), -1, definition.get()));
    movie->placeCharacter(madeAsScript.get(), 4);
    static_cast<sprite*>(madeAsScript.get())->getCanvas()->lineTo(5, 5);
    sprite* scriptCopy = static_cast<sprite*>(madeAsScript.get())->cloneChild(SwfString("c2"), 5);
    ASSERT_NE(scriptCopy, nullptr);
    EXPECT_EQ(scriptCopy->canvas(), nullptr);
    EXPECT_EQ(scriptCopy->id(), -1);
    // Not a whole movie: the copy starts from an empty definition.
    EXPECT_NE(scriptCopy->definition(), definition.get());

    EXPECT_EQ(movie->cloneChild(SwfString("again"), 6), nullptr);
}

TEST_F(SpriteMembersTest, ChildrenAreEnumeratedAndRemovedByName) {
    clip->createEmptyMovieClip(SwfString("play"), 1);
    clip->createEmptyMovieClip(SwfString(""), 2);
    SwfArray<ASValue> names;
    clip->enumerateMembers(names);
    int32_t plays = 0;
    for (const ASValue& v : names) {
        plays += std::string(v.toString().c_str()) == "play" ? 1 : 0;
    }
    EXPECT_GE(plays, 1);
    ASValue member;
    ASSERT_TRUE(clip->getMemberByName(SwfString("play"), member));
    EXPECT_TRUE(member.getObject() != nullptr && member.getObject()->is(2));

    clip->removeDisplayObjectByName(SwfString("Play"));  // exact names only
    EXPECT_NE(clip->findChildByName(SwfString("play")), nullptr);
    clip->removeDisplayObjectByName(SwfString("play"));
    EXPECT_EQ(clip->findChildByName(SwfString("play")), nullptr);
}

// A clip named as it is made joins its list's index when it is placed, and
// counts as no rename: every other list keeps its index. A rename still
// counts, and the renamed clip is found under its new name only.
TEST_F(SpriteMembersTest, PlacingANamedClipLeavesOtherListsIndexed) {
    sprite* left = clip->createEmptyMovieClip(SwfString("left"), 1);
    ASSERT_NE(left, nullptr);
    sprite* inner = left->createEmptyMovieClip(SwfString("inner"), 1);
    EXPECT_EQ(left->findChildByName(SwfString("INNER")), inner);
    const uint32_t names = Character::nameGeneration();
    sprite* right = clip->createEmptyMovieClip(SwfString("right"), 2);
    EXPECT_EQ(Character::nameGeneration(), names);
    EXPECT_EQ(clip->findChildByName(SwfString("Right")), right);
    EXPECT_EQ(left->findChildByName(SwfString("inner")), inner);

    right->setName(SwfString("other"));
    EXPECT_NE(Character::nameGeneration(), names);
    EXPECT_EQ(clip->findChildByName(SwfString("OTHER")), right);
    EXPECT_EQ(clip->findChildByName(SwfString("right")), nullptr);
    EXPECT_EQ(clip->findChildByName(SwfString("left")), left);
}

// A clip's own member, a prototype's member and a registry-0 native each
// answer before a child of the same name; with none of them the child does.
TEST_F(SpriteMembersTest, MembersLinksAndRegistryZeroAnswerBeforeAChild) {
    enum Case { kNothing, kOwnMember, kPrototype, kRegistryZero };
    const struct {
        Case what;
        double expected;  // 0: the child
    } cases[] = {{kNothing, 0}, {kOwnMember, 1}, {kPrototype, 2}, {kRegistryZero, 3}};
    uint16_t depth = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.what));
        sprite* holder = clip->createEmptyMovieClip(SwfString("holder"), depth++);
        ASSERT_NE(holder, nullptr);
        sprite* item = holder->createEmptyMovieClip(SwfString("item"), 1);
        RefPtr<ASObject> proto(new ASObject(context.get()));
        switch (c.what) {
            case kNothing:
                break;
            case kOwnMember:
                holder->setMemberByName(SwfString("item"), ASValue::number(1));
                break;
            case kPrototype:
                proto->setMemberByName(SwfString("item"), ASValue::number(2));
                holder->setPrototype(proto.get());
                break;
            case kRegistryZero:
                addBuiltinMethod(kRegistryObject, SwfString("item"), ASValue::number(3));
                break;
        }
        ASValue member;
        ASSERT_TRUE(holder->getMemberByName(SwfString("item"), member));
        if (c.expected == 0) {
            EXPECT_EQ(member.getObject(), item);
        } else {
            EXPECT_EQ(member.toNumber(), c.expected);
        }
        if (c.what == kRegistryZero) {
            removeBuiltinMethod(kRegistryObject, SwfString("item"));
        }
        holder->setPrototype(nullptr);
    }
}

}  // namespace
}  // namespace swf
