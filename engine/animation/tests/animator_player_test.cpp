// The animator player on generated scene files: key search and interpolation
// modes against hand-computed values (one shared search and per-track
// searches, key data in the image and streamed), relative mode, delta targets
// across a loop, clip selection and events, and files whose key data is
// missing, damaged or whose shared key times are a false claim.
#include "vertix/animation/animator_player.h"

#include <cstring>
#include <memory>

#include "kqtools/bdae_animation_sets.h"
#include "scene_source_support.h"
#include "track_test_support.h"
#include "vertix/animation/animation_set.h"
#include "vertix/animation/animation_streaming_manager.h"
#include "vertix/animation/animation_target_table.h"
#include "vertix/animation/animation_values_buffer.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"

namespace vertix::collada::test {
namespace {

using kqtools::BdaeAnimationSegment;
using kqtools::BdaeClip;

constexpr uint32_t kRootWord = 0x20;
constexpr uint32_t kRootEvents = 0x48;
constexpr uint32_t kRootFlags = 0x50;

// Six keys at frames 0, 10, ..., 50 (0, 333, 667, 1000, 1333, 1667 ms). The
// hip's x is 10 per key (0 to 50), the arm's 100 + 2 per key; y and z stay.
const std::vector<int32_t> kFrames = {0, 10, 20, 30, 40, 50};

std::vector<float> positions(float x0, float dx, float y, int32_t first, int32_t count) {
    std::vector<float> out;
    for (int32_t k = first; k < first + count; ++k) {
        out.insert(out.end(), {x0 + dx * float(k), y, 2.0f});
    }
    return out;
}

// What a generated clip file holds.
struct ClipFile {
    // Root animation word: the tracks share their key times.
    int32_t sharedWord = 1;
    // First word of the key-data blocks (2: searchable key-time tables).
    uint32_t blockWord = 2;
    bool streamed = false;
    bool relative = false;
    // The arm gets its own key times (frames 0, 25, 50; x 100, 105, 110).
    bool armOwnTimes = false;
    bool noKeyData = false;
    std::vector<BdaeClip> clips = {{"walk", 0, 3000, 333}};
    int32_t timelineEnd = 3000;
    std::vector<kqtools::BdaeEventKey> events;
};

kqtools::BdaeChannel positionChannel(const char* target, int32_t times, int32_t values) {
    return singleSamplerChannel(std::string(target) + "-position", target, kTargetPosition,
                                BdaeTimeEncoding::U8Frames, times, values, 12);
}

// Key buffers of frames [first, first + count): 0 times, 1 hip, 2 arm, and
// with the arm's own times 3 its times and 4 its values.
std::vector<std::vector<uint8_t>> keyBuffers(const ClipFile& shape, int32_t first, int32_t count) {
    std::vector<int32_t> frames(kFrames.begin() + first, kFrames.begin() + first + count);
    std::vector<std::vector<uint8_t>> buffers = {
        kqtools::bdaeKeyTimes(BdaeTimeEncoding::U8Frames, frames),
        bytesOf(positions(0.0f, 10.0f, 1.0f, first, count)),
        bytesOf(positions(100.0f, 2.0f, 1.0f, first, count)),
    };
    if (shape.armOwnTimes) {
        buffers.push_back(kqtools::bdaeKeyTimes(BdaeTimeEncoding::U8Frames, {0, 25, 50}));
        buffers.push_back(bytesOf(positions(100.0f, 5.0f, 1.0f, 0, 3)));
    }
    return buffers;
}

std::vector<uint8_t> clipFileBytes(const ClipFile& shape) {
    kqtools::BdaeSceneWriter writer;
    kqtools::BdaeAnimation animation;
    animation.channels.push_back(positionChannel("hip", 0, 1));
    animation.channels.push_back(shape.armOwnTimes ? positionChannel("arm", 3, 4)
                                                   : positionChannel("arm", 0, 2));
    if (!shape.streamed && !shape.noKeyData) {
        kqtools::BdaeKeyData block;
        block.word = shape.blockWord;
        block.buffers = keyBuffers(shape, 0, 6);
        animation.keyData.push_back(block);
    }
    std::string error;
    EXPECT_TRUE(kqtools::writeAnimation(writer, animation, &error)) << error;
    uint32_t flags = shape.relative ? 1u : 0u;
    if (shape.streamed) {
        // Frames 0 to 30 in the first segment, 30 to 50 in the second.
        std::vector<BdaeAnimationSegment> segments(2);
        segments[0] = {0, 999, shape.blockWord, keyBuffers(shape, 0, 4), false};
        segments[1] = {1000, shape.timelineEnd, shape.blockWord, keyBuffers(shape, 3, 3), false};
        kqtools::writeAnimationSegments(writer, segments);
        flags |= kAnimationFlagOnDemand;
    }
    kqtools::writeClipLibrary(writer, shape.clips, 0, shape.timelineEnd);
    kqtools::BdaeBuilder& b = writer.builder();
    b.rootU32(kRootWord, uint32_t(shape.sharedWord));
    b.rootU32(kRootFlags, flags);
    if (!shape.events.empty()) {
        b.align(8);
        const kqtools::BdaeBuilder::Label events = b.here();
        kqtools::writeAnimationEvents(writer, {4, shape.events});
        b.rootRel32(kRootEvents, events);
    }
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.build(bytes, &error)) << error;
    return bytes;
}

class PlayerTest : public TrackFileTest {
protected:
    void SetUp() override {
        TrackFileTest::SetUp();
        streaming_ = std::make_unique<AnimationStreamingManager>();
    }

