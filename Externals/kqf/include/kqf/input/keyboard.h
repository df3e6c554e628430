// The keyboard device: one button per key code, the key-code-to-character
// table, and the text-input state that the shell's on-screen keyboard shows.
#pragma once

#include <string>

#include "kqf/input/inputDevice.h"

namespace kqf {

class Keyboard : public InputDevice {
public:
    static constexpr int32_t kKeyCount = 103;
    // Modifier keys.
    static constexpr int32_t kShiftLeft = 93, kShiftRight = 94;
    static constexpr int32_t kControlLeft = 95, kControlRight = 96;
    static constexpr int32_t kAltLeft = 99, kAltRight = 100;
    // Modifier bits written into key events.
    static constexpr int32_t kModShift = 0x1, kModControl = 0x2, kModAlt = 0x4;

    explicit Keyboard(InputManager* manager);

    const InputDeviceType& GetType() const override;
    // Key events (204 pressed, 205 released) set the key's button and receive
    // the modifier bits of the keys held afterwards.
    bool OnEvent(CoreEvent& event) override;

    // The character of a key code, 0 for keys without one or codes outside the table.
    char16_t GetCharacter(int32_t keyCode) const;
    // The first key code whose character is `c`, or -1 when no key types it.
    int32_t GetKeyCode(char16_t c) const;
    // The modifier bits for the keys held now.
    int32_t GetModifiers() const;

    // Text-input state, read by the shell every frame.
    struct TextInput {
        int32_t show = 0;
        std::wstring defaultText;
        int32_t defaultTextId = 0;
        int32_t keyboardType = 0;
    };
    TextInput& GetTextInput() { return mTextInput; }
    const TextInput& GetTextInput() const { return mTextInput; }

private:
    uint32_t mKeys[kKeyCount];
    char16_t mCharacters[kKeyCount];
    TextInput mTextInput;
};

}  // namespace kqf
