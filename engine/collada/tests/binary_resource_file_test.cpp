// Scene files made by our writer (and zip containers made by Python's
// zipfile) read back into relocated images; every damaged file is refused.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capturing_logger.h"
#include "deflated_zeros.h"
#include "heap_images.h"
#include "kqtools/archive_writer.h"
#include "kqtools/bdae_writer.h"
#include "scene_file_bytes.h"
#include "temp_sandbox.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/io/read_file.h"

namespace {

using kqtools::BdaeBuilder;
using kqtools::BdaeOnDemandBlock;
using vertix::Ref;
using vertix::collada::CBinaryResourceFile;
using vertix::collada::CReadFileStream;
using vertix::collada::SBinaryImage;
using vertix::collada::SOnDemandBlock;
using Bytes = std::vector<uint8_t>;

// Dynamic initialization registers the environment before the tests are run, and googletest takes
// ownership of it and deletes it. The pointer itself is not used again, hence the attribute.
[[maybe_unused]] const auto* const kHeapImages =
    ::testing::AddGlobalTestEnvironment(new vertix::test::HeapImages);

// Root directory offsets the sample files use.
constexpr uint32_t kRootGeometries = 0xA4;
// Both root offsets name a count word; the relative offset of the first record follows 4 bytes
// later, so the light records are found through root + 0x88.
constexpr uint32_t kRootLights = 0x84;

// Copies the bytes instead of casting the pointer, because fields here can sit at addresses that
// are not aligned for T, such as the 8-byte pointer at offset 4 of an on-demand block.
template <class T>
T at(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}
// Works only on a field that relocation has already turned into an absolute address. Before that
// the field holds a file offset and the returned pointer must not be followed.
const uint8_t* pointerAt(const uint8_t* field) {
    return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(at<uint64_t>(field)));
}

// Writes in host byte order and does not check the range: offset + 4 must not exceed bytes.size().
// The same holds for put64 with 8 bytes.
void put32(Bytes& bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}
void put64(Bytes& bytes, size_t offset, uint64_t value) {
    std::memcpy(bytes.data() + offset, &value, 8);
}
// Reads 4 bytes without a range check. On an 8-byte field it gives the low half on a little-endian
// host, which is enough for file offsets below 4 GiB.
uint32_t get32(const Bytes& bytes, size_t offset) {
    return at<uint32_t>(bytes.data() + offset);
}

Ref<vertix::io::IReadFile> memoryFile(const Bytes& bytes, const char* name = "scene.bdae") {
    return vertix::collada::test::openBytes(bytes, name);
}

// Drops its own reference to the memory file on return, so a test that later reads on-demand
// blocks through the same file opens it itself and keeps it alive.
Ref<CBinaryResourceFile> load(const Bytes& bytes, bool preferQuantized = false,
                              vertix::collada::DependencyLoader loader = nullptr,
                              void* user = nullptr) {
    Ref<vertix::io::IReadFile> file = memoryFile(bytes);
    return Ref<CBinaryResourceFile>(
        new CBinaryResourceFile("scene.bdae", file.get(), preferQuantized, loader, user));
}

// Two 16-byte light records (name, rel to the other, a float), two geometry
// records each with an on-demand block (one stored, one compressed) whose
// data holds pointer fields into itself, the up axis and an optional
// dependency.
struct SampleOptions {
    // Path handed to the dependency callback; empty means that the callback is not asked for
    // anything.
    std::string dependency;
    // Offset of the dependency file that a last pointer field names; 0: none.
    uint32_t foreignTarget = 0;
    // Must stay false when foreignTarget is set: the builder refuses a foreign pointer in a file
    // marked as a dependency.
    bool dependencyFile = false;
    // Stored in the first light record only. Giving each sample its own value lets a test tell
    // which file or zip entry was really loaded, while all sizes stay equal.
    float value = 2.5f;
};

// The data is 280 bytes long: a tag word at 0, a pointer at 4, padding at 12, a pointer at 16 and
// 64 words from 24 on. Pointer targets count from the start of the data. With seed 1 the tag is
// 0xB10C0001 and the last word is 1063, so a mix-up of the two blocks shows up.
BdaeOnDemandBlock sampleBlock(bool compressed, uint32_t seed) {
    BdaeOnDemandBlock block;
    block.compressed = compressed;
    block.u32(0xB10C0000u + seed);
    block.pointer(24);  // at 4
    block.zeros(4);
    block.pointer(4);  // at 16, back to the first field
    for (uint32_t i = 0; i < 64; ++i) {
        block.u32(seed * 1000 + i);  // from 24
    }
    // The two pointer calls above are why the readers of this block expect a relocation count of
    // 2.
    return block;
}

