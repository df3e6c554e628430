/*
 * Checks that parametric controllers turn a parameter vector into clip and weight pairs as
 * expected for axis, angle, plane, direction, tetrahedron and cylinder data. A builder function
 * describes a controller, `load` writes it to a file and reads it back as a database, and `create`
 * makes the runtime controller from the record. `weights` then collects the computed pairs, which
 * `expectPairs` compares in order. The tests share `db_`, which each load replaces, so they finish
 * with one controller before loading the next. Later tests push the pairs into a fake blender and
 * overwrite counts and offsets in the loaded image.
 */
#include "vertix/collada/parametric_controller.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_animation_sets.h"
#include "kqtools/bdae_parametric.h"
#include "scene_file_fixture.h"

namespace vertix::collada::test {
namespace {

using core::vector3df;
using kqtools::BdaeParametricController;

constexpr float kPi = 3.14159265f;

// One computed pair, copied out of the controller's output array so that expected results can be
// written as brace lists.
struct ParamPair {
    uint32_t clip;
    float weight;
};

// A clip's animation: any counted object the blender can hold.
class ParamFakeAnimation : public IRefCounted {};

// Makes an animation the first time a clip is asked for and keeps it, so one clip number gives the
// same pointer each time. The blender test relies on that when it compares inputs by address.
class ParamFakeSource : public IParametricAnimationSource {
public:
    IRefCounted* getAnimation(uint32_t clip) override {
        // Indexing the map inserts an empty reference for a new clip. Binding to it by reference
        // lets the assignment below fill the map entry itself rather than a copy.
        Ref<ParamFakeAnimation>& animation = animations[clip];
        if (!animation) {
            animation = Ref<ParamFakeAnimation>(new ParamFakeAnimation());
        }
        // The caller gets a borrowed pointer; the map keeps the reference that holds the animation
        // alive.
        return animation.get();
    }
    std::map<uint32_t, Ref<ParamFakeAnimation>> animations;
};

// Stores what the controller writes in public vectors, so a test can plant old state first and
// read the outcome directly. Indices are not range checked, so `resizeInputs` has to come before
// any access.
class ParamFakeBlender : public IParametricBlender {
public:
    int32_t getInputCount() const override { return int32_t(weights.size()); }
    void resizeInputs(int32_t count) override {
        // Growing keeps the existing entries and adds inputs with weight 0 and no animation. The
        // active count is separate state and does not follow the size.
        weights.resize(size_t(count), 0.f);
        inputs.resize(size_t(count), nullptr);
    }
    void setInput(int32_t index, IRefCounted* animation) override {
        // Stores the bare pointer without taking a reference, so the animation has to be kept
        // alive elsewhere, as the source's map does.
        inputs[size_t(index)] = animation;
    }
    float getWeight(int32_t index) const override { return weights[size_t(index)]; }
    void setWeight(int32_t index, float weight) override { weights[size_t(index)] = weight; }
    int32_t getActiveCount() const override { return active; }
    void setActiveCount(int32_t count) override { active = count; }

    std::vector<float> weights;
    std::vector<IRefCounted*> inputs;
    int32_t active = 0;
};

vector3df paramUnit(float x, float y, float z) {
    vector3df v(x, y, z);
    return v.normalize();
}

// Holds the database, the animation source and the controllers of one test, together with the
// builders for small data sets whose weights can be worked out by hand.
class ParametricTest : public SceneFileTest {
protected:
    // Controllers are released before the database they were made from, and the base class is torn
    // down last, after everything that was loaded through its file system.
    void TearDown() override {
        controllers_.clear();
        db_.destroy();
        SceneFileTest::TearDown();
    }

    // Writes the controllers into a file, loads it and answers the records.
    std::vector<uint8_t*> load(const std::vector<BdaeParametricController>& controllers) {
        kqtools::BdaeSceneWriter writer;
        const uint32_t position = kqtools::writeParametricControllers(writer, controllers);
        // The counter gives each load in a test its own file name: `controllers0.bdae`, then
        // `controllers1.bdae`. A second load therefore never reuses the first one's name.
        const std::string name = "controllers" + std::to_string(files_++) + ".bdae";
        fileSystem_->add(name, build(writer));
        db_ = CColladaDatabase(name.c_str());
        std::vector<uint8_t*> records;
        if (!db_.isLoaded()) {
            // `ASSERT_` macros cannot be used in a function that returns a value, so a failed load
            // is recorded here and reported to the caller as an empty list.
            ADD_FAILURE() << "not loaded";
            return records;
        }
        for (size_t i = 0; i < controllers.size(); ++i) {
            // Records lie one after another in the order they were passed in, so record 2 starts
            // two record sizes after the first. The pointers lead into the image of `db_`.
            uint8_t* record = db_.getRoot() + kqtools::kBdaeRecordsFromRoot + position +
                              i * kParametricRecordSize;
            // Comparing the stored name proves that the address arithmetic hit the intended
            // record; a wrong stride would show up from the second record on.
            EXPECT_STREQ(db_.getText(record + kParametricName), controllers[i].name.c_str());
            records.push_back(record);
        }
        return records;
    }

    // Loads one controller and returns a borrowed pointer that stays valid until `TearDown`,
    // because `controllers_` keeps the reference. The result is null when the load fails or no
    // controller could be made, so callers check it before use. Each call also replaces `db_`.
    CParametricController* create(const BdaeParametricController& controller) {
        std::vector<uint8_t*> records = load({controller});
        if (records.empty()) {
            return nullptr;
        }
        controllers_.push_back(createParametricController(db_, records[0], source_.get()));
        return controllers_.back().get();
    }

