// The button: presses and clicks from the mouse and the activation keys for
// plain and push buttons, focus loss, disabled buttons, the image rules, the
// looks it asks the skin for, sprites and its attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kqf/event.h"
#include "vertix/gui/gui_button.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/texture.h"

namespace vertix {
namespace {

using ButtonRect = core::rect<int32_t>;

// A parent that writes down every GUI event and input that reaches it.
class ButtonParent : public CGUIElement {
public:
    // The log is borrowed, not owned. The environment serves as this element's parent as well.
    ButtonParent(CGUIEnvironment* env, std::vector<std::string>* log)
        : CGUIElement(EGUIET_ELEMENT, env, env, 50, {0, 0, 200, 100}), log_(log) {}
    // Returning false leaves every event unhandled. A false result from the button, together with
    // an "input" line in the log, therefore shows that the button passed the event on. A GUI event
    // without a caller is logged with -9.
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event)) {
            const GUIEvent& e = static_cast<const GUIEvent&>(event);
            log_->push_back("gui " + std::to_string(e.kind) + " from " +
                            std::to_string(e.caller != nullptr ? e.caller->getId() : -9));
        } else {
            log_->push_back("input " + std::to_string(event.type));
        }
        return false;
    }

private:
    std::vector<std::string>* log_;
};

// The panes the button asks for, in order.
class PaneSkin : public CGUISkin {
public:
    explicit PaneSkin(video::IVideoDriver* driver) : CGUISkin(0, driver) {}
    // The two pane overrides record the call and draw nothing.
    void drawButtonPane(CGUIElement*, const ButtonRect& r, const ButtonRect*) override {
        panes.push_back("up " + text(r));
    }
    void drawPressedButtonPane(CGUIElement*, const ButtonRect& r, const ButtonRect*) override {
        panes.push_back("down " + text(r));
    }
    // Gives left, top, right and bottom, as in "10,10,60,30".
    static std::string text(const ButtonRect& r) {
        return std::to_string(r.upperLeftCorner.x) + "," + std::to_string(r.upperLeftCorner.y) +
               "," + std::to_string(r.lowerRightCorner.x) + "," +
               std::to_string(r.lowerRightCorner.y);
    }
    std::vector<std::string> panes;
};

// Events are handed straight to the button's OnEvent instead of being routed by the environment,
// so a test can give the button positions that lie outside it.
class GUIButtonTest : public testing::Test {
protected:
    void SetUp() override {
        env_->setEventManager(&events_);
        // The clock reads time_ through the pointer, so a test sets the current time by assigning
        // to it.
        env_->setClock([](void* t) { return *static_cast<uint32_t*>(t); }, &time_);
        // The parent starts at (0, 0), so the button's relative rectangle, 10,10 to 60,30, is also
        // its absolute one.
        parent_ = Ref<ButtonParent>(new ButtonParent(env_.get(), &log_));
        button_ = env_->addButton({10, 10, 60, 30}, parent_.get(), 7, L"OK", L"Press");
    }
    bool mouse(uint16_t type, int16_t x, int16_t y, int32_t button = 0) {
        kqf::MouseEvent e{};
        e.type = type;
        e.button = button;
        e.position = kqf::PackPosition(x, y);
        return button_->OnEvent(e);
    }
    bool key(uint16_t type, int32_t code) {
        kqf::KeyEvent e{};
        e.type = type;
        e.keyCode = code;
        return button_->OnEvent(e);
    }
    // Empties the log as it returns it, so each check covers just what happened since the previous
    // call.
    std::vector<std::string> takeLog() { return std::exchange(log_, {}); }

    // Members are initialised in this order and destroyed in reverse. driver_ must come before
    // env_, whose initialiser uses it, and events_ and time_ outlive the environment that was
    // given their addresses.
    kqf::EventManager events_;
    uint32_t time_ = 0;
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 200, 100)};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), nullptr)};
    std::vector<std::string> log_;
    Ref<ButtonParent> parent_;
    Ref<CGUIButton> button_;
};

using ButtonLog = std::vector<std::string>;
// The log line for one click; 7 is the id SetUp gives the button.
const std::string kClicked = "gui " + std::to_string(EGEK_BUTTON_CLICKED) + " from 7";

