// The compositor on a real OpenGL ES context: chains and passes from
// "Compositor" files, the blur's levels and pooled targets as the
// render-target provider sees them, results, the default blur material, the
// setters, and a blit and a two-level blur of a test picture compared with
// golden pictures (VERTIX_WRITE_GOLDEN=1 writes them anew). The blur and the
// final compose draw with the demo's own effects and shaders.
#include "compositor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content_material.h"
#include "gl_programmable_fixture.h"
#include "light_manager.h"
#include "parameter_renderer.h"
#include "render_target_manager.h"
#include "scene_gl_support.h"
#include "screen_pass_material.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/video/image.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/render_target.h"
#include "vertix/video/texture.h"

namespace {

namespace video = vertix::video;
using vertix::Ref;

// Copies the text to the heap, as callers pass temporaries and string literals. Nothing here
// deletes the copy: the final true hands the buffer over to the returned file.
Ref<vertix::io::IReadFile> CompositorXml(const std::string& text, const char* name) {
    auto* bytes = new char[text.size()];
    std::memcpy(bytes, text.data(), text.size());
    return Ref<vertix::io::IReadFile>(
        new vertix::io::CMemoryReadFile(bytes, static_cast<int64_t>(text.size()), name, true));
}

// A material with a "texture0" sampler and a 4x4 matrix, two techniques.
Ref<video::CMaterial> CompositorBlurMaterial() {
    // The order of the parameters matters: the tests address them by index, 0 for "texture0" and 1
    // for "matrix".
    return Ref<video::CMaterial>(new video::CMaterial(
        pipeline_test::ParameterRenderer(
            {{"texture0", video::ESPVT_SAMPLER2D}, {"matrix", video::ESPVT_FLOAT4X4}},
            {"horizontal", "vertical"}),
        0));
}

// Both paths come from the build. The content directory holds the scene sources and, under
// "shaders", the listed shaders; the data directory holds the golden pictures.
const std::string kCompositorContent = KQ_DEMO_CONTENT_DIR;
const std::string kCompositorData = KQ_PIPELINE_TEST_DATA;

// Shares its name with the helper it calls, so the namespace prefix inside is needed to reach that
// one. A compile failure is reported with its reason and null is returned: a fatal assertion
// cannot be used in a function that returns a value.
Ref<video::CMaterial> ContentMaterial(video::IVideoDriver* driver, const std::string& source) {
    std::string error;
    Ref<video::CMaterial> material =
        pipeline_test::ContentMaterial(driver, kCompositorContent + "/" + source, &error);
    EXPECT_TRUE(material) << error;
    return material;
}

// Makes "gauss_5x5_faked.bdae" from its content source and anything else
// as a bare two-technique material.
class CompositorFactory : public IMaterialFactory {
public:
    Ref<video::CMaterial> createMaterial(video::IVideoDriver* driver, const std::string& text,
                                         const char* binding) override {
        // Recorded before the failure check, so a refused request counts as a call too. The entry
        // reads "file|binding", for example "gauss_5x5_faked.bdae|SceneBlur"; a null binding
        // leaves nothing after the bar.
        calls.push_back(text + "|" + (binding != nullptr ? binding : ""));
        if (fail) {
            return nullptr;
        }
        if (text == kDefaultBlurMaterialFile) {
            return ContentMaterial(driver, "gauss_5x5_faked.scene.xml");
        }
        if (text == "final_compose.bdae") {
            return ContentMaterial(driver, "final_compose.scene.xml");
        }
        return CompositorBlurMaterial();
    }
    std::vector<std::string> calls;
    // Read at the time of each call, so a test can let one load succeed and make the next one
    // fail.
    bool fail = false;
};

// Forwards to the render-target manager and records the pool traffic.
class CompositorTargets : public IRenderTargetProvider {
public:
    // One request as the compositor made it, together with the name the target was lent under. The
    // tests match this name against result keys and against the released names.
    struct SBorrow {
        int32_t width, height, colorKind, colorFormat, depthKind, depthFormat;
        std::string name;
    };
    explicit CompositorTargets(CRenderTargetManager& manager) : manager_(manager) {}

