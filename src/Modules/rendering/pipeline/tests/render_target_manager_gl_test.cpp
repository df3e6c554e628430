// Render targets made on a real OpenGL ES context from render-target files:
// the demo's file, the precedence of attachment points, the file's faults,
// the temporary pools, and a screen quad drawn into one of the demo's
// targets and compared with a golden picture (VERTIX_WRITE_GOLDEN=1 writes
// it anew).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gl_programmable_fixture.h"
#include "render_target_manager.h"
#include "render_utils.h"
#include "scene_gl_support.h"
#include "screen_pass_material.h"
#include "vertix/io/read_file.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/render_target.h"
#include "vertix/video/texture_manager.h"

namespace {

using vertix::Ref;
using vertix::video::test::kSize;
namespace video = vertix::video;

// The demo's real settings file is read, so renaming or resizing its Scene, Bloom or ShopUI
// targets there changes what these tests see.
const std::string kDemoSettings = KQ_DEMO_SETTINGS_DIR;
const std::string kDataFolder = KQ_PIPELINE_TEST_DATA;

// Reads in binary so line ends stay as stored. A file that cannot be opened gives an empty text
// and no error, so a wrong path shows up later as missing targets.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

FixedString128 Name(const char* text) {
    return FixedString128(text);
}

// Owns the manager and the material for one test. Both depend on the driver of the base fixture,
// which sets the order in SetUp and TearDown.
class RenderTargetsGL : public video::test::GLProgrammableFixture {
protected:
    RenderTargetsGL() : GLProgrammableFixture("render-targets") {}

    void SetUp() override {
        GLProgrammableFixture::SetUp();
        // A fatal assertion leaves only the function it stands in, so the base SetUp may return
        // without a usable driver; nothing here may touch it then.
        if (HasFatalFailure()) {
            return;
        }
        // The manager reads a file once per process. Without this reset only the first test that
        // loads a file would get its targets.
        CRenderTargetManager::ResetLoadedFlagForTests();
        manager_ = std::make_unique<CRenderTargetManager>(driver.get());
        // Percentage sizes are worked out from this, so it has to be set before a file is loaded
        // or a temporary target requested.
        manager_->SetScreenSize(kSize, kSize);
    }
    void TearDown() override {
        // The quad's buffers, the manager's targets and the material are let go while the driver
        // still exists; the base TearDown comes last for that reason.
        ReleaseScreenQuad();
        manager_.reset();
        material_ = nullptr;
        GLProgrammableFixture::TearDown();
    }

    // Presents a text from memory as a file, so tests can write their own contents and still take
    // the same path as the demo's file. Only the first call in a test has an effect, because the
    // loaded flag is reset in SetUp and not here.
    void Load(const std::string& xml) {
        Ref<vertix::io::IReadFile> file = vertix::io::createMemoryReadFile(
            xml.data(), static_cast<int64_t>(xml.size()), "RenderTarget.xml", false);
        manager_->LoadRenderTargets(file.get());
    }
    // These helpers join strings without escaping, so names and values must not contain quotes,
    // ampersands or angle brackets.
    static std::string Group(const std::string& name, const std::string& values) {
        return "<group name=\"" + name + "\">" + values + "</group>";
    }
    static std::string Value(const char* key, const char* value) {
        return std::string("<string name=\"") + key + "\" value=\"" + value + "\"/>";
    }
    static std::string File(const std::string& groups) {
        return "<?xml version=\"1.0\"?><attributes>" + groups + "</attributes>";
    }
    // The group name carries the prefix and the lookup does not: a group "RTA_Colour" is found as
    // "Colour". A size is either pixels, as in 8x4, or a percentage of the screen with a leading
    // percent sign.
    static std::string Attachment(const char* name, const char* size, const char* type,
                                  const char* format) {
        return Group(name, Value("RTA_SizeLayout", size) + Value("RTA_Type", type) +
                               Value("RTA_PixelFormat", format));
    }

