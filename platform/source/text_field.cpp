/*
 * Passes simulated keyboard input to whichever text field has the focus. The keyboard functions
 * put keys in a queue guarded by a mutex and ask the main run loop to deliver them; delivery takes
 * them out in order and calls the focused field, which changes its text and posts a notification.
 * With no focused field the keys wait in the queue until one gains the focus. The focus pointer
 * has no lock and belongs to the main thread.
 */
#include "platform/text_field.h"

#include <deque>
#include <mutex>

#include "platform/notification_center.h"
#include "platform/run_loop.h"

namespace platform {
namespace {

TextField* g_firstResponder = nullptr;  // main thread only

// `text` is used by kText alone; the other kinds leave it empty.
struct Key {
    enum Kind { kText, kBackspace, kReturn } kind;
    std::u16string text;
};
std::mutex g_keysMutex;
std::deque<Key>& PendingQueue() {
    static auto* keys = new std::deque<Key>();
    return *keys;
}

// Hands queued keys to the focused field; runs on the main thread.
void DeliverKeys() {
    for (;;) {
        // Read afresh for each key, because handling the last one may have moved or dropped the
        // focus.
        TextField* field = g_firstResponder;
        if (field == nullptr) {
            return;
        }
        Key key;
        {
            // The lock covers just the removal. Observers and delegates run by the key can then
            // queue more keys or call PendingKeys() without blocking on it.
            std::lock_guard<std::mutex> lock(g_keysMutex);
            if (PendingQueue().empty()) {
                return;
            }
            key = std::move(PendingQueue().front());
            PendingQueue().pop_front();
        }
        switch (key.kind) {
            case Key::kText:
                field->Type(key.text);
                break;
            case Key::kBackspace:
                field->Backspace();
                break;
            case Key::kReturn:
                field->Return();
                break;
        }
    }
}

void Queue(Key key) {
    {
        std::lock_guard<std::mutex> lock(g_keysMutex);
        PendingQueue().push_back(std::move(key));
    }
    // One delivery is requested per key, but a single run drains the queue, so later runs may find
    // nothing to do.
    RunLoop::Main().Perform(DeliverKeys);
}

}  // namespace

TextField::TextField(const Rect& frame) : View(frame) {}

TextField::~TextField() {
    // Without this, DeliverKeys() would call a destroyed field. No keyboard notification is posted
    // here.
    if (g_firstResponder == this) {
        g_firstResponder = nullptr;
    }
}

bool TextField::BecomeFirstResponder() {
    if (g_firstResponder == this) {
        return true;
    }
    if (g_firstResponder != nullptr) {
        // The old field resigns first, so kKeyboardWillHide is posted even when the focus just
        // moves to another field.
        g_firstResponder->ResignFirstResponder();
    }
    g_firstResponder = this;
    if (clearsOnBeginEditing_) {
        // Clearing here posts no text-changed notification.
        text_.clear();
    }
    // Hands over keys that were queued while no field had the focus.
    RunLoop::Main().Perform(DeliverKeys);
    return true;
}

bool TextField::ResignFirstResponder() {
    if (g_firstResponder != this) {
        return true;
    }
    // Cleared before posting, so observers already see no focused field.
    g_firstResponder = nullptr;
    NotificationCenter::Default().Post(kKeyboardWillHide);
    return true;
}

bool TextField::IsFirstResponder() const {
    return g_firstResponder == this;
}

TextField* TextField::FirstResponder() {
    return g_firstResponder;
}

void TextField::Type(const std::u16string& text) {
    for (char16_t c : text) {
        text_.push_back(c);
        // Posted once per UTF-16 unit, after it is appended: typing "ab" notifies twice, with one
        // and then two units added.
        NotificationCenter::Default().Post(kTextFieldTextDidChange, this);
    }
}

void TextField::Backspace() {
    if (!text_.empty()) {
        text_.pop_back();
        NotificationCenter::Default().Post(kTextFieldTextDidChange, this);
    }
}

// Adds no line break to the text; the delegate decides what happens, and its answer is not used
// here.
void TextField::Return() {
    if (delegate_ != nullptr) {
        delegate_->ShouldReturn(*this);
    }
}

namespace keyboard {

void TypeText(const std::u16string& text) {
    Queue(Key{Key::kText, text});
}

// Decodes the bytes to UTF-16 and queues the result as one key. E2 82 AC starts with 0x02, then
// becomes 0x82 and 0x20AC as six bits are added per byte.
void TypeUtf8(const std::string& text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        uint32_t code = 0xFFFD;
        size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            length = 0;  // a stray continuation byte
        }
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
            } else {
                code = (code << 6) | (next & 0x3F);
            }
        }
        // Smallest code for each sequence length, which refuses overlong forms: C0 80 decodes to 0
        // with length 2, below 0x80.
        static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!valid || code < kMinimum[length] || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
            // Moves on by one byte, not by the announced length, so good text after a broken
            // sequence survives: E2 82 41 gives two U+FFFD and then "A".
            i += 1;
            continue;
        }
        if (code >= 0x10000) {
            // Surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose high ten bits 0x3D give D83D
            // and low ten bits 0x200 give DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    TypeText(out);
}

void PressBackspace() {
    Queue(Key{Key::kBackspace, {}});
}
void PressReturn() {
    Queue(Key{Key::kReturn, {}});
}

// Counts queue entries, not characters: a whole typed text is one.
size_t PendingKeys() {
    std::lock_guard<std::mutex> lock(g_keysMutex);
    return PendingQueue().size();
}

}  // namespace keyboard
}  // namespace platform