    void TearDown() override {
        player_.reset();
        root_.reset();
        libraries_.clear();
        sceneDb_ = CColladaDatabase();
        streaming_.reset();
        TrackFileTest::TearDown();
    }

    // root > hip > arm, both at (-1, -1, -1) until animated.
    void makeScene() {
        SceneSource source;
        source.scenes.push_back(sceneOf({node("hip", {}, {node("arm")})}));
        sceneDb_ = test::load(source);
        root_ = constructScene(sceneDb_, nullptr, 0);
        ASSERT_TRUE(root_);
        std::vector<SNodeByUID> nodes;
        collectNodesByUID(root_.get(), nodes, sceneDb_.getFile());
        for (const SNodeByUID& pair : nodes) {
            (pair.first == "hip" ? hip_ : pair.first == "arm" ? arm_ : unused_) = pair.second;
        }
        ASSERT_NE(hip_, nullptr);
        ASSERT_NE(arm_, nullptr);
        for (scene::ISceneNode* n : {hip_, arm_}) {
            n->setPosition({-1.0f, -1.0f, -1.0f});
        }
    }

    CColladaDatabase openClip(const ClipFile& shape, const std::string& name) {
        fileSystem_->add(name, clipFileBytes(shape));
        Ref<CBinaryResourceFile> file = manager_->load(name.c_str(), kLoadDefault);
        EXPECT_TRUE(file);
        CColladaDatabase db(file.get());
        libraries_.push_back(db);
        return db;
    }

    // A player over a set of the given clip files, attached to the scene.
    void play(const std::vector<ClipFile>& clips) {
        makeScene();
        Ref<CAnimationSet> set(new CAnimationSet());
        for (size_t i = 0; i < clips.size(); ++i) {
            set->addLibrary(openClip(clips[i], "clip" + std::to_string(i) + ".bdae"));
        }
        set->buildTracks();
        ASSERT_EQ(set->getTrackCount(), 2);
        player_ = Ref<CSceneNodeAnimatorPlayer>(new CSceneNodeAnimatorPlayer(set.get()));
        player_->onAttach(root_.get());
        ASSERT_NE(binding(), nullptr);
        ASSERT_EQ(binding()->getTarget(hipTrack()), hip_);
    }

