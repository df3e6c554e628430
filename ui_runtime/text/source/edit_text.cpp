/*
 * Reads text field definitions from movie tags, places fields from them and draws them. Text from
 * the tag, scripts or a bound variable goes through assignText(), which stores plain and HTML
 * forms and lays them out into placedRecords; setText() also writes the variable, while toString()
 * pulls it. Most property setters end in formatText(), so the records follow the settings.
 * display() submits the field as one primitive, and on replay draws box, filter passes, text and
 * caret from those records. A retained glyph mesh is reused while its inputs and glyph pages are
 * unchanged.
 */
#include "ui/text/edit_text.h"

#include <algorithm>
#include <cstring>

#include "ui/display/as_environment.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/sprite_definition.h"
#include "ui/render/render_handler.h"
#include "ui/script/host.h"
#include "ui/script/language.h"
#include "ui/script/random_clock.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/player_context.h"
#include "ui/script_objects/standard_members.h"

namespace swf {

namespace {

// Whether two filter lists draw the same passes (the fields the text passes
// read; the padding of the records is never compared).
bool sameFilters(const SwfArray<FilterRecord>& a, const SwfArray<FilterRecord>& b) {
    // Filters are compared position by position, because the list order decides which pass lies
    // over which; the same filters in another order do not match.
    if (a.size() != b.size()) {
        return false;
    }
    for (int32_t i = 0; i < a.size(); ++i) {
        const FilterRecord& x = a[i];
        const FilterRecord& y = b[i];
        if (x.type != y.type || std::memcmp(x.color, y.color, sizeof x.color) != 0 ||
            x.angle != y.angle || x.distance != y.distance || x.strength != y.strength ||
            x.blurX != y.blurX || x.blurY != y.blurY) {
            return false;
        }
    }
    return true;
}

// The text fields' method table.
constexpr int32_t kTextFieldKind = 8;

// The clean-up's working buffer: content of this many bytes or more is left
// where it is.
constexpr int64_t kInitialTextBuffer = 1024;

bool sameText(const SwfString& a, const char* b) {
    // The comparison is case sensitive and stops at the first zero byte of either string.
    return std::strcmp(a.c_str(), b) == 0;
}

uint32_t rgbOf(const Rgba& c) {
    return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | uint32_t{c.b};
}

void setRgb(Rgba& c, const ASValue& value) {
    // Bits above the low 24 are dropped and the alpha is forced to opaque: 0x01FF8040 gives red
    // 255, green 128, blue 64, alpha 255.
    const uint32_t rgb = static_cast<uint32_t>(value.toInt());
    c.r = static_cast<uint8_t>(rgb >> 16);
    c.g = static_cast<uint8_t>(rgb >> 8);
    c.b = static_cast<uint8_t>(rgb);
    c.a = 255;
}

// An outline or filled box in the character's space, drawn at once (the
// field is being replayed).
void drawFieldBox(RenderHandler& handler, Character* field, const Rect& r, uint32_t color,
                  bool filled, float lineWidth) {
    handler.state.matrix = field->getWorldMatrix();
    handler.state.colorTransform = field->worldColorTransform();
    handler.state.color = field->worldColorTransform().apply(color);
    handler.state.lineWidth = lineWidth;
    DrawPrimitive p;
    p.immediate = 1;
    if (filled) {
        // Two triangles share the diagonal from corner 0 (xMin, yMin) to corner 2 (xMax, yMax);
        // the corner order in coords has to match these indices.
        static const uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
        const float coords[8] = {r.xMin, r.yMin, r.xMax, r.yMin, r.xMax, r.yMax, r.xMin, r.yMax};
        p.kind = DrawPrimitive::kTriangleList;
        p.coords = coords;
        p.vertexCount = 4;
        p.indices = kQuad;
        p.indexCount = 6;
        handler.submit(p);
        return;
    }
    // A strip does not close itself, so the first corner is repeated as the fifth point.
    const float coords[10] = {r.xMin, r.yMin, r.xMax, r.yMin, r.xMax,
                              r.yMax, r.xMin, r.yMax, r.xMin, r.yMin};
    p.kind = DrawPrimitive::kLineStrip;
    p.coords = coords;
    p.vertexCount = 5;
    handler.submit(p);
}

// Only the tag's letters are folded to lower case, so name has to be given in lower case. A
// closing tag is asked for with its slash, as in "/p".
bool tagIs(const char* tag, int32_t length, const char* name) {
    const int32_t n = static_cast<int32_t>(std::strlen(name));
    // Keeps the loop inside the tag's text. A longer name such as "broken" passes the loop for
    // "br" but fails the test after it, since its third character is a letter.
    if (length < n) {
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        char c = tag[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != name[i]) {
            return false;
        }
    }
    // The name ends there: "<br/>", "<br >" and "<br>" all match "br".
    return length == n || tag[n] == ' ' || tag[n] == '/' || tag[n] == '\t';
}

// The text of an HTML source: tags dropped, line breaks and the XML
// entities kept as text. A "<" that no ">" closes is text.
SwfString plainTextOfHtml(const char* html) {
    // One pass from left to right: "a<br>b &amp; c" becomes "a", a line break, then "b & c".
    // Decoded characters are not looked at again, so "&amp;lt;" ends as "&lt;" and not as "<".
    SwfString out;
    const char* p = html;
    while (*p != '\0') {
        if (*p == '<') {
            const char* close = std::strchr(p, '>');
            if (close != nullptr) {
                const char* tag = p + 1;
                const int32_t length = static_cast<int32_t>(close - tag);
                // An opening paragraph tag adds nothing; the break comes from its end tag, so
                // "<p>a</p><p>b</p>" gives a line break after each of the two letters.
                if (tagIs(tag, length, "br") || tagIs(tag, length, "/p")) {
                    out.append("\n", 1);
                }
                p = close + 1;
                continue;
            }
        } else if (*p == '&') {
            static const struct {
                const char* entity;
                char character;
            } kEntities[] = {
                {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool decoded = false;
            for (const auto& e : kEntities) {
                // Entities match in lower case only. One that is not in the table falls through to
                // the append below, which keeps its '&' and the rest as typed.
                const size_t n = std::strlen(e.entity);
                if (std::strncmp(p, e.entity, n) == 0) {
                    out.append(&e.character, 1);
                    p += n;
                    decoded = true;
                    break;
                }
            }
            if (decoded) {
                continue;
            }
        }
        out.append(p, 1);
        ++p;
    }
    return out;
}

}  // namespace

SwfString stripInitialTextMarkup(const SwfString& text) {
    const char* s = text.c_str();
    // The content kept is what stands directly before the first end tag, back to the nearest '>'.
    // For "<p><b>Hi</b></p>" close points at "</b>", open moves back to the 'H', and "Hi" is
    // returned.
    const char* close = std::strstr(s, "</");
    if (close == nullptr) {
        return text;
    }
    const char* open = close;
    // The test against s comes first, so open[-1] is never read before the start of the string.
    while (open > s && open[-1] != '>') {
        --open;
    }
    // No '>' stands before the end tag, so there is no opening tag to strip and the text stays
    // whole.
    if (open == s) {
        return text;
    }
    const int64_t length = int64_t{close - open};
    // The longest content lifted out is 1023 bytes. An element with nothing in it has length 0 and
    // gives an empty string.
    if (length >= kInitialTextBuffer) {
        return text;
    }
    return SwfString(open, static_cast<int32_t>(length));
}

// ---- EditTextDefinition -----------------------------------------------------------

EditTextDefinition::EditTextDefinition(PlayerContext* context, MovieDefinitionSub* owner)
    : movie(owner) {
    setDefinitionPlayer(context);
}

EditTextDefinition::EditTextDefinition(PlayerContext* context, float width, float height) {
    setDefinitionPlayer(context);
    bounds = Rect{0, width, 0, height};
    readOnly = 1;
    // With a font of its own from the start, the definition passes createInstance() without a
    // lookup by font id.
    font = new FontDefinition(context);
}

EditTextDefinition::~EditTextDefinition() = default;

// Sixteen flag bits come first, then the optional blocks in a fixed order, each present only when
// its flag was set. Fields of an absent block keep their defaults, and a read left out or moved
// would shift everything after it.
void EditTextDefinition::read(SwfStream& stream) {
    readRect(stream, bounds);
    stream.align();
    const bool hasText = stream.readBit();
    wordWrap = stream.readBit();
    multiline = stream.readBit();
    password = stream.readBit();
    readOnly = stream.readBit();
    const bool hasColor = stream.readBit();
    const bool hasMaxLength = stream.readBit();
    const bool hasFont = stream.readBit();
    // The font-class bit: no class name is read, the font comes by id.
    stream.readBit();
    autoSize = stream.readBit();
    const bool hasLayout = stream.readBit();
    noSelect = stream.readBit();
    border = stream.readBit();
    // The value is not used, but the bit has to be consumed so that html and useOutlines read
    // their own bits.
    stream.readBit();
    html = stream.readBit();
    useOutlines = stream.readBit();
    stream.align();
    if (hasFont) {
        fontId = stream.readU16();
        // Lengths are stored in twips, twenty to a pixel: a stored 240 is a height of 12 pixels.
        fontHeight = stream.readU16() / 20.0f;
    }
    if (hasColor) {
        readRgba(stream, textColor);
    }
    if (hasMaxLength) {
        maxLength = stream.readU16();
    }
    if (hasLayout) {
        align = stream.readU8();
        leftMargin = stream.readU16() / 20.0f;
        rightMargin = stream.readU16() / 20.0f;
        // Indent and leading are signed, so they can pull a line left or lines closer together;
        // the margins above are unsigned.
        indent = stream.readS16() / 20.0f;
        leading = stream.readS16() / 20.0f;
    }
    // The variable name has no flag: it is present in each tag, as an empty string when the field
    // is bound to nothing.
    stream.readString(variableName);
    if (hasText) {
        SwfString raw;
        stream.readString(raw);
        // The markup is stripped whatever the html flag says, so the initial text is always
        // assigned as plain text.
        initialText = stripInitialTextMarkup(raw);
    }
}

void EditTextDefinition::readCsmTextSettings(void* streamPointer, int32_t) {
    // The caller has to pass a SwfStream. The 2, 3 and 3 bits below fill one byte, and values that
    // are not kept are still read to hold the stream's position.
    auto* stream = static_cast<SwfStream*>(streamPointer);
    useFlashType = stream->readUInt(2) != 0 ? 1 : 0;
    gridFit = static_cast<int32_t>(stream->readUInt(3));
    stream->readUInt(3);
    thickness = stream->readFixed();
    sharpness = stream->readFixed();
    stream->readU8();
}

Character* EditTextDefinition::createInstance(Character* parent, int32_t id) {
    PlayerContext* player = definitionPlayer();
    if (player == nullptr) {
        return nullptr;
    }
    // The font is looked up when the first instance is made and then kept for later ones. An
    // unknown id is logged and the field is still created, without a font; the lookup is tried
    // again at the next instance.
    if (!font) {
        font = findFont(movie, fontId);
        if (!font) {
            logError("error: text style with undefined font; font_id = %d\n", fontId);
        }
    }
    return new EditTextCharacter(player, parent, this, id);
}

void loadDefineEditText(SwfStream& stream, int32_t, MovieDefinitionSub* definition) {
    const int32_t id = stream.readU16();
    // The counted pointer owns the definition during the read, so the early return below also
    // releases it.
    RefPtr<EditTextDefinition> field(
        new EditTextDefinition(definition->playerContext(), definition));
    field->read(stream);
    SpriteDefinition* timeline = definition->asSpriteDefinition();
    if (timeline == nullptr) {
        logError("error: text field %d outside a movie is dropped\n", id);
        return;
    }
    timeline->addCharacter(id, field.get());
}

// ---- EditTextCharacter ------------------------------------------------------------

EditTextCharacter::EditTextCharacter(PlayerContext* context, Character* parent,
                                     EditTextDefinition* definition, int32_t id)
    : Character(context, parent, id, 36), definition_(definition) {
    // Settings are copied into the instance so that scripts can change one field without touching
    // others placed from the same definition. They have to be in place before the first
    // assignText(), which lays the text out with them.
    maxChars = definition->maxLength;
    wordWrap = definition->wordWrap;
    multiline = definition->multiline;
    password = definition->password;
    readOnly = definition->readOnly;
    localBounds = definition->bounds;
    color = definition->textColor;
    textHeight = definition->fontHeight;
    font = definition->font;
    if (font) {
        fontName = font->name;
        bold = font->bold;
        italic = font->italic;
    }
    alignment = definition->align;
    leftMargin = definition->leftMargin;
    rightMargin = definition->rightMargin;
    indent = definition->indent;
    leading = definition->leading;
    const SwfString initial = definition->initialText;
    assignText(initial.c_str(), false);
    // The initial text is assigned first, then a string already in the bound variable replaces it,
    // and setText() writes the outcome back. A variable that does not exist yet therefore receives
    // the initial text.
    const SwfString pulled = toString();
    setText(pulled.c_str(), false);
    // Only a bound field needs a call each frame, since advance() does nothing but poll the
    // variable.
    wantsAdvance = definition->variableName.empty() ? 0 : 1;
}

// The temporary counted pointer lives until the delegated constructor has finished, so the new
// zero-sized definition is alive while it is being read and stored.
EditTextCharacter::EditTextCharacter(PlayerContext* context, Character* parent, int32_t id)
    : EditTextCharacter(context, parent,
                        RefPtr<EditTextDefinition>(new EditTextDefinition(context, 0, 0)).get(),
                        id) {}

EditTextCharacter::~EditTextCharacter() = default;

ASObject* EditTextCharacter::variableTarget(SwfString& member) {
    const SwfString& variable = definition_->variableName;
    if (variable.empty()) {
        return nullptr;
    }
    Character* from = parent();
    if (from == nullptr) {
        return nullptr;
    }
    SwfString path;
    // A name that does not parse as a path is a member of the parent, and so is a path whose
    // object part is empty. Other paths are searched from the parent, not from the field. The
    // target is looked up anew on each call, and callers have to expect null.
    if (!parsePath(variable, path, member)) {
        member = variable;
        return from;
    }
    return path.empty() ? from : from->findTargetByPath(path.c_str());
}

SwfString EditTextCharacter::toString() {
    SwfString member;
    if (ASObject* target = variableTarget(member)) {
        ASValue value;
        const int32_t id = standardMemberId(member);
        const bool found = (id >= 0 && target->getStandardMember(id, value)) ||
                           target->getMemberByName(member, value);
        // A variable may share its name with the field's instance, in which case the lookup finds
        // the field itself. That is ignored; otherwise it would count as a value that is not a
        // string and empty the text.
        if (found && !(value.isObject() && value.getObject() == this)) {
            const SwfString pulled = value.isString() ? value.toString() : SwfString();
            // The comparison uses the plain text, which is also what setText() stores in the
            // variable. An HTML field therefore finds its own value unchanged and keeps its
            // markup, because assignText() with html false would drop it.
            if (!sameText(text_, pulled.c_str())) {
                assignText(pulled.c_str(), false);
            }
        }
    }
    return text_;
}

// Answers 1 when the field is bound to a variable, even if the variable's target cannot be found
// at the moment, and 0 when it is not bound.
int32_t EditTextCharacter::setText(const char* text, bool html) {
    assignText(text, html);
    if (definition_->variableName.empty()) {
        return 0;
    }
    SwfString member;
    if (ASObject* target = variableTarget(member)) {
        ASValue value;
        // Read from text_ after assignText(), so the variable receives the text without tags even
        // when HTML was given.
        value.setSwfString(text_);
        const int32_t id = standardMemberId(member);
        if (id < 0 || !target->setStandardMember(id, value)) {
            target->setMemberByName(member, value);
        }
    }
    return 1;
}

void EditTextCharacter::assignText(const char* text, bool html) {
    // The text may be this field's own.
    const SwfString source(text != nullptr ? text : "");
    if (html) {
        // Each form is compared with its own kind: HTML with the last source, plain text with the
        // text shown. Equal text ends here without a new layout, which keeps the polling of a
        // bound variable cheap.
        if (sameText(htmlText_, source.c_str())) {
            return;
        }
        htmlText_ = source;
        // The layout rebuilds it from the runs; fields that are not laid
        // out from their HTML keep the text without the tags.
        text_ = plainTextOfHtml(source.c_str());
        isHtml_ = 1;
    } else {
        if (sameText(text_, source.c_str())) {
            return;
        }
        htmlText_ = source;
        text_ = source;
        isHtml_ = 0;
    }
    // The layout has to come first, because the name conventions measure and edit the records it
    // places.
    formatText();
    applyNameConventions(source);
}

void EditTextCharacter::applyNameConventions(const SwfString& given) {
    // The conventions act only on text that was laid out in two or more records; a single run is
    // left as it is.
    if (placedRecords.size() < 2) {
        return;
    }
    const char* instanceName = name().c_str();
    float leftInset = 0;
    float rightInset = 0;
    getFloatInsets(leftInset, rightInset);
    const float width = (localBounds.xMax - localBounds.xMin) - rightMargin - rightInset;
    if (std::strncmp(instanceName, "AUTOSIZE_", 9) == 0) {
        float total = 0;
        for (const TextRecord& record : placedRecords) {
            for (const TextGlyph& glyph : record.glyphs) {
                total += glyph.advance;
            }
        }
        if (total > 0) {
            // The summed advances are fitted to the width less 8 pixels: with 208 available and
            // advances of 400 the scale is 0.5. The scale is global, so it has to return to 1
            // right after the layout, or later layouts of other fields would use it too.
            setGlobalFontScale((width - 8) / total);
            formatText();
            setGlobalFontScale(1.0f);
        }
        return;
    }
    if (std::strncmp(instanceName, "USEPOINT_", 9) != 0) {
        return;
    }
    // A lone dot is laid out first to learn its glyph and advance in this field's font and size.
    text_ = ".";
    htmlText_ = ".";
    isHtml_ = 0;
    formatText();
    if (placedRecords.empty() || placedRecords[0].glyphs.empty()) {
        return;
    }
    // Taken by value, because the next layout replaces the records the glyph lies in.
    const TextGlyph dot = placedRecords[0].glyphs[0];
    text_ = given;
    htmlText_ = given;
    formatText();
    if (placedRecords.size() < 2) {
        return;
    }
    // The second record's glyphs join the first, giving the cut below more to work with than the
    // first line held. Only the placed records are edited; text_ keeps the full string.
    TextRecord& first = placedRecords[0];
    for (const TextGlyph& glyph : placedRecords[1].glyphs) {
        first.glyphs.push_back(glyph);
    }
    while (first.glyphs.size() > 3) {
        float used = 0;
        for (const TextGlyph& glyph : first.glyphs) {
            used += glyph.advance;
        }
        // Glyphs are dropped from the end until three dots fit. With a width of 104, dots of 4 and
        // glyphs of 10, the sum 12 + used has to stay below 100, so eight glyphs remain. The loop
        // stops without adding dots once three glyphs are left.
        if (3 * dot.advance + used < width - 4) {
            placedRecords.resize(1);
            // The record is reached through placedRecords again, since the resize may have moved
            // what first refers to.
            for (int32_t i = 0; i < 3; ++i) {
                placedRecords[0].glyphs.push_back(dot);
            }
            break;
        }
        first.glyphs.resize(first.glyphs.size() - 1);
    }
}

void EditTextCharacter::advance(float) {
    if (!definition_->variableName.empty()) {
        // Called for its side effect: it pulls the variable and lays the field out again when the
        // value changed.
        toString();
    }
}

bool EditTextCharacter::getStandardMember(int32_t id, ASValue& out) {
    switch (id) {
        case kMemberText:
            out.setSwfString(text_);
            return true;
        case kMemberHtmlText:
            out.setSwfString(htmlText_);
            return true;
        case kMemberTextWidth:
            // The extent of the laid-out text, not of the field's box, which the width and height
            // members change.
            out.setNumber(double{textBounds.xMax} - textBounds.xMin);
            return true;
        case kMemberTextHeight:
            out.setNumber(double{textBounds.yMax} - textBounds.yMin);
            return true;
        case kMemberTextColor:
            out.setNumber(rgbOf(color));
            return true;
        case kMemberBorder:
            out.setBool(definition_->border != 0);
            return true;
        case kMemberMultiline:
            out.setBool(multiline != 0);
            return true;
        case kMemberWordWrap:
            out.setBool(wordWrap != 0);
            return true;
        case kMemberLeading:
            out.setNumber(leading);
            return true;
        case kMemberType:
            out.setString(readOnly ? "dynamic" : "input");
            return true;
        case kMemberBackgroundColor:
            out.setNumber(rgbOf(backgroundColor));
            return true;
        case kMemberStyleSheet:
            out.setObject(styleSheet_.get());
            return true;
        case kMemberMaxChars:
            out.setNumber(maxChars);
            return true;
        case kMemberDisplayAsPassword:
            out.setBool(password != 0);
            return true;
        case kMemberRestrict:
            out = restrict;
            return true;
        case kMemberNumLines:
            out.setNumber(lines_.size());
            return true;
        default:
            return Character::getStandardMember(id, out);
    }
}

bool EditTextCharacter::setStandardMember(int32_t id, const ASValue& value) {
    // Cases that break go on to the layout at the end. Those that return have either laid out
    // already through setText() or changed something the placed records do not depend on.
    switch (id) {
        case kMemberWidth:
            // The left edge stays and the right one moves: with xMin at -2, a width of 100 puts
            // xMax at 98.
            localBounds.xMax = static_cast<float>(localBounds.xMin + value.toNumber());
            break;
        case kMemberHeight:
            localBounds.yMax = static_cast<float>(localBounds.yMin + value.toNumber());
            break;
        case kMemberText:
        case kMemberHtmlText: {
            const SwfString text = value.toString();
            setText(text.c_str(), id == kMemberHtmlText);
            return true;
        }
        case kMemberTextColor:
            setRgb(color, value);
            break;
        case kMemberBorder:
            // The flag is kept in the definition, so it is shared by the fields placed from it,
            // unlike the settings around it.
            definition_->border = value.toBool() ? 1 : 0;
            break;
        case kMemberMultiline:
            multiline = value.toBool() ? 1 : 0;
            break;
        case kMemberWordWrap:
            wordWrap = value.toBool() ? 1 : 0;
            break;
        case kMemberLeading:
            leading = static_cast<float>(value.toNumber());
            break;
        case kMemberType: {
            const SwfString type = value.toString();
            // Any word other than the two leaves the type unchanged, and the member still counts
            // as handled.
            if (swfStricmp(type.c_str(), "input") == 0) {
                readOnly = 0;
            } else if (swfStricmp(type.c_str(), "dynamic") == 0) {
                readOnly = 1;
            }
            return true;
        }
        case kMemberBackgroundColor:
            setRgb(backgroundColor, value);
            break;
        case kMemberStyleSheet: {
            ASObject* sheet = value.isObject() ? value.getObject() : nullptr;
            // Anything that is not an object of the expected class removes the current sheet
            // rather than leaving it in place.
            styleSheet_ = sheet != nullptr && sheet->is(40) ? sheet : nullptr;
            break;
        }
        case kMemberMaxChars:
            maxChars = value.toInt();
            break;
        case kMemberDisplayAsPassword:
            password = value.toBool() ? 1 : 0;
            break;
        case kMemberRestrict:
            restrict = value;
            return true;
        case kMemberTextWidth:
        case kMemberTextHeight:
        case kMemberNumLines:
        default:
            return Character::setStandardMember(id, value);
    }
    // Colours need this too, because each placed record carries its own colour.
    formatText();
    return true;
}

bool EditTextCharacter::getMemberByName(const SwfString& name, ASValue& out) {
    // Built-in methods are looked up first, so a member of the same name cannot hide them.
    if (getBuiltinMethod(kTextFieldKind, name, out)) {
        return true;
    }
    if (swfStricmp(name.c_str(), "text") == 0) {
        return getStandardMember(kMemberText, out);
    }
    if (swfStricmp(name.c_str(), "htmlText") == 0) {
        return getStandardMember(kMemberHtmlText, out);
    }
    return Character::getMemberByName(name, out);
}

bool EditTextCharacter::setMemberByName(const SwfString& name, const ASValue& value) {
    const bool plain = swfStricmp(name.c_str(), "text") == 0;
    if (plain || swfStricmp(name.c_str(), "htmlText") == 0) {
        return setStandardMember(plain ? kMemberText : kMemberHtmlText, value);
    }
    return Character::setMemberByName(name, value);
}

Character* EditTextCharacter::hitTest(float x, float y) {
    if (!visible) {
        return nullptr;
    }
    // The point is given in the parent's space and moved into the field's own. The whole box is
    // hit, edges included, whether or not text lies under the point.
    const Point p = matrix().inverse().transform(x, y);
    const Rect& r = localBounds;
    return p.x >= r.xMin && p.x <= r.xMax && p.y >= r.yMin && p.y <= r.yMax ? this : nullptr;
}

bool EditTextCharacter::hitTestPoint(bool, float x, float y) {
    return hitTest(x, y) != nullptr;
}

Rect EditTextCharacter::getBounds() {
    return matrix().transform(localBounds);
}

bool EditTextCharacter::isButtonLike() {
    PlayerContext* player = context();
    // In an ActionScript 3 movie every field qualifies; elsewhere only input fields do.
    return (player != nullptr && player->isAs3) || !readOnly;
}

void EditTextCharacter::display() {
    if (!visible) {
        return;
    }
    RenderHandler* handler = getRenderHandler();
    if (handler == nullptr) {
        return;
    }
    const bool border = definition_->border != 0;
    const Matrix& world = getWorldMatrix();
    // The matrix and the tint are compared with those of the last display, so that a retained mesh
    // learns separately whether positions or colours have to be updated.
    if (std::memcmp(&world, &shownMatrix_, sizeof world) != 0) {
        meshSet.positionsDirty = 1;
        shownMatrix_ = world;
    }
    const ColorTransform& tint = worldColorTransform();
    if (std::memcmp(&tint, &shownColor_, sizeof tint) != 0) {
        meshSet.colorsDirty = 1;
        shownColor_ = tint;
    }
    // Outside a replay nothing is drawn: the field submits itself with its bounds and returns. The
    // code below runs when the handler replays that primitive.
    if (!handler->replaying) {
        handler->state.matrix = getWorldMatrix();
        handler->state.colorTransform = worldColorTransform();
        DrawPrimitive p;
        p.kind = DrawPrimitive::kCharacter;
        p.character = this;
        Rect r = textBounds;
        // The border box can be larger than the text, so the bounds grow to hold both.
        if (border) {
            r.xMin = std::min(r.xMin, localBounds.xMin);
            r.xMax = std::max(r.xMax, localBounds.xMax);
            r.yMin = std::min(r.yMin, localBounds.yMin);
            r.yMax = std::max(r.yMax, localBounds.yMax);
        }
        p.bounds = r;
        handler->submit(p);
        return;
    }
    if (border) {
        // The background goes first so that the outline stays on top of it. Both depend on the
        // border flag; without a border no background is drawn.
        drawFieldBox(*handler, this, localBounds, packColor(backgroundColor), true, 0);
        drawFieldBox(*handler, this, localBounds, packColor(Rgba{0, 0, 0, 255}), false, 0);
    }
    TextDrawOptions options;
    // getCharBoundaries() adds the same inset of 2, so the two have to change together.
    options.offsetX = localBounds.xMin + 2;
    options.offsetY = localBounds.yMin + 2;
    options.fieldWidth = mirrorWidth();
    // A field shows its text only inside its box, as Flash's fields do: a
    // long or many-lined text is cut at the edges rather than drawn over
    // what lies beside it. The layout lifts every line by the language's
    // line offset, so the box reaches that far above its top; an
    // auto-sized field's box would have grown to its text, so it is not
    // cut.
    Rect box = localBounds;
    box.yMin -= static_cast<float>(std::max(getLanguageLineOffset(), 0));
    if (definition_->autoSize == 0) {
        // Points at a local, which is enough because drawing ends before display() returns; the
        // mesh inputs copy the rectangle instead of keeping the pointer.
        options.clip = &box;
    }
    drawTextPasses(options);
    // The caret blinks with the clock: shown while bit 9 of the millisecond
    // count is set.
    if (focused && (clockMilliseconds() & 512) != 0) {
        handler->state.matrix = getWorldMatrix();
        handler->state.colorTransform = worldColorTransform();
        handler->state.color = worldColorTransform().apply(packColor(color));
        handler->state.lineWidth = 2.0f;
        const float coords[4] = {caretX, caretTop, caretX, caretTop + textHeight + 10};
        DrawPrimitive caret;
        caret.kind = DrawPrimitive::kLineStrip;
        caret.immediate = 1;
        caret.coords = coords;
        caret.vertexCount = 2;
        handler->submit(caret);
    }
    callRenderCallback();
}

void EditTextCharacter::drawTextPasses(const TextDrawOptions& base) {
    RenderHandler* handler = getRenderHandler();
    GlyphMeshSet* mesh = nullptr;
    PlayerContext* player = context();
    BitmapInfo* pages[8] = {};
    int64_t stamps[8] = {};
    int32_t pageCount = 0;
    BitmapInfo* fontPage = nullptr;
    int64_t fontStamp = 0;
    if (player != nullptr && player->glyphMeshSwitch) {
        GlyphProvider* provider = glyphProvider();
        // Limited to 8, the size of the arrays that hold the pages and their stamps.
        pageCount = provider ? std::min(provider->pageCount(), 8) : 0;
        for (int32_t i = 0; i < pageCount; ++i) {
            pages[i] = provider->pageBitmap(i);
            TextureCache* page = provider->page(i);
            stamps[i] = page != nullptr ? page->lastResetStamp() : 0;
        }
        BitmapFontProvider* bitmaps = bitmapFontProvider();
        TextureCache* atlas = bitmaps != nullptr ? bitmaps->glyphAtlas() : nullptr;
        fontPage = atlas != nullptr ? atlas->bitmap() : nullptr;
        fontStamp = atlas != nullptr ? atlas->lastResetStamp() : 0;
        // The kept mesh is drawn again only for a read-only field with no rebuild pending, the
        // same inputs and the same glyph pages. Input fields rebuild at each display.
        if (readOnly && !meshSet.rebuild &&
            meshInputs_.matches(base, handler->snapToPixels, filters()) &&
            meshSet.isCurrent(pages, pageCount, fontPage, stamps, fontStamp)) {
            // Position and tint are handed over each time, so a field that only moves or changes
            // tint keeps its mesh.
            meshSet.matrix = getWorldMatrix();
            meshSet.colorTransform = worldColorTransform();
            handler->drawGlyphMeshSet(meshSet, this);
            ++meshSetDraws_;
            return;
        }
        meshSet.init(pageCount);
        mesh = &meshSet;
    }
    bool blurred = false;
    const SwfArray<FilterRecord>& records = filters();
    // The list is walked backwards, so the first filter is drawn over later ones and the plain
    // text, drawn after the loop, lies over them all.
    for (int32_t i = records.size() - 1; i >= 0; --i) {
        const FilterRecord& f = records[i];
        const int32_t bx = static_cast<int32_t>(f.blurX);
        const int32_t by = static_cast<int32_t>(f.blurY);
        TextDrawOptions pass = base;
        pass.meshSet = mesh;
        // GlyphStyle holds bytes, so the values are clamped before the cast instead of wrapping.
        // Blur radii were already cut to whole pixels: 2.7 becomes 2.
        pass.style.strength = static_cast<uint8_t>(std::clamp(f.strength, 0.0f, 255.0f));
        pass.style.blurX = static_cast<uint8_t>(std::clamp(bx, 0, 255));
        pass.style.blurY = static_cast<uint8_t>(std::clamp(by, 0, 255));
        // Filter colours are stored blue, green, red, alpha.
        const Rgba tint{f.color[2], f.color[1], f.color[0], f.color[3]};
        if (f.type == 0) {
            // The pass moves by the distance along the angle, in radians, less the blur radii.
            // Distance 4, angle 0 and radii of 2 give +2 across and -2 down.
            pass.offsetX += f.distance * std::cos(f.angle) - static_cast<float>(bx);
            pass.offsetY += f.distance * std::sin(f.angle) - static_cast<float>(by);
            pass.colorOverride = &tint;
        } else if (f.type == 1) {
            // A blur below one pixel both ways is skipped, and the plain text is then drawn as
            // usual. Otherwise this pass takes the place of the plain text, in the text's own
            // colours and with its coverage not strengthened.
            if (bx == 0 && by == 0) {
                continue;
            }
            pass.offsetX -= static_cast<float>(bx);
            pass.offsetY -= static_cast<float>(by);
            pass.style.strength = 0;
            blurred = true;
        } else if (f.type == 2) {
            // Skipped when it would show nothing: a fully transparent colour, or neither radius
            // reaching one pixel. The plain text is still drawn over this pass.
            if (f.color[3] == 0 || !(f.blurX >= 1 || f.blurY >= 1)) {
                continue;
            }
            pass.offsetX -= static_cast<float>(bx);
            pass.offsetY -= static_cast<float>(by);
            pass.colorOverride = &tint;
        } else {
            continue;
        }
        // A filter draws the cut text moved by its offset, so its box moves
        // with it.
        Rect passClip;
        // The shifted box is held outside this branch because pass.clip points at it until
        // drawTextRecords() returns.
        if (base.clip != nullptr) {
            const float dx = pass.offsetX - base.offsetX;
            const float dy = pass.offsetY - base.offsetY;
            passClip = Rect{base.clip->xMin + dx, base.clip->xMax + dx, base.clip->yMin + dy,
                            base.clip->yMax + dy};
            pass.clip = &passClip;
        }
        drawTextRecords(this, placedRecords, definition_->movie, pass);
    }
    if (!blurred) {
        TextDrawOptions normal = base;
        normal.meshSet = mesh;
        drawTextRecords(this, placedRecords, definition_->movie, normal);
    }
    if (mesh != nullptr) {
        // The pages it was built with are remembered, so that the next
        // display can tell whether they are still the same.
        meshSet.rebuild = 0;
        meshSet.isCurrent(pages, pageCount, fontPage, stamps, fontStamp);
        // The stamps are those from before the build: a page that gave up
        // places while this set was built makes it stale at the next display.
        meshInputs_.take(base, handler->snapToPixels, filters());
    }
}

bool EditTextCharacter::MeshInputs::matches(const TextDrawOptions& options, bool snapToPixels,
                                            const SwfArray<FilterRecord>& drawnFilters) const {
    const Rect* box = options.clip;
    // Covers the options display() sets; an option it starts to vary has to be added here and in
    // take(). The records are not compared, so a change to them has to raise meshSet.rebuild.
    // Boxes are compared by value, since each display builds its own.
    return offsetX == options.offsetX && offsetY == options.offsetY &&
           fieldWidth == options.fieldWidth && clipped == (box != nullptr) &&
           (box == nullptr || (clip.xMin == box->xMin && clip.xMax == box->xMax &&
                               clip.yMin == box->yMin && clip.yMax == box->yMax)) &&
           snap == snapToPixels && sameFilters(filters, drawnFilters);
}

void EditTextCharacter::MeshInputs::take(const TextDrawOptions& options, bool snapToPixels,
                                         const SwfArray<FilterRecord>& drawnFilters) {
    offsetX = options.offsetX;
    offsetY = options.offsetY;
    fieldWidth = options.fieldWidth;
    clipped = options.clip != nullptr;
    clip = options.clip != nullptr ? *options.clip : Rect{};
    snap = snapToPixels;
    filters = drawnFilters;
}

void EditTextCharacter::releaseReferences() {
    // These members can hold counted objects that lead back to the field; letting them go breaks
    // such cycles.
    images_.clear();
    styleSheet_ = nullptr;
    restrict = ASValue();
    Character::releaseReferences();
}

void EditTextCharacter::setTextFormat(ASObject* format) {
    if (format == nullptr) {
        formatText();
        return;
    }
    ASValue v;
    // Each call overwrites v, so a value has to be used before the next member is asked for.
    // Undefined and null count as absent, which leaves the field's present setting alone.
    auto member = [&](const char* name) {
        return format->getMember(-1, name, v) && !v.isUndefined() && !v.isNull();
    };
    const struct {
        const char* name;
        float* setting;
    } kFloats[] = {{"leftMargin", &leftMargin},
                   {"indent", &indent},
                   {"rightMargin", &rightMargin},
                   {"leading", &leading},
                   {"letterSpacing", &letterSpacing}};
    for (const auto& f : kFloats) {
        if (member(f.name)) {
            *f.setting = static_cast<float>(v.toNumber());
        }
    }
    if (member("color")) {
        setRgb(color, v);
    }
    if (member("size")) {
        textHeight = static_cast<float>(v.toNumber());
    }
    if (member("align")) {
        // The position in this table is the alignment code the records use (0 left, 1 right, 2
        // centre, 3 justify), so the order matters. An unknown word changes nothing.
        static const char* const kNames[] = {"left", "right", "center", "justify"};
        const SwfString name = v.toString();
        for (int32_t i = 0; i < 4; ++i) {
            if (swfStricmp(name.c_str(), kNames[i]) == 0) {
                alignment = i;
            }
        }
    }
    SwfString name = fontName;
    if (member("font")) {
        // A font member that is present but not a string asks for an empty name, while an absent
        // one keeps the current name.
        name = v.isString() ? v.toString() : SwfString();
    }
    const uint8_t wantBold = member("bold") ? (v.toBool() ? 1 : 0) : bold;
    const uint8_t wantItalic = member("italic") ? (v.toBool() ? 1 : 0) : italic;
    if (!sameText(fontName, name.c_str()) || wantBold != bold || wantItalic != italic) {
        // The field gets a font of its own: an exported font of that name
        // lends its attributes but is not changed for the texts sharing it.
        RefPtr<FontDefinition> next(new FontDefinition(context()));
        CharacterDefinition* found = findExportedDefinition(name);
        if (found != nullptr && found->is(FontDefinition::kFontClassId)) {
            next->copyAttributes(*static_cast<FontDefinition*>(found));
        }
        // The order matters: copyAttributes() brings in the exported font's settings, rename()
        // then replaces the name and clears bold and italic, so the wanted styles can only be set
        // after it.
        next->rename(name);
        next->bold = wantBold;
        next->italic = wantItalic;
        font = next;
        fontName = name;
        bold = wantBold;
        italic = wantItalic;
    }
    formatText();
}

// The index counts placed glyphs through all records in order. A negative index or one past the
// last glyph gives an empty rectangle.
Rect EditTextCharacter::getCharBoundaries(int32_t index) const {
    if (index < 0) {
        return Rect();
    }
    const float m = mirrorWidth();
    int32_t n = 0;
    for (const TextRecord& record : placedRecords) {
        float x = record.x;
        for (const TextGlyph& glyph : record.glyphs) {
            if (n++ == index) {
                Rect r;
                // Right-to-left runs are mirrored in the field: with m = 200, x = 10 and an
                // advance of 8 the glyph spans 182 to 190.
                r.xMin = record.leftToRight ? x : m - x - glyph.advance;
                r.xMax = r.xMin + glyph.advance;
                // record.y is the baseline, so the box starts one text size above it and is one
                // line height tall.
                r.yMin = record.y - static_cast<float>(record.pixelSize);
                r.yMax = r.yMin + record.lineHeight;
                const float ox = localBounds.xMin + 2;
                const float oy = localBounds.yMin + 2;
                return Rect{r.xMin + ox, r.xMax + ox, r.yMin + oy, r.yMax + oy};
            }
            x += glyph.advance;
        }
    }
    return Rect();
}

Character* EditTextCharacter::findImage(const SwfString& name) const {
    for (const RefPtr<Character>& image : images_) {
        if (image->name() == name) {
            // The pointer is borrowed: images_ keeps the count. When names repeat, the image added
            // first is found.
            return image.get();
        }
    }
    return nullptr;
}

void EditTextCharacter::addImage(Character* image) {
    images_.push_back(RefPtr<Character>(image));
}

void EditTextCharacter::cacheGlyphs() {
    refreshGlyphCache();
}

}  // namespace swf
