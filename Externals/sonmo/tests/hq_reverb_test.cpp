// The reverb: its lines and coefficients, banks of our writer and of
// Python's struct, preset fades, the tail that keeps the bus running, and the
// impulse response's decay against the preset's decay time.
#include "hq_reverb/hq_reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sound_test_support.h"
#include "sound_writer/fxb_writer.h"

namespace {

using sonmo::HqReverb;
using sonmo::HqReverbPreset;
using sonmo_test::SoundSandbox;

// All fields but the name keep the preset's defaults, so tests can compare against known values
// such as a decay time of 1.49. snprintf cuts a name that is too long and still ends it with a
// zero byte.
HqReverbPreset Named(const char* name) {
    HqReverbPreset preset;
    std::snprintf(preset.name, sizeof preset.name, "%s", name);
    return preset;
}

// The wet signal's RMS in 10-ms windows, in dB below its loudest window.
std::vector<double> WindowLevels(const std::vector<int32_t>& stereo, int32_t rate) {
    // Whole frames only: 22050 / 100 gives 220, so a window there is about 9.98 ms.
    const size_t window = static_cast<size_t>(rate / 100);
    std::vector<double> levels;
    double loudest = 0.0;
    // The loop counts frames, half the number of samples, and drops a last window that is not
    // full.
    for (size_t start = 0; start + window <= stereo.size() / 2; start += window) {
        double sum = 0.0;
        for (size_t i = start; i < start + window; ++i) {
            // Only the left channel is measured. The cast makes the product a double; squaring the
            // samples as int32_t could overflow.
            sum += static_cast<double>(stereo[2 * i]) * stereo[2 * i];
        }
        levels.push_back(std::sqrt(sum / static_cast<double>(window)));
        loudest = std::max(loudest, levels.back());
    }
    // The loudest window is known only after the first pass, hence a second one. A window of pure
    // zeros gets -400 because log10(0) is minus infinity; this also keeps an all-silent signal
    // from dividing 0 by 0.
    for (double& level : levels) {
        level = level > 0.0 ? 20.0 * std::log10(level / loudest) : -400.0;
    }
    return levels;
}

TEST(HqReverb, LinesAt44100FollowThePowersOfTwo) {
    HqReverb reverb;
    ASSERT_TRUE(reverb.SetFormat(2, 0, 44100.0f));
    const sonmo::HqReverbImpl::Lines lines = reverb.Impl()->LineSizes();
    EXPECT_EQ(lines.master, 16384u);
    // Each size here is the smallest power of two above its offset: 66 needs 128, 198 needs 256,
    // 595 needs 1024 and 1786 needs 2048. The all-pass offsets, 665 to 882, all need 1024.
    const uint32_t early[4] = {128, 256, 1024, 2048};
    const uint32_t earlyOffsets[4] = {66, 198, 595, 1786};
    const uint32_t allPassOffsets[4] = {665, 736, 807, 882};
    const uint32_t late[4] = {8192, 8192, 16384, 16384};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(lines.early[j], early[j]) << j;
        EXPECT_EQ(lines.earlyOffsets[j], earlyOffsets[j]) << j;
        EXPECT_EQ(lines.allPass[j], 1024u) << j;
        EXPECT_EQ(lines.allPassOffsets[j], allPassOffsets[j]) << j;
        EXPECT_EQ(lines.late[j], late[j]) << j;
    }
    // Only id 2 with flag 0 is the rate; without a rate the reverb is silent.
    HqReverb silent;
    EXPECT_FALSE(silent.SetFormat(1, 0, 44100.0f));
    // The output starts as 7s, so the zeros expected below prove that Process writes silence
    // rather than leaving the buffer alone. 64 samples are the 32 stereo frames passed on.
    std::vector<int32_t> in(64, 1000), out(64, 7);
    silent.Process(in.data(), out.data(), 32);
    EXPECT_EQ(out, std::vector<int32_t>(64, 0));
}

