// The playlists of the native music container: each state plays one
// playlist, a list of groups that hand out elements (a segment and how to
// play it) in order or by weighted random choice without immediate repeats.
// The factory keeps the playlists built from the file as a template; each
// cursor and each saved playback state owns a copy.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "sonmo_memory.h"

namespace sonmo {

// The file's records the playlists are built from.
struct NativePlaylistRecord {
    int32_t mode = 0;
    int32_t loops = 1;
};
struct NativeGroupRecord {
    int32_t kind = 0;
    int32_t passes = -1;
    int32_t plays = -1;
    int32_t noRepeat = -1;
};
struct NativeElementRecord {
    int32_t segment = 0;
    int32_t startAtZero = 0;
    int32_t playsTail = 0;
    int32_t loops = 1;
    int32_t group = 0;
    int32_t weight = 1;
};

struct NativePlaylistElement {
    int32_t segment = 0;
    int32_t reserved = 0;
    int32_t startAtZero = 0;
    int32_t playsTail = 0;
    int32_t loops = 1;
};

template <typename T>
using NativeVector = std::vector<T, InternalAllocator<T>>;

struct NativeGroupState;

class NativePlaylistGroup {
public:
    explicit NativePlaylistGroup(const NativeGroupRecord& record);
    virtual ~NativePlaylistGroup() = default;
    // The next element index, or -1.
    virtual int32_t GetNext() = 0;
    // The element a GetNext would give (mode 1: as if the group started
    // over), changing nothing; -1 when none.
    virtual int32_t Peek(int32_t mode) = 0;
    virtual void Reset(bool keepPlays) = 0;
    virtual void Rollback() = 0;
    virtual void SaveState(NativeGroupState* out) const = 0;
    virtual void LoadState(const NativeGroupState& in) = 0;
    virtual void CopyFrom(const NativePlaylistGroup& other) = 0;
    virtual NativePlaylistGroup* Clone() const = 0;
    virtual void AddElement(int32_t element, int32_t weight) = 0;
    void CopyBase(const NativePlaylistGroup& other);

    int32_t kind;
    int32_t passes;
    int32_t plays;
    int32_t passesLeft;
    int32_t playsLeft;
    int32_t previousPassesLeft;
    int32_t previousPlaysLeft;
};

struct NativeWeighted {
    int32_t element;
    int32_t weight;
};

// What SaveState hands LoadState.
struct NativeGroupState {
    int32_t values[9] = {};
    int64_t availableWeight = 0;  // a random group's, beside values[3]
    const NativeVector<NativeWeighted>* available = nullptr;
    const std::list<NativeWeighted, InternalAllocator<NativeWeighted>>* history = nullptr;
};

class NativeSequentialGroup : public NativePlaylistGroup {
public:
    using NativePlaylistGroup::NativePlaylistGroup;
    int32_t GetNext() override;
    int32_t Peek(int32_t mode) override;
    void Reset(bool keepPlays) override;
    void Rollback() override;
    void SaveState(NativeGroupState* out) const override;
    void LoadState(const NativeGroupState& in) override;
    void CopyFrom(const NativePlaylistGroup& other) override;
    NativePlaylistGroup* Clone() const override;
    void AddElement(int32_t element, int32_t) override { items.push_back(element); }

    NativeVector<int32_t> items;
    int32_t position = 0;
    int32_t previousPosition = 0;
};

class NativeRandomGroup : public NativePlaylistGroup {
public:
    explicit NativeRandomGroup(const NativeGroupRecord& record);
    NativeRandomGroup(const NativeRandomGroup& other);
    int32_t GetNext() override;
    int32_t Peek(int32_t mode) override;
    void Reset(bool keepPlays) override;
    void Rollback() override;
    void SaveState(NativeGroupState* out) const override;
    void LoadState(const NativeGroupState& in) override;
    void CopyFrom(const NativePlaylistGroup& other) override;
    NativePlaylistGroup* Clone() const override;
    void AddElement(int32_t element, int32_t weight) override;

    NativeVector<NativeWeighted> available;
    std::list<NativeWeighted, InternalAllocator<NativeWeighted>> history;
    NativeVector<NativeWeighted> all;
    int32_t count = 0;
    int32_t historyDepth = 0;
    int32_t configuredHistory = -1;
    int32_t nextPick = -1;
    // Sums of weights from the file, in 64 bits: a few large weights would
    // leave 32.
    int64_t availableWeight = 0;
    int64_t totalWeight = 0;
    int32_t picksLeftInPass = 0;
    int32_t previousPick = -1;
    int32_t previousPicksLeft = 0;
    int32_t randomValue = 0;
    int32_t releasedOnLastPick = 0;

private:
    // Chooses nextPick among `available` with randomValue, then draws the
    // next random number.
    void ChooseNext();
};

class NativePlaylist {
public:
    explicit NativePlaylist(const NativePlaylistRecord& record);
    NativePlaylist(const NativePlaylist& other);
    ~NativePlaylist();
    NativePlaylist& operator=(const NativePlaylist&) = delete;

    void AddGroup(const NativeGroupRecord& record);
    // `elementIndex` must be the element's position in the playlist.
    void AddPlaylistElement(const NativeElementRecord& record, int32_t elementIndex);

    const NativePlaylistElement* GetNext();
    int32_t Peek();
    void Reset();
    void Rollback();
    void LoadPositionFrom(const NativePlaylist& other);
    // The counters and groups of a playlist of the same shape.
    void AssignFrom(const NativePlaylist& other);

    uint8_t valid = 1;
    int32_t mode;
    int32_t loops;
    int32_t searchGroup = 0;
    int32_t currentElement = 0;
    int32_t loopsLeft;
    int32_t rollbackGroup = 0;
    int32_t rollbackElement = 0;
    int32_t rollbackLoopsLeft;
    NativeVector<NativePlaylistGroup*> groups;
    NativeVector<NativePlaylistElement*> elements;
};

class NativePlaylistsManager {
public:
    NativePlaylistsManager() = default;
    NativePlaylistsManager(const NativePlaylistsManager& other);
    NativePlaylistsManager& operator=(const NativePlaylistsManager& other);
    ~NativePlaylistsManager();

    NativePlaylist* AddPlaylist(const NativePlaylistRecord& record);
    int32_t Count() const { return static_cast<int32_t>(playlists.size()); }
    NativePlaylist* Get(int32_t index) const {
        return index >= 0 && index < Count() ? playlists[static_cast<size_t>(index)] : nullptr;
    }

    uint8_t valid = 1;
    int32_t reserved = 0;
    NativeVector<NativePlaylist*> playlists;
};

}  // namespace sonmo
