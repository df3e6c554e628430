// The MovieClip methods (timeline, depths, creation) and the global
// functions trace, setInterval/clearInterval, ASSetPropFlags, getVersion,
// getActiveController and Boolean, called as the interpreter calls them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/display/root.h"
#include "ui/script/builtins.h"
#include "ui/script/interval_timer.h"
#include "ui_fixture.h"

namespace swf {
namespace {

// A script depth d is stored as d + kOffset. The depth test pins script depth 10 to stored depth
// 16394, which makes the offset 16384.
constexpr int32_t kOffset = sprite::kScriptDepthOffset;

// Holds a small movie, an environment aimed at the HUD clip, the global object and a Root running
// at 30 frames a second. The order of the members matters: env is built from ui.context, and
// because members are destroyed in reverse, root and global let go of their objects while ui still
// exists.
struct NativeTest : ::testing::Test {
    NativeTest() : env(ui.context) {
        env.setTarget(ui.hud);
        global = buildAs2GlobalObject(ui.context);
        root = new Root(ui.context, ui.root, 30);
        // ASSetPropFlags behaves differently by movie version, so the version is fixed here and
        // the flags test changes it for each case.
        ui.root->definition()->setVersion(8);
    }

    // Arguments pushed last first, argument 0 on top, as the interpreter does.
    ASValue call(const ASValue& function, const ASValue& self, std::vector<ASValue> args) {
        // The stack height before the call; going back to it afterwards removes the arguments
        // whatever the callee left above them.
        const int32_t base = env.stack.size();
        // The test runs before the decrement, so the unsigned index stops at 0 instead of
        // wrapping, and an empty list pushes nothing.
        for (size_t i = args.size(); i-- > 0;) {
            env.stack.push_back(args[i]);
        }
        // The index passed is that of argument 0, the top of the stack. With base 0 and arguments
        // {a, b}, b lands at 0 and a at 1, so the index is 1 and later arguments lie below it.
        const ASValue result = call_method(function, &env, self, static_cast<int32_t>(args.size()),
                                           env.stack.size() - 1, "test");
        env.stack.resize(base);
        return result;
    }
    ASValue callGlobal(const char* name, std::vector<ASValue> args) {
        ASValue function;
        // An ASSERT macro returns without a value and so cannot be used in a function that returns
        // one; a missing name is only recorded as a failure and the call goes on.
        EXPECT_TRUE(global->getMember(-1, name, function)) << name;
        return call(function, ASValue(), std::move(args));
    }
    // Takes the native function straight from the built-in table instead of looking it up on self.
    // That lets a test run a clip method on an object that is no clip, such as the text field. The
    // local RefPtr keeps the wrapper alive for the length of the call.
    ASValue method(int32_t kind, const char* name, const ASValue& self, std::vector<ASValue> args) {
        NativeFunction native = findBuiltinMethod(kind, name);
        EXPECT_NE(native, nullptr) << name;
        RefPtr<ASCppFunction> function(new ASCppFunction(ui.context, native));
        return call(ASValue::object(function.get()), self, std::move(args));
    }
    ASValue clipMethod(Character* clip, const char* name, std::vector<ASValue> args) {
        return method(kSpriteMethods, name, ASValue::object(clip), std::move(args));
    }
    // Empties the log as it returns it, so a check sees only what was written since the last take.
    // A test that leaves messages untaken will find them in its next check.
    std::vector<std::string> takeLog() {
        std::vector<std::string> lines = ui.host.lines;
        ui.host.lines.clear();
        return lines;
    }

