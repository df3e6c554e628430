// The chunk loop over the package header's copy. Every count is checked
// against the bytes left in its chunk before anything is made for it, and a
// directory's seek may only move forward, so a crafted header can neither
// allocate without bound nor loop.
#include "VehicleSounds/vs_package.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sonmo_memory.h"

namespace vehicle_sounds {

namespace {

// Packs four characters with the first in the lowest byte, so "Conf" gives 0x666E6F43. Going
// through uint8_t keeps a character above 127 from sign-extending over the other bytes.
int32_t Tag(const char* text) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
                                static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
                                static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}

// Integer parameters are stored as floats.
int32_t AsInteger(float value) {
    // The cast below truncates toward zero, so the nudge lets a float stored slightly under its
    // integer still reach it: 2.95 becomes 3.05 and then 3.
    const float shifted = value + 0.1f;
    // Converting a float outside the int32_t range is undefined, so such values give 0. The
    // condition is written negated because every comparison with NaN is false, which sends NaN to
    // 0 as well.
    if (!(shifted > -2147483648.0f && shifted < 2147483647.0f)) {
        return 0;
    }
    return static_cast<int32_t>(shifted);
}

// Failure is sticky: after one failed read ok_ stays false and later reads return without touching
// the stream. Callers can therefore read a run of fields and test Ok() once, as long as they use
// none of the values before that test.
class Reader {
public:
    Reader(VSStream* stream, int32_t versionIndex) : s_(stream), version_(versionIndex) {}

    bool I32(int32_t* v) { return ok_ = ok_ && s_->ReadInt32(v); }
    bool F32(float* v) { return ok_ = ok_ && s_->ReadFloat(v); }
    // Names are fixed 32-byte fields, so `out` must hold 32 bytes. The last byte is overwritten
    // with a terminator, which keeps strcmp inside the buffer even when the file fills the whole
    // field.
    bool Name(char* out) {
        ok_ = ok_ && s_->ReadBytes(out, 32);
        if (ok_) {
            out[31] = '\0';
        }
        return ok_;
    }
    // A count whose records (at least `recordBytes` each) fit before `end`.
    bool Count(int32_t* count, int32_t recordBytes, int64_t end) {
        if (!I32(count)) {
            return false;
        }
        // Zero and negative counts both mean an empty list and are not a failure, so the callers'
        // loops simply don't run.
        if (*count < 1) {
            *count = 0;
            return true;
        }
        // The product is taken in 64 bits so a huge count cannot wrap past the test. With 100
        // bytes left and 44-byte records, 2 records pass and 3 (132 bytes) are refused.
        // `recordBytes` is only a minimum where records vary in length, so the reads of each
        // record still need their own check.
        if (static_cast<int64_t>(*count) * recordBytes > end - s_->HeaderPosition()) {
            Say("%d records do not fit their chunk", *count);
            ok_ = false;
        }
        return ok_;
    }
    bool Ok() const { return ok_; }
    int32_t Version() const { return version_; }

