// The time of day without a GPU: the choice of the two keys around a clock
// time and the factor between them, the byte blend, the light-manager file
// with its keys in the order of the day, what an update writes into the sun
// and the global shader parameters, and files that are not what they claim.
#include "light_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "material_params_manager.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/image.h"
#include "vertix/video/light.h"

namespace {

using vertix::Ref;

// Copies the text, so the file does not depend on the string's lifetime. The spare byte is neither
// written nor counted in the size. The helper never deletes the buffer itself.
Ref<vertix::io::IReadFile> LightFile(const std::string& text) {
    auto* bytes = new char[text.size() + 1];
    std::memcpy(bytes, text.data(), text.size());
    return Ref<vertix::io::IReadFile>(new vertix::io::CMemoryReadFile(
        bytes, static_cast<int64_t>(text.size()), "LightManager.xml", true));
}

// Builds keys on whole hours, with the remaining two fields zero. The list order is kept, so
// callers write it in the order ChooseDayTimeSpan is meant to receive.
std::vector<SDayTimeKey> Keys(std::initializer_list<std::pair<const char*, int32_t>> list) {
    std::vector<SDayTimeKey> keys;
    for (const auto& [name, hours] : list) {
        keys.push_back({name, hours, 0, 0});
    }
    return keys;
}

// One expectation: `now` is in seconds since midnight, `current` and `next` are indices into the
// key list, and `factor` is the fraction of the way from one to the other.
struct SSpanCase {
    int32_t now;
    int32_t current;
    int32_t next;
    float factor;
};

// The span from the last key to the first runs across midnight: 18:00 to 06:00 is 43200 seconds.
// At 05:00, 11 of its 12 hours have passed, hence 11/12. At 86399 the distance from 64800 is 21599
// seconds, just short of half.
TEST(DayTimeSpan, MorningAndEveningKeysAroundTheClock) {
    const std::vector<SDayTimeKey> keys = Keys({{"DayTime_06", 6}, {"DayTime_18", 18}});
    const SSpanCase cases[] = {
        {18 * 3600, 1, 0, 0.0f},          // the game's start: on the evening key
        {0, 1, 0, 0.5f},                  // midnight: half-way across the night
        {5 * 3600, 1, 0, 11.0f / 12.0f},  // no key at or before 05:00: the last one
        {6 * 3600, 0, 1, 0.0f},
        {12 * 3600, 0, 1, 0.5f},
        {86399, 1, 0, 21599.0f / 43200.0f},
    };
    for (const SSpanCase& c : cases) {
        const SDayTimeSpan span = ChooseDayTimeSpan(keys, c.now);
        EXPECT_EQ(span.current, c.current) << c.now;
        EXPECT_EQ(span.next, c.next) << c.now;
        EXPECT_FLOAT_EQ(span.factor, c.factor) << c.now;
    }
}

// An empty list is reported by index -1, which a caller has to check before indexing. With one key
// both indices are 0 and the span has no length, so the factor has to be set to 0 instead of being
// divided out.
TEST(DayTimeSpan, NoKeysChooseNothingAndOneKeyHoldsWithoutDividingByZero) {
    EXPECT_EQ(ChooseDayTimeSpan({}, 0).current, -1);
    const std::vector<SDayTimeKey> one = Keys({{"DayTime_12", 12}});
    for (int32_t now : {0, 12 * 3600, 20 * 3600}) {
        const SDayTimeSpan span = ChooseDayTimeSpan(one, now);
        EXPECT_EQ(span.current, 0);
        EXPECT_EQ(span.next, 0);
        EXPECT_EQ(span.factor, 0.0f) << now;
    }
    // Two keys at the same time span nothing either.
    const SDayTimeSpan same = ChooseDayTimeSpan(Keys({{"A", 7}, {"B", 7}}), 8 * 3600);
    EXPECT_EQ(same.factor, 0.0f);
}

// The two "DayTime_06" keys differ only in their seconds, so the time decides between them.
// Sorting by name also gives the order of the day here because the hours in the names have two
// digits.
TEST(DayTimeSpan, KeysSortByNameThenTime) {
    std::vector<SDayTimeKey> keys = {
        {"DayTime_18", 18, 0, 0}, {"DayTime_06", 6, 0, 5}, {"DayTime_06", 6, 0, 1}};
    SortDayTimeKeys(keys);
    EXPECT_EQ(keys[0].seconds, 1);
    EXPECT_EQ(keys[1].seconds, 5);
    EXPECT_EQ(keys[2].name, "DayTime_18");
}

// The blend is a + (b - a) * w, cut to a whole number: 0 to 255 at 0.5 is 127.5 and gives 127, 10
// to 20 at 0.99 is 19.9 and gives 19. Weights above 1 overshoot: 200 to 255 at 2 reaches 310 and
// is held at 255, 100 to 0 at 2 reaches -100 and is held at 0.
TEST(DayTimeBlend, BytesClampAboveAndTruncateBelow) {
    struct SCase {
        uint8_t a, b;
        float w;
        uint8_t out;
    } const cases[] = {
        {0, 255, 0.5f, 127},   {255, 0, 0.5f, 127}, {10, 20, 0.99f, 19},
        {200, 255, 2.0f, 255}, {100, 0, 2.0f, 0},   {7, 7, 0.3f, 7},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(LerpByte(c.a, c.b, c.w), c.out) << int(c.a) << " " << int(c.b) << " " << c.w;
    }
    // Each byte is blended on its own with no carry into its neighbour: 00 with FF and FF with 00
    // both give 7F, while the equal pairs 00 and 80 stay as they are.
    EXPECT_EQ(LerpBytes(0x00FF0080u, 0xFF000080u, 0.5f), 0x7F7F0080u);
}

// The evening key stands first in the text, so a loader that kept the file order would fail. Each
// key names a further group through "GlobalParamSet". "Evening" has two entries that "Morning"
// lacks, a string and a float, to show what happens to values without a partner.
const char* const kTwoKeys = R"xml(<?xml version="1.0"?><attributes>
  <group name="DayTime_18">
    <string name="Time" value="DAY_TIME(18, 0, 0)"/>
    <color name="SunColor" value="FF00FFFF"/>
    <float name="SunIntensity" value="2"/>
    <float name="SunAngle" value="100"/>
    <float name="SunAnglePhi" value="-40"/>
    <string name="GlobalParamSet" value="Evening"/>
  </group>
  <group name="DayTime_06">
    <string name="Time" value="DAY_TIME(6, 0, 0)"/>
    <color name="SunColor" value="FF000000"/>
    <float name="SunIntensity" value="4"/>
    <float name="SunAngle" value="300"/>
    <float name="SunAnglePhi" value="-50"/>
    <string name="GlobalParamSet" value="Morning"/>
  </group>
  <group name="Evening">
    <int name="Steps" value="10"/>
    <float name="Haze" value="1"/>
    <vector3d name="Tint" value="0,1,2"/>
    <color name="Fog" value="80402010"/>
    <string name="Label" value="kept out"/>
    <float name="OnlyHere" value="7"/>
  </group>
  <group name="Morning">
    <int name="Steps" value="21"/>
    <float name="Haze" value="3"/>
    <vector3d name="Tint" value="2,3,4"/>
    <color name="Fog" value="00000000"/>
  </group>
</attributes>)xml";

