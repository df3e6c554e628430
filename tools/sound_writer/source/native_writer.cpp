/*
 * Serialises a NativeMusic into one file image: a fixed header, an area of tagged chunks, then the
 * audio of all segments back to back. Each table is built in its own buffer and wrapped by Chunk,
 * which needs the finished payload to write its size. The tables refer to each other by index, so
 * the vectors are written in the order they have. The remaining functions prepare audio bytes and
 * coefficients that a segment or the music can hold.
 */
#include "sound_writer/native_writer.h"

#include <algorithm>
#include <cstring>

#include "sonmo/native_format.h"
#include "sound_writer/archive_writer.h"
#include "sound_writer/wav_writer.h"

namespace sound_writer {

namespace {

// The size counts the payload alone, and no padding follows an odd one: a payload of 21 bytes adds
// 29 to the area. The tag must have at least four characters.
void Chunk(std::vector<uint8_t>& area, const char* tag, const std::vector<uint8_t>& payload) {
    area.insert(area.end(), tag, tag + 4);
    PutU32(area, static_cast<uint32_t>(payload.size()));
    area.insert(area.end(), payload.begin(), payload.end());
}

void PutI32(std::vector<uint8_t>& out, int32_t v) {
    PutU32(out, static_cast<uint32_t>(v));
}

void PutF32(std::vector<uint8_t>& out, float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    PutU32(out, bits);
}

}  // namespace

std::vector<uint8_t> WriteNativeMusic(const NativeMusic& music) {
    std::vector<uint8_t> area;
    {
        std::vector<uint8_t> p;
        PutU16(p, music.formatTag);
        PutU16(p, music.channels);
        PutU32(p, music.sampleRate);
        PutU16(p, music.blockAlign);
        PutU16(p, 16);
        PutU32(p, 0);
        Chunk(area, "Afmt", p);
    }
    if (!music.coefficients.empty()) {
        std::vector<uint8_t> p;
        PutU16(p, music.msSamplesPerBlock);
        PutU16(p, static_cast<uint32_t>(music.coefficients.size()));
        for (const auto& [a, b] : music.coefficients) {
            // The cast keeps the two's complement bits, so -256 is stored as 0xFF00.
            PutU16(p, static_cast<uint16_t>(a));
            PutU16(p, static_cast<uint16_t>(b));
        }
        Chunk(area, "Msae", p);
    }
    // Offsets count from the start of the audio, not of the file: segments of 100 and 60 bytes get
    // 0 and 100. They hold only while the loop at the end appends the data in this same order.
    uint32_t offset = 0;
    {
        std::vector<uint8_t> p;
        PutI32(p, static_cast<int32_t>(music.segments.size()));
        for (const NativeMusic::Segment& s : music.segments) {
            PutU32(p, offset);
            PutU32(p, static_cast<uint32_t>(s.data.size()));
            PutU32(p, s.sampleCount);
            // Twelve zero bytes bring each entry to 24 bytes.
            p.resize(p.size() + 12, 0);
            offset += static_cast<uint32_t>(s.data.size());
        }
        Chunk(area, "Segm", p);
    }
    // Cues, transitions and rules are left out entirely when empty, while states, playlists,
    // groups and elements are written even with a count of 0.
    if (!music.cues.empty()) {
        std::vector<uint8_t> p;
        PutI32(p, static_cast<int32_t>(music.cues.size()));
        for (const NativeMusic::Cue& c : music.cues) {
            PutI32(p, c.type);
            PutI32(p, c.segment);
            PutI32(p, c.position);
        }
        Chunk(area, "Cues", p);
    }
    {
        // Every state element has one size: the longest name and its NUL.
        size_t longest = 0;
        for (const NativeMusic::State& s : music.states) {
            longest = std::max(longest, s.name.size());
        }
        // Four bytes for the playlist, then the name and its NUL: a longest name of 9 gives
        // elements of 14 bytes. The chunk does not state this size, so every element must have it,
        // and the cap can shorten long names.
        const size_t element =
            std::min<size_t>(4 + longest + 1, sonmo::native_format::kStatMaxSize);
        std::vector<uint8_t> p;
        PutI32(p, static_cast<int32_t>(music.states.size()));
        for (const NativeMusic::State& s : music.states) {
            PutI32(p, s.playlist);
            std::vector<uint8_t> name(element - 4, 0);
            // Copying at most one byte less than the field keeps the final zero, even when the cap
            // cuts the name.
            std::memcpy(name.data(), s.name.data(), std::min(s.name.size(), name.size() - 1));
            p.insert(p.end(), name.begin(), name.end());
        }
        Chunk(area, "Stat", p);
    }
    if (!music.transitions.empty()) {
        std::vector<uint8_t> p;
        PutI32(p, static_cast<int32_t>(music.transitions.size()));
        for (const NativeMusic::Transition& t : music.transitions) {
            PutI32(p, t.from);
            PutI32(p, t.to);
            PutI32(p, t.rule);
            PutI32(p, t.resetSourcePlaylist);
        }
        Chunk(area, "Trsn", p);
    }
    if (!music.rules.empty()) {
        std::vector<uint8_t> p;
        PutI32(p, static_cast<int32_t>(music.rules.size()));
        for (const NativeMusic::Rule& r : music.rules) {
            PutI32(p, r.sync);
            PutI32(p, r.type);
            PutI32(p, r.targetStartAtZero);
            PutI32(p, r.sourcePlaysTail);
            PutF32(p, r.fadeInSeconds);
            PutF32(p, r.fadeInAnchorSeconds);
            PutF32(p, r.fadeOutSeconds);
            PutF32(p, r.fadeOutDelaySeconds);
            PutI32(p, 0);
        }
        Chunk(area, "Rule", p);
    }
    {
        std::vector<uint8_t> p;
        PutI32(p, static_cast<int32_t>(music.playlists.size()));
        for (const NativeMusic::Playlist& l : music.playlists) {
            PutI32(p, l.mode);
            PutI32(p, l.loops);
        }
        Chunk(area, "Plst", p);
    }
    {
        std::vector<uint8_t> p;
        PutI32(p, static_cast<int32_t>(music.groups.size()));
        for (const NativeMusic::Group& g : music.groups) {
            PutI32(p, g.playlist);
            PutI32(p, 0);
            PutI32(p, g.kind);
            PutI32(p, g.noRepeat);
            PutI32(p, g.passes);
            PutI32(p, g.plays);
        }
        Chunk(area, "Grps", p);
    }
    {
        std::vector<uint8_t> p;
        PutI32(p, static_cast<int32_t>(music.elements.size()));
        for (const NativeMusic::Element& e : music.elements) {
            // The order of this list is the order in the file; each element takes eight values, 32
            // bytes.
            for (const int32_t v : {e.playlist, e.elementIndex, e.group, e.segment, e.startAtZero,
                                    e.playsTail, e.loops, e.weight}) {
                PutI32(p, v);
            }
        }
        Chunk(area, "Grpe", p);
    }
    // "ZowN", N = 16, 12 reserved bytes, D; the chunk area; 8 unread bytes; audio.
    std::vector<uint8_t> file = {'Z', 'o', 'w', 'N'};
    PutU32(file, 16);
    file.resize(20, 0);
    // The 24 is the tag, the 16, the 12 reserved bytes and this field itself; the 8 is the gap
    // after the chunks. An area of 100 bytes gives 132. The sum must match what is really written
    // before the audio, or every segment offset points to the wrong place.
    const uint32_t dataOffset = static_cast<uint32_t>(24 + area.size() + 8);
    PutU32(file, dataOffset);
    file.insert(file.end(), area.begin(), area.end());
    file.resize(file.size() + 8, 0);
    for (const NativeMusic::Segment& s : music.segments) {
        file.insert(file.end(), s.data.begin(), s.data.end());
    }
    return file;
}

std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (const int16_t s : samples) {
        PutU16(bytes, static_cast<uint16_t>(s));
    }
    return bytes;
}

