// The renderer creation protocol without a GL context: the render-state
// description conversion, unique names, the begin/end protocol of the
// manager, techniques without passes, parameter additions and the lookups of
// a finished renderer. Drawing and shader binding are tested with the GL
// drivers.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../../../core/tests/capturing_logger.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer_creation.h"
#include "vertix/video/material_renderer_manager.h"

namespace vertix::video {
namespace {

// ---- Render-state description ----

struct SStateField {
    // Each row maps one run of bits: width bits starting at fromShift in description word from
    // must arrive at toShift in record word to, with their order kept.
    uint32_t from;  // description word
    uint32_t fromShift;
    uint32_t width;
    uint32_t to;  // record word
    uint32_t toShift;
};

// The rows tile the record. Those for word 1 start at bits 0, 6, 9, 12, 15, 18, 21, 23, 25 and 27,
// and the last is 5 bits wide, so its 32 bits are covered without gap or overlap. Word 2 takes 7
// bits, and the other eight words are copied whole. A new field needs a row here and must leave
// the list of ignored bits in the next test.
constexpr SStateField kStateFields[] = {
    {0, 0, 32, 0, 0},  {4, 0, 32, 3, 0},  {5, 0, 32, 4, 0},  {10, 0, 32, 5, 0}, {11, 0, 32, 6, 0},
    {12, 0, 32, 7, 0}, {13, 0, 32, 8, 0}, {14, 0, 32, 9, 0}, {2, 12, 6, 1, 0},  {3, 12, 3, 1, 6},
    {2, 18, 3, 1, 9},  {2, 21, 3, 1, 12}, {2, 24, 3, 1, 15}, {2, 27, 3, 1, 18}, {2, 30, 2, 1, 21},
    {3, 15, 2, 1, 23}, {3, 17, 2, 1, 25}, {3, 19, 5, 1, 27}, {3, 25, 7, 2, 0},
};

// Writes the 16 words as 64 little-endian bytes, whatever the host's byte order, converts them and
// returns the record as ten raw words. Raw words let the tests see bits that no named field would
// show.
std::array<uint32_t, 10> convert(const uint32_t (&words)[16]) {
    uint8_t bytes[64];
    for (uint32_t w = 0; w < 16; ++w) {
        for (uint32_t b = 0; b < 4; ++b) {
            bytes[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
        }
    }
    const SRenderState state = convertRenderStateDescription(bytes);
    std::array<uint32_t, 10> out;
    // The copy takes its length from the record, so SRenderState may not outgrow the 40 bytes of
    // the array. A smaller one would leave the last words unset and the comparisons meaningless.
    std::memcpy(out.data(), &state, sizeof state);
    return out;
}

// A 32-bit value may not be shifted by 32, so the full width is answered separately. A width of 6
// gives (1 << 6) - 1 = 0x3F.
uint32_t mask(uint32_t width) {
    return width == 32 ? ~0u : (1u << width) - 1u;
}

TEST(RenderStateDescription, EveryFieldLandsInItsPlaceAndNowhereElse) {
    for (const SStateField& f : kStateFields) {
        // All ones, then a pattern, in the field alone.
        for (uint32_t value : {mask(f.width), 0x5A5A5A5Au & mask(f.width)}) {
            // The description is zero apart from the field under test, so a set bit anywhere else
            // in the record is a leak. Take the row {3, 12, 3, 1, 6}: the pattern masked to 3 bits
            // is 2, goes in as 0x2000 in word 3 and must come out as 0x80 in record word 1. All
            // ones show a field cut short, the pattern shows bits in the wrong order.
            uint32_t d[16] = {};
            d[f.from] = value << f.fromShift;
            const std::array<uint32_t, 10> r = convert(d);
            for (uint32_t w = 0; w < 10; ++w) {
                const uint32_t want = w == f.to ? value << f.toShift : 0u;
                EXPECT_EQ(r[w], want) << "description word " << f.from << " bit " << f.fromShift
                                      << ", record word " << w;
            }
        }
    }
}

TEST(RenderStateDescription, UnusedWordsAndBitsAreIgnored) {
    uint32_t d[16] = {};
    // These are the words that no row of kStateFields reads from. Words 2 and 3 are read from bit
    // 12 up, and word 3 has one more hole at bit 24, between the fields at bits 19 to 23 and 25 to
    // 31.
    for (uint32_t w : {1u, 6u, 7u, 8u, 9u, 15u}) {
        d[w] = ~0u;
    }
    d[2] = 0xFFFu;               // bits 0-11 of word 2
    d[3] = 0xFFFu | (1u << 24);  // bits 0-11 and 24 of word 3
    const std::array<uint32_t, 10> r = convert(d);
    for (uint32_t w = 0; w < 10; ++w) {
        EXPECT_EQ(r[w], 0u) << w;
    }
}

// ---- Unique names ----

TEST(LetterSuffixNames, RunThroughTheOdometerSequence) {
    // Every candidate up to the 80th is taken.
    std::vector<std::string> candidates;
    std::string out;
    // The callback answers true for a name that is taken. It records the candidate first and then
    // counts, so the 80th call sees a size of 80, answers false and ends the search with that
    // name.
    ASSERT_TRUE(makeLetterSuffixName(
        "Glass",
        [&](const std::string& candidate) {
            // Dropping the five letters of "Glass" leaves the suffix alone.
            candidates.push_back(candidate.substr(5));
            return candidates.size() < 80;
        },
        out));
    ASSERT_EQ(candidates.size(), 80u);
    EXPECT_EQ(out, "Glass" + candidates.back());
    // The sequence is not that of spreadsheet columns: AZ is followed by BAA, not BA, and BAZ by
    // BBAA. The indexes stand on both sides of each point where the suffix grows, at 26, 52 and
    // 78.
    const std::pair<size_t, const char*> expected[] = {{0, "A"},    {1, "B"},     {25, "Z"},
                                                       {26, "AA"},  {51, "AZ"},   {52, "BAA"},
                                                       {77, "BAZ"}, {78, "BBAA"}, {79, "BBAB"}};
    for (const auto& [index, suffix] : expected) {
        EXPECT_EQ(candidates[index], suffix) << index;
    }
}

TEST(LetterSuffixNames, StopAtTheLengthLimit) {
    std::string out;
    // The limit counts the suffix too. 1015 letters plus one make 1016 and are refused although
    // the callback calls the name free, while 1014 plus one make 1015 and just fit. The search
    // further down starts at 1000 letters and runs into the same limit as its suffix grows.
    EXPECT_FALSE(makeLetterSuffixName(
        std::string(1015, 'x'), [](const std::string&) { return false; }, out));
    EXPECT_TRUE(makeLetterSuffixName(
        std::string(1014, 'x'), [](const std::string&) { return false; }, out));
    EXPECT_EQ(out.size(), 1015u);
    // Every candidate taken: the search ends without a name.
    EXPECT_FALSE(makeLetterSuffixName(
        std::string(1000, 'x'), [](const std::string&) { return true; }, out));
}

// ---- The manager's protocol ----

class MaterialRendererCreation : public ::testing::Test {
protected:
    // A registered renderer of that name with one empty technique.
    Ref<CMaterialRenderer> registerNamed(const char* name) {
        // The technique gets one default pass, with no shader set. The renderer goes straight into
        // the manager without begin and end, so a test can occupy a name while its own handle is
        // still open.
        STechnique t;
        t.passes.resize(1);
        Ref<CMaterialRenderer> r(new CMaterialRenderer({t}, {}, nullptr));
        r->setName(name);
        // The manager gets the name as an argument of its own besides the one set on the renderer,
        // and both must agree for lookups and getName() to tell the same story.
        manager.addRenderer(name, r.get());
        return r;
    }

    ::vertix::test::ScopedCapture log;
    // Members are destroyed in reverse order: first an unfinished creation state in the handle,
    // then the manager, and last the log, which can still take what the other two write on their
    // way out.
    CMaterialRendererManager manager;
    CMaterialRendererManager::CreationHandle handle;
};

// A null answer from endMaterialRenderer has two outcomes for the handle. With a technique still
// open the state is kept, so the caller can close the technique and end again. Once the renderer
// itself is found to be empty, the state is used up and the handle is null.
TEST_F(MaterialRendererCreation, EndingWithoutAContextOrWithAnOpenTechniqueAnswersNull) {
    EXPECT_EQ(manager.endMaterialRenderer(handle), nullptr);
    // The whole list is compared, so a second information line would fail the test as well as a
    // missing one.
    EXPECT_EQ(
        log->linesAt(ELL_INFORMATION),
        std::vector<std::string>{"CMaterialRendererManager::endMaterialRenderer: invalid context"});
    manager.beginMaterialRenderer(handle, nullptr, "Open", nullptr, false);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->beginTechnique("t", true));
    EXPECT_EQ(manager.endMaterialRenderer(handle), nullptr);
    EXPECT_TRUE(log->sawLine("finalizing renderer Open: pending technique"));
    ASSERT_NE(handle, nullptr);
    // Ended without passes: no technique; the renderer has none and, with no
    // diagnostic renderer to stand in, nothing is registered.
    EXPECT_EQ(handle->endTechnique(true, 0), nullptr);
    EXPECT_TRUE(handle->techniques.empty());
    // The same call as before, but no technique is open now. It gets as far as building the
    // renderer, fails on the empty list and clears the handle.
    EXPECT_EQ(manager.endMaterialRenderer(handle), nullptr);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(log->sawLine("finalizing renderer Open: empty technique list"));
    EXPECT_TRUE(log->sawLine("MaterialRenderer \"Open\" is not valid, using pink wireframe."));
    // 0xFFFF is the id answered for a name that is not registered.
    EXPECT_EQ(manager.getRendererId("Open"), 0xFFFF);
}

TEST_F(MaterialRendererCreation, NamesAreTakenOrGivenALetterSuffix) {
    Ref<CMaterialRenderer> glass = registerNamed("Glass");
    // With the last argument true, a taken name yields the registered renderer and leaves the
    // handle empty. A caller therefore looks at the handle to learn whether there is anything to
    // build, as build() does further down.
    EXPECT_EQ(manager.beginMaterialRenderer(handle, nullptr, "Glass", nullptr, true), glass);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(log->sawLine("creating renderer: name \"Glass\" exists already"));

    // With false the same name is no obstacle: creation starts under the first free suffixed name,
    // and the caller has to read the final name from the state.
    manager.beginMaterialRenderer(handle, nullptr, "Glass", nullptr, false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->rendererName, "GlassA");
    // This takes the very name that the open state has chosen, so the next search must pass over A
    // and stop at B.
    registerNamed("GlassA");
    // A second begin on a full handle abandons the first state.
    manager.beginMaterialRenderer(handle, nullptr, "Glass", nullptr, false);
    EXPECT_TRUE(
        log->sawLine("trying to create renderer Glass: context in use, will be "
                     "invalidated"));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->rendererName, "GlassB");

