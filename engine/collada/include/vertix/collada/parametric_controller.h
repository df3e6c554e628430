// Parametric controllers: a parameter point (a position along an axis, a
// direction, a point of a blend space) turned into at most four weighted
// clips, which then drive an animation blender.
//
// A controller record (16 bytes) lives in an animation-set entry: 0 pointer
// field to the name, 8 u32 type (0 to 5), 12 rel to the type's data (0 = no
// data). The type data and every table it reaches are read through the
// database's checked accessors: a count, offset or index that leaves the
// image makes the lookup fail (no pairs), never a read outside the file.
//
// Type data layouts (offsets from the start of the data; rel = signed 32-bit
// offset counted from the field itself):
//   one-dimensional (types 0 and 1): 0 rel to the axis (type 0: three f32)
//     or to the angle frame (type 1: reference a, then axis n, six f32),
//     4 s32 key count, 8 rel to keys {u32 clip, f32 position}, 16 rel to
//     segments {u16 first key, u16 second key, f32 1/length}, 20 s32 cell
//     count, 24 rel to cells {u16 start, u16 count}, 32 rel to the segment
//     list (u16 segment numbers).
//   triangles (types 2 and 3): 0 rel to the plane's axes (type 2: a, then
//     b, six f32), 8 rel to the sample directions (three f32; type 2: the
//     sample points),
//     16 rel to vertex weight vectors (three f32), 24 rel to clip sets (three
//     u32), 32 rel to vertex sets (three u32), 40 rel to triangle infos (20
//     bytes: u32 clip set, u32 vertex set, three s32 corner directions), 44
//     s32 border edge count, 48 rel to border edges {s32 triangle, s32 first
//     corner, s32 second corner}, 52 s32 octant grid count (at most 8), 56
//     rel to the face records (64 bytes, see kFace*).
//   tetrahedra (types 4 and 5): 0 rel to the cylinder frame (type 5: a, n),
//     8 rel to clip sets (four u32), 16 rel to vertex weight vectors (four
//     f32), 24 rel to vertex sets (four u32), 28 grid size (three s32), 40
//     origin (three f32), 64 normalising extent (three f32), 76 cell size
//     (three f32), 92 rel to tetrahedra (72 bytes: u32 clip set, u32 vertex
//     set, then constant terms, x, y and z coefficients, four f32 each), 100
//     rel to cells {u32 start, u32 count}, 108 rel to the tetrahedron list
//     (u16 numbers).
#pragma once

#include <cstdint>

#include "vertix/collada/collada_database.h"
#include "vertix/core/vector3d.h"
#include "vertix/ref_counted.h"

namespace vertix::collada {

// ---- controller record
constexpr uint32_t kParametricRecordSize = 16;
constexpr uint32_t kParametricName = 0;
constexpr uint32_t kParametricType = 8;
constexpr uint32_t kParametricData = 12;

enum EParametricType : uint32_t {
    kParametricAxis = 0,
    kParametricAngle = 1,
    kParametricPlane = 2,
    kParametricDirection = 3,
    kParametricTetrahedra = 4,
    kParametricCylinder = 5,
};

// ---- one-dimensional data
constexpr uint32_t k1DFrame = 0;
constexpr uint32_t k1DKeyCount = 4;
constexpr uint32_t k1DKeys = 8;
constexpr uint32_t k1DSegments = 16;
constexpr uint32_t k1DCellCount = 20;
constexpr uint32_t k1DCells = 24;
constexpr uint32_t k1DSegmentList = 32;
constexpr uint32_t k1DDataSize = 36;
constexpr uint32_t kAxisDataSize = 12;

// ---- triangle data
constexpr uint32_t kTriPlaneAxes = 0;
constexpr uint32_t kTriDirections = 8;
constexpr uint32_t kTriWeightVectors = 16;
constexpr uint32_t kTriClipSets = 24;
constexpr uint32_t kTriVertexSets = 32;
constexpr uint32_t kTriInfos = 40;
constexpr uint32_t kTriBorderCount = 44;
constexpr uint32_t kTriBorderEdges = 48;
constexpr uint32_t kTriGridCount = 52;
constexpr uint32_t kTriFaces = 56;
constexpr uint32_t kTriDataSize = 60;
constexpr uint32_t kTriInfoSize = 20;
constexpr uint32_t kTriBorderEdgeSize = 12;
// Face record (64 bytes).
constexpr uint32_t kFaceSize = 64;
constexpr uint32_t kFaceColumns = 0;
constexpr uint32_t kFaceRows = 4;
constexpr uint32_t kFaceOrigin = 8;
constexpr uint32_t kFaceExtent = 24;
constexpr uint32_t kFaceCellSize = 32;
constexpr uint32_t kFaceTriangleCount = 40;
constexpr uint32_t kFaceTriangles = 44;
constexpr uint32_t kFaceCellCount = 48;
constexpr uint32_t kFaceCells = 52;
constexpr uint32_t kFaceTriangleList = 60;
constexpr uint32_t kFaceTriangleSize = 40;

// ---- tetrahedron data
constexpr uint32_t kTetFrame = 0;
constexpr uint32_t kTetClipSets = 8;
constexpr uint32_t kTetWeightVectors = 16;
constexpr uint32_t kTetVertexSets = 24;
constexpr uint32_t kTetGridSize = 28;
constexpr uint32_t kTetOrigin = 40;
constexpr uint32_t kTetExtent = 64;
constexpr uint32_t kTetCellSize = 76;
constexpr uint32_t kTetTetrahedra = 92;
constexpr uint32_t kTetCells = 100;
constexpr uint32_t kTetList = 108;
constexpr uint32_t kTetDataSize = 112;
constexpr uint32_t kTetrahedronSize = 72;

// Weights at or below this are left out of the pairs.
constexpr float kBlendEpsilon = 1.1920929e-4f;
// A blender input counts as active while its weight is above this.
constexpr float kActiveWeight = 1.1920929e-7f;

struct SParametricPair {
    uint32_t clip = 0;
    float weight = 0.f;
};

// The animation of a clip index (the controller's animation source: the
// animation set's first package). The animation library's package answers
// it; it is an interface because that library sits above this one.
class IParametricAnimationSource : public virtual IRefCounted {
public:
    virtual IRefCounted* getAnimation(uint32_t clip) = 0;
};

// What a controller needs of an animation blender: its inputs and weights
// and the count of active inputs the caller keeps.
class IParametricBlender {
public:
    virtual ~IParametricBlender() = default;
    virtual int32_t getInputCount() const = 0;
    virtual void resizeInputs(int32_t count) = 0;
    virtual void setInput(int32_t index, IRefCounted* animation) = 0;
    virtual float getWeight(int32_t index) const = 0;
    virtual void setWeight(int32_t index, float weight) = 0;
    virtual int32_t getActiveCount() const = 0;
    virtual void setActiveCount(int32_t count) = 0;
};

class CParametricController : public IRefCounted {
public:
    ~CParametricController() override = default;

