/*
 * Checks how scene files are loaded, linked, shared and released by the manager. Builder functions
 * compose small binary images, the tests add them to the fixture's file system under chosen names,
 * and then load them through manager_ or a CColladaDatabase. Results are read back as raw fields
 * at known offsets, so the builders' record layouts and the offsets used in the tests have to
 * agree. Lifetime is part of most scenarios: a database holds its file, a file holds its
 * dependencies, and scopes decide when they go. Registered dependency images and hooks are shared
 * between files, which makes the order of loads matter.
 */
#include "vertix/collada/binary_resource_file_manager.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_effects.h"
#include "kqtools/bdae_library.h"
#include "kqtools/bdae_scene_writer.h"
#include "scene_file_fixture.h"
#include "vertix/collada/collada_database.h"

namespace vertix::collada::test {
namespace {

using kqtools::BdaeBuilder;
using kqtools::BdaeSceneWriter;

// Copies the bytes, so the field's address needs no particular alignment.
int32_t readI32(const uint8_t* at) {
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The record a material's effect link names, or null for no link.
const uint8_t* linkedEffect(uint8_t* material) {
    // The link is counted from the link field itself, not from the start of the material, so 0 can
    // serve as "no link".
    const int32_t rel = readI32(material + kMaterialEffect);
    return rel == 0 ? nullptr : material + kMaterialEffect + rel;
}

// A file holding effects only (what other files link their materials to).
std::vector<uint8_t> effectsFile(const std::vector<std::string>& ids) {
    BdaeSceneWriter writer;
    std::vector<kqtools::BdaeEffect> effects;
    // The effects keep the order of `ids`: with {"other", "libfx"} the wanted effect has index 1,
    // so a link that simply took the first record would be noticed.
    for (const std::string& id : ids) {
        kqtools::BdaeEffect effect;
        effect.id = id;
        effect.name = id;
        effects.push_back(effect);
    }
    kqtools::writeEffects(writer, effects);
    std::vector<uint8_t> bytes;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so cannot
    // be used in a function that returns one. On failure the caller still gets the bytes as they
    // are.
    EXPECT_TRUE(writer.build(bytes));
    return bytes;
}

// A primary file whose materials link to a local effect, to an effect of
// "lib.bdae" (next to it), to an index past the effect table and to a file
// that does not exist; it also registers two node links.
std::vector<uint8_t> primaryFile(const std::string& dependency = {}) {
    BdaeSceneWriter writer;
    if (!dependency.empty()) {
        writer.builder().setDependency(dependency);
    }
    std::vector<kqtools::BdaeEffect> effects(2);
    effects[0].id = effects[0].name = "fx0";
    effects[1].id = effects[1].name = "fx1";
    kqtools::writeEffects(writer, effects);

    std::vector<kqtools::BdaeMaterial> materials(4);
    materials[0].id = "local";
    materials[0].effect = "#fx1";
    // Index 1 rather than 0 tells a correct link apart from one to the start of the effect table.
    materials[0].effectIndex = 1;
    materials[1].id = "shared";
    materials[1].fileName = "lib.bdae";
    materials[1].effect = "#libfx";
    // The effect lies outside this file's table, so there is no local index; it has to be found by
    // the name "libfx" in the file named above.
    materials[1].effectIndex = -1;
    materials[2].id = "pastEnd";
    materials[2].effect = "#fx0";
    // With two effects the valid indices are 0 and 1, so 2 is the first one outside. The name
    // still matches an existing effect, which shows that the name does not rescue a bad index.
    materials[2].effectIndex = 2;
    materials[3].id = "missing";
    materials[3].fileName = "missing.bdae";
    materials[3].effect = "#gone";
    materials[3].effectIndex = -1;
    kqtools::writeMaterials(writer, materials);

    kqtools::BdaeLibrary library;
    // The two links differ in name, value and flag, so an exchange of entries or fields shows up
    // in the checks.
    library.nodeLinks.push_back({"hand", {{"sword", 0.5f, true}, {"shield", 0.25f, false}}});
    kqtools::writeLibrary(writer, library);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.build(bytes));
    return bytes;
}

// A dependency file (block 1) whose string block starts with `text`.
std::vector<uint8_t> dependencyFile(const std::string& text) {
    BdaeSceneWriter writer;
    writer.builder().setDependencyFile(true);
    // The text goes into the string block before any other string. Two files built this way with
    // texts of equal length therefore have them at the same offset, which the registration tests
    // rely on.
    writer.builder().string(text);
    kqtools::writeExternalFiles(writer, {"unused"});
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.build(bytes));
    return bytes;
}

// Byte offset of `text` from the start of the built image, the form foreignReaderFile takes. If
// the text is absent the expectation fails and the result is the image's size, which points at
// nothing.
uint32_t offsetOf(const std::vector<uint8_t>& bytes, const std::string& text) {
    const auto found = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
    EXPECT_NE(found, bytes.end());
    return static_cast<uint32_t>(found - bytes.begin());
}

// A primary file whose one external-file entry points into the dependency
// block at `offset`, of `dependency` when it names one.
std::vector<uint8_t> foreignReaderFile(uint32_t offset, const std::string& dependency = {}) {
    BdaeSceneWriter writer;
    BdaeBuilder& builder = writer.builder();
    if (!dependency.empty()) {
        builder.setDependency(dependency);
    }
    builder.align(8);
    const BdaeBuilder::Label first = builder.here();
    // The entry's name is not a string of this file: it gets an address only when the image of
    // block 1 is known at relocation. What readName later returns for it thus tells which
    // dependency image was used.
    builder.foreignPointer(offset);
    writer.setTable(kRootExternalFiles, 1, first);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.build(bytes));
    return bytes;
}

