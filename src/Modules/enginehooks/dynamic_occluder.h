// Invisible box-shaped occluders of a level that hide what stands behind
// them. Each occluder keeps its eight corners and six faces; every frame it
// builds the planes of its occlusion volume for the camera (the faces turned
// to the camera and the planes through the camera and the silhouette edges),
// and a box lying behind all of them is hidden. The game scene manager's
// occlusion manager (rendering/scene/dynamic_occlusion.h) reads a level's
// occluder file (occluder_format.h), updates the occluders for the camera and
// asks them whether a box is hidden.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"

namespace vertix::io {
class IReadFile;
}

// A plane n · p + d = 0; a point with n · p + d > 0 lies outside (in front).
struct SOccluderPlane {
    vertix::core::vector3df normal{0.0f, 1.0f, 0.0f};
    float d = 0.0f;
};

// An edge between two corners; the two faces sharing it give it one key.
struct SOccluderEdge {
    uint16_t first = 0;
    uint16_t second = 0;
    uint32_t key = 0;
};

struct SOccluderFace {
    vertix::core::vector3df normal;
    SOccluderEdge edges[4];
};

// What one frame's camera gives the occluders.
struct SOcclusionView {
    // Column order (element k at position k); elements 3, 7, 11 and 15 give
    // the clip-space w.
    float viewProjection[16] = {};
    vertix::core::vector3df cameraPosition;
    // A point is outside the view when it lies in front of any plane.
    SOccluderPlane frustumPlanes[6];
    vertix::core::aabbox3df frustumBox;
    // Where three frustum planes meet: near (0 to 3) and far (4 to 7) ends.
    vertix::core::vector3df frustumCorners[8];
    // The occluder size threshold squared times tan(vertical fov / 2).
    float sizeFactor = 0.0f;
};

// Orders faces by their normals, x first, then y, then z: a strict weak
// ordering, so sorting with it is well defined.
bool OccluderFaceOrder(const SOccluderFace& a, const SOccluderFace& b);
// Orders edges by key.
bool OccluderEdgeOrder(const SOccluderEdge& a, const SOccluderEdge& b);

class CDynamicOccluder {
public:
    static constexpr uint32_t kPlaneCapacity = 18;

    // The owner is the manager's scene context; it is not owned.
    explicit CDynamicOccluder(void* owner = nullptr);

    // Reads one record (8 corners) and builds the faces. False, the occluder
    // unchanged, when the stream holds less than a record.
    bool Read(int32_t id, vertix::io::IReadFile* stream);
    // The same from corners in corner order.
    void SetCorners(int32_t id, const vertix::core::vector3df corners[8]);
    // Rebuilds the occlusion planes for this frame's camera and decides
    // whether the occluder is active.
    void Update(const SOcclusionView& context);
    // True when the box lies behind every plane in use (only meaningful
    // while active).
    bool OccludesBox(const vertix::core::aabbox3df& box) const;
    // False when both ends of the edge lie outside one of the frustum planes
    // 2 to 6.
    static bool EdgeInFrustum(const SOcclusionView& context, const vertix::core::vector3df& a,
                              const vertix::core::vector3df& b);

    bool IsActive() const { return mActive; }
    void Deactivate() { mActive = false; }
    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    const vertix::core::aabbox3df& GetBoundingBox() const { return mBox; }
    float GetDistanceSq() const { return mDistanceSq; }
    float GetSizeMeasure() const { return mSizeMeasure; }
    uint32_t GetPlanesInUse() const { return mPlanesInUse; }
    const SOccluderPlane& GetPlane(uint32_t index) const { return mPlanes[index]; }
    const std::vector<SOccluderFace>& GetFaces() const { return mFaces; }
    void* GetOwner() const { return mOwner; }
    // The manager's grid entry: the cell (-1 when not filed), the id and the
    // box centre.
    int32_t GetGridCell() const { return mGridCell; }
    void SetGridCell(int32_t cell) { mGridCell = cell; }
    int32_t GetId() const { return mGridId; }
    const vertix::core::vector3df& GetCenter() const { return mGridCenter; }

private:
    void BuildFaces();
    // Appends a plane; false when the plane list is full.
    bool AddPlane(const vertix::core::vector3df& normal, float d);
    bool BoxInView(const SOcclusionView& context, const vertix::core::aabbox3df& box) const;

    std::vector<SOccluderPlane> mPlanes;
    std::vector<SOccluderFace> mFaces;
    std::vector<SOccluderEdge> mSilhouette;
    vertix::core::vector3df mCorners[8];
    vertix::core::aabbox3df mBox;
    float mDistanceSq = 0.0f;
    float mSizeMeasure = -1.0f;
    uint32_t mPlanesInUse = 0;
    bool mActive = false;
    bool mEnabled = true;
    void* mOwner = nullptr;
    // The manager's grid entry.
    int32_t mGridCell = -1;
    int32_t mGridId = -1;
    vertix::core::vector3df mGridCenter;
};
