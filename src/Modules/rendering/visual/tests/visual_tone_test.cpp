/*
 * Checks how CVisualManager::UpdateTone carries tone colours, fog distances and the import light
 * into the global material parameters. The tests seed parameters in the "__UNGROUPED__" group,
 * start a change on the manager, step the clock by a frame and read the same group back. That
 * group is thus both the starting point of a blend and the place where its result appears. Tests
 * that depend on the device profile or on saved near gains set those up first and then call Init.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "material_params_manager.h"
#include "settings_manager.h"
#include "vertix/video/null_driver.h"
#include "visual_manager.h"
#include "visual_test_support.h"

namespace {

using visual_test::FrameClock;

class VisualToneTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_ = std::make_unique<CSettingsManager>();
        materials_ = std::make_unique<CMaterialParamsManager>();
        visual_ = std::make_unique<CVisualManager>();
        visual_->SetFrameTimeSource(&FrameClock::FrameTimeMs);
    }
    void TearDown() override {
        visual_.reset();
        materials_.reset();
        settings_.reset();
    }
    // Looks the group up on each call and creates it on first use, so a test can seed values or
    // ask for missing ones in any order.
    CParamBlock& Globals() { return materials_->GlobalGroups().GetOrCreateGroup("__UNGROUPED__"); }
    // Puts a whole new table in place of the profile. The callers do this before Init, where the
    // manager takes its settings.
    void SetRadiusAdd(int32_t value) {
        auto table = std::make_unique<CParamGroupSet>();
        table->GetOrCreateGroup("Device").SetInt(FixedString128("Streaming_RadiusAdd"), value);
        settings_->AdoptTable("DeviceProfile", std::move(table));
    }
    // Colours are read back as signed integers, and the cast restores the same 32 bits: 0xA0B0C0D0
    // is negative as an int32_t. A missing key fails the check and answers 0.
    uint32_t Color(const char* key) {
        int32_t value = 0;
        EXPECT_TRUE(Globals().GetInt(FixedString128(key), value)) << key;
        return static_cast<uint32_t>(value);
    }
    float Float(const char* key) {
        float value = -1.0f;
        EXPECT_TRUE(Globals().GetFloat(FixedString128(key), value)) << key;
        return value;
    }
    // The update's own argument is 0, so blends can advance only by the frame clock.
    void Frame(int32_t ms) {
        FrameClock::Step(ms);
        visual_->UpdateTone(0);
    }

    std::unique_ptr<CSettingsManager> settings_;
    std::unique_ptr<CMaterialParamsManager> materials_;
    std::unique_ptr<CVisualManager> visual_;
};

TEST_F(VisualToneTest, BlendOfZeroMsWritesTargetsOnTheNextUpdate) {
    visual_->BlendFarGain(0x11223344u, 0x55667788u, 0.0f);
    visual_->BlendFarOffset(0xA0B0C0D0u, 0.0f);
    Frame(16);
    EXPECT_EQ(Color("SkyToneGain1"), 0x11223344u);
    EXPECT_EQ(Color("ToneGain_Far"), 0x55667788u);
    EXPECT_EQ(Color("ToneOffset_Far"), 0xA0B0C0D0u);
    // Parameters no blend touched are not written.
    EXPECT_EQ(Globals().FindOffset(FixedString128("SkyToneGain0")), -1);
}

TEST_F(VisualToneTest, BytesStayWithinTheirRange) {
    // Every byte of the far offset moves towards its target over 1000 ms;
    // each frame reads back what the previous one wrote.
    struct Row {
        uint32_t from, to;
    };
    // The first two rows end at the limits of a byte, where a step too far would wrap from 0xFF to
    // 0 or back. In the third, neighbouring bytes move in opposite directions, so a carry or
    // borrow between them would show.
    const Row rows[] = {
        {0xFAFAFAFAu, 0xFFFFFFFFu}, {0x0A0A0A0Au, 0x00000000u}, {0x00FF00FFu, 0xFF00FF00u}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.to);
        Globals().SetColor(FixedString128("ToneOffset_Far"), row.from);
        visual_->BlendFarOffset(row.to, 1000.0f);
        // Twelve frames make 1200 ms, longer than the blend, so the last ones also check that the
        // finished value holds.
        for (int frame = 0; frame < 12; ++frame) {
            Frame(100);
            const uint32_t value = Color("ToneOffset_Far");
            for (int byte = 0; byte < 4; ++byte) {
                const uint32_t now = (value >> (8 * byte)) & 0xFFu;
                const uint32_t from = (row.from >> (8 * byte)) & 0xFFu;
                const uint32_t to = (row.to >> (8 * byte)) & 0xFFu;
                EXPECT_LE(now, std::max(from, to));
                EXPECT_GE(now, std::min(from, to));
            }
        }
        EXPECT_EQ(Color("ToneOffset_Far"), row.to);
    }
}

TEST_F(VisualToneTest, BlendsAHalfOfTheRemainingDistance) {
    // 0x64 is 100 and 0xC8 is 200, which puts the halfway value at 150, or 0x96. The other three
    // bytes are 0 at both ends and must stay so.
    Globals().SetColor(FixedString128("ToneOffset_Near"), 0x00000064u);
    visual_->BlendNearOffset(0x000000C8u, 200.0f);
    Frame(100);  // t = 0.5: 200 + (100 - 200) x 0.5
    EXPECT_EQ(Color("ToneOffset_Near"), 0x00000096u);
    // 100 of the 200 ms are left and t becomes 1, so the blend lands on its target and does not
    // halve the distance again.
    Frame(100);
    EXPECT_EQ(Color("ToneOffset_Near"), 0x000000C8u);
}

TEST_F(VisualToneTest, NearGainsReturnToTheirSavedTargets) {
    // Seeded before Init, because these two values are the ones the saved pair holds afterwards.
    Globals().SetColor(FixedString128("SkyToneGain0"), 0x01010101u);
    Globals().SetColor(FixedString128("ToneGain_Near"), 0x02020202u);
    SetRadiusAdd(60000);
    visual_->Init();
    const uint32_t x = 0x10101010u, y = 0x20202020u, p = 0x30303030u, q = 0x40404040u;

    visual_->BlendNearGain(x, y, false, 1000.0f);
    // Blending back makes the saved pair the targets again. The `false` in the call before left
    // that pair alone, so x and y are dropped.
    visual_->StartTimedBlend(true, 1000.0f);
    EXPECT_EQ(visual_->GetToneTarget(0), 0x01010101u);
    EXPECT_EQ(visual_->GetToneTarget(1), 0x02020202u);
    EXPECT_EQ(visual_->GetSavedNearGains()[0], 0x01010101u);

    visual_->BlendNearGain(x, y, false, 1000.0f);
    // With `true` the targets in force, x and y, are saved before p and q replace them. The timed
    // blend then returns to x and y, and its 0 ms lets one frame reach them.
    visual_->BlendNearGain(p, q, true, 1000.0f);
    visual_->StartTimedBlend(true, 0.0f);
    Frame(16);
    EXPECT_EQ(Color("SkyToneGain0"), x);
    EXPECT_EQ(Color("ToneGain_Near"), y);
}

TEST_F(VisualToneTest, FogOverrideAndRestore) {
    Globals().SetFloat(FixedString128("Fog_Start"), 500.0f);
    Globals().SetFloat(FixedString128("Fog_End"), 900.0f);
    struct Row {
        int32_t radiusAdd;
        float start, end;
    };
    // The limit is inclusive: up to 50000 the restore gives 14000 and 40000, and from 50001 on it
    // gives the distances stored before Init.
    const Row rows[] = {
        {50000, 14000.0f, 40000.0f}, {0, 14000.0f, 40000.0f}, {50001, 500.0f, 900.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.radiusAdd);
        SetRadiusAdd(row.radiusAdd);
        visual_ = std::make_unique<CVisualManager>();
        // The previous row's frame has written its own distances here, so the starting values are
        // put back before Init reads them.
        Globals().SetFloat(FixedString128("Fog_Start"), 500.0f);
        Globals().SetFloat(FixedString128("Fog_End"), 900.0f);
        visual_->Init();
        visual_->SetFog(100.0f, 200.0f);
        // No frame runs between the two calls, so 100 and 200 are never written and the restored
        // pair is what the update sees.
        visual_->RestoreFog();
        Frame(16);
        EXPECT_FLOAT_EQ(Float("Fog_Start"), row.start);
        EXPECT_FLOAT_EQ(Float("Fog_End"), row.end);
    }
    // One write per change: a value written elsewhere stays.
    Globals().SetFloat(FixedString128("Fog_Start"), 1.0f);
    Frame(16);
    EXPECT_FLOAT_EQ(Float("Fog_Start"), 1.0f);
    visual_->SetFog(100.0f, 200.0f);
    Frame(16);
    EXPECT_FLOAT_EQ(Float("Fog_Start"), 100.0f);
}

TEST_F(VisualToneTest, ImportLightWithoutItsMapKeepsTheDriversMap) {
    vertix::Ref<vertix::video::CNullDriver> driver(new vertix::video::CNullDriver(nullptr, 16, 16));
    // 5 differs from the -1 that stands for no map, so a driver switched to a map that was not
    // found would show.
    driver->setCurrentTechniqueMap(5);
    visual_->SetVideoDriver(driver.get());
    visual_->EnableImportLight(true);
    visual_->SetImportLightPosition(1.0f, 2.0f, 3.0f);
    for (int frame = 0; frame < 3; ++frame) {
        Frame(16);
        EXPECT_EQ(driver->getCurrentTechniqueMap(), 5);
        EXPECT_EQ(visual_->GetImportLightMapId(), -1);
    }
    float position[3] = {0, 0, 0};
    const int32_t offset = Globals().FindOffset(FixedString128("ImportLight_Pos"));
    // A missing parameter answers a negative offset, which must not reach PayloadAt, so the test
    // stops here.
    ASSERT_GE(offset, 0);
    std::memcpy(position, Globals().PayloadAt(offset), sizeof position);
    EXPECT_EQ(position[2], 3.0f);
    // Off stops the writes and leaves the map and the cached id.
    visual_->EnableImportLight(false);
    visual_->SetImportLightPosition(9.0f, 9.0f, 9.0f);
    Frame(16);
    // The offset is kept, but the payload is asked for again after the update instead of holding
    // on to a pointer.
    std::memcpy(position, Globals().PayloadAt(offset), sizeof position);
    EXPECT_EQ(position[2], 3.0f);
}

}  // namespace
