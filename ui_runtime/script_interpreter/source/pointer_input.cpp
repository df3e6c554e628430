/*
 * Turns pointer samples and key codes into button events on the movie's characters. Each pointer
 * sample is compared with the hover, active and down state the previous one left on the root, so
 * samples must arrive in order. Key presses skip hit testing and reach the buttons found by
 * walking the display lists.
 */
#include "ui/script/pointer_input.h"

#include "ui/display/sprite.h"
#include "ui/script/button.h"

namespace swf {

namespace {

void send(Character* target, int32_t event) {
    if (target != nullptr) {
        target->onEvent(event, 0);
    }
}

void collectKeyButtons(Character* at, SwfArray<RefPtr<Character>>& out) {
    if (at->kind() == CharacterDefinition::kButton) {
        if (static_cast<ButtonCharacter*>(at)->hasKeyHandler()) {
            out.push_back(RefPtr<Character>(at));
        }
        // The walk ends at a button even without a key handler, so nothing nested inside one is
        // collected.
        return;
    }
    if (at->is(2)) {
        for (Character* child : static_cast<sprite*>(at)->displayList()) {
            collectKeyButtons(child, out);
        }
    }
}

}  // namespace

void processPointer(Root* root, float x, float y, bool down) {
    if (root == nullptr || root->getRootMovie() == nullptr) {
        return;
    }
    // These references keep the root and the characters alive should an event drop the others.
    RefPtr<Root> keep(root);
    RefPtr<Character> hit(root->getRootMovie()->findTopmostMouseEntity(x, y));
    RefPtr<Character> hover(root->pointerHover.get());
    RefPtr<Character> active(root->pointerActive.get());
    const bool wasDown = root->pointerDown != 0;
    root->pointerX = x;
    root->pointerY = y;
    root->pointerDown = down ? 1 : 0;
    // The dragged clip follows the pointer at once, not only at the next
    // frame's advance.
    if (Character* dragged = root->dragTarget()) {
        updateDrag(dragged);
    }

    if (!wasDown && down) {
        if (hit.get() != hover.get()) {
            send(hover.get(), kButtonRollOut);
            send(hit.get(), kButtonRollOver);
        }
        root->pointerActive = hit.get();
        send(hit.get(), kButtonPress);
    } else if (wasDown && !down) {
        // Press on A, move to B, let go: A gets kButtonReleaseOutside, then B gets
        // kButtonRollOver.
        root->pointerActive = nullptr;
        if (active) {
            send(active.get(), hit.get() == active.get() ? kButtonRelease : kButtonReleaseOutside);
        }
        // A button reached while the pointer was down heard nothing yet:
        // with the button up it is now rolled over.
        if (hit && hit.get() != active.get()) {
            send(hit.get(), kButtonRollOver);
        }
    } else if (down) {
        // Only the pressed character hears drags, once per crossing, because the hover stored
        // below makes the next sample on the same side match neither test.
        if (active) {
            if (hit.get() != active.get() && hover.get() == active.get()) {
                send(active.get(), kButtonDragOut);
            } else if (hit.get() == active.get() && hover.get() != active.get()) {
                send(active.get(), kButtonDragOver);
            }
        }
    } else if (hit.get() != hover.get()) {
        send(hover.get(), kButtonRollOut);
        send(hit.get(), kButtonRollOver);
    }
    root->pointerHover = hit.get();
}

void processKeyPress(Root* root, int32_t keyCode) {
    if (root == nullptr || root->getRootMovie() == nullptr) {
        return;
    }
    RefPtr<Root> keep(root);
    // Collecting before sending means a handler that changes a display list cannot disturb the
    // walk.
    SwfArray<RefPtr<Character>> buttons;
    collectKeyButtons(root->getRootMovie(), buttons);
    for (RefPtr<Character>& button : buttons) {
        button->onEvent(kButtonKeyPress, keyCode);
    }
}

}  // namespace swf
