/*
 * Holds the look of the GUI, as tables of colours, sizes, texts, icons and fonts indexed by kind,
 * and paints the panes, frames and tabs built from them. The constructor copies one of two
 * built-in sets into the tables; setters and attribute loading can replace entries later, and the
 * drawing methods read the tables afresh on each call. Everything painted as a rectangle ends in
 * fill() or gradient(), which use driver_ unchecked, so each public drawing method returns early
 * when there is no driver. The skin type picks both the starting values and, together with
 * useGradient_, the way panes are drawn.
 */
#include "vertix/gui/gui_skin.h"

#include <algorithm>
#include <bit>

#include "vertix/logger.h"
#include "vertix/video/video_driver.h"

namespace vertix {

const char* const GUISkinTypeNames[] = {"classic", "metallic", "ember", nullptr};

// These names are the keys under which colours are saved and loaded, paired with colors_ by index.
// The order must therefore match the colour enumeration, and renaming an entry breaks existing
// skin files. The size, text and icon names below work the same way.
const char* const GUISkinColorNames[] = {
    "3DDarkShadow",      "3DShadow",      "3DFace",         "3DHighlight",     "3DLight",
    "ActiveBorder",      "ActiveCaption", "AppWorkspace",   "ButtonText",      "GrayText",
    "Highlight",         "HighlightText", "InactiveBorder", "InactiveCaption", "ToolTip",
    "ToolTipBackground", "ScrollBar",     "Window",         "WindowSymbol",    "Icon",
    "IconHighlight",     nullptr};

const char* const GUISkinSizeNames[] = {"ScrollBarSize",
                                        "MenuHeight",
                                        "WindowButtonWidth",
                                        "CheckBoxWidth",
                                        "MessageBoxWidth",
                                        "MessageBoxHeight",
                                        "ButtonWidth",
                                        "ButtonHeight",
                                        "TextDistanceX",
                                        "TextDistanceY",
                                        nullptr};

const char* const GUISkinTextNames[] = {
    "MessageBoxOkay",       "MessageBoxCancel",    "MessageBoxYes",
    "MessageBoxNo",         "WindowButtonClose",   "WindowButtonMaximize",
    "WindowButtonMinimize", "WindowButtonRestore", nullptr};

const char* const GUISkinIconNames[] = {"windowMaximize", "windowRestore",   "windowClose",
                                        "windowMinimize", "windowResize",    "cursorUp",
                                        "cursorDown",     "cursorLeft",      "cursorRight",
                                        "menuMore",       "checkBoxChecked", "dropDown",
                                        "smallCursorUp",  "smallCursorDown", "radioButtonChecked",
                                        "moreLeft",       "moreRight",       "moreUp",
                                        "moreDown",       "expand",          "collapse",
                                        "file",           "directory",       nullptr};

namespace {

// The palettes are written as ARGB words, alpha in the top byte.
constexpr uint32_t kClassicPalette[EGDC_COUNT] = {
    0x65323232, 0x65828282, 0x65D2D2D2, 0x65FFFFFF, 0x65D2D2D2, 0x65730E10, 0xC8FFFFFF,
    0x65646464, 0xF00A0A0A, 0xF0828282, 0x656B2408, 0xF0FFFFFF, 0x65A5A5A5, 0x65D2D2D2,
    0xC8000000, 0xC8E1FFFF, 0x65E6E6E6, 0x65FFFFFF, 0xC80A0A0A, 0xC8FFFFFF, 0xC86B2408};
// Used for any type that is neither classic nor metallic, as the constructor falls through to it.
constexpr uint32_t kEmberPalette[EGDC_COUNT] = {
    0x60827976, 0x50F1E8E4, 0xC0D9D2CB, 0x40DCCCC7, 0x803A312E, 0x80404040, 0xF0D0D0D0,
    0xC0646464, 0xD0161616, 0x3C141414, 0x6C606060, 0xD0E0E0E0, 0xF0A5A5A5, 0xF0D2D2D2,
    0xF033200F, 0xC0D9D2CB, 0xF0E0E0E0, 0xF0F0F0F0, 0xD0161616, 0xD0161616, 0xD0606060};
// The values follow the order of GUISkinSizeNames. The two sets differ in the menu height, 30
// against 48, and in the text distances, 2 and 0 against 3 and 2.
constexpr int32_t kClassicSizes[EGDS_COUNT] = {14, 30, 15, 18, 500, 200, 80, 30, 2, 0};
constexpr int32_t kEmberSizes[EGDS_COUNT] = {14, 48, 15, 18, 500, 200, 80, 30, 3, 2};
// Sprite numbers in the skin's sprite bank, in the order of GUISkinIconNames. Numbers may repeat:
// cursorRight and menuMore both use 232.
constexpr uint32_t kIcons[EGDI_COUNT] = {225, 226, 227, 228, 242, 229, 230, 231, 232, 232, 233, 234,
                                         235, 236, 237, 238, 239, 240, 241, 243, 244, 245, 246};
const wchar_t* const kTexts[EGDT_COUNT] = {L"OK",    L"Cancel",   L"Yes",      L"No",
                                           L"Close", L"Maximize", L"Minimize", L"Restore"};

// The factors are those single-precision values exactly (1 - 0.9 and 1 - 0.8
// rounded in float), so that mixed colours come out the same on every build.
const float kLighten10 = std::bit_cast<float>(0x3DCCCCD0u);
// The literal 0.2f has the bit pattern 0x3E4CCCCD, one above this value, so writing it here could
// change a mixed colour.
const float kLighten20 = std::bit_cast<float>(0x3E4CCCCCu);
const float kShade80 = std::bit_cast<float>(0x3F4CCCCDu);
const float kButtonBottom = std::bit_cast<float>(0x3F19999Au);

// Takes alpha from the top byte and passes it last, as the colour constructor expects: 0xFF000000
// becomes red, green and blue 0 with alpha 255.
video::SColor argb(uint32_t value) {
    return video::SColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, value >> 24);
}

}  // namespace