TEST(HqReverb, BanksOfOurWriterAndOfPythonLoadAlike) {
    SoundSandbox box;
    HqReverbPreset outdoor = Named("VELD2_outdoor");
    // The bank stores this as log2(hf / 750) / 5, so two and a half octaves above 750 come out as
    // exactly 0.5, the p3 that the script types. In the same way a decay of 2.0 becomes 2.0 / 8 =
    // 0.25 and an early delay of 0.02 becomes 0.2.
    outdoor.hfReference = 750.0f * std::pow(2.0f, 2.5f);
    outdoor.decayTime = 2.0f;
    outdoor.earlyReflectionDelay = 0.02f;
    outdoor.decayHfLimit = false;
    outdoor.wetGain = 0.5f;
    const std::vector<uint8_t> ours = sound_writer::WriteFxb(
        {sound_writer::ProgramOfPreset(Named("hall")), sound_writer::ProgramOfPreset(outdoor)});
    const std::string oursPath = box.Write("ours.fxb", ours);
    // The same bank typed with Python's struct: p3 0.5 and p4 0.25 as floats.
    const std::string script = box.Write("bank.py", R"(import math, struct, sys
def program(name, p):
    body = b"FxCk" + struct.pack(">I", 1) + b"hr1S" + struct.pack(">II", 1, 15)
    body += name.encode().ljust(28, b"\0") + struct.pack(">15f", *p)
    return b"CcnK" + struct.pack(">I", len(body)) + body
hall = [1, 1, 0.89, math.log2(5000 / 750) / 5, 1.49 / 8, 0.83, 1, 0.994, 0.427, 0.0375,
        0.07, 0.945, 0.11, 1, 0.2]
outdoor = list(hall)
outdoor[3], outdoor[4], outdoor[6], outdoor[10], outdoor[14] = 0.5, 0.25, 0, 0.2, 0.5
progs = program("hall", hall) + program("VELD2_outdoor", outdoor)
head = b"FxBk" + struct.pack(">I", 1) + b"hr1S" + struct.pack(">II", 1, 2) + bytes(128)
open(sys.argv[1], "wb").write(b"CcnK" + struct.pack(">I", len(head) + len(progs)) + head + progs)
)");
    ASSERT_EQ(sonmo_test::Run("python3 " + script + " " + box.Path("python.fxb")), 0);
    // Both files go through the same checks, so a mistake that our writer and the loader share
    // would still show up in the bank that Python packed.
    for (const std::string& path : {oursPath, box.Path("python.fxb")}) {
        SCOPED_TRACE(path);
        HqReverb reverb;
        ASSERT_TRUE(reverb.LoadBank(path.c_str()));
        ASSERT_EQ(reverb.Impl()->PresetCount(), 2);
        const HqReverbPreset& loaded = reverb.Impl()->Presets()[1];
        EXPECT_STREQ(loaded.name, "VELD2_outdoor");
        EXPECT_NEAR(loaded.hfReference, 4242.64f, 0.01f);
        EXPECT_FLOAT_EQ(loaded.decayTime, 2.0f);
        EXPECT_FALSE(loaded.decayHfLimit);
        EXPECT_NEAR(loaded.earlyReflectionDelay, 0.02f, 1e-7f);
        EXPECT_NEAR(reverb.Impl()->Presets()[0].hfReference, 5000.0f, 0.01f);
        EXPECT_TRUE(reverb.SelectPreset("veld2_OUTDOOR", 0.0f));
        // Past the HF limit flag, at position 6 in the bank, value indices run one lower than bank
        // positions: the wet gain is 14 there and 13 here, the early delay 10 and 9, the gain 8
        // and 7. With a fade time of 0 the value is current at once, before any Process call.
        EXPECT_FLOAT_EQ(reverb.Impl()->CurrentValue(13), 0.5f);
    }
}