    boost::intrusive_ptr<video::ITexture> GetAttachmentTexture(const FixedString128& n) override {
        return manager_.GetAttachmentTexture(n);
    }
    boost::intrusive_ptr<video::ITexture> GetTargetTexture(const FixedString128& target,
                                                           const FixedString128& which) override {
        return manager_.GetTargetTexture(target, which);
    }
    Ref<video::IRenderTarget> GetRenderTarget(const FixedString128& name) override {
        return manager_.GetRenderTarget(name);
    }
    Ref<video::IRenderTarget> GetTemporaryRenderTarget(int32_t percentage, int32_t width,
                                                       int32_t height, FixedString128& name,
                                                       int32_t colorKind, int32_t colorFormat,
                                                       int32_t depthKind,
                                                       int32_t depthFormat) override {
        // The manager is called first because the name is a reference it may fill in; recording
        // earlier would store the name passed in, not the one that identifies the pooled target.
        Ref<video::IRenderTarget> target = manager_.GetTemporaryRenderTarget(
            percentage, width, height, name, colorKind, colorFormat, depthKind, depthFormat);
        borrowed.push_back(
            {width, height, colorKind, colorFormat, depthKind, depthFormat, name.c_str()});
        return target;
    }
    void ReleaseTemporaryRenderTarget(const FixedString128& name) override {
        released.push_back(name.c_str());
        manager_.ReleaseTemporaryRenderTarget(name);
    }
    // Forwarded without an entry in the released list, which therefore holds single releases and
    // nothing else.
    void ReleaseAllTemporaryRenderTargets() override {
        manager_.ReleaseAllTemporaryRenderTargets();
    }

    std::vector<SBorrow> borrowed;
    std::vector<std::string> released;

private:
    // Not owned: the manager has to outlive this wrapper, which is why the fixture's TearDown
    // resets the wrapper first.
    CRenderTargetManager& manager_;
};

// Groups starting with RTA_ describe attachments and those starting with RTO_ the targets built on
// them; lookups leave the prefix out, as in "Wide" or "Out". Wide (512x256) leaves room for
// several blur levels, while Small (64x32) already has one side below the 64x64 the blur tests ask
// for. Changing a size invalidates the expected level tables.
const char* const kCompositorTargets = R"(<?xml version="1.0"?><attributes>
  <group name="RTA_Wide"><string name="RTA_SizeLayout" value="512x256"/>
    <string name="RTA_PixelFormat" value="EPF_R8G8B8A8"/><string name="RTA_Type" value="ERTAT_TEXTURE"/></group>
  <group name="RTA_Small"><string name="RTA_SizeLayout" value="64x32"/>
    <string name="RTA_PixelFormat" value="EPF_R8G8B8A8"/><string name="RTA_Type" value="ERTAT_TEXTURE"/></group>
  <group name="RTA_OutColor"><string name="RTA_SizeLayout" value="32x32"/>
    <string name="RTA_PixelFormat" value="EPF_R8G8B8A8"/><string name="RTA_Type" value="ERTAT_TEXTURE"/></group>
  <group name="RTA_SrcColor"><string name="RTA_SizeLayout" value="32x32"/>
    <string name="RTA_PixelFormat" value="EPF_R8G8B8A8"/><string name="RTA_Type" value="ERTAT_TEXTURE"/>
    <string name="RTA_MinFilter" value="ETFT_LINEAR"/><string name="RTA_MaxFilter" value="ETFT_LINEAR"/></group>
  <group name="RTO_Out"><string name="RTO_ColorName" value="OutColor"/></group>
  <group name="RTO_Src"><string name="RTO_ColorName" value="SrcColor"/></group>
</attributes>)";

