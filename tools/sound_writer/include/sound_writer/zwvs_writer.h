// Writer of vehicle-sound packages (".zwvs"): the 24-byte magic chunk
// ("Zwvs", its length 16, the NUL-padded version text, the header size H
// and a reserved word), the header's further chunks as given, then the
// segments' bytes, whose offsets count from the end of the header area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_writer {

struct ZwvsPackage {
    std::string version = "0.1.0";
    // Chunks after the magic chunk, already laid out (tag, length, payload).
    std::vector<uint8_t> chunks;
    // The segments' bytes, one after another.
    std::vector<uint8_t> segmentData;
    // A header size other than the real one (-1: the real one).
    int64_t claimedHeaderSize = -1;
};

std::vector<uint8_t> WriteZwvs(const ZwvsPackage& package);

// One chunk: the four-character tag, the payload's length, the payload.
void AppendZwvsChunk(std::vector<uint8_t>* out, const char* tag,
                     const std::vector<uint8_t>& payload);

}  // namespace sound_writer

namespace sound_writer {

// The records of a package's header, written with the fields the version
// has (gain from "0.0.4", channels from "0.1.0"; a layer sound's fade-out
// curve from "0.0.2", rewind from "0.0.3", volume from "0.0.4").
struct ZwvsSegment {
    int32_t id = 0, codec = 0, rate = 44100, offset = 0, size = 0, frames = 0, mode = 0;
    float gain = 1.0f;
    int32_t channels = 1;
};
struct ZwvsParameter {
    int32_t kind = 0;
    bool hasValue = true;
    float value = 0.0f;
};
struct ZwvsEvent {
    int32_t type = 0, id = 0;
    std::string name;
    float volume = 1.0f;
    std::vector<ZwvsParameter> parameters;
    // Start-up only.
    float startupLength = 0.5f;
};
struct ZwvsEventSound {
    std::string name;
    int32_t eventId = 0, segmentId = 0, loop = 0;
};
struct ZwvsPoint {
    int32_t curve = 0;
    float x = 0.0f, y = 0.0f;
};
struct ZwvsEnvelope {
    std::string name;
    int32_t input = 0, target = 0;
    std::vector<ZwvsPoint> points;
};
struct ZwvsLayer {
    int32_t id = 0;
    std::string name;
    float volume = 1.0f;
    std::vector<ZwvsEnvelope> envelopes;
};
struct ZwvsLayerSound {
    std::string name;
    int32_t layerId = 0, segmentId = 0, baseRpm = 1000, lowRpm = 0, highRpm = 10000,
            fadeInEndRpm = 0, fadeOutStartRpm = 10000, fadeInCurve = 0, fadeOutCurve = 0;
    float volume = 1.0f;
    int32_t loop = 1, rewindOutOfRange = 0, pitchFollowsRpm = 1;
};
struct ZwvsConfiguration {
    int32_t id = 0;
    std::string name;
    int32_t minRpm = 0, maxRpm = 8000, reservedInt = 0, neutralGear = 0, firstGear = 1;
    float reservedFloat = 0.0f, loadLeak = 0.5f, rpmRateScale = 1.0f;
    std::vector<ZwvsEvent> events;
    std::vector<ZwvsEventSound> eventSounds;
    std::vector<ZwvsLayer> layers;
    std::vector<ZwvsLayerSound> layerSounds;
    // "Cfgx" settings: kind and value.
    std::vector<ZwvsParameter> extras;
};

// The header chunks in a writer's order: "Segm", "Cfgs", then each
// configuration's "Conf" and "Cfgx", the directory's offsets filled in.
std::vector<uint8_t> ZwvsHeaderChunks(const std::string& version,
                                      const std::vector<ZwvsSegment>& segments,
                                      const std::vector<ZwvsConfiguration>& configurations);

}  // namespace sound_writer
