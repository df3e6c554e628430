// Text field layout: runs become glyph entries, entries words, words lines,
// and lines the placed records the display step draws as they are.
#include "ui/text/edit_text.h"

#include <hb.h>

#include <algorithm>
#include <cmath>

#include "ui/script/host.h"
#include "ui/script/language.h"
#include "ui/script_objects/standard_members.h"

namespace swf {

namespace {

// The missing-glyph warning is printed this many times in a process.
int32_t gMissingGlyphWarnings = 10;

float advanceOf(const TextRecord& record) {
    float w = 0;
    for (const TextGlyph& glyph : record.glyphs) {
        w += glyph.advance;
    }
    return w;
}

float advanceOf(const SwfArray<TextRecord>& records) {
    float w = 0;
    for (const TextRecord& record : records) {
        w += advanceOf(record);
    }
    return w;
}

// Tells finishLine whether a word can be appended to the record before it. Fonts are compared by
// pointer, so words of one layoutRun call share their font, while two calls that each had to build
// a changed font give records that stay apart.
bool sameRun(const TextRecord& a, const TextRecord& b) {
    return a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b &&
           a.color.a == b.color.a && a.font.get() == b.font.get() && a.underline == b.underline &&
           a.pixelSize == b.pixelSize && a.linkIndex == b.linkIndex;
}

// A glyph of the shaped or mapped run: its index, the run character it came
// from (absolute index) and, when shaped, HarfBuzz's placement (26.6).
struct RunGlyph {
    uint32_t glyph = 0;
    int32_t cluster = 0;
    bool shaped = false;
    int32_t xAdvance = 0;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
};

// Latin letters, digits and the like: what reads left to right inside a
// right-to-left run.
bool isLeftToRightMaterial(uint16_t c) {
    // The Arabic block starts at 0x0600; everything from there on is refused without asking for
    // its category.
    if (c >= 0x0600) {
        return false;
    }
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
        case HB_UNICODE_GENERAL_CATEGORY_CONTROL:
        case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
        case HB_UNICODE_GENERAL_CATEGORY_UNASSIGNED:
        case HB_UNICODE_GENERAL_CATEGORY_PRIVATE_USE:
        case HB_UNICODE_GENERAL_CATEGORY_SURROGATE:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_CONNECT_PUNCTUATION:
        case HB_UNICODE_GENERAL_CATEGORY_DASH_PUNCTUATION:
        case HB_UNICODE_GENERAL_CATEGORY_CLOSE_PUNCTUATION:
        case HB_UNICODE_GENERAL_CATEGORY_FINAL_PUNCTUATION:
        case HB_UNICODE_GENERAL_CATEGORY_INITIAL_PUNCTUATION:
        case HB_UNICODE_GENERAL_CATEGORY_OTHER_PUNCTUATION:
        case HB_UNICODE_GENERAL_CATEGORY_OPEN_PUNCTUATION:
        case HB_UNICODE_GENERAL_CATEGORY_CURRENCY_SYMBOL:
        case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_SYMBOL:
        case HB_UNICODE_GENERAL_CATEGORY_MATH_SYMBOL:
        case HB_UNICODE_GENERAL_CATEGORY_OTHER_SYMBOL:
        case HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR:
        case HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR:
        case HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR:
            return false;
        default:
            return true;
    }
}

// Swaps from both ends towards the middle, moving the style indices along so that each character
// keeps its style. Null styles are allowed.
void reverseStretch(uint16_t* chars, int32_t* styles, int32_t first, int32_t last) {
    while (first < last) {
        std::swap(chars[first], chars[last]);
        if (styles != nullptr) {
            std::swap(styles[first], styles[last]);
        }
        ++first;
        --last;
    }
}

}  // namespace

int32_t wholeTextSize(double size) {
    // Written as a negated test so that NaN ends here too, along with zero and negative sizes. The
    // upper limit is applied before the cast, which would be undefined for a value too large for
    // int32_t. Fractions are cut: 12.9 gives 12, and 0.5 gives 0, a size at which layoutRun draws
    // nothing.
    if (!(size > 0)) {
        return 0;
    }
    return size >= kMaxTextSize ? kMaxTextSize : static_cast<int32_t>(size);
}

