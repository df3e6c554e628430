/*
 * Drives the keyboard, mice and touch controller through their events and checks the state they
 * keep. Events reach a device either at once, through SendEvent or the device's own OnEvent, or by
 * being posted to a queue that is emptied at dispatch. A frame is the platform's update followed
 * by that dispatch, and the update also closes the previous frame: press counts and wheel movement
 * are cleared, while held buttons stay. A recording receiver shows which events get past the
 * devices. Sensor tests add the run loop, a second thread and the screen's orientation to the same
 * path.
 */
#include "kqf/input/inputDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kqf/event.h"
#include "kqf/input/input_manager.h"
#include "kqf/platform.h"
#include "platform/motion.h"
#include "platform/run_loop.h"
#include "platform/settings.h"

namespace kqf {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Records every event it sees, never consumes.
class Probe : public EventReceiver {
public:
    // Keeps a reference, so the event manager must outlive the probe.
    explicit Probe(EventManager& events) : events_(events) {}
    bool OnEvent(CoreEvent& event) override {
        EventRecord r{};
        // Events differ in size, so the byte count is looked up by type; copying a plain CoreEvent
        // would lose the fields of the derived event. The record starts zeroed, which leaves the
        // bytes after a short event at 0.
        std::memcpy(r.bytes, &event, events_.GetTypeSize(event.type));
        seen.push_back(r);
        return false;
    }
    std::vector<EventRecord> seen;

private:
    EventManager& events_;
};

class InputTest : public ::testing::Test {
protected:
    // The probe is registered once all members exist and removed in the destructor body, before
    // any member is destroyed.
    InputTest() : platform(&events), probe(events) { events.AddEventReceiver(&probe, 0); }
    ~InputTest() override { events.RemoveEventReceiver(&probe); }

    // One frame as the framework step runs it: input step, then delivery.
    void Frame() {
        // Updating comes first, so that events posted during the update, such as gyroscope
        // samples, are delivered in the same frame.
        platform.Update();
        events.DispatchEvents();
    }
    // Sends a key event at once, without the queue. The device may fill in fields on the way, so
    // the event is copied to out after sending, which is how the tests read the modifiers.
    bool SendKey(uint16_t type, int32_t keyCode, KeyEvent* out = nullptr) {
        KeyEvent e{};
        e.type = type;
        e.device = platform.GetKeyboard();
        e.keyCode = keyCode;
        const bool consumed = events.SendEvent(e);
        if (out) {
            *out = e;
        }
        return consumed;
    }
    // Calls the controller directly and not through the event manager. The result is therefore the
    // touch surface's own answer, and the probe sees nothing.
    bool SendTouch(uint16_t type, int64_t id, uint32_t position, int32_t surface = 0) {
        TouchEvent e{};
        e.type = type;
        e.device = platform.GetTouchController();
        e.index = surface;
        e.touchId = id;
        e.position = position;
        return platform.GetTouchController()->OnEvent(e);
    }

