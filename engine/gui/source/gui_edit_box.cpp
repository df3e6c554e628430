/*
 * Implements a text entry box that holds one string plus a cursor, a selection and a scroll
 * offset, all counted in characters of text_ or in pixels. Input enters through OnEvent, which
 * hands mouse and key events to handlers that change the text or the marks, rebuild the line
 * layout if the text changed, and then scroll the cursor into view. buildLines keeps lines_ and
 * lineStarts_ parallel, and lineOf, moveLine and draw depend on that pairing. placeLine writes its
 * result to the shared lineRect_, so each reader must place its line just before reading it. An
 * equal selectionStart_ and selectionEnd_ means no selection, whatever their value.
 */
#include "vertix/gui/gui_edit_box.h"

#include <algorithm>

#include "kqf/event.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_skin.h"
#include "vertix/io/attributes.h"

namespace vertix {

namespace {

// These codes are compared with KeyEvent::keyCode. Home and End are looked up both with and
// without the control modifier and act differently: on the whole text with it, on the current line
// without it.
constexpr int32_t kKeyUp = 36;
constexpr int32_t kKeyRight = 37;
constexpr int32_t kKeyDown = 38;
constexpr int32_t kKeyLeft = 39;
constexpr int32_t kKeyBackspace = 54;
constexpr int32_t kKeyReturn = 55;
constexpr int32_t kKeyDelete = 88;
constexpr int32_t kKeyHome = 89;
constexpr int32_t kKeyEnd = 90;
// The four codes from here on are tested in handleControlKey alone, so without control held they
// reach typeChar like other keys.
constexpr int32_t kKeySelectAll = 10;
constexpr int32_t kKeyCopy = 12;
constexpr int32_t kKeyPaste = 31;
constexpr int32_t kKeyCut = 33;

// Intersects r with clip. With r spanning x 10 to 50 and clip 60 to 90, the left edge becomes 60
// and the right stays 50, so the last step lifts the right edge to 60 and the width is 0, not
// negative.
core::rect<int32_t> clippedTo(core::rect<int32_t> r, const core::rect<int32_t>& clip) {
    r.upperLeftCorner.x = std::max(r.upperLeftCorner.x, clip.upperLeftCorner.x);
    r.upperLeftCorner.y = std::max(r.upperLeftCorner.y, clip.upperLeftCorner.y);
    r.lowerRightCorner.x = std::min(r.lowerRightCorner.x, clip.lowerRightCorner.x);
    r.lowerRightCorner.y = std::min(r.lowerRightCorner.y, clip.lowerRightCorner.y);
    // An inverted result collapses to an empty rectangle at its corner.
    r.lowerRightCorner.x = std::max(r.lowerRightCorner.x, r.upperLeftCorner.x);
    r.lowerRightCorner.y = std::max(r.lowerRightCorner.y, r.upperLeftCorner.y);
    return r;
}

bool rectsOverlap(const core::rect<int32_t>& a, const core::rect<int32_t>& b) {
    return a.isRectCollided(b);
}

int32_t widthOf(IGUIFont* font, const std::wstring& text) {
    return font->getDimension(text.c_str()).width;
}

// The clipboard is 8-bit: each character keeps its low 8 bits.
std::string toClipboard(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        out.push_back(static_cast<char>(static_cast<uint32_t>(c) & 0xFF));
    }
    return out;
}

// Each byte of the clipboard becomes one character, read as a signed value.
std::wstring fromClipboard(const char* text) {
    std::wstring out;
    for (; *text != 0; ++text) {
        out.push_back(static_cast<wchar_t>(static_cast<signed char>(*text)));
    }
    return out;
}

}  // namespace

// Takes a null text as an empty one and works without an environment or a skin. textArea_ gets a
// first value here from the given rectangle because scrollToCursor reads it before draw has run;
// draw later replaces it with one based on the absolute rectangle.
CGUIEditBox::CGUIEditBox(const wchar_t* text, bool bordered, CGUIEnvironment* environment,
                         CGUIElement* parent, int32_t id, const core::rect<int32_t>& rectangle)
    : CGUIElement(EGUIET_EDIT_BOX, environment, parent, id, rectangle), bordered_(bordered) {
    text_ = text != nullptr ? text : L"";
    if (environment_ != nullptr) {
        systemOperator_ = Ref<IOSOperator>(environment_->getOSOperator());
    }
    setTabStop(true);
    setTabOrder(-1);
    textArea_ = rectangle;
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    if (bordered_ && skin) {
        // The same inset is applied in draw; the two must stay equal, or the text area would jump
        // at the first draw.
        const int32_t dx = skin->getSize(EGDS_TEXT_DISTANCE_X) + 1;
        const int32_t dy = skin->getSize(EGDS_TEXT_DISTANCE_Y) + 1;
        textArea_.upperLeftCorner.x += dx;
        textArea_.lowerRightCorner.x -= dx;
        textArea_.upperLeftCorner.y += dy;
        textArea_.lowerRightCorner.y -= dy;
    }
    buildLines();
    scrollToCursor();
}

// Clock for the cursor's blinking. Without an environment it stands still at 0.
uint32_t CGUIEditBox::now() const {
    return environment_ != nullptr ? environment_->now() : 0;
}

// Prefers the override font, then the skin's default font, and gives null when there is neither,
// so callers test the result. The pointer carries no reference of its own; code that keeps it
// longer wraps it in a Ref, as buildLines does for layoutFont_.
IGUIFont* CGUIEditBox::currentFont() const {
    if (overrideFont_) {
        return overrideFont_.get();
    }
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    return skin ? skin->getFont(EGDF_DEFAULT).get() : nullptr;
}

