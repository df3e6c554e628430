/*
 * Feeds macro texts such as string(RTA(x)) through a parameter set into a block, then checks the
 * stored type code, what the typed readers return and the text a handler formats back. The fixture
 * joins the handlers with a table of setters and a factory that logs its calls, so name lookups
 * and material requests can be observed. Its parse helper empties the block first and reuses one
 * key, so an offset from one parse means nothing after the next. The last tests write setters and
 * materials into blocks directly and follow slots and reference counts.
 */
#include "pipeline_param_types.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "capturing_logger.h"
#include "render_target_enums.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace {

using vertix::video::CMaterial;
using vertix::video::CMaterialRenderer;

// Both bodies are empty because tests compare only the addresses. SetterA is registered with a
// user pointer and SetterB without one, so a lookup that mixes up the two entries shows in either
// field.
void SetterA(CMaterial*, uint16_t, const FixedString128*, void*) {}
void SetterB(CMaterial*, uint16_t, const FixedString128*, void*) {}

// A plain map from name to function and user pointer. Registering a name again replaces its entry,
// but values parsed earlier keep what they resolved.
class CTableRegistry : public IMaterialSetterRegistry {
public:
    void RegisterSetter(const std::string& name, MaterialSetterFn function, void* user) override {
        mSetters[name] = {function, user};
    }
    // An unknown name answers a value-initialised SMaterialSetter rather than failing. The test of
    // the name "Later" sees this as a null function and a null user.
    SMaterialSetter FindSetter(const std::string& name) const override {
        auto found = mSetters.find(name);
        return found != mSetters.end() ? found->second : SMaterialSetter{};
    }

private:
    std::map<std::string, SMaterialSetter> mSetters;
};

// Records what the MTL type asks for and answers a fresh material, or none
// for the file "missing.bdae".
class CRecordingFactory : public IMaterialFactory {
public:
    // Logs each request as text, a bar and the binding, before deciding whether to refuse it, so
    // refused requests are logged too. For MTL(key, scene.bdae, mat) the entry is
    // "scene.bdae,mat|key".
    vertix::Ref<CMaterial> createMaterial(vertix::video::IVideoDriver*, const std::string& text,
                                          const char* binding) override {
        // A null binding is written out as "(null)", since appending a null pointer to a string is
        // undefined and an empty binding must stay distinguishable from none.
        calls.push_back(text + "|" + (binding != nullptr ? binding : "(null)"));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "missing.bdae" and "missing.bdae,mat" are both refused.
        if (text.rfind("missing.bdae", 0) == 0) {
            return nullptr;
        }
        vertix::Ref<CMaterialRenderer> renderer(
            new CMaterialRenderer({}, std::vector<uint8_t>{}, nullptr));
        // The factory keeps one reference of its own to the latest material. Tests that count
        // references must include it: one here plus one in the block makes two.
        made = vertix::Ref<CMaterial>(new CMaterial(renderer, 0));
        return made;
    }
    std::vector<std::string> calls;
    vertix::Ref<CMaterial> made;
};

// A set with every pipeline macro type, as the compositor's and light
// manager's sets together would have them.
class PipelineParamTypes : public ::testing::Test {
protected:
    // Handlers receive pointers to the registry and the factory, which are members and already
    // constructed when this body runs.
    PipelineParamTypes() {
        mRegistry.RegisterSetter("Compositor_getResult", SetterA, &mUser);
        mRegistry.RegisterSetter("Visual_getSaturation", SetterB, nullptr);
        mSet.RegisterType(new CParamType_RenderTargetAttachment(), true);
        mSet.RegisterType(new CParamType_RenderTargetObject(), true);
        mSet.RegisterType(new CParamType_MtlSetter(&mRegistry), true);
        // The provider is a temporary that ends with this statement, so what it registers has to
        // work without it. The factory it was given lives on in the fixture.
        CMtlParamTypeProvider(nullptr, &mFactory).RegisterTypes(mSet);
        mSet.RegisterType(new CParamType_PassResult(), true);
        mSet.RegisterType(new CParamType_StrTokens(), true);
        mSet.RegisterType(new CParamType_Pass(), true);
        mSet.RegisterType(new CParamType_DayTime(), true);
        mSet.RegisterType(new CParamType_Pixels(nullptr), true);
    }