    CParametricController* self() { return this; }
    uint32_t getType() const { return type_; }
    // The record's name ("" when it has none or it leaves the image).
    const char* getName() const;
    // 2 for types 0 and 1, 3 for 2 and 3, 4 for 4 and 5; 0 otherwise.
    int32_t getMaxBlendCount() const;
    // Up to getMaxBlendCount pairs; answers their number.
    virtual int32_t computeWeights(const core::vector3df& parameter, SParametricPair* pairs,
                                   core::vector3df* clamped) const = 0;
    // Writes the pairs into the blender's first inputs and zeroes the weights
    // of the others; false (and no change) without pairs.
    bool applyToBlender(IParametricBlender& blender, const core::vector3df& parameter,
                        core::vector3df* clamped) const;

    const CColladaDatabase& getDatabase() const { return database_; }
    const uint8_t* getRecord() const { return record_; }
    const uint8_t* getTypeData() const { return data_; }

protected:
    // `dataSize`: the bytes of type data the member reads; data that does not
    // fit in the image counts as none.
    CParametricController(const CColladaDatabase& database, const uint8_t* record,
                          IParametricAnimationSource* source, uint32_t dataSize);

    // A field of the type data (null when there is no data).
    const uint8_t* field(uint32_t offset) const { return data_ ? data_ + offset : nullptr; }
    // Element `index` of the `size`-byte table that the rel at `relField`
    // points to, checked against the image; null when it leaves it.
    const uint8_t* element(const void* relField, int64_t index, uint32_t size) const;

