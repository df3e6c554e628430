// The scene-node factory: the answers of its policy operations, the technique
// level and map it picks from effect records made by our writer, the lights
// material parameters name in the scene being built, and a game factory
// that overrides one operation and keeps the rest.
#include "vertix/collada/collada_factory.h"
#include "scene_file_bytes.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_effects.h"
#include "kqtools/bdae_factory_records.h"
#include "kqtools/bdae_scene_writer.h"
#include "scene_file_fixture.h"
#include "scene_source_support.h"
#include "vertix/collada/collada_effect_renderer.h"
#include "vertix/collada/collada_light_scene_node.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/scene/axis_limit_set.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/lod_selector.h"
#include "vertix/scene/scene_node_animator.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"

namespace {

using namespace vertix;
using namespace vertix::collada;
using namespace vertix::collada::test;

// ---- policy answers

struct SBufferCase {
    const char* family;
    // The queries are overloads that differ only in their record type, so each row wraps its call
    // in a function of one common signature. That lets a single loop ask all six.
    std::function<SBufferCreationParams(CColladaFactory&, CColladaDatabase&)> ask;
    SBufferCreationParams expected;
};

TEST(ColladaFactory, BufferParametersByRecordFamily) {
    CColladaFactory& f = CColladaFactory::getDefault();
    CColladaDatabase db;
    // These pointers address one-character strings, not records. Only their static type matters,
    // since it selects the overload. The test therefore also demands that the default answers come
    // without reading the record: a policy that looked into it would run past the two bytes here.
    const auto* geometry = reinterpret_cast<const SGeometryRecord*>("g");
    const auto* controller = reinterpret_cast<const SControllerRecord*>("c");
    const auto* modular = reinterpret_cast<const SModularMeshData*>("m");
    const auto* particles = reinterpret_cast<const SParticleSystemBinding*>("p");
    const SBufferCase cases[] = {
        {"geometry vertices",
         [&](auto& f, auto& db) { return f.getVertexBufferParams(db, geometry); },
         {9, 0, 6}},
        {"geometry indices",
         [&](auto& f, auto& db) { return f.getIndexBufferParams(db, geometry); },
         {9, 0, 6}},
        {"controller vertices",
         [&](auto& f, auto& db) { return f.getVertexBufferParams(db, controller); },
         {6, 2, 0}},
        {"controller indices",
         [&](auto& f, auto& db) { return f.getIndexBufferParams(db, controller); },
         {9, 2, 0}},
        {"modular mesh vertices",
         [&](auto& f, auto& db) { return f.getVertexBufferParams(db, modular); },
         {6, 2, 0}},
        {"particle vertices",
         [&](auto& f, auto& db) { return f.getVertexBufferParams(db, particles); },
         {6, 2, 0}},
    };
    for (const SBufferCase& c : cases) {
        const SBufferCreationParams p = c.ask(f, db);
        EXPECT_EQ(p.usage, c.expected.usage) << c.family;
        EXPECT_EQ(p.bindAfterCreate, c.expected.bindAfterCreate) << c.family;
        EXPECT_EQ(p.bindFlags, c.expected.bindFlags) << c.family;
    }
    // Sharing is asked through the same four pointer types, so these calls check one overload each
    // and again must not read the record.
    EXPECT_TRUE(f.isSharingProcessBuffer(db, geometry));
    EXPECT_TRUE(f.isSharingProcessBuffer(db, controller));
    EXPECT_TRUE(f.isSharingProcessBuffer(db, modular));
    EXPECT_TRUE(f.isSharingProcessBuffer(db, particles));
}

TEST(ColladaFactory, PolicyAnswersAndHooks) {
    CColladaFactory& f = CColladaFactory::getDefault();
    // The default factory is one object handed out by reference, so two calls must give the same
    // address.
    EXPECT_EQ(&f, &CColladaFactory::getDefault());
    CColladaDatabase db;
    CColladaDatabase other;
    const uint8_t record[96] = {};

    EXPECT_EQ(f.getLevelOfDetailMask(db, record, record), 0xFFFFFFFFull);
    EXPECT_EQ(f.getLevelOfDetailMaskOfKind14(db, record, record), 0xFFFFFFFFull);
    EXPECT_TRUE(f.shouldResolveExternalFiles(db, 0));
    // External file flags pass through unchanged, while external scene flags gain bit 0x40: 0x1C |
    // 0x40 = 0x5C. The input 0x40 already has that bit and must come back as 0x40, which an
    // addition would turn into 0x80.
    EXPECT_EQ(f.getExternalFileFlags(db, "x.bdae", 0x1C), 0x1Cu);
    EXPECT_EQ(f.getExternalSceneFlags(db, other, 0x1C), 0x5Cu);
    EXPECT_EQ(f.getExternalSceneFlags(db, other, 0x40), 0x40u);
    EXPECT_FALSE(f.shouldCollapseNode(db, record, nullptr));
    EXPECT_FALSE(f.useImageIdAsTextureName(db, record));
    EXPECT_TRUE(f.shouldLoadReferencedAnimations());
    EXPECT_TRUE(f.canConstructOnThisThread(nullptr, 0, nullptr));
    EXPECT_EQ(f.getMaterialRendererName(db, "fx", "file.bdae"), "fx");
    EXPECT_EQ(f.getMaterialRendererName(db, nullptr, nullptr), "");

    // The hooks a game may override answer null in the base class, so a caller of any hook asked
    // here has to accept null as the normal answer.
    EXPECT_EQ(f.reservedHook2(), nullptr);
    EXPECT_EQ(f.reservedHook12(), nullptr);
    EXPECT_EQ(f.reservedHook34(), nullptr);
    EXPECT_EQ(f.reservedHook35(), nullptr);
    EXPECT_EQ(f.reservedHook47(), nullptr);
    EXPECT_EQ(f.reservedHook63(), nullptr);
    EXPECT_EQ(f.createAnimationPackage(db, record), nullptr);

    // Without the animation library's creators (the device installs them)
    // no kind is built, and kinds no record may name never are.
    uint8_t animator[16] = {};
    // The kind is a 32-bit number at byte 8 of the record. Only those four bytes change from round
    // to round; the rest of the buffer stays zero. The copy through memcpy avoids treating a byte
    // array as an integer.
    for (uint32_t kind : {0u, 2u, 4u, 6u, 7u, 100u}) {
        std::memcpy(animator + 8, &kind, 4);
        EXPECT_EQ(f.createAnimatorFromRecord(db, nullptr, animator), nullptr) << kind;
    }
}

// ---- technique maps

// An effect file whose one effect has a programmable technique map; the
// database keeps the file loaded.
struct SEffectFile {
    CColladaDatabase db;
    // Both pointers lead into the image of the file that db holds. They are usable only while this
    // struct, or another owner of the file, is alive, so don't keep them longer than the returned
    // value.
    const uint8_t* effect = nullptr;
    const uint8_t* map = nullptr;
};

SEffectFile effectFile(const kqtools::BdaeTechniqueMap& map) {
    kqtools::BdaeSceneWriter writer;
    kqtools::BdaeEffect effect;
    effect.id = effect.name = "fx";
    // Three techniques make 0, 1 and 2 valid cells for a map's rows. The tests below use all three
    // numbers, so removing one here would leave a row naming a technique the effect does not have.
    for (const char* name : {"t0", "t1", "t2"}) {
        kqtools::BdaeTechnique technique;
        technique.name = name;
        effect.programmable.techniques.push_back(technique);
    }
    effect.programmable.map = map;
    kqtools::writeEffects(writer, {effect});
    Ref<CBinaryResourceFile> resource = buildSceneFile(writer, "fx.bdae");
    // The local resource reference ends when this function returns. From then on the database
    // inside the result is what holds the file, which is why it is built before the effect is
    // looked up and why it travels with the pointers.
    SEffectFile out{CColladaDatabase(resource.get())};
    out.effect = out.db.findEffect("fx");
    EXPECT_NE(out.effect, nullptr);
    // A failed EXPECT does not leave the function, and gtest's ASSERT can't be used where a value
    // is returned. The check keeps the offsets from being added to null; map then stays null, and
    // the callers stop on their own ASSERT.
    if (out.effect != nullptr) {
        out.map = out.effect + kEffectProgrammableProfile + kProfileTechniqueMap;
    }
    return out;
}

// A level is picked by its exact, whole name "LowEnd"; if no level has it, the first one is used.
// In the first case LowEnd is level 1, so row 1, {0, 2}, is expected. In the second no name fits,
// so row 0, {1, 0}, is. The third shows that neither other letter case nor a shorter name counts
// as a match.
TEST(ColladaFactory, TechniqueMapUsesTheLowEndLevelElseTheFirst) {
    CColladaFactory& f = CColladaFactory::getDefault();
    struct SCase {
        std::vector<std::string> levels;
        uint32_t level;
        std::vector<uint8_t> techniques;
    } cases[] = {
        {{"HighEnd", "LowEnd"}, 1, {0, 2}},
        {{"HighEnd", "MidRange"}, 0, {1, 0}},
        {{"lowend", "Low"}, 0, {1, 0}},
    };
    for (const SCase& c : cases) {
        kqtools::BdaeTechniqueMap map;
        map.levels = c.levels;
        map.targets = {"opaque", "shadow"};
        // Rows run along the levels and columns along the targets: at level 1 the target "opaque"
        // uses technique 0 and "shadow" uses technique 2.
        map.rows = {{1, 0}, {0, 2}};
        SEffectFile file = effectFile(map);
        ASSERT_NE(file.map, nullptr);
        EXPECT_EQ(f.chooseTechniqueLevel(file.db, file.effect, file.map), c.level);
        STechniqueMapChoice choice;
        f.getTechniqueMap(file.db, file.effect, file.map, choice);
        // The counts are asserted before any element is read, because the lines below index both
        // arrays. Names and techniques are parallel: entry i of one belongs to entry i of the
        // other.
        ASSERT_EQ(choice.count, 2u);
        ASSERT_EQ(choice.targetNames.size(), 2u);
        EXPECT_STREQ(choice.targetNames[0], "opaque");
        EXPECT_STREQ(choice.targetNames[1], "shadow");
        ASSERT_NE(choice.techniques, nullptr);
        EXPECT_EQ(choice.techniques[0], c.techniques[0]);
        EXPECT_EQ(choice.techniques[1], c.techniques[1]);
    }
}

// The map's address is a fixed place inside the effect record, so it is not null even when the map
// has no levels, targets or rows. Emptiness has to be found from the map's contents, and the
// choice must then stay as it was constructed.
TEST(ColladaFactory, AnUnusedTechniqueMapLeavesTheChoiceEmpty) {
    SEffectFile file = effectFile({});
    ASSERT_NE(file.map, nullptr);
    STechniqueMapChoice choice;
    CColladaFactory::getDefault().getTechniqueMap(file.db, file.effect, file.map, choice);
    EXPECT_EQ(choice.count, 0u);
    EXPECT_TRUE(choice.targetNames.empty());
    EXPECT_EQ(choice.techniques, nullptr);
}

// A factory that answers a level the map does not have.
class CPastLastLevelFactory : public CColladaFactory {
public:
    uint32_t chooseTechniqueLevel(CColladaDatabase&, const uint8_t*, const uint8_t*) override {
        // The map in the next test has two levels, so the valid answers are 0 and 1, and 2 is the
        // first one past the end.
        return 2;
    }
};

// The base class would take LowEnd here, level 1, and fill the choice with technique 2. An empty
// choice thus proves two things: getTechniqueMap asks the overridden operation, and it compares
// the answer with the number of levels before it reads a row.
TEST(ColladaFactory, ALevelPastTheMapLeavesTheChoiceEmpty) {
    kqtools::BdaeTechniqueMap map;
    map.levels = {"HighEnd", "LowEnd"};
    map.targets = {"opaque"};
    map.rows = {{1}, {2}};
    SEffectFile file = effectFile(map);
    CPastLastLevelFactory factory;
    STechniqueMapChoice choice;
    factory.getTechniqueMap(file.db, file.effect, file.map, choice);
    EXPECT_EQ(choice.count, 0u);
    EXPECT_EQ(choice.techniques, nullptr);
}

// ---- objects built straight from records

CColladaDatabase loadWritten(kqtools::BdaeSceneWriter& writer, const char* name) {
    // This reference lasts only until the return; the database that is handed back must hold the
    // file for the records the tests look up afterwards.
    Ref<CBinaryResourceFile> resource = buildSceneFile(writer, name);
    return CColladaDatabase(resource.get());
}

// The kind in the record decides the class: 0 gives a distance selector, 1 a projected-area
// selector, and 2 gives null. Thresholds and hysteresis reach the distance selector in the order
// they were written.
TEST(ColladaFactory, LevelOfDetailSelectorsByTheirKind) {
    kqtools::BdaeSceneWriter writer;
    kqtools::writeLodSelectors(writer, {{"near", 0, {10, 40}, {1, 4}},
                                        {"area", 1, {0.5f, 0.1f}, {0.05f, 0.01f}},
                                        {"odd", 2, {1}, {0}}});
    CColladaDatabase db = loadWritten(writer, "lod.bdae");
    CColladaFactory& f = CColladaFactory::getDefault();

    Ref<IRefCounted> near = f.createSharedController(db, db.findController("near"), nullptr);
    // The cast yields a plain pointer into the object that near owns, so near has to stay in scope
    // for as long as distance is used.
    auto* distance = dynamic_cast<scene::CDistanceLODSelector*>(near.get());
    ASSERT_NE(distance, nullptr);
    EXPECT_EQ(distance->getThresholds(), (std::vector<float>{10, 40}));
    EXPECT_EQ(distance->getHysteresis(), (std::vector<float>{1, 4}));

    Ref<IRefCounted> area = f.createSharedController(db, db.findController("area"), nullptr);
    auto* projected = dynamic_cast<scene::CProjectedAreaLODSelector*>(area.get());
    ASSERT_NE(projected, nullptr);
    // Two thresholds, 0.5 and 0.1, divide the range into three levels.
    EXPECT_EQ(projected->getLODCount(), 3u);

    // A record of an unsupported kind and a null record both end in null, not in a selector with
    // default values.
    EXPECT_EQ(f.createSharedController(db, db.findController("odd"), nullptr), nullptr);
    EXPECT_EQ(f.createSharedController(db, nullptr, nullptr), nullptr);
}

TEST(ColladaFactory, AxisLimitSetsNarrowTheAxesTheirEntriesEnable) {
    kqtools::BdaeAxisLimitSet neck;
    neck.name = "neck";
    // The set has one row of three axes, each with a kind and a direction that need not have unit
    // length. An entry names its axis by row and column, and its direction is taken only when the
    // axis record is of kind 1.
    neck.axes = {{{1, {2, 0, 0}}, {1, {0, 0, 3}}, {0, {0, 1, 0}}}};
    neck.entries = {
        {true, true, 0, 0, -1.0f, 0.5f},   // x: narrowed, direction normalised
        {true, false, 0, 1, -9.0f, 9.0f},  // y: bounds kept within the half turns
        {true, false, 0, 2, -0.1f, 0.1f},  // z: its axis record is not of kind 1
        {false, false, 0, 0, 0.0f, 0.0f},  // disabled
        {true, false, 1, 0, 0.0f, 0.0f},   // a row the set does not have
        {true, false, 0, 3, 0.0f, 0.0f},   // an axis past z
    };
    // Each of the next three sets departs from an acceptable one in a single field: the kind, the
    // reserved word or the kind of name. A refusal therefore points at that field alone.
    kqtools::BdaeAxisLimitSet refused;
    refused.name = "refused";
    refused.kind = 2;
    kqtools::BdaeAxisLimitSet reserved;
    reserved.name = "reserved";
    reserved.reserved = 1;
    kqtools::BdaeAxisLimitSet unnamed;
    unnamed.name = "unnamed";
    unnamed.nameKind = 0;
    kqtools::BdaeSceneWriter writer;
    kqtools::writeAxisLimitSets(writer, {neck, refused, reserved, unnamed});
    CColladaDatabase db = loadWritten(writer, "limits.bdae");
    CColladaFactory& f = CColladaFactory::getDefault();

    Ref<scene::CAxisLimitSet> set = f.createAxisLimitSet(db, db.getFactoryRecord(0));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->getName(), "neck");
    // The disabled entry also names row 0, axis 0, with bounds 0 and 0. As it comes after the x
    // entry, x would end at 0..0 if it were applied; the bounds -1 and 0.5 show that it was
    // skipped.
    const scene::CAxisLimitSet::SAxis* x = set->getAxis(0, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->direction, core::vector3df(1, 0, 0));
    EXPECT_EQ(x->flag, 1);
    EXPECT_FLOAT_EQ(x->limitMin, -1.0f);
    EXPECT_FLOAT_EQ(x->limitMax, 0.5f);
    // The written direction (0, 0, 3) is scaled to unit length, and the bounds -9 and 9 are cut to
    // plus and minus pi, here as the nearest float.
    const scene::CAxisLimitSet::SAxis* y = set->getAxis(0, 1);
    EXPECT_EQ(y->direction, core::vector3df(0, 0, 1));
    EXPECT_FLOAT_EQ(y->limitMin, -3.14159274f);
    EXPECT_FLOAT_EQ(y->limitMax, 3.14159274f);
    // The axis record for z holds (0, 1, 0), but its kind is 0, so the set keeps (0, 0, 1) and the
    // full half-turn bounds instead of the entry's -0.1 and 0.1.
    const scene::CAxisLimitSet::SAxis* z = set->getAxis(0, 2);
    EXPECT_EQ(z->direction, core::vector3df(0, 0, 1));
    EXPECT_FLOAT_EQ(z->limitMin, -3.14159274f);