    // Emptying the handle first keeps the next begin from counting as a second one on a full
    // handle.
    handle.reset();
    // A null name is allowed and stands for the base name "MaterialRenderer", which gets suffixes
    // like a given one.
    manager.beginMaterialRenderer(handle, nullptr, nullptr, nullptr, false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->rendererName, "MaterialRenderer");
    registerNamed("MaterialRenderer");
    manager.beginMaterialRenderer(handle, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(handle->rendererName, "MaterialRendererA");
}

// A factory that answers a fixed modifier count and a fixed flag, the two things the checks at
// begin are tested with. Its modifiers share one name because no test here looks at the names.
class CFactory final : public ITechniqueModifierFactory {
public:
    CFactory(uint32_t count, bool explicitDefinitions)
        : count_(count), explicit_(explicitDefinitions) {}
    uint32_t getModifierCount() const override { return count_; }
    const char* getModifierName(uint32_t) const override { return "m"; }
    bool isUsingExplicitDefinitions() const override { return explicit_; }

private:
    uint32_t count_;
    bool explicit_;
};

TEST_F(MaterialRendererCreation, FactoriesAreCheckedAndLimitTheBaseTechniques) {
    // No modifiers and no explicit definitions either: begin refuses such a factory, returns null
    // and leaves the handle empty.
    CFactory insane(0, false);
    EXPECT_EQ(manager.beginMaterialRenderer(handle, nullptr, "F", &insane, false), nullptr);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(log->saw("factory sanity check failed"));

    // Eight modifiers are one over the maximum. Unlike the failed sanity check this is only
    // logged; creation goes on and the handle is filled.
    CFactory tooMany(8, true);
    manager.beginMaterialRenderer(handle, nullptr, "F", &tooMany, false);
    EXPECT_NE(handle, nullptr);
    EXPECT_TRUE(log->saw("factory has too many modifiers; a maximum of 7 is supported"));

    CFactory three(3, false);
    manager.beginMaterialRenderer(handle, nullptr, "F", &three, false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->baseTechniqueLimit, 4u);
    // The count is set by hand instead of building four techniques. The limit is exclusive: with 4
    // techniques present and a limit of 4, the next one is refused.
    handle->baseTechniqueCount = 4;
    EXPECT_FALSE(handle->beginTechnique("fifth", true));
    // The log has not been cleared since the start of the test, so finding a single line at this
    // level also shows that the earlier messages went to other levels.
    ASSERT_EQ(log->linesAt(5).size(), 1u);
    EXPECT_EQ(log->linesAt(5)[0],
              "creating renderer F: can not add technique fifth, maximum "
              "number of base techniques reached (4)");
}

TEST_F(MaterialRendererCreation, TechniquesOpenOneAtATime) {
    manager.beginMaterialRenderer(handle, nullptr, "T", nullptr, false);
    ASSERT_NE(handle, nullptr);
    // An empty name is an error, while a null name, as in the next call, asks for the default
    // "Technique".
    EXPECT_FALSE(handle->beginTechnique("", true));
    EXPECT_TRUE(log->sawLine("creating renderer T: empty technique name"));
    ASSERT_TRUE(handle->beginTechnique(nullptr, false));
    EXPECT_EQ(handle->openTechniqueName, "Technique");
    // The refused call must not touch the open technique; its name is checked again below.
    EXPECT_FALSE(handle->beginTechnique("second", true));
    EXPECT_TRUE(log->sawLine(
        "creating renderer T: trying to create a technique while already creating one"));
    EXPECT_EQ(handle->openTechniqueName, "Technique");
    EXPECT_TRUE(handle->isTechniqueOpen());
    // A technique without passes leaves nothing and logs nothing.
    log->clear();
    EXPECT_EQ(handle->endTechnique(true, 0), nullptr);
    EXPECT_TRUE(log->lines().empty());
    EXPECT_FALSE(handle->isTechniqueOpen());
    // The first end closed the technique although it yielded nothing, so a second one finds none
    // open. Both answer null, and the log alone tells the two cases apart.
    EXPECT_EQ(handle->endTechnique(true, 0), nullptr);
    EXPECT_TRUE(log->sawLine("creating renderer T: ending a renderpass when none is begun"));
    // The null shader is not what is refused here: the message shows that the missing open
    // technique is checked for.
    EXPECT_FALSE(handle->addRenderPass(nullptr, SRenderState()));
    EXPECT_TRUE(
        log->sawLine("creating renderer T: adding a renderpass outside of technique definition"));
    // A taken technique name gets a suffix.
    auto finished = std::make_unique<SCreationTechnique>();
    // The finished technique is put into the list by hand, because ending one without passes
    // stores nothing and would leave the name free.
    finished->name = "Technique";
    handle->techniques.push_back(std::move(finished));
    ASSERT_TRUE(handle->beginTechnique(nullptr, false));
    EXPECT_EQ(handle->openTechniqueName, "TechniqueA");
    // The list owns its techniques, and findTechnique answers a plain pointer into it.
    EXPECT_EQ(handle->findTechnique("Technique"), handle->techniques[0].get());
    // TechniqueA has to be closed first, or the next begin would fail for being nested and not for
    // its name.
    EXPECT_EQ(handle->endTechnique(false, 0), nullptr);
    // The second argument works like the last one of beginMaterialRenderer: true refuses a taken
    // name, false adds a suffix.
    EXPECT_FALSE(handle->beginTechnique("Technique", true));
    EXPECT_TRUE(log->sawLine("creating renderer T: technique name \"Technique\" exists already"));
}

TEST_F(MaterialRendererCreation, ParametersOfDriverKindsAreRefused) {
    manager.beginMaterialRenderer(handle, nullptr, "P", nullptr, false);
    ASSERT_NE(handle, nullptr);
    // One refused call: the parameter type, the value type, and the exact line that the refusal
    // must log. A value type of 255 leaves the value type open.
    struct SCase {
        uint8_t type;
        uint8_t valueType;
        const char* message;
    };
    const SCase cases[] = {
        {48, 255, "creating renderer P: can not add automatically bound parameters to materials."},
        {70, 255, "creating renderer P: can not add automatic parameters to materials."},
        {20, 255,
         "creating renderer P: adding parameter \"p\": light parameter subtypes not allowed in "
         "materials, only in shaders."},
        {ESPT_TEXTURE, ESPVT_FLOAT4,
         "creating renderer P: texture parameter \"p\"'s type (texture) and value type (float4) "
         "mismatch"},
        {ESPT_DIFFUSE_COLOR, ESPVT_SAMPLER2D,
         "creating renderer P: texture parameter \"p\"'s type (diffuse_color) and value type "
         "(sampler2D) mismatch"},
    };
    for (const SCase& c : cases) {
        // Clearing the log for each case keeps a line of an earlier case from satisfying a later
        // one.
        log->clear();
        // The cast makes the failure message print a number, since a uint8_t would be streamed as
        // a character.
        EXPECT_EQ(handle->addParameter("p", c.type, c.valueType, 1), nullptr) << int(c.type);
        EXPECT_TRUE(log->sawLine(c.message)) << log->all();
    }
    // A value type of 255 and an array size of 0xFFFF mean "not yet known". The parameter is
    // accepted, and the two flags below record what is still open, while its type is fixed from
    // the start.
    SCreationParameter* light = handle->addParameter("sun", ESPT_LIGHT, 255, 0xFFFF);
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(light->valueTypeOpen);
    EXPECT_TRUE(light->arraySizeOpen);
    EXPECT_FALSE(light->typeOpen);
    EXPECT_EQ(light->index, 255);
    EXPECT_EQ(handle->findParameter("sun"), light);
    // A duplicate answers null and not the parameter that exists; findParameter is the way to get
    // that one.
    EXPECT_EQ(handle->addParameter("sun", ESPT_LIGHT, 255, 0xFFFF), nullptr);
    EXPECT_TRUE(log->sawLine("creating renderer P: duplicate parameter name: \"sun\""));
    // Binding to no technique or a pass the technique lacks fails.
    EXPECT_FALSE(handle->bindParameter(light, 255, nullptr, 0, "x", 0));
    // This technique has no passes and does not belong to the handle. Every pass index is
    // therefore out of range, which is why even pass 0 is refused for the global parameter below.
    SCreationTechnique empty;
    empty.name = "e";
    EXPECT_FALSE(handle->bindParameter(light, 255, &empty, 3, "x", 0));
    EXPECT_TRUE(log->sawLine("creating renderer P: invalid pass (3) in technique \"e\""));
    EXPECT_FALSE(handle->bindGlobalParameter("Sun", 255, &empty, 0, "x", 0, true));
    EXPECT_TRUE(log->sawLine(
        "creating renderer P: invalid pass (0) for technique \"e\" on bind global parameter"));
}

// ---- Lookups of a finished renderer ----

TEST(MaterialRendererLookups, TechniquesParametersAndBindingsAreFoundWithinTheirTables) {
    // Each technique has one pass, and a pass names its bindings as a slice of a table shared by
    // the whole renderer. The first three use entries 0 and 1, which is the whole table set below.
    std::vector<STechnique> techniques(4);
    for (STechnique& t : techniques) {
        t.passes.resize(1);
        t.passes[0].bindingOffset = 0;
        t.passes[0].bindingCount = 2;
    }
    // Binding slice past the end of the table: nothing is read.
    techniques[3].passes[0].bindingOffset = 7;
    Ref<CMaterialRenderer> r(new CMaterialRenderer(
        std::move(techniques), {ESPT_TEXTURE, ESPT_LIGHT, ESPT_FRAMEBUFFER_DEPTH}, nullptr));
    // With one modifier each base technique occupies two neighbouring entries, without and with
    // the modifier, so both carry its name. "glow" starts at index 2, and its base index is 2 / 2
    // = 1.
    r->setTechniqueNames({"base", "base", "glow", "glow"});
    r->setModifierNames({"fog"});
    r->setBindingTable({1, 1});
    EXPECT_EQ(r->getTechniqueIndex("glow"), 2);
    EXPECT_EQ(r->getBaseTechniqueIndex("glow"), 1);
    EXPECT_EQ(r->getTechniqueIndex("none"), 255);
    EXPECT_EQ(r->getTechniqueIndex(nullptr), 255);
    EXPECT_EQ(r->getBaseTechniqueIndex(nullptr), 255);

    std::vector<SShaderParameterDef> defs(3);
    defs[0].name = "map";
    defs[1].name = "sun";
    defs[2].name = "map";
    r->setParameterDefinitions(std::move(defs));
    EXPECT_EQ(r->getParameterID("map"), 0);
    // The second argument is the index to start searching from. Starting at 1 skips the first
    // "map" and finds the one at 2; starting at 3 is past the end and finds nothing.
    EXPECT_EQ(r->getParameterID("map", 1), 2);
    EXPECT_EQ(r->getParameterID("map", 3), 0xFFFF);
    EXPECT_EQ(r->getParameterID("nothing"), 0xFFFF);
    EXPECT_EQ(r->findParameterByKind(ESPT_FRAMEBUFFER_DEPTH, 0, true), 0);
    // The three definitions set no type, so index 2 can only come from the position of the kind in
    // the list given to the constructor.
    EXPECT_EQ(r->findParameterByKind(ESPT_FRAMEBUFFER_DEPTH, 0, false), 2);

    // Arguments are technique, pass and slot. Slot 1 reads table entry 0 + 1, which holds
    // parameter 1, the light. The next four lookups each leave one range: the slot count, the
    // passes, the techniques and the table itself.
    EXPECT_EQ(r->getBinding(0, 0, 1), 1);
    EXPECT_EQ(r->getBinding(0, 0, 2), 0xFFFF);
    EXPECT_EQ(r->getBinding(0, 1, 0), 0xFFFF);
    EXPECT_EQ(r->getBinding(9, 0, 0), 0xFFFF);
    EXPECT_EQ(r->getBinding(3, 0, 0), 0xFFFF);
    // Both slots bind the same light: one light.
    EXPECT_EQ(r->countPassLights(0, 0), 1u);
    EXPECT_EQ(r->countPassLights(3, 0), 0u);
    EXPECT_EQ(r->countPassLights(200, 0), 0u);
    EXPECT_EQ(r->getTechniqueKey(200), 0u);
}

// The key has the shader id in its upper 16 bits and a hash of the raw render-state bytes in its
// lower 16. The hash is computed a second time here, so a change to the formula or to the record's
// default bytes must keep both sides equal.
TEST(MaterialRendererLookups, TheTechniqueKeyPacksShaderAndRenderStateHash) {
    std::vector<STechnique> techniques(1);
    techniques[0].passes.resize(1);
    Ref<CMaterialRenderer> r(new CMaterialRenderer(std::move(techniques), {}, nullptr));
    const SRenderPass* pass = r->getPass(0, 0);
    uint8_t bytes[sizeof(SRenderState)];
    std::memcpy(bytes, &pass->renderState, sizeof bytes);
    uint16_t h = 0;
    for (uint8_t b : bytes) {
        // The cast wraps the running value to 16 bits at each byte, as the expected hash requires.
        h = static_cast<uint16_t>(h * 13u + b);
    }
    // No shader: the id reads 0xFFFF.
    EXPECT_EQ(r->getTechniqueKey(0), 0xFFFF0000u | h);
    // A changed render state is hashed again once marked.
    const_cast<SRenderPass*>(pass)->renderState.lineWidth = 3.0f;
    EXPECT_EQ(r->getTechniqueKey(0), 0xFFFF0000u | h);
    pass->renderStateChanged = 1;
    EXPECT_NE(r->getTechniqueKey(0), 0xFFFF0000u | h);
}

TEST(MaterialRendererLookups, MatrixDefaultsAreIdentities) {
    Ref<CMaterialRenderer> r(new CMaterialRenderer({}, {}, nullptr));
    std::vector<SShaderParameterDef> defs(2);
    defs[0].name = "m";
    defs[0].valueType = ESPVT_FLOAT3X3;
    defs[0].arraySize = 3;
    defs[1].name = "Diag Shader Color";
    defs[1].valueType = ESPVT_COLOR;
    defs[1].arraySize = 1;
    // Three 3x3 matrices of 36 bytes each fill bytes 0 to 107, so the colour starts at 108 and the
    // defaults are 108 + 4 = 112 bytes long.
    defs[1].offset = 108;
    r->setParameterDefinitions(std::move(defs));
    // This is a reference, so the colour set further down shows up in it, and the later comparison
    // with the new material includes that colour.
    const std::vector<uint8_t>& values = r->getDefaultValues();
    ASSERT_EQ(values.size(), 112u);
    for (uint32_t e = 0; e < 3; ++e) {
        for (uint32_t i = 0; i < 9; ++i) {
            float f = -1.0f;
            std::memcpy(&f, values.data() + 36 * e + 4 * i, 4);
            // In a 3x3 matrix the entries 0, 4 and 8 form the diagonal, which are the multiples of
            // 4 below 9. The test covers all three array elements, not just the first.
            EXPECT_EQ(f, i % 4 == 0 ? 1.0f : 0.0f) << e << " " << i;
        }
    }
    EXPECT_TRUE(r->setDefaultParameter(1, SColor(0xFF7F4CCCu)));
    // Parameter 0 holds matrices and takes no colour, and index 2 is past the two definitions.
    // Both are refused by the return value.
    EXPECT_FALSE(r->setDefaultParameter(0, SColor(0xFF7F4CCCu)));
    EXPECT_FALSE(r->setDefaultParameter(2, SColor(0xFF7F4CCCu)));
    // A new material starts from the defaults.
    Ref<CMaterial> m(new CMaterial(r, 0));
    ASSERT_EQ(m->getValueSize(), 112u);
    EXPECT_EQ(std::memcmp(m->getValues(), values.data(), values.size()), 0);
    uint32_t colour = 0;
    std::memcpy(&colour, m->getValues() + 108, 4);
    EXPECT_EQ(colour, 0xFF7F4CCCu);
}

// ---- Registration and the entry's materials ----

// A shader without parameters: enough for passes that bind nothing.
class CBareShader final : public IShader {
public:
    CBareShader() : IShader(7, "bare", nullptr, false, ECF_ALWAYS, false, names_, semantics_) {}
    void unload() override {}

private:
    // The base class constructor receives these arrays before any member of the derived object
    // would exist. As static members they do not depend on the object's construction.
    static inline core::SConstStringArray names_;
    static inline core::SConstStringArray semantics_;
};

class MaterialRendererRegistry : public ::testing::Test {
protected:
    // Begins, fills and ends a renderer of one technique with one pass.
    Ref<CMaterialRenderer> build(const char* name, bool mustBeUnique = true) {
        // The handle is local to the call, so two threads can build at once and share nothing but
        // the manager, the shader and the log.
        CMaterialRendererManager::CreationHandle handle;
        Ref<CMaterialRenderer> existing =
            manager.beginMaterialRenderer(handle, nullptr, name, nullptr, mustBeUnique);
        // An empty handle means that nothing is to be built: the name was taken and the registered
        // renderer is the answer.
        if (handle == nullptr) {
            return existing;
        }
        // The checks are EXPECT because an ASSERT returns without a value and does not compile in
        // a function that returns one.
        EXPECT_TRUE(handle->beginTechnique("t", true));
        EXPECT_TRUE(handle->addRenderPass(shader.get(), SRenderState()));
        EXPECT_NE(handle->endTechnique(true, 0), nullptr);
        return manager.endMaterialRenderer(handle);
    }

