/*
 * Compiles a line-based description of interactive music into a native music file, making the
 * audio of each segment with external tools. CompileZown cuts each line into words and effects and
 * passes them to Statement, which appends records to a single NativeMusic and turns names into
 * indices. A name must therefore be defined on an earlier line than its first use, and the format
 * line must come before the segments, which use its rate, channels and encoding. Only when all
 * lines have been accepted is the result serialised.
 */
#include "sound_writer/zown_compile.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "sound_writer/archive_writer.h"
#include "sound_writer/native_writer.h"
#include "sound_writer/run_tool.h"

namespace sound_writer {

namespace {

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// Everything gathered from the lines so far, shared by all statements.
struct Compiler {
    NativeMusic music;
    std::string work;
    std::string kind = "pcm";
    // Each map gives a name's position in the matching list of the music. A repeated name points
    // later lines to the newer entry, while the older one stays in the list and earlier references
    // still mean it.
    std::map<std::string, int32_t> segments, playlists, states, rules;
    std::map<int32_t, int32_t> groupsInPlaylist, elementsInPlaylist;
    std::map<int32_t, int32_t> firstGroup;

    // Accepts the text only if all of it is a decimal number, so "12x" and an empty word fail. The
    // value is written even on failure, so callers must check the result first.
    static bool Int(const std::string& text, int32_t* value) {
        char* end = nullptr;
        const long v = std::strtol(text.c_str(), &end, 10);
        *value = static_cast<int32_t>(v);
        return end != nullptr && *end == '\0' && !text.empty();
    }
    static bool Float(const std::string& text, float* value) {
        char* end = nullptr;
        *value = std::strtof(text.c_str(), &end);
        return end != nullptr && *end == '\0' && !text.empty();
    }
    bool Lookup(const std::map<std::string, int32_t>& names, const std::string& name,
                int32_t* index) {
        const auto found = names.find(name);
        if (found == names.end()) {
            return false;
        }
        *index = found->second;
        return true;
    }

    // Lets sox synthesise the sound from no input (-n) with the line's effects, then reads the raw
    // file back and encodes it. The work files have fixed names, so each segment overwrites the
    // one before. -R and -D keep the output repeatable: a fixed random seed and no dither.
    bool Segment(const std::string& name, const std::vector<std::string>& effects) {
        const std::string raw = work + "/segment.raw";
        const std::string rate = std::to_string(music.sampleRate);
        const std::string channels = std::to_string(music.channels);
        std::vector<std::string> command = {"sox", "-R",     "-D", "-n", "-r", rate,
                                            "-c",  channels, "-b", "16", "-e", "signed",
                                            "-t",  "raw",    "-L", raw};
        command.insert(command.end(), effects.begin(), effects.end());
        std::vector<uint8_t> pcm;
        if (!RunTool(command) || !ReadFile(raw, &pcm)) {
            return false;
        }
        std::vector<int16_t> samples(pcm.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            // Low byte first, which is what -L asks of sox.
            samples[i] = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
        }
        NativeMusic::Segment segment;
        // Counts frames, not single values: 88200 values in stereo are 44100.
        segment.sampleCount = static_cast<uint32_t>(samples.size() / music.channels);
        if (kind == "pcm") {
            segment.data = pcm;
        } else if (kind == "ima" || kind == "ms") {
            segment.data = AdpcmBlocks(samples, music.channels, kind == "ms", music.blockAlign);
        } else {
            const std::string wav = work + "/segment.wav";
            const std::string mpc = work + "/segment.mpc";
            // The encoder needs a WAV file, so the same sound is made again with another output.
            // The positions 12 to 15 depend on the exact word order of the command above; adding
            // an option before them means moving these numbers.
            std::vector<std::string> toWav = command;
            toWav.erase(toWav.begin() + 12, toWav.begin() + 16);  // "-t raw -L file"
            toWav.insert(toWav.begin() + 12, wav);
            if (!RunTool(toWav) || !RunTool({"mpcenc", "--silent", "--overwrite", wav, mpc}) ||
                !ReadFile(mpc, &segment.data)) {
                return false;
            }
        }
        // The index is the list's size before the push, so this line must come first.
        segments[name] = static_cast<int32_t>(music.segments.size());
        music.segments.push_back(std::move(segment));
        return true;
    }

