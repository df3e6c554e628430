// The world streaming set-up: the tick's rules against a scripted target,
// the settings read from a device profile, the level archive as our writer
// and Python's zipfile make it, the LOD range merge and the texture distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "device_profile_text.h"
#include "kqtools/archive_writer.h"
#include "kqtools/level_archive_writer.h"
#include "param_group_set.h"
#include "settings_manager.h"
#include "streaming/level_archive.h"
#include "streaming/level_archive_format.h"
#include "streaming/lod_range_set.h"
#include "streaming/stream_tick.h"
#include "streaming/streaming_settings.h"
#include "streaming/texture_distance_tracker.h"
#include "vertix/io/file_system.h"
#include "vertix/io/memory_read_file.h"

namespace {

namespace fs = std::filesystem;
using namespace kqgame::streaming;
using vertix::core::vector3df;

// Records what the tick asked of the streamers, in order.
class ScriptedTarget : public IStreamTickTarget {
public:
    bool canStream = true;
    vector3df camera;
    // Updates still running on the "worker"; each sleep finishes one.
    int32_t pending = 0;
    // StartUpdate adds "+i" to its record while this is on, which shows whether the tick set the
    // flag before it started the update.
    bool runInline = false;
    std::vector<std::string> calls;

    bool CanStream() override { return canStream; }
    vector3df CameraPoint() override { return camera; }
    void RunPendingLoadAll() override { calls.push_back("loadall"); }
    int32_t PendingUpdateCount() override { return pending; }
    // The focus is cut to whole numbers, so a queued update at (100, 200) reads "push@100,200" and
    // an inline one with the flag on "inline+i@6000,8001".
    void StartUpdate(const vector3df& focus, bool runNow) override {
        calls.push_back(std::string(runNow ? "inline" : "push") + (runInline ? "+i" : "") + "@" +
                        std::to_string(int(focus.x)) + "," + std::to_string(int(focus.y)));
        // An inline update is over when the call returns; only a queued one stays pending for
        // later ticks to see.
        if (!runNow)
            ++pending;
    }
    void CommitLodChanges() override { calls.push_back("lod"); }
    void CommitUploads() override { calls.push_back("uploads"); }
    void SetRunInline(bool on) override { runInline = on; }
    // Lowering the count here is what ends a tick's wait: with two updates pending it takes
    // exactly two sleeps.
    void SleepOneMillisecond() override {
        calls.push_back("sleep");
        --pending;
    }
    // Queries and SetRunInline leave no entry, so the joined text shows just the loads, updates,
    // commits and sleeps, in order.
    std::string Joined() const {
        std::string out;
        for (const std::string& c : calls)
            out += (out.empty() ? "" : " ") + c;
        return out;
    }
};

TEST(StreamTick, StartsWorkOnlyOnOddFramesOfPlay) {
    struct Case {
        bool normalFrame;
        uint32_t frame;
        CStreamTick::Result result;
        const char* calls;
    } cases[] = {
        {true, 7, CStreamTick::Result::kStarted, "loadall push@100,200 lod uploads"},
        {true, 8, CStreamTick::Result::kRecorded, "loadall"},
        // Loading ticks only follow the camera, odd frame or not.
        {false, 7, CStreamTick::Result::kRecorded, "loadall"},
        {false, 8, CStreamTick::Result::kRecorded, "loadall"},
    };
    for (const Case& c : cases) {
        // A fresh target and tick for each case keep the last position at the origin. The camera
        // is about 224 units away, far too near to count as a jump.
        ScriptedTarget target;
        target.camera = {100, 200, 50};
        CStreamTick tick;
        EXPECT_EQ(tick.Run(target, c.normalFrame, c.frame), c.result) << c.frame;
        EXPECT_EQ(target.Joined(), c.calls) << c.normalFrame << " frame " << c.frame;
        // The position is recorded in all four cases, including those that start no update.
        EXPECT_FLOAT_EQ(tick.LastX(), 100.0f);
        EXPECT_FLOAT_EQ(tick.LastY(), 200.0f);
    }
}

TEST(StreamTick, TheFirstTickComparesAgainstTheOrigin) {
    // 10000 exactly is no jump; a camera further out on its first tick is,
    // even while loading: the update runs inline and is committed at once.
    ScriptedTarget near;
    // The squares 36,000,000 and 64,000,000 add up to the square of 10000, so this camera lies
    // exactly on the limit.
    near.camera = {6000, 8000, 0};
    CStreamTick nearTick;
    EXPECT_EQ(nearTick.Run(near, false, 2), CStreamTick::Result::kRecorded);

    ScriptedTarget far;
    // One unit more in y gives a squared distance of 100,016,001, just past the limit of
    // 100,000,000. The height of 900 plays no part.
    far.camera = {6000, 8001, 900};
    CStreamTick farTick;
    EXPECT_EQ(farTick.Run(far, false, 2), CStreamTick::Result::kJumped);
    // The commits come twice: once for what was finished before the jump, and once for the inline
    // update's own results.
    EXPECT_EQ(far.Joined(), "loadall lod uploads inline+i@6000,8001 lod uploads");
    // The flag has to be off again after the jump, or later queued updates would run under it too.
    EXPECT_FALSE(far.runInline);
}

TEST(StreamTick, AJumpWaitsForTheWorkerThenRunsInline) {
    ScriptedTarget target;
    CStreamTick tick;
    target.camera = {10, 10, 0};
    // This start leaves one update pending and records (10, 10) as the position the next tick
    // compares with.
    ASSERT_EQ(tick.Run(target, true, 1), CStreamTick::Result::kStarted);
    // The worker still runs the first update when the camera jumps: the
    // tick drains it before it commits and starts the inline one.
    target.pending = 2;
    target.calls.clear();
    // The camera moves 20010 units in y. The frame is even, which shows that a jump doesn't wait
    // for an odd one.
    target.camera = {10, -20000, 0};
    EXPECT_EQ(tick.Run(target, true, 2), CStreamTick::Result::kJumped);
    EXPECT_EQ(target.Joined(), "loadall sleep sleep lod uploads inline+i@10,-20000 lod uploads");
    // Height doesn't count: streaming distances lie in the plane.
    target.calls.clear();
    // Only the height changes, by 50000. On an even frame a tick without a jump merely records, so
    // any other result would mean that height was counted.
    target.camera = {10, -20000, 50000};
    EXPECT_EQ(tick.Run(target, true, 4), CStreamTick::Result::kRecorded);
}

TEST(StreamTick, ABusyWorkerOnlyCommitsAndNothingRunsWithoutACamera) {
    ScriptedTarget target;
    // Frame 3 of play would normally start an update, but one is still pending, so no second one
    // is queued and the finished work is still committed.
    target.pending = 1;
    CStreamTick tick;
    EXPECT_EQ(tick.Run(target, true, 3), CStreamTick::Result::kBusy);
    EXPECT_EQ(target.Joined(), "loadall lod uploads");

    ScriptedTarget none;
    none.canStream = false;
    // This camera is far enough out to be a jump, so an idle result and a last x of 0 show that
    // the tick stops before it looks at the position.
    none.camera = {50000, 0, 0};
    CStreamTick idle;
    EXPECT_EQ(idle.Run(none, true, 3), CStreamTick::Result::kIdle);
    EXPECT_TRUE(none.calls.empty());
    EXPECT_FLOAT_EQ(idle.LastX(), 0.0f);
}

// A settings manager whose device profile is the given "Device" group body.
class Profile {
public:
    // ReadStreamingSettings isn't handed a manager, so the tests keep a Profile in scope around
    // each call to it.
    explicit Profile(const std::string& body) { AdoptDeviceProfile(mManager, body); }

private:
    CSettingsManager mManager;
};

// A missing or zero radius makes the pair fall back to the camera: with a draw distance of 8000
// the radii are 8000 and 13000. Without a camera the fallback is 0 for both, while a complete pair
// from the profile still counts.
TEST(StreamingSettings, RadiiComeFromTheProfileOnlyWhenBothAreSet) {
    struct Case {
        const char* profile;
        bool camera;
        float add;
        float safe;
    } cases[] = {
        {"", true, 8000, 13000},
        {R"(<int name="Streaming_RadiusAdd" value="3000"/>)", true, 8000, 13000},
        {R"(<int name="Streaming_RadiusAdd" value="3000"/><int name="Streaming_RadiusSafe" value="0"/>)",
         true, 8000, 13000},
        {R"(<int name="Streaming_RadiusAdd" value="3000"/><int name="Streaming_RadiusSafe" value="4500"/>)",
         true, 3000, 4500},
        {R"(<int name="Streaming_RadiusAdd" value="1"/><int name="Streaming_RadiusSafe" value="1"/>)",
         false, 1, 1},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case adopts its own profile, so keys set by one case can't leak into the next.
        Profile profile(c.profile);
        SStreamingSettings s;
        std::string error;
        ASSERT_TRUE(ReadStreamingSettings(c.camera, 8000.0f, s, &error)) << error;
        EXPECT_FLOAT_EQ(s.radiusAdd, c.add) << c.profile;
        EXPECT_FLOAT_EQ(s.radiusSafe, c.safe) << c.profile;
        // No profile in this table names the texture distance key, so this checks its default.
        EXPECT_TRUE(s.useTexDistance);
    }
}

TEST(StreamingSettings, BufferSizesAreUnitsOfAThousandBlocks) {
    // The literals join into one group body, so all five keys are read in a single pass.
    Profile profile(R"(<int name="Streaming_VertexBuffer" value="6"/>)"
                    R"(<int name="Streaming_IndexBuffer" value="8"/>)"
                    R"(<int name="Streaming_LOD1_Range" value="7000"/>)"
                    R"(<int name="Streaming_MaxLodDistance" value="20000"/>)"
                    R"(<bool name="Streaming_UseTexDistance" value="false"/>)");
    SStreamingSettings s;
    ASSERT_TRUE(ReadStreamingSettings(true, 100.0f, s, nullptr));
    // Six units are 6 MiB, or 6,291,456 bytes. The product is taken in 64 bits so that a wrong,
    // huge block count can't wrap round to the expected size.
    EXPECT_EQ(uint64_t(s.vertexBlockCount()) * kVertexBlockBytes, 6u << 20);
    // An index unit is 256 KiB, a quarter of a vertex unit, so 8 units are 2 MiB.
    EXPECT_EQ(uint64_t(s.indexBlockCount()) * kIndexBlockBytes, 8u * 256u * 1024u);
    EXPECT_EQ(s.lod1Range, 7000);
    EXPECT_EQ(s.maxLodDistance, 20000);
    EXPECT_FALSE(s.useTexDistance);
}

TEST(StreamingSettings, PoolsAreHeldToWhatCanExist) {
    // A byte count where MiB are meant overflows 32 bits many times over:
    // the device profile's ranges hold each pool to what can exist as the
    // file is read (0 to 256 MiB of vertices, 0 to 1,024 units of indices).
    struct Held {
        const char* field;
        int given;
        int used;
    };
    // 6291456 and 2097152 are 6 MiB and 2 MiB written as bytes. 257 and 1025 lie one past each
    // limit, and -1 lies below zero. The read still succeeds in each case, with the value held to
    // the nearest end of its range.
    for (const Held& c : {Held{"Streaming_VertexBuffer", 6291456, 256},
                          Held{"Streaming_VertexBuffer", -1, 0},
                          Held{"Streaming_IndexBuffer", 2097152, 1024},
                          Held{"Streaming_IndexBuffer", 1025, 1024},
                          Held{"Streaming_VertexBuffer", 257, 256}}) {
        Profile profile("<int name=\"" + std::string(c.field) + "\" value=\"" +
                        std::to_string(c.given) + "\"/>");
        SStreamingSettings s;
        std::string error;
        ASSERT_TRUE(ReadStreamingSettings(true, 100.0f, s, &error)) << c.field << " " << c.given;
        // The field's name decides which pool is measured; the other one isn't set in this
        // profile.
        const bool vertex = std::string(c.field) == "Streaming_VertexBuffer";
        const uint64_t bytes = vertex ? uint64_t(s.vertexBlockCount()) * kVertexBlockBytes
                                      : uint64_t(s.indexBlockCount()) * kIndexBlockBytes;
        // Both upper ends come to the same 268,435,456 bytes: 256 units of 1 MiB or 1024 units of
        // 256 KiB.
        EXPECT_EQ(bytes, vertex ? uint64_t(c.used) << 20 : uint64_t(c.used) * 256u * 1024u)
            << c.field << " " << c.given;
    }
    // The two pools are held together: each at its own largest is twice what
    // both may take.
    struct Joint {
        int vertexMiB;
        int indexUnits;
        bool fits;
    };
    // Four index units weigh as much as one vertex unit. 128 and 512 make 128 MiB each and just
    // fit; one more index unit adds 262,144 bytes and one more vertex unit 1,048,576, and either
    // is refused.
    for (const Joint& c :
         {Joint{128, 512, true}, Joint{256, 0, true}, Joint{0, 1024, true}, Joint{128, 513, false},
          Joint{129, 512, false}, Joint{256, 1024, false}}) {
        Profile profile("<int name=\"Streaming_VertexBuffer\" value=\"" +
                        std::to_string(c.vertexMiB) +
                        "\"/><int name=\"Streaming_IndexBuffer\" value=\"" +
                        std::to_string(c.indexUnits) + "\"/>");
        SStreamingSettings s;
        std::string error;
        EXPECT_EQ(ReadStreamingSettings(true, 100.0f, s, &error), c.fits)
            << c.vertexMiB << " " << c.indexUnits;
        if (!c.fits) {
            // Only the fixed part of the message is compared, since the total in front of it
            // differs from case to case.
            EXPECT_NE(error.find("bytes of pools together, more than 268435456"), std::string::npos)
                << error;
        }
    }
}

// Level archives in a temporary folder mounted as the file system's first.
class LevelFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep the folders of test runs in parallel apart.
        mDir = fs::temp_directory_path() /
               ("kq_level_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left a folder of the same name, and an old
        // level_01.zip in it would spoil the test that expects none.
        fs::remove_all(mDir);
        fs::create_directories(mDir);
        mFiles = vertix::Ref<vertix::io::CFileSystem>(new vertix::io::CFileSystem(nullptr));
        // The folder is mounted while still empty. Archives are written into it later, so opening
        // one has to look at the folder as it is then.
        ASSERT_TRUE(mFiles->addFolderArchive(mDir.string().c_str(), false, true));
    }
    // The test framework calls this after a failed assertion too, so the folder goes away either
    // way.
    void TearDown() override { fs::remove_all(mDir); }

