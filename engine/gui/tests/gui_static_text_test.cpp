// The static text: word wrap (the width less 6, the hyphen rule, CR LF as one
// break), text height and width, attributes, and the environment's tooltip,
// which is a static text placed above the pointer and kept on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font_image_writer.h"
#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_font.h"
#include "vertix/gui/gui_static_text.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

using Rect = core::rect<int32_t>;
using Lines = std::vector<std::wstring>;

// Every glyph of the test font is 4 pixels wide and 6 high.
class GUIStaticTextTest : public testing::Test {
protected:
    void SetUp() override {
        font_ = Ref<CGUIFont>(new CGUIFont(static_cast<video::IVideoDriver*>(nullptr), "font"));
        Ref<video::CImage> image = test::writeFontImage(test::SFontImageSpec());
        ASSERT_TRUE(font_->loadTexture(image.get(), "font"));
        env_ = Ref<CGUIEnvironment>(new CGUIEnvironment(nullptr, driver_.get(), nullptr));
        env_->getSkin()->setFont(font_.get(), EGDF_DEFAULT);
        env_->setClock([](void* time) { return *static_cast<uint32_t*>(time); }, &time_);
    }
    Ref<CGUIStaticText> text(const wchar_t* content, int32_t width, bool wrap = true) {
        return env_->addStaticText(content, {0, 0, width, 50}, false, wrap);
    }

    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 200, 100)};
    Ref<CGUIFont> font_;
    Ref<CGUIEnvironment> env_;
    uint32_t time_ = 0;
};

