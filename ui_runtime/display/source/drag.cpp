// The drag record every character reaches through its movie root, and the
// per-frame step that moves the dragged character after the pointer.
#include <cmath>

#include "ui/display/character.h"
#include "ui/display/root.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

Root* dragRoot(Character* character) {
    PlayerContext* context = character->context();
    return context != nullptr ? context->getRoot() : nullptr;
}

// Values beyond the float range, or not a number, would leave the
// character nowhere: they become 0.
float finiteTranslation(float v) {
    return std::isfinite(v) && std::fabs(v) <= 3.4028235e38f ? v : 0.0f;
}

}  // namespace

void Character::getDragState(DragState& out) {
    if (Root* root = dragRoot(this)) {
        out = root->dragState();
    }
}

bool Character::isDraggedByRoot() {
    Root* root = dragRoot(this);
    return root != nullptr && root->dragTarget() == this;
}

void Character::setDragState(const DragState& state) {
    Root* root = dragRoot(this);
    if (root == nullptr) {
        return;
    }
    root->setDragState(state);
    for (Character* c = state.character; c != nullptr; c = c->parent()) {
        c->wantsAdvance = 1;
    }
}

void Character::clearDragState() {
    if (Root* root = dragRoot(this)) {
        root->stopDrag();
    }
}

void updateDrag(Character* ch) {
    if (ch == nullptr) {
        return;
    }
    if (!ch->isDragged()) {
        return;
    }
    DragState state;
    ch->getDragState(state);
    ch->wantsAdvance = 1;

    int32_t ix = 0, iy = 0, buttons = 0;
    Character* top = ch->getRootMovie();
    (top != nullptr ? top : ch)->getMouseState(ix, iy, buttons);
    float x = static_cast<float>(ix);
    float y = static_cast<float>(iy);
    // A movie shown on a 3D surface sees the pointer where its ray meets
    // the surface.
    for (Character* c = ch; c != nullptr; c = c->parent()) {
        const TransformRecord* record = c->transformRecord();
        if (record != nullptr && record->surface != nullptr) {
            if (Root* root = dragRoot(ch)) {
                const Point mapped =
                    root->mapPointerThroughSurface(*static_cast<Surface3D*>(record->surface));
                x = mapped.x;
                y = mapped.y;
            }
            break;
        }
    }
    Character* parent = ch->parent();
    const Matrix toParent = parent != nullptr ? parent->getWorldMatrix().inverse() : Matrix();
    const float px = toParent.m02 + x * toParent.m00 + y * toParent.m01;
    const float py = toParent.m12 + x * toParent.m10 + y * toParent.m11;

    Matrix m = ch->matrix();
    if (state.lockCenter) {
        m.m02 = px;
        m.m12 = py;
    } else {
        if (state.offsetTaken == 0) {
            state.offsetX = px - m.m02;
            state.offsetY = py - m.m12;
            state.offsetTaken = 1;
            ch->setDragState(state);
        }
        m.m02 = px - state.offsetX;
        m.m12 = py - state.offsetY;
    }
    m.m02 = finiteTranslation(m.m02);
    m.m12 = finiteTranslation(m.m12);
    if (state.constrain) {
        // A rectangle whose minimum lies above its maximum pins the
        // position to the minimum, wherever the pointer is.
        m.m02 =
            m.m02 <= state.xMin ? state.xMin : std::fmax(state.xMin, std::fmin(m.m02, state.xMax));
        m.m12 =
            m.m12 <= state.yMin ? state.yMin : std::fmax(state.yMin, std::fmin(m.m12, state.yMax));
        m.m02 = finiteTranslation(m.m02);
        m.m12 = finiteTranslation(m.m12);
    }
    ch->setMatrix(m);
}

}  // namespace swf
