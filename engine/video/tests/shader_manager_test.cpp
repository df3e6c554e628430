/*
 * Tests the shader manager with a fake handler that records each request and compiles nothing. A
 * request passes from createShaderForCodes through the names of codes and shader, the pak index
 * and the source files to the handler, and the results are registered under their names for reuse.
 * The tests write a small pak into a sandbox directory, make requests, and compare the recorded
 * calls, the registry counts and the logged lines. Further tests cover the names and pak keys,
 * requests from a worker thread, the id registry and the flags of a shader object.
 */
#include "vertix/video/shader_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kqf/task_manager.h"
#include "shader_pak/shader_pak_writer.h"
#include "shader_test_support.h"
#include "vertix/core/heap.h"
#include "vertix/io/attributes.h"
#include "vertix/task_threads.h"
#include "vertix/video/shader_pak_format.h"

namespace vertix::video {
namespace {

using testing::ShaderSandboxTest;

class CFakeCode : public IShaderCode {
public:
    CFakeCode(uint32_t stage, const char* name) : IShaderCode(stage, name) {
        // Marked as compiled from the start, since no compiler ever runs on it.
        typeAndFlags_ |= kCompiled;
    }
    void serializeAttributes(io::IAttributes*) const override {}
    void deserializeAttributes(io::IAttributes*) override {}
};

// A shader that counts as complete and linked at once, so the manager can hand it out without a
// graphics driver. unload() only counts its calls, which lets a test see that the manager reached
// it.
class CFakeShader : public IShader {
public:
    CFakeShader(uint16_t id, const char* name, bool alphaTest, uint8_t func, bool interleaved,
                core::SConstStringArray& names, core::SConstStringArray& semantics)
        : IShader(id, name, nullptr, alphaTest, func, interleaved, names, semantics) {
        flags_ |= kComplete | kLinked;
    }
    void unload() override { ++unloads; }
    int unloads = 0;
};

// Records what the manager hands over; compiles nothing.
class CFakeHandler : public IShaderHandler {
public:
    // The text is copied into strings, so a record stays readable whatever happens to the source
    // buffer after the call. The last two flags are false when no pak entry came with the request;
    // hadEntry tells that case from an entry with the flags off.
    struct SCodeCall {
        uint32_t stage;
        std::string source;
        std::string path;
        std::string codeName;
        bool hadEntry;
        bool preprocessed;
        bool canDiscard;
    };

    // The manager's messages and paths are built on these names: the tests expect "glsl.config not
    // found" and an index at "GLSL/file.map".
    const char* getHeaderFileName() const override { return "glsl.config"; }
    const char* getShaderPakDirectory() const override { return "GLSL"; }
    char getLineSeparator() const override { return '\n'; }
    char* makeDefinesPreamble(const SShaderCodeDesc::TDefines& defines, const char*, int32_t,
                              uint32_t* outLength) override {
        std::string text = shaderpak::makeGLSLDefinesPreamble(defines);
        // The extra byte holds the terminating zero, which outLength leaves out: "#define N 1"
        // with its line feed reports 12 and takes 13 bytes.
        auto* out = static_cast<char*>(core::allocProcessBuffer(uint32_t(text.size() + 1)));
        std::memcpy(out, text.c_str(), text.size() + 1);
        *outLength = uint32_t(text.size());
        return out;
    }
    const char* getOptionsText(const char*) override { return ""; }
    IShader* createShader(uint16_t id, const char* name, IShaderCode* const[2], bool alphaTest,
                          uint8_t func, bool interleaved, core::SConstStringArray& names,
                          core::SConstStringArray& semantics, char**) override {
        ++shaderCalls;
        auto* shader = new CFakeShader(id, name, alphaTest, func, interleaved, names, semantics);
        // Takes a reference before the raw pointer is returned, so the object comes back already
        // counted; createShaderCode does the same.
        shader->grab();
        return shader;
    }
    IShaderCode* createShaderCode(uint32_t stage, char* source, uint32_t, const char* path,
                                  const char* codeName, const SShaderCodeDesc&, const char*,
                                  uint32_t, const char*, int32_t, bool, uint8_t,
                                  const SShaderPakEntry* entry, void*, char**) override {
        // Runs once per code that is really created, so the size of calls shows whether a request
        // was served from the registry.
        calls.push_back({stage, source, path, codeName, entry != nullptr,
                         entry && entry->preprocessed, entry && entry->canDiscard});
        auto* code = new CFakeCode(stage, codeName);
        code->grab();
        return code;
    }
    bool hasAlphaTestFeature() const override { return alphaFeature; }
    bool hasTransformFeedbackFeature() const override { return transformFeedback; }

