// Particle emitters and force fields built from files made by our writer,
// the process-wide force-emitter links (also from several threads at once),
// and damaged particle tables.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_nodes.h"
#include "kqtools/bdae_particles.h"
#include "kqtools/bdae_scene_writer.h"
#include "particle_emitter_double.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_particle_nodes.h"
#include "vertix/collada/collada_particle_system_v3.h"
#include "vertix/collada/force_emitter_links.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/const_string.h"
#include "vertix/io/attributes.h"
#include "vertix/io/read_file.h"
#include "vertix/opencl/kernel.h"
#include "vertix/opencl/sampler.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/null_driver.h"
#include "vertix/video/null_objects.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture_manager.h"

namespace {

using namespace vertix;
using namespace vertix::collada;
using kqtools::BdaeEmitter;
using kqtools::BdaeForce;
using kqtools::BdaeInstance;
using kqtools::BdaeInstanceKind;
using kqtools::BdaeNode;
using kqtools::BdaeVisualScene;

// The contents of one test file. Records are written in the order of these lists, so a test can
// find the one it wants by its position.
struct ParticleSource {
    std::vector<kqtools::BdaeImage> images;
    std::vector<BdaeEmitter> emitters;
    std::vector<BdaeForce> forces;
    std::vector<kqtools::BdaeParticleProgram> programs;
    std::vector<kqtools::BdaeParticleSystem> systems;
    std::vector<BdaeNode> nodes;
};

// Builds the file in memory and opens it as a database. The local reference to the resource ends
// on return while the tests go on reading its records, so the database itself has to keep the
// resource alive.
CColladaDatabase loadParticles(const ParticleSource& source, CColladaFactory* factory = nullptr) {
    kqtools::BdaeSceneWriter writer;
    kqtools::writeImages(writer, source.images);
    kqtools::writeEmitters(writer, source.emitters);
    kqtools::writeForces(writer, source.forces);
    kqtools::writeParticlePrograms(writer, source.programs);
    kqtools::writeParticleSystems(writer, source.systems);
    BdaeVisualScene scene;
    scene.id = "main";
    scene.nodes = source.nodes;
    kqtools::writeVisualScenes(writer, {scene});
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns a database.
    EXPECT_TRUE(writer.build(bytes, &error)) << error;
    // The vector dies at the end of this function, so the file gets its own heap copy. Nothing
    // here deletes it: the final true below hands the array over to the memory file.
    auto* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    Ref<io::IReadFile> file =
        io::createMemoryReadFile(copy, int64_t(bytes.size()), "particles.bdae", true);
    Ref<CBinaryResourceFile> resource(new CBinaryResourceFile("particles.bdae", file.get()));
    EXPECT_TRUE(resource->isLoaded());
    return CColladaDatabase(resource.get(), factory);
}

// The kind is stored as given, without a range check, which lets a test write a kind that the
// loader does not know.
BdaeForce particleForce(const std::string& id, uint8_t kind, bool absolute = false) {
    BdaeForce f;
    f.id = id;
    f.kind = kind;
    f.isAbsolute = absolute;
    return f;
}

// The holder has exactly one instance, so a test that needs to change it afterwards reaches it as
// instances[0].
BdaeNode particleHolder(const std::string& id, BdaeInstanceKind kind, const std::string& target) {
    BdaeNode n;
    n.id = id;
    BdaeInstance i;
    i.kind = kind;
    i.target = target;
    n.instances.push_back(i);
    return n;
}

// Every node of the subtree of one type, depth first.
template <class T>
void collectParticleNodes(scene::ISceneNode* node, std::vector<T*>& out) {
    // The node passed in is not tested itself, only what lies below it. Matches are appended in
    // file order, a parent before its descendants, and the pointers are borrowed: they are good
    // only while the tree lives.
    for (scene::ISceneNode* child : node->getChildren()) {
        if (T* found = T::from(child)) {
            out.push_back(found);
        }
        collectParticleNodes(child, out);
    }
}

// A file with emitters "e0".."e3" and forces "f0".."f7" of every kind that
// name no emitter, for linking by hand.
class ForceLinks : public ::testing::Test {
protected:
    void SetUp() override {
        ParticleSource source;
        for (int i = 0; i < 4; ++i) {
            source.emitters.push_back({"e" + std::to_string(i)});
        }
        for (int i = 0; i < 8; ++i) {
            // Taking i modulo 4 gives each of the kinds 0 to 3 twice; "f5", for example, has kind
            // 1.
            source.forces.push_back(particleForce("f" + std::to_string(i), uint8_t(i % 4)));
        }
        db_ = loadParticles(source);
        const STable emitters = db_.getTable(kRootParticleEmitters, kParticleEmitterRecordSize);
        // A fatal failure here keeps the test body from running, so the tests may index the node
        // lists without checking their size.
        ASSERT_EQ(emitters.count, 4);
        for (int32_t i = 0; i < emitters.count; ++i) {
            // The nodes are made straight from the table records, without a scene, so no links
            // exist until a test makes them.
            emitters_.push_back(Ref<scene::ISceneNode>(
                new collada::test::CEmitterDouble(db_, emitters.at(i), nullptr, nullptr)));
        }
        const STable forces = db_.getTable(kRootForces, kForceRecordSize);
        ASSERT_EQ(forces.count, 8);
        for (int32_t i = 0; i < forces.count; ++i) {
            forces_.push_back(
                Ref<scene::ISceneNode>(new collada::test::CForceDouble(db_, forces.at(i))));
        }
        // The link registry belongs to the whole process and may hold links of others, so the
        // tests compare against this count and not against zero.
        baseline_ = getForceLinkCount();
    }

    // The index is not checked; SetUp guarantees 0 to 3 here and 0 to 7 for the forces.
    IParticleEmitterSceneNode* emitter(int i) {
        return IParticleEmitterSceneNode::from(emitters_[size_t(i)].get());
    }
    CForceSceneNode* forceAt(int i) { return CForceSceneNode::from(forces_[size_t(i)].get()); }