    // Declared first because the platform and the probe are both built on it; members are
    // destroyed in reverse order, so it also goes last.
    EventManager events;
    Platform platform;
    Probe probe;
};

TEST(InputDeviceType, RecordsFormTheHierarchy) {
    EXPECT_EQ(input_types::Keyboard.tag, 0x72747469u);
    EXPECT_STREQ(input_types::IPhoneController.name, "IPhoneController");
    EXPECT_TRUE(input_types::WiiNunchuk.IsA(input_types::WiiExtension));
    // The test holds for distant ancestors as well as for the direct parent, but only upwards: a
    // Gamepad is not an IPhoneController. The root record ends the chain with a null parent.
    EXPECT_TRUE(input_types::WiiNunchuk.IsA(input_types::Gamepad));
    EXPECT_TRUE(input_types::IPhoneController.IsA(input_types::InputDevice));
    EXPECT_FALSE(input_types::Mouse.IsA(input_types::Gamepad));
    EXPECT_FALSE(input_types::Gamepad.IsA(input_types::IPhoneController));
    EXPECT_EQ(input_types::InputDevice.parent, nullptr);
}

TEST_F(InputTest, PlatformOwnsKeyboardFiveMiceAndTouchController) {
    // Building the fixture's objects is enough to make them the ones that the global accessors
    // return.
    EXPECT_EQ(GetPlatform(), &platform);
    EXPECT_EQ(GetEventManager(), &events);
    EXPECT_EQ(InputManager::GetInstance(), platform.GetInputManager());
    EXPECT_TRUE(platform.GetKeyboard()->IsA(input_types::Keyboard));
    EXPECT_EQ(platform.GetKeyboard()->GetButtonCount(), 103u);
    for (int32_t i = 0; i < 5; ++i) {
        ASSERT_NE(platform.GetMouse(i), nullptr);
        EXPECT_EQ(platform.GetMouseIndex(platform.GetMouse(i)), i);
        EXPECT_EQ(platform.GetMouse(i)->GetButtonCount(), 9u);
    }
    EXPECT_EQ(platform.GetMouse(5), nullptr);
    EXPECT_EQ(platform.GetMouse(-1), nullptr);
    // A device that is no mouse also gives 0, the index of the first mouse, so 0 alone does not
    // show that a device is a mouse.
    EXPECT_EQ(platform.GetMouseIndex(platform.GetKeyboard()), 0);
    IPhoneController* pad = platform.GetTouchController();
    EXPECT_TRUE(pad->IsA(input_types::Gamepad));
    // The limits that later tests step over: four buttons and four cursors make index 4 invalid,
    // and without sticks even index 0 is.
    EXPECT_EQ(pad->GetButtonCount(), 4u);
    EXPECT_EQ(pad->GetCursorCount(), 4u);
    EXPECT_EQ(pad->GetStickCount(), 0u);
    EXPECT_EQ(pad->GetTouchSurfaceCount(), 1u);
    EXPECT_FALSE(platform.GetInputManager()->IsAccelerometerEnabled());
}

// A button's state is one word: 0x8000 is set while it is down, 0x4000 if it was down at the last
// frame end, and the low bits count the presses since then.
TEST_F(InputTest, PressesWithinOneFrameAreCountedAndFrameEndKeepsHeldKeys) {
    // Key 10 pressed and released twice in one frame, key 11 held across it.
    SendKey(IET_KEY_PRESSED, 11);
    Frame();
    // The frame end has cleared the press count and set the was-down bit; the key is still held,
    // so 0x8000 + 0x4000 remain.
    EXPECT_EQ(platform.GetKeyboard()->GetButton(11), 0xc000u);

    for (int i = 0; i < 2; ++i) {
        SendKey(IET_KEY_PRESSED, 10);
        SendKey(IET_KEY_RELEASED, 10);
    }
    SendKey(IET_KEY_RELEASED, 11);
    const Keyboard* kb = platform.GetKeyboard();
    EXPECT_EQ(kb->GetButton(10), 2u);       // two presses, not down, not down at the last frame end
    EXPECT_EQ(kb->GetButton(11), 0x4000u);  // released now, was held at the frame end

    // Pressing again in the same frame keeps the was-down bit.
    SendKey(IET_KEY_PRESSED, 11);
    // Down, was down and one press in this frame: 0x8000 + 0x4000 + 1.
    EXPECT_EQ(kb->GetButton(11), 0xc001u);
    Frame();
    EXPECT_EQ(kb->GetButton(10), 0u);
    EXPECT_EQ(kb->GetButton(11), 0xc000u);
}

TEST_F(InputTest, KeyboardMapsCodesToCharacters) {
    struct Case {
        int32_t code;
        char16_t character;
    };
    const Case cases[] = {{0, u'0'},  {9, u'9'},  {10, u'a'}, {35, u'z'}, {36, 0},    {56, u'0'},
                          {65, u'9'}, {66, u'+'}, {67, u'-'}, {68, u'/'}, {69, u'*'}, {70, 0},
                          {71, u'.'}, {72, 0},    {73, u' '}, {74, u'+'}, {77, u'/'}, {78, u'#'},
                          {79, u'='}, {80, 0},    {102, 0},   {103, 0},   {-1, 0}};
    const Keyboard* kb = platform.GetKeyboard();
    // Codes 0 to 9 are digits and 10 to 35 the letters, so z is 10 + 25. The digits come again at
    // 56 to 65. Zero means that a key has no character, which is also the answer for codes outside
    // the table, such as 103 and -1.
    for (const Case& c : cases) {
        EXPECT_EQ(kb->GetCharacter(c.code), c.character) << c.code;
    }
    EXPECT_EQ(kb->GetKeyCode(u'a'), 10);
    // Two codes give "5", namely 5 and 61, and the search returns the lower one.
    EXPECT_EQ(kb->GetKeyCode(u'5'), 5);  // the main row comes before the keypad
    EXPECT_EQ(kb->GetKeyCode(u'!'), -1);
    // Many keys map to 0, so looking up 0 must not return the first of them.
    EXPECT_EQ(kb->GetKeyCode(0), -1);
}

TEST_F(InputTest, KeyCodesOutsideTheTableChangeNoButton) {
    // The shell sends -1 for characters the keyboard table lacks.
    const Keyboard* kb = platform.GetKeyboard();
    // One step outside at each end, 103 being the first code after the last key, and one far
    // outside at each end.
    for (int32_t code : {-1, -100, 103, 1 << 30}) {
        SendKey(IET_KEY_PRESSED, code);
        KeyEvent e{};
        // The release is not consumed, and the modifiers in the event stay 0.
        EXPECT_FALSE(SendKey(IET_KEY_RELEASED, code, &e));
        EXPECT_EQ(e.modifiers, 0);
    }
    for (uint32_t i = 0; i < kb->GetButtonCount(); ++i) {
        EXPECT_EQ(kb->GetButton(i), 0u) << i;
    }
    // A write before the key array would land in the device's own fields.
    EXPECT_EQ(kb->GetManager(), platform.GetInputManager());
}

TEST_F(InputTest, KeyEventsCarryTheHeldModifiers) {
    struct Case {
        int32_t key;
        int32_t modifiers;
    };
    // Two keys for each modifier set the same bit: 93 and 94 give 1, 95 and 96 give 2, 99 and 100
    // give 4. Key 97 lies between them and sets none.
    const Case cases[] = {{93, 1}, {94, 1}, {95, 2}, {96, 2}, {99, 4}, {100, 4}, {97, 0}};
    for (const Case& c : cases) {
        SendKey(IET_KEY_PRESSED, c.key);
        KeyEvent e{};
        SendKey(IET_KEY_PRESSED, 10, &e);
        EXPECT_EQ(e.modifiers, c.modifiers) << c.key;
        SendKey(IET_KEY_RELEASED, c.key);
        // The modifier was released before this key, so the event carries 0: it reports what is
        // held now, not what was held when the key went down.
        SendKey(IET_KEY_RELEASED, 10, &e);
        EXPECT_EQ(e.modifiers, 0) << c.key;
    }
    SendKey(IET_KEY_PRESSED, 93);
    SendKey(IET_KEY_PRESSED, 96);
    SendKey(IET_KEY_PRESSED, 99);
    KeyEvent e{};
    SendKey(IET_KEY_PRESSED, 20, &e);
    // The bits add up: 1 + 2 + 4.
    EXPECT_EQ(e.modifiers, 7);
}

TEST_F(InputTest, MouseTracksButtonsCursorAndWheel) {
    Mouse* mouse = platform.GetMouse(2);
    // Returns the event as it is after sending, so that the position filled in by the mouse can be
    // checked.
    auto send = [&](uint16_t type, int32_t button, uint32_t position, float value) {
        MouseEvent e{};
        e.type = type;
        e.device = mouse;
        e.button = button;
        e.position = position;
        e.value = value;
        events.SendEvent(e);
        return e;
    };
    send(IET_MOUSE_MOVED, 0, PackPosition(30, 40), 0);
    EXPECT_EQ(mouse->GetCursor(0).flags, kCursorPresent);
    MouseEvent down = send(IET_MOUSE_BTN_DOWN, 1, 0, 0);
    EXPECT_EQ(down.position, PackPosition(30, 40));  // filled with the cursor's position
    EXPECT_TRUE(mouse->IsButtonDown(1));
    MouseEvent wheel = send(IET_MOUSE_WHEEL, 0, 0, 1.5f);
    send(IET_MOUSE_WHEEL, 0, 0, -0.25f);
    EXPECT_EQ(wheel.position, PackPosition(30, 40));
    // Wheel events within a frame add up: 1.5 - 0.25. The frame end below sets the sum back to 0,
    // while the held button and the cursor remain.
    EXPECT_FLOAT_EQ(mouse->GetWheel(), 1.25f);
    send(IET_MOUSE_BTN_DOWN, 9, 0, 0);  // no such button: ignored

    Frame();
    EXPECT_FLOAT_EQ(mouse->GetWheel(), 0.0f);
    EXPECT_EQ(mouse->GetButton(1), 0xc000u);
    EXPECT_EQ(mouse->GetCursor(0).flags, kCursorPresent | kCursorWasPresent);
    // A negative coordinate has to survive packing into half of a 32-bit word, so it must be read
    // back as signed.
    send(IET_MOUSE_MOVED, 0, PackPosition(-5, 7), 0);
    const Cursor& c = mouse->GetCursor(0);
    EXPECT_EQ(c.prevX, 30);
    EXPECT_EQ(c.prevY, 40);
    EXPECT_EQ(c.x, -5);
    EXPECT_EQ(c.y, 7);
    send(IET_MOUSE_BTN_UP, 1, 0, 0);
    // Released in this frame after being held at the last frame end, so only the was-down bit is
    // left.
    EXPECT_EQ(mouse->GetButton(1), 0x4000u);
    // The other mice saw nothing.
    EXPECT_EQ(platform.GetMouse(0)->GetCursor(0).flags, 0);
}

TEST_F(InputTest, TouchControllerButtonsCursorsAndSensors) {
    IPhoneController* pad = platform.GetTouchController();
    GamepadEvent g{};
    g.type = IET_GAMEPAD_BUTTON_PRESSED;
    g.device = pad;
    g.index = 3;
    events.SendEvent(g);
    EXPECT_TRUE(pad->IsButtonDown(3));

    g.type = IET_GAMEPAD_CURSOR_IN;
    g.index = 1;
    g.position = PackPosition(100, 200);
    events.SendEvent(g);
    EXPECT_EQ(pad->GetCursor(1).flags, kCursorPresent);
    EXPECT_EQ(pad->GetCursor(1).x, 100);
    g.type = IET_GAMEPAD_CURSOR_OUT;
    g.position = 0;
    events.SendEvent(g);
    // The position was sent as 0 and the device wrote the cursor's last one into the caller's
    // event, as the mouse does for its buttons.
    EXPECT_EQ(g.position, PackPosition(100, 200));
    // The cursor came and went within one frame, so the was-present flag is not set either.
    EXPECT_EQ(pad->GetCursor(1).flags, 0);

    GamepadSensorEvent s{};
    s.type = IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED;
    s.device = pad;
    s.x = 0.5f;
    s.y = -1.0f;
    s.z = 2.0f;
    events.SendEvent(s);
    EXPECT_FLOAT_EQ(pad->GetAccelerometer().y, -1.0f);
    s.type = IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED;
    s.x = 3.0f;
    events.SendEvent(s);
    EXPECT_FLOAT_EQ(pad->GetGyroscope().x, 3.0f);
    Frame();
    // Gamepad buttons use the same state word as the keys: down and was down, with the count
    // cleared.
    EXPECT_EQ(pad->GetButton(3), 0xc000u);
}

TEST_F(InputTest, ElevenTouchesDoNotFitTen) {
    // A reference to the live surface, so each check below sees the state after the latest touch.
    const TouchSurface& surface = platform.GetTouchController()->GetTouchSurface(0);
    for (int64_t id = 1; id <= 10; ++id) {
        EXPECT_TRUE(SendTouch(IET_TOUCHPAD_BEGAN, id, PackPosition(int16_t(id), 0)));
    }
    // The eleventh touch is refused and does not replace an older one; the loop below confirms
    // that the first ten kept their start positions.
    EXPECT_FALSE(SendTouch(IET_TOUCHPAD_BEGAN, 11, 0));
    EXPECT_EQ(surface.activeCount, 10);
    EXPECT_EQ(surface.Find(11), nullptr);
    for (int64_t id = 1; id <= 10; ++id) {
        ASSERT_NE(surface.Find(id), nullptr) << id;
        EXPECT_EQ(surface.Find(id)->start, PackPosition(int16_t(id), 0));
    }
    // Ending a touch frees its place, so id 11, refused before, now fits and the count is back at
    // ten.
    EXPECT_TRUE(SendTouch(IET_TOUCHPAD_ENDED, 1, 0));
    EXPECT_EQ(surface.Find(1), nullptr);
    EXPECT_TRUE(SendTouch(IET_TOUCHPAD_BEGAN, 11, PackPosition(11, 11)));
    EXPECT_EQ(surface.activeCount, 10);
    for (int64_t id = 2; id <= 11; ++id) {
        EXPECT_NE(surface.Find(id), nullptr) << id;
    }
}

TEST_F(InputTest, TouchesOfUnknownIdsAreRefusedAndChangeNothing) {
    const TouchSurface& surface = platform.GetTouchController()->GetTouchSurface(0);
    EXPECT_TRUE(SendTouch(IET_TOUCHPAD_BEGAN, 7, PackPosition(1, 2)));
    EXPECT_FALSE(SendTouch(IET_TOUCHPAD_MOVED, 8, 0));
    EXPECT_FALSE(SendTouch(IET_TOUCHPAD_ENDED, 8, 0));
    EXPECT_EQ(surface.activeCount, 1);
    // The refused move left no trace in the history of the touch that is down. The count of 0 also
    // shows that the start position is not part of the history.
    EXPECT_EQ(surface.Find(7)->historyCount, 0);
    EXPECT_TRUE(SendTouch(IET_TOUCHPAD_ENDED, 7, PackPosition(3, 4)));
    EXPECT_FALSE(SendTouch(IET_TOUCHPAD_ENDED, 7, 0));  // ended twice
    EXPECT_EQ(surface.activeCount, 0);
    // Refused touches are not consumed by preprocessing: the event stops there.
    TouchEvent e{};
    e.type = IET_TOUCHPAD_MOVED;
    e.device = platform.GetTouchController();
    e.touchId = 99;
    const size_t before = probe.seen.size();
    // This one goes through the event manager, unlike SendTouch. The probe's count must not grow:
    // a touch that the surface refuses does not reach the receivers.
    EXPECT_FALSE(events.SendEvent(e));
    EXPECT_EQ(probe.seen.size(), before);
}

TEST_F(InputTest, TouchHistoryKeepsTheLastSixtyPositions) {
    EXPECT_TRUE(SendTouch(IET_TOUCHPAD_BEGAN, 42, PackPosition(0, 0)));
    // Ten moves more than the history holds, so the oldest ten have to give way.
    for (int16_t i = 1; i <= 70; ++i) {
        EXPECT_TRUE(SendTouch(IET_TOUCHPAD_MOVED, 42, PackPosition(i, int16_t(-i))));
    }
    const Touch* t = platform.GetTouchController()->GetTouchSurface(0).Find(42);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->historyCount, 60);
    for (int32_t i = 0; i < 60; ++i) {
        // Index 0 is the oldest kept move. Moves 1 to 10 are gone, so it holds x = 11, and index
        // 59 holds 70.
        EXPECT_EQ(PositionX(t->HistoryAt(i)), 11 + i) << i;
    }
    EXPECT_EQ(t->Current(), PackPosition(70, -70));
    // The start is stored apart from the history and is not pushed out by later moves.
    EXPECT_EQ(t->start, PackPosition(0, 0));
}