    std::vector<SCodeCall> calls;
    int shaderCalls = 0;
    // Stand for what the driver can do. Tests switch them on to send the same request down the
    // other path.
    bool alphaFeature = false;
    bool transformFeedback = false;
};

SShaderCodeDesc desc(const char* name, SShaderCodeDesc::TDefines defines = {}) {
    SShaderCodeDesc d;
    d.name = name;
    d.defines = std::move(defines);
    return d;
}

class ShaderManagerTest : public ShaderSandboxTest {
protected:
    void SetUp() override {
        ShaderSandboxTest::SetUp();
        // The record of warnings already given is shared by all managers in the process. Without
        // the reset, a test that expects a warning exactly once would depend on which tests ran
        // before it.
        CProgrammableShaderManager::resetWarningsForTesting();
    }

    std::unique_ptr<CProgrammableShaderManager> makeManager() {
        // Every manager of a test gets the same handler_, so calls and shaderCalls add up across
        // managers until a test clears them.
        auto manager =
            std::make_unique<CProgrammableShaderManager>(fileSystem_.get(), &handler_, true);
        manager->init(nullptr, true);
        return manager;
    }

    // Writes a pak with the given writer plus plain sources "a.vert", "b.frag".
    void writePak(kqtools::ShaderPakWriter& writer) {
        writer.addSource("a.vert", "vertex a");
        writer.addSource("b.frag", "fragment b");
        std::string error;
        // ASSERT_TRUE needs a function that returns void, and it leaves only this function: after
        // a failed write the calling test still goes on.
        ASSERT_TRUE(writer.write(pakRoot_, &error)) << error;
    }

    Ref<IShader> request(CProgrammableShaderManager& manager, const SShaderCodeDesc descs[2],
                         bool alphaTest = false, uint8_t func = ECF_ALWAYS) {
        // Fresh arrays for each request, because createShaderForCodes takes them by reference and
        // may empty them.
        core::SConstStringArray varyings;
        core::SConstStringArray semantics;
        return manager.createShaderForCodes(descs, alphaTest, func, false, varyings, semantics);
    }

