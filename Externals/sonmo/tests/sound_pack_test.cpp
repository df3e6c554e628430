// The sound pack over hand-typed XML: every attribute's conversion, label
// look-ups through colliding hashes, each kind of event request with rand
// seeded, and the declarations to a running engine.
#include "sonmo/sound_pack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_unit.h"
#include "sonmo/file_system.h"
#include "sonmo/random.h"
#include "sonmo/sonmo.h"
#include "sound_test_support.h"
#include "sound_writer/archive_writer.h"

namespace {

using sonmo::SonmoSoundPackXML;
using sonmo::SoundPackSoundView;
using sonmo_test::SoundSandbox;

// Gives each test an empty pack and a sandbox for its files. The helpers look sounds and events up
// by label, so they exercise the look-up as well as the conversion.
class SoundPackTest : public ::testing::Test {
protected:
    // The ratio is static and thus shared by all packs in the process. A test that changes it
    // would otherwise alter the bank limits seen by the tests after it.
    void TearDown() override { SonmoSoundPackXML::s_maxPlaybacksRatio = 1.0f; }

    // Wraps the body in the root element and goes through a real file. The file name is the same
    // each time, so a second Load in one test overwrites the file and replaces what the pack held.
    bool Load(const std::string& body) {
        return pack_.LoadXML(box_.Write("pack.xml", "<soundpack>" + body + "</soundpack>").c_str());
    }
    SoundPackSoundView Sound(const char* label) {
        SoundPackSoundView view;
        // An unknown label gives index -1, which makes the getter fail. The test is then marked as
        // failed with the label, and the default view is returned.
        EXPECT_TRUE(pack_.GetSoundView(pack_.FindSoundIndex(label), &view)) << label;
        return view;
    }
    sonmo::EmitterParams Emitter(const char* label) {
        sonmo::EmitterParams info;
        EXPECT_TRUE(pack_.GetEmitterInfo(pack_.FindSoundIndex(label), &info)) << label;
        return info;
    }
    // The sounds an event yields over `requests` requests (-1 for none).
    std::vector<int32_t> Requests(const char* event, int requests) {
        std::vector<int32_t> picks;
        const int32_t index = pack_.FindEventIndex(event);
        for (int i = 0; i < requests; ++i) {
            // -2 is neither a sound index nor the -1 of a silent request, so a result that was
            // never written stands out in the list.
            int32_t sound = -2;
            EXPECT_TRUE(pack_.PickEventSound(index, &sound));
            picks.push_back(sound);
        }
        return picks;
    }