// Runs the manager on a scene without a driver. Nothing hands `materials_` to the manager, yet
// updates are read back from its global groups, so it has to exist while the manager works. Being
// declared first, it is built before the manager and destroyed after it.
class LightManagerTest : public testing::Test {
protected:
    void SetUp() override {
        scene_ = Ref<vertix::scene::CSceneManager>(
            new vertix::scene::CSceneManager(nullptr, nullptr, nullptr));
        manager_ = std::make_unique<CLightManager>(scene_.get(), nullptr);
    }
    void TearDown() override {
        // The manager was given a raw pointer to the scene, so it must be gone before the scene is
        // released.
        manager_.reset();
        scene_ = nullptr;
    }
    // Adds a light node under the name the level set-up adopts.
    vertix::scene::CLightSceneNode* AddSunNode() {
        // The local reference ends with this function. The returned pointer stays usable because
        // the root node holds its child, so it is good for as long as the scene is.
        Ref<vertix::scene::CLightSceneNode> node(new vertix::scene::CLightSceneNode());
        node->setName(CLightManager::kSunNodeName);
        scene_->getRootSceneNode()->addChild(node.get());
        return node.get();
    }
    float GlobalFloat(const char* key) {
        // Starts from -1, which no test expects, so a key that is missing or of another type
        // cannot pass for a blended value. GetOrCreateGroup adds the group if it is absent, so
        // this read can change the table.
        float value = -1.0f;
        materials_.GlobalGroups()
            .GetOrCreateGroup("__UNGROUPED__")
            .GetFloat(FixedString128(key), value);
        return value;
    }