TEST_F(InputTest, ElementIndexOutsideAnArrayAssertsOnceAndIsNotPerformed) {
    IPhoneController* pad = platform.GetTouchController();
    GamepadSensorEvent s{};
    s.type = IET_GAMEPAD_SENSOR_STICK_CHANGED;  // the controller has no sticks
    s.device = pad;
    s.index = 0;
    s.x = 1.0f;
    GamepadEvent g{};
    g.type = IET_GAMEPAD_CURSOR_IN;
    g.device = pad;
    // One past the last of the four cursors.
    g.index = 4;
    g.position = PackPosition(9, 9);

    ::testing::internal::CaptureStdout();
    // Six accesses outside an array are made, three for each of the two places, yet two lines in
    // total are expected.
    for (int i = 0; i < 3; ++i) {
        events.SendEvent(s);
        events.SendEvent(g);
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string line = "): operator[] - idx >= mNum\n";
    size_t count = 0;
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) {
        ++count;
    }
    // One line for the stick array and one for the cursor array, the first
    // time in the process only (nothing else here reaches outside an array).
    static bool firstRun = true;
    // The messages appear once per process, so a repeated run of this test in the same process
    // expects none. The static flag keeps such runs passing.
    EXPECT_EQ(count, firstRun ? 2u : 0u) << out;
    if (firstRun) {
        EXPECT_EQ(out.find("../../include/kqf/input/inputDevice("), 0u) << out;
    }
    firstRun = false;
    // The refused event must not have landed in another cursor either.
    for (uint32_t i = 0; i < pad->GetCursorCount(); ++i) {
        EXPECT_EQ(pad->GetCursor(i).flags, 0) << i;
    }
    // The touch surface index is checked too; a bad one refuses the touch.
    TouchEvent t{};
    t.type = IET_TOUCHPAD_BEGAN;
    t.device = pad;
    t.index = 1;
    ::testing::internal::CaptureStdout();
    // Output is captured around this call and thrown away, to keep the index message out of the
    // test log.
    EXPECT_FALSE(pad->OnEvent(t));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(pad->GetTouchSurface(0).activeCount, 0);
}

