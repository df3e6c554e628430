/*
 * Picks the next element to play: a playlist walks its groups, and a group hands out element
 * indices in order or at random until its passes or plays run out. A group answers -1 when it is
 * spent, which sends the playlist on to the next group and, once all are spent, into another loop.
 * Peek foretells a pick without taking it, and Rollback goes back one step to values stored beside
 * the current ones. Groups must be added before the elements that name them, and a playlist reset
 * or copied before play, so that random groups have drawn a pick.
 */
#include "sonmo/native_playlists.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "sonmo/random.h"

namespace sonmo {

// --- Groups ---

namespace {

// One fewer pass or play left. A counter that starts negative has no limit:
// it stays where it is, and so never wraps from the lowest value to a limit.
void CountDown(int32_t& left) {
    if (left > 0) {
        left -= 1;
    }
}

}  // namespace

NativePlaylistGroup::NativePlaylistGroup(const NativeGroupRecord& record)
    : kind(record.kind),
      passes(record.passes),
      plays(record.plays),
      passesLeft(record.passes),
      playsLeft(record.plays),
      previousPassesLeft(record.passes),
      previousPlaysLeft(record.plays) {}

void NativePlaylistGroup::CopyBase(const NativePlaylistGroup& other) {
    kind = other.kind;
    passes = other.passes;
    plays = other.plays;
    passesLeft = other.passesLeft;
    playsLeft = other.playsLeft;
    previousPassesLeft = other.previousPassesLeft;
    previousPlaysLeft = other.previousPlaysLeft;
}

// Returns the item at position and steps on, or -1 with nothing changed when a limit is reached or
// there are no items. With 3 items, passes 2 and no limit on plays, the sixth call wraps position
// for the second time and brings passesLeft to 0, so the seventh gives -1.
int32_t NativeSequentialGroup::GetNext() {
    if (playsLeft == 0 || passesLeft == 0 || items.empty()) {
        return -1;
    }
    const int32_t item = items[static_cast<size_t>(position)];
    previousPosition = position;
    if (++position >= static_cast<int32_t>(items.size())) {
        position = 0;
        previousPassesLeft = passesLeft;
        CountDown(passesLeft);
    }
    previousPlaysLeft = playsLeft;
    CountDown(playsLeft);
    return item;
}

// Mode 1 asks what the group would give after a reset, so it ignores passesLeft, which Reset
// refills. playsLeft still counts, because the playlist keeps the plays when it resets its groups
// for another loop.
int32_t NativeSequentialGroup::Peek(int32_t mode) {
    if (playsLeft == 0 || items.empty()) {
        return -1;
    }
    if (mode == 1) {
        return items[0];
    }
    return passesLeft != 0 ? items[static_cast<size_t>(position)] : -1;
}

void NativeSequentialGroup::Reset(bool keepPlays) {
    previousPosition = position;
    position = 0;
    previousPassesLeft = passesLeft;
    passesLeft = passes;
    if (!keepPlays) {
        previousPlaysLeft = playsLeft;
        playsLeft = plays;
    }
}

void NativeSequentialGroup::Rollback() {
    passesLeft = previousPassesLeft;
    playsLeft = previousPlaysLeft;
    position = previousPosition;
}

void NativeSequentialGroup::SaveState(NativeGroupState* out) const {
    *out = NativeGroupState{};
    const int32_t values[6] = {passesLeft,         playsLeft,         position,
                               previousPassesLeft, previousPlaysLeft, previousPosition};
    std::copy(values, values + 6, out->values);
}

void NativeSequentialGroup::LoadState(const NativeGroupState& in) {
    passesLeft = in.values[0];
    playsLeft = in.values[1];
    position = in.values[2];
    previousPassesLeft = in.values[3];
    previousPlaysLeft = in.values[4];
    previousPosition = in.values[5];
    // A state from another group shape must not index past the items.
    if (position < 0 || position >= static_cast<int32_t>(items.size())) {
        position = 0;
    }
}

// Takes the progress but not the items, so both groups must hold the same number of items for
// position to fit.
void NativeSequentialGroup::CopyFrom(const NativePlaylistGroup& other) {
    CopyBase(other);
    if (other.kind == 0) {
        const auto& sequential = static_cast<const NativeSequentialGroup&>(other);
        position = sequential.position;
        previousPosition = sequential.previousPosition;
    }
}

NativePlaylistGroup* NativeSequentialGroup::Clone() const {
    return SONMO_NEW(NativeSequentialGroup, *this);
}

NativeRandomGroup::NativeRandomGroup(const NativeGroupRecord& record)
    : NativePlaylistGroup(record),
      historyDepth(record.noRepeat),
      configuredHistory(record.noRepeat) {}

// The copy draws random values of its own, so it goes on in its own order. CopyFrom is the way to
// keep the pending pick of the source.
NativeRandomGroup::NativeRandomGroup(const NativeRandomGroup& other)
    : NativePlaylistGroup(other),
      available(other.available),
      history(other.history),
      all(other.all),
      historyDepth(other.historyDepth),
      configuredHistory(other.configuredHistory),
      availableWeight(other.availableWeight),
      totalWeight(other.totalWeight),
      releasedOnLastPick(other.releasedOnLastPick) {
    // A copy starts its pass over what is eligible, with a pick made at once.
    count = static_cast<int32_t>(available.size());
    picksLeftInPass = count;
    previousPicksLeft = count;
    previousPick = -1;
    randomValue = Random();
    ChooseNext();
}

// Draws nextPick, an index into available, in proportion to weight. With weights 50, 30 and 20 and
// a randomValue of 1260 the threshold is 60; the running sum is 50, then 80, which passes it, so
// index 1 wins. An empty list leaves -1, which GetNext and Peek take as nothing to give.
void NativeRandomGroup::ChooseNext() {
    nextPick = -1;
    if (!available.empty()) {
        if (availableWeight > 0) {
            const int64_t threshold = randomValue % availableWeight;
            int64_t sum = 0;
            for (size_t i = 0; i < available.size(); ++i) {
                sum += available[i].weight;
                if (sum > threshold) {
                    nextPick = static_cast<int32_t>(i);
                    break;
                }
            }
        }
        // Weights that add up to nothing (or never pass the threshold) give
        // every item the same chance instead of running past the list.
        if (nextPick < 0) {
            nextPick = randomValue % static_cast<int32_t>(available.size());
        }
    }
    // The value for the following draw is fetched now, so that Peek with mode 1 can tell what a
    // draw after a reset will choose.
    randomValue = Random();
}

// Hands out the pick made earlier and makes the next one at once, which is what lets Peek answer
// ahead of time.
int32_t NativeRandomGroup::GetNext() {
    if (playsLeft == 0 || passesLeft == 0 || nextPick < 0 ||
        nextPick >= static_cast<int32_t>(available.size())) {
        return -1;
    }
    const NativeWeighted item = available[static_cast<size_t>(nextPick)];
    // A picked item waits in history, out of reach of the draw, until historyDepth newer picks
    // push it out. With items A, B, C and depth 1, picking A leaves C and B; picking B then
    // releases A, so available holds C and A. The end of a pass does not clear the history, so the
    // ban on repeats carries over into the next pass.
    if (historyDepth > 0) {
        available[static_cast<size_t>(nextPick)] = available.back();
        available.pop_back();
        availableWeight -= item.weight;
        history.push_back(item);
        if (static_cast<int32_t>(history.size()) > historyDepth) {
            const NativeWeighted oldest = history.front();
            history.pop_front();
            available.push_back(oldest);
            availableWeight += oldest.weight;
            releasedOnLastPick = 1;
        } else {
            releasedOnLastPick = 0;
        }
    }
    previousPlaysLeft = playsLeft;
    CountDown(playsLeft);
    previousPicksLeft = picksLeftInPass;
    picksLeftInPass -= 1;
    // This was the last pick of the pass. The pick count is refilled unless the last pass has
    // ended too: with 3 items and passes 2, the third pick sets it back to 3 and the sixth leaves
    // it at 0.
    if (previousPicksLeft == 1) {
        previousPassesLeft = passesLeft;
        CountDown(passesLeft);
        if (previousPassesLeft != 1) {
            picksLeftInPass = count;
        }
    }
    previousPick = nextPick;
    ChooseNext();
    return item.element;
}

int32_t NativeRandomGroup::Peek(int32_t mode) {
    if (playsLeft == 0) {
        return -1;
    }
    if (mode == 1) {
        if (all.empty()) {
            return -1;
        }
        // The same weighted draw as in ChooseNext, over the full list, since Reset puts all items
        // back before it draws. The two must stay alike, or the element foretold would differ from
        // the one played.
        if (totalWeight > 0) {
            const int64_t threshold = randomValue % totalWeight;
            int64_t sum = 0;
            for (const NativeWeighted& item : all) {
                sum += item.weight;
                if (sum > threshold) {
                    return item.element;
                }
            }
        }
        return all[static_cast<size_t>(randomValue % static_cast<int32_t>(all.size()))].element;
    }
    if (passesLeft != 0 && nextPick >= 0 && nextPick < static_cast<int32_t>(available.size())) {
        return available[static_cast<size_t>(nextPick)].element;
    }
    return -1;
}

// Makes all items eligible again, so the first pick after a reset may repeat the last one before
// it. The list and its weight have to be restored before ChooseNext draws from them.
void NativeRandomGroup::Reset(bool keepPlays) {
    history.clear();
    available = all;
    previousPassesLeft = passesLeft;
    passesLeft = passes;
    availableWeight = totalWeight;
    previousPick = nextPick;
    previousPicksLeft = picksLeftInPass;
    picksLeftInPass = count;
    ChooseNext();
    if (!keepPlays) {
        previousPlaysLeft = playsLeft;
        playsLeft = plays;
    }
}

void NativeRandomGroup::Rollback() {
    passesLeft = previousPassesLeft;
    playsLeft = previousPlaysLeft;
    nextPick = previousPick;
    picksLeftInPass = previousPicksLeft;
    if (historyDepth > 0 && !history.empty()) {
        bool took = false;
        NativeWeighted taken{};
        // The released item was appended last, so it must come off the back before the newest pick
        // is returned to that end.
        if (releasedOnLastPick && !available.empty()) {
            taken = available.back();
            available.pop_back();
            availableWeight -= taken.weight;
            took = true;
        }
        const NativeWeighted newest = history.back();
        history.pop_back();
        available.push_back(newest);
        availableWeight += newest.weight;
        if (took) {
            history.push_back(taken);
        }
    }
}

void NativeRandomGroup::SaveState(NativeGroupState* out) const {
    const int32_t values[9] = {
        passesLeft,        playsLeft,    nextPick,         0, picksLeftInPass, previousPassesLeft,
        previousPlaysLeft, previousPick, previousPicksLeft};
    std::copy(values, values + 9, out->values);
    out->values[3] = static_cast<int32_t>(
        std::clamp<int64_t>(availableWeight, INT32_MIN, INT32_MAX));  // for readers of values
    out->availableWeight = availableWeight;
    // The lists are passed by pointer, not copied: the state must be loaded while this group lives
    // and before it changes.
    out->available = &available;
    out->history = &history;
}

// The weight comes from its own 64-bit field because values[3] may be clamped. nextPick is not
// checked here, as GetNext and Peek test it against available before use.
void NativeRandomGroup::LoadState(const NativeGroupState& in) {
    passesLeft = in.values[0];
    playsLeft = in.values[1];
    nextPick = in.values[2];
    availableWeight = in.availableWeight;
    picksLeftInPass = in.values[4];
    previousPassesLeft = in.values[5];
    previousPlaysLeft = in.values[6];
    previousPick = in.values[7];
    previousPicksLeft = in.values[8];
    if (in.available != nullptr) {
        available = *in.available;
    }
    if (in.history != nullptr) {
        history = *in.history;
    }
}

// The full list, count and totalWeight stay this group's own, so both groups must be built from
// the same elements. randomValue stays too: the pending pick is shared, later ones are drawn
// separately.
void NativeRandomGroup::CopyFrom(const NativePlaylistGroup& other) {
    CopyBase(other);
    if (other.kind == 0) {
        return;
    }
    const auto* random = static_cast<const NativeRandomGroup*>(&other);
    available = random->available;
    history = random->history;
    historyDepth = random->historyDepth;
    configuredHistory = random->configuredHistory;
    availableWeight = random->availableWeight;
    picksLeftInPass = random->picksLeftInPass;
    previousPicksLeft = random->previousPicksLeft;
    nextPick = random->nextPick;
    previousPick = random->previousPick;
    releasedOnLastPick = random->releasedOnLastPick;
}

NativePlaylistGroup* NativeRandomGroup::Clone() const {
    return SONMO_NEW(NativeRandomGroup, *this);
}

void NativeRandomGroup::AddElement(int32_t element, int32_t weight) {
    available.push_back(NativeWeighted{element, weight});
    all.push_back(NativeWeighted{element, weight});
    availableWeight += weight;
    totalWeight += weight;
    ++count;
    // The history must stay at least one below the count, or nothing would be left to draw. With 3
    // items a configured 5 gives 2 and so does -1; with one item both give 0, so that item may
    // repeat.
    historyDepth = configuredHistory == -1 ? count - 1 : std::min(configuredHistory, count - 1);
}

// --- Playlist ---

NativePlaylist::NativePlaylist(const NativePlaylistRecord& record)
    : mode(record.mode),
      loops(record.loops),
      loopsLeft(record.loops),
      rollbackLoopsLeft(record.loops) {}

// Clones groups and elements so that the two playlists share none. A failed allocation sets valid
// to 0, which the caller must check; the destructor still frees what was copied by then.
NativePlaylist::NativePlaylist(const NativePlaylist& other)
    : mode(other.mode),
      loops(other.loops),
      searchGroup(other.searchGroup),
      currentElement(other.currentElement),
      loopsLeft(other.loopsLeft),
      rollbackGroup(other.rollbackGroup),
      rollbackElement(other.rollbackElement),
      rollbackLoopsLeft(other.rollbackLoopsLeft) {
    for (const NativePlaylistGroup* group : other.groups) {
        NativePlaylistGroup* copy = group->Clone();
        if (copy == nullptr) {
            valid = 0;
            return;
        }
        groups.push_back(copy);
    }
    for (const NativePlaylistElement* element : other.elements) {
        auto* copy = SONMO_NEW(NativePlaylistElement, *element);
        if (copy == nullptr) {
            valid = 0;
            return;
        }
        elements.push_back(copy);
    }
}

NativePlaylist::~NativePlaylist() {
    for (NativePlaylistGroup* group : groups) {
        SonmoDelete(group);
    }
    for (NativePlaylistElement* element : elements) {
        SonmoDelete(element);
    }
}

void NativePlaylist::AddGroup(const NativeGroupRecord& record) {
    NativePlaylistGroup* group =
        record.kind == 0
            ? static_cast<NativePlaylistGroup*>(SONMO_NEW(NativeSequentialGroup, record))
            : SONMO_NEW(NativeRandomGroup, record);
    if (group == nullptr) {
        valid = 0;
        return;
    }
    groups.push_back(group);
}

// Groups hand back elementIndex as the position in elements, so elements must arrive in index
// order without gaps, and after their group.
void NativePlaylist::AddPlaylistElement(const NativeElementRecord& record, int32_t elementIndex) {
    auto* element = SONMO_NEW(NativePlaylistElement);
    if (element == nullptr || elementIndex != static_cast<int32_t>(elements.size())) {
        SonmoDelete(element);
        valid = 0;
        return;
    }
    *element = NativePlaylistElement{record.segment, 0, record.startAtZero, record.playsTail,
                                     record.loops};
    // Stored before the group is checked, so that the destructor frees it even when the group is
    // out of range.
    elements.push_back(element);
    if (record.group < 0 || record.group >= static_cast<int32_t>(groups.size())) {
        valid = 0;
        return;
    }
    groups[static_cast<size_t>(record.group)]->AddElement(elementIndex, record.weight);
}

// Asks the groups in turn, from searchGroup on, until one gives an element; null means the
// playlist has none to give. With mode 1 the search moves past the winner, so three groups give
// picks from 0, 1, 2 and 0 again. In other modes the winner is asked again until it is spent.
const NativePlaylistElement* NativePlaylist::GetNext() {
    if (loopsLeft == 0) {
        return nullptr;
    }
    const int32_t count = static_cast<int32_t>(groups.size());
    int32_t result = -1;
    int32_t winner = -1;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t g = (searchGroup + k) % count;
        result = groups[static_cast<size_t>(g)]->GetNext();
        if (result != -1) {
            winner = g;
            break;
        }
    }
    if (result == -1) {
        // The pass is over.
        rollbackLoopsLeft = loopsLeft;
        // A negative count never runs out (and never wraps from the lowest).
        if (loopsLeft > 0) {
            loopsLeft -= 1;
        }
        // Plays are kept, so a group that has used up its plays stays silent in later loops. With
        // loops 2, loopsLeft falls to 1 the first time all groups are spent and play goes on from
        // group 0; the second time it falls to 0 and the result is null.
        for (NativePlaylistGroup* group : groups) {
            group->Reset(true);
        }
        rollbackGroup = searchGroup;
        searchGroup = 0;
        if (loopsLeft == 0 || count == 0) {
            return nullptr;
        }
        result = groups[0]->GetNext();
        winner = 0;
        if (result < 0) {
            return nullptr;
        }
    }
    rollbackGroup = winner;
    searchGroup = mode == 1 ? (winner + 1) % count : winner;
    rollbackElement = currentElement;
    currentElement = result;
    return result >= 0 && result < static_cast<int32_t>(elements.size())
               ? elements[static_cast<size_t>(result)]
               : nullptr;
}