    CAnimationTargetTable* binding() const { return player_->getBinding(); }
    scene::IPlaybackController* timeline() const { return player_->getTimeline(); }
    int32_t trackOf(const char* name) const {
        const CAnimationSet* set = player_->getAnimationSet();
        for (int32_t k = 0; k < set->getTrackCount(); ++k) {
            if (std::strcmp(CColladaDatabase::readName(set->getTrack(k)), name) == 0) {
                return k;
            }
        }
        ADD_FAILURE() << "no track " << name;
        return 0;
    }
    int32_t hipTrack() const { return trackOf("hip"); }
    int32_t armTrack() const { return trackOf("arm"); }

    // Hip and arm in a one-slot buffer evaluated at `time`; a marker shows
    // what nothing was written to.
    struct Evaluated {
        float hip[3];
        float arm[3];
    };
    Evaluated evaluateAt(float time) {
        CAnimationValuesBuffer buffer(binding(), 1);
        EXPECT_NE(buffer.getData(), nullptr);
        prepareBinding(binding());
        const float marker[3] = {-7.0f, -7.0f, -7.0f};
        for (int32_t t : {hipTrack(), armTrack()}) {
            std::memcpy(buffer.valueOf(t, 0), marker, sizeof(marker));
        }
        player_->evaluateValuesAt(binding(), {&buffer, 0}, time);
        Evaluated out;
        std::memcpy(out.hip, buffer.valueOf(hipTrack(), 0), sizeof(out.hip));
        std::memcpy(out.arm, buffer.valueOf(armTrack(), 0), sizeof(out.arm));
        return out;
    }
    // The x of hip and arm; y and z are the keys' 1 and 2.
    std::pair<float, float> evaluatedAt(float time) {
        const Evaluated e = evaluateAt(time);
        EXPECT_FLOAT_EQ(e.hip[1], 1.0f);
        EXPECT_FLOAT_EQ(e.hip[2], 2.0f);
        return {e.hip[0], e.arm[0]};
    }

    // The x of hip and arm after one frame of `step` from time `from`.
    std::pair<float, float> appliedAt(float from, float step) {
        timeline()->setTime(from);
        player_->applyAnimation(root_.get(), step);
        return {hip_->getPosition().x, arm_->getPosition().x};
    }