// A screen that converts by doubling and records whether it was asked to rotate.
class FakeScreen : public InputScreen {
public:
    int32_t GetOrientation() override { return orientation; }
    // Doubling makes a converted position easy to tell from a raw one, and the recorded flag shows
    // which calls asked for rotation.
    uint32_t ConvertTouchToScreen(float x, float y, bool rotate) override {
        rotated.push_back(rotate);
        return PackPosition(int16_t(x * 2), int16_t(y * 2));
    }
    int32_t orientation = 1;
    std::vector<bool> rotated;
};

TEST_F(InputTest, PostedTouchesAreQueuedAndApplyAtDispatch) {
    FakeScreen screen;
    // The screen is a local object while the platform belongs to the fixture, so the pointer is
    // set back to null before the test ends.
    platform.SetScreen(&screen);
    IPhoneController* pad = platform.GetTouchController();
    // Without the convert flag the screen is not asked, and the coordinates lose their fractions:
    // 12.7 and 34.2 become 12 and 34.
    pad->PostTouch(0, IET_TOUCHPAD_BEGAN, 5, 0, 12.7f, 34.2f);
    pad->PostTouch(0, IET_TOUCHPAD_MOVED, 5, kConvertToScreen, 10.0f, 20.0f);
    pad->PostTouch(0, IET_TOUCHPAD_MOVED, 5, kConvertToScreen | kConvertNoRotate, 1.0f, 2.0f);
    pad->PostTouch(1, IET_TOUCHPAD_BEGAN, 6, 0, 0, 0);  // no such surface: ignored
    pad->PostTouch(-1, IET_TOUCHPAD_BEGAN, 6, 0, 0, 0);
    // Five were posted and three are queued; a surface index out of range is dropped when posting,
    // not at dispatch.
    EXPECT_EQ(events.GetQueuedCount(), 3u);
    EXPECT_EQ(pad->GetTouchSurface(0).activeCount, 0);  // nothing applies before dispatch
    // Conversion happens while posting, so the screen has been asked twice before a frame has run.
    // The second call carried the no-rotate flag.
    EXPECT_EQ(screen.rotated, (std::vector<bool>{true, false}));

    Frame();
    const Touch* t = pad->GetTouchSurface(0).Find(5);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->start, PackPosition(12, 34));
    ASSERT_EQ(t->historyCount, 2);
    EXPECT_EQ(t->HistoryAt(0), PackPosition(20, 40));
    EXPECT_EQ(t->HistoryAt(1), PackPosition(2, 4));
    ASSERT_EQ(probe.seen.size(), 3u);
    // The cast relies on the first recorded event being the began touch, whose whole size the
    // probe copied.
    const auto& seen = reinterpret_cast<const TouchEvent&>(probe.seen[0].event());
    EXPECT_EQ(seen.flags, kEventPosted);
    EXPECT_EQ(seen.device, pad);
    EXPECT_EQ(seen.touchId, 5);
    EXPECT_GE(seen.timestamp, 0);
    platform.SetScreen(nullptr);
}

