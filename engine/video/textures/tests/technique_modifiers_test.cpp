// Technique variant names: building them from modifier sets, splitting them,
// and checking explicitly defined variants against the base technique and the
// modifiers' order.
#include "vertix/video/technique_modifiers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../core/tests/capturing_logger.h"
#include "vertix/video/material_renderer_creation.h"

namespace vertix::video {
namespace {

// Modifiers "a" (bit 0) and "b" (bit 1), defined explicitly.
class CExplicitAB : public ITechniqueModifierFactory {
public:
    // Two modifiers leave bits 0 and 1 as the only valid ones, so the variant numbers used below
    // run from 0 to 3.
    uint32_t getModifierCount() const override { return 2; }
    // The index is also the bit number, and nullptr is returned for an index past the last
    // modifier.
    const char* getModifierName(uint32_t index) const override {
        return index == 0 ? "a" : index == 1 ? "b" : nullptr;
    }
    bool isUsingExplicitDefinitions() const override { return true; }
};

// Bits are appended from the lowest up: 3 is binary 11, so "a" comes before "b" and gives
// "Lit|a|b", while 0 leaves the base name bare.
TEST(TechniqueModifierNames, VariantNamesFollowTheModifierBits) {
    CExplicitAB factory;
    EXPECT_EQ(makeTechniqueVariantName("Lit", 0, factory), "Lit");
    EXPECT_EQ(makeTechniqueVariantName("Lit", 1, factory), "Lit|a");
    EXPECT_EQ(makeTechniqueVariantName("Lit", 2, factory), "Lit|b");
    EXPECT_EQ(makeTechniqueVariantName("Lit", 3, factory), "Lit|a|b");
    // Splitting keeps empty pieces, so n separators give n + 1 strings. The parser relies on this
    // to see the empty modifier in "Lit||a".
    EXPECT_EQ(splitTechniqueName("Lit||a"), (std::vector<std::string>{"Lit", "", "a"}));
    EXPECT_EQ(splitTechniqueName("|"), (std::vector<std::string>{"", ""}));
}

TEST(TechniqueModifierNames, ExplicitVariantsAreCheckedAgainstBaseAndOrder) {
    struct Case {
        const char* name;
        const char* lastBase;
        bool accepted;
        uint8_t bits;
        const char* message;
    };
    // A repeated modifier is accepted and sets its bit once, so "Lit|a|a" gives 1. Stepping back
    // to a lower bit is refused, as "Lit|b|a" shows.
    const Case cases[] = {
        {"Lit|a", "Lit", true, 1, nullptr},
        {"Lit|b", "Lit", true, 2, nullptr},
        {"Lit|a|b", "Lit", true, 3, nullptr},
        {"Lit|a|a", "Lit", true, 1, nullptr},
        {"Lit|b|a", "Lit", false, 0,
         "creating renderer \"R\": unknown technique modifier \"a\" inside modified technique "
         "name \"Lit|b|a\", or wrong relative order"},
        {"Lit||a", "Lit", false, 0,
         "creating renderer \"R\": unknown technique modifier \"\" inside modified technique name "
         "\"Lit||a\", or wrong relative order"},
        {"Unlit|a", "Lit", false, 0,
         "creating renderer \"R\": bad technique definition order using explicitly defined "
         "technique modifiers; base technique mismatch for \"Unlit|a\" (previous base is \"Lit\""},
        {"Lit|a", nullptr, false, 0,
         "creating renderer \"R\": bad technique definition order using explicitly defined "
         "technique modifiers; there are no base technique for \"Lit|a\""},
    };
    CExplicitAB factory;
    for (const Case& c : cases) {
        ::vertix::test::ScopedCapture log;
        // 0xFF matches no expected value, so an accepted name whose bits were left unwritten fails
        // the comparison below.
        uint8_t bits = 0xFF;
        EXPECT_EQ(parseExplicitTechniqueName("R", c.name, c.lastBase, factory, bits), c.accepted)
            << c.name;
        // The bits are compared for accepted names only. A refused name is judged by its log line,
        // and an accepted one must log nothing.
        if (c.accepted) {
            EXPECT_EQ(bits, c.bits) << c.name;
            EXPECT_EQ(log->all(), "") << c.name;
        } else {
            EXPECT_TRUE(log->sawLine(c.message)) << c.name << "\n" << log->all();
        }
    }
}

}  // namespace
}  // namespace vertix::video
