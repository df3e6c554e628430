// Vehicle-sound packages of our writer read back: every version's optional
// fields, the configuration chosen by name with its events, sounds, layers
// and extra settings, and the packages that must be refused.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "VehicleSounds/vs_package.h"
#include "sound_test_support.h"
#include "sound_writer/zwvs_writer.h"

namespace {

using namespace vehicle_sounds;
using sound_writer::ZwvsConfiguration;
using sound_writer::ZwvsParameter;
using sound_writer::ZwvsSegment;

// Polls the decoding manager's four counts every 2 ms until their sum is zero, and gives up with
// false when the time has run out. The steady clock keeps a change of the system time from
// stretching or cutting the wait. With zero seconds the loop body never runs, so the answer is
// false even when nothing is pending.
bool Drained(double seconds = 5.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int32_t fresh = 0, decoding = 0, idle = 0, deferred = 0;
    while (std::chrono::steady_clock::now() < end) {
        VSDecodingManager::GetInstance()->Counts(&fresh, &decoding, &idle, &deferred);
        if (fresh + decoding + idle + deferred == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Builds the configuration that the tests share, mixing usable entries with ones the parser has to
// drop or clamp. It returns a fresh value, so a test can change one field and leave the rest
// valid. The expected numbers in the tests are tied to the values here and have to change with
// them.
ZwvsConfiguration Configuration(int32_t id, const std::string& name) {
    ZwvsConfiguration c;
    c.id = id;
    c.name = name;
    c.minRpm = 800;
    c.maxRpm = 7000;
    c.neutralGear = 0;
    c.firstGear = 1;
    c.loadLeak = 2.0f;      // held to 1
    c.rpmRateScale = 0.5f;  // held to 1, times 1400
    // Type 0, id 10. Parameter 1 is the number of samples, here 2. It has to stay the first
    // parameter, because the refusal test overwrites parameters[0] to ask for 5000 samples.
    sound_writer::ZwvsEvent clutch{
        0, 10, "clutch", 0.8f, {{1, true, 2.0f}, {2, true, 5.0f}, {9, false, 0}}};
    // Parameter 3 is repeated, one entry for each threshold. With N = 2 samples the first three
    // (0, 0.4, 1.0) count and 7.0 is surplus. Parameter 6 holds the id of the layer the event is
    // linked to, 20.
    sound_writer::ZwvsEvent turbo{1,
                                  11,
                                  "turbo",
                                  0.6f,
                                  {{1, true, 2.0f},
                                   {2, false, 0},
                                   {3, true, 0.0f},
                                   {3, true, 0.4f},
                                   {3, true, 1.0f},
                                   {3, true, 7.0f},
                                   {4, true, 0.2f},
                                   {5, true, 0.3f},
                                   {6, true, 20.0f}}};
    // The last value is the event's length in seconds. This event stands third here, yet it is
    // expected first in the parsed list, so the parser cannot simply keep file order.
    sound_writer::ZwvsEvent start{2, 12, "start", 1.0f, {}, 0.4f};
    // The fourth event has type 7, which yields no event: the parsed list is expected to hold
    // three.
    c.events = {clutch, turbo, start, {7, 0, "", 0, {}}};
    // Each entry gives a name, an event id and a segment id. "lost" points at event 99 and "none"
    // at segment 42, neither of which exists. Clutch therefore keeps two of its three entries.
    c.eventSounds = {{"c0", 10, 1, 0}, {"c1", 10, 2, 0},   {"t0", 11, 1, 0},   {"t1", 11, 2, 0},
                     {"s", 12, 3, 0},  {"lost", 99, 1, 0}, {"none", 10, 42, 0}};
    // The top of the pitch curve, 1.5, is the factor 1.5 in the headroom that the version test
    // expects.
    sound_writer::ZwvsLayer layer{20,
                                  "engine",
                                  0.9f,
                                  {{"rpm", 0, 0, {{0, 0, 0.2f}, {0, 7000, 1.0f}}},
                                   {"load", 1, 0, {{1, 0, 0.5f}, {0, 1, 1.0f}}},
                                   {"pitch", 0, 1, {{0, 0, 1.0f}, {0, 7000, 1.5f}}}}};
    c.layers = {layer};
    // The values differ from what older versions yield for fields they lack: fade-out curve 0
    // against 1, volume 0.7 against 1.0. Setting them equal would make the version checks pass
    // without proving anything.
    sound_writer::ZwvsLayerSound low;
    low.name = "low";
    low.layerId = 20;
    low.segmentId = 1;
    low.baseRpm = 1500;
    low.lowRpm = 800;
    low.highRpm = 4000;
    low.fadeInEndRpm = 1000;
    low.fadeOutStartRpm = 3500;
    low.fadeInCurve = 1;
    low.fadeOutCurve = 0;
    low.volume = 0.7f;
    low.rewindOutOfRange = 1;
    // A copy that differs from the valid sound only in its layer id, so the missing layer is the
    // one reason for it to be dropped.
    sound_writer::ZwvsLayerSound orphan = low;
    orphan.layerId = 77;
    c.layerSounds = {low, orphan};
    // Pairs of setting id and value: 0 and 1 are the LFO's rate and depth, 2 the layer it acts on,
    // 3 the volume, 4 the stereo positioning and 5 the downmix mode. Setting 8 carries no value.
    c.extras = {{0, true, 4.0f}, {1, true, 0.05f}, {2, true, 20.0f}, {3, true, 0.75f},
                {4, true, 1.0f}, {5, true, 1.95f}, {8, false, 0}};
    return c;
}

// Writes a package with three segments of 400 bytes, which is 200 mono frames of two bytes each,
// under ids 1 to 3. The sounds in Configuration refer to these ids, so the two must be kept in
// step.
std::vector<uint8_t> Package(const std::string& version, std::vector<ZwvsConfiguration> configs) {
    std::vector<ZwvsSegment> segments;
    sound_writer::ZwvsPackage package;
    package.version = version;
    for (int32_t id = 1; id <= 3; ++id) {
        ZwvsSegment s;
        s.id = id;
        s.codec = 0;
        // Taken before the data grows, so the segments start at 0, 400 and 800.
        s.offset = static_cast<int32_t>(package.segmentData.size());
        s.size = 400;
        s.frames = 200;
        // Segment 3 is the one the start-up sound plays, and its mode 2 is looked for again on
        // that event's voice.
        s.mode = id == 3 ? 2 : 0;
        s.gain = 0.5f;
        s.channels = 1;
        segments.push_back(s);
        package.segmentData.resize(package.segmentData.size() + 400, static_cast<uint8_t>(id));
    }
    package.chunks = sound_writer::ZwvsHeaderChunks(version, segments, configs);
    return sound_writer::WriteZwvs(package);
}

// The decoding manager is one instance shared by all tests, so work left over from one would show
// in the counts of the next. TearDown runs after the test's local packages are destroyed and
// before box_ is, so the wait covers whatever their release leaves to be finished.
class VehiclePackages : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(Drained()); }
    sonmo_test::SoundSandbox box_;
};

TEST_F(VehiclePackages, EachVersionReadsItsOwnFields) {
    for (const char* version : zwvs::kVersions) {
        SCOPED_TRACE(version);
        // Turns the version into a rank: "0.0.1" gives 0 and "0.0.4" gives 3. "0.1.0" needs its
        // own case, since its last digit would give -1.
        const int v = std::string(version) == "0.1.0" ? 4 : version[4] - '1';
        {
            // The inner scope destroys the package before the wait below, which then checks each
            // version by itself.
            VSPackage package;
            const std::string path =
                box_.Write("car.zwvs", Package(version, {Configuration(5, "Configuration0")}));
            ASSERT_TRUE(ParseSoundPackage(path.c_str(), "Configuration0", nullptr, &package));
            ASSERT_TRUE(package.parsed);
            ASSERT_EQ(package.segments.size(), 3u);
            EXPECT_FLOAT_EQ(package.segments[0].gain, v >= 3 ? 0.5f : 1.0f);
            EXPECT_EQ(package.configuration.id, 5);
            EXPECT_FLOAT_EQ(package.configuration.loadLeak, 1.0f);
            EXPECT_FLOAT_EQ(package.configuration.rpmRateScale, 1400.0f);
            ASSERT_EQ(package.layers.size(), 1u);
            const VSLayer& layer = *package.layers.front();
            EXPECT_EQ(layer.id, 20);
            EXPECT_STREQ(layer.name, "engine");
            EXPECT_NEAR(layer.Headroom(), 1.04f * 1.5f, 1e-6f);
            EXPECT_TRUE(layer.lfo);
            ASSERT_EQ(layer.Voices().size(), 1u);  // the orphan's layer does not exist
            const VSLayerSoundDescription& d = layer.Voices().front()->Description();
            EXPECT_EQ(d.fadeInCurve, 1);
            EXPECT_EQ(d.fadeOutCurve, v >= 1 ? 0 : 1);  // "0.0.1" has no fade-out curve
            EXPECT_EQ(d.rewindOutOfRange, v >= 2);
            EXPECT_FLOAT_EQ(d.volume, v >= 3 ? 0.7f : 1.0f);
            EXPECT_EQ(d.baseRpm, 1500);
        }
        EXPECT_TRUE(Drained());
    }
}

TEST_F(VehiclePackages, TheNamedConfigurationBuildsEventsAndSettings) {
    VSPackage package;
    ZwvsConfiguration other = Configuration(4, "Other");
    // Placed first in the file with a volume of 0.1, so that reading the wrong configuration's
    // settings shows up against the expected 0.75.
    other.extras = {{3, true, 0.1f}};
    const std::string path =
        box_.Write("car.zwvs", Package("0.1.0", {other, Configuration(5, "Configuration0")}));
    VSInitOptions options;
    // Integer division gives 163, a little under 10 ms in units of 1/16384 second. The LFO
    // increment expected below uses 163/16384 for that reason: it comes to about 0.2500, where an
    // exact 0.01 s would give 0.2513 and miss the tolerance.
    options.output.durationQ14 = 16384 / 100;
    ASSERT_TRUE(ParseSoundPackage(path.c_str(), "Configuration0", &options, &package));
    // The start-up event first, then clutch and turbo dump in file order.
    ASSERT_EQ(package.events.size(), 3u);
    auto it = package.events.begin();
    EXPECT_EQ((*it)->Type(), 2);
    EXPECT_EQ((*it)->VoiceCount(), 1);
    EXPECT_EQ((*it)->Voice(0)->Mode(), 2);
    ++it;
    EXPECT_EQ((*it)->Type(), 0);
    EXPECT_EQ((*it)->VoiceCount(), 3);  // N = 2 and the spare; "none" names no segment
    ++it;
    ASSERT_EQ((*it)->Type(), 1);
    // The cast is unchecked and relies on the type assertion just above, which ends the test if
    // another event stands here.
    auto* turbo = static_cast<VSTurboDumpEvent*>(it->get());
    EXPECT_EQ(turbo->LinkedLayer(), 20);
    // Thresholds 0, 0.4 and 1.0: N + 1 of them, the fourth in the file ignored.
    EXPECT_EQ(turbo->SampleFor(0.3f), 0);
    EXPECT_EQ(turbo->SampleFor(0.5f), 1);
    EXPECT_TRUE(package.hasTurboDump);
    EXPECT_TRUE(package.hasStartup);
    // This configuration's settings, not the other's.
    EXPECT_FLOAT_EQ(package.extra.volume, 0.75f);
    EXPECT_FLOAT_EQ(package.extra.lfoDepth, 0.05f);
    EXPECT_NEAR(package.extra.lfoIncrement, 4.0f * 6.2831855f * (163 / 16384.0f), 1e-6f);
    EXPECT_TRUE(package.extra.stereoPositional);
    EXPECT_EQ(package.extra.downmix, 2);
}

TEST_F(VehiclePackages, SettingsAtTheirLimits) {
    const struct {
        float downmix;
        int32_t mode;
        float scale;
        float rpmRate;
    } rows[] = {{2.1f, 0, 12.0f, 14000.0f}, {-0.1f, 0, 0.5f, 1400.0f}, {1.95f, 2, 3.0f, 4200.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.downmix);
        ZwvsConfiguration c = Configuration(1, "c");
        c.extras = {{5, true, row.downmix}};
        c.rpmRateScale = row.scale;
        VSPackage package;
        const std::string path = box_.Write("car.zwvs", Package("0.1.0", {c}));
        ASSERT_TRUE(ParseSoundPackage(path.c_str(), "c", nullptr, &package));
        EXPECT_EQ(package.extra.downmix, row.mode);
        EXPECT_FLOAT_EQ(package.configuration.rpmRateScale, row.rpmRate);
    }
}

TEST_F(VehiclePackages, RefusedPackagesAndNames) {
    // The directory's name field has 32 bytes, so 31 characters and a closing zero are the longest
    // name that fits.
    const std::string name31(31, 'n');
    {
        VSPackage package;
        const std::string path =
            box_.Write("long.zwvs", Package("0.1.0", {Configuration(1, name31)}));
        EXPECT_TRUE(ParseSoundPackage(path.c_str(), name31.c_str(), nullptr, &package));
        EXPECT_TRUE(package.parsed);
    }
    {
        VSPackage package;
        EXPECT_FALSE(ParseSoundPackage(box_.Path("long.zwvs").c_str(), (name31 + "n").c_str(),
                                       nullptr, &package));
        EXPECT_EQ(package.stream, nullptr);
    }
    // Configurations that cannot be read, each refusal said once, naming the
    // package: a configuration chunk before any selection, a directory
    // without the one asked for, another configuration where the directory
    // points, and a configuration cut by the end of the header.
    {
        // A directory of configuration `id` named "c" whose chunk follows it
        // (at 24 + 8 + 44), holding only the id `conf`.
        const auto pointing = [](int32_t id, uint8_t conf) {
            sound_writer::ZwvsPackage raw;
            std::vector<uint8_t> cfgs = {1, 0, 0, 0, static_cast<uint8_t>(id), 0, 0, 0, 'c'};
            // Pads the name to its full 32 bytes after the count and the id, which puts the chunk
            // offset at byte 40 of the directory.
            cfgs.resize(8 + 32, 0);
            cfgs.insert(cfgs.end(), {76, 0, 0, 0});
            sound_writer::AppendZwvsChunk(&raw.chunks, "Cfgs", cfgs);
            // Four bytes are enough for the id comparison and nothing more. A matching id
            // therefore gets past that check and runs into the end of the header, while a
            // different one is refused first.
            sound_writer::AppendZwvsChunk(&raw.chunks, "Conf", {conf, 0, 0, 0});
            return sound_writer::WriteZwvs(raw);
        };
        sound_writer::ZwvsPackage early;
        sound_writer::AppendZwvsChunk(&early.chunks, "Conf", std::vector<uint8_t>(4, 0));
        const struct {
            const char* name;
            std::vector<uint8_t> bytes;
            const char* line;
        } rows[] = {
            {"early.zwvs", sound_writer::WriteZwvs(early),
             "a configuration comes before its directory"},
            {"other.zwvs", Package("0.1.0", {Configuration(1, "other")}),
             "its directory has no configuration \"c\""},
            {"another.zwvs", pointing(2, 1),
             "configuration 1 comes before the selected configuration 2"},
            {"cut.zwvs", pointing(1, 1), "the header ends inside its \"Conf\" chunk"},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            VSPackage package;
            const std::string path = box_.Write(row.name, row.bytes);
            // Comparing the whole captured text, not searching in it, is what proves that the
            // refusal is reported exactly once.
            const std::string said = sonmo_test::CapturedStderr(
                [&] { EXPECT_FALSE(ParseSoundPackage(path.c_str(), "c", nullptr, &package)); });
            EXPECT_EQ(said, "vehicle sound package: " + path + ": " + row.line + "\n");
            EXPECT_EQ(package.stream, nullptr);
        }
    }
    // A count far beyond its chunk is refused before anything is made for it.
    {
        sound_writer::ZwvsPackage raw;
        // The count is little-endian, 0x7FFFFFFF, and no record follows it.
        sound_writer::AppendZwvsChunk(&raw.chunks, "Segm", {0xFF, 0xFF, 0xFF, 0x7F});
        VSPackage package;
        const std::string path = box_.Write("count.zwvs", sound_writer::WriteZwvs(raw));
        const std::string said = sonmo_test::CapturedStderr(
            [&] { EXPECT_FALSE(ParseSoundPackage(path.c_str(), "c", nullptr, &package)); });
        EXPECT_EQ(said, "vehicle sound package: " + path +
                            ": 2147483647 records do not fit their chunk\n");
    }
    // An event of more samples than a header could describe.
    {
        ZwvsConfiguration c = Configuration(1, "c");
        // This is the clutch event's sample count, raised from 2.
        c.events[0].parameters[0].value = 5000.0f;
        VSPackage package;
        const std::string path = box_.Write("samples.zwvs", Package("0.1.0", {c}));
        const std::string said = sonmo_test::CapturedStderr(
            [&] { EXPECT_FALSE(ParseSoundPackage(path.c_str(), "c", nullptr, &package)); });
        EXPECT_EQ(said, "vehicle sound package: " + path + ": an event of 5000 samples\n");
    }
    // A directory pointing back at itself ends the reading instead of looping.
    {
        sound_writer::ZwvsPackage raw;
        std::vector<uint8_t> cfgs = {1, 0, 0, 0, 3, 0, 0, 0};
        cfgs.push_back('c');
        cfgs.resize(8 + 32, 0);
        // Offset 24 is where the directory chunk itself begins, right after the file header.
        cfgs.insert(cfgs.end(), {24, 0, 0, 0});
        sound_writer::AppendZwvsChunk(&raw.chunks, "Cfgs", cfgs);
        VSPackage package;
        EXPECT_TRUE(ParseSoundPackage(box_.Write("back.zwvs", sound_writer::WriteZwvs(raw)).c_str(),
                                      "c", nullptr, &package));
        // The call succeeds although no configuration was read, so a caller has to look at parsed
        // as well as the returned value.
        EXPECT_FALSE(package.parsed);
    }
    // An empty header parses with no content.
    {
        VSPackage package;
        EXPECT_TRUE(ParseSoundPackage(box_.Write("empty.zwvs", sound_writer::WriteZwvs({})).c_str(),
                                      "c", nullptr, &package));
        EXPECT_TRUE(package.events.empty());
    }
}

TEST_F(VehiclePackages, FuzzedRingSizesLeaveTheVoiceSilent) {
    // Found by the fuzzer: a layer sound whose segment rate and RPM range
    // asked for rings of gigabytes, and one whose numbers made the ring's
    // size NaN (converting it to an integer was undefined).
    for (const char* name : {"vehicle_package_huge_ring.zwvs", "vehicle_package_nan_ring.zwvs"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(sound_writer::ReadFile(std::string(SONMO_TEST_DATA "/") + name, &bytes));
        VSPackage package;
        // The result is left unchecked on purpose: what matters is the size of the rings in
        // whatever layers were built.
        ParseSoundPackage(box_.Write(name, bytes).c_str(), "Configuration0", nullptr, &package);
        for (const std::unique_ptr<VSLayer>& layer : package.layers) {
            for (const VSLayerSound* voice : layer->Voices()) {
                // The product is formed in 64 bits so that a huge ring cannot wrap round to a
                // small number and pass. Ring 0 is asked for its capacity only when the voice has
                // rings; a voice without them counts as zero bytes.
                EXPECT_LE(static_cast<int64_t>(voice->RingCount()) *
                              (voice->RingCount() > 0 ? voice->Ring(0).capacity : 0),
                          kMaxRingBytes);
            }
        }
        // Without a layer the loop above would have checked nothing and the test would pass
        // emptily.
        EXPECT_FALSE(package.layers.empty());
    }
}

}  // namespace
