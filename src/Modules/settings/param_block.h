// One group of a settings table: typed values packed into one growing buffer
// and addressed by 128-bit keys. A slot is a 4-byte header (type id in the low
// byte, a set counter above it) followed directly by the payload. Values that
// own something (texts, shared regular expressions, texture references) keep
// a pointer or a counted reference in their payload, so that the buffer can be
// moved when it grows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "fixed_string128.h"
#include "vertix/video/texture.h"

class CRegexValue;

enum ParamTypeId : uint8_t {
    // An address that whoever sets it keeps alive; the block does not own it.
    kParamAddress = 0,
    kParamBool = 1,
    kParamInt = 2,
    kParamFloat = 3,
    kParamVector2d = 4,
    kParamVector3d = 5,
    kParamVector4d = 6,
    kParamMatrix = 7,
    kParamColor = 8,
    kParamString = 9,
    kParamTexture = 10,
    // The render pipeline's macro values; their payloads are laid out by the
    // pipeline library and released here.
    kParamRenderTargetAttachment = 11,
    kParamRenderTargetObject = 12,
    kParamMaterialSetter = 13,
    kParamPassResult = 14,
    // Sixteen bytes of plain data; nothing reads it from text.
    kParamPlainData = 15,
    kParamTextList = 16,
    kParamMaterial = 17,
    kParamPixels = 18,
    kParamDayTime = 19,
    kParamParamName = 20,
    kParamRegex = 21,
    // Ids 22 to 29 are reserved: four bytes that nothing writes.
    kParamTypeCount = 30,
};

// An ordered map from key to slot offset, kept in one sorted array: a
// group's keys are inserted while its file is read and only searched after
// that. Iteration walks the array in key order; a find goes through an
// open-addressed table of array positions instead of a binary search, since
// the keys are hashes already and one probe touches one or two cache lines
// where the search takes a dependent, unpredictable step per halving.
class CParamKeyMap {
public:
    using value_type = std::pair<FixedString128, int32_t>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    iterator find(const FixedString128& key) {
        const int32_t at = positionOf(key);
        return at >= 0 ? mEntries.begin() + at : mEntries.end();
    }
    const_iterator find(const FixedString128& key) const {
        const int32_t at = positionOf(key);
        return at >= 0 ? mEntries.begin() + at : mEntries.end();
    }
    std::pair<iterator, bool> try_emplace(const FixedString128& key, int32_t offset);
    iterator begin() { return mEntries.begin(); }
    iterator end() { return mEntries.end(); }
    const_iterator begin() const { return mEntries.begin(); }
    const_iterator end() const { return mEntries.end(); }
    size_t size() const { return mEntries.size(); }
    bool empty() const { return mEntries.empty(); }
    void clear() {
        mEntries.clear();
        mSlots.clear();
    }

private:
    static size_t slotOf(const FixedString128& key, size_t mask) {
        // Both halves are hashes of the text; the multiply spreads them over
        // the table's low bits.
        return static_cast<size_t>(((key.First() ^ (key.Second() << 1)) * 0x9E3779B97F4A7C15ull) >>
                                   32) &
               mask;
    }
    // The array position of the key, or -1.
    int32_t positionOf(const FixedString128& key) const {
        if (mSlots.empty()) {
            return -1;
        }
        const size_t mask = mSlots.size() - 1;
        for (size_t slot = slotOf(key, mask);; slot = (slot + 1) & mask) {
            const int32_t at = mSlots[slot];
            if (at < 0 || mEntries[static_cast<size_t>(at)].first == key) {
                return at;
            }
        }
    }
    void rebuildSlots(size_t slotCount);

    std::vector<value_type> mEntries;
    // Array positions by key hash, -1 for a free slot; at most half full.
    std::vector<int32_t> mSlots;
};

class CParamBlock {
public:
    CParamBlock() = default;
    ~CParamBlock();
    CParamBlock(const CParamBlock&) = delete;
    CParamBlock& operator=(const CParamBlock&) = delete;
    CParamBlock(CParamBlock&& other) noexcept;
    CParamBlock& operator=(CParamBlock&& other) noexcept;

    // Appends a slot of the type with its default payload and maps the key to
    // it (a key that was present moves to the new slot and its old payload is
    // released). Null for a type id outside the table or a block that cannot
    // grow further.
    uint8_t* AddValue(const FixedString128& key, uint32_t typeId);

