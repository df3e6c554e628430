/*
 * The tests drive a sky save section that a save manager owns, with a texture manager from a stub
 * driver and a set of global parameters as its targets. Textures are registered by name,
 * SetSkyTarget gives the section both targets, and SetSkyTexture then looks a name up. The tests
 * check its result, the "SkyTexture" parameter, the reference counts, the slot's dirty flag and
 * the kept name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../../../../engine/video/tests/stub_driver.h"
#include "game_save_sections.h"
#include "param_group_set.h"
#include "vertix/video/texture_manager.h"

namespace {

using vertix::video::ITexture;
using SkyTexturePtr = boost::intrusive_ptr<ITexture>;

class SkyTextureTest : public ::testing::Test {
protected:
    SkyTextureTest() : manager((std::filesystem::current_path() / "sky_unused").string()) {
        auto section = std::make_unique<CSkySaveSection>(manager);
        // The raw pointer is taken before the move, which leaves `section` null; from then on the
        // manager owns the object.
        sky = section.get();
        manager.InstallSection(std::move(section));
    }

    SkyTexturePtr add(const char* name) {
        SkyTexturePtr texture(new ITexture(name));
        EXPECT_NE(textures->registerTexture(texture.get(), name), vertix::video::kInvalidTextureId);
        return texture;
    }
    // The texture the global parameters hold under "SkyTexture".
    ITexture* skyParameter() const {
        SkyTexturePtr held;
        const CParamBlock* group = globals.FindGroup("__UNGROUPED__");
        if (group == nullptr || !group->GetTextureValue(FixedString128("SkyTexture"), held)) {
            return nullptr;
        }
        // `held` gives its reference back on return, so this helper leaves the counts the tests
        // compare unchanged. The result is good only while something else holds the texture.
        return held.get();
    }
    // Call this only once the parameter has been stored: the group is used without a null check.
    uint32_t setCounter() const {
        const CParamBlock* group = globals.FindGroup("__UNGROUPED__");
        return group->SetCounterAt(group->FindOffset(FixedString128("SkyTexture")));
    }

    // Members are built in this order, so the driver must stand before `textures`, which is read
    // from it. They are destroyed in reverse, so the manager goes before the globals and the
    // driver.
    vertix::Ref<vertix::video::test::CStubDriver> driver{new vertix::video::test::CStubDriver};
    vertix::video::CTextureManager* textures = driver->getTextureManager();
    CParamGroupSet globals;
    CSaveManager manager;
    CSkySaveSection* sky = nullptr;
};

TEST_F(SkyTextureTest, TheNamedTextureBecomesTheGlobalSkyParameter) {
    SkyTexturePtr day = add("sky_day");
    SkyTexturePtr night = add("sky_night");
    sky->SetSkyTarget(textures, &globals);
    // The baseline is taken after registration, so the later checks measure the parameter's
    // reference alone.
    const int32_t dayReferences = day->getReferenceCount();

    EXPECT_TRUE(sky->SetSkyTexture("sky_day", false));
    EXPECT_EQ(skyParameter(), day.get());
    EXPECT_EQ(day->getReferenceCount(), dayReferences + 1);
    EXPECT_FALSE(manager.Slot(SAVE_SKY).dirty);
    const uint32_t counter = setCounter();

    // The slot in place takes the new texture and counts the change; the old
    // one loses the parameter's reference.
    EXPECT_TRUE(sky->SetSkyTexture("sky_night", true));
    EXPECT_EQ(skyParameter(), night.get());
    EXPECT_EQ(day->getReferenceCount(), dayReferences);
    EXPECT_EQ(setCounter(), counter + 1);
    EXPECT_TRUE(manager.Slot(SAVE_SKY).dirty);
    // With the name cleared, the check below passes only if Load brings it back.
    sky->skyTextureName.clear();
    sky->Load();
    EXPECT_EQ(sky->skyTextureName, "sky_night");
}

TEST_F(SkyTextureTest, WithoutATextureOrATargetOnlyTheNameIsKept) {
    SkyTexturePtr day = add("sky_day");
    // The texture is registered, yet the call returns false because no target has been set.
    EXPECT_FALSE(sky->SetSkyTexture("sky_day", false));
    EXPECT_EQ(sky->skyTextureName, "sky_day");
    EXPECT_EQ(skyParameter(), nullptr);

    sky->SetSkyTarget(textures, &globals);
    ASSERT_TRUE(sky->SetSkyTexture("sky_day", false));
    EXPECT_FALSE(sky->SetSkyTexture("sky_missing", false));
    EXPECT_EQ(sky->skyTextureName, "sky_missing");
    EXPECT_EQ(skyParameter(), day.get()) << "the sky keeps the texture it had";
}

}  // namespace