    std::unique_ptr<AnimationStreamingManager> streaming_;
    CColladaDatabase sceneDb_;
    std::vector<CColladaDatabase> libraries_;
    Ref<CRootSceneNode> root_;
    scene::ISceneNode* hip_ = nullptr;
    scene::ISceneNode* arm_ = nullptr;
    scene::ISceneNode* unused_ = nullptr;
    Ref<CSceneNodeAnimatorPlayer> player_;
};

struct KeyRow {
    int32_t mode;
    float time;
    // Hand-computed from the key times in ms: with the one shared search
    // (which snaps in mode 3) and with the handlers' own searches (which
    // only know "interpolate or not").
    float hipX, armX;
    float hipOwn, armOwn;
};

// Key ms 0, 333, 667, 1000, 1333, 1667.
const KeyRow kKeyRows[] = {
    // (500 - 333) / 334 = 0.5
    {kInterpolationLinear, 500.0f, 15.0f, 103.0f, 15.0f, 103.0f},
    // On key 1: no interpolation.
    {kInterpolationLinear, 333.0f, 10.0f, 102.0f, 10.0f, 102.0f},
    // A jump far ahead and back: the binary search finds the keys.
    {kInterpolationLinear, 1600.0f, 40.0f + 10.0f * 267.0f / 334.0f,
     108.0f + 2.0f * 267.0f / 334.0f, 40.0f + 10.0f * 267.0f / 334.0f,
     108.0f + 2.0f * 267.0f / 334.0f},
    {kInterpolationLinear, 100.0f, 10.0f * 100.0f / 333.0f, 100.0f + 2.0f * 100.0f / 333.0f,
     10.0f * 100.0f / 333.0f, 100.0f + 2.0f * 100.0f / 333.0f},
    // Beyond the last key.
    {kInterpolationLinear, 2500.0f, 50.0f, 110.0f, 50.0f, 110.0f},
    {kInterpolationLinear, 0.0f, 0.0f, 100.0f, 0.0f, 100.0f},
    {kInterpolationNone, 500.0f, 10.0f, 102.0f, 10.0f, 102.0f},
    {kInterpolationNone, 1600.0f, 40.0f, 108.0f, 40.0f, 108.0f},
    // Fraction 0.2: key k; 0.8: key k + 1; 0.5: interpolated.
    {kInterpolationSnap, 400.0f, 10.0f, 102.0f, 10.0f + 10.0f * 67.0f / 334.0f,
     102.0f + 2.0f * 67.0f / 334.0f},
    {kInterpolationSnap, 600.0f, 20.0f, 104.0f, 10.0f + 10.0f * 267.0f / 334.0f,
     102.0f + 2.0f * 267.0f / 334.0f},
    {kInterpolationSnap, 500.0f, 15.0f, 103.0f, 15.0f, 103.0f},
};

struct FileVariant {
    const char* what;
    ClipFile shape;
    // Whether the player searches the keys once for all tracks.
    bool sharedSearch;
    // Played without a streaming manager (only key data in the image).
    bool withoutManager = false;
};

ClipFile variant(int32_t sharedWord, uint32_t blockWord, bool streamed) {
    ClipFile shape;
    shape.sharedWord = sharedWord;
    shape.blockWord = blockWord;
    shape.streamed = streamed;
    return shape;
}

TEST_F(PlayerTest, KeysAndInterpolationModesGiveHandComputedValues) {
    const FileVariant variants[] = {
        {"in the image, one shared search", variant(1, 2, false), true},
        {"in the image, shared key times in a block the player may not search",
         variant(1, 0, false), false},
        {"in the image, per-track searches", variant(0, 2, false), false},
        {"streamed, one shared search", variant(1, 2, true), true},
        {"streamed, per-track searches", variant(0, 0, true), false},
        {"in the image, no streaming manager", variant(1, 2, false), true, true},
    };
    for (const FileVariant& v : variants) {
        SCOPED_TRACE(v.what);
        if (v.withoutManager) {
            streaming_.reset();
        }
        play({v.shape});
        for (const KeyRow& row : kKeyRows) {
            SCOPED_TRACE(testing::Message() << "mode " << row.mode << " at " << row.time);
            player_->setInterpolationMode(row.mode);
            const float hipX = v.sharedSearch ? row.hipX : row.hipOwn;
            const float armX = v.sharedSearch ? row.armX : row.armOwn;
            const auto [hipBuffer, armBuffer] = evaluatedAt(row.time);
            EXPECT_NEAR(hipBuffer, hipX, 1e-4);
            EXPECT_NEAR(armBuffer, armX, 1e-4);
            // The same values written onto the nodes by a frame that lands there.
            const auto [hipNode, armNode] = appliedAt(row.time, 0.0f);
            EXPECT_NEAR(hipNode, hipX, 1e-4);
            EXPECT_NEAR(armNode, armX, 1e-4);
            // One track on its own always searches its own keys.
            float track[3] = {};
            player_->evaluateTrack(hipTrack(), track, row.time);
            EXPECT_NEAR(track[0], row.hipOwn, 1e-4) << "evaluateTrack";
        }
        TearDown();
        SetUp();
    }
}

TEST_F(PlayerTest, TheTimelineAdvancesByTheStepBeforeValuesAreWritten) {
    play({ClipFile{}});
    timeline()->setTime(0.0f);
    player_->applyAnimation(root_.get(), 500.0f);
    EXPECT_FLOAT_EQ(timeline()->getTime(), 500.0f);
    EXPECT_NEAR(hip_->getPosition().x, 15.0f, 1e-4);
    EXPECT_EQ(binding()->getFrameCounter(), 1);
    player_->applyAnimation(root_.get(), 500.0f);
    EXPECT_NEAR(hip_->getPosition().x, 30.0f, 1e-4);
    EXPECT_EQ(binding()->getFrameCounter(), 2);
}

TEST_F(PlayerTest, AFalseClaimOfSharedKeyTimesSearchesEachTrackOnItsOwnKeys) {
    // The arm has three keys; searching them with the hip's six would read
    // past its values.
    ClipFile shape;
    shape.armOwnTimes = true;
    play({shape});
    // Arm keys at 0, 833, 1667 ms with x 100, 105, 110.
    const struct {
        float time, hipX, armX;
    } rows[] = {
        {1600.0f, 40.0f + 10.0f * 267.0f / 334.0f, 105.0f + 5.0f * 767.0f / 834.0f},
        {500.0f, 15.0f, 100.0f + 5.0f * 500.0f / 833.0f},
        {2000.0f, 50.0f, 110.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.time);
        const auto [hipX, armX] = evaluatedAt(row.time);
        EXPECT_NEAR(hipX, row.hipX, 1e-4);
        EXPECT_NEAR(armX, row.armX, 1e-4);
        const auto [hipNode, armNode] = appliedAt(row.time, 0.0f);
        EXPECT_NEAR(armNode, row.armX, 1e-4);
    }
}

TEST_F(PlayerTest, MissingOrDamagedKeyDataGivesNoValuesAndNoCrash) {
    ClipFile shape;
    shape.noKeyData = true;
    play({shape});
    const auto [hipX, armX] = appliedAt(500.0f, 16.0f);
    EXPECT_FLOAT_EQ(hipX, -1.0f) << "the node keeps its place";
    EXPECT_FLOAT_EQ(armX, -1.0f);
    float track[3] = {-5.0f, -5.0f, -5.0f};
    player_->evaluateTrack(hipTrack(), track, 500.0f);
    EXPECT_FLOAT_EQ(track[0], -5.0f);
    // In a buffer a track without keys holds the target's own value.
    const Evaluated e = evaluateAt(500.0f);
    for (float c : e.hip) {
        EXPECT_FLOAT_EQ(c, -1.0f);
    }
    TearDown();
    SetUp();

    // A streamed segment whose block lies past the end of the file is
    // refused: its times give nothing, the other segment still plays.
    ClipFile streamed;
    streamed.streamed = true;
    std::vector<uint8_t> bytes = clipFileBytes(streamed);
    size_t at = 0;
    for (size_t i = 0; i + 8 <= bytes.size(); i += 4) {
        int32_t s, e;
        std::memcpy(&s, &bytes[i], 4);
        std::memcpy(&e, &bytes[i + 4], 4);
        if (s == 1000 && e == streamed.timelineEnd) {
            at = i;
            break;
        }
    }
    ASSERT_NE(at, 0u);
    const uint32_t pastTheEnd = 0x40000000u;
    std::memcpy(&bytes[at + 24], &pastTheEnd, 4);
    makeScene();
    fileSystem_->add("damaged.bdae", bytes);
    Ref<CBinaryResourceFile> file = manager_->load("damaged.bdae", kLoadDefault);
    ASSERT_TRUE(file);
    libraries_.push_back(CColladaDatabase(file.get()));
    player_ = Ref<CSceneNodeAnimatorPlayer>(new CSceneNodeAnimatorPlayer(libraries_.back()));
    player_->onAttach(root_.get());
    ASSERT_NE(binding(), nullptr);
    EXPECT_FLOAT_EQ(appliedAt(1600.0f, 0.0f).first, -1.0f);
    EXPECT_NEAR(appliedAt(500.0f, 0.0f).first, 15.0f, 1e-4);
}

// What the apply overrides of the delta test received.
struct Received {
    int calls = 0;
    uint8_t mode = 0xFF;
    float value[3] = {};
};

void receive(const IAnimationTrackHandler*, void*, const void*, uint8_t mode, const void* value,
             void* context) {
    auto* received = static_cast<Received*>(context);
    received[mode == 0 ? 1 : 0].calls += 1;
    received[mode == 0 ? 1 : 0].mode = mode;
    std::memcpy(received[mode == 0 ? 1 : 0].value, value, sizeof(received->value));
}

TEST_F(PlayerTest, DeltaTargetsReceiveTheChangeSinceThePreviousFrameAcrossTheLoop) {
    ClipFile shape;
    shape.clips = {{"walk", 0, 1667, 0}};
    shape.timelineEnd = 1667;
    play({shape});
    // Hip: a delta target (x, y relative, z absolute); arm: an override that
    // takes absolute values. Key values: hip x 10 per key, y 1, z 2.
    const struct {
        const char* what;
        float from, step;
        float change[3];
        float armX;
    } rows[] = {
        {"within the range", 1000.0f, 333.0f, {10.0f, 0.0f, 2.0f}, 108.0f},
        // 1500 + 300 wraps to 133: (end - 1500) + (133 - start), not 133 - 1500.
        {"across the end",
         1500.0f,
         300.0f,
         {5.0f + 10.0f * 133.0f / 333.0f, 0.0f, 2.0f},
         100.0f + 2.0f * 133.0f / 333.0f},
    };
    Received received[2];
    Ref<SAnimationApplyOverrides> overrides(
        new SAnimationApplyOverrides(player_->getAnimationSet()));
    overrides->setOverride(hipTrack(), &receive, 0x05);
    overrides->setOverride(armTrack(), &receive, 0);
    overrides->context = received;
    binding()->setApplyOverrides(overrides.get());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        received[0] = received[1] = Received{};
        timeline()->setTime(row.from);
        player_->applyAnimation(root_.get(), row.step);
        ASSERT_EQ(received[0].calls, 1);
        EXPECT_EQ(received[0].mode, 0x05);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(received[0].value[c], row.change[c], 1e-4) << "component " << c;
        }
        ASSERT_EQ(received[1].calls, 1);
        EXPECT_NEAR(received[1].value[0], row.armX, 1e-4);
        EXPECT_FLOAT_EQ(hip_->getPosition().x, -1.0f) << "overridden targets are not written";
        EXPECT_FLOAT_EQ(arm_->getPosition().x, -1.0f);