    // The axes record of a set is no set itself; nor are sets of another kind.
    EXPECT_EQ(f.createAxisLimitSet(db, db.getFactoryRecord(1)), nullptr);
    // Each set is followed by its axes record, so the sets sit at even indices: neck at 0, refused
    // at 2, reserved at 4 and unnamed at 6.
    EXPECT_EQ(f.createAxisLimitSet(db, db.getFactoryRecord(2)), nullptr);
    EXPECT_EQ(f.createAxisLimitSet(db, db.getFactoryRecord(4)), nullptr);
    EXPECT_EQ(f.createAxisLimitSet(db, db.getFactoryRecord(6)), nullptr);
}

// ---- textures

// A 2 x 2 true-colour TGA, written by hand.
std::vector<uint8_t> smallTga() {
    // The 18-byte TGA header: image type 2 is uncompressed true colour, bytes 12 to 15 hold width
    // and height as 16-bit little-endian numbers, 32 is the bits per pixel, and 8 in the last byte
    // is the number of alpha bits.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
    for (int i = 0; i < 4; ++i) {
        // Pixels are stored blue, green, red, alpha. Blue takes the values 0, 40, 80 and 120, and
        // the four pixels bring the file to 18 + 16 = 34 bytes.
        tga.insert(tga.end(), {uint8_t(40 * i), 100, 200, 255});
    }
    return tga;
}