// Reverses each left-to-right stretch in place. A stretch runs from its first to its last letter
// or digit, so spaces and signs between them turn with it and those after it stay put: "ab 12."
// becomes "21 ba.". A null styleIndices is accepted.
void reverseLeftToRightRuns(uint16_t* chars, int32_t count, int32_t* styleIndices) {
    if (chars == nullptr || count <= 0) {
        return;
    }
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t c = chars[i];
        if (isLeftToRightMaterial(c)) {
            if (first < 0) {
                first = i;
            }
            last = i;
        }
        // Tested after last has been updated, so a letter at the very end of the text still
        // belongs to its stretch. Otherwise a character from 0x0600 on closes an open stretch.
        const bool closes = i == count - 1 || (c >= 0x0600 && first >= 0);
        if (closes) {
            if (first >= 0 && first < last) {
                reverseStretch(chars, styleIndices, first, last);
            }
            first = -1;
            last = -1;
        }
    }
}

// Right-to-left lines are laid out from the left like the others and mirrored afterwards: an item
// at x with width w ends up at mirrorWidth() - x - w. In a field 200 wide with no right margin
// this is 196, so an item at 10 with width 20 lands at 166. The 4 is the same allowance that
// finishLine keeps free.
float EditTextCharacter::mirrorWidth() const {
    return (localBounds.xMax - localBounds.xMin) - rightMargin - 4;
}

// Rebuilds the whole layout from the text. All results of the previous layout are dropped before
// the font is tested, so a field without a font ends up with nothing placed. Anything that changes
// the text, the caret or the format has to run this again before the placed records are read.
void EditTextCharacter::formatText() {
    ++layoutCount_;
    meshSet.rebuild = 1;
    invalidate();
    placedRecords.clear();
    lineRecords_.clear();
    wordRecords_.clear();
    floats_.clear();
    lines_.clear();
    links_.clear();
    textBounds = Rect{0, 0, 0, 0};
    missingGlyph_ = 0;
    // A negative indent can pull the first line back to 0 but not beyond it.
    penX_ = std::max(leftMargin + indent, 0.0f);
    penY_ = -static_cast<float>(getLanguageLineOffset());
    caretX = 0;
    caretTop = 0;
    if (!font) {
        return;
    }
    // Markup is parsed for read-only fields; an editable field is laid out from text_, the string
    // that onKeyDown changes.
    if (isHtml_ && readOnly) {
        text_ = SwfString();
        if (isRightToLeftLanguage()) {
            // The wrapping is built for this layout only: stored, it would
            // gain one more level at every layout.
            SwfString wrapped("<span dir='rtl'>");
            wrapped.append(htmlText_.c_str(), htmlText_.length());
            wrapped.append("</span>", 7);
            parseHtml(wrapped);
        } else {
            parseHtml(htmlText_);
        }
    } else if (isRightToLeftLanguage()) {
        // Plain text is text: its '<' and '&' are escaped so that a game
        // string cannot bring in images or font markup.
        SwfString wrapped("<span dir='rtl'>");
        const SwfString escaped = escapeHtmlText(isHtml_ ? htmlText_.c_str() : text_.c_str());
        wrapped.append(escaped.c_str(), escaped.length());
        wrapped.append("</span>", 7);
        // Emptied only now, because text_ may be the source of the escaped copy made above.
        text_ = SwfString();
        parseHtml(wrapped);
    } else {
        RunStyle style;
        style.font = font;
        style.size = wholeTextSize(textHeight);
        style.color = color;
        style.align = alignment;
        layoutPlainText(style);
    }
    // The last word is still waiting in wordRecords_. The first call brings it into a line,
    // wrapping before it if needed, and the forced one places that line. closingLine_ is set for
    // the second call only, which lets finishLine tell an empty field from an empty line.
    finishLine(false);
    closingLine_ = 1;
    finishLine(true);
    closingLine_ = 0;
    if (!multiline && placedRecords.size() >= 2) {
        const float d = (localBounds.yMax - localBounds.yMin) / 2 -
                        (textBounds.yMax - textBounds.yMin) / 2;
        for (TextRecord& record : placedRecords) {
            record.y += d;
        }
        textBounds.yMin += d;
        textBounds.yMax += d;
    }
    // The caret and the inline objects are worked out after the vertical shift, as both read
    // record.y. The loop counts glyph entries across all records until it reaches caretIndex. For
    // "abc" with caret 3 the entries are 0 to 2, none matches, and the caret goes behind the last
    // glyph.
    if (!readOnly && !placedRecords.empty()) {
        int32_t index = 0;
        bool found = false;
        for (const TextRecord& record : placedRecords) {
            float x = record.x;
            for (const TextGlyph& glyph : record.glyphs) {
                if (index == caretIndex) {
                    caretX = x;
                    caretTop = record.y - static_cast<float>(record.pixelSize);
                    found = true;
                    break;
                }
                x += glyph.advance;
                ++index;
            }
            if (found) {
                break;
            }
        }
        if (!found) {
            const TextRecord& last = placedRecords[placedRecords.size() - 1];
            caretX = last.x + advanceOf(last);
            caretTop = last.y - textHeight;
        }
    }
    positionInlineObjects();
}