// Follows the search of GetNext without changing anything. When all groups are spent it asks group
// 0 what a reset would bring, unless this is the last loop. A loopsLeft of 0 is not tested here,
// so callers must rule it out first.
int32_t NativePlaylist::Peek() {
    const int32_t count = static_cast<int32_t>(groups.size());
    for (int32_t k = 0; k < count; ++k) {
        const int32_t result = groups[static_cast<size_t>((searchGroup + k) % count)]->Peek(0);
        if (result != -1) {
            return result;
        }
    }
    if (loopsLeft == 1 || count == 0) {
        return -1;
    }
    return groups[0]->Peek(1);
}

void NativePlaylist::Reset() {
    rollbackElement = currentElement;
    currentElement = 0;
    loopsLeft = loops;
    rollbackLoopsLeft = loops;
    for (NativePlaylistGroup* group : groups) {
        group->Reset(false);
    }
    rollbackGroup = searchGroup;
    searchGroup = 0;
}

// Goes back one step through the group that gave the last element. Groups asked before it answered
// -1 without changing, so they need no rollback. One step is stored, so a second call goes back no
// further.
void NativePlaylist::Rollback() {
    if (rollbackGroup >= 0 && rollbackGroup < static_cast<int32_t>(groups.size())) {
        groups[static_cast<size_t>(rollbackGroup)]->Rollback();
    }
    searchGroup = rollbackGroup;
    currentElement = rollbackElement;
    loopsLeft = rollbackLoopsLeft;
}

