/*
 * Lays out ambiences as one flat little-endian byte stream: a fixed 26-byte start, then each
 * ambience followed directly by its sounds. Nothing in the stream gives a record's size, so a
 * reader has to walk it in order and know from the version which fields are there.
 */
#include "sound_writer/zwa_writer.h"

#include <cstring>

namespace sound_writer {

namespace {

// Lowest byte first: 258 gives 02 01 00 00. The unsigned cast makes negative values shift as plain
// bits, so -1 gives four FF bytes.
void I32(std::vector<uint8_t>* out, int32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out->push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
    }
}
void F32(std::vector<uint8_t>* out, float v) {
    int32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    I32(out, bits);
}
void Text(std::vector<uint8_t>* out, const std::string& text) {
    I32(out, static_cast<int32_t>(text.size()));
    out->insert(out->end(), text.begin(), text.end());
}

}  // namespace

std::vector<uint8_t> WriteZwa(const std::string& version, const std::vector<ZwaAmbience>& ambiences,
                              int64_t claimedCount) {
    const bool v2 = version == "v2.0.0";
    std::vector<uint8_t> out = {'z', 'o', 'w', 'a'};
    I32(&out, 0);
    // The field is six bytes wide: "v2.0.0" fills it with no terminator, and a shorter text is
    // padded with zeros.
    char text[6] = {};
    std::memcpy(text, version.c_str(), std::min<size_t>(6, version.size()));
    out.insert(out.end(), text, text + 6);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    I32(&out, 0);
    I32(&out, static_cast<int32_t>(claimedCount >= 0 ? claimedCount
                                                     : static_cast<int64_t>(ambiences.size())));
    for (const ZwaAmbience& a : ambiences) {
        Text(&out, a.name);
        Text(&out, a.loopSound);
        I32(&out, a.historySize);
        F32(&out, a.minDelay);
        F32(&out, a.maxDelay);
        if (v2) {
            F32(&out, a.defaultMinDistance);
            F32(&out, a.defaultMaxDistance);
        }
        I32(&out,
            static_cast<int32_t>(a.claimedSounds >= 0 ? a.claimedSounds
                                                      : static_cast<int64_t>(a.sounds.size())));
        for (const ZwaSound& s : a.sounds) {
            Text(&out, s.name);
            // An empty name is written as its zero length alone, yet the sound still counts in the
            // number written above.
            if (s.name.empty()) {
                continue;
            }
            F32(&out, s.extraDelay);
            if (!v2) {
                F32(&out, s.weight);
                F32(&out, s.minDistance);
                F32(&out, s.maxDistance);
            }
        }
    }
    return out;
}

}  // namespace sound_writer