void EditTextCharacter::layoutPlainText(const RunStyle& style) {
    if (text_.empty()) {
        return;
    }
    SwfArray<uint16_t> chars;
    text_.toUtf16Array(chars);
    layoutRun(chars.data(), 0, chars.size(), style);
}

// Lays out one run of equal style. The host may first change font and size; then the characters
// become glyphs, directly or through HarfBuzz, and the glyphs are gathered into words that
// finishLine puts on lines. chars must be the start of the whole array and not of the run, since
// glyph clusters are absolute indices into it.
void EditTextCharacter::layoutRun(const uint16_t* chars, int32_t first, int32_t count,
                                  const RunStyle& style) {
    if (count <= 0 || chars == nullptr || !style.font) {
        return;
    }
    GlyphProvider* provider = glyphProvider();
    const float g = provider != nullptr && provider->scale() > 0 ? provider->scale() : 1.0f;
    int32_t size = wholeTextSize(double{getLanguageFontScale(1, style.size > 15)} * style.size);
    FontDefinition* styleFont = style.font.get();
    TextFieldFormatRequest request;
    request.textField = this;
    request.fontName = styleFont->name.c_str();
    request.bold = styleFont->bold;
    request.italic = styleFont->italic;
    request.size = static_cast<float>(size);
    request.leading = std::trunc(leading);
    request.leftToRight = style.leftToRight;
    request.glyphCacheIndex = glyphCacheIndex;
    if (HostInterface* host = hostInterface()) {
        host->adjustTextFormat(request, static_cast<float>(size));
    }
    // The request is read back because adjustTextFormat may have changed it. A size that comes out
    // as 0 drops the run.
    size = wholeTextSize(request.size);
    if (size == 0) {
        return;
    }
    int32_t cacheIndex = request.glyphCacheIndex;
    const int32_t pages = provider != nullptr ? provider->pageCount() : 0;
    if (cacheIndex < 0 || cacheIndex >= pages) {
        cacheIndex = 0;
    }
    RefPtr<FontDefinition> runFont(styleFont);
    // The host's changes go into a new font object. Renaming styleFont itself would change each
    // other run that shares it.
    if (request.fontName != styleFont->name.c_str() || request.bold != styleFont->bold ||
        request.italic != styleFont->italic) {
        runFont = new FontDefinition(context());
        runFont->copyAttributes(*styleFont);
        runFont->rename(SwfString(request.fontName.c_str()));
        runFont->bold = request.bold;
        runFont->italic = request.italic;
    }
    FontDefinition* f = runFont.get();
    const bool leftToRight = request.leftToRight != 0;

    // Glyphs in logical order.
    SwfArray<RunGlyph> run;
    // Left to right, each character maps to one glyph and is its own cluster. After shaping the
    // number of glyphs can differ from count, which is why later code goes by cluster and not by
    // position in run.
    if (leftToRight) {
        run.resize(count);
        for (int32_t i = 0; i < count; ++i) {
            run[i].glyph = f->glyphIndexForCode(chars[first + i]);
            run[i].cluster = first + i;
        }
    } else {
        f->resolveGlyphSource();
        hb_buffer_t* buffer = provider != nullptr ? provider->shapingBuffer() : nullptr;
        hb_font_t* shaping =
            provider != nullptr && f->face() != nullptr
                ? provider->getShapingFont(f->face(), static_cast<int32_t>(size * g))
                : nullptr;
        if (buffer == nullptr || shaping == nullptr) {
            return;
        }
        // The buffer belongs to the provider and is used again for each run. Clearing it also
        // resets content type, direction and script, so all three have to be set anew before
        // hb_shape.
        hb_buffer_clear_contents(buffer);
        hb_buffer_set_content_type(buffer, HB_BUFFER_CONTENT_TYPE_UNICODE);
        for (int32_t i = 0; i < count; ++i) {
            hb_buffer_add(buffer, chars[first + i], static_cast<unsigned>(first + i));
        }
        hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
        hb_buffer_set_script(buffer, HB_SCRIPT_ARABIC);
        hb_shape(shaping, buffer, nullptr, 0);
        // HarfBuzz returns a right-to-left run in visual order, with clusters such as 7, 6, 5. The
        // word and line code below needs reading order, 5, 6, 7.
        hb_buffer_reverse(buffer);
        unsigned n = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &n);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &n);
        run.resize(static_cast<int32_t>(n));
        for (unsigned i = 0; i < n; ++i) {
            RunGlyph& r = run[static_cast<int32_t>(i)];
            r.glyph = infos[i].codepoint;
            // Clusters are the absolute indices given above; anything else
            // would be HarfBuzz's fault, and is kept inside the run.
            r.cluster = std::clamp(static_cast<int32_t>(infos[i].cluster), first, first + count - 1);
            r.shaped = true;
            r.xAdvance = positions[i].x_advance;
            r.xOffset = positions[i].x_offset;
            r.yOffset = positions[i].y_offset;
        }
    }

    // Turns font units, 1024 to the em, into pixels: at size 20 an advance of 512 units gives 10.
    // Fonts with twentieths store values 20 times as large, so 10240 units give the same 10.
    float e = static_cast<float>(size) / 1024.0f;
    if (f->twentieths()) {
        e /= 20.0f;
    }
    const float p = 1.0f / g;
    const float unitsPerEm = f->getUnitsPerEm();
    const float ratio = unitsPerEm > 0 ? f->getLineHeightUnits() / unitsPerEm : 0;
    TextRecord word;
    word.font = runFont;
    word.glyphCacheIndex = cacheIndex;
    word.color = style.color;
    word.underline = style.underline != 0;
    word.x = 0;
    // Until finishLine places the record, y holds its height above the baseline, which is how
    // lineMetrics reads it. After that it is the baseline's position in the field.
    word.y = static_cast<float>(size);
    word.pixelSize = size;
    word.height = static_cast<float>(size);
    word.lineHeight = (ratio != 0 ? size * ratio : static_cast<float>(size)) + leading;
    word.hasX = word.hasY = word.hasFont = true;
    word.leftToRight = leftToRight;
    word.align = style.align;
    word.verticalAlign = 0;
    word.linkIndex = style.linkIndex;
    // Every new word starts from this copy, so it must be taken after all fields are set and
    // before the first glyph goes in.
    const TextRecord wordTemplate = word;
    float w = 0;
    auto endWord = [&]() {
        if (!word.glyphs.empty()) {
            wordRecords_.push_back(word);
        }
        word = wordTemplate;
        w = 0;
    };
    float leftInset = 0;
    float rightInset = 0;
    getFloatInsets(leftInset, rightInset);
    const float width = localBounds.xMax - localBounds.xMin;
    const uint32_t spaceGlyph = f->glyphIndexForCode(' ');

    for (const RunGlyph& r : run) {
        const uint32_t code = chars[r.cluster];
        if (code == 8) {
            if (!word.glyphs.empty()) {
                word.glyphs[word.glyphs.size() - 1].advance = 0;
            }
            continue;
        }
        if (code == 13 || code == 10) {
            // CR, LF and CR LF each make one break: the LF of a pair is skipped because its CR has
            // already ended the line.
            if (code == 10 && r.cluster > 0 && chars[r.cluster - 1] == 13) {
                continue;
            }
            TextGlyph lineEnd;
            lineEnd.advance = 0;
            lineEnd.code = 10;
            lineEnd.glyphIndex = static_cast<int16_t>(f->glyphIndexForCode(10));
            // The line end stays in the record as an entry of zero width. It counts in the line's
            // glyphs and for the caret, and it gives an otherwise blank line a record and thereby
            // a height.
            word.glyphs.push_back(lineEnd);
            endWord();
            finishLine(false);
            finishLine(true);
            continue;
        }
        // Code 160, the no-break space, is shown as a space but does not end the word further
        // down. Code 17 does end it, and gets an advance of 0.
        const bool space = code == 17 || code == 32 || code == 160;
        uint32_t glyph = r.glyph;
        uint32_t shownCode = code;
        bool replaced = false;
        if (password) {
            glyph = f->glyphIndexForCode('*');
            shownCode = '*';
            replaced = true;
        }
        if (space) {
            glyph = spaceGlyph;
            shownCode = code;
            replaced = true;
        }
        FontGlyph fg;
        const bool supplied = f->getGlyph(static_cast<int32_t>(glyph), size, cacheIndex, fg);
        // A space without a shape is no error, as there is nothing to draw. The flag is set even
        // after the warnings have run out.
        if (glyph == 0 || (!supplied && !space)) {
            if (gMissingGlyphWarnings > 0) {
                --gMissingGlyphWarnings;
                logError(
                    "EditTextCharacter::display() -- missing glyph for char %d -- make sure "
                    "character shapes for font %s are being exported into your SWF file!\n",
                    static_cast<int>(code), f->name.c_str());
            }
            missingGlyph_ = 1;
        }
        TextGlyph entry;
        float raw = fg.advance;
        // HarfBuzz's numbers belong to the glyph it chose, so a replaced glyph uses the font's own
        // advance. The division by e is undone in the advance below, where letterSpacing is added
        // in the same units. With a provider scale of 2, an xAdvance of 640 is 10 scaled pixels
        // and ends as 5, before any letterSpacing.
        if (r.shaped && !replaced) {
            raw = static_cast<float>(r.xAdvance) / 64.0f / e;
            entry.xOffset = p * static_cast<float>(r.xOffset) / 64.0f;
            entry.yOffset = p * static_cast<float>(r.yOffset) / 64.0f;
        }
        entry.advance = e * p * (code == 17 ? 0.0f : 1.0f) * (letterSpacing + raw);
        entry.texture = fg.texture;
        entry.left = fg.placement.xOffset;
        entry.width = fg.placement.uExtent;
        entry.top = fg.placement.yOffset;
        entry.height = fg.placement.vExtent;
        entry.glyphIndex = static_cast<int16_t>(glyph);
        entry.code = static_cast<uint16_t>(shownCode);
        // Words already on the line are not counted here. With a width of 100, no margins or
        // insets and letters 10 wide, the limit is 96: nine letters make 90, and the tenth would
        // reach 100, so it starts a new word.
        if (width - rightMargin - rightInset - 4 <=
            entry.advance + w + penX_ + leftInset + advanceOf(wordRecords_)) {
            // Only a word wider than the field gets here: it is cut.
            endWord();
            finishLine(true);
            getFloatInsets(leftInset, rightInset);
        }
        const bool hiddenBreak = isHiddenBreakChar(code);
        if (!hiddenBreak) {
            word.glyphs.push_back(entry);
        }
        // The space was added before this test and so belongs to the word it ends. A hidden break
        // ends the word without leaving an entry. The insets are read again because finishLine may
        // have moved the pen down, past a float or next to one.
        if (code == 17 || code == 32 || hiddenBreak) {
            endWord();
            finishLine(false);
            getFloatInsets(leftInset, rightInset);
        } else {
            w += entry.advance;
        }
    }
    // The last word is left waiting without a call to finishLine. If the next run goes on without
    // a space, both parts are measured together and the word is not split where the style changes.
    if (!word.glyphs.empty()) {
        wordRecords_.push_back(word);
    }
}