// A file with one channel and two animation blocks, either read on demand
// (animation flag bit 1) or lying in the image; `badOffset`, when not 0,
// replaces the second in-image block's offset field.
std::vector<uint8_t> animationFile(bool onDemand, int64_t badOffset = 0) {
    BdaeSceneWriter writer;
    BdaeBuilder& builder = writer.builder();
    builder.align(8);
    const BdaeBuilder::Label channel = builder.here();
    builder.stringPointer("channel");
    builder.zeros(32);
    writer.setTable(kRootChannels, 1, channel);
    builder.rootU32(kRootAnimationFlags, onDemand ? kAnimationFlagOnDemand : 0);

    // The header refers to the entries before they are written, so the label is made first and
    // bound once the position is reached.
    const BdaeBuilder::Label entries = builder.newLabel();
    const BdaeBuilder::Label header = builder.here();
    builder.u32(2);
    builder.rel32(entries);
    builder.align(8);
    builder.bind(entries);
    BdaeBuilder::Label data[2] = {};
    // In the on-demand case the entries refer to no data in the image, so these labels are created
    // only where they are also bound below.
    if (!onDemand) {
        data[0] = builder.newLabel();
        data[1] = builder.newLabel();
    }
    for (int i = 0; i < 2; ++i) {
        // Fifteen characters, sixteen bytes with the terminating zero. The zero is counted in the
        // block's size so that the tests can compare the loaded data as a C string.
        const std::string text = "key-data-" + std::to_string(i) + "-----";
        builder.i32(i * 100);
        builder.u32(0);
        if (onDemand) {
            kqtools::BdaeOnDemandBlock block;
            block.bytes(text.data(), text.size() + 1);
            builder.onDemandDescriptor(builder.addOnDemandBlock(block));
        } else {
            // The descriptor written by hand comes to 32 bytes: two 4-byte fields, the 8-byte
            // offset, the 4-byte size, 4 more bytes and 8 zero bytes. A change to one of them
            // shifts the next entry.
            builder.i32(0);
            builder.u32(0);
            if (i == 1 && badOffset != 0) {
                // The 64-bit offset is written as its low half, then its high half. For -(1 << 40)
                // these are 0 and 0xFFFFFF00; the cast to unsigned makes the shift fill with
                // zeros.
                builder.u32(static_cast<uint32_t>(badOffset));
                builder.u32(static_cast<uint32_t>(static_cast<uint64_t>(badOffset) >> 32));
            } else {
                builder.rel32(data[i]);  // the 64-bit offset field, counted from itself
                // The high half can be 0 because the data follow the entries, so the offset is
                // positive and small. Data placed before the field would need a sign-extended high
                // half.
                builder.u32(0);
            }
            builder.u32(static_cast<uint32_t>(text.size() + 1));
            builder.u32(0);
            builder.zeros(8);
        }
    }
    if (!onDemand) {
        for (int i = 0; i < 2; ++i) {
            // Must be the same text as in the loop above, since the size stored in the entry was
            // taken from that one.
            const std::string text = "key-data-" + std::to_string(i) + "-----";
            builder.bind(data[i]);
            builder.bytes(text.data(), text.size() + 1);
            builder.align(4);
        }
    }
    builder.rootRel32(kRootAnimationBlocks, header);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(writer.build(bytes, &error)) << error;
    return bytes;
}

// A scene whose one node holds a level-of-detail tree (instance kind 15)
// whose selector controller lies in `controllerFile`.
std::vector<uint8_t> lodSceneFile(const std::string& controllerFile) {
    BdaeSceneWriter writer;
    BdaeBuilder& builder = writer.builder();
    const BdaeBuilder::Label entry = builder.newLabel();
    const BdaeBuilder::Label tree = builder.newLabel();
    builder.align(8);
    const BdaeBuilder::Label node = builder.here();
    builder.stringPointer("lodnode");
    // After the 8-byte name these 56 bytes put the visible flag at 64, the instance count at 76
    // and the instance offset at 80. The test reads the last two through kNodeInstanceCount and
    // kNodeInstances, so the filler must keep its size.
    builder.zeros(56);
    builder.i32(1);  // visible
    builder.i32(0);  // children
    builder.rel32(BdaeBuilder::kNoLabel);
    builder.i32(1);  // instances
    builder.rel32(entry);
    builder.zeros(12);
    builder.bind(entry);
    // An instance entry starts with its kind, followed at offset 4 by the link to its data; the
    // test follows the link at entry + 4.
    builder.i32(15);
    builder.rel32(tree);
    builder.align(8);
    builder.bind(tree);
    builder.stringPointer(controllerFile);
    builder.stringPointer("#selector");
    builder.stringPointer("embedded");
    // Three 8-byte names and these 88 bytes make 112; the next 20 bring the tree to 132. The
    // controller link is thus the last four bytes, at offset 128, and starts as 0, meaning not
    // linked.
    builder.zeros(88);
    builder.zeros(20);  // level nodes, child trees, link
    // Fills the 132-byte tree up to 136, so that the scene record, which begins with string
    // pointers, starts on an 8-byte boundary again.
    builder.u32(0);
    const BdaeBuilder::Label scene = builder.here();
    builder.stringPointer("scene");
    builder.stringPointer("scene");
    builder.i32(1);
    builder.rel32(node);
    writer.setTable(kRootVisualScenes, 1, scene);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.build(bytes));
    return bytes;
}