// A null font takes the box back to the skin's font. The lines are rebuilt because wrapping
// depends on the widths of the words in the font.
void CGUIEditBox::setOverrideFont(IGUIFont* font) {
    overrideFont_ = Ref<IGUIFont>(font);
    buildLines();
}

// Also switches the override on, so a caller who wants to store a colour without using it must
// clear the flag afterwards.
void CGUIEditBox::setOverrideColor(video::SColor color) {
    overrideColor_ = color;
    overrideColorEnabled_ = true;
}

void CGUIEditBox::setTextAlign(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical) {
    hTextAlign_ = horizontal;
    vTextAlign_ = vertical;
}

void CGUIEditBox::setWordWrap(bool wrap) {
    wordWrap_ = wrap;
    buildLines();
}

// A password box is a single unwrapped line. Clearing the lines makes draw build a new mask, which
// it would otherwise keep as long as the length matches, even after a change of maskChar.
void CGUIEditBox::setPasswordBox(bool on, wchar_t maskChar) {
    passwordBox_ = on;
    if (on) {
        passwordChar_ = maskChar;
        setMultiLine(false);
        setWordWrap(false);
        lines_.clear();
        lineStarts_.clear();
    } else {
        // The mask drawn meanwhile left its line in place of the text's.
        buildLines();
    }
}

// Zero means no limit. Text over the limit loses its tail, and the marks are then pulled back:
// with a cursor at 6 and a count of 3, the cursor ends at 3.
void CGUIEditBox::setMaxChars(uint32_t count) {
    maxChars_ = count;
    if (count != 0 && text_.size() > count) {
        text_.resize(count);
    }
    clampToText();
}

// Keeps the three marks within 0 to the text length, both ends included, since a mark stands
// between characters and may follow the last one. The erase, insert and substr calls elsewhere
// rely on this range.
void CGUIEditBox::clampToText() {
    const int32_t n = textLength();
    cursorIndex_ = std::clamp(cursorIndex_, 0, n);
    selectionStart_ = std::clamp(selectionStart_, 0, n);
    selectionEnd_ = std::clamp(selectionEnd_, 0, n);
}

// The wrap width comes from the element's rectangle, so the layout is redone after the base class
// has updated the rectangles.
void CGUIEditBox::updateAbsoluteRects() {
    CGUIElement::updateAbsoluteRects();
    buildLines();
}

// New text starts with the cursor at its beginning, no selection and no horizontal scroll. The
// marks are reset before the layout so that none refers to the former text.
void CGUIEditBox::setText(const wchar_t* text) {
    CGUIElement::setText(text);
    cursorIndex_ = scrollX_ = selectionStart_ = selectionEnd_ = 0;
    buildLines();
}

void CGUIEditBox::setText(const std::string& text) {
    CGUIElement::setText(text);
    cursorIndex_ = scrollX_ = selectionStart_ = selectionEnd_ = 0;
    buildLines();
}

int32_t CGUIEditBox::lineOf(int32_t pos) const {
    if (!lined() || lineStarts_.empty()) {
        return 0;
    }
    for (size_t i = 0; i < lineStarts_.size(); ++i) {
        if (pos < lineStarts_[i]) {
            return std::max(static_cast<int32_t>(i) - 1, 0);
        }
    }
    return static_cast<int32_t>(lineStarts_.size()) - 1;
}

// Splits text_ into lines_ and records in lineStarts_ where each begins in text_. Words and the
// blanks before them are gathered separately, so a whole word can move to the next line. It does
// nothing for a box that is not lined or has no skin. With a font, even empty text yields one
// empty line starting at 0; without one, both lists end up empty.
void CGUIEditBox::buildLines() {
    if (!lined() || environment_ == nullptr || !environment_->getSkin()) {
        return;
    }
    lines_.clear();
    lineStarts_.clear();
    IGUIFont* font = currentFont();
    if (font == nullptr) {
        return;
    }
    // Remembers the font the widths were measured with; draw compares it with the current font to
    // notice that the layout is out of date.
    layoutFont_ = Ref<IGUIFont>(font);
    std::wstring line;
    std::wstring word;
    std::wstring whitespace;
    int64_t length = 0;
    int32_t lineStart = 0;
    // The width available to words is the element's width less 6 pixels, so a box 106 wide wraps
    // at 100. The sums are 64-bit.
    const int64_t elWidth = int64_t(relativeRect_.getWidth()) - 6;
    for (size_t i = 0; i < text_.size(); ++i) {
        wchar_t c = text_[i];
        bool lineBreak = false;
        if (c == 10) {
            lineBreak = true;
            // A break character is kept in the line as a blank. It still takes one place, so
            // offsets within the line agree with offsets in text_. Without multiLine_ it acts as a
            // plain blank.
            c = 32;
        } else if (c == 13) {
            lineBreak = true;
            c = 32;
            if (i + 1 < text_.size() && text_[i + 1] == 10) {
                // A CR LF pair is reduced to its CR in text_ itself, so that it makes one break
                // and one index step: "a", CR, LF, "b" becomes three characters, with lines
                // starting at 0 and 2.
                text_.erase(i + 1, 1);
            }
        }
        // Gathers a word until a blank, a break or the last character of the text. The last
        // character does not join the word: it makes the pending word go out, passes through the
        // whitespace buffer and is added to the line after the loop.
        if (c != 32 && c != 0 && i != text_.size() - 1) {
            word.push_back(c);
            continue;
        }
        if (!word.empty()) {
            const int64_t whiteWidth = widthOf(font, whitespace);
            const int64_t wordWidth = widthOf(font, word);
            // With 100 pixels available, a line of 60, a blank of 5 and a word of 40 give 105, so
            // the word starts a new line.
            if (wordWrap_ && length + wordWidth + whiteWidth > elWidth) {
                lines_.push_back(line);
                lineStarts_.push_back(lineStart);
                // The word ended just before i, so its first character is at i minus its length.
                // The blanks before it are dropped from both lines: "aa bb" split at the blank
                // gives lines of two characters starting at 0 and 3. A line's text can therefore
                // be shorter than the distance to the next start, and readers clamp their offsets
                // for that reason.
                lineStart = static_cast<int32_t>(i - word.size());
                line = word;
                length = wordWidth;
            } else {
                line += whitespace;
                line += word;
                length += whiteWidth + wordWidth;
            }
            word.clear();
            whitespace.clear();
        }
        whitespace.push_back(c);
        // An explicit break ends the line with its blank included, and the next line starts right
        // after the break character. The running width starts over at 0.
        if (multiLine_ && lineBreak) {
            line += whitespace;
            line += word;
            lines_.push_back(line);
            lineStarts_.push_back(lineStart);
            lineStart = static_cast<int32_t>(i + 1);
            line.clear();
            word.clear();
            whitespace.clear();
            length = 0;
        }
    }
    // What is still pending after the loop forms the last line, which has no break to push it.
    line += whitespace;
    line += word;
    lines_.push_back(line);
    lineStarts_.push_back(lineStart);
    // Deleting the LF of a CR LF pair shortens the text under the marks.
    clampToText();
}