    // Parses one value "v" into a fresh block and answers its offset.
    int32_t Parse(const std::string& typed) {
        // Emptying the block first gives each parse a fresh slot. Without it, a refused text would
        // leave the previous value under "v" and the returned offset would look like a success.
        mBlock.ReleaseValues();
        // The caller gives the type word and its parentheses; the key and the closing semicolon
        // are added here. Parse("int(RTA(x))") therefore reads "v:int(RTA(x));".
        mSet.ParseGroupText(mBlock, "v:" + typed + ";");
        // The answer is -1 when the text stored nothing, which tests use to recognise a refused
        // token.
        return mBlock.FindOffset(FixedString128("v"));
    }
    // Finds the text without being told the type: each handler is asked to format the slot and the
    // first non-empty answer wins. This relies on handlers answering an empty text for slots that
    // are not theirs, so a new handler that formats foreign slots would mask those after it in the
    // list.
    std::string ToText(int32_t offset) {
        CParamTypeHandler* type = nullptr;
        for (const char* token : {"RTA", "RTO", "MTL_SETTER", "MTL", "PARAM", "PRET", "STR_TOKENS",
                                  "PASS", "DAY_TIME", "PIXELS"}) {
            // A token missing from the set is skipped, so the helper also works with a set that
            // lacks some of the types.
            if (CParamTypeHandler* t = mSet.FindType("string", token);
                t != nullptr && !t->Format(mBlock, offset).empty()) {
                type = t;
                break;
            }
        }
        return type != nullptr ? type->Format(mBlock, offset) : std::string("(none)");
    }

    // Only the address is used, as the user pointer that must come back with SetterA.
    int mUser = 0;
    // Members are destroyed in reverse order: the block goes first, then the set with its
    // handlers, then the factory and registry those handlers point to. Keep this order when adding
    // members.
    CTableRegistry mRegistry;
    CRecordingFactory mFactory;
    CParamGroupSet mSet;
    CParamBlock mBlock;
};

// A run of commas and spaces counts as one separator, and a separator at either end leaves an
// empty item beside it. So "a  ,, b" gives two items, ", a" gives an empty one and "a", and a
// single space gives two empty ones. An empty text still gives one item, never an empty list.
TEST(MacroArguments, SplitAtCommasAndSpacesWithRunsMerged) {
    const struct {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"a, b", {"a", "b"}},    {"Blur0, Blur1,Final", {"Blur0", "Blur1", "Final"}},
        {"a  ,, b", {"a", "b"}}, {", a", {"", "a"}},
        {"a,", {"a", ""}},       {"", {""}},
        {" ", {"", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitMacroArguments(c.text), c.items) << c.text;
    }
}

// Zero is also the number of a real name, ERTAT_RENDER_BUFFER, so Value alone cannot tell an
// unknown name from that one; Contains can. Lookup is case-sensitive, as the lower-case row shows.
TEST(RenderTargetEnums, KnownNamesAndZeroForOthers) {
    EXPECT_EQ(RenderTargetEnumTable::Value("ERTAT_TEXTURE"), 1);
    EXPECT_EQ(RenderTargetEnumTable::Value("EPF_R8G8B8A8"), 15);
    EXPECT_EQ(RenderTargetEnumTable::Value("EPF_DEPTH24"), 65);
    EXPECT_EQ(RenderTargetEnumTable::Value("EAA_INHERITED"), 6);
    EXPECT_EQ(RenderTargetEnumTable::Value("EPF_UNKNOWN"), kPixelFormatUnknown);
    EXPECT_EQ(RenderTargetEnumTable::Value("epf_r8g8b8a8"), 0);
    EXPECT_FALSE(RenderTargetEnumTable::Contains("NOPE"));
}