        // Evaluated into a buffer, the delta target's slot holds the change.
        timeline()->setTime(row.from);
        CAnimationValuesBuffer buffer(binding(), 1);
        EXPECT_FALSE(player_->evaluateValues(binding(), {&buffer, 0}, row.step));
        const float* change = reinterpret_cast<const float*>(buffer.valueOf(hipTrack(), 0));
        const float* arm = reinterpret_cast<const float*>(buffer.valueOf(armTrack(), 0));
        EXPECT_NEAR(change[0], row.change[0], 1e-4);
        EXPECT_NEAR(change[2], row.change[2], 1e-4);
        EXPECT_NEAR(arm[0], row.armX, 1e-4);
    }
    // Between two given times, without moving the timeline.
    timeline()->setTime(42.0f);
    CAnimationValuesBuffer buffer(binding(), 1);
    player_->evaluateValuesBetween(binding(), {&buffer, 0}, 1000.0f, 1333.0f);
    EXPECT_NEAR(reinterpret_cast<const float*>(buffer.valueOf(hipTrack(), 0))[0], 10.0f, 1e-4);
    EXPECT_FLOAT_EQ(timeline()->getTime(), 42.0f);
}

TEST_F(PlayerTest, RelativeModeGivesValuesRelativeToTheReferencePose) {
    ClipFile plain;
    ClipFile alreadyRelative;
    alreadyRelative.relative = true;
    play({plain, alreadyRelative});
    player_->setRelativeMode(true);
    // Reference time 333 ms: x 10 (hip) and 102 (arm); y and z unchanged.
    CAnimationValuesBuffer buffer(binding(), 1);
    prepareBinding(binding());
    player_->evaluateValuesAt(binding(), {&buffer, 0}, 1000.0f);
    float hip[3], arm[3];
    std::memcpy(hip, buffer.valueOf(hipTrack(), 0), sizeof(hip));
    std::memcpy(arm, buffer.valueOf(armTrack(), 0), sizeof(arm));
    EXPECT_NEAR(hip[0], 20.0f, 1e-4);
    EXPECT_NEAR(hip[1], 0.0f, 1e-6);
    EXPECT_NEAR(arm[0], 4.0f, 1e-4);
    EXPECT_TRUE(player_->isRelativeMode());

    // A clip whose values are relative already is evaluated plainly.
    player_->setAnimation(1);
    ASSERT_TRUE(player_->isClipRelative());
    player_->evaluateValuesAt(binding(), {&buffer, 0}, 1000.0f);
    std::memcpy(hip, buffer.valueOf(hipTrack(), 0), sizeof(hip));
    EXPECT_NEAR(hip[0], 30.0f, 1e-4);
}