    // A material whose one pass paints each pixel with its texture
    // coordinate: red = u, green = v.
    void MakeCoordinateMaterial() {
        kqtools::ShaderPakWriter writer;
        writer.addSource("GLSL/uv.vert",
                         "attribute vec4 Position;\n"
                         "attribute vec2 TexCoord0;\n"
                         "uniform mat4 WorldViewProjectionMatrix;\n"
                         "varying vec2 uv;\n"
                         "void main() { uv = TexCoord0;\n"
                         "              gl_Position = WorldViewProjectionMatrix * Position; }\n");
        writer.addSource("GLSL/uv.frag",
                         "precision mediump float;\n"
                         "varying vec2 uv;\n"
                         "VERTIX_ALPHA_REF_UNIFORM\n"
                         "void main() { gl_FragColor = vec4(uv, 0.0, 1.0); }\n");
        addShaderVariant(writer, "uv", "GLSL/uv.vert", "GLSL/uv.frag");
        // The pack must be on disk before the shader is created from it by name. A failed
        // assertion leaves only this helper, so the caller has to check HasFatalFailure() before
        // drawing.
        ASSERT_TRUE(writer.write(pakRoot_));
        Ref<video::IShader> shader = createShader("uv");
        ASSERT_NE(shader, nullptr) << logger_->all();
        // Kept in the fixture and not in the test, so that TearDown can release it before the
        // context goes.
        material_ = pipeline_test::ScreenPassMaterial(shader, *driver);
    }

