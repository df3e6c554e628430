// The track-handler base, the key search and the checks preparation makes
// before a channel gets its handler.
#include "vertix/animation/track_handler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "track_handler_detail.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/core/quaternion.h"
#include "vertix/logger.h"

namespace vertix {

// Finds where a time falls among a track's keys, samples or applies the value there, and decides
// at load whether a channel gets a handler. The four sampling methods share findSampleKey, which
// searches sampler 0's key times; the key and fraction it finds go to the handler's own key
// methods. State between samples lives in the track's optional SKeyCache and in the caller's
// cursor. At load, bindTrackHandler checks the channel, picks a handler, then checks the channel
// again against that handler's needs, along with key data held in the image. Those checks must
// come first, because sampling follows offsets and strides without testing bounds.
core::quaternion& QuaternionSlerp(core::quaternion& out, core::quaternion q0, core::quaternion q1,
                                  float t) {
    // When the dot product is negative, slerp negates q0 to take the shorter arc, so even t = 0
    // can return -q0: the same rotation with opposite signs.
    const collada::track_detail::SQuat r =
        collada::track_detail::slerp({q0.x, q0.y, q0.z, q0.w}, {q1.x, q1.y, q1.z, q1.w}, t);
    // The inputs were taken by value, so out may be the same object as the caller's q0 or q1.
    out = core::quaternion(r.x, r.y, r.z, r.w);
    return out;
}

}  // namespace vertix

namespace vertix::collada {

using track_detail::load;

// ---- base

IAnimationTrackHandler::IAnimationTrackHandler(uint32_t componentType, uint8_t componentCount)
    : componentType_(componentType),
      componentCount_(componentCount),
      valueSize_(uint8_t(componentCount * trackComponentSize(componentType))) {}

IAnimationTrackHandler::~IAnimationTrackHandler() = default;

// The constructor multiplies this by the component count to get the value size: three components
// of type 6 make 12 bytes. An unknown type gives 0 and so a value size of 0.
uint32_t trackComponentSize(uint32_t componentType) {
    switch (componentType) {
        case 0:
        case 1:
            return 1;
        case 2:
        case 3:
            return 2;
        case 4:
        case 5:
        case 6:
            return 4;
        case 7:
        case 8:
        case 9:
            return 8;
        default:
            return 0;
    }
}

// The base versions of this and the next four methods do nothing. The output or target keeps its
// old content, so a caller must not take it as written unless the handler has its own version.
void IAnimationTrackHandler::getRelativeValue(const void*, int, void*) const {}
void IAnimationTrackHandler::getMaskedRelativeValue(const void*, int, uint32_t, void*) const {}
void IAnimationTrackHandler::blendAndApply(const void*, const float*, int, void*,
                                           const void*) const {}
void IAnimationTrackHandler::blendAdditiveAndApply(const void*, const float*, int, void*,
                                                   const void*) const {}
void IAnimationTrackHandler::reservedHook() const {}

// The base interpolates straight into the target and ignores the target argument. That suits
// targets laid out exactly like the handler's value; others need their own version.
void IAnimationTrackHandler::interpolateKeysAndApply(const STrackView& track, int keyA, int keyB,
                                                     void* target, const void*,
                                                     float fraction) const {
    interpolateKeys(track, keyA, keyB, target, fraction);
}

void IAnimationTrackHandler::getKeyValueAndApply(const STrackView& track, int key, void* target,
                                                 const void*) const {
    getKeyValue(track, key, target);
}

// A plain byte copy: value and target must both hold getValueSize() bytes and must not overlap.
// getTargetValue is the same copy in the other direction, so a handler that changes one layout has
// to change both.
void IAnimationTrackHandler::applyValue(const void* value, void* target, const void*) const {
    std::memcpy(target, value, size_t(getValueSize()));
}

int IAnimationTrackHandler::getPropertyMask() const {
    return 57;
}

void IAnimationTrackHandler::getTargetValue(const void* target, const void*, void* out) const {
    std::memcpy(out, target, size_t(getValueSize()));
}

// Hands two values to blendAdditive with weights -1 and 1. Where that is a weighted sum, the
// result is the second minus the first: 2 and 5 give 3.
void IAnimationTrackHandler::getDelta(const void* values, void* out) const {
    const float weights[2] = {-1.0f, 1.0f};
    blendAdditive(values, weights, 2, out);
}

// ---- key search

SKeyBuffer getKeyBuffer(const uint8_t* keyData, int32_t index) {
    // A negative index yields an empty buffer, but there is no upper limit here: the index must
    // lie in the table. checkChannelKeyData tests that for the samplers' buffers.
    if (keyData == nullptr || index < 0) {
        return {};
    }
    const uint8_t* table = track_detail::rel(keyData + kKeyDataBufferTable);
    if (table == nullptr) {
        return {};
    }
    // An entry starts with the buffer's length in bytes, followed at +4 by the offset of its data,
    // which counts from the offset field itself and not from the entry.
    const uint8_t* entry = table + size_t(index) * kKeyBufferEntrySize;
    return {track_detail::rel(entry + 4), load<int32_t>(entry)};
}

namespace {

// Bytes per stored key time. 0 marks an unknown encoding: keyTimeCount then reports no keys, and
// checkChannelKeyData refuses the channel.
uint32_t timeWidth(int32_t encoding) {
    switch (encoding) {
        case kTimeU8Frames:
            return 1;
        case kTimeS16Frames:
        case kTimeU16Frames:
            return 2;
        case kTimeS32Milliseconds:
            return 4;
        default:
            return 0;
    }
}

// The stored value of key k in the search's unit (frames or milliseconds).
inline float storedKeyTime(int32_t encoding, const uint8_t* data, int32_t k) {
    switch (encoding) {
        case kTimeU8Frames:
            return float(data[k]);
        case kTimeS16Frames:
            return float(load<int16_t>(data + 2 * size_t(k)));
        case kTimeU16Frames:
            return float(load<uint16_t>(data + 2 * size_t(k)));
        default:
            return float(load<int32_t>(data + 4 * size_t(k)));
    }
}

// One search over a time buffer. The probe is converted once to the stored unit, so comparisons
// need no conversion per key. Key times must ascend for before and brackets to give a consistent
// answer.
struct SSearch {
    int32_t encoding;
    const uint8_t* data;
    int32_t count;
    float probe;  // the time in the stored unit