// Expect macros are used here because the function returns a value; googletest's ASSERT macros
// need a void function. If the build fails, the test is marked failed and goes on with whatever
// out holds.
Bytes sample(const SampleOptions& options = {}) {
    BdaeBuilder builder;
    builder.setDependency(options.dependency);
    builder.setDependencyFile(options.dependencyFile);
    builder.setUpAxis(2);
    builder.align(8);
    // Both labels exist before either is bound, since the first record refers forward to the
    // second and the second refers back to the first.
    const BdaeBuilder::Label lights = builder.newLabel();
    const BdaeBuilder::Label second = builder.newLabel();
    builder.bind(lights);
    builder.stringPointer("alpha");
    builder.rel32(second);
    builder.f32(options.value);
    builder.bind(second);
    builder.stringPointer("beta");
    builder.rel32(lights);
    builder.f32(-1.0f);
    builder.rootTable(kRootLights, 2, lights);

    // The returned numbers are only handles; each is later given to onDemandDescriptor, which ties
    // a geometry record to its block.
    const uint32_t stored = builder.addOnDemandBlock(sampleBlock(false, 1));
    const uint32_t packed = builder.addOnDemandBlock(sampleBlock(true, 2));
    const BdaeBuilder::Label geometries = builder.here();
    // The descriptors are bound after both records, so the records stay adjacent with a stride of
    // 24 bytes: 8 for the name, 8 zeros, 4 for the kind and 4 for the relative offset at 20.
    // descriptorOf relies on exactly this layout.
    const BdaeBuilder::Label descriptors[2] = {builder.newLabel(), builder.newLabel()};
    for (int i = 0; i < 2; ++i) {
        builder.stringPointer(i == 0 ? "stored" : "packed");
        builder.zeros(8);
        builder.u32(0);  // kind: mesh
        builder.rel32(descriptors[i]);
    }
    // The 32 bytes of lights and 48 bytes of geometries follow an 8-byte boundary, so the first
    // descriptor starts aligned. The builder refuses a descriptor that is placed 4 bytes into the
    // records.
    builder.bind(descriptors[0]);
    builder.onDemandDescriptor(stored);
    builder.bind(descriptors[1]);
    builder.onDemandDescriptor(packed);
    builder.rootTable(kRootGeometries, 2, geometries);
    // Has to stay the last thing added to the records: the dependency test finds this field by
    // stepping back 8 bytes from the dependency block.
    if (options.foreignTarget != 0) {
        builder.foreignPointer(options.foreignTarget);
    }
    Bytes out;
    std::string error;
    EXPECT_TRUE(builder.build(out, &error)) << error;
    return out;
}

// Checks the relocated content of a sample image.
void expectSample(CBinaryResourceFile& file, float value = 2.5f) {
    // A failed ASSERT leaves only this helper. The calling test carries on, so callers that
    // dereference more of the scene afterwards still need checks of their own.
    ASSERT_TRUE(file.isLoaded());
    const SBinaryImage& image = file.getImage();
    const uint8_t* root = file.getRoot();
    ASSERT_NE(root, nullptr);
    // These two checks keep every fixed root offset read below inside the image: the whole root
    // directory must fit, not just its first byte.
    ASSERT_GE(root, image.image);
    ASSERT_LE(root + kqtools::kBdaeRootSize, image.image + image.imageSize());
    EXPECT_EQ(at<uint32_t>(root + kqtools::kBdaeRootUpAxis), 2u);
    // A loaded image must have the top bit of the 16-bit word at offset 6 set and the 8 bytes at
    // 0x18 cleared. A direct call of relocateBinaryResource leaves the table's address at 0x18, as
    // a later test checks, so the zero tells a finished load apart.
    EXPECT_NE(at<uint16_t>(image.image + 6) & 0x8000, 0);
    EXPECT_EQ(at<uint64_t>(image.image + 0x18), 0u);
    EXPECT_EQ(std::memcmp(image.image, "BRES", 4), 0);

    ASSERT_EQ(at<uint32_t>(root + kRootLights), 2u);
    // Record links are relative offsets that stay as they are in memory and are resolved on each
    // use; the 16 is the size of the record expected at the target.
    const uint8_t* first = vertix::collada::resolveBinaryOffset(image, root + kRootLights + 4, 16);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(pointerAt(first)), "alpha");
    // Each string is preceded by a 4-byte length that leaves out the terminating zero: 5 for
    // "alpha". String pointers name the first character, not this length.
    EXPECT_EQ(at<uint32_t>(pointerAt(first) - 4), 5u);
    EXPECT_EQ(at<float>(first + 12), value);
    const uint8_t* second = vertix::collada::resolveBinaryOffset(image, first + 8, 16);
    ASSERT_EQ(second, first + 16);
    EXPECT_STREQ(reinterpret_cast<const char*>(pointerAt(second)), "beta");
    // The link back to the first record checks that a target lying before its field resolves as
    // well as one lying after it.
    EXPECT_EQ(vertix::collada::resolveBinaryOffset(image, second + 8, 16), first);
}

