#include "ui/display/display_object_container.h"

#include <algorithm>
#include <cstring>

#include "ui/render/render_handler.h"
#include "ui/script/host.h"
#include "ui/script_objects/player_context.h"
#include "ui/script_objects/standard_members.h"

namespace swf {

namespace {

constexpr Rect kEmptyBounds{3.4028235e38f, -3.4028235e38f, 3.4028235e38f, -3.4028235e38f};

// Moves the child at `from` to `to` without touching depths or references.
void moveInList(DisplayList& list, int32_t from, int32_t to) {
    if (from == to) {
        return;
    }
    Character* child = list.at(from);
    RefPtr<Character> hold(child);
    list.eraseAt(from);
    list.insertAt(to, child);
}

// Levels from `c` up to the top of its tree, both counted; the Stage above
// an AS3 movie's root is not. Trees are kept within kMaxNesting, so this
// walks no further than that.
int32_t levelsFromTop(Character* c) {
    PlayerContext* ctx = c->context();
    const ASObject* stage = ctx != nullptr ? ctx->getStage() : nullptr;
    int32_t levels = 0;
    for (; c != nullptr; c = c->parent()) {
        if (c != stage) {
            ++levels;
        }
    }
    return levels;
}

bool isContainer(Character* c) {
    return c->is(DisplayObjectContainer::kClassId);
}

// Whether the branch under `top` nests more than `most` containers (`top`
// counted), as a timeline counts them: a shape or a text field hangs below
// the last one. Walked with a list of its own rather than natively: the
// branch may be one a script built by hand.
bool branchDeeperThan(Character* top, int32_t most) {
    if (!isContainer(top)) {
        return false;
    }
    if (most < 1) {
        return true;
    }
    if (static_cast<DisplayObjectContainer*>(top)->numChildren() == 0) {
        return false;
    }
    struct Pending {
        DisplayObjectContainer* container;
        int32_t level;
    };
    SwfArray<Pending> pending;
    pending.push_back({static_cast<DisplayObjectContainer*>(top), 1});
    while (!pending.empty()) {
        const Pending at = pending.back();
        pending.pop_back();
        for (Character* child : at.container->displayList()) {
            if (!isContainer(child)) {
                continue;
            }
            if (at.level + 1 > most) {
                return true;
            }
            pending.push_back({static_cast<DisplayObjectContainer*>(child), at.level + 1});
        }
    }
    return false;
}

}  // namespace

bool DisplayObjectContainer::addChild(Character* child) {
    if (child == nullptr) {
        return false;
    }
    // A container placed inside itself would make a cycle of strong
    // references that the drawing and the picks would follow for ever.
    for (Character* c = this; c != nullptr; c = c->parent()) {
        if (c == child) {
            logError("error: addChild of a display object into itself or its descendant\n");
            return false;
        }
    }
    RefPtr<Character> hold(child);
    const int32_t at = displayList_.indexOf(child);
    if (at >= 0) {
        moveInList(displayList_, at, displayList_.size() - 1);
        invalidate();
        return true;
    }
    // The whole branch moves: its deepest level, not only the child, must
    // stay within the bound under its new parent.
    if (branchDeeperThan(child, kMaxNesting - levelsFromTop(this))) {
        deferNestingRefusal(NestingRefusal::kClips, kMaxNesting);
        return false;
    }
    const int32_t depth = displayList_.getNextHighestDepth();
    if (depth > kMaxDepth) {
        // The depth is stored in 16 bits: wrapping it would put the child
        // under the timeline's children, or on top of another one.
        logError("error: addChild finds no free depth above %d\n", depth - 1);
        return false;
    }
    if (child->hasParentLink()) {
        if (Character* old = child->parent()) {
            if (old->is(kClassId)) {
                static_cast<DisplayObjectContainer*>(old)->displayListObject().detach(child);
            } else {
                old->removeCharacter(child);
            }
            old->invalidate();
        } else {
            child->dropParentLink();
        }
    }
    // Placing gives the child the shared identities; a moved child keeps
    // where it was, how it was tinted and its filters.
    const Matrix keptMatrix = child->matrix();
    const ColorTransform keptColor = child->colorTransform();
    const uint32_t keptBlend = child->effects().blendMode;
    const SwfArray<FilterRecord> keptFilters = child->effects().filters;
    child->setParent(this);
    displayList_.addDisplayObject(child, static_cast<uint16_t>(depth), false, nullptr, nullptr,
                                  nullptr, 0, 0);
    child->setMatrix(keptMatrix);
    child->setColorTransform(keptColor);
    child->setEffects(static_cast<int32_t>(keptBlend), keptFilters);
    // The new branch is advanced from the next frame on.
    child->wantsAdvance = 1;
    for (Character* c = this; c != nullptr; c = c->parent()) {
        c->wantsAdvance = 1;
    }
    invalidate();
    return true;
}

bool DisplayObjectContainer::addChildAt(Character* child, int32_t index) {
    if (child == nullptr) {
        return false;
    }
    // Checked before the add: an index past the end would otherwise leave
    // the child added but not where the script asked.
    const int32_t countAfter = displayList_.size() + (displayList_.indexOf(child) >= 0 ? 0 : 1);
    if (index < 0 || index >= countAfter) {
        return false;
    }
    if (!addChild(child)) {
        return false;
    }
    const int32_t at = displayList_.indexOf(child);
    if (at >= 0) {
        moveInList(displayList_, at, index);
    }
    return true;
}

bool DisplayObjectContainer::removeChild(Character* child) {
    const int32_t at = displayList_.indexOf(child);
    if (at < 0) {
        return false;
    }
    displayList_.removeAt(at);
    invalidate();
    return true;
}

bool DisplayObjectContainer::removeChildAt(int32_t index) {
    if (index < 0 || index >= displayList_.size()) {
        return false;
    }
    displayList_.removeAt(index);
    invalidate();
    return true;
}

bool DisplayObjectContainer::setChildIndex(Character* child, int32_t index) {
    const int32_t at = displayList_.indexOf(child);
    if (at < 0 || index < 0 || index >= displayList_.size()) {
        return false;
    }
    moveInList(displayList_, at, index);
    invalidate();
    return true;
}

bool DisplayObjectContainer::swapChildPlaces(Character* a, Character* b) {
    if (a == b || displayList_.indexOf(a) < 0 || displayList_.indexOf(b) < 0) {
        return false;
    }
    displayList_.swap(a, b);
    invalidate();
    return true;
}

bool DisplayObjectContainer::swapChildPlacesAt(int32_t i, int32_t j) {
    Character* a = displayList_.at(i);
    Character* b = displayList_.at(j);
    if (a == nullptr || b == nullptr) {
        return false;
    }
    if (a != b) {
        displayList_.swap(a, b);
    }
    invalidate();
    return true;
}

void DisplayObjectContainer::updateWorldMatrix() {
    Character::updateWorldMatrix();
    for (Character* child : displayList_.children()) {
        child->updateWorldMatrix();
    }
}

void DisplayObjectContainer::updateWorldColorTransform() {
    Character::updateWorldColorTransform();
    for (Character* child : displayList_.children()) {
        child->updateWorldColorTransform();
    }
}

Rect DisplayObjectContainer::getBounds() {
    // Computed each time rather than cached: a timeline move shares a new
    // matrix without invalidating anyone, and a stale cache would hand out
    // the old place.
    Rect own = kEmptyBounds;
    // An extent a container was given of its own (a stand-in's, or one
    // laid out without children) counts like a child's.
    if (localBounds.xMin != localBounds.xMax || localBounds.yMin != localBounds.yMax) {
        own = localBounds;
    }
    // AS3 containers leave out children without area; AS2 clips keep a
    // drawn straight line, which their scripts measure and hit-test.
    const bool as3 = context() != nullptr && context()->isAs3 != 0;
    for (Character* child : displayList_.children()) {
        const Rect r = child->getBoundsWithPerspective();
        if (r.empty() || (as3 && (!(r.xMax - r.xMin > 0) || !(r.yMax - r.yMin > 0)))) {
            continue;
        }
        own.xMin = std::min(own.xMin, r.xMin);
        own.xMax = std::max(own.xMax, r.xMax);
        own.yMin = std::min(own.yMin, r.yMin);
        own.yMax = std::max(own.yMax, r.yMax);
    }
    boundsInvalid = 0;
    return own.empty() ? own : matrix().transform(own);
}

void DisplayObjectContainer::advance(float seconds) {
    wantsAdvance = displayList_.advanceChildren(seconds) ? 1 : 0;
}

bool DisplayObjectContainer::setOnStage(bool flag) {
    if (!Character::setOnStage(flag)) {
        return false;
    }
    RefPtr<Character> keep(this);
    // A listener of the base's event may have changed the list: walk a
    // counted copy.
    SwfArray<RefPtr<Character>> children;
    for (Character* child : displayList_.children()) {
        children.push_back(RefPtr<Character>(child));
    }
    for (RefPtr<Character>& child : children) {
        child->setOnStage(flag);
    }
    return true;
}

void DisplayObjectContainer::markReferences() {
    for (Character* child : displayList_.children()) {
        markObject(child);
    }
    Character::markReferences();
}

float& DisplayObjectContainer::member3D(int32_t id) {
    enable3D();
    TransformRecord* record = transformRecord();
    switch (id) {
        case kMemberZ:
            return record->z;
        case kMemberScaleZ:
            return record->scale;
        case kMemberXRotation:
            return record->xRotation;
        default:
            return record->yRotation;
    }
}

bool DisplayObjectContainer::getStandardMember(int32_t id, ASValue& out) {
    switch (id) {
        case kMemberNumChildren:
            out.setNumber(displayList_.size());
            return true;
        case kMemberMouseChildren:
            out.setBool(mouseChildren != 0);
            return true;
        case kMemberZ:
        case kMemberScaleZ:
        case kMemberXRotation:
        case kMemberYRotation: {
            // Reading a 3D member is enough to make the object a 3D one.
            out.setNumber(member3D(id));
            return true;
        }
        default:
            return Character::getStandardMember(id, out);
    }
}

bool DisplayObjectContainer::setStandardMember(int32_t id, const ASValue& value) {
    switch (id) {
        case kMemberMouseChildren:
            mouseChildren = value.toBool() ? 1 : 0;
            return true;
        case kMemberZ:
        case kMemberScaleZ:
        case kMemberXRotation:
        case kMemberYRotation: {
            member3D(id) = finiteOrZero(value.toNumber());
            markWorldStale();
            invalidate();
            return true;
        }
        default:
            return Character::setStandardMember(id, value);
    }
}

Matrix4 DisplayObjectContainer::projectionFor3D() {
    Matrix4 p;
    RenderHandler* renderer = getRenderHandler();
    Character* owner = nullptr;
    if (renderer != nullptr && !renderer->matrixStack3D.empty()) {
        p = renderer->matrixStack3D[renderer->matrixStack3D.size() - 1];
        owner = renderer->ownerStack3D[renderer->ownerStack3D.size() - 1];
    }
    if (owner == nullptr) {
        owner = parent();
    }
    if (owner != nullptr) {
        p = p * Matrix4::fromMatrix(owner->getWorldMatrix());
    }
    return p * getLocalMatrix3D();
}

void DisplayObjectContainer::display() {
    if (!visible) {
        return;
    }
    RefPtr<Character> keep(this);
    const bool worldMatrixWasStale = matrixChanged != 0;
    const bool worldColorWasStale = colorTransformChanged != 0;
    refreshWorldTransforms();
    RenderHandler* renderer = getRenderHandler();
    bool pushed3D = false;
    if (in3D()) {
        const Matrix4 p = projectionFor3D();
        sortChildrenFor3D(p);
        if (renderer != nullptr) {
            renderer->push3DMatrix(p * Matrix4::fromMatrix(getWorldMatrix().inverse()), this);
            pushed3D = true;
        }
    }
    // One blend pass at a time: a container inside another's pass draws in
    // the outer mode.
    PlayerContext* ctx = context();
    const int32_t mode = blendMode();
    const bool blendPass = mode != 0 && ctx != nullptr && ctx->blendModes.empty();
    if (blendPass) {
        ctx->blendModes.push_back(mode);
        if (renderer != nullptr) {
            renderer->setBlendMode(mode);
        }
    }
    displayList_.display(worldMatrixWasStale, worldColorWasStale);
    if (blendPass) {
        ctx->blendModes.pop_back();
        if (renderer != nullptr) {
            renderer->setBlendMode(0);
        }
    }
    if (pushed3D) {
        renderer->pop3DMatrix();
    }
    callRenderCallback();
}

void DisplayObjectContainer::sortChildrenFor3D(const Matrix4& projection) {
    const TransformRecord* own = transformRecord();
    if (own == nullptr || own->has3D == 0 || own->cameraDistanceSort == 0 ||
        displayList_.size() < 2) {
        return;
    }
    for (Character* child : displayList_.children()) {
        TransformRecord* record = child->ensureTransformRecord();
        if (child->kind() != CharacterDefinition::kSprite) {
            continue;
        }
        const Rect b = child->getBounds();
        const Matrix4 m = projection * child->getLocalMatrix3D();
        const float* a = m.m;
        const double zMin = double{a[8]} * b.xMin + double{a[9]} * b.yMin + a[11];
        const double zMax = double{a[8]} * b.xMax + double{a[9]} * b.yMax + a[11];
        record->sortKey = finiteOrZero((zMin + zMax) / 2);
    }
    // Stable insertion sort: equal keys keep their order between frames.
    SwfArray<Character*> order;
    for (Character* child : displayList_.children()) {
        order.push_back(child);
    }
    for (int32_t i = 1; i < order.size(); ++i) {
        Character* c = order[i];
        int32_t j = i;
        while (j > 0 && order[j - 1]->transformRecord()->sortKey < c->transformRecord()->sortKey) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = c;
    }
    for (int32_t i = 0; i < order.size(); ++i) {
        moveInList(displayList_, displayList_.indexOf(order[i]), i);
    }
}

}  // namespace swf
