// Technique-map files: reading, reference resolution, the per-renderer tables
// and the draw-time lookup.
#include "vertix/video/technique_maps.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../../../core/tests/capturing_logger.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/material_renderer_manager.h"

namespace vertix::video {
namespace {

// Drives technique maps from XML text to the technique byte a draw would use. A test loads text
// into CTechniqueMaps, has buildTable resolve the rules against one renderer's base techniques,
// then asks the table's remap for a map, a group and a technique. Later tests take the same path
// through CMaterialRendererManager, which hands tables to registered renderers and swaps them on
// reload. The fixture sets up the interned-string pool that loading depends on, and its log
// capture lets tests compare messages word for word.
class TechniqueMapsTest : public ::testing::Test {
protected:
    // Runs before each test body, because a load without the pool is refused.
    void SetUp() override { core::SConstString::TPool::initHeap(); }

    // Returns null when the load fails. The read file is released on return, so it serves only for
    // the duration of the parse.
    static Ref<CTechniqueMaps> load(const std::string& text) {
        Ref<io::IReadFile> file(new io::CMemoryReadFile(
            text.data(), static_cast<int64_t>(text.size()), "maps.xml", false));
        return CTechniqueMaps::load(file.get());
    }

    // A renderer with the given base techniques.
    struct Renderer {
        std::string name;
        std::vector<std::string> bases;
        // The target borrows from this Renderer: the name pointer and both lambdas refer back to
        // it, so the Renderer must outlive the target's use. Calls such as
        // buildTable(Renderer{...}.target()) work because the temporary lives until the end of the
        // full expression.
        STechniqueMapTarget target() const {
            STechniqueMapTarget t;
            t.name = name.c_str();
            t.baseCount = static_cast<uint32_t>(bases.size());
            t.baseName = [this](uint32_t b) { return bases[b].c_str(); };
            t.baseIndex = [this](const char* n) -> uint8_t {
                for (size_t i = 0; i < bases.size(); ++i) {
                    if (bases[i] == n) {
                        return static_cast<uint8_t>(i);
                    }
                }
                // 255 means there is no such base technique, so a Renderer here must have no more
                // than 255 bases for index and marker to stay distinct.
                return 255;
            };
            return t;
        }
    };