// Needs the unplaced y of the records. The first pass takes the records on the baseline, as the
// others are fitted around their ascent. With text of ascent 20 and descent 5, a centred record 40
// high (verticalAlign 3) gives descent 10 and ascent 30, 40 in all.
void EditTextCharacter::lineMetrics(float& ascent, float& descent) const {
    ascent = 0;
    descent = 0;
    for (const TextRecord& record : lineRecords_) {
        if (record.verticalAlign == 0) {
            ascent = std::max(ascent, record.y);
            descent = std::max(descent, record.lineHeight - record.y);
        }
    }
    for (const TextRecord& record : lineRecords_) {
        const float h = record.lineHeight;
        if (record.verticalAlign == 3) {
            // The descent has to be computed first, since the next statement changes the ascent it
            // is based on.
            descent = std::max(descent, h / 2 - ascent / 2);
            ascent = std::max(ascent, ascent / 2 + h / 2);
        } else if (record.verticalAlign == 1) {
            descent = std::max(descent, h - ascent);
        }
    }
}

// Places the current line if the waiting words do not fit or forceEnd is set; in either case the
// words then move to lineRecords_. A hard break therefore takes two calls: with false, the last
// word joins its line, and with true, that line ends.
void EditTextCharacter::finishLine(bool forceEnd) {
    float leftInset = 0;
    float rightInset = 0;
    getFloatInsets(leftInset, rightInset);
    const float x0 = penX_ + leftInset;
    float lineWidth = advanceOf(lineRecords_);
    const float wordWidth = advanceOf(wordRecords_);
    const float width = localBounds.xMax - localBounds.xMin;
    const float available = width - rightMargin - rightInset;
    // With a width of 200 and no margins or insets the limit is 196. A line of 150 takes a word of
    // 40, while a word of 50 ends the line and opens the next one.
    if (!(x0 + lineWidth + wordWidth < available - 4 && !forceEnd)) {
        float ascent = 0;
        float descent = 0;
        // Must run before the loop below, which overwrites each record's y with its final
        // position.
        lineMetrics(ascent, descent);
        float height = ascent + descent;
        int32_t align = alignment;
        if (closingLine_ && align == kAlignJustify) {
            align = kAlignLeft;
        }
        bool leftToRight = true;
        int32_t glyphCount = 0;
        if (lineRecords_.empty()) {
            lineWidth = 0;
            height = 0;
        } else {
            const TextRecord& last = lineRecords_[lineRecords_.size() - 1];
            // A space at the end of the line should not count when the line is aligned, so its
            // advance leaves the width; the glyph itself remains.
            if (!last.glyphs.empty() && last.glyphs[last.glyphs.size() - 1].code == 32) {
                lineWidth -= last.glyphs[last.glyphs.size() - 1].advance;
            }
            align = last.align;
            leftToRight = last.leftToRight;
            float x = x0;
            for (TextRecord& record : lineRecords_) {
                record.x = x;
                x += advanceOf(record);
                if (record.verticalAlign == 3) {
                    record.y = penY_ + height / 2 + record.y / 2;
                } else if (record.verticalAlign == 1) {
                    record.y = penY_ + record.y;
                } else {
                    record.y = penY_ + ascent;
                }
                glyphCount += record.glyphs.size();
            }
            // The links come after the alignment because their rectangles are taken from the
            // shifted records and the widened spaces. With 200 available and a line of 100
            // starting at 0, the room to share out is 96.
            applyAlignment(align, available - (lineWidth + x0) - 4);
            addLinkRects(leftToRight);
        }
        // A field without any text has no lines.
        if (!(lineRecords_.empty() && placedRecords.empty() && closingLine_)) {
            TextLine line;
            if (!lines_.empty()) {
                const TextLine& previous = lines_[lines_.size() - 1];
                // Lines are numbered in glyph entries without gaps: counts of 5 and 3 give firsts
                // of 0 and 5, and the next line starts at 8.
                line.first = static_cast<uint16_t>(previous.first + previous.count);
            }
            line.count = static_cast<uint16_t>(glyphCount);
            lines_.push_back(line);
        }
        // Has to be read before the records are appended, as it decides whether the bounds are set
        // or widened.
        const bool firstLine = placedRecords.empty();
        for (const TextRecord& record : lineRecords_) {
            placedRecords.push_back(record);
        }
        lineRecords_.clear();
        if (!placedRecords.empty() && !placedRecords[placedRecords.size() - 1].leftToRight) {
            // Mirrored lines: what is left on screen was laid out as right.
            if (align == kAlignLeft) {
                align = kAlignRight;
            } else if (align == kAlignRight) {
                align = kAlignLeft;
            }
        }
        float start = penX_;
        float end = penX_ + lineWidth;
        if (align == kAlignRight) {
            start = localBounds.xMin + width - lineWidth - rightMargin;
            end = start + lineWidth;
        } else if (align == kAlignCenter) {
            start = localBounds.xMin + (width - leftMargin - rightMargin) / 2 - lineWidth / 2;
            end = start + lineWidth;
        } else if (align == kAlignJustify) {
            start = leftMargin;
            end = width - rightMargin;
        }
        const float bottom = penY_ + height;
        if (firstLine) {
            textBounds = Rect{start, end, 0, bottom};
        } else {
            textBounds.xMin = std::min(textBounds.xMin, start);
            textBounds.xMax = std::max(textBounds.xMax, end);
            textBounds.yMin = std::min(textBounds.yMin, 0.0f);
            textBounds.yMax = std::max(textBounds.yMax, bottom);
        }
        // Only a forced end gives the next line the indent; a wrapped line starts at the left
        // margin. A line without records has height 0 and leaves penY_ where it is.
        penX_ = std::max(leftMargin + (forceEnd ? indent : 0), 0.0f);
        penY_ = bottom;
    }
    // The words join the line.
    for (TextRecord& record : wordRecords_) {
        // Words of one run are joined into a single record, so a line of plain text is one record
        // and not one for each word.
        if (!lineRecords_.empty() && sameRun(lineRecords_[lineRecords_.size() - 1], record)) {
            TextRecord& last = lineRecords_[lineRecords_.size() - 1];
            for (const TextGlyph& glyph : record.glyphs) {
                last.glyphs.push_back(glyph);
            }
        } else {
            lineRecords_.push_back(record);
        }
    }
    wordRecords_.clear();
}