    // Members are destroyed in reverse order, so the nodes go before the database whose records
    // they were built from.
    CColladaDatabase db_;
    std::vector<Ref<scene::ISceneNode>> emitters_;
    std::vector<Ref<scene::ISceneNode>> forces_;
    uint32_t baseline_ = 0;
};

TEST_F(ForceLinks, APairLinksOnceAndUnlinkingAForceWithoutLinksRemovesNothing) {
    EXPECT_TRUE(linkForceToEmitter(forceAt(0), emitter(0)));
    // A second link of the same pair is refused, as is a null on either side. None of the three
    // refusals may change the count, which the next check shows to be one above the baseline.
    EXPECT_FALSE(linkForceToEmitter(forceAt(0), emitter(0)));
    EXPECT_FALSE(linkForceToEmitter(nullptr, emitter(0)));
    EXPECT_FALSE(linkForceToEmitter(forceAt(0), nullptr));
    EXPECT_EQ(getForceLinkCount(), baseline_ + 1);
    EXPECT_EQ(emitter(0)->getForces(), std::vector<CForceSceneNode*>{forceAt(0)});
    // Force 1 and emitter 1 were never linked, so unlinking them reports 0 and leaves the link of
    // force 0 in place.
    EXPECT_EQ(unlinkForce(forceAt(1)), 0u);
    EXPECT_EQ(unlinkEmitter(emitter(1)), 0u);
    EXPECT_EQ(unlinkForce(forceAt(0)), 1u);
    EXPECT_TRUE(emitter(0)->getForces().empty());
    EXPECT_EQ(getForceLinkCount(), baseline_);
}

TEST_F(ForceLinks, LosingAForceRemovesItsEntryFromEveryEmitterItActsOn) {
    // The plain pointers do not keep the forces alive; the references in forces_ do. That is why a
    // is no longer used once forces_[0] has been reset.
    CForceSceneNode* a = forceAt(0);
    CForceSceneNode* b = forceAt(1);
    CForceSceneNode* c = forceAt(2);
    // Interleaved with links of another emitter, so that the entry index is
    // counted over this emitter's links only.
    ASSERT_TRUE(linkForceToEmitter(a, emitter(0)));
    ASSERT_TRUE(linkForceToEmitter(b, emitter(1)));
    ASSERT_TRUE(linkForceToEmitter(b, emitter(0)));
    ASSERT_TRUE(linkForceToEmitter(a, emitter(1)));
    ASSERT_TRUE(linkForceToEmitter(c, emitter(0)));
    // Each emitter lists its forces in the order they were linked, whatever was linked to other
    // emitters in between.
    EXPECT_EQ(emitter(0)->getForces(), (std::vector<CForceSceneNode*>{a, b, c}));
    EXPECT_EQ(emitter(1)->getForces(), (std::vector<CForceSceneNode*>{b, a}));

    // Force b acts on both emitters, so two links go. In each list only its own entry is taken out
    // and the rest keep their order.
    EXPECT_EQ(unlinkForce(b), 2u);
    EXPECT_EQ(emitter(0)->getForces(), (std::vector<CForceSceneNode*>{a, c}));
    EXPECT_EQ(emitter(1)->getForces(), (std::vector<CForceSceneNode*>{a}));
    EXPECT_FALSE(isForceLinked(b, emitter(0)));
    EXPECT_TRUE(isForceLinked(c, emitter(0)));

    // The emitter going away takes its links with it.
    EXPECT_EQ(unlinkEmitter(emitter(0)), 2u);
    EXPECT_TRUE(emitter(0)->getForces().empty());
    // Five links were made; b took two with it and emitter 0 the two it had left. What remains is
    // a on emitter 1.
    EXPECT_EQ(getForceLinkCount(), baseline_ + 1);
    // So does the release of a node: the last link goes with force a.
    forces_[0].reset();
    EXPECT_TRUE(emitter(1)->getForces().empty());
    EXPECT_EQ(getForceLinkCount(), baseline_);
}

TEST_F(ForceLinks, ThreadsLinkingAndUnlinkingAtOnceEachRemoveExactlyTheirOwnLinks) {
    // Each thread owns two forces and links them to all four emitters, then
    // unlinks them, again and again; the answers count only its own links
    // although the others change the registry meanwhile.
    constexpr int kThreads = 4;
    // In each round a thread makes and removes eight links, so the four threads together go
    // through 6400 links.
    constexpr int kRounds = 200;
    // The threads only count mismatches here; the verdict is given on the main thread after all of
    // them have finished.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &wrong] {
            // Thread t owns forces 2t and 2t + 1, so thread 3 has "f6" and "f7" and no force is
            // shared. More threads would need more forces in SetUp. The emitters are shared, so
            // their lists are what the threads contend for.
            CForceSceneNode* mine[2] = {forceAt(2 * t), forceAt(2 * t + 1)};
            for (int round = 0; round < kRounds; ++round) {
                for (CForceSceneNode* f : mine) {
                    for (int e = 0; e < 4; ++e) {
                        if (!linkForceToEmitter(f, emitter(e))) {
                            wrong.fetch_add(1);
                        }
                    }
                }
                // Four links, one per emitter, is the exact answer: a higher number would mean
                // that another thread's links were removed too, a lower one that some of its own
                // were lost.
                if (unlinkForce(mine[0]) != 4u) {
                    wrong.fetch_add(1);
                }
                if (unlinkForce(mine[1]) != 4u) {
                    wrong.fetch_add(1);
                }
            }
        });
    }
    // Joining must come first: the threads use the fixture and the counter by reference, and the
    // checks below are meaningful only when the registry is at rest.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(getForceLinkCount(), baseline_);
    for (int e = 0; e < 4; ++e) {
        EXPECT_TRUE(emitter(e)->getForces().empty());
    }
}