    uint32_t type_ = 0;
    Ref<IParametricAnimationSource> source_;
    const uint8_t* record_ = nullptr;
    CColladaDatabase database_;
    const uint8_t* data_ = nullptr;
};

// Keys on a unit axis that may wrap, found through a cell index of segments.
class CParametricController1D : public CParametricController {
public:
    int32_t evaluate(const core::vector3df& parameter, SParametricPair* pairs,
                     core::vector3df* clamped) const;
    virtual float toMemberSpace(const core::vector3df& parameter) const = 0;
    virtual core::vector3df fromMemberSpace(float position) const = 0;

protected:
    using CParametricController::CParametricController;
};

// Type 0: sorted keys along an axis.
class CParametricControllerAxis : public CParametricController1D {
public:
    CParametricControllerAxis(const CColladaDatabase& database, const uint8_t* record,
                              IParametricAnimationSource* source);
    int32_t computeWeights(const core::vector3df& parameter, SParametricPair* pairs,
                           core::vector3df* clamped) const override;
    float toMemberSpace(const core::vector3df& parameter) const override;
    core::vector3df fromMemberSpace(float position) const override;

private:
    core::vector3df axis_;
};

// Type 1: the angle of the parameter around an axis, one turn = 0 to 1.
class CParametricControllerAngle : public CParametricController1D {
public:
    CParametricControllerAngle(const CColladaDatabase& database, const uint8_t* record,
                               IParametricAnimationSource* source);
    int32_t computeWeights(const core::vector3df& parameter, SParametricPair* pairs,
                           core::vector3df* clamped) const override {
        return evaluate(parameter, pairs, clamped);
    }
    float toMemberSpace(const core::vector3df& parameter) const override;
    core::vector3df fromMemberSpace(float position) const override;

private:
    core::vector3df reference_, axis_, second_;
};

// Triangulated two-dimensional blend spaces on up to eight faces.
class CParametricControllerTriangles : public CParametricController {
public:
    // The triangle-info number of face `face` that holds `point` (mapped by
    // the member), or -1; its barycentric weights into `weights` when given.
    int32_t findTriangle(int32_t face, const core::vector3df& point, float* weights) const;
    // The pairs of triangle info `info` for barycentric weights `weights`.
    int32_t computeTriangleWeights(int32_t info, const float* weights,
                                   SParametricPair* pairs) const;
    // The point of face `face` for a parameter, and back.
    virtual bool toMemberSpace(int32_t face, const core::vector3df& parameter, float& u,
                               float& v) const = 0;
    virtual core::vector3df fromMemberSpace(int32_t face, float u, float v) const = 0;

protected:
    using CParametricController::CParametricController;
};

// Type 3: spherical triangles over directions.
class CParametricControllerDirection : public CParametricControllerTriangles {
public:
    CParametricControllerDirection(const CColladaDatabase& database, const uint8_t* record,
                                   IParametricAnimationSource* source);
    int32_t computeWeights(const core::vector3df& parameter, SParametricPair* pairs,
                           core::vector3df* clamped) const override;
    bool toMemberSpace(int32_t face, const core::vector3df& parameter, float& u,
                       float& v) const override;
    core::vector3df fromMemberSpace(int32_t face, float u, float v) const override;
    // The zero vector becomes (1, 0, 0).
    static core::vector3df normalizeDirection(const core::vector3df& direction);
    // The octant frames (normal, first and second tangent) of octant 0 to 7.
    static void octantFrame(int32_t octant, core::vector3df& normal, core::vector3df& tangent,
                            core::vector3df& bitangent);

private:
    bool direction(int32_t index, core::vector3df& out) const;
    // Pairs of triangle info `info` for the direction `d`.
    int32_t weightsForDirection(int32_t info, const core::vector3df& d,
                                SParametricPair* pairs) const;
};

// Type 2: a triangulated blend space on the plane of two axes a and b (the
// rel at offset 0 of the triangle data points to a, then b: six f32). One
// face (face 0); a point outside every triangle goes to the nearest point of
// the border edges.
class CParametricControllerPlane : public CParametricControllerTriangles {
public:
    CParametricControllerPlane(const CColladaDatabase& database, const uint8_t* record,
                               IParametricAnimationSource* source);
    int32_t computeWeights(const core::vector3df& parameter, SParametricPair* pairs,
                           core::vector3df* clamped) const override;
    // (v.a, v.b); always true.
    bool toMemberSpace(int32_t face, const core::vector3df& parameter, float& u,
                       float& v) const override;
    // x a + y b.
    core::vector3df fromMemberSpace(int32_t face, float x, float y) const override;
    // The parameter taken to the plane and back.
    core::vector3df projectToPlane(const core::vector3df& parameter) const;

private:
    // Sample point `index` (the corners of the triangle infos).
    bool corner(int32_t index, core::vector3df& out) const;

    core::vector3df first_, second_;
};

// A tetrahedral blend space (type 4).
class CParametricControllerTetrahedra : public CParametricController {
public:
    CParametricControllerTetrahedra(const CColladaDatabase& database, const uint8_t* record,
                                    IParametricAnimationSource* source);
    int32_t computeWeights(const core::vector3df& parameter, SParametricPair* pairs,
                           core::vector3df* clamped) const override {
        return evaluate(parameter, pairs, clamped);
    }
    int32_t evaluate(const core::vector3df& parameter, SParametricPair* pairs,
                     core::vector3df* clamped) const;
    // The tetrahedron that holds `point` and its four weights, or null.
    const uint8_t* findTetrahedron(const core::vector3df& point, float* weights) const;
    int32_t computeTetrahedronWeights(const uint8_t* tetrahedron, const float* weights,
                                      SParametricPair* pairs) const;
    virtual core::vector3df toMemberSpace(const core::vector3df& parameter) const {
        return parameter;
    }
    virtual core::vector3df fromMemberSpace(const core::vector3df& point) const { return point; }
};

// Type 5: the tetrahedral space over (radius, angle, height) around an axis.
class CParametricControllerCylinder : public CParametricControllerTetrahedra {
public:
    CParametricControllerCylinder(const CColladaDatabase& database, const uint8_t* record,
                                  IParametricAnimationSource* source);
    int32_t computeWeights(const core::vector3df& parameter, SParametricPair* pairs,
                           core::vector3df* clamped) const override;
    core::vector3df toMemberSpace(const core::vector3df& parameter) const override;
    core::vector3df fromMemberSpace(const core::vector3df& point) const override;

private:
    core::vector3df reference_, axis_, second_;
};

// The controller of the record's type; null for a type above 5 or a record
// outside the image.
Ref<CParametricController> createParametricController(const CColladaDatabase& database,
                                                      const uint8_t* record,
                                                      IParametricAnimationSource* source);

}  // namespace vertix::collada