// extra is the room left on the line. Right alignment shifts the records by all of it and centring
// by half, while justifying spreads it over the spaces. Left alignment changes nothing.
void EditTextCharacter::applyAlignment(int32_t align, float extra) {
    if (align == kAlignRight || align == kAlignCenter) {
        const float shift = align == kAlignRight ? extra : extra / 2;
        for (TextRecord& record : lineRecords_) {
            if (record.hasX) {
                record.x += shift;
            }
        }
        return;
    }
    if (align != kAlignJustify || lineRecords_.empty()) {
        return;
    }
    int32_t spaces = 0;
    for (const TextRecord& record : lineRecords_) {
        for (const TextGlyph& glyph : record.glyphs) {
            spaces += glyph.code == 32 ? 1 : 0;
        }
    }
    if (spaces == 0) {
        return;
    }
    // Trailing spaces take no room: their width goes to the gaps (the very
    // last one is already out of the line's width).
    TextRecord& last = lineRecords_[lineRecords_.size() - 1];
    bool veryLast = true;
    // With extra 30 and "a b c" followed by two spaces of width 5, four spaces are counted. The
    // last gives nothing, the one before adds its 5, and 35 is shared by the remaining two at 17.5
    // each.
    for (int32_t i = last.glyphs.size() - 1; i >= 0 && last.glyphs[i].code == 32; --i) {
        if (!veryLast) {
            extra += last.glyphs[i].advance;
        }
        veryLast = false;
        last.glyphs[i].advance = 0;
        --spaces;
    }
    if (spaces <= 0) {
        return;
    }
    const float k = extra / static_cast<float>(spaces);
    float added = 0;
    int32_t served = 0;
    for (TextRecord& record : lineRecords_) {
        // Each record moves by what the gaps in earlier records have gained. Inside a record the
        // wider advances do the moving. The limit on served keeps the trailing spaces at zero.
        record.x += added;
        for (TextGlyph& glyph : record.glyphs) {
            if (glyph.code == 32 && served < spaces) {
                glyph.advance += k;
                added += k;
                ++served;
            }
        }
    }
}