    CFakeHandler handler_;
};

TEST(ShaderNames, ShaderNamePakKeyAndDiscardConditionsFollowTheFormat) {
    // A plain TEST does not run the sandbox's SetUp, so the string heaps are set up here, before
    // the first constant string is made.
    core::SConstString::TPool::initHeap();
    core::SConstStringArray::initHeap();
    CFakeHandler handler;
    // Building a name touches no files, so the manager needs no file system here.
    CProgrammableShaderManager manager(static_cast<io::CFileSystem*>(nullptr), &handler, false);
    // The name joins each code's name with its defines and then the variant part: "skin", "COUNT",
    // "4", "lit", "-at=gequal". A function value outside the known ones reads "unknown".
    SShaderCodeDesc descs[2] = {desc("skin", {{"COUNT", "4"}}), desc("lit")};
    core::SConstStringArray none;
    EXPECT_EQ(manager.makeShaderName(descs, true, ECF_GEQUAL, false, none),
              "skinCOUNT4lit-at=gequal");
    EXPECT_EQ(manager.makeShaderName(descs, true, 255, false, none), "skinCOUNT4lit-at=unknown");
    core::SConstString names[2] = {core::SConstString("outA"), core::SConstString("outB")};
    core::SConstStringArray varyings(names, 2);
    // With alpha test off the function leaves no trace in the name, although ECF_GEQUAL is passed.
    // "I" marks interleaved outputs and "S" separate ones, followed by the output names without a
    // gap.
    EXPECT_EQ(manager.makeShaderName(descs, false, ECF_GEQUAL, true, varyings),
              "skinCOUNT4lit-tf=IoutAoutB");

    // The pak index keeps one entry per line, so line feeds in the preamble and header become '^'
    // in the key: the preamble "#define COUNT 4" ends in '^'. A line feed in the name itself stays
    // as it is.
    std::string preamble = shaderpak::makeGLSLDefinesPreamble({{"COUNT", "4"}});
    EXPECT_EQ(shaderpak::makePakKey("skin", 0, "", preamble, '\n', "", nullptr),
              "skin.vert;;#define COUNT 4^");
    // The header's line ends become '^' too, and the alpha-test part follows it.
    EXPECT_EQ(shaderpak::makePakKey("lit", 1, "", "", '\n', "precision\nx", "less"),
              "lit.frag;;precision^x-at=less");
    // A preamble not ended by the separator gets one before a header.
    EXPECT_EQ(shaderpak::makePakKey("n\nm", 1, "", "#define A", '\n', "h", nullptr),
              "n\nm.frag;;#define A^h");

    // Each text is the opposite of its comparison, because it says when to discard: ECF_GEQUAL
    // keeps a fragment with a >= ref, so the condition is "a < ref". ECF_NEVER discards always and
    // ECF_ALWAYS never.
    const std::pair<uint8_t, const char*> conditions[] = {
        {ECF_NEVER, "true"},     {ECF_LESS, "a >= ref"},    {ECF_EQUAL, "a != ref"},
        {ECF_LEQUAL, "a > ref"}, {ECF_GREATER, "a <= ref"}, {ECF_NOTEQUAL, "a == ref"},
        {ECF_GEQUAL, "a < ref"}, {ECF_ALWAYS, "false"}};
    for (auto [func, text] : conditions) {
        uint32_t length = 0;
        EXPECT_STREQ(getAlphaTestDiscardCondition(func, &length), text);
        EXPECT_EQ(length, std::strlen(text));
    }
    // 8 is not a known function. Starting from 9 shows that the length is set to 0 along with the
    // null result, rather than left alone.
    uint32_t length = 9;
    EXPECT_EQ(getAlphaTestDiscardCondition(8, &length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(ShaderManagerTest, SameRequestTwiceGivesTheSameShaderWithoutOpeningFiles) {
    kqtools::ShaderPakWriter writer;
    writePak(writer);
    auto manager = makeManager();
    SShaderCodeDesc descs[2] = {desc("a.vert"), desc("b.frag")};
    Ref<IShader> first = request(*manager, descs);
    ASSERT_TRUE(first);
    // The vertex code is created first, so calls[0] is the vertex stage and calls[1] the fragment
    // stage in all these tests.
    ASSERT_EQ(handler_.calls.size(), 2u);
    EXPECT_EQ(handler_.calls[0].source, "vertex a");
    EXPECT_EQ(handler_.calls[1].source, "fragment b");
    EXPECT_EQ(first->getId(), 0);
    // Deleting the sources proves the second request reads nothing.
    std::filesystem::remove(pakRoot_ + "/a.vert");
    std::filesystem::remove(pakRoot_ + "/b.frag");
    Ref<IShader> second = request(*manager, descs);
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(handler_.calls.size(), 2u);
    EXPECT_EQ(handler_.shaderCalls, 1);
    EXPECT_EQ(manager->getShader(0).get(), first.get());
}

// The same index written with "\n", "\r\n", and with malformed and truncated
// lines around the good ones: every good entry is found, nothing else.
class ShaderPakIndexLayouts : public ShaderManagerTest,
                              public ::testing::WithParamInterface<int> {};

TEST_P(ShaderPakIndexLayouts, EntriesAreFoundWhateverTheLineEnds) {
    kqtools::ShaderPakWriter writer;
    int layout = GetParam();
    writer.setCrlf(layout == 1);
    if (layout == 2) {
        for (const char* bad : {"", "no separator at all", "x;1", ";", "y;0;1", "\r"}) {
            writer.addRawLine(bad);
        }
    }
    kqtools::ShaderPakVariant vertex;
    vertex.name = "skin";
    vertex.stage = 0;
    vertex.defines = {{"COUNT", "4"}};
    // Differs from the requested name "skin" on purpose: the source can be found only if the key
    // leads to the entry and the entry's file name is used.
    vertex.fileName = "GLSL/skin_4.vert";
    vertex.preprocessed = true;
    writer.addVariant(vertex);
    kqtools::ShaderPakVariant fragment;
    fragment.name = "lit";
    fragment.stage = 1;
    fragment.canDiscard = true;
    writer.addVariant(fragment);  // no file name: the requested name is opened
    // Copies every field that goes into the key and changes only the file. No source is written
    // for other.vert, so picking this entry would make the request fail.
    kqtools::ShaderPakVariant shadowed = vertex;
    shadowed.fileName = "GLSL/other.vert";
    writer.addVariant(shadowed);  // the same key again: the first line wins
    writer.addSource("GLSL/skin_4.vert", "pak skin");
    writer.addSource("lit", "plain lit");
    if (layout == 2) {
        writer.addRawLine("trunc;0;");
    }
    ASSERT_TRUE(writer.write(pakRoot_));
    if (layout == 2) {
        // A last line without its line end, cut inside the flags.
        std::ofstream(pakRoot_ + "/GLSL/file.map", std::ios::app | std::ios::binary) << "z;1";
    }
    auto manager = makeManager();
    SShaderCodeDesc descs[2] = {desc("skin", {{"COUNT", "4"}}), desc("lit")};
    ASSERT_TRUE(request(*manager, descs)) << logger_->all();
    ASSERT_EQ(handler_.calls.size(), 2u);
    EXPECT_EQ(handler_.calls[0].source, "pak skin");
    EXPECT_TRUE(handler_.calls[0].hadEntry);
    EXPECT_TRUE(handler_.calls[0].preprocessed);
    EXPECT_FALSE(handler_.calls[0].canDiscard);
    EXPECT_EQ(handler_.calls[1].source, "plain lit");
    EXPECT_TRUE(handler_.calls[1].canDiscard);
    // One entry for skin and one for lit: neither the repeated key nor a malformed line adds to
    // the index.
    EXPECT_EQ(manager->getPakIndex().size(), 2u);
}

// 0 keeps plain line ends, 1 switches to "\r\n", and 2 adds the malformed and truncated lines.
INSTANTIATE_TEST_SUITE_P(Layouts, ShaderPakIndexLayouts, ::testing::Values(0, 1, 2));

TEST_F(ShaderManagerTest, AlphaVariantsShareTheVertexCodeAndSplitTheFragmentCode) {
    kqtools::ShaderPakWriter writer;
    writePak(writer);
    auto manager = makeManager();
    SShaderCodeDesc descs[2] = {desc("a.vert"), desc("b.frag")};
    ASSERT_TRUE(request(*manager, descs, true, ECF_GEQUAL));
    ASSERT_TRUE(request(*manager, descs, true, ECF_LESS));
    // alphaTest false ignores func: the plain fragment code.
    ASSERT_TRUE(request(*manager, descs, false, ECF_LESS));
    // Three requests give three shaders but only four codes: one vertex code for all, and a
    // fragment code each for gequal, less and plain.
    ASSERT_EQ(handler_.calls.size(), 4u);
    EXPECT_EQ(handler_.calls[0].codeName, "a.vert");
    EXPECT_EQ(handler_.calls[1].codeName, "b.frag-at=gequal");
    EXPECT_EQ(handler_.calls[2].codeName, "b.frag-at=less");
    EXPECT_EQ(handler_.calls[3].codeName, "b.frag");
    EXPECT_EQ(manager->getShaderCodeCount(), 4u);
    EXPECT_EQ(manager->getShaderCount(), 3u);

    // A driver that tests alpha itself shares one fragment code.
    handler_.alphaFeature = true;
    // The handler is shared with the first manager, so its calls are dropped before counting. The
    // new manager starts with an empty registry and has to create its codes again.
    handler_.calls.clear();
    auto shared = makeManager();
    ASSERT_TRUE(request(*shared, descs, true, ECF_GEQUAL));
    ASSERT_TRUE(request(*shared, descs, true, ECF_LESS));
    EXPECT_EQ(handler_.calls.size(), 2u);
    // The function still belongs to the shader's name, so two shaders are registered although they
    // share both codes.
    EXPECT_EQ(shared->getShaderCount(), 2u);
}

TEST_F(ShaderManagerTest, TransformFeedbackOutputsAreDroppedOrRefused) {
    kqtools::ShaderPakWriter writer;
    writePak(writer);
    auto manager = makeManager();
    SShaderCodeDesc descs[2] = {desc("a.vert"), desc("b.frag")};
    core::SConstString names[3] = {core::SConstString("p"), core::SConstString("q"),
                                   core::SConstString("r")};
    {
        core::SConstStringArray varyings(names, 3);
        core::SConstStringArray semantics(names, 3);
        Ref<IShader> shader =
            manager->createShaderForCodes(descs, false, ECF_ALWAYS, false, varyings, semantics);
        ASSERT_TRUE(shader);
        // The arrays come back empty and the shader has no outputs, yet its name keeps the
        // "-tf=Spqr" part, so it stays distinct from a request without outputs.
        EXPECT_FALSE(varyings);
        EXPECT_FALSE(semantics);
        EXPECT_EQ(shader->getOutputNames().size(), 0u);
        EXPECT_STREQ(shader->getName(), "a.vertb.frag-tf=Spqr");
        EXPECT_EQ(logger_->count("ignore transform feedback output stuff"), 1);
    }
    // Set after the manager was made and still obeyed, as the feature is looked up when a request
    // comes in.
    handler_.transformFeedback = true;
    core::SConstStringArray varyings(names, 3);
    // Two semantics for three varyings: once the driver supports the feature, such a request is
    // refused instead of having its outputs dropped.
    core::SConstStringArray semantics(names, 2);
    EXPECT_FALSE(
        manager->createShaderForCodes(descs, false, ECF_ALWAYS, true, varyings, semantics));
    EXPECT_EQ(logger_->count("transform feedback varyings and semantics size mismatch"), 1);
    EXPECT_FALSE(varyings);
    // Still the one shader and two codes of the first request: a refused request registers
    // nothing.
    EXPECT_EQ(manager->getShaderCount(), 1u);
    EXPECT_EQ(manager->getShaderCodeCount(), 2u);
}

TEST_F(ShaderManagerTest, MissingFilesAreReportedOnceAndSourcesStillLoad) {
    // Written directly, without the pak writer, so there is neither a header file nor an index.
    // Both are reported, and the sources are still opened by their requested names.
    std::ofstream(pakRoot_ + "/a.vert") << "v";
    std::ofstream(pakRoot_ + "/b.frag") << "f";
    auto manager = makeManager();
    SShaderCodeDesc descs[2] = {desc("a.vert"), desc("b.frag")};
    ASSERT_TRUE(request(*manager, descs));
    SShaderCodeDesc missing[2] = {desc("a.vert"), desc("nowhere.frag")};
    char* errors[2] = {nullptr, nullptr};
    // One slot per stage. The message goes to the stage that failed, and the slot of the stage
    // that loaded stays null.
    char** slots[2] = {&errors[0], &errors[1]};
    core::SConstStringArray varyings;
    core::SConstStringArray semantics;
    EXPECT_FALSE(manager->createShaderForCodes(missing, false, ECF_ALWAYS, false, varyings,
                                               semantics, nullptr, nullptr, slots));
    ASSERT_NE(errors[1], nullptr);
    EXPECT_STREQ(errors[1], "file not found: nowhere.frag");
    // The message lives on the process heap and belongs to the caller, who has to release it.
    core::releaseProcessBuffer(errors[1]);
    EXPECT_EQ(errors[0], nullptr);
    // A new manager meets the same missing header and index again; the counts of 1 below show that
    // the warnings are not repeated per manager.
    auto second = makeManager();
    ASSERT_TRUE(request(*second, descs));
    EXPECT_EQ(logger_->count("glsl.config not found; if you do not need one, create an empty one."),
              1);
    EXPECT_EQ(logger_->count("GLSL/file.map not found; if you do not use a shader pak, provide an "
                             "GLSL/file.map (which can be empty in some cases)"),
              1);
    EXPECT_EQ(logger_->count("shader file not found: nowhere.frag"), 1);
}

TEST_F(ShaderManagerTest, HeaderTextBecomesPartOfTheCodeName) {
    kqtools::ShaderPakWriter writer;
    writer.setHeader("precision mediump float;\n");
    writePak(writer);
    auto manager = makeManager();
    SShaderCodeDesc descs[2] = {desc("a.vert", {{"N", "1"}}), desc("b.frag")};
    ASSERT_TRUE(request(*manager, descs));
    // 24 characters and the line feed; the terminating zero is not counted.
    EXPECT_EQ(manager->getHeaderLength(), 25);
    EXPECT_STREQ(manager->getHeader(), "precision mediump float;\n");
    ASSERT_EQ(handler_.calls.size(), 2u);
    // The code name is the source name, the defines preamble and then the header, so a changed
    // define or header leads to a different code.
    EXPECT_EQ(handler_.calls[0].codeName, "a.vert#define N 1\nprecision mediump float;\n");
}

TEST_F(ShaderManagerTest, UnusedShadersGoFirstThenTheirCodes) {
    kqtools::ShaderPakWriter writer;
    writePak(writer);
    auto manager = makeManager();
    SShaderCodeDesc descs[2] = {desc("a.vert"), desc("b.frag")};
    Ref<IShader> shader = request(*manager, descs);
    ASSERT_TRUE(shader);
    // The test's own Ref keeps the shader in use, so nothing may go yet.
    EXPECT_EQ(manager->removeUnusedShaders(), 0);
    // Unloading leaves the shader registered: it is still there to be removed further down.
    manager->unloadShaders();
    EXPECT_EQ(static_cast<CFakeShader*>(shader.get())->unloads, 1);
    shader = nullptr;
    // The result counts shaders only: it is 1, although two codes leave the registry as well.
    EXPECT_EQ(manager->removeUnusedShaders(), 1);
    EXPECT_EQ(manager->getShaderCount(), 0u);
    EXPECT_EQ(manager->getShaderCodeCount(), 0u);
}

TEST_F(ShaderManagerTest, WorkerRequestIsServedByTheMainThreadOrGivesUp) {
    kqtools::ShaderPakWriter writer;
    writePak(writer);
    auto manager = makeManager();
    SShaderCodeDesc descs[2] = {desc("a.vert"), desc("b.frag")};
    std::atomic<bool> done{false};
    Ref<IShader> fromWorker;
    // A request from another thread for an unknown shader is queued for the main thread, and the
    // worker blocks until it is served.
    std::thread worker([&] {
        fromWorker = request(*manager, descs);
        done = true;
    });
    // Nothing is created until the main thread drains its frame queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Holds however slowly the worker starts; the pause only gives a premature creation time to
    // show itself.
    EXPECT_FALSE(done);
    EXPECT_EQ(handler_.shaderCalls, 0);
    kqf::TaskManager* queue = kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>();
    // The main thread must drain the queue before it joins, since the worker cannot finish until
    // this thread has run its request. RunOne() may find nothing yet, hence the loop until done.
    while (!done) {
        queue->RunOne();
        std::this_thread::yield();
    }
    worker.join();
    ASSERT_TRUE(fromWorker);
    EXPECT_EQ(handler_.shaderCalls, 1);

    // A registered shader is answered on the worker at once.
    std::thread again([&] { EXPECT_EQ(request(*manager, descs).get(), fromWorker.get()); });
    // The main thread only waits here and runs no tasks, so the worker can get the shader only
    // from the registry.
    again.join();

    // Nobody drains the queue: the worker gives up instead of waiting for ever,
    // and the request left behind does nothing when it finally runs.
    manager->setHandOverTimeout(100);
    // The added define changes the name, so the shader is not registered and has to go through the
    // queue.
    SShaderCodeDesc other[2] = {desc("a.vert", {{"X", "1"}}), desc("b.frag")};
    Ref<IShader> late;
    std::thread stuck([&] { late = request(*manager, other); });
    stuck.join();
    EXPECT_FALSE(late);
    EXPECT_EQ(logger_->count("not served by the main thread"), 1);
    // Runs the abandoned request. The count below stays at 1, so it creates no shader, and nothing
    // is left in the shared queue for a later test.
    while (queue->RunOne()) {
    }
    EXPECT_EQ(handler_.shaderCalls, 1);
}

TEST(ShaderIdRegistry, LowestFreeIdIsReusedAndLookupsSurviveConcurrentInserts) {
    core::SConstString::TPool::initHeap();
    core::SConstStringArray::initHeap();
    using TCollection = core::detail::SIDedCollection<IShaderCode, uint16_t>;
    TCollection registry;
    std::vector<Ref<IShaderCode>> codes;
    for (int i = 0; i < 3; ++i) {
        std::string name = "code" + std::to_string(i);
        codes.push_back(Ref<IShaderCode>(new CFakeCode(0, name.c_str())));
        // Ids are handed out from 0 in the order of insertion.
        EXPECT_EQ(registry.insert(name.c_str(), codes.back().get()), i);
    }
    EXPECT_FALSE(registry.remove(1, false));  // the test still holds it
    // With true the entry goes even though it is still referenced elsewhere; with false, as above,
    // it would stay.
    EXPECT_TRUE(registry.remove(1, true));
    EXPECT_FALSE(registry.get(1));
    EXPECT_EQ(registry.getFirstFreeId(), 1);
    // Ids 0 and 2 are taken, so the gap at 1 is filled before the collection grows. The object is
    // the one removed above, registered under a new name.
    EXPECT_EQ(registry.insert("again", codes[1].get()), 1);
    EXPECT_EQ(registry.getId("again"), 1);
    // An unknown name gives 0xFFFF, and an id beyond the entries gives null.
    EXPECT_EQ(registry.getId("never"), 0xFFFF);
    EXPECT_FALSE(registry.get(500));

    // Readers look names up while a writer inserts enough entries to rebuild
    // the name index several times.
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                // Both names are registered before the readers start and are never removed, so one
                // failed lookup means that an insert disturbed the readers.
                if (!registry.find("code0") || registry.getId("again") != 1) {
                    ++misses;
                }
            }
        });
    }
    std::vector<Ref<IShaderCode>> many;
    for (int i = 0; i < 600; ++i) {
        std::string name = "many" + std::to_string(i);
        many.push_back(Ref<IShaderCode>(new CFakeCode(0, name.c_str())));
        registry.insert(name.c_str(), many.back().get());
    }
    // Set only after the last insert, so the readers keep looking names up through every rebuild
    // of the index.
    stop = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(misses, 0);
    // code0, code2 and "again", plus the 600 inserted by the writer.
    EXPECT_EQ(registry.size(), 603u);
}

TEST(ShaderObject, FlagsOutputsAndParameterLookups) {
    core::SConstString::TPool::initHeap();
    core::SConstStringArray::initHeap();
    core::SConstStringArray none;
    core::SConstStringArray noSemantics;
    CFakeShader plain(0, "plain", false, ECF_LESS, false, none, noSemantics);
    // Without alpha test the function passed in is replaced: ECF_LESS reads back as ECF_ALWAYS.
    // Comparing the masked value as a whole also proves that the discard and alpha-test bits are
    // clear.
    EXPECT_EQ(plain.getFlags() &
                  (IShader::kAlphaFuncMask | IShader::kHasDiscard | IShader::kHasAlphaTest),
              ECF_ALWAYS);
    CFakeShader alpha(0, "alpha", true, ECF_GEQUAL, false, none, noSemantics);
    EXPECT_EQ(alpha.getAlphaFunc(), ECF_GEQUAL);
    EXPECT_TRUE(alpha.getFlags() & IShader::kHasAlphaTest);
    EXPECT_TRUE(alpha.getFlags() & IShader::kHasDiscard);

    core::SConstString one[1] = {core::SConstString("o")};
    core::SConstStringArray single(one, 1);
    core::SConstStringArray singleSemantic(one, 1);
    // A single output is flagged as interleaved although false is passed; the two outputs below
    // keep the separate layout.
    CFakeShader interleavedByOne(0, "one", false, 0, false, single, singleSemantic);
    EXPECT_TRUE(interleavedByOne.getFlags() & IShader::kInterleavedOutput);
    // The constructor empties the caller's array, which is why each shader with outputs gets
    // arrays of its own.
    EXPECT_FALSE(single);
    core::SConstString two[2] = {core::SConstString("o"), core::SConstString("p")};
    core::SConstStringArray pair(two, 2);
    core::SConstStringArray pairSemantics(two, 2);
    CFakeShader separate(0, "two", false, 0, false, pair, pairSemantics);
    EXPECT_FALSE(separate.getFlags() & IShader::kInterleavedOutput);

    // Looking up an unknown name must not add it to the string pool, or every failed lookup would
    // make the pool grow.
    uint32_t before = core::SConstString::TPool::getEntryCount();
    EXPECT_EQ(plain.getParameterIndex("a name nobody interned", 0), IShader::kNotFound);
    EXPECT_EQ(core::SConstString::TPool::getEntryCount(), before);
    // Works the flags out from the shader's parameters. This one has none, so it is marked as
    // having no irradiance and is not skinned.
    plain.updateFlags();
    EXPECT_TRUE(plain.getFlags() & IShader::kNoIrradiance);
    EXPECT_FALSE(plain.getFlags() & IShader::kSkinned);

    // A tree without transform-feedback outputs has no such group.
    Ref<io::IAttributes> tree = io::createAttributes();
    plain.serializeAttributes(tree.get());
    EXPECT_EQ(tree->getString("Name"), "plain");
    EXPECT_EQ(tree->getInt("ShaderId"), 0);
    EXPECT_STREQ(tree->getEnum("AlphaFunc"), "always");
    tree->beginGroup("TransformFeedback");
    EXPECT_EQ(tree->getAttributeCount(), 0u);
    tree->endGroup();
    Ref<io::IAttributes> withOutputs = io::createAttributes();
    separate.serializeAttributes(withOutputs.get());
    withOutputs->beginGroup("TransformFeedback");
    EXPECT_FALSE(withOutputs->getBool("InterleavedTransformFeedbackOutput"));
    withOutputs->endGroup();
}

}  // namespace
}  // namespace vertix::video
