// The children of a display-object container in depth order: the timeline
// adds, moves, replaces and removes them by depth, scripts find and reorder
// them by name, index or object, the player advances them and the container
// draws them through it, timeline masks and bitmap-cached children
// included. Owned by its container; each entry holds one reference.
#pragma once

#include <cstdint>

#include "ui/display/character.h"
#include "ui/script/containers.h"
#include "ui/script/swf_string.h"

namespace swf {

class DisplayList {
public:
    DisplayList() = default;
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;
    // Lets every child go without events (the container is dying).
    ~DisplayList();

    const SwfArray<Character*>& children() const { return children_; }
    int32_t size() const { return children_.size(); }
    bool empty() const { return children_.empty(); }
    // Iteration over the children in list order.
    Character* const* begin() const { return children_.begin(); }
    Character* const* end() const { return children_.end(); }
    Character* at(int32_t index) const {
        return index >= 0 && index < children_.size() ? children_[index] : nullptr;
    }

    // The lowest index whose child's depth is >= depth (the length when
    // every depth is lower); a binary search.
    int32_t firstPositionFor(int32_t depth) const;
    Character* findAtDepth(int32_t depth) const;
    // The first child in list order with exactly that name.
    Character* findByName(const SwfString& name) const;
    // The first child with that name ignoring ASCII case, through a cached
    // name index. A renamed child would sit in the index under its old
    // name: a rename anywhere makes the index stale. Every change to the
    // list drops it, but for a child of a new name joining it.
    Character* findByNameNoCase(const SwfString& name) {
        if (nameIndex_ == nullptr || nameIndexGeneration_ != Character::nameGeneration()) {
            rebuildNameIndex();
        }
        Character** found = nameIndex_->find(&name);
        return found ? *found : nullptr;
    }
    int32_t indexOf(const Character* child) const;

    // The timeline's placement operations. The transform pointers are
    // shared with the caller's records, never copied; null means "not
    // given". The caller has linked the child to the container.
    void addDisplayObject(Character* child, uint16_t depth, bool replace,
                          const ColorTransform* colorTransform, const Matrix* matrix,
                          const CharacterEffects* effects, uint16_t clipDepth, float ratio);
    void replaceDisplayObject(Character* child, uint16_t depth,
                              const ColorTransform* colorTransform, const Matrix* matrix,
                              const CharacterEffects* effects, uint16_t clipDepth, float ratio);
    void moveDisplayObject(uint16_t depth, const ColorTransform* colorTransform,
                           const Matrix* matrix, const CharacterEffects* effects, float ratio);
    // The first child at the depth (id -1), or the first there with that
    // character id.
    void removeDisplayObject(uint16_t depth, int32_t id);

    // Removal with its events: the child's own list (AS2), "removed" and
    // the stage change (AS3), the clip events "onKillFocus" and "onUnload",
    // its depth and the parent's member of its name cleared, its parent
    // link dropped.
    void removeAt(int32_t index);
    void detach(Character* child);
    void clear();
    // Moves a child of the list to the first position of a new depth.
    void setDepth(Character* child, uint16_t depth);
    // Exchanges the positions of two children; depths are not touched.
    void swap(Character* a, Character* b);
    // 16384 when empty, else 1 + the larger of 16383 and the deepest depth.
    int32_t getNextHighestDepth() const;

    // Frame jumps: timeline-placed children whose depth is not listed (all
    // of them for an empty array), first to last; or every timeline-placed
    // child, last to first. Script-made children stay.
    void removeTimelineChildrenExcept(const SwfArray<int32_t>& depths);
    void removeTimelineChildren();

    // Advances the children that want it, each kept alive on the player's
    // keep-alive stack; true when one still wants advances.
    bool advanceChildren(float seconds) {
        // Most clips hold no children: nothing to keep alive or walk.
        return !children_.empty() && advanceEachChild(seconds);
    }
    void initializeChildren();
    // Draws the children in order with at most one active timeline mask.
    void display(bool markWorldMatrix, bool markWorldColor);
    // The children's names on standard output, indented.
    void dump(SwfString& indent) const;

    // Storage operations without the events of add and remove: insert at
    // an index (taking a reference), take out an index (dropping it).
    void insertAt(int32_t index, Character* child);
    void eraseAt(int32_t index);
    // Re-sorts by depth after depths were changed in place; equal depths
    // keep their order.
    void sortByDepth();
    // Forgets the name index; the next lookup builds it again.
    void dropNameIndex();
    // Counts every change of membership or order in any display list, so
    // that what caches a walk of the display tree knows when it is stale.
    static uint32_t changeGeneration();

private:
    struct NameKey {
        static uint32_t hash(const SwfString* s) { return s->hash(); }
        // A name looked up is mostly spelled as it was given: two short
        // names with the same bytes are equal without a call.
        static bool equal(const SwfString* a, const SwfString* b) {
            return a == b || a->sameInlineBytes(*b) || equalOther(a, b);
        }
        static bool equalOther(const SwfString* a, const SwfString* b);
    };
    using NameIndex = SwfHash<const SwfString*, Character*, NameKey>;

    void rebuildNameIndex();
    // Keeps a current name index current over a child just inserted.
    void indexInsertedName(Character* child);
    bool advanceEachChild(float seconds);
    // Pushes every child on the player's keep-alive stack (on `local`
    // without a player) and gives the stack and its size before the push.
    SwfArray<RefPtr<ASObject>>& pushChildren(SwfArray<RefPtr<ASObject>>& local, int32_t& base);

    SwfArray<Character*> children_;
    NameIndex* nameIndex_ = nullptr;
    // The instance-name generation the index was built at.
    uint32_t nameIndexGeneration_ = 0;
};

}  // namespace swf
