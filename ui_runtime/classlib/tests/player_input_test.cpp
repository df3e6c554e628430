// The pointer state machine as golden traces of (type, target, slot): the
// game's flags 34, plain Flash input (0x10) and press without hit (0x01),
// deferred clicks, the touch slots and the key and mouse mapping.
#include "ui/classlib/player_input.h"

#include <gtest/gtest.h>

#include "kqf/input/keyboard.h"
#include "kqf/platform.h"
#include "player_fixture.h"
#include "ui/display/event_dispatcher.h"
#include "ui/script/character_handle.h"
#include "ui/script_objects/as_object.h"

namespace swf::test {
namespace {

using kqf::IET_TOUCHPAD_BEGAN;
using kqf::IET_TOUCHPAD_ENDED;
using kqf::IET_TOUCHPAD_MOVED;

using PlayerInput = PlayerFixture;

// One scripted gesture per row, in the game's flags unless the row says
// otherwise; the trace of the touch events and the one of the advances
// after them.
TEST_F(PlayerInput, GesturesGiveTheirEventTraces) {
    struct Step {
        uint16_t type;
        int16_t x, y;
    };
    struct Case {
        const char* name;
        int32_t flags;
        std::vector<Step> steps;
        const char* trace;
        const char* afterAdvances;
    };
    const Case cases[] = {
        // The "released" animation holds the click back until it stops.
        {"release with a released label",
         34,
         {{IET_TOUCHPAD_BEGAN, 20, 20}, {IET_TOUCHPAD_ENDED, 20, 20}},
         "0 btnA 0; 12 btnA 0; 8 btnA 0; 10 btnA 0; 3 btnA 0; 5 btnA 0; 7 btnA 0",
         "13 btnA 0"},
        {"no labels: release, clicked, click at once",
         34,
         {{IET_TOUCHPAD_BEGAN, 120, 20}, {IET_TOUCHPAD_ENDED, 120, 20}},
         "0 btnB 0; 12 btnB 0; 8 btnB 0; 10 btnB 0; 3 btnB 0; 5 btnB 0; 13 btnB 0; 7 btnB 0",
         ""},
        {"dragged off onto nothing: release outside, focus lost",
         34,
         {{IET_TOUCHPAD_BEGAN, 20, 20},
          {IET_TOUCHPAD_MOVED, 150, 150},
          {IET_TOUCHPAD_ENDED, 150, 150}},
         "0 btnA 0; 12 btnA 0; 8 btnA 0; 10 btnA 0; 3 btnA 0; 11 btnA 0; 4 btnA 0; 6 btnA 0; "
         "1 btnA 0",
         ""},
        {"the same with press without hit: a release inside",
         35,
         {{IET_TOUCHPAD_BEGAN, 20, 20},
          {IET_TOUCHPAD_MOVED, 150, 150},
          {IET_TOUCHPAD_ENDED, 150, 150}},
         "0 btnA 0; 12 btnA 0; 8 btnA 0; 10 btnA 0; 3 btnA 0; 11 btnA 0; 4 btnA 0; 5 btnA 0; "
         "7 btnA 0",
         "13 btnA 0"},
        {"dragged onto another button: the focus moves, no click",
         34,
         {{IET_TOUCHPAD_BEGAN, 20, 20},
          {IET_TOUCHPAD_MOVED, 220, 20},
          {IET_TOUCHPAD_ENDED, 220, 20}},
         "0 btnA 0; 12 btnA 0; 8 btnA 0; 10 btnA 0; 3 btnA 0; 1 btnA 0; 0 btnC 0; 12 btnC 0; "
         "9 btnA 0; 8 btnC 0; 10 btnC 0; 4 btnC 0; 5 btnC 0",
         "13 btnC 0"},
        {"plain Flash input: no focus events, the click at once",
         0x10,
         {{IET_TOUCHPAD_BEGAN, 20, 20}, {IET_TOUCHPAD_ENDED, 20, 20}},
         "12 btnA 0; 8 btnA 0; 10 btnA 0; 3 btnA 0; 5 btnA 0; 13 btnA 0; 7 btnA 0",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player = new Player();
        start(c.flags);
        for (const Step& step : c.steps) {
            touch(step.type, 7, step.x, step.y);
        }
        EXPECT_EQ(listener.take(), c.trace);
        for (int i = 0; i < 4; ++i) {
            player->advance(100, false);
        }
        EXPECT_EQ(listener.take(), c.afterAdvances);
    }
}

TEST_F(PlayerInput, TheClickWaitsForTheReleaseAnimationAndANewPressDropsIt) {
    start(34);
    tap(1, 20, 20);
    listener.take();
    // Frames 3 and 4 of the animation play; frame 5 stops it.
    player->advance(100, false);
    EXPECT_EQ(listener.take(), "");
    player->advance(100, false);
    EXPECT_EQ(listener.take(), "13 btnA 0");
    player->advance(100, false);
    EXPECT_EQ(listener.take(), "");

    // A press elsewhere before the animation ends loses the click.
    tap(1, 20, 20);
    touch(IET_TOUCHPAD_BEGAN, 2, 120, 20);
    listener.take();
    for (int i = 0; i < 4; ++i) {
        player->advance(100, false);
    }
    EXPECT_EQ(listener.take(), "");
}

TEST_F(PlayerInput, PendingClicksFollowSlotOrderAndWaitWhilePlainInputIsOn) {
    start(34);
    // Slot 0 on btnC, slot 1 on btnA: both wait for their animations.
    touch(IET_TOUCHPAD_BEGAN, 10, 220, 20);
    touch(IET_TOUCHPAD_BEGAN, 11, 20, 20);
    touch(IET_TOUCHPAD_ENDED, 11, 20, 20);
    touch(IET_TOUCHPAD_ENDED, 10, 220, 20);
    listener.take();
    player->setFlashInputBehavior(true);
    EXPECT_EQ(player->flags(), 0x10);
    for (int i = 0; i < 4; ++i) {
        player->advance(100, false);
    }
    EXPECT_EQ(listener.take(), "");
    player->setFlashInputBehavior(false);
    EXPECT_EQ(player->flags(), 34);
    player->advance(100, false);
    EXPECT_EQ(listener.take(), "13 btnC 0; 13 btnA 1");
}

TEST_F(PlayerInput, PlainFlashBehaviourKeepsTheFirstSavedFlags) {
    start(34);
    player->setFlashInputBehavior(true);
    player->setFlashInputBehavior(true);
    player->setFlashInputBehavior(false);
    EXPECT_EQ(player->flags(), 34);
    // Flags of 0 are saved as 0, which restores nothing.
    player->setFlags(0);
    player->setFlashInputBehavior(true);
    player->setFlags(0);
    player->setFlashInputBehavior(true);
    player->setFlashInputBehavior(false);
    EXPECT_EQ(player->flags(), 0x10);
}

// Movies switch their player to plain Flash input through the native; a
// call with another number of arguments changes nothing.
TEST_F(PlayerInput, TheNativeSwitchesPlainFlashInput) {
    host.addFile("native.swf", compileMovie(R"(<movie rate="10" width="64" height="64">
  <frame/>
  <frame><action>Push true 1 2 "forceFlashInputBehavior"
CallFunction
Pop
End</action></frame>
  <frame><action>Push true 1 "forceFlashInputBehavior"
CallFunction
Pop
End</action></frame>
  <frame><action>Push false 1 "forceFlashInputBehavior"
CallFunction
Pop
Stop
End</action></frame>
</movie>)"));
    ASSERT_NE(player->load("native.swf"), nullptr);
    player->setFlags(34);
    // The first advance runs frame 1's actions, each later one the next
    // frame's.
    std::vector<int32_t> flags;
    for (int i = 0; i < 4; ++i) {
        player->advance(100, false);
        flags.push_back(player->flags());
    }
    EXPECT_EQ(flags, (std::vector<int32_t>{34, 34, 0x10, 34}));
}

TEST_F(PlayerInput, PlainFlashInputPlaysNoLabel) {
    start(0x10);
    CharacterHandle root(player->getRootClip());
    CharacterHandle button = player->findCharacterHandle("btnA", root);
    touch(IET_TOUCHPAD_BEGAN, 1, 20, 20);
    touch(IET_TOUCHPAD_ENDED, 1, 20, 20);
    EXPECT_EQ(button.getCurrentFrame(), 0);
    player->setFlags(34);
    touch(IET_TOUCHPAD_BEGAN, 1, 20, 20);
    EXPECT_EQ(button.getCurrentFrame(), 1);  // "pressed"
}

TEST_F(PlayerInput, TheReleaseHandlerOfTheClipRuns) {
    start(34);
    tap(1, 20, 20);
    tap(1, 120, 20);
    EXPECT_EQ(host.lines, (std::vector<std::string>{"0:released A\n", "0:released B\n"}));
}

TEST_F(PlayerInput, FourTouchesAtOnceAndOnlyPadZero) {
    start(34);
    for (int16_t i = 0; i < 4; ++i) {
        touch(IET_TOUCHPAD_BEGAN, 100 + i, 300, static_cast<int16_t>(150 + i));
        EXPECT_TRUE(lastHandled);
        EXPECT_EQ(player->pointerRecord(i).touchId, 100 + i);
    }
    touch(IET_TOUCHPAD_BEGAN, 104, 300, 190);
    EXPECT_FALSE(lastHandled);
    // Another pad, or a touch that never began, changes nothing.
    touch(IET_TOUCHPAD_BEGAN, 105, 300, 190, 1);
    EXPECT_FALSE(lastHandled);
    touch(IET_TOUCHPAD_MOVED, 999, 300, 190);
    EXPECT_FALSE(lastHandled);
    // An ended touch frees its record for the next.
    touch(IET_TOUCHPAD_ENDED, 102, 300, 152);
    EXPECT_EQ(player->pointerRecord(2).touchId, -1);
    // The id that marks a free record is no touch's.
    touch(IET_TOUCHPAD_MOVED, -1, 300, 190);
    EXPECT_FALSE(lastHandled);
    EXPECT_FALSE(player->pointerRecord(2).down);
    touch(IET_TOUCHPAD_BEGAN, 104, 300, 190);
    EXPECT_TRUE(lastHandled);
    EXPECT_EQ(player->pointerRecord(2).touchId, 104);
}

TEST_F(PlayerInput, AListenerRefusingFocusInLeavesTheSlotWithoutFocus) {
    start(34);
    listener.refuseFocusIn = true;
    touch(IET_TOUCHPAD_BEGAN, 1, 20, 20);
    EXPECT_EQ(player->pointerSlot(0).focus.get(), nullptr);
    // The next update starts a fresh focus change: roll out of the hovered
    // button and over it again.
    listener.take();
    listener.refuseFocusIn = false;
    touch(IET_TOUCHPAD_MOVED, 1, 22, 20);
    EXPECT_EQ(listener.take(), "0 btnA 0; 12 btnA 0; 9 btnA 0; 8 btnA 0; 4 btnA 0");
}

TEST_F(PlayerInput, MouseIsIgnoredWhenTheFirstDeviceIsATouchScreen) {
    start(0x10);
    kqf::EventManager events;
    kqf::Platform platform(&events);
    kqf::MouseEvent move{};
    move.type = kqf::IET_MOUSE_MOVED;
    move.position = kqf::PackPosition(20, 20);
    kqf::MouseEvent down = move;
    down.type = kqf::IET_MOUSE_BTN_DOWN;
    EXPECT_FALSE(player->onInputEvent(move));
    EXPECT_FALSE(player->onInputEvent(down));
    EXPECT_EQ(listener.take(), "");

    platform.SetFirstDeviceType(kqf::input_types::Mouse);
    EXPECT_TRUE(player->onInputEvent(move));
    EXPECT_TRUE(player->onInputEvent(down));
    // Only button 0 presses.
    kqf::MouseEvent up = move;
    up.type = kqf::IET_MOUSE_BTN_UP;
    up.button = 1;
    EXPECT_TRUE(player->onInputEvent(up));
    EXPECT_TRUE(player->pointerRecord(0).down);
    EXPECT_EQ(listener.take(), "12 btnA 0; 8 btnA 0; 3 btnA 0");
}

std::string gKeys;

void recordKey(FunctionCall& call) {
    const auto* key = static_cast<const KeyboardEvent*>(call.arg(0).getObject());
    gKeys += key->type.c_str() + (" " + std::to_string(key->keyCode)) + " " +
             std::to_string(key->charCode) + (key->shiftKey ? " shift" : "") + "; ";
}

// Keys go to the character that has pointer 0's focus as KeyboardEvents,
// shifted letters as capitals; nothing is sent while input is off or
// without a focus.
TEST_F(PlayerInput, KeysReachTheFocusedCharacter) {
    start(34);
    auto key = [&](uint16_t type, int32_t character, int32_t keyCode, int32_t modifiers) {
        kqf::KeyEvent event{};
        event.type = type;
        event.character = character;
        event.keyCode = keyCode;
        event.modifiers = modifiers;
        return player->onInputEvent(event);
    };
    sprite* root = player->getRootClip();
    RefPtr<ASObject> function(new ASCppFunction(root->context(), recordKey));
    for (const char* type : {"keyDown", "keyUp"}) {
        root->addListener(SwfString(type), ASValue::object(function.get()), false, 0, false);
    }
    gKeys.clear();
    EXPECT_TRUE(key(kqf::IET_KEY_PRESSED, 97, 10, kqf::Keyboard::kModShift));  // no focus
    player->setFocus(player->findCharacter("btnA", nullptr), 0, true);
    key(kqf::IET_KEY_PRESSED, 97, 10, kqf::Keyboard::kModShift);
    key(kqf::IET_KEY_RELEASED, 97, 36, kqf::Keyboard::kModShift);
    // A button is no text field: the key reaches no field.
    EXPECT_FALSE(player->onInputEvent(kqf::IET_KEY_PRESSED, 10, 98, 0));
    player->inputEnabled = false;
    EXPECT_FALSE(key(kqf::IET_KEY_PRESSED, 98, 11, 0));
    EXPECT_EQ(gKeys, "keyDown 10 65 shift; keyUp 36 97 shift; keyDown 10 98; ");
    player->inputEnabled = true;
    player->releaseTouch(0);
}

std::vector<std::string> gAs3Trace;

// "type@currentTarget:eventPhase", as a script reads them.
void recordAs3Event(FunctionCall& call) {
    ASObject* event = call.arg(0).getObject();
    ASValue type, phase, current;
    event->getMember(-1, SwfString("type"), type);
    event->getMember(-1, SwfString("eventPhase"), phase);
    event->getMember(-1, SwfString("currentTarget"), current);
    const ASObject* at = current.getObject();
    gAs3Trace.push_back(
        std::string(type.getString()) + "@" +
        (at != nullptr && at->is(1) ? static_cast<const Character*>(at)->name().c_str() : "?") +
        ":" + phase.toString().c_str());
}

// An ActionScript 3 movie hears MouseEvents through capture, target and
// bubble, and keys as KeyboardEvents at the focus.
TEST_F(PlayerInput, As3MoviesHearTheEventFlow) {
    std::string as3 = kButtonsMovie;
    const std::string header = R"(<movie rate="10" width="320" height="200">)";
    as3.replace(as3.find(header), header.size(), header + R"(<file_attributes flags="8"/>)");
    host.addFile("buttons3.swf", compileMovie(as3));
    ASSERT_NE(player->load("buttons3.swf"), nullptr);
    player->setViewport(0, 0, 320, 200, 0);
    player->setFlags(34);
    player->advance(0, false);
    sprite* root = player->getRootClip();
    ASSERT_TRUE(root->context()->isAs3);
    root->setName("root");
    Character* a = player->findCharacter("btnA", nullptr);
    ASSERT_NE(a, nullptr);
    // An AS3 clip's first frame is built when its class constructs it; the
    // test builds btnA's face itself.
    static_cast<sprite*>(a)->executeFrameTags(0, 0);
    RefPtr<ASObject> function(new ASCppFunction(root->context(), recordAs3Event));
    const ASValue f = ASValue::object(function.get());
    root->addListener(SwfString("mouseDown"), f, true, 0, false);
    root->addListener(SwfString("click"), f, false, 0, false);
    root->addListener(SwfString("keyDown"), f, false, 0, false);
    a->addListener(SwfString("mouseUp"), f, false, 0, false);
    a->addListener(SwfString("click"), f, false, 0, false);
    gAs3Trace.clear();
    tap(1, 20, 20);
    kqf::KeyEvent key{};
    key.type = kqf::IET_KEY_PRESSED;
    key.character = 97;
    key.keyCode = 10;
    key.modifiers = kqf::Keyboard::kModShift;
    player->onInputEvent(key);
    EXPECT_EQ(gAs3Trace,
              (std::vector<std::string>{"mouseDown@root:1", "mouseUp@btnA:2", "click@btnA:2",
                                        "click@root:3", "keyDown@root:3"}));
}

TEST(PlayerKeys, ShiftMakesCapitalsOfLetterKeysOnly) {
    const struct {
        int32_t character, keyCode, modifiers, expected;
    } cases[] = {
        {97, 10, kqf::Keyboard::kModShift, 65},
        {97, 35, kqf::Keyboard::kModShift, 65},
        {97, 36, kqf::Keyboard::kModShift, 97},
        {97, 9, kqf::Keyboard::kModShift, 97},
        {97, 10, 0, 97},
        {97, 10, kqf::Keyboard::kModControl | kqf::Keyboard::kModAlt, 97},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keyCharCode(c.character, c.keyCode, c.modifiers), c.expected)
            << c.keyCode << " " << c.modifiers;
    }
}

}  // namespace
}  // namespace swf::test