// A link that runs over several lines gets a rectangle for each record on each line. Right-to-left
// records are stored where they appear on screen: with a mirror width of 196, a record at 10 with
// width 50 covers 136 to 186.
void EditTextCharacter::addLinkRects(bool leftToRight) {
    const float m = mirrorWidth();
    for (const TextRecord& record : lineRecords_) {
        if (record.linkIndex < 0 || record.linkIndex >= links_.size()) {
            continue;
        }
        const float w = advanceOf(record);
        Rect r;
        r.xMin = leftToRight ? record.x : m - (w + record.x);
        r.xMax = leftToRight ? record.x + w : m - record.x;
        // From pixelSize above the baseline down, the rectangle is lineHeight high: baseline 20,
        // size 16 and line height 20 give 4 to 24.
        r.yMin = record.y - static_cast<float>(record.pixelSize);
        r.yMax = record.y + (record.lineHeight - static_cast<float>(record.pixelSize));
        links_[record.linkIndex].rects.push_back(r);
    }
}

void EditTextCharacter::getFloatInsets(float& left, float& right) {
    left = 0;
    right = 0;
    if (floats_.empty()) {
        return;
    }
    float ascent = 0;
    float descent = 0;
    lineMetrics(ascent, descent);
    const float h = ascent + descent;
    for (const FloatExclusion& f : floats_) {
        // A float counts while its height range meets the current line, whose height comes from
        // the records already on it. A float from 0 to 50 still narrows a line at 40, but not one
        // at 60.
        if (f.x0 <= 10000 && f.x1 >= -10000 && f.y1 >= penY_ && f.y0 <= penY_ + h) {
            (f.side == 1 ? left : right) = f.x1 - f.x0;
            return;
        }
    }
}