TEST(ColladaFactory, TexturesAreFoundBesideTheSceneFileOrByTheirName) {
    Ref<CMemoryFileSystem> files(new CMemoryFileSystem());
    // The scene file is called scenes/level.bdae and its images are named without a folder. So
    // crate.tga can be found only beside the scene, shared.tga only under its bare name, and
    // gone.tga in neither place.
    files->add("scenes/crate.tga", smallTga());
    files->add("shared.tga", smallTga());
    Ref<video::IVideoDriver> driver = video::createNullDriver(nullptr);
    ASSERT_NE(driver, nullptr);
    // Texture files are read through the manager's file system, so this must be set before the
    // first createTexture call.
    driver->getTextureManager()->setFileSystem(files.get());

    kqtools::BdaeSceneWriter writer;
    kqtools::writeImages(writer,
                         {{"crate", "crate.tga"}, {"shared", "shared.tga"}, {"gone", "gone.tga"}});
    CColladaDatabase db = loadWritten(writer, "scenes/level.bdae");
    CColladaFactory& f = CColladaFactory::getDefault();

    Ref<video::ITexture> crate = f.createTexture(db, driver.get(), db.findImage("crate"));
    ASSERT_NE(crate, nullptr);
    // A second request for the same image returns the very same texture object instead of loading
    // another one.
    EXPECT_EQ(f.createTexture(db, driver.get(), db.findImage("crate")), crate);
    EXPECT_NE(f.createTexture(db, driver.get(), db.findImage("shared")), nullptr);
    EXPECT_EQ(f.createTexture(db, driver.get(), db.findImage("gone")), nullptr);
    EXPECT_EQ(f.createTexture(db, nullptr, db.findImage("crate")), nullptr);
    // The record's runtime word is left as the file had it.
    uint64_t word = 1;
    // The variable starts at 1, so a 0 afterwards can only have come from the record. The eight
    // bytes at offset 24 must be unchanged although textures were made from this image.
    std::memcpy(&word, db.findImage("crate") + 24, sizeof word);
    EXPECT_EQ(word, 0u);
}

