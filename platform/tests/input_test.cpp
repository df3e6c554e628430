// What reaches the program from outside: touches, keyboard text, alert
// answers, network changes and motion samples, all injected.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/alert.h"
#include "platform/keyboard_request.h"
#include "platform/motion.h"
#include "platform/native_thread.h"
#include "platform/notification_center.h"
#include "platform/reachability.h"
#include "platform/text_field.h"
#include "platform/view.h"
#include "platform_fixture.h"

namespace {

using platform::Touch;
using platform::TouchPhase;

// Logs every touch it gets as "phase:id@x,y".
class TouchView : public platform::View {
public:
    using View::View;
    // Each override adds just its phase name, so the log shows which callback the view received as
    // well as the order of the calls.
    void TouchesBegan(const std::vector<Touch>& t) override { Log("began", t); }
    void TouchesMoved(const std::vector<Touch>& t) override { Log("moved", t); }
    void TouchesEnded(const std::vector<Touch>& t) override { Log("ended", t); }
    void TouchesCancelled(const std::vector<Touch>& t) override { Log("cancelled", t); }
    void LayoutSubviews() override { ++layouts; }

    // A call with several touches gives one entry per touch, in the order of the vector.
    // Coordinates are cut to whole numbers, so touch {1, 10, 20} in TouchesBegan is logged as
    // "began:1@10,20".
    void Log(const char* phase, const std::vector<Touch>& touches) {
        for (const Touch& touch : touches) {
            log.push_back(std::string(phase) + ":" + std::to_string(touch.id) + "@" +
                          std::to_string(static_cast<int>(touch.x)) + "," +
                          std::to_string(static_cast<int>(touch.y)));
        }
    }
    std::vector<std::string> log;
    // A running total. Tests compare it with an earlier reading or a lower bound, not with an
    // exact number from the start.
    int layouts = 0;
};

using Log = std::vector<std::string>;

class InputTest : public PlatformTest {};

TEST_F(InputTest, TouchesInjectedIntoAViewArriveWithTheirPhases) {
    TouchView view(platform::Rect{0, 0, 100, 100});
    view.SetMultipleTouchEnabled(true);
    view.InjectTouches(TouchPhase::kBegan, {{1, 10, 20}, {2, 30, 40}});
    view.InjectTouches(TouchPhase::kMoved, {{1, 11, 21}});
    view.InjectTouches(TouchPhase::kEnded, {{1, 12, 22}});
    view.InjectTouches(TouchPhase::kCancelled, {{2, 30, 40}});
    EXPECT_TRUE(view.log.empty());  // delivered on the main loop
    Drain();
    EXPECT_EQ(view.log, Log({"began:1@10,20", "began:2@30,40", "moved:1@11,21", "ended:1@12,22",
                             "cancelled:2@30,40"}));

    // The second half shows the two switches. Without multiple touch, the first touch of a batch
    // gets through and the second is left out: 3 arrives, 4 does not.
    view.log.clear();
    view.SetMultipleTouchEnabled(false);
    view.InjectTouches(TouchPhase::kBegan, {{3, 1, 1}, {4, 2, 2}});
    // Turning the loop here delivers touch 3 while interaction is still enabled. Without it,
    // disabling the view below could affect touch 3 as well as touch 5.
    Drain();
    view.SetUserInteractionEnabled(false);
    view.InjectTouches(TouchPhase::kBegan, {{5, 1, 1}});
    Drain();
    EXPECT_EQ(view.log, Log({"began:3@1,1"}));
}

TEST_F(InputTest, ATouchForAViewDestroyedMeanwhileIsDropped) {
    auto view = std::make_unique<TouchView>(platform::Rect{0, 0, 10, 10});
    view->InjectTouches(TouchPhase::kBegan, {{1, 1, 1}});
    // The view must die before the loop turns, while its touch is still queued. There is nothing
    // to compare afterwards: the test passes if the queued delivery leaves the freed view alone.
    view.reset();
    Drain();  // must not touch the dead view
}

TEST_F(InputTest, KeyWindowTouchesGoToTheViewUnderTheFingerAndStayWithIt) {
    platform::Window window(platform::Rect{0, 0, 320, 480});
    TouchView main(platform::Rect{0, 0, 320, 480});
    TouchView button(platform::Rect{100, 200, 50, 50});
    // With a negative width and height it contains no point, so it must not take the touches at
    // 5,5 from its parent.
    platform::View hidden(platform::Rect{0, 0, -10, -10});  // like the keyboard field
    window.AddSubview(&main);
    main.AddSubview(&button);
    main.AddSubview(&hidden);
    window.MakeKeyAndVisible();
    EXPECT_EQ(platform::Window::KeyWindow(), &window);
    EXPECT_EQ(button.GetWindow(), &window);

    // The button covers x 100 to 150 and y 200 to 250, so it is hit. Views get touches in their
    // own coordinates: 110-100 and 210-200 give 10,10.
    platform::Window::InjectTouchesToKeyWindow(TouchPhase::kBegan, {{7, 110, 210}});
    // The point now lies over main, but touch 7 began on the button and stays there. The result is
    // negative: 5-100 is -95 and 5-200 is -195.
    platform::Window::InjectTouchesToKeyWindow(TouchPhase::kMoved, {{7, 5, 5}});  // left it
    platform::Window::InjectTouchesToKeyWindow(TouchPhase::kEnded, {{7, 5, 5}});
    // A new id is hit-tested afresh, and this point is outside the button, so main gets it. Main
    // starts at 0,0, which leaves the coordinates as they were.
    platform::Window::InjectTouchesToKeyWindow(TouchPhase::kBegan, {{8, 5, 5}});
    // No view was chosen for id 9 at a began phase, so its end reaches neither log.
    platform::Window::InjectTouchesToKeyWindow(TouchPhase::kEnded, {{9, 5, 5}});  // never began
    Drain();
    EXPECT_EQ(button.log, Log({"began:7@10,10", "moved:7@-95,-195", "ended:7@-95,-195"}));
    EXPECT_EQ(main.log, Log({"began:8@5,5"}));
    EXPECT_GE(main.layouts, 1);  // showing the window laid it out
}

TEST_F(InputTest, LayoutRunsOnceOnALaterTurnAndDrawableFollowsTheSize) {
    TouchView view(platform::Rect{0, 0, 10, 10});
    // Lets any layout queued by creating the view happen first, so that the count read next is a
    // steady baseline.
    Drain();
    int before = view.layouts;
    view.SetContentScaleFactor(2.0f);
    platform::Drawable& drawable = view.GetDrawable();
    EXPECT_EQ(drawable.PixelWidth(), 20);
    // Two size changes before the loop turns share one layout, and the last size counts. At scale
    // 2 the 40 by 15 frame gives a drawable of 80 by 30 pixels.
    view.SetFrame(platform::Rect{0, 0, 30, 15});
    view.SetFrame(platform::Rect{0, 0, 40, 15});
    EXPECT_EQ(view.layouts, before);
    Drain();
    EXPECT_EQ(view.layouts, before + 1);
    EXPECT_EQ(drawable.PixelWidth(), 80);
    EXPECT_EQ(drawable.PixelHeight(), 30);
    view.SetFrame(platform::Rect{5, 5, 40, 15});  // moved, same size: no layout
    Drain();
    EXPECT_EQ(view.layouts, before + 1);
}

class ReturnCounter : public platform::TextFieldDelegate {
public:
    bool ShouldReturn(platform::TextField&) override {
        ++returns;
        return false;
    }
    int returns = 0;
};

TEST_F(InputTest, TypedTextWaitsForAFocusedFieldAndNotifiesPerCharacter) {
    platform::TextField field;
    ReturnCounter delegate;
    field.SetDelegate(&delegate);
    std::vector<std::u16string> changes;
    auto& center = platform::NotificationCenter::Default();
    // This observer names the field as sender, while the keyboard one below passes null and so is
    // not tied to a sender. Both callbacks hold references to locals, so they are removed before
    // the test returns.
    auto observer =
        center.AddObserver(platform::kTextFieldTextDidChange, &field,
                           [&](const platform::Notification&) { changes.push_back(field.Text()); });
    int hides = 0;
    auto hideObserver = center.AddObserver(platform::kKeyboardWillHide, nullptr,
                                           [&](const platform::Notification&) { ++hides; });

    // Everything typed here is queued in order, including the backspace and the return, and is
    // replayed once a field takes focus.
    platform::keyboard::TypeUtf8("h\xC3\xA9");  // "hé"
    platform::keyboard::PressBackspace();
    platform::keyboard::TypeText(u"y");
    platform::keyboard::PressReturn();
    Drain();
    EXPECT_TRUE(changes.empty());  // nobody has focus yet
    // One entry per call, not per character: "hé" counts once here, although it later causes two
    // change notifications.
    EXPECT_EQ(platform::keyboard::PendingKeys(), 4u);

    // The old text must be gone before the first key lands, otherwise the first change would read
    // "oldh". Neither setting the text nor clearing it adds an entry to the expected changes.
    field.SetText(u"old");
    field.SetClearsOnBeginEditing(true);
    ASSERT_TRUE(field.BecomeFirstResponder());
    EXPECT_EQ(platform::TextField::FirstResponder(), &field);
    Drain();
    // The steps are h, then é, then the backspace taking é away, then y. Return adds no change; it
    // goes to the delegate instead.
    EXPECT_EQ(changes, std::vector<std::u16string>({u"h", u"h\u00e9", u"h", u"hy"}));
    EXPECT_EQ(delegate.returns, 1);
    EXPECT_EQ(platform::keyboard::PendingKeys(), 0u);

    // The hide notification is sent during this call, as the count is checked without turning the
    // loop.
    field.ResignFirstResponder();
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(platform::TextField::FirstResponder(), nullptr);
    center.RemoveObserver(observer);
    center.RemoveObserver(hideObserver);
}

TEST_F(InputTest, MalformedUtf8BecomesReplacementCharacters) {
    platform::TextField field;
    field.BecomeFirstResponder();
    // 0xC3 announces a second byte that does not come, giving one U+FFFD. The next call does not
    // complete it, because each call is decoded by itself.
    platform::keyboard::TypeUtf8(std::string("a\xC3", 2));  // cut short
    // After 0xE0 the byte 0x80 is not allowed, so all three bytes are replaced one by one. With
    // the one from the line above that makes four U+FFFD.
    platform::keyboard::TypeUtf8("\xE0\x80\x80");           // overlong
    // A valid four-byte sequence for U+1F600, which takes two UTF-16 units in the field's text.
    platform::keyboard::TypeUtf8("\xF0\x9F\x98\x80");       // outside the BMP
    Drain();
    EXPECT_EQ(field.Text(), u"a\uFFFD\uFFFD\uFFFD\uFFFD\U0001F600");
    field.ResignFirstResponder();
}

TEST_F(InputTest, QueuedAlertAnswersAreUsedInOrder) {
    // With -1 there is no automatic answer, so an alert without a queued answer stays up until one
    // is queued.
    platform::SetSetting("alert.autoAnswer", "-1");
    platform::QueueAlertAnswer(2);
    // Index 0 is the cancel button and the others count from 1, so the queued 2 means "Never"
    // here.
    platform::AlertView first("Update", "A new version", "Later", {"Now", "Never"});
    platform::AlertView second("Quit?", "", "No", {"Yes"});
    int firstAnswer = -1;
    int secondAnswer = -1;
    first.Show([&](int index) { firstAnswer = index; });
    second.Show([&](int index) { secondAnswer = index; });
    // Both alerts are visible as soon as they are shown, but answers are handed out when the loop
    // turns.
    EXPECT_EQ(platform::VisibleAlertTitles(), std::vector<std::string>({"Update", "Quit?"}));
    Drain();
    EXPECT_EQ(firstAnswer, 2);
    EXPECT_FALSE(first.IsVisible());
    EXPECT_TRUE(second.IsVisible());  // waits: nothing queued, no automatic answer
    EXPECT_EQ(secondAnswer, -1);
    // This alert has indexes 0 and 1, so 9 matches no button and is reported as 0.
    platform::QueueAlertAnswer(9);  // a button it does not have presses cancel
    Drain();
    EXPECT_EQ(secondAnswer, 0);
    EXPECT_TRUE(platform::VisibleAlertTitles().empty());
}

TEST_F(InputTest, AlertWithoutScriptTakesTheAutomaticAnswer) {
    platform::AlertView alert("Notice", "", "OK", {});
    int answer = -1;
    alert.Show([&](int index) { answer = index; });
    // The setting is left at its default after the fixture's reset, and that default answers with
    // the cancel button, index 0.
    Drain();
    EXPECT_EQ(answer, 0);
}

// The blocking alert of the framework: the main thread turns the loop until
// a button is chosen, and the answer comes from another thread.
TEST_F(InputTest, ModalLoopSeesAnAnswerQueuedFromAnotherThread) {
    platform::SetSetting("alert.autoAnswer", "-1");
    platform::AlertView alert("Save?", "", "Cancel", {"Save"});
    std::atomic<int> answer{-1};
    alert.Show([&](int index) { answer = index; });
    platform::NativeThread user;
    // The short sleep gives the main thread time to be turning the loop already, so the answer
    // arrives in the middle of the wait and not before it.
    ASSERT_TRUE(user.Start([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        platform::QueueAlertAnswer(1);
    }));
    // Gives up after the five seconds PumpUntil allows, so a lost answer fails the test and does
    // not hang it.
    EXPECT_TRUE(PumpUntil([&] { return answer.load() != -1; }));
    EXPECT_EQ(answer.load(), 1);
    user.Join();
}

TEST_F(InputTest, ReachabilityWatchersHearChangesOfTheirOwnFlags) {
    platform::SetSetting("network.type", "wifi");
    platform::SetSetting("network.ssid", "home");
    // The network state is rebuilt from the settings, so they have to be written before this call.
    platform::ResetNetwork();
    EXPECT_EQ(platform::CurrentWifiSsid(), "home");
    // A local copy: the edits to it below take effect when it is handed to SetNetwork.
    platform::NetworkState state = platform::CurrentNetwork();

    auto internet = platform::Reachability::WithAddress(0);
    auto wifi = platform::Reachability::WithAddress(0xA9FE0000u);
    ASSERT_NE(internet, nullptr);
    ASSERT_TRUE(wifi->IsLinkLocal());
    EXPECT_EQ(platform::Reachability::WithHostName(""), nullptr);
    uint32_t flags = 0;
    ASSERT_TRUE(wifi->GetFlags(flags));
    EXPECT_EQ(flags, platform::kReachabilityReachable | platform::kReachabilityIsDirect);

    std::vector<uint32_t> wifiCalls;
    std::vector<uint32_t> internetCalls;
    EXPECT_FALSE(wifi->ScheduleWithRunLoop(platform::RunLoop::Main()));  // no callback yet
    wifi->SetCallback([&](platform::Reachability&, uint32_t f) { wifiCalls.push_back(f); });
    internet->SetCallback([&](platform::Reachability&, uint32_t f) { internetCalls.push_back(f); });
    ASSERT_TRUE(wifi->ScheduleWithRunLoop(platform::RunLoop::Main()));
    ASSERT_TRUE(internet->ScheduleWithRunLoop(platform::RunLoop::Main()));

    // Another Wi-Fi network: only the local link changed.
    state.ssid = "office";
    // The link's flags have the same value before and after, yet its watcher is called because the
    // network name changed. The internet watcher hears nothing.
    platform::SetNetwork(state);
    Drain();
    const uint32_t direct = platform::kReachabilityReachable | platform::kReachabilityIsDirect;
    EXPECT_EQ(wifiCalls, std::vector<uint32_t>({direct}));
    EXPECT_TRUE(internetCalls.empty());

    // Wi-Fi goes, the phone moves to the cellular network.
    state.wifi = false;
    state.ssid.clear();
    state.flags = platform::kReachabilityReachable | platform::kReachabilityIsWWAN;
    // The change is made on another thread, but the callbacks run when the main loop is drained.
    // That is why the two vectors need no lock.
    std::thread changer([&] { platform::SetNetwork(state); });
    changer.join();
    Drain();
    EXPECT_EQ(wifiCalls, std::vector<uint32_t>({direct, 0u}));
    EXPECT_EQ(internetCalls, std::vector<uint32_t>({state.flags}));
    EXPECT_EQ(platform::CurrentWifiSsid(), "");

    // The same state again changes nothing; an unscheduled watcher hears nothing.
    platform::SetNetwork(state);
    // Clearing the flags next would be a real change for this watcher, so the count staying at 1
    // shows that unscheduling took effect.
    internet->Unschedule();
    state.flags = 0;
    platform::SetNetwork(state);
    Drain();
    EXPECT_EQ(internetCalls.size(), 1u);

    state.flagsReadable = false;
    platform::SetNetwork(state);
    EXPECT_FALSE(internet->GetFlags(flags));
    wifi.reset();  // a queued callback for a destroyed watcher is dropped
    Drain();
    // The fixture's TearDown resets the settings but does not call this.
    platform::ResetNetwork();
}

TEST_F(InputTest, AccelerometerSamplesReachTheDelegateOnTheMainThread) {
    platform::Accelerometer& accelerometer = platform::Accelerometer::Shared();
    std::vector<double> xs;
    bool onMain = false;
    accelerometer.SetDelegate([&](const platform::Acceleration& a) {
        xs.push_back(a.x);
        onMain = platform::IsMainThread();
    });
    accelerometer.SetUpdateInterval(0.1);
    std::thread sensor([] { platform::Accelerometer::Inject(0.5, -1.0, 0.25); });
    sensor.join();
    Drain();
    EXPECT_EQ(xs, std::vector<double>({0.5}));
    EXPECT_TRUE(onMain);
    // The accelerometer is shared and outlives the test, while the delegate refers to locals. It
    // must be detached before they go; the second sample then adds nothing.
    accelerometer.ClearDelegate();
    platform::Accelerometer::Inject(1.0, 0, 0);
    Drain();
    EXPECT_EQ(xs.size(), 1u);
}

TEST_F(InputTest, GyroscopeAttitudeIsReadWhileUpdatesRun) {
    platform::MotionManager motion;
    platform::Attitude attitude;
    motion.StartDeviceMotionUpdates();
    ASSERT_TRUE(motion.IsDeviceMotionActive());
    // The attitude can be read at once, without turning the loop, but only between start and stop.
    platform::MotionManager::InjectAttitude({0.1, 0.2, 0.3});
    ASSERT_TRUE(motion.CurrentAttitude(attitude));
    EXPECT_DOUBLE_EQ(attitude.pitch, 0.2);
    motion.StopDeviceMotionUpdates();
    EXPECT_FALSE(motion.CurrentAttitude(attitude));

    // Starting without a gyroscope does not fail loudly: the manager simply stays inactive, so
    // callers have to ask IsDeviceMotionActive.
    platform::SetSetting("motion.gyroAvailable", "false");
    EXPECT_FALSE(platform::MotionManager::IsGyroAvailable());
    motion.StartDeviceMotionUpdates();
    EXPECT_FALSE(motion.IsDeviceMotionActive());
}

}  // namespace

