// The message box's layout, buttons, shortcut keys and answers, and the
// modal screen's focus keeping, flashing and end with its last child.
#include <gtest/gtest.h>

#include <vector>

#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_message_box.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

using BoxRect = core::rect<int32_t>;

// Stands in as the parent of the boxes under test and keeps the answers that bubble up to it, in
// order of arrival, so a test can tell one answer from two or from none.
class AnswerParent : public CGUIElement {
public:
    explicit AnswerParent(CGUIEnvironment* env)
        : CGUIElement(EGUIET_ELEMENT, env, env, 50, {0, 0, 800, 600}) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event)) {
            const int32_t kind = static_cast<const GUIEvent&>(event).kind;
            // The range check needs the four answer kinds to be contiguous, with Yes first and
            // Cancel last. A kind added between them would be recorded as an answer too.
            if (kind >= EGEK_MESSAGE_BOX_YES && kind <= EGEK_MESSAGE_BOX_CANCEL) {
                answers.push_back(kind);
            }
        }
        // An answer is recorded but not consumed, so the sender sees it as unhandled.
        return false;
    }
    std::vector<int32_t> answers;
};

// Records rectangles instead of drawing them, and only those drawn on behalf of a modal screen, so
// that rectangles drawn for other elements don't count as flashes.
class FlashSkin : public CGUISkin {
public:
    explicit FlashSkin(video::IVideoDriver* driver) : CGUISkin(0, driver) {}
    void draw2DRectangle(CGUIElement* element, video::SColor, const BoxRect& r,
                         const BoxRect*) override {
        if (element != nullptr && element->getType() == EGUIET_MODAL_SCREEN) {
            flashes.push_back(r);
        }
    }
    std::vector<BoxRect> flashes;
};

class GUIMessageBoxTest : public testing::Test {
protected:
    void SetUp() override {
        env_->setEventManager(&events_);
        // The environment gets the address of time_, so a test moves the clock by assigning to the
        // field.
        env_->setClock([](void* t) { return *static_cast<uint32_t*>(t); }, &time_);
        // The skin must be set before the first box is built, because a box lays itself out from
        // the skin's sizes.
        env_->setSkin(skin_.get());
        parent_ = Ref<AnswerParent>(new AnswerParent(env_.get()));
    }
    // The height of 100 is only a starting value, as the box works out its own from the text. The
    // returned Ref keeps the box alive after an answer has taken it off its parent.
    Ref<CGUIMessageBox> box(int32_t flags, int32_t width = 200) {
        return Ref<CGUIMessageBox>(new CGUIMessageBox(env_.get(), L"Title", L"Message", flags,
                                                      parent_.get(), 5, {0, 0, width, 100}));
    }
    // Calls OnEvent directly, so neither the event manager nor the current focus decides who gets
    // the key.
    static bool key(CGUIElement* target, uint16_t type, int32_t code) {
        kqf::KeyEvent e{};
        e.type = type;
        e.keyCode = code;
        return target->OnEvent(e);
    }

    kqf::EventManager events_;
    uint32_t time_ = 0;
    // The declaration order matters: the environment and the skin are initialised from driver_,
    // and events_ and time_, whose addresses the environment is given, are destroyed after it.
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 800, 600)};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), nullptr)};
    Ref<FlashSkin> skin_{new FlashSkin(driver_.get())};
    Ref<AnswerParent> parent_;
};

TEST_F(GUIMessageBoxTest, TheMessageAndTheButtonRowSitByTheSkinSizes) {
    ASSERT_EQ(skin_->getSize(EGDS_BUTTON_WIDTH), 80);
    ASSERT_EQ(skin_->getSize(EGDS_BUTTON_HEIGHT), 30);
    ASSERT_EQ(skin_->getSize(EGDS_WINDOW_BUTTON_WIDTH), 15);
    Ref<CGUIMessageBox> b = box(CGUIMessageBox::kOkay, 400);
    const int32_t textHeight = b->getTextElement()->getTextHeight();
    EXPECT_EQ(b->getTextElement()->getRelativePosition().upperLeftCorner,
              core::vector2d<int32_t>(40, 32));
    // One button takes 80 + 15 = 95, so the row starts at (400 - 95) / 2 = 152, rounded down. Its
    // top is the text's top at 32, plus the text height, plus a gap of 15.
    EXPECT_EQ(b->getButton(CGUIMessageBox::kOkay)->getRelativePosition(),
              BoxRect(152, 47 + textHeight, 232, 77 + textHeight));
    // The button ends at 77 + textHeight and another 15 follows below it, which gives textHeight +
    // 92.
    const int32_t height = textHeight + 17 + 75;
    EXPECT_EQ(b->getRelativePosition(),
              BoxRect(0, (600 - height) / 2, 400, (600 - height) / 2 + height));
    EXPECT_FALSE(b->getTitleRestoreButton()->getParent());
    EXPECT_TRUE(env_->hasFocus(b->getButton(CGUIMessageBox::kOkay)));
    EXPECT_EQ(box(0)->getButton(CGUIMessageBox::kOkay), nullptr);
    // 15 sets all four button flags. The row is 4 x 95 = 380 wide and starts at 10, and No stands
    // last, at 10 + 285 = 295.
    Ref<CGUIMessageBox> all = box(15, 400);
    EXPECT_EQ(all->getButton(CGUIMessageBox::kNo)->getRelativePosition().upperLeftCorner.x,
              (400 - 4 * 95) / 2 + 3 * 95);
}