    std::unique_ptr<CRenderTargetManager> manager_;
    Ref<video::CMaterial> material_;
};

// Checks the three ways to reach a texture: by target and point, by attachment name, and through
// the attachment's record.
TEST_F(RenderTargetsGL, DemoFileMakesItsTargetsOnce) {
    Load(ReadText(kDemoSettings + "/RenderTarget.xml"));
    for (const char* name : {"Scene", "Bloom", "ShopUI"}) {
        EXPECT_TRUE(manager_->GetRenderTarget(Name(name))) << name << logger_->all();
    }
    // 100 % and 50 % of the 32-pixel screen.
    RenderTexturePtr scene = manager_->GetTargetTexture(Name("Scene"), Name("Color"));
    ASSERT_TRUE(scene);
    // The target's point and the named attachment share one texture object, so whatever is drawn
    // into Scene can be sampled as SceneColor.
    EXPECT_EQ(scene, manager_->GetAttachmentTexture(Name("SceneColor")));
    EXPECT_EQ(scene->getWidth(), 32u);
    EXPECT_EQ(scene->getHeight(), 32u);
    RenderTexturePtr bloom = manager_->GetAttachmentTexture(Name("Bloom"));
    ASSERT_TRUE(bloom);
    EXPECT_EQ(bloom->getWidth(), 16u);
    // The scene's depth is a render buffer: no texture to sample.
    EXPECT_FALSE(manager_->GetTargetTexture(Name("Scene"), Name("Depth")));
    // A point that has no texture and a target that does not exist both answer null, so the result
    // does not tell the two apart.
    EXPECT_FALSE(manager_->GetTargetTexture(Name("Scene"), Name("Stencil")));
    EXPECT_FALSE(manager_->GetTargetTexture(Name("Nothing"), Name("Color")));

    SRenderTargetAttachment shop;
    ASSERT_TRUE(manager_->FindAttachment(Name("ShopUI"), shop));
    EXPECT_EQ(shop.kind, kAttachmentTexture);
    // A size without a percent sign is kept as pixels and does not depend on the 32-pixel screen.
    EXPECT_EQ(shop.size[0], 256);
    EXPECT_EQ(shop.pixelFormat, 15);
    EXPECT_TRUE(shop.texture);
    SRenderTargetAttachment depth;
    ASSERT_TRUE(manager_->FindAttachment(Name("SceneDepth"), depth));
    // The record keeps the figures as the file gives them: the flag says percentage and the size
    // is 100, not the 32 pixels it comes to.
    EXPECT_EQ(depth.percentage, 1);
    EXPECT_EQ(depth.size[0], 100);
    EXPECT_TRUE(depth.renderBuffer);
    EXPECT_FALSE(manager_->FindAttachment(Name("Nothing"), depth));
    EXPECT_FALSE(depth.texture);

    // The file is read once per process; a second call makes nothing.
    const size_t targets = manager_->Targets().size();
    // This file differs from the first on purpose. Reading the demo's file again might add nothing
    // even if it were parsed, whereas a target named "Late" would raise the count.
    Load(File(Attachment("RTA_Late", "8x8", "ERTAT_TEXTURE", "EPF_R8G8B8A8") +
              Group("RTO_Late", Value("RTO_ColorName", "Late"))));
    EXPECT_EQ(manager_->Targets().size(), targets);
    EXPECT_FALSE(manager_->GetRenderTarget(Name("Late")));
}

// A target keeps depth before stencil, and stencil before the combined point; colour is
// independent of the three. RTO_All names all four and ends up with Colour and Depth only.
TEST_F(RenderTargetsGL, AttachmentPointsFollowTheirPrecedence) {
    // Colour and the three other points share one size, so the targets built from them can be
    // complete. The three buffers have different names, which lets the table below tell which one
    // was chosen.
    const std::string attachments =
        Attachment("RTA_Colour", "16x16", "ERTAT_TEXTURE", "EPF_R8G8B8A8") +
        Attachment("RTA_Depth", "16x16", "ERTAT_RENDER_BUFFER", "EPF_DEPTH16") +
        Attachment("RTA_DepthStencil", "16x16", "ERTAT_RENDER_BUFFER", "EPF_DEPTH16") +
        Attachment("RTA_Stencil", "16x16", "ERTAT_RENDER_BUFFER", "EPF_DEPTH16") +
        // Both define "Twin"; the first in byte order wins.
        Attachment("RTA_Twin_Full", "16x16", "ERTAT_TEXTURE", "EPF_R8G8B8A8") +
        Attachment("RTA_Twin_Half", "8x8", "ERTAT_TEXTURE", "EPF_R5G6B5");
    const std::string targets =
        Group("RTO_All", Value("RTO_ColorName", "Colour") + Value("RTO_DepthName", "Depth") +
                             Value("RTO_StencilName", "Stencil") +
                             Value("RTO_DepthStencilName", "DepthStencil")) +
        Group("RTO_OnlyDepthStencil", Value("RTO_DepthStencilName", "DepthStencil")) +
        Group("RTO_StencilFirst",
              Value("RTO_StencilName", "Stencil") + Value("RTO_DepthStencilName", "DepthStencil")) +
        Group("RTO_Ghost", Value("RTO_ColorName", "Undefined")) + Group("RTO_Empty", "");
    Load(File(attachments + targets));

    // A null entry means that the point must be unset in the record, even where the file named
    // something for it.
    const struct {
        const char* target;
        const char *color, *depth, *stencil, *depthStencil;
    } cases[] = {
        {"All", "Colour", "Depth", nullptr, nullptr},
        {"OnlyDepthStencil", nullptr, nullptr, nullptr, "DepthStencil"},
        {"StencilFirst", nullptr, nullptr, "Stencil", nullptr},
        {"Ghost", "Undefined", nullptr, nullptr, nullptr},
    };
    // The unset case needs its own test, because a FixedString128 cannot be built from the null
    // that marks it.
    auto same = [](const FixedString128& kept, const char* expected) {
        return expected == nullptr ? IsNoName(kept) : kept == FixedString128(expected);
    };
    for (const auto& c : cases) {
        const auto found = manager_->Targets().find(Name(c.target));
        // Ends the test before the iterator is dereferenced when the target is missing from the
        // map.
        ASSERT_NE(found, manager_->Targets().end()) << c.target;
        const SRenderTargetObject& record = found->second;
        EXPECT_TRUE(same(record.color, c.color)) << c.target;
        EXPECT_TRUE(same(record.depth, c.depth)) << c.target;
        EXPECT_TRUE(same(record.stencil, c.stencil)) << c.target;
        EXPECT_TRUE(same(record.depthStencil, c.depthStencil)) << c.target;
    }
    // The offscreen interface is needed to look at the attachments. The handle returned here is a
    // temporary, so the raw pointer stays usable only because the manager goes on holding the
    // target.
    auto* all =
        dynamic_cast<video::IOffscreenRenderTarget*>(manager_->GetRenderTarget(Name("All")).get());
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->getColorCount(), 1);
    EXPECT_FALSE(all->getAttachment(video::IOffscreenRenderTarget::ES_DEPTH).empty());
    // Comparing addresses shows that the target uses the very buffer recorded as "Depth" and not
    // another one of the same format.
    EXPECT_EQ(all->getAttachment(video::IOffscreenRenderTarget::ES_DEPTH).renderBuffer.get(),
              manager_->Attachments().at(Name("Depth")).renderBuffer.get());

