// The HTML subset of text fields: a stack of run styles, styled runs laid
// out as they are flushed, entities, CSS from the field's style sheet or an
// image's style attribute, links and inline or floating images.
#include "ui/text/edit_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ui/movie/bitmap_definition.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/sprite_definition.h"
#include "ui/render/bitmap_info.h"
#include "ui/script/host.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// Its entries are tested for null before each call, so HTML without style sheet support still lays
// out.
StyleSheetServices gStyleSheetServices;

// Tag texts longer than this (between '<' and '>') are not tags: they stay
// in the text as typed.
constexpr int64_t kMaxTagText = 511;

// Takes both letter cases; a character that is no hex digit counts as 0 instead of stopping the
// parse.
int32_t hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 0;
}

// Hexadecimal digits read from the last back; only the last eight count.
uint32_t hexValueFromEnd(const char* digits, int32_t length) {
    // The last digit gives the lowest four bits: "12FF" becomes 0x12FF, and of "AA12345678" the
    // value 0x12345678 is left. The limit of eight also keeps the shift below 32.
    uint32_t value = 0;
    for (int32_t k = 0; k < length && k < 8; ++k) {
        value |= static_cast<uint32_t>(hexDigit(digits[length - 1 - k])) << (4 * k);
    }
    return value;
}

// Bits above the lower 24 are dropped and the colour is opaque: 0xFF8000 gives 255, 128, 0.
Rgba rgbaOf(uint32_t rgb) {
    return Rgba{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                static_cast<uint8_t>(rgb), 255};
}

// A decimal integer as atoi reads it, kept within 32 bits.
int32_t decimalValue(const char* text) {
    // Reading stops at the first character that is no digit, so "12px" gives 12 and text without a
    // number gives 0. Clamping keeps a long digit string from wrapping to the other sign.
    const long long v = std::strtoll(text, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Run styles share font definitions by reference. A tag that changes the name or weight must work
// on a copy, or the text around it would change as well.
RefPtr<FontDefinition> derivedFont(PlayerContext* player, const RefPtr<FontDefinition>& from) {
    RefPtr<FontDefinition> font(new FontDefinition(player));
    if (from) {
        font->copyAttributes(*from);
    }
    return font;
}

// Compares with case, so tag names and the CSS values tested with it match in lower case only.
bool same(const SwfString& a, const char* b) {
    return std::strcmp(a.c_str(), b) == 0;
}

// What one parse collects between flushes: the characters, a style per
// appended piece, the style of each character, and the direction runs.
struct HtmlAccumulator {
    // A half-open range of characters, from first up to but not including end, that share one
    // direction.
    struct DirectionRun {
        int32_t first = 0;
        int32_t end = 0;
        uint8_t leftToRight = 1;
    };
    // The innermost open tag's style is last. The bottom entry is the field's base style, and
    // flushing leaves the stack alone.
    SwfArray<RunStyle> styleStack;
    SwfArray<uint16_t> characters;
    SwfArray<RunStyle> runStyles;
    // Runs parallel to characters: entry k is the index in runStyles of character k. The two must
    // grow, be reordered and be cleared together.
    SwfArray<int32_t> styleIndices;
    SwfArray<DirectionRun> directionRuns;
    // Counted over the whole parse, so it is not reset by a flush.
    int32_t paragraphs = 0;

    // Adds a piece of text under one style. Five left-to-right characters followed by three
    // right-to-left ones give the direction runs 0 to 5 and 5 to 8.
    void append(const SwfString& utf8, const RunStyle& style) {
        SwfArray<uint16_t> units;
        utf8.toUtf16Array(units);
        const int32_t before = characters.size();
        runStyles.push_back(style);
        const int32_t index = runStyles.size() - 1;
        // A character outside the basic plane takes two units here, and both get the same style
        // index.
        for (uint16_t u : units) {
            characters.push_back(u);
            styleIndices.push_back(index);
        }
        if (directionRuns.empty()) {
            DirectionRun run;
            run.leftToRight = style.leftToRight;
            directionRuns.push_back(run);
        } else if (directionRuns[directionRuns.size() - 1].leftToRight != style.leftToRight) {
            DirectionRun run;
            run.first = before;
            run.leftToRight = style.leftToRight;
            directionRuns.push_back(run);
        }
        // Extends the current run over the new characters, whether it was just opened or carries
        // on from earlier pieces.
        directionRuns[directionRuns.size() - 1].end = characters.size();
    }
};

}  // namespace

void setStyleSheetServices(const StyleSheetServices& services) {
    gStyleSheetServices = services;
}

const StyleSheetServices& styleSheetServices() {
    return gStyleSheetServices;
}

// Knows four entities and copies everything else as it stands, a lone '&' included. The text is a
// slice of a longer string, so length decides where it ends.
SwfString decodeHtmlEntities(const char* text, int32_t length) {
    static const struct {
        const char* entity;
        uint32_t character;
    } kEntities[] = {{"&nbsp;", 0xA0}, {"&amp;", '&'}, {"&gt;", '>'}, {"&lt;", '<'}};
    SwfString out;
    int32_t i = 0;
    while (i < length) {
        if (text[i] == '&') {
            bool decoded = false;
            for (const auto& e : kEntities) {
                const int32_t n = static_cast<int32_t>(std::strlen(e.entity));
                // The length is tested first, so an entity cut off by the end of the slice is not
                // completed with the characters after it.
                if (length - i >= n && std::strncmp(text + i, e.entity, n) == 0) {
                    out.appendCodePoint(e.character);
                    i += n;
                    decoded = true;
                    break;
                }
            }
            if (decoded) {
                // Goes on behind the entity, so its result is not decoded a second time:
                // "&amp;lt;" becomes "&lt;" and not "<".
                continue;
            }
        }
        // Copying byte by byte keeps UTF-8 sequences whole, since no byte of a multi-byte sequence
        // equals '&'.
        out.append(text + i, 1);
        ++i;
    }
    return out;
}

// Turns the three characters with a meaning in markup into entities that decodeHtmlEntities reads
// back. A no-break space is passed through as it is. The text must end with a zero byte.
SwfString escapeHtmlText(const char* text) {
    SwfString out;
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
            case '&':
                out.append("&amp;", 5);
                break;
            case '<':
                out.append("&lt;", 4);
                break;
            case '>':
                out.append("&gt;", 4);
                break;
            default:
                out.append(p, 1);
                break;
        }
    }
    return out;
}