// A file with two controller records of 24 bytes each, lying back to back as the table requires.
// The wanted "selector" comes second, so a link to the first record would be noticed. Its name has
// no '#', while the tree's reference to it does.
std::vector<uint8_t> controllerFile() {
    BdaeSceneWriter writer;
    BdaeBuilder& builder = writer.builder();
    builder.align(8);
    const BdaeBuilder::Label first = builder.here();
    for (const char* name : {"other", "selector"}) {
        builder.i32(3);
        builder.u32(0);
        builder.stringPointer(name);
        builder.zeros(8);
    }
    writer.setTable(kRootControllers, 2, first);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.build(bytes));
    return bytes;
}

// Whether two addresses can be tied by a 32-bit link at all.
bool linkable(const void* from, const void* to) {
    // Subtracted as integers, because subtracting pointers into two separate allocations is
    // undefined.
    const int64_t distance = reinterpret_cast<intptr_t>(to) - reinterpret_cast<intptr_t>(from);
    return distance >= INT32_MIN && distance <= INT32_MAX;
}

// Fixture for the manager tests. addScene provides a.bdae and the lib.bdae it links to, but no
// missing.bdae, so preparing a.bdae logs one "not found" line at level 3. It only adds the files;
// nothing is opened until a test loads.
class ManagerTest : public SceneFileTest {
protected:
    void addScene() {
        fileSystem_->add("scenes/a.bdae", primaryFile());
        fileSystem_->add("scenes/lib.bdae", effectsFile({"other", "libfx"}));
    }
};

TEST_F(ManagerTest, LoadsEachFileOnceUnderItsNormalisedPath) {
    addScene();
    Ref<CBinaryResourceFile> first = manager_->load("scenes/a.bdae", kLoadDefault);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isLoaded());
    // Taken after the first load, which also opens the linked lib.bdae. Comparing against this
    // count instead of a fixed number keeps the check independent of how many files one load
    // touches.
    const int opens = fileSystem_->opens.load();

    Ref<CBinaryResourceFile> again = manager_->load("scenes/./a.bdae", kLoadDefault);
    EXPECT_EQ(again.get(), first.get());
    EXPECT_EQ(fileSystem_->opens.load(), opens) << "a loaded file is not opened again";

    // Another spelling that opens the same file merges by the file's full name.
    fileSystem_->alias("elsewhere/a-copy.bdae", "scenes/a.bdae");
    Ref<CBinaryResourceFile> merged = manager_->load("elsewhere/a-copy.bdae", kLoadDefault);
    EXPECT_EQ(merged.get(), first.get());
}

TEST_F(ManagerTest, OpenFilesLoadUnderTheirNames) {
    addScene();
    Ref<io::IReadFile> opened = fileSystem_->createAndOpenFile("scenes/a.bdae");
    ASSERT_TRUE(opened);
    // Nothing is loaded yet, so a find-only request gives null even though the open file is at
    // hand.
    EXPECT_FALSE(manager_->loadFromFile(opened.get(), kLoadDefault | kLoadFindOnly));
    CColladaDatabase db = CColladaDatabase::openFromFile(opened.get());
    ASSERT_TRUE(db.isLoaded());
    EXPECT_EQ(db.getFile()->getName(), "scenes/a.bdae");
    EXPECT_EQ(readI32(db.getRoot() + kRootPrepared), 1);
    // A file loaded from a handle is entered under the handle's name, so a later load by path
    // returns the same object instead of a second image.
    EXPECT_EQ(manager_->load("scenes/a.bdae", kLoadDefault).get(), db.getFile());
    Ref<io::IReadFile> again = fileSystem_->createAndOpenFile("scenes/a.bdae");
    EXPECT_EQ(manager_->loadFromFile(again.get(), kLoadDefault).get(), db.getFile());
}

TEST_F(ManagerTest, FindOnlyNeverOpensAndMissingFilesAreReported) {
    addScene();
    EXPECT_FALSE(manager_->load("scenes/a.bdae", kLoadFindOnly));
    // A find-only miss neither touches the file system nor logs. An ordinary load of a missing
    // path, further down, does report it at level 2.
    EXPECT_EQ(fileSystem_->opens.load(), 0);
    EXPECT_TRUE(linesAt(2).empty());
    EXPECT_FALSE(manager_->find("scenes/a.bdae"));

    EXPECT_FALSE(manager_->load("scenes/none.bdae", kLoadDefault));
    EXPECT_EQ(linesAt(2), std::vector<std::string>{"File not found: scenes/none.bdae"});

    // A file that is not a scene file loads as nothing; the refusal names
    // the file and the reason.
    fileSystem_->add("scenes/text.bdae", std::vector<uint8_t>(100, 'x'));
    EXPECT_FALSE(manager_->load("scenes/text.bdae", kLoadDefault));
    // A refused file must leave no entry behind; otherwise a later load of that path could find an
    // object without an image.
    EXPECT_EQ(manager_->getFileCount(), 0u);
    EXPECT_EQ(linesAt(3),
              std::vector<std::string>{
                  "Scene file scenes/text.bdae refused: it does not begin with \"BRES\""});
}