    static std::vector<ParamPair> weights(const CParametricController& controller,
                                          const vector3df& parameter,
                                          vector3df* clamped = nullptr) {
        // Four entries match the largest blend count the tests expect, that of the tetrahedron
        // types. A type that blends more clips would need a larger array here.
        SParametricPair pairs[4];
        const int32_t count = controller.computeWeights(parameter, pairs, clamped);
        EXPECT_LE(count, controller.getMaxBlendCount());
        std::vector<ParamPair> out;
        for (int32_t i = 0; i < count; ++i) {
            out.push_back({pairs[i].clip, pairs[i].weight});
        }
        return out;
    }

    // Order counts: pair i is compared with expected pair i, so the same clips in another order
    // fail. Weights are compared with an absolute tolerance.
    static void expectPairs(const std::vector<ParamPair>& actual,
                            const std::vector<ParamPair>& expected, const std::string& what,
                            float tolerance = 1e-4f) {
        // A size mismatch ends this function before the loop could index past the shorter list.
        // The calling test carries on.
        ASSERT_EQ(actual.size(), expected.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(actual[i].clip, expected[i].clip) << what << " pair " << i;
            EXPECT_NEAR(actual[i].weight, expected[i].weight, tolerance) << what << " pair " << i;
        }
    }

    // Compares component by component. A NaN is never near anything, not even another NaN, so
    // callers have to handle that case themselves.
    static void expectVector(const vector3df& actual, const vector3df& expected,
                             const std::string& what, float tolerance = 1e-4f) {
        EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
        EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
        EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
    }

    // Keys 10 at 0, 11 at 1 and 12 at 3 along x.
    static BdaeParametricController axisController() {
        BdaeParametricController c;
        c.name = "speed";
        c.type = kParametricAxis;
        // Positions are measured along x alone, so a parameter's y and z do not affect the
        // weights.
        c.frame = {1.f, 0.f, 0.f};
        c.keys = {{10, 0.f}, {11, 1.f}, {12, 3.f}};
        return c;
    }

    // Keys 20 at 0.9 and 21 at 0.1 joined by one segment that wraps, over
    // the angle around z measured from x; two cells that both hold it.
    static BdaeParametricController angleController() {
        BdaeParametricController c;
        c.name = "heading";
        c.type = kParametricAngle;
        // The first three numbers are the direction of angle zero, the last three the axis of
        // rotation.
        c.frame = {1.f, 0.f, 0.f, 0.f, 0.f, 1.f};
        c.keys = {{20, 0.9f}, {21, 0.1f}};
        // The segment runs from 0.9 over the end of the turn to 1.1, a length of 0.2, and 5 is one
        // over that length. At 0.95 the second key therefore weighs 0.05 * 5 = 0.25. Moving a key
        // means changing this factor too.
        c.segments = {{0, 1, 5.f}};
        // A cell is a start and a count into `segmentList`; both halves of the turn point at its
        // single entry.
        c.segmentCells = {{0, 1}, {0, 1}};
        c.segmentList = {0};
        return c;
    }

    // One spherical triangle over the x, y and z directions, on the grid of
    // octant 7 (the other seven faces are empty); clips 40, 41, 42.
    static BdaeParametricController directionController() {
        BdaeParametricController c;
        c.name = "aim";
        c.type = kParametricDirection;
        c.directions = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        // Unit vectors give each corner the whole weight of its own clip, so the blend weights
        // equal the point's weights within the triangle.
        c.triangleWeightVectors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        c.triangleClipSets = {{40, 41, 42}};
        c.triangleVertexSets = {{0, 1, 2}};
        c.triangleInfos = {{0, 0, {0, 1, 2}}};
        // An edge names its triangle and then two corners of it. The order of the list matters,
        // because it decides ties between equally near edges.
        c.borderEdges = {{0, 0, 1}, {0, 1, 2}, {0, 2, 0}};
        c.faces.resize(8);
        kqtools::BdaeBlendFace& face = c.faces[7];
        // One cell covers -1.5 to 1.5 both ways. The projected corners lie sqrt(2), about 1.414,
        // from the centre, so they just fit.
        face.columns = 1;
        face.rows = 1;
        face.origin = {-1.5f, -1.5f};
        face.extent = {3.f, 3.f};
        face.cellSize = {3.f, 3.f};
        // The corners projected into octant 7's plane, then normalised.
        std::array<std::array<float, 2>, 3> corners{};
        for (size_t k = 0; k < 3; ++k) {
            vector3df d(k == 0 ? 1.f : 0.f, k == 1 ? 1.f : 0.f, k == 2 ? 1.f : 0.f);
            vector3df n, t, b;
            CParametricControllerDirection::octantFrame(7, n, t, b);
            // Scales the direction until it meets the plane that touches the unit sphere at `n`,
            // then takes the offset from the touching point. This needs a dot product above zero,
            // which holds for all three directions in this octant.
            const vector3df onPlane = d * (1.f / n.dotProduct(d)) - n;
            // Maps plane coordinates to 0 to 1 over the face, so 0 becomes (0 + 1.5) / 3 = 0.5.
            // The 1.5 and 3 repeat the face's origin and extent above and have to change with
            // them.
            corners[k] = {(t.dotProduct(onPlane) + 1.5f) / 3.f,
                          (b.dotProduct(onPlane) + 1.5f) / 3.f};
        }
        face.triangles.resize(1);
        EXPECT_TRUE(kqtools::bdaeBlendTriangle(0, corners, face.triangles[0]));
        face.cells = {{0, 1}};
        face.triangleList = {0};
        return c;
    }