TEST_F(PlayerTest, ClipSelectionIgnoresIndexesOutsideTheSetAndKeepsTheEventsCallback) {
    ClipFile first;
    first.events = {{500, {"step"}}, {1200, {"land", "dust"}}};
    ClipFile second;
    second.clips = {};
    second.timelineEnd = 1200;
    second.events = {{100, {"second"}}};
    play({first, second});
    std::vector<std::string> fired;
    player_->setEventsCallback(
        [](const SAnimationEvent* event, void* user, float) {
            static_cast<std::vector<std::string>*>(user)->push_back(event->name);
        },
        &fired);

    EXPECT_FLOAT_EQ(player_->getDuration(), 3000.0f);
    for (int32_t bad : {-1, 2}) {
        player_->setAnimation(bad);
        EXPECT_EQ(player_->getAnimation(), 0);
        EXPECT_FLOAT_EQ(player_->getDuration(), 3000.0f);
    }
    timeline()->setTime(0.0f);
    player_->applyAnimation(root_.get(), 600.0f);
    player_->applyAnimation(root_.get(), 700.0f);
    EXPECT_EQ(fired, (std::vector<std::string>{"step", "land", "dust"}));

    // The last clip: its range (no sub-clips), its track base and events.
    player_->setAnimation(1);
    EXPECT_EQ(player_->getAnimation(), 1);
    EXPECT_EQ(player_->getTrackBase(), 2);
    EXPECT_FLOAT_EQ(player_->getDuration(), 1200.0f);
    EXPECT_FLOAT_EQ(timeline()->getCurrentClipEnd(), 1200.0f);
    fired.clear();
    player_->applyAnimation(root_.get(), 150.0f);
    EXPECT_EQ(fired, (std::vector<std::string>{"second"}));

    // A null timeline installs a looping one with the current clip's range.
    player_->setController(nullptr);
    ASSERT_NE(dynamic_cast<CLoopingTimelineController*>(timeline()), nullptr);
    EXPECT_FLOAT_EQ(timeline()->getCurrentClipEnd(), 1200.0f);
    EXPECT_EQ(player_->getAnimation(), 1);
}

TEST_F(PlayerTest, EventsWithoutACallbackAreLogged) {
    ClipFile shape;
    shape.events = {{500, {"step"}}};
    play({shape});
    timeline()->setTime(0.0f);
    player_->applyAnimation(root_.get(), 600.0f);
    bool warned = false, named = false;
    for (const std::string& line : linesAt(1)) {
        warned = warned || line.find("Warning - Event not handled") != std::string::npos;
        named = named || line.find("step") != std::string::npos;
    }
    EXPECT_TRUE(warned);
    EXPECT_TRUE(named);
}

}  // namespace
}  // namespace vertix::collada::test
