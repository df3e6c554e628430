// The edit box: typing against the length limit, the control keys and the
// 8-bit clipboard, password boxes, line building, cursor keys across lines,
// the cursor blink, Return, and the attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_test_font.h"
#include "kqf/event.h"
#include "platform/clipboard.h"
#include "vertix/gui/gui_edit_box.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/io/attributes.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

// The device's operator as the engine device builds it: clipboard calls go
// to the platform's installed clipboard.
class ClipboardOperator : public IOSOperator {
public:
    const wchar_t* getSystemName() const override { return L"test"; }
    uint32_t getTextLength(const char* text) const override {
        return static_cast<uint32_t>(std::strlen(text));
    }
    bool getClockRate(int32_t*) const override { return false; }
    // Looks the clipboard up on each call instead of keeping a pointer. With none installed, as
    // after TearDown, the text is dropped and getClipboardText returns null.
    void setClipboardText(const char* text) override {
        if (platform::Clipboard* c = platform::installedClipboard()) {
            c->setText(text);
        }
    }
    const char* getClipboardText() const override {
        const platform::Clipboard* c = platform::installedClipboard();
        return c != nullptr ? c->text() : nullptr;
    }
};

// Parent of the boxes under test. It counts the enter events they report and returns false, so
// nothing is consumed. It never calls the base OnEvent.
class EnterParent : public CGUIElement {
public:
    explicit EnterParent(CGUIEnvironment* env)
        : CGUIElement(EGUIET_ELEMENT, env, env, 50, {0, 0, 300, 200}) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event)) {
            // The cast is valid only after the isGUIEvent check. The comparison adds 1 for an
            // enter event and 0 for other kinds.
            enters += static_cast<const GUIEvent&>(event).kind == EGEK_EDIT_BOX_ENTER;
        }
        return false;
    }
    int enters = 0;
};

constexpr int32_t kCtrl = CGUIEditBox::kControlBit;
constexpr int32_t kShift = CGUIEditBox::kShiftBit;

// Member order matters here: env_ is built from driver_ and operator_, so both must be declared
// before it. clipboard_, events_ and time_ are also declared ahead of env_ and so outlive it,
// while parent_ and box_ go first on destruction.
class GUIEditBoxTest : public testing::Test {
protected:
    void SetUp() override {
        platform::installClipboard(&clipboard_);
        env_->setEventManager(&events_);
        // The clock reads time_ through the pointer, so time stands still until a test writes a
        // new value. The lambda must stay without captures to convert to a plain function pointer.
        env_->setClock([](void* t) { return *static_cast<uint32_t*>(t); }, &time_);
        parent_ = Ref<EnterParent>(new EnterParent(env_.get()));
        box_ = make(L"");
    }
    // Runs before the fixture's members are destroyed, so the installed pointer never outlasts
    // clipboard_.
    void TearDown() override { platform::installClipboard(nullptr); }
    // Every box is 120 wide and uses the test font, whose characters are 6 px wide. The widths,
    // scroll offsets and mouse positions in the tests below are computed from these two numbers.
    Ref<CGUIEditBox> make(const wchar_t* text) {
        Ref<CGUIEditBox> box = env_->addEditBox(text, {10, 10, 130, 40}, true, parent_.get(), 7);
        box->setOverrideFont(font_.get());
        return box;
    }
    // Calls the box's OnEvent directly, so no focus is needed, and returns whether the box handled
    // the key. Only presses are sent, never releases.
    bool key(CGUIEditBox* box, int32_t code, wchar_t c = 0, int32_t modifiers = 0) {
        kqf::KeyEvent e{};
        e.type = kqf::IET_KEY_PRESSED;
        e.keyCode = code;
        e.character = c;
        e.modifiers = modifiers;
        return box->OnEvent(e);
    }
    // All characters share one key code, so the box has to take them from the character field.
    void type(CGUIEditBox* box, const wchar_t* text) {
        for (; *text != 0; ++text) {
            key(box, 1000, *text);
        }
    }
    std::wstring text(CGUIEditBox* box) const { return box->getText(); }

