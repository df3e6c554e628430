// The message box: a window with a word-wrapped message above a centred row
// of OK, Cancel, Yes and No buttons, sized to its message and centred
// vertically in its parent; a button or its shortcut key (Return, Escape,
// Y, N; answered on the key's release) reports the choice to the parent
// and removes the box. The modal screen covers its parent invisibly and
// keeps the focus among its children, flashing their outlines when the
// focus is refused; it removes itself with its last child. Both are owned
// by their parent's child list (the environment's addMessageBox and
// addModalScreen, or a modal add operation).
#pragma once

#include <cstdint>
#include <string>

#include "vertix/gui/gui_button.h"
#include "vertix/gui/gui_static_text.h"
#include "vertix/gui/gui_window.h"

namespace vertix {

class CGUIMessageBox : public CGUIWindow {
public:
    // Button flags.
    static constexpr int32_t kOkay = 1;
    static constexpr int32_t kCancel = 2;
    static constexpr int32_t kYes = 4;
    static constexpr int32_t kNo = 8;
    // Framework key codes of the shortcuts.
    static constexpr int32_t kKeyReturn = 55;
    static constexpr int32_t kKeyEscape = 52;
    static constexpr int32_t kKeyY = 34;
    static constexpr int32_t kKeyN = 23;

    CGUIMessageBox(CGUIEnvironment* environment, const wchar_t* caption, const wchar_t* message,
                   int32_t flags, CGUIElement* parent, int32_t id,
                   const core::rect<int32_t>& rectangle);
    ~CGUIMessageBox() override;

    bool OnEvent(kqf::CoreEvent& event) override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    CGUIButton* getButton(int32_t flag) const;
    CGUIStaticText* getTextElement() const { return textElement_.get(); }
    bool isShortcutDown() const { return shortcutDown_; }

private:
    void layoutContents();
    Ref<CGUIButton>* buttonSlot(int32_t flag);

    Ref<CGUIButton> okayButton_;
    Ref<CGUIButton> cancelButton_;
    Ref<CGUIButton> yesButton_;
    Ref<CGUIButton> noButton_;
    Ref<CGUIStaticText> textElement_;
    int32_t buttonFlags_;
    std::wstring messageText_;
    bool shortcutDown_ = false;
};

class CGUIModalScreen : public CGUIElement {
public:
    CGUIModalScreen(CGUIEnvironment* environment, CGUIElement* parent, int32_t id);

    bool OnEvent(kqf::CoreEvent& event) override;
    void addChild(CGUIElement* child) override;
    void removeChild(CGUIElement* child) override;
    void draw() override;
    // A modal screen is never stored.
    void serializeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions*) const override {}
    void deserializeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions*) override {}

    uint32_t getFlashStartTime() const { return flashStartTime_; }

private:
    uint32_t now() const;

    uint32_t flashStartTime_ = 0;
};

}  // namespace vertix