    // A line about the package's content, which names the package.
    void Say(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char what[160];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(what, sizeof what, format, arguments);
        va_end(arguments);
        std::fprintf(stderr, "vehicle sound package: %s: %s\n", s_->Path(), what);
        // Keeps ParseSoundPackage from adding its general line about a header that ends too early
        // after a more exact reason was printed.
        said_ = true;
    }
    // Whether a line said why the package is refused.
    bool Said() const { return said_; }

private:
    VSStream* s_;
    int32_t version_;
    bool ok_ = true;
    bool said_ = false;
};

// The result points into the vector and is valid only until that vector grows, so callers copy the
// segment at once. Null means no segment has the id.
const VSSegment* FindSegment(const std::vector<VSSegment>& segments, int32_t id) {
    const VSSegment* found = nullptr;
    for (const VSSegment& segment : segments) {
        if (segment.id == id) {
            found = &segment;  // the last one of an id wins
        }
    }
    return found;
}

// Appends to the package's segments. ReadConf resolves segment ids while it reads, so a sound only
// finds segments whose chunk came before its configuration.
bool ReadSegments(Reader& r, int64_t end, VSPackage* p) {
    // Seven 4-byte fields make 28 bytes; version 3 adds the gain (32) and version 4 the channel
    // count (36). The conditional reads below must stay in step with this sum.
    const int32_t recordBytes = 28 + (r.Version() >= 3 ? 4 : 0) + (r.Version() >= 4 ? 4 : 0);
    int32_t count = 0;
    if (!r.Count(&count, recordBytes, end)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        VSSegment s;
        r.I32(&s.id);
        r.I32(&s.codec);
        r.I32(&s.rate);
        r.I32(&s.offset);
        r.I32(&s.size);
        r.I32(&s.frames);
        r.I32(&s.mode);
        if (r.Version() >= 3) {
            r.F32(&s.gain);
        }
        if (r.Version() >= 4) {
            r.I32(&s.channels);
        }
        if (!r.Ok()) {
            return false;
        }
        // Anything other than 2 counts as mono, including values from a damaged record. One stereo
        // segment is enough to mark the whole package stereo.
        s.channels = s.channels == 2 ? 2 : 1;
        p->stereo = p->stereo || s.channels == 2;
        p->segments.push_back(s);
    }
    return true;
}

// Reads one event record of varying length: type 0 becomes a clutch event, 1 a turbo dump and 2
// the start-up event. An unknown type consumes just its type field and adds nothing, which is why
// the caller can only count on 4 bytes per event.
bool ReadEvent(Reader& r, int64_t end, VSPackage* p, uint32_t seed) {
    int32_t type = -1;
    if (!r.I32(&type)) {
        return false;
    }
    if (type < 0 || type > 2) {
        return true;
    }
    int32_t id = 0;
    char name[32] = {};
    float volume = 1.0f;
    r.I32(&id);
    r.Name(name);
    r.F32(&volume);
    if (type == 2) {
        int32_t ignored = 0;
        float length = 0.0f;
        // These two fields are read only to move past them; dropping either read would shift the
        // length and everything after it.
        r.I32(&ignored);
        r.I32(&ignored);
        r.F32(&length);
        if (!r.Ok()) {
            return false;
        }
        auto event = std::make_unique<VSStartEvent>(volume, length);
        event->SetIdentity(id, name);
        // Going to the front keeps the start-up event ahead of the others wherever it stands in
        // the file. It also makes it the first match when event sounds are attached by id.
        p->events.push_front(std::move(event));
        p->hasStartup = true;
        return true;
    }
    int32_t count = 0;
    if (!r.Count(&count, 4, end)) {
        return false;
    }
    int32_t samples = 0;
    int32_t history = 0;
    int32_t linked = -1;
    float level = 0.0f;
    float drop = 0.0f;
    std::vector<float> thresholds;
    for (int32_t i = 0; i < count; ++i) {
        int32_t kind = -1;
        if (!r.I32(&kind)) {
            return false;
        }
        kind = kind >= 7 ? -1 : kind;
        // Only these kinds are followed by a float; the others are a bare 4-byte kind. The set
        // depends on the event type: kind 3 carries a value for a turbo dump but none for a clutch
        // event. A wrong entry here would take a value for the next kind and misalign the rest of
        // the chunk.
        const bool valued =
            type == 0 ? (kind == 1 || kind == 2) : (kind == 1 || (kind >= 3 && kind <= 6));
        if (!valued) {
            continue;
        }
        float value = 0.0f;
        if (!r.F32(&value)) {
            return false;
        }
        if (kind == 1) {
            samples = AsInteger(value);
        } else if (kind == 2) {
            history = AsInteger(value);
        } else if (kind == 3) {
            // Thresholds accumulate in file order, while for the other kinds a repeated entry
            // replaces the earlier value.
            thresholds.push_back(value);
        } else if (kind == 4) {
            level = value;
        } else if (kind == 5) {
            drop = value;
        } else if (kind == 6) {
            linked = AsInteger(value);
        }
    }
    // A sample count past what the header could describe is refused.
    if (samples < 0 || samples > 4096) {
        r.Say("an event of %d samples", samples);
        return false;
    }
    if (type == 0) {
        // The gears come from the configuration values, so ReadConf has to fill those before it
        // reads any event.
        auto event =
            std::make_unique<VSClutchEvent>(volume, p->configuration.firstGear,
                                            p->configuration.neutralGear, samples, history, seed);
        event->SetIdentity(id, name);
        p->events.push_back(std::move(event));
    } else {
        auto event =
            std::make_unique<VSTurboDumpEvent>(volume, samples, linked, level, drop, thresholds);
        event->SetIdentity(id, name);
        p->events.push_back(std::move(event));
        p->hasTurboDump = true;
    }
    return true;
}

// Reads the sections in file order: values, events, event sounds, layers, layer sounds. Nothing
// seeks between them, so each record must be consumed in full even when it is then ignored. Sounds
// attach by id to events and layers already built, so the order also matters for the links.
bool ReadConf(Reader& r, int64_t end, VSPackage* p, const VSInitOptions& options, uint32_t seed) {
    VSConfigurationValues& c = p->configuration;
    r.I32(&c.minRpm);
    r.I32(&c.maxRpm);
    r.I32(&c.reservedInt);
    r.I32(&c.neutralGear);
    r.I32(&c.firstGear);
    r.F32(&c.reservedFloat);
    r.F32(&c.loadLeak);
    r.F32(&c.rpmRateScale);
    if (!r.Ok()) {
        return false;
    }
    c.reservedFloat = std::clamp(c.reservedFloat, 0.0f, 1.0f);
    c.loadLeak = std::clamp(c.loadLeak, 0.0f, 1.0f);
    // The stored value is a factor limited to 1 to 10, giving 1400 to 14000 RPM per second: 2.5
    // becomes 3500, and a stored 0 becomes 1400. The lower limit also keeps the scale from being
    // zero.
    c.rpmRateScale = std::clamp(c.rpmRateScale, 1.0f, 10.0f) * 1400.0f;
    int32_t count = 0;
    if (!r.Count(&count, 4, end)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadEvent(r, end, p, seed)) {
            return false;
        }
    }
    // 44 bytes are a 32-byte name and three 4-byte fields.
    if (!r.Count(&count, 44, end)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        char name[32] = {};
        int32_t eventId = 0, segmentId = 0, loop = 0;
        r.Name(name);
        r.I32(&eventId);
        r.I32(&segmentId);
        r.I32(&loop);
        if (!r.Ok()) {
            return false;
        }
        const VSSegment* segment = FindSegment(p->segments, segmentId);
        // A sound whose segment is unknown or empty is dropped without failing the package. The
        // record was already read completely, so the next one starts at the right place.
        if (segment == nullptr || segment->size == 0) {
            continue;
        }
        for (const std::unique_ptr<VSEvent>& event : p->events) {
            if (event->Id() != eventId) {
                continue;
            }
            VSEventSoundDescription d;
            d.stream = p->stream;
            d.segment = *segment;
            // Mode 2 is kept for the start-up event only. The change is made on the description's
            // own copy, so other sounds using the same segment still see its stored mode.
            if (event->Type() != 2 && d.segment.mode == 2) {
                d.segment.mode = 1;
            }
            d.loop = loop != 0;
            d.output = options.output;
            d.optionCount = options.ringCount;
            d.optionBytes = options.ringBytes;
            event->AddSound(d);
            break;
        }
    }
    // The minimum for a layer: id, 32-byte name, volume and envelope count make 44 bytes.
    // Envelopes follow inside the record and are counted separately, 48 bytes each before their
    // points.
    if (!r.Count(&count, 44, end)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        auto layer = std::make_unique<VSLayer>();
        int32_t envelopes = 0;
        r.I32(&layer->id);
        r.Name(layer->name);
        r.F32(&layer->volume);
        if (!r.Count(&envelopes, 48, end)) {
            return false;
        }
        for (int32_t e = 0; e < envelopes; ++e) {
            VSEnvelope envelope;
            int32_t ignored = 0;
            int32_t points = 0;
            r.I32(&ignored);
            r.Name(envelope.name);
            r.I32(&envelope.input);
            r.I32(&envelope.target);
            if (!r.Count(&points, 12, end)) {
                return false;
            }
            // Unknown inputs and targets become -1, none, so the envelope is still read and kept
            // but is tied to neither RPM nor load, or to neither volume nor pitch.
            envelope.input = envelope.input == 0 || envelope.input == 1 ? envelope.input : -1;
            envelope.target = envelope.target == 0 || envelope.target == 1 ? envelope.target : -1;
            for (int32_t k = 0; k < points; ++k) {
                VSEnvelopePoint point;
                r.I32(&point.curve);
                r.F32(&point.x);
                r.F32(&point.y);
                point.curve = point.curve >= 0 && point.curve <= 3 ? point.curve : -1;
                envelope.points.push_back(point);
            }
            // One test covers the envelope's fields and all its points. Points pushed after a
            // failed read hold defaults, but they are discarded here with the local envelope.
            if (!r.Ok()) {
                return false;
            }
            // All envelopes are in place before the layer sounds are read. That order matters
            // because a layer's headroom depends on its pitch envelopes and a voice takes its
            // headroom at construction.
            layer->AddEnvelope(envelope);
        }
        p->layers.push_back(std::move(layer));
    }
    // A name and ten 4-byte fields make 72 bytes; the fade-out curve (version 1), rewind flag
    // (version 2) and volume (version 3) bring it to 84.
    const int32_t soundBytes = 32 + 4 * 10 + (r.Version() >= 1 ? 4 : 0) +
                               (r.Version() >= 3 ? 4 : 0) + (r.Version() >= 2 ? 4 : 0);
    if (!r.Count(&count, soundBytes, end)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        char name[32] = {};
        int32_t layerId = 0, segmentId = 0, loop = 0, rewind = 0, follows = 0;
        VSLayerSoundDescription d;
        r.Name(name);
        r.I32(&layerId);
        r.I32(&segmentId);
        r.I32(&d.baseRpm);
        r.I32(&d.lowRpm);
        r.I32(&d.highRpm);
        r.I32(&d.fadeInEndRpm);
        r.I32(&d.fadeOutStartRpm);
        r.I32(&d.fadeInCurve);
        // Before version 1 a single curve served both fades, so the fade-in value is the default
        // that newer records overwrite.
        d.fadeOutCurve = d.fadeInCurve;
        if (r.Version() >= 1) {
            r.I32(&d.fadeOutCurve);
        }
        // Fields stand in file order, not in the order of the versions that added them: the
        // version 3 volume comes before the version 2 rewind flag.
        if (r.Version() >= 3) {
            r.F32(&d.volume);
        }
        r.I32(&loop);
        if (r.Version() >= 2) {
            r.I32(&rewind);
        }
        r.I32(&follows);
        if (!r.Ok()) {
            return false;
        }
        d.fadeInCurve = d.fadeInCurve != 0 ? 1 : 0;
        d.fadeOutCurve = d.fadeOutCurve != 0 ? 1 : 0;
        d.loop = loop != 0;
        d.rewindOutOfRange = rewind != 0;
        d.pitchFollowsRpm = follows != 0;
        const VSSegment* segment = FindSegment(p->segments, segmentId);
        if (segment == nullptr || segment->size == 0) {
            continue;
        }
        d.segment = *segment;
        // The first layer with the id gets the voice; a sound naming no known layer is dropped.
        for (const std::unique_ptr<VSLayer>& layer : p->layers) {
            if (layer->id == layerId) {
                layer->CreateLayerSound(p->stream, d, options.output, options.ringCount,
                                        options.ringBytes);
                break;
            }
        }
    }
    return true;
}