TEST_F(GUIButtonTest, MadeByTheEnvironmentAsATabStopWithCaptionAndTooltip) {
    EXPECT_EQ(button_->getType(), EGUIET_BUTTON);
    EXPECT_STREQ(button_->getTypeName(), "button");
    EXPECT_TRUE(button_->isTabStop());
    EXPECT_GE(button_->getTabOrder(), 0);
    EXPECT_EQ(std::wstring(button_->getText()), L"OK");
    EXPECT_EQ(button_->getToolTipText(), L"Press");
    EXPECT_TRUE(button_->getBorder());
    EXPECT_FALSE(button_->isPressed());
    EXPECT_FALSE(button_->isPushButton());
    Ref<CGUIButton> second = env_->addButton({70, 10, 90, 30}, parent_.get());
    // Tab orders are handed out in sequence as buttons are added under the same parent.
    EXPECT_EQ(second->getTabOrder(), button_->getTabOrder() + 1);
    EXPECT_EQ(second->getParent(), parent_.get());
}

TEST_F(GUIButtonTest, PlainButtonClicksOnlyWhenReleasedInside) {
    time_ = 40;
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_DOWN, 20, 20));
    EXPECT_TRUE(button_->isPressed());
    EXPECT_EQ(button_->getPressTime(), 40u);
    EXPECT_EQ(env_->getFocus(), button_);
    // Drops whatever the press itself logged, so the next check sees the release alone.
    takeLog();
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_UP, 20, 20));
    EXPECT_FALSE(button_->isPressed());
    EXPECT_EQ(takeLog(), ButtonLog{kClicked});
    // Released outside its clip rectangle: released, no click.
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_DOWN, 60, 30));  // edges count as inside
    EXPECT_TRUE(button_->isPressed());
    // The right edge is 60 and still counts as inside, so x = 61 is the first column outside.
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_UP, 61, 30));
    EXPECT_FALSE(button_->isPressed());
    EXPECT_EQ(takeLog(), ButtonLog{});
    // An up without a press clicks nothing either; other buttons pass on.
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_UP, 20, 20));
    EXPECT_EQ(takeLog(), ButtonLog{});
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_BTN_DOWN, 20, 20, 1));
    // The number is the event type: 200 and 201 are mouse button down and up, 204 and 205 key
    // pressed and released.
    EXPECT_EQ(takeLog(), ButtonLog{"input 200"});
}

// For the mouse, a push button changes state and clicks on a release inside its rectangle. A
// release outside does neither.
TEST_F(GUIButtonTest, PushButtonTogglesInsideAndKeepsItsStateOutside) {
    button_->setPushButton(true);
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_DOWN, 20, 20));
    EXPECT_FALSE(button_->isPressed());  // a push button changes on release
    takeLog();
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_UP, 20, 20));
    EXPECT_TRUE(button_->isPressed());
    EXPECT_EQ(takeLog(), ButtonLog{kClicked});
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_DOWN, 20, 20));
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_UP, 100, 90));
    EXPECT_TRUE(button_->isPressed());
    EXPECT_EQ(takeLog(), ButtonLog{});
    // This release has no press of its own, as the one before was ended outside. The push button
    // is still down, so the release toggles it up and clicks, where a plain button that is up
    // would stay silent.
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_UP, 20, 20));
    EXPECT_FALSE(button_->isPressed());
    EXPECT_EQ(takeLog(), ButtonLog{kClicked});
    // Focus loss keeps a push button's state.
    button_->setPressed(true);
    // The same focus loss would release a plain button.
    env_->removeFocus(button_.get());
    EXPECT_TRUE(button_->isPressed());
}

