#include "ui/display/display_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "ui/display/bitmap_cache.h"
#include "ui/render/render_handler.h"
#include "ui/script/host.h"
#include "ui/script/memory.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// Clip-event ids of the removal events.
constexpr int32_t kClipEventUnload = 11;
constexpr int32_t kClipEventKillFocus = 21;

bool isAs3(Character* c) {
    PlayerContext* context = c->context();
    return context != nullptr && context->isAs3 != 0;
}

void dispatchDisplayEvent(Character* c, const char* type) {
    const DisplayEventHooks& hooks = displayEventHooks();
    if (hooks.dispatch) {
        hooks.dispatch(c, type);
    }
}

void sendClipEvent(Character* c, int32_t eventId) {
    const DisplayEventHooks& hooks = displayEventHooks();
    if (hooks.clipEvent) {
        hooks.clipEvent(c, eventId);
    }
}

// The parent's member named like the child, when it has one.
ASValue* memberNamedLike(Character* parent, Character* child) {
    if (parent == nullptr || child->name().empty()) {
        return nullptr;
    }
    return parent->findOwnMember(child->name());
}

void invalidateParent(Character* c) {
    if (Character* p = c->parent()) {
        p->invalidate();
    }
}

uint32_t gChangeGeneration = 0;

}  // namespace

uint32_t DisplayList::changeGeneration() {
    return gChangeGeneration;
}

