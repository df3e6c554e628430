// The limit zone a mission places around the hero: a box that watches the
// hero while it is active and, once the hero is wholly inside, raises five
// invisible walls on its four sides and its top and shows its visual scaled
// to the box. A closed zone stays closed; destroying it removes its walls.
//
// The zone creates objects, scales physics shapes and makes scene nodes,
// which live above this library: the game hands those services in through
// ILimitZoneHost. Without a host the zone never closes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game_object.h"

class CAttributeRecord;

// What the zone needs of the game around it.
class ILimitZoneHost {
public:
    virtual ~ILimitZoneHost() = default;
    // A new object of the type (placed, initialised by the caller), or null.
    virtual CGameObject* CreateObject(int32_t typeId) = 0;
    // The live object of that id, or null when it is gone.
    virtual CGameObject* FindObject(int32_t id) = 0;
    // The larger of the object's two motion sizes; false when the object
    // has no motion component.
    virtual bool MotionSize(const CGameObject& object, float& size) = 0;
    // Scales the collision shapes of the object's physics component.
    virtual void ScaleShapes(CGameObject& object, const Vec3& scale) = 0;
    // An empty scene node of that name, or null.
    virtual SceneNodeRef CreateEmptyNode(const std::string& name) = 0;
    // The node the shared level-of-detail table makes for a model, or null.
    virtual SceneNodeRef CreateModelNode(const std::string& name) = 0;
};

void SetLimitZoneHost(ILimitZoneHost* host);
ILimitZoneHost* GetLimitZoneHost();

// The segment-free line test of the zone: the line through `origin` along
// `direction` meets the triangle (a, b, c) at `hit`. The plane counts only
// when |n · direction| > 1e-6 (n the unit normal); a point on an edge is in.
bool IntersectLineTriangle(const Vec3& origin, const Vec3& direction, const Vec3& a,
                           const Vec3& b, const Vec3& c, Vec3& hit);

class CLimitZone : public CGameObject {
public:
    static constexpr int32_t kTypeId = 40014;
    static constexpr int32_t kWallTypeId = 40023;
    static constexpr int32_t kWallCount = 5;

    using Triangle = std::array<Vec3, 3>;

    explicit CLimitZone(int32_t typeId);
    ~CLimitZone() override;

    void Init() override;
    void Update(int32_t dt) override;

    // Takes the visual record (919886107); false for any other record.
    bool ApplyRecord(const CAttributeRecord& record);
    bool IsHeroInside();
    bool IsClosed() const { return closed; }
    const std::vector<Triangle>& Triangles() const { return triangles; }
    const std::vector<int32_t>& WallIds() const { return wallIds; }
    const Vec3& Centre() const { return centre; }
    const SceneNodeRef& VisualNode() const { return visualNode; }

    std::string visualName;
    Vec3 visualBaseSize;

private:
    void Close();
    void ShowVisual(ILimitZoneHost& host);

    bool closed = false;
    Vec3 crossingPoint;
    vertix::core::aabbox3df worldBox;
    Vec3 centre;
    std::vector<Triangle> triangles;
    std::vector<int32_t> wallIds;
    SceneNodeRef visualNode;
};

// One wall of a closed zone: updates only while it is active and its zone
// is gone or active, and blocks no contact queries of its own.
class CLimitZoneWall : public CGameObject {
public:
    explicit CLimitZoneWall(int32_t typeId);

    void Update(int32_t dt) override;
    bool BlocksContacts() const override { return false; }

    int32_t ownerId = -1;
};