    CMaterialParamsManager materials_;
    Ref<vertix::scene::CSceneManager> scene_;
    std::unique_ptr<CLightManager> manager_;
};

// Construction fills both instance pointers and destruction clears both, so code that goes through
// GetInstance has to expect null outside the manager's lifetime. The default time is 18:00.
TEST_F(LightManagerTest, PublishesItselfAndItsTableWhileItLives) {
    EXPECT_EQ(CLightManager::GetInstance(), manager_.get());
    ASSERT_NE(CDayTimeLut::GetInstance(), nullptr);
    EXPECT_EQ(CDayTimeLut::GetInstance()->GetImage()->getPixelFormat(), 10u);
    EXPECT_EQ(CDayTimeLut::GetInstance()->GetImage()->getDimension().width, 512u);
    EXPECT_EQ(CDayTimeLut::GetInstance()->GetImage()->getDimension().height, 16u);
    EXPECT_EQ(manager_->TimeOfDaySeconds(), 18 * 3600);
    // 23 * 3600 + 59 * 60 + 61 is 86401 seconds, one more than a day, which leaves 1.
    manager_->SetTimeOfDay(23, 59, 61);  // wraps past midnight
    EXPECT_EQ(manager_->TimeOfDaySeconds(), 1);
    manager_.reset();
    EXPECT_EQ(CLightManager::GetInstance(), nullptr);
    EXPECT_EQ(CDayTimeLut::GetInstance(), nullptr);
}

TEST_F(LightManagerTest, LoadsKeysInTheOrderOfTheDayOnlyOnce) {
    const Ref<vertix::io::IReadFile> noTime =
        LightFile("<attributes><group name=\"DayTime_X\"/></attributes>");
    // The temporary read file lives until the end of the full statement, so the raw pointer is
    // valid for the whole load.
    manager_->LoadLightSettings(LightFile(kTwoKeys).get());
    ASSERT_EQ(manager_->Keys().size(), 2u);
    EXPECT_EQ(manager_->Keys()[0].name, "DayTime_06");
    EXPECT_EQ(manager_->Keys()[0].hours, 6);
    EXPECT_EQ(manager_->Keys()[1].name, "DayTime_18");
    // The second load reads nothing.
    manager_->LoadLightSettings(noTime.get());
    EXPECT_EQ(manager_->Keys().size(), 2u);
    // A key without "Time" stands at midnight.
    manager_.reset();
    // Loading works once per manager, so the second case needs a fresh one. The old one is reset
    // first because plain assignment would build the new manager while the old still lived, and
    // both share one GetInstance slot.
    manager_ = std::make_unique<CLightManager>(scene_.get(), nullptr);
    // Rewinds the file, so this load does not depend on how far the ignored one may have read.
    noTime->seek(0);
    manager_->LoadLightSettings(noTime.get());
    ASSERT_EQ(manager_->Keys().size(), 1u);
    EXPECT_EQ(manager_->Keys()[0].Seconds(), 0);
}