    bool before(int32_t k) const { return probe < storedKeyTime(encoding, data, k); }
    // k is the key step 1 of the search answers.
    bool brackets(int32_t k) const {
        // The first and last keys are open-ended: a time before key 0 belongs to key 0, and a time
        // after the last key belongs to the last one. This matches what binarySearch returns, so
        // the cursor path and the full search agree.
        return (k == 0 || !before(k)) && (k == count - 1 || before(k + 1));
    }
};

// The search of one encoding: the stored key times are read without asking
// the encoding again at every probe.
template <int32_t Encoding>
int32_t binarySearchOf(const SSearch& s) {
    const int32_t last = s.count - 1;
    // A single key needs no search and is returned as key 0.
    if (last < 1) {
        return last;
    }
    // Starting at 1 lets hi drop to 0, the answer for times before key 1. With keys 0, 10, 20, 30
    // and probe 15: mid 2 is later, so hi becomes 1; mid 1 is not later and equals hi, so the loop
    // ends with key 1.
    int32_t lo = 1;
    int32_t hi = last;
    for (;;) {
        const int32_t mid = (lo + hi) >> 1;
        // The strict comparison sends an equal time to the right, so among keys with the same time
        // the last one is found.
        if (s.probe < storedKeyTime(Encoding, s.data, mid)) {
            hi = mid - 1;
            if (!(lo < mid)) {
                break;
            }
        } else {
            lo = mid + 1;
            if (!(mid < hi)) {
                break;
            }
        }
    }
    return hi;
}

int32_t binarySearch(const SSearch& s) {
    switch (s.encoding) {
        case kTimeU8Frames:
            return binarySearchOf<kTimeU8Frames>(s);
        case kTimeS16Frames:
            return binarySearchOf<kTimeS16Frames>(s);
        case kTimeU16Frames:
            return binarySearchOf<kTimeU16Frames>(s);
        default:
            return binarySearchOf<kTimeS32Milliseconds>(s);
    }
}

// Steps 2 to 4 of the search once the key is known.
bool finishSearch(const STrackView& track, int32_t samplerIndex, const SSearch& s, int32_t key,
                  int32_t& keyIndex, float& fraction, float time) {
    // The key is written before any early return, so a caller has a usable key even when the
    // result is false. The fraction is written further down and keeps its old value on the early
    // returns; read it only when the result is true.
    keyIndex = key;
    const uint8_t* smp = track_detail::sampler(track.channel, samplerIndex);
    const SKeyBuffer buffer{s.data, 0};
    // Interpolation mode 0 holds the key's value until the next key, and the last key has no
    // successor. Stopping here also keeps the read of key + 1 inside the buffer.
    if (load<int32_t>(smp + kSamplerInterpolation) == 0 || key >= s.count - 1) {
        return false;
    }
    const int32_t timeA = keyTimeMilliseconds(s.encoding, buffer, key);
    const int32_t timeB = keyTimeMilliseconds(s.encoding, buffer, key + 1);
    // The whole milliseconds of the time, compared without converting a time
    // no integer holds.
    if (double(std::trunc(time)) == double(timeA) || timeA == timeB) {
        return false;
    }
    // Key times far apart: their difference is taken wider than 32 bits.
    float f = (time - float(timeA)) / float(int64_t(timeB) - int64_t(timeA));
    // The search compares in frames but the fraction uses rounded milliseconds, so it can fall
    // slightly outside 0 to 1. With frames of a thirtieth of a second, time 33.2 is still before
    // frame 1 (33.33), yet frame 1 rounds to 33 and the ratio from key 0 is just over 1.
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    fraction = f;
    // Having reached the next key, report that key itself with no interpolation, which spares the
    // caller a blend of two keys.
    if (f == 1.0f) {
        keyIndex = key + 1;
        return false;
    }
    // True promises that key + 1 exists and that the fraction lies strictly between 0 and 1. The
    // sampling methods rely on this when they pass at.key + 1 on.
    return f != 0.0f;
}

bool makeSearch(const STrackView& track, int32_t samplerIndex, const SKeyBuffer& timeBuffer,
                float time, SSearch& s) {
    const uint8_t* smp = track_detail::sampler(track.channel, samplerIndex);
    s.encoding = load<int32_t>(smp + kSamplerTimeEncoding);
    s.data = timeBuffer.data;
    s.count = keyTimeCount(s.encoding, timeBuffer);
    s.probe = s.encoding == kTimeS32Milliseconds ? time : time / kFrameMilliseconds;
    // An unknown encoding or an empty buffer gives a count of 0 and fails here, before the search
    // can index the data.
    return s.count > 0 && s.data != nullptr;
}

int32_t cursorSearch(const SSearch& s, int32_t cursor) {
    const int32_t last = s.count - 1;
    // The cursor comes from the caller and may belong to another track or an earlier, longer one,
    // so it is clamped to the keys before any read.
    int32_t k = cursor < 0 ? 0 : (cursor > last ? last : cursor);
    // Playback usually moves little between samples. A time before the cursor tries one key back;
    // otherwise the cursor's key and the next two are tried. Larger jumps fall through to the
    // binary search, so the cursor affects speed and not the result.
    if (k > 0 && s.before(k)) {
        if (s.brackets(k - 1)) {
            return k - 1;
        }
    } else {
        for (int32_t step = 0; step <= 2 && k + step <= last; ++step) {
            if (s.brackets(k + step)) {
                return k + step;
            }
        }
    }
    return binarySearch(s);
}

template <class TSearch>
bool locateWithCache(const STrackView& track, int32_t samplerIndex, const SKeyBuffer& timeBuffer,
                     int32_t& keyIndex, float& fraction, float time, TSearch search) {
    SSearch s{};
    if (!makeSearch(track, samplerIndex, timeBuffer, time, s)) {
        return false;
    }
    SKeyCache* cache = track.cache;
    if (cache != nullptr && cache->enabled != 0) {
        // The time alone decides a hit; sampler, channel and cursor are not compared. A cache must
        // therefore stay with one channel and sampler, and has to be reset if their keys change.
        if (cache->lastTime != time) {
            cache->lastTime = time;
            cache->interpolating = finishSearch(track, samplerIndex, s, search(s), cache->keyIndex,
                                                cache->fraction, time)
                                       ? 1
                                       : 0;
        }
        // The answer is copied from the cache on a miss as well as on a hit, so repeated calls for
        // one time return identical results.
        keyIndex = cache->keyIndex;
        fraction = cache->fraction;
        return cache->interpolating != 0;
    }
    return finishSearch(track, samplerIndex, s, search(s), keyIndex, fraction, time);
}

}  // namespace

int32_t keyTimeCount(int32_t encoding, const SKeyBuffer& timeBuffer) {
    const uint32_t width = timeWidth(encoding);
    if (width == 0 || timeBuffer.length <= 0) {
        return 0;
    }
    // Trailing bytes that do not fill a whole key time are dropped: 7 bytes of 16-bit times are 3
    // keys.
    return int32_t(uint32_t(timeBuffer.length) / width);
}

int32_t keyTimeMilliseconds(int32_t encoding, const SKeyBuffer& timeBuffer, int32_t key) {
    // Read directly as integers, since storedKeyTime returns a float, which cannot hold every
    // whole number above 16777216.
    if (encoding == kTimeS32Milliseconds) {
        return load<int32_t>(timeBuffer.data + 4 * size_t(key));
    }
    // At most 65535 thirtieths: the milliseconds fit.
    return int32_t(std::round(storedKeyTime(encoding, timeBuffer.data, key) * kFrameMilliseconds));
}

bool locateKey(const STrackView& track, int32_t samplerIndex, const SKeyBuffer& timeBuffer,
               int32_t& keyIndex, float& fraction, float time) {
    return locateWithCache(track, samplerIndex, timeBuffer, keyIndex, fraction, time,
                           [](const SSearch& s) { return binarySearch(s); });
}

bool locateKeyFromCursor(const STrackView& track, int32_t samplerIndex,
                         const SKeyBuffer& timeBuffer, int32_t& keyIndex, float& fraction,
                         int32_t cursor, float time) {
    return locateWithCache(track, samplerIndex, timeBuffer, keyIndex, fraction, time,
                           [cursor](const SSearch& s) { return cursorSearch(s, cursor); });
}

// ---- sampling by time

namespace {

// Sampler 0's time buffer, or an empty one (the channel then has no key).
SKeyBuffer sampler0Times(const STrackView& track, int32_t& count) {
    // The count is cleared first so that a track without a channel or key data reads as having no
    // keys.
    count = 0;
    if (track.channel == nullptr || track.keyData == nullptr) {
        return {};
    }
    const uint8_t* smp = track_detail::sampler(track.channel, 0);
    const SKeyBuffer buffer = getKeyBuffer(track.keyData, load<int32_t>(smp + kSamplerTimeBuffer));
    count = keyTimeCount(load<int32_t>(smp + kSamplerTimeEncoding), buffer);
    return buffer;
}

// Where a time falls on sampler 0's keys.
struct SSampleKey {
    int32_t key = 0;       // the key at or before the time
    float fraction = 0;    // how far towards the next key
    bool between = false;  // whether the time lies between two keys
};

// Finds `time` on sampler 0's keys; with `cursor` the search starts there and
// the cursor moves to the key found. False when the channel has no key.
bool findSampleKey(const STrackView& track, int32_t* cursor, float time, SSampleKey& out) {
    int32_t count = 0;
    const SKeyBuffer times = sampler0Times(track, count);
    // With no keys the cursor and the output stay untouched, and the sampling methods return
    // without writing a value.
    if (count == 0) {
        return false;
    }
    if (cursor != nullptr) {
        out.between = locateKeyFromCursor(track, 0, times, out.key, out.fraction, *cursor, time);
        *cursor = out.key;
    } else {
        out.between = locateKey(track, 0, times, out.key, out.fraction, time);
    }
    return true;
}

}  // namespace

void IAnimationTrackHandler::sample(const STrackView& track, void* out, bool interpolate,
                                    float time) const {
    SSampleKey at;
    if (!findSampleKey(track, nullptr, time, at)) {
        return;
    }
    // With interpolate false, the value held is that of the key found, which is the one at or
    // before the time, except where finishSearch has already stepped on to the next key.
    if (at.between && interpolate) {
        interpolateKeys(track, at.key, at.key + 1, out, at.fraction);
    } else {
        getKeyValue(track, at.key, out);
    }
}

void IAnimationTrackHandler::sampleAndApply(const STrackView& track, void* target,
                                            const void* targetArg, bool interpolate,
                                            float time) const {
    SSampleKey at;
    if (!findSampleKey(track, nullptr, time, at)) {
        return;
    }
    if (at.between && interpolate) {
        interpolateKeysAndApply(track, at.key, at.key + 1, target, targetArg, at.fraction);
    } else {
        getKeyValueAndApply(track, at.key, target, targetArg);
    }
}

void IAnimationTrackHandler::sampleFromCursor(const STrackView& track, void* out, int32_t* cursor,
                                              bool interpolate, float time) const {
    SSampleKey at;
    if (!findSampleKey(track, cursor, time, at)) {
        return;
    }
    if (at.between && interpolate) {
        interpolateKeys(track, at.key, at.key + 1, out, at.fraction);
    } else {
        getKeyValue(track, at.key, out);
    }
}

void IAnimationTrackHandler::sampleFromCursorAndApply(const STrackView& track, void* target,
                                                      const void* targetArg, int32_t* cursor,
                                                      bool interpolate, float time) const {
    SSampleKey at;
    if (!findSampleKey(track, cursor, time, at)) {
        return;
    }
    if (at.between && interpolate) {
        interpolateKeysAndApply(track, at.key, at.key + 1, target, targetArg, at.fraction);
    } else {
        getKeyValueAndApply(track, at.key, target, targetArg);
    }
}

// ---- overlap of target types

namespace {

// A bit table with one row per target type and three 64-bit words per row, so it has room for 192
// types; a larger kTargetTypeCount needs more words.
struct SOverlapMatrix {
    std::array<std::array<uint64_t, 3>, kTargetTypeCount> rows{};