// Forces load by kind, named by their records, and select the frame they
// act in once they are their holder's child; emitter instances become the
// installed emitter nodes, which get their buffers' values from the factory,
// and their forces and mesh sources once the scene is built.
TEST(ParticleScene, EmittersAndForcesLoadAndEmittersAreBoundOnceTheSceneExists) {
    // The doubles must be in place before the scene is constructed, since the emitter found below
    // is cast to CEmitterDouble.
    collada::test::CEmitterDoubles doubles;
    ParticleSource source;
    source.emitters = {{"smoke"}, {"sparks"}};
    BdaeForce wind = particleForce("wind", 1);
    // The name differs from the id in its capital letter, so the checks can tell the UID "wind"
    // from the name "Wind".
    wind.name = "Wind";
    // Kinds 0, 1, 2 and 3 load as gravity, wind, deflector and vortex; 9 is unknown. The nodes
    // below list "swirl" before "wall", so the vortex is found before the deflector.
    source.forces = {wind, particleForce("pull", 0, true), particleForce("swirl", 3),
                     particleForce("wall", 2), particleForce("strange", 9)};
    source.nodes = {particleHolder("smokeNode", BdaeInstanceKind::ParticleSystem, "smoke"),
                    particleHolder("sparksNode", BdaeInstanceKind::ParticleSystem, "sparks"),
                    particleHolder("windNode", BdaeInstanceKind::Force, "wind"),
                    particleHolder("pullNode", BdaeInstanceKind::Force, "pull"),
                    particleHolder("swirlNode", BdaeInstanceKind::Force, "swirl"),
                    particleHolder("wallNode", BdaeInstanceKind::Force, "wall"),
                    particleHolder("strangeNode", BdaeInstanceKind::Force, "strange"),
                    particleHolder("nobody", BdaeInstanceKind::Force, "missing")};
    // An emitter names its forces by the nodes that hold them, hence "windNode" and not "wind".
    source.nodes[0].instances[0].forces = {"windNode", "pullNode"};
    CColladaDatabase db = loadParticles(source);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);

    std::vector<CForceSceneNode*> forces;
    collectParticleNodes(root.get(), forces);
    // The force of an unknown kind and the unknown name build nothing.
    ASSERT_EQ(forces.size(), 4u);
    EXPECT_STREQ(forces[0]->getUID(), "wind");
    EXPECT_STREQ(forces[0]->getName(), "Wind");
    EXPECT_EQ(forces[0]->getForceKind(), EFK_WIND);
    EXPECT_EQ(forces[0]->getType(), kTypeColladaForce);
    EXPECT_FALSE(forces[0]->getIsAbsolute());
    EXPECT_EQ(forces[1]->getForceKind(), EFK_GRAVITY);
    EXPECT_TRUE(forces[1]->getIsAbsolute());
    EXPECT_EQ(forces[2]->getForceKind(), EFK_VORTEX);
    EXPECT_EQ(forces[3]->getForceKind(), EFK_DEFLECTOR);
    // A force has nothing to draw, so the deflector's box stays empty, and asking for a copy gives
    // null.
    EXPECT_TRUE(forces[3]->getBoundingBox().isEmpty());
    EXPECT_EQ(forces[3]->clone(), nullptr);

    // An absolute force acts in its holder's own frame, any other in the
    // holder's world frame.
    ASSERT_NE(forces[1]->getParent(), nullptr);
    // The addresses are compared, not the values: a force points at its holder's live matrix and
    // so follows later moves without being bound again.
    EXPECT_EQ(forces[1]->getTransformation(), &forces[1]->getParent()->getRelativeMatrix());
    EXPECT_EQ(forces[0]->getTransformation(), &forces[0]->getParent()->getAbsoluteMatrix());
    // The holder of "pull" moves to x = 1 and the root to x = 10. The absolute force reads its
    // holder's relative matrix and sees 1, not 11; the wind reads the world matrix of its unmoved
    // holder and sees 10.
    forces[1]->getParent()->setPosition(core::vector3df(1.0f, 2.0f, 3.0f));
    root->setPosition(core::vector3df(10.0f, 0.0f, 0.0f));
    root->recomputeAbsoluteTransform(true, true);
    EXPECT_FLOAT_EQ(forces[1]->getTransformation()->getTranslation().x, 1.0f);
    EXPECT_FLOAT_EQ(forces[0]->getTransformation()->getTranslation().x, 10.0f);

    // Only "isAbsolute" is serialised, and reading it back selects nothing.
    Ref<io::CAttributes> attributes(new io::CAttributes());
    forces[1]->serializeAttributes(attributes.get(), nullptr);
    ASSERT_EQ(attributes->getAttributeCount(), 1u);
    EXPECT_STREQ(attributes->getAttributeName(0), "isAbsolute");
    EXPECT_TRUE(attributes->getBool("isAbsolute"));
    Ref<io::CAttributes> cleared(new io::CAttributes());
    // The attribute set carries the flag as false, the opposite of what the force was loaded with.
    cleared->addBool("isAbsolute", false, false);
    forces[1]->deserializeAttributes(cleared.get(), nullptr);
    // The flag itself changes, but the matrix pointer does not: the frame was chosen when the
    // force joined its holder and is not chosen again here.
    EXPECT_FALSE(forces[1]->getIsAbsolute());
    EXPECT_EQ(forces[1]->getTransformation(), &forces[1]->getParent()->getRelativeMatrix());

    // The static cast leaves a null pointer null, so the assertion below still catches an emitter
    // that was not found.
    auto* smoke = static_cast<collada::test::CEmitterDouble*>(
        IParticleEmitterSceneNode::from(root->findEmitter("smoke")));
    // The id in the file is "sparks", so finding it by "SPARKS" shows that the search ignores
    // case.
    auto* sparks = IParticleEmitterSceneNode::from(root->findEmitter("SPARKS"));
    ASSERT_NE(smoke, nullptr);
    ASSERT_NE(sparks, nullptr);
    EXPECT_EQ(smoke->getType(), scene::kTypeParticleGroup);
    // Bound once each, with the factory's defaults for particle buffers.
    EXPECT_EQ(smoke->trackBindings, 1);
    EXPECT_EQ(smoke->forceBindings, 1);
    EXPECT_EQ(smoke->meshBindings, 1);
    EXPECT_EQ((std::vector<uint32_t>(smoke->buffers, smoke->buffers + 4)),
              (std::vector<uint32_t>{1, 6, 2, 0}));
    // The node gets the instance's force-name list.
    ASSERT_NE(smoke->getForceNames(), nullptr);
    // The list is raw file data that starts with a 32-bit count. Copying the bytes out avoids
    // assuming that the data is aligned for an integer.
    uint32_t names = 0;
    std::memcpy(&names, smoke->getForceNames(), 4);
    EXPECT_EQ(names, 2u);
}