TEST_F(GUIButtonTest, ActivationKeysPressAndClickAndKey52Cancels) {
    for (int32_t code : {CGUIButton::kActivateKey, CGUIButton::kReturnKey}) {
        EXPECT_TRUE(key(kqf::IET_KEY_PRESSED, code));
        EXPECT_TRUE(button_->isPressed());
        EXPECT_TRUE(key(kqf::IET_KEY_RELEASED, code));
        EXPECT_FALSE(button_->isPressed());
        EXPECT_EQ(takeLog(), ButtonLog{kClicked}) << code;
    }
    EXPECT_TRUE(key(kqf::IET_KEY_PRESSED, 73));
    // The cancel key is consumed and lets the button up without a click. The release of key 73
    // that follows finds nothing pressed, so it goes to the parent as event 205.
    EXPECT_TRUE(key(kqf::IET_KEY_PRESSED, CGUIButton::kCancelKey));
    EXPECT_FALSE(button_->isPressed());
    EXPECT_FALSE(key(kqf::IET_KEY_RELEASED, 73));  // not pressed: passed on
    EXPECT_EQ(takeLog(), ButtonLog{"input 205"});
    // Key 52 without a press, and other keys, go to the parent.
    EXPECT_FALSE(key(kqf::IET_KEY_PRESSED, CGUIButton::kCancelKey));
    EXPECT_FALSE(key(kqf::IET_KEY_PRESSED, 10));
    EXPECT_EQ(takeLog(), (ButtonLog{"input 204", "input 204"}));
    // A push button toggles on the press and clicks on the release.
    button_->setPushButton(true);
    // Keys differ from the mouse here: the state flips when the key goes down, and the release
    // leaves it alone and sends the click.
    EXPECT_TRUE(key(kqf::IET_KEY_PRESSED, 73));
    EXPECT_TRUE(button_->isPressed());
    EXPECT_TRUE(key(kqf::IET_KEY_RELEASED, 73));
    EXPECT_TRUE(button_->isPressed());
    EXPECT_EQ(takeLog(), ButtonLog{kClicked});
}

TEST_F(GUIButtonTest, FocusLossReleasesAndAFocusedButtonGivesUpTheFocusOutside) {
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_DOWN, 20, 20));
    ASSERT_EQ(env_->getFocus(), button_);
    // The point lies in the parent but outside the button. The focused button drops the focus and
    // still returns false, so the press is passed on.
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_BTN_DOWN, 150, 80));
    EXPECT_EQ(env_->getFocus(), nullptr);
    EXPECT_FALSE(button_->isPressed());  // released by the focus loss
}

TEST_F(GUIButtonTest, DisabledButtonPassesEveryEventOn) {
    button_->setEnabled(false);
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_BTN_DOWN, 20, 20));
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_BTN_UP, 20, 20));
    EXPECT_FALSE(key(kqf::IET_KEY_PRESSED, 73));
    EXPECT_FALSE(key(kqf::IET_KEY_RELEASED, 73));
    EXPECT_FALSE(button_->isPressed());
    // A disabled button does not take the focus on a press either.
    EXPECT_EQ(env_->getFocus(), nullptr);
    EXPECT_EQ(takeLog(), (ButtonLog{"input 200", "input 201", "input 204", "input 205"}));
}

TEST_F(GUIButtonTest, ImagesTakeTheirTexturesSizeAndThePressedLookFollows) {
    video::STextureDescription d;
    d.pixelFormat = video::EPF_R8G8B8A8;
    d.width = d.height = 16;
    Ref<video::ITexture> a = driver_->createTexture("a", d);
    d.width = d.height = 8;
    Ref<video::ITexture> b = driver_->createTexture("b", d);
    ASSERT_TRUE(a && b);
    // With no rectangle given, the image covers its whole texture, 16 x 16 here. The pressed image
    // and its rectangle are copied along as long as no pressed image has been set separately.
    button_->setImage(a.get());
    EXPECT_EQ(button_->getImageRect(), ButtonRect(0, 0, 16, 16));
    EXPECT_EQ(button_->getPressedImage(), a.get());
    EXPECT_EQ(button_->getPressedImageRect(), ButtonRect(0, 0, 16, 16));
    // An empty texture keeps the rectangle; a pressed image of its own stays.
    button_->setImage(nullptr);
    EXPECT_EQ(button_->getImageRect(), ButtonRect(0, 0, 16, 16));
    button_->setPressedImage(b.get());
    // An explicit rectangle replaces the texture's size. The pressed look now has texture b, so it
    // keeps b and its 8 x 8 rectangle.
    button_->setImage(a.get(), {1, 2, 5, 6});
    EXPECT_EQ(button_->getImageRect(), ButtonRect(1, 2, 5, 6));
    EXPECT_EQ(button_->getPressedImage(), b.get());
    EXPECT_EQ(button_->getPressedImageRect(), ButtonRect(0, 0, 8, 8));
}