    // Each member's content is its own name, so reading a member back shows whether the right one
    // was opened. Names in the given list are left out.
    static std::vector<kqtools::ArchiveEntry> Members(const std::vector<std::string>& leave) {
        std::vector<kqtools::ArchiveEntry> members;
        const std::string names[] = {kBihStructMember,  kBihDataMember,           kBatchInfoMember,
                                     kStreamInfoMember, kLodSelectorMember,       kLodDataMember,
                                     kLodTableMember,   "level_01_materials.bdae"};
        for (const std::string& name : names) {
            if (std::find(leave.begin(), leave.end(), name) != leave.end())
                continue;
            members.push_back({name, std::vector<uint8_t>(name.begin(), name.end()), false});
        }
        return members;
    }
    void WriteLevel(const std::vector<std::string>& leave) {
        kqtools::LevelArchiveOptions options;
        // The writer refuses a level that lacks a required member unless told otherwise; the tests
        // need such archives to see how opening them fails.
        options.allowMissingRequired = true;
        std::vector<uint8_t> zip;
        ASSERT_TRUE(kqtools::buildLevelArchive("level_01", Members(leave), options, zip));
        ASSERT_TRUE(kqtools::writeBytes((mDir / "level_01.zip").string(), zip.data(), zip.size()));
    }
    // Expects are used because a fatal assertion can't stand in a function that returns a value.
    static std::string Text(vertix::io::IReadFile* file) {
        std::string text(size_t(file->getSize()), '\0');
        // Starting from the beginning makes the result independent of how far the file was read
        // before.
        file->seek(0);
        EXPECT_EQ(file->read(text.data(), uint32_t(text.size())), int32_t(text.size()));
        return text;
    }

