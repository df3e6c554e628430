/*
 * Builds small scene files in memory with BdaeSceneWriter and checks what CColladaDatabase finds
 * in them by name, index, target type and key. databaseFile() assembles the common file from
 * library writers plus local helpers that lay out channels, animation blocks and controllers word
 * by word. DatabaseTest registers those bytes with the fixture's file system and loads them again
 * for each test, while the damaged-file test writes its own. Many expected results are record
 * indices or pointers from the index getters, so the order in which databaseFile() lists its
 * records is part of the expectations.
 */
#include "vertix/collada/collada_database.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_effects.h"
#include "kqtools/bdae_nodes.h"
#include "kqtools/bdae_scene_writer.h"
#include "scene_file_fixture.h"

namespace vertix::collada::test {
namespace {

using kqtools::BdaeBuilder;
using kqtools::BdaeSceneWriter;

// Copies the bytes instead of dereferencing a float pointer, so the read depends neither on the
// alignment of the address nor on a float object living there.
float readF32(const void* at) {
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// One channel for writeChannels(). The last two fields exclude each other in the file: parameter
// is written only for type 123, subIndex for the other types.
struct ChannelSource {
    std::string name;
    std::string target;
    int32_t type;
    uint8_t subIndex = 0;
    std::string parameter;
};

// Channel records with one target record each (nothing writes animations
// yet, so the test lays them out itself).
void writeChannels(BdaeSceneWriter& writer, const std::vector<ChannelSource>& channels) {
    BdaeBuilder& builder = writer.builder();
    std::vector<BdaeBuilder::Label> targets;
    builder.align(8);
    const BdaeBuilder::Label first = builder.here();
    // The channel records must lie back to back to form a table, so the first pass writes only
    // them, with a forward label for each target. The second pass binds those labels in the same
    // order. Writing a target inside the first loop would push the next channel off its place.
    for (const ChannelSource& channel : channels) {
        targets.push_back(builder.newLabel());
        builder.stringPointer(channel.name);
        builder.u32(0);
        builder.rel32(BdaeBuilder::kNoLabel);
        builder.i32(1);
        builder.rel32(targets.back());
        builder.zeros(8);
        builder.rel32(BdaeBuilder::kNoLabel);
        builder.rel32(BdaeBuilder::kNoLabel);
    }
    for (size_t i = 0; i < channels.size(); ++i) {
        builder.bind(targets[i]);
        builder.stringPointer(channels[i].target);
        builder.i32(channels[i].type);
        builder.u32(0);
        // The last eight bytes of a target have two forms: a pointer to the parameter name for
        // type 123, otherwise one sub-index byte and seven bytes of padding. Both branches must
        // write the same size, or the records would differ in length.
        if (channels[i].type == 123) {
            builder.stringPointer(channels[i].parameter);
        } else {
            builder.u8(channels[i].subIndex);
            builder.zeros(7);
        }
    }
    writer.setTable(kRootChannels, static_cast<uint32_t>(channels.size()), first);
}

// Writes a header of count and relative offset, then one 40-byte entry per key: the key, a zero
// word and 32 zero bytes. The keys must be passed in ascending order, because the lookup is a
// binary search. With no keys the offset refers to no label, which gives a valid but empty table.
void writeAnimationBlocks(BdaeSceneWriter& writer, const std::vector<int32_t>& keys) {
    BdaeBuilder& builder = writer.builder();
    const BdaeBuilder::Label entries = builder.newLabel();
    builder.align(8);
    const BdaeBuilder::Label header = builder.here();
    builder.u32(static_cast<uint32_t>(keys.size()));
    builder.rel32(keys.empty() ? BdaeBuilder::kNoLabel : entries);
    builder.align(8);
    builder.bind(entries);
    for (int32_t key : keys) {
        builder.i32(key);
        builder.u32(0);
        builder.zeros(32);
    }
    builder.rootRel32(kRootAnimationBlocks, header);
}

// Controllers: a skin, and a morph whose weights lie in an on-demand block.
void writeControllers(BdaeSceneWriter& writer) {
    BdaeBuilder& builder = writer.builder();
    kqtools::BdaeOnDemandBlock morph;
    // The weights field sits at byte 32 and holds 8, so the floats start at 32 + 8 = 40. Weight 0
    // is at 40, weight 1 at 44, and the block ends at 48, which makes index 2 the first one out of
    // range.
    morph.zeros(32);
    morph.u32(8);  // weights, counted from this field
    morph.u32(0);
    morph.f32(0.25f);
    morph.f32(0.75f);
    const uint32_t block = builder.addOnDemandBlock(morph);
    const BdaeBuilder::Label descriptor = builder.newLabel();

    // Three records of 24 bytes follow without a gap: a type word, a zero word, the name at 8, and
    // two words at 16 and 20. For the morph the word at 16 leads to the on-demand descriptor; for
    // the grouped controller 16 holds the group count and 20 the offset of the groups. Labels may
    // be created between the records, but data must wait until the third is complete.
    builder.align(8);
    const BdaeBuilder::Label first = builder.here();
    builder.i32(0);
    builder.u32(0);
    builder.stringPointer("skin");
    builder.rel32(BdaeBuilder::kNoLabel);
    builder.u32(0);
    builder.i32(1);
    builder.u32(0);
    builder.stringPointer("morph");
    builder.rel32(descriptor);
    builder.u32(0);
    // A shared controller with two groups of 1 and 2 items (24 bytes each,
    // their first word numbering them).
    const BdaeBuilder::Label groups = builder.newLabel();
    builder.i32(3);
    builder.u32(0);
    builder.stringPointer("grouped");
    builder.i32(2);
    builder.rel32(groups);
    builder.align(8);
    builder.bind(descriptor);
    builder.onDemandDescriptor(block);
    const BdaeBuilder::Label items[2] = {builder.newLabel(), builder.newLabel()};
    // Each group entry is a count and an offset to its items, so the counts 1 and 2 here must
    // match what the loop below writes.
    builder.bind(groups);
    builder.i32(1);
    builder.rel32(items[0]);
    builder.i32(2);
    builder.rel32(items[1]);
    for (int group = 0; group < 2; ++group) {
        builder.bind(items[group]);
        // Group 0 gets one item numbered 0; group 1 gets two, numbered 10 and 11. The number
        // therefore tells both group and item when a test reads it back.
        for (int item = 0; item <= group; ++item) {
            builder.i32(group * 10 + item);
            builder.zeros(20);
        }
    }
    writer.setTable(kRootControllers, 3, first);
}

// The name "dup" is given to an image, an effect and the last channel on purpose, so that a search
// over several tables has to choose between them. The effects are listed as "dup", "fx", which is
// why the material refers to "#fx" with index 1.
std::vector<uint8_t> databaseFile() {
    BdaeSceneWriter writer;
    kqtools::writeImages(writer, {{"dup", "dup.png"}, {"img", "img.png"}});
    std::vector<kqtools::BdaeEffect> effects(2);
    effects[0].id = effects[0].name = "dup";
    effects[1].id = effects[1].name = "fx";
    kqtools::writeEffects(writer, effects);
    kqtools::BdaeMaterial material;
    material.id = "mat";
    material.effect = "#fx";
    material.effectIndex = 1;
    kqtools::BdaeParameter shininess;
    shininess.name = "shininess";
    shininess.value.type = kqtools::kBdaeFloat;
    shininess.value.floats = {7.5f};
    material.parameters.push_back(shininess);
    kqtools::writeMaterials(writer, {material});

    kqtools::BdaeNode child;
    child.id = "child";
    child.position = {4.0f, 5.0f, 6.0f};
    kqtools::BdaeNode top;
    top.id = "top";
    top.position = {1.0f, 2.0f, 3.0f};
    // A unit quaternion (0.36 + 0.64 = 1) with four known components; its last one, 0.8, is what
    // the rotation test reads at float index 3.
    top.rotation = {0.0f, 0.0f, 0.6f, 0.8f};
    top.scale = {2.0f, 3.0f, 4.0f};
    top.children.push_back(child);
    kqtools::BdaeNode second;
    second.id = "second";
    kqtools::BdaeNode elsewhere;
    elsewhere.id = "elsewhere";
    kqtools::writeVisualScenes(
        writer, {{"scene", "scene", {top, second}, true}, {"other", "other", {elsewhere}, false}});

    kqtools::BdaeCamera camera;
    camera.id = "cam";
    camera.fovOrHalfHeight = 0.5f;
    camera.znear = 2.0f;
    camera.zfar = 300.0f;
    kqtools::writeCameras(writer, {camera});
    kqtools::BdaeLight light;
    light.id = "lamp";
    light.intensity = 3.0f;
    light.innerCone = 10.0f;
    light.outerCone = 20.0f;
    light.aspectRatio = 1.5f;
    kqtools::writeLights(writer, {light});

    writeChannels(writer, {{"c0", "top", 2, 0, ""},
                           {"c1", "top", 4, 0, ""},
                           {"c2", "top", 9, 0, ""},
                           {"c3", "top", 7, 1, ""},
                           {"c4", "mat", 123, 0, "shininess"},
                           {"c5", "mat", 126, 0, ""},
                           {"dup", "top", 30, 2, ""}});
    writeAnimationBlocks(writer, {0, 100, 200});
    writeControllers(writer);

    BdaeBuilder& builder = writer.builder();
    builder.align(8);
    const BdaeBuilder::Label clip = builder.here();
    builder.stringPointer("walk");
    builder.zeros(16);
    writer.setTable(kRootClipLibrary, 1, clip);

    std::vector<uint8_t> bytes;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns the bytes.
    EXPECT_TRUE(writer.build(bytes));
    return bytes;
}

// Gtest constructs a new fixture for each test, so a block loaded or a database changed in one
// test is not seen by the next.
class DatabaseTest : public SceneFileTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, as the next line already uses the file system. If the
        // load fails, the ASSERT ends SetUp() with a fatal failure and gtest skips the test body.
        SceneFileTest::SetUp();
        fileSystem_->add("scenes/db.bdae", databaseFile());
        db_ = CColladaDatabase("scenes/db.bdae");
        ASSERT_TRUE(db_.isLoaded());
    }
    void TearDown() override {
        // Releases the database while the base fixture is still set up, the reverse of the order
        // in SetUp().
        db_.destroy();
        SceneFileTest::TearDown();
    }