TEST_F(ManagerTest, PreparationLinksMaterialsAcrossFilesAndRegistersNodeLinks) {
    addScene();
    Ref<CBinaryResourceFile> file = manager_->load("scenes/a.bdae", kLoadDefault);
    ASSERT_TRUE(file);
    const CColladaDatabase db = CColladaDatabase::view(file.get());
    uint8_t* root = db.getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(readI32(root + kRootPrepared), 1);
    CBinaryResourceFile* owner = nullptr;
    // The root field holds the address of the file object itself, so it is copied out as a pointer
    // and compared by identity.
    std::memcpy(&owner, root + kRootOwner, sizeof owner);
    EXPECT_EQ(owner, file.get());

    EXPECT_EQ(linkedEffect(db.findMaterial("local")), db.getEffect(1));
    EXPECT_EQ(linkedEffect(db.findMaterial("pastEnd")), nullptr)
        << "an index equal to the effect count links nothing";
    EXPECT_EQ(linkedEffect(db.findMaterial("missing")), nullptr);

    // The effect of the other file: found next to this file, kept as a
    // dependency and loaded in the manager.
    Ref<CBinaryResourceFile> lib = manager_->find("scenes/lib.bdae");
    ASSERT_TRUE(lib);
    // One dependency although two other files are named: lib.bdae is kept, and missing.bdae, which
    // could not be loaded, leaves no empty entry.
    ASSERT_EQ(file->getDependencies().size(), 1u);
    EXPECT_EQ(file->getDependencies()[0].get(), lib.get());
    const CColladaDatabase libDb = CColladaDatabase::view(lib.get());
    const uint8_t* shared = linkedEffect(db.findMaterial("shared"));
    EXPECT_EQ(db.resolveLink(db.findMaterial("shared") + kMaterialEffect, kEffectRecordSize),
              shared);
    EXPECT_EQ(db.resolveLink(db.findMaterial("local") + kMaterialEffect, kEffectRecordSize),
              db.getEffect(1));
    if (shared != nullptr || libDb.findEffect("libfx") != nullptr) {
        // Two heap images may lie too far apart for a 32-bit link; then no
        // link is stored rather than a wrong one.
        const int64_t distance = libDb.findEffect("libfx") - (db.findMaterial("shared") + 40);
        if (distance >= INT32_MIN && distance <= INT32_MAX) {
            EXPECT_EQ(shared, libDb.findEffect("libfx"));
        } else {
            EXPECT_EQ(shared, nullptr);
        }
    }

    EXPECT_EQ(linesAt(3), std::vector<std::string>{"File : [missing.bdae] not found"});

    const std::vector<SRegisteredNodeLink> links = getNodeLinks();
    // The single "hand" entry with two targets becomes two flat registrations, in file order, each
    // repeating "hand" as its first name.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].first, "hand");
    EXPECT_EQ(links[0].second, "sword");
    EXPECT_TRUE(links[0].flag);
    EXPECT_FLOAT_EQ(links[0].value, 0.5f);
    EXPECT_EQ(links[1].second, "shield");
    EXPECT_FALSE(links[1].flag);
    EXPECT_FLOAT_EQ(links[1].value, 0.25f);

    // Loading again prepares nothing again.
    manager_->prepare(file.get(), kLoadDefault, nullptr);
    // The root's prepared mark is already 1, so the direct call registers nothing; a second pass
    // would have raised the count to 4.
    EXPECT_EQ(getNodeLinks().size(), 2u);
}

TEST_F(ManagerTest, UnloadKeepsFilesOthersHoldUnlessForced) {
    addScene();
    EXPECT_EQ(manager_->unload("scenes/a.bdae", false), CBinaryResourceFileManager::kNotLoaded);
    {
        CColladaDatabase db("scenes/a.bdae");
        ASSERT_TRUE(db.isLoaded());
        // The database's reference is enough to make an unforced unload refuse, and the file stays
        // findable.
        EXPECT_EQ(manager_->unload("scenes/a.bdae", false), CBinaryResourceFileManager::kStillHeld);
        EXPECT_TRUE(manager_->find("scenes/a.bdae"));
        // Forcing takes the file out of the manager's list but does not destroy it: the holder's
        // reference keeps the image valid, and only lookups stop finding it.
        EXPECT_EQ(manager_->unload("scenes/a.bdae", true),
                  CBinaryResourceFileManager::kUnloadedWhileHeld);
        EXPECT_FALSE(manager_->find("scenes/a.bdae"));
        EXPECT_TRUE(db.isLoaded()) << "the database keeps its file alive";
    }
    // The file went with the database, and its dependency with it.
    EXPECT_FALSE(manager_->find("scenes/lib.bdae"));
    // The returned reference is a temporary that ends with this statement. The file stays in the
    // manager without another holder, which is why the unforced unload below succeeds.
    ASSERT_TRUE(manager_->load("scenes/lib.bdae", kLoadDefault));
    EXPECT_EQ(manager_->unload("scenes/lib.bdae", false), CBinaryResourceFileManager::kUnloaded);
    EXPECT_EQ(manager_->getFileCount(), 0u);
}

TEST_F(ManagerTest, LastDatabaseUnloadsTheFileAndWhatOnlyItHeld) {
    addScene();
    {
        CColladaDatabase first("scenes/a.bdae");
        {
            CColladaDatabase second("scenes/a.bdae");
            // A copy shares the same file. When this block ends, two of the three databases go,
            // and the file must survive because `first` still holds it.
            CColladaDatabase copy = second;
            ASSERT_EQ(second.getFile(), first.getFile());
        }
        EXPECT_TRUE(manager_->find("scenes/a.bdae")) << "another database still holds it";
        // The two are a.bdae and the lib.bdae it keeps as a dependency.
        EXPECT_EQ(manager_->getFileCount(), 2u);
    }
    EXPECT_EQ(manager_->getFileCount(), 0u) << "the file and its dependency are gone";

    // A dependency that something else holds stays.
    Ref<CBinaryResourceFile> lib = manager_->load("scenes/lib.bdae", kLoadDefault);
    { CColladaDatabase db("scenes/a.bdae"); }
    // Only a.bdae went with its database. The reference in `lib` was taken before that database
    // opened and keeps the dependency in the manager.
    EXPECT_EQ(manager_->getFileCount(), 1u);
    EXPECT_TRUE(manager_->find("scenes/lib.bdae"));
}