// useGradient_ is true for types 1 and 2 only. For type 0 the unsigned subtraction wraps to the
// largest value and fails the comparison, so one test covers both ends.
CGUISkin::CGUISkin(int32_t type, video::IVideoDriver* driver)
    : driver_(driver), useGradient_(static_cast<uint32_t>(type) - 1u < 2u), type_(type) {
    const bool classic = type == EGST_WINDOWS_CLASSIC || type == EGST_WINDOWS_METALLIC;
    for (uint32_t i = 0; i < EGDC_COUNT; ++i) {
        colors_[i] = argb(classic ? kClassicPalette[i] : kEmberPalette[i]);
    }
    for (uint32_t i = 0; i < EGDS_COUNT; ++i) {
        sizes_[i] = classic ? kClassicSizes[i] : kEmberSizes[i];
    }
    // Icons and texts start out the same for all skin types.
    for (uint32_t i = 0; i < EGDI_COUNT; ++i) {
        icons_[i] = kIcons[i];
    }
    for (uint32_t i = 0; i < EGDT_COUNT; ++i) {
        texts_[i] = kTexts[i];
    }
}

CGUISkin::~CGUISkin() {
    spriteBank_.reset();
    for (int32_t i = EGDF_COUNT - 1; i >= 0; --i) {
        fonts_[i].reset();
    }
}

// Moves each channel, alpha included, from c towards t: f = 0 gives c and f = 1 gives t. Results
// are held to 0..255 and the fraction is cut off, so 10 mixed halfway with 21 gives 15, not 16.
video::SColor CGUISkin::mix(video::SColor c, video::SColor t, float f) {
    video::SColor out;
    for (int k = 0; k < 4; ++k) {
        const float from = static_cast<float>(c.getChannel(k));
        const float to = static_cast<float>(t.getChannel(k));
        const float v = from + (to - from) * f;
        // The clamp comes before the conversion because turning a negative or too large float into
        // an unsigned integer is undefined.
        out.setChannel(k, v > 255.0f ? 255u : static_cast<uint32_t>(v < 0.0f ? 0.0f : v));
    }
    return out;
}

// Unknown kinds give a colour with all bits zero; setColor() ignores them. The size and icon
// accessors treat bad kinds alike, with 0 as the result.
video::SColor CGUISkin::getColor(uint32_t kind) const {
    return kind < EGDC_COUNT ? colors_[kind] : video::SColor(0);
}

void CGUISkin::setColor(uint32_t kind, video::SColor color) {
    if (kind < EGDC_COUNT) {
        colors_[kind] = color;
    }
}

int32_t CGUISkin::getSize(uint32_t kind) const {
    return kind < EGDS_COUNT ? sizes_[kind] : 0;
}