namespace {

TEST(KeyboardRequest, OneRecordPerNumberSharedByEveryCaller) {
    platform::KeyboardRequest* first = platform::getKeyboardRequest(nullptr, 0);
    ASSERT_NE(first, nullptr);
    int marker = 0;
    // The number alone selects the record; a different first argument still gives the same one.
    // Numbers outside 0 to kKeyboardRequestCount-1 give null.
    EXPECT_EQ(platform::getKeyboardRequest(&marker, 0), first);
    EXPECT_NE(platform::getKeyboardRequest(nullptr, 1), first);
    EXPECT_EQ(platform::getKeyboardRequest(nullptr, -1), nullptr);
    EXPECT_EQ(platform::getKeyboardRequest(nullptr, platform::kKeyboardRequestCount), nullptr);
    // A writer opens the keyboard; the watcher sees the counter move.
    const int32_t seen = first->changeCounter;
    first->active = 1;
    first->defaultText = L"name";
    // The counter is compared with its earlier value, since the record is shared and may have been
    // changed before this test.
    ++first->changeCounter;
    EXPECT_EQ(platform::getKeyboardRequest(nullptr, 0)->changeCounter, seen + 1);
    EXPECT_EQ(platform::getKeyboardRequest(nullptr, 0)->defaultText, L"name");
    // Puts the shared record back for later users. The counter keeps its new value.
    first->active = 0;
    first->defaultText.clear();
}

}  // namespace
