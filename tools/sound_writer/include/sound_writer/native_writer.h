// Writer of the native music container "ZowN" (sonmo/native_format.h):
// the format, MS-ADPCM coefficients, segments with their cue points,
// states, transitions, rules and playlists, in the chunk order the reader
// needs, then the segments' audio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_writer {

struct NativeMusic {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t sampleRate = 32000;
    uint16_t blockAlign = 2;
    // MS-ADPCM only ("Msae"): samples per block and coefficient pairs.
    uint16_t msSamplesPerBlock = 0;
    std::vector<std::pair<int16_t, int16_t>> coefficients;

    struct Segment {
        std::vector<uint8_t> data;
        uint32_t sampleCount = 0;
    };
    struct Cue {
        int32_t type, segment, position;
    };
    struct State {
        int32_t playlist;
        std::string name;
    };
    struct Transition {
        int32_t from, to, rule, resetSourcePlaylist;
    };
    struct Rule {
        int32_t sync = 0, type = 0, targetStartAtZero = 0, sourcePlaysTail = 0;
        float fadeInSeconds = 0, fadeInAnchorSeconds = 0, fadeOutSeconds = 0,
              fadeOutDelaySeconds = 0;
    };
    struct Playlist {
        int32_t mode = 0, loops = 1;
    };
    struct Group {
        int32_t playlist, kind, noRepeat, passes, plays;
    };
    struct Element {
        int32_t playlist, elementIndex, group, segment, startAtZero, playsTail, loops, weight;
    };
    std::vector<Segment> segments;
    std::vector<Cue> cues;
    std::vector<State> states;
    std::vector<Transition> transitions;
    std::vector<Rule> rules;
    std::vector<Playlist> playlists;
    std::vector<Group> groups;
    std::vector<Element> elements;
};

std::vector<uint8_t> WriteNativeMusic(const NativeMusic& music);

// 16-bit samples as the segment data of each codec: PCM as it is, IMA- and
// MS-ADPCM as our encoders' blocks of `blockAlign` bytes (the data chunk of
// the WAV writer's file).
std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& samples);
std::vector<uint8_t> AdpcmBlocks(const std::vector<int16_t>& samples, int32_t channels, bool ms,
                                 int32_t blockAlign);
// The seven standard MS-ADPCM coefficient pairs.
std::vector<std::pair<int16_t, int16_t>> StandardMsCoefficients();

}  // namespace sound_writer