TEST(ParticleScene, WithoutAnInstalledEmitterNodeAnEmitterInstanceBuildsNothing) {
    ParticleSource source;
    source.emitters = {{"smoke"}};
    source.nodes = {particleHolder("smokeNode", BdaeInstanceKind::ParticleSystem, "smoke")};
    // The creator is a static setting shared by all tests of the process, so it is saved here and
    // put back afterwards.
    const CColladaFactory::ParticleEmitterCreator installed =
        CColladaFactory::getParticleEmitterCreator();
    CColladaFactory::setParticleEmitterCreator(nullptr);
    CColladaDatabase db = loadParticles(source);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    // It is restored before the first assertion, because a failing ASSERT leaves the test at once
    // and would otherwise leave later tests without a creator.
    CColladaFactory::setParticleEmitterCreator(installed);
    ASSERT_NE(root, nullptr);
    // The missing creator costs only the emitter; the scene itself is still built.
    EXPECT_EQ(root->findEmitter("smoke"), nullptr);
}

TEST(ParticleScene, DamagedParticleTablesAreRefusedWithoutReadingPastTheFile) {
    collada::test::CEmitterDoubles doubles;
    ParticleSource source;
    source.emitters = {{"smoke"}};
    source.forces = {particleForce("wind", 1)};
    source.nodes = {particleHolder("smokeNode", BdaeInstanceKind::ParticleSystem, "smoke"),
                    particleHolder("windNode", BdaeInstanceKind::Force, "wind")};
    // Each case overwrites one 32-bit field of the root record. The field is a byte offset from
    // the root; a table's count comes first and its offset four bytes later.
    struct Damage {
        const char* what;
        uint32_t field;
        int32_t value;
    };
    // A million records or an offset of 256 MiB in either direction is far beyond this small file,
    // so using any of these values unchecked would read outside its memory.
    const Damage damages[] = {
        {"emitter count beyond the file", kRootParticleEmitters, 1 << 20},
        {"negative emitter count", kRootParticleEmitters, -3},
        {"emitter table offset beyond the file", kRootParticleEmitters + 4, 1 << 28},
        {"force count beyond the file", kRootForces, 1 << 20},
        {"force table offset before the file", kRootForces + 4, -(1 << 28)},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // The file is loaded anew for each case, since the damage is written into the loaded image
        // and would otherwise add up.
        CColladaDatabase db = loadParticles(source);
        // Patching after the load means the file opens normally and the bad value is met only when
        // the scene is constructed.
        std::memcpy(db.getRoot() + damage.field, &damage.value, sizeof damage.value);
        Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
        ASSERT_NE(root, nullptr);
        std::vector<CForceSceneNode*> forces;
        collectParticleNodes(root.get(), forces);
        std::vector<IParticleEmitterSceneNode*> emitters;
        collectParticleNodes(root.get(), emitters);
        // This relies on both emitter fields lying before the force fields in the root record.
        const bool emittersBroken = damage.field < kRootForces;
        // Damage stays local to its table: with the emitters broken the one force still loads, and
        // the other way round.
        EXPECT_EQ(emitters.size(), emittersBroken ? 0u : 1u);
        EXPECT_EQ(forces.size(), emittersBroken ? 1u : 0u);
    }
}

// ---- particle systems of the newer kind

// A particle program with one parameter of each kind the overrides reach.
// Parameter names are interned, as the engine's programs have them.
class CSparksProgram : public opencl::IKernel {
public:
    CSparksProgram()
        : dt_("update.dt"),
          rate_("rate"),
          count_("count"),
          tint_("tint"),
          sampler_("sampler"),
          flag_("flag"),
          texture_("texture") {
        // The table holds plain pointers to the interned names and to this object's own lanes. The
        // program must therefore stay where it is, and the strings have to live as long as the
        // table.
        arguments_ = {{dt_.c_str(), opencl::EKAT_FLOAT, 0, dtLanes},
                      {rate_.c_str(), opencl::EKAT_FLOAT, 0, rateLanes},
                      {count_.c_str(), opencl::EKAT_INT, 0, countLanes},
                      {tint_.c_str(), opencl::EKAT_FLOAT4, 0, tintLanes},
                      {sampler_.c_str(), opencl::EKAT_BUFFER, 1, &sampler},
                      {flag_.c_str(), opencl::EKAT_BOOL, 1, &flag},
                      {texture_.c_str(), opencl::EKAT_HANDLE, 1, &texture}};
    }
    // The lanes start at zero, so a parameter whose override was skipped is recognised by its
    // zero. A scalar has one value for each of four lanes; the four-component tint needs sixteen.
    float dtLanes[4] = {};
    float rateLanes[4] = {};
    int32_t countLanes[4] = {};
    float tintLanes[16] = {};
    // The slot is a 64-bit integer but receives the address of a sampler object, which the test
    // copies out again; the texture slot works the same way with its binding.
    uint64_t sampler = 0;
    uint8_t flag = 0;
    uint64_t texture = 0;

private:
    core::SConstString dt_, rate_, count_, tint_, sampler_, flag_, texture_;
};

opencl::IKernel* makeSparksProgram() {
    // The function returns a plain pointer, not a Ref, so the reference that goes to the caller is
    // taken by hand.
    opencl::IKernel* program = new CSparksProgram;
    program->grab();
    return program;
}
// A global object registers the program before main runs, and so before SetUp initialises the
// registry. No such object exists for "test.unregistered".
opencl::SKernelRegistration gSparksRegistration("test.sparks", makeSparksProgram);