// A value with '#' is read as hexadecimal, anything else as a decimal number: "#FF0000" and
// "16711680" are the same red. A word gives 0, which is black.
Rgba parseHtmlColor(const char* value) {
    if (value[0] == '#') {
        return rgbaOf(hexValueFromEnd(value + 1, static_cast<int32_t>(std::strlen(value + 1))));
    }
    return rgbaOf(static_cast<uint32_t>(decimalValue(value)));
}

// Fills out from the text between '<' and '>'. The tag's own name is stored under "name", and a
// closing tag adds nothing. Values have to be quoted; at a missing quote the parse stops and keeps
// what it has found so far.
void parseTagAttributes(HtmlAttributes& out, const char* tagText, int32_t length) {
    if (length <= 0 || tagText[0] == '/') {
        return;
    }
    const char* end = tagText + length;
    // The name ends at the first space or, without one, at a slash, so that "br/" is read as "br".
    const char* space = std::find(tagText, end, ' ');
    const char* nameEnd = space != end ? space : std::find(tagText, end, '/');
    out.set(SwfString("name"), SwfString(tagText, static_cast<int32_t>(nameEnd - tagText)));
    const char* from = tagText;
    for (;;) {
        const char* equals = std::find(from, end, '=');
        if (equals == end) {
            return;
        }
        const char* nameStart = equals;
        // Walks back from the '=' to the preceding space to find the attribute's name, but not
        // beyond the end of the last value.
        while (nameStart > from && nameStart[-1] != ' ') {
            --nameStart;
        }
        const char* quote = equals + 1;
        while (quote < end && *quote != '"' && *quote != '\'') {
            ++quote;
        }
        if (quote == end) {
            return;
        }
        // The closing quote must be of the same kind as the opening one, so the other kind may
        // stand inside the value.
        const char* close = std::find(quote + 1, end, *quote);
        if (close == end) {
            return;
        }
        out.set(SwfString(nameStart, static_cast<int32_t>(equals - nameStart)),
                SwfString(quote + 1, static_cast<int32_t>(close - quote - 1)));
        // Continuing behind the closing quote keeps an '=' inside a value from being taken for
        // another attribute, and moves the loop forward on each pass.
        from = close + 1;
    }
}

