// The shadow map's colour fallback: a driver that cannot draw the requested
// depth texture gets a colour texture of the format its type calls for, and
// the setup answers false.
#include <gtest/gtest.h>

#include <vector>

#include "stub_driver.h"
#include "vertix/scene/shadow_receiver_target.h"
#include "vertix/video/driver_features.h"
#include "vertix/video/light.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/texture_manager.h"

namespace vertix::scene {
namespace {

// Reports a driver type and depth-texture support of the test's choosing
// and records the textures asked of it (it makes none).
class CShadowFormatDriver : public video::test::CStubDriver {
public:
    CShadowFormatDriver(uint32_t type, bool depthTextures, bool depthCubeMaps) : type_(type) {
        features.set(video::EDF_DEPTH_TEXTURE, depthTextures);
        features.set(video::EDF_DEPTH_CUBE_MAP, depthCubeMaps);
        features.set(video::EDF_TEXTURE_CUBE_MAP, true);
    }

    video::E_DRIVER_TYPE getDriverType() const override {
        return static_cast<video::E_DRIVER_TYPE>(type_);
    }
    boost::intrusive_ptr<video::ITexture> createTextureImpl(
        const char*, const video::STextureDescription& description) override {
        requested.push_back(description);
        return nullptr;
    }

    std::vector<video::STextureDescription> requested;

private:
    uint32_t type_;
};

TEST(ShadowReceiverFallback, AnUnsupportedDepthMapBecomesTheDriversColourFormat) {
    struct SCase {
        uint32_t driverType;
        bool depthTextures;
        bool depthCubeMaps;
        uint32_t textureType;
        uint32_t requestedFormat;
        bool answer;
        uint32_t madeFormat;
    };
    const SCase cases[] = {
        {video::EDT_OGLES3, false, false, video::ETT_2D, video::EPF_DEPTH16, false, video::EPF_L8},
        {video::EDT_OGLES2, false, false, video::ETT_2D, video::EPF_DEPTH16, false,
         video::EPF_R8G8B8A8},
        {video::EDT_OGLES1, false, false, video::ETT_2D, video::EPF_DEPTH16, false,
         video::EPF_R8G8B8A8},
        {512, false, false, video::ETT_2D, video::EPF_DEPTH16, false, video::EPF_B8G8R8A8},
        {video::EDT_NULL, false, false, video::ETT_2D, video::EPF_DEPTH16, false, video::EPF_L16},
        // A cube map needs depth cube maps even where 2D depth maps work.
        {video::EDT_OGLES3, true, false, video::ETT_CUBE_MAP, video::EPF_DEPTH16, false,
         video::EPF_L8},
        {video::EDT_OGLES3, true, true, video::ETT_CUBE_MAP, video::EPF_DEPTH16, true,
         video::EPF_DEPTH16},
        {video::EDT_OGLES2, true, false, video::ETT_2D, video::EPF_DEPTH16, true,
         video::EPF_DEPTH16},
        // A colour map is made as asked, whatever the depth support.
        {video::EDT_OGLES2, false, false, video::ETT_2D, video::EPF_R8G8B8A8, true,
         video::EPF_R8G8B8A8},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "driver " << c.driverType << " texture type "
                                        << c.textureType << " format " << c.requestedFormat);
        Ref<CShadowFormatDriver> driver(
            new CShadowFormatDriver(c.driverType, c.depthTextures, c.depthCubeMaps));
        Ref<IShadowReceiverTarget> target(
            new IShadowReceiverTarget(video::CLight::create().get(), 1.0f));
        video::STextureDescription description;
        description.type = c.textureType;
        description.pixelFormat = c.requestedFormat;
        description.width = 16;
        description.height = 16;
        EXPECT_EQ(target->setupTexture(description, driver.get()), c.answer);
        ASSERT_EQ(driver->requested.size(), 1u);
        EXPECT_EQ(driver->requested[0].pixelFormat, c.madeFormat);
        EXPECT_EQ(driver->requested[0].type, c.textureType);
        EXPECT_EQ(driver->requested[0].width, 16u);
    }
}

}  // namespace
}  // namespace vertix::scene