// ---- lights named by material parameters

TEST(ColladaFactory, LightReferencesResolveInTheSceneBeingBuilt) {
    CColladaFactory& f = CColladaFactory::getDefault();
    CColladaDatabase db;
    Ref<CRootSceneNode> root = f.createRootSceneNode(db);
    ASSERT_NE(root, nullptr);
    Ref<scene::ISceneNode> group = Ref<scene::ISceneNode>(new scene::CEmptySceneNode(-1));
    // The lamp is a grandchild of the root, so a search that looked only at the root's direct
    // children would miss it.
    root->addChild(group.get());
    Ref<scene::ISceneNode> lamp = Ref<scene::ISceneNode>(new scene::CLightSceneNode());
    lamp->setName("lamp");
    group->addChild(lamp.get());
    Ref<scene::ISceneNode> impostor = Ref<scene::ISceneNode>(new scene::CEmptySceneNode(-1));
    impostor->setName("impostor");
    group->addChild(impostor.get());

    // A light of the same name outside the scene is never taken.
    Ref<CRootSceneNode> elsewhere = f.createRootSceneNode(db);
    Ref<scene::ISceneNode> stranger = Ref<scene::ISceneNode>(new scene::CLightSceneNode());
    stranger->setName("stranger");
    elsewhere->addChild(stranger.get());

    // The leading # of a reference is optional, and both the material and the material renderer
    // lookup give the same node. A name alone is not enough: impostor exists in the scene, but it
    // is no light and gives null.
    EXPECT_EQ(f.resolveMaterialLight(db, nullptr, 0, 0, "#lamp", root.get()), lamp);
    EXPECT_EQ(f.resolveMaterialLight(db, nullptr, 0, 0, "lamp", root.get()), lamp);
    EXPECT_EQ(f.resolveMaterialRendererLight(db, nullptr, 0, 0, "#lamp", root.get()), lamp);
    EXPECT_EQ(f.resolveMaterialLight(db, nullptr, 0, 0, "#impostor", root.get()), nullptr);
    EXPECT_EQ(f.resolveMaterialLight(db, nullptr, 0, 0, "#stranger", root.get()), nullptr);
    EXPECT_EQ(f.resolveMaterialLight(db, nullptr, 0, 0, "#nobody", root.get()), nullptr);
    // Without a scene root there is nowhere to search, and the answer is null even for a name that
    // would resolve.
    EXPECT_EQ(f.resolveMaterialLight(db, nullptr, 0, 0, "#lamp", nullptr), nullptr);
    root->removeAll();
    elsewhere->removeAll();
}