// The text read back is normalised for token lists: "Blur0, Blur1,Final" loses its space. PASS is
// the odd one out, stored as an ordinary string holding just the name, so its macro form does not
// come back.
TEST_F(PipelineParamTypes, EachTypeReadsBackItsText) {
    const struct {
        const char* value;
        uint32_t code;
        const char* text;
    } cases[] = {
        {"string(MTL_SETTER(Visual_getSaturation))", 13, "MTL_SETTER(Visual_getSaturation)"},
        {"string(DAY_TIME(6, 30))", 19, "DAY_TIME(6, 30)"},
        {"string(STR_TOKENS(Blur0, Blur1,Final))", 16, "STR_TOKENS(Blur0,Blur1,Final)"},
        {"string(PASS(Bloom))", kParamString, "Bloom"},
        {"string(PARAM(Exposure))", 20, "PARAM(Exposure)"},
        {"string(PRET(_PREVIOUS_, Color))", 14, "PRET(_PREVIOUS_, Color)"},
        {"string(RTA(SceneColor))", 11, "RTA(SceneColor)"},
        {"string(RTO(Main))", 12, "RTO(Main)"},
        {"string(MTL(key, scene.bdae, mat))", 17, "MTL(key, scene.bdae, mat)"},
        {"string(PIXELS(lut.png))", 18, "PIXELS(lut.png)"},
    };
    for (const auto& c : cases) {
        const int32_t offset = Parse(c.value);
        // Stops at a failed parse, because -1 is no slot whose type could be read.
        ASSERT_NE(offset, -1) << c.value;
        EXPECT_EQ(mBlock.TypeAt(offset), c.code) << c.value;
        EXPECT_EQ(ToText(offset), c.text) << c.value;
    }
}

// A macro needs both the string type word and an opening parenthesis. string(RTA) stays the plain
// text, and the same macro inside int(...) is read as an integer.
TEST_F(PipelineParamTypes, MacrosOnlyFromStringValuesWithAParenthesis) {
    int32_t offset = Parse("string(RTA)");
    ASSERT_NE(offset, -1);
    EXPECT_EQ(mBlock.TypeAt(offset), kParamString);
    offset = Parse("int(RTA(x))");
    ASSERT_NE(offset, -1);
    EXPECT_EQ(mBlock.TypeAt(offset), kParamInt);
    // A token no type knows stores nothing; the rest of the group is read.
    mBlock.ReleaseValues();
    // Written without the helper because two keys are needed in one group: the refused "a" comes
    // first, so finding "b" proves that reading went on.
    mSet.ParseGroupText(mBlock, "a:string(NOPE(x));b:string(RTA(x));");
    EXPECT_EQ(mBlock.FindOffset(FixedString128("a")), -1);
    EXPECT_NE(mBlock.FindOffset(FixedString128("b")), -1);
    // Tokens are case-sensitive.
    EXPECT_EQ(Parse("string(rta(x))"), -1);
}

// The first macro argument is the setter's name and up to four more are passed on, so "Blur1"
// lands in arguments[0]. Unfilled places hold EmptySetterArgument().
TEST_F(PipelineParamTypes, MaterialSetterResolvesAtParseTime) {
    SMaterialSetterValue value;
    ASSERT_TRUE(ReadMaterialSetter(mBlock,
                                   Parse("string(MTL_SETTER(Compositor_getResult, Blur1, "
                                         "Color))"),
                                   value));
    EXPECT_EQ(value.function, &SetterA);
    EXPECT_EQ(value.user, &mUser);
    EXPECT_EQ(value.arguments[0], FixedString128("Blur1"));
    EXPECT_EQ(value.arguments[1], FixedString128("Color"));
    EXPECT_EQ(value.arguments[2], EmptySetterArgument());
    EXPECT_EQ(value.arguments[3], EmptySetterArgument());

    // A setter registered after the value was parsed is not seen by it.
    const int32_t offset = Parse("string(MTL_SETTER(Later))");
    mRegistry.RegisterSetter("Later", SetterB, nullptr);
    ASSERT_TRUE(ReadMaterialSetter(mBlock, offset, value));
    // Reading succeeds even though the name was unknown at parse time, so a caller has to test the
    // function pointer and not just the result. The null user also shows that the reader overwrote
    // what the first read left in the same variable.
    EXPECT_EQ(value.function, nullptr);
    EXPECT_EQ(value.user, nullptr);
}

