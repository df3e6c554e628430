// The TextField and TextFormat classes and the text fields' methods.
#include "ui/script/text_field.h"

#include "call_arguments.h"
#include "ui/script/builtins.h"
#include "ui/script/flash_geom.h"
#include "ui/script/style_sheet.h"
#include "ui/script_objects/player_context.h"
#include "ui/text/edit_text.h"

namespace swf {

namespace {

// Gives scripts the methods of text fields and builds TextField and TextFormat objects. Each field
// method gets its receiver through textFieldOf and, when that is null, returns with the result
// untouched. Formats are built in one place, makeTextFormat, which maps arguments to members by
// the order in textFormatFieldName. registerTextFieldMethods binds the method table to this kind,
// while addTextGlobals puts the two constructors on the global object.
constexpr int32_t kTextFieldKind = 8;

// The class test guards the cast, since a script can call a field method on another object.
EditTextCharacter* textFieldOf(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(36) ? static_cast<EditTextCharacter*>(self) : nullptr;
}

RefPtr<ASTextFormat> makeTextFormat(FunctionCall& call) {
    RefPtr<ASTextFormat> format(new ASTextFormat(call.environment->context()));
    const int32_t n = argumentCount(call);
    // Arguments go by position: the third, index 2, becomes "color". Members with no argument are
    // not set, and arguments past the last known name are ignored.
    for (int32_t i = 0; i < n && i < kTextFormatFieldCount; ++i) {
        const SwfString& name = textFormatFieldName(i);
        format->setMember(format->getTraitNameId(name), name, call.arg(i));
    }
    return format;
}

void setFormatMember(ASObject* object, const char* name, const ASValue& value) {
    const SwfString key(name);
    object->setMember(object->getTraitNameId(key), key, value);
}

ASValue booleanValue(bool v) {
    ASValue out;
    out.setBool(v);
    return out;
}

ASValue internedValue(PlayerContext* context, const SwfString& text) {
    ASValue out;
    // With a context the value uses the context's interned string; without one it is set from the
    // text directly, so callers need no check of their own.
    if (context != nullptr) {
        out.setSwfString(*context->intern(text));
    } else {
        out.setSwfString(text);
    }
    return out;
}

void fieldSetTextFormat(FunctionCall& call) {
    EditTextCharacter* field = textFieldOf(call);
    if (field == nullptr || argumentCount(call) != 1) {
        return;
    }
    const ASValue& format = call.arg(0);
    ASObject* object = format.isObject() ? format.getObject() : nullptr;
    // An argument that is not a TextFormat still reaches the field, as null; only a wrong argument
    // count stops the call.
    field->setTextFormat(object != nullptr && object->is(ASTextFormat::kClassId) ? object
                                                                                 : nullptr);
}

void fieldGetTextFormat(FunctionCall& call) {
    EditTextCharacter* field = textFieldOf(call);
    if (field == nullptr) {
        return;
    }
    PlayerContext* context = call.environment->context();
    // The call's arguments are stored first, as in the constructor, and the field's values then
    // overwrite them. The underline, url and target members are not written below, so they can
    // come only from arguments.
    RefPtr<ASTextFormat> format = makeTextFormat(call);
    setFormatMember(format.get(), "leftMargin", ASValue::number(field->leftMargin));
    setFormatMember(format.get(), "indent", ASValue::number(field->indent));
    setFormatMember(format.get(), "rightMargin", ASValue::number(field->rightMargin));
    setFormatMember(format.get(), "leading", ASValue::number(field->leading));
    setFormatMember(format.get(), "letterSpacing", ASValue::number(field->letterSpacing));
    const Rgba& c = field->color;
    // Packed as alpha, red, green, blue from the top byte down, in unsigned arithmetic so that a
    // high alpha does not shift into a sign bit. The number is then signed: opaque red is
    // 0xFFFF0000, which scripts see as -65536.
    const uint32_t packed =
        (uint32_t{c.a} << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
    setFormatMember(format.get(), "color", ASValue::number(static_cast<int32_t>(packed)));
    setFormatMember(format.get(), "size", ASValue::number(field->textHeight));
    static const char* const kAlignments[] = {"left", "right", "center", "justify"};
    // The alignment indexes the table above, so its order matters. A value outside 0 to 3 leaves
    // "align" as the arguments set it, if they did.
    if (field->alignment >= 0 && field->alignment <= 3) {
        setFormatMember(format.get(), "align",
                        internedValue(context, SwfString(kAlignments[field->alignment])));
    }
    setFormatMember(format.get(), "font", internedValue(context, field->fontName));
    setFormatMember(format.get(), "bold", booleanValue(field->bold != 0));
    setFormatMember(format.get(), "italic", booleanValue(field->italic != 0));
    call.result->setObject(format.get());
}

void fieldAppendText(FunctionCall& call) {
    EditTextCharacter* field = textFieldOf(call);
    if (field == nullptr || argumentCount(call) < 1) {
        return;
    }
    // A field that holds HTML gets the addition joined to its HTML source and set again as HTML,
    // so markup in the added text counts as markup. Otherwise the plain text is extended.
    const bool html = !field->htmlText().empty();
    SwfString text = html ? field->htmlText() : field->text();
    const char* added = call.arg(0).getString();
    text.append(added, SwfString(added).length());
    field->setText(text.c_str(), html);
}

void fieldGetCharBoundaries(FunctionCall& call) {
    EditTextCharacter* field = textFieldOf(call);
    if (field == nullptr) {
        return;
    }
    RefPtr<ASObject> rectangle = makeRectangle(call.environment->context());
    // If no rectangle could be made, the result is a null object. A missing index counts as 0.
    if (rectangle) {
        const int32_t index = argumentCount(call) >= 1 ? call.arg(0).toInt() : 0;
        static_cast<ASRectangle*>(rectangle.get())->edges = field->getCharBoundaries(index);
    }
    call.result->setObject(rectangle.get());
}

void fieldGetLineText(FunctionCall& call) {
    EditTextCharacter* field = textFieldOf(call);
    if (field == nullptr) {
        return;
    }
    const int32_t line = argumentCount(call) >= 1 ? call.arg(0).toInt() : 0;
    const SwfArray<TextLine>& lines = field->lines();
    // A line out of range gives an empty string, whereas a wrong receiver leaves the result unset.
    if (line < 0 || line >= lines.size()) {
        call.result->setString("");
        return;
    }
    // Line positions count code points; find their bytes.
    const char* start = field->text().c_str();
    const char* p = start;
    // Walks the text from its start, because a code point can take several bytes. With "ñab" and a
    // line that starts at 1, one step moves p by 2 bytes. Both loops also stop at the end of the
    // text, should the line reach past it.
    for (int32_t i = 0; i < lines[line].first && *p != '\0'; ++i) {
        utf8DecodeNext(&p);
    }
    const char* from = p;
    for (int32_t i = 0; i < lines[line].count && *p != '\0'; ++i) {
        utf8DecodeNext(&p);
    }
    const SwfString text(from, static_cast<int32_t>(p - from));
    call.result->setSwfString(text);
}

void fieldGetImageReference(FunctionCall& call) {
    EditTextCharacter* field = textFieldOf(call);
    if (field == nullptr) {
        return;
    }
    const SwfString name(argumentCount(call) >= 1 ? call.arg(0).getString() : "");
    // The name is a local copy, empty when no argument was given, and the result is whatever
    // findImage returns for it.
    call.result->setObject(field->findImage(name));
}

// A row added here is registered without further change, since registerTextFieldMethods takes the
// count from the array's size.
const BuiltinMethod kTextFieldTable[] = {
    {"setTextFormat", fieldSetTextFormat}, {"getTextFormat", fieldGetTextFormat},
    {"appendText", fieldAppendText},       {"getCharBoundaries", fieldGetCharBoundaries},
    {"getLineText", fieldGetLineText},     {"getImageReference", fieldGetImageReference},
};

RefPtr<EditTextCharacter> makeLooseField(PlayerContext* context) {
    // A field of no movie: the empty definition a script-made field has.
    return RefPtr<EditTextCharacter>(new EditTextCharacter(context, nullptr, 0));
}

}  // namespace

// This order is the argument order of the TextFormat constructor, so moving a name changes what
// scripts' arguments mean. A position out of range gives the shared empty string, which lets
// callers hold the reference without a check.
const SwfString& textFormatFieldName(int32_t position) {
    static const SwfString kNames[kTextFormatFieldCount] = {
        "font",   "size",  "color",      "bold",        "italic", "underline", "url",
        "target", "align", "leftMargin", "rightMargin", "indent", "leading"};
    return position >= 0 && position < kTextFormatFieldCount ? kNames[position]
                                                             : sharedEmptyString();
}

// Makes a new format from the arguments and returns it; the receiver is not used.
void textFormatConstructor(FunctionCall& call) {
    RefPtr<ASTextFormat> format = makeTextFormat(call);
    call.result->setObject(format.get());
}

void textFieldConstructor(FunctionCall& call) {
    RefPtr<EditTextCharacter> field = makeLooseField(call.environment->context());
    call.result->setObject(field.get());
}

// StyleSheet is stored as a member of the TextField function, so scripts reach it as
// TextField.StyleSheet.
RefPtr<ASObject> makeTextFieldConstructor(PlayerContext* context) {
    RefPtr<ASCppFunction> textField(new ASCppFunction(context, textFieldConstructor));
    RefPtr<ASCppFunction> styleSheet(new ASCppFunction(context, styleSheetConstructor));
    textField->setMember(-1, "StyleSheet", ASValue::object(styleSheet.get()));
    return RefPtr<ASObject>(textField.get());
}

// Returns a bare pointer with no reference held here, unlike makeLooseField, so the caller has to
// take it over.
ASObject* textFieldInstanceMaker(PlayerContext* context) {
    return new EditTextCharacter(context, nullptr, 0);
}

void textFieldAs3Constructor(FunctionCall&) {}

void registerTextFieldMethods() {
    registerBuiltinMethods(kTextFieldKind, kTextFieldTable,
                           sizeof kTextFieldTable / sizeof kTextFieldTable[0]);
}

void addTextGlobals(ASObject* global) {
    PlayerContext* context = global->context();
    // The temporary reference lives to the end of this statement, which keeps the new function
    // alive while it is being stored.
    global->addBuiltinMember("TextField", ASValue::object(makeTextFieldConstructor(context).get()));
    RefPtr<ASCppFunction> format(new ASCppFunction(context, textFormatConstructor));
    global->addBuiltinMember("TextFormat", ASValue::object(format.get()));
}

}  // namespace swf