    ::vertix::test::ScopedCapture log_;
};

// Shadow is referenced by a renderer entry, while Unused and Glass are only declared. The rule's
// star takes in all base techniques, DepthOnly itself included.
constexpr const char* kShadowMaps = R"(<?xml version="1.0"?>
<!-- the shadow pass draws characters depth-only -->
<VERTIXTECHNIQUEMAPS version="0.0.2">
  <map id="Shadow"/>
  <map id="Unused"/>
  <group id="Glass"/>
  <renderer ref="Char*">
    <map ref="Shadow">
      <group ref="default">
        <rule from="*" to="DepthOnly"/>
      </group>
    </map>
  </renderer>
</VERTIXTECHNIQUEMAPS>
)";

TEST_F(TechniqueMapsTest, ShadowMapSwitchesMatchingRenderersKeepingModifierBits) {
    Ref<CTechniqueMaps> maps = load(kShadowMaps);
    ASSERT_NE(maps, nullptr) << log_->all();
    EXPECT_EQ(log_->all(), "");
    // Maps and groups nothing refers to are dropped.
    EXPECT_EQ(maps->getMapCount(), 1u);
    EXPECT_EQ(maps->getMapId("Shadow"), 0);
    EXPECT_EQ(maps->getMapId("Unused"), -1);
    EXPECT_EQ(maps->getMapId("NeverInterned-xyzzy"), -1);
    // Only the default group is left, since Glass is never referenced.
    EXPECT_EQ(maps->getGroupCount(), 1u);
    EXPECT_EQ(maps->getGroupId("Glass"), -1);

    const Renderer hero{"CharHero", {"Lit", "Unlit", "DepthOnly"}};
    std::shared_ptr<const CTechniqueTable> table = maps->buildTable(hero.target());
    ASSERT_NE(table, nullptr);
    // Two modifier bits: technique byte (base << 2) | modifiers.
    for (uint8_t base = 0; base < 3; ++base) {
        for (uint8_t mods = 0; mods < 4; ++mods) {
            const uint8_t t = static_cast<uint8_t>(base << 2 | mods);
            // With two modifier bits, base 1 with modifiers 3 is byte 7, and it becomes (2 << 2) |
            // 3 = 11. Only the base part goes through the table.
            EXPECT_EQ(table->remap(0, 0, t, 2), (2 << 2) | mods);
            // Map -1, which getMapId also returns for an unknown name, leaves the byte as it was.
            EXPECT_EQ(table->remap(-1, 0, t, 2), t);
        }
    }

    // No DepthOnly, or a name the pattern does not match: no table at all.
    EXPECT_EQ(maps->buildTable(Renderer{"CharPlain", {"Lit", "Unlit"}}.target()), nullptr);
    EXPECT_EQ(maps->buildTable(Renderer{"Tree", {"Lit", "DepthOnly"}}.target()), nullptr);
    // A single base technique never gets one.
    EXPECT_EQ(maps->buildTable(Renderer{"CharOne", {"DepthOnly"}}.target()), nullptr);
}

TEST_F(TechniqueMapsTest, LookupOutsideTheTableLeavesTheTechnique) {
    // Group bytes and techniques come from materials and files the table was
    // not built for; the lookup must stay inside its rows.
    CTechniqueTable table(2, 3, 4);
    // The table has 2 maps, 3 groups and 4 base techniques, so this is the row for the last map
    // and last group. Only its entry 3 is changed; the lookups below that must leave the technique
    // alone use indices outside the table.
    uint8_t* row = table.getRow(1, 2);
    ASSERT_NE(row, nullptr);
    row[3] = 0;
    EXPECT_EQ(table.remap(1, 2, 3, 0), 0);
    // Byte 29 splits into base 3 and modifiers 5. Base 3 maps to 0 and the modifiers are put back,
    // giving 5.
    EXPECT_EQ(table.remap(1, 2, (3 << 3) | 5, 3), 5);
    EXPECT_EQ(table.remap(2, 0, 3, 0), 3);  // map past the end
    EXPECT_EQ(table.remap(1, 3, 3, 0), 3);  // group past the end
    EXPECT_EQ(table.remap(1, 200, 3, 0), 3);
    EXPECT_EQ(table.remap(1, 2, 4, 0), 4);        // base technique past the end
    // Eight modifier bits would fill the whole byte and leave none for a base technique, so the
    // byte comes back unchanged.
    EXPECT_EQ(table.remap(1, 2, 0xF3, 8), 0xF3);  // no room for modifiers
    EXPECT_EQ(table.getRow(2, 0), nullptr);
}

TEST_F(TechniqueMapsTest, GroupsAndMapsAreNumberedByNameAfterTheDefaultGroup) {
    Ref<CTechniqueMaps> maps = load(R"(<VERTIXTECHNIQUEMAPS version="0.0.2">
  <default_group id="Base"/>
  <map id="Zeta"/><map id="Alpha"/><map id="Sun"/>
  <group id="b"/><group id="a"/><group id="c"/>
  <renderer ref="R">
    <map ref="*">
      <group ref="?"><rule from="A" to="B"/></group>
    </map>
  </renderer>
</VERTIXTECHNIQUEMAPS>)");
    ASSERT_NE(maps, nullptr) << log_->all();
    // Ids follow the sorted names, not the order of declaration, which was Zeta, Alpha, Sun. Code
    // that keeps an id must look it up again after another file is loaded.
    EXPECT_EQ(maps->getMapId("Alpha"), 0);
    EXPECT_EQ(maps->getMapId("Sun"), 1);
    EXPECT_EQ(maps->getMapId("Zeta"), 2);
    ASSERT_EQ(maps->getGroupCount(), 4u);
    EXPECT_STREQ(maps->getGroupName(0).c_str(), "Base");
    EXPECT_STREQ(maps->getGroupName(1).c_str(), "a");
    EXPECT_STREQ(maps->getGroupName(3).c_str(), "c");
    // The default group is known by its declared name, so once it is called Base the word
    // "default" no longer finds it.
    EXPECT_EQ(maps->getGroupId("default"), -1);

    std::shared_ptr<const CTechniqueTable> table =
        maps->buildTable(Renderer{"R", {"A", "B"}}.target());
    ASSERT_NE(table, nullptr);
    // The map reference "*" covers all three maps, while "?" matches exactly one character: a, b
    // and c, but not Base. A therefore becomes B in groups 1 to 3 and stays A in group 0.
    for (int32_t map = 0; map < 3; ++map) {
        EXPECT_EQ(table->remap(map, 0, 0, 0), 0) << "the default group is not one character";
        for (uint8_t group = 1; group < 4; ++group) {
            EXPECT_EQ(table->remap(map, group, 0, 0), 1);
            EXPECT_EQ(table->remap(map, group, 1, 0), 1);
        }
    }
}

TEST_F(TechniqueMapsTest, TopLevelMapAndGroupScopeTheRenderersInside) {
    // Scopes may nest in either order: map and group around a renderer, or a renderer around map
    // and group. In the raw string the backslash reaches the parser as written and makes the star
    // a literal character.
    Ref<CTechniqueMaps> maps = load(R"(<VERTIXTECHNIQUEMAPS version="0.0.2">
  <map id="Night"/><map id="Day"/><group id="Glass"/>
  <map ref="Night">
    <group ref="Glass">
      <renderer ref="Win\*dow"><rule from="Lit" to="Dark"/></renderer>
    </group>
  </map>
  <renderer ref="Win*dow">
    <map ref="Day">
      <group ref="Glass"><rule from="Lit" to="Bright"/></group>
      <group ref="Glass"><rule from="Dark" to="Bright"/></group>
    </map>
  </renderer>
</VERTIXTECHNIQUEMAPS>)");
    ASSERT_NE(maps, nullptr) << log_->all();
    const int32_t night = maps->getMapId("Night");
    const int32_t day = maps->getMapId("Day");
    const uint8_t glass = static_cast<uint8_t>(maps->getGroupId("Glass"));
    // Group 0 is the default group, so the single named group gets 1.
    ASSERT_EQ(glass, 1);

    // The escaped star names a renderer literally called "Win*dow"; the
    // second record's wildcard covers it as well.
    const Renderer literal{"Win*dow", {"Lit", "Dark", "Bright"}};
    std::shared_ptr<const CTechniqueTable> table = maps->buildTable(literal.target());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->remap(night, glass, 0, 0), 1);
    // The Night rule is scoped to Glass, so the default group keeps Lit.
    EXPECT_EQ(table->remap(night, 0, 0, 0), 0);
    // Consecutive group entries of one name merge: both rules build one row.
    EXPECT_EQ(table->remap(day, glass, 0, 0), 2);
    EXPECT_EQ(table->remap(day, glass, 1, 0), 2);