    platform::MemoryClipboard clipboard_;
    kqf::EventManager events_;
    uint32_t time_ = 0;
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 300, 200)};
    Ref<IOSOperator> operator_{new ClipboardOperator};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), operator_.get())};
    Ref<TestMonoFont> font_{new TestMonoFont};
    Ref<EnterParent> parent_;
    Ref<CGUIEditBox> box_;
};

TEST_F(GUIEditBoxTest, TypingTestsTheLimitBeforeReplacingAndPastingTestsTheResult) {
    box_->setMaxChars(3);
    type(box_.get(), L"abcd");
    EXPECT_EQ(text(box_.get()), L"abc");
    key(box_.get(), 39, 0, kShift);  // select "c"
    // The start is the anchor and the end follows the cursor, so a selection made leftwards has
    // its start above its end.
    ASSERT_EQ(box_->getSelectionStart(), 3);
    ASSERT_EQ(box_->getSelectionEnd(), 2);
    // Three characters already meet the limit of 3, so the key is refused even though replacing
    // the selected "c" would have kept the length at 3.
    type(box_.get(), L"x");
    EXPECT_EQ(text(box_.get()), L"abc");
    clipboard_.setText("y");
    // The paste counts the result instead: 3 - 1 selected + 1 pasted = 3, which fits.
    EXPECT_TRUE(key(box_.get(), 31, 0, kCtrl));
    EXPECT_EQ(text(box_.get()), L"aby");
    EXPECT_EQ(box_->getCursorIndex(), 3);
    // A paste that would grow past the limit leaves the text, but the
    // selection still goes.
    clipboard_.setText("zzzz");
    key(box_.get(), 10, 0, kCtrl);
    key(box_.get(), 31, 0, kCtrl);
    EXPECT_EQ(text(box_.get()), L"aby");
    EXPECT_EQ(box_->getSelectionStart(), box_->getSelectionEnd());
}

TEST_F(GUIEditBoxTest, CopyCutAndPasteCarryEightBitText) {
    // U+0141 has the low byte 0x41, which is 'A', so it does not survive the trip through the
    // clipboard.
    box_->setText(std::wstring(L"a\u0141b\u00e9").c_str());
    key(box_.get(), 10, 0, kCtrl);
    EXPECT_TRUE(key(box_.get(), 12, 0, kCtrl));
    // The low 8 bits of each character go out.
    EXPECT_STREQ(clipboard_.text(), "aAb\xe9");
    // Relies on the copy having left the selection in place; the cut takes all four characters
    // without selecting again.
    EXPECT_TRUE(key(box_.get(), 33, 0, kCtrl));
    EXPECT_EQ(text(box_.get()), L"");
    EXPECT_EQ(box_->getCursorIndex(), 0);
    // Bytes come in as signed values.
    key(box_.get(), 31, 0, kCtrl);
    // Byte 0xe9 is 233, and as a signed value 233 - 256 = -23, so it does not come back as U+00E9.
    const std::wstring expected{L'a', L'A', L'b', static_cast<wchar_t>(-23)};
    EXPECT_EQ(text(box_.get()), expected);
    EXPECT_EQ(box_->getCursorIndex(), 4);
    // Without a selection copy changes nothing but is handled; an unknown
    // control key is not.
    clipboard_.setText("keep");
    EXPECT_TRUE(key(box_.get(), 12, 0, kCtrl));
    EXPECT_STREQ(clipboard_.text(), "keep");
    EXPECT_FALSE(key(box_.get(), 70, 0, kCtrl));
}

TEST_F(GUIEditBoxTest, ControlHomeAndEndMoveAndSelectToTheTextEnds) {
    box_->setText(L"hello");
    key(box_.get(), 37);
    key(box_.get(), 37);
    key(box_.get(), 90, 0, kCtrl | kShift);
    EXPECT_EQ(box_->getSelectionStart(), 2);
    EXPECT_EQ(box_->getSelectionEnd(), 5);
    EXPECT_EQ(box_->getCursorIndex(), 5);
    // The new selection runs from the cursor at 5 back to 0; the earlier anchor at 2 is dropped.
    // Here the start is the lower index although the cursor moved left.
    key(box_.get(), 89, 0, kCtrl | kShift);
    EXPECT_EQ(box_->getSelectionStart(), 0);
    EXPECT_EQ(box_->getSelectionEnd(), 5);
    EXPECT_EQ(box_->getCursorIndex(), 0);
    key(box_.get(), 90, 0, kCtrl);
    EXPECT_EQ(box_->getSelectionStart(), box_->getSelectionEnd());
    EXPECT_EQ(box_->getCursorIndex(), 5);
}