// Omitted fields read as 0 and signs are accepted. A field with trailing letters, such as 9x,
// becomes 0 with one "Exception" warning while the fields after it are still read. Numbers out of
// range are clamped to the 32-bit limits without a warning.
TEST_F(PipelineParamTypes, DayTimeFields) {
    vertix::Ref<vertix::test::CapturingLogger> logger(new vertix::test::CapturingLogger());
    vertix::setLogger(logger.get());
    const struct {
        const char* value;
        int32_t h, m, s;
        size_t exceptions;
    } cases[] = {
        {"string(DAY_TIME(6, 30))", 6, 30, 0, 0},
        {"string(DAY_TIME(18))", 18, 0, 0, 0},
        {"string(DAY_TIME(7,15,30))", 7, 15, 30, 0},
        {"string(DAY_TIME(-1,+2,3))", -1, 2, 3, 0},
        {"string(DAY_TIME(9x, 5))", 0, 5, 0, 1},
        {"string(DAY_TIME(99999999999, -99999999999))", INT32_MAX, INT32_MIN, 0, 0},
    };
    for (const auto& c : cases) {
        logger->clear();
        // No row expects -7, so a field the reader forgot to write would be noticed.
        int32_t h = -7, m = -7, s = -7;
        ASSERT_TRUE(ReadDayTime(mBlock, Parse(c.value), h, m, s)) << c.value;
        EXPECT_EQ(h, c.h) << c.value;
        EXPECT_EQ(m, c.m) << c.value;
        EXPECT_EQ(s, c.s) << c.value;
        const auto warnings = logger->linesAt(vertix::ELL_WARNING);
        EXPECT_EQ(warnings.size(), c.exceptions) << c.value;
        for (const std::string& line : warnings) {
            EXPECT_EQ(line, "Exception");
        }
    }
    // Detaches the logger that belongs to this test, so that later tests do not log into it.
    vertix::setLogger(nullptr);
}

// With one argument RTO names an existing target: defined is 0 and the argument becomes the key.
// With a size and formats it describes a new one: defined is 1 and the size and formats are filled
// in.
TEST_F(PipelineParamTypes, RenderTargetObjects) {
    SRenderTargetObjectDesc named = ReadRenderTargetObject(mBlock, Parse("string(RTO(Main))"));
    EXPECT_EQ(named.defined, 0);
    EXPECT_EQ(named.key, FixedString128("Main"));
    EXPECT_FALSE(named.relative);
    EXPECT_EQ(named.colorType, 3);
    EXPECT_EQ(named.depthFormat, 72);

    SRenderTargetObjectDesc tmp = ReadRenderTargetObject(
        mBlock, Parse("string(RTO(Tmp, %50x50, ERTAT_TEXTURE+EPF_R8G8B8A8))"));
    EXPECT_EQ(tmp.text, "RTO(Tmp, %50x50, ERTAT_TEXTURE+EPF_R8G8B8A8)");
    EXPECT_EQ(tmp.defined, 1);
    EXPECT_EQ(tmp.key, FixedString128::FromHalves(0, 0));
    // One percent sign before the first number makes both numbers relative, so %50x50 is 50 by 50
    // per cent.
    EXPECT_TRUE(tmp.relative);
    EXPECT_EQ(tmp.width, 50);
    EXPECT_EQ(tmp.height, 50);
    EXPECT_EQ(tmp.colorType, 1);
    EXPECT_EQ(tmp.colorFormat, 15);
    // The macro gave no depth part, so type 3 and format 72 are the same defaults the named target
    // shows.
    EXPECT_EQ(tmp.depthType, 3);
    EXPECT_EQ(tmp.depthFormat, 72);

    SRenderTargetObjectDesc full = ReadRenderTargetObject(
        mBlock, Parse("string(RTO(T, 256x-128, ERTAT_RENDER_BUFFER+EPF_R5G6B5, "
                      "ERTAT_RENDER_BUFFER+EPF_DEPTH24))"));
    EXPECT_FALSE(full.relative);
    EXPECT_EQ(full.width, 256);
    // The parser keeps a negative size as written, so whoever turns a description into a target
    // receives the sign.
    EXPECT_EQ(full.height, -128);
    EXPECT_EQ(full.colorType, 0);
    EXPECT_EQ(full.colorFormat, 4);
    EXPECT_EQ(full.depthType, 0);
    EXPECT_EQ(full.depthFormat, 65);

    // Names the table lacks read as 0; a block without the value gives the
    // default object.
    SRenderTargetObjectDesc odd =
        ReadRenderTargetObject(mBlock, Parse("string(RTO(T, 8x8, WHAT+EVER))"));
    EXPECT_EQ(odd.colorType, 0);
    EXPECT_EQ(odd.colorFormat, 0);
    SRenderTargetObjectDesc absent = ReadRenderTargetObject(mBlock, -1);
    EXPECT_EQ(absent.defined, 0);
    EXPECT_EQ(absent.colorType, 3);
    EXPECT_EQ(absent.colorFormat, 72);
}

