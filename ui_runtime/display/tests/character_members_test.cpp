// The display properties scripts read and write by standard member id:
// scales from the matrix rows, percentages against plain factors, widths
// truncated, non-finite writes stored as 0, names, masks; bounds through
// 3D placement, overlap tests and stage points taken into a clip's space.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ui/display/character.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/script_objects/player_context.h"
#include "ui/script_objects/standard_members.h"

namespace swf {
namespace {

class CharacterMembersTest : public ::testing::Test {
protected:
    void SetUp() override { context = new PlayerContext(nullptr); }
    void TearDown() override {
        keep.clear();
        root.reset();
        context->releaseScriptObjects();
        context.reset();
    }
    // A character of the given local extent under `parent`.
    Character* make(Character* parent, const Rect& extent) {
        RefPtr<Character> c(new Character(context.get(), parent, 1, 3));
        c->localBounds = extent;
        keep.push_back(c);
        return c.get();
    }
    double get(Character* c, int32_t id) {
        ASValue v;
        EXPECT_TRUE(c->getStandardMember(id, v)) << "id " << id;
        return v.toNumber();
    }
    std::string text(Character* c, int32_t id) {
        ASValue v;
        EXPECT_TRUE(c->getStandardMember(id, v)) << "id " << id;
        return v.toString().c_str();
    }
    void set(Character* c, int32_t id, double value) {
        EXPECT_TRUE(c->setStandardMember(id, ASValue::number(value))) << "id " << id;
    }

    RefPtr<PlayerContext> context;
    RefPtr<Root> root;
    std::vector<RefPtr<Character>> keep;
};

TEST_F(CharacterMembersTest, ScalesAndRotationComeFromTheMatrixRows) {
    Character* c = make(nullptr, Rect{0, 10, 0, 10});
    Matrix m;
    m.setScaleRotation(2, 1, 3.14159265358979 / 2);
    c->setMatrix(m);
    // The length of the first row, not of the first column.
    EXPECT_NEAR(get(c, kMemberXScale), 100, 1e-4);
    EXPECT_NEAR(get(c, kMemberYScale), 200, 1e-4);
    EXPECT_NEAR(get(c, kMemberRotation), 90, 1e-4);

    Matrix mirror;
    mirror.m00 = -2;
    mirror.m11 = 3;
    c->setMatrix(mirror);
    EXPECT_NEAR(get(c, kMemberXScale), -200, 1e-4);
    EXPECT_NEAR(get(c, kMemberYScale), 300, 1e-4);

    // Writes rebuild the matrix from scale and rotation, keeping the
    // translation.
    c->setMatrix(Matrix());
    set(c, kMemberX, 7);
    set(c, kMemberXScale, 50);
    set(c, kMemberRotation, 90);
    EXPECT_NEAR(c->matrix().m10, 0.5, 1e-6);
    EXPECT_NEAR(c->matrix().m01, -1, 1e-6);
    EXPECT_FLOAT_EQ(c->matrix().m02, 7);
}

TEST_F(CharacterMembersTest, ScaleUnitFollowsTheScriptLanguage) {
    Character* c = make(nullptr, Rect{0, 10, 0, 10});
    EXPECT_DOUBLE_EQ(get(c, kMemberAlpha), 100);
    EXPECT_DOUBLE_EQ(get(c, kMemberXScale), 100);
    set(c, kMemberAlpha, 50);
    EXPECT_FLOAT_EQ(c->colorTransform().aMul, 0.5f);
    context->isAs3 = 1;
    EXPECT_DOUBLE_EQ(get(c, kMemberAlpha), 0.5);
    EXPECT_DOUBLE_EQ(get(c, kMemberXScale), 1);
    set(c, kMemberYScale, 3);
    EXPECT_FLOAT_EQ(c->matrix().m11, 3);
}

TEST_F(CharacterMembersTest, NonFiniteAndNonPositiveWrites) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int32_t id;
        double value;
    };
    // Each write lands on a clip moved to (3, 4), 10 x 10, half transparent.
    const Case cases[] = {{kMemberX, nan},
                          {kMemberY, inf},
                          {kMemberAlpha, nan},
                          {kMemberXScale, inf},
                          {kMemberRotation, nan}};
    for (const Case& k : cases) {
        Character* c = make(nullptr, Rect{0, 10, 0, 10});
        Matrix m;
        m.m02 = 3;
        m.m12 = 4;
        c->setMatrix(m);
        set(c, k.id, k.value);
        const Matrix& r = c->matrix();
        for (float v : {r.m00, r.m01, r.m10, r.m11, r.m02, r.m12, c->colorTransform().aMul}) {
            EXPECT_TRUE(std::isfinite(v)) << "id " << k.id;
        }
        if (k.id == kMemberX) {
            EXPECT_FLOAT_EQ(r.m02, 0) << "NaN stored as 0";
        }
        if (k.id == kMemberAlpha) {
            EXPECT_FLOAT_EQ(c->colorTransform().aMul, 0);
        }
    }