    SoundSandbox box_;
    SonmoSoundPackXML pack_;
};

TEST_F(SoundPackTest, LabelHashIsTheCrc32OfTheLowerCasedText) {
    // Vectors from Python's zlib.crc32.
    EXPECT_EQ(sonmo::SoundPackLabelHash(""), 0u);
    // The mixed-case label must give the hash of "explosion_big"; this is what lets look-ups
    // ignore case.
    EXPECT_EQ(sonmo::SoundPackLabelHash("Explosion_BIG"), 3561549812u);
    EXPECT_EQ(sonmo::SoundPackLabelHash("a"), 3904355907u);
}

TEST_F(SoundPackTest, GroupAttributesConvertAndDefault) {
    ASSERT_TRUE(Load(R"(<config apiversion="2.13.7" nameofgame="VELD2" console="linux"/>
        <groups size="3">
          <group name="master" gain="-6" basepitch="1200" enable="No" mode3d="Y" bus="AUX1"
                 mingainmod="-6" maxgainmod="0" minpitchmod="-50" maxpitchmod="50"
                 refdistance="2" maxdistance="40" rolloff="0.5" killonresume="yes"
                 fadeonplay="0.25" fadeonstop="1.5" randomstartposition="y" playbackdelay="0.1"/>
          <group name="sfx" parent="MASTER" basepitch="-1200" enable="no" mode3d="r"/>
        </groups>
        <sounds size="3">
          <sound label="a" group="Master"/>
          <sound label="b" group="sfx" mode3d="Y" basegain="x"/>
          <sound label="c" group="sfx" mode3d="n" bus="AUX2" basegain="-6"/>
        </sounds>)"));
    EXPECT_STREQ(pack_.NameOfGame(), "VELD2");
    EXPECT_STREQ(pack_.Console(), "linux");
    EXPECT_EQ(pack_.DescriptorVersion(), nullptr);
    int32_t major = 0, minor = 0, patch = 0;
    pack_.GetApiVersion(&major, &minor, &patch);
    // Folds the three parts of "2.13.7" into one number: 2 * 10000 + 13 * 100 + 7 = 21307.
    EXPECT_EQ(major * 10000 + minor * 100 + patch, 21307);
    // "size" 3 with two elements: only the elements become records.
    ASSERT_EQ(pack_.GroupCount(), 2);
    sonmo::GroupParams master, sfx, third;
    ASSERT_TRUE(pack_.GetGroupParams(0, &master));
    ASSERT_TRUE(pack_.GetGroupParams(1, &sfx));
    EXPECT_FALSE(pack_.GetGroupParams(2, &third));
    // Gains are written in decibels and stored as factors: 10^(-6 / 20) = 0.501187.
    EXPECT_NEAR(master.volume, 0.501187f, 1e-6f);
    EXPECT_TRUE(master.enabled);  // only a lower-case 'n' says no
    EXPECT_FALSE(sfx.enabled);
    // The parent is written "MASTER" while the group is called "master", so this reference ignores
    // case too.
    EXPECT_EQ(sfx.parentId, 0);

    const sonmo::EmitterParams a = Emitter("a");
    // Pitch is written in cents, 1200 to the octave, so the factor is 2^(1200 / 1200) = 2.
    EXPECT_FLOAT_EQ(a.pitch, 2.0f);
    EXPECT_NEAR(a.randomGainMin, 0.501187f, 1e-6f);
    EXPECT_EQ(a.randomGain, 1);
    EXPECT_TRUE(a.randomPitch);
    EXPECT_FLOAT_EQ(a.randomPitchMin, -50.0f);
    EXPECT_FALSE(a.is3D);  // "Y" is not 'y': the group is 2D
    EXPECT_TRUE(a.relative);
    EXPECT_STREQ(a.busName, "AUX1");
    EXPECT_FLOAT_EQ(a.referenceDistance, 2.0f);
    EXPECT_FLOAT_EQ(a.maxDistance, 40.0f);
    EXPECT_FLOAT_EQ(a.rolloffFactor, 0.5f);
    EXPECT_TRUE(a.killOnResume);
    EXPECT_TRUE(a.randomStart);
    EXPECT_FLOAT_EQ(a.fadeInTime, 0.25f);
    EXPECT_FLOAT_EQ(a.fadeOutTime, 1.5f);
    EXPECT_FLOAT_EQ(a.playbackDelay, 0.1f);

    // Shows that a sound takes values from its own group only, not from that group's parent. The
    // pitch is 0.5 from sfx, where including master's factor of 2 would give 1. Master's random
    // gain, kill-on-resume flag and fade-out are likewise absent, so the defaults apply.
    const sonmo::EmitterParams b = Emitter("b");
    EXPECT_FLOAT_EQ(b.pitch, 0.5f);
    EXPECT_FLOAT_EQ(b.gain, 1.0f);  // "x" does not parse
    EXPECT_TRUE(b.is3D);            // 'Y' keeps the group's listener-relative mode
    EXPECT_TRUE(b.relative);
    EXPECT_EQ(b.randomGain, 0);
    EXPECT_FALSE(b.killOnResume);
    EXPECT_FLOAT_EQ(b.fadeOutTime, 0.05f);
    // Here the sound's own attributes win: "n" turns off the 3D mode that its group asks for, and
    // the sound names a bus of its own.
    const sonmo::EmitterParams c = Emitter("c");
    EXPECT_FALSE(c.is3D);
    EXPECT_STREQ(c.busName, "AUX2");
    EXPECT_NEAR(c.gain, 0.501187f, 1e-6f);
}

TEST_F(SoundPackTest, SoundFilesFormatsAndFlags) {
    struct Row {
        const char* attributes;
        const char* fileName;
        int32_t decoder;
        int32_t loading;
        bool loop;
    };
    // Without a file name, the label keeps its spelling and gets the extension that belongs to the
    // format. Formats and loading flags must match in exact case: "OGG" yields no decoder and no
    // name, and "Load to RAM" counts as 0. Looping is on for "Yes" and "yes", but not for "true".
    const Row rows[] = {
        {R"(label="Boom" format="ogg")", "Boom.ogg", 2, 0, false},
        {R"(label="Boom" format="pcm" loop="Yes")", "Boom.wav", 1, 0, true},
        {R"(label="Boom" format="adpcm" loop="yes" loadingflags="load to ram")", "Boom.wav", 1, 1,
         true},
        {R"(label="Boom" format="mpc8" loop="n")", "Boom.mpc", 3, 0, false},
        {R"(label="Boom" format="mpc" loadingflags="load and decode")", "Boom.mpc", 3, 2, false},
        {R"(label="Boom" format="zwn" loadingflags="Load to RAM")", "Boom.zwn", 4, 0, false},
        {R"(label="Boom" format="bcw")", "Boom.bcw", 5, 0, false},
        {R"(label="Boom" format="OGG" loop="true")", nullptr, -1, 0, false},
        {R"(label="Boom" filename="sfx/boom.wav" format="pcm")", "sfx/boom.wav", 1, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.attributes);
        // The same pack object is loaded again for every row, so a value left over from the
        // previous row would be noticed.
        ASSERT_TRUE(
            Load(std::string(R"(<sounds size="1"><sound )") + row.attributes + "/></sounds>"));
        const SoundPackSoundView view = Sound("boom");
        EXPECT_STREQ(view.fileName, row.fileName);
        EXPECT_EQ(view.decoderType, row.decoder);
        EXPECT_EQ(view.loadingFlags, row.loading);
        EXPECT_EQ(view.loop, row.loop);
        sonmo::DataSourceParams source;
        ASSERT_TRUE(pack_.GetDataSourceInfo(0, &source));
        EXPECT_EQ(source.streamFactory, 1);
        // Compares the pointers and not the text: the data source must hand out the same string as
        // the view. In the "OGG" row both are null.
        EXPECT_EQ(source.streamArgument, view.fileName);
        EXPECT_EQ(source.decoderFactory, row.decoder);
        EXPECT_EQ(source.loadMode, row.loading);
        EXPECT_EQ(source.userValue, 0);
    }
}

TEST_F(SoundPackTest, BanksConvertPlaybacksBehaviourAndPriority) {
    // Set before Load, so the ratio is in place for the whole life of these records.
    SonmoSoundPackXML::s_maxPlaybacksRatio = 0.5f;
    ASSERT_TRUE(Load(R"(<banks size="7">
          <bank label="voices" maxplaybacks="3" behaviour="steal oldest" priority="7"/>
          <bank label="zero" maxplaybacks="0" behaviour="steal lowest priority" priority="x"/>
          <bank label="open" behaviour="steal low. prio. or old. same prio" parent="VOICES"/>
          <bank label="quiet" behaviour="steal quietest" threshold="-5" parent="nobody"/>
          <bank label="odd" behaviour="Steal oldest" maxplaybacks="2147483647"/>
          <notabank label="sibling" maxplaybacks="10"/>
        </banks>)"));
    // The behaviours are numbered 0 to 3 in the order of the first four banks. 4 stands for text
    // that is not recognised, such as "Steal oldest" with its capital, and for a missing
    // attribute. A parent that is missing or unknown becomes 0, and a missing threshold
    // -2147483647.
    struct Row {
        int32_t limit;
        int32_t behaviour;
        int32_t parent;
        bool hasPriority;
        int32_t priority;
        int32_t threshold;
    };
    const Row rows[] = {
        {1, 0, 0, true, 7, -2147483647},            // 1.5 truncated
        {1, 1, 0, false, 0, -2147483647},           // never below 1
        {2147483647, 2, 0, false, 0, -2147483647},  // absent: not scaled
        {2147483647, 3, 0, false, 0, -5},
        // Half of 2^31 - 1 in single precision is 2^30 exactly.
        {1073741824, 4, 0, false, 0, -2147483647},
        {5, 4, 0, false, 0, -2147483647},  // any following element is a record
    };
    // "size" 7 with six elements: six records, no seventh of defaults.
    ASSERT_EQ(pack_.BankCount(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        sonmo::PriorityBankParams bank;
        ASSERT_TRUE(pack_.GetBankParams(i, &bank));
        // The selector points at the one entry of `limits` that carries the playback limit; the
        // neighbouring entries checked here stay at -1.
        EXPECT_EQ(bank.limitSelector, 4);
        EXPECT_EQ(bank.limits[0], -1);
        EXPECT_EQ(bank.limits[3], -1);
        EXPECT_EQ(bank.limits[4], rows[i].limit);
        EXPECT_EQ(bank.behaviour, rows[i].behaviour);
        EXPECT_EQ(bank.parentIndex, rows[i].parent);
        // A priority that does not parse, such as "x", counts as no override at all and not as an
        // override with 0.
        EXPECT_EQ(bank.priorityOverride, rows[i].hasPriority);
        EXPECT_EQ(bank.overridePriority, rows[i].priority);
        EXPECT_EQ(bank.threshold, rows[i].threshold);
    }
    sonmo::PriorityBankParams open;
    ASSERT_TRUE(pack_.GetBankParams(2, &open));
    EXPECT_STREQ(open.name, "open");
}

TEST_F(SoundPackTest, HugePlaybackRatiosStayWithinTheLimit) {
    // Without the hold the float product would be converted past 2^31.
    SonmoSoundPackXML::s_maxPlaybacksRatio = 1e30f;
    ASSERT_TRUE(Load(R"(<banks size="1"><bank label="b" maxplaybacks="5"/></banks>)"));
    sonmo::PriorityBankParams bank;
    ASSERT_TRUE(pack_.GetBankParams(0, &bank));
    EXPECT_EQ(bank.limits[4], 2147483647);
}

TEST_F(SoundPackTest, RecordsFollowSizeAndNameReferencesPastIndex127) {
    // 200 groups and banks: a sound names the last of each.
    std::string groups = R"(<groups size="200">)";
    std::string banks = R"(<banks size="200">)";
    // Goes past 127 so that an index squeezed into a signed byte on its way to the sound would
    // come out wrong.
    for (int i = 0; i < 200; ++i) {
        groups += "<group name=\"g" + std::to_string(i) + "\"/>";
        banks += "<bank label=\"b" + std::to_string(i) + "\"/>";
    }
    ASSERT_TRUE(Load(groups + "</groups>" + banks + R"(</banks>
        <sounds size="2"><sound label="far" group="G199" bank="b150"/>
        <sound label="near" group="nothing" bank="nothing"/><sound label="beyond"/></sounds>)"));
    EXPECT_EQ(Sound("far").group, 199);
    EXPECT_EQ(Sound("far").bank, 150);
    // An unknown group or bank name does not reject the sound; it falls back to index 0.
    EXPECT_EQ(Sound("near").group, 0);
    EXPECT_EQ(Sound("near").bank, 0);
    EXPECT_EQ(pack_.FindSoundIndex("beyond"), -1);  // past "size"
    EXPECT_EQ(pack_.SoundCount(), 2);
    sonmo::DataSourceParams source;
    ASSERT_TRUE(pack_.GetDataSourceInfo(0, &source));
    // The data source has to carry the same group as the view, again with an index above 127.
    EXPECT_EQ(source.groupId, 199);
}

TEST_F(SoundPackTest, CustomParametersSplitAtCommas) {
    ASSERT_TRUE(Load(R"(<sounds size="3">
          <sound label="a" customparam="low, high,,x"/>
          <sound label="b" customparam=""/><sound label="c"/></sounds>
        <events size="1"><event label="e" customparam="q"/></events>)"));
    const sonmo::EmitterParams a = Emitter("a");
    // Must hold before the next line, which reads four pointers from the array. The pieces are not
    // trimmed, so " high" keeps its blank, and the empty piece between the two commas counts.
    ASSERT_EQ(a.customParameterCount, 4);
    const std::vector<std::string> pieces(a.customParameters, a.customParameters + 4);
    EXPECT_EQ(pieces, (std::vector<std::string>{"low", " high", "", "x"}));
    // An empty attribute means no parameters at all, not a single empty one.
    EXPECT_EQ(Emitter("b").customParameterCount, 0);
    EXPECT_EQ(Emitter("c").customParameters, nullptr);
}

TEST_F(SoundPackTest, LabelsAreFoundIgnoringCaseAndThroughCollisions) {
    // Three labels of one CRC-32 (0xe762fc12), two of another (Python's zlib).
    ASSERT_TRUE(Load(R"(<sounds size="8">
          <sound label="Explosion_Big"/><sound label="pmrwjtliqe"/>
          <sound label="aabafnxknq"/><sound label="wwqzqwjpvx"/>
          <sound label="guszrictzu"/><sound label="twin"/><sound label="twin"/><sound/>
        </sounds>)"));
    // Every label has to come back with its own index. A look-up that stopped at the first equal
    // hash would return the wrong sound for some of these.
    EXPECT_EQ(pack_.FindSoundIndex("explosion_big"), 0);
    EXPECT_EQ(pack_.FindSoundIndex("EXPLOSION_BIG"), 0);
    EXPECT_EQ(pack_.FindSoundIndex("pmrwjtliqe"), 1);
    EXPECT_EQ(pack_.FindSoundIndex("AABAFNXKNQ"), 2);
    EXPECT_EQ(pack_.FindSoundIndex("wwqzqwjpvx"), 3);
    EXPECT_EQ(pack_.FindSoundIndex("guszrictzu"), 4);
    // Two sounds share one label, so either index is a correct answer and callers must not count
    // on which they get.
    const int32_t twin = pack_.FindSoundIndex("twin");
    EXPECT_TRUE(twin == 5 || twin == 6) << twin;
    EXPECT_EQ(pack_.FindSoundIndex("missing"), -1);
    // The last sound has no label. It takes up an index, but an empty look-up must not find it.
    EXPECT_EQ(pack_.FindSoundIndex(""), -1);
    // "kpgfslzdni" shares the hash of "guszrictzu" but is not in the pack: its
    // suffixed hashes find nothing, and it must not get the other's sound.
    EXPECT_EQ(pack_.FindSoundIndex("kpgfslzdni"), -1);
}

TEST_F(SoundPackTest, RandomEventsKeepRecentPicksOutAndPlayByProbability) {
    // Fixes the engine's random numbers, so that the counts below come out the same on every run.
    sonmo::SeedRandom(99);
    // Labels may be separated by blanks or commas, and "nothing" is dropped as unknown, which
    // leaves a pool of four. The first parameter is how many recent picks are kept out, the second
    // the chance in percent that a request plays.
    ASSERT_TRUE(Load(R"(<sounds size="4"><sound label="s0"/><sound label="s1"/>
          <sound label="s2"/><sound label="s3"/></sounds>
        <events size="3">
          <event label="hits" type="random" value="s0 s1,s2 nothing s3" params="2;50"/>
          <event label="all" type="random" value="s0 s1" params="9 100"/>
          <event label="untyped" value="s0"/>
        </events>)"));
    const std::vector<int32_t> picks = Requests("hits", 400);
    // Silent requests are left out here, so the distance between repeats is measured in sounds
    // actually played.
    std::vector<int32_t> played;
    for (int32_t pick : picks) {
        if (pick >= 0) {
            played.push_back(pick);
        }
    }
    // At 50 percent 400 requests give about 200 sounds with a standard deviation of 10, so these
    // bounds leave five deviations on either side.
    EXPECT_GT(played.size(), 150u);
    EXPECT_LT(played.size(), 250u);
    for (size_t i = 0; i < played.size(); ++i) {
        if (i >= 1) {
            EXPECT_NE(played[i], played[i - 1]) << i;
        }
        if (i >= 2) {
            EXPECT_NE(played[i], played[i - 2]) << i;
        }
    }
    // Two of the four sounds are barred at any time, yet over the whole run each of them must get
    // its turn.
    EXPECT_EQ(std::set<int32_t>(played.begin(), played.end()).size(), 4u);
    // K above the pool is held to its size: the two sounds alternate.
    const std::vector<int32_t> all = Requests("all", 6);
    for (size_t i = 1; i < all.size(); ++i) {
        EXPECT_NE(all[i], all[i - 1]);
    }
    // An event without a type is valid but silent: the request succeeds and yields -1. An index
    // outside the table, as below, makes the call itself return false.
    EXPECT_EQ(Requests("untyped", 3), (std::vector<int32_t>{-1, -1, -1}));
    int32_t sound = 0;
    EXPECT_FALSE(pack_.PickEventSound(3, &sound));
    EXPECT_FALSE(pack_.PickEventSound(-1, &sound));
}

TEST_F(SoundPackTest, PlaylistsAndCooldowns) {
    sonmo::SeedRandom(5);
    ASSERT_TRUE(Load(R"(<sounds size="3"><sound label="a"/><sound label="b"/><sound label="c"/>
        </sounds>
        <events size="6">
          <event label="list" type="playlist" value="c a b"/>
          <event label="shuffled" type="pl_random" value="a b c"/>
          <event label="third" type="playlist" value="a" cooldowntype="plays" cooldownvalue="3"/>
          <event label="timed" type="playlist" value="b" cooldowntype="time" cooldownvalue="0.3"/>
          <event label="free" type="playlist" value="b" cooldownvalue="0"/>
          <event label="empty" type="random" value="nothing"/>
        </events>)"));
    // The values are sound indices in the order of the list, c a b, and the list starts again
    // after its end.
    EXPECT_EQ(Requests("list", 5), (std::vector<int32_t>{2, 0, 1, 2, 0}));
    const std::vector<int32_t> shuffled = Requests("shuffled", 4);
    // Only the starting point is random; from there the list runs in order and wraps. The formula
    // works because a, b and c have the indices 0, 1 and 2.
    for (size_t i = 1; i < shuffled.size(); ++i) {
        EXPECT_EQ(shuffled[i], (shuffled[i - 1] + 1) % 3);
    }
    // One request in three plays, beginning with the first, and the two after it are held back.
    EXPECT_EQ(Requests("third", 7), (std::vector<int32_t>{0, -1, -1, 0, -1, -1, 0}));
    // These three requests have to fall within the 0.3 seconds of the cooldown. The sleep of 350
    // ms afterwards is a little longer than that, so the next request plays again.
    EXPECT_EQ(Requests("timed", 3), (std::vector<int32_t>{1, -1, -1}));
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(Requests("timed", 2), (std::vector<int32_t>{1, -1}));
    // A cooldown value without a cooldown type holds nothing back.
    EXPECT_EQ(Requests("free", 3), (std::vector<int32_t>{1, 1, 1}));
    int32_t sound = 0;
    // None of its labels exist, so there is nothing to pick from, and that is a failure rather
    // than a silent request.
    EXPECT_FALSE(pack_.PickEventSound(pack_.FindEventIndex("empty"), &sound));
    // By label: a sound first, else the event's pick.
    sonmo::EmitterParams info;
    ASSERT_TRUE(pack_.GetEmitterInfoByLabel("LIST", &info));
    // Asking by label moves the playlist on like any other request. Five requests gave 2, 0, 1, 2,
    // 0, so the sixth gives 1.
    EXPECT_EQ(info.soundIndex, 1);
    ASSERT_TRUE(pack_.GetEmitterInfoByLabel("A", &info));
    EXPECT_EQ(info.soundIndex, 0);
    // This is the eighth request to "third". It played on the first, fourth and seventh, so now it
    // is in its cooldown and no emitter can be described.
    EXPECT_FALSE(pack_.GetEmitterInfoByLabel("third", &info));  // held back
    EXPECT_FALSE(pack_.GetEmitterInfoByLabel("nothing", &info));
}

TEST_F(SoundPackTest, BadFilesLeaveThePackEmpty) {
    ASSERT_TRUE(Load(R"(<sounds size="1"><sound label="a"/></sounds>)"));
    // Each refusal's line names the file.
    const struct {
        const char* name;
        std::string text;
        // Null where the test does not insist on a particular message.
        const char* line;
    } rows[] = {
        {"broken.xml", "<soundpack><sounds size=\"1\"><sound label=\"a\"></soundpack>",
         " is not a sound pack"},
        {"empty.xml", "", nullptr},
        {"huge.xml", "<soundpack><sounds size=\"2000000000\"/></soundpack>",
         ": sounds size 2000000000 is more than 1048576"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = box_.Write(row.name, row.text);
        const std::string said =
            sonmo_test::CapturedStderr([&] { EXPECT_FALSE(pack_.LoadXML(path.c_str())); });
        if (row.line != nullptr) {
            EXPECT_NE(said.find("sound pack: " + path + row.line), std::string::npos) << said;
        }
        EXPECT_EQ(pack_.SoundCount(), 0);
        EXPECT_EQ(pack_.FindSoundIndex("a"), -1);
        // Fills the pack again, so that the next row has something to lose and an empty pack
        // afterwards really comes from the failed load.
        ASSERT_TRUE(Load(R"(<sounds size="1"><sound label="a"/></sounds>)"));
    }
    EXPECT_FALSE(pack_.LoadXML(box_.Path("missing.xml").c_str()));
    EXPECT_FALSE(pack_.LoadXML("../pack.xml"));
    // The loop left one sound loaded, so this shows that loads which never get as far as reading
    // XML empty the pack as well.
    EXPECT_EQ(pack_.SoundCount(), 0);
    // A pack without any list loads, empty.
    EXPECT_TRUE(Load(""));
    // Having nothing to declare counts as success.
    EXPECT_TRUE(pack_.RegisterGroups());
    EXPECT_EQ(pack_.GetGroupIndex("master"), -1);
}

// The hostile packs among the fuzz seeds. Sizes without elements make no
// records (a 119-byte file asked for 1.3 GB of them); "nan", "inf" and
// numbers beyond a float keep each attribute's default.
TEST_F(SoundPackTest, HostilePacksMakeOnlyTheirElementsAndOnlyFiniteNumbers) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(sound_writer::ReadFile(
        std::string(SONMO_TEST_DATA) + "/pack_sizes_without_elements.xml", &bytes));
    const std::string big = box_.Write("big.xml", std::string(bytes.begin(), bytes.end()));
    const auto started = std::chrono::steady_clock::now();
    std::string said = sonmo_test::CapturedStderr([&] { EXPECT_TRUE(pack_.LoadXML(big.c_str())); });
    // Making a million records for each of the four lists would cost time as well as memory, so a
    // generous limit is enough to notice it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    // Every line names the pack it is about.
    for (const char* kind : {"groups", "banks", "sounds", "events"}) {
        // The size of 1048576 is the largest that is accepted; a larger one is refused outright,
        // as the test of bad files shows. The load therefore succeeds and only reports the
        // mismatch for each list.
        EXPECT_NE(said.find("sound pack: " + big + ": " + kind +
                            " size 1048576 but 0 elements, 0 records made\n"),
                  std::string::npos)
            << said;
    }
    EXPECT_EQ(pack_.GroupCount(), 0);
    EXPECT_EQ(pack_.BankCount(), 0);
    EXPECT_EQ(pack_.SoundCount(), 0);
    EXPECT_EQ(pack_.EventCount(), 0);

    ASSERT_TRUE(sound_writer::ReadFile(
        std::string(SONMO_TEST_DATA) + "/pack_non_finite_attributes.xml", &bytes));
    const std::string nan = box_.Write("nan.xml", std::string(bytes.begin(), bytes.end()));
    said = sonmo_test::CapturedStderr([&] { EXPECT_TRUE(pack_.LoadXML(nan.c_str())); });
    for (const char* line : {"gain \"inf\"", "basegain \"nan\"", "basepitch \"inf\"",
                             "maxdistance \"1e39\"", "fadeonplay \"-nan\""}) {
        EXPECT_NE(
            said.find("sound pack: " + nan + ": " + line + " is not a finite number, ignored\n"),
            std::string::npos)
            << said;
    }
    // A bad number costs only the attribute it stands in, and the three sounds are still made.
    EXPECT_EQ(pack_.SoundCount(), 3);
    for (const char* label : {"nangain", "infpitch", "hugedistance"}) {
        SCOPED_TRACE(label);
        const sonmo::EmitterParams e = Emitter(label);
        EXPECT_FLOAT_EQ(e.gain, 1.0f);
        EXPECT_FLOAT_EQ(e.pitch, 1.0f);
        EXPECT_TRUE(std::isfinite(e.maxDistance));
        EXPECT_TRUE(std::isfinite(e.playbackDelay));
    }
    sonmo::GroupParams group;
    ASSERT_TRUE(pack_.GetGroupParams(0, &group));
    EXPECT_TRUE(std::isfinite(group.volume));
}

// A finite gain in decibels or pitch in cents can still give a factor past a
// float; it is refused like "inf", and the value a sound keeps is its
// group's, which the group kept from its own refused attribute in turn. The
// fuzz finding (a pitch of "11111111inf" cents reads as 11111111) passes the
// target's own check.
TEST_F(SoundPackTest, AFactorPastAFloatIsRefusedWhereverItIsInherited) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(sound_writer::ReadFile(
        std::string(SONMO_TEST_DATA) + "/pack_factor_beyond_a_float.xml", &bytes));
    const std::string found = box_.Write("found.xml", std::string(bytes.begin(), bytes.end()));
    std::string said =
        sonmo_test::CapturedStderr([&] { EXPECT_TRUE(pack_.LoadXML(found.c_str())); });
    // Without a sound the loop below would check nothing.
    ASSERT_GT(pack_.SoundCount(), 0);
    for (int32_t i = 0; i < pack_.SoundCount(); ++i) {
        sonmo::EmitterParams e;
        ASSERT_TRUE(pack_.GetEmitterInfo(i, &e));
        // Covers the gains, pitch, distances and times together, since a value that is not finite
        // could reach any of them directly or through a group.
        for (const float value :
             {e.gain, e.randomGainMin, e.randomGainMax, e.pitch, e.playbackDelay, e.maxDistance,
              e.referenceDistance, e.rolloffFactor, e.fadeInTime, e.fadeOutTime}) {
            EXPECT_TRUE(std::isfinite(value)) << i << " " << said;
        }
    }

    // A float ends near 3.4e38, which is about 770 dB. So 800 dB, or 10^40, is already too much,
    // and so are 999, 1000 and 2000. A pitch of 11111111 cents would be 2^9259. The values -6 and
    // 1200 in "loud" are ordinary ones that the sounds must still inherit.
    const std::string path = box_.Write("factors.xml", R"(<soundpack>
 <groups size="2"><group name="master" gain="1000"/>
  <group name="loud" parent="master" basegain="-6" basepitch="1200" mingainmod="2000"/></groups>
 <sounds size="3">
  <sound label="a" group="loud" basegain="1000" basepitch="11111111" maxgainmod="999"/>
  <sound label="b" group="loud" basepitch="-11111111"/>
  <sound label="c" basegain="800" basepitch="99999999"/>
 </sounds></soundpack>)");
    said = sonmo_test::CapturedStderr([&] { EXPECT_TRUE(pack_.LoadXML(path.c_str())); });
    for (const char* line :
         {"gain \"1000\"", "mingainmod \"2000\"", "basegain \"1000\"", "basepitch \"11111111\"",
          "maxgainmod \"999\"", "basegain \"800\"", "basepitch \"99999999\""}) {
        EXPECT_NE(
            said.find("sound pack: " + path + ": " + line + " gives no finite factor, ignored\n"),
            std::string::npos)
            << line << "\n"
            << said;
    }
    sonmo::GroupParams master;
    ASSERT_TRUE(pack_.GetGroupParams(0, &master));
    EXPECT_FLOAT_EQ(master.volume, 1.0f);
    // "a" keeps what its group gives; "b"'s tiny factor is a number (0 or
    // near it), as a pitch far down is; "c" has no group and keeps 1.
    const sonmo::EmitterParams a = Emitter("a");
    // The group's -6 dB as a factor. Its pitch of 1200 cents gives the 2 on the next line.
    EXPECT_NEAR(a.gain, 0.5012f, 1e-3f);
    EXPECT_FLOAT_EQ(a.pitch, 2.0f);
    // The lower bound was refused in the group and the upper one in the sound itself, so both are
    // left at 1, which changes nothing.
    EXPECT_FLOAT_EQ(a.randomGainMin, 1.0f);
    EXPECT_FLOAT_EQ(a.randomGainMax, 1.0f);
    const sonmo::EmitterParams b = Emitter("b");
    // -11111111 cents is 2^-9259, which underflows to 0 in a float. That is finite, so it is
    // accepted where the same number with a plus sign is refused.
    EXPECT_TRUE(std::isfinite(b.pitch));
    EXPECT_GE(b.pitch, 0.0f);
    const sonmo::EmitterParams c = Emitter("c");
    EXPECT_FLOAT_EQ(c.gain, 1.0f);
    EXPECT_FLOAT_EQ(c.pitch, 1.0f);
}

TEST_F(SoundPackTest, RegistersGroupsAndBanksWithTheEngine) {
    // The engine and the platform outlive a single test, so both are put back at the start and at
    // the end. Otherwise groups and banks declared elsewhere could shift the ids expected here.
    platform::ResetAudioPlatform();
    sonmo::SonmoEngine* engine = sonmo::GetSonmoEngine();
    // Comes before the registrations, which declare the pack's groups and banks to this engine.
    engine->Initialize();
    ASSERT_TRUE(Load(R"(<groups size="3"><group name="master"/><group name="music" parent="master"
            gain="-6"/><group name="sfx" parent="music"/></groups>
        <banks size="2"><bank label="main" maxplaybacks="8"/>
          <bank label="voices" maxplaybacks="2" behaviour="steal oldest" parent="main"/></banks>
        <sounds size="1"><sound label="hit" group="sfx" bank="voices" priority="3"/></sounds>)"));
    ASSERT_TRUE(pack_.RegisterGroups());
    ASSERT_TRUE(pack_.RegisterBanks());
    // The ids in the engine must equal the indices in the pack, because sounds refer to their
    // group and bank by pack index.
    EXPECT_EQ(engine->GetGroupId("master"), 0);  // the first group replaces group 0
    EXPECT_EQ(engine->GetGroupId("music"), 1);
    EXPECT_EQ(engine->GetGroupId("sfx"), 2);
    EXPECT_EQ(pack_.GetGroupIndex("music"), 1);
    // This look-up minds case, unlike the group names written in sounds and parents, which match
    // in any case.
    EXPECT_EQ(pack_.GetGroupIndex("Music"), -1);
    EXPECT_EQ(engine->GetPriorityBankId("main"), 0);
    EXPECT_EQ(engine->GetPriorityBankId("voices"), 1);
    const sonmo::EmitterParams hit = Emitter("hit");
    // The names "sfx" and "voices" have become the numbers under which the engine knows them, so
    // the emitter parameters can be used with it directly.
    EXPECT_EQ(hit.groupId, 2);
    EXPECT_EQ(hit.bankIndex, 1);
    EXPECT_EQ(hit.priority, 3);
    // The engine goes first, while the platform it was initialised on is still there.
    sonmo::DestroySonmoEngine();
    platform::ResetAudioPlatform();
}

}  // namespace