// RTA and PARAM take everything between the parentheses as one name, spaces and commas included,
// while PRET and STR_TOKENS split it.
TEST_F(PipelineParamTypes, AttachmentsPassResultsAndTokens) {
    FixedString128 key;
    ASSERT_TRUE(ReadAttachmentKey(mBlock, Parse("string(RTA(Scene Color))"), key));
    EXPECT_EQ(key, FixedString128("Scene Color"));

    const int32_t pret = Parse("string(PRET(_PREVIOUS_, Color))");
    std::string pass;
    ASSERT_TRUE(ReadPassName(mBlock, pret, pass));
    EXPECT_EQ(pass, "_PREVIOUS_");
    // A PRET slot answers two readers: its first argument is the pass and its second the
    // attachment key. An RTA slot has only the key, which is why ReadPassName refuses it at the
    // end.
    ASSERT_TRUE(ReadAttachmentKey(mBlock, pret, key));
    EXPECT_EQ(key, FixedString128("Color"));

    std::vector<std::string> tokens;
    ASSERT_TRUE(ReadTokens(mBlock, Parse("string(STR_TOKENS(Blur0, Blur1,Final))"), tokens));
    EXPECT_EQ(tokens, (std::vector<std::string>{"Blur0", "Blur1", "Final"}));

    std::string name;
    ASSERT_TRUE(ReadParamName(mBlock, Parse("string(PARAM(a, b))"), name));
    EXPECT_EQ(name, "a, b");
    // Readers refuse a slot of another type.
    EXPECT_FALSE(ReadTokens(mBlock, mBlock.FindOffset(FixedString128("v")), tokens));
    EXPECT_FALSE(ReadPassName(mBlock, Parse("string(RTA(x))"), pass));
}

TEST_F(PipelineParamTypes, MaterialsComeFromTheFactory) {
    const int32_t offset = Parse("string(MTL(key, scene.bdae, mat))");
    ASSERT_EQ(mFactory.calls.size(), 1u);
    // The macro puts the binding first, but the factory takes it last; the remaining arguments are
    // rejoined with a comma and no space.
    EXPECT_EQ(mFactory.calls[0], "scene.bdae,mat|key");
    ASSERT_TRUE(mFactory.made);
    EXPECT_EQ(PeekMaterial(mBlock, offset), mFactory.made.get());
    // The block holds its own reference until the value is released.
    EXPECT_EQ(mFactory.made->getReferenceCount(), 2);
    mBlock.ReleaseValues();
    // Only the factory's own reference is left, so releasing the block gave up exactly the one it
    // held.
    EXPECT_EQ(mFactory.made->getReferenceCount(), 1);

    EXPECT_EQ(PeekMaterial(mBlock, Parse("string(MTL(key))")), mFactory.made.get());
    // With nothing after the binding the factory is still asked, with an empty text before the
    // bar.
    EXPECT_EQ(mFactory.calls.back(), "|key");
    const int32_t missing = Parse("string(MTL(k, missing.bdae))");
    ASSERT_NE(missing, -1);
    // A refused material still occupies a slot and keeps its text, so a valid offset does not
    // promise a material.
    EXPECT_EQ(PeekMaterial(mBlock, missing), nullptr);
    EXPECT_EQ(ToText(missing), "MTL(k, missing.bdae)");
}

