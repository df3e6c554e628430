/*
 * Writes the starting inputs for a set of fuzz targets, one family of files for each target name.
 * Each family's function builds well-formed files with this library's writers, then derives
 * damaged ones by cutting them or overwriting fields, and passes every result to a put callback.
 * WriteSoundFuzzSeeds picks the families, and its callback numbers the files and remembers whether
 * a write failed. The inputs come from fixed data and formulas, apart from the codec files, which
 * need outside programs, and the fixtures, which are read from a folder.
 */
#include "sound_writer/fuzz_seeds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "sonmo/archive_format.h"
#include "sound_writer/archive_writer.h"
#include "sound_writer/fxb_writer.h"
#include "sound_writer/native_writer.h"
#include "sound_writer/wav_writer.h"
#include "sound_writer/zwa_writer.h"
#include "sound_writer/zwvs_writer.h"

namespace sound_writer {

namespace {

namespace fmt = sonmo::archive_format;

// Takes the characters up to the first NUL and leaves the NUL out, so the length is that of the
// visible text.
std::vector<uint8_t> Text(const char* text) {
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

// Archive seeds start with the fuzz target's flag byte.
std::vector<uint8_t> WithFlags(uint8_t flags, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> seed{flags};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}

void ArchiveSeeds(const std::function<void(const std::vector<uint8_t>&)>& put) {
    const std::vector<ArchiveEntry> entries = {{"music/theme.ogg", Text("OggS theme")},
                                               {"sfx/hit.wav", Text("RIFF hit")},
                                               {"a.wav", Text("a")}};
    std::vector<uint8_t> hashed;
    HashedArchiveOptions options;
    // A text that isn't empty makes the writer fill the info fields, so the later overwrite of
    // kInfoText replaces a real offset.
    options.info = "seed";
    // The result can be ignored and error left null: the three names are fixed and differ both
    // whole and in their last component.
    WriteHashedArchive(entries, options, &hashed, nullptr);
    const std::vector<uint8_t> zip = WriteZipArchive(entries, false);
    const std::vector<uint8_t> table = WriteZipArchive(entries, true);
    for (const uint8_t flags : {0, 3, 4, 7, 14}) {
        put(WithFlags(flags, hashed));
        put(WithFlags(flags, zip));
        put(WithFlags(flags, table));
    }
    // Sizes near 2^31: the counts and offsets the readers must refuse
    // before allocating for them.
    const uint32_t large[] = {0x7FFFFFFFu, 0x80000000u, 0x7FFFFFF0u / 16, 0xFFFFFFFFu};
    // 0x7FFFFFF0 / 16 is 0x7FFFFFF, an entry count whose 16-byte rows add up to just under 2^31.
    // That reaches size checks which a count of 0x7FFFFFFF would trip earlier or overflow.
    for (const uint32_t value : large) {
        for (const int32_t at :
             {fmt::kEntryCount, fmt::kLastComponentTable, fmt::kWholeNameTable, fmt::kInfoText}) {
            // A fresh copy each time, so a seed carries one damaged field and a reader can't stop
            // at an earlier one.
            std::vector<uint8_t> bytes = hashed;
            SetU32(bytes, static_cast<size_t>(at), value);
            put(WithFlags(2, bytes));
        }
        std::vector<uint8_t> bytes = table;
        // The end table closes the file and its own length closes the table, so the last four
        // bytes are that length.
        SetU32(bytes, bytes.size() - 4, value);
        put(WithFlags(0, bytes));
        bytes = zip;
        // Offset 18 follows the 4-byte signature, five 16-bit fields and the 4-byte CRC.
        SetU32(bytes, 18, value);  // the first local header's compressed size
        put(WithFlags(0, bytes));
    }
}

// Small Ogg Vorbis and Musepack files, encoded by Debian's encoders from a
// sox tone; the first byte is the fuzz target's choice (bit 0 Musepack).
void CodecSeeds(const std::string& folder,
                const std::function<void(const std::vector<uint8_t>&)>& put) {
    // The tone and the encoded files are temporary, kept in the seed folder itself and removed
    // after use.
    const std::string wav = folder + "/tone.tmp.wav";
    const std::string tone = "sox -R -D -n -r 44100 -c 2 -b 16 " + wav +
                             " synth 0.3 sine 440 sine 660 gain -6 2>/dev/null";
    const struct {
        const char* command;
        uint8_t choice;
    } codecs[] = {{"oggenc -Q -s 7 -q 2 -o ", 0}, {"mpcenc --silent --overwrite ", 1}};
    for (const auto& codec : codecs) {
        std::vector<uint8_t> bytes;
        const std::string encoded =
            folder + (codec.choice == 0 ? "/tone.tmp.ogg" : "/tone.tmp.mpc");
        // The two encoders take their paths in opposite order: oggenc has the output after -o and
        // then the input, mpcenc the input first.
        const std::string encode = std::string(codec.command) +
                                   (codec.choice == 0 ? encoded + " " + wav : wav + " " + encoded);
        // A codec whose tools aren't installed is skipped without an error, so the seeds of the
        // other one are still written.
        if (std::system(tone.c_str()) != 0 || std::system(encode.c_str()) != 0 ||
            !ReadFile(encoded, &bytes)) {
            continue;
        }
        // The flags are even numbers, so they leave bit 0 to the codec: Ogg gets 0, 2, 4, 6 and
        // Musepack 1, 3, 5, 7.
        for (const uint8_t flags : {0, 2, 4, 6}) {
            put(WithFlags(static_cast<uint8_t>(codec.choice | flags), bytes));
        }
        // Cut short, and with a size field near 2^31 in the first page or packet.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + bytes.size() / 3);
        put(WithFlags(codec.choice, cut));
        // Keeps the overwrite of bytes 20 to 23 inside the file, however short the encoder's
        // output is.
        if (bytes.size() > 40) {
            SetU32(bytes, 20, 0x7FFFFFF0u);
            put(WithFlags(codec.choice, bytes));
        }
        std::remove(encoded.c_str());
    }
    // Removed only after the loop, because both encoders read it.
    std::remove(wav.c_str());
}

// Covers each encoding in mono and stereo, first as a good file and then with one 32-bit word at a
// time replaced.
void WavSeeds(const std::function<void(const std::vector<uint8_t>&)>& put) {
    std::vector<int16_t> tone;
    for (int i = 0; i < 1500; ++i) {
        // A ramp that wraps: sample 540 is 19980 - 10000 = 9980, and sample 541 falls back to 17 -
        // 10000 = -9983. The values stay within 16 bits and are the same on every run.
        tone.push_back(static_cast<int16_t>((i * 37) % 20000 - 10000));
    }
    const WavEncoding encodings[] = {WavEncoding::kPcm16, WavEncoding::kPcm24,
                                     WavEncoding::kImaAdpcm, WavEncoding::kMsAdpcm};
    for (const WavEncoding encoding : encodings) {
        for (const int32_t channels : {1, 2}) {
            WavOptions options;
            options.encoding = encoding;
            options.channels = channels;
            // ADPCM blocks grow with the channels: 64 bytes for mono, 128 for stereo.
            options.blockAlign = encoding == WavEncoding::kPcm16 ? 0 : 64 * channels;
            // Three bytes make an odd payload, which RIFF follows with a pad byte, so a reader has
            // to step over the chunk by its padded length.
            options.extraChunks = {{"LIST", {1, 2, 3}}};
            const std::vector<uint8_t> bytes = WriteWav(tone, options);
            put(WithFlags(static_cast<uint8_t>(channels * 3), bytes));
            // Every 32-bit size and count field near 2^31.
            for (size_t at = 4; at + 4 <= bytes.size() && at < 80; at += 4) {
                // The walk goes by position, not by field, from 4 to 76 in steps of 4. So tags are
                // hit too, such as "WAVE" at 8, and pairs of 16-bit fields.
                for (const uint32_t value : {0x7FFFFFFFu, 0x80000000u, 0x7FFFFFF0u}) {
                    std::vector<uint8_t> large = bytes;
                    SetU32(large, at, value);
                    put(WithFlags(1, large));
                }
            }
        }
    }
}

// One small piece of music in the given WAVE format: 1 is PCM, 2 Microsoft ADPCM and 17 IMA ADPCM.
// The cues, states, rules and playlists are the same for all three, so only the coding of the
// sound differs.
NativeMusic SeedMusic(uint16_t formatTag) {
    NativeMusic music;
    std::vector<int16_t> tone;
    for (int i = 0; i < 2000; ++i) {
        tone.push_back(static_cast<int16_t>((i * 53) % 16000 - 8000));
    }
    const std::vector<int16_t> first(tone.begin(), tone.begin() + 1200);
    const std::vector<int16_t> second(tone.begin() + 1200, tone.end());
    music.formatTag = formatTag;
    // Mono 16-bit PCM has 2 bytes a frame; both ADPCM forms use blocks of 64 bytes.
    music.blockAlign = formatTag == 1 ? 2 : 64;
    if (formatTag == 2) {
        // A mono block has a 7-byte header that holds two samples, and every further byte holds
        // two more: 57 * 2 + 2 = 116.
        music.msSamplesPerBlock = (64 - 7) * 2 + 2;
        music.coefficients = StandardMsCoefficients();
    }
    // Three segments of 1200, 800 and 1200 samples, the third repeating the first. The count
    // stored is that of the decoded samples, whatever the coded size.
    for (const auto* samples : {&first, &second, &first}) {
        music.segments.push_back(
            {formatTag == 1 ? PcmBytes(*samples) : AdpcmBlocks(*samples, 1, formatTag == 2, 64),
             static_cast<uint32_t>(samples->size())});
    }
    music.cues = {{2, 0, 700}, {0, 1, 100}, {0, 1, 500}, {1, 2, 300}};
    music.states = {{0, "calm"}, {1, "battle"}};
    NativeMusic::Rule cue;
    cue.type = 1;
    cue.targetStartAtZero = 1;
    cue.fadeInSeconds = 0.01f;
    cue.fadeOutSeconds = 0.02f;
    NativeMusic::Rule sync;
    sync.sync = 1;
    sync.fadeOutSeconds = 0.01f;
    // One rule with nothing but defaults, one with both fades and one with a fade-out alone, so
    // the fades appear together, singly and not at all.
    music.rules = {NativeMusic::Rule{}, cue, sync};
    music.transitions = {{0, 1, 1, 0}, {1, 0, 2, 1}, {0, 0, 0, 0}};
    music.playlists = {{0, 2}, {1, -1}};
    music.groups = {{0, 0, -1, 2, -1}, {1, 1, -1, -1, -1}};
    music.elements = {{0, 0, 0, 0, 0, 1, 2, 1},
                      {0, 1, 0, 1, 1, 0, 1, 1},
                      {1, 0, 0, 2, 1, 1, 1, 2},
                      {1, 1, 0, 1, 0, 0, -1, 1}};
    return music;
}

void NativeSeeds(const std::function<void(const std::vector<uint8_t>&)>& put) {
    // Every script must be eight bytes long, because the overwrites below add 8 to reach the file
    // behind it.
    const std::vector<uint8_t> scripts[] = {{0, 0, 0, 0, 0, 0, 0, 0},
                                            {0x21, 0x03, 0x35, 0x07, 0x12, 0x04, 0x26, 0x01},
                                            {0x31, 0x22, 0x33, 0x24, 0x35, 0x26, 0x37, 0x20}};
    for (const uint16_t tag : {uint16_t{1}, uint16_t{17}, uint16_t{2}}) {
        const std::vector<uint8_t> file = WriteNativeMusic(SeedMusic(tag));
        for (const std::vector<uint8_t>& script : scripts) {
            std::vector<uint8_t> seed = script;
            seed.insert(seed.end(), file.begin(), file.end());
            put(seed);
        }
        // Every 32-bit field of the header and the first chunks near 2^31.
        for (size_t at = 4; at + 4 <= file.size() && at < 160; at += 4) {
            std::vector<uint8_t> seed = scripts[1];
            seed.insert(seed.end(), file.begin(), file.end());
            // The script shifts the file by 8, so the field at file offset 4 is at 12 in the seed.
            // The first four bytes of the file are never changed.
            SetU32(seed, 8 + at, 0x7FFFFFFFu);
            put(seed);
        }
    }
}

// Sound packs: every list, attribute and event type, labels of one CRC-32,
// and record counts from none to far beyond what a pack may hold.
void PackSeeds(const std::function<void(const std::vector<uint8_t>&)>& put) {
    // The sizes match the elements listed: the groups count "other" among their three, and the
    // sounds include a second "hit" and one without attributes. Event e4 names a sound that no
    // list holds.
    const std::string body = R"(<config apiversion="1.2.3" nameofgame="VELD2"/>
<groups size="3"><group name="master" gain="-6"/><group name="sfx" parent="master" mode3d="y"
 basepitch="100" mingainmod="-3" maxpitchmod="20"/><other name="music" bus="AUX1"/></groups>
<banks size="2"><bank label="main" maxplaybacks="8" behaviour="steal quietest"/>
<bank label="voices" parent="main" priority="3" behaviour="steal oldest"/></banks>
<sounds size="6"><sound label="hit" group="sfx" bank="voices" format="pcm" loop="y"/>
<sound label="aabafnxknq" format="ogg" loadingflags="load to ram" customparam="a,b,,c"/>
<sound label="pmrwjtliqe" format="mpc" loadingflags="load and decode"/>
<sound label="wwqzqwjpvx" format="zwn" mode3d="r"/><sound label="hit" format="bcw"/><sound/>
</sounds>
<events size="4"><event label="e1" type="random" value="hit aabafnxknq,pmrwjtliqe" params="2 50"/>
<event label="e2" type="playlist" value="hit hit" cooldowntype="plays" cooldownvalue="2"/>
<event label="e3" type="pl_random" value="wwqzqwjpvx hit" cooldownvalue="0.5"/>
<event label="e4" value="nothing"/></events>)";
    const auto pack = [&](const std::string& inner) {
        const std::string text = "<soundpack>" + inner + "</soundpack>";
        put(std::vector<uint8_t>(text.begin(), text.end()));
    };
    pack(body);
    pack("");
    // Not well-formed, since neither the sound nor its list is closed, and the list claims two
    // sounds with one present.
    put(Text("<soundpack><sounds size=\"2\"><sound label=\"a\"></soundpack>"));
    // The lists have no elements, so every size but 0 is untrue. 1048576 and 1048577 sit on both
    // sides of 2^20, and 4294967296 is 2^32, which would turn into 0 if cut to 32 bits.
    for (const char* size : {"0", "-1", "1048576", "1048577", "2147483647", "4294967296", "x"}) {
        for (const char* list : {"groups", "banks", "sounds", "events"}) {
            pack(std::string("<") + list + " size=\"" + size + "\"/>");
        }
    }
    // Many records of one label: every suffix is taken.
    std::string same = R"(<sounds size="300">)";
    for (int i = 0; i < 300; ++i) {
        same += R"(<sound label="twin"/>)";
    }
    pack(same + "</sounds>");
}

// Reverb banks: good ones, each refused header, counts past the file and
// preset values far outside their ranges.
void ReverbBankSeeds(const std::function<void(const std::vector<uint8_t>&)>& put) {
    sonmo::HqReverbPreset outdoor;
    // Copies the 13 characters without their NUL; the rest of the array stays as the preset's
    // defaults leave it.
    std::memcpy(outdoor.name, "VELD2_outdoor", 13);
    // Starts as a copy, so only the five values set below are extreme and the rest stay ordinary.
    sonmo::HqReverbPreset wild = outdoor;
    wild.decayTime = 0.0f;
    wild.lateReverbDelay = -1.0f;
    wild.gain = 1e30f;
    wild.density = 1e9f;
    wild.hfReference = 1e9f;
    const std::vector<FxbProgram> programs = {ProgramOfPreset(outdoor), ProgramOfPreset(wild)};
    put(WriteFxb(programs));
    put(WriteFxb({}));
    FxbProgram strange = ProgramOfPreset(outdoor);
    // Set after the conversion, straight in the program's values, so the NaN and the infinities
    // reach the file without passing through a preset.
    strange.values[0] = std::numeric_limits<float>::quiet_NaN();
    strange.values[4] = std::numeric_limits<float>::infinity();
    strange.values[10] = -std::numeric_limits<float>::infinity();
    put(WriteFxb({strange}));
    // Each row departs from 1, 1, 15, -1 in a single field, so one header check at a time is met.
    // The last one claims 3 programs where 2 are written, the smallest count that is too large.
    for (const FxbOptions options : {FxbOptions{3, 1, 15, -1}, FxbOptions{1, 1, 14, -1},
                                     FxbOptions{1, 2, 15, -1}, FxbOptions{1, 1, 15, 0xFFFFFFFF},
                                     FxbOptions{1, 1, 15, 0x7FFFFFFF}, FxbOptions{1, 1, 15, 3}}) {
        put(WriteFxb(programs, options));
    }
    std::vector<uint8_t> cut = WriteFxb(programs);
    // Takes 30 bytes off the end, so the last program breaks off while the header still promises
    // it whole.
    cut.resize(cut.size() - 30);
    put(cut);
}

// Vehicle-sound packages: each version, a segment chunk whose range is the
// first segment, header sizes past the file and below the fixed part, and
// ranges near 2^31.
void VehiclePackageSeeds(const std::function<void(const std::vector<uint8_t>&)>& put) {
    // Lays out offset and size as eight little-endian bytes. The cast to unsigned keeps the bit
    // pattern of negative numbers, so -64 goes out as C0 FF FF FF.
    const auto segmentChunk = [](int32_t offset, int32_t size) {
        std::vector<uint8_t> payload;
        for (const int32_t value : {offset, size}) {
            for (int shift = 0; shift < 32; shift += 8) {
                payload.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
            }
        }
        return payload;
    };
    for (const char* version : {"0.0.1", "0.0.2", "0.0.3", "0.0.4", "0.1.0", "9.9.9"}) {
        ZwvsPackage package;
        package.version = version;
        // The range 0 to 64 covers exactly the 64 segment bytes set below.
        AppendZwvsChunk(&package.chunks, "Segm", segmentChunk(0, 64));
        AppendZwvsChunk(&package.chunks, "Cfgs", {0, 0, 0, 0});
        package.segmentData.assign(64, 0x41);
        put(WriteZwvs(package));
    }
    // Whole packages: segments, a clutch, a turbo dump, a start-up event, a
    // layer with envelopes and sounds, extra settings.
    for (const char* version : {"0.0.1", "0.0.4", "0.1.0"}) {
        // The ids tie the records together and have to agree: the event sounds name events 1, 2
        // and 4, the layer sound names layer 3, and both name segments 1 or 2. Each segment has
        // 256 bytes, 128 frames of 16-bit mono, and the two fill the 512 bytes of segment data.
        ZwvsConfiguration c;
        c.name = "Configuration0";
        c.events = {{0, 1, "clutch", 1.0f, {{1, true, 2.0f}, {2, true, 1.0f}}},
                    {1,
                     2,
                     "turbo",
                     1.0f,
                     {{1, true, 2.0f},
                      {3, true, 0.0f},
                      {3, true, 0.5f},
                      {3, true, 1.0f},
                      {4, true, 0.2f},
                      {5, true, 0.2f},
                      {6, true, 3.0f}}},
                    {2, 4, "start", 1.0f, {}, 0.2f}};
        c.eventSounds = {
            {"a", 1, 1, 0}, {"b", 1, 2, 0}, {"c", 2, 1, 0}, {"d", 2, 2, 0}, {"e", 4, 2, 0}};
        // Both envelopes run over x from 0 to 8000, the default maxRpm: one rises from 0 to 1, the
        // other from 1.0 to 1.3.
        c.layers = {{3,
                     "engine",
                     1.0f,
                     {{"rpm", 0, 0, {{0, 0, 0.0f}, {1, 8000, 1.0f}}},
                      {"pitch", 0, 1, {{0, 0, 1.0f}, {0, 8000, 1.3f}}}}}};
        ZwvsLayerSound sound;
        sound.name = "low";
        sound.layerId = 3;
        sound.segmentId = 1;
        c.layerSounds = {sound};
        c.extras = {{0, true, 3.0f}, {2, true, 3.0f}, {5, true, 2.0f}};
        ZwvsPackage package;
        package.version = version;
        package.segmentData.assign(512, 0x30);
        package.chunks = ZwvsHeaderChunks(
            version,
            {{1, 0, 22050, 0, 256, 128, 0, 1.0f, 1}, {2, 0, 22050, 256, 256, 128, 2, 1.0f, 1}},
            {c});
        put(WriteZwvs(package));
    }
    // With no chunks and no segments, the file is the 24-byte magic chunk alone. So 0 and 23 claim
    // less than that chunk, and the two larger sizes more than the file.
    for (const int64_t header : {int64_t{0}, int64_t{23}, int64_t{4096}, int64_t{0x7FFFFFFF}}) {
        ZwvsPackage package;
        package.claimedHeaderSize = header;
        put(WriteZwvs(package));
    }
    // The first range ends at 0x80000030, past what an int32_t holds. The second starts before the
    // data but ends at 64, inside it, so a check of the end alone would pass it. The third is far
    // longer than the 96 bytes, and the fourth has a valid start with a negative size.
    for (const auto& [offset, size] :
         {std::pair<int32_t, int32_t>{0x7FFFFFF0, 64}, {-64, 128}, {0, 0x7FFFFFFF}, {32, -1}}) {
        ZwvsPackage package;
        AppendZwvsChunk(&package.chunks, "Segm", segmentChunk(offset, size));
        package.segmentData.assign(96, 0x42);
        put(WriteZwvs(package));
    }
}

// Ambience packs of both versions, loops alone, duplicate names, empty
// sound names, and counts past the file.
void AmbienceSeeds(const std::function<void(const std::vector<uint8_t>&)>& put) {
    // Holds the awkward cases together: two names that differ only in case, an empty name, and
    // sounds of weight 0 beside weighted ones.
    ZwaAmbience city;
    city.name = "amb_city";
    city.loopSound = "m_amb_city_loop";
    city.historySize = 5;
    city.sounds = {{"horn", 0.5f, 2.57f, 100, 900},
                   {"Horn", 0, 1, 0, 0},
                   {"", 0, 0, 0, 0},
                   {"bird", 0.0f, 0.0f, 0, 0},
                   {"siren", 1.0f, 4.0f, 500, 2000}};
    ZwaAmbience loop;
    loop.name = "amb_loop";
    loop.loopSound = "loop_only";
    ZwaAmbience empty;
    empty.name = "amb_empty";
    for (const char* version : {"v2.0.0", "v3.0.0", "v4.0.0"}) {
        // city comes first and last, so one ambience name appears twice in the pack.
        put(WriteZwa(version, {city, loop, empty, city}));
    }
    // Claims 2^31 - 1 ambiences with one written; the seed after it does the same with the sounds
    // of an ambience.
    put(WriteZwa("v3.0.0", {city}, 0x7FFFFFFF));
    ZwaAmbience many = city;
    many.claimedSounds = 0x7FFFFFFF;
    put(WriteZwa("v2.0.0", {many}));
    // With every weight 0 the total is 0 too, which a weighted choice must not divide by. It needs
    // "v3.0.0", the version that stores weights per sound.
    ZwaAmbience zero = city;
    for (ZwaSound& s : zero.sounds) {
        s.weight = 0.0f;
    }
    put(WriteZwa("v3.0.0", {zero}));
}

// The engine's test files that showed a fault, in the target's own input
// form, by the prefix of their names.
void FixtureSeeds(const std::string& prefix,
                  const std::function<void(const std::vector<uint8_t>&)>& put) {
    const std::string folder = SONMO_FUZZ_FIXTURES;
    std::error_code error;
    // With the error code given, a folder that can't be opened yields an empty walk instead of an
    // exception, and no fixtures are added.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        std::vector<uint8_t> bytes;
        // rfind with position 0 can match only at the start, so this is a test for the prefix. A
        // file that can't be read is passed over.
        if (name.rfind(prefix, 0) == 0 && ReadFile(entry.path().string(), &bytes)) {
            put(bytes);
        }
    }
}

}  // namespace