void CGUISkin::setSize(uint32_t kind, int32_t size) {
    if (kind < EGDS_COUNT) {
        sizes_[kind] = size;
    }
}

// An unknown kind falls back to the first text, so the result is never null. The pointer leads
// into texts_ and is good only until that text is replaced by setDefaultText() or by loading
// attributes.
const wchar_t* CGUISkin::getDefaultText(uint32_t kind) const {
    return texts_[kind < EGDT_COUNT ? kind : 0].c_str();
}

void CGUISkin::setDefaultText(uint32_t kind, const wchar_t* text) {
    if (kind < EGDT_COUNT) {
        // Null is stored as an empty text, since a string cannot be assigned from a null pointer.
        texts_[kind] = text != nullptr ? text : L"";
    }
}

// Kinds without a font of their own, and unknown kinds, use the default font. The result is null
// if that has not been set either, so callers have to test it.
Ref<IGUIFont> CGUISkin::getFont(uint32_t kind) const {
    if (kind < EGDF_COUNT && fonts_[kind]) {
        return fonts_[kind];
    }
    return fonts_[EGDF_DEFAULT];
}

// Passing null clears the entry, after which getFont() returns the default font for that kind.
void CGUISkin::setFont(IGUIFont* font, uint32_t kind) {
    if (kind < EGDF_COUNT) {
        fonts_[kind] = Ref<IGUIFont>(font);
    }
}

uint32_t CGUISkin::getIcon(uint32_t kind) const {
    return kind < EGDI_COUNT ? icons_[kind] : 0;
}

void CGUISkin::setIcon(uint32_t kind, uint32_t index) {
    if (kind < EGDI_COUNT) {
        icons_[kind] = index;
    }
}

// Callers must have checked driver_. The 2D material is set on each call, so a rectangle does not
// depend on what was drawn before it.
void CGUISkin::fill(video::SColor color, const core::rect<int32_t>& r,
                    const core::rect<int32_t>* clip) {
    driver_->setMaterial(driver_->get2DMaterial(nullptr, true));
    driver_->draw2DRectangle(color, r, clip);
}

void CGUISkin::gradient(const core::rect<int32_t>& r, video::SColor ul, video::SColor ur,
                        video::SColor ll, video::SColor lr, const core::rect<int32_t>* clip) {
    // The driver takes its corners round the rectangle from the upper left.
    driver_->setMaterial(driver_->get2DMaterial(nullptr, true));
    driver_->draw2DRectangleGradient(r, ul, ll, lr, ur, clip);
}

// Fills the inner area shared by raised and pressed buttons. With gradients, the bottom edge is
// the face colour taken 0.6 of the way to the dark shadow.
void CGUISkin::drawFace(const core::rect<int32_t>& q, const core::rect<int32_t>* clip) {
    const video::SColor face = colors_[EGDC_3D_FACE];
    if (useGradient_) {
        const video::SColor bottom = mix(face, colors_[EGDC_3D_DARK_SHADOW], kButtonBottom);
        gradient(q, face, face, bottom, bottom, clip);
    } else {
        fill(face, q, clip);
    }
}

void CGUISkin::drawButtonPane(CGUIElement* element, const core::rect<int32_t>& r,
                              const core::rect<int32_t>* clip) {
    if (driver_ == nullptr) {
        return;
    }
    if (type_ == EGST_BURNING_SKIN) {
        // The pane is one pixel larger on each side than the rectangle asked for, so this type of
        // button reaches outside its element unless clip cuts it.
        const core::rect<int32_t> q(r.upperLeftCorner.x - 1, r.upperLeftCorner.y - 1,
                                    r.lowerRightCorner.x + 1, r.lowerRightCorner.y + 1);
        drawSunkenPane(element, mix(colors_[EGDC_WINDOW], argb(0xFFFFFFFF), kLighten10), false,
                       true, q, clip);
        return;
    }
    core::rect<int32_t> q = r;
    // The bevel is made of nested fills, each leaving one edge of the previous one visible, so
    // their order is what shapes it. For (0,0)-(80,30) the dark shadow fills everything, the
    // highlight (0,0)-(79,29), the shadow (1,1)-(79,29) and the face (1,1)-(78,28). That leaves
    // light on the left and top, and two dark lines on the right and bottom.
    fill(colors_[EGDC_3D_DARK_SHADOW], q, clip);
    q.lowerRightCorner -= core::vector2d<int32_t>(1, 1);
    fill(colors_[EGDC_3D_HIGH_LIGHT], q, clip);
    q.upperLeftCorner += core::vector2d<int32_t>(1, 1);
    fill(colors_[EGDC_3D_SHADOW], q, clip);
    q.lowerRightCorner -= core::vector2d<int32_t>(1, 1);
    drawFace(q, clip);
}

