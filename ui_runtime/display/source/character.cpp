/*
 * Keeps a display tree node's place, color, effects, mask and name, and works out world
 * transforms, bounds and event bubbling from the chain of parents. The local matrix, color and
 * effects are read through pointers that lead to a shared neutral value, to one lent by a caller,
 * or into the node's own lazily made TransformRecord. Changing the matrix or color sets a stale
 * flag, and the world getters later find the highest stale ancestor and recompute from there down.
 * The set functions for these values also invalidate the parent chain; the share functions leave
 * the parent alone.
 */
#include "ui/display/character.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ui/display/generic_character.h"
#include "ui/display/root.h"
#include "ui/render/render_handler.h"
#include "ui/script/memory.h"

namespace swf {

namespace {

DisplayEventHooks gDisplayEventHooks;

// worldMatrix = parent · child in the layout x' = m00 x + m01 y + m02.
Matrix multiplyWorld(const Matrix& p, const Matrix& c) {
    Matrix m;
    // Both products and the sum are formed in double, so a term too large for a float can still
    // cancel against another before finiteOrZero sees the result.
    m.m00 = finiteOrZero(double{p.m00} * c.m00 + double{p.m01} * c.m10);
    m.m01 = finiteOrZero(double{p.m00} * c.m01 + double{p.m01} * c.m11);
    // The child's offset goes through the parent's linear part first: with p.m00 = 2, p.m01 = 0,
    // p.m02 = 10 and c.m02 = 5 this gives 10 + 2 * 5 = 20.
    m.m02 = finiteOrZero(double{p.m02} + double{p.m00} * c.m02 + double{p.m01} * c.m12);
    m.m10 = finiteOrZero(double{p.m10} * c.m00 + double{p.m11} * c.m10);
    m.m11 = finiteOrZero(double{p.m10} * c.m01 + double{p.m11} * c.m11);
    m.m12 = finiteOrZero(double{p.m12} + double{p.m10} * c.m02 + double{p.m11} * c.m12);
    return m;
}

// add = parent add + parent mul · child add; mul = parent mul · child mul.
ColorTransform concatenateWorld(const ColorTransform& p, const ColorTransform& c) {
    ColorTransform r;
    r.rMul = finiteOrZero(double{p.rMul} * c.rMul);
    // With a parent of mul 0.5, add 10 and a child of mul 0.5, add 20, the result is mul 0.25, add
    // 10 + 0.5 * 20 = 20. Nothing is clamped here.
    r.rAdd = finiteOrZero(double{p.rAdd} + double{p.rMul} * c.rAdd);
    r.gMul = finiteOrZero(double{p.gMul} * c.gMul);
    r.gAdd = finiteOrZero(double{p.gAdd} + double{p.gMul} * c.gAdd);
    r.bMul = finiteOrZero(double{p.bMul} * c.bMul);
    r.bAdd = finiteOrZero(double{p.bAdd} + double{p.bMul} * c.bAdd);
    r.aMul = finiteOrZero(double{p.aMul} * c.aMul);
    r.aAdd = finiteOrZero(double{p.aAdd} + double{p.aMul} * c.aAdd);
    return r;
}

}  // namespace

// The address matters as much as the value: the share functions compare pointers, so there must be
// one instance of each neutral value.
const Matrix& sharedIdentityMatrix() {
    static const Matrix identity;
    return identity;
}

const ColorTransform& sharedIdentityColorTransform() {
    static const ColorTransform identity;
    return identity;
}

const CharacterEffects& sharedEmptyEffects() {
    static const CharacterEffects empty;
    return empty;
}

void setDisplayEventHooks(const DisplayEventHooks& hooks) {
    gDisplayEventHooks = hooks;
}

const DisplayEventHooks& displayEventHooks() {
    return gDisplayEventHooks;
}

// No TransformRecord is made here; the shared neutral values serve until a setter needs one.
// Passing a parent stores the link but does not enter the character in a display list.
Character::Character(PlayerContext* context, Character* parent, int32_t id, int32_t kind)
    : EventDispatcher(context),
      colorTransform_(&sharedIdentityColorTransform()),
      matrix_(&sharedIdentityMatrix()),
      effects_(&sharedEmptyEffects()),
      id_(id),
      kind_(kind),
      parent_(parent),
      name_() {
    // The definition base sits below the display objects, so the display
    // side tells it how to make the plain instance of a definition.
    installGenericCharacterFactory();
    if (PlayerLink* link = playerLink()) {
        ++link->liveCharacters;
    }
}

Character::~Character() {
    if (PlayerLink* link = playerLink()) {
        --link->liveCharacters;
    }
    if (record_) {
        // The record was built by placement new in memory from swfNew, so it needs an explicit
        // destructor call and a sized swfFree instead of delete.
        record_->~TransformRecord();
        swfFree(record_, sizeof(TransformRecord));
    }
}

bool Character::is(int32_t classId) const {
    return classId == 0 || classId == 1 || classId == 57;
}

void Character::advance(float) {
    wantsAdvance = 0;
}

// The generation moves even when the new name equals the old one.
void Character::setName(const SwfString& name) {
    name_ = name;
    ++sNameGeneration;
    ASObject::noteLookupChange();
}

// One counter for all characters. It wraps to 0 after the largest value, so compare it for
// equality, not for order.
uint32_t Character::sNameGeneration = 0;

// The cached world values were composed with the former parent, so they are stale even though the
// local ones stay the same.
void Character::setParent(Character* parent) {
    parent_ = parent;
    markWorldStale();
}

// The record keeps its address until the destructor, which lets matrix_, colorTransform_ and
// effects_ point into it.
TransformRecord* Character::ensureTransformRecord() {
    if (record_ == nullptr) {
        record_ = new (swfNew(sizeof(TransformRecord))) TransformRecord();
    }
    return record_;
}

// The early exit compares bytes: 0.0 and -0.0 count as different and merely cost a refresh.
// ownsMatrix() is tested first because record_ is dereferenced right after it.
void Character::setMatrix(const Matrix& m) {
    // Games set a clip's place every frame, mostly to where it already is:
    // the same matrix again changes nothing, and the world matrices of the
    // clip's subtree need not be made again.
    if (ownsMatrix() && std::memcmp(&record_->matrix, &m, sizeof(Matrix)) == 0) {
        return;
    }
    TransformRecord* r = ensureTransformRecord();
    r->matrix = m;
    matrix_ = &r->matrix;
    matrixChanged = 1;
    boundsInvalid = 1;
    // Starts at the parent because moving a clip changes what its ancestors show, not its own
    // content; its own needsRedisplay stays as it was.
    if (Character* p = parent()) {
        p->invalidate();
    }
}

// Unlike setMatrix, this does not compare with the old value, so repeating a color still marks it
// stale and invalidates the ancestors.
void Character::setColorTransform(const ColorTransform& c) {
    TransformRecord* r = ensureTransformRecord();
    r->colorTransform = c;
    colorTransform_ = &r->colorTransform;
    colorTransformChanged = 1;
    if (Character* p = parent()) {
        p->invalidate();
    }
}

void Character::setEffects(int32_t blendMode, const SwfArray<FilterRecord>& filters) {
    TransformRecord* r = ensureTransformRecord();
    r->effects.blendMode = static_cast<uint32_t>(blendMode);
    // The source may be our own list (a copy of the current effects).
    if (&filters != &r->effects.filters) {
        r->effects.filters = filters;
    }
    effects_ = &r->effects;
    if (Character* p = parent()) {
        p->invalidate();
    }
}

// The matrix is borrowed, so it must stay alive while in use here. Sameness is judged by address:
// values edited behind the same pointer return false and set no flag.
bool Character::shareMatrix(const Matrix* m) {
    const Matrix* target = m ? m : &sharedIdentityMatrix();
    if (target == matrix_) {
        return false;
    }
    matrix_ = target;
    matrixChanged = 1;
    boundsInvalid = 1;
    return true;
}

bool Character::shareColorTransform(const ColorTransform* c) {
    const ColorTransform* target = c ? c : &sharedIdentityColorTransform();
    if (target == colorTransform_) {
        return false;
    }
    colorTransform_ = target;
    colorTransformChanged = 1;
    return true;
}

// Effects have no stale flag, so the return value is the one sign of a change.
bool Character::shareEffects(const CharacterEffects* fx) {
    const CharacterEffects* target = fx ? fx : &sharedEmptyEffects();
    if (target == effects_) {
        return false;
    }
    effects_ = target;
    return true;
}

void Character::setMask(Character* mask) {
    // Clearing a mask on a character without a record must not allocate one.
    if (mask == nullptr && record_ == nullptr) {
        return;
    }
    TransformRecord* record = ensureTransformRecord();
    // A mask is not drawn by its own display list; the one it replaces is
    // drawn again.
    if (Character* old = record->mask.get()) {
        old->isMask = 0;
    }
    // Assigning record->mask lets go of the old mask, which may hold the last reference to the new
    // one. If both are the same object, isMask goes to 0 above and back to 1 below.
    RefPtr<Character> keep(mask);
    record->mask = mask;
    if (mask != nullptr) {
        mask->isMask = 1;
    }
}

void Character::releaseReferences() {
    transformObject.reset();
    // The record itself has to stay, since the local value pointers may lead into it.
    if (record_) {
        record_->mask.reset();
    }
    bitmapCache.reset();
    EventDispatcher::releaseReferences();
}

// Keep this in step with clearReferences: an object tested there but not marked here could be
// dropped while still in use.
void Character::markReferences() {
    markObject(transformObject.get());
    markObject(mask());
    EventDispatcher::markReferences();
}

void Character::clearReferences(int32_t generation) {
    EventDispatcher::clearReferences(generation);
    if (isUnreached(transformObject.get(), context(), generation)) {
        transformObject.reset();
    }
    if (record_ && isUnreached(record_->mask.get(), context(), generation)) {
        record_->mask.reset();
    }
}

// Recurses to the top, whose own name is not used. A child "menu" of the top gives "/menu", and an
// unnamed child of that "/menu/noname"; unnamed siblings therefore share a path.
SwfString Character::getPath() {
    Character* p = parent();
    if (p == nullptr) {
        return SwfString("/");
    }
    SwfString path = p->getPath();
    if (!(path.length() == 1 && path.c_str()[0] == '/')) {
        path.append("/", 1);
    }
    if (name_.empty()) {
        path.append("noname", 6);
    } else {
        path.append(name_.c_str(), name_.length());
    }
    return path;
}

void Character::invalidate() {
    // Iterative: a deep chain of clips does not deepen the native stack.
    for (Character* c = this; c != nullptr; c = c->parent()) {
        c->needsRedisplay = 1;
        c->boundsInvalid = 1;
    }
}

// The result is in the parent's space, as the character's own matrix is already applied.
Rect Character::getBounds() {
    CharacterDefinition* definition = getDefinition();
    if (definition == nullptr) {
        return matrix().transform(localBounds);
    }
    Rect own = localBounds;
    definition->getBound(own);
    return matrix().transform(own);
}

float Character::getWidth() {
    const Rect r = getBoundsWithPerspective();
    // Empty bounds have xMin above xMax; without the test they would yield a huge negative width.
    return r.xMin <= r.xMax ? finiteOrZero(double{r.xMax} - r.xMin) : 0.0f;
}

float Character::getHeight() {
    const Rect r = getBoundsWithPerspective();
    return r.yMin <= r.yMax ? finiteOrZero(double{r.yMax} - r.yMin) : 0.0f;
}

// Reads the parent's cached matrix as it stands, so the parent must be current first. At the top
// the identity is multiplied in rather than skipped, which passes the values through finiteOrZero
// too.
void Character::updateWorldMatrix() {
    Character* p = parent();
    worldMatrix_ = p ? multiplyWorld(p->worldMatrix_, matrix()) : multiplyWorld(Matrix(), matrix());
    matrixChanged = 0;
}

void Character::updateWorldColorTransform() {
    Character* p = parent();
    const ColorTransform base = p ? p->worldColorTransform_ : ColorTransform();
    // The shortcut goes by address; an own transform with neutral values still takes the full
    // product.
    worldColorTransform_ = colorTransform_ == &sharedIdentityColorTransform()
                               ? base
                               : concatenateWorld(base, colorTransform());
    colorTransformChanged = 0;
}

// The reference is to the cached member, so a later update changes what it shows; copy it to keep
// the value.
const Matrix& Character::getWorldMatrix() {
    refreshFromHighestStale(true);
    return worldMatrix_;
}

const ColorTransform& Character::getWorldColorTransform() {
    refreshFromHighestStale(false);
    return worldColorTransform_;
}

// With parents A over B over this, and A and this stale, the walk ends with A as highest. A is
// updated first, and if that did not reach this, refreshChain redoes B and then this.
void Character::refreshFromHighestStale(bool matrix) {
    uint8_t Character::*stale =
        matrix ? &Character::matrixChanged : &Character::colorTransformChanged;
    Character* highest = nullptr;
    // The parent is looked up first: finding it dead makes c stale.
    for (Character* c = this; c != nullptr;) {
        Character* p = c->parent();
        if (c->*stale) {
            highest = c;
        }
        c = p;
    }
    if (highest == nullptr) {
        return;
    }
    if (matrix) {
        highest->updateWorldMatrix();
    } else {
        highest->updateWorldColorTransform();
    }
    // A kind that does not reach its children cannot have refreshed us.
    if (this->*stale) {
        refreshChain(this, highest, matrix);
    }
}

// Handles this one node and ignores stale ancestors, so call it top down. The qualified calls
// bypass overrides that would go on to children.
void Character::refreshWorldTransforms() {
    if (matrixChanged) {
        Character::updateWorldMatrix();
    }
    if (colorTransformChanged) {
        Character::updateWorldColorTransform();
    }
}

// When matrixOnly is false the color alone is refreshed, not both.
void Character::refreshChain(Character* from, Character* highest, bool matrixOnly) {
    // The ancestors below `highest` first, top down; only this character's
    // own chain is walked, never a whole subtree.
    SwfArray<Character*> chain;
    for (Character* c = from; c != nullptr && c != highest; c = c->parent()) {
        chain.push_back(c);
    }
    // Children were pushed before parents, so the list is read backward: each step needs its
    // parent's finished world value.
    for (int32_t i = chain.size() - 1; i >= 0; --i) {
        if (matrixOnly) {
            chain[i]->Character::updateWorldMatrix();
        } else {
            chain[i]->Character::updateWorldColorTransform();
        }
    }
}

void Character::getMouseState(int32_t& x, int32_t& y, int32_t& buttons) {
    if (Character* p = parent()) {
        p->getMouseState(x, y, buttons);
        return;
    }
    // The top of the tree reads the pointer its movie's root keeps.
    Root* root = context() != nullptr ? context()->getRoot() : nullptr;
    auto whole = [](float v) {
        // Converting a float outside the int32_t range is undefined, hence the limit below
        // 2147483647. Fractions drop toward zero: 12.9 gives 12 and -3.7 gives -3.
        return std::isfinite(v) && std::fabs(v) < 2e9f ? static_cast<int32_t>(v) : 0;
    };
    x = root != nullptr ? whole(root->pointerX) : 0;
    y = root != nullptr ? whole(root->pointerY) : 0;
    buttons = root != nullptr ? root->pointerDown : 0;
}

CharacterDefinition* Character::getMovieDefinition() {
    Character* p = parent();
    return p ? p->getMovieDefinition() : nullptr;
}

Character* Character::getRootMovie() {
    Character* p = parent();
    return p ? p->getRootMovie() : nullptr;
}

// userData is kept as a bare pointer, so its owner must keep it alive while the callback is set. A
// null callback turns the call off.
void Character::setRenderCallback(RenderCallback callback, void* userData) {
    TransformRecord* r = ensureTransformRecord();
    r->renderCallback = callback;
    r->renderUserData = userData;
}

void Character::callRenderCallback() {
    if (record_ == nullptr || record_->renderCallback == nullptr) {
        return;
    }
    RenderHandler* handler = getRenderHandler();
    if (handler) {
        handler->beginNativeDraw();
    }
    // Points at the cached world values without refreshing them. The callback runs even without a
    // render handler; just the begin and end calls are skipped.
    const RenderCallbackInfo info{this, &worldMatrix_, &worldColorTransform_};
    record_->renderCallback(info, record_->renderUserData);
    if (handler) {
        handler->endNativeDraw();
    }
}

void Character::deliverEvent(ASEvent* event) {
    if (event == nullptr) {
        return;
    }
    // A listener may drop the last outside reference, and event bubbling still needs this object
    // afterward.
    RefPtr<ASObject> keep(this);
    EventDispatcher::deliverEvent(event);
    // Bubbling: the parents' own listeners, one level at a time, until a
    // listener stops the propagation.
    if (event->phase != 0 && event->bubbles) {
        // Looked up after the own listeners ran, so a listener that moves the character also
        // changes the bubbling route.
        if (Character* p = parent()) {
            event->phase = 2;
            p->deliverEvent(event);
        }
    }
}

bool Character::setOnStage(bool flag) {
    if ((onStage != 0) == flag) {
        return false;
    }
    // Set before dispatch, so listeners see the new state and a nested call with the same flag
    // returns false at once.
    onStage = flag ? 1 : 0;
    const DisplayEventHooks& hooks = gDisplayEventHooks;
    if (hooks.hasListeners == nullptr || hooks.dispatch == nullptr || !hooks.hasListeners(this)) {
        return true;
    }
    RefPtr<Character> keep(this);
    hooks.dispatch(this, flag ? "addedToStage" : "removedFromStage");
    return true;
}

// A name exported for another kind of definition gives null, just like an unknown name; the kind
// test must precede the cast.
SpriteDefinition* Character::findExportedResource(const SwfString& name) {
    CharacterDefinition* found = findExportedDefinition(name);
    return found != nullptr && found->definitionKind() == CharacterDefinition::kSprite
               ? static_cast<SpriteDefinition*>(found)
               : nullptr;
}

CharacterDefinition* Character::findExportedDefinition(const SwfString& name) {
    Character* parent = this->parent();
    return parent ? parent->findExportedDefinition(name) : nullptr;
}

Rect Character::getRootBounds() {
    const Rect local = getBoundsWithPerspective();
    Character* p = parent();
    // Empty bounds stay empty: carried through a matrix, their corners
    // would span the whole plane.
    if (p == nullptr || local.empty()) {
        return local;
    }
    // The local bounds already include this character's matrix, so the parent's world matrix is
    // the right one. Bounds 0 to 20 moved by an own offset of 5 are 5 to 25, and a parent offset
    // of 10 makes them 15 to 35.
    return p->getWorldMatrix().transform(local);
}

bool Character::hitTestBounds(Character* a, Character* b) {
    const Rect r = a->getRootBounds();
    const Rect s = b->getRootBounds();
    if (r.empty() || s.empty()) {
        return false;
    }
    // Touching edges count as a hit: xMax 10 against xMin 10 passes, against 10.5 it fails. Boxes
    // are compared, not shapes, so rotated content can hit without overlapping.
    return !(r.xMax < s.xMin || s.xMax < r.xMin || r.yMax < s.yMin || s.yMax < r.yMin);
}

}  // namespace swf