    std::shared_ptr<const CTechniqueTable> other =
        maps->buildTable(Renderer{"WinXdow", {"Lit", "Dark", "Bright"}}.target());
    // WinXdow matches only the wildcard record. It gets a table for the Day rules, and its Night
    // rows leave techniques unchanged.
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->remap(night, glass, 0, 0), 0);
    EXPECT_EQ(other->remap(day, glass, 0, 0), 2);
}

TEST_F(TechniqueMapsTest, LaterGroupEntryReplacesTheRowsItWrites) {
    // The star entry sends A and B to C in both groups. The entry for G then starts its row afresh
    // instead of adding to it, so the row goes from {2, 2, 2} to {1, 1, 2}. Entries merge only
    // when they follow each other under the same name, as the Glass entries do in the test above.
    Ref<CTechniqueMaps> maps = load(R"(<VERTIXTECHNIQUEMAPS version="0.0.2">
  <map id="M"/><group id="G"/>
  <renderer ref="R"><map ref="M">
    <group ref="*"><rule from="A" to="C"/><rule from="B" to="C"/></group>
    <group ref="G"><rule from="A" to="B"/></group>
  </map></renderer>
</VERTIXTECHNIQUEMAPS>)");
    ASSERT_NE(maps, nullptr) << log_->all();
    std::shared_ptr<const CTechniqueTable> table =
        maps->buildTable(Renderer{"R", {"A", "B", "C"}}.target());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->remap(0, 0, 0, 0), 2);
    EXPECT_EQ(table->remap(0, 0, 1, 0), 2);
    EXPECT_EQ(table->remap(0, 1, 0, 0), 1);
    EXPECT_EQ(table->remap(0, 1, 1, 0), 1) << "B is back to itself in G's row";
}

