#include "vertix/core/transform_box.h"

#include <gtest/gtest.h>

#include <vector>

using vertix::core::TransformBox;

TEST(TransformBox, IdentityQuarterTurnAndScale) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float box[6] = {-1, 2, 3, 4, 5, 6};
    TransformBox(identity, box);
    EXPECT_EQ((std::vector<float>(box, box + 6)), (std::vector<float>{-1, 2, 3, 4, 5, 6}));
    // 90 degrees about z: x' = -y, y' = x; then moved by (10, 0, 0).
    const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    TransformBox(turn, box);
    EXPECT_EQ((std::vector<float>(box, box + 6)), (std::vector<float>{5, -1, 3, 8, 4, 6}));
    // A mirroring scale swaps the ends of its axis.
    const float mirror[16] = {-2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    TransformBox(mirror, box);
    EXPECT_EQ((std::vector<float>(box, box + 6)), (std::vector<float>{-16, -1, 3, -10, 4, 6}));
}