TEST_F(GUIEditBoxTest, NonCharacterKeysAreNotHandledAndCharactersAre) {
    struct SCase {
        int32_t code;
        bool handled;
    };
    for (const SCase& c : {SCase{40, false}, SCase{53, false}, SCase{99, false}, SCase{100, false},
                           SCase{39, true}, SCase{54, true}, SCase{56, true}}) {
        EXPECT_EQ(key(box_.get(), c.code, L'q'), c.handled) << c.code;
    }
    // All seven presses carry 'q' but a single one remains. Key 39 moves the cursor and 54 erases,
    // and both count as handled even with nothing to move over or erase.
    EXPECT_EQ(text(box_.get()), L"q");
}

TEST_F(GUIEditBoxTest, PasswordBoxesKeepTheirTextFromClipboardAndFiles) {
    box_->setText(L"secret");
    box_->setPasswordBox(true, L'#');
    clipboard_.setText("clip");
    key(box_.get(), 10, 0, kCtrl);
    key(box_.get(), 12, 0, kCtrl);
    EXPECT_STREQ(clipboard_.text(), "clip");
    key(box_.get(), 33, 0, kCtrl);
    EXPECT_EQ(text(box_.get()), L"secret");
    // Moving to the end also drops the selection made above, so the paste appends instead of
    // replacing: 6 + 4 = 10 characters, hence ten mask characters below.
    key(box_.get(), 90, 0, kCtrl);
    key(box_.get(), 31, 0, kCtrl);
    EXPECT_EQ(text(box_.get()), L"secretclip");

    env_->setFocus(box_.get());
    box_->draw();
    ASSERT_FALSE(font_->drawn.empty());
    EXPECT_EQ(font_->drawn[0].text, L"##########");
    // One more character must give an eleventh mask character, which shows that the mask follows
    // the text between draws.
    type(box_.get(), L"!");
    font_->drawn.clear();
    box_->draw();
    EXPECT_EQ(font_->drawn[0].text, L"###########");

    Ref<io::IAttributes> out = io::createAttributes();
    box_->serializeAttributes(out.get(), nullptr);
    EXPECT_EQ(out->getStringW("Caption"), L"");
    EXPECT_TRUE(out->getBool("PasswordBox"));
}

TEST_F(GUIEditBoxTest, BuildLinesFoldsCrLfAndBreaksWrappedWords) {
    box_->setMultiLine(true);
    box_->setText(L"ab\r\ncd\nef");
    EXPECT_EQ(text(box_.get()), L"ab\rcd\nef");
    // A line keeps its break as one space, so its length matches the text it covers and the starts
    // add up: 0 + 3 = 3, 3 + 3 = 6.
    EXPECT_EQ(box_->getLines(), (std::vector<std::wstring>{L"ab ", L"cd ", L"ef"}));
    EXPECT_EQ(box_->getLineStarts(), (std::vector<int32_t>{0, 3, 6}));
    // End on the first line stops before its CR.
    key(box_.get(), 90);
    EXPECT_EQ(box_->getCursorIndex(), 2);

    // Box width 120, so 114 px: nineteen characters.
    Ref<CGUIEditBox> wrap = make(L"");
    wrap->setWordWrap(true);
    wrap->setText(L"aaaaaaaaaa bbbbbbbbbb cc");
    // Up to the end of the second word there are 10 + 1 + 10 = 21 characters, too many for
    // nineteen, so the line breaks at the space. That space belongs to neither line, which is why
    // the second starts at 11 and not 10.
    EXPECT_EQ(wrap->getLines(), (std::vector<std::wstring>{L"aaaaaaaaaa", L"bbbbbbbbbb cc"}));
    EXPECT_EQ(wrap->getLineStarts(), (std::vector<int32_t>{0, 11}));
    // The horizontal scroll never moves while wrapping.
    key(wrap.get(), 90, 0, kCtrl);
    EXPECT_EQ(wrap->getScrollX(), 0);
}