TEST(HqReverb, BadBanksLoadNoPreset) {
    SoundSandbox box;
    const std::vector<sound_writer::FxbProgram> programs = {
        sound_writer::ProgramOfPreset(Named("a")), sound_writer::ProgramOfPreset(Named("b"))};
    // The options are, in order, the bank version, the plug-in version, the parameters per program
    // and the program count, where -1 keeps the true count. `cut` is the number of bytes taken off
    // the end of the file.
    struct Row {
        const char* name;
        sound_writer::FxbOptions options;
        size_t cut;
    };
    const Row rows[] = {
        {"version 3", {3, 1, 15, -1}, 0},
        {"14 parameters", {1, 1, 14, -1}, 0},
        {"plug-in version 2", {1, 2, 15, -1}, 0},
        {"a program cut short", {1, 1, 15, -1}, 40},
        // A count far beyond the file is refused before anything is allocated.
        {"a count past the file", {1, 1, 15, 0xFFFFFFFF}, 0},
        {"three of two", {1, 1, 15, 3}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> bank = sound_writer::WriteFxb(programs, row.options);
        // A program ends in fifteen 4-byte floats, so cutting 40 bytes loses the last ten of "b"
        // while "a" stays whole. Even so, no preset may be kept.
        bank.resize(bank.size() - row.cut);
        HqReverb reverb;
        // The good bank has to load first, into the same reverb: the count of 0 afterwards then
        // shows that a failed load also drops the presets that were there before.
        ASSERT_TRUE(
            reverb.LoadBank(box.Write("good.fxb", sound_writer::WriteFxb(programs)).c_str()));
        EXPECT_FALSE(reverb.LoadBank(box.Write("bad.fxb", bank).c_str()));
        EXPECT_EQ(reverb.Impl()->PresetCount(), 0);
        EXPECT_EQ(reverb.Impl()->Presets(), nullptr);
    }
    std::vector<uint8_t> magic = sound_writer::WriteFxb(programs);
    // Byte 8 follows the "CcnK" tag and the 4-byte size, so this spoils the first letter of the
    // inner "FxBk" tag and nothing else.
    magic[8] = 'X';
    HqReverb reverb;
    EXPECT_FALSE(reverb.LoadBank(box.Write("magic.fxb", magic).c_str()));
    EXPECT_FALSE(reverb.LoadBank(box.Path("missing.fxb").c_str()));
    // Selecting then gives the defaults and "user_defined".
    EXPECT_FALSE(reverb.SelectPreset("a", 0.0f));
    std::string dump;
    EXPECT_EQ(reverb.Serialize(&dump), 0);
    EXPECT_NE(dump.find("\"preset\":\"user_defined\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"fxb_filename\":\"none\""), std::string::npos) << dump;
    EXPECT_EQ(reverb.Serialize(nullptr), -1);
}

TEST(HqReverb, DumpIsJsonWithEveryValueCurrentAndTarget) {
    SoundSandbox box;
    HqReverb reverb;
    const std::string bank =
        box.Write("bank.fxb",
                  sound_writer::WriteFxb({sound_writer::ProgramOfPreset(Named("VELD2_outdoor"))}));
    ASSERT_TRUE(reverb.LoadBank(bank.c_str()));
    // The preset holds only defaults, so this one-second fade starts and ends on the same values.
    // That is why the script can expect 1.49 as the current decay time although no audio has run.
    // Its 28 parameters are 14 values, each with a current and a target entry.
    ASSERT_TRUE(reverb.SelectPreset("VELD2_outdoor", 1.0f));
    std::string dump;
    ASSERT_EQ(reverb.Serialize(&dump), 0);
    const std::string check = box.Write("check.py", R"(import json, sys
d = json.load(open(sys.argv[1]))
assert d["type"] == "hq_reverb" and d["version"] == "C++", d
assert d["preset"] == "VELD2_outdoor" and d["fxb_filename"].endswith("bank.fxb"), d
p = d["parameters"]
assert len(p) == 28 and abs(p["air_absorbtion_gain_hf_target"] - 0.994) < 1e-6, p
assert abs(p["decay_time_current"] - 1.49) < 1e-6, p
)");
    box.Write("dump.json", dump);
    EXPECT_EQ(sonmo_test::Run("python3 " + check + " " + box.Path("dump.json")), 0) << dump;
}

TEST(HqReverb, FadesGlideAndDensityAndDelaysTakeLonger) {
    HqReverb reverb;
    // At 1000 frames per second, 100 frames are 0.1 s, which keeps the times below easy to follow.
    ASSERT_TRUE(reverb.SetFormat(2, 0, 1000.0f));
    HqReverbPreset thin;
    thin.density = 0.0f;
    thin.earlyReflectionDelay = 0.05f;
    thin.gain = 0.2f;
    // A time of 0 puts the current values on `thin` at once, giving the fade to `full` a known
    // start.
    reverb.Impl()->SetTarget(thin, 0.0f);
    HqReverbPreset full;  // density 1, early delay 0.007, gain 0.427
    reverb.Impl()->SetTarget(full, 0.1f);
    std::vector<int32_t> in(2 * 100, 0), out(in.size());
    // 0.1 s: the gain has arrived, the density is 1/500 of its way (50 s),
    // the early delay 0.1 / (0.043 × 200) of its way.
    reverb.Process(in.data(), out.data(), 100);
    // One more frame is only 0.001 s: it moves the density by 0.00002 and the early delay by
    // 0.000005, both inside the tolerances below. The expected delay is 0.05 - 0.0005 = 0.0495.
    reverb.Process(in.data(), out.data(), 1);
    EXPECT_FLOAT_EQ(reverb.Impl()->CurrentValue(7), 0.427f);
    EXPECT_NEAR(reverb.Impl()->CurrentValue(0), 0.1f / 50.0f, 1e-4f);
    EXPECT_NEAR(reverb.Impl()->CurrentValue(9), 0.05f - 0.043f * 0.1f / 8.6f, 1e-5f);
    // 600 blocks of 0.1 s make 60 s, beyond both the 50 s of the density and the 8.6 s of the
    // early delay, so both must rest exactly on their targets.
    for (int block = 0; block < 600; ++block) {
        reverb.Process(in.data(), out.data(), 100);
    }
    EXPECT_FLOAT_EQ(reverb.Impl()->CurrentValue(0), 1.0f);
    EXPECT_FLOAT_EQ(reverb.Impl()->CurrentValue(9), 0.007f);
}

TEST(HqReverb, TailKeepsTheBusRunningForItsDecay) {
    HqReverb reverb;
    ASSERT_TRUE(reverb.SetFormat(2, 0, 44100.0f));
    // This has to be asked before the call with 1, which wakes the reverb and starts the tail that
    // the rest of the test measures. Asking with 0 does not extend the tail.
    EXPECT_FALSE(reverb.IsActive(0));
    EXPECT_TRUE(reverb.IsActive(1));
    std::vector<int32_t> in(2 * 441, 0), out(in.size());
    // 1.6 × 1.49 + 0.5 = 2.884 s after the wake: 288 blocks of 10 ms keep
    // it running, 290 end it (the first block only brings 2.0 down to 1).
    for (int block = 0; block < 288; ++block) {
        reverb.Process(in.data(), out.data(), 441);
    }
    EXPECT_TRUE(reverb.IsActive(0));
    reverb.Process(in.data(), out.data(), 441);
    reverb.Process(in.data(), out.data(), 441);
    EXPECT_FALSE(reverb.IsActive(0));
}

// Silence coming into a reverb whose lines hold only zeros gives silence
// without running the frame loop. Silence, a sound, its tail and silence
// again, in blocks of several sizes, must give the samples the loop gives.
// The fixed-point tail of a decaying preset never quite reaches zero; a
// preset without feedback or input filter empties its lines, and the
// shortcut comes back once the longest line has been written over.
TEST(HqReverb, SilenceShortcutGivesTheFrameLoopsSamples) {
    HqReverbPreset decaying;
    decaying.decayTime = 0.4f;
    decaying.wetGain = 1.0f;
    // Copied after the wet gain is set, so both presets are equally loud and differ only in the
    // three fields below.
    HqReverbPreset emptying = decaying;
    emptying.decayTime = 0.0f;
    emptying.lateReverbDelay = 0.0f;
    emptying.gainHf = 1.0f;
    const struct {
        const char* name;
        HqReverbPreset preset;
        bool silentAgain;
    } cases[] = {{"decaying", decaying, false}, {"emptying", emptying, true}};
    for (const auto& c : cases) {
        for (const float rate : {22050.0f, 44100.0f}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(rate));
            HqReverb fast;
            HqReverb full;
            ASSERT_TRUE(fast.SetFormat(2, 0, rate));
            ASSERT_TRUE(full.SetFormat(2, 0, rate));
            // `full` runs the frame loop for every block and serves as the reference; `fast` may
            // skip it. Everything else about the two must stay the same, including the IsActive
            // calls.
            full.Impl()->SetSilenceShortcutForTesting(false);
            fast.Impl()->SetTarget(c.preset, 0.0f);
            full.Impl()->SetTarget(c.preset, 0.0f);
            EXPECT_TRUE(fast.Impl()->StateIsSilent());
            const int32_t r = static_cast<int32_t>(rate);
            // Half a second of silence, 50 ms of a loud tone, four seconds
            // for the tail, then a one-sample blip.
            std::vector<int32_t> in(2 * static_cast<size_t>(r) * 5, 0);
            for (int32_t n = r / 2; n < r / 2 + r / 20; ++n) {
                // The right channel is the left one inverted and divided by three, so swapped or
                // merged channels could not pass unnoticed.
                in[2 * n] = static_cast<int32_t>(std::sin(n * 0.05) * (1 << 26));
                in[2 * n + 1] = -in[2 * n] / 3;
            }
            const int32_t blip = r * 9 / 2;
            in[2 * blip] = 1 << 24;
            // The -1 fill makes a block that `fast` forgot to write differ from the zeros that
            // `full` puts there.
            std::vector<int32_t> fastOut(in.size(), -1), fullOut(in.size(), -1);
            // One round is 373 frames, so block edges keep shifting against the tone and the blip.
            // The last block is shortened to end at exactly 5 s.
            const int32_t blocks[] = {128, 16, 100, 1, 128};
            bool silentAgain = false;
            for (int32_t at = 0, k = 0; at < 5 * r; ++k) {
                const int32_t frames = std::min(blocks[k % 5], 5 * r - at);
                fast.IsActive(1);
                full.IsActive(1);
                fast.Process(in.data() + 2 * at, fastOut.data() + 2 * at, frames);
                full.Process(in.data() + 2 * at, fullOut.data() + 2 * at, frames);
                at += frames;
                // Only the stretch from 1 s to the blip counts. Earlier, the silence before the
                // tone would set the flag for both presets.
                if (at > r && at < blip)
                    silentAgain = silentAgain || fast.Impl()->StateIsSilent();
            }
            // Mismatches are counted, so a broken shortcut gives one failure instead of up to
            // 441000 of them.
            size_t mismatches = 0;
            for (size_t n = 0; n < in.size(); ++n)
                mismatches += fastOut[n] != fullOut[n] ? 1 : 0;
            EXPECT_EQ(mismatches, 0u);
            // The position has to advance through skipped blocks too, or later input would land at
            // another place in the lines than in the full run.
            EXPECT_EQ(fast.Impl()->Position(), full.Impl()->Position());
            EXPECT_EQ(fast.Impl()->TailLevel(), full.Impl()->TailLevel());
            EXPECT_EQ(silentAgain, c.silentAgain);
            // The echoes of the tone and of the blip did sound.
            size_t echoes = 0;
            // Two silent outputs would match as well, so the 0.45 s after the tone must hold more
            // than r / 100 nonzero left samples, 441 at 44100.
            for (int32_t n = r / 2 + r / 20; n < r; ++n)
                echoes += fullOut[2 * n] != 0 ? 1 : 0;
            EXPECT_GT(echoes, static_cast<size_t>(r / 100));
            // The blip must be heard in its own frame: a single nonzero sample is enough to rule
            // out the shortcut for its block.
            EXPECT_NE(fullOut[2 * blip], 0);
        }
    }
}