TEST_F(InputTest, PostedCursorEventsUseTheGamepadLayout) {
    // Fractions are cut towards zero, so -3.9 becomes -3. Converting 1e20 straight to an integer
    // is undefined in C++, which is why the value must be limited first; the -1 is what sixteen
    // set bits read as.
    PostInputEvent(platform.GetTouchController(), 2, IET_GAMEPAD_CURSOR_IN, 0, 0, -3.9f, 1e20f);
    Frame();
    const Cursor& c = platform.GetTouchController()->GetCursor(2);
    EXPECT_EQ(c.flags, kCursorPresent);
    EXPECT_EQ(c.x, -3);
    EXPECT_EQ(c.y, -1);  // an unreasonable coordinate is clamped before packing
}

TEST_F(InputTest, AccelerometerSamplesArriveOnlyWhileEnabled) {
    InputManager* input = platform.GetInputManager();
    platform::Accelerometer& accelerometer = platform::Accelerometer::Shared();
    EXPECT_FALSE(accelerometer.HasDelegate());
    // Calls the delegate directly while the sensor is off: the delegate itself must drop the
    // sample.
    input->GetDelegate()->Accelerate(1, 2, 3);
    EXPECT_EQ(events.GetQueuedCount(), 0u);

    input->EnableAccelerometer(true, 0.05);
    EXPECT_TRUE(accelerometer.HasDelegate());
    EXPECT_DOUBLE_EQ(accelerometer.UpdateInterval(), 0.05);
    // A measured sample reaches the delegate on the main run loop.
    platform::Accelerometer::Inject(1, 2, 3);
    // Handles what is waiting, without blocking, until the run loop has no source left. Without
    // this the injected sample would not reach the delegate.
    while (platform::RunLoop::Main().RunOnce(0) == platform::RunLoop::Result::kHandledSource) {
    }
    Frame();
    const SensorSample& a = platform.GetTouchController()->GetAccelerometer();
    EXPECT_FLOAT_EQ(a.x, 1);
    EXPECT_FLOAT_EQ(a.y, 2);
    EXPECT_FLOAT_EQ(a.z, 3);
    ASSERT_EQ(probe.seen.size(), 1u);
    EXPECT_EQ(probe.seen[0].event().type, IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED);

    input->EnableAccelerometer(false, 0);
    EXPECT_FALSE(accelerometer.HasDelegate());
    platform::Accelerometer::Inject(4, 5, 6);
    while (platform::RunLoop::Main().RunOnce(0) == platform::RunLoop::Result::kHandledSource) {
    }
    // Switching off has to stop both ways in: samples from the platform and a direct call that
    // comes late.
    input->GetDelegate()->Accelerate(4, 5, 6);
    EXPECT_EQ(events.GetQueuedCount(), 0u);
}

