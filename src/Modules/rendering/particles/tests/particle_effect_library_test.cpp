/*
 * Writes small effect packs with the pack writer, loads them through the effect library and checks
 * the templates and copies that come out. The early tests follow single fields through the version
 * gates, the flags and the detail filter; the middle ones cover names, offsets, copying and draw
 * order. The last ones damage, cut or patch the bytes and expect -1 with no effect left in the
 * library. Each load goes through the fixture's library and the single pack file instance, so a
 * test that loads in a loop looks at the result before the next load replaces it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effect_pack_fixture.h"
#include "kqtools/binary_writer.h"
#include "mem_stream.h"
#include "vertix/collada/binary_resource_file_manager.h"

namespace {

using effect_pack_test::EffectPackTest;
using kqtools::EffectPack;
using kqtools::EffectPackSystem;

// A system that sets every field that a version gate hides or shows.
EffectPackSystem GatedSystem() {
    EffectPackSystem s;
    s.name = "0gated";
    // Node space is needed for the follow check: the table below expects a default of 1 for such a
    // system when the pack has no follow track.
    s.worldSpace = 0;
    s.techniqueIndex = 3;
    // Three different spreads, so that a swapped axis shows up; equal values would hide it.
    s.spreadX = 11;
    s.spreadY = 22;
    s.spreadZ = 33;
    // Alpha 128 in the highest byte, red 255 in the next.
    s.minColor = {255, 0, 0, 128};
    s.spriteAnimated = 1;
    s.spriteColumns = 4;
    s.spriteRows = 2;
    s.spriteCycle = 499;
    s.layers.resize(2);
    // The first four numbers are the region the sprite grid is laid into at 0x20015; older
    // versions in the table ignore it and divide the whole image.
    s.layers[0].atlas = {0.5f, 1.0f, 1.0f, 0.5f, 1.0f, 0.0f};
    s.layers[1].coords = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    s.cues = {{"cue", {7, 8, 9}, true}};
    // A single key makes the track constant, so the value read back does not depend on the time
    // asked for. Channel 0 has 0.7 to stand apart from the default of 1.
    s.follow = {std::vector<kqtools::EffectPackScalarKey>{{0.0f, 0.7f}},
                std::vector<kqtools::EffectPackScalarKey>{{0.0f, 0.0f}},
                std::vector<kqtools::EffectPackScalarKey>{{0.0f, 0.0f}}};
    return s;
}

// What one pack version should yield from the same source system, one row for each side of a gate.
struct GateCase {
    uint32_t version;
    bool sprite;     // sprite-sheet fields present
    int32_t layers;  // layer count in use
    size_t cues;
    float follow;        // the follow factor's channel 0
    float firstCell[4];  // layer 0: first, second, third, fourth coordinate
};

// Loads the same system at six versions and compares it with the table. With 4 columns and 2 rows
// a cell of the whole image is 0.25 wide and 0.5 high, which gives 0, 0.5, 0.25, 0. In the region
// from 0.5 to 1 it shrinks to 0.125 by 0.25, so the first cell ends at 0.625 across and 0.75 down.
TEST_F(EffectPackTest, RecordFieldsFollowThePackVersion) {
    const GateCase cases[] = {
        // No sprite sheet: the stored coordinates stand; one layer; the follow
        // track defaults to 1 for a system in node space.
        {0x20008, false, 1, 0, 1.0f, {0.0f, 0.0f, 1.0f, 1.0f}},
        // The grid alone divides the cell, still one layer.
        {0x2000B, true, 1, 0, 1.0f, {0.0f, 0.5f, 0.25f, 0.0f}},
        {0x20010, true, 2, 1, 1.0f, {0.0f, 0.5f, 0.25f, 0.0f}},
        {0x20012, true, 2, 1, 0.7f, {0.0f, 0.5f, 0.25f, 0.0f}},
        {0x20013, true, 2, 1, 0.7f, {0.0f, 0.5f, 0.25f, 0.0f}},
        // The atlas region (0.5, 1, 1, 0.5) holds the grid.
        {0x20015, true, 2, 1, 0.7f, {0.5f, 0.75f, 0.625f, 0.5f}},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version);
        ASSERT_EQ(load(onePack(c.version, GatedSystem())), 0);
        CParticleSystemSceneNode* s = system("fx");
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->getName(), "0gated");
        EXPECT_FALSE(s->IsWorldSpace());
        // Stored Y, X, Z.
        EXPECT_EQ(s->GetSpreadX(), 11);
        EXPECT_EQ(s->GetSpreadY(), 22);
        EXPECT_EQ(s->GetSpreadZ(), 33);
        const uint8_t red[4] = {255, 0, 0, 128};
        EXPECT_EQ(std::memcmp(s->GetMinColor().data(), red, 4), 0);
        EXPECT_EQ(s->IsSpriteAnimated(), c.sprite);
        EXPECT_EQ(s->GetLayerCount(), c.layers);
        EXPECT_EQ(s->GetCues().size(), c.cues);
        // Starts at a value that no row expects, so an Evaluate that writes nothing fails the
        // check. The two channels not asked for are passed as null.
        float follow = -1.0f;
        s->GetFollowTrack()->Evaluate(0.5f, &follow, nullptr, nullptr);
        EXPECT_FLOAT_EQ(follow, c.follow);
        const float* cell = s->GetLayerTexCoords(0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(cell[i], c.firstCell[i]) << "coordinate " << i;
        }
        // Index from 0x2000F to 0x20012; by name (unknown here: 255) later.
        const int32_t technique = c.version < 0x2000F ? 0 : c.version < 0x20013 ? 3 : 255;
        EXPECT_EQ(s->GetTechniqueIndex(), technique);
    }
}

TEST_F(EffectPackTest, FlagBytesAreReadAsTheirFieldsSay) {
    // World space is true only for the byte 1; the sprite sheet is animated
    // for any byte but 0.
    EffectPackSystem s = GatedSystem();
    // The value 2 is neither 0 nor 1, so it tells a test for exactly 1 apart from a test for
    // non-zero.
    s.worldSpace = 2;
    s.spriteAnimated = 2;
    ASSERT_EQ(load(onePack(0x20015, s)), 0);
    EXPECT_FALSE(system("fx")->IsWorldSpace());
    EXPECT_TRUE(system("fx")->IsSpriteAnimated());
}

TEST_F(EffectPackTest, ScreenTextureMaskMapsTheWholeImageOnEveryLayer) {
    EffectPackSystem s = GatedSystem();
    // With the sheet off no grid divides the cell, which leaves the mask as the reason for the
    // whole-image coordinates.
    s.spriteAnimated = 0;
    s.screenTextureMask = 1;
    s.parameters = {{"Texture0", 2, 0, "smoke.png", 0, 0.0f}};
    ASSERT_EQ(load(onePack(0x20015, s)), 0);
    // Layer 0 has an atlas and layer 1 its own coordinates, yet both must come out as 0, 1, 1, 0,
    // although the mask has just its lowest bit set.
    for (int32_t layer = 0; layer < 2; ++layer) {
        const float* coords = system("fx")->GetLayerTexCoords(layer);
        EXPECT_EQ(std::vector<float>(coords, coords + 4), (std::vector<float>{0, 1, 1, 0}));
    }
    EXPECT_EQ(system("fx")->GetScreenTextureMask(), 1u);
}

TEST_F(EffectPackTest, MaterialSceneFileIsOpenedByTheNameAfterTheLastBackslash) {
    vertix::Ref<vertix::collada::CBinaryResourceFileManager> scenes(
        new vertix::collada::CBinaryResourceFileManager(nullptr));
    // The scene files go through the same recording file system as the pack, so the names asked
    // for can be examined afterwards.
    scenes->setFileSystem(files.get());
    EffectPackSystem s;
    s.materialPath = "data\\fx\\sparks.bdae";
    s.materialName = "Glow";
    ASSERT_EQ(load(onePack(0x20015, s)), 0);
    bool asked = false;
    // Two checks in one pass: no opened name may hold a backslash, and at least one must contain
    // the bare file name. The second is needed because the first would also hold if the material
    // were not looked up at all.
    for (const std::string& name : files->opened) {
        EXPECT_EQ(name.find('\\'), std::string::npos) << name;
        asked = asked || name.find("sparks.bdae") != std::string::npos;
    }
    EXPECT_TRUE(asked);
    // The file does not exist: the system keeps the material it had.
    EXPECT_EQ(system("fx")->GetMaterialSourcePath(), s.materialPath);
}

// A leading digit ranks a system and a name without one is kept at each level tried. Detail 0
// keeps all four, detail 1 drops the system marked 2, and detail 2 keeps just the 0 and the
// undigited one. Values outside that range, 7 and -1, act like 2.
TEST_F(EffectPackTest, DetailLevelDropsSystemsByTheirLeadingDigit) {
    EffectPack pack;
    std::vector<EffectPackSystem> systems(4);
    const char* names[] = {"0low", "1mid", "2high", "fixed"};
    for (int i = 0; i < 4; ++i) {
        systems[i].name = names[i];
    }
    pack.effects = {{"fx", systems, std::nullopt}};
    const struct {
        int32_t detail;
        std::vector<std::string> kept;
    } cases[] = {
        {0, {"0low", "1mid", "2high", "fixed"}},
        {1, {"0low", "1mid", "fixed"}},
        {2, {"0low", "fixed"}},
        {7, {"0low", "fixed"}},
        {-1, {"0low", "fixed"}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(load(pack, c.detail), 0);
        std::vector<std::string> kept;
        for (const auto& s : library->GetTemplate("fx")->GetNode()->GetSystems()) {
            kept.push_back(s->getName());
        }
        EXPECT_EQ(kept, c.kept) << "detail " << c.detail;
    }
}

// Tests the first and last accepted version and the neighbour on either side of them.
TEST_F(EffectPackTest, VersionRangeIsInclusive) {
    const struct {
        uint32_t version;
        int result;
    } cases[] = {{0x20005, -1}, {0x20006, 0}, {0x20015, 0}, {0x20016, -1}};
    for (const auto& c : cases) {
        EffectPack pack = onePack(0x20015, EffectPackSystem{});
        std::vector<uint8_t> bytes = kqtools::BuildEffectPack(pack);
        // In range the writer lays out the pack for that version. Outside it the bytes of a good
        // 0x20015 pack are kept and the version in the first four bytes is overwritten, so the
        // number is the one thing to refuse.
        if (c.version >= 0x20006 && c.version <= 0x20015) {
            pack.version = c.version;
            bytes = kqtools::BuildEffectPack(pack);
        } else {
            std::memcpy(bytes.data(), &c.version, 4);
        }
        EXPECT_EQ(loadBytes(bytes), c.result) << std::hex << c.version;
        EXPECT_EQ(library->Contains("fx"), c.result == 0);
        // The version stays readable after a refusal, so it must be stored before the range check
        // can end the load.
        EXPECT_EQ(CEffectPackFile::GetInstance()->GetVersion(), c.version);
    }
}

// Reads the records back through the pack file's own stream. The second offset is the telling one,
// as it depends on the full length of the first record.
TEST_F(EffectPackTest, NameTableHoldsTrueOffsetsIntoTheDataBlock) {
    EffectPack pack;
    pack.effects = {{"first", {EffectPackSystem{}}, std::nullopt},
                    {"second", {EffectPackSystem{}, EffectPackSystem{}}, std::nullopt}};
    ASSERT_EQ(load(pack), 0);
    CEffectPackFile* file = CEffectPackFile::GetInstance();
    ASSERT_EQ(file->GetNames(), (std::vector<std::string>{"first", "second"}));
    // Each offset finds that effect's name at the start of its record.
    for (int32_t i = 0; i < 2; ++i) {
        MemStream& stream = *file->GetStream();
        // The dictionary is read before seeking, because the offset is taken within the stream as
        // it stands after that and the name is then read from the record.
        stream.ReadDictionary();
        ASSERT_TRUE(stream.Seek(static_cast<uint64_t>(file->GetOffsets()[i])));
        std::string name;
        stream.ReadString(name);
        EXPECT_EQ(name, file->GetNames()[i]);
    }
}

// Two entries share a name; the map keeps one. The second lists b before a, so finding b in first
// place shows that the later entry replaced the earlier one and was not merged into it.
TEST_F(EffectPackTest, LaterEffectOfTheSameNameWins) {
    EffectPackSystem a;
    a.name = "a";
    EffectPackSystem b;
    b.name = "b";
    EffectPack pack;
    pack.effects = {{"fx", {a}, std::nullopt}, {"fx", {b, a}, std::nullopt}};
    ASSERT_EQ(load(pack), 0);
    EXPECT_EQ(library->GetEffectCount(), 1u);
    EXPECT_STREQ(system("fx")->getName(), "b");
}

// The template stays hidden and outside the scene, and each CreateEffect gives a new node with new
// systems. Moving and pausing one copy must therefore leave both the other copy and the template
// as they were.
TEST_F(EffectPackTest, CopiesAreDistinctFromTheTemplateAndEachOther) {
    ASSERT_EQ(load(onePack(0x20015, EffectPackSystem{})), 0);
    std::shared_ptr<CParticleEffect> templ = library->GetTemplate("fx");
    EXPECT_FALSE(templ->IsVisible());
    EXPECT_EQ(templ->GetNode()->getParent(), nullptr);

    std::shared_ptr<CParticleEffect> one = library->CreateEffect("fx");
    std::shared_ptr<CParticleEffect> two = library->CreateEffect("fx");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one->GetNode(), two->GetNode());
    EXPECT_NE(one->GetNode()->GetSystems()[0], templ->GetNode()->GetSystems()[0]);
    EXPECT_EQ(one->GetName(), "fx");

    one->SetParent(scene->getRootSceneNode());
    EXPECT_TRUE(one->IsVisible());
    one->GetNode()->setPosition({10.0f, 0.0f, 0.0f});
    one->SetPaused(true);
    EXPECT_TRUE(one->GetNode()->GetSystems()[0]->IsPaused());
    EXPECT_FALSE(two->GetNode()->GetSystems()[0]->IsPaused());
    EXPECT_FALSE(templ->GetNode()->GetSystems()[0]->IsPaused());
    EXPECT_EQ(two->GetNode()->getPosition().x, 0.0f);
    EXPECT_EQ(templ->GetNode()->getPosition().x, 0.0f);

    // Detached, then attached again.
    one->SetParent(nullptr);
    EXPECT_EQ(one->GetNode()->getParent(), nullptr);
    one->SetParent(scene->getRootSceneNode());
    EXPECT_EQ(one->GetNode()->getParent(), scene->getRootSceneNode());

    // An unknown name gives null, and so does a known one once Clear has dropped the templates;
    // callers have to test the result.
    EXPECT_EQ(library->CreateEffect("nothing"), nullptr);
    library->Clear();
    EXPECT_EQ(library->CreateEffect("fx"), nullptr);
}

// Stands in for a system's drawing: records the system it draws for and the
// place it was given.
class CRecordingDelegate : public vertix::scene::ISceneNode {
public:
    CRecordingDelegate(std::string system, std::vector<std::string>& log)
        : ISceneNode(-1, {}, {}, {1.0f, 1.0f, 1.0f}), mSystem(std::move(system)), mLog(log) {}
    void render(uint64_t data) override { mLog.push_back(mSystem + "@" + std::to_string(data)); }
    const vertix::core::aabbox3df& getBoundingBox() const override { return mBox; }
    vertix::Ref<vertix::scene::ISceneNode> clone() override { return nullptr; }

private:
    std::string mSystem;
    // Held by reference, so the log has to outlive the last render call made through the delegate.
    std::vector<std::string>& mLog;
    vertix::core::aabbox3df mBox;
};

// The systems are loaded with layers 1, 3 and 2 and must be drawn as 3, 2, 1. Each delegate is
// handed its place in that order counted from 1, whatever value the effect node itself was given.
TEST_F(EffectPackTest, EffectDrawsItsSystemsHighestLayerFirst) {
    EffectPack pack;
    std::vector<EffectPackSystem> systems(3);
    const int32_t layers[] = {1, 3, 2};
    for (int i = 0; i < 3; ++i) {
        systems[i].name = "layer" + std::to_string(layers[i]);
        systems[i].renderingLayer = layers[i];
    }
    pack.effects = {{"fx", systems, std::nullopt}};
    ASSERT_EQ(load(pack), 0);
    std::shared_ptr<CParticleEffect> copy = library->CreateEffect("fx");
    std::vector<std::string> drawn;
    for (const auto& system : copy->GetNode()->GetSystems()) {
        // The system owns its delegate.
        system->setRenderDelegate(new CRecordingDelegate(system->getName(), drawn));
    }
    copy->GetNode()->render(0);
    EXPECT_EQ(drawn, (std::vector<std::string>{"layer3@1", "layer2@2", "layer1@3"}));
    // The list itself keeps the load order.
    EXPECT_STREQ(copy->GetNode()->GetSystems()[0]->getName(), "layer1");
}

// An effect without systems counts as finished at once, so code waiting for it does not wait
// forever. The last check asks an effect that was never loaded.
TEST_F(EffectPackTest, EmptyEffectIsFinishedAndHasNoParticles) {
    EffectPack pack;
    pack.effects = {{"empty", {}, std::nullopt}};
    ASSERT_EQ(load(pack), 0);
    std::shared_ptr<CParticleEffect> copy = library->CreateEffect("empty");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsFinished());
    EXPECT_TRUE(copy->IsOneShot());
    EXPECT_FALSE(copy->HasParticles());
    EXPECT_FALSE(CParticleEffect().HasParticles());
}

// Damage a writer-made pack in one way each; every one is refused with the
// library left empty, never read on out of step.
TEST_F(EffectPackTest, RefusesDamagedPacks) {
    // Builds a good pack, lets the caller spoil it and returns the bytes. The change gets a
    // reference to the system inside the pack, not to the local one, so its edits reach the
    // writer.
    auto with = [](auto change) {
        EffectPackSystem s = GatedSystem();
        EffectPack pack = onePack(0x20015, s);
        change(pack, pack.effects[0].systems[0]);
        return kqtools::BuildEffectPack(pack);
    };
    kqtools::EffectPackAffector unknown;
    unknown.kind = 5;
    // The override fields change a stored count while the data behind it stays the same. A system
    // count of 2 with one system written, for example, sends the reader past the end of the
    // record.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"17 layers", with([](EffectPack&, EffectPackSystem& s) { s.layers.resize(17); })},
        {"negative layer count",
         with([](EffectPack&, EffectPackSystem& s) { s.layerCountOverride = -1; })},
        {"layer count past the data",
         with([](EffectPack&, EffectPackSystem& s) { s.layerCountOverride = 16; })},
        {"unknown emitter", with([](EffectPack&, EffectPackSystem& s) { s.emitterType = 5; })},
        {"unknown affector",
         with([&](EffectPack&, EffectPackSystem& s) { s.affectors = {unknown}; })},
        {"negative affector count",
         with([](EffectPack&, EffectPackSystem& s) { s.affectorCountOverride = -1; })},
        {"affector count past the data",
         with([](EffectPack&, EffectPackSystem& s) { s.affectorCountOverride = 1000000; })},
        {"negative system count",
         with([](EffectPack& p, EffectPackSystem&) { p.effects[0].systemCountOverride = -1; })},
        {"system count past the data",
         with([](EffectPack& p, EffectPackSystem&) { p.effects[0].systemCountOverride = 2; })},
        {"billboard kind 7", with([](EffectPack&, EffectPackSystem& s) { s.billboardKind = 7; })},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(loadBytes(c.bytes), -1) << c.what;
        EXPECT_EQ(library->GetEffectCount(), 0u) << c.what;
    }
}

// An effect record cut at every byte is refused, and so is every cut of a
// pack file. The record is written without a dictionary (strings inline), so
// that nothing follows it that a reader running on could take for its data.
TEST_F(EffectPackTest, RefusesEveryTruncation) {
    // The record is put together by hand in the order the loader reads it: effect name, system
    // count, then the one system.
    kqtools::BinaryWriter writer;
    writer.String("fx");
    writer.Int32(1);
    EffectPackSystem full = GatedSystem();
    // A track and an affector add variable-length parts, so that cuts fall inside those as well.
    full.colorTrack = std::vector<kqtools::EffectPackColorKey>{{0.0f, {}}, {1.0f, {}}};
    kqtools::EffectPackAffector force;
    full.affectors = {force};
    kqtools::WriteParticleSystemRecord(writer, full, 0x20015);
    const std::vector<uint8_t> record = writer.Take();
    // There is no pack header here to supply the version, and the record's layout depends on it,
    // so it has to be set before Load.
    CParticleSystemSceneNode::SetPackVersion(0x20015);
    // The upper bound is inclusive: the uncut record must load, which shows that the shorter ones
    // fail for their length and not for some other fault.
    for (size_t size = 0; size <= record.size(); ++size) {
        MemStream stream(
            std::vector<uint8_t>(record.begin(), record.begin() + static_cast<ptrdiff_t>(size)));
        CParticleEffect effect;
        effect.SetParent(scene->getRootSceneNode());
        EXPECT_EQ(effect.Load(stream, nullptr, 0), size == record.size()) << size;
    }

    const std::vector<uint8_t> whole = kqtools::BuildEffectPack(onePack(0x20015, full));
    // Here the full size is left out, since the whole pack would load. ASSERT ends the test at the
    // first bad cut instead of reporting hundreds.
    for (size_t size = 0; size < whole.size(); ++size) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size));
        ASSERT_EQ(loadBytes(cut), -1) << "file cut to " << size;
        ASSERT_EQ(library->GetEffectCount(), 0u);
    }
}

TEST_F(EffectPackTest, RefusesTablesLargerThanTheFile) {
    const std::vector<uint8_t> whole =
        kqtools::BuildEffectPack(onePack(0x20015, EffectPackSystem{}));
    // Works on a fresh copy each time, so one patched number does not carry over into the next
    // case.
    auto patched = [&](size_t at, int32_t value) {
        std::vector<uint8_t> bytes = whole;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    // Offsets: count at 8, the name length at 12 ("fx": 2 bytes), the offset
    // at 18, the data size at 22.
    EXPECT_EQ(loadBytes(patched(8, 0x7FFFFFFF)), -1);
    EXPECT_EQ(loadBytes(patched(8, -1)), -1);
    // A name starts at byte 16, and 16 plus 0x7FFFFFF0 is 0x80000000, which no longer fits a
    // signed 32-bit number; the length must be held against the bytes left without such a wrap.
    EXPECT_EQ(loadBytes(patched(12, 0x7FFFFFF0)), -1);
    EXPECT_EQ(loadBytes(patched(12, -5)), -1);
    EXPECT_EQ(loadBytes(patched(22, 0x7FFFFFFF)), -1);
    EXPECT_EQ(loadBytes(patched(22, -1)), -1);
    EXPECT_EQ(library->GetEffectCount(), 0u);
    // A file that cannot be opened gives the same -1 as a damaged one.
    EXPECT_EQ(library->LoadPack("missing.bin", nullptr, true, 0), -1);
}

}  // namespace