    fs::path mDir;
    vertix::Ref<vertix::io::CFileSystem> mFiles;
};

TEST_F(LevelFolder, OpensEveryMemberByName) {
    WriteLevel({});
    SLevelArchiveFiles files;
    std::string error;
    ASSERT_TRUE(OpenLevelArchive(*mFiles, kLevelName, files, &error)) << error;
    EXPECT_TRUE(files.HasLod());
    // The names are spelled out here rather than taken from the constants, so a changed constant
    // fails the test.
    EXPECT_EQ(Text(files.streamInfo.get()), "stream_info.bin");
    EXPECT_EQ(Text(files.bihData.get()), "bih_data.bin");
    EXPECT_EQ(Text(files.lodTable.get()), "lod_table.bin");
    EXPECT_EQ(Text(files.materials.get()), "level_01_materials.bdae");
}

TEST_F(LevelFolder, WithoutOneLodFileEverythingElseLoads) {
    // The LOD files work as a set: without the table there is no LOD, though the selector that is
    // present is still opened.
    WriteLevel({kLodTableMember});
    SLevelArchiveFiles files;
    std::string error;
    ASSERT_TRUE(OpenLevelArchive(*mFiles, kLevelName, files, &error)) << error;
    EXPECT_FALSE(files.HasLod());
    EXPECT_TRUE(files.lodSelector);
    EXPECT_EQ(Text(files.batchInfo.get()), "batch_info.bin");
}

