// audio_pack: builds the sound archive "audio.bin" from a manifest.
//
//   audio_pack MANIFEST WORK_FOLDER OUT.bin
//
// Each manifest line names an entry, how it is stored, sox's output options
// and sox's synthesis, the last two apart by "|"; "#" starts a comment:
//
//   tone.wav   wav    -r 32000 -c 1 | synth 1 sine 440 gain -6
//
// Kinds: raw (headerless 16-bit PCM), wav and wav24 (our PCM WAV), ima and
// ms (our IMA- and MS-ADPCM WAV), ogg (oggenc over sox's WAV), mpc (mpcenc
// over sox's WAV; 32, 37.8, 44.1 or 48 kHz only), zwn (native music compiled
// from the readable source named, beside the manifest, with its own "|"
// empty: "music.zwn zwn music/demo.zown.txt |"), file (a file beside the
// manifest stored unchanged: "pack.xml file pack.xml |"), fxb (reverb
// presets compiled from their text: "r.fxb fxb reverb/r.fxb.txt |"), zwvs
// (a vehicle-sound package from its source: "w.zwvs zwvs vehicle/w.zwvs.txt |"), district
// (one district's zone bitmap of a district map: "bmPark.out district districts.txt park |"),
// zwa (an ambience pack from its source: "a.zwa zwa ambience/a.zwa.txt |").
// sox runs with -R
// (a fixed noise seed) and -D (no dither), so every build writes the same bytes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sound_writer/archive_writer.h"
#include "sound_writer/district_writer.h"
#include "sound_writer/fxb_compile.h"
#include "sound_writer/run_tool.h"
#include "sound_writer/wav_writer.h"
#include "sound_writer/zown_compile.h"
#include "sound_writer/zwa_compile.h"
#include "sound_writer/zwvs_compile.h"

namespace {

using sound_writer::RunTool;

std::vector<std::string> Split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// The value after `flag` in sox's output options, or the fallback.
int OptionValue(const std::vector<std::string>& options, const char* flag, int fallback) {
    for (size_t i = 0; i + 1 < options.size(); ++i) {
        if (options[i] == flag) {
            return std::atoi(options[i + 1].c_str());
        }
    }
    return fallback;
}

std::vector<int16_t> Shorts(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return samples;
}

bool Synthesise(const std::vector<std::string>& options, const std::vector<std::string>& effects,
                const std::string& out, bool raw) {
    std::vector<std::string> command = {"sox", "-R", "-D", "-n"};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {"-b", "16", "-e", "signed"});
    if (raw) {
        command.insert(command.end(), {"-t", "raw", "-L"});
    }
    command.push_back(out);
    command.insert(command.end(), effects.begin(), effects.end());
    return RunTool(command);
}

std::string manifestFolder = ".";