// Computes the rectangle of one line in absolute coordinates, from alignment, scroll offsets and
// textArea_, and stores it in lineRect_. Without a font lineRect_ keeps its former value. A box
// that is not lined is treated as a single line as tall as the element.
void CGUIEditBox::placeLine(int32_t line) {
    IGUIFont* font = currentFont();
    if (font == nullptr) {
        return;
    }
    int32_t w = 0;
    int32_t h = 0;
    int32_t lineCount = 1;
    if (lined()) {
        if (line >= 0 && static_cast<size_t>(line) < lines_.size()) {
            const core::dimension2d<int32_t> d = font->getDimension(lines_[line].c_str());
            w = d.width;
            h = d.height;
        }
        lineCount = static_cast<int32_t>(lines_.size());
    } else {
        w = font->getDimension(text_.c_str()).width;
        h = absoluteRect_.getHeight();
    }
    // The kerning height is part of every line's height, so it also sets the distance from one
    // line to the next.
    h += font->getKerningHeight();
    const int32_t W = textArea_.getWidth();
    int32_t x1 = 0;
    int32_t x2 = w;
    if (hTextAlign_ == EGUIA_CENTER) {
        x1 = W / 2 - w / 2;
        x2 = W / 2 + w / 2;
    } else if (hTextAlign_ == EGUIA_LOWERRIGHT) {
        x1 = W - w;
        x2 = W;
    }
    const int32_t H = textArea_.getHeight();
    int32_t y1 = h * line;
    // The whole block of lines is aligned, then the line is placed in it. In an area 100 high with
    // two lines of 20, centring puts them at 30 and 50, and lower alignment at 60 and 80.
    if (vTextAlign_ == EGUIA_CENTER) {
        y1 = H / 2 - (lineCount * h) / 2 + h * line;
    } else if (vTextAlign_ == EGUIA_LOWERRIGHT) {
        y1 = H - lineCount * h + h * line;
    }
    lineRect_ =
        core::rect<int32_t>(x1 - scrollX_, y1 - scrollY_, x2 - scrollX_, y1 - scrollY_ + h) +
        textArea_.upperLeftCorner;
}

// Adjusts the scroll offsets so that the cursor's line, and without word wrap its column, lies in
// textArea_. It reads the line layout, so the lines must be rebuilt before it is called after an
// edit.
void CGUIEditBox::scrollToCursor() {
    if (!autoScroll_) {
        return;
    }
    IGUIFont* font = currentFont();
    const int32_t cursorLine = lineOf(cursorIndex_);
    placeLine(cursorLine);
    if (!wordWrap_ && font != nullptr) {
        std::wstring t = text_;
        int32_t p = cursorIndex_;
        if (multiLine_ && static_cast<size_t>(cursorLine) < lines_.size()) {
            t = lines_[cursorLine];
            p = cursorIndex_ - lineStarts_[cursorLine];
        }
        // The cursor may lie beyond the characters of the line, and substr needs an offset inside
        // it.
        p = std::clamp(p, 0, static_cast<int32_t>(t.size()));
        // Adding scrollX_ back gives the cursor's position as if nothing were scrolled, so the
        // result does not depend on the previous offset.
        const int32_t cStart =
            lineRect_.upperLeftCorner.x + scrollX_ + widthOf(font, t.substr(0, p));
        // Leaves room for the cursor sign and a blank after it. With the area ending at 100, a
        // cursor at 120 and 10 pixels for "_ ", the end is 130 and scrollX_ becomes 30, which
        // shows the cursor at 90.
        const int32_t cEnd = cStart + widthOf(font, L"_ ");
        if (textArea_.lowerRightCorner.x < cEnd) {
            scrollX_ = cEnd - textArea_.lowerRightCorner.x;
        } else if (cStart < textArea_.upperLeftCorner.x) {
            // Reached when centred or right-aligned text sticks out on the left; scrollX_ is then
            // negative and shifts the text to the right.
            scrollX_ = cStart - textArea_.upperLeftCorner.x;
        } else {
            scrollX_ = 0;
        }
    }
    // lineRect_ already has scrollY_ taken off, so it is added back for the test but not for the
    // correction. With an area ending at 100, scrollY_ at 20 and a line whose unscrolled bottom is
    // 150, lineRect_ ends at 130 and scrollY_ grows by 30 to 50, just enough to show the line.
    if (textArea_.lowerRightCorner.y < lineRect_.lowerRightCorner.y + scrollY_) {
        scrollY_ += lineRect_.lowerRightCorner.y - textArea_.lowerRightCorner.y;
    } else if (lineRect_.upperLeftCorner.y + scrollY_ < textArea_.upperLeftCorner.y) {
        scrollY_ += lineRect_.upperLeftCorner.y - textArea_.upperLeftCorner.y;
    } else {
        scrollY_ = 0;
    }
}