// Returns a pointer into the image of the given file, valid only while that file object lives. For
// geometry 1 the relative offset is read at 24 + 20 = 44 bytes into the records. The constness is
// cast away because loading and unloading a block write to its descriptor in place.
SOnDemandBlock* descriptorOf(CBinaryResourceFile& file, int geometry) {
    const uint8_t* root = file.getRoot();
    const uint8_t* records =
        vertix::collada::resolveBinaryOffset(file.getImage(), root + kRootGeometries + 4, 48);
    // Without this check the next lookup would do arithmetic on a null pointer. A descriptor that
    // does not resolve comes out as null by itself.
    if (records == nullptr) {
        return nullptr;
    }
    const uint8_t* descriptor = vertix::collada::resolveBinaryOffset(
        file.getImage(), records + 24 * geometry + 20, sizeof(SOnDemandBlock));
    return reinterpret_cast<SOnDemandBlock*>(const_cast<uint8_t*>(descriptor));
}

// Loads both sample blocks through `sceneFile` and checks their fields.
void expectBlocks(CBinaryResourceFile& file, vertix::io::IReadFile* sceneFile) {
    // The reader is asked from the scene rather than using sceneFile directly, because for a
    // deflated zip entry the block offsets do not match bytes of the archive.
    Ref<vertix::io::IReadFile> reader = file.openOnDemandReader(sceneFile);
    ASSERT_TRUE(reader);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        SOnDemandBlock* block = descriptorOf(file, i);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->relocationCount, 2);
        // A nonzero packedSize is what marks a block as compressed; only the second sample block
        // is.
        EXPECT_EQ(block->packedSize != 0, i == 1);
        // The 7 is an arbitrary nonzero tag, chosen so that the check of state below proves the
        // caller's value was stored.
        uint8_t* data = vertix::collada::loadOnDemandBlock(*block, reader.get(), 7);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(block->data, data);
        EXPECT_EQ(block->state, 7);
        EXPECT_EQ(at<uint32_t>(data), 0xB10C0000u + uint32_t(i + 1));
        // The block's pointers become absolute addresses within its own data: 24 turns into data +
        // 24, and 4 into data + 4. The returned address is that of the data, past the block's
        // relocation table.
        EXPECT_EQ(pointerAt(data + 4), data + 24);
        EXPECT_EQ(pointerAt(data + 16), data + 4);
        // Checks the very last word, at byte 276 of 280, so a block that was read or inflated only
        // in part is noticed. The expected values are 1063 and 2063.
        EXPECT_EQ(at<uint32_t>(data + 24 + 4 * 63), uint32_t(i + 1) * 1000 + 63);
        // Already loaded: nothing more is read.
        EXPECT_EQ(vertix::collada::loadOnDemandBlock(*block, reader.get(), 7), nullptr);
        // The address in data is dead after this call; clearing the field is what allows the block
        // to be loaded again later.
        vertix::collada::unloadOnDemandBlock(*block);
        EXPECT_EQ(block->data, nullptr);
    }
}

TEST(BinaryResourceFile, PlainFileLoadsRelocatedWithItsBlocks) {
    const Bytes bytes = sample();
    Ref<vertix::io::IReadFile> file = memoryFile(bytes);
    Ref<CBinaryResourceFile> scene(new CBinaryResourceFile("scene.bdae", file.get()));
    expectSample(*scene);
    EXPECT_EQ(scene->getDataOffset(), 0);
    EXPECT_EQ(scene->getDataSize(), static_cast<int64_t>(bytes.size()));
    const SBinaryImage& image = scene->getImage();
    EXPECT_EQ(image.fileSize, bytes.size());
    EXPECT_EQ(image.relocationSize, 8 * get32(bytes, 0x10));
    EXPECT_EQ(image.trailingSize, get32(bytes, 0x38));
    // Without trailing bytes the next check would hold trivially, since loadedSize would simply
    // equal fileSize.
    EXPECT_GT(image.trailingSize, 0u);
    EXPECT_EQ(image.loadedSize, image.fileSize - image.trailingSize);
    expectBlocks(*scene, file.get());
}

TEST(BinaryResourceFile, RelocatingAgainChangesNothing) {
    Ref<CBinaryResourceFile> scene = load(sample());
    ASSERT_TRUE(scene->isLoaded());
    const SBinaryImage& image = scene->getImage();
    const Bytes before(image.image, image.image + image.imageSize());
    // A stand-alone table with a single zero entry. If the second call processed it, the entry
    // would turn into the address of the image, so finding it still zero proves that the call
    // stopped early.
    uint64_t table[1] = {0};
    vertix::collada::SRelocationContext context;
    context.image = image.image;
    context.imageSize = image.imageSize();
    context.relocations = table;
    // Zero is the success result, so relocating an image that is already done counts as success
    // and not as an error.
    EXPECT_EQ(vertix::collada::relocateBinaryResource(context), 0);
    EXPECT_EQ(Bytes(image.image, image.image + image.imageSize()), before);
    EXPECT_EQ(table[0], 0u);
}