TEST_F(ManagerTest, ReleasingAFileDropsWhatItsRuntimeRecordsHold) {
    BdaeSceneWriter writer;
    BdaeBuilder& builder = writer.builder();
    builder.align(8);
    const BdaeBuilder::Label records = builder.here();
    builder.zeros(2 * 88);
    // Published as a table so that the test finds the records in the image.
    writer.setTable(kRootBindings, 11, records);
    fileSystem_->add("r.bdae", build(writer));

    // Reports its own destruction through a flag outside the object, so the test can look at the
    // result after the object is gone.
    struct CCounted : IRefCounted {
        explicit CCounted(bool& gone) : gone_(gone) {}
        ~CCounted() override { gone_ = true; }
        bool& gone_;
    };
    bool firstGone = false;
    bool secondGone = false;
    {
        CColladaDatabase db("r.bdae");
        ASSERT_TRUE(db.isLoaded());
        uint8_t* chainStart = db.getRoot() + kRootRuntimeChain;
        // The chain starts empty: a zero link in the root means that no record has been
        // registered.
        ASSERT_EQ(readI32(chainStart), 0);
        uint8_t* first = db.getBinding(0);
        ASSERT_NE(first, nullptr);
        // Only the address of binding 0 is taken from the table. The second record is reached by
        // the 88 bytes that one record occupies, not by a binding index.
        uint8_t* second = first + 88;
        for (auto [record, gone] : {std::pair{first, &firstGone}, std::pair{second, &secondGone}}) {
            auto* object = new CCounted(*gone);
            // This reference stands for the record. The test drops none itself, so the destructors
            // can run only through the release of the file.
            object->grab();
            std::memcpy(record + kRuntimeRecordObject, &object, sizeof object);
            db.registerRuntimeRecord(record);
        }
        // Registration puts a new record at the front: after `first` and then `second`, the root
        // leads to `second`, that one to `first`, and the zero link of `first` ends the chain.
        EXPECT_EQ(db.resolve(chainStart, kRuntimeRecordSize), second);
        EXPECT_EQ(db.resolve(second + kRuntimeRecordNext, kRuntimeRecordSize), first);
        EXPECT_EQ(readI32(first + kRuntimeRecordNext), 0);
        // Registering alone must not release anything; the flags may change only once the
        // database, and the file with it, goes at the end of this scope.
        EXPECT_FALSE(firstGone);
    }
    EXPECT_TRUE(firstGone);
    EXPECT_TRUE(secondGone);
}

TEST_F(ManagerTest, LookupUnderTheReadLockLeavesTheBlockRegistrationAlone) {
    const std::vector<uint8_t> one = dependencyFile("first-dep");
    const std::vector<uint8_t> two = dependencyFile("other-dep");
    const uint32_t offset = offsetOf(one, "first-dep");
    // Both texts have nine characters and so the same offset. A pointer to it is valid in either
    // image, and the text found there tells which of the two was registered.
    ASSERT_EQ(offset, offsetOf(two, "other-dep"));
    fileSystem_->add("d1.bdae", one);
    fileSystem_->add("d2.bdae", two);
    fileSystem_->add("p1.bdae", foreignReaderFile(offset, "d1.bdae"));

    Ref<CBinaryResourceFile> d1 = manager_->load("d1.bdae", kLoadDefault);
    Ref<CBinaryResourceFile> d2 = manager_->load("d2.bdae", kLoadDefault);
    ASSERT_TRUE(d1 && d2);
    // Loading a loaded file only looks it up: block 1 stays the last loaded.
    EXPECT_EQ(manager_->load("d1.bdae", kLoadDefault).get(), d1.get());
    // Had the lookup registered d1 again, block 1 would show its image here; the most recently
    // loaded d2 must still be there.
    EXPECT_EQ(registeredBinaryImage(1), d2->getData());
    // An explicit find makes the found file the registered one.
    EXPECT_EQ(manager_->find("d1.bdae").get(), d1.get());
    EXPECT_EQ(registeredBinaryImage(1), d1->getData());
    // A primary file that names d1 finds it registered when it is relocated.
    CColladaDatabase p1("p1.bdae");
    ASSERT_TRUE(p1.isLoaded());
    // "other-dep" here would mean that the field was resolved against the other dependency's
    // image.
    EXPECT_STREQ(CColladaDatabase::readName(p1.getExternalFile(0)), "first-dep");
}

// The dependency of one file is still loaded (and registered as block 1)
// when another file's dependency cannot be found, or when a file that names
// none points into block 1: that file's fields must not resolve into the
// first file's dependency, which may go first.
TEST_F(ManagerTest, AMissingDependencyLeavesTheFieldsIntoItNull) {
    const std::vector<uint8_t> dep = dependencyFile("first-dep");
    const uint32_t offset = offsetOf(dep, "first-dep");
    fileSystem_->add("d1.bdae", dep);
    fileSystem_->add("p1.bdae", foreignReaderFile(offset, "d1.bdae"));
    fileSystem_->add("missing.bdae", foreignReaderFile(offset, "absent.bdae"));
    fileSystem_->add("none.bdae", foreignReaderFile(offset));

    const auto text = [](const CColladaDatabase& db) {
        // A std::string must not be built from a null pointer, so a null name is turned into a
        // text that can be compared.
        const char* name = CColladaDatabase::readName(db.getExternalFile(0));
        return name != nullptr ? std::string(name) : std::string("(null)");
    };
    for (const char* path : {"missing.bdae", "none.bdae"}) {
        SCOPED_TRACE(path);
        // Opened first in each round, so that d1.bdae is loaded and registered as block 1 at the
        // moment the second file is relocated. Without it the second file's field would be null
        // for a simpler reason.
        CColladaDatabase p1("p1.bdae");
        ASSERT_TRUE(p1.isLoaded());
        EXPECT_EQ(text(p1), "first-dep");
        CColladaDatabase p2(path);
        ASSERT_TRUE(p2.isLoaded());
        EXPECT_TRUE(p2.getFile()->getDependencies().empty());
        EXPECT_EQ(text(p2), "(null)");
        // The first file and its dependency go while the second is in use.
        p1 = CColladaDatabase();
        // "Not loaded" shows that the dependency really went with its last holder, before the
        // second file's field is read again.
        EXPECT_EQ(manager_->unload("d1.bdae", false), CBinaryResourceFileManager::kNotLoaded);
        // If the field had been resolved into d1.bdae, it would now point into released memory.
        EXPECT_EQ(text(p2), "(null)");
    }
}