void CGUISkin::drawPressedButtonPane(CGUIElement*, const core::rect<int32_t>& r,
                                     const core::rect<int32_t>* clip) {
    if (driver_ == nullptr) {
        return;
    }
    // The same nesting with light and dark exchanged. For (0,0)-(80,30) the face ends up at
    // (2,2)-(79,29), one pixel further right and down than on the raised button, which makes it
    // look pushed in.
    core::rect<int32_t> q = r;
    fill(colors_[EGDC_3D_HIGH_LIGHT], q, clip);
    q.lowerRightCorner -= core::vector2d<int32_t>(1, 1);
    fill(colors_[EGDC_3D_DARK_SHADOW], q, clip);
    q.upperLeftCorner += core::vector2d<int32_t>(1, 1);
    fill(colors_[EGDC_3D_SHADOW], q, clip);
    q.upperLeftCorner += core::vector2d<int32_t>(1, 1);
    drawFace(q, clip);
}

void CGUISkin::drawSunkenPane(CGUIElement*, video::SColor background, bool flat,
                              bool fillBackground, const core::rect<int32_t>& r,
                              const core::rect<int32_t>* clip) {
    if (driver_ == nullptr) {
        return;
    }
    const int32_t x0 = r.upperLeftCorner.x;
    const int32_t y0 = r.upperLeftCorner.y;
    const int32_t x1 = r.lowerRightCorner.x;
    const int32_t y1 = r.lowerRightCorner.y;
    if (flat) {
        // In the flat style the background goes first, as the edge lines lie inside the same
        // rectangle and would be covered by it.
        if (fillBackground) {
            fill(background, r, clip);
        }
        fill(colors_[EGDC_3D_SHADOW], {x0, y0, x1, y0 + 1}, clip);
        fill(colors_[EGDC_3D_SHADOW], {x0, y0, x0 + 1, y1}, clip);
        fill(colors_[EGDC_3D_HIGH_LIGHT], {x1 - 1, y0, x1, y1}, clip);
        fill(colors_[EGDC_3D_HIGH_LIGHT], {x0, y1 - 1, x1, y1}, clip);
        return;
    }
    core::rect<int32_t> q = r;
    if (fillBackground) {
        fill(colors_[EGDC_3D_HIGH_LIGHT], q, clip);
    }
    // From here each fill trims one pixel from the lower right or the upper left in turn, leaving
    // two lines on every side. For (0,0)-(80,30) the background covers (2,2)-(78,28).
    q.lowerRightCorner -= core::vector2d<int32_t>(1, 1);
    fill(colors_[EGDC_3D_SHADOW], q, clip);
    q.upperLeftCorner += core::vector2d<int32_t>(1, 1);
    fill(colors_[EGDC_3D_LIGHT], q, clip);
    q.lowerRightCorner -= core::vector2d<int32_t>(1, 1);
    fill(colors_[EGDC_3D_DARK_SHADOW], q, clip);
    q.upperLeftCorner += core::vector2d<int32_t>(1, 1);
    fill(background, q, clip);
}

// Draws a raised outline with one line on the left and top and two on the right and bottom.
// Callers fill their body from one pixel inside the upper left to two pixels inside the lower
// right so as not to cover these lines. driver_ must not be null.
void CGUISkin::drawFrameLines(const core::rect<int32_t>& r, const core::rect<int32_t>* clip) {
    const int32_t x0 = r.upperLeftCorner.x;
    const int32_t y0 = r.upperLeftCorner.y;
    const int32_t x1 = r.lowerRightCorner.x;
    const int32_t y1 = r.lowerRightCorner.y;
    fill(colors_[EGDC_3D_HIGH_LIGHT], {x0, y0, x1, y0 + 1}, clip);
    fill(colors_[EGDC_3D_HIGH_LIGHT], {x0, y0, x0 + 1, y1}, clip);
    fill(colors_[EGDC_3D_DARK_SHADOW], {x1 - 1, y0, x1, y1}, clip);
    fill(colors_[EGDC_3D_SHADOW], {x1 - 2, y0 + 1, x1 - 1, y1 - 1}, clip);
    fill(colors_[EGDC_3D_DARK_SHADOW], {x0, y1 - 1, x1, y1}, clip);
    fill(colors_[EGDC_3D_SHADOW], {x0 + 1, y1 - 2, x1 - 1, y1 - 1}, clip);
}