// Lays declarations over a style. Property names match in any case, while the keywords, apart from
// the direction, must be in lower case; an unknown property changes nothing.
void applyCssDeclarations(PlayerContext* player, RunStyle& style,
                          const CssDeclarations& declarations) {
    // Slot order is not the order in the style sheet. That does no harm, as each property sets its
    // own field and the three font properties build on one another's copy.
    for (int32_t i = 0; i < declarations.slots(); ++i) {
        const CssDeclarations::Entry* entry = declarations.entryAt(i);
        if (entry == nullptr || entry->next == -2) {
            continue;
        }
        const char* name = entry->key.c_str();
        const SwfString& value = entry->value;
        auto is = [&](const char* property) { return swfStricmp(name, property) == 0; };
        if (is("font-family")) {
            style.font = derivedFont(player, style.font);
            style.font->name = value;
        } else if (is("color")) {
            const int32_t n = value.length();
            // The first character is taken as the '#' and skipped. A value of one character or
            // none gives black.
            style.color = rgbaOf(n > 1 ? hexValueFromEnd(value.c_str() + 1, n - 1) : 0);
        } else if (is("font-size")) {
            style.size = wholeTextSize(decimalValue(value.c_str()));
        } else if (is("font-style")) {
            style.font = derivedFont(player, style.font);
            // Other values than "italic" switch it off, so a class can also undo what an outer tag
            // set; weight and underline work the same way.
            style.font->italic = same(value, "italic") ? 1 : 0;
        } else if (is("font-weight")) {
            style.font = derivedFont(player, style.font);
            style.font->bold = same(value, "bold") ? 1 : 0;
        } else if (is("text-decoration")) {
            style.underline = same(value, "underline") ? 1 : 0;
        } else if (is("vertical-align")) {
            // An unknown keyword keeps the inherited alignment instead of resetting it.
            if (same(value, "top")) {
                style.verticalAlign = 1;
            } else if (same(value, "bottom")) {
                style.verticalAlign = 2;
            } else if (same(value, "middle")) {
                style.verticalAlign = 3;
            }
        } else if (is("padding-left")) {
            // Units are ignored: "10px" gives 10.
            style.paddingLeft = static_cast<float>(decimalValue(value.c_str()));
        } else if (is("padding-right")) {
            style.paddingRight = static_cast<float>(decimalValue(value.c_str()));
        } else if (is("padding-top")) {
            style.paddingTop = static_cast<float>(decimalValue(value.c_str()));
        } else if (is("padding-bottom")) {
            style.paddingBottom = static_cast<float>(decimalValue(value.c_str()));
        } else if (is("float")) {
            if (same(value, "left")) {
                style.floatSide = 1;
            } else if (same(value, "right")) {
                style.floatSide = 2;
            }
        } else if (is("direction")) {
            // Anything but "rtl" means left to right.
            style.leftToRight = swfStricmp(value.c_str(), "rtl") != 0 ? 1 : 0;
        }
    }
}

// The style at the bottom of the stack, taken from the field's own format. Links, padding,
// underline and floats keep their defaults.
RunStyle EditTextCharacter::baseStyle(uint8_t leftToRight) {
    RunStyle style;
    style.font = font;
    style.size = wholeTextSize(textHeight);
    style.color = color;
    style.leftToRight = leftToRight;
    style.align = alignment;
    return style;
}