// Lets a synchronized transition go on at the place the other playlist has reached. Mode, loops
// and the limits of the groups stay this playlist's own. Groups are matched by index, and those
// without a partner are left alone.
void NativePlaylist::LoadPositionFrom(const NativePlaylist& other) {
    searchGroup = other.searchGroup;
    currentElement = other.currentElement;
    loopsLeft = other.loopsLeft;
    rollbackGroup = other.rollbackGroup;
    rollbackElement = other.rollbackElement;
    rollbackLoopsLeft = other.rollbackLoopsLeft;
    for (size_t i = 0; i < groups.size() && i < other.groups.size(); ++i) {
        NativeGroupState state;
        other.groups[i]->SaveState(&state);
        groups[i]->LoadState(state);
    }
}

// Takes over mode, loops and group limits as well, unlike LoadPositionFrom. Elements are not
// touched, so both playlists must be built from the same records.
void NativePlaylist::AssignFrom(const NativePlaylist& other) {
    valid = other.valid;
    mode = other.mode;
    loops = other.loops;
    searchGroup = other.searchGroup;
    currentElement = other.currentElement;
    loopsLeft = other.loopsLeft;
    rollbackGroup = other.rollbackGroup;
    rollbackElement = other.rollbackElement;
    rollbackLoopsLeft = other.rollbackLoopsLeft;
    for (size_t i = 0; i < groups.size() && i < other.groups.size(); ++i) {
        groups[i]->CopyFrom(*other.groups[i]);
    }
}