// Turns a point in absolute coordinates into a text position by placing the lines one after
// another until one contains y. Points above the first line or below the last are moved onto that
// line, so dragging outside the box still selects.
int32_t CGUIEditBox::charIndexAt(int32_t x, int32_t y) {
    IGUIFont* font = currentFont();
    const int32_t lineCount = lined() ? static_cast<int32_t>(lines_.size()) : 1;
    if (font == nullptr || lineCount == 0) {
        return 0;
    }
    // Shifts the point 3 pixels right, so a click slightly left of a character's edge counts for
    // that character.
    x += 3;
    const std::wstring* hitText = nullptr;
    int32_t start = 0;
    for (int32_t i = 0; i < lineCount; ++i) {
        placeLine(i);
        if (i == 0 && y < lineRect_.upperLeftCorner.y) {
            y = lineRect_.upperLeftCorner.y;
        }
        if (i == lineCount - 1 && y > lineRect_.lowerRightCorner.y) {
            y = lineRect_.lowerRightCorner.y;
        }
        if (lineRect_.upperLeftCorner.y <= y && y <= lineRect_.lowerRightCorner.y) {
            hitText = lined() ? &lines_[i] : &text_;
            start = lined() ? lineStarts_[i] : 0;
            // The loop must stop here, before another placeLine call, because the code below reads
            // the hit line's rectangle from lineRect_.
            break;
        }
    }
    if (hitText == nullptr) {
        return 0;
    }
    x = std::max(x, lineRect_.upperLeftCorner.x);
    const int32_t idx =
        font->getCharacterIndexAt(hitText->c_str(), x - lineRect_.upperLeftCorner.x);
    // An index of -1 means that the point is past the line's characters and gives the position
    // after them: a line starting at 5 with 4 characters yields 9. Other indexes are relative to
    // the line and get its start added.
    const int32_t result = idx == -1 ? start + static_cast<int32_t>(hitText->size()) : start + idx;
    return std::clamp(result, 0, textLength());
}

// Unites the rectangles of the lines. The scroll offsets shift them all alike and cancel out in
// the width and height. As a side effect lineRect_ is left on the last line placed.
core::dimension2d<uint32_t> CGUIEditBox::getTextSize() {
    placeLine(0);
    core::rect<int32_t> r = lineRect_;
    for (int32_t i = 1; static_cast<size_t>(i) < lines_.size() && lines_.size() >= 2; ++i) {
        placeLine(i);
        r.upperLeftCorner.x = std::min(r.upperLeftCorner.x, lineRect_.upperLeftCorner.x);
        r.upperLeftCorner.y = std::min(r.upperLeftCorner.y, lineRect_.upperLeftCorner.y);
        r.lowerRightCorner.x = std::max(r.lowerRightCorner.x, lineRect_.lowerRightCorner.x);
        r.lowerRightCorner.y = std::max(r.lowerRightCorner.y, lineRect_.lowerRightCorner.y);
    }
    return {static_cast<uint32_t>(r.getWidth()), static_cast<uint32_t>(r.getHeight())};
}