    // The triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) on the plane of x and y
    // (one 1 x 1 cell over [0, 1]^2); clips 60, 61, 62 at its corners; the
    // three border edges in corner order.
    static BdaeParametricController planeController() {
        BdaeParametricController c;
        c.name = "lean";
        c.type = kParametricPlane;
        // Two axes this time, x and y; a parameter's z plays no part in the weights.
        c.frame = {1.f, 0.f, 0.f, 0.f, 1.f, 0.f};
        c.directions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        c.triangleWeightVectors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        c.triangleClipSets = {{60, 61, 62}};
        c.triangleVertexSets = {{0, 1, 2}};
        c.triangleInfos = {{0, 0, {0, 1, 2}}};
        c.borderEdges = {{0, 0, 1}, {0, 1, 2}, {0, 2, 0}};
        c.faces.resize(1);
        kqtools::BdaeBlendFace& face = c.faces[0];
        face.columns = 1;
        face.rows = 1;
        face.triangles.resize(1);
        // The face covers [0, 1]^2, so the corners are already normalised and go in as they are.
        EXPECT_TRUE(kqtools::bdaeBlendTriangle(0, {{{0, 0}, {1, 0}, {0, 1}}}, face.triangles[0]));
        face.cells = {{0, 1}};
        face.triangleList = {0};
        return c;
    }

    // The unit corner tetrahedron of a 1 x 1 x 1 grid over [0, 1]^3 (or the
    // space given); clips 50 to 53 at its corners.
    static BdaeParametricController tetrahedronController(uint32_t type = kParametricTetrahedra) {
        BdaeParametricController c;
        c.name = "blend3";
        c.type = type;
        c.tetrahedronClipSets = {{50, 51, 52, 53}};
        // With unit vectors a point (x, y, z) inside weighs 1 - x - y - z for clip 50 and x, y and
        // z for clips 51, 52 and 53. The expected values in the tetrahedron and cylinder tests
        // follow from this.
        c.tetrahedronWeightVectors = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        c.tetrahedronVertexSets = {{0, 1, 2, 3}};
        c.gridSize = {1, 1, 1};
        c.tetrahedra.resize(1);
        EXPECT_TRUE(kqtools::bdaeBlendTetrahedron(
            0, 0, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, c.tetrahedra[0]));
        c.tetrahedronCells = {{0, 1}};
        c.tetrahedronList = {0};
        return c;
    }