// --- Manager ---

NativePlaylistsManager::NativePlaylistsManager(const NativePlaylistsManager& other)
    : reserved(other.reserved) {
    for (const NativePlaylist* playlist : other.playlists) {
        NativePlaylist* copy = playlist != nullptr ? SONMO_NEW(NativePlaylist, *playlist) : nullptr;
        // One failed copy ends the loop and leaves a shorter list, so valid has to be checked
        // before playlists are looked up by index.
        if (copy == nullptr || !copy->valid) {
            SonmoDelete(copy);
            valid = 0;
            return;
        }
        playlists.push_back(copy);
    }
}

NativePlaylistsManager& NativePlaylistsManager::operator=(const NativePlaylistsManager& other) {
    if (this == &other) {
        return *this;
    }
    valid = other.valid;
    // Assigning in place keeps the playlist objects, so pointers to them stay good. Their number
    // does not change.
    for (size_t i = 0; i < playlists.size() && i < other.playlists.size(); ++i) {
        playlists[i]->AssignFrom(*other.playlists[i]);
    }
    return *this;
}

NativePlaylistsManager::~NativePlaylistsManager() {
    for (NativePlaylist* playlist : playlists) {
        SonmoDelete(playlist);
    }
}

NativePlaylist* NativePlaylistsManager::AddPlaylist(const NativePlaylistRecord& record) {
    auto* playlist = SONMO_NEW(NativePlaylist, record);
    if (playlist == nullptr) {
        valid = 0;
        return nullptr;
    }
    playlists.push_back(playlist);
    // The manager still owns the playlist; the caller uses the pointer to add groups and then
    // elements.
    return playlist;
}

}  // namespace sonmo