// Returns the title bar's rectangle whether or not the bar is drawn, so a caller can place the
// title from it. Without a driver it returns r unchanged.
core::rect<int32_t> CGUISkin::drawWindowBackground(CGUIElement*, bool drawTitleBar,
                                                   video::SColor titleBarColor,
                                                   const core::rect<int32_t>& r,
                                                   const core::rect<int32_t>* clip) {
    if (driver_ == nullptr) {
        return r;
    }
    drawFrameLines(r, clip);
    const int32_t x0 = r.upperLeftCorner.x;
    const int32_t y0 = r.upperLeftCorner.y;
    const int32_t x1 = r.lowerRightCorner.x;
    const int32_t y1 = r.lowerRightCorner.y;
    const core::rect<int32_t> body(x0 + 1, y0 + 1, x1 - 2, y1 - 2);
    const video::SColor face = colors_[EGDC_3D_FACE];
    const video::SColor white = argb(0xFFFFFFFF);
    if (!useGradient_) {
        fill(face, body, clip);
    } else if (type_ == EGST_BURNING_SKIN) {
        const video::SColor a = mix(colors_[EGDC_WINDOW], white, kLighten10);
        const video::SColor b = mix(colors_[EGDC_WINDOW], white, kLighten20);
        gradient(body, a, a, b, b, clip);
    } else {
        // Three corners keep the face colour and only the lower right one is shaded, which gives a
        // diagonal fade.
        gradient(body, face, face, face, colors_[EGDC_3D_SHADOW], clip);
    }
    // The height follows the window button size. For a window at (0,0)-(200,100) and a size of 15
    // this is (2,2)-(198,19).
    const core::rect<int32_t> title(x0 + 2, y0 + 2, x1 - 2,
                                    y0 + sizes_[EGDS_WINDOW_BUTTON_WIDTH] + 4);
    if (drawTitleBar) {
        const video::SColor c = titleBarColor;
        if (type_ == EGST_BURNING_SKIN) {
            const video::SColor d = mix(c, white, kLighten20);
            gradient(title, c, c, d, d, clip);
        } else {
            // The bar fades from left to right towards a colour 0.8 of the way to black, while the
            // branch above lightens it from top to bottom.
            const video::SColor s = mix(c, argb(0xFF000000), kShade80);
            gradient(title, c, s, c, s, clip);
        }
    }
    return title;
}

void CGUISkin::drawMenuPane(CGUIElement* element, const core::rect<int32_t>& r,
                            const core::rect<int32_t>* clip) {
    if (driver_ == nullptr) {
        return;
    }
    if (type_ == EGST_BURNING_SKIN) {
        core::rect<int32_t> q = r;
        // The pane starts three pixels higher, and drawButtonPane() adds one more on each side for
        // this type: a menu whose top is at 50 is painted from 46.
        q.upperLeftCorner.y = r.upperLeftCorner.y - 3;
        drawButtonPane(element, q, clip);
        return;
    }
    drawFrameLines(r, clip);
    const core::rect<int32_t> body(r.upperLeftCorner.x + 1, r.upperLeftCorner.y + 1,
                                   r.lowerRightCorner.x - 2, r.lowerRightCorner.y - 2);
    const video::SColor face = colors_[EGDC_3D_FACE];
    const video::SColor shadow = colors_[EGDC_3D_SHADOW];
    if (useGradient_) {
        gradient(body, face, face, shadow, shadow, clip);
    } else {
        fill(face, body, clip);
    }
}