// Texts the types cannot give a meaning are refused with a warning and leave
// the key as it was.
TEST_F(PipelineParamTypes, MalformedMacrosStoreNothing) {
    // Sizes need exactly two whole numbers, each format entry needs a name on both sides of a
    // plus, and at most two such entries may follow. Unlike in DAY_TIME, a number too large is
    // refused and not clamped. The last row has five arguments after the setter name, one more
    // than fit.
    const char* cases[] = {
        "string(PRET(OnlyPass))",
        "string(RTO(T, 50x50))",
        "string(RTO(T, 50, ERTAT_TEXTURE+EPF_R8G8B8A8))",
        "string(RTO(T, 50x50x2, ERTAT_TEXTURE+EPF_R8G8B8A8))",
        "string(RTO(T, 5ax50, ERTAT_TEXTURE+EPF_R8G8B8A8))",
        "string(RTO(T, %x50, ERTAT_TEXTURE+EPF_R8G8B8A8))",
        "string(RTO(T, 50x50, ERTAT_TEXTURE))",
        "string(RTO(T, 50x50, ERTAT_TEXTURE+EPF_R8G8B8A8, ERTAT_TEXTURE))",
        "string(RTO(T, 50x50, A+B, C+D, E+F))",
        "string(RTO(T, 99999999999x1, A+B))",
        "string(MTL_SETTER(Compositor_getResult, a, b, c, d, e))",
    };
    vertix::Ref<vertix::test::CapturingLogger> logger(new vertix::test::CapturingLogger());
    vertix::setLogger(logger.get());
    for (const char* value : cases) {
        logger->clear();
        mBlock.ReleaseValues();
        // A good value goes in first under the same key, so the checks below can tell "left alone"
        // from "cleared" or "half overwritten".
        mSet.ParseGroupText(mBlock, "v:string(RTA(kept));v:" + std::string(value) + ";");
        const int32_t offset = mBlock.FindOffset(FixedString128("v"));
        ASSERT_NE(offset, -1) << value;
        EXPECT_EQ(mBlock.TypeAt(offset), 11u) << value;
        EXPECT_EQ(ToText(offset), "RTA(kept)") << value;
        EXPECT_EQ(logger->linesAt(vertix::ELL_WARNING).size(), 1u) << value;
    }
    vertix::setLogger(nullptr);
}

// A key written again with another type moves to a new slot: the larger
// payload never lands on the smaller one in place, and every owned text is
// released once (the sanitizers watch this test).
TEST_F(PipelineParamTypes, RewritingAKeyWithAnotherTypeRemapsIt) {
    mBlock.ReleaseValues();
    mSet.ParseGroupText(mBlock,
                        "v:string(PARAM(small));"
                        "v:string(RTO(Tmp, %50x50, ERTAT_TEXTURE+EPF_R8G8B8A8));"
                        "v:string(RTO(Tmp, 20x10, ERTAT_TEXTURE+EPF_R8G8B8));"
                        "w:string(RTO(Main));w:string(PARAM(x));");
    const int32_t v = mBlock.FindOffset(FixedString128("v"));
    EXPECT_EQ(mBlock.TypeAt(v), 12u);
    // PARAM to RTO opened a new slot with a fresh counter; the second RTO has the same type, is
    // written in place and raises the counter to 1.
    EXPECT_EQ(mBlock.SetCounterAt(v), 1u);
    EXPECT_EQ(ReadRenderTargetObject(mBlock, v).width, 20);
    EXPECT_EQ(ToText(mBlock.FindOffset(FixedString128("w"))), "PARAM(x)");

    // A merged copy owns its own texts.
    CParamBlock copy;
    // The second merge writes over values the copy already owns, which exercises the release of
    // its old texts.
    copy.Merge(mBlock);
    copy.Merge(mBlock);
    // Releasing the source before reading the copy would expose a text that the two blocks shared.
    mBlock.ReleaseValues();
    EXPECT_EQ(ReadRenderTargetObject(copy, copy.FindOffset(FixedString128("v"))).text,
              "RTO(Tmp, 20x10, ERTAT_TEXTURE+EPF_R8G8B8)");
}

