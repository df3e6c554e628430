/*
 * Compiles a line-based description of segments and configurations into a Zwvs package. Segment
 * lines have sox synthesise audio, which is gathered in one shared block, while the other
 * statements build up configurations in memory. Nested statements attach to whatever was opened
 * last, so their order in the source matters. After the last line the header chunks are built from
 * the collected lists and written in front of the audio.
 */
#include "sound_writer/zwvs_compile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sound_writer/archive_writer.h"
#include "sound_writer/run_tool.h"
#include "sound_writer/zwvs_writer.h"

namespace sound_writer {

namespace {

std::vector<std::string> ZwvsWords(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// Text that does not start with a number gives 0, and whatever follows the digits is ignored, so
// "12x" gives 12.
int32_t I(const std::string& s) {
    return static_cast<int32_t>(std::strtol(s.c_str(), nullptr, 10));
}
float F(const std::string& s) {
    return std::strtof(s.c_str(), nullptr);
}

}  // namespace

// The work folder receives sox's raw output. The result is assigned only after the last line has
// been accepted; on failure it is left as it was and the error says why.
bool CompileZwvs(const std::string& sourcePath, const std::string& workFolder,
                 std::vector<uint8_t>* out, std::string* error) {
    std::ifstream in(sourcePath);
    if (!in) {
        *error = "cannot open " + sourcePath;
        return false;
    }
    ZwvsPackage package;
    std::vector<ZwvsSegment> segments;
    std::vector<ZwvsConfiguration> configurations;
    std::string line;
    int number = 0;
    // Captures the line counter by reference, so the message names the line being read at the time
    // of the call. It returns false so that a caller can return its result directly.
    const auto fail = [&](const std::string& why) {
        *error = sourcePath + ":" + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        // With no '#' the search gives npos and substr keeps the whole line; the cut at the bar
        // below relies on the same rule.
        line = line.substr(0, line.find('#'));
        const size_t bar = line.find('|');
        const std::vector<std::string> w = ZwvsWords(line.substr(0, bar));
        if (w.empty()) {
            continue;
        }
        const std::string& verb = w[0];
        // The version may stand on any line and the last one wins, since the chunks that depend on
        // it are built after the loop.
        if (verb == "version" && w.size() == 2) {
            package.version = w[1];
        } else if (verb == "segment" && w.size() == 5 && bar != std::string::npos) {
            const std::string raw = workFolder + "/segment.raw";
            // No input file, mono, signed 16-bit little-endian samples without a header. -R and -D
            // keep random seeds and dither from changing the samples between runs. The effects
            // must come after the output path, where sox expects them.
            std::vector<std::string> command = {"sox", "-R",  "-D", "-n", "-r", w[2],
                                                "-c",  "1",   "-b", "16", "-e", "signed",
                                                "-t",  "raw", "-L", raw};
            for (const std::string& effect : ZwvsWords(line.substr(bar + 1))) {
                command.push_back(effect);
            }
            std::vector<uint8_t> pcm;
            // Every segment reuses the same raw file, so it has to be read back before the next
            // segment line overwrites it.
            if (!RunTool(command) || !ReadFile(raw, &pcm)) {
                return fail("sox could not make the segment");
            }
            ZwvsSegment s;
            s.id = I(w[1]);
            s.codec = 0;
            s.rate = I(w[2]);
            s.mode = I(w[3]);
            s.gain = F(w[4]);
            // Taken before the samples are appended, so it is where this segment starts within the
            // shared audio block, not within the file. After a first segment of 1000 bytes the
            // second has offset 1000.
            s.offset = static_cast<int32_t>(package.segmentData.size());
            s.size = static_cast<int32_t>(pcm.size());
            // One mono 16-bit sample is two bytes, so 1000 bytes are 500 frames.
            s.frames = s.size / 2;
            s.channels = 1;
            package.segmentData.insert(package.segmentData.end(), pcm.begin(), pcm.end());
            segments.push_back(s);
        } else if (verb == "configuration" && w.size() == 9) {
            ZwvsConfiguration c;
            c.id = I(w[1]);
            c.name = w[2];
            c.minRpm = I(w[3]);
            c.maxRpm = I(w[4]);
            c.neutralGear = I(w[5]);
            c.firstGear = I(w[6]);
            c.loadLeak = F(w[7]);
            c.rpmRateScale = F(w[8]);
            configurations.push_back(c);
        } else if (configurations.empty()) {
            // Past this branch a configuration exists, which makes the calls to back() below
            // valid.
            return fail("a statement before any configuration");
        } else if (verb == "layer" && w.size() == 4) {
            configurations.back().layers.push_back({I(w[1]), w[2], F(w[3]), {}});
        } else if (verb == "envelope" && w.size() >= 5 && !configurations.back().layers.empty()) {
            ZwvsEnvelope e;
            e.name = w[1];
            // Any other word becomes -1 and is written as such; the target below works the same
            // way.
            e.input = w[2] == "rpm" ? 0 : w[2] == "load" ? 1 : -1;
            e.target = w[3] == "volume" ? 0 : w[3] == "pitch" ? 1 : -1;
            for (size_t i = 4; i < w.size(); ++i) {
                std::istringstream point(w[i]);
                std::string x, y, curve;
                // A point is X:Y or X:Y:CURVE: "1000:0.5:2" has curve 2, while "1000:0.5" leaves
                // the curve empty and gets 0.
                std::getline(point, x, ':');
                std::getline(point, y, ':');
                std::getline(point, curve, ':');
                e.points.push_back({curve.empty() ? 0 : I(curve), F(x), F(y)});
            }
            configurations.back().layers.back().envelopes.push_back(e);
        } else if (verb == "sound" && w.size() == 15) {
            // Layer sounds belong to the configuration, not to the last layer; they name their
            // layer and segment by id.
            ZwvsLayerSound s;
            s.name = w[1];
            s.layerId = I(w[2]);
            s.segmentId = I(w[3]);
            s.baseRpm = I(w[4]);
            s.lowRpm = I(w[5]);
            s.highRpm = I(w[6]);
            s.fadeInEndRpm = I(w[7]);
            s.fadeOutStartRpm = I(w[8]);
            s.fadeInCurve = I(w[9]);
            s.fadeOutCurve = I(w[10]);
            s.volume = F(w[11]);
            s.loop = I(w[12]);
            s.rewindOutOfRange = I(w[13]);
            s.pitchFollowsRpm = I(w[14]);
            configurations.back().layerSounds.push_back(s);
        } else if (verb == "startup" && w.size() == 5) {
            // Type 2 makes the writer store a startup length in place of the parameter list, which
            // is left empty here.
            configurations.back().events.push_back({2, I(w[1]), w[2], F(w[3]), {}, F(w[4])});
        } else if (verb == "eventsound" && w.size() == 5) {
            configurations.back().eventSounds.push_back({w[1], I(w[2]), I(w[3]), I(w[4])});
        } else if (verb == "extra" && w.size() == 3) {
            // The true marks the value as present, so the writer emits it after the kind.
            configurations.back().extras.push_back({I(w[1]), true, F(w[2])});
        } else {
            return fail("cannot read this line");
        }
    }
    package.chunks = ZwvsHeaderChunks(package.version, segments, configurations);
    *out = WriteZwvs(package);
    return true;
}

}  // namespace sound_writer
