// Dock points: spots the hero can grapple to and land on. Fixed points are
// placed by the level; moving points ride on another game object, at a
// named node of its model or at a fixed offset in its frame. Both are light
// root objects: the object manager makes and numbers them and hands them to
// the dock manager, whose grid owns them.
#pragma once

#include <cstdint>
#include <string>

#include "game_object.h"

class CDockPoint : public CGameObjectRoot {
public:
    static constexpr int32_t kTypeId = 20004;

    CDockPoint() : CGameObjectRoot(kTypeId) {}

    bool IsGridFiled() const override { return true; }
    bool IsState1() const override { return false; }
    int32_t GetState() const override { return 0; }
    // Id, position (filed in the dock grid) and the three-dimensional
    // facing of the record's rotation.
    void ApplyPlacement(const PlacementRecord& record) override;
    // Moves the point and files it in the cell of its new position; a
    // position outside the grid leaves it in no cell.
    void SetPosition(const Vec3& newPosition) override;
    // The horizontal part of `v`, of unit length unless it is zero.
    virtual void SetFacing(const Vec3& v);
    virtual void MoveTo(const Vec3& target) { SetPosition(target); }
    virtual bool IsMoving() const { return false; }
    // The tap rectangle of the point on screen (left, top, right, bottom);
    // false when it is too far from the camera, off to the side or there is
    // no camera.
    virtual bool GetScreenRect(int32_t rect[4]);

    void SetDockKind(int32_t kind) { dockKind = kind; }

    bool enabled = true;
    // A suspended moving point does not follow its target.
    bool suspended = false;
    // Read by the hero's grapple states.
    int32_t dockKind = 0;
    // The grab zone's state word; a street mission marks its vehicles'
    // zones with kMarkedGrabZone.
    int32_t stateWord = 0;
    Vec3 facing;

protected:
    explicit CDockPoint(int32_t typeId) : CGameObjectRoot(typeId) {}
};

class CMovingDockPoint : public CDockPoint {
public:
    static constexpr int32_t kTypeId = 20007;

    CMovingDockPoint() : CDockPoint(kTypeId) {}

    bool IsMoving() const override { return true; }
    // The target's own screen rectangle; false when the target is gone.
    bool GetScreenRect(int32_t rect[4]) override;
    // Follows the target (the elapsed time is not used).
    void Update(int32_t dt) override;

    // Binds the point to an object: at a node of its model when `node` is
    // not empty, else at `where`, kept as an offset in the object's frame.
    void Attach(const Vec3& where, int32_t targetObjectId, const std::string& node);

    int32_t targetId = -1;
    // Empty: the point follows the target's origin at `localOffset`.
    std::string nodeName;
    Vec3 localOffset;

private:
    // Moves to the named node of `target` and takes its facing; false when
    // the model has no such node (the point stays where it was).
    bool followNode(CGameObject& target);
};