// ---- a game's factory

// A game node: the collada node with a component of the game's own.
class CGameNode : public CSceneNode {
public:
    CGameNode(const CColladaDatabase& db, const uint8_t* record) : CSceneNode(db, record) {}
    int32_t component = 7;
};

class CGameFactory : public CColladaFactory {
public:
    Ref<scene::ISceneNode> createSceneNode(CColladaDatabase& db, const uint8_t* record) override {
        // Counts one call for each node record, which lets the test tell how many nodes went
        // through the override.
        ++made;
        return Ref<scene::ISceneNode>(new CGameNode(db, record));
    }
    int32_t made = 0;
};

TEST(ColladaFactory, AGameFactoryOverridingOneOperationKeepsTheOthers) {
    SceneSource source;
    BdaeLight light;
    light.id = "lamp";
    source.lights.push_back(light);
    BdaeNode lamp = node("lampNode", {instance(BdaeInstanceKind::Light, "lamp")});
    lamp.position = {1, 2, 3};
    source.scenes.push_back(sceneOf({node("a", {}, {node("b")}), lamp}));
    // The database gets only a pointer to the factory. Declared before db, the factory is
    // destroyed after it; swapping the two lines would leave the database with a dangling pointer
    // during its own destruction.
    CGameFactory factory;
    CColladaDatabase db = load(source, &factory);

    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    // The three are a, its child b, and lampNode. The scene root and the light are built by other
    // operations and don't count.
    EXPECT_EQ(factory.made, 3);
    const auto top = childrenOf(root.get());
    ASSERT_EQ(top.size(), 2u);
    for (scene::ISceneNode* n : {top[0], childrenOf(top[0]).at(0), top[1]}) {
        // The lookup by type name proves only that the node is a CSceneNode. The static_cast after
        // it relies on the override having built each of these nodes; reading 7 from component
        // confirms that.
        auto* game = as<CSceneNode>(n, "collada::CSceneNode");
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(static_cast<CGameNode*>(game)->component, 7);
    }
    // The override passes the record on to the base node, so the position written in the file
    // still arrives.
    EXPECT_EQ(top[1]->getPosition(), core::vector3df(1, 2, 3));
    // The light is still the default factory's.
    const auto lampChildren = childrenOf(top[1]);
    ASSERT_EQ(lampChildren.size(), 1u);
    EXPECT_NE(as<CLightSceneNode>(lampChildren[0], "collada::CLightSceneNode"), nullptr);
    EXPECT_EQ(root->findLight("lamp"), lampChildren[0]);
}

}  // namespace