// Reads kind and value pairs over the defaults in the extra settings. Kinds outside 0 to 5 are
// taken as having no value, hence the 4-byte minimum per entry.
bool ReadExtra(Reader& r, int64_t end, VSPackage* p, const VSInitOptions& options) {
    int32_t count = 0;
    if (!r.Count(&count, 4, end)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t kind = -1;
        if (!r.I32(&kind)) {
            return false;
        }
        if (kind < 0 || kind > 5) {
            continue;
        }
        float value = 0.0f;
        if (!r.F32(&value)) {
            return false;
        }
        VSExtraSettings& x = p->extra;
        if (kind == 0) {
            x.lfoFrequency = value;
            // Phase step per output buffer: 2 pi times the frequency times the buffer's duration
            // in seconds. At 5 Hz and a duration of 380 (380 / 16384, about 0.0232 s) it is about
            // 0.73 radians.
            x.lfoIncrement = value * 6.2831855f * (options.output.durationQ14 / 16384.0f);
        } else if (kind == 1) {
            x.lfoDepth = value;
        } else if (kind == 2) {
            const int32_t id = AsInteger(value);
            for (const std::unique_ptr<VSLayer>& layer : p->layers) {
                // Flags are only ever added, so repeated entries can mark several layers, and
                // every layer with the id is marked. Only layers already built are reached, so
                // this chunk has to follow its configuration.
                layer->lfo = layer->lfo || layer->id == id;
            }
        } else if (kind == 3) {
            x.volume = value;
        } else if (kind == 4) {
            x.stereoPositional = value != 0.0f;
        } else {
            // The open range from -0.1 to 2.1 lets slightly inexact floats through and still
            // yields only 0, 1 or 2; anything else, NaN included, falls back to the first channel.
            x.downmix = value > -0.1f && value < 2.1f ? AsInteger(value) : 0;
        }
    }
    return true;
}

}  // namespace

