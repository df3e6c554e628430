// Text fields for scripts: the "TextField" constructor (which carries the
// StyleSheet class), the TextFormat class and the text fields' methods.
#pragma once

#include <cstdint>

// The call record needs the display object complete.
#include "ui/display/character.h"
#include "ui/script/function_call.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"

namespace swf {

// A text format: a plain object whose members carry the format (class
// test 39).
class ASTextFormat : public ASObject {
public:
    static constexpr int32_t kClassId = 39;

    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
};

// The TextFormat constructor's arguments in order: "font", "size",
// "color", "bold", "italic", "underline", "url", "target", "align",
// "leftMargin", "rightMargin", "indent", "leading".
constexpr int32_t kTextFormatFieldCount = 13;
const SwfString& textFormatFieldName(int32_t position);

// TextFormat (arguments by position): a new format with a member for each
// argument given, unconverted; arguments past the thirteenth are ignored.
void textFormatConstructor(FunctionCall& call);
// TextField (): a new text field of an empty definition, on no display
// list, id 0. Its "StyleSheet" member is the StyleSheet constructor.
void textFieldConstructor(FunctionCall& call);
RefPtr<ASObject> makeTextFieldConstructor(PlayerContext* context);
// flash.text.TextField's instance maker (a new field, as the AS2
// constructor makes) and its constructor (which does nothing).
ASObject* textFieldInstanceMaker(PlayerContext* context);
void textFieldAs3Constructor(FunctionCall& call);
// The text fields' method table (setTextFormat, getTextFormat,
// appendText, getCharBoundaries, getLineText, getImageReference).
void registerTextFieldMethods();
// "TextField" and "TextFormat" on an AS2 global object.
void addTextGlobals(ASObject* global);

}  // namespace swf
