// Style sheets of HTML text: the StyleSheet class of scripts with its
// "load" and "parseCSS" methods, and the small CSS reader behind them,
// which also parses a tag's inline "style" attribute. Only class
// selectors (".name { ... }") are understood; every value is kept as its
// raw text.
#pragma once

#include <cstdint>

// The call record needs the display object complete.
#include "ui/display/character.h"
#include "ui/script/containers.h"
#include "ui/script/function_call.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"

namespace swf {

// Property name to value text; names are found whatever their case.
using CssPropertyTable = SwfHash<SwfString, SwfString, SwfStringKeyCaseless>;

// A StyleSheet object (class test 40): class name (any case) to its
// properties. The map exists from the first stored rule on.
class ASStyleSheet : public ASObject {
public:
    static constexpr int32_t kClassId = 40;

    explicit ASStyleSheet(PlayerContext* context) : ASObject(context) {}
    ~ASStyleSheet() override;

    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    SwfString toString() override { return SwfString("[object StyleSheet]"); }
    void releaseReferences() override;

    // The properties of a class, null when the sheet has no such class.
    const CssPropertyTable* findStyle(const SwfString& className) const;
    int32_t styleCount() const { return styles_ ? styles_->count() : 0; }
    // A class present (in any case) keeps its first-seen name and gets a
    // copy of the table in place of its old one; a new class is added.
    void setStyle(const SwfString& className, CssPropertyTable& table);
    // Frees every table and the map.
    void clearStyleMap();
    // Calls f(className, table) for every class; f must not change the map.
    template <class F>
    void forEachStyle(F&& f) {
        if (styles_ != nullptr) {
            styles_->forEach([&f](const SwfString& name, CssPropertyTable*& t) { f(name, *t); });
        }
    }

private:
    SwfHash<SwfString, CssPropertyTable*, SwfStringKeyCaseless>* styles_ = nullptr;
};

// Empties the sheet, then stores every ".name { declarations }" rule of
// the text, a later rule of a class replacing the earlier one whole.
void parseStyleSheetText(ASStyleSheet* sheet, const char* text, int32_t length);
// Adds the "name: value" declarations of the text to the table (a name
// met again, in any case, takes the later value).
void parseCssDeclarations(const char* text, int32_t length, CssPropertyTable& table);

// Style sheet files larger than this are refused by "load".
constexpr int64_t kMaxStyleSheetBytes = 16 << 20;

// The AS2 constructor (the "StyleSheet" member of "TextField"), and the
// AS3 instance maker and constructor of flash.text.StyleSheet.
void styleSheetConstructor(FunctionCall& call);
ASObject* styleSheetInstanceMaker(PlayerContext* context);
void styleSheetAs3Constructor(FunctionCall& call);

}  // namespace swf
