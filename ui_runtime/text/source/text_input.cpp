// Input fields: focus with the platform keyboard, key editing, the
// "restrict" character sets; and the clicks on links of every field.
#include "ui/text/edit_text.h"

#include <algorithm>
#include <cstring>

#include "platform/keyboard_request.h"
#include "ui/display/event_dispatcher.h"
#include "ui/player/player.h"
#include "ui/script/host.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// Both ends belong to the range, and a single character is stored with low equal to high. A range
// whose low lies above its high matches nothing in inRanges.
void addRange(SwfArray<CharacterRange>& list, uint16_t low, uint16_t high) {
    CharacterRange range;
    range.low = low;
    range.high = high;
    list.push_back(range);
}

bool inRanges(const SwfArray<CharacterRange>& list, uint32_t code) {
    for (const CharacterRange& range : list) {
        if (code >= range.low && code <= range.high) {
            return true;
        }
    }
    return false;
}

// The users of this request test it for null and then simply leave the keyboard out, so focus and
// editing still work on the field alone.
platform::KeyboardRequest* fieldKeyboard() {
    return platform::getKeyboardRequest(nullptr, kTextKeyboardRequest);
}

}  // namespace

// Reads the set in one pass. Characters go to allow until a '^' switches to deny, and the next '^'
// switches back: "a-z^m" puts a-a and a-z in allow and m-m in deny. Both lists are emptied first,
// so null chars leave a set with which restrictAllows accepts every code.
void parseRestrict(const uint16_t* chars, int32_t count, RestrictSet& out) {
    out.allow.clear();
    out.deny.clear();
    if (chars == nullptr) {
        return;
    }
    SwfArray<CharacterRange>* list = &out.allow;
    int32_t i = 0;
    while (i < count) {
        const uint16_t c = chars[i];
        // The backslash makes the character after it literal, which is how '^', '-' or a backslash
        // gets into a list. As the last character it has nothing to escape and is dropped.
        if (c == '\\') {
            if (i + 1 < count) {
                addRange(*list, chars[i + 1], chars[i + 1]);
            }
            i += 2;
            continue;
        }
        if (c == '^') {
            list = list == &out.allow ? &out.deny : &out.allow;
            ++i;
            continue;
        }
        // A '-' that opens or ends the string is no range and is added as itself further down. The
        // upper end may be escaped as well, and then three characters are used up instead of two.
        if (c == '-' && i > 0 && i + 1 < count) {
            // The lower end is the character before the '-', already in
            // the list on its own.
            uint16_t high = chars[i + 1];
            int32_t used = 2;
            if (high == '\\' && i + 2 < count) {
                high = chars[i + 2];
                used = 3;
            }
            addRange(*list, chars[i - 1], high);
            i += used;
            continue;
        }
        addRange(*list, c, c);
        ++i;
    }
}

bool restrictAllows(const RestrictSet& set, uint32_t code) {
    // An empty allow list sets no limit, so "^0-9" takes everything but digits. A code found in
    // both lists is refused.
    const bool allowed = set.allow.empty() || inRanges(set.allow, code);
    return allowed && !inRanges(set.deny, code);
}

// The set is parsed anew at each call, so a changed restrict counts from the next key on. A
// restrict that is not a string sets no limit.
bool EditTextCharacter::isCharAllowed(uint32_t code) const {
    if (!restrict.isString()) {
        return true;
    }
    SwfArray<uint16_t> chars;
    restrict.toString().toUtf16Array(chars);
    RestrictSet set;
    parseRestrict(chars.data(), chars.size(), set);
    return restrictAllows(set, code);
}

void EditTextCharacter::onFocusIn() {
    // The focused test keeps a repeated call from moving the caret, telling the host twice or
    // raising changeCounter again.
    if (readOnly || focused) {
        return;
    }
    focused = 1;
    SwfArray<uint16_t> chars;
    text_.toUtf16Array(chars);
    // The caret goes behind the last UTF-16 unit. This has to come before formatText, which turns
    // caretIndex into caretX and caretTop.
    caretIndex = chars.size();
    formatText();
    if (HostInterface* host = hostInterface()) {
        host->setTextInputActive(1, this);
    }
    if (platform::KeyboardRequest* keyboard = fieldKeyboard()) {
        keyboard->active = 1;
        text_.toWide(keyboard->defaultText);
        ++keyboard->changeCounter;
    }
}

void EditTextCharacter::onFocusOut() {
    // A second call does nothing, so onKeyDown can call this after clearFocus whether or not that
    // has already led here.
    if (!focused) {
        return;
    }
    focused = 0;
    formatText();
    if (HostInterface* host = hostInterface()) {
        host->setTextInputActive(0, this);
    }
    if (platform::KeyboardRequest* keyboard = fieldKeyboard()) {
        keyboard->active = 0;
        keyboard->defaultText.clear();
    }
}

void EditTextCharacter::resetKeyboardText() {
    if (platform::KeyboardRequest* keyboard = fieldKeyboard()) {
        keyboard->active = 1;
        text_.toWide(keyboard->defaultText);
        ++keyboard->changeCounter;
    }
}

