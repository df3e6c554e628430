// The skin: palettes and sizes by type, out-of-range kinds, the colour mix
// with its exact factors, the shapes as sequences of rectangles, and its
// attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"
#include "vertix/video/null_driver.h"

namespace vertix {
namespace {

using Rect = core::rect<int32_t>;

// ARGB as the palettes are written.
video::SColor argb(uint32_t v) {
    // The constructor takes red, green, blue, alpha, while v holds alpha in its top byte, so the
    // bytes are reordered here. Alpha needs no mask, since shifting an unsigned 32-bit value right
    // by 24 leaves eight bits.
    return video::SColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, v >> 24);
}
uint32_t toArgb(video::SColor c) {
    // Inverse of argb: channel 3 is alpha and goes back to the top byte, channels 0 to 2 are red,
    // green and blue. Both helpers must agree on this order or the colour checks below lose their
    // meaning.
    return c.getChannel(3) << 24 | c.getChannel(0) << 16 | c.getChannel(1) << 8 | c.getChannel(2);
}

// Left, top, right, bottom, the same order as the braces used to build a Rect, so expected strings
// can be compared with the arguments by eye.
std::string rectText(const Rect& r) {
    return std::to_string(r.upperLeftCorner.x) + "," + std::to_string(r.upperLeftCorner.y) + "," +
           std::to_string(r.lowerRightCorner.x) + "," + std::to_string(r.lowerRightCorner.y);
}

std::string hex(video::SColor c) {
    // Eight hex digits and the terminator need nine characters.
    char text[16];
    // The zero padding keeps eight digits when alpha is small: 0x00FF0010 prints as 00FF0010, not
    // FF0010.
    std::snprintf(text, sizeof text, "%08X", toArgb(c));
    return text;
}

// Writes every shape it is asked to draw instead of drawing it.
class RecordingSkin : public CGUISkin {
public:
    RecordingSkin(int32_t type, video::IVideoDriver* driver) : CGUISkin(type, driver) {}
    std::vector<std::string> calls;

protected:
    // Calls are kept in drawing order, which matters because later fills cover earlier ones. The
    // clip rectangle is left out of the text, so these tests say nothing about clipping.
    void fill(video::SColor color, const Rect& r, const Rect*) override {
        calls.push_back("fill " + hex(color) + " " + rectText(r));
    }
    // The corners are written upper left, upper right, lower left, lower right. A text ending in A
    // A B B therefore changes from top to bottom, and one ending in A B A B from left to right.
    void gradient(const Rect& r, video::SColor ul, video::SColor ur, video::SColor ll,
                  video::SColor lr, const Rect*) override {
        calls.push_back("gradient " + rectText(r) + " " + hex(ul) + " " + hex(ur) + " " + hex(ll) +
                        " " + hex(lr));
    }
};

class GUISkinTest : public testing::Test {
protected:
    // Each call builds a new skin with an empty call list, so shapes drawn by one type can't leak
    // into the expectations of another.
    Ref<RecordingSkin> skin(int32_t type) {
        return Ref<RecordingSkin>(new RecordingSkin(type, driver_.get()));
    }
    Ref<video::IVideoDriver> driver_{new video::CNullDriver(nullptr, 64, 64)};
};

TEST_F(GUISkinTest, TypesChooseTheirPaletteSizesAndGradients) {
    struct Case {
        int32_t type;
        bool gradient;
        int32_t menuHeight;
        uint32_t activeBorder;
    };
    // Types 0 and 1 share one palette and set of sizes, and 2 and 3 another. Types 1 and 2 have
    // gradients. An unknown type such as -1 gets the second palette without gradients, yet getType
    // still returns the number given.
    const Case cases[] = {{0, false, 30, 0x65730E10},
                          {1, true, 30, 0x65730E10},
                          {2, true, 48, 0x80404040},
                          {3, false, 48, 0x80404040},
                          {-1, false, 48, 0x80404040}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Ref<RecordingSkin> s = skin(c.type);
        EXPECT_EQ(s->usesGradient(), c.gradient);
        EXPECT_EQ(s->getSize(EGDS_MENU_HEIGHT), c.menuHeight);
        EXPECT_EQ(toArgb(s->getColor(EGDC_ACTIVE_BORDER)), c.activeBorder);
        EXPECT_EQ(s->getType(), c.type);
    }
}

TEST_F(GUISkinTest, OutOfRangeKindsAndTheDefaultFont) {
    Ref<RecordingSkin> s = skin(1);
    // There are 21 colours, so 20 is the last valid index and 21 the first one outside, which
    // reads as zero.
    EXPECT_EQ(s->getColor(21).color, 0u);
    const video::SColor before = s->getColor(20);
    // Writing one past the end must not spill into the last valid colour.
    s->setColor(21, argb(0x12345678));
    EXPECT_EQ(s->getColor(20), before);
    // The first index past the 10 sizes, and below past the 23 icons, also reads as 0.
    EXPECT_EQ(s->getSize(10), 0);
    EXPECT_EQ(s->getIcon(23), 0u);
    EXPECT_EQ(s->getIcon(EGDI_WINDOW_RESIZE), 242u);
    EXPECT_EQ(s->getIcon(EGDI_MENU_MORE), 232u);
    // Texts differ from the other kinds: an index past the 8 entries falls back to the OK text
    // instead of an empty value. The fallback reads the current entry, so after OK is changed to
    // Fine, index 100 gives Fine too.
    EXPECT_STREQ(s->getDefaultText(8), L"OK");
    s->setDefaultText(EGDT_MSG_BOX_OK, L"Fine");
    EXPECT_STREQ(s->getDefaultText(100), L"Fine");
    EXPECT_STREQ(s->getDefaultText(EGDT_WINDOW_RESTORE), L"Restore");

    Ref<CGUIFont> font(new CGUIFont(static_cast<video::IVideoDriver*>(nullptr), "font"));
    // With no default font set there is nothing to fall back on, so the result is null. Once the
    // default is set, kinds without a font of their own and kinds out of range both return it.
    EXPECT_EQ(s->getFont(EGDF_MENU), nullptr);
    s->setFont(font.get(), EGDF_DEFAULT);
    EXPECT_EQ(s->getFont(EGDF_MENU), font);
    EXPECT_EQ(s->getFont(9), font);
    // Index 9 reads as the default font but must not write to it. The count of 2 is the local
    // reference plus the skin's default slot; it would drop to 1 if this call had cleared that
    // slot.
    s->setFont(nullptr, 9);
    EXPECT_EQ(font->getReferenceCount(), 2);
}

// Each channel, alpha included, becomes a * (1 - f) + b * f, clamped to 0..255 with the fraction
// cut off. The factors are given as bit patterns to fix the exact float. With 0.6 the first case
// gives 210 * 0.4 + 50 * 0.6 = 114, which is 0x72.
TEST_F(GUISkinTest, MixUsesTheExactFactors) {
    // Expected values worked out from the rule in single precision.
    EXPECT_EQ(toArgb(CGUISkin::mix(argb(0x65D2D2D2), argb(0x65323232),
                                   std::bit_cast<float>(0x3F19999Au))),
              0x65727272u);
    // At 0.8 towards black, red is 107 * 0.2 = 21.4 and becomes 0x15, and blue is 8 * 0.2 = 1.6
    // and becomes 1. The blue channel shows that the result is truncated, not rounded.
    EXPECT_EQ(toArgb(CGUISkin::mix(argb(0xFF6B2408), argb(0xFF000000),
                                   std::bit_cast<float>(0x3F4CCCCDu))),
              0xFF150701u);
    // This factor is one step below the float nearest 0.2. The exact sum is a hair under 243, and
    // single precision rounds it up to 243 (0xF3) before the cut. Working in double precision
    // could leave 242, so the float type is part of the rule.
    EXPECT_EQ(toArgb(CGUISkin::mix(argb(0xF0F0F0F0), argb(0xFFFFFFFF),
                                   std::bit_cast<float>(0x3E4CCCCCu))),
              0xF3F3F3F3u);
    // Saturation and the lower clamp.
    EXPECT_EQ(toArgb(CGUISkin::mix(argb(0x00FF0010), argb(0xFFFF00FF), 2.0f)), 0xFFFF00FFu);
    // A factor above 1 gives the first colour a negative weight: 128 * (1 - 2) + 0 = -128, which
    // must stop at 0 and not wrap around.
    EXPECT_EQ(toArgb(CGUISkin::mix(argb(0x80800010), argb(0x00000000), 2.0f)), 0x00000000u);
}

TEST_F(GUISkinTest, ButtonPanesByType) {
    Ref<RecordingSkin> flat = skin(0);
    // The pane is built from nested fills, each covering most of the one before. What stays
    // visible of the earlier ones is a one pixel edge: the second fill ends at 49,39, leaving the
    // first to show at the right and bottom.
    flat->drawButtonPane(nullptr, {10, 20, 50, 40}, nullptr);
    EXPECT_EQ(flat->calls,
              (std::vector<std::string>{"fill 65323232 10,20,50,40", "fill 65FFFFFF 10,20,49,39",
                                        "fill 65828282 11,21,49,39", "fill 65D2D2D2 11,21,48,38"}));
    Ref<RecordingSkin> metallic = skin(1);
    // Pressing swaps the first two colours, so the light edge moves to the right and bottom. The
    // face starts at 12,22 instead of 11,21, one pixel further in. Its lower colour 65727272 is
    // the 0.6 mix worked out in MixUsesTheExactFactors.
    metallic->drawPressedButtonPane(nullptr, {10, 20, 50, 40}, nullptr);
    EXPECT_EQ(metallic->calls, (std::vector<std::string>{
                                   "fill 65FFFFFF 10,20,50,40", "fill 65323232 10,20,49,39",
                                   "fill 65828282 11,21,49,39",
                                   "gradient 12,22,49,39 65D2D2D2 65D2D2D2 65727272 65727272"}));
    // Ember: a sunken pane one pixel larger, filled with the lightened window.
    Ref<RecordingSkin> ember = skin(2);
    ember->drawButtonPane(nullptr, {10, 20, 50, 40}, nullptr);
    EXPECT_EQ(ember->calls,
              (std::vector<std::string>{"fill 40DCCCC7 9,19,51,41", "fill 50F1E8E4 9,19,50,40",
                                        "fill 803A312E 10,20,50,40", "fill 60827976 10,20,49,39",
                                        "fill F1F1F1F1 11,21,49,39"}));
}

TEST_F(GUISkinTest, WindowBackgroundReturnsTheTitleBarDrawnOrNot) {
    // The returned rectangle must not depend on whether the title bar is drawn, so a caller can
    // ask for it without drawing one. Drawing the title adds a single call after the seven of the
    // background.
    for (bool title : {false, true}) {
        Ref<RecordingSkin> s = skin(1);
        EXPECT_EQ(
            s->drawWindowBackground(nullptr, title, argb(0xFF6B2408), {10, 20, 110, 120}, nullptr),
            Rect(12, 22, 108, 39));
        // An assertion rather than an expectation, because the lines below index into calls and
        // would read past its end if the count were short.
        ASSERT_EQ(s->calls.size(), title ? 8u : 7u);
        EXPECT_EQ(s->calls[6], "gradient 11,21,108,118 65D2D2D2 65D2D2D2 65D2D2D2 65828282");
        if (title) {
            // Runs from left to right, from the title colour to its 0.8 mix with black, the value
            // checked in MixUsesTheExactFactors.
            EXPECT_EQ(s->calls[7], "gradient 12,22,108,39 FF6B2408 FF150701 FF6B2408 FF150701");
        }
    }
    // Without a driver there is nothing to draw on, and the rectangle comes back as passed in,
    // with no inset.
    Ref<CGUISkin> bare(new CGUISkin(1, nullptr));
    EXPECT_EQ(bare->drawWindowBackground(nullptr, true, argb(0), {1, 2, 3, 4}, nullptr),
              Rect(1, 2, 3, 4));
}

TEST_F(GUISkinTest, TabsToolBarsAndMenus) {
    Ref<RecordingSkin> s = skin(0);
    // The -1 leaves the header height to the skin, which here starts the body at y 32. There are
    // edge lines at the left, right and bottom but none along the top, where the headers sit.
    s->drawTabBody(nullptr, true, true, {0, 0, 100, 100}, nullptr, -1, 0);
    EXPECT_EQ(s->calls,
              (std::vector<std::string>{"fill 65FFFFFF 0,32,1,100", "fill 65828282 99,32,100,100",
                                        "fill 65828282 0,99,100,100", "fill 65D2D2D2 1,32,99,99"}));
    // The list grows over the life of the skin, so it has to be emptied before the next shape is
    // checked by index.
    s->calls.clear();
    s->drawTabButton(nullptr, true, {0, 0, 40, 20}, nullptr, 1);
    EXPECT_EQ(s->calls.size(), 5u);
    EXPECT_EQ(s->calls[2], "fill 65D2D2D2 1,-1,38,19");

    Ref<RecordingSkin> ember = skin(2);
    ember->drawToolBar(nullptr, {0, 0, 100, 30}, nullptr);
    EXPECT_EQ(ember->calls, (std::vector<std::string>{
                                "fill 50F1E8E4 0,29,100,30",
                                "gradient 0,0,100,30 F0D9D2CB F0F1E8E4 F0D9D2CB F0F1E8E4"}));
    ember->calls.clear();
    ember->drawMenuPane(nullptr, {0, 10, 100, 30}, nullptr);
    // The first fill reaches beyond the given pane: one pixel at the left, right and bottom, but
    // four at the top, from y 10 to 6.
    EXPECT_EQ(ember->calls.front(), "fill 40DCCCC7 -1,6,101,31");
}

TEST_F(GUISkinTest, AttributesRoundTripAcrossTypesAndEmptyContainersReset) {
    Ref<RecordingSkin> source = skin(2);
    // A text and an icon are changed from their defaults so that the comparison below can't pass
    // on values the copy already had.
    source->setDefaultText(EGDT_WINDOW_CLOSE, L"Schlie\u00dfen");
    source->setIcon(EGDI_FILE, 7);
    Ref<io::IAttributes> attributes = io::createAttributes();
    source->serializeAttributes(attributes.get(), nullptr);
    // One attribute per entry, with no entry for the type. The colours come first, so index 21 is
    // the first size.
    EXPECT_EQ(attributes->getAttributeCount(), 21u + 10u + 8u + 23u);
    EXPECT_STREQ(attributes->getAttributeName(0), "3DDarkShadow");
    EXPECT_STREQ(attributes->getAttributeName(21), "ScrollBarSize");

    // Type 0 has another palette and other sizes than type 2, so equal values after loading must
    // come from the container. The type itself isn't stored and stays 0.
    Ref<RecordingSkin> copy = skin(0);
    copy->deserializeAttributes(attributes.get(), nullptr);
    for (uint32_t i = 0; i < EGDC_COUNT; ++i) {
        EXPECT_EQ(copy->getColor(i), source->getColor(i)) << i;
    }
    for (uint32_t i = 0; i < EGDS_COUNT; ++i) {
        EXPECT_EQ(copy->getSize(i), source->getSize(i)) << i;
    }
    for (uint32_t i = 0; i < EGDI_COUNT; ++i) {
        EXPECT_EQ(copy->getIcon(i), source->getIcon(i)) << i;
    }
    EXPECT_STREQ(copy->getDefaultText(EGDT_WINDOW_CLOSE), L"Schlie\u00dfen");
    EXPECT_EQ(copy->getType(), 0);

    Ref<io::IAttributes> empty = io::createAttributes();
    // Missing entries aren't skipped: they load as zero or an empty text and overwrite what the
    // skin had. A partial container therefore wipes the rest of the skin.
    copy->deserializeAttributes(empty.get(), nullptr);
    EXPECT_EQ(copy->getSize(EGDS_BUTTON_HEIGHT), 0);
    EXPECT_EQ(copy->getIcon(EGDI_FILE), 0u);
    EXPECT_STREQ(copy->getDefaultText(EGDT_MSG_BOX_OK), L"");
}

TEST_F(GUISkinTest, EnvironmentCreatesAMetallicSkinAndSwapsItByAttributes) {
    Ref<CGUIEnvironment> env(new CGUIEnvironment(nullptr, driver_.get(), nullptr));
    ASSERT_TRUE(env->getSkin());
    EXPECT_EQ(env->getSkin()->getType(), EGST_WINDOWS_METALLIC);
    Ref<io::IAttributes> attributes = io::createAttributes();
    env->serializeAttributes(attributes.get(), nullptr);
    EXPECT_STREQ(attributes->getEnum("Skin"), "metallic");
    // The environment stores the skin's type next to the skin's own attributes in one container.
    // On loading, the type has to be applied first and the values then read into the new skin, or
    // MenuHeight would be the 48 of the ember type instead of 77.
    attributes->setEnum("Skin", "ember", GUISkinTypeNames);
    attributes->setInt("MenuHeight", 77);
    // Moved after saving, so the load has to bring back the full 64 by 64 screen of the driver.
    env->setRelativePosition({5, 5, 10, 10});
    env->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(env->getSkin()->getType(), EGST_BURNING_SKIN);
    EXPECT_EQ(env->getSkin()->getSize(EGDS_MENU_HEIGHT), 77);
    EXPECT_EQ(env->getAbsolutePosition(), Rect(0, 0, 64, 64));
}

}  // namespace
}  // namespace vertix