VSPackage::~VSPackage() {
    // Voices first (they go to the deletion list), the stream once unreferenced.
    events.clear();
    layers.clear();
    // The pointer is null after a failed parse, which has already handed the stream over, so it is
    // not handed over a second time.
    if (stream != nullptr) {
        VSDecodingManager::GetInstance()->DeleteWhenUnreferenced(stream);
    }
}

// Walks the chunks of the header, following the directory to the named configuration, then links
// the turbo dumps to their layers. A return of true does not by itself mean a configuration was
// read, since the walk can simply reach the end of the header; `parsed` tells that.
bool ParseSoundPackage(const char* path, const char* configuration, const VSInitOptions* given,
                       VSPackage* p) {
    if (path == nullptr || configuration == nullptr ||
        std::strlen(configuration) > kMaxConfigurationName) {
        return false;
    }
    const VSInitOptions options = given != nullptr ? *given : VSInitOptions{};
    p->stream = SONMO_NEW(VSStream, path, 0);
    if (p->stream == nullptr || !p->stream->IsOpen()) {
        // No voice exists yet at this point, so the stream is deleted directly. Once chunks have
        // been read, voices may refer to it and it must go through the decoding manager instead.
        sonmo::SonmoDelete(p->stream);
        p->stream = nullptr;
        return false;
    }
    VSStream* s = p->stream;
    Reader r(s, s->VersionIndex());
    const int64_t size = s->HeaderSize();
    const uint32_t seed = static_cast<uint32_t>(sonmo::GetTime());
    int32_t selected = -1;
    int64_t selectedOffset = -1;
    bool directorySeen = false;
    bool failed = false;
    // The chunk whose records a failed read was in: it ran past the header.
    const char* cut = nullptr;
    for (;;) {
        const int64_t at = s->HeaderPosition();
        int32_t tag = 0;
        int32_t length = 0;
        // A chunk starts with 8 bytes, tag and length. Fewer bytes left is the normal end of the
        // header, not a failure.
        if (size - at < 8 || !s->ReadTagAndLength(&tag, &length)) {
            break;
        }
        // The sum is made in 64 bits so a large length cannot overflow, and a negative length
        // counts as 0. `end` is where the chunk claims to stop and decides where the next one
        // starts; `chunkEnd` is cut to the header and bounds the counts.
        const int64_t end = static_cast<int64_t>(s->HeaderPosition()) + std::max(length, 0);
        const int64_t chunkEnd = std::min(end, size);
        if (tag == Tag("Cfgs")) {
            directorySeen = true;
            int32_t count = 0;
            if (!r.Count(&count, 40, chunkEnd)) {
                failed = true;
                cut = "Cfgs";
                break;
            }
            bool jumped = false;
            bool stop = false;
            for (int32_t i = 0; i < count; ++i) {
                int32_t id = 0;
                char name[32] = {};
                int32_t offset = 0;
                r.I32(&id);
                r.Name(name);
                r.I32(&offset);
                if (!r.Ok() || std::strcmp(name, configuration) != 0) {
                    continue;
                }
                selected = id;
                selectedOffset = offset;
                // Only forward: a directory pointing back at itself would loop.
                stop = offset <= at || s->SeekHeader(offset, 0);
                jumped = !stop;
                break;
            }
            if (!r.Ok()) {
                failed = true;
                cut = "Cfgs";
                break;
            }
            if (stop) {
                break;
            }
            // Skips the seek at the bottom of the loop, which would undo the jump. When no entry
            // matched, the walk goes on to the chunk after the directory.
            if (jumped) {
                continue;
            }
        } else if (tag == Tag("Conf")) {
            if (selectedOffset < 0) {
                if (directorySeen) {
                    r.Say("its directory has no configuration \"%s\"", configuration);
                } else {
                    r.Say("a configuration comes before its directory");
                }
                failed = true;
                break;
            }
            int32_t id = 0;
            if (!r.I32(&id)) {
                break;
            }
            if (id != selected) {
                // Another configuration is refused only while the selected one is still unread;
                // after that it is passed over, so further configurations may follow.
                if (!p->parsed) {
                    r.Say("configuration %d comes before the selected configuration %d", id,
                          selected);
                    failed = true;
                    break;
                }
            } else {
                p->configuration.id = id;
                if (!ReadConf(r, chunkEnd, p, options, seed)) {
                    failed = true;
                    cut = "Conf";
                    break;
                }
                p->parsed = true;
            }
        } else if (tag == Tag("Segm")) {
            if (!ReadSegments(r, chunkEnd, p)) {
                failed = true;
                cut = "Segm";
                break;
            }
        } else if (tag == Tag("Cfgx")) {
            int32_t id = 0;
            if (!r.I32(&id)) {
                break;
            }
            if (id == selected && !ReadExtra(r, chunkEnd, p, options)) {
                failed = true;
                cut = "Cfgx";
                break;
            }
        }
        // On to the next chunk, wherever this one's reading stopped.
        if (end > size || s->SeekHeader(static_cast<int32_t>(end), 0)) {
            break;
        }
    }
    if (failed) {
        if (!r.Said()) {
            r.Say("the header ends inside its \"%s\" chunk", cut != nullptr ? cut : "");
        }
        // The voices made so far go before the stream they read from, the same order as in the
        // destructor. Other members, such as the segments, keep what was read.
        p->events.clear();
        p->layers.clear();
        VSDecodingManager::GetInstance()->DeleteWhenUnreferenced(p->stream);
        p->stream = nullptr;
        return false;
    }
    // The turbo dumps hear the engine through their linked layer's envelopes.
    for (const std::unique_ptr<VSEvent>& event : p->events) {
        if (event->Type() != 1) {
            continue;
        }
        // The cast relies on type 1 being reported by VSTurboDumpEvent alone. The linking waits
        // until all chunks are read because an event comes before the layers in its configuration.
        auto* turbo = static_cast<VSTurboDumpEvent*>(event.get());
        for (const std::unique_ptr<VSLayer>& layer : p->layers) {
            if (layer->id != turbo->LinkedLayer()) {
                continue;
            }
            // For each input, RPM and then load, only the layer's first volume envelope is passed
            // on, since the break leaves just the envelope loop. Pitch envelopes are left out, and
            // a layer without a match adds nothing.
            for (const int32_t input : {0, 1}) {
                for (const VSEnvelope& envelope : layer->Envelopes()) {
                    if (envelope.input == input && envelope.target == 0) {
                        turbo->AddEnvelope(envelope);
                        break;
                    }
                }
            }
        }
    }
    return true;
}

}  // namespace vehicle_sounds