void EditTextCharacter::setEditedText(const SwfArray<uint16_t>& chars) {
    // The copy leaves the caller's array at its length. The zero marks the end, because
    // setFromUtf16 is given no count.
    SwfArray<uint16_t> terminated = chars;
    terminated.push_back(0);
    SwfString edited;
    edited.setFromUtf16(terminated.data());
    setText(edited.c_str(), false);
}

void EditTextCharacter::onKeyDown(const TextKeyEvent& event) {
    if (event.type == nullptr || std::strcmp(event.type, "keyDown") != 0) {
        return;
    }
    SwfArray<uint16_t> chars;
    text_.toUtf16Array(chars);
    const int32_t length = chars.size();
    // The text may have become shorter since caretIndex was stored: an index of 9 in a text of 4
    // units is taken as 4.
    int32_t caret = std::clamp(caretIndex, 0, length);
    auto moveCaret = [&](int32_t to) {
        caretIndex = to;
        formatText();
    };
    auto insert = [&](uint16_t c) {
        // The array grows by one and the tail moves up from its end, so no unit is overwritten
        // before it is copied. With "abd" and caret 2, inserting 'c' goes through "abdc" and
        // "abdd" to "abcd", and caretIndex becomes 3.
        chars.push_back(c);
        for (int32_t k = chars.size() - 1; k > caret; --k) {
            chars[k] = chars[k - 1];
        }
        chars[caret] = c;
        caretIndex = caret + 1;
        setEditedText(chars);
    };
    // A maxChars of 0 means no limit. The length is the one before the key: with maxChars 5, a
    // text of 4 units takes one more and a text of 5 takes none.
    const bool roomLeft = maxChars == 0 || length < maxChars;
    switch (event.keyCode) {
        case kTextKeyCaretForward:
            moveCaret(caret < length ? caret + 1 : caret);
            return;
        case kTextKeyCaretBack:
            moveCaret(caret > 0 ? caret - 1 : 0);
            return;
        case kTextKeyHome:
        case kTextKeyHome2:
            moveCaret(0);
            return;
        case kTextKeyEnd:
        case kTextKeyEnd2:
            moveCaret(length);
            return;
        case kTextKeyBackspace:
            if (caret >= 1) {
                chars.remove(caret - 1);
                --caret;
            }
            caretIndex = caret;
            setEditedText(chars);
            return;
        case kTextKeyDelete:
            if (caret < length) {
                chars.remove(caret);
            }
            caretIndex = caret;
            setEditedText(chars);
            return;
        case kTextKeyEnter:
            if (!multiline) {
                PlayerContext* player = context();
                if (player != nullptr && player->player() != nullptr) {
                    player->player()->clearFocus(this);
                }
                // A field focused without the player gives it up itself.
                onFocusOut();
            } else if (roomLeft) {
                insert(10);
            }
            return;
        default:
            break;
    }
    const int32_t c = event.charCode;
    // A zero would end the text early in setEditedText, and codes above 0xFFFF do not fit a 16-bit
    // unit. Whatever is refused here, also for lack of room, falls through to resetKeyboardText,
    // which gives the keyboard the field's unchanged text again.
    if (roomLeft && c >= 1 && c <= 0xFFFF && isCharAllowed(static_cast<uint32_t>(c))) {
        insert(static_cast<uint16_t>(c));
        return;
    }
    resetKeyboardText();
}

void EditTextCharacter::beforeDispatch(ASEvent* event) {
    // The order of the tests matters: the cast to MouseEvent is valid only once is() has confirmed
    // the class.
    if (event != nullptr && event->phase == 0 && event->is(MouseEvent::kClassId) &&
        std::strcmp(event->type.c_str(), "mouseUp") == 0) {
        auto* mouse = static_cast<MouseEvent*>(event);
        handleLinkClick(mouse->localX, mouse->localY);
    }
}

// The first rectangle that holds the point wins, edges included. The rectangles are those
// addLinkRects stored in the latest layout. A hit returns true even if there was no host to open
// the target.
bool EditTextCharacter::handleLinkClick(float x, float y) {
    for (const TextLink& link : links_) {
        for (const Rect& r : link.rects) {
            if (x >= r.xMin && x <= r.xMax && y >= r.yMin && y <= r.yMax) {
                const char* target = link.target.c_str();
                // A target such as "event:buy" goes to script as a "link" event with the text
                // "buy"; other targets are handed to the host as a URL.
                if (std::strncmp(target, "event:", 6) == 0) {
                    // The text is copied first: a listener may change the
                    // field's links.
                    const SwfString text(target + 6);
                    if (TextEvent* event = reuseTextEvent(context(), SwfString("link"))) {
                        event->bubbles = 1;
                        event->text = text;
                        EventDispatcher::propagateEvent(this, event);
                    }
                } else if (HostInterface* host = hostInterface()) {
                    host->openUrl(target, this);
                }
                // The loops must end here, since a listener may have replaced the links that link
                // and r refer to.
                return true;
            }
        }
    }
    return false;
}

}  // namespace swf
