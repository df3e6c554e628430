/*
 * Checks the axes computed from pitch, yaw and roll, the removal of a dying transform from its
 * owner's list, and the cutting of formatted text. The angle cases are quarter turns, so each
 * expected axis is a signed unit axis that can be worked out by hand.
 */
#include "transform.h"

#include <gtest/gtest.h>

#include <string>

using vertix::core::vector3df;

namespace {

// The tolerance absorbs the rounding left by the sines and cosines of the half angles.
void ExpectNear(const vector3df& actual, const vector3df& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

TEST(Transform, EulerAnglesTurnTheReferenceFrame) {
    struct Case {
        vector3df rotation;  // pitch, yaw, roll
        vector3df right, forward, up;
    } const cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 90, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {{90, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{0, 0, 90}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        // Yaw first, then pitch about the yawed right axis.
        {{90, 90, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    CTransform transform;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rotation.x << ", " << c.rotation.y << ", " << c.rotation.z);
        // The outputs start at 9, so an axis that was never written fails. The non-zero position
        // shows that only the rotation counts.
        vector3df right(9, 9, 9), forward(9, 9, 9), up(9, 9, 9);
        transform.ComputeAxes({{100, 200, 300}, c.rotation}, right, forward, up);
        ExpectNear(right, c.right);
        ExpectNear(forward, c.forward);
        ExpectNear(up, c.up);
    }
}

TEST(Transform, DestructionLeavesOnlyItsOwnEntry) {
    // The transforms live on the heap so that the test chooses when each destructor runs, while
    // the list is still alive.
    auto* first = new CTransform;
    auto* second = new CTransform;
    CTransform::OwnerList list = {first, second, first};
    first->SetOwner(&list);
    second->SetOwner(&list);
    delete second;
    EXPECT_EQ(list, (CTransform::OwnerList{first, first}));
    delete first;  // the first equal entry goes, the later one moves up
    // Only the size is compared, because the entry left over points to a transform that is already
    // deleted.
    EXPECT_EQ(list.size(), 1u);
}

TEST(Transform, FormatToBuffer256CutsAndAnswersTheFullLength) {
    // The buffer is longer than the 256-byte limit, which makes a write past that limit visible at
    // index 256.
    char buffer[300];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    const std::string longText(400, 'a');
    EXPECT_EQ(FormatToBuffer256(buffer, "%s!", longText.c_str()), 401);
    EXPECT_EQ(std::string(buffer), std::string(255, 'a'));
    EXPECT_EQ(buffer[256], 'x');  // nothing written past the limit
    EXPECT_EQ(FormatToBuffer256(buffer, "%d-%s", 7, "go"), 4);
    EXPECT_STREQ(buffer, "7-go");
}

}  // namespace
