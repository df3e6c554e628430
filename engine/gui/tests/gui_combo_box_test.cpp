// The combo box: the drop-down's rows, a choice closing it and reporting,
// the focus leaving it, the selection through removals, events passed on,
// and the items' attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_test_font.h"
#include "kqf/event.h"
#include "vertix/gui/gui_combo_box.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

class ComboParent : public CGUIElement {
public:
    explicit ComboParent(CGUIEnvironment* env)
        : CGUIElement(EGUIET_ELEMENT, env, env, 50, {0, 0, 300, 300}) {}
    bool OnEvent(kqf::CoreEvent& event) override {
        if (isGUIEvent(event)) {
            changes += static_cast<const GUIEvent&>(event).kind == EGEK_COMBO_BOX_CHANGED;
        } else {
            ++inputs;
        }
        return false;
    }
    int changes = 0;
    int inputs = 0;
};

class GUIComboBoxTest : public testing::Test {
protected:
    void SetUp() override {
        env_->setEventManager(&events_);
        env_->setClock([](void* t) { return *static_cast<uint32_t*>(t); }, &time_);
        env_->getSkin()->setFont(font_.get(), EGDF_DEFAULT);
        parent_ = Ref<ComboParent>(new ComboParent(env_.get()));
        combo_ = env_->addComboBox({20, 20, 140, 40}, parent_.get(), 9);
        other_ = env_->addButton({200, 200, 250, 220}, parent_.get(), 3, L"other");
    }
    void clickButton() {
        GUIEvent click(&events_);
        click.caller = combo_->getListButton();
        click.kind = EGEK_BUTTON_CLICKED;
        combo_->OnEvent(click);
    }
    void fill(int n) {
        for (int i = 0; i < n; ++i) {
            combo_->addItem((L"item " + std::to_wstring(i)).c_str());
        }
    }

    kqf::EventManager events_;
    uint32_t time_ = 0;
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 300, 300)};
    Ref<CGUIEnvironment> env_{new CGUIEnvironment(nullptr, driver_.get(), nullptr)};
    Ref<TestMonoFont> font_{new TestMonoFont};
    Ref<ComboParent> parent_;
    Ref<CGUIComboBox> combo_;
    Ref<CGUIButton> other_;
};

TEST_F(GUIComboBoxTest, TheListShowsAtMostFiveRowsAndOneWhenEmpty) {
    struct SCase {
        int items;
        int32_t height;
    };
    for (const SCase& c : {SCase{0, 14}, SCase{3, 42}, SCase{12, 70}}) {
        combo_->clear();
        fill(c.items);
        clickButton();
        ASSERT_NE(combo_->getListBox(), nullptr) << c.items;
        // Hanging below the field, as wide as it.
        EXPECT_EQ(combo_->getListBox()->getAbsolutePosition(),
                  core::rect<int32_t>(20, 40, 140, 40 + c.height));
        EXPECT_EQ(combo_->getListBox()->getItemCount(), static_cast<uint32_t>(c.items));
        EXPECT_TRUE(env_->hasFocus(combo_->getListBox()));
        clickButton();
        EXPECT_EQ(combo_->getListBox(), nullptr);
    }
}

TEST_F(GUIComboBoxTest, AChoiceSelectsClosesReportsAndGivesTheFocusBack) {
    fill(4);
    clickButton();
    CGUIListBox* list = combo_->getListBox();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getSelected(), 0);
    kqf::MouseEvent up{};
    up.type = kqf::IET_MOUSE_BTN_UP;
    up.position = kqf::PackPosition(50, static_cast<int16_t>(40 + 1 + 14 * 2));
    EXPECT_TRUE(list->OnEvent(up));
    EXPECT_EQ(combo_->getSelected(), 2);
    EXPECT_STREQ(combo_->getText(), L"item 2");
    EXPECT_EQ(std::wstring(combo_->getSelectedText()->getText()), L"item 2");
    EXPECT_EQ(combo_->getListBox(), nullptr);
    EXPECT_EQ(parent_->changes, 1);
    EXPECT_TRUE(env_->hasFocus(combo_.get()));
}

