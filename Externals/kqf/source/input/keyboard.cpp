/*
 * Tracks key state in the base class's button array and translates between key codes and
 * characters with a table filled in the constructor. OnEvent updates the key first and then writes
 * the resulting modifiers into the event.
 */
#include "kqf/input/keyboard.h"

#include "kqf/event.h"

namespace kqf {

Keyboard::Keyboard(InputManager* manager) : InputDevice(manager), mKeys{}, mCharacters{} {
    mButtons.mNum = kKeyCount;
    mButtons.mData = mKeys;
    // Key codes 0 to 9 are the digits and 10 to 35 the letters; the keypad digits repeat at 56 to
    // 65. Entries not assigned here stay 0, meaning no character.
    for (int32_t i = 0; i < 10; ++i) {
        mCharacters[i] = static_cast<char16_t>(u'0' + i);
        mCharacters[56 + i] = static_cast<char16_t>(u'0' + i);  // numeric keypad
    }
    for (int32_t i = 0; i < 26; ++i) {
        mCharacters[10 + i] = static_cast<char16_t>(u'a' + i);
    }
    mCharacters[66] = u'+';
    mCharacters[67] = u'-';
    mCharacters[68] = u'/';
    mCharacters[69] = u'*';
    mCharacters[71] = u'.';
    mCharacters[73] = u' ';
    mCharacters[74] = u'+';
    mCharacters[75] = u'-';
    mCharacters[76] = u'.';
    mCharacters[77] = u'/';
    mCharacters[78] = u'#';
    mCharacters[79] = u'=';
}

const InputDeviceType& Keyboard::GetType() const {
    return input_types::Keyboard;
}

char16_t Keyboard::GetCharacter(int32_t keyCode) const {
    return keyCode >= 0 && keyCode < kKeyCount ? mCharacters[keyCode] : 0;
}

// The lowest code wins where a character occurs twice: '5' gives 5, not 61, and '+' gives 66, not
// 74. Zero is refused first because it would match an unassigned entry. Letters are stored in
// lower case, so 'A' gives -1.
int32_t Keyboard::GetKeyCode(char16_t c) const {
    if (c == 0) {
        return -1;
    }
    for (int32_t i = 0; i < kKeyCount; ++i) {
        if (mCharacters[i] == c) {
            return i;
        }
    }
    return -1;
}

int32_t Keyboard::GetModifiers() const {
    auto down = [this](int32_t key) { return (mKeys[key] & kButtonDown) != 0; };
    int32_t modifiers = 0;
    if (down(kShiftLeft) || down(kShiftRight)) {
        modifiers |= kModShift;
    }
    if (down(kControlLeft) || down(kControlRight)) {
        modifiers |= kModControl;
    }
    if (down(kAltLeft) || down(kAltRight)) {
        modifiers |= kModAlt;
    }
    return modifiers;
}

bool Keyboard::OnEvent(CoreEvent& event) {
    if (event.type == IET_KEY_PRESSED || event.type == IET_KEY_RELEASED) {
        auto& key = static_cast<KeyEvent&>(event);
        SetButton(key.keyCode, event.type == IET_KEY_PRESSED);
        // Read after SetButton, so pressing Shift already reports Shift, and releasing it reports
        // Shift only if the other one is still held.
        key.modifiers = GetModifiers();
    }
    return true;
}

}  // namespace kqf