TEST_F(TechniqueMapsTest, RuleToAMissingTechniqueLeavesNoTable) {
    Ref<CTechniqueMaps> maps = load(R"(<VERTIXTECHNIQUEMAPS version="0.0.2">
  <map id="M"/>
  <renderer ref="*"><map ref="M"><group ref="default">
    <rule from="*" to="Nowhere"/>
  </group></map></renderer>
</VERTIXTECHNIQUEMAPS>)");
    // The load succeeds because technique names are resolved only when a table is built for a
    // particular renderer. There the rule finds no target and changes nothing, and a table without
    // changes is not created.
    ASSERT_NE(maps, nullptr);
    EXPECT_EQ(maps->buildTable(Renderer{"R", {"A", "B"}}.target()), nullptr);
}

// Pairs a document with the message it must produce, without the trailing newline. The error cases
// further down use it as well.
struct WarningCase {
    const char* body;
    const char* line;
};

TEST_F(TechniqueMapsTest, WarningsKeepTheLoadGoing) {
    // Each document has one flaw that costs at most the entry concerned. The escape \q is rejected
    // as a pattern, and "to" may hold no wildcard because it has to name a single technique.
    const WarningCase cases[] = {
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.1"><map id="M"/></VERTIXTECHNIQUEMAPS>)",
         "top: loading version 0.0.1, but runtime is version 0.0.2; loading might fail"},
        {R"(<VERTIXTECHNIQUEMAPS><map id="M"/></VERTIXTECHNIQUEMAPS>)",
         "top: missing VERTIXTECHNIQUEMAPS \"version\" attribute; loading might fail"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"/>
            <renderer ref="R"><map ref="M"><group ref="default"><rule to="B"/></group></map></renderer>
            </VERTIXTECHNIQUEMAPS>)",
         "rule: missing attribute \"from\", ignoring rule"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"/>
            <renderer ref="R"><map ref="M"><group ref="default"><rule from="A\q" to="B"/></group></map></renderer>
            </VERTIXTECHNIQUEMAPS>)",
         "rule: invalid pattern value for attribute \"from\": \"A\\q\", ignoring rule"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"/>
            <renderer ref="R"><map ref="M"><group ref="default"><rule from="A" to="B*"/></group></map></renderer>
            </VERTIXTECHNIQUEMAPS>)",
         "rule: \"to\" attribute with wildcard character(s): \"B*\""},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"/>
            <renderer ref="R"><map ref="Nope"><group ref="default"><rule from="A" to="B"/></group></map></renderer>
            </VERTIXTECHNIQUEMAPS>)",
         "map: reference to undefined id \"Nope\", entry ignored"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"/>
            <renderer ref="R"><map ref="M"><group ref="Nope"><rule from="A" to="B"/></group></map></renderer>
            </VERTIXTECHNIQUEMAPS>)",
         "group: reference to undefined id \"Nope\", entry ignored"},
    };
    for (const WarningCase& c : cases) {
        // The capture accumulates, so without this the comparison of the whole log would fail from
        // the second case on.
        log_->clear();
        EXPECT_NE(load(c.body), nullptr) << c.body;
        // Comparing the complete log also proves that no second message follows from the first.
        EXPECT_EQ(log_->all(), std::string(c.line) + "\n") << c.body;
        // These messages are logged at error level although the load succeeds, so the level alone
        // does not tell a caller that loading failed.
        EXPECT_EQ(log_->linesAt(ELL_ERROR).size(), 1u);
    }
}

TEST_F(TechniqueMapsTest, DroppedEntriesTakeTheirMapsAlong) {
    // The only reference to M sits under an undefined group: M goes too.
    Ref<CTechniqueMaps> maps = load(R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"/>
        <renderer ref="R"><map ref="M"><group ref="Nope"><rule from="A" to="B"/></group></map></renderer>
        </VERTIXTECHNIQUEMAPS>)");
    ASSERT_NE(maps, nullptr);
    // Nothing usable is left, yet the load still returns an object. An empty set of maps is a
    // valid result here, unlike a file that defines no maps at all, which fails in the test below.
    EXPECT_EQ(maps->getMapCount(), 0u);
    EXPECT_EQ(maps->getMapId("M"), -1);
    EXPECT_EQ(maps->buildTable(Renderer{"R", {"A", "B"}}.target()), nullptr);
}

