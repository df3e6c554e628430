// A text field: its text, plain or set from HTML. Fonts, layout and the
// glyph provider come with the text subsystem; this holds what scripts and
// the game's handles read and write.
#pragma once

#include <cstdint>

#include "ui/display/character.h"

namespace swf {

class EditTextCharacter : public Character {
public:
    EditTextCharacter(PlayerContext* context, Character* parent, int32_t id)
        : Character(context, parent, id, 36) {}

    bool is(int32_t classId) const override { return classId == 36 || Character::is(classId); }

    const SwfString& text() const { return text_; }
    // Replaces the text (HTML markup is kept as text until the HTML reader
    // exists); answers non-zero only for a field bound to a variable, and
    // no field is bound yet.
    int32_t setText(const char* text, bool html);
    // Asks the glyph provider to cache the field's glyphs: once per filter
    // record and once without one. Counts the passes until glyphs exist.
    void cacheGlyphs();
    int32_t glyphCachePasses() const { return glyphCachePasses_; }

private:
    SwfString text_;
    int32_t glyphCachePasses_ = 0;
};

}  // namespace swf