TEST_F(GUIMessageBoxTest, ShortcutsPressOnTheKeyDownAndAnswerOnTheKeyUp) {
    struct SCase {
        int32_t flags;
        int32_t key;
        int32_t answer;  // -1 none
    };
    const SCase cases[] = {
        {CGUIMessageBox::kOkay, CGUIMessageBox::kKeyReturn, EGEK_MESSAGE_BOX_OK},
        {CGUIMessageBox::kYes | CGUIMessageBox::kNo, CGUIMessageBox::kKeyY, EGEK_MESSAGE_BOX_YES},
        {CGUIMessageBox::kYes | CGUIMessageBox::kNo, CGUIMessageBox::kKeyN, EGEK_MESSAGE_BOX_NO},
        {CGUIMessageBox::kCancel, CGUIMessageBox::kKeyEscape, EGEK_MESSAGE_BOX_CANCEL},
        // Escape without Cancel presses the close button.
        {CGUIMessageBox::kYes | CGUIMessageBox::kNo, CGUIMessageBox::kKeyEscape,
         EGEK_MESSAGE_BOX_CANCEL},
        {CGUIMessageBox::kCancel, CGUIMessageBox::kKeyY, -1},
    };
    for (const SCase& c : cases) {
        // All rows share parent_, so an answer left from the row before would fail the check for
        // an empty list.
        parent_->answers.clear();
        Ref<CGUIMessageBox> b = box(c.flags);
        EXPECT_FALSE(b->isShortcutDown());
        key(b.get(), kqf::IET_KEY_PRESSED, c.key);
        EXPECT_TRUE(parent_->answers.empty());
        // Only a key whose button exists arms a shortcut. In the last row Y finds no Yes button,
        // so nothing is held, nothing is answered and the box stays.
        EXPECT_EQ(b->isShortcutDown(), c.answer != -1) << c.key;
        key(b.get(), kqf::IET_KEY_RELEASED, c.key);
        EXPECT_EQ(parent_->answers,
                  c.answer == -1 ? std::vector<int32_t>{} : std::vector<int32_t>{c.answer})
            << c.flags << " " << c.key;
        EXPECT_EQ(b->getParent() == nullptr, c.answer != -1);
        // Only the unanswered box still has a parent here. Taking it off keeps it from lingering
        // under parent_.
        b->removeFromParent();
    }
}

TEST_F(GUIMessageBoxTest, EscapeTwiceReleasesAndAKeyUpAloneDoesNothing) {
    Ref<CGUIMessageBox> b = box(CGUIMessageBox::kOkay | CGUIMessageBox::kYes);
    // A release counts only after a press of the same box, for instance when Return went down
    // before the box opened.
    key(b.get(), kqf::IET_KEY_RELEASED, CGUIMessageBox::kKeyReturn);
    EXPECT_TRUE(parent_->answers.empty());
    key(b.get(), kqf::IET_KEY_PRESSED, CGUIMessageBox::kKeyReturn);
    EXPECT_TRUE(b->getButton(CGUIMessageBox::kOkay)->isPressed());
    // With Okay held by Return, Escape lets go of it and doesn't press the close button, although
    // this box has no Cancel. The later release of Return then finds nothing to answer.
    key(b.get(), kqf::IET_KEY_PRESSED, CGUIMessageBox::kKeyEscape);
    EXPECT_FALSE(b->getButton(CGUIMessageBox::kOkay)->isPressed());
    EXPECT_FALSE(b->isShortcutDown());
    key(b.get(), kqf::IET_KEY_RELEASED, CGUIMessageBox::kKeyReturn);
    EXPECT_TRUE(parent_->answers.empty());
    EXPECT_EQ(b->getParent(), parent_.get());
}

