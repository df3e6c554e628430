// The environment's static texts: what the debug overlays set on them, kept
// in the order they were added; without a driver nothing is drawn.
#include <gtest/gtest.h>

#include "vertix/gui/gui_environment.h"

namespace vertix {
namespace {

TEST(GUIStaticText, ColoursSwitchTheirDrawingOnAndTextsKeepTheirOrder) {
    Ref<CGUIEnvironment> gui(new CGUIEnvironment(nullptr, nullptr, nullptr));
    CGUIStaticText* first = gui->addStaticText(L"FPS: ", {0, 600, 1136, 640});
    CGUIStaticText* second = gui->addStaticText(nullptr, {852, 0, 1136, 100});
    ASSERT_EQ(gui->getStaticTexts().size(), 2u);
    EXPECT_EQ(gui->getStaticTexts()[0].get(), first);
    EXPECT_EQ(gui->getStaticTexts()[1].get(), second);
    EXPECT_EQ(first->getText(), L"FPS: ");
    EXPECT_TRUE(second->getText().empty());
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isDrawingBackground());
    EXPECT_FALSE(first->isOverrideColorEnabled());

    first->setBackgroundColor(video::SColor(0x40, 0x40, 0x40, 0xc0));
    first->setOverrideColor(video::SColor(0xff, 0xff, 0xff, 0xff));
    EXPECT_TRUE(first->isDrawingBackground());
    EXPECT_EQ(first->getBackgroundColor().color, 0xc0404040u);
    EXPECT_TRUE(first->isOverrideColorEnabled());
    EXPECT_EQ(first->getOverrideColor().color, 0xffffffffu);

    // Bytes above 127 stay one character each.
    first->setText("TimeTotal: 5sec\xe9");
    EXPECT_EQ(first->getText(), L"TimeTotal: 5sec\u00e9");
    first->setText(static_cast<const char*>(nullptr));
    EXPECT_TRUE(first->getText().empty());
    second->setRelativePosition({1, 2, 3, 4});
    EXPECT_EQ(second->getRelativePosition(), core::rect<int32_t>(1, 2, 3, 4));

    // Without a driver or a font, drawing does nothing.
    gui->drawAll();
    EXPECT_EQ(gui->getFont(), nullptr);
}

}  // namespace
}  // namespace vertix
