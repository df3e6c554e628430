/*
 * Plays native sound files, in which named states choose playlists of audio segments and rules
 * govern the passage between states. ParseFile reads the chunk area into NativeTables and checks
 * indexes and ranges before a cursor plays from them. The factory parses under its mutex and keeps
 * the tables for its cursors; a cursor has its own copy of the playlists and a sub-decoder that
 * works on that copy. SetState queues a request, which a later Decode applies. Decode also saves
 * snapshots of playlists and playback, from which Rewind restores an earlier position.
 */
#include "sonmo/decoder_native.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sonmo/debug_json_writer.h"
#include "sonmo/native_format.h"
#include "sonmo/stream.h"
#include "sonmo_memory.h"

namespace sonmo {

namespace nf = native_format;

SonmoNativeSubDecoder* CreateNativeCodec(StreamCursorInterface* stream, const NativeTables& tables,
                                         NativePlaylistsManager* playlists);

DecoderInterface* CreateDecoderNative(const void*) {
    return SONMO_NEW(DecoderNativeFactory);
}

void ReleaseNativeMixingBuffers() {}

namespace {

uint32_t ZU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int32_t ZI32(const uint8_t* p) {
    return static_cast<int32_t>(ZU32(p));
}
uint16_t ZU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
float ZF32(const uint8_t* p) {
    // Copies the bits rather than casting the pointer, which would break aliasing and alignment
    // rules: 0x3F800000 gives 1.0.
    const uint32_t bits = ZU32(p);
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

// A counted chunk's elements: the count and element size checked against the
// payload and the record (elements longer than their record are refused).
struct Counted {
    int32_t count = 0;
    int32_t size = 0;
    const uint8_t* first = nullptr;
};
// The payload is a count and then equal elements, whose size is not stored but worked out: 52
// bytes with a count of 4 give (52 - 4) / 4 = 12 each. A count of zero or less is refused before
// the division, so a table without elements is taken as damaged.
bool ReadCounted(const uint8_t* payload, uint32_t size, int32_t minSize, int32_t maxSize,
                 Counted* out) {
    if (size < 4) {
        return false;
    }
    const int32_t count = ZI32(payload);
    if (count <= 0 || (size - 4) / static_cast<uint32_t>(count) == 0) {
        return false;
    }
    const uint32_t element = (size - 4) / static_cast<uint32_t>(count);
    if (element < static_cast<uint32_t>(minSize) || element > static_cast<uint32_t>(maxSize)) {
        return false;
    }
    *out = Counted{count, static_cast<int32_t>(element), payload + 4};
    return true;
}

// An element copied over its record of defaults.
template <size_t N>
void Over(uint8_t (&record)[N], const uint8_t* element, int32_t size) {
    // An element shorter than the record leaves the defaults in the rest: 8 bytes over a 12-byte
    // record keep its last 4.
    std::memcpy(record, element, std::min<size_t>(N, static_cast<size_t>(size)));
}

// Has `sayTo` (when given) say why the file of `stream` is refused; false.
bool Refuse(DecoderInterface* sayTo, StreamCursorInterface* stream, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool Refuse(DecoderInterface* sayTo, StreamCursorInterface* stream, const char* format, ...) {
    if (sayTo != nullptr) {
        va_list arguments;
        va_start(arguments, format);
        sayTo->SayRefusedV(stream, format, arguments);
        va_end(arguments);
    }
    return false;
}

// A chunk tag as the log shows it: its four characters, any that is not
// printable as '?'.
struct TagText {
    char text[5];
    explicit TagText(uint32_t tag) {
        for (int32_t i = 0; i < 4; ++i) {
            // The first character is the lowest byte: 0x746D6641 shows as Afmt.
            const char c = static_cast<char>(tag >> (8 * i));
            text[i] = c >= 0x20 && c < 0x7F ? c : '?';
        }
        text[4] = '\0';
    }
};

// Fills the table a tag belongs to; false means a damaged chunk. Some chunks must follow others,
// since their indexes are checked at once: Cues after Segm, Trsn after Stat, Grps after Plst, and
// Grpe after both Plst and Segm. Segm, Stat and Rule replace what an earlier chunk of their kind
// gave, while Plst, Grps and Grpe add to it.
bool ParseChunk(uint32_t tag, const uint8_t* p, uint32_t size, NativeTables* t) {
    Counted c;
    if (tag == nf::Tag("Afmt")) {
        if (size < 12 || size > 16) {
            return false;
        }
        t->format = NativeFormat{ZU16(p), ZU16(p + 2), ZU32(p + 4), ZU16(p + 8), 16};
        return true;
    }
    if (tag == nf::Tag("Msae")) {
        if (size < 4) {
            return false;
        }
        const int32_t numCoef = ZU16(p + 2);
        // Bounds the loop below, which reads a 4-byte pair for each coefficient after the first 4
        // bytes.
        if (numCoef > nf::kMaxCoefficients || size < 4u + 4u * static_cast<uint32_t>(numCoef)) {
            return false;
        }
        t->msSamplesPerBlock = ZU16(p);
        t->coef1.clear();
        t->coef2.clear();
        for (int32_t i = 0; i < numCoef; ++i) {
            t->coef1.push_back(static_cast<int16_t>(ZU16(p + 4 + 4 * i)));
            t->coef2.push_back(static_cast<int16_t>(ZU16(p + 6 + 4 * i)));
        }
        return true;
    }
    if (tag == nf::Tag("Segm")) {
        if (!ReadCounted(p, size, nf::kSegmSize, nf::kSegmSize, &c)) {
            return false;
        }
        t->segments.clear();
        t->cues.clear();
        for (int32_t i = 0; i < c.count; ++i) {
            const uint8_t* e = c.first + static_cast<size_t>(i) * c.size;
            t->segments.push_back(NativeSegment{ZU32(e), ZU32(e + 4), ZU32(e + 8)});
            // cues stays parallel to segments. Each list starts with frame 0; the Cues chunk
            // appends to it and ParseFile completes it.
            t->cues.push_back({0});
        }
        return true;
    }
    if (tag == nf::Tag("Cues")) {
        if (!ReadCounted(p, size, 4, nf::kCuesSize, &c)) {
            return false;
        }
        for (int32_t i = 0; i < c.count; ++i) {
            uint8_t record[12];
            // An element too short to hold a segment keeps -1, which the check below refuses.
            const int32_t defaults[3] = {-1, -1, 0};
            std::memcpy(record, defaults, sizeof record);
            Over(record, c.first + static_cast<size_t>(i) * c.size, c.size);
            const int32_t type = ZI32(record);
            const int32_t segment = ZI32(record + 4);
            const int32_t position = ZI32(record + 8);
            if (segment < 0 || segment >= static_cast<int32_t>(t->segments.size()) ||
                position < 0 ||
                static_cast<uint32_t>(position) >=
                    t->segments[static_cast<size_t>(segment)].sampleCount) {
                return false;
            }
            std::vector<int32_t>& list = t->cues[static_cast<size_t>(segment)];
            // Index 1 is the entry point and index 2 the exit. When type 2 comes first, a 0 is put
            // in as the entry so that its position lands at index 2: type 2 at 900 gives 0, 0,
            // 900.
            if (type == 2 && list.size() == 1) {
                list.push_back(0);
            }
            list.push_back(position);
        }
        return true;
    }
    if (tag == nf::Tag("Stat")) {
        if (!ReadCounted(p, size, 4, nf::kStatMaxSize, &c)) {
            return false;
        }
        t->states.clear();
        t->stateNames.clear();
        for (int32_t i = 0; i < c.count; ++i) {
            const uint8_t* e = c.first + static_cast<size_t>(i) * c.size;
            NativeState state;
            state.playlist = ZI32(e);
            const char* name = reinterpret_cast<const char*>(e + 4);
            // The name may fill its field with no terminator, so strnlen stops at the element's
            // end.
            state.name.assign(name, strnlen(name, static_cast<size_t>(c.size - 4)));
            t->stateNames.emplace(state.name, i);
            t->states.push_back(std::move(state));
        }
        // A square grid with a row for each source state: with 3 states, going from 1 to 2 is cell
        // 1 * 3 + 2 = 5. Trsn fills in the cells it names.
        t->transitions.assign(static_cast<size_t>(c.count) * static_cast<size_t>(c.count),
                              NativeTransition{});
        return true;
    }
    if (tag == nf::Tag("Trsn")) {
        if (!ReadCounted(p, size, 4, nf::kTrsnSize, &c)) {
            return false;
        }
        const int32_t states = static_cast<int32_t>(t->states.size());
        for (int32_t i = 0; i < c.count; ++i) {
            uint8_t record[16];
            const int32_t defaults[4] = {0, 0, -1, 0};
            std::memcpy(record, defaults, sizeof record);
            Over(record, c.first + static_cast<size_t>(i) * c.size, c.size);
            const int32_t from = ZI32(record);
            const int32_t to = ZI32(record + 4);
            // Both indexes are checked here because they address the grid; the rule index waits
            // for ParseFile, as the Rule chunk may come later.
            if (from < 0 || from >= states || to < 0 || to >= states) {
                return false;
            }
            NativeTransition& cell = t->transitions[static_cast<size_t>(from) * t->states.size() +
                                                    static_cast<size_t>(to)];
            cell.rule = ZI32(record + 8);
            cell.resetSourcePlaylist = ZI32(record + 12);
        }
        return true;
    }
    if (tag == nf::Tag("Rule")) {
        if (!ReadCounted(p, size, nf::kRuleSize, nf::kRuleSize, &c)) {
            return false;
        }
        t->rules.clear();
        for (int32_t i = 0; i < c.count; ++i) {
            const uint8_t* e = c.first + static_cast<size_t>(i) * c.size;
            t->rules.push_back(NativeRule{ZI32(e), ZI32(e + 4), ZI32(e + 8), ZI32(e + 12),
                                          ZF32(e + 16), ZF32(e + 20), ZF32(e + 24), ZF32(e + 28),
                                          ZI32(e + 32)});
        }
        return true;
    }
    if (tag == nf::Tag("Plst")) {
        if (!ReadCounted(p, size, 4, nf::kPlstSize, &c)) {
            return false;
        }
        for (int32_t i = 0; i < c.count; ++i) {
            uint8_t record[8];
            // A record that holds just the mode gets 1 for loops.
            const int32_t defaults[2] = {0, 1};
            std::memcpy(record, defaults, sizeof record);
            Over(record, c.first + static_cast<size_t>(i) * c.size, c.size);
            NativePlaylistRecord playlist;
            playlist.mode = ZI32(record);
            playlist.loops = ZI32(record + 4);
            if (t->playlists.AddPlaylist(playlist) == nullptr) {
                return false;
            }
        }
        return true;
    }
    if (tag == nf::Tag("Grps")) {
        if (!ReadCounted(p, size, nf::kGrpsSize, nf::kGrpsSize, &c)) {
            return false;
        }
        for (int32_t i = 0; i < c.count; ++i) {
            const uint8_t* e = c.first + static_cast<size_t>(i) * c.size;
            NativePlaylist* playlist = t->playlists.Get(ZI32(e));
            if (playlist == nullptr) {
                return false;
            }
            NativeGroupRecord group;
            group.kind = ZI32(e + 8);
            group.noRepeat = ZI32(e + 12);
            group.passes = ZI32(e + 16);
            group.plays = ZI32(e + 20);
            playlist->AddGroup(group);
            if (!playlist->valid) {
                return false;
            }
        }
        return true;
    }
    if (tag == nf::Tag("Grpe")) {
        if (!ReadCounted(p, size, nf::kGrpeSize, nf::kGrpeSize, &c)) {
            return false;
        }
        for (int32_t i = 0; i < c.count; ++i) {
            const uint8_t* e = c.first + static_cast<size_t>(i) * c.size;
            NativePlaylist* playlist = t->playlists.Get(ZI32(e));
            const int32_t segment = ZI32(e + 12);
            if (playlist == nullptr || segment < 0 ||
                segment >= static_cast<int32_t>(t->segments.size())) {
                return false;
            }
            NativeElementRecord element;
            element.group = ZI32(e + 8);
            element.segment = segment;
            element.startAtZero = ZI32(e + 16);
            element.playsTail = ZI32(e + 20);
            element.loops = ZI32(e + 24);
            // A negative weight from the file becomes 0.
            element.weight = std::max(0, ZI32(e + 28));
            playlist->AddPlaylistElement(element, ZI32(e + 4));
            if (!playlist->valid) {
                return false;
            }
        }
        return true;
    }
    // Unknown chunks are skipped.
    return true;
}

}  // namespace

// Reads the file into `t`, which must be freshly built because some chunks add to what is there.
// Checks across tables come after the chunk loop, when all the tables are filled. On failure `t`
// is left half filled, and CreateNewCursor throws it away. A null `sayTo` makes refusals silent.
bool DecoderNativeFactory::ParseFile(StreamCursorInterface* stream, NativeTables* t,
                                     DecoderInterface* sayTo) {
    if (stream == nullptr) {
        return false;
    }
    if (stream->Tell() != 0 && stream->Seek(0, 0) != 0) {
        return Refuse(sayTo, stream, "a native sound file that cannot be read from its start");
    }
    const int64_t fileSize = stream->GetSize();
    uint8_t preamble[8];
    const int32_t got = stream->Read(preamble, 8);
    if (got < 4 || std::memcmp(preamble, nf::kMagic, 4) != 0) {
        return Refuse(sayTo, stream, "not a native sound file");
    }
    if (got != 8) {
        return Refuse(sayTo, stream, "a native sound file cut inside its header");
    }
    const uint32_t headerSize = ZU32(preamble + 4);
    if (headerSize < nf::kMinHeader || headerSize > nf::kMaxHeader) {
        return Refuse(sayTo, stream, "a native sound file whose header length %u is not %u to %u",
                      headerSize, nf::kMinHeader, nf::kMaxHeader);
    }
    uint8_t header[nf::kMaxHeader];
    if (stream->Read(header, static_cast<int32_t>(headerSize)) !=
        static_cast<int32_t>(headerSize)) {
        return Refuse(sayTo, stream, "a native sound file cut inside its header");
    }
    // header starts at file byte 8, after the preamble, so file offsets into it are 8 less.
    const uint32_t dataOffset = ZU32(header + (nf::kDataOffsetAt - 8));
    // The chunk area runs from 8 + N for D - N - 16 bytes and must lie in the file.
    if (dataOffset < headerSize + 16 || dataOffset > fileSize || dataOffset > INT32_MAX) {
        return Refuse(
            sayTo, stream,
            "a native sound file whose data offset %u is not between its header and its end",
            dataOffset);
    }
    // Cannot wrap, as dataOffset was checked to be at least headerSize + 16. If N were 100 and D
    // 1000, the area would be 884 bytes, from 108 to 992, with 8 bytes between it and the audio.
    const uint32_t areaSize = dataOffset - headerSize - 16;
    std::vector<uint8_t, InternalAllocator<uint8_t>> area(areaSize);
    if (areaSize > 0 && stream->Read(area.data(), static_cast<int32_t>(areaSize)) !=
                            static_cast<int32_t>(areaSize)) {
        return Refuse(sayTo, stream, "a native sound file cut inside its chunks");
    }
    t->dataOffset = static_cast<int32_t>(dataOffset);
    uint64_t at = 0;
    bool haveFormat = false;
    // Fewer than 8 bytes at the end cannot hold a chunk header and are ignored.
    while (at + 8 <= areaSize) {
        const uint32_t tag = ZU32(&area[at]);
        const uint32_t size = ZU32(&area[at + 4]);
        if (size > areaSize - at - 8) {
            return Refuse(sayTo, stream,
                          "a native sound file whose \"%s\" chunk runs past its chunks",
                          TagText(tag).text);
        }
        if (!ParseChunk(tag, &area[at + 8], size, t)) {
            return Refuse(sayTo, stream, "a native sound file whose \"%s\" chunk is damaged",
                          TagText(tag).text);
        }
        haveFormat = haveFormat || tag == nf::Tag("Afmt");
        // "Msae" steps by its coefficient count, the others by their size.
        at += tag == nf::Tag("Msae") ? 12u + 4u * t->coef1.size() : 8u + size;
    }
    const NativeFormat& f = t->format;
    if (!haveFormat || t->segments.empty() || t->states.empty()) {
        return Refuse(sayTo, stream, "a native sound file without a format, segments or states");
    }
    // A PCM block is one 16-bit frame. An ADPCM block must be larger than 7 bytes a channel, for
    // both kinds. The rate limit keeps a second of audio within an int32_t for the cursor:
    // 0x7FFFFFF * 8 channels * 2 bytes is 2147483632.
    if (f.channels < 1 || f.channels > 8 || f.sampleRate < 1 || f.sampleRate > 0x7FFFFFF ||
        (f.formatTag == nf::kPcm && f.blockAlign != f.channels * 2) ||
        ((f.formatTag == nf::kImaAdpcm || f.formatTag == nf::kMsAdpcm) &&
         f.blockAlign <= 7 * f.channels)) {
        return Refuse(sayTo, stream,
                      "a native sound file of %u channel%s at %u Hz in blocks of %u bytes",
                      f.channels, f.channels == 1 ? "" : "s", f.sampleRate, f.blockAlign);
    }
    // Every index and every segment must be inside what the file holds.
    for (size_t s = 0; s < t->segments.size(); ++s) {
        const NativeSegment& segment = t->segments[s];
        // Sums and products are made in 64 bits, so large 32-bit fields cannot wrap round and look
        // valid. For PCM the bytes must also cover the frames: 1000 stereo frames need 4000.
        if (segment.sampleCount == 0 || segment.sampleCount > INT32_MAX / 8 ||
            static_cast<uint64_t>(dataOffset) + segment.offset + segment.byteSize >
                static_cast<uint64_t>(fileSize) ||
            (f.formatTag == nf::kPcm &&
             static_cast<uint64_t>(segment.sampleCount) * f.blockAlign > segment.byteSize)) {
            return Refuse(sayTo, stream,
                          "a native sound file whose segment %zu is empty or outside it", s);
        }
    }
    // Stat may come before Plst in the file, so playlist indexes are tested here.
    for (size_t s = 0; s < t->states.size(); ++s) {
        const int32_t playlist = t->states[s].playlist;
        if (playlist < 0 || playlist >= t->playlists.Count()) {
            return Refuse(sayTo, stream,
                          "a native sound file whose state %zu plays a playlist %d it lacks", s,
                          playlist);
        }
    }
    for (const NativeTransition& cell : t->transitions) {
        // -1 marks a transition with no rule, which CanSetState turns down.
        if (cell.rule < -1 || cell.rule >= static_cast<int32_t>(t->rules.size())) {
            return Refuse(sayTo, stream,
                          "a native sound file whose transitions name a rule %d it lacks",
                          cell.rule);
        }
    }
    for (const NativePlaylist* playlist : t->playlists.playlists) {
        if (!playlist->valid) {
            return Refuse(sayTo, stream, "a native sound file whose playlists are damaged");
        }
    }
    if (f.formatTag == nf::kMsAdpcm && (t->coef1.empty() || t->msSamplesPerBlock < 2)) {
        return Refuse(sayTo, stream, "a native sound file without its MS-ADPCM coefficients");
    }
    // Complete the cue lists: 0, entry, exit, cues..., final frame.
    for (size_t s = 0; s < t->segments.size(); ++s) {
        std::vector<int32_t>& list = t->cues[s];
        const int32_t last = static_cast<int32_t>(t->segments[s].sampleCount) - 1;
        // With 1000 frames, a list with no cues becomes 0, 0, 999, 999, one with entry 100 becomes
        // 0, 100, 999, 999, and 0, 0, 900 becomes 0, 0, 900, 999. Each list ends with at least
        // four entries, so indexes 1 and 2 can be read below.
        if (list.size() == 1) {
            list.push_back(0);
            list.push_back(last);
            list.push_back(last);
        } else if (list.size() == 2) {
            list.push_back(last);
            list.push_back(last);
        } else {
            list.push_back(last);
        }
        // A pass runs from the entry point to the exit point: one that ends
        // before it starts would loop without playing a frame.
        if (list[1] > list[2]) {
            return Refuse(sayTo, stream,
                          "a native sound file whose segment %zu enters after its exit", s);
        }
    }
    return true;
}

// --- Factory and cursor ---

DecoderCursorInterface* DecoderNativeFactory::CreateNewCursor(StreamCursorInterface* stream) {
    MutexHold hold(mutex_);
    if (notParsed_) {
        // The tables are rebuilt in place, for ParseFile needs them empty. This happens while no
        // parse has succeeded; afterwards they stay as they are under the cursors built on them.
        tables_.~NativeTables();
        new (&tables_) NativeTables();
        if (ParseFile(stream, &tables_, this)) {
            notParsed_ = false;
        } else {
            // Nothing of a refused file is kept: its cursors stay invalid.
            tables_.~NativeTables();
            new (&tables_) NativeTables();
        }
    }
    DecoderCursorInterface* cursor = SONMO_NEW(DecoderNativeCursor, this, stream, tables_);
    // The file parsed but the cursor could not be set up; zero channels is how its constructor
    // shows that.
    if (!notParsed_ && cursor != nullptr && cursor->GetTrackParams().channels == 0) {
        SayRefused(stream,
                   "a native sound file in format %u with %u channel%s, which it does not play",
                   tables_.format.formatTag, tables_.format.channels,
                   tables_.format.channels == 1 ? "" : "s");
    }
    return cursor;
}

// Builds the cursor in steps and sets params_ near the end, so an early return leaves zero
// channels, which Decode and HasData take as nothing to play.
DecoderNativeCursor::DecoderNativeCursor(DecoderNativeFactory* factory,
                                         StreamCursorInterface* stream, const NativeTables& tables)
    : DecoderCursorInterface(factory, stream), tables_(tables) {
    if (stream_ == nullptr || tables.segments.empty()) {
        return;
    }
    // A copy of this cursor's own: the sub-decoder is handed it, and Rewind overwrites it from a
    // snapshot.
    playlists_ = SONMO_NEW(NativePlaylistsManager, tables.playlists);
    if (playlists_ == nullptr || !playlists_->valid) {
        return;
    }
    sub_ = CreateNativeCodec(stream_, tables, playlists_);
    if (sub_ == nullptr || !sub_->Valid()) {
        return;
    }
    // Both snapshots get their playlists here, so that TakeSnapshot can assign over them, and both
    // start out as the initial playback.
    older_.playlists = SONMO_NEW(NativePlaylistsManager, *playlists_);
    newer_.playlists = SONMO_NEW(NativePlaylistsManager, *playlists_);
    if (older_.playlists == nullptr || newer_.playlists == nullptr || !older_.playlists->valid ||
        !newer_.playlists->valid) {
        return;
    }
    sub_->SaveTo(&older_.playback);
    sub_->SaveTo(&newer_.playback);
    params_ =
        TrackParams{tables.format.channels, static_cast<int32_t>(tables.format.sampleRate), 16, 0};
    // One second of 16-bit output: 48000 Hz stereo gives 192000 bytes. Decode takes a new snapshot
    // before going further than this from the last.
    snapshotInterval_ = params_.sampleRate * params_.channels * 2;
}

DecoderNativeCursor::~DecoderNativeCursor() {
    // sub_ goes first because it was given playlists_.
    SonmoDelete(sub_);
    SonmoDelete(older_.playlists);
    SonmoDelete(newer_.playlists);
    SonmoDelete(playlists_);
}

bool DecoderNativeCursor::HasFailed() const {
    return sub_ != nullptr && sub_->Failed();
}

void DecoderNativeCursor::TakeSnapshot() {
    // The older snapshot is overwritten and becomes the newer one.
    std::swap(older_, newer_);
    *newer_.playlists = *playlists_;
    sub_->SaveTo(&newer_.playback);
    // The former newer snapshot is now the older one and keeps its distance; the new one is at the
    // current position.
    bytesSinceOlder_ = bytesSinceNewer_;
    bytesSinceNewer_ = 0;
}

// Takes a snapshot if one is due, applies at most one queued state request, then decodes. Further
// requests wait for later calls.
int32_t DecoderNativeCursor::Decode(void* buffer, int32_t bytes) {
    if (sub_ == nullptr || params_.channels == 0 || sub_->Failed() || buffer == nullptr) {
        return 0;
    }
    // A snapshot is due right after a call that changed state, so that output of the new state can
    // be rewound, and when this call would pass the interval. At 192000 bytes with calls of 16384,
    // 11 calls make 180224 and the twelfth takes a snapshot first. The sum is in 64 bits so that
    // it cannot overflow.
    if (stateChangedLastCall_ ||
        static_cast<int64_t>(bytesSinceNewer_) + bytes > snapshotInterval_) {
        TakeSnapshot();
    }
    bool changed = false;
    mutex_.Lock();
    if (!requests_.empty()) {
        const int32_t index = requests_.front();
        requests_.pop_front();
        // Released before the sub-decoder runs, so SetState on another thread does not wait for
        // decoding.
        mutex_.Unlock();
        if (index >= 0 && sub_->SetState(index)) {
            bytesSinceStateChange_ = 0;
            changed = true;
        }
    } else {
        mutex_.Unlock();
        if (decodeCalls_ == 0) {
            changed = sub_->SetState(0);
        }
    }
    const int32_t produced = sub_->Decode(buffer, bytes);
    // The first call's bytes are left out of all three counts, so GetRewindableBytes gives 0 after
    // it.
    if (decodeCalls_ > 0) {
        bytesSinceOlder_ += produced;
        bytesSinceNewer_ += produced;
        bytesSinceStateChange_ += produced;
    }
    ++decodeCalls_;
    stateChangedLastCall_ = changed;
    return produced;
}

bool DecoderNativeCursor::HasData() {
    return sub_ != nullptr && params_.channels > 0 && sub_->HasData();
}

void DecoderNativeCursor::Reset() {
    if (sub_ == nullptr) {
        return;
    }
    sub_->Reset();
    // Makes the next Decode enter state 0 again, unless a request is queued first.
    decodeCalls_ = 0;
    bytesSinceOlder_ = bytesSinceNewer_ = bytesSinceStateChange_ = 0;
    MutexHold hold(mutex_);
    requests_.clear();
}

// A snapshot counts if it was taken after the last state change, and the older one reaches further
// back. With the older 300 bytes back, the newer 100 and the change 200, the answer is 100; with
// the change 400 back it is 300.
int32_t DecoderNativeCursor::GetRewindableBytes() {
    if (sub_ == nullptr || sub_->Failed() || bytesSinceNewer_ >= bytesSinceStateChange_) {
        return 0;
    }
    return bytesSinceOlder_ < bytesSinceStateChange_ ? bytesSinceOlder_ : bytesSinceNewer_;
}

void DecoderNativeCursor::Rewind(int32_t bytes) {
    if (sub_ == nullptr || sub_->Failed() || bytes < 0 ||
        (bytes > bytesSinceNewer_ && bytes > bytesSinceOlder_)) {
        return;
    }
    // The newer snapshot is preferred because it leaves less to skip. If it is 100000 bytes back
    // and 30000 are asked for, playback is restored there and 70000 bytes are skipped.
    const bool useNewer = bytes <= bytesSinceNewer_;
    // Playlists and playback were saved together and must be restored together. The playlists are
    // assigned in place because the sub-decoder was given their address.
    const Snapshot& from = useNewer ? newer_ : older_;
    *playlists_ = *from.playlists;
    sub_->RestoreFrom(from.playback);
    const int32_t since = useNewer ? bytesSinceNewer_ : bytesSinceOlder_;
    const int32_t diff = since - bytes;
    if (diff > 0) {
        sub_->Skip(diff);
    }
    bytesSinceOlder_ = useNewer ? diff + bytesSinceOlder_ - bytesSinceNewer_ : diff;
    bytesSinceNewer_ = diff;
}

// The sound has no fixed timeline, since states and playlists decide what comes next: any sample
// is accepted and the position stays. Reset starts over.
int32_t DecoderNativeCursor::Seek(int32_t) {
    return sub_ == nullptr || sub_->Failed() ? -1 : 0;
}

// Queues the state's index for a later Decode; an unknown name is dropped without notice.
void DecoderNativeCursor::SetState(const char* name) {
    if (name == nullptr || sub_ == nullptr || sub_->Failed()) {
        return;
    }
    MutexHold hold(mutex_);
    const auto found = tables_.stateNames.find(name);
    if (found != tables_.stateNames.end()) {
        requests_.push_back(found->second);
    }
}

bool DecoderNativeCursor::CanSetState(const char* name) {
    if (sub_ == nullptr || sub_->Failed()) {
        return false;
    }
    MutexHold hold(mutex_);
    // The request at the front stands in for the current state, because it is applied before any
    // request queued after it.
    const int32_t reference = requests_.empty() ? sub_->CurrentState() : requests_.front();
    // Before the first state there is no transition to look up, so the answer is true whatever the
    // name.
    if (reference == -1) {
        return true;
    }
    if (name == nullptr) {
        return false;
    }
    const auto found = tables_.stateNames.find(name);
    return found != tables_.stateNames.end() && tables_.Cell(reference, found->second).rule >= 0;
}

int32_t DecoderNativeCursor::DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags) {
    if (sub_ == nullptr || sub_->Failed() || writer == nullptr) {
        return -1;
    }
    const uint16_t tag = tables_.format.formatTag;
    const char* compression = tag == nf::kPcm        ? "PCM"
                              : tag == nf::kMsAdpcm  ? "MSADPCM"
                              : tag == nf::kImaAdpcm ? "IMAADPCM"
                                                     : "Unsupported";
    // Written out here instead of through DumpCommon, because the state's name goes into the same
    // object.
    writer->BeginObject();
    writer->WriteString("type", "ZWN");
    if (flags & kDumpCompression) {
        writer->WriteString("compression", compression);
    }
    if (flags & kDumpChannels) {
        writer->WriteUInt("channel", static_cast<uint32_t>(params_.channels));
    }
    if (flags & kDumpSampleRate) {
        writer->WriteUInt("sample_rate", static_cast<uint32_t>(params_.sampleRate));
    }
    if (flags & kDumpSampleCount) {
        // The length depends on the states, so no count is given; -1 goes in raw because WriteUInt
        // takes unsigned values.
        writer->WriteRaw("sample_count", "-1");
    }
    if (flags & kDumpBitsPerSample) {
        writer->WriteUInt("bit_per_sample", 16);
    }
    const int32_t state = sub_->CurrentState();
    if (state >= 0 && state < static_cast<int32_t>(tables_.states.size())) {
        writer->WriteString("state", tables_.states[static_cast<size_t>(state)].name.c_str());
    }
    writer->EndObject();
    return 0;
}

}  // namespace sonmo
