// The working pieces of a text field's layout that stand on their own: the
// style a run of text is laid out with, links and float exclusions, the
// reordering of Latin stretches inside right-to-left runs, the small HTML
// helpers (tag attributes, entities, colours, CSS declarations) and the
// "restrict" character sets of input fields. `EditTextCharacter` drives
// them (edit_text.h).
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/records.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/text/font_definition.h"

namespace swf {

class ASObject;
class PlayerContext;

// The largest text size laid out, in pixels: sizes come from movies, HTML
// and scripts, and a glyph beyond it fits no glyph page.
constexpr int32_t kMaxTextSize = 2048;
// A size as whole pixels within 0 .. kMaxTextSize (NaN gives 0).
int32_t wholeTextSize(double size);

// How a run of text is laid out; the HTML reader keeps a stack of them.
struct RunStyle {
    RefPtr<FontDefinition> font;
    int32_t size = 12;
    Rgba color{0, 0, 0, 255};
    uint8_t underline = 0;
    uint8_t leftToRight = 1;
    int32_t linkIndex = -1;
    float paddingLeft = 0;
    float paddingRight = 0;
    float paddingTop = 0;
    float paddingBottom = 0;
    // 0 none, 1 left, 2 right.
    int32_t floatSide = 0;
    // 0 left, 1 right, 2 centre, 3 justify.
    int32_t align = 0;
    // 0 baseline, 1 top, 2 bottom, 3 middle.
    int32_t verticalAlign = 0;
};

// A link of an HTML field: its target and the rectangles (field text
// coordinates) its runs cover.
struct TextLink {
    SwfString target;
    SwfArray<Rect> rects;
};

// The space a floating image keeps free; side 1 is left, anything else
// right.
struct FloatExclusion {
    int32_t side = 1;
    float x0 = 0;
    float x1 = 0;
    float y0 = 0;
    float y1 = 0;
};

// Inside a right-to-left run, puts each stretch of left-to-right material
// (Latin letters and digits below U+0600) back into reading order, with
// the style index of each character moved alongside, so that mirrored
// drawing shows it left to right.
void reverseLeftToRightRuns(uint16_t* chars, int32_t count, int32_t* styleIndices);

// A tag's attributes from the text between '<' and '>': the tag name under
// "name", then every name="value" or name='value' pair. A text beginning
// with '/' gives nothing.
using HtmlAttributes = SwfHash<SwfString, SwfString, SwfStringKeyCaseless>;
void parseTagAttributes(HtmlAttributes& out, const char* tagText, int32_t length);

// The four entities ("&nbsp;", "&amp;", "&gt;", "&lt;", case sensitive)
// decoded; any other '&' stays as typed.
SwfString decodeHtmlEntities(const char* text, int32_t length);
// The characters HTML gives meaning to ('&', '<', '>') written as
// entities, so plain text passes through the HTML reader as it is.
SwfString escapeHtmlText(const char* text);

// A colour value: "#" and hexadecimal digits read from the last back
// (non-digits count as 0), or a decimal number; 0xRRGGBB with alpha 255.
Rgba parseHtmlColor(const char* value);

// CSS property name to value text, as the style sheets keep them.
using CssDeclarations = SwfHash<SwfString, SwfString, SwfStringKeyCaseless>;

// Applies declarations to a style, in the map's slot order.
void applyCssDeclarations(PlayerContext* player, RunStyle& style,
                          const CssDeclarations& declarations);

// The style sheet services the HTML reader needs from the script library
// that owns the StyleSheet class (it sits above the text library and
// installs them at runtime start): the declarations of a class of a sheet
// object, and the reader of a "name: value; ..." block.
struct StyleSheetServices {
    const CssDeclarations* (*findClass)(ASObject* sheet, const SwfString& className) = nullptr;
    void (*parseDeclarations)(const char* text, int32_t length, CssDeclarations& out) = nullptr;
};
void setStyleSheetServices(const StyleSheetServices& services);
const StyleSheetServices& styleSheetServices();

// An input field's "restrict" set: ranges of allowed and of refused UTF-16
// characters, both ends included.
struct CharacterRange {
    uint16_t low = 0;
    uint16_t high = 0;
};
struct RestrictSet {
    SwfArray<CharacterRange> allow;
    SwfArray<CharacterRange> deny;
};
// Reads a restrict string: '\\' makes the next character literal, '^'
// switches between the allow and the deny list, '-' makes the next
// character the upper end of a range starting at the one before it.
void parseRestrict(const uint16_t* chars, int32_t count, RestrictSet& out);
// An empty allow list allows every character; a refused range always wins.
bool restrictAllows(const RestrictSet& set, uint32_t code);

}  // namespace swf