class CompositorTest : public video::test::GLProgrammableFixture {
protected:
    CompositorTest() : GLProgrammableFixture("compositor") {}
    void SetUp() override {
        GLProgrammableFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so this one must
        // stop itself before it uses a driver that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        kqtools::ShaderPakWriter shaders;
        EXPECT_GT(video::test::addListedShaders(shaders, kCompositorContent + "/shaders"), 0);
        // The test picture: a 4 x 4 checker of red and blue cells, green
        // growing to the right.
        shaders.addSource("GLSL/checker.frag",
                          "precision mediump float;\n"
                          "varying vec2 uv;\n"
                          "varying vec2 pixel;\n"
                          "VERTIX_ALPHA_REF_UNIFORM\n"
                          "void main() { vec2 cell = floor(uv * 4.0);\n"
                          "  float on = mod(cell.x + cell.y, 2.0);\n"
                          "  gl_FragColor = vec4(on, uv.x, 1.0 - on, 1.0); }\n");
        // The name is what createShader("checker") asks for later. In the picture, uv (0.3, 0.1)
        // falls in cell (1, 0), the sum 1 is odd, and the pixel is red 1, green 0.3, blue 0; one
        // cell to the left the sum is 0 and the pixel is blue.
        addShaderVariant(shaders, "checker", "GLSL/screen_quad.vert", "GLSL/checker.frag");
        ASSERT_TRUE(shaders.write(pakRoot_));
        driver_ = driver;
        // The flag is reset through a static call and so is not tied to one manager. Each test
        // makes a new manager that has to load the target file itself.
        CRenderTargetManager::ResetLoadedFlagForTests();
        manager_ = std::make_unique<CRenderTargetManager>(driver_.get());
        manager_->SetScreenSize(video::test::kSize, video::test::kSize);
        manager_->LoadRenderTargets(CompositorXml(kCompositorTargets, "RenderTarget.xml").get());
        targets_ = std::make_unique<CompositorTargets>(*manager_);
    }
    void TearDown() override {
        // The order runs from user to used: the shared quad while the driver is alive, the
        // compositor before the provider it was loaded with, the provider before the manager it
        // refers to, and the driver reference before the base class takes the context down.
        ReleaseScreenQuad();
        compositor_.reset();
        targets_.reset();
        manager_.reset();
        driver_ = nullptr;
        GLProgrammableFixture::TearDown();
    }
    // Replaces the compositor, so results, materials and parameters of an earlier load are gone.
    // The records in targets_ and factory_ stay, and a test that loads more than once clears or
    // accounts for them itself.
    void Load(const std::string& body) {
        compositor_ = std::make_unique<CCompositor>();
        // Lives for this call only, whereas the target provider and the factory are fixture
        // members that remain valid during later runs.
        CMtlParamTypeProvider materials(driver_.get(), &factory_);
        compositor_->Load(
            CompositorXml("<?xml version=\"1.0\"?><attributes>" + body + "</attributes>",
                          "Compositor.xml")
                .get(),
            targets_.get(), &factory_, {manager_.get(), &materials});
        compositor_->Enable();
    }
    void Run(const char* chain) { compositor_->Run(driver_.get(), FixedString128(chain)); }
    // Builds the group of one blur pass. The size is a "width,height" string, and extra is further
    // XML placed inside the group; without a Material there, the pass uses the default blur
    // material.
    static std::string Blur(const char* name, const char* source, const char* size, int step,
                            const std::string& extra = "") {
        return std::string("<group name=\"") + name +
               "\"><string name=\"Delegate\" value=\"BuiltIn_GaussianBlur\"/>"
               "<string name=\"Source\" value=\"" +
               source + "\"/><vector2d name=\"TargetSize\" value=\"" + size +
               "\"/><int name=\"DownscalingStep\" value=\"" + std::to_string(step) + "\"/>" +
               extra + "</group>";
    }
    // A chain is a string parameter listing its passes: Chain("Blur", "B") gives the name "Blur"
    // with the value STR_TOKENS(B). Several passes are separated by commas and run in that order.
    static std::string Chain(const char* name, const char* passes) {
        return std::string("<string name=\"") + name + "\" value=\"STR_TOKENS(" + passes + ")\"/>";
    }

    // Members are destroyed in reverse order, so this order also puts the compositor first and the
    // driver last.
    Ref<video::IVideoDriver> driver_;
    std::unique_ptr<CRenderTargetManager> manager_;
    std::unique_ptr<CompositorTargets> targets_;
    CompositorFactory factory_;
    std::unique_ptr<CCompositor> compositor_;
};