namespace {

// Equal bytes of two texts of one length. Instance names are short and
// looked up every frame: from 4 bytes on, the first and the last word (which
// overlap when shorter than two words) say it in two compares, reading
// nothing past the text.
bool sameNameBytes(const char* x, const char* y, int32_t length) {
    if (length >= 8) {
        for (int32_t i = 0; i + 8 < length; i += 8) {
            uint64_t u = 0, v = 0;
            std::memcpy(&u, x + i, 8);
            std::memcpy(&v, y + i, 8);
            if (u != v) {
                return false;
            }
        }
        uint64_t u = 0, v = 0;
        std::memcpy(&u, x + length - 8, 8);
        std::memcpy(&v, y + length - 8, 8);
        return u == v;
    }
    if (length >= 4) {
        uint32_t u = 0, v = 0, s = 0, t = 0;
        std::memcpy(&u, x, 4);
        std::memcpy(&v, y, 4);
        std::memcpy(&s, x + length - 4, 4);
        std::memcpy(&t, y + length - 4, 4);
        return u == v && s == t;
    }
    for (int32_t i = 0; i < length; ++i) {
        if (x[i] != y[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool DisplayList::NameKey::equalOther(const SwfString* a, const SwfString* b) {
    // Names are mostly written the same way each time: the exact bytes are
    // compared before the case-folded text. Instance names are short, so
    // the bytes are compared here rather than through a library call.
    const int32_t length = a->length();
    if (length == b->length() && sameNameBytes(a->c_str(), b->c_str(), length)) {
        return true;
    }
    return swfStricmp(a->c_str(), b->c_str()) == 0;
}

namespace {

// The children that lists destroyed while another list lets its children go
// hand over, on this thread: the outermost list drops them one after the
// other, so a chain of any length is taken down in a loop, not one native
// frame pair per level. Null when no list is letting its children go.
thread_local SwfArray<Character*>* tLetGo = nullptr;

}  // namespace

DisplayList::~DisplayList() {
    dropNameIndex();
    for (Character* child : children_) {
        child->setDepth(0);
    }
    if (tLetGo != nullptr) {
        for (Character* child : children_) {
            if (!tLetGo->push_back(child)) {
                child->dropRef();
            }
        }
    } else {
        SwfArray<Character*> letGo;
        tLetGo = &letGo;
        for (Character* child : children_) {
            child->dropRef();
        }
        while (!letGo.empty()) {
            Character* child = letGo.back();
            letGo.pop_back();
            child->dropRef();
        }
        tLetGo = nullptr;
    }
    // The references are gone; the array must not drop them again.
    children_.clear();
    ++gChangeGeneration;
    ASObject::noteLookupChange();
}

int32_t DisplayList::firstPositionFor(int32_t depth) const {
    int32_t low = 0;
    int32_t high = children_.size();
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (children_[mid]->depth() < depth) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

Character* DisplayList::findAtDepth(int32_t depth) const {
    Character* c = at(firstPositionFor(depth));
    return c != nullptr && c->depth() == depth ? c : nullptr;
}

Character* DisplayList::findByName(const SwfString& name) const {
    for (Character* child : children_) {
        if (child->name() == name) {
            return child;
        }
    }
    return nullptr;
}

void DisplayList::dropNameIndex() {
    if (nameIndex_) {
        nameIndex_->~NameIndex();
        swfFree(nameIndex_, sizeof(NameIndex));
        nameIndex_ = nullptr;
    }
}

void DisplayList::rebuildNameIndex() {
    dropNameIndex();
    nameIndex_ = new (swfNew(sizeof(NameIndex))) NameIndex();
    int32_t capacity = 4;
    const int64_t wanted = int64_t{children_.size()} * 3 / 2;
    while (capacity < wanted && capacity < (1 << 30)) {
        capacity *= 2;
    }
    nameIndex_->resize(capacity);
    for (Character* child : children_) {
        const SwfString* key = &child->name();
        if (!key->empty() && nameIndex_->find(key) == nullptr) {
            nameIndex_->insert(key, child);
        }
    }
    nameIndexGeneration_ = Character::nameGeneration();
}

int32_t DisplayList::indexOf(const Character* child) const {
    for (int32_t i = 0; i < children_.size(); ++i) {
        if (children_[i] == child) {
            return i;
        }
    }
    return -1;
}

void DisplayList::insertAt(int32_t index, Character* child) {
    child->addRef();
    children_.insert(std::clamp(index, 0, children_.size()), child);
    ++gChangeGeneration;
    ASObject::noteLookupChange();
    indexInsertedName(child);
}

void DisplayList::indexInsertedName(Character* child) {
    // A current index takes a child of a name it does not hold yet as it
    // comes: a script that makes clips one after the other and looks each
    // up would otherwise build the whole index again for every clip. A
    // child whose name the index already holds may come before that one in
    // the list's order; the index is built again at the next lookup.
    if (nameIndex_ == nullptr || nameIndexGeneration_ != Character::nameGeneration()) {
        dropNameIndex();
        return;
    }
    const SwfString* key = &child->name();
    if (key->empty()) {
        return;
    }
    if (nameIndex_->find(key) != nullptr) {
        dropNameIndex();
        return;
    }
    nameIndex_->insert(key, child);
}

void DisplayList::eraseAt(int32_t index) {
    if (index < 0 || index >= children_.size()) {
        return;
    }
    Character* child = children_[index];
    children_.remove(index);
    ++gChangeGeneration;
    ASObject::noteLookupChange();
    dropNameIndex();
    child->dropRef();
}

void DisplayList::sortByDepth() {
    // Insertion sort: the list is nearly sorted, and equal depths keep
    // their order.
    bool moved = false;
    for (int32_t i = 1; i < children_.size(); ++i) {
        Character* c = children_[i];
        int32_t j = i;
        while (j > 0 && children_[j - 1]->depth() > c->depth()) {
            children_[j] = children_[j - 1];
            --j;
        }
        children_[j] = c;
        moved = moved || j != i;
    }
    if (moved) {
        ++gChangeGeneration;
        ASObject::noteLookupChange();
        dropNameIndex();
    }
}

void DisplayList::addDisplayObject(Character* child, uint16_t depth, bool replace,
                                   const ColorTransform* colorTransform, const Matrix* matrix,
                                   const CharacterEffects* effects, uint16_t clipDepth,
                                   float ratio) {
    RefPtr<Character> hold(child);
    int32_t p = firstPositionFor(depth);
    if (replace && p < children_.size() && children_[p]->depth() == depth) {
        removeAt(p);
        // Scripts run by the removal may have changed the list.
        p = firstPositionFor(depth);
    }
    child->setDepth(depth);
    if (child->shareColorTransform(colorTransform)) {
        invalidateParent(child);
    }
    if (child->shareMatrix(matrix)) {
        invalidateParent(child);
    }
    child->ratio = ratio;
    child->clipDepth = clipDepth;
    if (child->shareEffects(effects)) {
        invalidateParent(child);
    }
    insertAt(p, child);
    if (isAs3(child)) {
        if (const DisplayEventHooks& hooks = displayEventHooks(); hooks.placed != nullptr) {
            hooks.placed(child);
        }
        Character* parent = child->parent();
        if (memberNamedLike(parent, child) != nullptr) {
            parent->setMemberByName(child->name(), ASValue::object(child));
        }
        dispatchDisplayEvent(child, "added");
        child->setOnStage(parent != nullptr && parent->onStage != 0);
    } else {
        // The first frame of a clip runs as it is placed.
        child->executeFrameTags(0, 0);
    }
}

void DisplayList::replaceDisplayObject(Character* child, uint16_t depth,
                                       const ColorTransform* colorTransform, const Matrix* matrix,
                                       const CharacterEffects* effects, uint16_t clipDepth,
                                       float ratio) {
    Character* old = findAtDepth(depth);
    if (old == nullptr) {
        addDisplayObject(child, depth, true, colorTransform, matrix, effects, clipDepth, ratio);
        return;
    }
    RefPtr<Character> hold(child);
    // The old child's transforms, kept as copies (it may die in the add)
    // and as the shared pointers it used.
    RefPtr<Character> keptOld(old);
    const bool ownColor = old->ownsColorTransform();
    const bool ownMatrix = old->ownsMatrix();
    const bool ownEffects = old->ownsEffects();
    const ColorTransform* sharedColor = &old->colorTransform();
    const Matrix* sharedMatrix = &old->matrix();
    const CharacterEffects* sharedEffects = &old->effects();
    const ColorTransform keptColor = old->colorTransform();
    const Matrix keptMatrix = old->matrix();
    const uint32_t keptBlend = old->effects().blendMode;
    const SwfArray<FilterRecord> keptFilters = old->effects().filters;

    addDisplayObject(child, depth, true, colorTransform, matrix, effects, clipDepth, ratio);

    if (colorTransform == nullptr) {
        if (ownColor) {
            child->setColorTransform(keptColor);
        } else if (child->shareColorTransform(sharedColor)) {
            invalidateParent(child);
        }
    }
    if (matrix == nullptr) {
        if (ownMatrix) {
            child->setMatrix(keptMatrix);
        } else if (child->shareMatrix(sharedMatrix)) {
            invalidateParent(child);
        }
    }
    if (effects == nullptr) {
        if (ownEffects) {
            child->setEffects(static_cast<int32_t>(keptBlend), keptFilters);
        } else if (child->shareEffects(sharedEffects)) {
            invalidateParent(child);
        }
    }
}

void DisplayList::moveDisplayObject(uint16_t depth, const ColorTransform* colorTransform,
                                    const Matrix* matrix, const CharacterEffects* effects,
                                    float ratio) {
    if (children_.empty()) {
        logError("error: moveDisplayObject() -- no objects on display list\n");
        return;
    }
    const int32_t p = firstPositionFor(depth);
    if (p >= children_.size()) {
        return;
    }
    Character* child = children_[p];
    if (child->depth() != depth) {
        logError("error: moveDisplayObject() -- no object at depth %d\n", depth);
        return;
    }
    if (!child->acceptTimelineMove()) {
        return;
    }
    if (colorTransform != nullptr && child->shareColorTransform(colorTransform)) {
        invalidateParent(child);
    }
    if (matrix != nullptr && child->shareMatrix(matrix)) {
        invalidateParent(child);
    }
    if (effects != nullptr && child->shareEffects(effects)) {
        invalidateParent(child);
    }
    child->ratio = ratio;
}

void DisplayList::removeDisplayObject(uint16_t depth, int32_t id) {
    const int32_t first = firstPositionFor(depth);
    if (first >= children_.size() || children_[first]->depth() != depth) {
        return;
    }
    if (id == -1) {
        removeAt(first);
        return;
    }
    for (int32_t i = first; i < children_.size() && children_[i]->depth() == depth; ++i) {
        if (children_[i]->id() == id) {
            removeAt(i);
            return;
        }
    }
    logError("removeDisplayObject: no character at depth %d with id %d\n", depth, id);
}

void DisplayList::removeAt(int32_t index) {
    if (index < 0 || index >= children_.size()) {
        return;
    }
    RefPtr<Character> c(children_[index]);
    const bool as3 = isAs3(c.get());
    if (!as3) {
        c->clearDisplayList();
        // Emptying the child's list ran scripts that may have moved it.
        index = indexOf(c.get());
        if (index < 0) {
            return;
        }
    }
    eraseAt(index);
    if (as3) {
        dispatchDisplayEvent(c.get(), "removed");
        c->setOnStage(false);
    }
    sendClipEvent(c.get(), kClipEventKillFocus);
    sendClipEvent(c.get(), kClipEventUnload);
    c->setDepth(0);
    Character* parent = c->parent();
    if (memberNamedLike(parent, c.get()) != nullptr) {
        parent->setMemberByName(c->name(), ASValue());
    }
    c->dropParentLink();
    dropNameIndex();
}

void DisplayList::detach(Character* child) {
    removeAt(indexOf(child));
}

void DisplayList::clear() {
    // Bounded: a script that keeps adding children while they leave cannot
    // hold this loop for ever.
    for (int64_t guard = int64_t{children_.size()} * 4 + 16; !children_.empty() && guard > 0;
         --guard) {
        removeAt(0);
    }
}

void DisplayList::setDepth(Character* child, uint16_t depth) {
    const int32_t index = indexOf(child);
    if (index < 0) {
        return;
    }
    RefPtr<Character> hold(child);
    eraseAt(index);
    child->setDepth(depth);
    insertAt(firstPositionFor(depth), child);
}

void DisplayList::swap(Character* a, Character* b) {
    if (a == b) {
        return;
    }
    const int32_t i = indexOf(a);
    const int32_t j = indexOf(b);
    if (i < 0 || j < 0) {
        return;
    }
    children_[i] = b;
    children_[j] = a;
    ++gChangeGeneration;
    ASObject::noteLookupChange();
    dropNameIndex();
}

int32_t DisplayList::getNextHighestDepth() const {
    if (children_.empty()) {
        return 16384;
    }
    int32_t deepest = 16383;
    for (const Character* child : children_) {
        deepest = std::max(deepest, int32_t{child->depth()});
    }
    return deepest + 1;
}

void DisplayList::removeTimelineChildrenExcept(const SwfArray<int32_t>& depths) {
    int32_t i = 0;
    while (i < children_.size()) {
        Character* child = children_[i];
        bool kept = !child->timelinePlaced;
        for (int32_t d : depths) {
            kept = kept || d == child->depth();
        }
        if (kept) {
            ++i;
            continue;
        }
        const int32_t before = children_.size();
        removeAt(i);
        // A removal whose scripts changed the list is not trusted to have
        // left the same index behind: start over from the first child.
        if (children_.size() != before - 1) {
            i = 0;
        }
    }
}

void DisplayList::removeTimelineChildren() {
    for (int32_t i = children_.size() - 1; i >= 0; --i) {
        if (i < children_.size() && children_[i]->timelinePlaced) {
            removeAt(i);
        }
    }
}

SwfArray<RefPtr<ASObject>>& DisplayList::pushChildren(SwfArray<RefPtr<ASObject>>& local,
                                                      int32_t& base) {
    PlayerContext* context = children_.empty() ? nullptr : children_[0]->context();
    SwfArray<RefPtr<ASObject>>& stack = context ? context->keepAlive : local;
    base = stack.size();
    // Last child first, so that the first child is on top. The room is
    // made in one step and each slot is built holding its child.
    const int32_t count = children_.size();
    if (stack.reserveMore(count)) {
        RefPtr<ASObject>* slots = stack.end();
        for (int32_t i = 0; i < count; ++i) {
            new (&slots[i]) RefPtr<ASObject>(children_[count - 1 - i]);
        }
        stack.adoptConstructed(count);
        return stack;
    }
    for (int32_t i = count - 1; i >= 0; --i) {
        stack.push_back(RefPtr<ASObject>(children_[i]));
    }
    return stack;
}

bool DisplayList::advanceEachChild(float seconds) {
    SwfArray<RefPtr<ASObject>> local;
    int32_t base = 0;
    SwfArray<RefPtr<ASObject>>& stack = pushChildren(local, base);
    bool stillWants = false;
    while (stack.size() > base) {
        Character* child = static_cast<Character*>(stack.back().get());
        if (child->wantsAdvance) {
            child->advance(seconds);
            stillWants = stillWants || child->wantsAdvance != 0;
        }
        stack.pop_back();
    }
    return stillWants;
}

void DisplayList::initializeChildren() {
    SwfArray<RefPtr<ASObject>> local;
    int32_t base = 0;
    SwfArray<RefPtr<ASObject>>& stack = pushChildren(local, base);
    while (stack.size() > base) {
        static_cast<Character*>(stack.back().get())->initialize();
        stack.pop_back();
    }
}

namespace {

// How many children ahead of the one drawn the walk asks for.
constexpr int32_t kLookAhead = 16;

}  // namespace

namespace {

// A walk cut short is said once a run: it means a tree was walked from
// deeper on a thread than its bound was measured for.
void noteWalkCut(const char* walk) {
    static bool said = false;
    if (!said) {
        said = true;
        logError("error: a display tree is %s no deeper: the thread's stack runs low\n", walk);
    }
}

}  // namespace

void DisplayList::display(bool markWorldMatrix, bool markWorldColor) {
    if (walkStackRunsLow()) {
        noteWalkCut("drawn");
        return;
    }
    RenderHandler* renderer = getRenderHandler();
    bool maskActive = false;
    int32_t maskDepth = 0;
    for (int32_t i = 0; i < children_.size(); ++i) {
        Character* c = children_[i];
        // Long lists (a map's markers) lie scattered in memory, and most of
        // the walk would wait for each child's flags, colour transform and
        // mask: they are asked for a few children ahead.
        if (i + kLookAhead < children_.size()) {
            children_[i + kLookAhead]->prefetchForWalk();
        }
        if (i + kLookAhead / 2 < children_.size()) {
            children_[i + kLookAhead / 2]->prefetchPointeesForWalk();
        }
        if (markWorldMatrix) {
            c->matrixChanged = 1;
        }
        if (markWorldColor) {
            c->colorTransformChanged = 1;
        }
        const ColorTransform& cx = c->colorTransform();
        if (!c->visible || c->isMask || (cx.aMul == 0 && cx.aAdd == 0)) {
            continue;
        }
        if (maskActive && c->depth() > maskDepth) {
            if (renderer) {
                renderer->disableMask();
            }
            maskActive = false;
        }
        int32_t keepBlend = 0;
        if (c->clipDepth != 0) {
            PlayerContext* context = c->context();
            if (context != nullptr && !context->blendModes.empty()) {
                keepBlend = context->blendModes.back();
            }
            if (renderer) {
                renderer->beginSubmitMask();
            }
        }
        RefPtr<Character> hold(c);
        const bool offscreen = renderer != nullptr && renderer->hasRenderTarget();
        if (Character* m = c->mask()) {
            if (c->cacheAsBitmap && m->cacheAsBitmap && !offscreen) {
                drawCachedCharacter(c, m);
            } else {
                RefPtr<Character> holdMask(m);
                if (renderer) {
                    renderer->beginSubmitMask();
                }
                m->display();
                if (renderer) {
                    renderer->endSubmitMask();
                }
                c->display();
                if (renderer) {
                    renderer->disableMask();
                }
            }
        } else if (c->cacheAsBitmap && !offscreen) {
            drawCachedCharacter(c, nullptr);
        } else {
            c->display();
        }
        if (c->clipDepth != 0) {
            if (renderer) {
                renderer->endSubmitMask();
            }
            maskDepth = c->clipDepth;
            if (keepBlend != 0 && renderer) {
                renderer->setBlendMode(keepBlend);
            }
            maskActive = true;
        }
    }
    if (maskActive && renderer) {
        renderer->disableMask();
    }
}

void DisplayList::dump(SwfString& indent) const {
    const int32_t length = indent.length();
    indent.append("  ", 2);
    std::printf("%s*** displaylist ***\n", indent.c_str());
    for (const Character* child : children_) {
        if (child->name().empty()) {
            std::printf("%s<noname>\n", indent.c_str());
        } else {
            std::printf("%s%s\n", indent.c_str(), child->name().c_str());
        }
    }
    indent.resize(length);
}

}  // namespace swf
