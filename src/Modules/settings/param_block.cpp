/*
 * Stores typed values one after another in a single growing byte buffer, with a map from key to
 * byte offset. Each slot is a 4-byte header, with the type id in its low byte and a set counter in
 * the upper 24 bits, followed by the payload. Setters go through one preparing step that reuses a
 * slot of the same type or appends a new one, then write the payload. Larger values are held as
 * pointers inside the payload, so a slot has to be released before it is abandoned or the buffer
 * is freed.
 */
#include "param_block.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "regex.h"
#include "vertix/ref_counted.h"

namespace {

// Payloads have no alignment guarantee: the first one starts at byte 4, which is no 8-byte
// boundary for a pointer. Copying the bytes avoids a misaligned access.
template <class T>
T LoadAs(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <class T>
void StoreAs(uint8_t* bytes, const T& value) {
    std::memcpy(bytes, &value, sizeof(T));
}

using RegexHandle = std::shared_ptr<CRegexValue>;

}  // namespace

CParamBlock::~CParamBlock() {
    ReleaseValues();
}

CParamBlock::CParamBlock(CParamBlock&& other) noexcept
    : mUsed(std::exchange(other.mUsed, 0)),
      mBuffer(std::exchange(other.mBuffer, nullptr)),
      mCapacity(std::exchange(other.mCapacity, 0)),
      mKeys(std::move(other.mKeys)) {
    // A moved-from map need not be empty by itself. Offsets left in it would point into whatever
    // buffer this block allocates next.
    other.mKeys.clear();
}

CParamBlock& CParamBlock::operator=(CParamBlock&& other) noexcept {
    if (this != &other) {
        // The block's own values and buffer have to go before the members are overwritten, or
        // nothing would refer to them any more.
        ReleaseValues();
        mUsed = std::exchange(other.mUsed, 0);
        mBuffer = std::exchange(other.mBuffer, nullptr);
        mCapacity = std::exchange(other.mCapacity, 0);
        mKeys = std::move(other.mKeys);
        other.mKeys.clear();
    }
    return *this;
}

// Appends a default-initialised slot and answers its payload, or null for an unknown type, a size
// past the limit or failed memory; the keys and existing values are then unchanged. Growing may
// move the buffer, so a payload pointer taken earlier must not be used after this call.
uint8_t* CParamBlock::AddValue(const FixedString128& key, uint32_t typeId) {
    if (typeId >= kParamTypeCount) {
        return nullptr;
    }
    const auto type = static_cast<int32_t>(typeId);
    const auto size = static_cast<int64_t>(GetValueSize(type));
    const int64_t needed = int64_t{mUsed} + 4 + size;
    // The buffer can be null while the capacity is not zero, after a release; the old capacity is
    // then allocated again if it is enough.
    if (mBuffer == nullptr || mCapacity < needed) {
        int64_t capacity = mCapacity;
        if (mCapacity < needed) {
            // Half as much again is reserved: a 4-byte payload in an empty block needs 8 bytes and
            // gets 12, and a second one needs 16 and gets 24. Offsets are 32-bit, so a larger
            // result is refused.
            const double grown = static_cast<double>(needed) * 1.5;
            if (grown > static_cast<double>(std::numeric_limits<int32_t>::max())) {
                return nullptr;
            }
            capacity = static_cast<int64_t>(grown);
        }
        auto* buffer = static_cast<uint8_t*>(std::realloc(mBuffer, static_cast<size_t>(capacity)));
        if (buffer == nullptr) {
            return nullptr;
        }
        // Bytes a payload's default leaves unwritten read as zero, never as
        // whatever the allocator left there.
        std::memset(buffer + mUsed, 0, static_cast<size_t>(capacity - mUsed));
        mBuffer = buffer;
        mCapacity = static_cast<int32_t>(capacity);
    }
    const int32_t offset = mUsed;
    auto [entry, inserted] = mKeys.try_emplace(key, offset);
    if (!inserted) {
        // The old slot stays in the buffer, unreferenced; what it owned goes now.
        if (entry->second != -1) {
            ReleaseValue(static_cast<int32_t>(TypeAt(entry->second)), PayloadAt(entry->second));
        }
        entry->second = offset;
    }
    // A new header starts with counter 0, even when the key had a value before.
    StoreAs<uint32_t>(mBuffer + offset, typeId & 0xFF);
    InitValue(type, mBuffer + offset + 4);
    mUsed += 4 + static_cast<int32_t>(size);
    return mBuffer + offset + 4;
}

// Entries stay sorted by key in one array, while a hash table with linear probing holds their
// positions, -1 marking a free slot. A key already present keeps its offset and is answered with
// false.
std::pair<CParamKeyMap::iterator, bool> CParamKeyMap::try_emplace(const FixedString128& key,
                                                                  int32_t offset) {
    const int32_t found = positionOf(key);
    if (found >= 0) {
        return {mEntries.begin() + found, false};
    }
    auto at = std::lower_bound(
        mEntries.begin(), mEntries.end(), key,
        [](const value_type& entry, const FixedString128& k) { return entry.first < k; });
    const auto position = static_cast<int32_t>(at - mEntries.begin());
    at = mEntries.insert(at, value_type(key, offset));
    // The table stays under half full, so every probe meets a free slot and ends. With 16 slots
    // the eighth entry triggers the rebuild to 32, since 9 * 2 exceeds 16. Doubling from 16 also
    // keeps the size a power of two, which the mask relies on.
    if ((mEntries.size() + 1) * 2 > mSlots.size()) {
        rebuildSlots(std::max<size_t>(16, mSlots.size() * 2));
    } else {
        // The entries after the new one moved up by one; the insert into the
        // array already moved them, so this pass costs no more than that. A
        // key past every other (a merge walks its source in key order) moved
        // nothing, and the pass over the whole table is skipped.
        if (static_cast<size_t>(position) + 1 < mEntries.size()) {
            for (int32_t& slot : mSlots) {
                // Inserting at position 1 of three entries turns positions 1 and 2 into 2 and 3.
                // Free slots stay at -1, as a position is never negative. This has to come before
                // the new key's slot is written, or that one would be raised too.
                slot += slot >= position ? 1 : 0;
            }
        }
        const size_t mask = mSlots.size() - 1;
        size_t slot = slotOf(key, mask);
        while (mSlots[slot] >= 0) {
            slot = (slot + 1) & mask;
        }
        mSlots[slot] = position;
    }
    return {at, true};
}

void CParamKeyMap::rebuildSlots(size_t slotCount) {
    mSlots.assign(slotCount, -1);
    const size_t mask = slotCount - 1;
    for (size_t i = 0; i < mEntries.size(); ++i) {
        size_t slot = slotOf(mEntries[i].first, mask);
        while (mSlots[slot] >= 0) {
            slot = (slot + 1) & mask;
        }
        mSlots[slot] = static_cast<int32_t>(i);
    }
}

// Answers -1 both for an unknown key and for a key that has no value, so callers test for one
// result only.
int32_t CParamBlock::FindOffset(const FixedString128& key) const {
    auto found = mKeys.find(key);
    return found != mKeys.end() && mBuffer != nullptr ? found->second : -1;
}

uint32_t CParamBlock::TypeAt(int32_t offset) const {
    return LoadAs<uint32_t>(mBuffer + offset) & 0xFF;
}

uint32_t CParamBlock::SetCounterAt(int32_t offset) const {
    return LoadAs<uint32_t>(mBuffer + offset) >> 8;
}

const uint8_t* CParamBlock::FindPayload(const FixedString128& key) const {
    const int32_t offset = FindOffset(key);
    return offset != -1 ? PayloadAt(offset) : nullptr;
}

void CParamBlock::RaiseCounter(int32_t offset) {
    // Adding 256 raises the counter by one and leaves the type byte alone: 0x00000011 becomes
    // 0x00000111. When the 24 bits overflow, the carry is lost and the counter restarts at 0.
    StoreAs<uint32_t>(mBuffer + offset, LoadAs<uint32_t>(mBuffer + offset) + 256);
}

// With a matching type the payload still holds the previous value, so a setter for an owning type
// must replace it and not just overwrite the pointer. The counter rises even when the new value
// equals the old one. Any other case appends a slot, and null means nothing was stored.
uint8_t* CParamBlock::PrepareSet(const FixedString128& key, uint32_t typeId) {
    const int32_t offset = FindOffset(key);
    if (offset != -1 && TypeAt(offset) == typeId) {
        RaiseCounter(offset);
        return PayloadAt(offset);
    }
    return AddValue(key, typeId);
}

void CParamBlock::SetBool(const FixedString128& key, bool value) {
    if (uint8_t* payload = PrepareSet(key, kParamBool)) {
        payload[0] = value ? 1 : 0;
    }
}

void CParamBlock::SetInt(const FixedString128& key, int32_t value) {
    if (uint8_t* payload = PrepareSet(key, kParamInt)) {
        StoreAs(payload, value);
    }
}

void CParamBlock::SetFloat(const FixedString128& key, float value) {
    if (uint8_t* payload = PrepareSet(key, kParamFloat)) {
        StoreAs(payload, value);
    }
}

void CParamBlock::SetColor(const FixedString128& key, uint32_t value) {
    if (uint8_t* payload = PrepareSet(key, kParamColor)) {
        StoreAs(payload, value);
    }
}

void CParamBlock::SetFloats(const FixedString128& key, uint32_t typeId, const float* values,
                            int count) {
    const auto size = static_cast<int64_t>(GetValueSize(static_cast<int32_t>(typeId)));
    // Checked before the slot is prepared, so a refused call neither adds the key nor raises its
    // counter. The 64-bit product cannot overflow. Fewer floats than the type holds leave the
    // remaining ones as they were.
    if (count < 0 || int64_t{count} * 4 > size) {
        return;
    }
    if (uint8_t* payload = PrepareSet(key, typeId)) {
        std::memcpy(payload, values, static_cast<size_t>(count) * 4);
    }
}

void CParamBlock::SetString(const FixedString128& key, const std::string& text) {
    if (uint8_t* payload = PrepareSet(key, kParamString)) {
        std::string* stored = LoadAs<std::string*>(payload);
        // A null pointer means no text has been made for this slot yet. Later sets assign into the
        // same string object, so the stored pointer does not change.
        if (stored == nullptr) {
            StoreAs(payload, new std::string(text));
        } else {
            *stored = text;
        }
    }
}

void CParamBlock::SetRegexValue(const FixedString128& key,
                                const std::shared_ptr<CRegexValue>& value) {
    if (uint8_t* payload = PrepareSet(key, kParamRegex)) {
        RegexHandle* stored = LoadAs<RegexHandle*>(payload);
        if (stored == nullptr) {
            StoreAs(payload, new RegexHandle(value));
        } else {
            *stored = value;
        }
    }
}

void CParamBlock::SetTextureValue(const FixedString128& key, vertix::video::ITexture* texture) {
    if (uint8_t* payload = PrepareSet(key, kParamTexture)) {
        // The new reference is taken before the old one is dropped. Setting the same texture again
        // at count 1 goes to 2 and back to 1, where the reverse order would destroy it. Null
        // clears the value.
        if (texture != nullptr) {
            texture->grab();
        }
        auto* previous = LoadAs<vertix::video::ITexture*>(payload);
        StoreAs(payload, texture);
        if (previous != nullptr) {
            previous->drop();
        }
    }
}

// The output is written only when the key is found, so a caller can put its default there first.
bool CParamBlock::GetInt(const FixedString128& key, int32_t& value) const {
    const uint8_t* payload = FindPayload(key);
    if (payload == nullptr) {
        return false;
    }
    value = LoadAs<int32_t>(payload);
    return true;
}

bool CParamBlock::GetFloat(const FixedString128& key, float& value) const {
    const uint8_t* payload = FindPayload(key);
    if (payload == nullptr) {
        return false;
    }
    value = LoadAs<float>(payload);
    return true;
}

bool CParamBlock::GetBool(const FixedString128& key, bool& value) const {
    const uint8_t* payload = FindPayload(key);
    if (payload == nullptr) {
        return false;
    }
    value = payload[0] != 0;
    return true;
}

const std::string* CParamBlock::TextOf(const uint8_t* payload) {
    return LoadAs<const std::string*>(payload);
}

bool CParamBlock::GetString(const FixedString128& key, std::string& value) const {
    const int32_t offset = FindOffset(key);
    if (offset == -1 || TypeAt(offset) != kParamString) {
        return false;
    }
    const std::string* text = TextOf(PayloadAt(offset));
    // A string value without a text yet counts as found and reads as empty.
    value = text != nullptr ? *text : std::string();
    return true;
}

// Avoids the copy by answering a reference to the block's own string, which is good only until
// that value is set again, replaced or released. The flag tells a stored empty text from a missing
// one.
const std::string& CParamBlock::GetString(const FixedString128& key, bool* found) const {
    static const std::string kEmpty;
    const int32_t offset = FindOffset(key);
    const std::string* text =
        offset != -1 && TypeAt(offset) == kParamString ? TextOf(PayloadAt(offset)) : nullptr;
    if (found != nullptr) {
        *found = offset != -1 && TypeAt(offset) == kParamString;
    }
    return text != nullptr ? *text : kEmpty;
}

bool CParamBlock::GetSharedValue(const FixedString128& key,
                                 std::shared_ptr<CRegexValue>& value) const {
    const int32_t offset = FindOffset(key);
    if (offset == -1 || TypeAt(offset) != kParamRegex) {
        return false;
    }
    const RegexHandle* stored = LoadAs<const RegexHandle*>(PayloadAt(offset));
    // Copying the handle shares ownership, so the matcher stays alive for the caller even after
    // the block releases its value.
    value = stored != nullptr ? *stored : RegexHandle();
    return true;
}

// Takes no share in the matcher, so the pointer lasts only as long as some handle keeps it. Null
// covers a missing key, another type and an empty handle alike.
const CRegexValue* CParamBlock::PeekRegex(const FixedString128& key) const {
    const int32_t offset = FindOffset(key);
    if (offset == -1 || TypeAt(offset) != kParamRegex) {
        return nullptr;
    }
    const RegexHandle* stored = LoadAs<const RegexHandle*>(PayloadAt(offset));
    return stored != nullptr ? stored->get() : nullptr;
}

bool CParamBlock::GetTextureValue(const FixedString128& key,
                                  boost::intrusive_ptr<vertix::video::ITexture>& texture) const {
    const int32_t offset = FindOffset(key);
    if (offset == -1 || TypeAt(offset) != kParamTexture) {
        return false;
    }
    // Assigning the raw pointer to the smart pointer takes a reference of the caller's own. The
    // result may be null although the call answers true.
    texture = LoadAs<vertix::video::ITexture*>(PayloadAt(offset));
    return true;
}

// Keys found only in this block are kept. Where the types agree the slot is reused and its counter
// raised; where they differ the old value is released and a new slot appended.
void CParamBlock::Merge(const CParamBlock& source) {
    if (&source == this) {
        return;
    }
    for (const auto& [key, offset] : source.mKeys) {
        if (offset == -1 || source.mBuffer == nullptr) {
            continue;
        }
        const uint32_t typeId = source.TypeAt(offset);
        if (uint8_t* payload = PrepareSet(key, typeId)) {
            CopyValue(static_cast<int32_t>(typeId), source.PayloadAt(offset), payload);
        }
    }
}

// Walks the keys and not the buffer, because abandoned slots were already released when they were
// replaced and must not be released twice. A second call finds no buffer and no keys and does
// nothing. The capacity is kept as the size for the next allocation.
void CParamBlock::ReleaseValues() {
    if (mBuffer != nullptr) {
        for (const auto& [key, offset] : mKeys) {
            if (offset != -1) {
                ReleaseValue(static_cast<int32_t>(TypeAt(offset)), PayloadAt(offset));
            }
        }
    }
    std::free(mBuffer);
    mBuffer = nullptr;
    mKeys.clear();
    mUsed = 0;
}