TEST_F(GUIStaticTextTest, WordWrapBreaksAtSpacesAndAfterHyphens) {
    struct Case {
        const wchar_t* text;
        int32_t width;
        Lines lines;
    };
    const Case cases[] = {
        // 6 + 30: "WELL" (16) fits, "-KNOWN" (24) more does not.
        {L"WELL-KNOWN", 36, {L"WELL-", L"KNOWN"}},
        {L"WELL-KNOWN", 47, {L"WELL-KNOWN"}},
        // Strictly less: 40 + 6 is exactly the text, so it breaks.
        {L"WELL-KNOWN", 46, {L"WELL-", L"KNOWN"}},
        // A word wider than the line still gets a line of its own; the
        // space before a broken word is dropped.
        {L"A VERYLONGWORD B", 26, {L"A", L"VERYLONGWORD", L"B"}},
        {L"AB CD EF", 30, {L"AB CD", L"EF"}},
        {L"", 100, {L""}},
        {L"AB\nCD", 100, {L"AB ", L"CD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::string(c.text, c.text + wcslen(c.text)) << " " << c.width);
        Ref<CGUIStaticText> t = text(c.text, c.width);
        EXPECT_EQ(t->getTextLines(), c.lines);
    }
}

TEST_F(GUIStaticTextTest, CrLfIsOneBreakAndTheTextLosesTheLf) {
    Ref<CGUIStaticText> t = text(L"AB\r\nCD", 100, false);
    EXPECT_TRUE(t->getTextLines().empty());
    // Switching the wrap on breaks the text as it is then.
    t->setWordWrap(true);
    EXPECT_EQ(t->getTextLines(), (Lines{L"AB ", L"CD"}));
    EXPECT_STREQ(t->getText(), L"AB\rCD");
}

TEST_F(GUIStaticTextTest, HeightCountsLinesWithoutSpacingAndWidthTheWidestLine) {
    font_->setKerningHeight(2);
    Ref<CGUIStaticText> t = text(L"AB CD EF", 30);
    ASSERT_EQ(t->getTextLines().size(), 2u);
    EXPECT_EQ(t->getTextHeight(), 2 * (6 + 2));
    EXPECT_EQ(t->getTextWidth(), 20);
    t->setWordWrap(false);
    EXPECT_EQ(t->getTextHeight(), 8);
    EXPECT_EQ(t->getTextWidth(), 32);
    // A rectangle change breaks the text anew.
    t->setWordWrap(true);
    t->setRelativePosition({0, 0, 100, 50});
    EXPECT_EQ(t->getTextLines().size(), 1u);
    // Without a skin there is no height.
    env_->setSkin(nullptr);
    EXPECT_EQ(t->getTextHeight(), 0);
}

TEST_F(GUIStaticTextTest, BackgroundDefaultsToTheSkinFaceAndAttributesRoundTrip) {
    Ref<CGUIStaticText> t = text(L"X", 50);
    EXPECT_EQ(t->getBackgroundColor(), env_->getSkin()->getColor(EGDC_3D_FACE));
    EXPECT_STREQ(t->getTypeName(), "staticText");
    t->setBorderColor(video::SColor(1, 2, 3, 4));
    t->setOverrideColor(video::SColor(10, 20, 30, 40));
    t->setTextAlignment(EGUIA_CENTER, EGUIA_LOWERRIGHT);
    t->setWordWrap(false);
    Ref<io::IAttributes> attributes = io::createAttributes();
    t->serializeAttributes(attributes.get(), nullptr);
    EXPECT_STREQ(attributes->getAttributeName(17), "Border");
    EXPECT_STREQ(attributes->getAttributeName(23), "VTextAlign");

    Ref<CGUIStaticText> copy = text(L"", 10);
    copy->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_TRUE(copy->isOverrideColorEnabled());
    EXPECT_EQ(copy->getOverrideColor(), video::SColor(10, 20, 30, 40));
    EXPECT_FALSE(copy->isWordWrapEnabled());
    EXPECT_STREQ(copy->getText(), L"X");
    Ref<io::IAttributes> again = io::createAttributes();
    copy->serializeAttributes(again.get(), nullptr);
    EXPECT_STREQ(again->getEnum("HTextAlign"), "center");
    EXPECT_STREQ(again->getEnum("VTextAlign"), "lowerRight");
    EXPECT_TRUE(again->getBool("Border"));
}

TEST_F(GUIStaticTextTest, ToolTipShowsAfterTheDelayAboveThePointerAndStaysOnScreen) {
    env_->getSkin()->setFont(font_.get(), EGDF_TOOLTIP);
    Ref<CGUIElement> target(
        new CGUIElement(EGUIET_ELEMENT, env_.get(), env_.get(), 3, {150, 50, 200, 100}));
    target->setToolTipText(L"ABC");
    Ref<CGUIElement> other(
        new CGUIElement(EGUIET_ELEMENT, env_.get(), env_.get(), 4, {0, 0, 50, 50}));
    other->setToolTipText(L"AB");
    time_ = 5000;
    kqf::MouseEvent move{};
    move.type = kqf::IET_MOUSE_MOVED;
    move.position = kqf::PackPosition(195, 98);
    env_->OnEvent(move);
    time_ = 5999;
    env_->drawAll();
    EXPECT_EQ(env_->getToolTipElement(), nullptr);
    time_ = 6000;
    env_->drawAll();
    CGUIElement* tip = env_->getToolTipElement();
    ASSERT_NE(tip, nullptr);
    // 12 + 2 x 2 wide, 6 high: (195, 91, 211, 96), moved left to end at 200.
    // Its wrap width (16 - 6) is less than the word, which therefore starts a
    // second line after an empty one: the bottom is the top plus two lines.
    EXPECT_EQ(tip->getRelativePosition(), Rect(184, 91, 200, 103));
    EXPECT_STREQ(tip->getText(), L"ABC");
    EXPECT_TRUE(tip->isSubElement());
    EXPECT_EQ(env_->getChildren().back(), tip);
    // Moving on removes it and lets the next one come 500 ms after the stamp.
    move.position = kqf::PackPosition(10, 10);
    env_->OnEvent(move);
    EXPECT_EQ(env_->getToolTipElement(), nullptr);
    EXPECT_EQ(env_->getChildren().size(), 2u);
    EXPECT_EQ(env_->getToolTipLaunchTime(), 5500u);
}

}  // namespace
}  // namespace vertix