    CColladaDatabase db_;
};

TEST_F(DatabaseTest, LookupsByNameTakeTheFirstExactMatch) {
    ASSERT_EQ(db_.getEffectCount(), 2);
    EXPECT_EQ(db_.findEffect("fx"), db_.getEffect(1));
    EXPECT_EQ(db_.findEffect("FX"), nullptr) << "case matters";
    EXPECT_EQ(db_.findMaterial("mat"), db_.getMaterial(0));
    EXPECT_EQ(db_.findController("morph"), db_.getController(1)) << "name at offset 8";
    EXPECT_EQ(db_.findChannel("c3"), db_.getChannel(3));
    EXPECT_EQ(db_.findCamera("cam"), db_.getCamera(0));
    EXPECT_EQ(db_.findLight("lamp"), db_.getLight(0));
    EXPECT_EQ(db_.findGeometry("fx"), nullptr);
    // The index getters accept 0 to count - 1. With two effects, 2 is the first index past the
    // end, and it gives null just as a negative one does.
    EXPECT_EQ(db_.getEffect(2), nullptr);
    EXPECT_EQ(db_.getEffect(-1), nullptr);

    // Nodes: only the first visual scene, children depth first.
    uint8_t* top = db_.findSceneNode("top");
    ASSERT_NE(top, nullptr);
    uint8_t* child = db_.findSceneNode("child");
    ASSERT_NE(child, nullptr);
    // findNode() searches downwards from the node it is given: "child" is found below "top", but
    // "top" is not found from "child".
    EXPECT_EQ(db_.findNode(top, "child"), child);
    EXPECT_EQ(db_.findNode(child, "top"), nullptr);
    EXPECT_NE(db_.findSceneNode("second"), nullptr);
    EXPECT_EQ(db_.findSceneNode("elsewhere"), nullptr);
    EXPECT_EQ(db_.getVisualSceneCount(), 2);
}

// The mask is both input and output. On a hit it is reduced to the bit of the table that held the
// name; on a miss it stays as passed. For "dup", 0xFF yields channel 6, so channels come before
// images and effects, while image and effect bits together yield the image.
TEST_F(DatabaseTest, FindEntryTriesTablesInBitOrder) {
    struct Case {
        uint32_t mask;
        const char* name;
        uint8_t* expected;
        uint32_t maskAfter;
    };
    const Case cases[] = {
        {kEntryImage | kEntryEffect, "dup", db_.getImageRecord(0), kEntryImage},
        {kEntryEffect, "dup", db_.getEffect(0), kEntryEffect},
        {0xFF, "dup", db_.getChannel(6), kEntryChannel},
        {kEntryClip | kEntryMaterial, "walk", db_.getClip(0), kEntryClip},
        {kEntryMaterial, "mat", db_.getMaterial(0), kEntryMaterial},
        {kEntryController, "skin", db_.getController(0), kEntryController},
        {kEntryVisualScene, "other", db_.getVisualScene(1), kEntryVisualScene},
        {kEntryImage, "fx", nullptr, kEntryImage},
        {0xFF, "nothing", nullptr, 0xFF},
    };
    for (const Case& c : cases) {
        uint32_t mask = c.mask;
        EXPECT_EQ(db_.findEntry(c.name, mask), c.expected) << c.name << " mask " << c.mask;
        EXPECT_EQ(mask, c.maskAfter) << c.name << " mask " << c.mask;
    }
}

// Expected values are channel indices from databaseFile(): c0 to c5 are 0 to 5 and "dup" is 6. For
// example, "top" with type 5 passes over c0 (type 2) and c1 (type 4) and stops at c2 (type 9),
// giving 2.
TEST_F(DatabaseTest, ChannelIndexMatchesTargetTypeClasses) {
    struct Case {
        const char* name;
        int32_t type;
        uint8_t subIndex;
        const char* parameter;
        int32_t expected;
    };
    const Case cases[] = {
        {"top", 3, 0, nullptr, 0},  // 2 and 4 are one property: the first wins
        {"top", 1, 0, nullptr, 0},       {"top", 5, 0, nullptr, 2},  // 5 matches 9
        {"top", 7, 1, nullptr, 3},                                   // exact type and sub-index
        {"top", 7, 0, nullptr, -1},                                  // another sub-index
        {"top", 6, 1, nullptr, -1},                                  // 6 is not 7
        {"top", 11, 0, nullptr, -1},                                 // no scale channel
        {"mat", 123, 0, "shininess", 4}, {"mat", 123, 0, "other", -1},
        {"mat", 124, 0, nullptr, 5},  // texture transforms are one class
        {"top", 30, 2, nullptr, 6},      {"top", 30, 1, nullptr, -1},
        {"nobody", 2, 0, nullptr, -1},
    };
    for (const Case& c : cases) {
        STargetDescriptor descriptor{c.name, c.type, c.subIndex, c.parameter};
        EXPECT_EQ(db_.findChannelIndex(c.name, c.type, descriptor), c.expected)
            << c.name << " type " << c.type;
        // The lookup by descriptor alone must agree with the index lookup, with -1 corresponding
        // to a null channel.
        EXPECT_EQ(db_.findChannelForTarget(descriptor),
                  c.expected < 0 ? nullptr : db_.getChannel(c.expected));
    }
}

// Several types lead to the same address: 1 and 4 both point at the first position component, 14
// and 15 at the same camera value. The child gives 4, its own stored position, not one combined
// with its parent's.
TEST_F(DatabaseTest, TargetValuesPointIntoTheImage) {
    struct Case {
        const char* name;
        int32_t type;
        float expected;
    };
    const Case cases[] = {
        {"top", 1, 1.0f},    {"top", 4, 1.0f},    {"top", 5, 0.0f},   {"top", 9, 0.0f},
        {"top", 10, 2.0f},   {"child", 2, 4.0f},  {"cam", 14, 0.5f},  {"cam", 15, 0.5f},
        {"cam", 16, 2.0f},   {"cam", 17, 300.0f}, {"lamp", 22, 3.0f}, {"lamp", 23, 10.0f},
        {"lamp", 24, 20.0f}, {"lamp", 25, 1.5f},
    };
    for (const Case& c : cases) {
        void* out = nullptr;
        STargetDescriptor descriptor{c.name, c.type, 0, nullptr};
        ASSERT_TRUE(db_.findByName(c.name, c.type, out, descriptor)) << c.name << " " << c.type;
        EXPECT_FLOAT_EQ(readF32(out), c.expected) << c.name << " " << c.type;
    }
    void* out = nullptr;
    STargetDescriptor rotation{"top", 6, 0, nullptr};
    ASSERT_TRUE(db_.findTargetValue(rotation, out));
    EXPECT_FLOAT_EQ(readF32(static_cast<float*>(out) + 3), 0.8f);
    STargetDescriptor visible{"top", 29, 0, nullptr};
    ASSERT_TRUE(db_.findTargetValue(visible, out));
    // Compares addresses, which shows that the result points into the node record itself and is
    // not a copy.
    EXPECT_EQ(out, db_.findSceneNode("top") + kNodeVisible);

    STargetDescriptor parameter{"mat", 123, 0, "shininess"};
    ASSERT_TRUE(db_.findTargetValue(parameter, out));
    EXPECT_FLOAT_EQ(readF32(out), 7.5f);

    // The light colour is the record's word at 20.
    STargetDescriptor colour{"lamp", 19, 0, nullptr};
    ASSERT_TRUE(db_.findTargetValue(colour, out));
    EXPECT_EQ(out, db_.findLight("lamp") + 20);
}

TEST_F(DatabaseTest, TargetMissesAndSpecialNames) {
    // Starts as a non-null pointer, so a call that leaves it untouched cannot pass for one that
    // set it to null.
    void* out = &out;
    // The motion node answers shared constants when the file lacks it.
    STargetDescriptor motion{"Vertix_MotionNode-node", 7, 0, nullptr};
    ASSERT_TRUE(db_.findTargetValue(motion, out));
    EXPECT_FLOAT_EQ(readF32(static_cast<float*>(out) + 3), 1.0f);
    motion.type = 2;
    ASSERT_TRUE(db_.findTargetValue(motion, out));
    EXPECT_FLOAT_EQ(readF32(out), 0.0f);

    // 129 only asks whether the node exists.
    void* kept = &kept;
    out = kept;
    EXPECT_TRUE(db_.findByName("second", 129, out, {}));
    EXPECT_EQ(out, kept);
    EXPECT_FALSE(db_.findByName("nobody", 129, out, {}));

    // Two kinds of miss share this loop: 2, 14 and 19 are asked of a name that does not exist, the
    // others of "top", which does exist but has no value for them. Type 30 fails here although
    // "top" has a channel of that type. Each miss must clear the output, and none may log at level
    // 2.
    for (int32_t type : {0, 2, 14, 19, 26, 30, 200}) {
        out = kept;
        EXPECT_FALSE(db_.findByName(type == 0 || type >= 26 ? "top" : "nobody", type, out, {}))
            << type;
        EXPECT_EQ(out, nullptr) << type;
    }
    EXPECT_TRUE(linesAt(2).empty());

    STargetDescriptor missing{"nomat", 123, 0, "shininess"};
    EXPECT_FALSE(db_.findTargetValue(missing, out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(linesAt(2),
              std::vector<std::string>{"database scenes/db.bdae: material \"nomat\" not found"});
    STargetDescriptor unknownParameter{"mat", 123, 0, "gloss"};
    EXPECT_FALSE(db_.findTargetValue(unknownParameter, out));
    // Still one line: a missing material is reported, but a missing parameter of an existing
    // material fails silently.
    EXPECT_EQ(linesAt(2).size(), 1u);
}

TEST_F(DatabaseTest, MorphWeightsAreReadFromTheLoadedBlock) {
    void* out = nullptr;
    STargetDescriptor weight{"morph", 18, 1, nullptr};
    EXPECT_FALSE(db_.findTargetValue(weight, out)) << "the block is not loaded";

    // The block is read through a separately opened file, wrapped by the database's own file
    // object. Both references must stay alive until the load is done.
    Ref<io::IReadFile> opened = fileSystem_->createAndOpenFile("scenes/db.bdae");
    Ref<io::IReadFile> reader = db_.getFile()->openOnDemandReader(opened.get());
    uint8_t* controller = db_.findController("morph");
    // Offset 16 is the controller's relative link, after two words and the eight-byte name;
    // resolve() turns it into the address of the block descriptor.
    auto* block = reinterpret_cast<SOnDemandBlock*>(db_.resolve(controller + 16, 32));
    ASSERT_NE(block, nullptr);
    ASSERT_NE(loadOnDemandBlock(*block, reader.get(), 1), nullptr);
    ASSERT_TRUE(db_.findTargetValue(weight, out));
    EXPECT_FLOAT_EQ(readF32(out), 0.75f);
    weight.subIndex = 0;
    ASSERT_TRUE(db_.findTargetValue(weight, out));
    EXPECT_FLOAT_EQ(readF32(out), 0.25f);
    weight.subIndex = 2;
    EXPECT_FALSE(db_.findTargetValue(weight, out)) << "past the block's end";
    unloadOnDemandBlock(*block);
}

// The result is the last entry whose key is not above the one asked for: 150 lies between 100 and
// 200 and gives entry 1. Keys past the end give the last entry, and keys before the start, such as
// -5, give the first one instead of null.
TEST_F(DatabaseTest, AnimationBlocksAreFoundByBinarySearch) {
    const STable table = db_.getAnimationBlockTable();
    ASSERT_EQ(table.count, 3);
    const struct {
        int32_t key;
        int32_t entry;
    } cases[] = {{150, 1}, {250, 2}, {-5, 0}, {0, 0}, {100, 1}, {200, 2}, {99, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(db_.findAnimationBlock(c.key), table.at(c.entry)) << c.key;
    }
    EXPECT_TRUE(db_.hasAnimations());
}

TEST_F(DatabaseTest, TableItemsAreCheckedAgainstTheirCounts) {
    uint8_t* grouped = db_.findController("grouped");
    ASSERT_NE(grouped, nullptr);
    const struct {
        int32_t group;
        int32_t item;
        int32_t expected;  // the item's first word, -1 for none
    } cases[] = {{0, 0, 0},  {1, 0, 10}, {1, 1, 11},  {0, 1, -1},
                 {1, 2, -1}, {2, 0, -1}, {-1, 0, -1}, {0, -1, -1}};
    for (const auto& c : cases) {
        uint8_t* item = db_.getTableItem(grouped, c.group, c.item);
        if (c.expected < 0) {
            EXPECT_EQ(item, nullptr) << c.group << "/" << c.item;
        } else {
            ASSERT_NE(item, nullptr) << c.group << "/" << c.item;
            int32_t first = 0;
            std::memcpy(&first, item, sizeof first);
            EXPECT_EQ(first, c.expected);
        }
    }
    EXPECT_EQ(db_.getTableItem(nullptr, 0, 0), nullptr);
}

class DamagedDatabaseTest : public SceneFileTest {};

TEST_F(DamagedDatabaseTest, TablesThatLeaveTheImageReadAsEmptyAndLoopsEnd) {
    BdaeSceneWriter writer;
    BdaeBuilder& builder = writer.builder();
    kqtools::writeImages(writer, {{"img", "img.png"}});
    // An effect table that claims far more entries than the image holds.
    builder.rootTable(kRootEffects, 100000, writer.recordLabel(kqtools::BdaeFamily::Image, "img"));
    // A node whose only child is itself.
    builder.align(8);
    const BdaeBuilder::Label node = builder.here();
    builder.stringPointer("loop");
    // Pads the record so that the child count falls at byte 68 and the child link at 72, after the
    // eight-byte name. The link points back to the start of the same record, which makes the node
    // its own child.
    builder.zeros(60);
    builder.i32(1);
    builder.rel32(node);
    builder.zeros(20);
    const BdaeBuilder::Label scene = builder.here();
    builder.stringPointer("scene");
    builder.stringPointer("scene");
    builder.i32(1);
    builder.rel32(node);
    writer.setTable(kRootVisualScenes, 1, scene);
    writeAnimationBlocks(writer, {});
    fileSystem_->add("damaged.bdae", build(writer));

    CColladaDatabase db("damaged.bdae");
    ASSERT_TRUE(db.isLoaded());
    EXPECT_EQ(db.getEffectCount(), 0);
    EXPECT_EQ(db.findEffect("img"), nullptr);
    EXPECT_EQ(db.getImageCount(), 1);
    EXPECT_NE(db.findSceneNode("loop"), nullptr);
    // Searching for "loop" succeeds at the first node and never meets the cycle; only a name that
    // is absent forces the search to follow the child link round.
    EXPECT_EQ(db.findSceneNode("absent"), nullptr) << "the self-loop ends";
    EXPECT_EQ(db.findAnimationBlock(5), nullptr) << "empty table";
    EXPECT_FALSE(db.hasAnimations());

    // A database whose file cannot be opened must still answer calls: lookups give null, and the
    // name is an empty string rather than a null pointer.
    CColladaDatabase none("nothing.bdae");
    EXPECT_FALSE(none.isLoaded());
    EXPECT_EQ(none.getRoot(), nullptr);
    EXPECT_EQ(none.findEffect("img"), nullptr);
    EXPECT_STREQ(none.getName(), "");
}

}  // namespace
}  // namespace vertix::collada::test
