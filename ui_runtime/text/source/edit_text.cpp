#include "ui/text/edit_text.h"

namespace swf {

int32_t EditTextCharacter::setText(const char* text, bool) {
    text_ = text ? text : "";
    invalidate();
    return 0;
}

void EditTextCharacter::cacheGlyphs() {
    glyphCachePasses_ += filters().size() + 1;
}

}  // namespace swf