    // The words must not be empty, which CompileZown ensures. Most branches test the word count,
    // names and numbers in their condition, so a bad line falls through to the final false and
    // adds no record.
    bool Statement(const std::vector<std::string>& w, const std::vector<std::string>& effects) {
        const std::string& verb = w[0];
        int32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0;
        if (verb == "format" && w.size() >= 4) {
            kind = w[1];
            static const std::map<std::string, uint16_t> tags = {
                {"pcm", 1}, {"ima", 17}, {"ms", 2}, {"mpc", 2048}};
            if (tags.count(kind) == 0 || !Int(w[2], &a) || !Int(w[3], &b)) {
                return false;
            }
            music.formatTag = tags.at(kind);
            music.sampleRate = static_cast<uint32_t>(a);
            music.channels = static_cast<uint16_t>(b);
            // The default is 2 bytes per channel for pcm and mpc and 256 for the ADPCM kinds, so
            // stereo gives 4 or 512. A fifth word replaces it.
            music.blockAlign =
                static_cast<uint16_t>(kind == "pcm" || kind == "mpc" ? 2 * b : 256 * b);
            if (w.size() >= 5 && Int(w[4], &c)) {
                music.blockAlign = static_cast<uint16_t>(c);
            }
            if (kind == "ms") {
                // This must agree with the count WriteWav derives from the same block size: stereo
                // with 512 bytes gives (512 - 14) * 2 / 2 + 2 = 500.
                music.msSamplesPerBlock =
                    static_cast<uint16_t>((music.blockAlign - 7 * b) * 2 / b + 2);
                music.coefficients = StandardMsCoefficients();
            }
            return true;
        }
        if (verb == "segment" && w.size() == 2) {
            return Segment(w[1], effects);
        }
        if (verb == "cue" && w.size() == 4) {
            // The comma expression adds the cue only after all three words were read, and then
            // yields true. The line names the segment first, but the record starts with the type.
            return Lookup(segments, w[1], &a) && Int(w[2], &b) && Int(w[3], &c) &&
                   (music.cues.push_back({b, a, c}), true);
        }
        if (verb == "playlist" && w.size() == 4 && Int(w[2], &a) && Int(w[3], &b)) {
            playlists[w[1]] = static_cast<int32_t>(music.playlists.size());
            music.playlists.push_back({a, b});
            return true;
        }
        if (verb == "group" && w.size() == 6 && Lookup(playlists, w[1], &a) && Int(w[3], &b) &&
            Int(w[4], &c) && Int(w[5], &d)) {
            // The line's last number goes third in the record, ahead of the other two. Any word
            // but "random" gives 0.
            music.groups.push_back({a, w[2] == "random" ? 1 : 0, d, b, c});
            groupsInPlaylist[a] += 1;
            return true;
        }
        if (verb == "element" && w.size() == 8 && Lookup(playlists, w[1], &a) && Int(w[2], &b) &&
            Lookup(segments, w[3], &c) && Int(w[4], &d) && Int(w[5], &e) && Int(w[6], &f) &&
            Int(w[7], &g)) {
            // The counter starts at 0 for a new playlist, so its elements are numbered 0, 1, 2 in
            // the order of their lines, whatever other playlists' elements lie between.
            music.elements.push_back({a, elementsInPlaylist[a]++, b, c, d, e, f, g});
            return true;
        }
        if (verb == "state" && w.size() == 3 && Lookup(playlists, w[2], &a)) {
            states[w[1]] = static_cast<int32_t>(music.states.size());
            music.states.push_back({a, w[1]});
            return true;
        }
        if (verb == "rule" && w.size() == 10) {
            // Filled locally, so a rule with one bad number never reaches the list.
            NativeMusic::Rule rule;
            if (!Int(w[2], &rule.sync) || !Int(w[3], &rule.type) ||
                !Int(w[4], &rule.targetStartAtZero) || !Int(w[5], &rule.sourcePlaysTail) ||
                !Float(w[6], &rule.fadeInSeconds) || !Float(w[7], &rule.fadeInAnchorSeconds) ||
                !Float(w[8], &rule.fadeOutSeconds) || !Float(w[9], &rule.fadeOutDelaySeconds)) {
                return false;
            }
            rules[w[1]] = static_cast<int32_t>(music.rules.size());
            music.rules.push_back(rule);
            return true;
        }
        if (verb == "transition" && (w.size() == 4 || w.size() == 5) && Lookup(states, w[1], &a) &&
            Lookup(states, w[2], &b) && Lookup(rules, w[3], &c)) {
            music.transitions.push_back({a, b, c, w.size() == 5 && w[4] == "reset" ? 1 : 0});
            return true;
        }
        return false;
    }
};

}  // namespace

bool CompileZown(const std::string& source, const std::string& workFolder,
                 std::vector<uint8_t>* out, std::string* error) {
    std::ifstream in(source);
    if (!in) {
        *error = "cannot open " + source;
        return false;
    }
    Compiler compiler;
    compiler.work = workFolder;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The comment is cut first, so a '|' inside it does not start effects. "segment a | synth
        // 1 sine 440 # tone" gives the words "segment a" and the effects "synth 1 sine 440".
        line = line.substr(0, line.find('#'));
        const size_t bar = line.find('|');
        const std::vector<std::string> words = Words(line.substr(0, bar));
        if (words.empty()) {
            continue;
        }
        const std::vector<std::string> effects =
            bar == std::string::npos ? std::vector<std::string>{} : Words(line.substr(bar + 1));
        if (!compiler.Statement(words, effects)) {
            *error = source + ":" + std::to_string(number) + ": cannot read or make this";
            return false;
        }
    }
    // A state can only be made with a known playlist, so this also guarantees at least one
    // playlist.
    if (compiler.music.segments.empty() || compiler.music.states.empty()) {
        *error = source + ": no segments or no states";
        return false;
    }
    *out = WriteNativeMusic(compiler.music);
    return true;
}

}  // namespace sound_writer
