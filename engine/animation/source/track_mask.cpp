/*
 * Keeps one bit per animation track in 32-bit words, beside a table of per-track callbacks whose
 * active entries are mirrored in such a mask. The track source supplies the count that sizes both.
 * Words must be allocated before single bits are touched, which the callback table does in its
 * constructor. Callback changes then go through one setter, so table and mask stay in step.
 */
#include "vertix/animation/track_mask.h"

#include <cstring>

#include "kqf/memory.h"

namespace vertix::collada {

namespace {
int32_t maskTypeOf(const uint8_t* target) {
    int32_t type;
    std::memcpy(&type, target + 8, sizeof(type));
    return type;
}
}  // namespace

CTrackMask::CTrackMask(ITrackSource* source) : source_(source) {}

CTrackMask::~CTrackMask() {
    kqf::MemFree(words_);
}

int32_t CTrackMask::wordCount() const {
    // With no tracks this still yields one word, so the allocation is never zero bytes.
    const int32_t used = usedWords();
    return used > 0 ? used : 1;
}

void CTrackMask::allocateWords() {
    // Earlier bits are dropped, not carried over. If the allocation fails, words_ stays null,
    // which the whole-mask operations check for but the single-bit ones do not.
    kqf::MemFree(words_);
    const size_t bytes = size_t(wordCount()) * sizeof(uint32_t);
    words_ = static_cast<uint32_t*>(kqf::MemAlloc(bytes, 0));
    if (words_ != nullptr) {
        std::memset(words_, 0, bytes);
    }
}

void CTrackMask::setAll() {
    const int32_t count = trackCount();
    if (count <= 0 || words_ == nullptr) {
        return;
    }
    const int32_t used = usedWords();
    for (int32_t i = 0; i < used; ++i) {
        words_[i] = 0xFFFFFFFFu;
    }
    // Bits past the last track are cleared so that isEmpty does not count them: 40 tracks leave 8
    // bits in the last word, mask 0xFF. A multiple of 32 must skip this, since its mask would be 0
    // and wipe a full word.
    if (count % 32 != 0) {
        words_[used - 1] &= (1u << (count % 32)) - 1u;
    }
}

void CTrackMask::copyFrom(const CTrackMask& mask) {
    if (words_ != nullptr && mask.words_ != nullptr) {
        // The length comes from this mask, so the other must hold at least as many words.
        std::memcpy(words_, mask.words_, size_t(wordCount()) * sizeof(uint32_t));
    }
}

void CTrackMask::assign(const CTrackMask& mask) {
    if (words_ == nullptr || mask.words_ == nullptr) {
        return;
    }
    for (int32_t i = 0; i < usedWords(); ++i) {
        words_[i] = mask.words_[i];
    }
}

void CTrackMask::intersect(const CTrackMask& mask) {
    if (words_ == nullptr || mask.words_ == nullptr) {
        return;
    }
    for (int32_t i = 0; i < usedWords(); ++i) {
        words_[i] &= mask.words_[i];
    }
}

void CTrackMask::invert() {
    if (words_ == nullptr) {
        return;
    }
    for (int32_t i = 0; i < usedWords(); ++i) {
        words_[i] = ~words_[i];
    }
}

bool CTrackMask::isEmpty() const {
    if (trackCount() <= 0 || words_ == nullptr) {
        return true;
    }
    for (int32_t i = 0; i < usedWords(); ++i) {
        if (words_[i] != 0) {
            return false;
        }
    }
    return true;
}

void CTrackMask::setBit(int32_t track) {
    // Track 37 lands in word 1, bit 5. The caller guarantees allocated words and a track in range.
    words_[track / 32] |= 1u << (track % 32);
}

void CTrackMask::clearBit(int32_t track) {
    words_[track / 32] &= ~(1u << (track % 32));
}

bool CTrackMask::testBit(int32_t track) const {
    return (words_[track / 32] >> (track % 32)) & 1u;
}

CTrackCallbacks::CTrackCallbacks(ITrackSource* source) : source_(source) {
    const int32_t count = source != nullptr ? source->getTrackCount() : 0;
    sourceWord_ = source != nullptr ? source->getTrackSourceWord() : 0;
    mask_ = Ref<CTrackMask>(new CTrackMask(source));
    mask_->allocateWords();
    enabled_.assign(size_t(count > 0 ? count : 0), 0);
    callbacks_.assign(size_t(count > 0 ? count : 0), nullptr);
}

CTrackCallbacks::~CTrackCallbacks() {
    for (std::vector<uint8_t*>& arrays : poolArrays) {
        for (uint8_t* array : arrays) {
            kqf::MemFree(array);
        }
        arrays.clear();
    }
    poolCounters[0] = poolCounters[1] = poolCounters[2] = 0;
}

void CTrackCallbacks::setTrack(size_t track, TrackCallback callback, bool enabled) {
    callbacks_[track] = callback;
    enabled_[track] = enabled ? 1 : 0;
    // The mask bit needs both a callback and the flag; enabled_ keeps the requested flag even when
    // the callback is null.
    if (callback != nullptr && enabled) {
        mask_->setBit(int32_t(track));
    } else {
        mask_->clearBit(int32_t(track));
    }
}

void CTrackCallbacks::resetAll(TrackCallback callback, bool enabled) {
    for (size_t i = 0; i < callbacks_.size(); ++i) {
        setTrack(i, callback, enabled);
    }
}

void CTrackCallbacks::setCallback(const uint8_t* target, int32_t type, TrackCallback callback,
                                  bool enabled) {
    for (size_t i = 0; i < callbacks_.size(); ++i) {
        const uint8_t* track = source_->getTrackTargetAt(int32_t(i));
        // Targets match by address, not content, and the null test must precede the type read. The
        // loop runs on after a match, so tracks sharing a target are all updated.
        if (track == target && track != nullptr && maskTypeOf(track) == type) {
            setTrack(i, callback, enabled);
        }
    }
}

}  // namespace vertix::collada