// The record goes straight to placedRecords and the pen stays where it is, so text flows beside
// the float through the exclusion stored here. In a field 200 wide with no right margin, a float
// of width 50 on the right covers 146 to 196.
void EditTextCharacter::addFloat(TextRecord& record, const RunStyle& style, float width,
                                 float height) {
    record.y += penY_;
    if (style.floatSide == 1) {
        record.x = penX_;
    } else {
        record.x = (localBounds.xMax - localBounds.xMin) - rightMargin - 4 - width;
    }
    placedRecords.push_back(record);
    FloatExclusion exclusion;
    exclusion.side = style.floatSide;
    exclusion.x0 = record.x;
    exclusion.x1 = record.x + width;
    exclusion.y0 = penY_;
    exclusion.y1 = penY_ + height;
    floats_.push_back(exclusion);
}

void EditTextCharacter::positionInlineObjects() {
    if (images_.empty()) {
        return;
    }
    const float m = mirrorWidth();
    int32_t child = 0;
    for (const TextRecord& record : placedRecords) {
        float x = record.x;
        for (const TextGlyph& glyph : record.glyphs) {
            // Objects are matched by order alone: the nth glyph of kind 3 takes the nth entry of
            // images_. The two sequences have to agree, and glyphs beyond the last image are
            // passed over.
            if (glyph.kind == 3 && child < images_.size()) {
                Character* object = images_[child++].get();
                ASValue v;
                v.setNumber(record.leftToRight ? x : m - x - glyph.advance);
                object->setStandardMember(kMemberX, v);
                v.setNumber(record.y - (glyph.height - glyph.top));
                object->setStandardMember(kMemberY, v);
                v.setNumber(glyph.width - glyph.left);
                object->setStandardMember(kMemberWidth, v);
                v.setNumber(glyph.height - glyph.top);
                object->setStandardMember(kMemberHeight, v);
            }
            x += glyph.advance;
        }
    }
}