    SOverlapMatrix() {
        // Inclusive ranges of types that overlap one another. Both orders of a pair are set, which
        // keeps the relation symmetric, and the loop below makes each type overlap itself. A range
        // must end below kTargetTypeCount, because set does not test its indices.
        const int32_t groups[][2] = {{1, 4},     {5, 9},     {10, 13},   {30, 34},
                                     {108, 112}, {113, 117}, {118, 122}, {124, 128}};
        for (int32_t i = 0; i < kTargetTypeCount; ++i) {
            set(i, i);
        }
        for (const auto& group : groups) {
            for (int32_t a = group[0]; a <= group[1]; ++a) {
                for (int32_t b = group[0]; b <= group[1]; ++b) {
                    set(a, b);
                }
            }
        }
    }
    // Word b / 64, bit b % 64: type 112 is bit 48 of word 1, and type 128 is bit 0 of word 2.
    void set(int32_t a, int32_t b) { rows[size_t(a)][size_t(b) / 64] |= uint64_t(1) << (b % 64); }
    bool get(int32_t a, int32_t b) const {
        return (rows[size_t(a)][size_t(b) / 64] >> (b % 64)) & 1u;
    }
};

const SOverlapMatrix g_overlap;

}  // namespace

bool trackTargetsOverlap(int32_t a, int32_t b) {
    // Types outside the table overlap nothing, not even themselves.
    if (a < 0 || b < 0 || a >= kTargetTypeCount || b >= kTargetTypeCount) {
        return false;
    }
    return g_overlap.get(a, b);
}

// ---- checks made at load

namespace {

// Returns false in every case so that a check can record its reason and fail in one statement. The
// reason is optional.
bool refuse(std::string* why, const char* text) {
    if (why != nullptr) {
        *why = text;
    }
    return false;
}

// [at, at + size) inside [begin, end).
bool inside(const uint8_t* at, uint64_t size, const uint8_t* begin, const uint8_t* end) {
    // Compares the size with the bytes left instead of computing at + size, which could overflow
    // for a large size. An empty range exactly at the end is accepted.
    return at != nullptr && at >= begin && at <= end && uint64_t(end - at) >= size;
}

// The rel at `field` resolved inside [begin, end) with `size` bytes; null for
// 0 or a target outside.
const uint8_t* relInside(const uint8_t* field, uint64_t size, const uint8_t* begin,
                         const uint8_t* end) {
    // The field itself is read unchecked, so the caller must already know that its four bytes lie
    // in the range.
    const int32_t offset = load<int32_t>(field);
    if (offset == 0) {
        return nullptr;
    }
    const intptr_t from = intptr_t(field - begin);
    // Worked out as integers so that no pointer outside the block is formed. In a 200-byte block,
    // a field at 100 with offset -40 lands on 60; a size of 140 just fits there and 141 gives
    // null.
    const intptr_t to = from + offset;
    if (to < 0 || to > intptr_t(end - begin)) {
        return nullptr;
    }
    const uint8_t* at = begin + to;
    return inside(at, size, begin, end) ? at : nullptr;
}

// Whether [at, at + size) meets a channel's handler slot. Preparation writes
// each channel's handler there after the channel is checked, so a record
// that shares those bytes would be read back changed: a self-relative offset
// would then point anywhere.
bool meetsHandlerSlot(const CColladaDatabase& db, const uint8_t* at, uint64_t size) {
    const STable channels = db.getTable(kRootChannels, kChannelSize);
    // An absent optional record arrives as null and cannot meet a slot.
    if (channels.first == nullptr || channels.count <= 0 || at == nullptr || size == 0) {
        return false;
    }
    const intptr_t from = intptr_t(at - channels.first);
    const intptr_t to = from + intptr_t(size);
    // The first slot that ends after `from`.
    const intptr_t slotEnd = intptr_t(kChannelHandlerSlot) + 8;
    // Suppose records of 100 bytes with the slot at 40 to 48. A range from 48 starts after slot 0,
    // so k = 0 / 100 + 1 = 1, and it meets slot 1 if it reaches beyond 140. A range that starts
    // before the table begins with slot 0.
    intptr_t k = from < slotEnd ? 0 : (from - slotEnd) / intptr_t(kChannelSize) + 1;
    if (k >= channels.count) {
        return false;
    }
    return k * intptr_t(kChannelSize) + intptr_t(kChannelHandlerSlot) < to;
}

}  // namespace

bool checkChannel(const CColladaDatabase& db, const uint8_t* channel,
                  const IAnimationTrackHandler* handler, std::string* why) {
    const SBinaryImage* image = db.getImage();
    if (image == nullptr || image->image == nullptr || channel == nullptr) {
        return refuse(why, "no image");
    }
    const uint8_t* begin = image->image;
    const uint8_t* end = begin + image->imageSize();
    // The record must be known to lie in the image before any of its fields are read. The later
    // tests build on the earlier ones in the same way, so their order matters.
    if (!inside(channel, kChannelSize, begin, end)) {
        return refuse(why, "channel record outside the file");
    }
    const int32_t count = load<int32_t>(channel + kChannelSamplerCount);
    if (count <= 0) {
        return refuse(why, "no sampler");
    }
    // The count is widened to 64 bits before multiplying; in 32 bits a huge count could wrap round
    // to a small size and pass.
    if (relInside(channel + kChannelSamplers, uint64_t(count) * kSamplerSize, begin, end) ==
        nullptr) {
        return refuse(why, "samplers outside the file");
    }
    if (relInside(channel + kChannelTargetArray, uint64_t(count) * kTrackTargetSize, begin, end) ==
        nullptr) {
        return refuse(why, "targets outside the file");
    }
    // An offset of 0 means the record is absent, which is allowed. relInside returns null both for
    // that and for a bad offset, so the two cases are told apart here.
    if (load<int32_t>(channel + kChannelDefault) != 0) {
        const uint8_t* record =
            relInside(channel + kChannelDefault, kDefaultRecordSize, begin, end);
        if (record == nullptr) {
            return refuse(why, "default record outside the file");
        }
        // A default value is one value of the handler's (the axis of an
        // angle track: three floats).
        uint64_t bytes = 1;
        // On the first pass the handler is not known yet and a single byte is tested. The second
        // pass tests the full size: the handler's defaultBytes, or its value size when that is 0.
        if (handler != nullptr) {
            const uint8_t needed = handler->getKeyRequirements().defaultBytes;
            bytes = needed != 0 ? needed : uint64_t(handler->getValueSize());
        }
        if (load<int32_t>(record + kDefaultValue) != 0 &&
            relInside(record + kDefaultValue, bytes, begin, end) == nullptr) {
            return refuse(why, "default value outside the file");
        }
    }
    if (load<int32_t>(channel + kChannelFormat) != 0 &&
        relInside(channel + kChannelFormat, kFormatRecordSize, begin, end) == nullptr) {
        return refuse(why, "format record outside the file");
    }
    if (meetsHandlerSlot(db, track_detail::sampler(channel, 0), uint64_t(count) * kSamplerSize) ||
        meetsHandlerSlot(db, track_detail::target(channel, 0),
                         uint64_t(count) * kTrackTargetSize) ||
        meetsHandlerSlot(db, track_detail::defaultRecord(channel), kDefaultRecordSize) ||
        meetsHandlerSlot(db, track_detail::formatRecord(channel), kFormatRecordSize)) {
        return refuse(why, "channel records overlap the channels' handler slots");
    }
    // The layout alone has been checked at this point, which is what bindTrackHandler needs before
    // it chooses a handler.
    if (handler == nullptr) {
        return true;
    }
    const SKeyRequirements& needs = handler->getKeyRequirements();
    if (needs.defaultBytes != 0) {
        const uint8_t* record = track_detail::defaultRecord(channel);
        if (record == nullptr || load<int32_t>(record + kDefaultValue) == 0) {
            return refuse(why, "the channel's keys need a default value and it has none");
        }
    }
    if (needs.quantisedComponents != 0) {
        const uint8_t* format = track_detail::formatRecord(channel);
        // One float of scale and one of offset per component, as SDequantiser reads them: three
        // components need 12 bytes in each array.
        const uint64_t bytes = 4u * needs.quantisedComponents;
        if (format == nullptr || relInside(format + kFormatScale, bytes, begin, end) == nullptr ||
            relInside(format + kFormatOffset, bytes, begin, end) == nullptr) {
            return refuse(why, "quantised keys without scale and offset");
        }
    }
    return true;
}

// The channel must have passed checkChannel, since its samplers are read here without bounds
// tests. A null handler is accepted and uses default requirements.
bool checkChannelKeyData(const uint8_t* channel, const IAnimationTrackHandler* handler,
                         const uint8_t* keyData, uint32_t size, std::string* why) {
    if (keyData == nullptr || size < 8) {
        return refuse(why, "no key data");
    }
    const uint8_t* end = keyData + size;
    const uint8_t* table =
        relInside(keyData + kKeyDataBufferTable, kKeyBufferEntrySize, keyData, end);
    if (table == nullptr) {
        return refuse(why, "key data without a buffer table");
    }
    auto buffer = [&](int32_t index, SKeyBuffer& out) {
        if (index < 0) {
            return false;
        }
        const uint8_t* entry = table + uint64_t(index) * kKeyBufferEntrySize;
        if (!inside(entry, kKeyBufferEntrySize, keyData, end)) {
            return false;
        }
        const int32_t length = load<int32_t>(entry);
        if (length < 0) {
            return false;
        }
        const uint8_t* data = relInside(entry + 4, uint64_t(length), keyData, end);
        // Missing data is tolerated for an empty buffer, but not for one that claims a length.
        if (data == nullptr && length > 0) {
            return false;
        }
        out = {data, length};
        return true;
    };
    const SKeyRequirements needs =
        handler != nullptr ? handler->getKeyRequirements() : SKeyRequirements{};
    const int32_t count = track_detail::samplerCount(channel);
    int32_t firstKeys = 0;
    for (int32_t s = 0; s < count; ++s) {
        const uint8_t* smp = track_detail::sampler(channel, s);
        SKeyBuffer times;
        if (!buffer(load<int32_t>(smp + kSamplerTimeBuffer), times)) {
            return refuse(why, "key-time buffer outside the key data");
        }
        const int32_t encoding = load<int32_t>(smp + kSamplerTimeEncoding);
        const uint32_t width = timeWidth(encoding);
        if (width == 0) {
            return refuse(why, "unknown key-time encoding");
        }
        int32_t keys = keyTimeCount(encoding, times);
        if (keys == 0) {
            return refuse(why, "empty key-time buffer");
        }
        if (s == 0) {
            firstKeys = keys;
        } else if (needs.perSampler) {
            // Sampling by time finds the key in sampler 0's times and then
            // reads that key of every sampler.
            keys = std::max(keys, firstKeys);
        }
        // Handlers that do not read keys per sampler take their values from sampler 0, so for the
        // others the time buffer is checked and the value buffer is not.
        if (s != 0 && !needs.perSampler) {
            continue;
        }
        SKeyBuffer values;
        if (!buffer(load<int32_t>(smp + kSamplerValueBuffer), values)) {
            return refuse(why, "key-value buffer outside the key data");
        }
        const uint64_t offset = load<uint16_t>(smp + kSamplerValueOffset);
        const uint64_t stride = load<uint16_t>(smp + kSamplerStride);
        // The last key needs its own bytes and not a full stride. Offset 4, stride 16, 10 keys of
        // 12 bytes: 4 + 9 * 16 + 12 = 160 bytes. The sum is taken in 64 bits, so large counts do
        // not wrap.
        const uint64_t lastEnd = offset + uint64_t(keys - 1) * stride + needs.keyBytes;
        if (lastEnd > uint64_t(values.length)) {
            return refuse(why, "keys run past their value buffer (stride or count)");
        }
    }
    return true;
}

namespace {

// The key-data blocks that lie in the image (animation flags bit 1 clear):
// each is checked against the channel now, since nothing loads them later.
bool checkImageKeyData(const CColladaDatabase& db, const uint8_t* channel,
                       const IAnimationTrackHandler* handler, std::string* why) {
    uint8_t* root = db.getRoot();
    if (root == nullptr || (load<uint32_t>(root + kRootAnimationFlags) & kAnimationFlagOnDemand)) {
        return true;
    }
    const STable blocks = db.getAnimationBlockTable();
    // Not tested for null: bindTrackHandler calls this after checkChannel, which refuses a
    // database without an image.
    const SBinaryImage* image = db.getImage();
    const uint8_t* begin = image->image;
    const uint8_t* end = begin + image->imageSize();
    for (int32_t i = 0; i < blocks.count; ++i) {
        // Preparation points the descriptor at its block after the channels
        // are bound: the 64-bit field at the file offset counts from itself.
        const uint8_t* descriptor = blocks.at(i) + kAnimationBlockDescriptor;
        const uint8_t* field = descriptor + offsetof(SOnDemandBlock, fileOffset);
        const int64_t offset = load<int64_t>(field);
        const uint32_t size = load<uint32_t>(descriptor + offsetof(SOnDemandBlock, unpackedSize));
        const int64_t span = int64_t(end - begin);
        // Limiting the offset to the image's size in both directions keeps the addition below from
        // overflowing. An offset of 0 means there is no block.
        if (offset == 0 || offset < -span || offset > span) {
            continue;
        }
        const int64_t at = int64_t(field - begin) + offset;
        if (at < 0 || at > span || !inside(begin + at, size, begin, end)) {
            // Preparation leaves such a block without data: nothing to check.
            continue;
        }
        const uint8_t* data = begin + at;
        // One block that does not fit refuses the channel altogether, since its handler is bound
        // once and not per block.
        if (!checkChannelKeyData(channel, handler, data, size, why)) {
            return false;
        }
    }
    return true;
}

}  // namespace

void* bindTrackHandler(const CColladaDatabase& db, const uint8_t* channel) {
    std::string why;
    const uint8_t* first = db.getImage() ? db.getImage()->image : nullptr;
    // Used for the log message alone; -1 stands for a database without an image.
    const long index =
        first
            ? long((channel - db.getTable(kRootChannels, kChannelSize).first) / long(kChannelSize))
            : -1;
    IAnimationTrackHandler* handler = nullptr;
    // Choosing a handler reads the channel's records, so their bounds are checked first without
    // one. The second call adds what depends on the handler: default value size, scale and offset.
    if (checkChannel(db, channel, nullptr, &why)) {
        handler = getAnimationTrackHandler(channel);
        if (handler != nullptr && (!checkChannel(db, channel, handler, &why) ||
                                   !checkImageKeyData(db, channel, handler, &why))) {
            handler = nullptr;
        } else {
            // Also reached when no handler was found for the channel. Null is then returned
            // without a log line, unlike a refusal.
            why.clear();
        }
    }
    if (!why.empty()) {
        logf(3, "Animation channel %ld of [%s] refused: %s", index, db.getName(), why.c_str());
    }
    return handler;
}

void installTrackHandlers() {
    // Starts from the hooks already set and replaces one entry, so the others stay in place.
    SBinaryFileHooks hooks = CBinaryResourceFileManager::getHooks();
    hooks.trackHandler = &bindTrackHandler;
    CBinaryResourceFileManager::setHooks(hooks);
}

}  // namespace vertix::collada