// A password box draws its mask as its only line; turned back into a
// multi-line box it lays its text out again before any line is read.
TEST_F(GUIEditBoxTest, APasswordBoxTurnedBackToMultiLineRebuildsItsLines) {
    box_->setMultiLine(true);
    box_->setText(L"ab\ncd");
    box_->draw();
    box_->setPasswordBox(true, L'*');
    box_->draw();
    // The mask counts the line break as a character: 2 + 1 + 2 = 5. There are no line starts in
    // this state, so a line index must not be used on them.
    EXPECT_EQ(box_->getLines(), (std::vector<std::wstring>{L"*****"}));
    EXPECT_TRUE(box_->getLineStarts().empty());
    box_->setPasswordBox(false);
    box_->setMultiLine(true);
    EXPECT_EQ(box_->getLines(), (std::vector<std::wstring>{L"ab ", L"cd"}));
    EXPECT_EQ(box_->getLineStarts(), (std::vector<int32_t>{0, 3}));
    box_->draw();
    EXPECT_EQ(box_->getLineStarts().size(), box_->getLines().size());
}

TEST_F(GUIEditBoxTest, MarksStayInsideTheText) {
    // The cursor and selection at the end of a text that shrinks below them.
    box_->setText(L"abcdef");
    key(box_.get(), 90, 0, kCtrl);
    key(box_.get(), 39, 0, kShift);
    // Before the cut the marks are at 6 and 5, both past the new length of 2, so they have to be
    // pulled back with the text.
    box_->setMaxChars(2);
    EXPECT_EQ(text(box_.get()), L"ab");
    EXPECT_LE(box_->getCursorIndex(), 2);
    EXPECT_LE(box_->getSelectionStart(), 2);
    EXPECT_LE(box_->getSelectionEnd(), 2);
    EXPECT_EQ(box_->getSelectionStart(), box_->getSelectionEnd());
    // With the selection collapsed this erases the one character before the cursor, which works
    // only if the cursor was brought back to 2.
    key(box_.get(), 54);
    EXPECT_EQ(text(box_.get()), L"a");

    // Down onto the empty last line puts the cursor at its start, not on
    // the line before.
    Ref<CGUIEditBox> ml = make(L"");
    ml->setMultiLine(true);
    ml->setText(L"abc\n");
    // A trailing break opens an empty last line whose start equals the text length, 4.
    ASSERT_EQ(ml->getLineStarts(), (std::vector<int32_t>{0, 4}));
    key(ml.get(), 37);
    key(ml.get(), 37);
    key(ml.get(), 38);
    EXPECT_EQ(ml->getCursorIndex(), 4);
    // The column is not remembered: the cursor left the first line at column 2 and returns to
    // column 0.
    key(ml.get(), 36);
    EXPECT_EQ(ml->getCursorIndex(), 0);
}

TEST_F(GUIEditBoxTest, ReturnReportsEnterOnlyFromSingleLineBoxes) {
    EXPECT_TRUE(key(box_.get(), 55));
    EXPECT_EQ(parent_->enters, 1);
    box_->setMultiLine(true);
    EXPECT_TRUE(key(box_.get(), 55));
    EXPECT_EQ(parent_->enters, 1);
    // The key carried no character, so the line break comes from the handling of the key itself.
    EXPECT_EQ(text(box_.get()), L"\n");
    // Without a parent there is nobody to report to, yet the key still counts as handled.
    Ref<CGUIEditBox> orphan(new CGUIEditBox(L"", true, env_.get(), nullptr, 1, {0, 0, 50, 20}));
    EXPECT_TRUE(key(orphan.get(), 55));
}

TEST_F(GUIEditBoxTest, TheCursorShowsForTheFirst350MsOfEach700) {
    env_->setFocus(box_.get());
    // Typing restarts the blink at 1000. Counted from time 0 the phase would be 1000 % 700 = 300,
    // and the cursor would already be hidden at 349 ms.
    time_ = 1000;
    type(box_.get(), L"ab");
    for (uint32_t dt : {0u, 349u, 350u, 699u, 700u}) {
        time_ = 1000 + dt;
        font_->drawn.clear();
        box_->draw();
        const bool cursor = !font_->drawn.empty() && font_->drawn.back().text == L"_";
        EXPECT_EQ(cursor, dt % 700 <= 349) << dt;
        if (cursor) {
            // Behind the two characters of the text.
            EXPECT_EQ(font_->drawn.back().rect.upperLeftCorner.x,
                      font_->drawn.front().rect.upperLeftCorner.x + 12);
        }
    }
}