void EditTextCharacter::refreshGlyphCache() {
    const SwfArray<FilterRecord>& records = filters();
    // Runs once more than there are filters. The extra pass keeps the default style, so the plain
    // glyphs are prepared too; two filters make three passes.
    for (int32_t pass = 0; pass <= records.size(); ++pass) {
        GlyphStyle style;
        if (pass < records.size()) {
            const FilterRecord& filter = records[pass];
            // Limited before the cast, since a float outside the range of uint8_t has no defined
            // result.
            style.strength = static_cast<uint8_t>(std::clamp(filter.strength, 0.0f, 255.0f));
            style.blurX = static_cast<uint8_t>(std::clamp(filter.blurX, 0.0f, 255.0f));
            style.blurY = static_cast<uint8_t>(std::clamp(filter.blurY, 0.0f, 255.0f));
        }
        for (TextRecord& record : placedRecords) {
            if (!record.font) {
                continue;
            }
            SwfArray<uint32_t> indices;
            SwfArray<TextGlyph> scratch;
            for (const TextGlyph& glyph : record.glyphs) {
                if (glyph.kind == 0 && glyph.code != 10 && glyph.code != 32) {
                    // glyphIndex is stored in 16 signed bits, so index 40000 is held as -25536.
                    // The cast brings back 40000, where widening directly would give a huge
                    // number.
                    indices.push_back(static_cast<uint16_t>(glyph.glyphIndex));
                }
            }
            scratch.resize(indices.size());
            // The placed records keep the glyph data they got in layoutRun: what is written to
            // scratch is dropped, and the call is made for its work on the cache.
            prepareGlyphRun(scratch.data(), indices.data(), indices.size(), true,
                            record.font.get(), record.pixelSize, style, record.glyphCacheIndex);
        }
        ++glyphCachePasses_;
    }
}

}  // namespace swf