TEST_F(LevelFolder, ReportsAMissingArchiveOrRequiredMember) {
    SLevelArchiveFiles files;
    std::string error;
    // Nothing has been written into the folder yet, so the archive itself is missing.
    EXPECT_FALSE(OpenLevelArchive(*mFiles, kLevelName, files, &error));
    EXPECT_EQ(error, "the level archive \"level_01.zip\" can't be opened");

    // Both absent members have to appear in one message. The error string and the result are used
    // again from the failed call, so the new message must replace the old one.
    WriteLevel({kStreamInfoMember, "level_01_materials.bdae"});
    EXPECT_FALSE(OpenLevelArchive(*mFiles, kLevelName, files, &error));
    EXPECT_EQ(error,
              "the level archive \"level_01.zip\" lacks \"stream_info.bin\", "
              "\"level_01_materials.bdae\"");
    // The archive does hold this member, so an empty reference shows that a failed open hands out
    // nothing, not even what it could find.
    EXPECT_FALSE(files.bihStruct);
}

TEST_F(LevelFolder, ReadsAnArchiveMadeByPythonsZipfile) {
    const fs::path script = mDir / "make.py";
    // The temporary stream closes at the end of this statement, so the script is completely on
    // disk before Python starts. It deflates five members and stores the one given as a ZipInfo,
    // so both methods are read.
    std::ofstream(script) << "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                             "for n in ['bih_struct.bin', 'bih_data.bin', 'batch_info.bin',\n"
                             "          'stream_info.bin', 'level_01_materials.bdae']:\n"
                             "    z.writestr(n, (n + '!') * 50)\n"
                             "z.writestr(zipfile.ZipInfo('lod_data.bin'), b'stored')\n"
                             "z.close()\n";
    const std::string command =
        "python3 " + script.string() + " " + (mDir / "level_01.zip").string();
    ASSERT_EQ(std::system(command.c_str()), 0) << "python3 with zipfile is required";
    SLevelArchiveFiles files;
    std::string error;
    ASSERT_TRUE(OpenLevelArchive(*mFiles, kLevelName, files, &error)) << error;
    // Of the three LOD files the script writes only the data, which isn't enough.
    EXPECT_FALSE(files.HasLod());
    std::string expected;
    // The expected text is 50 times 15 characters, 750 bytes, which deflate shrinks well; a reader
    // that returned the packed bytes would differ in both length and content.
    for (int i = 0; i < 50; ++i)
        expected += "batch_info.bin!";
    EXPECT_EQ(Text(files.batchInfo.get()), expected);
    EXPECT_EQ(Text(files.lodData.get()), "stored");
}

TEST(LevelArchiveWriter, RefusesAnIncompleteLevel) {
    std::vector<kqtools::ArchiveEntry> members = {{"bih_struct.bin", {1}, false}};
    std::vector<uint8_t> zip;
    std::string error;
    EXPECT_FALSE(kqtools::buildLevelArchive("level_01", members, {}, zip, &error));
    // Several members are missing, but the message names just the first.
    EXPECT_EQ(error, "missing member 'bih_data.bin'");
    // The list still lacks the data file, yet the error is now about the repeated name, so repeats
    // are found before gaps.
    members.push_back(members[0]);
    EXPECT_FALSE(kqtools::buildLevelArchive("level_01", members, {}, zip, &error));
    EXPECT_EQ(error, "member 'bih_struct.bin' repeats");
}

TEST(LodRangeSet, TheProfileRangesReplaceTheFilesWhereTheyExist) {
    struct Case {
        // The columns are the set's ranges and hysteresis, the file's thresholds and hysteresis,
        // and then the merged pair expected.
        std::vector<float> ranges, hysteresis, fileT, fileH, wantT, wantH;
    } cases[] = {
        // The set decides for the entries it has.
        {{3000, 7000}, {200, 400}, {100, 200}, {10, 20}, {3000, 7000}, {200, 400}},
        // More file thresholds than set entries: the rest from the file.
        {{3000}, {200}, {100, 200, 300}, {10, 20, 30}, {3000, 200, 300}, {200, 20, 30}},
        // An empty side keeps the file's values.
        {{}, {200}, {100, 200}, {10, 20}, {100, 200}, {10, 20}},
        {{3000, 7000}, {}, {100, 200}, {10, 20}, {100, 200}, {10, 20}},
        // Never more thresholds than the file gives.
        {{3000, 7000}, {200, 400}, {100}, {10}, {3000}, {200}},
    };
    for (const Case& c : cases) {
        CLodRangeSet set(c.ranges, c.hysteresis);
        std::vector<float> t, h;
        set.Merge(c.fileT, c.fileH, t, h);
        EXPECT_EQ(t, c.wantT);
        EXPECT_EQ(h, c.wantH);
    }
    // Whatever kind the file names, the selector chooses by distance.
    CLodRangeSet set({3000, 7000}, {200, 400});
    // The file asks for projected area with thresholds 1 and 2, but a distance selector comes
    // back. Two thresholds separate three levels.
    auto selector = set.CreateSelector(vertix::scene::kLODSelectorProjectedArea, {1, 2}, {0, 0});
    ASSERT_TRUE(selector);
    EXPECT_EQ(selector->getType(), vertix::scene::kLODSelectorDistance);
    EXPECT_EQ(selector->getLODCount(), 3u);
}

TEST(TextureDistance, MeasuresToTheNearestPointOfTheBox) {
    const vertix::core::aabbox3df box(0, 0, 0, 10, 10, 10);
    EXPECT_EQ(DistanceToBox({5, 5, 5}, box), 0);
    // The point is 3 beyond the box in x, 4 in y and level with its top in z, which makes a
    // distance of 5.
    EXPECT_EQ(DistanceToBox({13, 14, 10}, box), 5);
    // The gaps are 3 in x and about 4.9 in z; the root of 33.01 is about 5.7, and the fraction is
    // dropped.
    EXPECT_EQ(DistanceToBox({-3, 5, 14.9f}, box), 5);  // 5.97 truncates
    // The square of 3e30 doesn't fit a float and the distance doesn't fit an int, so the result
    // must stop at the largest int.
    EXPECT_EQ(DistanceToBox({3e30f, 0, 0}, box), INT32_MAX);
    // A minimum of -1 means none is known yet. A plain comparison would keep it for ever, as no
    // distance is below it; the first distance, 40, has to replace it.
    int32_t minimum = -1;
    LowerMinimumDrawDistance(minimum, 40);
    EXPECT_EQ(minimum, 40);
    LowerMinimumDrawDistance(minimum, 60);
    EXPECT_EQ(minimum, 40);
    LowerMinimumDrawDistance(minimum, 12);
    EXPECT_EQ(minimum, 12);
}

}  // namespace