void CGUISkin::drawToolBar(CGUIElement*, const core::rect<int32_t>& r,
                           const core::rect<int32_t>* clip) {
    if (driver_ == nullptr) {
        return;
    }
    const int32_t x0 = r.upperLeftCorner.x;
    const int32_t y0 = r.upperLeftCorner.y;
    const int32_t x1 = r.lowerRightCorner.x;
    const int32_t y1 = r.lowerRightCorner.y;
    fill(colors_[EGDC_3D_SHADOW], {x0, y1 - 1, x1, y1}, clip);
    // Stops one pixel short of the bottom to leave the shadow line just drawn visible.
    core::rect<int32_t> q(x0, y0, x1, y1 - 1);
    const video::SColor face = colors_[EGDC_3D_FACE];
    const video::SColor shadow = colors_[EGDC_3D_SHADOW];
    if (!useGradient_) {
        fill(face, q, clip);
    } else if (type_ == EGST_BURNING_SKIN) {
        // This type runs the gradient over the bottom line as well.
        q.lowerRightCorner.y = y1;
        // Replaces the upper four bits of alpha with 0xF and keeps the rest, so an alpha of 0x65
        // becomes 0xF5 and the bar is nearly opaque whatever the palette says. The colour channels
        // are untouched.
        const video::SColor f((face.color & 0x0FFFFFFFu) | 0xF0000000u);
        const video::SColor s((shadow.color & 0x0FFFFFFFu) | 0xF0000000u);
        gradient(q, f, s, f, s, clip);
    } else {
        gradient(q, face, face, shadow, shadow, clip);
    }
}

// Alignment 0 draws a tab that is open at the bottom, where it meets a body below it; other values
// draw the mirrored form, open at the top. The unnamed flag has no effect on the result.
void CGUISkin::drawTabButton(CGUIElement*, bool, const core::rect<int32_t>& r,
                             const core::rect<int32_t>* clip, int32_t alignment) {
    if (driver_ == nullptr) {
        return;
    }
    const int32_t x0 = r.upperLeftCorner.x;
    const int32_t y0 = r.upperLeftCorner.y;
    const int32_t x1 = r.lowerRightCorner.x;
    const int32_t y1 = r.lowerRightCorner.y;
    if (alignment == 0) {
        fill(colors_[EGDC_3D_HIGH_LIGHT], {x0 + 1, y0, x1 - 2, y0 + 1}, clip);
        fill(colors_[EGDC_3D_HIGH_LIGHT], {x0, y0 + 1, x0 + 1, y1}, clip);
        fill(colors_[EGDC_3D_FACE], {x0 + 1, y0 + 1, x1 - 2, y1}, clip);
        fill(colors_[EGDC_3D_SHADOW], {x1 - 2, y0 + 1, x1 - 1, y1}, clip);
        // The right-hand line starts two pixels down and the inner one a pixel down, which cuts
        // off the tab's upper right corner.
        fill(colors_[EGDC_3D_DARK_SHADOW], {x1 - 1, y0 + 2, x1, y1}, clip);
    } else {
        fill(colors_[EGDC_3D_HIGH_LIGHT], {x0 + 1, y1 - 1, x1 - 2, y1}, clip);
        fill(colors_[EGDC_3D_HIGH_LIGHT], {x0, y0, x0 + 1, y1 - 1}, clip);
        fill(colors_[EGDC_3D_FACE], {x0 + 1, y0 - 1, x1 - 2, y1 - 1}, clip);
        fill(colors_[EGDC_3D_SHADOW], {x1 - 2, y0 - 1, x1 - 1, y1 - 1}, clip);
        fill(colors_[EGDC_3D_DARK_SHADOW], {x1 - 1, y0 - 1, x1, y1 - 2}, clip);
    }
}