TEST_F(TechniqueMapsTest, ErrorsFailTheLoad) {
    // These flaws concern the structure of the document: misplaced, nested, unknown or wrongly
    // closed tags, bad ids and missing references. They end the load with null instead of dropping
    // one entry.
    const WarningCase cases[] = {
        {"", "top: empty document"},
        {"<other><map id=\"M\"/></other>", "top: not a Vertix Technique Maps file"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"/><renderer/></VERTIXTECHNIQUEMAPS>)",
         "renderer: missing ref attribute"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"/><renderer ref=""/></VERTIXTECHNIQUEMAPS>)",
         "renderer: empty ref attribute"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"/>
            <renderer ref="R"><rule from="*" to="B"/></renderer></VERTIXTECHNIQUEMAPS>)",
         "rule: misplaced rule tag"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"/>
            <renderer ref="R"><map ref="M"><rule from="*" to="B"/></map></renderer></VERTIXTECHNIQUEMAPS>)",
         "rule: misplaced rule tag"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"/><rule from="*" to="B"/></VERTIXTECHNIQUEMAPS>)",
         "rule: misplaced rule tag"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M*"/></VERTIXTECHNIQUEMAPS>)",
         "map: id with wildcard character(s): \"M*\""},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><group id=""/></VERTIXTECHNIQUEMAPS>)",
         "group: empty id attribute"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M\x"/></VERTIXTECHNIQUEMAPS>)",
         "map: invalid pattern: \"M\\x\""},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map/></VERTIXTECHNIQUEMAPS>)",
         "map: missing ref attribute"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"/>
            <renderer ref="R"><renderer ref="S"/></renderer></VERTIXTECHNIQUEMAPS>)",
         "renderer: renderer within renderer"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"><map ref="M"/></map></VERTIXTECHNIQUEMAPS>)",
         "map: map within map"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"/>
            <renderer ref="R"><map ref="M"></renderer></map></VERTIXTECHNIQUEMAPS>)",
         "map: expected closing map, but got renderer"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"/><shader/></VERTIXTECHNIQUEMAPS>)",
         "top: unknown tag - shader - bailing out"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"></shader></VERTIXTECHNIQUEMAPS>)",
         "map: closing unknown tag - shader - bailing out"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map ref="M"/></VERTIXTECHNIQUEMAPS>)",
         "top: no defined maps, maybe only references"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><map id="M"/><default_group id="D"/></VERTIXTECHNIQUEMAPS>)",
         "default_group: misplaced default group specification (should be first)"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><group id="G"/><default_group id="D"/></VERTIXTECHNIQUEMAPS>)",
         "default_group: misplaced default group specification (should be first)"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><default_group/><map id="M"/></VERTIXTECHNIQUEMAPS>)",
         "default_group: missing ref attribute"},
        {R"(<VERTIXTECHNIQUEMAPS version="0.0.2"><VERTIXTECHNIQUEMAPS/></VERTIXTECHNIQUEMAPS>)",
         "top: top within top"},
    };
    for (const WarningCase& c : cases) {
        log_->clear();
        EXPECT_EQ(load(c.body), nullptr) << c.body;
        const std::vector<std::string> lines = log_->lines();
        // Calling back() on an empty vector is undefined, so the test stops here if nothing was
        // logged.
        ASSERT_FALSE(lines.empty()) << c.body;
        // Only the last line is compared, which leaves room for warnings logged before the error
        // that ends the load.
        EXPECT_EQ(lines.back(), c.line) << c.body;
    }
}