    // Holds the most recently loaded file only; the record pointers from `load` lead into it.
    CColladaDatabase db_;
    Ref<ParamFakeSource> source_{new ParamFakeSource()};
    // Owns the controllers whose bare pointers `create` hands out.
    std::vector<Ref<CParametricController>> controllers_;
    int files_ = 0;
};

TEST_F(ParametricTest, FamilyAnswersTypeCountsAndNames) {
    BdaeParametricController unknown;
    unknown.name = "future";
    // A type number the factory does not know, placed in the middle of the list so that the record
    // after it is shown to be still reachable.
    unknown.type = 9;
    std::vector<uint8_t*> records =
        load({axisController(), angleController(), directionController(), tetrahedronController(),
              tetrahedronController(kParametricCylinder), unknown, planeController()});
    ASSERT_EQ(records.size(), 7u);
    // Indices of the records that should produce a controller; 5, the unknown type, is left out.
    // `types` and `expected` run parallel to this list, so the plane, loaded last, comes last
    // there as well.
    const size_t made[] = {0, 1, 2, 3, 4, 6};
    const uint32_t types[] = {0, 1, 3, 4, 5, 2};
    // A key segment blends 2 clips, a triangle 3 and a tetrahedron 4.
    const int32_t expected[] = {2, 2, 3, 4, 4, 3};
    for (size_t n = 0; n < 6; ++n) {
        const size_t i = made[n];
        Ref<CParametricController> controller =
            createParametricController(db_, records[i], source_.get());
        ASSERT_TRUE(controller) << i;
        EXPECT_EQ(controller->getType(), types[n]);
        EXPECT_EQ(controller->getMaxBlendCount(), expected[n]) << i;
        EXPECT_NE(controller->getName()[0], '\0');
    }
    EXPECT_FALSE(createParametricController(db_, records[5], source_.get())) << "unknown type";
    // A record that runs past the end of the image makes nothing.
    const SBinaryImage* image = db_.getImage();
    EXPECT_FALSE(
        createParametricController(db_, image->image + image->imageSize() - 8, source_.get()));
}

TEST_F(ParametricTest, AxisKeysBlendNeighboursAndClampOutside) {
    CParametricController* axis = create(axisController());
    ASSERT_NE(axis, nullptr);
    EXPECT_STREQ(axis->getName(), "speed");
    struct Case {
        float x;
        std::vector<ParamPair> pairs;
        float clampedX;  // NAN: the parameter itself
        const char* what;
    };
    // At 2.5 the last key weighs (2.5 - 1) / (3 - 1) = 0.75. The ends differ: a parameter on the
    // first key already comes back clamped to it, while one on the last key comes back unchanged.
    // In the final row the remaining weight stays at 1 - 1.1920929e-4; scaled back up to 1 it
    // would miss by more than the tolerance of 1e-4.
    const Case cases[] = {
        {-1.f, {{10, 1.f}}, 0.f, "before the first key: first alone"},
        {0.f, {{10, 1.f}}, 0.f, "on the first key"},
        {0.25f, {{10, 0.75f}, {11, 0.25f}}, NAN, "between keys"},
        {1.f, {{11, 1.f}}, NAN, "on an inner key: the other weight falls under the bound"},
        {2.5f, {{11, 0.25f}, {12, 0.75f}}, NAN, "second segment"},
        {3.f, {{12, 1.f}}, NAN, "on the last key"},
        {7.f, {{12, 1.f}}, 3.f, "beyond the last key: last alone on the axis"},
        {1.1920929e-4f,
         {{10, 1.f - 1.1920929e-4f}},
         NAN,
         "a weight of exactly the bound is dropped"},
    };
    for (const Case& c : cases) {
        vector3df clamped(9, 9, 9);
        // The y and z parts lie off the axis on purpose. They must not change the weights, they
        // survive when the parameter is returned as it is, and they vanish when it is clamped to a
        // key.
        const vector3df parameter(c.x, 5.f, -2.f);
        expectPairs(weights(*axis, parameter, &clamped), c.pairs, c.what);
        expectVector(clamped, std::isnan(c.clampedX) ? parameter : vector3df(c.clampedX, 0, 0),
                     c.what);
    }
    // With no keys there are no pairs.
    BdaeParametricController empty = axisController();
    empty.keys.clear();
    CParametricController* none = create(empty);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(weights(*none, {1.f, 0.f, 0.f}).empty());
}

TEST_F(ParametricTest, AngleMapsDirectionsToOneTurnAndWraps) {
    // The cast is unchecked and relies on the factory having made the type named in the record. A
    // null pointer stays null through it, so the check below still works.
    auto* angle = static_cast<CParametricControllerAngle*>(create(angleController()));
    ASSERT_NE(angle, nullptr);
    struct Mapping {
        vector3df parameter;
        float position;
        const char* what;
    };
    const Mapping mappings[] = {
        {{2, 0, 0}, 0.f, "along the reference"},
        {{0, 3, 0}, 0.25f, "along the second direction"},
        {{0, -1, 0}, 0.75f, "negative angles move up one turn"},
        {{0, 0, 4}, 0.f, "along the axis: atan2(0, 0)"},
    };
    for (const Mapping& m : mappings) {
        EXPECT_NEAR(angle->toMemberSpace(m.parameter), m.position, 1e-6f) << m.what;
    }
    expectVector(angle->fromMemberSpace(0.25f), {0, 1, 0}, "back from a quarter turn");

    // Turns a fraction of a turn into a unit direction in the xy plane: 0.25 gives (0, 1, 0).
    auto at = [](float position) {
        const float a = position * 2.f * kPi;
        return vector3df(std::cos(a), std::sin(a), 0.f);
    };
    struct Case {
        float position;
        std::vector<ParamPair> pairs;
        float clampedPosition;  // NAN: the parameter itself
        const char* what;
    };
    // Position 0.05 lies before the segment's start, so it counts as 1.05 and the second key
    // weighs (1.05 - 0.9) * 5 = 0.75. Position 0.45 is 0.35 from key 0.1 and 0.45 from key 0.9, so
    // clip 21 wins.
    const Case cases[] = {
        {0.95f, {{20, 0.75f}, {21, 0.25f}}, NAN, "wrapping segment after its first key"},
        {0.05f, {{20, 0.25f}, {21, 0.75f}}, NAN, "wrapping segment past the end of the axis"},
        {0.45f, {{21, 1.f}}, 0.1f, "in no segment: the nearest key"},
        {0.7f, {{20, 1.f}}, 0.9f, "in no segment: the nearest key"},
    };
    for (const Case& c : cases) {
        vector3df clamped;
        expectPairs(weights(*angle, at(c.position), &clamped), c.pairs, c.what);
        expectVector(clamped, at(std::isnan(c.clampedPosition) ? c.position : c.clampedPosition),
                     c.what);
    }

    // Without segments the nearest key counts distance around the turn.
    BdaeParametricController keysOnly = angleController();
    // From 0.98 the key at 0.9 is 0.08 away. The key at 0.02 is 0.96 away measured directly but
    // only 0.04 across the end of the turn.
    keysOnly.keys = {{30, 0.9f}, {31, 0.02f}};
    keysOnly.segments.clear();
    keysOnly.segmentCells.clear();
    keysOnly.segmentList.clear();
    CParametricController* nearest = create(keysOnly);
    ASSERT_NE(nearest, nullptr);
    expectPairs(weights(*nearest, at(0.98f)), {{31, 1.f}}, "0.98 is nearer 0.02 than 0.9");
}

TEST_F(ParametricTest, DirectionsInsideOnCornersEdgesAndOutside) {
    auto* direction = static_cast<CParametricControllerDirection*>(create(directionController()));
    ASSERT_NE(direction, nullptr);
    const float third = 1.f / 3.f;
    // The component of a unit vector halfway between two axes, about 0.707, not 0.5.
    const float half = std::sqrt(0.5f);
    struct Case {
        vector3df parameter;
        std::vector<ParamPair> pairs;
        vector3df clamped;
        const char* what;
    };
    // For (3, -1, 1) the nearest border point lies on the edge between x and z in the direction
    // (3, 0, 1), which splits the weight 3 to 1. Border points come back as unit directions: the
    // middle of the x to y edge is (0.707, 0.707, 0), not (0.5, 0.5, 0).
    const Case cases[] = {
        {paramUnit(1, 1, 1), {{40, third}, {41, third}, {42, third}}, paramUnit(1, 1, 1), "centre"},
        {{1, 0, 0}, {{40, 1.f}}, {1, 0, 0}, "on a corner"},
        {paramUnit(1, 1, 0), {{40, 0.5f}, {41, 0.5f}}, paramUnit(1, 1, 0), "on an edge"},
        {paramUnit(1, 1, -1),
         {{40, 0.5f}, {41, 0.5f}},
         {half, half, 0},
         "outside: nearest border point"},
        {paramUnit(3, -1, 1),
         {{40, 0.75f}, {42, 0.25f}},
         paramUnit(3, 0, 1),
         "outside, another edge"},
        {{0, 0, 0}, {{40, 1.f}}, {1, 0, 0}, "the zero vector counts as (1, 0, 0)"},
    };
    for (const Case& c : cases) {
        vector3df clamped(9, 9, 9);
        expectPairs(weights(*direction, c.parameter, &clamped), c.pairs, c.what);
        expectVector(clamped, c.clamped, c.what);
    }

    // The octant frames and the mapping both ways.
    vector3df n, t, b;
    CParametricControllerDirection::octantFrame(1, n, t, b);
    expectVector(n, paramUnit(-1, -1, 1), "octant 1 normal");
    expectVector(t, vector3df(0, half, half), "octant 1 tangent");
    float u = 0.f;
    float v = 0.f;
    ASSERT_TRUE(direction->toMemberSpace(7, paramUnit(2, 1, 1), u, v));
    expectVector(direction->fromMemberSpace(7, u, v), paramUnit(2, 1, 1), "round trip");
    EXPECT_FALSE(direction->toMemberSpace(7, paramUnit(-1, -1, -1), u, v)) << "behind the octant";
}

TEST_F(ParametricTest, TriangleClipsMergeAndDegenerateTrianglesGiveNothing) {
    BdaeParametricController repeated = directionController();
    // Two corners share clip 40. At the centre each corner weighs a third, so clip 40 collects
    // 2/3.
    repeated.triangleClipSets = {{40, 40, 42}};
    CParametricController* merged = create(repeated);
    ASSERT_NE(merged, nullptr);
    expectPairs(weights(*merged, paramUnit(1, 1, 1)), {{40, 2.f / 3.f}, {42, 1.f / 3.f}},
                "a repeated clip gets one pair with the summed weight");

    // All three corners on one direction: the grid still holds the point,
    // but no plane can be hit. No pairs, and nothing that is not a number.
    BdaeParametricController degenerate = directionController();
    degenerate.directions = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    kqtools::BdaeBlendTriangle& everywhere = degenerate.faces[7].triangles[0];
    // With no slope and a constant third per corner, the grid accepts any point of this face. That
    // carries the computation past the lookup to the step that has to cope with three equal
    // corners.
    everywhere.constant = {1.f / 3, 1.f / 3, 1.f / 3};
    everywhere.dx = {0, 0, 0};
    everywhere.dy = {0, 0, 0};
    CParametricController* flat = create(degenerate);
    ASSERT_NE(flat, nullptr);
    EXPECT_TRUE(weights(*flat, paramUnit(1, 1, 1)).empty());
    EXPECT_TRUE(weights(*flat, paramUnit(-1, 1, -1)).empty()) << "border of a degenerate triangle";

    // The x direction maps to u = 0 exactly in octant 7: with the face's
    // origin at u = -3 and one 3-wide column it lies on the far edge.
    BdaeParametricController edge = directionController();
    // u = 0 now normalises to (0 + 3) / 3 = 1. The grid's range excludes its upper end, so no cell
    // holds the point and the lookup answers -1.
    edge.faces[7].origin = {-3.f, -1.5f};
    auto* farEdge = static_cast<CParametricControllerDirection*>(create(edge));
    ASSERT_NE(farEdge, nullptr);
    EXPECT_EQ(farEdge->findTriangle(7, {1, 0, 0}, nullptr), -1);

    auto* triangles = static_cast<CParametricControllerDirection*>(create(directionController()));
    ASSERT_NE(triangles, nullptr);
    float w[3] = {};
    // With the usual origin the same direction lands at (0 + 1.5) / 3 = 0.5 and is found, with all
    // the weight on the x corner.
    EXPECT_EQ(triangles->findTriangle(7, {1, 0, 0}, w), 0);
    EXPECT_NEAR(w[0], 1.f, 1e-5f);
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.f, 1e-5f);
    EXPECT_EQ(triangles->findTriangle(0, paramUnit(-1, -1, -1), nullptr), -1) << "an empty face";
}

TEST_F(ParametricTest, PlaneWeighsInsideAndClampsToTheNearestBorderEdge) {
    using Edges = std::vector<kqtools::BdaeBlendBorderEdge>;
    const Edges corners = {{0, 0, 1}, {0, 1, 2}, {0, 2, 0}};
    struct Case {
        Edges edges;
        bool emptyCell;  // the grid lists no triangle: every point is outside
        vector3df parameter;
        std::vector<ParamPair> pairs;
        vector3df clamped;
        const char* what;
    };
    // For (2, -0.5) the edge from (1, 0) to (0, 1) gives s = (-1 - 0.5) / 2 = -0.75, hence its
    // first corner. The point (0.25, 0.25) is 0.25 from both the bottom and the left edge, and a
    // later edge must be strictly nearer to replace an earlier one. At 3e19 the square is 9e38,
    // above the float maximum of about 3.4e38, so no edge is chosen.
    const Case cases[] = {
        {corners,
         false,
         {0.25f, 0.25f, 5.f},
         {{60, 0.5f}, {61, 0.25f}, {62, 0.25f}},
         {0.25f, 0.25f, 5.f},
         "inside: the triangle's weights, parameter unchanged"},
        {corners,
         false,
         {0.5f, -1.f, 5.f},
         {{60, 0.5f}, {61, 0.5f}},
         {0.5f, 0.f, 0.f},
         "outside, nearest inside an edge (0 < s < 1), projected onto the plane"},
        {corners,
         false,
         {0.75f, 0.75f, 0.f},
         {{61, 0.5f}, {62, 0.5f}},
         {0.5f, 0.5f, 0.f},
         "in the cell but past the hypotenuse"},
        {{{0, 1, 2}},
         false,
         {2.f, -0.5f, 0.f},
         {{61, 1.f}},
         {1.f, 0.f, 0.f},
         "s < 0: the edge's first corner"},
        {{{0, 0, 1}},
         false,
         {2.f, -0.5f, 0.f},
         {{61, 1.f}},
         {1.f, 0.f, 0.f},
         "s > 1: the edge's second corner"},
        {corners,
         true,
         {0.25f, 0.25f, 0.f},
         {{60, 0.75f}, {61, 0.25f}},
         {0.25f, 0.f, 0.f},
         "tie between two edges: the first listed"},
        {{{0, 2, 0}, {0, 0, 1}},
         true,
         {0.25f, 0.25f, 0.f},
         {{60, 0.75f}, {62, 0.25f}},
         {0.f, 0.25f, 0.f},
         "tie, other order"},
        {{{0, 0, 0}},
         false,
         {-1.f, -1.f, 0.f},
         {{60, 1.f}},
         {0.f, 0.f, 0.f},
         "an edge of no length is its corner"},
        {{{0, 0, 3}, {5, 0, 1}, {0, -1, 1}},
         false,
         {2.f, 2.f, 0.f},
         {},
         {9.f, 9.f, 9.f},
         "edges naming no corner or no triangle are skipped"},
        {{}, false, {2.f, 2.f, 0.f}, {}, {9.f, 9.f, 9.f}, "no edge: no pairs"},
        {corners,
         false,
         {3e19f, 0.f, 0.f},
         {},
         {9.f, 9.f, 9.f},
         "so far that every squared distance overflows: none is below the largest float"},
    };
    for (const Case& c : cases) {
        BdaeParametricController source = planeController();
        source.borderEdges = c.edges;
        if (c.emptyCell) {
            // A count of zero empties the cell while the triangle itself stays, so even an inner
            // point has to go through the border search.
            source.faces[0].cells = {{0, 0}};
        }
        CParametricController* plane = create(source);
        ASSERT_NE(plane, nullptr) << c.what;
        EXPECT_EQ(plane->getType(), uint32_t(kParametricPlane));
        // Rows without pairs expect these nines back: when nothing is found, the clamped output is
        // not written.
        vector3df clamped(9, 9, 9);
        expectPairs(weights(*plane, c.parameter, &clamped), c.pairs, c.what);
        expectVector(clamped, c.clamped, c.what);
    }

    // Slanted axes: the mapping both ways and the projection.
    BdaeParametricController slanted = planeController();
    // The second axis has length 2, and its length is applied in both directions. A z of 0.5
    // becomes v = 0.5 * 2 = 1 and returns as 1 * 2 = 2, which is why the projection does not give
    // back the original z.
    slanted.frame = {0.f, 1.f, 0.f, 0.f, 0.f, 2.f};
    auto* plane = static_cast<CParametricControllerPlane*>(create(slanted));
    ASSERT_NE(plane, nullptr);
    float u = 0.f;
    float v = 0.f;
    ASSERT_TRUE(plane->toMemberSpace(0, {7.f, 3.f, 0.5f}, u, v));
    EXPECT_FLOAT_EQ(u, 3.f);
    EXPECT_FLOAT_EQ(v, 1.f);
    expectVector(plane->fromMemberSpace(0, 3.f, 1.f), {0.f, 3.f, 2.f}, "back from the plane");
    expectVector(plane->projectToPlane({7.f, 3.f, 0.5f}), {0.f, 3.f, 2.f}, "projection");

    // A plane without data finds nothing.
    BdaeParametricController empty;
    empty.name = "empty";
    empty.type = kParametricPlane;
    // The controller is still created from a record without type data; computing weights then
    // yields no pairs.
    empty.hasData = false;
    CParametricController* none = create(empty);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(weights(*none, {0.25f, 0.25f, 0.f}).empty());
}

TEST_F(ParametricTest, TetrahedraWeighInsideAndFindNothingOutside) {
    CParametricController* space = create(tetrahedronController());
    ASSERT_NE(space, nullptr);
    struct Case {
        vector3df point;
        std::vector<ParamPair> pairs;
        const char* what;
    };
    // No border search follows here, so a miss gives no pairs. At (0.9, 0.9, 0.9) clip 50 would
    // weigh 1 - 2.7 = -1.7. The point (1, 0, 0) is a corner of the tetrahedron but still misses,
    // because the grid excludes its upper end.
    const Case cases[] = {
        {{0.1f, 0.2f, 0.3f}, {{50, 0.4f}, {51, 0.1f}, {52, 0.2f}, {53, 0.3f}}, "inside"},
        {{0, 0, 0}, {{50, 1.f}}, "on a corner"},
        {{0.5f, 0.5f, 0}, {{51, 0.5f}, {52, 0.5f}}, "on an edge"},
        {{0.9f, 0.9f, 0.9f}, {}, "in the cell but outside the hull"},
        {{1.f, 0.f, 0.f}, {}, "on the far edge of the grid"},
        {{-0.1f, 0.f, 0.f}, {}, "before the origin"},
        {{NAN, 0.f, 0.f}, {}, "not a number"},
    };
    for (const Case& c : cases) {
        vector3df clamped;
        expectPairs(weights(*space, c.point, &clamped), c.pairs, c.what);
        if (std::isnan(c.point.x)) {
            EXPECT_TRUE(std::isnan(clamped.x)) << "the clamped input is the input";
        } else {
            expectVector(clamped, c.point, c.what);
        }
    }

    // A flat tetrahedron cannot be written.
    kqtools::BdaeBlendTetrahedron flat;
    // All four corners lie in the plane z = 0 and enclose no volume.
    EXPECT_FALSE(
        kqtools::bdaeBlendTetrahedron(0, 0, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}}, flat));
}