    UiFixture ui;
    ASEnvironment env;
    RefPtr<ASObject> global;
    RefPtr<Root> root;
};

ASValue strv(const char* text) {
    return ASValue::string(text);
}
ASValue numv(double v) {
    return ASValue::number(v);
}
ASValue boolean(bool v) {
    ASValue out;
    out.setBool(v);
    return out;
}

using Lines = std::vector<std::string>;

TEST_F(NativeTest, FrameJumpsByNumberTextAndLabel) {
    // The fixture's clips have five frames, "intro" on the third.
    struct Case {
        // Scripts count frames from 1 and the clip from 0, so "5" and 5 both land on 4, and 4.9 is
        // cut to 4 and lands on 3. State 0 is playing and 1 is stopped.
        const char* method;
        ASValue frame;
        int32_t expectedFrame;
        uint8_t expectedState;
    };
    const std::vector<Case> cases = {
        {"gotoAndStop", strv("5"), 4, 1},
        {"gotoAndStop", numv(5), 4, 1},
        {"gotoAndStop", numv(4.9), 3, 1},
        {"gotoAndStop", strv("INTRO"), 2, 1},
        {"gotoAndPlay", strv("intro"), 2, 0},
        {"gotoAndPlay", numv(2), 1, 0},
        // Failed jumps: a number outside the frames stops the clip; an
        // unknown label leaves it as it was, unless the method stops it.
        {"gotoAndStop", numv(0), 0, 1},
        {"gotoAndPlay", numv(0), 0, 1},
        {"gotoAndPlay", numv(1e300), 0, 1},
        {"gotoAndPlay", strv("nowhere"), 0, 0},
        {"gotoAndStop", strv("nowhere"), 0, 1},
        // Neither a string nor a number: nothing at all.
        {"gotoAndStop", boolean(true), 0, 0},
        {"gotoAndPlay", numv(std::nan("")), 0, 0},
        {"gotoAndStop", ASValue(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.frame.toString().c_str());
        // Starting at frame 0 and playing makes an ignored call visible as 0, 0, while a failed
        // jump that stops the clip reads 0, 1.
        ui.bar->gotoFrame(0);
        ui.bar->setPlayState(0);
        clipMethod(ui.bar, c.method, {c.frame});
        EXPECT_EQ(ui.bar->getCurrentFrame(), c.expectedFrame);
        EXPECT_EQ(ui.bar->getPlayState(), c.expectedState);
    }
    // None of the failed jumps above logs anything; only a call without arguments does.
    EXPECT_TRUE(takeLog().empty());
    clipMethod(ui.bar, "gotoAndPlay", {});
    clipMethod(ui.bar, "gotoAndStop", {});
    EXPECT_EQ(takeLog(), (Lines{"1:error: sprite_goto_and_play needs one arg\n",
                                "1:error: sprite_goto_and_stop needs one arg\n"}));
}

TEST_F(NativeTest, PlayStopAndStepping) {
    // Index 3 is the fourth of the five frames, so there is exactly one step left before the end.
    ui.bar->gotoFrame(3);
    clipMethod(ui.bar, "play", {});
    EXPECT_EQ(ui.bar->getPlayState(), 0);
    clipMethod(ui.bar, "nextFrame", {});
    EXPECT_EQ(ui.bar->getCurrentFrame(), 4);
    // A step stops the clip even when it succeeds, although play was called just before.
    EXPECT_EQ(ui.bar->getPlayState(), 1);
    // On the last frame the step fails and the clip stays, stopped.
    clipMethod(ui.bar, "play", {});
    clipMethod(ui.bar, "nextFrame", {});
    EXPECT_EQ(ui.bar->getCurrentFrame(), 4);
    EXPECT_EQ(ui.bar->getPlayState(), 1);
    clipMethod(ui.bar, "prevFrame", {});
    EXPECT_EQ(ui.bar->getCurrentFrame(), 3);
    // The same at the other end: there is no frame before 0. Calling play first means a state of 1
    // can only come from prevFrame.
    ui.bar->gotoFrame(0);
    clipMethod(ui.bar, "play", {});
    clipMethod(ui.bar, "prevFrame", {});
    EXPECT_EQ(ui.bar->getCurrentFrame(), 0);
    EXPECT_EQ(ui.bar->getPlayState(), 1);
    clipMethod(ui.bar, "play", {});
    clipMethod(ui.bar, "stop", {});
    EXPECT_EQ(ui.bar->getPlayState(), 1);
}

TEST_F(NativeTest, MethodsWorkOnTheTargetWhenThisIsNoClip) {
    // this is a text field: the environment's target (the HUD) is used.
    method(kSpriteMethods, "gotoAndStop", ASValue::object(ui.score), {numv(3)});
    // Script frame 3 is index 2, and it is the HUD that moved, not the object passed as this.
    EXPECT_EQ(ui.hud->getCurrentFrame(), 2);
    // Neither is a clip: nothing happens and nothing is answered.
    env.setTarget(ui.score);
    const ASValue result = method(kSpriteMethods, "getDepth", ASValue::object(ui.score), {});
    EXPECT_TRUE(result.isUndefined());
}

TEST_F(NativeTest, DepthsAreStoredWithTheScriptOffset) {
    // Timeline children (stored depths below the offset) do not count.
    EXPECT_EQ(clipMethod(ui.hud, "getNextHighestDepth", {}).getNumber(), 0);
    // With no child at a script depth the answer starts at 0, both for the HUD with its timeline
    // children and for bar.
    EXPECT_EQ(clipMethod(ui.bar, "getNextHighestDepth", {}).getNumber(), 0);
    const ASValue made = clipMethod(ui.hud, "createEmptyMovieClip", {strv("a"), numv(10)});
    ASSERT_TRUE(made.isObject());
    sprite* a = static_cast<sprite*>(made.getObject());
    // 10 + 16384: the C++ side sees the stored depth, while getDepth below takes the offset off
    // again.
    EXPECT_EQ(a->depth(), 16394);
    EXPECT_EQ(a->parent(), ui.hud);
    EXPECT_EQ(clipMethod(a, "getDepth", {}).getNumber(), 10);
    // One above the highest script depth in use, which is 10.
    EXPECT_EQ(clipMethod(ui.hud, "getNextHighestDepth", {}).getNumber(), 11);
    // The fraction is cut off, so 10.7 finds the clip at 10.
    EXPECT_EQ(clipMethod(ui.hud, "getInstanceAtDepth", {numv(10.7)}).getObject(), a);
    // Negative script depths reach the timeline's children: -16381 + 16384 is 3, where bar is
    // stored.
    EXPECT_EQ(clipMethod(ui.hud, "getInstanceAtDepth", {numv(-16381)}).getObject(), ui.bar);
    // An empty depth and a missing argument both give null, whereas a refused createEmptyMovieClip
    // gives undefined.
    EXPECT_TRUE(clipMethod(ui.hud, "getInstanceAtDepth", {numv(12)}).isNull());
    EXPECT_TRUE(clipMethod(ui.hud, "getInstanceAtDepth", {}).isNull());
    EXPECT_EQ(clipMethod(ui.bar, "getDepth", {}).getNumber(), 3 - kOffset);
    // A depth the 16-bit store cannot hold is refused.
    EXPECT_TRUE(clipMethod(ui.hud, "createEmptyMovieClip", {strv("b"), numv(49152)}).isUndefined());
    // The limits follow from the offset: -16383 is stored as 1 and 49151 as 65535, the most 16
    // bits can hold. 49152 would need 65536.
    EXPECT_EQ(takeLog(), Lines{"1:error: depth 49152 is outside -16383 .. 49151\n"});
    EXPECT_TRUE(clipMethod(ui.hud, "createEmptyMovieClip", {strv("b")}).isUndefined());
    EXPECT_EQ(takeLog(), Lines{"1:createEmptyMovieClip needs 2 args\n"});
}

TEST_F(NativeTest, SwapDepths) {
    // These C++ calls take stored depths, so the offset is added by hand; the numbers given to
    // swapDepths below are script depths without it.
    sprite* a = ui.hud->createEmptyMovieClip("a", kOffset + 1);
    sprite* b = ui.hud->createEmptyMovieClip("b", kOffset + 2);
    // Has the same depth as a but another parent, so that only the parent check can turn it down
    // later.
    sprite* elsewhere = ui.root->createEmptyMovieClip("c", kOffset + 1);

    // To a free depth: moved there, the list stays in depth order.
    clipMethod(a, "swapDepths", {numv(5)});
    EXPECT_EQ(a->depth(), kOffset + 5);
    // 5 is above b's 2, so a has to move to the end of the list as well as take the new number.
    EXPECT_EQ(ui.hud->displayList()[ui.hud->displayList().size() - 1], a);
    // Onto another clip: the two exchange depths.
    clipMethod(a, "swapDepths", {numv(2)});
    // a came from 5 and asked for 2, which b held, so b receives 5. Passing b itself in the next
    // call swaps them back.
    EXPECT_EQ(a->depth(), kOffset + 2);
    EXPECT_EQ(b->depth(), kOffset + 5);
    clipMethod(a, "swapDepths", {ASValue::object(b)});
    EXPECT_EQ(a->depth(), kOffset + 5);
    EXPECT_EQ(b->depth(), kOffset + 2);
    const SwfArray<Character*>& list = ui.hud->displayList();
    // Strictly less, because two children of one clip must not share a depth.
    for (int32_t i = 1; i < list.size(); ++i) {
        EXPECT_LT(list[i - 1]->depth(), list[i]->depth());
    }
    // Its own depth: nothing, silently.
    clipMethod(a, "swapDepths", {numv(5)});
    EXPECT_EQ(a->depth(), kOffset + 5);
    EXPECT_TRUE(takeLog().empty());

    struct Case {
        Character* clip;
        std::vector<ASValue> args;
        const char* logged;
    };
    // Each case must log its one line and move nothing, which the two depth checks after the loop
    // confirm. The string "5" is refused here, although the frame jumps accept numbers written as
    // text.
    const std::vector<Case> cases = {
        {a, {}, "1:swapDepths needs one arg\n"},
        {a, {numv(1), numv(2)}, "1:swapDepths needs one arg\n"},
        {a, {strv("5")}, "1:swapDepths has received invalid arg\n"},
        {a, {boolean(true)}, "1:swapDepths has received invalid arg\n"},
        {a, {ASValue::object(elsewhere)}, "1:MovieClips should have the same parent\n"},
        {a, {ASValue::object(ui.score)}, "1:It is impossible to swap NULL character\n"},
        // The text field at stored depth 4 is no clip.
        {a, {numv(4 - kOffset)}, "1:It is impossible to swap NULL character\n"},
        {ui.root, {numv(3)}, "1:can't do _root.swapDepths\n"},
    };
    for (const Case& c : cases) {
        clipMethod(c.clip, "swapDepths", c.args);
        EXPECT_EQ(takeLog(), Lines{c.logged});
    }
    EXPECT_EQ(a->depth(), kOffset + 5);
    EXPECT_EQ(b->depth(), kOffset + 2);
}

TEST_F(NativeTest, CreationCopiesAndRemoval) {
    // m02 is the clip's horizontal position, the value scripts read and write as "_x". The 7 tells
    // a copied position apart from the init object's 42.
    Matrix moved;
    moved.m02 = 7;
    ui.bar->setMatrix(moved);
    // duplicateMovieClip copies the clip into its parent; with exactly three
    // arguments the init object's members are copied onto the copy.
    RefPtr<ASObject> init(new ASObject(ui.context));
    init->setMember(-1, "_x", numv(42));
    ASValue copy = clipMethod(ui.bar, "duplicateMovieClip",
                              {strv("copy"), numv(1), ASValue::object(init.get())});
    ASSERT_TRUE(copy.isObject());
    // This reference keeps the copy alive after removeMovieClip has taken it off the HUD's list;
    // its depth is read again after that.
    RefPtr<sprite> made(static_cast<sprite*>(copy.getObject()));
    EXPECT_EQ(made->parent(), ui.hud);
    EXPECT_EQ(made->definition(), ui.bar->definition());
    EXPECT_EQ(made->depth(), kOffset + 1);
    // "_x" is the clip's position: the copy had the original's, then the
    // init object's.
    EXPECT_FLOAT_EQ(made->matrix().m02, 42);
    ASValue x;
    // A fourth argument switches the init object off, so this copy keeps the original's 7 instead
    // of taking 42.
    copy = clipMethod(ui.bar, "duplicateMovieClip",
                      {strv("copy2"), numv(2), ASValue::object(init.get()), numv(0)});
    ASSERT_TRUE(copy.isObject());
    EXPECT_FLOAT_EQ(static_cast<sprite*>(copy.getObject())->matrix().m02, 7);
    // Too few arguments give undefined, while a clip that cannot be copied gives null.
    EXPECT_TRUE(clipMethod(ui.bar, "duplicateMovieClip", {strv("x")}).isUndefined());
    EXPECT_EQ(takeLog(), Lines{"1:duplicateMovieClip needs 2 or 3 args\n"});
    // The root has no parent to copy into, and says so.
    EXPECT_TRUE(clipMethod(ui.root, "duplicateMovieClip", {strv("r"), numv(1)}).isNull());
    EXPECT_EQ(takeLog(), Lines{"1:can't clone _root\n"});

    // attachMovie: an exported definition; the fourth argument initialises.
    RefPtr<SpriteDefinition> exported(new SpriteDefinition());
    // attachMovie finds the definition by this export name; the second argument, "p", becomes the
    // name of the new clip.
    ui.root->definition()->addExport("panel", exported.get());
    ASValue attached = clipMethod(ui.hud, "attachMovie",
                                  {strv("panel"), strv("p"), numv(3), ASValue::object(init.get())});
    ASSERT_TRUE(attached.isObject());
    EXPECT_EQ(static_cast<sprite*>(attached.getObject())->definition(), exported.get());
    EXPECT_TRUE(attached.getObject()->getMember(-1, "_x", x));
    EXPECT_EQ(x.getNumber(), 42);
    // An unknown export name gives null without a message: the log taken below holds only the line
    // for the wrong argument count.
    EXPECT_TRUE(clipMethod(ui.hud, "attachMovie", {strv("none"), strv("q"), numv(4)}).isNull());
    EXPECT_TRUE(clipMethod(ui.hud, "attachMovie", {strv("panel"), strv("q")}).isUndefined());
    EXPECT_EQ(takeLog(), Lines{"1:attachMovie needs 3 or 4 args\n"});

    // createTextField: exactly six arguments; the result is null otherwise.
    ASValue field = clipMethod(ui.hud, "createTextField",
                               {strv("t"), numv(6), numv(1), numv(2), numv(30), numv(9)});
    ASSERT_TRUE(field.isObject());
    Character* text = static_cast<Character*>(field.getObject());
    EXPECT_TRUE(text->is(36));
    EXPECT_EQ(text->depth(), kOffset + 6);
    EXPECT_FLOAT_EQ(text->matrix().m02, 1);
    // The bounds include the position: x 1 plus width 30 is 31.
    EXPECT_FLOAT_EQ(text->getBounds().xMax, 31);
    EXPECT_TRUE(
        clipMethod(ui.hud, "createTextField", {strv("u"), numv(7), numv(1), numv(2), numv(3)})
            .isNull());
    EXPECT_EQ(takeLog(), Lines{"1:createTextField: the number of arguments must be 6\n"});

    // removeMovieClip takes the clip off its parent's list.
    clipMethod(made.get(), "removeMovieClip", {});
    EXPECT_EQ(ui.hud->findChildByName("copy"), nullptr);
    // Removal also resets the depth, which was kOffset + 1 until now.
    EXPECT_EQ(made->depth(), 0);
    // unloadMovie removes the call's this clip.
    method(kSpriteMethods, "unloadMovie", attached, {});
    EXPECT_EQ(ui.hud->findChildByName("p"), nullptr);
}

// The constructor gives the clip the root as its parent without putting it on the root's display
// list. The interval test further down depends on that state.
TEST_F(NativeTest, MovieClipConstructorMakesAParentedClipOnNoList) {
    const ASValue made = callGlobal("MovieClip", {numv(1)});
    ASSERT_TRUE(made.isObject());
    // The kind is asserted before the cast, since static_cast checks nothing at run time.
    ASSERT_TRUE(made.getObject()->is(2));
    sprite* clip = static_cast<sprite*>(made.getObject());
    EXPECT_EQ(clip->parent(), ui.root);
    EXPECT_EQ(clip->depth(), 0);
    EXPECT_EQ(clip->id(), 0);
    EXPECT_EQ(ui.root->findChildAtDepth(0), nullptr);
}

TEST_F(NativeTest, SetFpsChangesTheWholeMoviesRate) {
    // Zero, 500 and NaN are refused, so the rate stays at the 30 the fixture gave the Root.
    for (double rate : {0.0, 500.0, std::nan("")}) {
        clipMethod(ui.bar, "setFPS", {numv(rate)});
        EXPECT_FLOAT_EQ(root->frameRate(), 30);
    }
    clipMethod(ui.bar, "setFPS", {numv(24), numv(1)});  // only one argument counts
    EXPECT_FLOAT_EQ(root->frameRate(), 30);
    clipMethod(ui.bar, "setFPS", {numv(20)});
    // The interval between frames has to follow the rate: 1 / 20 is 0.05 seconds.
    EXPECT_FLOAT_EQ(root->frameInterval(), 1.0f / 20);
    // Set on the root's definition and read through bar. Loaded equals total, so a script waiting
    // for the two to match goes on at once.
    ui.root->definition()->bytesTotal = 1234;
    EXPECT_EQ(clipMethod(ui.bar, "getBytesTotal", {}).getNumber(), 1234);
    EXPECT_EQ(clipMethod(ui.bar, "getBytesLoaded", {}).getNumber(), 1234);
}

TEST_F(NativeTest, TraceWritesTheTextOfItsArgument) {
    callGlobal("trace", {numv(1.5)});
    callGlobal("trace", {ASValue::object(global.get())});
    // Trace output carries the level 0 in front, while the error lines checked in the other tests
    // carry 1.
    EXPECT_EQ(takeLog(), (Lines{"0:1.5\n", "0:[object Object]\n"}));
}

// A native callback that records its calls.
struct Recorder {
    static void record(FunctionCall& call) {
        // Tells a call made on an object from one made on a bare function.
        std::string line = call.thisObject ? "this" : "no this";
        for (int32_t i = 0; i < call.argumentCount; ++i) {
            line += std::string(" ") + call.arg(i).toString().c_str();
        }
        calls.push_back(line);
    }
    static std::vector<std::string> calls;
};
std::vector<std::string> Recorder::calls;

TEST_F(NativeTest, IntervalsFireFromTheFrameListUntilCleared) {
    Recorder::calls.clear();
    RefPtr<ASCppFunction> callback(new ASCppFunction(ui.context, Recorder::record));
    const ASValue function = ASValue::object(callback.get());
    // The delay is in milliseconds, and what follows it is handed to the callback at each firing.
    const ASValue timer = callGlobal("setInterval", {function, numv(500), strv("a"), numv(2)});
    ASSERT_TRUE(timer.isObject());
    ASSERT_TRUE(timer.getObject()->is(42));
    EXPECT_TRUE(root->hasFrameListener(timer.getObject()));
    // Due after 0.5 s; the excess is dropped at each firing.
    for (int i = 0; i < 6; ++i) {
        // Three steps add up to 0.6 s, past the 0.5 s delay, so the timer fires on the third step
        // and starts again from zero; the next three do the same. Six steps give two calls.
        root->advanceFrameListeners(0.2f);
    }
    EXPECT_EQ(Recorder::calls, (Lines{"no this a 2", "no this a 2"}));
    callGlobal("clearInterval", {timer});
    EXPECT_FALSE(root->hasFrameListener(timer.getObject()));
    // A whole second is twice the delay, so a timer still registered would have fired.
    root->advanceFrameListeners(1.0f);
    EXPECT_EQ(Recorder::calls.size(), 2u);

    // An object with the name of its method: called with the object as this.
    RefPtr<ASObject> object(new ASObject(ui.context));
    object->setMember(-1, "tick", function);
    Recorder::calls.clear();
    // With a delay of 0 the timer is due on every step, and it fires once per step.
    const ASValue second =
        callGlobal("setInterval", {ASValue::object(object.get()), strv("tick"), numv(0)});
    ASSERT_TRUE(second.isObject());
    root->advanceFrameListeners(0.01f);
    root->advanceFrameListeners(0.01f);
    EXPECT_EQ(Recorder::calls, (Lines{"this", "this"}));
    callGlobal("clearInterval", {second});

    // Nothing usable: a null object and no timer.
    for (const std::vector<ASValue>& args : std::vector<std::vector<ASValue>>{
             {function},
             {ASValue::object(object.get()), strv("missing"), numv(5)},
             {ASValue::object(object.get()), strv("tick")},
             {numv(3), numv(5)},
             {}}) {
        EXPECT_TRUE(callGlobal("setInterval", args).isNull());
    }
    // clearInterval ignores anything but one timer.
    callGlobal("clearInterval", {ASValue::object(object.get())});
    callGlobal("clearInterval", {});
    // Covers the whole test: neither the refused setInterval calls nor the ignored clearInterval
    // calls write a message.
    EXPECT_TRUE(takeLog().empty());
}

// What each firing found in its environment, and a mess it leaves behind.
struct EnvironmentProbe {
    struct Seen {
        ASEnvironment* environment;
        int32_t stackBeyondArguments;
        bool target;
        bool register0;
        int32_t depth;
    };
    static void fire(FunctionCall& call) {
        ASEnvironment& e = *call.environment;
        // The arguments are taken off the stack size, so 0 means that nothing but this call's own
        // arguments was there. The record must be made before the lines below change the state.
        seen.push_back({&e, e.stack.size() - call.argumentCount, e.getTarget() != nullptr,
                        !e.globalRegisters[0].isUndefined(), depth});
        e.stack.push_back(ASValue::number(1));
        e.stack.push_back(ASValue::number(2));
        e.setTarget(bar);
        e.globalRegisters[0].setNumber(7);
        // The second firing of the first pass runs a whole pass inside it.
        if (depth == 0 && seen.size() == 2) {
            // The raised depth marks the nested firings with 1 and also keeps them from starting a
            // further pass.
            ++depth;
            root->advanceFrameListeners(0.01f);
            --depth;
        }
    }
    static std::vector<Seen> seen;
    static int32_t depth;
    static Character* bar;
    static Root* root;
};
std::vector<EnvironmentProbe::Seen> EnvironmentProbe::seen;
int32_t EnvironmentProbe::depth = 0;
Character* EnvironmentProbe::bar = nullptr;
Root* EnvironmentProbe::root = nullptr;

TEST_F(NativeTest, EveryFiringOfAPassFindsItsEnvironmentFresh) {
    EnvironmentProbe::seen.clear();
    EnvironmentProbe::bar = ui.bar;
    EnvironmentProbe::root = root.get();
    RefPtr<ASCppFunction> callback(new ASCppFunction(ui.context, EnvironmentProbe::fire));
    const ASValue function = ASValue::object(callback.get());
    // One timer passes an extra argument and the other none, so the clean stack is checked with
    // different argument counts.
    const ASValue first = callGlobal("setInterval", {function, numv(0), strv("a")});
    const ASValue second = callGlobal("setInterval", {function, numv(0)});
    ASSERT_TRUE(first.isObject() && second.isObject());
    root->advanceFrameListeners(0.01f);
    root->advanceFrameListeners(0.01f);
    // The first pass's two with the nested pass's two inside the second,
    // then the next pass's two: none sees what an earlier firing left.
    ASSERT_EQ(EnvironmentProbe::seen.size(), 6u);
    for (const EnvironmentProbe::Seen& s : EnvironmentProbe::seen) {
        // The records run 0 and 1 for the first pass, 2 and 3 for the pass nested in firing 1,
        // then 4 and 5 for the second pass.
        EXPECT_EQ(s.stackBeyondArguments, 0);
        EXPECT_FALSE(s.target);
        EXPECT_FALSE(s.register0);
    }
    // A nested pass cannot take the environment its outer firing is using.
    EXPECT_EQ(EnvironmentProbe::seen[2].depth, 1);
    EXPECT_EQ(EnvironmentProbe::seen[3].depth, 1);
    // Only firing 1 is compared, because it is still running while 2 and 3 happen. Firing 0 is
    // over by then, so its environment may be used again.
    EXPECT_NE(EnvironmentProbe::seen[2].environment, EnvironmentProbe::seen[1].environment);
    EXPECT_NE(EnvironmentProbe::seen[3].environment, EnvironmentProbe::seen[1].environment);
    callGlobal("clearInterval", {first});
    callGlobal("clearInterval", {second});
}

TEST_F(NativeTest, IntervalOfAClipOffItsListIsCancelledWithoutFiring) {
    Recorder::calls.clear();
    RefPtr<ASCppFunction> callback(new ASCppFunction(ui.context, Recorder::record));
    // Made by the constructor, so it has a parent but is on no display list.
    const ASValue clip = callGlobal("MovieClip", {});
    clip.getObject()->setMember(-1, "tick", ASValue::object(callback.get()));
    const ASValue timer = callGlobal("setInterval", {clip, strv("tick"), numv(10)});
    ASSERT_TRUE(timer.isObject());
    // 20 ms is past the 10 ms delay: the timer is due, and it is the clip's state that must hold
    // it back.
    root->advanceFrameListeners(0.02f);
    EXPECT_TRUE(Recorder::calls.empty());
    EXPECT_FALSE(root->hasFrameListener(timer.getObject()));
    // A clip on a display list keeps its interval.
    ui.bar->setMember(-1, "tick", ASValue::object(callback.get()));
    // The returned timer is not kept, yet it must still fire below, so its place on the root's
    // frame list has to be enough to keep it going.
    callGlobal("setInterval", {ASValue::object(ui.bar), strv("tick"), numv(10)});
    root->advanceFrameListeners(0.02f);
    EXPECT_EQ(Recorder::calls, Lines{"this"});
}

// Own members' low three flag bits after ASSetPropFlags.
struct FlagsCase {
    const char* what;
    uint8_t version;
    std::vector<ASValue> extra;  // the arguments after the object and list
    bool withList;               // the list names "a" only
    uint8_t expectedA, expectedB;
};

TEST_F(NativeTest, SetPropFlags) {
    // Member a starts with 2 and b with 4. Setting 1 gives 3 and 5. With three arguments in
    // version 5 the low three bits are cleared first, leaving just 1 on both. Setting 4 and
    // clearing 2 turns a into 4. Set 0 with clear 0 acts as setting 1 on both members, whatever
    // the list says. With the list, a becomes 3 and b keeps its 4, although 4 is among the bits to
    // clear.
    const std::vector<FlagsCase> cases = {
        {"hide all", 8, {numv(1)}, false, 1 | 2, 1 | 4},
        {"three arguments, version 5: clear all first", 5, {numv(1)}, false, 1, 1},
        {"four arguments", 5, {numv(4), numv(2)}, false, 4, 4},
        {"set 0 and clear 0 set 1 and ignore the list", 8, {numv(0), numv(0)}, true, 1 | 2, 1 | 4},
        {"a list of names", 8, {numv(1), numv(4)}, true, 1 | 2, 4},
        {"set bits above 7 are dropped", 8, {numv(8 | 1)}, false, 1 | 2, 1 | 4},
    };
    for (const FlagsCase& c : cases) {
        SCOPED_TRACE(c.what);
        ui.root->definition()->setVersion(c.version);
        RefPtr<ASObject> object(new ASObject(ui.context));
        object->setMember(-1, "a", numv(1));
        object->setMember(-1, "b", numv(2));
        // 0x80 lies outside the three bits a script may change, and has to come through each case
        // untouched.
        object->findOwnMember("a")->setFlags(2 | 0x80);
        object->findOwnMember("b")->setFlags(4);
        RefPtr<ASObject> list(new ASObject(ui.context));
        // Upper case on purpose: the list's names match members without regard to case.
        list->setMember(-1, "0", strv("A"));
        list->setMember(-1, "1", numv(7));  // not a name
        std::vector<ASValue> args = {ASValue::object(object.get())};
        args.push_back(c.withList ? ASValue::object(list.get()) : strv("a,b"));
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        callGlobal("ASSetPropFlags", args);
        EXPECT_EQ(object->findOwnMember("a")->flags(), c.expectedA | 0x80);
        EXPECT_EQ(object->findOwnMember("b")->flags(), c.expectedB);
    }
    EXPECT_TRUE(takeLog().empty());
    // An object value holding a null pointer, which is not the same as the undefined value a
    // default ASValue holds.
    ASValue null;
    null.setObject(nullptr);
    for (const ASValue& bad : {null, numv(3), ASValue()}) {
        callGlobal("ASSetPropFlags", {bad, null, numv(1)});
        EXPECT_EQ(takeLog(), Lines{"1:error: assetpropflags for NULL object\n"});
    }
    // A read-only member keeps its value; the store still answers true.
    RefPtr<ASObject> object(new ASObject(ui.context));
    object->setMember(-1, "k", numv(1));
    // Passing null for the list applies the flags to the members in general, which is how "k"
    // becomes read-only.
    callGlobal("ASSetPropFlags", {ASValue::object(object.get()), null, numv(4)});
    EXPECT_TRUE(object->setMember(-1, "k", numv(2)));
    EXPECT_EQ(object->findOwnMember("k")->getNumber(), 1);
}

TEST_F(NativeTest, BooleanVersionAndController) {
    struct Case {
        std::vector<ASValue> args;
        bool expected;
    };
    // Exactly one argument is converted. Two give false even though "a" alone would be true, and
    // so does none.
    const std::vector<Case> cases = {
        {{strv("abc")}, true},
        {{strv("")}, false},
        {{numv(0)}, false},
        {{numv(-2)}, true},
        {{strv("a"), strv("b")}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        const ASValue v = callGlobal("Boolean", c.args);
        ASSERT_EQ(v.type(), ASValue::kBoolean);
        EXPECT_EQ(v.getBool(), c.expected);
    }
    // The primitive itself is passed as this; there is no wrapper object around it.
    EXPECT_STREQ(method(kBooleanMethods, "toString", boolean(true), {}).getString(), "true");
    EXPECT_STREQ(method(kBooleanMethods, "toString", boolean(false), {}).getString(), "false");
    EXPECT_TRUE(method(kBooleanMethods, "valueOf", boolean(true), {}).getBool());
    EXPECT_STREQ(callGlobal("getVersion", {}).getString(), "IPHONE");
    root->lastPointerSlot = 2;
    EXPECT_EQ(callGlobal("getActiveController", {}).getNumber(), 2);
    // With the root gone, nothing is answered.
    root.reset();
    EXPECT_TRUE(callGlobal("getActiveController", {}).isUndefined());
}

}  // namespace
}  // namespace swf