TEST(BinaryResourceFile, EntryZeroBecomesAnAddressButItsFieldStays) {
    // A file without records: entry 0 names offset 0 (the magic), entry 1 the
    // root field.
    BdaeBuilder builder;
    Bytes bytes;
    ASSERT_TRUE(builder.build(bytes));
    ASSERT_EQ(get32(bytes, 0x10), 2u);
    const uint32_t headerSize = 64;
    const uint32_t count = 2;
    // The image is the file with its relocation table taken out: the 64-byte header, then
    // everything after the 16 table bytes. The table is kept in a separate array, as the context
    // expects.
    auto* image = static_cast<uint8_t*>(std::malloc(bytes.size() - 8 * count));
    std::memcpy(image, bytes.data(), headerSize);
    std::memcpy(image + headerSize, bytes.data() + headerSize + 8 * count,
                bytes.size() - headerSize - 8 * count);
    uint64_t table[2];
    std::memcpy(table, bytes.data() + headerSize, sizeof(table));
    vertix::collada::SRelocationContext context;
    context.image = image;
    context.imageSize = static_cast<uint32_t>(bytes.size() - 8 * count);
    context.relocations = table;
    EXPECT_EQ(vertix::collada::relocateBinaryResource(context), 0);
    // Entries are rewritten in place from file offsets to field addresses. Entry 0 names offset 0,
    // where following it as a pointer field would overwrite the magic; the next check shows that
    // this does not happen.
    EXPECT_EQ(table[0], reinterpret_cast<uintptr_t>(image));
    EXPECT_EQ(std::memcmp(image, "BRES", 4), 0);
    // The root field lies in the header, before the removed table, so its file offset 0x28 is also
    // its image offset.
    EXPECT_EQ(table[1], reinterpret_cast<uintptr_t>(image + 0x28));
    EXPECT_EQ(at<uint64_t>(image + 0x18), reinterpret_cast<uintptr_t>(table));
    EXPECT_EQ(context.relocationSize, 16u);
    // Relocation entered the image as block 0, so it must be taken out before the memory is freed,
    // or the registry would keep a dangling address. Freeing stays the caller's job.
    vertix::collada::unregisterBinaryBlock(0, image);
    std::free(image);
}

TEST(BinaryResourceFile, ZipContainerPicksTheVariant) {
    const Bytes plain = sample({.value = 1.0f});
    const Bytes quantized = sample({.value = 3.0f});
    struct Case {
        bool withPlain, withQuantized, preferQuantized;
        float expected;  // 0: nothing loads
    };
    // A preference for the quantized variant is only a preference: whichever variant is alone in
    // the container loads either way, and nothing loads when neither is there.
    const Case cases[] = {
        {true, true, false, 1.0f}, {true, true, true, 3.0f},    {false, true, false, 3.0f},
        {true, false, true, 1.0f}, {false, false, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.withPlain << c.withQuantized << c.preferQuantized);
        Bytes zip;
        if (c.withPlain || c.withQuantized) {
            ASSERT_TRUE(kqtools::buildBdaeContainer(c.withPlain ? plain : Bytes(),
                                                    c.withQuantized ? quantized : Bytes(), zip));
        } else {
            // The entry holds a good scene under another name, so this refusal can only come from
            // the name lookup.
            ASSERT_TRUE(kqtools::buildZip({{"other.bdae", plain, false}}, {}, zip));
        }
        Ref<vertix::io::IReadFile> file = memoryFile(zip, "scene.zip");
        Ref<CBinaryResourceFile> scene(
            new CBinaryResourceFile("scene.zip", file.get(), c.preferQuantized));
        if (c.expected == 0.0f) {
            EXPECT_FALSE(scene->isLoaded());
            continue;
        }
        expectSample(*scene, c.expected);
        // An entry's data follows at least its local zip header, so it can never begin at offset 0
        // of the archive.
        EXPECT_GT(scene->getDataOffset(), 0);
        // Comparing with the plain size is right for both variants: they differ in one float only
        // and are equally long.
        EXPECT_EQ(scene->getDataSize(), static_cast<int64_t>(plain.size()));
        expectBlocks(*scene, file.get());
    }
}

TEST(BinaryResourceFile, DeflatedContainerEntryReadsBlocksFromItsCopy) {
    // Blocks of a deflated entry can't be read from the archive's bytes.
    const Bytes plain = sample({.value = 5.0f});
    Bytes zip;
    // The last field of the entry asks for deflate, unlike the stored entries of the test above.
    ASSERT_TRUE(kqtools::buildZip({{"little_endian_not_quantized.bdae", plain, true}}, {}, zip));
    Ref<vertix::io::IReadFile> file = memoryFile(zip, "scene.zip");
    Ref<CBinaryResourceFile> scene(new CBinaryResourceFile("scene.zip", file.get()));
    expectSample(*scene, 5.0f);
    expectBlocks(*scene, file.get());
}

