// The player's input: framework touch, mouse and key events become pointer
// records, and the pointer state machine turns each record's change into
// focus, roll, drag, press, release and click events for the movie. Button
// clips show their state through the labels "pressed", "released",
// "clicked", "focus_in" and "focus_out"; a click waits for the release
// animation (the advance reports it).
#include <cstring>

#include "ui/classlib/player_input.h"

#include "kqf/event.h"
#include "kqf/input/inputDevice.h"
#include "kqf/input/keyboard.h"
#include "kqf/platform.h"
#include "ui/display/event_dispatcher.h"
#include "ui/movie/character_definition.h"
#include "ui/player/player.h"
#include "ui/script/button.h"
#include "ui/script/character_handle.h"
#include "ui/script_objects/player_context.h"
#include "ui/text/edit_text.h"

namespace swf {

namespace {

// The AS2 method each pointer event type calls on its target (null: none).
const char* as2MethodName(int32_t type) {
    // kPointerMove, kPointerClick and kPointerDragMove have no AS2 method, so with an AS2 target
    // they stop at the listener. An AS2 click arrives as "on_clicked" from kPointerClicked, which
    // may come later than the release.
    switch (type) {
        case kPointerFocusIn:
            return "on_focus_in";
        case kPointerFocusOut:
            return "on_focus_out";
        case kPointerPress:
            return "onPress";
        case kPointerRelease:
            return "onRelease";
        case kPointerReleaseOutside:
            return "onReleaseOutside";
        case kPointerRollOver:
            return "onRollOver";
        case kPointerRollOut:
            return "onRollOut";
        case kPointerDragOver:
            return "onDragOver";
        case kPointerDragOut:
            return "onDragOut";
        case kPointerClicked:
            return "on_clicked";
        default:
            return nullptr;
    }
}

// The ActionScript 3 MouseEvent type of each pointer event type (null:
// none reaches AS3 movies).
const char* as3MouseEventType(int32_t type) {
    // The counterpart of as2MethodName for AS3 movies: here kPointerClick is the one that becomes
    // "click", while kPointerClicked, the focus, drag and release-outside types map to null and
    // reach the listener alone.
    switch (type) {
        case kPointerPress:
            return "mouseDown";
        case kPointerRelease:
            return "mouseUp";
        case kPointerClick:
            return "click";
        case kPointerRollOver:
            return "mouseOver";
        case kPointerRollOut:
            return "mouseOut";
        case kPointerMove:
            return "mouseMove";
        default:
            return nullptr;
    }
}

// A FocusEvent ("focusIn" or "focusOut") through the AS3 event flow, its
// related object the other side of the focus change.
void sendFocusEvent(Character* at, const char* type, Character* related) {
    // AS2 movies get no FocusEvent; setFocus tells them through labels and the "on_focus_in" and
    // "on_focus_out" methods instead.
    PlayerContext* context = at->context();
    if (context == nullptr || !context->isAs3) {
        return;
    }
    // Listeners run script that may remove the character, so a reference keeps it for the whole
    // propagation.
    RefPtr<Character> keep(at);
    if (FocusEvent* event = reuseFocusEvent(context, SwfString(type))) {
        RefPtr<ASEvent> hold(event);
        event->relatedObject = related;
        EventDispatcher::propagateEvent(at, event);
    }
}

// The event code a button character's own condition actions answer.
int32_t buttonEventCode(int32_t type) {
    // 0 means that a button has no condition action for the type; dispatchMouseEvent tests for it
    // before it calls onEvent.
    switch (type) {
        case kPointerPress:
            return kButtonPress;
        case kPointerRelease:
            return kButtonRelease;
        case kPointerReleaseOutside:
            return kButtonReleaseOutside;
        case kPointerRollOver:
            return kButtonRollOver;
        case kPointerRollOut:
            return kButtonRollOut;
        case kPointerDragOver:
            return kButtonDragOver;
        case kPointerDragOut:
            return kButtonDragOut;
        default:
            return 0;
    }
}

// Whether a character takes pointer events: enabled clips with pointer
// handlers or a "btn" name, buttons, and input text fields.
bool canHandleMouse(Character* c) {
    return c != nullptr && (c->kind() == CharacterDefinition::kButton || c->isButtonLike());
}

// The nearest character from `c` upwards that takes pointer events.
Character* mouseTarget(Character* c) {
    // The walk begins at `c` itself. A picture inside a button clip thus resolves to the clip, and
    // a character with no such ancestor gives null.
    while (c != nullptr && !canHandleMouse(c)) {
        c = c->parent();
    }
    return c;
}

// The result of gotoAndPlay matters to processPointer: for "released" and "clicked" it decides
// whether the click waits for an animation or is sent at once.
bool playLabel(Character* c, const char* label) {
    if (c == nullptr) {
        return false;
    }
    CharacterHandle handle(c);
    return handle.gotoAndPlay(label);
}

// Whether the framework's first input device is a touch screen: mouse
// events then come from the touch screen's own emulation and are ignored.
bool firstDeviceIsTouchScreen() {
    // Device types are compared by address, not by value. Without a platform the answer is false
    // and mouse events are processed.
    const kqf::Platform* platform = kqf::GetPlatform();
    return platform != nullptr &&
           &platform->GetFirstDeviceType() == &kqf::input_types::IPhoneController;
}

}  // namespace

// Shift makes capitals of the letters only: key codes 10 to 35.
int32_t keyCharCode(int32_t character, int32_t keyCode, int32_t modifiers) {
    // For example, character 97 with key code 10 and shift held gives 65; with key code 9 or 36 it
    // stays 97.
    return (modifiers & kqf::Keyboard::kModShift) != 0 && keyCode > 9 && keyCode < 36
               ? character - 32
               : character;
}

// True means that the event was taken, not that a character reacted to it: processPointer may
// still drop it, and the result of the key overload is not passed on.
bool Player::onInputEvent(const kqf::CoreEvent& event) {
    switch (event.type) {
        case kqf::IET_MOUSE_BTN_DOWN:
        case kqf::IET_MOUSE_BTN_UP:
        case kqf::IET_MOUSE_MOVED: {
            if (firstDeviceIsTouchScreen()) {
                return false;
            }
            const auto& mouse = static_cast<const kqf::MouseEvent&>(event);
            // The mouse shares record 0 with the first touch and does not set its touchId.
            PointerRecord& record = records_[0];
            if (event.type == kqf::IET_MOUSE_MOVED) {
                record.x = kqf::PositionX(mouse.position);
                record.y = kqf::PositionY(mouse.position);
            } else if (mouse.button == 0) {
                // Only button 0 changes the state. Another button leaves the record as it was, so
                // processPointer sees neither a press nor a release.
                record.down = event.type == kqf::IET_MOUSE_BTN_DOWN;
            }
            processPointer(record, 0);
            return true;
        }
        case kqf::IET_TOUCHPAD_BEGAN:
        case kqf::IET_TOUCHPAD_MOVED:
        case kqf::IET_TOUCHPAD_ENDED: {
            const auto& touch = static_cast<const kqf::TouchEvent&>(event);
            // -1 marks a free record, so no touch can carry it: a touch of
            // that id would match every free record.
            if (touch.index != 0 || touch.touchId == -1) {
                return false;
            }
            // A new touch takes the first record that is free or already
            // has its id; a move or an end finds the record of its id.
            const bool began = event.type == kqf::IET_TOUCHPAD_BEGAN;
            // If records 0 and 1 hold touches 7 and 8 and touch 7 ends, record 0 is free again: a
            // new touch 9 takes slot 0 while 8 keeps slot 1. A finger therefore keeps its slot,
            // and with it its focus and capture, until it lifts.
            int32_t slot = -1;
            for (int32_t i = 0; i < kPointerCount && slot < 0; ++i) {
                if (records_[i].touchId == touch.touchId || (began && records_[i].touchId == -1)) {
                    slot = i;
                }
            }
            // A fifth finger, or a move of a touch that never began here.
            if (slot < 0) {
                return false;
            }
            PointerRecord& record = records_[slot];
            record.x = kqf::PositionX(touch.position);
            record.y = kqf::PositionY(touch.position);
            if (event.type == kqf::IET_TOUCHPAD_ENDED) {
                // The record is freed for the next touch, but its position and the cleared `down`
                // are still there for processPointer below, which needs them to find the release
                // and its place.
                record.touchId = -1;
                record.down = false;
            } else {
                record.touchId = touch.touchId;
                record.down = true;
            }
            processPointer(record, slot);
            return true;
        }
        case kqf::IET_KEY_PRESSED:
        case kqf::IET_KEY_RELEASED: {
            if (!inputEnabled) {
                return false;
            }
            const auto& key = static_cast<const kqf::KeyEvent&>(event);
            onInputEvent(event.type, key.keyCode, key.character, key.modifiers);
            return true;
        }
        default:
            return false;
    }
}

bool Player::onInputEvent(int32_t eventType, int32_t keyCode, int32_t character,
                          int32_t modifiers) {
    // Repeats the checks of the event overload because this one can also be called directly with
    // plain values.
    if ((eventType != kqf::IET_KEY_PRESSED && eventType != kqf::IET_KEY_RELEASED) ||
        !inputEnabled) {
        return false;
    }
    // The reference keeps the focused character alive through the script listeners, which may move
    // the focus or remove the clip before the field is used below.
    RefPtr<Character> target(focus());
    if (!target) {
        return false;
    }
    TextKeyEvent text;
    text.type = eventType == kqf::IET_KEY_PRESSED ? "keyDown" : "keyUp";
    text.keyCode = keyCode;
    text.charCode = keyCharCode(character, keyCode, modifiers);
    // Script listeners hear the key first (capturing from the stage, then
    // bubbling); one that stops it keeps it from the focused field.
    if (KeyboardEvent* key = reuseKeyboardEvent(target->context(), SwfString(text.type))) {
        RefPtr<ASEvent> hold(key);
        key->keyCode = keyCode;
        key->charCode = text.charCode;
        key->shiftKey = (modifiers & kqf::Keyboard::kModShift) != 0 ? 1 : 0;
        key->ctrlKey = (modifiers & kqf::Keyboard::kModControl) != 0 ? 1 : 0;
        key->altKey = (modifiers & kqf::Keyboard::kModAlt) != 0 ? 1 : 0;
        EventDispatcher::propagateEvent(target.get(), key);
        if (key->bubbles == 0 || key->stopImmediate != 0) {
            return false;
        }
    }
    if (!target->is(36)) {
        return false;
    }
    auto* field = static_cast<EditTextCharacter*>(target.get());
    // A read-only field takes no text, though the listeners have already heard the key.
    if (field->readOnly) {
        return false;
    }
    field->onKeyDown(text);
    return true;
}

namespace {

// A pointer event of the record's position for a target: the stage
// position and the target's own coordinates.
PointerEvent pointerEventAt(int32_t type, Character* target, const Player::PointerRecord& record,
                            int32_t slot, Root* root) {
    // `target` must not be null. Without a root the screen position is used unconverted; with one,
    // screenToMovie changes x and y in place before they are copied to the stage fields, and
    // globalToLocal then does the same to `local`.
    PointerEvent event;
    event.type = type;
    event.target = target;
    event.pointerIndex = slot;
    float x = record.x;
    float y = record.y;
    if (root != nullptr) {
        root->screenToMovie(x, y);
    }
    event.stageX = x;
    event.stageY = y;
    Point local{x, y};
    target->globalToLocal(local);
    event.localX = local.x;
    event.localY = local.y;
    event.down = record.down ? 1 : 0;
    event.buttonDown = event.down;
    return event;
}

}  // namespace

void Player::sendPointerEvent(int32_t type, Character* target, const PointerRecord& record,
                              int32_t slot, bool ask) {
    // With `ask`, the listener can refuse the event before anyone sees it. Presses, releases
    // outside and drag moves are sent without asking; a normal release is asked about in
    // processPointer, since a refusal there must also suppress the labels and the click.
    if (target == nullptr) {
        return;
    }
    RefPtr<Character> keep(target);
    PointerEvent event = pointerEventAt(type, target, record, slot, current_.get());
    if (ask && !listener_->acceptEvent(event)) {
        return;
    }
    dispatchMouseEvent(event);
}

void Player::dispatchMouseEvent(PointerEvent& event) {
    // The listener comes first and can end the event by setting `consumed` or clearing the target,
    // which is why the target is read from the event only after this call.
    listener_->onMouseEvent(event);
    if (event.consumed != 0 || event.target == nullptr) {
        return;
    }
    RefPtr<Character> target(event.target);
    PlayerContext* context = target->context();
    if (context != nullptr && context->isAs3) {
        const char* type = as3MouseEventType(event.type);
        MouseEvent* mouse = type != nullptr ? reuseMouseEvent(context, SwfString(type)) : nullptr;
        if (mouse == nullptr) {
            // Either the type has no AS3 name or no event object was available; the listener has
            // had the event in both cases.
            return;
        }
        RefPtr<ASEvent> hold(mouse);
        mouse->localX = event.localX;
        mouse->localY = event.localY;
        mouse->stageX = event.stageX;
        mouse->stageY = event.stageY;
        mouse->buttonDown = event.buttonDown != 0 ? 1 : 0;
        mouse->controllerID = event.pointerIndex;
        EventDispatcher::propagateEvent(target.get(), mouse);
        return;
    }
    // Only real button characters have condition actions. They run before the script method of the
    // same event, and a button can answer with both.
    if (const int32_t code = buttonEventCode(event.type);
        code != 0 && target->kind() == CharacterDefinition::kButton) {
        target->onEvent(code, 0);
    }
    const char* method = as2MethodName(event.type);
    if (method == nullptr) {
        return;
    }
    const SwfString name(method);
    ASValue handler;
    // The member is looked up first so that a clip without this handler, or with a value that is
    // no function under its name, is left alone.
    if (target->getMember(name, handler) && handler.isFunction()) {
        target->callMethod(name, nullptr, 0);
    }
}

Character* Player::hitTest(float x, float y) {
    sprite* root = getRootClip();
    if (root == nullptr) {
        return nullptr;
    }
    // Clips shown in 3D are met by the line from the eye, which stands the
    // focal length in front of the stage's centre, through the point.
    PickRay ray;
    // Until a root is found the ray runs straight at the stage through the point. With a root of
    // 1280 by 720 the origin becomes (640, 360, -focalLength), so rays to different points fan out
    // from one eye.
    ray.end = Vector3{x, y, 0};
    ray.origin = Vector3{x, y, -1};
    PlayerContext* context = root->context();
    if (Root* movieRoot = context != nullptr ? context->getRoot() : nullptr) {
        ray.origin =
            Vector3{static_cast<float>(movieRoot->getMovieWidth()) / 2,
                    static_cast<float>(movieRoot->getMovieHeight()) / 2, -movieRoot->focalLength()};
    }
    // The root clip's own matrix places the movie; its children are picked
    // in its space.
    return root->findMouseEntity(ray, x, y);
}

void Player::setFocus(Character* focus, int32_t slot, bool byPress) {
    if (slot < 0 || slot >= kPointerCount) {
        return;
    }
    PointerSlot& s = slots_[slot];
    // Focus is set again on nearly every pointer move; leaving here keeps labels and focus events
    // from repeating while the pointer stays on one character.
    if (s.focus.get() == focus) {
        return;
    }
    // Both sides are held because the labels, listeners and scripts below may drop the last other
    // reference to either.
    RefPtr<Character> old = s.focus;
    RefPtr<Character> next(focus);
    // Plain input skips the focus labels and the focus pointer events, but a press still runs
    // onFocusOut, onFocusIn and the AS3 FocusEvents.
    const bool plain = (flags_ & kPlainFlashInput) != 0;
    if (!plain && old && old->isEnabled()) {
        playLabel(old.get(), "focus_out");
        PointerEvent event;
        event.type = kPointerFocusOut;
        event.target = old.get();
        event.pointerIndex = slot;
        dispatchMouseEvent(event);
    }
    if (byPress) {
        if (old) {
            sendFocusEvent(old.get(), "focusOut", next.get());
            old->onFocusOut();
        }
        // The slot changes between the two halves, so the old character's listeners run while it
        // still has the focus and the new one's when it has been given it.
        s.focus = next;
        if (next) {
            next->onFocusIn();
            sendFocusEvent(next.get(), "focusIn", old.get());
        }
    } else {
        // An input field holds its focus against hover moves.
        if ((next && next->acceptsKeyboardFocus()) || (old && old->acceptsKeyboardFocus())) {
            return;
        }
        s.focus = next;
    }
    if (!plain && next) {
        PointerEvent event;
        event.type = kPointerFocusIn;
        event.target = next.get();
        event.pointerIndex = slot;
        // The listener may refuse the new character. The old one has lost the focus by then, so
        // the slot ends up with none.
        if (listener_->acceptEvent(event)) {
            playLabel(next.get(), "focus_in");
            dispatchMouseEvent(event);
        } else {
            s.focus.reset();
        }
    }
}

void Player::releaseTouch(int32_t slot) {
    if (slot < 0 || slot >= kPointerCount) {
        return;
    }
    // As a change that is no press, this does not take the focus from a text field that accepts
    // the keyboard.
    setFocus(nullptr, slot, false);
    slots_[slot].capture.reset();
}

void Player::resetTouchSlot(int32_t slot) {
    if (slot < 0 || slot >= kPointerCount) {
        return;
    }
    // Frees the record without running processPointer, so no release or release-outside event goes
    // out for it.
    records_[slot].touchId = -1;
    records_[slot].down = false;
}

void Player::processPointer(PointerRecord& record, int32_t slot) {
    if (slot < 0 || slot >= kPointerCount || !inputEnabled) {
        return;
    }
    RefPtr<Player> keepPlayer(this);
    PointerSlot& s = slots_[slot];
    const float oldX = s.lastX;
    const float oldY = s.lastY;
    const bool wasDown = s.lastDown;
    // The last state is stored before the checks below can return. A press made while the slot is
    // blocked by a pending click is thus used up: on the next move wasDown is already true, and no
    // late press is sent.
    s.lastX = record.x;
    s.lastY = record.y;
    s.lastDown = record.down;
    RefPtr<Root> root = current_;
    if (!s.enabled || !root || root->getRootMovie() == nullptr ||
        ((flags_ & kBlockWhilePendingClick) != 0 && s.pendingClick)) {
        return;
    }
    root->lastPointerSlot = slot;
    float x = record.x;
    float y = record.y;
    root->screenToMovie(x, y);
    root->setMouseState(static_cast<int32_t>(x), static_cast<int32_t>(y), 0);

    // The comparison with the slot's last state makes each press and release count once: up to
    // down is a press, down to up a release, and two equal states are neither. A touch that begins
    // away from the slot's last position is also `moved`, so justPressed and dragMoved can be true
    // together.
    const bool justPressed = !wasDown && record.down;
    const bool justReleased = wasDown && !record.down;
    const bool moved = oldX != record.x || oldY != record.y;
    const bool dragMoved = record.down && moved;

    RefPtr<Character> hit(hitTest(x, y));
    // Holding the old focus, rather than only its address, keeps the later comparison valid even
    // if a script frees the clip meanwhile.
    RefPtr<Character> focusBefore = s.focus;
    PlayerContext* context = root->getRootMovie()->context();
    const bool as3 = context != nullptr && context->isAs3;
    if (as3) {
        if (!hit) {
            // In AS3 a pointer over nothing belongs to the root movie, so moves and presses on
            // empty stage still enter the event flow.
            hit = root->getRootMovie();
        }
    } else {
        // In AS2 the hit becomes the nearest character that handles the pointer, or null if there
        // is none.
        hit = mouseTarget(hit.get());
    }

    if (!as3 && s.capture) {
        // While an AS2 character is captured the focus stays with it as the pointer leaves, which
        // is how a drag out and a release outside are recognised. Only kDragMovesFocus lets a drag
        // hand the focus on.
        if ((flags_ & kDragMovesFocus) != 0 && hit && dragMoved) {
            setFocus(hit.get(), slot, justPressed);
        }
    } else if (justPressed || (flags_ & kFocusOnPressOnly) == 0) {
        // Hovering moves the focus too, unless kFocusOnPressOnly is set; then a press is needed,
        // or a drag with kDragMovesFocus.
        setFocus(hit.get(), slot, justPressed);
    } else if (hit && (flags_ & kDragMovesFocus) != 0 && dragMoved) {
        setFocus(hit.get(), slot, justPressed);
    }

    // A click still waiting for its animation is given up once the pointer presses or releases
    // with the focus elsewhere; otherwise the advance would report it for the earlier button.
    if ((justPressed || justReleased) && s.pendingClick && s.pendingClick.get() != s.focus.get()) {
        s.pendingClick.reset();
    }
    // A captured clip may have stopped taking pointer events since the press, for instance when
    // script disabled it.
    if (s.capture && !canHandleMouse(s.capture.get()) && !as3) {
        s.capture.reset();
    }
    if (moved && hit) {
        sendPointerEvent(kPointerMove, hit.get(), record, slot, true);
    }
    if (s.focus.get() != focusBefore.get()) {
        // Roll-out goes to the character last hovered, which need not be the one that had the
        // focus, and precedes the roll-over of the new one.
        if (s.hover && (as3 || canHandleMouse(s.hover.get()))) {
            sendPointerEvent(kPointerRollOut, s.hover.get(), record, slot, true);
        }
        if (hit && (as3 || canHandleMouse(hit.get()))) {
            sendPointerEvent(kPointerRollOver, hit.get(), record, slot, true);
        }
    }
    // Read again, since the roll handlers above may have changed the focus.
    RefPtr<Character> focus = s.focus;
    if (dragMoved && focus) {
        const bool takes = as3 || canHandleMouse(focus.get());
        // With a button pressed and focused, dragging off it makes `hit` differ while `hover` is
        // still the button: one drag-out. Further moves outside find `hover` changed already and
        // send nothing. Coming back, `hit` is the button and `hover` is not: one drag-over.
        if (hit.get() != focus.get() && s.hover.get() == focus.get() && takes) {
            sendPointerEvent(kPointerDragOut, focus.get(), record, slot, true);
        } else if (hit.get() == focus.get() && s.hover.get() != focus.get() && takes) {
            sendPointerEvent(kPointerDragOver, focus.get(), record, slot, true);
        }
    }
    // Set only after the roll and drag tests, which need the hover of the previous record.
    s.hover = hit;

    focus = s.focus;
    if (!focus || !(as3 || canHandleMouse(focus.get()))) {
        return;
    }
    const bool plain = (flags_ & kPlainFlashInput) != 0;
    if (justPressed) {
        // kPressWithoutHit lets a focused character take presses, and releases below, while the
        // pointer is not over it.
        if (hit || (flags_ & kPressWithoutHit) != 0) {
            if (!plain) {
                playLabel(focus.get(), "pressed");
            }
            sendPointerEvent(kPointerPress, focus.get(), record, slot, false);
            s.capture = focus;
            // Remembered so that the release can tell a click on one character from a press on one
            // and a release on another.
            s.pressTarget = focus;
        } else {
            setFocus(nullptr, slot, false);
            s.capture.reset();
        }
    } else if (justReleased && (focus.get() == hit.get() || (flags_ & kPressWithoutHit) != 0)) {
        // Built once, so that the listener judges the same event that is dispatched afterwards.
        PointerEvent release =
            pointerEventAt(kPointerRelease, focus.get(), record, slot, current_.get());
        if (listener_->acceptEvent(release)) {
            if (plain) {
                dispatchMouseEvent(release);
                sendPointerEvent(kPointerClicked, focus.get(), record, slot, false);
            } else if (playLabel(focus.get(), "released")) {
                dispatchMouseEvent(release);
                s.pendingClick = focus;
            } else {
                const bool hasClicked = playLabel(focus.get(), "clicked");
                dispatchMouseEvent(release);
                if (hasClicked) {
                    s.pendingClick = focus;
                } else {
                    sendPointerEvent(kPointerClicked, focus.get(), record, slot, false);
                }
            }
            // If a drag moved the focus from A to B, releasing on B gives B the release and
            // kPointerClicked, but no kPointerClick, since the press was on A.
            if (focus.get() == s.pressTarget.get()) {
                sendPointerEvent(kPointerClick, focus.get(), record, slot, false);
            }
        }
        // Done even when the listener refused the release, or the next AS2 hover would still be
        // held by the old capture.
        s.capture.reset();
        s.pressTarget.reset();
    } else if (justReleased) {
        // The button came up while the pointer was off the focused character: it gets no click,
        // and focus and capture are dropped so that the next record starts afresh.
        sendPointerEvent(kPointerReleaseOutside, focus.get(), record, slot, false);
        setFocus(nullptr, slot, false);
        s.capture.reset();
        s.pressTarget.reset();
    } else if (dragMoved) {
        if (!plain) {
            sendPointerEvent(kPointerDragMove, focus.get(), record, slot, false);
        }
        // Capture follows the focus, so after kDragMovesFocus has moved it, the new character is
        // the one held until the release.
        s.capture = focus;
    } else if ((flags_ & kPressWithoutHit) == 0 && !hit && !s.capture) {
        // Reached with no press, release or drag in progress; it clears a focus that outlived its
        // hover, as can happen with kFocusOnPressOnly, where hovering alone does not change it.
        setFocus(nullptr, slot, false);
    }
}

}  // namespace swf