// Returns 1 when all seeds were written, -1 when a write failed and 0 for a target name not listed
// here. The folder must exist already, as nothing here creates it.
int WriteSoundFuzzSeeds(const char* target, const char* folder) {
    int index = 0;
    bool ok = true;
    const auto put = [&](const std::vector<uint8_t>& bytes) {
        // WriteFile stands before ok in the condition, so the later seeds are still written after
        // one has failed, and the failure is kept.
        ok = WriteFile(std::string(folder) + "/seed" + std::to_string(index++), bytes) && ok;
    };
    const std::string name = target;
    if (name == "fuzz_sound_archive") {
        ArchiveSeeds(put);
    } else if (name == "fuzz_sound_native") {
        NativeSeeds(put);
        FixtureSeeds("native_", put);
    } else if (name == "fuzz_sound_engine") {
        // A raw tone claiming 2^31 - 1 frames a second, created and played.
        put({0, 3, 0x08, 1, 0, 0x40, 2, 0, 0, 19, 0, 0, 19, 0, 0});
        // Facade programs: load, create, play, update, stop, drop, update.
        put({0, 3, 0x17, 1, 0, 0x03, 2, 0, 0, 19, 0, 0, 19, 0, 0,
             4, 0, 0,    3, 0, 0,    7, 0, 0, 8,  0, 3, 19, 0, 0});
        put({0,  0x60, 0x31, 1,  1, 0x01, 1,  2, 0x01, 15, 1, 0x02, 2,  1, 0,
             2,  2,    0,    19, 0, 0,    10, 1, 0x03, 11, 1, 0x20, 12, 0, 0x40,
             18, 0,    3,    19, 0, 0,    6,  1, 0,    5,  1, 4,    19, 0, 0});
    } else if (name == "fuzz_ambience_pack") {
        AmbienceSeeds(put);
    } else if (name == "fuzz_vehicle_package") {
        VehiclePackageSeeds(put);
    } else if (name == "fuzz_reverb_bank") {
        ReverbBankSeeds(put);
    } else if (name == "fuzz_sound_pack") {
        PackSeeds(put);
        FixtureSeeds("pack_", put);
    } else if (name == "fuzz_sound_wav") {
        WavSeeds(put);
        FixtureSeeds("wav_", put);
        FixtureSeeds("msadpcm_", put);
    } else if (name == "fuzz_sound_codecs") {
        // The folder is passed as well, because the encoders work on real files and need a place
        // for them.
        CodecSeeds(folder, put);
    } else {
        return 0;
    }
    return ok ? 1 : -1;
}

}  // namespace sound_writer