TEST_F(ParametricTest, CylinderMapsAndWrapsTheAngleOnce) {
    // Radius 0 to 2, angle 0 to 2 pi, height -1 to 1 around z from x.
    BdaeParametricController c = tetrahedronController(kParametricCylinder);
    c.frame = {1.f, 0.f, 0.f, 0.f, 0.f, 1.f};
    c.origin = {0.f, 0.f, -1.f};
    c.extent = {2.f, 2.f * kPi, 2.f};
    // One cell as large as the whole space, so each point inside reaches the single tetrahedron.
    c.cellSize = {2.f, 2.f * kPi, 2.f};
    auto* cylinder = static_cast<CParametricControllerCylinder*>(create(c));
    ASSERT_NE(cylinder, nullptr);

    // The mapping itself does not limit its result: height 3 lies above the space and still comes
    // through.
    expectVector(cylinder->toMemberSpace({0, 2, 3}), {2, kPi / 2, 3}, "to (radius, angle, height)");
    expectVector(cylinder->fromMemberSpace({2, kPi / 2, 3}), {0, 2, 3}, "back");

    // Angle -pi/2 comes out negative; one wrap puts it at 3 pi / 2 (0.75 of
    // the space), radius 0.2 and height -0.8 at 0.1 each.
    const vector3df parameter(0.f, -0.2f, -0.8f);
    vector3df clamped;
    // Normalised, the point is 0.2 / 2 = 0.1, 0.75 and (-0.8 + 1) / 2 = 0.1, which leaves 1 - 0.95
    // = 0.05 for clip 50. Without the wrap the angle would be -0.25 and nothing would be found.
    expectPairs(weights(*cylinder, parameter, &clamped),
                {{50, 0.05f}, {51, 0.1f}, {52, 0.75f}, {53, 0.1f}}, "found after the wrap");
    // A tolerance of zero demands the very same numbers, which a trip through cylinder coordinates
    // and back could round.
    expectVector(clamped, parameter, "the clamped parameter is the input", 0.f);
    EXPECT_TRUE(weights(*cylinder, {0.f, 0.f, 5.f}).empty()) << "above the space";
}