// Paints the pane, the visible lines, the selection over them and finally the cursor, then the
// base class's part. It also refreshes textArea_, which the mouse and scroll code use until the
// next draw, and renews an outdated layout before reading it.
void CGUIEditBox::draw() {
    if (!isVisible()) {
        return;
    }
    const bool focus = environment_ != nullptr && environment_->hasFocus(this);
    Ref<IGUISkin> skin = environment_ != nullptr ? environment_->getSkin() : nullptr;
    if (!skin) {
        return;
    }
    textArea_ = absoluteRect_;
    if (bordered_) {
        skin->drawSunkenPane(this, skin->getColor(EGDC_WINDOW), false, true, textArea_,
                             &absoluteClipRect_);
        const int32_t dx = skin->getSize(EGDS_TEXT_DISTANCE_X) + 1;
        const int32_t dy = skin->getSize(EGDS_TEXT_DISTANCE_Y) + 1;
        textArea_.upperLeftCorner.x += dx;
        textArea_.lowerRightCorner.x -= dx;
        textArea_.upperLeftCorner.y += dy;
        textArea_.lowerRightCorner.y -= dy;
    }
    const core::rect<int32_t> localClip = clippedTo(textArea_, absoluteClipRect_);
    IGUIFont* font = currentFont();
    if (font == nullptr) {
        // Without a font there is no text to paint, but the base class still gets its turn.
        CGUIElement::draw();
        return;
    }
    const bool ml = !passwordBox_ && lined();
    // A layout of another font, or lines without their starts (the password
    // mask's line), is made again before it is read.
    if (font != layoutFont_.get() || (ml && lineStarts_.size() != lines_.size())) {
        buildLines();
    }
    const int32_t hlineStart = ml ? lineOf(selLow()) : 0;
    const int32_t hlineCount = ml ? lineOf(selHigh()) - hlineStart + 1 : 1;
    const int32_t lineCount = ml ? static_cast<int32_t>(lines_.size()) : 1;
    std::wstring lastLine = text_;
    int32_t lastStart = 0;
    if (!text_.empty()) {
        // A disabled box borrows the override colour for its gray text, unless an override is
        // already set. The saved values are put back after the loop; leaving the loop by a return
        // would make the gray permanent.
        const bool oldEnabled = overrideColorEnabled_;
        const video::SColor oldColor = overrideColor_;
        if (!isEnabled() && !overrideColorEnabled_) {
            overrideColorEnabled_ = true;
            overrideColor_ = skin->getColor(EGDC_GRAY_TEXT);
        }
        for (int32_t i = 0; i < lineCount; ++i) {
            placeLine(i);
            if (!rectsOverlap(lineRect_, localClip)) {
                continue;
            }
            std::wstring lineText;
            int32_t start = 0;
            if (passwordBox_) {
                // The mask takes the place of the layout as a single line without an entry in
                // lineStarts_. It is remade when its length no longer matches that of the text.
                lines_.resize(1);
                if (lines_[0].size() != text_.size()) {
                    lines_[0].assign(text_.size(), passwordChar_);
                }
                lineText = lines_[0];
            } else if (ml) {
                lineText = lines_[i];
                start = lineStarts_[i];
            } else {
                lineText = text_;
            }
            // Kept for placing the cursor. In a password box this is the mask, so the cursor's
            // offset is measured in the characters actually shown.
            lastLine = lineText;
            lastStart = start;
            font->draw(lineText.c_str(), lineRect_,
                       overrideColorEnabled_ ? overrideColor_ : skin->getColor(EGDC_BUTTON_TEXT),
                       false, true, &localClip);
            // The selection is painted over the line already drawn: a filled rectangle first, then
            // the selected characters again in the highlight colour. Lines between the first and
            // last selected ones are covered over their full width.
            if (focus && selectionStart_ != selectionEnd_ && hlineStart <= i &&
                i < hlineStart + hlineCount) {
                const int32_t n = static_cast<int32_t>(lineText.size());
                int32_t mBegin = 0;
                int32_t mEnd = 0;
                int32_t lineStartPos = 0;
                int32_t lineEndPos = n;
                if (i == hlineStart) {
                    // Selection marks count from the start of the text, so the line's start is
                    // taken off. On a line starting at 10 with 8 characters, a selection from 12
                    // to 15 covers offsets 2 to 5, and the two widths measure the first 2 and the
                    // first 5 characters.
                    lineStartPos = std::clamp(selLow() - start, 0, n);
                    mBegin = widthOf(font, lineText.substr(0, lineStartPos));
                }
                if (i == hlineStart + hlineCount - 1) {
                    const std::wstring s2 = lineText.substr(0, std::clamp(selHigh() - start, 0, n));
                    mEnd = widthOf(font, s2);
                    lineEndPos = static_cast<int32_t>(s2.size());
                } else {
                    mEnd = widthOf(font, lineText);
                }
                // The right edge is set first because it is measured from the line's unmoved left
                // edge; the other way round mBegin would be counted twice.
                lineRect_.lowerRightCorner.x = lineRect_.upperLeftCorner.x + mEnd;
                lineRect_.upperLeftCorner.x += mBegin;
                skin->draw2DRectangle(this, skin->getColor(EGDC_HIGH_LIGHT), lineRect_, &localClip);
                // Nothing is left to redraw if the selection begins past the line's characters,
                // for example in blanks dropped at a wrap.
                if (lineStartPos < lineEndPos) {
                    const std::wstring part =
                        lineText.substr(lineStartPos, lineEndPos - lineStartPos);
                    font->draw(part.c_str(), lineRect_,
                               overrideColorEnabled_ ? overrideColor_
                                                     : skin->getColor(EGDC_HIGH_LIGHT_TEXT),
                               false, true, &localClip);
                }
            }
        }
        overrideColorEnabled_ = oldEnabled;
        overrideColor_ = oldColor;
    }
    int32_t cursorLine = 0;
    // The loop leaves lastLine at the last line it painted, so a lined box looks up the line the
    // cursor is really on.
    if (lined() && !passwordBox_ && !lines_.empty()) {
        cursorLine = lineOf(cursorIndex_);
        lastLine = lines_[cursorLine];
        lastStart = lineStarts_[cursorLine];
    }
    // The cursor can stand in blanks that were dropped at a wrap; it is then shown at the end of
    // the line. With two blanks between "aa" and "bb", position 3 has offset 3 in a line of 2
    // characters and is clamped to 2.
    const int32_t offset =
        std::clamp(cursorIndex_ - lastStart, 0, static_cast<int32_t>(lastLine.size()));
    const int32_t charCursorPos = widthOf(font, lastLine.substr(0, offset));
    // The cursor shows for the first 350 ticks of each 700 and is hidden for the rest. Moves and
    // edits that set blinkStart_ to the present start a new visible phase.
    if (focus && (now() - blinkStart_) % 700 <= 349) {
        // The line has to be placed again, since painting the selection changed lineRect_ and
        // later lines overwrote it.
        placeLine(cursorLine);
        lineRect_.upperLeftCorner.x += charCursorPos;
        font->draw(L"_", lineRect_,
                   overrideColorEnabled_ ? overrideColor_ : skin->getColor(EGDC_BUTTON_TEXT), false,
                   true, &localClip);
    }
    CGUIElement::draw();
}