TEST_F(CompositorTest, BlurLevelsAndPooledTargets) {
    struct Row {
        const char* source;
        const char* targetSize;
        int step;
        // Expected sizes, largest first. Each level divides both sides by two to the power of the
        // step: Wide with step 2 goes from 512x256 to 128x64 and then 32x16, where the smaller
        // side meets the target of 16. Small with step 1 would become 32x16 and is held at 64x64.
        std::vector<std::pair<int, int>> levels;
    };
    const Row rows[] = {
        // The smaller side reaches 64, no side goes below the target size.
        {"RTA(Wide)", "64,64", 1, {{256, 128}, {128, 64}}},
        // Already at the target size: exactly one level, held at it.
        {"RTA(Small)", "64,64", 1, {{64, 64}}},
        {"RTA(Wide)", "16,16", 2, {{128, 64}, {32, 16}}},
        // Only the step modulo 32 counts.
        {"RTA(Wide)", "64,64", 33, {{256, 128}, {128, 64}}},
        // A step of 0 ends when the source is already at its target size.
        {"RTA(Small)", "64,64", 0, {{64, 64}}},
        // A negative target size counts as none: down to a side of 0,
        // drawn into one pixel.
        {"RTA(Small)", "-8,-8", 3, {{8, 4}, {1, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.source) + " " + row.targetSize + " step " +
                     std::to_string(row.step));
        // Naming a material of its own keeps the default blur effect out of this test; the factory
        // answers "blur.bdae" with the bare two-technique material, which is enough to follow the
        // pool traffic.
        Load(Chain("Blur", "B") + Blur("B", row.source, row.targetSize, row.step,
                                       "<string name=\"Material\" value=\"MTL(B, blur.bdae)\"/>"));
        targets_->borrowed.clear();
        targets_->released.clear();
        Run("Blur");
        // Each level borrows two targets, A and then B. This has to be fatal, as the loop below
        // indexes the list by level: level 1 reads entries 2 and 3.
        ASSERT_EQ(targets_->borrowed.size(), 2 * row.levels.size()) << logger_->all();
        for (size_t level = 0; level < row.levels.size(); ++level) {
            for (int k = 0; k < 2; ++k) {
                const auto& b = targets_->borrowed[2 * level + static_cast<size_t>(k)];
                EXPECT_EQ(b.width, row.levels[level].first) << level;
                EXPECT_EQ(b.height, row.levels[level].second) << level;
                EXPECT_EQ(b.colorKind, 1);
                EXPECT_EQ(b.colorFormat, 10);
                EXPECT_EQ(b.depthKind, 3);
                EXPECT_EQ(b.depthFormat, 72);
            }
            // Only A goes back to the pool; B is the level's output.
            EXPECT_EQ(targets_->released[level], targets_->borrowed[2 * level].name);
        }
        // With the names compared above, this shows that no B was returned during the run: two
        // levels mean four borrowed and two released.
        EXPECT_EQ(targets_->released.size(), row.levels.size());
        const std::string lastB = targets_->borrowed.back().name;
        EXPECT_EQ(std::string(compositor_->GetResultKey("B").c_str()), lastB);
        EXPECT_EQ(std::string(compositor_->GetResultKey("_PREVIOUS_").c_str()), lastB);
        // Returns the B targets the run left borrowed, so the next row does not start with them
        // still lent out. It goes to the manager directly and leaves the records alone.
        manager_->ReleaseAllTemporaryRenderTargets();
    }
    // Checked once for all rows, so the unusual steps 33 and 0 and the negative target size must
    // also pass without an error.
    EXPECT_TRUE(logger_->linesAt(vertix::ELL_ERROR).empty()) << logger_->all();
}

TEST_F(CompositorTest, RefusesABlurThatCannotEnd) {
    // 0, 32 and 64 are all 0 modulo 32, so the 512x256 source would never get smaller. The
    // negative steps are refused for their sign: -31 is 1 modulo 32, a step that works when given
    // as 1.
    for (int step : {0, 32, 64, -1, -31}) {
        SCOPED_TRACE(step);
        logger_->clear();
        Load(Chain("Blur", "B") + Blur("B", "RTA(Wide)", "64,64", step));
        targets_->borrowed.clear();
        Run("Blur");
        // The second run is here for the log: the refusal must borrow nothing both times and yet
        // be reported once. The log is cleared for each step, so the count belongs to this load.
        Run("Blur");
        EXPECT_TRUE(targets_->borrowed.empty());
        EXPECT_EQ(logger_->linesAt(vertix::ELL_ERROR).size(), 1u) << logger_->all();
        EXPECT_EQ(compositor_->GetResultKey("B"), FixedString128::FromHalves(0, 0));
    }
}

TEST_F(CompositorTest, DefaultBlurMaterialLoadsOnce) {
    Load(Chain("Blur", "SceneBlur") + Blur("SceneBlur", "RTA(Wide)", "64,64", 1));
    Run("Blur");
    // The first run leaves its B targets borrowed; they go back before the second run.
    manager_->ReleaseAllTemporaryRenderTargets();
    Run("Blur");
    // Two runs and one entry: the material is kept after its first creation. The file is the
    // default one, as the pass names no material, and the binding is the pass name.
    EXPECT_EQ(factory_.calls, std::vector<std::string>{"gauss_5x5_faked.bdae|SceneBlur"});
    Ref<video::CMaterial> material = compositor_->GetPassMaterial("SceneBlur");
    ASSERT_TRUE(material);
    // The last level's input is not kept by the material.
    video::ITexture* kept = nullptr;
    // Copies the texture pointer straight out of the material's parameter storage, element 0 of
    // parameter 0.
    std::memcpy(&kept, material->getParameterElement(0, 0), sizeof kept);
    EXPECT_EQ(kept, nullptr);

    // A factory that fails leaves the pass without a blur, said once.
    factory_.fail = true;
    Load(Chain("Blur", "Other") + Blur("Other", "RTA(Wide)", "64,64", 1));
    // Cleared after the load and before the runs, so the single error counted below was written by
    // a run.
    logger_->clear();
    Run("Blur");
    Run("Blur");
    EXPECT_EQ(logger_->linesAt(vertix::ELL_ERROR).size(), 1u) << logger_->all();
}

// One chain covers a pass without a target, one with a named target, one with a pooled target, an
// unknown delegate and a pass without a delegate. ReadNamed is left out of the chain: its source
// can be resolved without running it.
TEST_F(CompositorTest, BlitResultsAndPreviousPass) {
    Load(
        Chain("Chain", "Plain, Named, Anonymous, Unknown, Reader") +
        "<group name=\"Plain\"><string name=\"Delegate\" value=\"BuiltIn_Blit\"/>"
        "<string name=\"Material\" value=\"MTL(Plain, x.bdae)\"/></group>"
        "<group name=\"Named\"><string name=\"Delegate\" value=\"BuiltIn_Blit\"/>"
        "<string name=\"Material\" value=\"MTL(Named, x.bdae)\"/>"
        "<string name=\"Target\" value=\"RTO(Out)\"/></group>"
        "<group name=\"Anonymous\"><string name=\"Delegate\" value=\"BuiltIn_Blit\"/>"
        "<string name=\"Material\" value=\"MTL(Anonymous, x.bdae)\"/>"
        "<string name=\"Target\" value=\"RTO(tmp, 16x8, ERTAT_TEXTURE+EPF_R8G8B8A8)\"/>"
        "<vector4d name=\"RenderSize\" value=\"0.9,0,8.99,4.5\"/></group>"
        "<group name=\"Unknown\"><string name=\"Delegate\" value=\"NoSuchDelegate\"/></group>"
        "<group name=\"Reader\"><string name=\"Source\" value=\"PRET(_PREVIOUS_, Color)\"/>"
        "</group>"
        "<group name=\"ReadNamed\"><string name=\"Source\" value=\"PRET(Named, Color)\"/></group>");
    // Disabled: nothing runs.
    compositor_->Disable();
    Run("Chain");
    // Looks for the group itself, as the disabled run must not even create the entry for the
    // previous result.
    EXPECT_EQ(compositor_->Groups().FindGroup("_PREVIOUS_"), nullptr);
    compositor_->Enable();
    Run("Chain");
    EXPECT_EQ(compositor_->GetResultKey("Plain"), FixedString128::FromHalves(0, 0));
    EXPECT_EQ(compositor_->GetResultKey("Named"), FixedString128("Out"));
    // Anonymous is the one pass that borrows. Its target is described inline as 16x8, and its
    // result is the name the pool gave, whatever label the description carries.
    ASSERT_EQ(targets_->borrowed.size(), 1u);
    EXPECT_EQ(targets_->borrowed[0].width, 16);
    EXPECT_EQ(std::string(compositor_->GetResultKey("Anonymous").c_str()),
              targets_->borrowed[0].name);
    // The unknown delegate ran nothing: the last result is the anonymous one.
    EXPECT_EQ(compositor_->GetResultKey("_PREVIOUS_"), compositor_->GetResultKey("Anonymous"));
    // "_PREVIOUS_" is resolved when the texture is asked for. Unknown and Reader come after
    // Anonymous in the chain and must not have replaced its result.
    EXPECT_EQ(compositor_->GetSourceTexture("Reader"),
              manager_->GetTargetTexture(compositor_->GetResultKey("Anonymous"),
                                         FixedString128("Color")));
    // Needed beside the comparison above, which two null textures would also satisfy.
    EXPECT_TRUE(compositor_->GetSourceTexture("Reader"));
    // Two steps: the result of Named is the target "Out", and the colour attachment of that target
    // is OutColor.
    EXPECT_EQ(compositor_->GetSourceTexture("ReadNamed"),
              manager_->GetAttachmentTexture(FixedString128("OutColor")));
    // A source of another type, or none, is no texture.
    EXPECT_FALSE(compositor_->GetSourceTexture("Plain"));
    EXPECT_FALSE(compositor_->GetSourceTexture("Missing"));
    // An unknown chain runs nothing.
    Run("NoChain");
}

TEST_F(CompositorTest, SettersGiveSourceResultAndIdentity) {
    Load(Chain("Chain", "Named") +
         "<group name=\"Named\"><string name=\"Delegate\" value=\"BuiltIn_Blit\"/>"
         "<string name=\"Target\" value=\"RTO(Out)\"/>"
         "<string name=\"Source\" value=\"RTA(Wide)\"/></group>");
    // Fills in the result of Named that Compositor_getResult reads below. The pass has no material
    // here, and its target is still expected as the result.
    Run("Chain");
    // A minimal registry that keeps each function with its user pointer, so the setters can be
    // called by hand. Registering a name again replaces the entry, and an unknown name gives a
    // default setter.
    struct SRegistry : IMaterialSetterRegistry {
        void RegisterSetter(const std::string& name, MaterialSetterFn function,
                            void* user) override {
            setters[name] = SMaterialSetter{function, user};
        }
        SMaterialSetter FindSetter(const std::string& name) const override {
            auto found = setters.find(name);
            return found != setters.end() ? found->second : SMaterialSetter{};
        }
        std::map<std::string, SMaterialSetter> setters;
    } registry;
    compositor_->RegisterSetters(registry);
    ASSERT_EQ(registry.setters.size(), 3u);
    Ref<video::CMaterial> material = CompositorBlurMaterial();
    // Calls a setter with four arguments, filling the two unused ones with the empty argument. The
    // name must be one of the registered three, because the function is called without a check.
    auto call = [&](const char* setter, const char* a, const char* b, uint16_t parameter) {
        FixedString128 arguments[4] = {FixedString128(a), FixedString128(b), EmptySetterArgument(),
                                       EmptySetterArgument()};
        const SMaterialSetter s = registry.FindSetter(setter);
        s.function(material.get(), parameter, arguments, s.user);
    };
    auto textureOf = [&] {
        video::ITexture* texture = nullptr;
        std::memcpy(&texture, material->getParameterElement(0, 0), sizeof texture);
        return texture;
    };
    call("Compositor_getSource", "Named", "", 0);
    EXPECT_EQ(textureOf(), manager_->GetAttachmentTexture(FixedString128("Wide")).get());
    call("Compositor_getResult", "Named", "Color", 0);
    EXPECT_EQ(textureOf(), manager_->GetAttachmentTexture(FixedString128("OutColor")).get());
    call("Compositor_getColorCorrectionMatrix", "", "", 1);
    vertix::core::CMatrix4<float> matrix;
    // Spoils the matrix first, so the identity found below must have come from the material and
    // not from the way the local variable was constructed.
    matrix[3] = 5.0f;
    ASSERT_TRUE(material->getParameter(1, 0, matrix));
    EXPECT_TRUE(matrix.isIdentity());
    EXPECT_FALSE(compositor_->IsColorCorrectionEnabled());
}

// Draws the checker into the "Src" target.
void DrawTestPicture(video::IVideoDriver* driver, CRenderTargetManager& manager,
                     Ref<video::CMaterial> material) {
    // The assertion leaves this helper only, so the caller wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    Ref<video::IRenderTarget> source = manager.GetRenderTarget(FixedString128("Src"));
    ASSERT_TRUE(source);
    driver->pushRenderTarget(source.get());
    driver->setClearColor(video::SColor(0, 0, 0, 255));
    driver->clearBuffers(video::ECB_COLOR);
    DrawScreenQuad(driver, video::test::kSize, video::test::kSize, material.get());
    driver->popRenderTarget();
}

class CompositorGoldenTest : public CompositorTest {
protected:
    void SetUp() override {
        CompositorTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        Ref<video::IShader> shader = createShader("checker");
        ASSERT_NE(shader, nullptr) << logger_->all();
        checker_ = pipeline_test::ScreenPassMaterial(shader, *driver);
        // Drawn once per test, before any compositor is loaded. It takes the target from the
        // manager directly, so the recorded borrows stay empty.
        ASSERT_NO_FATAL_FAILURE(DrawTestPicture(driver.get(), *manager_, checker_));
        // The final compose grades through the time of day's table; it
        // starts neutral.
        lut_ = std::make_unique<CDayTimeLut>(driver.get());
    }
    void TearDown() override {
        // The table was made with the driver and the material draws with it, so both go before the
        // base TearDown lets the driver go.
        lut_.reset();
        checker_ = nullptr;
        CompositorTest::TearDown();
    }
    // Shows `texture` through the final compose pass (technique by name)
    // into the "Out" target and reads it back.
    std::vector<uint32_t> Show(const boost::intrusive_ptr<video::ITexture>& texture,
                               const char* technique, const float* renderSize = nullptr) {
        // Needs a Load that included ShowChain(). The material is looked up by the pass name
        // "Final", not by the binding name in its MTL entry.
        Ref<video::CMaterial> material = compositor_->GetPassMaterial("Final");
        EXPECT_TRUE(material) << logger_->all();
        if (!material) {
            return {};
        }
        const video::CMaterialRenderer* renderer = material->getRenderer();
        material->setTechnique(renderer->getTechniqueIndex(technique));
        EXPECT_NE(material->getTechnique(), 255);
        // Parameters are found by name because this material comes from a real effect, whose
        // parameter order the test does not fix.
        material->setParameter(renderer->getParameterID("SceneSampler"), 0, texture);
        material->setParameter(renderer->getParameterID("LUTSampler"), 0,
                               boost::intrusive_ptr<video::ITexture>(lut_->GetTexture()));
        material->setParameter(renderer->getParameterID("VignettingIntensity"), 0, 1.0f);
        if (renderSize != nullptr) {
            // Written into the loaded pass and left there, so a later Show on the same compositor
            // would still draw into this rectangle. Use it last or load again.
            compositor_->Groups().GetOrCreateGroup("Final").SetFloats(
                FixedString128("RenderSize"), kParamVector4d, renderSize, 4);
        }
        Ref<video::IRenderTarget> out = manager_->GetRenderTarget(FixedString128("Out"));
        // Final has no Target, so its blit draws into whatever target is current. The screenshot
        // has to be taken before the pop, while "Out" is still bound.
        driver->pushRenderTarget(out.get());
        Run("Show");
        std::vector<uint32_t> pixels = screenshot();
        driver->popRenderTarget();
        return pixels;
    }
    static std::string ShowChain() {
        return Chain("Show", "Final") +
               "<group name=\"Final\"><string name=\"Delegate\" value=\"BuiltIn_Blit\"/>"
               "<string name=\"Material\" value=\"MTL(PP_FinalCompose, final_compose.bdae)\"/>"
               "</group>";
    }

    Ref<video::CMaterial> checker_;
    std::unique_ptr<CDayTimeLut> lut_;
};

TEST_F(CompositorGoldenTest, BlitDrawsTheVignettedPicture) {
    Load(ShowChain());
    boost::intrusive_ptr<video::ITexture> source =
        manager_->GetAttachmentTexture(FixedString128("SrcColor"));
    // The same source goes through both techniques, so any difference between the two pictures
    // comes from the vignette.
    const std::vector<uint32_t> plain = Show(source, "main");
    const std::vector<uint32_t> vignetted = Show(source, "Vignetting");
    ASSERT_EQ(vignetted.size(), plain.size());
    const int k = video::test::kSize;
    // Pixels are stored row by row, k to a row.
    auto at = [&](const std::vector<uint32_t>& p, int x, int y) {
        return p[static_cast<size_t>(y) * k + x];
    };
    // The middle keeps the picture, the corners go to black.
    EXPECT_TRUE(near(at(vignetted, k / 2, k / 2), at(plain, k / 2, k / 2), 24))
        << std::hex << at(vignetted, k / 2, k / 2) << " " << at(plain, k / 2, k / 2);
    for (auto [x, y] : {std::pair{0, 0}, {k - 1, 0}, {0, k - 1}, {k - 1, k - 1}}) {
        // The corner pixels' centres lie just inside the corners: about an
        // eighth of the picture is left there.
        EXPECT_TRUE(near(at(vignetted, x, y), 0xFF000000u, 40))
            << x << "," << y << " " << std::hex << at(vignetted, x, y);
        // The unvignetted corners must not be black, or the check above would prove nothing.
        EXPECT_FALSE(near(at(plain, x, y), 0xFF000000u, 24)) << x << "," << y;
    }
    video::test::ExpectLikeGolden(kCompositorData + "/compositor_blit.png", vignetted, k, k,
                                  k * k / 50);
    EXPECT_EQ(compositor_->GetResultKey("Final"), FixedString128::FromHalves(0, 0));

    // "RenderSize" truncated: (0.9, 0.2) to (16.99, 8.7) draws the picture
    // into 16 x 8 pixels after the clear to opaque black.
    const float rectangle[4] = {0.9f, 0.2f, 16.99f, 8.7f};
    const std::vector<uint32_t> part = Show(source, "main", rectangle);
    // (15, 7) is the last pixel inside the 16 x 8 area, and the next two checks take the first
    // ones outside it. Rounding instead of truncating would give 17 x 9 and fail both.
    EXPECT_NE(at(part, 15, 7), 0xFF000000u);
    EXPECT_EQ(at(part, 16, 7), 0xFF000000u);
    EXPECT_EQ(at(part, 15, 8), 0xFF000000u);
}

// The time of day's table on its way to the screen: blended on the
// processor, copied into the "LUT" texture and sampled by the final compose.
// A is (200, 100, 40) everywhere; B is white over the low-blue half of the
// table only, so the other half blends toward 0: a quarter of the way gives
// (213, 138, 93) for colours with little blue and (150, 75, 30) for the rest.
TEST_F(CompositorGoldenTest, FinalComposeGradesThroughTheBlendedTable) {
    Load(ShowChain());
    boost::intrusive_ptr<video::ITexture> source =
        manager_->GetAttachmentTexture(FixedString128("SrcColor"));
    // Taken while the table is still neutral: the blue of each pixel here tells which half of the
    // table the same pixel looks up after the blend.
    const std::vector<uint32_t> neutral = Show(source, "main");
    Ref<video::CImage> a(new video::CImage(video::EPF_R8G8B8A8,
                                           vertix::core::dimension2d<uint32_t>(512, 16)));
    a->fill(video::SColor(200, 100, 40, 255));
    Ref<video::CImage> b(new video::CImage(video::EPF_R8G8B8A8,
                                           vertix::core::dimension2d<uint32_t>(256, 16)));
    b->fill(video::SColor(255, 255, 255, 255));
    lut_->Blend(a.get(), b.get(), 0.25f);
    // Columns 255 and 256 lie on either side of B's edge. With B, red is 200 + 55 * 0.25 = 213.75,
    // cut to 213; without it, 200 * 0.75 = 150. Alpha stays 255 on both sides and does not fade
    // with the colours.
    EXPECT_EQ(lut_->GetImage()->getPixel(255, 15), video::SColor(213, 138, 93, 255));
    EXPECT_EQ(lut_->GetImage()->getPixel(256, 0), video::SColor(150, 75, 30, 255));
    const std::vector<uint32_t> graded = Show(source, "main");
    ASSERT_EQ(graded.size(), neutral.size());
    size_t low = 0;
    size_t high = 0;
    for (size_t i = 0; i < graded.size(); ++i) {
        // Blue is the third byte from the bottom: 0xFFFF0000 is opaque blue and gives 255. Values
        // from 112 to 144, around the middle at 128, are skipped.
        const uint32_t blue = (neutral[i] >> 16) & 0xFFu;
        // Blue between the two halves mixes both slices: only the clear
        // cases are checked.
        if (blue < 112) {
            EXPECT_TRUE(near(graded[i], video::SColor(213, 138, 93, 255).color, 6))
                << i << " " << std::hex << neutral[i] << " " << graded[i];
            ++low;
        } else if (blue > 144) {
            EXPECT_TRUE(near(graded[i], video::SColor(150, 75, 30, 255).color, 6))
                << i << " " << std::hex << neutral[i] << " " << graded[i];
            ++high;
        }
    }
    // Without these counts the test would pass if no pixel fell into one of the halves.
    EXPECT_GT(low, 0u);
    EXPECT_GT(high, 0u);
}

TEST_F(CompositorGoldenTest, TwoLevelBlurOfTheTestPicture) {
    Load(ShowChain() + Chain("Blur", "SceneBlur") + Blur("SceneBlur", "RTA(SrcColor)", "8,8", 1));
    Run("Blur");
    const FixedString128 result = compositor_->GetResultKey("SceneBlur");
    // The source is 32x32, so step 1 gives 16x16 and then 8x8: two levels with two targets each.
    // Entry 3 is the B of the second level and thus the result.
    ASSERT_EQ(targets_->borrowed.size(), 4u) << logger_->all();
    EXPECT_EQ(std::string(result.c_str()), targets_->borrowed[3].name);
    boost::intrusive_ptr<video::ITexture> blurred =
        manager_->GetTargetTexture(result, FixedString128("Color"));
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->getWidth(), 8u);
    EXPECT_EQ(blurred->getHeight(), 8u);
    const std::vector<uint32_t> pixels = Show(blurred, "main");
    video::test::ExpectLikeGolden(kCompositorData + "/compositor_blur.png", pixels,
                                  video::test::kSize, video::test::kSize,
                                  video::test::kSize * video::test::kSize / 50);
    // Blurred: no pixel is pure red or pure blue any more.
    for (uint32_t pixel : pixels) {
        // The mask drops green, which varies across the picture, and leaves alpha, blue and red to
        // compare with opaque red here and opaque blue below.
        EXPECT_FALSE(near(pixel & 0xFFFF00FFu, 0xFF0000FFu, 8)) << std::hex << pixel;
        EXPECT_FALSE(near(pixel & 0xFFFF00FFu, 0xFFFF0000u, 8)) << std::hex << pixel;
    }
    // The pass names no material, so this run goes through the real default blur effect; the log
    // must show that no shader failed to build.
    EXPECT_FALSE(logger_->saw("shader creation failed")) << logger_->all();
}

}  // namespace