TEST_F(GUIEditBoxTest, MouseSelectsBetweenPressAndRelease) {
    box_->setText(L"abcdefgh");
    env_->setFocus(box_.get());
    box_->draw();
    const int32_t x0 = box_->getTextArea().upperLeftCorner.x;
    auto mouse = [&](uint16_t t, int32_t x) {
        kqf::MouseEvent e{};
        e.type = t;
        e.position = kqf::PackPosition(static_cast<int16_t>(x), 25);
        return box_->OnEvent(e);
    };
    // Positions round to the nearest gap between characters: 4 / 6 gives index 1, and the release
    // at 26 / 6 gives 4.
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_DOWN, x0 + 4));
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_MOVED, x0 + 20));
    EXPECT_TRUE(mouse(kqf::IET_MOUSE_BTN_UP, x0 + 26));
    EXPECT_EQ(box_->getSelectionStart(), 1);
    EXPECT_EQ(box_->getSelectionEnd(), 4);
    // The release ended the drag, so a later move is not handled.
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_MOVED, x0 + 40));
    // A focused box gives up a press outside itself.
    EXPECT_FALSE(mouse(kqf::IET_MOUSE_BTN_DOWN, 200));
}

TEST_F(GUIEditBoxTest, TheTextScrollsToKeepTheCursorInViewAndSnapsBack) {
    // The text area is 120 - 2 x (TextDistanceX + 1) wide; 30 characters
    // are 180 px, so the end scrolls and the start snaps back to 0.
    box_->setText(std::wstring(30, L'w').c_str());
    box_->draw();
    const core::rect<int32_t> area = box_->getTextArea();
    key(box_.get(), 90, 0, kCtrl);
    // The text area is 114 px wide, so the scroll comes to 180 + 12 - 114 = 78.
    const int32_t cEnd = area.upperLeftCorner.x + 180 + 12;  // "_ " after the text
    EXPECT_EQ(box_->getScrollX(), cEnd - area.lowerRightCorner.x);
    key(box_.get(), 89, 0, kCtrl);
    EXPECT_EQ(box_->getScrollX(), 0);
    // Without auto-scroll the text stays.
    box_->setAutoScroll(false);
    key(box_.get(), 90, 0, kCtrl);
    EXPECT_EQ(box_->getScrollX(), 0);
}

TEST_F(GUIEditBoxTest, AttributesRoundTrip) {
    box_->setText(L"text");
    box_->setMaxChars(9);
    box_->setWordWrap(true);
    box_->setAutoScroll(false);
    box_->setTextAlign(EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT);
    box_->setOverrideColor(video::SColor(1, 2, 3, 4));
    Ref<io::IAttributes> out = io::createAttributes();
    box_->serializeAttributes(out.get(), nullptr);
    // The box writes its own attributes first, ahead of those of the element base.
    EXPECT_STREQ(out->getAttributeName(0), "OverrideColorEnabled");
    Ref<CGUIEditBox> copy = make(L"");
    copy->deserializeAttributes(out.get(), nullptr);
    EXPECT_EQ(text(copy.get()), L"text");
    EXPECT_EQ(copy->getMaxChars(), 9u);
    EXPECT_TRUE(copy->isWordWrap());
    EXPECT_FALSE(copy->isAutoScroll());
    EXPECT_FALSE(copy->isPasswordBox());
    // Colour and alignment are checked by writing the copy out again and reading the values from
    // the second container.
    Ref<io::IAttributes> again = io::createAttributes();
    copy->serializeAttributes(again.get(), nullptr);
    EXPECT_EQ(again->getColor("OverrideColor").color, video::SColor(1, 2, 3, 4).color);
    EXPECT_STREQ(again->getEnum("HTextAlign"), "lowerRight");
    EXPECT_STREQ(again->getEnum("VTextAlign"), "upperLeft");
}

}  // namespace
}  // namespace vertix