TEST(BinaryResourceFile, ReadsContainerMadeByPythonZipfile) {
    // The probe uses a POSIX shell redirect; any nonzero result, including a missing interpreter,
    // skips the test instead of failing it.
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::string dir = platform::testing::MakeTempFolder("vertix_bdae");
    ASSERT_FALSE(dir.empty());
    const Bytes bytes = sample({.value = 4.0f});
    ASSERT_TRUE(kqtools::writeBytes(dir + "/scene.bin", bytes.data(), bytes.size()));
    // The readme goes first so that the scene is not the first entry. The scene's name has a
    // folder and mixed case, so the lookup has to find it regardless of both. ZIP_STORED keeps the
    // bytes raw, which the check at the data offset needs.
    const std::string command =
        "python3 -c \"import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_STORED) as z:\n"
        "    z.writestr('readme.txt', 'not a scene')\n"
        "    z.write(sys.argv[1], 'Data/Little_Endian_Not_Quantized.bdae')\n\" " +
        dir + "/scene.bin " + dir + "/scene.zip";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Ref<vertix::io::IReadFile> file = vertix::io::createReadFile((dir + "/scene.zip").c_str());
    ASSERT_TRUE(file);
    Ref<CBinaryResourceFile> scene(new CBinaryResourceFile("scene.zip", file.get()));
    expectSample(*scene, 4.0f);
    // The entry's data offset: the bytes there are the scene file's.
    Bytes head(4);
    ASSERT_TRUE(file->seek(scene->getDataOffset()));
    ASSERT_EQ(file->read(head.data(), 4), 4);
    EXPECT_EQ(std::memcmp(head.data(), "BRES", 4), 0);
    expectBlocks(*scene, file.get());
    // Both references are released before the folder is removed, because some platforms refuse to
    // delete a file that is still open. The error code overload keeps a failed cleanup from
    // throwing.
    scene.reset();
    file.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// The dependency's image, loaded by the callback as the manager would.
struct DependencyState {
    // Empty bytes play a dependency that cannot be found: the request is recorded but nothing is
    // loaded.
    Bytes bytes;
    std::vector<std::string> asked;
    // Keeps the dependency's image alive after the callback returns, while the scene that asked
    // for it is still resolving pointers into it.
    Ref<CBinaryResourceFile> loaded;
};
// Runs inside the constructor of the scene being loaded, so asked and loaded are already filled
// when load returns. The user pointer must be a DependencyState.
void loadDependency(const char* path, void* user) {
    auto* state = static_cast<DependencyState*>(user);
    state->asked.emplace_back(path);
    if (!state->bytes.empty()) {
        state->loaded = load(state->bytes);
    }
}

TEST(BinaryResourceFile, ForeignPointersResolveIntoTheDependency) {
    DependencyState state;
    state.bytes = sample({.dependencyFile = true, .value = 8.0f});
    // The foreign field names the first string of the dependency ("alpha").
    const uint32_t alpha = get32(state.bytes, 0x20) + 4;
    const Bytes primary = sample({.dependency = "shared/base.bdae", .foreignTarget = alpha});
    Ref<CBinaryResourceFile> scene = load(primary, false, loadDependency, &state);
    ASSERT_EQ(state.asked, std::vector<std::string>{"shared/base.bdae"});
    ASSERT_TRUE(state.loaded && state.loaded->isLoaded());
    expectSample(*state.loaded, 8.0f);
    expectSample(*scene);
    // The foreign field is the last 8 bytes of the records, right before the
    // dependency block.
    const uint32_t dependencyOffset = get32(primary, 0x30);
    const uint32_t relocationSize = 8 * get32(primary, 0x10);
    // Header offsets count from the start of the file, but the image lacks the relocation table,
    // so its size is subtracted. For example, a dependency block at file offset 600 with 20
    // entries puts the field at 600 - 160 - 8 = 432.
    const uint8_t* field = scene->getData() + dependencyOffset - relocationSize - 8;
    const SBinaryImage& base = state.loaded->getImage();
    // The target is a file offset in the dependency, so the table size to subtract is the
    // dependency's own, not that of the scene holding the pointer.
    EXPECT_EQ(pointerAt(field), base.image + alpha - base.relocationSize);
    EXPECT_STREQ(reinterpret_cast<const char*>(pointerAt(field)), "alpha");
    // Drops this reference to the dependency before the second load, which is meant to find none.
    state.loaded.reset();

    // Without its dependency the file still loads; the foreign field is null.
    DependencyState missing;
    Ref<CBinaryResourceFile> alone = load(primary, false, loadDependency, &missing);
    EXPECT_EQ(missing.asked.size(), 1u);
    expectSample(*alone);
    EXPECT_EQ(at<uint64_t>(alone->getData() + dependencyOffset - relocationSize - 8), 0u);
}

TEST(BinaryResourceFile, DependencyNameLengths) {
    struct Case {
        // The value written to the length word, which counts the terminating zero: "a" needs 2,
        // and 256 is the largest accepted. Lengths 0 and 1 both mean no dependency, so the file
        // loads without asking.
        uint32_t length;
        std::string name;
        bool loads;
        bool asks;
    };
    const Case cases[] = {
        {0, "", true, false},
        {1, "", true, false},
        {2, "a", true, true},
        {256, std::string(255, 'n'), true, true},
        {257, std::string(256, 'n'), false, false},
        {300, std::string(299, 'n'), false, false},
        // The name must end with its zero.
        {4, "abcd", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Room for the longest name in the trailing-free tail of the file.
        Bytes bytes = sample();
        const uint32_t offset = get32(bytes, 0x30);
        // Everything up to the dependency block is kept. The block becomes a length word plus 304
        // zero bytes, which terminate the shorter names and have room for the longest one here;
        // 304 is a multiple of 8, so what follows keeps its alignment.
        Bytes patched(bytes.begin(), bytes.begin() + offset);
        patched.resize(offset + 4 + 304, 0);
        put32(patched, offset, c.length);
        std::memcpy(patched.data() + offset + 4, c.name.data(), c.name.size());
        // The sample's own block is just a 4-byte length of zero, so the rest of the file
        // continues 4 bytes after its start.
        patched.insert(patched.end(), bytes.begin() + offset + 4, bytes.end());
        // The dependency block grew: everything after it moved by 304 bytes.
        put32(patched, 0x0C, static_cast<uint32_t>(patched.size()));
        DependencyState state;
        Ref<CBinaryResourceFile> scene = load(patched, false, loadDependency, &state);
        EXPECT_EQ(scene->isLoaded(), c.loads);
        // A refused name must also never reach the callback.
        EXPECT_EQ(state.asked.size(), c.asks ? 1u : 0u);
        if (c.asks && !state.asked.empty()) {
            EXPECT_EQ(state.asked[0], c.name);
        }
    }
}

TEST(BinaryResourceFile, DamagedFilesAreRefused) {
    const Bytes good = sample();
    const uint32_t relocations = get32(good, 0x10);
    const uint32_t fileSize = get32(good, 0x0C);
    const uint32_t trailing = get32(good, 0x38);
    const uint32_t loadedEnd = fileSize - trailing;
    // The table follows the 64-byte header with 8 bytes per entry. The last entry is used because
    // entry 0 is the dummy one.
    const size_t lastEntry = 64 + 8 * (relocations - 1);
    // The low half of the entry: the file offset of the pointer field it names. The high half
    // selects a block, which is why one case below sets it to 1.
    const uint64_t lastField = get32(good, static_cast<uint32_t>(lastEntry));
    // Each refusal is logged as an error naming the file and the reason.
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below cannot capture anything; the offsets and
        // values worked out above travel through a and b instead.
        void (*damage)(Bytes&, uint64_t, uint64_t);
        uint64_t a, b;
        const char* reason;
    };
    const auto setEntry = [](Bytes& b, uint64_t entry, uint64_t value) { put64(b, entry, value); };
    const auto setField = [](Bytes& b, uint64_t field, uint64_t value) {
        // field is a file offset of the body
        put64(b, field, value);
    };
    const auto cut = [](Bytes& b, uint64_t size, uint64_t) { b.resize(size); };
    const auto set32 = [](Bytes& b, uint64_t offset, uint64_t value) {
        put32(b, offset, static_cast<uint32_t>(value));
    };
    // The boundary cases are exact: loadedEnd - 4 leaves only half of an 8-byte field in the
    // image, and a pointer to loadedEnd itself is already outside. A duplicate entry fails as a
    // pointer error because the second pass finds an address where a file offset should be. The
    // trailing size of fileSize - 8 * relocations - 32 leaves an image of only 32 bytes, less than
    // a header.
    const Case cases[] = {
        {"entry in the trailing region", setEntry, lastEntry, loadedEnd + 8,
         "a relocation lies outside its image"},
        {"entry past the end", setEntry, lastEntry, fileSize + 64,
         "a relocation lies outside its image"},
        {"entry in the relocation table", setEntry, lastEntry, 72,
         "a relocation lies outside its image"},
        {"entry straddling the image end", setEntry, lastEntry, loadedEnd - 4,
         "a relocation lies outside its image"},
        {"entry in an unknown block", setEntry, lastEntry, 0x1'0000'0000ull,
         "a relocation lies outside its image"},
        {"duplicate entry", setEntry, lastEntry, get32(good, 64 + 8),
         "a pointer points outside its image"},
        {"field into the trailing region", setField, lastField, loadedEnd,
         "a pointer points outside its image"},
        {"field past the end", setField, lastField, 0x7FFF'FFF0ull,
         "a pointer points outside its image"},
        {"truncated in the header", cut, 40, 0, "it is shorter than a header"},
        {"truncated in the relocation table", cut, 64 + 12, 0,
         "it is shorter than its header says"},
        {"truncated in the body", cut, loadedEnd - 1, 0, "it is shorter than its header says"},
        {"truncated in the trailing region", cut, fileSize - 1, 0,
         "it is shorter than its header says"},
        {"bad magic", set32, 0, 0x53455241, "it does not begin with \"BRES\""},
        {"image smaller than the header", set32, 0x38, fileSize - 8 * relocations - 32,
         "its relocation table and trailing region are larger than the file"},
        {"trailing region past the start", set32, 0x38, fileSize + 8,
         "its relocation table and trailing region are larger than the file"},
        {"header too long", set32, 0x08, 72, "its header is damaged"},
        {"header too short", set32, 0x08, 16, "its header is damaged"},
        {"relocation table too long", set32, 0x10, 0x10000000, "its header is damaged"},
        {"unknown block base", set32, 0x14, 0x40000000, "its header is damaged"},
        {"dependency block past the end", set32, 0x30, fileSize + 4,
         "its dependency name lies past its end"},
    };
    Ref<vertix::test::CapturingLogger> logger(new vertix::test::CapturingLogger());
    vertix::ILogger* previous = vertix::getLogger();
    vertix::setLogger(logger.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.damage(bytes, c.a, c.b);
        // The logger keeps the lines of all earlier cases, so each case counts from here and must
        // add exactly one.
        const size_t before = logger->linesAt(vertix::ELL_ERROR).size();
        Ref<CBinaryResourceFile> scene = load(bytes);
        EXPECT_FALSE(scene->isLoaded());
        EXPECT_EQ(scene->getData(), nullptr);
        const std::vector<std::string> errors = logger->linesAt(vertix::ELL_ERROR);
        ASSERT_EQ(errors.size(), before + 1);
        EXPECT_EQ(errors.back(), std::string("Scene file scene.bdae refused: ") + c.reason);
    }
    // The logger is global, so the previous one goes back before the local one is released at the
    // end of the test.
    vertix::setLogger(previous);
    // The untouched file loads.
    expectSample(*load(good));
}

TEST(BinaryResourceFile, ShortHeaderWhoseBodyGivesOtherSizesIsRefused) {
    // A header shorter than the full one leaves the word of the trailing size
    // to the body. The image is allocated from the header's word; sizes taken
    // from the body's word would let reads run past the image.
    const Bytes good = sample();
    const uint32_t fileSize = get32(good, 0x0C);
    ASSERT_NE(get32(good, 0x38), 0u);
    // With a 48-byte header and one relocation entry, image offset 0x38 is
    // file offset 0x30 + 8 + 8.
    for (const uint32_t bodyTrailing : {0u, fileSize + 8}) {
        SCOPED_TRACE(bodyTrailing);
        Bytes bytes = good;
        put32(bytes, 0x08, 0x30);
        put32(bytes, 0x10, 1);
        put32(bytes, 0x40, bodyTrailing);
        Ref<CBinaryResourceFile> scene = load(bytes);
        EXPECT_FALSE(scene->isLoaded());
        EXPECT_EQ(scene->getData(), nullptr);
    }
}

TEST(BinaryResourceFile, ImageTooSmallForTheTrailingSizeWordIsRefused) {
    // A 48-byte header with an image of 52 bytes: the trailing-size word at
    // image offset 0x38 would lie past the image.
    Bytes bytes = sample();
    const uint32_t fileSize = get32(bytes, 0x0C);
    const uint32_t count = get32(bytes, 0x10);
    put32(bytes, 0x08, 0x30);
    // Solves file size - table - trailing = 52 for the trailing size. An image of 52 bytes still
    // holds the 48-byte header, so the refusal has to come from the word at 56, not from the
    // header check.
    put32(bytes, 0x38, fileSize - 8 * count - 52);
    Ref<CBinaryResourceFile> scene = load(bytes);
    EXPECT_FALSE(scene->isLoaded());
    EXPECT_EQ(scene->getData(), nullptr);
}

TEST(BinaryResourceFile, UnrelocatedRootFieldGivesNoRoot) {
    // Only the dummy entry is left: the root field keeps its raw file offset.
    Bytes bytes = sample();
    put32(bytes, 0x10, 1);
    Ref<CBinaryResourceFile> scene = load(bytes);
    // A root that cannot be used does not fail the load, so callers must check getRoot for null
    // even when isLoaded is true.
    ASSERT_TRUE(scene->isLoaded());
    EXPECT_EQ(scene->getRoot(), nullptr);
}

TEST(BinaryResourceFile, DamagedOnDemandBlocksAreRefused) {
    const Bytes bytes = sample();
    Ref<vertix::io::IReadFile> file = memoryFile(bytes);
    struct Case {
        const char* what;
        int geometry;
        // Gets the descriptor in the loaded image and a copy of the file's bytes, so a case can
        // damage either side alone.
        void (*damage)(SOnDemandBlock&, Bytes&);
    };
    // A block in the file begins with its relocation table, here 2 * 8 = 16 bytes, and its data
    // follows. So fileOffset is the first entry and fileOffset + 16 + 4 the pointer field at
    // offset 4 of the data. An unpackedSize of 8 cannot even hold the table.
    const Case cases[] = {
        {"negative relocation count", 0, [](SOnDemandBlock& b, Bytes&) { b.relocationCount = -1; }},
        {"table larger than the block", 0, [](SOnDemandBlock& b, Bytes&) { b.unpackedSize = 8; }},
        {"block past the end", 0,
         [](SOnDemandBlock& b, Bytes& f) { b.fileOffset = static_cast<uint32_t>(f.size() - 16); }},
        {"entry outside the data", 0,
         [](SOnDemandBlock& b, Bytes& f) { put64(f, b.fileOffset, 4000); }},
        {"field pointing past the data", 0,
         [](SOnDemandBlock& b, Bytes& f) { put64(f, b.fileOffset + 16 + 4, 100000); }},
        {"field pointing before the data", 0,
         [](SOnDemandBlock& b, Bytes& f) {
             put64(f, b.fileOffset + 16 + 4, static_cast<uint64_t>(-8));
         }},
        {"packed data damaged", 1,
         [](SOnDemandBlock& b, Bytes& f) { f[b.fileOffset + 4] ^= 0x55; }},
        {"packed size wrong", 1, [](SOnDemandBlock& b, Bytes&) { b.unpackedSize += 4; }},
        // The stream inflates past the size the block gives, or is cut off.
        {"stream longer than the block", 1, [](SOnDemandBlock& b, Bytes&) { b.unpackedSize -= 4; }},
        {"stream cut short", 1, [](SOnDemandBlock& b, Bytes&) { b.packedSize -= 6; }},
        {"stream without its check", 1, [](SOnDemandBlock& b, Bytes&) { b.packedSize -= 2; }},
        {"unpacked size beyond any deflate ratio", 1,
         [](SOnDemandBlock& b, Bytes&) { b.unpackedSize = 0xFFFFFFF0u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scene for each case, because the damage is written into the descriptor inside its
        // image and would carry over to the next one.
        Ref<CBinaryResourceFile> scene(new CBinaryResourceFile("scene.bdae", file.get()));
        ASSERT_TRUE(scene->isLoaded());
        SOnDemandBlock* block = descriptorOf(*scene, c.geometry);
        ASSERT_NE(block, nullptr);
        Bytes damaged = bytes;
        c.damage(*block, damaged);
        Ref<vertix::io::IReadFile> reader = memoryFile(damaged);
        EXPECT_EQ(vertix::collada::loadOnDemandBlock(*block, reader.get(), 1), nullptr);
        // A null result is also what an already loaded block gives; the null data field is what
        // marks a real failure.
        EXPECT_EQ(block->data, nullptr);
    }
}

// Zeros deflate within the ratio check by a thousandfold: a packed block of a
// few hundred kilobytes may claim hundreds of megabytes. It is refused by the
// scene file's name before anything is allocated for it.
TEST(BinaryResourceFile, APackedBlockPastTheBoundIsRefusedByName) {
    Bytes bytes = sample();
    Ref<vertix::io::IReadFile> file = memoryFile(bytes);
    Ref<CBinaryResourceFile> scene(new CBinaryResourceFile("scene.bdae", file.get()));
    ASSERT_TRUE(scene->isLoaded());
    SOnDemandBlock* block = descriptorOf(*scene, 1);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block->packedSize, 0u);

    // 256 MiB plus 4096 bytes, which is 268439552.
    constexpr uint32_t kZeros = (uint32_t{256} << 20) + 4096;
    const size_t start = bytes.size();
    const Bytes packed = vertix::test::deflatedZeros(kZeros);
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    // With no relocation entries there is no table to check, so the refusal has to come from the
    // claimed size.
    block->relocationCount = 0;
    block->fileOffset = static_cast<uint32_t>(start);
    block->packedSize = static_cast<uint32_t>(bytes.size() - start);
    block->unpackedSize = kZeros;
    ASSERT_LT(block->packedSize, 1u << 20);

    // Opened only now because the packed zeros were appended after the scene was loaded; start is
    // their offset in this longer file.
    Ref<vertix::io::IReadFile> reader = memoryFile(bytes);
    vertix::test::ScopedCapture log;
    EXPECT_EQ(vertix::collada::loadOnDemandBlock(*block, reader.get(), 1), nullptr);
    EXPECT_EQ(block->data, nullptr);
    // Only the beginning of the message is compared, since the offset that follows depends on the
    // sample's length.
    EXPECT_TRUE(log->saw("Scene file scene.bdae: the packed block at"))
        << (log->lines().empty() ? std::string() : log->lines().back());
}

TEST(BdaeWriter, RefusesWhatTheFormatCannotHold) {
    std::string error;
    Bytes out;
    BdaeBuilder unbound;
    // The label is created but never bound, so the pointer has no target when the file is built.
    unbound.pointer(unbound.newLabel());
    EXPECT_FALSE(unbound.build(out, &error));
    EXPECT_NE(error.find("never bound"), std::string::npos);

    BdaeBuilder longName;
    longName.setDependency(std::string(256, 'x'));  // 257 with its zero
    EXPECT_FALSE(longName.build(out, &error));
    // 255 characters and the zero make 256, the same limit the loader accepts. A builder can be
    // corrected and built again after a failure.
    longName.setDependency(std::string(255, 'x'));
    EXPECT_TRUE(longName.build(out, &error)) << error;

    BdaeBuilder misaligned;
    // Four bytes ahead of the descriptor are enough to take it off its alignment.
    misaligned.u32(0);
    misaligned.onDemandDescriptor(misaligned.addOnDemandBlock(BdaeOnDemandBlock()));
    EXPECT_FALSE(misaligned.build(out, &error));

    BdaeBuilder dependency;
    dependency.setDependencyFile(true);
    // Refused whatever the target is, so a dependency file cannot point into yet another file.
    dependency.foreignPointer(0);
    EXPECT_FALSE(dependency.build(out, &error));
}

}  // namespace
