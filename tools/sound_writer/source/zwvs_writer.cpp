/*
 * Serialises a Zwvs package: a 24-byte file header, the tagged chunks, then the raw segment audio.
 * ZwvsHeaderChunks builds the chunks and WriteZwvs puts the header in front of them, so the two
 * must agree on that header's size. The version text selects which optional fields are written,
 * and the directory holds file offsets computed from the finished payload sizes.
 */
#include "sound_writer/zwvs_writer.h"

#include <cstring>

namespace sound_writer {

namespace {

void PutLittle32(std::vector<uint8_t>* out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out->push_back(static_cast<uint8_t>(value >> shift));
    }
}

}  // namespace

// The tag must have at least four characters; its terminator is not written. The stored size
// counts the payload only, so a chunk takes 8 bytes more than it says.
void AppendZwvsChunk(std::vector<uint8_t>* out, const char* tag,
                     const std::vector<uint8_t>& payload) {
    out->insert(out->end(), tag, tag + 4);
    PutLittle32(out, static_cast<uint32_t>(payload.size()));
    out->insert(out->end(), payload.begin(), payload.end());
}

std::vector<uint8_t> WriteZwvs(const ZwvsPackage& package) {
    std::vector<uint8_t> out;
    // This is also the file position where the audio starts, unless a claimed size of zero or more
    // replaces it. The chunks themselves are not changed to match a claimed size.
    const uint32_t header = static_cast<uint32_t>(
        package.claimedHeaderSize >= 0 ? package.claimedHeaderSize : 24 + package.chunks.size());
    out.insert(out.end(), {'Z', 'w', 'v', 's'});
    // The 16 bytes that follow: 8 of version text and two 32-bit numbers.
    PutLittle32(&out, 16);
    char version[8] = {};
    // strncpy fills the rest of the field with zeros; a version of eight characters or more takes
    // all of it, without a terminator.
    std::strncpy(version, package.version.c_str(), sizeof version);
    out.insert(out.end(), version, version + 8);
    PutLittle32(&out, header);
    PutLittle32(&out, 0);
    out.insert(out.end(), package.chunks.begin(), package.chunks.end());
    out.insert(out.end(), package.segmentData.begin(), package.segmentData.end());
    return out;
}

}  // namespace sound_writer