TEST_F(InputTest, AccelerometerSamplesFromAnotherThreadApplyOnTheFrameThread) {
    InputManager* input = platform.GetInputManager();
    input->EnableAccelerometer(true, 0.01);
    constexpr int kSamples = 500;
    // Atomic because the sensor thread writes it while the frame loop reads it.
    std::atomic<bool> done{false};
    std::thread sensor([&] {
        for (int i = 1; i <= kSamples; ++i) {
            // Only posts to the queue from this thread; the controller's state is changed on the
            // frame thread at dispatch. The queue therefore has to accept events while another
            // thread is emptying it.
            input->GetDelegate()->Accelerate(float(i), 0, 0);
        }
        done = true;
    });
    // Frames run while samples arrive; a bounded number of them is plenty.
    for (int frame = 0; frame < 100000 && !done; ++frame) {
        Frame();
    }
    // The join comes before the last frame, so that every sample is in the queue by then and the
    // frame delivers the remainder.
    sensor.join();
    Frame();
    // An exact count catches lost as well as doubled samples, and the value below shows that the
    // last one posted was the last applied.
    EXPECT_EQ(probe.seen.size(), size_t(kSamples));
    EXPECT_FLOAT_EQ(platform.GetTouchController()->GetAccelerometer().x, float(kSamples));
    input->EnableAccelerometer(false, 0);
}