// Reads the source once from left to right. Text gathers in acc under the style on top of the
// stack and is laid out by flush, at an image and at the end. text_ receives the same characters
// in reading order. An empty source returns before anything is changed.
void EditTextCharacter::parseHtml(const SwfString& source) {
    if (source.empty()) {
        return;
    }
    text_ = SwfString();
    TextFieldFormatRequest request;
    request.textField = this;
    request.fontName = font ? font->name.c_str() : "";
    request.bold = font ? font->bold : 0;
    request.italic = font ? font->italic : 0;
    request.size = textHeight;
    request.leading = leading;
    request.leftToRight = 1;
    request.glyphCacheIndex = glyphCacheIndex;
    if (HostInterface* host = hostInterface()) {
        host->adjustTextFormat(request, textHeight);
    }
    PlayerContext* player = context();
    HtmlAccumulator acc;
    // Built after the host's call, so the direction the host leaves in the request becomes the
    // direction of the base style.
    acc.styleStack.push_back(baseStyle(request.leftToRight));
    // The reference points into the stack and may not be held across a push, which can move the
    // entries.
    auto top = [&acc]() -> RunStyle& { return acc.styleStack[acc.styleStack.size() - 1]; };
    auto appendText = [&](const SwfString& utf8, const RunStyle& style) {
        acc.append(utf8, style);
        text_.append(utf8.c_str(), utf8.length());
    };
    auto flush = [&]() {
        if (acc.characters.empty() || acc.runStyles.empty()) {
            return;
        }
        // Right-to-left runs are reordered before the split below. The style indices are passed
        // along from the same starting point, so that they stay matched to their characters.
        for (const HtmlAccumulator::DirectionRun& run : acc.directionRuns) {
            if (!run.leftToRight) {
                reverseLeftToRightRuns(acc.characters.data() + run.first, run.end - run.first,
                                       acc.styleIndices.data() + run.first);
            }
        }
        int32_t first = 0;
        const int32_t count = acc.characters.size();
        // Lays out one stretch per style index: indices 0 0 0 1 1 give a run of three characters
        // and a run of two.
        while (first < count) {
            int32_t end = first + 1;
            while (end < count && acc.styleIndices[end] == acc.styleIndices[first]) {
                ++end;
            }
            layoutRun(acc.characters.data(), first, end - first,
                      acc.runStyles[acc.styleIndices[first]]);
            first = end;
        }
        // The indices count from the start of runStyles, so all four lists have to be emptied
        // together.
        acc.characters.clear();
        acc.runStyles.clear();
        acc.styleIndices.clear();
        acc.directionRuns.clear();
    };

    const char* s = source.c_str();
    const int32_t n = source.length();
    int32_t i = 0;
    while (i < n) {
        if (s[i] != '<') {
            // Searches by length and not for a zero byte; without another '<' the text runs to the
            // end of the source.
            const char* next = static_cast<const char*>(std::memchr(s + i, '<', n - i));
            const int32_t j = next != nullptr ? static_cast<int32_t>(next - s) : n;
            appendText(decodeHtmlEntities(s + i, j - i), top());
            i = j;
            continue;
        }
        const char* closeAt = static_cast<const char*>(std::memchr(s + i + 1, '>', n - i - 1));
        // A '<' that is not closed ends the parse. The text before it is still laid out by the
        // last flush, and the rest is dropped.
        if (closeAt == nullptr) {
            break;
        }
        const int32_t close = static_cast<int32_t>(closeAt - s);
        const char* tag = s + i + 1;
        const int32_t tagLength = close - i - 1;
        if (tagLength > 0 && tag[0] == '/') {
            // A closing tag removes the innermost style without comparing names. The base style
            // stays, so a surplus closing tag leaves top() valid.
            if (acc.styleStack.size() > 1) {
                acc.styleStack.resize(acc.styleStack.size() - 1);
            }
            i = close + 1;
            continue;
        }
        if (int64_t{tagLength} > kMaxTagText) {
            // Both brackets are included and entities are not decoded, so the text shows as it was
            // written.
            appendText(SwfString(s + i, close + 1 - i), top());
            i = close + 1;
            continue;
        }
        HtmlAttributes attributes;
        parseTagAttributes(attributes, tag, tagLength);
        i = close + 1;
        const SwfString* nameValue = attributes.find(SwfString("name"));
        const SwfString name = nameValue != nullptr ? *nameValue : SwfString();
        auto attribute = [&attributes](const char* key) {
            return attributes.find(SwfString(key));
        };
        // A copy, so that changes affect this tag's content once pushed and not the text outside
        // it.
        RunStyle style = top();
        const SwfString* className = attribute("class");
        // The dir attribute in the branch below is read only when no class lookup is made.
        if (className != nullptr && styleSheet_ && gStyleSheetServices.findClass != nullptr) {
            if (const CssDeclarations* declarations =
                    gStyleSheetServices.findClass(styleSheet_.get(), *className)) {
                applyCssDeclarations(player, style, *declarations);
            }
        } else if (const SwfString* dir = attribute("dir")) {
            style.leftToRight = swfStricmp(dir->c_str(), "rtl") != 0 ? 1 : 0;
        }
        auto paragraphAlign = [&]() {
            if (const SwfString* align = attribute("align")) {
                static const char* const kAligns[] = {"left", "right", "center", "justify"};
                // The position in the list is the stored value, "left" being 0 and "justify" 3. An
                // unknown word keeps the inherited alignment.
                for (int32_t a = 0; a < 4; ++a) {
                    if (same(*align, kAligns[a])) {
                        style.align = a;
                    }
                }
            }
        };
        if (same(name, "p")) {
            paragraphAlign();
            acc.styleStack.push_back(style);
            // The line break goes in front of a paragraph, and not for the first, so a text does
            // not start or end with an empty line because of it. The break already has the new
            // paragraph's style.
            if (acc.paragraphs++ > 0) {
                appendText(SwfString("\n"), style);
            }
        } else if (same(name, "span")) {
            paragraphAlign();
            acc.styleStack.push_back(style);
        } else if (same(name, "font")) {
            if (const SwfString* face = attribute("face")) {
                style.font = derivedFont(player, style.font);
                style.font->name = *face;
            }
            const SwfString* colorValue = attribute("color");
            if (colorValue != nullptr && !colorValue->empty()) {
                style.color = parseHtmlColor(colorValue->c_str());
            }
            if (const SwfString* size = attribute("size")) {
                const char* v = size->c_str();
                const int32_t length = size->length();
                // Kept within what layout draws, so that no sum overflows.
                if (std::strchr(v, '%') != nullptr && length > 0) {
                    // Without its last character "150%" reads as 150; on a size of 12 the result
                    // is 18.
                    const SwfString number(v, length - 1);
                    style.size = wholeTextSize(static_cast<double>(style.size) *
                                               decimalValue(number.c_str()) / 100);
                } else if (v[0] == '+') {
                    // Relative to the enclosing size: "+2" on 12 gives 14, and "-2" below gives
                    // 10.
                    style.size = wholeTextSize(static_cast<double>(style.size) + decimalValue(v + 1));
                } else if (v[0] == '-') {
                    style.size = wholeTextSize(static_cast<double>(style.size) - decimalValue(v + 1));
                } else if (decimalValue(v) > 0) {
                    // Zero, a negative result or a word leaves the inherited size in place.
                    style.size = wholeTextSize(decimalValue(v));
                }
            }
            acc.styleStack.push_back(style);
        } else if (same(name, "b") || same(name, "i")) {
            // The copy starts from the enclosing font, so a "b" inside an "i" is both bold and
            // italic.
            style.font = derivedFont(player, style.font);
            (same(name, "b") ? style.font->bold : style.font->italic) = 1;
            acc.styleStack.push_back(style);
        } else if (same(name, "u")) {
            style.underline = 1;
            acc.styleStack.push_back(style);
        } else if (same(name, "a")) {
            if (const SwfString* href = attribute("href")) {
                TextLink link;
                link.target = *href;
                // Added before its index is taken, so the index is that of the new link. An "a"
                // without href keeps the link index of the text around it.
                links_.push_back(link);
                style.linkIndex = links_.size() - 1;
            }
            acc.styleStack.push_back(style);
        } else if (same(name, "img")) {
            if (const SwfString* css = attribute("style")) {
                CssDeclarations declarations;
                if (gStyleSheetServices.parseDeclarations != nullptr) {
                    // A block without its closing brace: the last
                    // declaration ends with the value.
                    SwfString block("{");
                    block.append(css->c_str(), css->length());
                    gStyleSheetServices.parseDeclarations(block.c_str(), block.length(),
                                                          declarations);
                }
                // Without a parser the list is empty and this changes nothing.
                applyCssDeclarations(player, style, declarations);
            }
            // Read after the style attribute, so align overrides a float given there.
            if (const SwfString* align = attribute("align")) {
                if (same(*align, "left")) {
                    style.floatSide = 1;
                } else if (same(*align, "right")) {
                    style.floatSide = 2;
                }
            }
            // Text collected so far has to be laid out first, or the image would come before the
            // words that precede it.
            flush();
            const SwfString* id = attribute("id");
            const SwfString* src = attribute("src");
            const SwfString* w = attribute("width");
            const SwfString* h = attribute("height");
            // A missing width or height is passed as 0, which placeImage replaces by the bitmap's
            // own.
            placeImage(id ? *id : SwfString(), src ? *src : SwfString(),
                       w ? decimalValue(w->c_str()) : 0, h ? decimalValue(h->c_str()) : 0, style);
        } else if (same(name, "br")) {
            // Uses the current style and pushes none, as this tag has no content to apply one to.
            appendText(SwfString("\n"), top());
        }
    }
    flush();
}