void CGUISkin::drawTabBody(CGUIElement*, bool border, bool background, const core::rect<int32_t>& r,
                           const core::rect<int32_t>* clip, int32_t tabHeight, int32_t alignment) {
    if (driver_ == nullptr) {
        return;
    }
    // A height of -1 stands for the skin's button height, read at the time of drawing.
    const int32_t h = tabHeight == -1 ? sizes_[EGDS_BUTTON_HEIGHT] : tabHeight;
    const int32_t x0 = r.upperLeftCorner.x;
    const int32_t y0 = r.upperLeftCorner.y;
    const int32_t x1 = r.lowerRightCorner.x;
    const int32_t y1 = r.lowerRightCorner.y;
    // The body leaves out the tab strip plus two pixels. With a tab height of 30 and its top at 0,
    // it starts at 32 for alignment 0; otherwise it ends 32 above the bottom. The side facing the
    // tabs gets no border line.
    if (border && alignment == 0) {
        fill(colors_[EGDC_3D_HIGH_LIGHT], {x0, y0 + h + 2, x0 + 1, y1}, clip);
        fill(colors_[EGDC_3D_SHADOW], {x1 - 1, y0 + h + 2, x1, y1}, clip);
        fill(colors_[EGDC_3D_SHADOW], {x0, y1 - 1, x1, y1}, clip);
    } else if (border) {
        fill(colors_[EGDC_3D_HIGH_LIGHT], {x0, y0, x0 + 1, y1 - h - 2}, clip);
        fill(colors_[EGDC_3D_SHADOW], {x1 - 1, y0, x1, y1 - h - 2}, clip);
        fill(colors_[EGDC_3D_HIGH_LIGHT], {x0, y0, x1, y0 + 1}, clip);
    }
    if (background) {
        const core::rect<int32_t> q = alignment == 0
                                          ? core::rect<int32_t>(x0 + 1, y0 + h + 2, x1 - 1, y1 - 1)
                                          : core::rect<int32_t>(x0 + 1, y0 - 1, x1 - 1, y1 - h - 2);
        const video::SColor face = colors_[EGDC_3D_FACE];
        const video::SColor shadow = colors_[EGDC_3D_SHADOW];
        if (useGradient_) {
            gradient(q, face, face, shadow, shadow, clip);
        } else {
            fill(face, q, clip);
        }
    }
}

void CGUISkin::drawIcon(CGUIElement*, uint32_t icon, const core::vector2d<int32_t>& position,
                        uint32_t startTime, uint32_t currentTime, bool loop,
                        const core::rect<int32_t>* clip) {
    if (driver_ == nullptr || !spriteBank_) {
        return;
    }
    // An unknown icon kind becomes sprite 0 through getIcon(). The icon is drawn in opaque black,
    // not in a skin colour.
    spriteBank_->drawSprite(getIcon(icon), position, clip, argb(0xFF000000), startTime, currentTime,
                            loop, true);
}

// The entry point for other widgets to fill(); here a missing driver simply draws nothing.
void CGUISkin::draw2DRectangle(CGUIElement*, video::SColor color, const core::rect<int32_t>& r,
                               const core::rect<int32_t>* clip) {
    if (driver_ != nullptr) {
        fill(color, r, clip);
    }
}

// Neither the skin type nor the fonts are written, so loaded attributes change the values while
// the drawing style stays that of the skin they are loaded into.
void CGUISkin::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    for (uint32_t i = 0; i < EGDC_COUNT; ++i) {
        out->addColor(GUISkinColorNames[i], colors_[i], false);
    }
    for (uint32_t i = 0; i < EGDS_COUNT; ++i) {
        out->addInt(GUISkinSizeNames[i], sizes_[i], false);
    }
    for (uint32_t i = 0; i < EGDT_COUNT; ++i) {
        out->addStringW(GUISkinTextNames[i], texts_[i].c_str(), false);
    }
    for (uint32_t i = 0; i < EGDI_COUNT; ++i) {
        out->addInt(GUISkinIconNames[i], static_cast<int32_t>(icons_[i]), false);
    }
}

void CGUISkin::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    for (uint32_t i = 0; i < EGDC_COUNT; ++i) {
        colors_[i] = in->getColor(GUISkinColorNames[i]);
    }
    // Sizes from a file are held to 0..65535: widgets add and scale them
    // into their geometry.
    constexpr int32_t kMaxSkinSize = 65535;
    for (uint32_t i = 0; i < EGDS_COUNT; ++i) {
        const int32_t size = in->getInt(GUISkinSizeNames[i]);
        // A stored -5 becomes 0 and 70000 becomes 65535. The original value is kept in size so
        // that the comparison below warns only when something was changed.
        sizes_[i] = std::clamp(size, 0, kMaxSkinSize);
        if (sizes_[i] != size) {
            logWithHint("Skin size out of range, held to 0..65535", GUISkinSizeNames[i],
                        ELL_WARNING);
        }
    }
    for (uint32_t i = 0; i < EGDT_COUNT; ++i) {
        texts_[i] = in->getStringW(GUISkinTextNames[i]);
    }
    for (uint32_t i = 0; i < EGDI_COUNT; ++i) {
        // Reverses the signed cast made on saving, so an index above INT32_MAX comes back
        // unchanged. The number is not checked against the sprite bank.
        icons_[i] = static_cast<uint32_t>(in->getInt(GUISkinIconNames[i]));
    }
}

}  // namespace vertix
