// The StyleSheet class and its CSS reader.
#include "ui/script/style_sheet.h"

#include <new>

#include "call_arguments.h"
#include "ui/script/memory.h"
#include "ui/script/swf_file.h"
#include "ui/text/text_layout.h"

namespace swf {

namespace {

// Turns CSS text into per-class property tables owned by a style sheet object, and lets text code
// look them up. Script calls to load or parseCSS check their receiver, copy the text and pass it
// to parseStyleSheetText, which empties the sheet, finds each ".name { ... }" rule and has
// parseCssDeclarations fill a table for setStyle to store. The sheet owns its map and the tables
// in it, so a pointer from findStyle lasts only until that class is set again or the map is
// cleared. A static initialiser hands the lookup and the declaration reader to the text library.
bool isCssSpace(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The characters a declaration's name starts after. A CR is trimmed after
// a name but does not end one.
bool isNameDelimiter(char c) {
    return c == '\t' || c == '\n' || c == ' ' || c == ',' || c == ';' || c == '{';
}

// Returns the first index of c in [from, length), or -1. A start at or past length is allowed and
// finds nothing, which the callers rely on when they resume at the end of the text.
int64_t findChar(const char* text, int64_t length, int64_t from, char c) {
    for (int64_t i = from; i < length; ++i) {
        if (text[i] == c) {
            return i;
        }
    }
    return -1;
}

void copyCssTable(CssPropertyTable& from, CssPropertyTable& to) {
    from.forEach([&to](const SwfString& name, SwfString& value) { to.set(name, value); });
}

CssPropertyTable* newCssTable() {
    return new (swfNew(sizeof(CssPropertyTable))) CssPropertyTable();
}

// Pairs with newCssTable: the storage comes from swfNew, so the destructor is run by hand and the
// same size goes back to swfFree. A plain delete would bypass that allocator.
void freeCssTable(CssPropertyTable* table) {
    table->~CssPropertyTable();
    swfFree(table, sizeof(CssPropertyTable));
}

// The class check comes before the cast, because a script can call these methods on an object of
// another class; that gives null here.
ASStyleSheet* styleSheetOf(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(ASStyleSheet::kClassId) ? static_cast<ASStyleSheet*>(self)
                                                               : nullptr;
}

void styleSheetParseCss(FunctionCall& call) {
    // Set before any check, so a call with the wrong receiver or argument count also returns true,
    // though it leaves the styles as they were.
    call.result->setBool(true);
    ASStyleSheet* sheet = styleSheetOf(call);
    if (sheet == nullptr || argumentCount(call) != 1) {
        return;
    }
    // Copied first: the text may be a member the parse replaces.
    const SwfString text(call.arg(0).getString());
    parseStyleSheetText(sheet, text.c_str(), text.length());
}

void styleSheetLoad(FunctionCall& call) {
    // Stays false on each early return below. Those returns come before the parse, so a file that
    // does not open or is too large leaves the old styles in place.
    call.result->setBool(false);
    ASStyleSheet* sheet = styleSheetOf(call);
    if (sheet == nullptr || argumentCount(call) != 1) {
        return;
    }
    // Only the host's file opener opens files for scripts: it refuses
    // paths that leave the movie's files.
    SwfFile file(call.arg(0).getString(), "rb");
    if (file.error() != 0) {
        return;
    }
    file.seekToEnd();
    const int64_t size = file.tell();
    file.seek(0);
    // The size is checked as 64 bits before it is narrowed to int32_t for the buffer.
    if (size < 0 || size > kMaxStyleSheetBytes) {
        file.close();
        return;
    }
    ByteBuffer bytes;
    bytes.resize(static_cast<int32_t>(size));
    // An empty file skips the read; its empty text still clears the sheet and the load reports
    // true. After a short read only the bytes received are parsed.
    const int32_t got = size > 0 ? file.readInto(bytes, static_cast<int32_t>(size)) : 0;
    file.close();
    const SwfString text(reinterpret_cast<const char*>(bytes.data()), got > 0 ? got : 0);
    parseStyleSheetText(sheet, text.c_str(), text.length());
    call.result->setBool(true);
}

void addStyleSheetMethods(ASObject* sheet) {
    PlayerContext* context = sheet->context();
    RefPtr<ASCppFunction> loadFunction(new ASCppFunction(context, styleSheetLoad));
    RefPtr<ASCppFunction> parseFunction(new ASCppFunction(context, styleSheetParseCss));
    sheet->setMember(-1, "load", ASValue::object(loadFunction.get()));
    sheet->setMember(-1, "parseCSS", ASValue::object(parseFunction.get()));
}

}  // namespace

ASStyleSheet::~ASStyleSheet() {
    clearStyleMap();
}

// Clearing here as well as in the destructor is harmless, since clearStyleMap sets the pointer to
// null and a second call returns at once.
void ASStyleSheet::releaseReferences() {
    clearStyleMap();
    ASObject::releaseReferences();
}

// The result is borrowed from the sheet. Null means that no rule named this class; a rule with no
// declarations gives an empty table instead.
const CssPropertyTable* ASStyleSheet::findStyle(const SwfString& className) const {
    if (styles_ == nullptr) {
        return nullptr;
    }
    CssPropertyTable* const* found = styles_->find(className);
    return found ? *found : nullptr;
}

void ASStyleSheet::setStyle(const SwfString& className, CssPropertyTable& table) {
    if (styles_ == nullptr) {
        using Map = SwfHash<SwfString, CssPropertyTable*, SwfStringKeyCaseless>;
        styles_ = new (swfNew(sizeof(Map))) Map();
    }
    // The copy is made before the old table is freed, so the caller may even pass the table
    // already stored under this name. A repeated class replaces the earlier table whole; the two
    // are not merged.
    CssPropertyTable* copy = newCssTable();
    copyCssTable(table, *copy);
    if (CssPropertyTable** old = styles_->find(className)) {
        freeCssTable(*old);
        *old = copy;
    } else {
        styles_->insert(className, copy);
    }
}

void ASStyleSheet::clearStyleMap() {
    if (styles_ == nullptr) {
        return;
    }
    // The tables go first, because the map holds bare pointers and its own destructor would not
    // free them.
    styles_->forEach([](const SwfString&, CssPropertyTable*& table) { freeCssTable(table); });
    using Map = SwfHash<SwfString, CssPropertyTable*, SwfStringKeyCaseless>;
    styles_->~Map();
    swfFree(styles_, sizeof(Map));
    styles_ = nullptr;
}

void parseStyleSheetText(ASStyleSheet* sheet, const char* text, int32_t length) {
    sheet->clearStyleMap();
    const int64_t len = length > 0 ? length : 0;
    int64_t i = 0;
    while (i < len) {
        // Text outside a rule is skipped up to the next dot, so a selector such as "p { ... }" is
        // passed over unless a dot occurs in it.
        if (text[i] != '.') {
            ++i;
            continue;
        }
        // A missing brace ends the parse, and the rules stored before it remain.
        const int64_t open = findChar(text, len, i, '{');
        if (open < 0) {
            return;
        }
        const int64_t close = findChar(text, len, open + 1, '}');
        if (close < 0) {
            return;
        }
        int64_t nameEnd = open;
        // For ".head {" the dot is at 0 and the brace at 6; trimming moves nameEnd to 5, so the
        // name is the 4 bytes "head".
        while (nameEnd > i + 1 && isCssSpace(text[nameEnd - 1])) {
            --nameEnd;
        }
        const SwfString name(text + i + 1, static_cast<int32_t>(nameEnd - (i + 1)));
        CssPropertyTable table;
        // The slice keeps the opening brace, which serves as the delimiter before the first
        // property name, and leaves out the closing one.
        parseCssDeclarations(text + open, static_cast<int32_t>(close - open), table);
        sheet->setStyle(name, table);
        i = close + 1;
    }
}

void parseCssDeclarations(const char* text, int32_t length, CssPropertyTable& table) {
    const int64_t len = length > 0 ? length : 0;
    // Each declaration is found by its colon, then read backwards for the name and forwards for
    // the value. In "{color: red" the colon is at 6, the name spans 1 to 5, and the value runs
    // from 8 to the end at 11.
    int64_t colon = findChar(text, len, 0, ':');
    while (colon >= 0) {
        int64_t nameEnd = colon - 1;
        while (nameEnd > 0 && isCssSpace(text[nameEnd])) {
            --nameEnd;
        }
        int64_t before = nameEnd;
        while (before >= 0 && !isNameDelimiter(text[before])) {
            --before;
        }
        const int64_t nameStart = before + 1;
        const int64_t nameLength = nameEnd + 1 - nameStart;
        int64_t valueStart = colon + 1;
        // Only spaces are skipped before a value; tabs, line breaks and any spaces ahead of the
        // semicolon stay in it.
        while (valueStart < len && text[valueStart] == ' ') {
            ++valueStart;
        }
        int64_t valueEnd = valueStart;
        if (valueStart < len && text[valueStart] != ';') {
            valueEnd = findChar(text, len, valueStart, ';');
            if (valueEnd < 0) {
                valueEnd = len;
            }
        }
        table.set(
            SwfString(text + nameStart, static_cast<int32_t>(nameLength > 0 ? nameLength : 0)),
            SwfString(text + valueStart, static_cast<int32_t>(valueEnd - valueStart)));
        // The search resumes at the value's end, so a colon inside a value does not start another
        // declaration.
        colon = findChar(text, len, valueEnd, ':');
    }
}

void styleSheetConstructor(FunctionCall& call) {
    // Builds a new sheet and ignores the receiver. Without a context the result is left untouched.
    PlayerContext* context = call.environment->context();
    if (context == nullptr) {
        return;
    }
    RefPtr<ASStyleSheet> sheet(new ASStyleSheet(context));
    RefPtr<ASCppFunction> constructor(new ASCppFunction(context, styleSheetConstructor));
    sheet->setConstructor(constructor.get());
    addStyleSheetMethods(sheet.get());
    call.result->setObject(sheet.get());
}

// Sets the constructor but not load and parseCSS; styleSheetAs3Constructor adds those to an
// existing sheet.
ASObject* styleSheetInstanceMaker(PlayerContext* context) {
    ASStyleSheet* sheet = new ASStyleSheet(context);
    RefPtr<ASCppFunction> constructor(new ASCppFunction(context, styleSheetConstructor));
    sheet->setConstructor(constructor.get());
    return sheet;
}

void styleSheetAs3Constructor(FunctionCall& call) {
    if (ASStyleSheet* sheet = styleSheetOf(call)) {
        addStyleSheetMethods(sheet);
    }
}

namespace {

// Text fields read their HTML's classes and inline styles through these;
// the text library sits below the StyleSheet class.
const bool gStyleSheetServicesInstalled = [] {
    // Runs during static initialisation; the bool exists only to give this code a place to run.
    StyleSheetServices services;
    services.findClass = [](ASObject* sheet, const SwfString& className) {
        return sheet != nullptr && sheet->is(ASStyleSheet::kClassId)
                   ? static_cast<ASStyleSheet*>(sheet)->findStyle(className)
                   : nullptr;
    };
    services.parseDeclarations = parseCssDeclarations;
    setStyleSheetServices(services);
    return true;
}();

}  // namespace

}  // namespace swf