TEST_F(PipelineParamTypes, ReplaceWithSetterAppendsAndRemaps) {
    mBlock.ReleaseValues();
    mSet.ParseGroupText(mBlock, "Saturation:string(MTL_SETTER(Compositor_getResult, a));");
    const FixedString128 key("Saturation");
    const int32_t before = mBlock.FindOffset(key);
    // The text and the resolved setter are passed separately, so the caller must keep them in
    // agreement; both are checked below.
    ReplaceWithSetter(mBlock, key, "MTL_SETTER(Visual_getSaturation)",
                      mRegistry.FindSetter("Visual_getSaturation"));
    const int32_t after = mBlock.FindOffset(key);
    // The type is unchanged, yet the key moves to a higher offset instead of being rewritten in
    // place. An offset saved before the call no longer belongs to the key, and the old argument
    // "a" is gone with it.
    EXPECT_GT(after, before);
    SMaterialSetterValue value;
    ASSERT_TRUE(ReadMaterialSetter(mBlock, after, value));
    EXPECT_EQ(value.function, &SetterB);
    EXPECT_EQ(value.arguments[0], EmptySetterArgument());
    EXPECT_EQ(ToText(after), "MTL_SETTER(Visual_getSaturation)");
}

// A scene database's list: it holds one reference per material it lists.
class CMaterialList : public vertix::video::IMaterialDatabase {
public:
    // Sets the link back to the list as well as taking a reference; through that link the material
    // can be taken off again.
    void add(CMaterial* material) {
        material->setDatabase(this);
        entries.emplace_back(material);
    }
    void removeMaterial(CMaterial* material) override {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->get() == material) {
                // Erasing drops the list's reference, which may be the last, and invalidates the
                // iterator, so the loop must end here. A material that is not listed is ignored.
                entries.erase(it);
                return;
            }
        }
    }
    std::vector<vertix::Ref<CMaterial>> entries;
};

// The list is declared before the block and the materials, so it is destroyed after them and is
// still there for any removal they cause.
TEST(PipelineMaterialValue, ReplacingTheLastHeldListedMaterialTakesItOffItsList) {
    CMaterialList database;
    vertix::Ref<CMaterial> first(new CMaterial(nullptr, 0));
    database.add(first.get());
    CParamBlock block;
    const FixedString128 key("m");
    WriteMaterialValue(block, key, "MTL(a)", first.get());
    // A raw pointer lets the counts be read without adding a holder. It is valid only while the
    // list or the value holds the material, hence not used after the replacement.
    CMaterial* listed = first.get();
    first = nullptr;  // now held by the list and the value only
    ASSERT_EQ(listed->getReferenceCount(), 2);

    // Written again with itself, the count stays and the list keeps it.
    WriteMaterialValue(block, key, "MTL(a)", listed);
    EXPECT_EQ(listed->getReferenceCount(), 2);
    ASSERT_EQ(database.entries.size(), 1u);

    // Replaced, it leaves the list (and is freed) instead of staying listed
    // with no holder but the list.
    vertix::Ref<CMaterial> second(new CMaterial(nullptr, 0));
    WriteMaterialValue(block, key, "MTL(b)", second.get());
    EXPECT_TRUE(database.entries.empty());
    EXPECT_EQ(PeekMaterial(block, block.FindOffset(key)), second.get());
    // The test's own Ref and the value hold it; it was never added to the list.
    EXPECT_EQ(second->getReferenceCount(), 2);
}

}  // namespace