    ::vertix::test::ScopedCapture log;
    // Declared before the manager, so the fixture's reference to the shader outlives the manager
    // and the renderers registered there.
    Ref<IShader> shader{new CBareShader()};
    CMaterialRendererManager manager;
};

TEST_F(MaterialRendererRegistry, ARendererIsRegisteredOnceUnderItsName) {
    Ref<CMaterialRenderer> first = build("Stone");
    ASSERT_NE(first, nullptr) << log->all();
    EXPECT_STREQ(first->getName(), "Stone");
    EXPECT_EQ(first->getId(), manager.getRendererId("Stone"));
    EXPECT_EQ(first->getTechniqueCount(), 1);
    EXPECT_EQ(first->getPass(0, 0)->shader, shader);
    EXPECT_EQ(build("Stone"), first);
    // Renderers finished on two threads under one name: one registered,
    // both callers get it.
    for (int round = 0; round < 20; ++round) {
        // A fresh name for each round makes both threads start from an unregistered name.
        const std::string name = "Race" + std::to_string(round);
        Ref<CMaterialRenderer> left;
        Ref<CMaterialRenderer> right;
        // The thread writes left through a reference, so it may be read only after join().
        std::thread other([&] { left = build(name.c_str(), false); });
        right = build(name.c_str(), false);
        other.join();
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        // Timing decides which outcome a round gets, and both are correct. If both threads begin
        // before either one registers, they carry the same name and must end up with one renderer.
        // If one begins later, the name is taken and it builds its own under a suffix.
        if (left == right) {
            EXPECT_STREQ(left->getName(), name.c_str());
        } else {
            // The second begin saw the first registered: a suffixed name.
            EXPECT_NE(std::string(left->getName()), std::string(right->getName()));
        }
    }
}

TEST_F(MaterialRendererRegistry, DefaultAndScratchMaterialsLiveInTheEntry) {
    Ref<CMaterialRenderer> renderer = build("Stone");
    ASSERT_NE(renderer, nullptr);
    const uint16_t id = renderer->getId();
    EXPECT_EQ(manager.getMaterialInstance(0xFFFF, false), nullptr);
    Ref<CMaterial> shared = manager.getMaterialInstance(id, false);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(manager.getMaterialInstance(id, false), shared);
    // Setting the technique must not detach the material from the entry: the next lookup still
    // answers the same object.
    shared->setTechnique(0);
    EXPECT_EQ(manager.getMaterialInstance(id, true), shared);

    Ref<CMaterial> own(new CMaterial(renderer, 0));
    own->setName("mine");
    Ref<CMaterial> scratch = manager.getScratchMaterial(own.get());
    ASSERT_NE(scratch, nullptr);
    EXPECT_NE(scratch, own);
    // The scratch material belongs to the entry and is reused: a second request for the same
    // material gets the same object, never the caller's own.
    EXPECT_EQ(manager.getScratchMaterial(own.get()), scratch);
    // The test's reference has to go first, otherwise the scratch material would not be idle and
    // the release would pass it over.
    scratch = nullptr;
    manager.releaseIdleScratchMaterials();
    // The default material goes only when the registry and it are the
    // renderer's last holders.
    shared = nullptr;
    // The plain pointer does not count. It stays valid after the test drops its reference because
    // the registry still holds the renderer.
    CMaterialRenderer* raw = renderer.get();
    manager.releaseDefaultMaterialIfIdle(id);
    // The four holders are this test, its material, the registry and the default material. A
    // scratch material left over would make it five. With two holders outside the entry, the
    // default material is kept.
    EXPECT_EQ(raw->getReferenceCount(), 4);
    own = nullptr;
    renderer = nullptr;
    // The test and its material have let go, so the registry and the default material remain,
    // which is the state in which the release is allowed.
    EXPECT_EQ(raw->getReferenceCount(), 2);
    manager.releaseIdleRenderers();
    // The default material is gone and the registry is the last holder. The renderer itself stays
    // registered, as the next lookup shows.
    EXPECT_EQ(raw->getReferenceCount(), 1);
    EXPECT_EQ(manager.getRenderer(id), raw);

    const std::string unique = manager.makeUniqueName("Stone");
    // "Stone" and the underscore take 6 characters, and 10 letters or digits follow.
    ASSERT_EQ(unique.size(), 16u);
    EXPECT_EQ(unique.substr(0, 6), "Stone_");
    for (char c : unique.substr(6)) {
        // isalnum is undefined for negative values, which a plain char may have, hence the cast.
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << unique;
    }
}

// ---- Materials: hashes, order, batching ----

class MaterialHashes : public ::testing::Test {
protected:
    void SetUp() override {
        // Technique 0: one pass binding colour, bones and matrices;
        // technique 1: two passes.
        std::vector<STechnique> techniques(2);
        techniques[0].passes.resize(1);
        // These three slots are the three entries of the binding table set below, so technique 0
        // binds each parameter once and in order.
        techniques[0].passes[0].bindingCount = 3;
        techniques[1].passes.resize(2);
        renderer = Ref<CMaterialRenderer>(new CMaterialRenderer(
            std::move(techniques), {ESPT_DIFFUSE_COLOR, ESPT_BONE_MATRICES, ESPT_CONSTANT},
            nullptr));
        std::vector<SShaderParameterDef> defs(3);
        defs[0].name = "colour";
        defs[0].type = ESPT_DIFFUSE_COLOR;
        defs[0].valueType = ESPVT_COLOR;
        defs[0].arraySize = 1;
        defs[1].name = "bones";
        defs[1].type = ESPT_BONE_MATRICES;
        defs[1].valueType = ESPVT_FLOAT4;
        defs[1].arraySize = 2;
        // The colour takes bytes 0 to 3 and the bones two elements of 16 bytes, so the matrices
        // start at 4 + 32 = 36.
        defs[1].offset = 4;
        defs[2].name = "matrices";
        defs[2].type = ESPT_CONSTANT;
        defs[2].valueType = ESPVT_FLOAT4X4;
        defs[2].arraySize = 2;
        defs[2].offset = 36;
        renderer->setParameterDefinitions(std::move(defs));
        renderer->setBindingTable({0, 1, 2});
        // Two modifiers take the two lowest bits of a technique index; the reset test relies on
        // that.
        renderer->setModifierNames({"a", "b"});
        a = Ref<CMaterial>(new CMaterial(renderer, 0));
        b = Ref<CMaterial>(new CMaterial(renderer, 0));
    }
    // Changes one float of one array element and leaves the rest as it is. Both ways end in
    // setParameter, so the material learns of the change, which a write into its value bytes would
    // hide from the cached hash.
    static void setFloat(CMaterial& m, uint16_t id, uint32_t index, uint32_t component, float f) {
        // A 4x4 matrix does not lie in the value bytes itself, so it is read and written back
        // through the typed calls.
        if (m.getRenderer()->getParameterDefinitions()[id].valueType == ESPVT_FLOAT4X4) {
            core::CMatrix4<float> matrix;
            ASSERT_TRUE(m.getParameter(id, index, matrix));
            matrix.pointer()[component] = f;
            ASSERT_TRUE(m.setParameter(id, index, matrix));
            return;
        }
        std::vector<uint8_t> element(getShaderParameterValueTypeSize(
            m.getRenderer()->getParameterDefinitions()[id].valueType));
        std::memcpy(element.data(), m.getValue(id) + static_cast<size_t>(index) * element.size(),
                    element.size());
        // For bones, index 1 and component 3, the element begins 16 bytes into the parameter and
        // the float sits 12 bytes into the element.
        std::memcpy(element.data() + 4 * component, &f, 4);
        ASSERT_TRUE(
            m.setParameter(id, index, element.data(), static_cast<uint32_t>(element.size())));
    }