TEST(HqReverb, ImpulseDecaysBy60DbNearTheDecayTime) {
    for (const float decay : {0.8f, 1.49f, 3.0f}) {
        SCOPED_TRACE(decay);
        HqReverb reverb;
        ASSERT_TRUE(reverb.SetFormat(2, 0, 22050.0f));
        HqReverbPreset preset;
        preset.decayTime = decay;
        // With the dry and early parts off, only the late reverb is measured. The two HF settings
        // of 1 keep high frequencies from dying sooner than the decay time says.
        preset.dryGain = 0.0f;
        preset.wetGain = 1.0f;
        preset.earlyReflectionGain = 0.0f;
        preset.airAbsorptionGainHf = 1.0f;
        preset.decayHfRatio = 1.0f;
        reverb.Impl()->SetTarget(preset, 0.0f);
        // Half as long again as the decay plus 0.3 s, so the -60 dB point lies well inside the
        // signal; for 0.8 that is about 1.5 s.
        const int32_t frames = static_cast<int32_t>(22050 * (decay * 1.5f + 0.3f));
        std::vector<int32_t> in(2 * static_cast<size_t>(frames), 0), out(in.size());
        in[0] = in[1] = 1 << 24;
        reverb.Process(in.data(), out.data(), frames);
        const std::vector<double> levels = WindowLevels(out, 22050);
        // The end of the last window still above -60 dB, in seconds after the impulse.
        size_t last = 0;
        for (size_t w = 0; w < levels.size(); ++w) {
            // Keeps the last window above the limit, not the first one below it, since the level
            // of a reverb tail wavers on its way down.
            last = levels[w] > -60.0 ? w : last;
        }
        const double seconds = static_cast<double>(last + 1) * 0.01;
        // Ten percent either way: for 1.49 anything from about 1.34 to 1.64 s passes.
        EXPECT_NEAR(seconds, decay, 0.1 * decay);
    }
}