TEST_F(ManagerTest, LevelOfDetailTreesLinkToControllersInOtherFiles) {
    fileSystem_->add("scenes/lod.bdae", lodSceneFile("ctrl.bdae"));
    fileSystem_->add("scenes/ctrl.bdae", controllerFile());
    fileSystem_->add("scenes/lost.bdae", lodSceneFile("nofile.bdae"));

    CColladaDatabase db("scenes/lod.bdae");
    ASSERT_TRUE(db.isLoaded());
    // Walks from the node through its first instance entry to the tree and returns null when there
    // is no entry. The 132 passed to resolve is the size of the tree record built by lodSceneFile,
    // whose last four bytes hold the controller link.
    auto treeOf = [](const CColladaDatabase& database) -> uint8_t* {
        uint8_t* node = database.findSceneNode("lodnode");
        uint8_t* entry =
            database
                .getTableAt(node + kNodeInstanceCount, node + kNodeInstances, kInstanceEntrySize)
                .at(0);
        return entry != nullptr ? database.resolve(entry + 4, 132) : nullptr;
    };
    uint8_t* tree = treeOf(db);
    ASSERT_NE(tree, nullptr);
    Ref<CBinaryResourceFile> ctrl = manager_->find("scenes/ctrl.bdae");
    ASSERT_TRUE(ctrl);
    EXPECT_EQ(db.getFile()->getDependencies().size(), 1u);
    const CColladaDatabase ctrlDb = CColladaDatabase::view(ctrl.get());
    uint8_t* selector = ctrlDb.findController("selector");
    // Read as a raw number, because two separate images may lie too far apart. Then the field has
    // to stay 0; otherwise it has to lead exactly to the selector.
    const int32_t rel = readI32(tree + 128);
    if (linkable(tree + 128, selector)) {
        EXPECT_EQ(tree + 128 + rel, selector);
    } else {
        EXPECT_EQ(rel, 0);
    }

    CColladaDatabase lost("scenes/lost.bdae");
    // A missing controller file does not make the scene fail to load: its tree just keeps the zero
    // link. The single log line also shows that the first scene reported nothing.
    ASSERT_TRUE(lost.isLoaded());
    EXPECT_EQ(readI32(treeOf(lost) + 128), 0);
    EXPECT_EQ(linesAt(3), std::vector<std::string>{"File : [nofile.bdae] not found"});
}

TEST_F(ManagerTest, LoadRelativePrefersTheFileNextToTheDatabase) {
    addScene();
    // The name lib.bdae now exists both at the top and in scenes/, while top.bdae exists only at
    // the top. One request thus tests the preference and the other the fallback.
    fileSystem_->add("lib.bdae", effectsFile({"top"}));
    fileSystem_->add("top.bdae", effectsFile({"top"}));
    CColladaDatabase db("scenes/a.bdae");
    ASSERT_TRUE(db.isLoaded());
    // Opening the database may already have logged lines, so only an increase from here on counts.
    const int32_t warnings = static_cast<int32_t>(linesAt(2).size());
    Ref<CBinaryResourceFile> lib = manager_->loadRelative(db, "lib.bdae", kLoadDefault);
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->getName(), "scenes/lib.bdae");
    Ref<CBinaryResourceFile> top = manager_->loadRelative(db, "top.bdae", kLoadDefault);
    ASSERT_TRUE(top);
    // scenes/top.bdae is tried first and does not exist, so the name is then used as given. The
    // failed first try must not add a level 2 line, as checked below.
    EXPECT_EQ(top->getName(), "top.bdae");
    EXPECT_EQ(static_cast<int32_t>(linesAt(2).size()), warnings) << "a first try is not reported";
    EXPECT_FALSE(manager_->loadRelative(db, "none.bdae", kLoadDefault));
}

TEST_F(ManagerTest, AnimationBlocksInTheImageAreMarkedLoadedAndNeverFreed) {
    fileSystem_->add("inside.bdae", animationFile(false));
    CColladaDatabase db("inside.bdae");
    ASSERT_TRUE(db.isLoaded());
    const STable blocks = db.getAnimationBlockTable();
    ASSERT_EQ(blocks.count, 2);
    for (int32_t i = 0; i < 2; ++i) {
        // The descriptor lies inside the table entry at kAnimationBlockDescriptor, so this pointer
        // leads into the loaded image and is valid only while the file is.
        auto* block = reinterpret_cast<SOnDemandBlock*>(blocks.at(i) + kAnimationBlockDescriptor);
        ASSERT_NE(block->data, nullptr);
        EXPECT_EQ(block->state, 1);
        EXPECT_STREQ(reinterpret_cast<const char*>(block->data),
                     ("key-data-" + std::to_string(i) + "-----").c_str());
    }
    // Destroying the file must leave these pointers into its image alone.
    db.destroy();
    // destroy gives up the last hold, so the file itself goes here. Its block data are part of the
    // image and have no allocation of their own; freeing them one by one would corrupt the heap.
    EXPECT_EQ(manager_->getFileCount(), 0u);
}