    // A target naming an attachment no group defined leaves an empty entry.
    SRenderTargetAttachment ghost;
    // A true result means only that a record exists. Here it has the default kind and neither a
    // buffer nor a texture, so callers must test the handles as well.
    ASSERT_TRUE(manager_->FindAttachment(Name("Undefined"), ghost));
    EXPECT_EQ(ghost.kind, kAttachmentRenderBuffer);
    EXPECT_FALSE(ghost.renderBuffer);
    EXPECT_FALSE(ghost.texture);
    // No attachment named: no target.
    EXPECT_FALSE(manager_->GetRenderTarget(Name("Empty")));
    // Unlike RTO_Ghost, which has a record although its attachment is undefined, a group that
    // names nothing leaves no record at all.
    EXPECT_EQ(manager_->Targets().count(Name("Empty")), 0u);

    SRenderTargetAttachment twin;
    ASSERT_TRUE(manager_->FindAttachment(Name("Twin"), twin));
    // The name stops before the second underscore, so _Full and _Half both mean "Twin". "F" sorts
    // before "H", which makes the 16x16 attachment the one that stays.
    EXPECT_EQ(twin.size[0], 16);
    EXPECT_EQ(twin.pixelFormat, 15);
}

// All faults are put in one file together with correct groups, because the point is that a bad
// group does not stop the ones around it.
TEST_F(RenderTargetsGL, FaultsInTheFileCreateNothingAndKeepTheRest) {
    // Another texture already holds the name the attachment would take.
    video::STextureDescription description;
    description.pixelFormat = video::EPF_R8G8B8A8;
    description.width = 4;
    description.height = 4;
    // Texture names are unique to the manager's eyes here: an attachment takes its whole group
    // name, so this 4x4 texture must be in place before the file is loaded.
    RenderTexturePtr taken =
        driver->getTextureManager()->addTexture("RTA_Taken", description, false);
    ASSERT_TRUE(taken);

    // The group called just "RTA" has no name part to record. RTO_Good combines a usable colour
    // with the taken depth, so that a partly attached target can be checked.
    Load(File(
        Attachment("RTA_Taken", "8x8", "ERTAT_TEXTURE", "EPF_R8G8B8A8") +
        Attachment("RTA_Bad", "%abcx50", "ERTAT_TEXTURE", "EPF_R8G8B8A8") +
        Attachment("RTA_Huge", "%2147483647x2147483647", "ERTAT_RENDER_BUFFER", "EPF_DEPTH16") +
        Attachment("RTA_Good", "8x4", "ERTAT_TEXTURE", "EPF_R8G8B8A8") +
        Attachment("RTA_Misspelt", "8x4", "ERTAT_TEXTUR", "EPF_DEPTH16") +
        Group("RTA", Value("RTA_SizeLayout", "8x8")) +
        Group("RTO_Good", Value("RTO_ColorName", "Good") + Value("RTO_DepthName", "Taken"))));

    // Not recorded: only the empty entry the target that names it left.
    SRenderTargetAttachment record;
    // Found only because RTO_Good names "Taken" as its depth, which makes an empty entry; the size
    // of 0 shows that the group's 8x8 never arrived.
    ASSERT_TRUE(manager_->FindAttachment(Name("Taken"), record));
    EXPECT_EQ(record.kind, kAttachmentRenderBuffer);
    EXPECT_EQ(record.size[0], 0);
    EXPECT_FALSE(record.texture);
    EXPECT_FALSE(record.renderBuffer);
    // The earlier texture still owns the name and was not replaced by the attachment's.
    EXPECT_EQ(driver->getTextureManager()->findTextureByName("RTA_Taken"), taken);

    // "abc" is no number: the engine's exception log, and 0.
    EXPECT_GE(logger_->count("Exception"), 1) << logger_->all();
    ASSERT_TRUE(manager_->FindAttachment(Name("Bad"), record));
    EXPECT_EQ(record.size[0], 0);
    // Each half of the size is read on its own: the broken width becomes 0 and the height stays
    // 50. The record exists, but a width of 0 gives no texture.
    EXPECT_EQ(record.size[1], 50);
    EXPECT_FALSE(record.texture);
    ASSERT_TRUE(manager_->FindAttachment(Name("Huge"), record));
    // At 2147483647 per cent a 32-pixel screen would need about 687 million pixels a side. The
    // record is kept, without a buffer.
    EXPECT_FALSE(record.renderBuffer);

    // A misspelt kind reads as 0, a render buffer.
    ASSERT_TRUE(manager_->FindAttachment(Name("Misspelt"), record));
    EXPECT_EQ(record.kind, kAttachmentRenderBuffer);

    ASSERT_TRUE(manager_->FindAttachment(Name("Good"), record));
    ASSERT_TRUE(record.texture);
    EXPECT_EQ(record.texture->getWidth(), 8u);
    EXPECT_EQ(record.texture->getHeight(), 4u);
    // The taken name: the point stays unattached, the colour is there.
    EXPECT_TRUE(manager_->GetRenderTarget(Name("Good")));
    EXPECT_FALSE(manager_->GetTargetTexture(Name("Good"), Name("Depth")));
    // The same handle as in the record, so the failed depth did not cause the colour to be made a
    // second time or dropped.
    EXPECT_EQ(manager_->GetTargetTexture(Name("Good"), Name("Color")), record.texture);
}

