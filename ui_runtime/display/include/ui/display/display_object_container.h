// The display-object container: the native base of every display object
// with children (sprites, the Stage, loaders, 3D models). It owns the
// display list and answers what walks the children: the script child-list
// operations, world transforms, bounds, pointer picking with the "btn" and
// "hitzone" naming rules, the point test, the on-stage state and the 3D
// members that switch a branch into 3D mode.
#pragma once

#include <cstdint>

#include "ui/display/character.h"
#include "ui/display/display_list.h"

namespace swf {

class DisplayObjectContainer : public Character {
public:
    // The class tag every container answers (with 57, 1 and 0).
    static constexpr int32_t kClassId = 4;
    // Children added by script start at this depth, above the timeline's.
    static constexpr int32_t kFirstScriptDepth = 16384;
    // Depths are 16-bit: a container whose next free depth would pass
    // this refuses the add.
    static constexpr int32_t kMaxDepth = 0xFFFF;
    // Most display objects nested in one another, wherever a tree grows (a
    // timeline placing a clip, a script attaching or adding one, a branch
    // moved under another): advancing, drawing, picking and dispatching
    // walk a tree natively once per level, and the update thread of update
    // mode 3 has 64 KiB for all of it. The Stage above an AS3 movie's root
    // is not counted.
    static constexpr int32_t kMaxNesting = 128;

    DisplayObjectContainer(PlayerContext* context, Character* parent, int32_t id, int32_t kind)
        : Character(context, parent, id, kind) {}
    // The display list lets its children go with it.
    ~DisplayObjectContainer() override = default;

    bool is(int32_t classId) const override {
        return classId == kClassId || Character::is(classId);
    }

    // Display list (strong references), ordered by depth until a script
    // reorders it by index.
    const SwfArray<Character*>& displayList() const { return displayList_.children(); }
    DisplayList& displayListObject() { return displayList_; }
    int32_t numChildren() const { return displayList_.size(); }

    // --- The script child-list operations ---
    // Appends the child on top at the next free depth (at least 16384),
    // taking it from its old parent with its matrix, colour transform and
    // effects kept; a child already here just moves to the top. False,
    // logged, when no free depth is left, the child is this container or
    // one of its ancestors, or the child's branch would end deeper than
    // kMaxNesting under this container ("clips nest more than 128 deep").
    bool addChild(Character* child);
    // addChild, then the child moves to `index` (later children move up).
    // An index outside 0 .. count (after the add) changes nothing.
    bool addChildAt(Character* child, int32_t index);
    // Takes a child off the display list; false when it is not a child.
    bool removeChild(Character* child);
    // An index outside the list does nothing.
    bool removeChildAt(int32_t index);
    // Null outside the list.
    Character* getChildAt(int32_t index) const { return displayList_.at(index); }
    // The first child in list order with exactly that name.
    Character* getChildByName(const SwfString& name) const { return displayList_.findByName(name); }
    // -1 when not a child.
    int32_t getChildIndex(const Character* child) const { return displayList_.indexOf(child); }
    // Only direct children: neither the container itself nor grandchildren.
    bool contains(const Character* child) const { return getChildIndex(child) >= 0; }
    // Moves a child to `index`; a child not in the list or an index outside
    // it changes nothing.
    bool setChildIndex(Character* child, int32_t index);
    // Exchanges two children's places (depths unchanged); nothing when they
    // are the same or either is not a child.
    bool swapChildPlaces(Character* a, Character* b);
    bool swapChildPlacesAt(int32_t i, int32_t j);

    // --- Operations walking the children ---
    // The object's own, then every child's.
    void updateWorldMatrix() override;
    void updateWorldColorTransform() override;
    // The union of a non-zero localBounds and the children's bounds (only
    // those with a positive width and height), through the container's
    // matrix; empty without any.
    Rect getBounds() override;
    // The children that want it advance; the container keeps wanting
    // advances while one of them does.
    void advance(float seconds) override;
    // The pick: children lowest first, masks by clip depth, "btn" clips
    // swallowing their subtree's hits, then the topmost hit that takes the
    // pointer, a "hitzone" ending that walk.
    Character* findMouseEntity(const PickRay& ray, float x, float y) override;
    // shapeFlag: any visible child's own test at the local point; without
    // it the bounds in stage space, edges included.
    bool hitTestPoint(bool shapeFlag, float x, float y) override;
    // Draws the children: in 3D mode sorted and under the pushed 3D matrix,
    // with a blend mode inside a pass of its own unless an outer container
    // already blends, then the render callback. (Clips replace this with
    // their own drawing.)
    void display() override;
    // The base change, then every child gets the same state.
    bool setOnStage(bool onStage) override;
    // numChildren, mouseChildren, and the 3D members z, scaleZ, rotationX
    // and rotationY, which switch the object into 3D mode.
    bool getStandardMember(int32_t id, ASValue& out) override;
    bool setStandardMember(int32_t id, const ASValue& value) override;
    // The children are reached with the container.
    void markReferences() override;

    // In 3D mode with the sort flag, the children's sort keys from their
    // bounds' depth under `projection`, and the list sorted largest key
    // first (drawn farthest first).
    void sortChildrenFor3D(const Matrix4& projection);
    // The renderer's top 3D matrix (identity when none) times the world
    // placement of its owner, or of the parent when it has none, times the
    // container's own 3D matrix.
    Matrix4 projectionFor3D();

    // AS3: false makes the container itself receive its children's hits.
    uint8_t mouseChildren = 1;

protected:
    DisplayList displayList_;

private:
    // The transform record's field of a 3D member id (z, scaleZ,
    // rotationX, rotationY), the object switched into 3D mode first.
    float& member3D(int32_t id);
};

}  // namespace swf