TEST(HqReverb, ZeroDecayAndDelaysGiveTheLimitInsteadOfDividing) {
    float values[14];
    HqReverbPreset preset;
    preset.decayTime = 0.0f;
    preset.lateReverbDelay = 0.0f;
    preset.airAbsorptionGainHf = 0.0f;
    for (int32_t i = 0; i < 14; ++i) {
        values[i] = preset.Value(i);
    }
    const sonmo::HqReverbImpl::Coefficients c =
        sonmo::HqReverbImpl::ComputeCoefficients(values, 44100.0f);
    // As the decay time goes to zero nothing is left to circulate, so each of these gains must be
    // exactly 0 and not the product of a division by zero.
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(c.earlyDecay[j], 0);
        EXPECT_EQ(c.allPassDecay[j], 0);
        EXPECT_EQ(c.feedback[j], 0);
        EXPECT_EQ(c.damping[j], 0);
    }
    EXPECT_EQ(c.lateInputGain, 16384);
    // Wild values stop at the range's ends and the loop stays inside its lines.
    HqReverb reverb;
    ASSERT_TRUE(reverb.SetFormat(2, 0, 8000.0f));
    HqReverbPreset wild;
    // Converting a float that is out of range, or a NaN, to an integer is undefined in C++, so
    // limits must apply before the conversion. The delays of -5 and 1e9 seconds would otherwise
    // read outside the lines.
    wild.gain = 1e30f;
    wild.lateReverbDelay = -5.0f;
    wild.earlyReflectionDelay = 1e9f;
    wild.density = std::nanf("");
    reverb.Impl()->SetTarget(wild, 0.0f);
    std::vector<int32_t> in(2 * 128, 2000000000), out(in.size());
    reverb.Process(in.data(), out.data(), 128);
    EXPECT_EQ(reverb.Impl()->CurrentCoefficients().earlyGain, 2147483647);
}