// Encodes by writing a whole WAV file and cutting out the payload of its data chunk, so the blocks
// are the same as those WriteWav produces. The result is empty if no data chunk is found.
std::vector<uint8_t> AdpcmBlocks(const std::vector<int16_t>& samples, int32_t channels, bool ms,
                                 int32_t blockAlign) {
    WavOptions options;
    options.encoding = ms ? WavEncoding::kMsAdpcm : WavEncoding::kImaAdpcm;
    options.channels = channels;
    options.blockAlign = blockAlign;
    const std::vector<uint8_t> wav = WriteWav(samples, options);
    // The writer puts "data" last.
    for (size_t at = 12; at + 8 <= wav.size();) {
        // The top byte is widened to unsigned before the shift, because shifting a promoted int by
        // 24 could reach its sign bit. The walk starts at 12, after the RIFF tag, its size and the
        // WAVE tag.
        const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                              static_cast<uint32_t>(wav[at + 7]) << 24;
        if (std::memcmp(&wav[at], "data", 4) == 0) {
            return std::vector<uint8_t>(wav.begin() + static_cast<long>(at + 8),
                                        wav.begin() + static_cast<long>(at + 8 + size));
        }
        // Chunks in a WAV file start at even offsets, so an odd payload is followed by a byte its
        // size does not count: size 5 moves on by 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

// These are the same pairs, in the same order, as kMsCoef in the WAV writer. The two tables must
// stay equal, since the predictor byte at the head of each block is an index into them.
std::vector<std::pair<int16_t, int16_t>> StandardMsCoefficients() {
    return {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
}

}  // namespace sound_writer
