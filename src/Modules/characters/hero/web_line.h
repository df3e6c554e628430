// The web line (type 40002): the line of web the hero shoots while swinging,
// pulling or grabbing. It stretches its model from a point on its owner (a
// hand node of the hero, or another object's node) to an end point, and
// plays a short life of clips on the model: "start" once, "idle" while it
// is held, "end" once when it is let go; then its lifetime runs out and the
// object manager removes it. The object manager owns the line; the hero's
// two line slots only point at it.
#pragma once

#include <cstdint>

#include "game_object.h"

class CWebLine : public CGameObject {
public:
    static constexpr int32_t kTypeId = 40002;
    // The life of a line.
    static constexpr int32_t kFinished = 0;
    static constexpr int32_t kStarting = 1;
    static constexpr int32_t kHolding = 2;
    static constexpr int32_t kEnding = 3;

    explicit CWebLine(int32_t typeId);
    // Clears a slot of the hero that still points at the line.
    ~CWebLine() override;

    // The life cycle, then the placement at the owner and the stretch to the
    // end point. Lines have no graph, sounds of their own or motion to run.
    void Update(int32_t dt) override;
    void ApplyPlacement(const PlacementRecord& record) override {
        CGameObject::ApplyPlacement(record);
    }
    // A line always hangs between objects.
    bool IsAttached() const override { return true; }

    // The node the line starts at (its owner's, for owners other than the
    // hero) and the node it ends at; a counted reference is kept, the one
    // held before is released.
    void SetBeginNode(vertix::scene::ISceneNode* node) { beginNode = SceneNodeRef(node); }
    void SetEndNode(vertix::scene::ISceneNode* node) { endNode = SceneNodeRef(node); }

    int32_t ownerId = 0;
    Vec3 endPoint;
    int32_t hand = 0;
    float modelLength = 0.0f;
    SceneNodeRef beginNode;
    SceneNodeRef endNode;
    int32_t phase = kStarting;

private:
    // Whether the clip on the model has run out (a line without an
    // animation component has nothing to wait for).
    bool clipDone();
    // Where a node is, in the frame the line's own node is placed in.
    Vec3 pointOf(vertix::scene::ISceneNode& node) const;
    // Step 5: the scale along the line and its turn toward the end point.
    void stretch();
};

// Makes a line for `hand` (0 or 1) of the owner (id 0: the hero); null when
// the owner does not live or no line could be made. With a suit record, the
// line takes the model "Silk" + the suit's line suffix + ".bdae" and plays
// "idle" from it; every line then plays "start" once.
CWebLine* CreateWebLine(int32_t hand, int32_t ownerId);
// Lets an object's lifetime run out so that the object manager removes it at
// the end of the frame; nothing for null.
void ExpireObject(CGameObject* object);
