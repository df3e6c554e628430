// The boss screen effects reach the visual manager through the services the
// level hands its objects: the twist switches the compose chain, the tint
// blends the near tone offset and its end blends it back to the base.
#include <gtest/gtest.h>

#include <memory>

#include "material_params_manager.h"
#include "visual_manager.h"
#include "visual_services.h"

TEST(VisualEffectServices, BossScreenEffectsReachTheVisualManager) {
    auto materials = std::make_unique<CMaterialParamsManager>();
    auto visual = std::make_unique<CVisualManager>();
    CVisualEffectServices services;
    IVisualEffectManager& effects = services;

    effects.EnableTwist("PP_Twisted1", 1.0f, 512);
    EXPECT_EQ(visual->GetComposeTechnique(), "Compose_Twisted");

    const uint32_t base = visual->GetToneBase(5);
    effects.StartColorBlend(0x80402010u, 300.0f);
    EXPECT_EQ(visual->GetToneTarget(5), 0x80402010u);
    effects.StartTimedBlendB(200);
    EXPECT_EQ(visual->GetToneTarget(5), base);

    effects.SetVignettingIntensity(0.7f);
    EXPECT_FLOAT_EQ(visual->GetVignettingIntensity(), 0.7f);

    // The poison's end fades the twist out and lands on the normal chain.
    effects.RestoreNormalCompose(0);
    visual->UpdateCompose(16);
    EXPECT_EQ(visual->GetComposeTechnique(), "Compose_Normal");
}