// Events that a handler does not consume go on to the base class, as do all events of a disabled
// box. The event type is tested before each cast, because the cast itself checks nothing.
bool CGUIEditBox::OnEvent(kqf::CoreEvent& event) {
    if (!isEnabled()) {
        return CGUIElement::OnEvent(event);
    }
    if (isGUIEvent(event)) {
        const GUIEvent& e = static_cast<const GUIEvent&>(event);
        if (e.kind == EGEK_FOCUS_LOST && e.caller == this) {
            // Losing the focus ends a drag and drops the selection; the cursor keeps its place.
            // The base class still sees the event.
            mouseSelecting_ = false;
            selectionStart_ = selectionEnd_ = 0;
        }
        return CGUIElement::OnEvent(event);
    }
    switch (event.type) {
        case kqf::IET_MOUSE_BTN_DOWN:
        case kqf::IET_MOUSE_BTN_UP:
        case kqf::IET_MOUSE_MOVED:
            if (handleMouse(static_cast<const kqf::MouseEvent&>(event))) {
                return true;
            }
            break;
        case kqf::IET_KEY_PRESSED:
            if (handleKey(static_cast<const kqf::KeyEvent&>(event))) {
                return true;
            }
            break;
        default:
            break;
    }
    return CGUIElement::OnEvent(event);
}

// Handles pressing, dragging and releasing the first button. selectionStart_ is the anchor and
// selectionEnd_ follows the pointer: a press at 3 dragged to 1 leaves 3 and 1. The start may thus
// exceed the end, and code that needs the order uses selLow and selHigh.
bool CGUIEditBox::handleMouse(const kqf::MouseEvent& event) {
    const int32_t x = kqf::PositionX(event.position);
    const int32_t y = kqf::PositionY(event.position);
    const bool focused = environment_ != nullptr && environment_->hasFocus(this);
    switch (event.type) {
        case kqf::IET_MOUSE_BTN_DOWN:
            if (event.button != 0) {
                return false;
            }
            if (!focused) {
                blinkStart_ = now();
                mouseSelecting_ = true;
                cursorIndex_ = charIndexAt(x, y);
                selectionStart_ = selectionEnd_ = cursorIndex_;
            } else {
                if (!absoluteClipRect_.isPointInside({x, y})) {
                    return false;
                }
                cursorIndex_ = charIndexAt(x, y);
                // While a drag is still marked as running, another press keeps the anchor and
                // moves just the other end.
                if (!mouseSelecting_) {
                    selectionStart_ = cursorIndex_;
                }
                mouseSelecting_ = true;
                selectionEnd_ = cursorIndex_;
            }
            break;
        case kqf::IET_MOUSE_MOVED:
            // Movement without a drag is left to the base class.
            if (!mouseSelecting_) {
                return false;
            }
            cursorIndex_ = charIndexAt(x, y);
            selectionEnd_ = cursorIndex_;
            break;
        case kqf::IET_MOUSE_BTN_UP:
            if (event.button != 0 || !focused) {
                return false;
            }
            cursorIndex_ = charIndexAt(x, y);
            if (mouseSelecting_) {
                selectionEnd_ = cursorIndex_;
            }
            mouseSelecting_ = false;
            break;
        default:
            return false;
    }
    scrollToCursor();
    return true;
}

// Moves the cursor to a position inside the text. With shift the place it leaves becomes the
// anchor if nothing was selected: from 5 to 2 gives a start of 5 and an end of 2. The anchor must
// be taken before cursorIndex_ changes.
void CGUIEditBox::moveCursorTo(int32_t position, bool shift) {
    if (shift) {
        if (selectionStart_ == selectionEnd_) {
            selectionStart_ = cursorIndex_;
        }
        selectionEnd_ = position;
    } else {
        selectionStart_ = selectionEnd_ = 0;
    }
    cursorIndex_ = position;
    blinkStart_ = now();
}