template <class T>
std::vector<uint8_t> bytesOf(const T& value) {
    // The length of the value follows from its C++ type, 4 bytes for a float. The type must be
    // plain data, because its bytes are copied as they are.
    std::vector<uint8_t> out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

kqtools::BdaeParticleOverride particleOverride(const std::string& name, uint32_t type,
                                               std::vector<uint8_t> value) {
    // The type code and the value are not checked against each other, so a test can also build
    // overrides that do not fit their parameter.
    kqtools::BdaeParticleOverride o;
    o.name = name;
    o.type = type;
    o.value = std::move(value);
    return o;
}

class ParticleSystemV3 : public ::testing::Test {
protected:
    void SetUp() override {
        // Interned names need the string pool (the engine's start-up makes it).
        core::SConstString::TPool::initHeap();
        // This has to precede any scene: the registry supplies both the programs and the block
        // pool that the nodes share.
        opencl::CKernelRegistry::getInstance().initialise(1024, 4);
        // The first program has a registered kernel. The second names one that nobody registered,
        // so the system using it must not build a node.
        source_.programs = {{"prog", "test.sparks"}, {"ghost", "test.unregistered"}};
        kqtools::BdaeParticleSystem fx;
        fx.id = "fx";
        fx.program = "prog";
        // The value is one byte, three bytes of padding and two 32-bit codes, 12 bytes in all.
        // Spelling out the padding keeps undefined bytes out of the file. The two codes are
        // expected back as repeat addressing and linear filtering.
        struct {
            uint8_t normalized = 1;
            uint8_t pad[3] = {};
            int32_t addressing = 0x1133;
            int32_t filter = 0x1141;
        } sampler;
        // The order matters: "rate" is set to 2.5 first and named again at the very end with a
        // type code that has no parameter type. Were that last entry applied, the test would see 9
        // instead of 2.5.
        fx.overrides = {particleOverride("rate", 8, bytesOf(2.5f)),
                        // Undeclared, then declared with another type: both
                        // skipped, the rest still applied.
                        particleOverride("unknown", 8, bytesOf(1.0f)),
                        particleOverride("tint", 8, bytesOf(3.0f)),
                        particleOverride("count", 4, bytesOf(int32_t(7))),
                        particleOverride("sampler", 24, bytesOf(sampler)),
                        particleOverride("flag", 15, {1}),
                        // Codes from 28 on have no parameter type.
                        particleOverride("rate", 28, bytesOf(9.0f))};
        kqtools::BdaeParticleSystem ghost;
        ghost.id = "ghostfx";
        ghost.program = "ghost";
        source_.systems = {fx, ghost};
        // Only the first of the three holders can build a node: the second system has no known
        // program and the third names no system at all.
        source_.nodes = {particleHolder("fxNode", BdaeInstanceKind::ParticleSystemV3, "fx"),
                         particleHolder("ghostNode", BdaeInstanceKind::ParticleSystemV3, "ghostfx"),
                         particleHolder("noneNode", BdaeInstanceKind::ParticleSystemV3, "none")};
    }
    // The scene of a test is a local of its body and is gone by now, so the registry is not shut
    // down under living nodes.
    void TearDown() override { opencl::CKernelRegistry::getInstance().shutdown(); }

    ParticleSource source_;
};

TEST_F(ParticleSystemV3, InstancesBuildTheirProgramWithTheOverridesThatFit) {
    CColladaDatabase db = loadParticles(source_);
    Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
    ASSERT_NE(root, nullptr);
    std::vector<CParticleSystemV3SceneNode*> systems;
    collectParticleNodes(root.get(), systems);
    // A program the registry does not know and a missing system build nothing.
    ASSERT_EQ(systems.size(), 1u);
    CParticleSystemV3SceneNode* node = systems[0];
    // The cast holds because "test.sparks" is made by makeSparksProgram and by nothing else.
    auto* program = static_cast<CSparksProgram*>(node->getProgram());
    ASSERT_NE(program, nullptr);
    // The index is the position in the argument table, where "update.dt" comes first; 0 is thus a
    // valid answer, not a sign of absence.
    EXPECT_EQ(node->getTimeStepParameter(), 0);
    EXPECT_EQ(node->getPool(), opencl::CKernelRegistry::getInstance().getBlockPool());
    EXPECT_FLOAT_EQ(program->rateLanes[0], 2.5f);
    EXPECT_EQ(program->countLanes[0], 7);
    // The override for "tint" is a single float while the parameter has four components, so it is
    // skipped whole and not written to the first lane.
    EXPECT_EQ(program->tintLanes[0], 0.0f);
    EXPECT_EQ(program->flag, 1);
    // The slot contains a pointer as bits, so it is copied out bytewise and not reinterpreted in
    // place.
    const opencl::cpp::ISampler* sampler = nullptr;
    std::memcpy(&sampler, &program->sampler, sizeof sampler);
    ASSERT_NE(sampler, nullptr);
    // Objects of one class hand out the same functions.
    EXPECT_EQ(sampler->getFloatSample2f(),
              opencl::cpp::getSampler(true, opencl::cpp::ESA_REPEAT, opencl::cpp::ESF_LINEAR)
                  ->getFloatSample2f());
    // Without bound materials the mesh is empty; the node sits at the origin.
    ASSERT_NE(node->getMesh(), nullptr);
    EXPECT_EQ(node->getMesh()->getBufferCount(), 0u);
    EXPECT_EQ(node->getPosition(), core::vector3df(0.0f, 0.0f, 0.0f));
}

// A factory whose textures are made on the spot, noting the texture
// manager's creation flags at that moment.
class CFlagWatchingFactory : public CColladaFactory {
public:
    Ref<video::ITexture> createTexture(CColladaDatabase&, video::IVideoDriver* driver,
                                       const uint8_t*) override {
        // The flags are noted here because they are changed only around this call; before and
        // after it the manager shows the caller's own value.
        flagsSeen = driver->getTextureManager()->getCreationFlags();
        video::STextureDescription description;
        description.pixelFormat = kFormat;
        // A width of 0 is expected to reach the program as 1, while the height of 5 passes through
        // unchanged.
        description.width = 0;
        description.height = 5;
        description.depth = 2;
        return Ref<video::ITexture>(new video::CNullTexture("dot", driver, description));
    }
    static constexpr uint32_t kFormat = 1;
    uint32_t flagsSeen = 0;
};

TEST_F(ParticleSystemV3, ImageOverridesBindTheTextureAndKeepTheManagersFlags) {
    source_.images = {{"dot", "dot.png"}};
    kqtools::BdaeParticleOverride image;
    // The name has to match the program's handle argument; the image is then looked up by its id,
    // "dot", among the images of the file.
    image.name = "texture";
    image.type = 25;
    image.image = "dot";
    // The entry goes to the end of the first system's list, behind the overrides of SetUp. The
    // fixture is made anew for each test, so others do not see it.
    source_.systems[0].overrides.push_back(image);
    Ref<video::IVideoDriver> driver = video::createNullDriver(nullptr);
    ASSERT_NE(driver, nullptr);
    video::CTextureManager* manager = driver->getTextureManager();
    // Bit 0 is set and bit 1 cleared while the texture is made; both come
    // back as they were, and the other bits are left alone.
    for (uint32_t flags : {0x0u, 0x1u, 0x2u, 0x3u, 0x22u}) {
        SCOPED_TRACE(flags);
        // A new factory for each round starts with no flags seen, so a round cannot pass on the
        // value left by the one before.
        CFlagWatchingFactory factory;
        CColladaDatabase db = loadParticles(source_, &factory);
        // A runtime slot the file filled in holds no texture: it is never
        // taken for one.
        const uint64_t garbage = 0x0BADF00D0BADF00Dull;
        // The slot is overwritten in the loaded image before the scene exists. If it were
        // believed, the binding would hold this number as a texture pointer.
        std::memcpy(db.findImage("dot") + kImageTexture, &garbage, sizeof garbage);
        manager->setCreationFlags(flags);
        Ref<CRootSceneNode> root = constructScene(db, driver.get(), 0);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(manager->getCreationFlags(), flags);
        // For 0x22, setting bit 0 gives 0x23 and clearing bit 1 gives 0x21 during the call;
        // afterwards the manager shows 0x22 again.
        EXPECT_EQ(factory.flagsSeen, (flags | 1u) & ~2u);
        std::vector<CParticleSystemV3SceneNode*> systems;
        collectParticleNodes(root.get(), systems);
        ASSERT_EQ(systems.size(), 1u);
        auto* program = static_cast<CSparksProgram*>(systems[0]->getProgram());
        // The handle argument receives the address of a binding record, not the texture itself;
        // the program finds size and format there.
        const SParticleTextureBinding* binding = nullptr;
        std::memcpy(&binding, &program->texture, sizeof binding);
        ASSERT_NE(binding, nullptr);
        ASSERT_NE(binding->texture, nullptr);
        EXPECT_EQ(binding->width, 1u);
        EXPECT_EQ(binding->height, 5u);
        EXPECT_EQ(binding->depth, binding->texture->getDepth());
        // The format is a pointer to the shared descriptor, so the addresses must be equal, not
        // just the contents.
        EXPECT_EQ(binding->format,
                  &video::pixel_format::getDesc(binding->texture->getPixelFormat()));
        EXPECT_EQ(binding->bitsPerPixel, binding->format->BitsPerPixel);
        // The node owns the binding, and the binding a texture reference.
        EXPECT_EQ(systems[0]->getResources()->textures.size(), 1u);
        EXPECT_GE(binding->texture->getReferenceCount(), 1);
    }
    manager->setCreationFlags(video::CTextureManager::kDefaultCreationFlags);
}

TEST_F(ParticleSystemV3, DamagedTablesAndOverrideListsAreRefused) {
    struct Damage {
        const char* what;
        bool inSystem;  // patched in the system's program record, else the root
        uint32_t field;
        int32_t value;
        // How many nodes should survive: damage to a whole table costs the node, damage to the
        // overrides only the overrides.
        size_t nodes;
    };
    // The last two rows address the system's own record, in which byte 32 is the override count
    // and byte 36 the offset of the list.
    const Damage damages[] = {
        {"system count beyond the file", false, kRootParticleSystems, 1 << 20, 0},
        {"system table before the file", false, kRootParticleSystems + 4, -(1 << 28), 0},
        {"program count beyond the file", false, kRootParticlePrograms, 1 << 20, 0},
        {"override count beyond the file", true, 16 + 16, 1 << 24, 1},
        {"override list beyond the file", true, 16 + 20, 1 << 28, 1},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        CColladaDatabase db = loadParticles(source_);
        uint8_t* target = db.getRoot();
        if (damage.inSystem) {
            // Record 0 is "fx", the only system that can build a node, so the damage has to go
            // there to show any effect.
            target = db.getTable(kRootParticleSystems, kParticleSystemSize).at(0);
            ASSERT_NE(target, nullptr);
        }
        std::memcpy(target + damage.field, &damage.value, sizeof damage.value);
        Ref<CRootSceneNode> root = constructScene(db, nullptr, 0);
        ASSERT_NE(root, nullptr);
        std::vector<CParticleSystemV3SceneNode*> systems;
        collectParticleNodes(root.get(), systems);
        ASSERT_EQ(systems.size(), damage.nodes);
        if (damage.nodes == 1) {
            // The program stands, with none of the overrides.
            auto* program = static_cast<CSparksProgram*>(systems[0]->getProgram());
            // An intact list would have set the rate to 2.5; zero shows that not even the first
            // entry was read.
            EXPECT_EQ(program->rateLanes[0], 0.0f);
        }
    }
}

// A particle program over one float per particle (its age), four to a
// group: initialisation zeroes whole groups, the update ages them and marks
// every particle removed when told to, the lane copy keeps a record.
class CAgeingProgram : public opencl::IKernel {
public:
    CAgeingProgram() : dt_("update.dt") {
        arguments_ = {{dt_.c_str(), opencl::EKAT_FLOAT, 0, dtLanes}};
        // The base class is given the addresses of these two pointers. It stores the buffers of a
        // launch there, and the launch functions below read them back.
        firstBufferSlot_ = &first;
        secondBufferSlot_ = &second;
        // One group is four floats, hence 16 bytes; the pool's group count per block follows from
        // this.
        elementStride_ = 16;
    }
    float dtLanes[4] = {};
    void* first = nullptr;
    void* second = nullptr;
    bool removeAll = false;
    std::vector<uint32_t> copyMasks;
    int updates = 0;

protected:
    // New particles start at age 0. Whole groups are cleared, so lanes beyond the last particle
    // are zero as well.
    void launchOnBuffer() override { std::memset(first, 0, size_t(workGroupCount_) * 16); }
    void launchOnTwoBuffers() override {
        ++updates;
        auto* ages = static_cast<float*>(first);
        // Every lane of every group is aged, whether or not it holds a particle; the count of
        // living particles is kept elsewhere.
        for (uint32_t i = 0; i < workGroupCount_ * 4; ++i) {
            ages[i] += dtLanes[0];
        }
        if (removeAll) {
            // The second buffer has one removal bit per particle, four per group. For a full chunk
            // of 63 groups this fills 63 / 2 + 1 = 32 bytes, or 256 bits, enough for its 252
            // particles.
            std::memset(second, 0xFF, workGroupCount_ / 2 + 1);
        }
    }
    // The low four bits of the mask choose the lanes to write and the next four the lanes to read.
    // Chosen lanes are paired in order: 0x36 writes lanes 1 and 2 from lanes 0 and 1.
    bool launchMasked(void* destination, void* source, uint32_t mask, void*, void*) override {
        copyMasks.push_back(mask);
        auto* to = static_cast<float*>(destination);
        auto* from = static_cast<float*>(source);
        uint32_t next = 0;
        for (uint32_t lane = 0; lane < 4; ++lane) {
            if ((mask >> lane) & 1u) {
                // Source lanes that are not chosen are passed over; the bound on next ends the
                // search when none is left.
                while (next < 4 && ((mask >> (4 + next)) & 1u) == 0) {
                    ++next;
                }
                // When more lanes are to be written than read, the surplus ones get 0. Stepping
                // next makes sure that no source lane is used twice.
                to[lane] = next < 4 ? from[next++] : 0.0f;
            }
        }
        return true;
    }

    core::SConstString dt_;
};

class ParticleSystemV3Step : public ::testing::Test {
protected:
    void SetUp() override {
        core::SConstString::TPool::initHeap();
        // Blocks of 1024 bytes: 63 groups, 252 particles a chunk.
        pool_ = Ref<opencl::CBlockPool>(new opencl::CBlockPool(1024, 8));
        program_ = Ref<CAgeingProgram>(new CAgeingProgram);
        node_ = makeNode(program_.get());
        // The counter is shared by all nodes of the process; without the reset, steps of earlier
        // tests would shift the moment at which the time is printed.
        CParticleSystemV3SceneNode::setUpdateCounter(0);
    }
    // The node stands at the origin with the identity rotation and unit scale. It gets no mesh, so
    // these tests step the simulation without drawing.
    Ref<CParticleSystemV3SceneNode> makeNode(opencl::IKernel* program) {
        return Ref<CParticleSystemV3SceneNode>(new CParticleSystemV3SceneNode(
            program, pool_.get(), nullptr, 0, core::vector3df(0.0f, 0.0f, 0.0f),
            core::quaternion(0.0f, 0.0f, 0.0f, 1.0f), core::vector3df(1.0f, 1.0f, 1.0f)));
    }
    // This counts the used blocks of the whole pool, not of one node, so it also reveals blocks
    // that a departed node failed to return.
    uint32_t usedBlocks() const {
        uint32_t n = 0;
        for (uint32_t b = 0; b < pool_->getBlockCount(); ++b) {
            n += pool_->isUsed(b) ? 1u : 0u;
        }
        return n;
    }

    // The pool is declared first and therefore destroyed last, since a node gives its chunks back
    // to it when it goes.
    Ref<opencl::CBlockPool> pool_;
    Ref<CAgeingProgram> program_;
    Ref<CParticleSystemV3SceneNode> node_;
};

TEST_F(ParticleSystemV3Step, TheStepIsCappedAtTwoMillisecondsAndGivesTenBirthsPerUnit) {
    // The first frame only gives births; the update runs from the second.
    for (int frame = 1; frame <= 14; ++frame) {
        // The 16 ms are cut to 2, which gives 20 births a frame. Frame 13 ends with 260 particles,
        // more than the 252 of one chunk, which is why frame 14 has two to update.
        node_->advanceAnimation(16.0f);
        EXPECT_EQ(node_->getParticleCount(), uint32_t(frame) * 20u);
    }
    // One launch a chunk: frames 2 to 13 update one, frame 14 two.
    EXPECT_EQ(program_->updates, 14);
    EXPECT_FLOAT_EQ(program_->dtLanes[0], 2.0f);
    // 280 particles: a second chunk.
    EXPECT_EQ(usedBlocks(), 2u);
    // Chunks are filled in order: the first must be full before the second is begun, so the 280
    // particles split into 252 and 28.
    const opencl::CBlockPool::SList* list = pool_->getList(node_->getChunkList());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(pool_->getHeader(list->first).count, 252u);
    EXPECT_EQ(pool_->getHeader(list->last).count, 28u);
}

TEST_F(ParticleSystemV3Step, ACarriedFractionBirthsLaterIntoThePartlyFilledGroup) {
    // A step of 0.15 is worth 1.5 births: one particle is born and half a birth is carried over.
    // The next equal step adds 1.5 to that, which makes exactly two more.
    node_->advanceAnimation(0.15f);
    EXPECT_EQ(node_->getParticleCount(), 1u);
    EXPECT_NEAR(node_->getBirthCarry(), 0.5f, 1e-6f);
    // The first birth opens an empty group and can be written there directly. The masked copy is
    // needed only when a group already holds particles that must survive.
    EXPECT_TRUE(program_->copyMasks.empty());
    node_->advanceAnimation(0.15f);
    EXPECT_EQ(node_->getParticleCount(), 3u);
    // Lanes 1 and 2 of the first group take lanes 0 and 1 of the temporary.
    EXPECT_EQ(program_->copyMasks, (std::vector<uint32_t>{0x36u}));
    const opencl::CBlockPool::SList* list = pool_->getList(node_->getChunkList());
    ASSERT_NE(list, nullptr);
    const auto* ages =
        static_cast<const float*>(pool_->getBlockData(list->first, node_->getChunkList()));
    ASSERT_NE(ages, nullptr);
    // The first particle aged by the second frame's update; the new ones not.
    EXPECT_FLOAT_EQ(ages[0], 0.15f);
    EXPECT_FLOAT_EQ(ages[1], 0.0f);
    EXPECT_FLOAT_EQ(ages[2], 0.0f);
}

TEST_F(ParticleSystemV3Step, AChunkEmptiedByTheUpdateGoesBackToThePool) {
    // Fourteen capped frames give 280 particles and thus two chunks, as in the test of the step
    // above.
    for (int frame = 0; frame < 14; ++frame) {
        node_->advanceAnimation(16.0f);
    }
    ASSERT_EQ(usedBlocks(), 2u);
    program_->removeAll = true;
    // The update runs first and empties both chunks; the 20 births of the same frame then need
    // only one.
    node_->advanceAnimation(16.0f);
    // Both chunks went back; this frame's births took one anew.
    EXPECT_EQ(node_->getParticleCount(), 20u);
    EXPECT_EQ(usedBlocks(), 1u);
    // A node that goes gives its chunks back to the shared pool.
    node_ = nullptr;
    EXPECT_EQ(usedBlocks(), 0u);
}

TEST_F(ParticleSystemV3Step, TheSharedCounterPrintsTheUpdateTimeEvery5000Calls) {
    // The very first frame only gives births. It is spent here so that both measured frames really
    // update.
    node_->advanceAnimation(16.0f);
    // The next step raises the counter to 4999 and must stay silent; the one after it reaches
    // 5000, prints and starts again at 0.
    CParticleSystemV3SceneNode::setUpdateCounter(4998);
    testing::internal::CaptureStdout();
    node_->advanceAnimation(16.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    node_->advanceAnimation(16.0f);
    const std::string out = testing::internal::GetCapturedStdout();
    // A search that may match only at position 0 tests how the text begins; the time that follows
    // varies from run to run and is not compared.
    EXPECT_EQ(out.rfind("Update time:", 0), 0u) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(CParticleSystemV3SceneNode::getUpdateCounter(), 0u);
}

TEST_F(ParticleSystemV3Step, AProgramWithoutAStepParameterStillUpdates) {
    // The argument table without "update.dt".
    struct CNoStep : CAgeingProgram {
        // The base constructor has already entered "update.dt" when this body runs, so clearing
        // the table leaves a program that works but declares no parameter.
        CNoStep() { arguments_.clear(); }
    };
    Ref<CAgeingProgram> program(new CNoStep);
    // A value that the node would not write itself: if it is still there at the end, the step was
    // not stored anywhere by mistake.
    program->dtLanes[0] = 0.5f;
    Ref<CParticleSystemV3SceneNode> node = makeNode(program.get());
    node->advanceAnimation(16.0f);
    node->advanceAnimation(16.0f);
    // Of the two frames the first only gives births, so one update is expected. It uses the lanes
    // as they are.
    EXPECT_EQ(program->updates, 1);
    EXPECT_FLOAT_EQ(program->dtLanes[0], 0.5f);
}

TEST_F(ParticleSystemV3Step, TheDrawGrowsTheBuffersByHalfAndIndexesEachQuadOnce) {
    Ref<video::IVideoDriver> driver = video::createNullDriver(nullptr);
    ASSERT_NE(driver, nullptr);
    Ref<scene::CMesh> mesh(new scene::CMesh());
    Ref<scene::CMeshBuffer> buffer(new scene::CMeshBuffer());
    // The mask 1 asks for a single vertex stream, the one the draw fills with 12 bytes per vertex.
    buffer->streams = video::CVertexStreams::allocateFromMask(1u);
    video::IBuffer::SDescription d;
    // Buffers of client memory: the null driver keeps no others.
    d.type = video::EBT_VERTEX;
    d.usage = video::EBU_NONE;
    d.ownsData = true;
    buffer->streams->setBuffer(driver->createBuffer(d), 1u, false, false);
    // The same description is used again with only the type changed, so the index buffer is client
    // memory as well.
    d.type = video::EBT_INDEX;
    buffer->indexBuffer = driver->createBuffer(d);
    mesh->addMeshBuffer(buffer, nullptr, nullptr);
    // This node shares the program and the pool with the fixture's node but has a mesh, which the
    // draw needs.
    Ref<CParticleSystemV3SceneNode> node(new CParticleSystemV3SceneNode(
        program_.get(), pool_.get(), mesh.get(), 0, core::vector3df(0.0f, 0.0f, 0.0f),
        core::quaternion(0.0f, 0.0f, 0.0f, 1.0f), core::vector3df(1.0f, 1.0f, 1.0f)));
    // A step of 1 ms gives 10 particles.
    node->advanceAnimation(1.0f);
    ASSERT_EQ(node->getParticleCount(), 10u);
    node->render(1);
    // 10 particles need 120 index bytes and 40 vertices of 12 bytes: both
    // buffers grow to half as much again.
    EXPECT_EQ(buffer->indexBuffer->getSize(), 180u);
    EXPECT_EQ(buffer->streams->getStream(0).buffer->getSize(), 720u);
    EXPECT_EQ(node->getIndexedParticles(), 10u);
    // Each particle is a quad of two triangles: six indices over four vertices, so 10 particles
    // give 60 and 40. The counts follow the particles, not the larger size of the buffers.
    EXPECT_EQ(buffer->indexCount, 60u);
    EXPECT_EQ(buffer->vertexCount, 40u);
    // Only the 120 bytes that hold indices are mapped; the rest of the 180 is spare room.
    const auto* indices =
        static_cast<const uint16_t*>(buffer->indexBuffer->map(video::EBMA_READ, 0, 120, 0));
    ASSERT_NE(indices, nullptr);
    // The last quad is number 9, so its vertices start at 9 * 4 = 36 and its indices at 9 * 6 =
    // 54. The two triangles share the edge between its first and third vertex.
    const uint16_t last[6] = {36, 37, 38, 38, 39, 36};
    EXPECT_EQ(std::memcmp(indices + 54, last, sizeof last), 0);
    buffer->indexBuffer->unmap();
    // A draw without new particles leaves the buffers as they are.
    node->render(1);
    // With 10 particles still needing 120 bytes, the 180 at hand are enough; growing on every draw
    // would show here as a larger size.
    EXPECT_EQ(buffer->indexBuffer->getSize(), 180u);
}

}  // namespace
