// A text-entry box: one line or several, optionally wrapped, with a blinking
// cursor, a selection by mouse or shifted keys, cut, copy and paste through
// the environment's operating-system operator, a length limit and a password
// mask. Return in a single-line box reports EGEK_EDIT_BOX_ENTER to the
// parent. Owned by its parent's child list (the environment's addEditBox).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/gui/gui_element.h"
#include "vertix/gui/gui_font.h"
#include "vertix/gui/os_operator.h"
#include "vertix/video/color.h"

namespace vertix {

// The text itself is the inherited text_; the cursor and selection are indices into it, and lines_
// with lineStarts_ are derived from it. Code that changes text_ must therefore rebuild the lines
// and keep the indices within the new length.
class CGUIEditBox : public CGUIElement {
public:
    // Framework key codes and modifier bits the box reacts to.
    static constexpr int32_t kControlBit = 1;
    // Modifiers are separate bits, to be tested with a mask and not by equality: control and shift
    // held together give 5.
    static constexpr int32_t kShiftBit = 4;

    CGUIEditBox(const wchar_t* text, bool bordered, CGUIEnvironment* environment,
                CGUIElement* parent, int32_t id, const core::rect<int32_t>& rectangle);

    bool OnEvent(kqf::CoreEvent& event) override;
    void updateAbsoluteRects() override;
    void draw() override;
    void setText(const wchar_t* text) override;
    void setText(const std::string& text) override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    virtual void setOverrideFont(IGUIFont* font);
    virtual void setOverrideColor(video::SColor color);
    // Switches only the flag. The stored colour survives, so turning the override off and on again
    // brings the same colour back.
    virtual void setOverrideColorEnabled(bool enabled) { overrideColorEnabled_ = enabled; }
    virtual void setBordered(bool bordered) { bordered_ = bordered; }
    virtual void setTextAlign(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical);
    virtual void setWordWrap(bool wrap);
    virtual bool isWordWrap() const { return wordWrap_; }
    // The lines are rebuilt at once because lined() depends on this flag, and lines_ would
    // otherwise still describe the previous mode. Word wrap is left as it was.
    virtual void setMultiLine(bool multiLine) {
        multiLine_ = multiLine;
        buildLines();
    }
    virtual bool isMultiLine() const { return multiLine_; }
    virtual void setAutoScroll(bool autoScroll) { autoScroll_ = autoScroll; }
    virtual bool isAutoScroll() const { return autoScroll_; }
    virtual void setPasswordBox(bool on, wchar_t maskChar = L'*');
    virtual bool isPasswordBox() const { return passwordBox_; }
    virtual core::dimension2d<uint32_t> getTextSize();
    virtual void setMaxChars(uint32_t count);
    virtual uint32_t getMaxChars() const { return maxChars_; }

    int32_t getCursorIndex() const { return cursorIndex_; }
    // The start may lie after the end, so a caller that needs an ordered range has to sort the two
    // values first.
    int32_t getSelectionStart() const { return selectionStart_; }
    int32_t getSelectionEnd() const { return selectionEnd_; }
    int32_t getScrollX() const { return scrollX_; }
    int32_t getScrollY() const { return scrollY_; }
    uint32_t getBlinkStart() const { return blinkStart_; }
    bool isMouseSelecting() const { return mouseSelecting_; }
    // Refers to the live vector, which buildLines() refreshes. Copy the lines if they are needed
    // after a call that changes the text or layout, such as setMultiLine().
    const std::vector<std::wstring>& getLines() const { return lines_; }
    const std::vector<int32_t>& getLineStarts() const { return lineStarts_; }
    const core::rect<int32_t>& getTextArea() const { return textArea_; }
    // The character index under an absolute point.
    int32_t charIndexAt(int32_t x, int32_t y);

private:
    IGUIFont* currentFont() const;
    // Either flag is enough: a wrapped box counts as lined even when multiLine_ is false. Code
    // that asks whether lines_ matters should use this, not isMultiLine().
    bool lined() const { return wordWrap_ || multiLine_; }
    int32_t lineOf(int32_t pos) const;
    void buildLines();
    void placeLine(int32_t line);
    void scrollToCursor();
    bool handleMouse(const kqf::MouseEvent& event);
    bool handleKey(const kqf::KeyEvent& event);
    // Gives two separate results: the return value and, through the reference, changed. The caller
    // must initialise changed before the call.
    bool handleControlKey(const kqf::KeyEvent& event, bool shift, bool& changed);
    void moveCursorTo(int32_t position, bool shift);
    void moveLine(bool down, bool shift);
    void typeChar(wchar_t c);
    void clampToText();
    uint32_t now() const;
    // Counts wchar_t units, not bytes, and is signed so that it compares cleanly with the int32_t
    // cursor and selection indices.
    int32_t textLength() const { return static_cast<int32_t>(text_.size()); }
    // Orders the selection for code that cuts or replaces text. With start 7 and end 3, selLow()
    // is 3 and selHigh() is 7, a span of 4 characters; equal ends give an empty span.
    int32_t selLow() const { return std::min(selectionStart_, selectionEnd_); }
    int32_t selHigh() const { return std::max(selectionStart_, selectionEnd_); }

    bool mouseSelecting_ = false;
    bool bordered_;
    bool overrideColorEnabled_ = false;
    int32_t selectionStart_ = 0;
    int32_t selectionEnd_ = 0;
    // Has no say while overrideColorEnabled_ is false, which is how a new box starts.
    video::SColor overrideColor_{255, 255, 255, 101};
    Ref<IGUIFont> overrideFont_;
    Ref<IGUIFont> layoutFont_;
    Ref<IOSOperator> systemOperator_;
    // Unsigned like now(), so the difference of the two stays correct when the counter wraps.
    uint32_t blinkStart_ = 0;
    int32_t cursorIndex_ = 0;
    int32_t scrollX_ = 0;
    int32_t scrollY_ = 0;
    uint32_t maxChars_ = 0;
    bool wordWrap_ = false;
    bool multiLine_ = false;
    bool autoScroll_ = true;
    bool passwordBox_ = false;
    wchar_t passwordChar_ = L'*';
    E_GUI_ALIGNMENT hTextAlign_ = EGUIA_UPPERLEFT;
    E_GUI_ALIGNMENT vTextAlign_ = EGUIA_CENTER;
    std::vector<std::wstring> lines_;
    // Runs parallel to lines_, one start index into text_ per line, so both vectors must be
    // rebuilt together.
    std::vector<int32_t> lineStarts_;
    // A single rectangle shared by all lines: it describes only the line placed last, so call
    // placeLine() for the wanted line before reading it.
    core::rect<int32_t> lineRect_{0, 0, 1, 1};
    core::rect<int32_t> textArea_;
};

}  // namespace vertix