TEST_F(ManagerTest, InImageAnimationBlocksFarOutsideTheImageStayUnloaded) {
    // Offsets near the ends of the 64-bit range used to wrap the address
    // arithmetic; they must simply leave the block unloaded.
    const int64_t offsets[] = {INT64_MAX, INT64_MIN, INT64_MAX - 16, -(int64_t(1) << 40),
                               int64_t(1) << 40};
    int n = 0;
    for (const int64_t offset : offsets) {
        const std::string name = "far" + std::to_string(n++) + ".bdae";
        fileSystem_->add(name.c_str(), animationFile(false, offset));
        CColladaDatabase db(name.c_str());
        // One bad block must not cost the whole file: it still loads, and the checks below expect
        // the intact block 0 to have its data while block 1 has none.
        ASSERT_NE(db.getFile(), nullptr) << offset;
        const STable blocks = db.getAnimationBlockTable();
        ASSERT_EQ(blocks.count, 2);
        auto* good = reinterpret_cast<SOnDemandBlock*>(blocks.at(0) + kAnimationBlockDescriptor);
        auto* bad = reinterpret_cast<SOnDemandBlock*>(blocks.at(1) + kAnimationBlockDescriptor);
        EXPECT_NE(good->data, nullptr) << offset;
        EXPECT_EQ(bad->data, nullptr) << offset;
    }
}

TEST_F(ManagerTest, OnDemandAnimationBlocksAreReadAheadOnlyWhenAsked) {
    fileSystem_->add("plain.bdae", animationFile(true));
    fileSystem_->add("ahead.bdae", animationFile(true));
    CColladaDatabase plain("plain.bdae");
    // The file is not loaded yet, so a find-only request that was honoured would yield an empty
    // database; opening through a database has to load regardless.
    CColladaDatabase ahead = CColladaDatabase::openWithFlags(
        "ahead.bdae", kLoadDefault | kLoadAnimationData | kLoadFindOnly);
    ASSERT_TRUE(plain.isLoaded());
    ASSERT_TRUE(ahead.isLoaded()) << "the find-only bit is cleared";
    for (int32_t i = 0; i < 2; ++i) {
        auto* notRead = reinterpret_cast<SOnDemandBlock*>(plain.getAnimationBlockTable().at(i) +
                                                          kAnimationBlockDescriptor);
        // Without kLoadAnimationData the descriptor is there but its data pointer stays null after
        // loading.
        EXPECT_EQ(notRead->data, nullptr);
        auto* read = reinterpret_cast<SOnDemandBlock*>(ahead.getAnimationBlockTable().at(i) +
                                                       kAnimationBlockDescriptor);
        ASSERT_NE(read->data, nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(read->data),
                     ("key-data-" + std::to_string(i) + "-----").c_str());
    }
    // The blocks read go with the file (the leak checker sees the rest).
}

TEST_F(ManagerTest, NamesRunningOffTheImageDoNotMatch) {
    addScene();
    CColladaDatabase db("scenes/a.bdae");
    ASSERT_TRUE(db.isLoaded());
    // Damage the loaded image: the first effect's name now starts at the
    // image's last byte, which is not a terminating zero.
    const SBinaryImage* image = db.getImage();
    uint8_t* last = image->image + image->imageSize() - 1;
    *last = 'f';
    const char* name = reinterpret_cast<const char*>(last);
    // In a loaded image the name field holds an absolute address, so a pointer is copied in, not
    // an offset.
    std::memcpy(db.getEffect(0), &name, sizeof name);
    // The name begins with the wanted 'f' but has no terminating zero within the image. It must
    // not match, and the comparison must not read on past the last byte to find out.
    EXPECT_EQ(db.findEffect("f"), nullptr);
    // The search has to go past the damaged first effect and still find the second.
    EXPECT_EQ(db.findEffect("fx1"), db.getEffect(1));
    *last = 0;
}

// Damaged files the fuzzer found (tables over the header, a root inside the
// header, overlapping runtime fields) load as nothing or as inert files, and
// go again without releasing any of their bytes as objects.
TEST_F(ManagerTest, ReplaysDamagedFiles) {
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VERTIX_COLLADA_TEST_DATA)) {
        if (entry.path().extension() != ".bdae") {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        const std::string name = entry.path().filename().string();
        fileSystem_->add(name, bytes);
        {
            // Animation data are requested as well, so that damaged block descriptors are followed
            // during loading and not just skipped.
            CColladaDatabase db =
                CColladaDatabase::openWithFlags(name.c_str(), kLoadDefault | kLoadAnimationData);
            // The results of these lookups are ignored, since a damaged file may hold anything.
            // They only have to return without reading outside the image.
            uint32_t mask = 0xFF;
            db.findEntry("a", mask);
            void* out = nullptr;
            db.findTargetValue({"node", 18, 0, nullptr}, out);
            db.findSceneNode("node");
        }
        // Holds for both outcomes: a refused file was not entered, and one that loaded went with
        // its database at the end of the scope above.
        EXPECT_EQ(manager_->getFileCount(), 0u) << name;
        ++replayed;
    }
    // Keeps the test from passing on an empty or wrong directory, where the loop would check
    // nothing.
    EXPECT_GE(replayed, 2);
}