TEST_F(GUIMessageBoxTest, TheCloseButtonAnswersCancel) {
    Ref<CGUIMessageBox> b = box(CGUIMessageBox::kOkay);
    // The box has no Cancel button, yet closing it by the title bar still answers Cancel and takes
    // it off its parent.
    sendGUIEvent(b->getTitleCloseButton().get(), EGEK_BUTTON_CLICKED);
    EXPECT_EQ(parent_->answers, std::vector<int32_t>{EGEK_MESSAGE_BOX_CANCEL});
    EXPECT_EQ(b->getParent(), nullptr);
}

TEST_F(GUIMessageBoxTest, AttributesKeepTheButtonsAndTheMessage) {
    Ref<CGUIMessageBox> b = box(CGUIMessageBox::kYes | CGUIMessageBox::kNo);
    Ref<io::IAttributes> out = io::createAttributes();
    b->serializeAttributes(out.get(), nullptr);
    EXPECT_FALSE(out->getBool("OkayButton"));
    EXPECT_TRUE(out->getBool("NoButton"));
    EXPECT_EQ(out->getStringW("MessageText"), L"Message");
    // The copy starts with Okay alone, so reading the attributes has to remove one button and add
    // two others.
    Ref<CGUIMessageBox> copy = box(CGUIMessageBox::kOkay);
    copy->deserializeAttributes(out.get(), nullptr);
    EXPECT_EQ(copy->getButton(CGUIMessageBox::kOkay), nullptr);
    EXPECT_NE(copy->getButton(CGUIMessageBox::kYes), nullptr);
    EXPECT_EQ(std::wstring(copy->getTextElement()->getText()), L"Message");
}

TEST_F(GUIMessageBoxTest, TheModalScreenKeepsTheFocusAndFlashesTheDialog) {
    Ref<CGUIButton> outside = env_->addButton({700, 500, 780, 530}, parent_.get(), 9);
    Ref<CGUIMessageBox> b =
        env_->addMessageBox(L"T", L"M", true, CGUIMessageBox::kOkay, parent_.get());
    ASSERT_TRUE(b);
    // Holds the screen past its removal from the tree, so its parent can still be checked at the
    // end.
    Ref<CGUIElement> screen(b->getParent());
    ASSERT_EQ(screen->getType(), EGUIET_MODAL_SCREEN);
    EXPECT_EQ(screen->getRelativePosition(), BoxRect(0, 0, 800, 600));
    Ref<CGUIElement> focus = env_->getFocus();
    ASSERT_TRUE(b->isAncestorOf(focus.get()));
    // The refused focus change below starts the flashing, so the clock must stand at 1000 before
    // it.
    time_ = 1000;
    env_->setFocus(outside.get());
    EXPECT_EQ(env_->getFocus(), focus);
    // Flashing while within 300 ms and now / 70 is odd.
    struct SCase {
        uint32_t t;
        bool flash;
    };
    // 1050 / 70 = 15 is odd and flashes, 1120 / 70 = 16 is even. 1259 still gives 17, 1260 gives
    // 18. 1330 / 70 = 19 is odd, but 330 ms have passed.
    for (const SCase& c : {SCase{1050, true}, SCase{1120, false}, SCase{1190, true},
                           SCase{1259, true}, SCase{1260, false}, SCase{1330, false}}) {
        time_ = c.t;
        skin_->flashes.clear();
        screen->draw();
        EXPECT_EQ(!skin_->flashes.empty(), c.flash) << c.t;
    }
    // Going back to 1050 flashes again, as drawing past the 300 ms did not clear the start time.
    time_ = 1050;
    skin_->flashes.clear();
    screen->draw();
    ASSERT_EQ(skin_->flashes.size(), 1u);
    BoxRect grown = b->getAbsolutePosition();
    grown.upperLeftCorner.x -= 1;
    grown.upperLeftCorner.y -= 1;
    grown.lowerRightCorner.x += 1;
    grown.lowerRightCorner.y += 1;
    EXPECT_EQ(skin_->flashes[0], grown);
    // It writes nothing, and goes with its last child.
    Ref<io::IAttributes> out = io::createAttributes();
    screen->serializeAttributes(out.get(), nullptr);
    EXPECT_EQ(out->getAttributeCount(), 0u);
    // The answer removes the box, the screen's last child, and the screen then removes itself.
    key(b.get(), kqf::IET_KEY_PRESSED, CGUIMessageBox::kKeyReturn);
    key(b.get(), kqf::IET_KEY_RELEASED, CGUIMessageBox::kKeyReturn);
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(screen->getParent(), nullptr);
}

}  // namespace
}  // namespace vertix
