#include "effect_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EffectText, SplitKeepsEmptyPieces) {
    EXPECT_EQ(SplitEffectTokens("").size(), 1u);
    EXPECT_EQ(SplitEffectTokens("-").size(), 2u);
    const auto tokens = SplitEffectTokens("a--b-");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1], "");
    EXPECT_EQ(tokens[3], "");
}

TEST(EffectText, TokenIntegersReadLikeContentWritersExpect) {
    struct Row {
        const char* token;
        int32_t value;
    } rows[] = {
        {"500", 500},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {" 7", 7},
        {"+3", 3},
        {"-4", -4},
        {"99999999999999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ReadTokenInt(row.token), row.value) << row.token;
    }
}

struct EffectRow {
    const char* text;
    EEffectFamily family;
    bool loop, follow, remove;
    const char* node;
    const char* effect;
};

TEST(EffectText, GrammarTable) {
    using F = EEffectFamily;
    const EffectRow rows[] = {
        // Too short: a text needs at least a kind and a name.
        {"", F::kNone, false, false, false, "", ""},
        {"fire", F::kNone, false, false, false, "", ""},
        // Kinds.
        {"spark-fire", F::kVisual, false, false, false, "", "fire"},
        {"bdae-crate_break", F::kModel, false, false, false, "", "crate_break"},
        {"mesh-fire", F::kNone, false, false, false, "", ""},
        {"l-Spark-fire", F::kNone, false, false, false, "", ""},
        // Options.
        {"l-spark-fire", F::kVisual, true, false, false, "", "fire"},
        {"f-hand-spark-fire", F::kVisual, false, true, false, "hand", "fire"},
        {"nf-hand-spark-fire", F::kVisual, false, false, false, "hand", "fire"},
        {"d-spark-fire", F::kVisual, false, false, true, "", "fire"},
        {"d-hand-bdae-fire", F::kModel, false, false, true, "hand", "fire"},
        {"l-f-hand-spark-fire", F::kVisual, true, true, false, "hand", "fire"},
        {"f-hand-l-spark-fire", F::kVisual, true, true, false, "hand", "fire"},
        // A node name is never taken from the kind's position.
        {"f-spark-fire", F::kVisual, false, true, false, "", "fire"},
        // The token after "f" is the node even when it reads as an option.
        {"f-l-spark-fire", F::kVisual, false, true, false, "l", "fire"},
        // Unknown options are skipped; empty pieces are tokens.
        {"x-l-spark-fire", F::kVisual, true, false, false, "", "fire"},
        {"l--spark-", F::kVisual, true, false, false, "", ""},
        // The last "f" wins the node.
        {"f-a-f-b-spark-fire", F::kVisual, false, true, false, "b", "fire"},
        // The one text that is ignored whole, and a near relative that is not.
        {"f-Point001-spark-car_explosive_smoke", F::kNone, false, false, false, "", ""},
        {"f-Point002-spark-car_explosive_smoke", F::kVisual, false, true, false, "Point002",
         "car_explosive_smoke"},
    };
    for (const EffectRow& row : rows) {
        const SEffectText e = ParseEffectText(row.text);
        SCOPED_TRACE(row.text);
        EXPECT_EQ(e.family, row.family);
        if (row.family == F::kNone) {
            continue;
        }
        EXPECT_EQ(e.loop, row.loop);
        EXPECT_EQ(e.follow, row.follow);
        EXPECT_EQ(e.remove, row.remove);
        EXPECT_EQ(e.nodeName, row.node);
        EXPECT_EQ(e.effectName, row.effect);
    }
}

TEST(EffectText, CameraTable) {
    using K = SCameraEffectText::EKind;
    struct Row {
        const char* text;
        K kind;
        int32_t values[4];
    } rows[] = {
        {"shake-500-800-10", K::kShake, {500, 800, 10, 0}},
        {"blur-60-50-50-300", K::kBlur, {60, 50, 50, 300}},
        // Exactly four and five tokens.
        {"shake-500-800", K::kNone, {}},
        {"shake-500-800-10-1", K::kNone, {}},
        {"blur-60-50-50", K::kNone, {}},
        {"blur-60-50-50-300-1", K::kNone, {}},
        // The -1 defaults cannot be written: the dash splits them off.
        {"shake--1-800-10", K::kNone, {}},
        {"shake---", K::kShake, {0, 0, 0, 0}},
        {"Shake-1-2-3", K::kNone, {}},
        {"", K::kNone, {}},
    };
    for (const Row& row : rows) {
        const SCameraEffectText c = ParseCameraEffectText(row.text);
        SCOPED_TRACE(row.text);
        EXPECT_EQ(c.kind, row.kind);
        if (row.kind != K::kNone) {
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(c.values[i], row.values[i]) << i;
            }
        }
    }
}

TEST(EffectText, QteStartNeedsTenCharacters) {
    EXPECT_EQ(ParseQteStartNumber("qtestart_14"), 14);
    EXPECT_EQ(ParseQteStartNumber("qtestart_3"), 3);
    EXPECT_EQ(ParseQteStartNumber("qtestart_x"), 0);
    // Shorter names carry no number: nothing, instead of a read past the end.
    EXPECT_EQ(ParseQteStartNumber("qtestart_"), std::nullopt);
    EXPECT_EQ(ParseQteStartNumber("qtestart"), std::nullopt);
    EXPECT_EQ(ParseQteStartNumber(std::string_view("qtestart_14", 9)), std::nullopt);
    EXPECT_EQ(ParseQteStartNumber("qtestop_14"), std::nullopt);
}

}  // namespace
