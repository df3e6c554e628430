// Textures that outlive the driver that made them: releasing the driver
// deletes their GL objects while its context is still there and detaches
// them, so their own release later touches nothing of the driver. Built for
// the ES 3.0 and the ES 2.0 test programs.
#include <gtest/gtest.h>

#include "gl_test_support.h"
#include "vertix/video/gl_texture.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"

namespace vertix::video {
namespace {

using LifetimeTexturePtr = boost::intrusive_ptr<ITexture>;

STextureDescription lifetimeDescription() {
    STextureDescription d;
    d.type = ETT_2D;
    d.pixelFormat = EPF_R8G8B8A8;
    d.width = 2;
    d.height = 2;
    return d;
}

class GLDriverLifetime : public test::GLDriverFixture<> {};

TEST_F(GLDriverLifetime, TexturesOutlivingTheirDriverAreDetached) {
    // One texture uploaded (it has a GL object), one never bound, one
    // registered in the driver's texture manager.
    LifetimeTexturePtr bound = driver->createTexture("bound", lifetimeDescription());
    LifetimeTexturePtr idle = driver->createTexture("idle", lifetimeDescription());
    LifetimeTexturePtr managed = driver->createTexture("managed", lifetimeDescription());
    ASSERT_TRUE(bound && idle && managed);
    static_cast<uint32_t*>(bound->map(1, 0, 0))[0] = test::kRed;
    bound->unmap();
    ASSERT_TRUE(driver->bindTextureToUnit(0, bound.get(), ETT_2D));
    ASSERT_NE(static_cast<CTexture*>(bound.get())->getGLName(), 0u);
    driver->getTextureManager()->registerTexture(managed.get(), "managed");

    driver = nullptr;
    drawingDriver_ = nullptr;

    // The GL objects went with the driver, which nothing points at any more.
    for (const LifetimeTexturePtr& t : {bound, idle, managed}) {
        EXPECT_EQ(t->getDriver(), nullptr) << t->getName();
        EXPECT_FALSE(t->isBound()) << t->getName();
        EXPECT_EQ(static_cast<CTexture*>(t.get())->getGLName(), 0u) << t->getName();
    }
    // Binding a detached texture fails instead of reaching the driver.
    bound->bind(0, 0);
    EXPECT_TRUE(bound->hasFailed());
    EXPECT_FALSE(bound->isBound());
    // The last releases run after the driver is gone (ASan reports any
    // touch of the freed driver).
    bound = nullptr;
    idle = nullptr;
    managed = nullptr;
}

TEST_F(GLDriverLifetime, TextureReleasedFirstLeavesTheDriverIntact) {
    LifetimeTexturePtr texture = driver->createTexture("early", lifetimeDescription());
    ASSERT_TRUE(texture);
    ASSERT_TRUE(driver->bindTextureToUnit(0, texture.get(), ETT_2D));
    texture = nullptr;
    // A new texture after the first one's release is still tracked and
    // detached at the driver's release.
    LifetimeTexturePtr later = driver->createTexture("later", lifetimeDescription());
    ASSERT_TRUE(later);
    driver = nullptr;
    drawingDriver_ = nullptr;
    EXPECT_EQ(later->getDriver(), nullptr);
}

}  // namespace
}  // namespace vertix::video