platform::Attitude MakeAttitude(double yaw, double pitch, double roll) {
    platform::Attitude a;
    a.yaw = yaw;
    a.pitch = pitch;
    a.roll = roll;
    return a;
}

TEST_F(InputTest, GyroscopeNeedsADeviceWithAGyro) {
    InputManager* input = platform.GetInputManager();
    platform::MotionManager::InjectAttitude(MakeAttitude(0.25, 0.5, 1.0));
    platform::SetSetting("motion.gyroAvailable", "false");
    // With no gyroscope, enabling reports failure and leaves it off, although an attitude is there
    // to be read.
    EXPECT_FALSE(input->EnableGyroscope(true, 0.02));
    EXPECT_FALSE(input->IsGyroscopeEnabled());
    Frame();
    EXPECT_TRUE(probe.seen.empty());

    // Removes the override, so the device counts as having a gyroscope again, here and in later
    // tests.
    platform::ClearSetting("motion.gyroAvailable");
    EXPECT_TRUE(input->EnableGyroscope(true, 0.02));
    EXPECT_TRUE(input->IsGyroscopeEnabled());
    Frame();
    // One event per frame while it is on, without any new attitude being injected.
    EXPECT_EQ(probe.seen.size(), 1u);

    input->EnableGyroscope(false, 0);
    EXPECT_FALSE(input->IsGyroscopeEnabled());
    Frame();
    EXPECT_EQ(probe.seen.size(), 1u);  // no gyroscope events while it is off
}

TEST_F(InputTest, GyroscopeEventsFollowTheScreenOrientation) {
    FakeScreen screen;
    platform.SetScreen(&screen);
    InputManager* input = platform.GetInputManager();
    platform::MotionManager::InjectAttitude(MakeAttitude(0.25, 0.5, 1.0));
    ASSERT_TRUE(input->EnableGyroscope(true, 0.02));

    Frame();  // the input step posts the attitude, the dispatch applies it
    SensorSample g = platform.GetTouchController()->GetGyroscope();
    EXPECT_FLOAT_EQ(g.x, 0.25f);
    EXPECT_FLOAT_EQ(g.y, 0.5f);
    // The roll is shifted by a quarter turn: 1.0 - 1.5708 = -0.5708.
    EXPECT_FLOAT_EQ(g.z, float(1.0 - kPi / 2));

    screen.orientation = 4;  // landscape right: pitch negated
    // No re-enabling is needed after the change, so the orientation has to be read again for each
    // sample.
    Frame();
    g = platform.GetTouchController()->GetGyroscope();
    EXPECT_FLOAT_EQ(g.y, -0.5f);
    // In this orientation a negative z moves up by half a turn: -0.5708 + 3.1416 = 2.5708.
    EXPECT_FLOAT_EQ(g.z, float(1.0 - kPi / 2 + kPi));
    input->EnableGyroscope(false, 0);
    platform.SetScreen(nullptr);
}

