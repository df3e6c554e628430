// A text field: its text, plain or set from HTML, with the line table and
// the format settings scripts read and write. Fonts, glyph layout and the
// glyph provider come with the text subsystem; until then a line holds the
// text between line ends and every character is half the text height wide.
#pragma once

#include <cstdint>

#include "ui/display/character.h"
#include "ui/script/containers.h"

namespace swf {

// One line of the laid-out text, in code points of the plain text.
struct TextLine {
    uint16_t first = 0;
    uint16_t count = 0;
};

class EditTextCharacter : public Character {
public:
    // Alignments.
    static constexpr int32_t kAlignLeft = 0;
    static constexpr int32_t kAlignRight = 1;
    static constexpr int32_t kAlignCenter = 2;
    static constexpr int32_t kAlignJustify = 3;

    EditTextCharacter(PlayerContext* context, Character* parent, int32_t id);

    bool is(int32_t classId) const override { return classId == 36 || Character::is(classId); }
    // The text fields' built-in methods (setTextFormat ...), "text" and
    // "htmlText" (the HTML source, or the plain text of a field never given
    // HTML), then own members.
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    // "text" sets plain text, "htmlText" HTML; other names are own members.
    bool setMemberByName(const SwfString& name, const ASValue& value) override;
    void releaseReferences() override;
    void markReferences() override {
        for (RefPtr<Character>& image : images_) {
            markObject(image.get());
        }
        Character::markReferences();
    }

    // The plain text (the HTML source's text for a field set from HTML).
    const SwfString& text() const { return text_; }
    // Empty unless the text was last set as HTML.
    const SwfString& htmlText() const { return htmlText_; }
    // Replaces the text; HTML is kept as the field's HTML source and its
    // tags are dropped from the plain text ("<br>" and "</p>" end lines,
    // the five XML entities are decoded). Answers non-zero only for a
    // field bound to a variable, and no field is bound yet.
    int32_t setText(const char* text, bool html);
    const SwfArray<TextLine>& lines() const { return lines_; }

    // Applies the members a TextFormat carries ("font", "size", "color",
    // "bold", "italic", "align", the margins, "indent", "leading",
    // "letterSpacing"); members it lacks leave the setting alone. Null
    // applies nothing.
    void setTextFormat(ASObject* format);
    // The box of the code point at `index` in the field's coordinates; all
    // zero for an index outside the text.
    Rect getCharBoundaries(int32_t index) const;
    // The first embedded image of that instance name (exact bytes), or null.
    Character* findImage(const SwfString& name) const;
    void addImage(Character* image);

    // Asks the glyph provider to cache the field's glyphs: once per filter
    // record and once without one. Counts the passes until glyphs exist.
    void cacheGlyphs();
    int32_t glyphCachePasses() const { return glyphCachePasses_; }

    Rgba color;
    float textHeight = 12;
    float leftMargin = 0;
    float rightMargin = 0;
    float indent = 0;
    float leading = 0;
    float letterSpacing = 0;
    int32_t alignment = kAlignLeft;
    SwfString fontName;
    uint8_t bold = 0;
    uint8_t italic = 0;

private:
    void layoutLines();

    SwfString text_;
    SwfString htmlText_;
    SwfArray<TextLine> lines_;
    SwfArray<RefPtr<Character>> images_;
    int32_t glyphCachePasses_ = 0;
};

}  // namespace swf