bool MakeEntry(const std::string& kind, const std::vector<std::string>& options,
               const std::vector<std::string>& effects, const std::string& work,
               std::vector<uint8_t>* bytes) {
    const std::string raw = work + "/entry.raw";
    const std::string wav = work + "/entry.wav";
    if (kind == "zwn") {
        // The options are the music's readable source, next to the manifest.
        std::string error;
        if (options.size() != 1 ||
            !sound_writer::CompileZown(manifestFolder + "/" + options[0], work, bytes, &error)) {
            std::fprintf(stderr, "audio_pack: %s\n", error.c_str());
            return false;
        }
        return true;
    }
    if (kind == "zwvs") {
        // A vehicle-sound package compiled from its readable source.
        std::string error;
        if (options.size() != 1 ||
            !sound_writer::CompileZwvs(manifestFolder + "/" + options[0], work, bytes, &error)) {
            std::fprintf(stderr, "audio_pack: %s\n", error.c_str());
            return false;
        }
        return true;
    }
    if (kind == "zwa") {
        std::string error;
        if (options.size() != 1 ||
            !sound_writer::CompileZwa(manifestFolder + "/" + options[0], bytes, &error)) {
            std::fprintf(stderr, "audio_pack: %s\n",
                         options.size() != 1 ? "zwa takes its source" : error.c_str());
            return false;
        }
        return true;
    }
    if (kind == "district") {
        std::string error;
        if (options.size() != 2 ||
            !sound_writer::CompileDistrictBitmap(manifestFolder + "/" + options[0], options[1],
                                                 bytes, &error)) {
            std::fprintf(
                stderr, "audio_pack: %s\n",
                options.size() != 2 ? "district takes a map and a district" : error.c_str());
            return false;
        }
        return true;
    }
    if (kind == "fxb") {
        // Reverb presets compiled from their readable source beside the manifest.
        std::string error;
        if (options.size() != 1 ||
            !sound_writer::CompileFxb(manifestFolder + "/" + options[0], bytes, &error)) {
            std::fprintf(stderr, "audio_pack: %s\n", error.c_str());
            return false;
        }
        return true;
    }
    if (kind == "file") {
        // A file made elsewhere in the tree (the sound pack), stored as it is.
        if (options.size() != 1 ||
            !sound_writer::ReadFile(manifestFolder + "/" + options[0], bytes)) {
            std::fprintf(stderr, "audio_pack: cannot read %s\n",
                         options.empty() ? "?" : options[0].c_str());
            return false;
        }
        return true;
    }
    if (kind == "ogg" || kind == "mpc") {
        const std::string encoded = work + (kind == "ogg" ? "/entry.ogg" : "/entry.mpc");
        if (!Synthesise(options, effects, wav, false)) {
            return false;
        }
        const bool ok = kind == "ogg"
                            ? RunTool({"oggenc", "-Q", "-s", "1", "-q", "4", "-o", encoded, wav})
                            : RunTool({"mpcenc", "--silent", "--overwrite", wav, encoded});
        return ok && sound_writer::ReadFile(encoded, bytes);
    }
    std::vector<uint8_t> pcm;
    if (!Synthesise(options, effects, raw, true) || !sound_writer::ReadFile(raw, &pcm)) {
        return false;
    }
    if (kind == "raw") {
        *bytes = pcm;
        return true;
    }
    sound_writer::WavOptions wavOptions;
    wavOptions.channels = OptionValue(options, "-c", 1);
    wavOptions.sampleRate = OptionValue(options, "-r", 32000);
    if (kind == "wav") {
        wavOptions.encoding = sound_writer::WavEncoding::kPcm16;
    } else if (kind == "wav24") {
        wavOptions.encoding = sound_writer::WavEncoding::kPcm24;
    } else if (kind == "ima") {
        wavOptions.encoding = sound_writer::WavEncoding::kImaAdpcm;
    } else if (kind == "ms") {
        wavOptions.encoding = sound_writer::WavEncoding::kMsAdpcm;
    } else {
        return false;
    }
    *bytes = sound_writer::WriteWav(Shorts(pcm), wavOptions);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: audio_pack MANIFEST WORK_FOLDER OUT.bin\n");
        return 2;
    }
    std::ifstream manifest(argv[1]);
    if (!manifest) {
        std::fprintf(stderr, "audio_pack: cannot open %s\n", argv[1]);
        return 1;
    }
    const std::string manifestPath = argv[1];
    const size_t slash = manifestPath.rfind('/');
    if (slash != std::string::npos) {
        manifestFolder = manifestPath.substr(0, slash);
    }
    std::vector<sound_writer::ArchiveEntry> entries;
    std::string line;
    int number = 0;
    while (std::getline(manifest, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        const size_t bar = line.find('|');
        const std::vector<std::string> head = Split(line.substr(0, bar));
        if (head.empty()) {
            continue;
        }
        if (head.size() < 2 || bar == std::string::npos) {
            std::fprintf(stderr, "%s:%d: expected NAME KIND OPTIONS | EFFECTS\n", argv[1], number);
            return 1;
        }
        const std::vector<std::string> options(head.begin() + 2, head.end());
        const std::vector<std::string> effects = Split(line.substr(bar + 1));
        sound_writer::ArchiveEntry entry;
        entry.name = head[0];
        if (!MakeEntry(head[1], options, effects, argv[2], &entry.data)) {
            std::fprintf(stderr, "%s:%d: cannot make %s (%s)\n", argv[1], number, head[0].c_str(),
                         head[1].c_str());
            return 1;
        }
        entries.push_back(std::move(entry));
    }
    std::vector<uint8_t> archive;
    std::string error;
    sound_writer::HashedArchiveOptions options;
    options.info = "demo audio";
    if (!sound_writer::WriteHashedArchive(entries, options, &archive, &error)) {
        std::fprintf(stderr, "audio_pack: %s\n", error.c_str());
        return 1;
    }
    if (!sound_writer::WriteFile(argv[3], archive)) {
        std::fprintf(stderr, "audio_pack: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