TEST_F(ManagerTest, PreparationAsksATrackHandlerForEveryChannel) {
    // Static, because the hook lambda captures nothing and so could not refer to an automatic
    // variable. Only its address matters, as a value that can be recognised later.
    static int handler = 0;
    const SBinaryFileHooks saved = CBinaryResourceFileManager::getHooks();
    SBinaryFileHooks hooks = saved;
    hooks.trackHandler = [](const CColladaDatabase&, const uint8_t* channel) -> void* {
        return CColladaDatabase::nameEquals(channel, "channel") ? &handler : nullptr;
    };
    CBinaryResourceFileManager::setHooks(hooks);
    fileSystem_->add("with.bdae", animationFile(false));
    // The hook is asked while the file is being prepared, so this file keeps its handler although
    // the hook is cleared before the next file loads.
    CColladaDatabase withHook("with.bdae");
    hooks.trackHandler = nullptr;
    CBinaryResourceFileManager::setHooks(hooks);
    fileSystem_->add("without.bdae", animationFile(false));
    CColladaDatabase withoutHook("without.bdae");
    // Put back before the first assertion: the hooks outlive this test, and a fatal assertion
    // returns at once, which would leave the changed ones for the tests that follow.
    CBinaryResourceFileManager::setHooks(saved);

    ASSERT_EQ(withHook.getChannelCount(), 1);
    void* slot = nullptr;
    std::memcpy(&slot, withHook.getChannel(0) + kChannelHandler, sizeof slot);
    EXPECT_EQ(slot, &handler);
    std::memcpy(&slot, withoutHook.getChannel(0) + kChannelHandler, sizeof slot);
    EXPECT_EQ(slot, nullptr) << "no hook, no handler";
}

// Loads on one thread while others find, load and unload; a primary file
// that depends on a dependency file re-enters the writer lock from inside its
// own load, and its preparation loads another file the same way.
TEST_F(ManagerTest, WriterReentersWhileOtherThreadsFindAndUnload) {
    const std::vector<uint8_t> dep = dependencyFile("the-dependency");
    const uint32_t offset = offsetOf(dep, "the-dependency");
    fileSystem_->add("scenes/dep.bdae", dep);
    fileSystem_->add("scenes/a.bdae", primaryFile("scenes/dep.bdae"));
    fileSystem_->add("scenes/lib.bdae", effectsFile({"libfx"}));
    fileSystem_->add("scenes/reader.bdae", foreignReaderFile(offset));
    (void)offset;

    constexpr int kRounds = 60;
    // The threads only count failures here, and the count is checked on the main thread once they
    // have been joined.
    std::atomic<int> failures{0};
    auto loader = [&] {
        for (int i = 0; i < kRounds; ++i) {
            CColladaDatabase db("scenes/a.bdae");
            // Whichever thread did the loading, a database must see a file that is completely
            // prepared: mark set and local link in place. A file handed out halfway through would
            // be counted here.
            if (!db.isLoaded() || readI32(db.getRoot() + kRootPrepared) != 1 ||
                linkedEffect(db.findMaterial("local")) != db.getEffect(1)) {
                failures.fetch_add(1);
            }
        }
    };
    auto finder = [&] {
        for (int i = 0; i < kRounds; ++i) {
            Ref<CBinaryResourceFile> found = manager_->find("scenes/a.bdae");
            // Finding nothing is fine, because another thread may just have unloaded the file.
            // Finding a file that is not fully loaded is not.
            if (found && !found->isLoaded()) {
                failures.fetch_add(1);
            }
            Ref<CBinaryResourceFile> lib = manager_->load("scenes/lib.bdae", kLoadDefault);
            if (!lib) {
                failures.fetch_add(1);
            }
            // Both references are dropped before the unload calls; otherwise this thread's own
            // hold would make an unforced unload refuse, and files would hardly ever go during the
            // test.
            lib.reset();
            found.reset();
            // The result is ignored: depending on timing the file is gone already, still held by a
            // loader or unloaded now, and each of these is allowed.
            manager_->unload("scenes/a.bdae", false);
            manager_->unload("scenes/lib.bdae", false);
        }
    };
    // Runs the threads behind a future so that the main thread can wait with a time limit; joining
    // them directly would hang the test on a deadlock.
    auto run = std::async(std::launch::async, [&] {
        std::vector<std::thread> threads;
        threads.emplace_back(loader);
        threads.emplace_back(loader);
        threads.emplace_back(finder);
        threads.emplace_back(finder);
        for (std::thread& thread : threads) {
            thread.join();
        }
    });
    if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the manager's lock deadlocked";
        // Returning is no way out here: the destructor of a future from std::async waits for its
        // task, which would block for good on deadlocked threads.
        std::abort();
    }
    EXPECT_EQ(failures.load(), 0);
    // With the threads finished both counts must be back at 0. Anything else means that a nested
    // entry or an early return left the lock without releasing it.
    EXPECT_EQ(manager_->getLock().GetWriters(), 0);
    EXPECT_EQ(manager_->getLock().GetReaders(), 0);

    // The dependency loaded inside the primary file's load is its block 1.
    CColladaDatabase db("scenes/a.bdae");
    ASSERT_TRUE(db.isLoaded());
    ASSERT_FALSE(db.getFile()->getDependencies().empty());
    // It comes first in the list because it is loaded inside the file's own load, before
    // preparation adds lib.bdae for the material link.
    EXPECT_EQ(db.getFile()->getDependencies()[0]->getName(), "scenes/dep.bdae");
}

}  // namespace
}  // namespace vertix::collada::test