// Returns whether the key is known here, and reports through changed whether the lines need
// rebuilding. It expects marks already clamped, since it passes them to substr and erase;
// handleKey sees to that.
bool CGUIEditBox::handleControlKey(const kqf::KeyEvent& event, bool shift, bool& changed) {
    const bool hasSelection = selectionStart_ != selectionEnd_;
    switch (event.keyCode) {
        case kKeySelectAll:
            selectionStart_ = 0;
            selectionEnd_ = textLength();
            return true;
        case kKeyCopy:
        case kKeyCut:
            // A password is never handed to the clipboard.
            if (!passwordBox_ && systemOperator_ && hasSelection) {
                // Taken as copies because cutting resets the marks after using them.
                const int32_t low = selLow();
                const int32_t high = selHigh();
                systemOperator_->setClipboardText(
                    toClipboard(text_.substr(low, high - low)).c_str());
                if (event.keyCode == kKeyCut) {
                    text_.erase(low, high - low);
                    cursorIndex_ = low;
                    selectionStart_ = selectionEnd_ = 0;
                    changed = true;
                }
            }
            return true;
        case kKeyPaste:
            if (systemOperator_) {
                if (const char* p = systemOperator_->getClipboardText()) {
                    const std::wstring pasted = fromClipboard(p);
                    const int32_t at = hasSelection ? selLow() : cursorIndex_;
                    const int32_t until = hasSelection ? selHigh() : cursorIndex_;
                    // The result is built aside, so a paste over the limit is refused as a whole
                    // and the text stays untouched. With a limit of 10 and 8 characters, pasting 3
                    // gives 11 and is dropped, but over a selection of 3 it gives 8 and goes in.
                    std::wstring candidate = text_.substr(0, at) + pasted + text_.substr(until);
                    if (maxChars_ == 0 || candidate.size() <= maxChars_) {
                        text_ = std::move(candidate);
                        cursorIndex_ = at + static_cast<int32_t>(pasted.size());
                    }
                }
                selectionStart_ = selectionEnd_ = 0;
                changed = true;
            }
            return true;
        case kKeyHome:
            if (shift) {
                // Selects from the beginning of the text to the cursor, so the mark is set before
                // the cursor moves to 0.
                selectionEnd_ = cursorIndex_;
                selectionStart_ = 0;
            } else {
                selectionStart_ = selectionEnd_ = 0;
            }
            cursorIndex_ = 0;
            return true;
        case kKeyEnd:
            if (shift) {
                selectionStart_ = cursorIndex_;
                selectionEnd_ = textLength();
            } else {
                selectionStart_ = selectionEnd_ = 0;
            }
            cursorIndex_ = textLength();
            return true;
        default:
            return false;
    }
}

// Moves the cursor one line up or down, keeping its column as a count of characters, not pixels.
// Beyond the first or last line the cursor stays, but the selection is still updated.
void CGUIEditBox::moveLine(bool down, bool shift) {
    const int32_t lineCount = static_cast<int32_t>(lineStarts_.size());
    const int32_t L = lineOf(cursorIndex_);
    const bool hasSelection = selectionStart_ != selectionEnd_;
    // Anchor for a move with shift: the cursor if nothing is selected, otherwise the low end when
    // going down and the high end when going up.
    const int32_t mb = !hasSelection ? cursorIndex_ : (down ? selLow() : selHigh());
    const int32_t target = down ? L + 1 : L - 1;
    if (lineCount > 0 && target >= 0 && target < lineCount && L < lineCount) {
        const int32_t cp = cursorIndex_ - lineStarts_[L];
        const int32_t s = lineStarts_[target];
        const int32_t n = static_cast<int32_t>(lines_[target].size());
        // An empty line keeps the cursor at its start, never before it.
        cursorIndex_ = n < cp ? std::max(s + n - 1, s) : s + cp;
    }
    if (shift) {
        selectionStart_ = mb;
        selectionEnd_ = cursorIndex_;
    } else {
        selectionStart_ = selectionEnd_ = 0;
    }
}

// Applies a key press in a fixed order: clamp the marks, run the command, clamp again, rebuild the
// lines if the text changed, then scroll. A false return passes the key on to the base class; a
// true one also covers keys that had no effect, such as Left at position 0.
bool CGUIEditBox::handleKey(const kqf::KeyEvent& event) {
    const bool control = (event.modifiers & kControlBit) != 0;
    const bool shift = (event.modifiers & kShiftBit) != 0;
    bool changed = false;
    clampToText();
    if (control) {
        // Control keys the box knows nothing of are not handled; known ones
        // are, even when they change nothing.
        if (!handleControlKey(event, shift, changed)) {
            return false;
        }
    } else {
        switch (event.keyCode) {
            case kKeyUp:
            case kKeyDown:
                // With a single line there is nowhere to go, so the key is left for others to use.
                if (!multiLine_ && !(wordWrap_ && lines_.size() > 1)) {
                    return false;
                }
                moveLine(event.keyCode == kKeyDown, shift);
                break;
            case kKeyRight:
                // With shift the selection end is set one ahead and the cursor then catches up
                // with it: from 2, two presses select 2 to 4. At the end of the text shift leaves
                // the selection as it is.
                if (shift && cursorIndex_ < textLength()) {
                    if (selectionStart_ == selectionEnd_) {
                        selectionStart_ = cursorIndex_;
                    }
                    selectionEnd_ = cursorIndex_ + 1;
                } else if (!shift) {
                    selectionStart_ = selectionEnd_ = 0;
                }
                if (cursorIndex_ < textLength()) {
                    ++cursorIndex_;
                }
                blinkStart_ = now();
                break;
            case kKeyLeft:
                if (shift && cursorIndex_ > 0) {
                    if (selectionStart_ == selectionEnd_) {
                        selectionStart_ = cursorIndex_;
                    }
                    selectionEnd_ = cursorIndex_ - 1;
                } else if (!shift) {
                    selectionStart_ = selectionEnd_ = 0;
                }
                if (cursorIndex_ > 0) {
                    --cursorIndex_;
                }
                blinkStart_ = now();
                break;
            case kKeyBackspace:
            case kKeyDelete:
                if (!text_.empty()) {
                    if (selectionStart_ != selectionEnd_) {
                        text_.erase(selLow(), selHigh() - selLow());
                        // selLow is read again here, so the marks must not be reset before this
                        // point.
                        cursorIndex_ = selLow();
                    } else if (event.keyCode == kKeyBackspace) {
                        if (cursorIndex_ > 0) {
                            text_.erase(cursorIndex_ - 1, 1);
                            --cursorIndex_;
                        }
                    } else if (cursorIndex_ < textLength()) {
                        text_.erase(cursorIndex_, 1);
                    }
                    cursorIndex_ = std::min(cursorIndex_, textLength());
                    blinkStart_ = now();
                    selectionStart_ = selectionEnd_ = 0;
                    changed = true;
                }
                break;
            case kKeyReturn:
                if (multiLine_) {
                    typeChar(10);
                    changed = true;
                } else {
                    // In a single-line box Return leaves the text alone and reports the entry
                    // through a GUI event.
                    sendGUIEvent(this, EGEK_EDIT_BOX_ENTER);
                }
                break;
            case kKeyHome: {
                const int32_t L = lineOf(cursorIndex_);
                const int32_t p =
                    lined() && static_cast<size_t>(L) < lineStarts_.size() ? lineStarts_[L] : 0;
                moveCursorTo(p, shift);
                break;
            }
            case kKeyEnd: {
                int32_t p = textLength();
                const int32_t L = lineOf(cursorIndex_);
                if (lined() && static_cast<size_t>(L) < lineStarts_.size()) {
                    p = lineStarts_[L] + static_cast<int32_t>(lines_[L].size());
                    // A line ended by a break counts the break among its characters, so its end
                    // would be the next line's start. For "ab", LF, "cd" the first line gives 3,
                    // the character before it is the LF, and the cursor goes to 2.
                    if (p > 0 && p <= textLength() && (text_[p - 1] == 13 || text_[p - 1] == 10)) {
                        --p;
                    }
                }
                moveCursorTo(std::min(p, textLength()), shift);
                break;
            }
            default:
                // These codes are returned unhandled instead of being typed.
                if ((event.keyCode >= 40 && event.keyCode <= 53) || event.keyCode == 99 ||
                    event.keyCode == 100) {
                    return false;
                }
                // A key whose character is 0 inserts nothing, as typeChar ignores it, but still
                // counts as handled.
                typeChar(static_cast<wchar_t>(event.character));
                changed = true;
                break;
        }
    }
    clampToText();
    if (changed) {
        buildLines();
    }
    scrollToCursor();
    return true;
}