namespace {

TEST(StreamingSettings, TheDemoProfileDefinesEveryStreamingKey) {
    vertix::Ref<vertix::io::CFileSystem> files(new vertix::io::CFileSystem(nullptr));
    ASSERT_TRUE(files->addFolderArchive(KQ_SOURCE_DIR "/content/demo/settings", false, true));
    CSettingsManager manager(files.get());
    manager.LoadTable("DeviceProfile", false);
    const FixedString128 table("DeviceProfile");
    // Every device inherits from one of the two shared profiles.
    for (const char* device : {"ios_high", "ios_low"}) {
        // The same manager takes both profiles in turn, so the second pass reads its values after
        // the switch from the first device.
        manager.ApplyProfile("DeviceProfile", device, "Device");
        // Only the presence of each key is tested here; whether the values work together is left
        // to the full read below.
        for (const char* key : kqgame::streaming::kStreamingIntKeys) {
            int32_t value = 0;
            EXPECT_TRUE(manager.GetInt("Device", FixedString128(key), value, table))
                << device << " lacks " << key;
        }
        for (const char* key : kqgame::streaming::kStreamingBoolKeys) {
            bool value = false;
            EXPECT_TRUE(manager.GetBool("Device", FixedString128(key), value, table))
                << device << " lacks " << key;
        }
        kqgame::streaming::SStreamingSettings settings;
        std::string error;
        EXPECT_TRUE(kqgame::streaming::ReadStreamingSettings(true, 5000.0f, settings, &error))
            << device << ": " << error;
        // The comparison is strict: equal radii would fail as well.
        EXPECT_GT(settings.radiusSafe, settings.radiusAdd) << device;
    }
}

}  // namespace
