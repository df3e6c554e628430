/*
 * Turns pointer samples and key presses into button events. A pointer sample is compared with the
 * hovered button, the pressed button and the up/down state that the previous sample left on the
 * Root; the differences decide which events go out, and the new state is stored for the next
 * sample. A dragged clip is moved along before the events. Key presses use none of that state:
 * they go to the buttons with a key handler, found by walking the display tree down from the root
 * movie.
 */
#include "ui/script/pointer_input.h"

#include <algorithm>

#include "ui/display/sprite.h"
#include "ui/script/button.h"

namespace swf {

namespace {

void send(Character* target, int32_t event) {
    if (target != nullptr) {
        target->onEvent(event, 0);
    }
}

// Fills the list depth first, in display order, and holds a reference to each button. The events
// go out only after the walk has finished, so a handler that changes a display list can't disturb
// the iteration. The walk stops at a button and doesn't look at its children.
void collectKeyButtons(Character* at, SwfArray<RefPtr<Character>>& out) {
    if (at->kind() == CharacterDefinition::kButton) {
        if (static_cast<ButtonCharacter*>(at)->hasKeyHandler()) {
            out.push_back(RefPtr<Character>(at));
        }
        return;
    }
    if (at->is(2)) {
        for (Character* child : static_cast<sprite*>(at)->displayList()) {
            collectKeyButtons(child, out);
        }
    }
}

// The clip a script drags follows the pointer: with its centre locked its
// origin goes to the pointer, otherwise it moves as far as the pointer
// did; a bounded drag keeps the origin inside the rectangle, which lies in
// the parent's space.
void followDrag(Root* root, float fromX, float fromY, float x, float y) {
    sprite* clip = root->dragTarget();
    if (clip == nullptr) {
        return;
    }
    Character* parent = clip->parent();
    const Matrix toParent = parent != nullptr ? parent->getWorldMatrix().inverse() : Matrix();
    const Point now = toParent.transform(x, y);
    Matrix m = clip->matrix();
    if (root->dragLockCenter()) {
        m.m02 = now.x;
        m.m12 = now.y;
    } else {
        // Both points are taken into the parent's space before they are subtracted, so the
        // parent's scale and rotation are accounted for: under a parent scaled by 2, a pointer
        // move from 100 to 120 shifts the clip by 10.
        const Point before = toParent.transform(fromX, fromY);
        m.m02 = finiteOrZero(double{m.m02} + now.x - before.x);
        m.m12 = finiteOrZero(double{m.m12} + now.y - before.y);
    }
    if (root->dragBounded()) {
        const Rect& r = root->dragBounds();
        m.m02 = std::min(std::max(m.m02, r.xMin), r.xMax);
        m.m12 = std::min(std::max(m.m12, r.yMin), r.yMax);
    }
    clip->setMatrix(m);
}

}  // namespace

void processPointer(Root* root, float x, float y, bool down) {
    if (root == nullptr || root->getRootMovie() == nullptr) {
        return;
    }
    RefPtr<Root> keep(root);
    // The hit test runs before followDrag moves the dragged clip, so it sees that clip where the
    // last sample left it.
    RefPtr<Character> hit(root->getRootMovie()->findTopmostMouseEntity(x, y));
    RefPtr<Character> hover(root->pointerHover.get());
    RefPtr<Character> active(root->pointerActive.get());
    const bool wasDown = root->pointerDown != 0;
    // Has to come before pointerX and pointerY are overwritten, because an unlocked drag moves by
    // the distance from the old position.
    followDrag(root, root->pointerX, root->pointerY, x, y);
    root->pointerX = x;
    root->pointerY = y;
    root->pointerDown = down ? 1 : 0;

    if (!wasDown && down) {
        if (hit.get() != hover.get()) {
            send(hover.get(), kButtonRollOut);
            send(hit.get(), kButtonRollOver);
        }
        // Stored before the press is sent, so code run by the event already finds the button
        // recorded as active.
        root->pointerActive = hit.get();
        send(hit.get(), kButtonPress);
    } else if (wasDown && !down) {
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
        // While the pointer is held down, only the button that was pressed hears about movement.
        // Press A, slide onto B and let go there: A gets DragOut, then ReleaseOutside, and B hears
        // its first event, RollOver, at the release.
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
    SwfArray<RefPtr<Character>> buttons;
    collectKeyButtons(root->getRootMovie(), buttons);
    for (RefPtr<Character>& button : buttons) {
        button->onEvent(kButtonKeyPress, keyCode);
    }
}

}  // namespace swf