    // The slot offset of the key, or -1 when absent.
    int32_t FindOffset(const FixedString128& key) const;
    // The type id of the slot at `offset`.
    uint32_t TypeAt(int32_t offset) const;
    uint32_t SetCounterAt(int32_t offset) const;
    uint8_t* PayloadAt(int32_t offset) { return mBuffer + offset + 4; }
    const uint8_t* PayloadAt(int32_t offset) const { return mBuffer + offset + 4; }
    // The payload of the key, or null when absent.
    const uint8_t* FindPayload(const FixedString128& key) const;

    // The payload to write a value of the type into under the key: the slot
    // in place (set counter raised) when the key holds a value of that type,
    // else a new slot. A key holding a value of another type gets a new slot
    // of the new type, so a payload is never written past its own slot.
    uint8_t* PrepareSet(const FixedString128& key, uint32_t typeId);

    void SetBool(const FixedString128& key, bool value);
    void SetInt(const FixedString128& key, int32_t value);
    void SetFloat(const FixedString128& key, float value);
    void SetColor(const FixedString128& key, uint32_t value);
    void SetFloats(const FixedString128& key, uint32_t typeId, const float* values, int count);
    void SetString(const FixedString128& key, const std::string& text);
    void SetRegexValue(const FixedString128& key, const std::shared_ptr<CRegexValue>& value);
    void SetTextureValue(const FixedString128& key, vertix::video::ITexture* texture);

    // Readers by position: four bytes (int, float), one byte (bool). False,
    // with the variable untouched, when the key is absent.
    bool GetInt(const FixedString128& key, int32_t& value) const;
    bool GetFloat(const FixedString128& key, float& value) const;
    bool GetBool(const FixedString128& key, bool& value) const;
    // Only from a text slot: a slot of another kind holds no text to copy.
    bool GetString(const FixedString128& key, std::string& value) const;
    // The text itself, without a copy: a process-wide empty string when the
    // key is absent or holds no text (`found`, when given, says which). Valid
    // while the block keeps the value.
    const std::string& GetString(const FixedString128& key, bool* found = nullptr) const;
    // Only from a type-21 slot.
    bool GetSharedValue(const FixedString128& key, std::shared_ptr<CRegexValue>& value) const;
    // The value of a type-21 slot without taking a reference; null when the
    // key is absent, of another type or empty. Valid while the block holds it.
    const CRegexValue* PeekRegex(const FixedString128& key) const;
    // Only from a type-10 slot; the caller's reference is replaced.
    bool GetTextureValue(const FixedString128& key,
                         boost::intrusive_ptr<vertix::video::ITexture>& texture) const;

    // Sets every value of the source in this block (source value wins).
    void Merge(const CParamBlock& source);
    // Releases every payload and the buffer; the capacity stays.
    void ReleaseValues();

    int32_t UsedLength() const { return mUsed; }
    int32_t Capacity() const { return mCapacity; }
    const uint8_t* Buffer() const { return mBuffer; }
    const CParamKeyMap& Keys() const { return mKeys; }

    // A text payload's text (type 9).
    static const std::string* TextOf(const uint8_t* payload);

    // The payload operations by type id (0 to 29), the only place that knows
    // what each type owns. They lock nothing: a block belongs to one thread
    // at a time, and what payloads share between blocks (textures,
    // materials, images, matchers) is counted atomically.
    //
    // The payload bytes of the type; 0 for an id outside the table.
    static uint64_t GetValueSize(int32_t typeId);
    // Writes the type's default into raw payload bytes, which makes them a
    // live value; the reserved ids write nothing.
    static void InitValue(int32_t typeId, uint8_t* payload);
    // Makes the live destination an equal value of the type. References are
    // taken before the destination's old ones are released, so a value
    // copied onto itself keeps every count.
    static void CopyValue(int32_t typeId, const uint8_t* source, uint8_t* destination);
    // Gives up what the live value owns or references; the payload is dead
    // afterwards and its bytes are left as they are.
    static void ReleaseValue(int32_t typeId, uint8_t* payload);

private:
    void RaiseCounter(int32_t offset);

    int32_t mUsed = 0;
    uint8_t* mBuffer = nullptr;
    int32_t mCapacity = 0;
    CParamKeyMap mKeys;
};