    Character* c = make(nullptr, Rect{0, 10.7f, 0, 4});
    EXPECT_DOUBLE_EQ(get(c, kMemberWidth), 10) << "truncated toward zero";
    for (double bad : {-5.0, 0.0, nan}) {
        set(c, kMemberWidth, bad);
        EXPECT_FLOAT_EQ(c->matrix().m00, 1);
    }
    set(c, kMemberHeight, 8);
    EXPECT_FLOAT_EQ(c->matrix().m11, 2);
    // A character 0 wide takes a zero scale on that axis.
    Character* flat = make(nullptr, Rect{0, 0, 0, 4});
    set(flat, kMemberWidth, 20);
    EXPECT_FLOAT_EQ(flat->matrix().m00, 0);
}

TEST_F(CharacterMembersTest, FixedAnswersNamesAndRelatives) {
    RefPtr<sprite> top(new sprite(context.get(), nullptr, -1, nullptr));
    Character* c = make(top.get(), Rect{});
    EXPECT_EQ(text(c, kMemberDropTarget), "/_root");
    EXPECT_EQ(text(c, kMemberUrl), "uiswf");
    EXPECT_EQ(text(c, kMemberHighQuality), "true");
    EXPECT_EQ(text(c, kMemberFocusRect), "false");
    EXPECT_DOUBLE_EQ(get(c, kMemberSoundBufTime), 0);

    EXPECT_TRUE(c->setStandardMember(kMemberName, ASValue::string("clip")));
    EXPECT_STREQ(c->name().c_str(), "clip");
    set(c, kMemberName, 12);
    EXPECT_STREQ(c->name().c_str(), "") << "a value that is no string names nothing";

    ASValue v;
    ASSERT_TRUE(c->getStandardMember(kMemberDotDot, v));
    EXPECT_EQ(v.getObject(), top.get());
    ASSERT_TRUE(top->getStandardMember(kMemberParent, v));
    EXPECT_TRUE(v.isNull()) << "a root's parent is a null object";
    ASSERT_TRUE(c->getStandardMember(kMemberDot, v));
    EXPECT_EQ(v.getObject(), c);
    EXPECT_FALSE(c->getStandardMember(kMemberText, v)) << "not a display property";
}

TEST_F(CharacterMembersTest, MaskFlagFollowsTheMaskMember) {
    Character* c = make(nullptr, Rect{});
    Character* first = make(nullptr, Rect{});
    Character* second = make(nullptr, Rect{});
    EXPECT_TRUE(c->setStandardMember(kMemberMask, ASValue::object(first)));
    EXPECT_EQ(first->isMask, 1);
    EXPECT_TRUE(c->setStandardMember(kMemberMask, ASValue::object(second)));
    EXPECT_EQ(first->isMask, 0) << "the replaced mask is drawn again";
    EXPECT_EQ(second->isMask, 1);
    ASValue v;
    ASSERT_TRUE(c->getStandardMember(kMemberMask, v));
    EXPECT_EQ(v.getObject(), second);
    EXPECT_TRUE(c->setStandardMember(kMemberMask, ASValue::number(3)));
    EXPECT_EQ(second->isMask, 0);
    EXPECT_EQ(c->mask(), nullptr);
}