TEST_F(GUIComboBoxTest, TheListClosesWhenTheFocusLeavesForAnotherElement) {
    fill(3);
    clickButton();
    ASSERT_NE(combo_->getListBox(), nullptr);
    // The focus moving to the combo box's own parts keeps it open.
    env_->setFocus(combo_->getListButton());
    EXPECT_NE(combo_->getListBox(), nullptr);
    clickButton();
    clickButton();
    env_->setFocus(other_.get());
    EXPECT_EQ(combo_->getListBox(), nullptr);
    EXPECT_TRUE(env_->hasFocus(other_.get()));
}

TEST_F(GUIComboBoxTest, TheSelectionFollowsAddsRemovalsAndRange) {
    EXPECT_EQ(combo_->getText(), nullptr);
    fill(3);
    EXPECT_EQ(combo_->getSelected(), 0);
    combo_->setSelected(5);
    EXPECT_EQ(combo_->getSelected(), 0);
    combo_->setSelected(1);
    combo_->removeItem(0);
    // An earlier removal keeps the index, which now names the next item.
    EXPECT_EQ(combo_->getSelected(), 1);
    EXPECT_STREQ(combo_->getText(), L"item 2");
    EXPECT_EQ(std::wstring(combo_->getSelectedText()->getText()), L"item 1");
    combo_->removeItem(1);
    EXPECT_EQ(combo_->getSelected(), -1);
    EXPECT_EQ(std::wstring(combo_->getSelectedText()->getText()), L"");
    // Past the end once the list shrinks under it: the selection goes.
    combo_->clear();
    fill(3);
    combo_->setSelected(2);
    combo_->removeItem(0);
    EXPECT_EQ(combo_->getSelected(), -1);
    EXPECT_EQ(combo_->getText(), nullptr);
    EXPECT_EQ(std::wstring(combo_->getSelectedText()->getText()), L"");
    combo_->clear();
    EXPECT_EQ(combo_->getSelected(), -1);
}

TEST_F(GUIComboBoxTest, MouseAndKeyEventsPassOnUntouched) {
    fill(2);
    kqf::MouseEvent down{};
    down.type = kqf::IET_MOUSE_BTN_DOWN;
    EXPECT_FALSE(combo_->OnEvent(down));
    kqf::KeyEvent key{};
    key.type = kqf::IET_KEY_PRESSED;
    key.keyCode = 38;
    EXPECT_FALSE(combo_->OnEvent(key));
    EXPECT_EQ(parent_->inputs, 2);
    EXPECT_EQ(combo_->getSelected(), 0);
}

TEST_F(GUIComboBoxTest, ItemsRoundTripThroughAttributes) {
    fill(12);
    combo_->setSelected(7);
    combo_->setTextAlignment(EGUIA_CENTER, EGUIA_LOWERRIGHT);
    Ref<io::IAttributes> out = io::createAttributes();
    combo_->serializeAttributes(out.get(), nullptr);
    EXPECT_EQ(out->getStringW("Item11Text"), L"item 11");
    Ref<CGUIComboBox> copy = env_->addComboBox({0, 0, 100, 20}, parent_.get());
    copy->addItem(L"gone");
    copy->deserializeAttributes(out.get(), nullptr);
    ASSERT_EQ(copy->getItemCount(), 12u);
    for (uint32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(std::wstring(copy->getItem(i)), L"item " + std::to_wstring(i));
    }
    EXPECT_EQ(copy->getSelected(), 7);
    Ref<io::IAttributes> again = io::createAttributes();
    copy->serializeAttributes(again.get(), nullptr);
    EXPECT_STREQ(again->getEnum("HTextAlign"), "center");
    EXPECT_STREQ(again->getEnum("VTextAlign"), "lowerRight");
}

}  // namespace
}  // namespace vertix
