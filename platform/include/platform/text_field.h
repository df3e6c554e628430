// A one-line text field and the scripted keyboard that types into it. The
// program keeps a hidden field as its on-screen keyboard; a test (or a macro)
// stands in for the user by queueing the keys they would press.
#pragma once

#include <string>

#include "platform/view.h"

namespace platform {

enum class KeyboardType : int32_t { kDefault = 0, kURL = 3, kNumberPad = 4 };

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    // The return key was pressed; the answer is not used further here.
    virtual bool ShouldReturn(TextField& field) {
        (void)field;
        return true;
    }
};

class TextField : public View {
public:
    explicit TextField(const Rect& frame = Rect{});
    ~TextField() override;

    // Text in 16-bit code units. Setting it posts nothing, as on the device.
    const std::u16string& Text() const { return text_; }
    void SetText(const std::u16string& text) { text_ = text; }

    void SetDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }
    void SetKeyboardType(KeyboardType type) { keyboardType_ = type; }
    KeyboardType GetKeyboardType() const { return keyboardType_; }
    void SetAutocorrection(bool on) { autocorrection_ = on; }
    bool Autocorrection() const { return autocorrection_; }
    void SetClearsOnBeginEditing(bool on) { clearsOnBeginEditing_ = on; }
    bool ClearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void SetEnablesReturnKeyAutomatically(bool on) { returnKeyAutomatic_ = on; }
    bool EnablesReturnKeyAutomatically() const { return returnKeyAutomatic_; }

    // Focus: the first responder receives what the keyboard types. Becoming
    // first responder hands over any keys queued while no field had focus;
    // resigning posts kKeyboardWillHide.
    bool CanBecomeFirstResponder() const override { return true; }
    bool BecomeFirstResponder();
    bool ResignFirstResponder();
    bool IsFirstResponder() const;
    static TextField* FirstResponder();

    // Keyboard actions, applied to this field at once (main thread): typing
    // appends one character at a time and posts kTextFieldTextDidChange for
    // each; backspace removes the last one; return asks the delegate.
    void Type(const std::u16string& text);
    void Backspace();
    void Return();

private:
    std::u16string text_;
    TextFieldDelegate* delegate_ = nullptr;
    KeyboardType keyboardType_ = KeyboardType::kDefault;
    bool autocorrection_ = true;
    bool clearsOnBeginEditing_ = false;
    bool returnKeyAutomatic_ = false;
};

// The scripted keyboard (any thread): the keys go to the first responder on
// the main thread, or wait there until a field takes focus.
namespace keyboard {
void TypeText(const std::u16string& text);
void TypeUtf8(const std::string& text);  // decoded to UTF-16; bad bytes become U+FFFD
void PressBackspace();
void PressReturn();
size_t PendingKeys();
}  // namespace keyboard

}  // namespace platform