TEST_F(ParametricTest, ApplyToBlenderWritesPairsAndZeroesTheRest) {
    CParametricController* axis = create(axisController());
    ASSERT_NE(axis, nullptr);
    ParamFakeBlender blender;
    blender.resizeInputs(3);
    ParamFakeAnimation old;
    // Old state fills the blender first. The third input's weight of 0.7 has to be cleared, or the
    // old animation would keep blending in.
    blender.inputs = {&old, &old, &old};
    blender.weights = {0.3f, 0.f, 0.7f};
    blender.active = 2;

    vector3df clamped;
    ASSERT_TRUE(axis->applyToBlender(blender, {0.25f, 0, 0}, &clamped));
    EXPECT_EQ(blender.inputs[0], source_->animations[10].get());
    EXPECT_EQ(blender.inputs[1], source_->animations[11].get());
    EXPECT_EQ(blender.inputs[2], &old) << "inputs beyond the pairs keep their animation";
    EXPECT_FLOAT_EQ(blender.weights[0], 0.75f);
    EXPECT_FLOAT_EQ(blender.weights[1], 0.25f);
    EXPECT_EQ(blender.weights[2], 0.f);
    EXPECT_EQ(blender.active, 2);

    // Only one pair this time, so input 1 has to drop from 0.25 to 0 and the active count from 2
    // to 1. The null pointer shows that the clamped output is optional.
    ASSERT_TRUE(axis->applyToBlender(blender, {7, 0, 0}, nullptr));
    EXPECT_EQ(blender.inputs[0], source_->animations[12].get());
    EXPECT_EQ(blender.weights, (std::vector<float>{1.f, 0.f, 0.f}));
    EXPECT_EQ(blender.active, 1);

    // A blender with fewer inputs than the controller blends grows.
    CParametricController* space = create(tetrahedronController());
    ASSERT_NE(space, nullptr);
    ParamFakeBlender small;
    small.resizeInputs(1);
    ASSERT_TRUE(space->applyToBlender(small, {0.1f, 0.2f, 0.3f}, nullptr));
    EXPECT_EQ(small.getInputCount(), 4);
    EXPECT_EQ(small.active, 4);

    // No pairs: false, and no weight changes.
    const std::vector<float> before = small.weights;
    // The point lies outside the grid. The comparison with the copy shows that the failed call
    // left the earlier blend in place.
    EXPECT_FALSE(space->applyToBlender(small, {5, 5, 5}, nullptr));
    EXPECT_EQ(small.weights, before);
    EXPECT_EQ(small.active, 4);
}