    Ref<CMaterialRenderer> renderer;
    Ref<CMaterial> a;
    Ref<CMaterial> b;
};

TEST_F(MaterialHashes, AHashIsRefreshedOnlyAfterARealChange) {
    ASSERT_TRUE(a->setParameter(0, 0, SColor(1, 2, 3, 4)));
    const uint32_t first = a->getParameterHash(0);
    uint16_t v = 0;
    // The bytes 1, 2, 3, 4 give 1, then 1 * 13 + 2 = 15, then 15 * 13 + 3 = 198, then 198 * 13 + 4
    // = 2578. The matrices continue from that value, as one hash runs through the bound parameters
    // in slot order.
    for (uint8_t byte : {1, 2, 3, 4}) {
        v = static_cast<uint16_t>(v * 13u + byte);
    }
    // Bones are ignored; the matrices were never written and hash as two
    // identities.
    const core::CMatrix4<float> identity;
    for (int m = 0; m < 2; ++m) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(identity.pointer());
        for (size_t i = 0; i < sizeof(float) * 16; ++i) {
            v = static_cast<uint16_t>(v * 13u + bytes[i]);
        }
    }
    EXPECT_EQ(first, v);
    // The same value again: nothing changes, the cached hash is answered.
    ASSERT_TRUE(a->setParameter(0, 0, SColor(1, 2, 3, 4)));
    EXPECT_EQ(a->getParameterHash(0), first);
    // A new value: the next hash is another one; the bones never count.
    ASSERT_TRUE(a->setParameter(0, 0, SColor(1, 2, 3, 5)));
    EXPECT_NE(a->getParameterHash(0), first);
    const uint32_t second = a->getParameterHash(0);
    // This is a real change to a bound parameter, yet the hash must stay the same because its type
    // is ESPT_BONE_MATRICES.
    setFloat(*a, 1, 1, 3, 7.0f);
    EXPECT_EQ(a->getParameterHash(0), second);
    // Technique 1 has two passes and gets a fixed value in place of a hash, while the unknown
    // technique 9 below answers 0.
    EXPECT_EQ(a->getParameterHash(1), 0xFFFFFFFFu);
    EXPECT_EQ(a->getParameterHash(9), 0u);
}

TEST_F(MaterialHashes, CloneResetAndCopyKeepTheirParts) {
    a->setName("stone");
    a->setTechnique(11);
    ASSERT_TRUE(a->setParameter(0, 0, SColor(9, 9, 9, 9)));
    Ref<CMaterial> copy = a->clone();
    EXPECT_STREQ(copy->getName(), "stone");
    EXPECT_EQ(copy->getTechnique(), 11);
    EXPECT_EQ(std::memcmp(copy->getValues(), a->getValues(), a->getValueSize()), 0);
    EXPECT_STREQ(a->clone("other")->getName(), "other");
    // Two modifiers: technique 11 keeps its modifier bits 3.
    a->reset();
    // 11 is binary 1011. The low two bits are the modifiers and survive as 3, while the base
    // technique in the bits above goes back to 0.
    EXPECT_EQ(a->getTechnique(), 3);
    EXPECT_EQ(a->getValue(0)[0], 0);
    // Copying a material onto itself succeeds. A material of another renderer is refused, since
    // its values follow other definitions.
    EXPECT_TRUE(a->copyFrom(*a));
    Ref<CMaterialRenderer> another(new CMaterialRenderer({}, {}, nullptr));
    CMaterial stranger(another, 0);
    EXPECT_FALSE(a->copyFrom(stranger));
    EXPECT_TRUE(a->copyFrom(*copy));
    // The technique index is copied along with the values, replacing the 3 left by the reset.
    EXPECT_EQ(a->getTechnique(), 11);
}

TEST_F(MaterialHashes, AttachmentsDieWithTheMaterialAndTheDatabaseIsAskedToLetGo) {
    struct SAttachment final : IMaterialAttachment {
        explicit SAttachment(int* deaths) : deaths_(deaths) {}
        ~SAttachment() override { ++*deaths_; }
        int* deaths_;
    };
    struct SDatabase final : IMaterialDatabase {
        void removeMaterial(CMaterial* material) override {
            removed.push_back(material);
            // Letting go inside the callback drops a reference while the material is still in
            // detachFromDatabase. The fixture's own reference keeps it alive until that call
            // returns.
            held = nullptr;
        }
        std::vector<CMaterial*> removed;
        Ref<CMaterial> held;
    };
    int deaths = 0;
    a->setAttachedObject(std::make_unique<SAttachment>(&deaths));
    // Setting a second attachment destroys the first at once, because the material owns just one.
    a->setAttachedObject(std::make_unique<SAttachment>(&deaths));
    EXPECT_EQ(deaths, 1);
    SDatabase database;
    database.held = a;
    a->setDatabase(&database);
    CMaterial* raw = a.get();
    a->detachFromDatabase();
    EXPECT_EQ(database.removed, std::vector<CMaterial*>{raw});
    EXPECT_EQ(a->getDatabase(), nullptr);
    // The first detach cleared the database pointer, so this one has nobody to ask and the list
    // keeps its single entry.
    a->detachFromDatabase();
    EXPECT_EQ(database.removed.size(), 1u);
    // The attachment writes to the local counter when it dies, so the material must be released
    // before the test returns and not with the fixture.
    a = nullptr;
    EXPECT_EQ(deaths, 2);
}

TEST_F(MaterialHashes, BatchingIgnoresBonesAndOrderSeesTheFirstMatrix) {
    setFloat(*a, 1, 0, 0, 1.0f);
    setFloat(*b, 1, 0, 0, 2.0f);
    // The materials differ in one bone value only. The flags 0x3000 leave bones out of the
    // comparison, and with 0 the same difference prevents batching.
    EXPECT_TRUE(a->canBatchWith(0, *b, 0, 0x3000, false));
    EXPECT_FALSE(a->canBatchWith(0, *b, 0, 0, false));
    setFloat(*b, 0 + 2, 0, 0, 3.0f);
    EXPECT_FALSE(a->canBatchWith(0, *b, 0, 0x3000, false));
    // The arrays differ only in their first matrix: one goes first.
    EXPECT_NE(a->lessForRendering(*b), b->lessForRendering(*a));
    // The matrices are equal again, which leaves the bones as the sole difference.
    setFloat(*a, 2, 0, 0, 3.0f);
    // The draw order compares every bound value, bones included.
    EXPECT_NE(a->lessForRendering(*b), b->lessForRendering(*a));
    setFloat(*a, 1, 0, 0, 2.0f);
    // With equal values neither material comes before the other, as a sort requires of its
    // comparison.
    EXPECT_FALSE(a->lessForRendering(*b));
    EXPECT_FALSE(b->lessForRendering(*a));
}

}  // namespace
}  // namespace vertix::video