TEST(InputManager, GyroscopeSampleFromAttitude) {
    struct Case {
        double roll;
        int32_t orientation;
        double pitchOut;
        double zOut;
    };
    // Traced for roll 3.0 in orientation 4: 3.0 - 1.5708 = 1.4292 is not negative, so pi is taken
    // off and -1.7124 remains. For roll -3.0 in orientation 1 the shift gives -4.5708, which is
    // below -pi, so a full turn is added: 1.7124. Pitch changes sign in orientation 4 alone.
    const Case cases[] = {
        {1.0, 1, 0.3, 1.0 - kPi / 2},
        {3.0, 4, -0.3, 3.0 - kPi / 2 - kPi},       // z >= 0 moves down by pi
        {-1.0, 4, -0.3, -1.0 - kPi / 2 + kPi},     // z < 0 moves up by pi
        {-3.0, 1, 0.3, -3.0 - kPi / 2 + 2 * kPi},  // below -pi wraps
        {-3.0, 8, 0.3, -3.0 - kPi / 2 + 2 * kPi},
        {-1.0, 2, 0.3, -1.0 - kPi / 2},
    };
    for (const Case& c : cases) {
        const SensorSample s =
            InputManager::GyroscopeSample(MakeAttitude(0.7, 0.3, c.roll), c.orientation);
        EXPECT_FLOAT_EQ(s.x, 0.7f);
        EXPECT_FLOAT_EQ(s.y, float(c.pitchOut)) << c.roll << " " << c.orientation;
        EXPECT_NEAR(s.z, c.zOut, 1e-5) << c.roll << " " << c.orientation;
    }
}

TEST(InputManager, RelativeAttitudeRemovesTheReference) {
    // Compares with a tolerance, since taking one rotation out of another leaves small rounding
    // errors.
    auto expectNear = [](const platform::Attitude& a, const platform::Attitude& b) {
        EXPECT_NEAR(a.yaw, b.yaw, 1e-9);
        EXPECT_NEAR(a.pitch, b.pitch, 1e-9);
        EXPECT_NEAR(a.roll, b.roll, 1e-9);
    };
    const platform::Attitude a = MakeAttitude(0.4, 0.2, -0.3);
    // Holds for an attitude with all three angles set, where an error in the order of the
    // rotations would leave a remainder.
    expectNear(InputManager::RelativeAttitude(a, a), MakeAttitude(0, 0, 0));
    // Turning about the vertical only: the yaw difference remains.
    expectNear(InputManager::RelativeAttitude(MakeAttitude(1.0, 0, 0), MakeAttitude(0.25, 0, 0)),
               MakeAttitude(0.75, 0, 0));
    // Against no rotation at all, an attitude is itself.
    expectNear(InputManager::RelativeAttitude(a, MakeAttitude(0, 0, 0)), a);
}

TEST_F(InputTest, ReferenceAttitudeAppliesToGyroscopeEvents) {
    InputManager* input = platform.GetInputManager();
    platform::MotionManager::InjectAttitude(MakeAttitude(1.0, 0, kPi / 2));
    ASSERT_TRUE(input->EnableGyroscope(true, 0.02));
    const platform::Attitude reference = MakeAttitude(1.0, 0, kPi / 2);
    // The reference equals the injected attitude, so the relative one is zero in all three angles.
    input->SetReferenceAttitude(&reference);
    Frame();
    SensorSample g = platform.GetTouchController()->GetGyroscope();
    EXPECT_NEAR(g.x, 0, 1e-6);
    // The quarter-turn shift is applied after the reference is taken out: a relative roll of 0
    // gives -pi/2. Without the reference, the roll of pi/2 would give 0 here.
    EXPECT_NEAR(g.z, -kPi / 2, 1e-6);
    // Null removes the reference, and the next frame reports the full yaw of 1.0 again.
    input->SetReferenceAttitude(nullptr);
    Frame();
    g = platform.GetTouchController()->GetGyroscope();
    EXPECT_FLOAT_EQ(g.x, 1.0f);
    input->EnableGyroscope(false, 0);
}

}  // namespace
}  // namespace kqf