// Writes `value` over the 4 bytes at `at` of the loaded image.
void paramPoke(uint8_t* at, int32_t value) {
    // Copying bytes avoids an `int32_t` access through a pointer that may not be aligned for it.
    std::memcpy(at, &value, sizeof value);
}

TEST_F(ParametricTest, DamagedCountsAndOffsetsFindNothing) {
    const std::vector<uint8_t*> records =
        load({axisController(), angleController(), directionController(), tetrahedronController()});
    ASSERT_EQ(records.size(), 4u);
    // Makes a fresh controller from the image as it stands after the latest damage. `create` would
    // not do, because it loads a new, intact file.
    auto make = [&](size_t i) {
        Ref<CParametricController> c = createParametricController(db_, records[i], source_.get());
        EXPECT_TRUE(c);
        return c;
    };
    auto data = [&](size_t i) { return db_.resolve(records[i] + kParametricData); };
    const SBinaryImage* image = db_.getImage();
    // Offsets count from the field that holds them, so this value leads 64 bytes past the end of
    // the image. In an image of 1000 bytes a field at 200 gets 864, and 200 + 864 = 1064.
    const auto beyond = [&](const uint8_t* field) {
        return int32_t(image->imageSize() - size_t(field - image->image) + 64);
    };

    // Key count past the end of the file.
    uint8_t* axisData = data(0);
    paramPoke(axisData + k1DKeyCount, 0x7FFFFFFF);
    EXPECT_TRUE(weights(*make(0), {0.5f, 0, 0}).empty());
    // The right count goes back before the offset is damaged, so the next check depends on the
    // offset alone.
    paramPoke(axisData + k1DKeyCount, 3);
    paramPoke(axisData + k1DKeys, beyond(axisData + k1DKeys));
    EXPECT_TRUE(weights(*make(0), {0.5f, 0, 0}).empty()) << "keys beyond the file";

    // Cell count beyond the cell table: the key fallback answers.
    uint8_t* angleData = data(1);
    paramPoke(angleData + k1DCellCount, 0x40000000);
    // The direction lies at about 0.016 of a turn, which is 0.084 from key 0.1 and 0.116 across
    // the end from key 0.9. An intact segment would have blended both clips, so a single pair
    // shows that the fallback ran.
    expectPairs(weights(*make(1), {1, 0.1f, 0}), {{21, 1.f}}, "cell outside the file");
    paramPoke(angleData + k1DCellCount, 2);
    paramPoke(angleData + k1DSegments, beyond(angleData + k1DSegments));
    // About 0.954 of a turn, nearest to key 0.9.
    expectPairs(weights(*make(1), {1, -0.3f, 0}), {{20, 1.f}}, "segments outside the file");

    // Border edge and face tables that leave the file, a bad triangle index.
    uint8_t* directionData = data(2);
    paramPoke(directionData + kTriGridCount, 0x7FFFFFFF);
    paramPoke(directionData + kTriBorderCount, 0x7FFFFFFF);
    EXPECT_TRUE(weights(*make(2), paramUnit(1, 1, -1)).empty());
    paramPoke(directionData + kTriBorderCount, 3);
    // Three edges of 12 bytes each: the triangle index, then the two corner numbers.
    uint8_t* edges = db_.resolve(directionData + kTriBorderEdges, 36);
    ASSERT_NE(edges, nullptr);
    // The first edge now names a triangle that does not exist and the second a corner 7. Only the
    // edge from z to x is left, and the point lies beyond its x end, so clip 40 gets everything.
    paramPoke(edges, 100000);
    paramPoke(edges + 12 + 4, 7);
    expectPairs(weights(*make(2), paramUnit(1, 1, -1)), {{40, 1.f}},
                "damaged edges skipped, the third edge's nearest corner");
    // Resolves the table at the full size of eight faces, then steps to the last one.
    uint8_t* face7 = db_.resolve(directionData + kTriFaces, 8 * kFaceSize) + 7 * kFaceSize;
    paramPoke(face7 + kFaceTriangleCount, 0x7FFFFFFF);
    EXPECT_EQ(static_cast<CParametricControllerDirection*>(make(2).get())
                  ->findTriangle(7, paramUnit(1, 1, 1), nullptr),
              -1);
    paramPoke(directionData + kTriFaces, beyond(directionData + kTriFaces));
    EXPECT_EQ(static_cast<CParametricControllerDirection*>(make(2).get())
                  ->findTriangle(7, paramUnit(1, 1, 1), nullptr),
              -1);

    // A grid far larger than its cell table (cell numbers beyond the file
    // and beyond 64 bits); a vertex set beyond its table.
    uint8_t* tetData = data(3);
    paramPoke(tetData + kTetGridSize, 0x7FFFFFFF);
    paramPoke(tetData + kTetGridSize + 4, 0x7FFFFFFF);
    paramPoke(tetData + kTetGridSize + 8, 0x7FFFFFFF);
    // With the enlarged grid this point counts as inside, so its cell number has to be checked
    // against the cell table before it is used.
    EXPECT_TRUE(weights(*make(3), {1e6f, 0.5f, 0.5f}).empty());
    // Two sides multiply to almost 2^62, and 100 times that no longer fits in 64 bits. A wrapped
    // product could look like a valid cell number.
    EXPECT_TRUE(weights(*make(3), {0.5f, 100.f, 100.f}).empty());
    paramPoke(tetData + kTetGridSize, 1);
    paramPoke(tetData + kTetGridSize + 4, 1);
    paramPoke(tetData + kTetGridSize + 8, 1);
    // Proves that the data works again, so the empty result further down comes from the damaged
    // index alone.
    expectPairs(weights(*make(3), {0.1f, 0.1f, 0.1f}),
                {{50, 0.7f}, {51, 0.1f}, {52, 0.1f}, {53, 0.1f}}, "grid restored");
    uint8_t* tetrahedron = db_.resolve(tetData + kTetTetrahedra, kTetrahedronSize);
    paramPoke(tetrahedron + 4, 1000);
    EXPECT_TRUE(weights(*make(3), {0.1f, 0.1f, 0.1f}).empty());

    // Type data beyond the file: the controller has no data.
    paramPoke(records[0] + kParametricData, beyond(records[0] + kParametricData));
    // The record itself is intact, so a controller is still made; it has to answer with no pairs
    // instead of reading through the null data pointer.
    Ref<CParametricController> noData = make(0);
    EXPECT_EQ(noData->getTypeData(), nullptr);
    EXPECT_TRUE(weights(*noData, {0.5f, 0, 0}).empty());
}

}  // namespace
}  // namespace vertix::collada::test