// Each description has a pool of targets marked as in use or free. A request takes a free one or
// makes another, and writes the target's name into the variable passed as fourth argument; that
// name is needed for releasing it.
TEST_F(RenderTargetsGL, TemporaryTargetsComeBackFromTheirPool) {
    FixedString128 first;
    FixedString128 second;
    // Read in order: relative size, 50 by 50, the name to fill in, then colour type 1 and format
    // 15, depth type 3 and format 0.
    RenderTargetPtr a = manager_->GetTemporaryRenderTarget(1, 50, 50, first, 1, 15, 3, 0);
    RenderTargetPtr b = manager_->GetTemporaryRenderTarget(1, 50, 50, second, 1, 15, 3, 0);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    // The first target has not been released, so an equal description must give a second one with
    // a name of its own.
    EXPECT_NE(a, b);
    EXPECT_NE(first, second);
    const std::string firstText = first.c_str();
    // The four type and format numbers are run together without separators: 1, 15, 3 and 0 give
    // 11530. Only the part up to the bar is compared, since what follows tells the targets of one
    // pool apart.
    EXPECT_EQ(firstText.rfind("TMP_RTO_1_50x50_11530|", 0), 0u) << firstText;
    // Its colour is a texture of 50 % of the screen; no depth.
    RenderTexturePtr colour = manager_->GetTargetTexture(first, Name("Color"));
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->getWidth(), 16u);
    SRenderTargetAttachment record;
    // A temporary target's depth would be recorded under its name with "_depth" added; this
    // description leads to no such record.
    EXPECT_FALSE(manager_->FindAttachment(FixedString128(firstText + "_depth"), record));

    // Releasing marks the targets as free but keeps them, so the next equal request must return
    // the same object and not a new one.
    manager_->ReleaseAllTemporaryRenderTargets();
    FixedString128 again;
    EXPECT_EQ(manager_->GetTemporaryRenderTarget(1, 50, 50, again, 1, 15, 3, 0), a);
    // Checked in a statement of its own, after the call above has filled in the name.
    EXPECT_EQ(again, first);
    // Releasing one by name frees that one only.
    FixedString128 third;
    // The first target is in use again, so the pool moves on to the second.
    EXPECT_EQ(manager_->GetTemporaryRenderTarget(1, 50, 50, third, 1, 15, 3, 0), b);
    manager_->ReleaseTemporaryRenderTarget(second);
    // A name that belongs to no pool is ignored and must not free anything else.
    manager_->ReleaseTemporaryRenderTarget(Name("TMP_RTO_unknown|3"));
    // If the release had freed both, the first target would have come back here, as it did after
    // the release of all.
    EXPECT_EQ(manager_->GetTemporaryRenderTarget(1, 50, 50, third, 1, 15, 3, 0), b);
    EXPECT_EQ(third, second);
    // Another description has a pool of its own.
    FixedString128 depthOnly;
    RenderTargetPtr c = manager_->GetTemporaryRenderTarget(0, 50, 50, depthOnly, 3, 0, 0, 63);
    ASSERT_TRUE(c);
    EXPECT_NE(c, a);
    // A leading 0 marks a size in pixels, and the numbers 3, 0, 0 and 63 join to 30063, so this
    // request cannot share the earlier pool.
    EXPECT_EQ(std::string(depthOnly.c_str()).rfind("TMP_RTO_0_50x50_30063|", 0), 0u);
}