// One update at midnight has a factor of 0.5, so each expected number is the mean of the two keys,
// followed by the limit that applies to it. Adoption comes before the update, because the update
// writes into the adopted node's light.
TEST_F(LightManagerTest, UpdateInterpolatesTheSunAndTheGlobalParameters) {
    vertix::scene::CLightSceneNode* sun = AddSunNode();
    manager_->AdoptSunLight();
    ASSERT_EQ(manager_->SunNode(), sun);
    EXPECT_EQ(sun->getLight()->type, vertix::video::ELT_DIRECTIONAL);
    manager_->LoadLightSettings(LightFile(kTwoKeys).get());
    // Midnight, half-way from the evening key to the morning one.
    manager_->SetTimeOfDay(0, 0, 0);
    manager_->Update(16);
    // Intensity is the mean of 2 and 4. The angles average to (100 + 300) / 2 = 200 and (-40 - 50)
    // / 2 = -45 before they are limited.
    EXPECT_FLOAT_EQ(manager_->SunIntensity(), 3.0f);
    EXPECT_FLOAT_EQ(manager_->SunAngle(), 180.0f);   // 200 stops at 180
    EXPECT_FLOAT_EQ(manager_->SunAnglePhi(), 0.0f);  // -45 becomes 0
    EXPECT_FLOAT_EQ(sun->getLight()->intensity, 3.0f);
    // Colours are written AAHHSSVV: hue 0 with full saturation and value is
    // pure red, value 0 is black. Half-way gives half red, full alpha.
    EXPECT_EQ(manager_->SunColor(), 0xFF00007Fu);
    // The blended colour has red in its lowest byte, 7F, which becomes 127 / 255 in the light's
    // float colour.
    EXPECT_NEAR(sun->getLight()->diffuse.r, 127.0f / 255.0f, 1e-6f);
    // Polar angle 180, azimuth 0: a half turn of 90 degrees about y.
    const vertix::core::quaternion& q = sun->getRotation();
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    // A quaternion holds the sine and cosine of half the rotation angle: 90 * pi / 360 is 45
    // degrees in radians, so y and w are both about 0.7071.
    EXPECT_NEAR(q.y, std::sin(90.0f * 3.14159265f / 360.0f), 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    EXPECT_NEAR(q.w, std::cos(90.0f * 3.14159265f / 360.0f), 1e-6f);

    // The mean of 1 in "Evening" and 3 in "Morning".
    EXPECT_FLOAT_EQ(GlobalFloat("Haze"), 2.0f);
    EXPECT_FLOAT_EQ(GlobalFloat("OnlyHere"), 7.0f);  // nothing to blend with: kept
    CParamBlock& globals = materials_.GlobalGroups().GetOrCreateGroup("__UNGROUPED__");
    int32_t steps = 0;
    ASSERT_TRUE(globals.GetInt(FixedString128("Steps"), steps));
    EXPECT_EQ(steps, 15);  // 15.5 truncated
    // FindOffset answers a negative number for an unknown key, so the offset has to be checked
    // before it goes to PayloadAt. The vector is then copied out as three raw floats: 0,1,2 and
    // 2,3,4 meet at 1,2,3.
    const int32_t tint = globals.FindOffset(FixedString128("Tint"));
    ASSERT_GE(tint, 0);
    float values[3];
    std::memcpy(values, globals.PayloadAt(tint), sizeof values);
    EXPECT_FLOAT_EQ(values[0], 1.0f);
    EXPECT_FLOAT_EQ(values[2], 3.0f);
    // Strings in a parameter set are not carried over to the globals, even when the set is in use.
    EXPECT_LT(globals.FindOffset(FixedString128("Label")), 0);
    EXPECT_TRUE(manager_->IsLutDone());
}

// A file without a key group must leave the light exactly as it was, so the intensity is set by
// hand to 5 first. A single key is both ends of its own span, and its values must come through
// unchanged.
TEST_F(LightManagerTest, ZeroKeysLeaveTheLightsAloneAndOneKeyHoldsIt) {
    vertix::scene::CLightSceneNode* sun = AddSunNode();
    manager_->AdoptSunLight();
    sun->getLight()->intensity = 5.0f;
    manager_->LoadLightSettings(
        LightFile("<attributes><group name=\"Other\"/></attributes>").get());
    manager_->Update(16);
    EXPECT_FLOAT_EQ(sun->getLight()->intensity, 5.0f);
    // 40 is the angle a manager reports before a key has supplied one.
    EXPECT_FLOAT_EQ(manager_->SunAngle(), 40.0f);
    EXPECT_FALSE(manager_->IsLutDone());

    manager_.reset();
    manager_ = std::make_unique<CLightManager>(scene_.get(), nullptr);
    // The scene was kept, so the new manager adopts the same node and `sun` still points at it.
    manager_->AdoptSunLight();
    manager_->LoadLightSettings(LightFile(R"xml(<attributes><group name="DayTime_12">
        <string name="Time" value="DAY_TIME(12,0,0)"/><float name="SunIntensity" value="0.7"/>
        </group></attributes>)xml")
                                    .get());
    manager_->Update(16);
    EXPECT_FLOAT_EQ(manager_->SunIntensity(), 0.7f);
    EXPECT_FLOAT_EQ(sun->getLight()->intensity, 0.7f);
    // A division by the zero length of the span would show up here as NaN.
    EXPECT_FALSE(std::isnan(manager_->SunAngle()));
}

// Without a sky box group there is no node, but placing the box and updating must still be
// harmless. The screen position then reports the marker value in both coordinates, not a point
// that could be drawn.
TEST_F(LightManagerTest, WithoutSkyBoxOrCameraTheSunIsOffScreen) {
    AddSunNode();
    manager_->AdoptSunLight();
    manager_->LoadLightSettings(LightFile(kTwoKeys).get());
    manager_->LoadSkyBox();  // no "SkyBox" group: nothing
    EXPECT_EQ(manager_->SkyBoxNode(), nullptr);
    manager_->SetSkyBoxPosition({1.0f, 2.0f, 0.0f});
    manager_->Update(16);
    // Zero is a valid-looking position, so a call that left the outputs untouched would fail the
    // checks below.
    float u = 0.0f;
    float v = 0.0f;
    manager_->ComputeSunScreenPosition(u, v);
    EXPECT_EQ(u, CLightManager::kOffScreen);
    EXPECT_EQ(v, CLightManager::kOffScreen);
    // Pins the marker to the largest finite float, so it can be compared exactly.
    EXPECT_EQ(u, 3.4028235e38f);
}

TEST_F(LightManagerTest, ALevelWithoutLightKeepsTheSunItHad) {
    vertix::scene::CLightSceneNode* sun = AddSunNode();
    manager_->AdoptSunLight();
    // After the rename no node answers to kSunNodeName, so the second adoption finds nothing and
    // must not overwrite the stored pointer with null.
    sun->setName("renamed");
    manager_->AdoptSunLight();
    EXPECT_EQ(manager_->SunNode(), sun);
    manager_->CreateSunShadow(1024.0f);  // no driver: no map, no crash
}

// A local registry records each registration instead of resolving names. FindSetter is there only
// because the interface demands it.
TEST_F(LightManagerTest, SettersAreRegisteredInOrderWithTheManager) {
    struct SRegistry : IMaterialSetterRegistry {
        void RegisterSetter(const std::string& name, MaterialSetterFn function,
                            void* user) override {
            names.push_back(name);
            EXPECT_NE(function, nullptr);
            users.push_back(user);
        }
        SMaterialSetter FindSetter(const std::string&) const override { return {}; }
        std::vector<std::string> names;
        std::vector<void*> users;
    } registry;
    manager_->RegisterSetters(registry);
    // Parameter files refer to setters by these strings, so renaming one here would break the
    // files that use it.
    EXPECT_EQ(registry.names, (std::vector<std::string>{"LightManager_getLUT",
                                                        "LightManager_getSunPositionInUVSpace"}));
    // The user pointer is the raw manager, so a registered entry is usable only as long as the
    // manager lives.
    EXPECT_EQ(registry.users, (std::vector<void*>{manager_.get(), manager_.get()}));
}

// Files that are not what they claim: the manager keeps what it can read and
// an update never crashes on what it could not.
TEST_F(LightManagerTest, BadFilesReadAsWhatTheyHold) {
    // In turn: an empty file, bytes that are not XML, a text cut off inside a value, a key with an
    // hour too large for 32 bits, names that lead nowhere and an integer where a float belongs,
    // and a key that names itself as its parameter set.
    const char* const files[] = {
        "",
        "\x89PNG\r\n\x1a\n garbage",
        "<attributes><group name=\"DayTime_1\"><string name=\"Time\" value=\"DAY_TIME(",
        ("<attributes><group name=\"DayTime_1\"><string name=\"Time\" "
         "value=\"DAY_TIME(99999999999, -5, x)\"/><string name=\"LUT\" "
         "value=\"PIXELS(missing.png)\"/><string name=\"GlobalParamSet\" value=\"Nowhere\"/>"
         "<int name=\"SunAngle\" value=\"5\"/></group></attributes>"),
        ("<attributes><group name=\"DayTime_1\"><string name=\"GlobalParamSet\" "
         "value=\"DayTime_1\"/></group></attributes>"),
    };
    for (const char* text : files) {
        // Each text needs a new manager, since one that has loaded a file ignores the next. The
        // old one goes first to free the shared instance slot.
        manager_.reset();
        manager_ = std::make_unique<CLightManager>(scene_.get(), nullptr);
        manager_->LoadLightSettings(LightFile(text).get());
        // No sun was adopted, so the update also has to cope without a node to write to.
        manager_->Update(16);
        EXPECT_FALSE(std::isnan(manager_->SunIntensity())) << text;
        // A key of another type reads as missing.
        EXPECT_GE(manager_->SunAngle(), 0.0f) << text;
    }
}

}  // namespace