// Every name is interned: a load before the pool exists is refused with an
// error instead of comparing the names it could not intern. Run in a child
// process, which tears the pool down and never gives it back.
TEST_F(TechniqueMapsTest, LoadWithoutTheInternedStringPoolIsRefused) {
    // The threadsafe style runs the test binary again for the child, so SetUp creates a pool there
    // before the statement tears it down.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 requires both the null result and the message. std::_Exit skips static
    // destructors and exit handlers, which would otherwise run with the pool already gone.
    EXPECT_EXIT(
        {
            core::SConstString::TPool::exitHeap();
            const bool refused = load(kShadowMaps) == nullptr;
            const bool reported =
                log_->all().find("the interned-string pool is not set up") != std::string::npos;
            std::_Exit(refused && reported ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TechniqueMapsTest, NestedDefaultGroupIsReportedAndReadingGoesOn) {
    Ref<CTechniqueMaps> maps = load(R"(<VERTIXTECHNIQUEMAPS version="0.0.2">
      <default_group id="D"><default_group id="E"/></default_group><map id="M"/>
      <renderer ref="R"><map ref="M"><group ref="*"><rule from="A" to="B"/></group></map></renderer>
    </VERTIXTECHNIQUEMAPS>)");
    // Unlike a map within a map or a renderer within a renderer, this nesting does not fail the
    // load. The outer name D stays as group 0 and E is not taken.
    ASSERT_NE(maps, nullptr) << log_->all();
    EXPECT_TRUE(log_->sawLine("default_group: default_group within default_group"));
    EXPECT_STREQ(maps->getGroupName(0).c_str(), "D");
}

// A registered renderer with named techniques: `bases` base techniques, each
// with 2^modifiers variants.
Ref<CMaterialRenderer> namedRenderer(const char* name, const std::vector<std::string>& bases,
                                     uint8_t modifiers) {
    std::vector<std::string> names;
    std::vector<std::string> modifierNames;
    for (uint8_t m = 0; m < modifiers; ++m) {
        modifierNames.push_back(std::string(1, static_cast<char>('a' + m)));
    }
    for (const std::string& base : bases) {
        // Bit m of `set` stands for modifier m, and sets are the inner loop, so a name's position
        // equals (base << modifiers) | set. With bases Lit and Unlit and one modifier the order is
        // Lit, Lit|a, Unlit, Unlit|a, which puts Unlit|a at 3.
        for (uint32_t set = 0; set < (1u << modifiers); ++set) {
            std::string n = base;
            for (uint8_t m = 0; m < modifiers; ++m) {
                if (set & (1u << m)) {
                    n += "|" + modifierNames[m];
                }
            }
            names.push_back(n);
        }
    }
    // The techniques are empty and there are as many of them as names; the tests only look up
    // numbers and draw nothing.
    Ref<CMaterialRenderer> renderer(
        new CMaterialRenderer(std::vector<STechnique>(names.size()), {}, nullptr));
    renderer->setName(name);
    renderer->setModifierNames(modifierNames);
    renderer->setTechniqueNames(names);
    return renderer;
}

// Callers pass .get() of the returned reference straight to the load; the temporary keeps the file
// alive until that call has finished.
Ref<io::IReadFile> memoryFile(const std::string& text) {
    return Ref<io::IReadFile>(
        new io::CMemoryReadFile(text.data(), static_cast<int64_t>(text.size()), "maps.xml", false));
}

// Applies to all renderers and sends Lit to Unlit, where kShadowMaps sends it to DepthOnly. That
// difference tells which file a table came from.
constexpr const char* kReflectionMaps = R"(<VERTIXTECHNIQUEMAPS version="0.0.2">
  <map id="Reflection"/>
  <renderer ref="*"><map ref="Reflection"><group ref="default">
    <rule from="Lit" to="Unlit"/>
  </group></map></renderer>
</VERTIXTECHNIQUEMAPS>)";

TEST_F(TechniqueMapsTest, ManagerReplacesMapsWholeAndKeepsThemWhenAReloadFails) {
    CMaterialRendererManager manager;
    Ref<CMaterialRenderer> hero = namedRenderer("CharHero", {"Lit", "Unlit", "DepthOnly"}, 1);
    // The renderer is registered before the first load, so loading has to build the table for it
    // without a further call.
    manager.addRenderer("CharHero", hero.get());
    EXPECT_EQ(manager.getTechniqueMapId("Shadow"), -1);

    std::string shadow = kShadowMaps;
    ASSERT_TRUE(manager.loadTechniqueMaps(memoryFile(shadow).get()));
    EXPECT_EQ(manager.getTechniqueMapId("Shadow"), 0);
    std::shared_ptr<const CTechniqueTable> table = hero->getTechniqueTable();
    ASSERT_NE(table, nullptr);
    // Base technique Unlit with modifier a: (1 << 1) | 1 draws DepthOnly with a.
    EXPECT_EQ(table->remap(0, 0, 3, hero->getModifierCount()), 5);

    log_->clear();
    std::string broken = "<VERTIXTECHNIQUEMAPS version=\"0.0.2\"><map id=\"M\"/><bad/>";
    EXPECT_FALSE(manager.loadTechniqueMaps(memoryFile(broken).get()));
    EXPECT_TRUE(log_->sawLine("top: unknown tag - bad - bailing out"));
    EXPECT_EQ(manager.getTechniqueMapId("Shadow"), 0);
    // Compares pointers, not contents: a failed reload must leave the very same table in place
    // rather than build an equal one.
    EXPECT_EQ(hero->getTechniqueTable(), table);

    std::string reflection = kReflectionMaps;
    ASSERT_TRUE(manager.loadTechniqueMaps(memoryFile(reflection).get()));
    // Shadow is gone because a successful load replaces the old maps and does not merge with them.
    // Id 0 now belongs to Reflection, so a stored id would silently select another map.
    EXPECT_EQ(manager.getTechniqueMapId("Shadow"), -1);
    EXPECT_EQ(manager.getTechniqueMapId("Reflection"), 0);
    table = hero->getTechniqueTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->remap(0, 0, 1, 1), 3);  // Lit|a -> Unlit|a
    EXPECT_EQ(table->remap(0, 0, 4, 1), 4);  // DepthOnly stays

    // A renderer registered later gets its table from the loaded maps.
    Ref<CMaterialRenderer> late = namedRenderer("Tree", {"Lit", "Unlit"}, 0);
    manager.addRenderer("Tree", late.get());
    // Gives this one renderer its table without loading the file again.
    manager.applyTechniqueMaps(late.get());
    ASSERT_NE(late->getTechniqueTable(), nullptr);
    EXPECT_EQ(late->getTechniqueTable()->remap(0, 0, 0, 0), 1);

    manager.clearTechniqueMaps();
    // Clearing the maps also takes the tables away from the renderers, so their techniques are no
    // longer switched.
    EXPECT_EQ(hero->getTechniqueTable(), nullptr);
    EXPECT_EQ(manager.getTechniqueMapId("Reflection"), -1);
}

TEST_F(TechniqueMapsTest, ReloadingWhileAnotherThreadDrawsIsSafe) {
    CMaterialRendererManager manager;
    Ref<CMaterialRenderer> hero = namedRenderer("CharHero", {"Lit", "Unlit", "DepthOnly"}, 0);
    manager.addRenderer("CharHero", hero.get());
    const std::string files[2] = {kShadowMaps, kReflectionMaps};
    // The first load has to come before the thread starts. Without a table the drawer would
    // compute 0 and count it as unexpected.
    ASSERT_TRUE(manager.loadTechniqueMaps(memoryFile(files[0]).get()));

    // The drawing thread looks techniques up the way a draw does; every
    // answer must come from one of the two files' tables.
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> unexpected{0};
    std::atomic<uint32_t> lookups{0};
    std::thread drawer([&] {
        while (!stop.load()) {
            // The local shared_ptr keeps this table alive through the lookup even if a reload
            // replaces the renderer's table in the meantime.
            std::shared_ptr<const CTechniqueTable> table = hero->getTechniqueTable();
            const uint8_t t = table != nullptr ? table->remap(0, 0, 0, 0) : 0;
            // Lit is 0 and becomes 2 under the Shadow file or 1 under the Reflection file. A 0
            // would mean that the drawer saw no table or one without its rule.
            if (t != 2 && t != 1) {
                unexpected.fetch_add(1);
            }
            lookups.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i) {
        // EXPECT and not ASSERT, because returning early would destroy a thread that is still
        // joinable, and that ends the process.
        EXPECT_TRUE(manager.loadTechniqueMaps(memoryFile(files[i % 2]).get()));
    }
    // The reloads may finish before the drawer has done much, so the test waits for at least 100
    // lookups before stopping it.
    while (lookups.load() < 100) {
        std::this_thread::yield();
    }
    stop.store(true);
    // Joining before the counter is read makes sure the last lookup is included, and the thread
    // must end before the renderer it refers to is destroyed.
    drawer.join();
    EXPECT_EQ(unexpected.load(), 0u);
}

}  // namespace
}  // namespace vertix::video