TEST(HqReverb, FuzzedBanksWithWildValuesRunWithoutOverflow) {
    // Found by the fuzzer: presets whose mixing coefficient and line values,
    // or whose gains, made products past 64 bits in the frame loop and in
    // the late gain.
    for (const char* name : {"reverb_bank_wild_values.fxb", "reverb_bank_wild_gains.fxb"}) {
        SCOPED_TRACE(name);
        SoundSandbox box;
        std::vector<uint8_t> bank;
        // SONMO_TEST_DATA must be a string literal, as it is joined to "/" at compile time.
        ASSERT_TRUE(sound_writer::ReadFile(std::string(SONMO_TEST_DATA "/") + name, &bank));
        HqReverb reverb;
        ASSERT_TRUE(reverb.SetFormat(2, 0, 22050.0f));
        ASSERT_TRUE(reverb.LoadBank(box.Write("wild.fxb", bank).c_str()));
        // Without a preset the loop below would do nothing and the test would pass empty.
        ASSERT_GT(reverb.Impl()->PresetCount(), 0);
        std::vector<int32_t> in(2 * 300, 0), out(in.size());
        in[0] = in[1] = 1 << 20;
        for (int32_t i = 0; i < reverb.Impl()->PresetCount() && i < 16; ++i) {
            // Even presets jump and odd ones fade over 0.01 s, about 220 frames, so a block of 300
            // covers both the moving values and the settled ones. The output is not compared; the
            // point is that the arithmetic runs through.
            reverb.SelectPreset(reverb.Impl()->Presets()[i].name, (i & 1) != 0 ? 0.01f : 0.0f);
            reverb.IsActive(1);
            reverb.Process(in.data(), out.data(), 300);
        }
        EXPECT_TRUE(reverb.IsActive(0));
    }
}

}  // namespace