namespace sound_writer {

namespace {

// The position in this list is what the layout tests compare against, so the order must stay
// oldest layout first.
int VersionIndex(const std::string& version) {
    static const char* const kVersions[] = {"0.0.1", "0.0.2", "0.0.3", "0.0.4", "0.1.0"};
    for (int i = 0; i < 5; ++i) {
        if (version == kVersions[i]) {
            return i;
        }
    }
    // An unknown version gets the same layout as "0.1.0", though WriteZwvs still stores the text
    // as given.
    return 4;
}

struct Bytes {
    std::vector<uint8_t> data;
    void I32(int32_t v) {
        for (int shift = 0; shift < 32; shift += 8) {
            data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
        }
    }
    // Copies the bit pattern instead of converting the number: 1.0 is 0x3F800000 and is written 00
    // 00 80 3F.
    void F32(float v) {
        int32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        I32(bits);
    }
    // Always 32 bytes: at most 31 characters are kept, and the rest is zero. The directory size in
    // ZwvsHeaderChunks counts on this width.
    void Name(const std::string& name) {
        char field[32] = {};
        std::strncpy(field, name.c_str(), 31);
        data.insert(data.end(), field, field + 32);
    }
};

std::vector<uint8_t> ConfPayload(const ZwvsConfiguration& c, int version) {
    Bytes b;
    b.I32(c.id);
    b.I32(c.minRpm);
    b.I32(c.maxRpm);
    b.I32(c.reservedInt);
    b.I32(c.neutralGear);
    b.I32(c.firstGear);
    b.F32(c.reservedFloat);
    b.F32(c.loadLeak);
    b.F32(c.rpmRateScale);
    b.I32(static_cast<int32_t>(c.events.size()));
    for (const ZwvsEvent& e : c.events) {
        b.I32(e.type);
        // An event of another type is stored as its type alone, but still counts in the number
        // above.
        if (e.type < 0 || e.type > 2) {
            continue;
        }
        b.I32(e.id);
        b.Name(e.name);
        b.F32(e.volume);
        if (e.type == 2) {
            // Same shape as a list of one parameter: a count of 1, kind 0 and its value. The
            // event's own parameters are not written.
            b.I32(1);
            b.I32(0);
            b.F32(e.startupLength);
            continue;
        }
        b.I32(static_cast<int32_t>(e.parameters.size()));
        for (const ZwvsParameter& p : e.parameters) {
            b.I32(p.kind);
            if (p.hasValue) {
                b.F32(p.value);
            }
        }
    }
    b.I32(static_cast<int32_t>(c.eventSounds.size()));
    for (const ZwvsEventSound& s : c.eventSounds) {
        b.Name(s.name);
        b.I32(s.eventId);
        b.I32(s.segmentId);
        b.I32(s.loop);
    }
    b.I32(static_cast<int32_t>(c.layers.size()));
    for (const ZwvsLayer& l : c.layers) {
        b.I32(l.id);
        b.Name(l.name);
        b.F32(l.volume);
        b.I32(static_cast<int32_t>(l.envelopes.size()));
        for (const ZwvsEnvelope& e : l.envelopes) {
            b.I32(0);
            b.Name(e.name);
            b.I32(e.input);
            b.I32(e.target);
            b.I32(static_cast<int32_t>(e.points.size()));
            for (const ZwvsPoint& p : e.points) {
                b.I32(p.curve);
                b.F32(p.x);
                b.F32(p.y);
            }
        }
    }
    b.I32(static_cast<int32_t>(c.layerSounds.size()));
    for (const ZwvsLayerSound& s : c.layerSounds) {
        b.Name(s.name);
        b.I32(s.layerId);
        b.I32(s.segmentId);
        b.I32(s.baseRpm);
        b.I32(s.lowRpm);
        b.I32(s.highRpm);
        b.I32(s.fadeInEndRpm);
        b.I32(s.fadeOutStartRpm);
        b.I32(s.fadeInCurve);
        // Later versions insert fields between the older ones, not at the end. A sound takes 72
        // bytes at index 0 and 84 from index 3 on.
        if (version >= 1) {
            b.I32(s.fadeOutCurve);
        }
        if (version >= 3) {
            b.F32(s.volume);
        }
        b.I32(s.loop);
        if (version >= 2) {
            b.I32(s.rewindOutOfRange);
        }
        b.I32(s.pitchFollowsRpm);
    }
    return b.data;
}

}  // namespace

std::vector<uint8_t> ZwvsHeaderChunks(const std::string& versionText,
                                      const std::vector<ZwvsSegment>& segments,
                                      const std::vector<ZwvsConfiguration>& configurations) {
    const int version = VersionIndex(versionText);
    std::vector<uint8_t> out;
    Bytes segm;
    segm.I32(static_cast<int32_t>(segments.size()));
    for (const ZwvsSegment& s : segments) {
        segm.I32(s.id);
        segm.I32(s.codec);
        segm.I32(s.rate);
        segm.I32(s.offset);
        segm.I32(s.size);
        segm.I32(s.frames);
        segm.I32(s.mode);
        if (version >= 3) {
            segm.F32(s.gain);
        }
        if (version >= 4) {
            segm.I32(s.channels);
        }
    }
    AppendZwvsChunk(&out, "Segm", segm.data);
    // The directory comes before the configurations it points at; its size
    // is known, so their offsets are too.
    std::vector<std::vector<uint8_t>> confs;
    std::vector<std::vector<uint8_t>> extras;
    for (const ZwvsConfiguration& c : configurations) {
        // The payloads are built first because the directory needs their sizes; both lists keep
        // the order of the configurations.
        confs.push_back(ConfPayload(c, version));
        Bytes x;
        x.I32(c.id);
        x.I32(static_cast<int32_t>(c.extras.size()));
        for (const ZwvsParameter& p : c.extras) {
            x.I32(p.kind);
            if (p.hasValue) {
                x.F32(p.value);
            }
        }
        extras.push_back(x.data);
    }
    // Chunk head, count, then id, name and offset for each configuration. This must match what the
    // loop below writes, or each stored offset is wrong.
    const size_t directory = 8 + 4 + configurations.size() * (4 + 32 + 4);
    // The 24 is the header that WriteZwvs adds later. With one segment in "0.1.0" the Segm chunk
    // is 48 bytes, and one configuration makes the directory 52, so the first Conf tag lies at 24
    // + 48 + 52 = 124.
    size_t at = 24 + out.size() + directory;
    Bytes cfgs;
    cfgs.I32(static_cast<int32_t>(configurations.size()));
    for (size_t i = 0; i < configurations.size(); ++i) {
        cfgs.I32(configurations[i].id);
        cfgs.Name(configurations[i].name);
        cfgs.I32(static_cast<int32_t>(at));
        // Steps over the Conf chunk and the Cfgx chunk behind it, each with its 8-byte head, so
        // the last loop must append them in that order.
        at += 8 + confs[i].size() + 8 + extras[i].size();
    }
    AppendZwvsChunk(&out, "Cfgs", cfgs.data);
    for (size_t i = 0; i < configurations.size(); ++i) {
        AppendZwvsChunk(&out, "Conf", confs[i]);
        AppendZwvsChunk(&out, "Cfgx", extras[i]);
    }
    return out;
}

}  // namespace sound_writer