// Inserts one character at the cursor or puts it in place of the selection, leaving the cursor
// behind it. cursorIndex_ must lie within the text, which handleKey ensures by clamping first. A
// character of 0 is ignored.
void CGUIEditBox::typeChar(wchar_t c) {
    if (!isEnabled()) {
        return;
    }
    // The limit is tested against the length before a selection is
    // replaced, so a full box refuses even a replacing character.
    if (c != 0 && (maxChars_ == 0 || text_.size() < maxChars_)) {
        if (selectionStart_ != selectionEnd_) {
            const int32_t low = selLow();
            text_.replace(low, selHigh() - low, 1, c);
            cursorIndex_ = low + 1;
        } else {
            text_.insert(text_.begin() + cursorIndex_, c);
            ++cursorIndex_;
        }
        blinkStart_ = now();
        selectionStart_ = selectionEnd_ = 0;
    }
    buildLines();
}

void CGUIEditBox::serializeAttributes(io::IAttributes* out,
                                      io::SAttributeReadWriteOptions* options) const {
    out->addBool("OverrideColorEnabled", overrideColorEnabled_, false);
    out->addColor("OverrideColor", overrideColor_, false);
    out->addInt("MaxChars", static_cast<int32_t>(maxChars_), false);
    out->addBool("WordWrap", wordWrap_, false);
    out->addBool("MultiLine", multiLine_, false);
    out->addBool("AutoScroll", autoScroll_, false);
    out->addBool("PasswordBox", passwordBox_, false);
    // The mask character is written as a string of one character, so it needs its own terminator.
    const wchar_t mask[2] = {passwordChar_, 0};
    out->addStringW("PasswordChar", mask, false);
    out->addEnum("HTextAlign", hTextAlign_, GUIAlignmentNames, false);
    out->addEnum("VTextAlign", vTextAlign_, GUIAlignmentNames, false);
    // The base class writes first, so that the empty caption of a password box is the last value
    // set under that name.
    CGUIElement::serializeAttributes(out, options);
    // A password is a secret: it never goes into a GUI file.
    if (passwordBox_) {
        out->setStringW("Caption", L"");
    }
}

// Restores the settings through the setters, whose side effects make the order matter: the base
// class's attributes come first, and maxChars_ then limits the text before setWordWrap lays it
// out.
void CGUIEditBox::deserializeAttributes(io::IAttributes* in,
                                        io::SAttributeReadWriteOptions* options) {
    CGUIElement::deserializeAttributes(in, options);
    setOverrideColor(in->getColor("OverrideColor"));
    // Must follow setOverrideColor, which switches the override on regardless of what was stored.
    setOverrideColorEnabled(in->getBool("OverrideColorEnabled"));
    setMaxChars(static_cast<uint32_t>(in->getInt("MaxChars")));
    setWordWrap(in->getBool("WordWrap"));
    setMultiLine(in->getBool("MultiLine"));
    setAutoScroll(in->getBool("AutoScroll"));
    const std::wstring mask = in->getStringW("PasswordChar");
    // Comes after the word wrap and multi-line settings because a password box turns both off; in
    // the other order they could come back on. A missing mask character falls back to an asterisk.
    setPasswordBox(in->getBool("PasswordBox"), mask.empty() ? L'*' : mask[0]);
    const int32_t h = in->getEnumIndex("HTextAlign", GUIAlignmentNames);
    const int32_t v = in->getEnumIndex("VTextAlign", GUIAlignmentNames);
    setTextAlign(static_cast<E_GUI_ALIGNMENT>(h), static_cast<E_GUI_ALIGNMENT>(v));
}

}  // namespace vertix