// Four draws give two panes: one up, one down, none without a border and none while hidden.
TEST_F(GUIButtonTest, LooksFollowThePressedStateAndTheBorder) {
    Ref<PaneSkin> skin(new PaneSkin(driver_.get()));
    env_->setSkin(skin.get());
    env_->drawAll();
    button_->setPressed(true);
    env_->drawAll();
    button_->setBorder(false);
    env_->drawAll();
    button_->setBorder(true);
    button_->setVisible(false);
    env_->drawAll();
    EXPECT_EQ(skin->panes, (ButtonLog{"up 10,10,60,30", "down 10,10,60,30"}));
}

TEST_F(GUIButtonTest, SpritesNeedABankAndStatesBelowSix) {
    // There is no bank yet, so the call is ignored and the index stays at -1, the value for no
    // sprite.
    button_->setSprite(0, 3, video::SColor(0xFF00FF00u), true);
    EXPECT_EQ(button_->getSprite(0).index, -1);
    Ref<IGUISpriteBank> bank = env_->addEmptySpriteBank("button sprites");
    button_->setSpriteBank(bank.get());
    button_->setSprite(1, 3, video::SColor(0xFF00FF00u), true);
    // The valid states are 0 to 5, so this call is ignored and state 1 keeps sprite 3.
    button_->setSprite(6, 4, video::SColor(0), false);  // outside the table
    EXPECT_EQ(button_->getSprite(1).index, 3);
    EXPECT_TRUE(button_->getSprite(1).loop);
    EXPECT_EQ(button_->getSprite(1).colour, video::SColor(0xFF00FF00u));
    // An unchanged press keeps the animation's start.
    time_ = 100;
    button_->setPressed(true);
    time_ = 200;
    // The button is already down, so this second call changes nothing and the press time stays at
    // 100 instead of moving to 200.
    button_->setPressed(true);
    EXPECT_EQ(button_->getPressTime(), 100u);
}

TEST_F(GUIButtonTest, AttributesWritePressedOnlyForPushButtonsAndReadItBackSo) {
    // The first two fields set the button up. The other two say whether "Pressed" appears in the
    // attributes and what a copy reads back. A plain button that is down writes nothing, so its
    // copy comes up released; a push button writes the value even when it is false.
    const struct {
        bool push;
        bool pressed;
        bool written;
        bool readBack;
    } cases[] = {{false, true, false, false}, {true, true, true, true}, {true, false, true, false}};
    for (const auto& c : cases) {
        // Each case sets every property it relies on, because the same button is used for all
        // three.
        button_->setPushButton(c.push);
        button_->setPressed(c.pressed);
        button_->setBorder(false);
        button_->setUseAlphaChannel(true);
        Ref<io::IAttributes> out = io::createAttributes();
        button_->serializeAttributes(out.get(), nullptr);
        EXPECT_EQ(out->hasAttribute("Pressed"), c.written) << c.push;
        EXPECT_EQ(out->getBool("PushButton"), c.push);
        // The copy starts with another rectangle, no caption and a border, so the matches below
        // can only come from the attributes.
        Ref<CGUIButton> copy = env_->addButton({0, 0, 5, 5}, parent_.get());
        copy->deserializeAttributes(out.get(), nullptr);
        EXPECT_EQ(copy->isPushButton(), c.push);
        EXPECT_EQ(copy->isPressed(), c.readBack);
        EXPECT_FALSE(copy->getBorder());
        EXPECT_TRUE(copy->getUseAlphaChannel());
        EXPECT_EQ(copy->getRelativePosition(), button_->getRelativePosition());
        EXPECT_EQ(std::wstring(copy->getText()), L"OK");
    }
}

}  // namespace
}  // namespace vertix