TEST_F(RenderTargetsGL, ScreenQuadFillsADemoTargetTopLeftFirst) {
    Load(ReadText(kDemoSettings + "/RenderTarget.xml"));
    MakeCoordinateMaterial();
    // The assertions inside the helper do not end this test, so it stops here when no material was
    // made.
    ASSERT_FALSE(HasFatalFailure());
    RenderTargetPtr scene = manager_->GetRenderTarget(Name("Scene"));
    ASSERT_TRUE(scene);
    // The pixel positions below assume a target of kSize a side, which holds because Scene is 100
    // per cent of the screen.
    ASSERT_EQ(scene->getSize().width, kSize);

    driver->pushRenderTarget(scene.get());
    // The material writes 0 into blue, so a pixel that the quad fails to cover keeps the blue of
    // the clear and does not match any expected corner.
    driver->setClearColor(video::SColor(0, 0, 255, 255));
    driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    DrawScreenQuad(driver.get(), static_cast<float>(kSize), static_cast<float>(kSize),
                   material_.get());
    // Twice: the vertex buffer is written again for the second draw.
    DrawScreenQuad(driver.get(), static_cast<float>(kSize), static_cast<float>(kSize),
                   material_.get());
    // The picture is read before the pop, while the target is still the current one; afterwards it
    // would come from the target underneath.
    const std::vector<uint32_t> pixels = screenshot();
    driver->popRenderTarget();

    // Rows follow one another from the top, so with 32 pixels a row at(31, 0) is index 31 and
    // at(0, 31) is index 992.
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kSize + x]; };
    // Texture coordinate (0, 0) at the top-left pixel, (1, 1) at the
    // bottom-right: red grows to the right, green downwards.
    EXPECT_TRUE(video::test::GLDrawFixture::near(at(0, 0), 0xFF000000u, 8))
        << std::hex << at(0, 0) << logger_->all();
    // Red is in the lowest byte and green in the next. Coordinates are taken at pixel centres, so
    // the last pixel has 31.5 / 32 of 255, about 251, and the first about 4; the tolerance of 8
    // covers both ends.
    EXPECT_TRUE(video::test::GLDrawFixture::near(at(kSize - 1, kSize - 1), 0xFF00FFFFu, 8))
        << std::hex << at(kSize - 1, kSize - 1);
    EXPECT_TRUE(video::test::GLDrawFixture::near(at(kSize - 1, 0), 0xFF0000FFu, 8))
        << std::hex << at(kSize - 1, 0);
    EXPECT_TRUE(video::test::GLDrawFixture::near(at(0, kSize - 1), 0xFF00FF00u, 8))
        << std::hex << at(0, kSize - 1);
    // The corners are tested first and without the picture, so a golden picture written anew from
    // a flipped quad would not hide the mistake. The last argument comes to 1024 / 50, which is 20
    // in whole numbers.
    video::test::ExpectLikeGolden(kDataFolder + "/screen_quad.png", pixels, kSize, kSize,
                                  kSize * kSize / 50);
}

}  // namespace