// Finds the picture, first among the movie's exported bitmaps and then as a file, and adds it to
// the layout as a record with a single glyph. If none is found the record is added all the same,
// without a texture, and takes the space the tag asked for.
void EditTextCharacter::placeImage(const SwfString& id, const SwfString& src, int32_t width,
                                   int32_t height, const RunStyle& style) {
    (void)id;
    RefPtr<BitmapInfo> bitmap;
    SpriteDefinition* timeline =
        definition_->movie != nullptr ? definition_->movie->asSpriteDefinition() : nullptr;
    if (timeline != nullptr && timeline->movie() != nullptr) {
        timeline = timeline->movie();
    }
    MovieDefImpl* movie = timeline != nullptr ? timeline->asMovieDefImpl() : nullptr;
    MovieDefImpl::ExportKind kind;
    // The order of the tests matters: kind has no value until exportKind has succeeded.
    if (movie != nullptr && !src.empty() && movie->exportKind(src, &kind) &&
        kind == MovieDefImpl::kExportBitmap) {
        if (BitmapDefinition* exported = movie->getBitmapDef(movie->exportId(src))) {
            bitmap = exported->bitmapInfo();
        }
    }
    char cleaned[512];
    if (!bitmap && !src.empty() && cleanHostPath(src.c_str(), cleaned, sizeof cleaned)) {
        // A source is a name under the movie's folder, never a path of its
        // own choosing: absolute paths, schemes and ".." that leaves the
        // folder are refused.
        SwfString joined;
        if (PlayerContext* player = context()) {
            joined = player->getWorkingDirectory();
        }
        // The folder and the name are joined as they are, so the working directory has to bring
        // its own separator.
        joined.append(cleaned, static_cast<int32_t>(std::strlen(cleaned)));
        bitmap = createBitmapByName(joined.c_str());
        if (!bitmap) {
            // Second attempt with the cleaned name alone, for when nothing is found under the
            // working directory.
            bitmap = createBitmapByName(cleaned);
        }
    }
    TextGlyph entry;
    if (bitmap) {
        // Each side is replaced separately, so a width given alone does not scale the height with
        // it.
        if (width < 1) {
            width = bitmap->getWidth();
        }
        if (height < 1) {
            height = bitmap->getHeight();
        }
        bitmap->width = width;
        bitmap->height = height;
        entry.kind = 2;
        entry.texture = bitmap;
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // An image's rectangle around its baseline point: x0, x1, y0, y1.
    entry.advance = w + style.paddingLeft + style.paddingRight;
    // width and height hold the right and lower edge, not sizes, and y is negative above the
    // baseline. A picture of 20 by 10 with a padding of 2 all round gives left 2, width 22, top
    // -12, height -2 and an advance of 24.
    entry.left = style.paddingLeft;
    entry.width = style.paddingLeft + w;
    entry.top = -style.paddingBottom - h;
    entry.height = -style.paddingBottom;
    entry.glyphIndex = -1;
    entry.code = 0xFFFF;
    TextRecord record;
    record.fontId = -1;
    record.hasFont = false;
    record.hasX = record.hasY = true;
    record.underline = style.underline != 0;
    record.leftToRight = style.leftToRight != 0;
    record.linkIndex = style.linkIndex;
    // The line must hold the picture and its padding: 10 high with 2 above and 2 below is 14, and
    // a leading of 3 makes the line height 17.
    record.y = h + style.paddingTop + style.paddingBottom;
    record.pixelSize = 1024;
    record.height = h;
    record.lineHeight = h + style.paddingTop + style.paddingBottom + leading;
    record.align = style.align;
    record.verticalAlign = style.verticalAlign;
    // Images keep their own colours.
    record.color = Rgba{255, 255, 255, 255};
    // Added once its fields are complete, since changes to entry after this would not reach the
    // record.
    record.glyphs.push_back(entry);
    // A floating image is left out of the current word and goes to addFloat with its outer size;
    // another one joins the word and moves with it.
    if (style.floatSide == 1 || style.floatSide == 2) {
        addFloat(record, style, entry.advance, h + style.paddingTop + style.paddingBottom);
    } else {
        wordRecords_.push_back(record);
    }
    // One space stands for the image in the plain text, added whether or not a bitmap was found,
    // just as the record is.
    text_.append(" ", 1);
}

}  // namespace swf