TEST_F(CharacterMembersTest, TouchingBoxesOverlap) {
    RefPtr<sprite> top(new sprite(context.get(), nullptr, -1, nullptr));
    Character* a = make(top.get(), Rect{0, 10, 0, 10});
    Character* b = make(top.get(), Rect{10, 20, 5, 15});
    Character* apart = make(top.get(), Rect{10.5f, 20, 0, 10});
    EXPECT_TRUE(Character::hitTestObject(a, b));
    EXPECT_FALSE(Character::hitTestObject(a, apart));
    // The parent's transform carries both boxes.
    Matrix shift;
    shift.m02 = 100;
    top->setMatrix(shift);
    EXPECT_TRUE(Character::hitTestObject(b, a));
}

TEST_F(CharacterMembersTest, PlacedIn3DBoundsAndUnprojection) {
    RefPtr<sprite> top(new sprite(context.get(), nullptr, -1, nullptr));
    root = new Root(context.get(), top.get(), 30);
    root->setStageSize(Rect{0, 480, 0, 320});
    Character* c = make(top.get(), Rect{0, 100, 0, 50});
    c->ensureTransformRecord()->has3D = 1;
    // Its box projected at z = 0 keeps its size.
    EXPECT_NEAR(c->getWidth(), 100, 1e-3);
    // Pushed back by the focal length it shows at half size towards the
    // centre: the stage point (120, 80) is where its origin shows, and
    // un-projects to it.
    c->transformRecord()->z = root->focalLength();
    const Point shown = root->projectPoint(0, 0, c->transformRecord()->z);
    EXPECT_NEAR(shown.x, 120, 1e-3);
    Point p{120, 80};
    c->globalToLocal(p);
    EXPECT_NEAR(p.x, 0, 1e-2);
    EXPECT_NEAR(p.y, 0, 1e-2);
    // A fully transparent clip placed in 3D has an empty box: 0 wide.
    ColorTransform clear;
    clear.aMul = 0;
    c->setColorTransform(clear);
    EXPECT_FLOAT_EQ(c->getWidth(), 0);

    // In 2D, a stage point goes through the inverse world matrix; a matrix
    // that cannot be inverted only takes the translation back.
    Character* flat = make(top.get(), Rect{});
    Matrix m;
    m.m00 = 2;
    m.m11 = 2;
    m.m02 = 10;
    flat->setMatrix(m);
    Point q{30, 10};
    flat->globalToLocal(q);
    EXPECT_FLOAT_EQ(q.x, 10);
    EXPECT_FLOAT_EQ(q.y, 5);
    m.m00 = 0;
    flat->setMatrix(m);
    q = Point{30, 10};
    flat->globalToLocal(q);
    EXPECT_FLOAT_EQ(q.x, 20);
    EXPECT_FLOAT_EQ(q.y, 10);
}

TEST_F(CharacterMembersTest, MouseMembersReadTheRootPointerInLocalSpace) {
    RefPtr<sprite> top(new sprite(context.get(), nullptr, -1, nullptr));
    root = new Root(context.get(), top.get(), 30);
    root->setStageSize(Rect{0, 480, 0, 320});
    Character* c = make(top.get(), Rect{});
    Matrix m;
    m.m02 = 40;
    m.m12 = 20;
    c->setMatrix(m);
    root->pointerX = 50.8f;
    root->pointerY = 25;
    EXPECT_DOUBLE_EQ(get(c, kMemberXMouse), 10);
    EXPECT_DOUBLE_EQ(get(c, kMemberYMouse), 5);
}

}  // namespace
}  // namespace swf
