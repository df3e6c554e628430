/*
 * Loads collection records from a table, counts finds against each record's total and keeps the
 * world's collectible objects and minimap markers in step with that. Records are owned in one
 * list, while the mission list, the other list and the name maps hold plain pointers into it. A
 * find is looked up by name, and the entry then updates its own count, its progress row and its
 * save slot, which the manager holds. Saved slots restore that state. Per frame, placement runs
 * first and the marker rebuild second; placement has candidates to draw from only once they have
 * been added, and a reset makes it run again.
 */
#include "world_collection_manager.h"

#include <algorithm>
#include <cmath>

#include "game_random.h"
#include "kqf/console.h"
#include "mem_stream.h"
#include "text_format.h"

namespace {

constexpr int32_t kCandidateClassA = 65014;
constexpr int32_t kCandidateClassB = 140018;
// Four ints of a record and its eleven strings' counts at least.
constexpr uint64_t kSmallestRecord = 19 * 4;
constexpr size_t kTextSize = 1024;

bool HasPickupSounds(int32_t kind) {
    return kind == 0 || kind == 2 || kind == 4;
}

// Removes the first match only; an id that is not in the list leaves it unchanged, so callers need
// not check first.
void EraseId(std::vector<int32_t>& ids, int32_t id) {
    const auto at = std::find(ids.begin(), ids.end(), id);
    if (at != ids.end()) {
        ids.erase(at);
    }
}

}  // namespace

// The text is looked up in the entry's own section and filled with the count first and the total
// second, so a localised format must take its two numbers in that order.
void WorldCollectionEntry::showText(const std::string& id) {
    IWorldCollectionHost& host = owner->Host();
    const std::string format = host.GetText(textSection, id);
    char text[kTextSize];
    FormatLocalisedText(text, sizeof text, format.c_str(), "dd", count, total);
    host.ShowMissionText(text, host.GetBriefingShowTime(), 0);
}

// Records one find in the entry, its row and its slot. With a total of 3, finds one and two show
// the progress text, and the third shows the completion text, sets completed and steps the
// objective.
void WorldCollectionEntry::Collect(const std::string& questName, const std::string& taskName,
                                   int32_t itemId) {
    IWorldCollectionHost& host = owner->Host();
    host.AddTrophyProgress(kCollectionTrophyFinds, 1, true);
    // The count stops at the largest int32_t, because incrementing past it would be undefined
    // signed overflow.
    if (count < INT32_MAX) {
        ++count;
    }
    // The row already exists from loading, so this only refreshes its count, which must be raised
    // first.
    owner->registerRow(*this);
    collected.push_back(itemId);
    if (count < total) {
        showText(progressText);
    } else {
        showText(completionText);
        completed = true;
        // Slots are an array indexed by the entry's index, so an entry with an index outside 0 to
        // 4 must skip every slot access.
        if (hasSlot()) {
            owner->slotOf(*this).completed = true;
            host.SaveSlot(index, owner->slotOf(*this));
        }
        host.AddObjectiveProgress(questName, taskName, 1);
    }
    // The slot mirrors the entry: count goes with count, and found with collected. On the
    // completing find this is the second save, the one that also carries the final count and item
    // id.
    if (hasSlot()) {
        CollectionSlot& slot = owner->slotOf(*this);
        slot.count = count;
        slot.found.push_back(itemId);
        host.SaveSlot(index, slot);
    }
    host.RemoveMiniMapMarker(itemId, kCollectionMarkerType);
    owner->dropMarker(itemId);
    host.AddCollected(1);
}

// Writes through to the slot and saves at once, so entry and slot agree on the flag after the
// call.
void WorldCollectionEntry::SetActive(bool flag) {
    active = flag;
    if (hasSlot()) {
        owner->slotOf(*this).active = flag;
        owner->Host().SaveSlot(index, owner->slotOf(*this));
    }
}

// Appears for the first find only, so it has to be called after Collect has raised the count to 1
// and before another find raises it to 2.
void WorldCollectionEntry::ShowWorldPopup() {
    if (count != 1) {
        return;
    }
    IWorldCollectionHost& host = owner->Host();
    const std::string format = host.GetText("COLLECTION_QUEST", "CollectionMission_World_%d");
    char text[kTextSize];
    FormatLocalisedText(text, sizeof text, format.c_str(), "d", index);
    host.ShowPhotoPopup(owner->PictureOf(index), text);
}

CWorldCollectionManager::CWorldCollectionManager(IWorldCollectionHost& host_, const char* fileName)
    : host(host_) {
    sInstance = this;
    pictures = {{0, 1}, {1, 3}, {2, 4}, {3, 5}, {4, 6}};
    // Maps a placed item to the object that bears its marker: item 400942 is marked at 400941. Ids
    // without an entry here are marked at themselves.
    redirects = {{400942, 400941}, {400943, 400944}, {400946, 400945}, {400948, 400947},
                 {400950, 400949}, {400952, 400951}, {400954, 400953}, {400956, 400955},
                 {400958, 400957}, {400960, 400959}, {400962, 400961}, {400964, 400963},
                 {400966, 400965}, {400968, 400967}, {400970, 400969}};
    // A null name skips the file; the stream constructor relies on this to get the maps and the
    // published instance set up before it loads its own table.
    if (fileName == nullptr) {
        return;
    }
    std::shared_ptr<MemStream> table = MemStream::OpenFile(fileName, false);
    if (!table) {
        kqf::Console::Println("[collection] cannot open %s", fileName);
        return;
    }
    load(*table);
    if (table->Failed()) {
        kqf::Console::Println("[collection] %s is damaged; the records read whole are kept",
                              fileName);
    }
}

CWorldCollectionManager::CWorldCollectionManager(IWorldCollectionHost& host_, MemStream& table)
    : CWorldCollectionManager(host_, nullptr) {
    load(table);
}

CWorldCollectionManager::~CWorldCollectionManager() {
    for (WorldCollectionEntry* entry : missions) {
        entry->placed = false;
    }
    // Clears the pointer only if it still refers to this manager, so destroying an older one does
    // not unpublish a newer one.
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

// Fields are read in the exact order of the table's layout, so moving one read shifts everything
// after it.
void CWorldCollectionManager::load(MemStream& table) {
    const int32_t count = table.ReadInt32();
    if (table.Failed() || count <= 0) {
        return;
    }
    // A claimed count is checked against what the file can hold before any
    // record is read.
    const uint64_t fits = table.Remaining() / kSmallestRecord;
    // Limits the loop by the bytes left: a table claiming 1000 records with 760 bytes remaining is
    // tried for at most 760 / 76 = 10.
    const uint64_t records = std::min<uint64_t>(static_cast<uint64_t>(count), fits);
    for (uint64_t i = 0; i < records; ++i) {
        auto entry = std::make_unique<WorldCollectionEntry>();
        entry->owner = this;
        entry->linkedObject = table.ReadInt32();
        entry->reserved1 = table.ReadInt32();
        entry->index = table.ReadInt32();
        table.ReadLengthString(entry->name);
        entry->total = table.ReadInt32();
        table.ReadLengthString(entry->progressText);
        entry->kind = table.ReadInt32();
        table.ReadLengthString(entry->completionText);
        table.ReadLengthString(entry->icon);
        // The table has no field of its own for the box icon; it starts as a copy of the icon.
        entry->boxIcon = entry->icon;
        entry->reserved2 = table.ReadInt32();
        for (int32_t& amount : entry->rewardCounts) {
            amount = table.ReadInt32();
        }
        table.ReadLengthString(entry->description);
        for (std::string& reward : entry->rewardNames) {
            table.ReadLengthString(reward);
        }
        table.ReadLengthString(entry->title);
        table.ReadLengthString(entry->textSection);
        // One check after the whole record is enough, since nothing has been published yet. A
        // record cut short is dropped here with its unique_ptr and leaves no row or pointer
        // behind.
        if (table.Failed()) {
            break;
        }
        // Rows copy their values, so a record of a kind that is not kept below still has a row
        // after its entry is destroyed.
        registerRow(*entry);
        if (entry->kind == kMissionKind) {
            missions.push_back(entry.get());
            missionIndex[entry->name] = entry.get();
        } else if (entry->kind == kOtherKind) {
            others.push_back(entry.get());
            otherIndex[entry->name] = entry.get();
        } else {
            continue;
        }
        // Moving the unique_ptr leaves the entry at the same address, so the pointers stored just
        // above stay valid.
        entries.push_back(std::move(entry));
    }
    // Mission order matters beyond display: LoadSlots and GetRewardBox address missions by their
    // position in this list. The stable sort keeps table order among equal indices.
    std::stable_sort(missions.begin(), missions.end(),
                     [](const WorldCollectionEntry* a, const WorldCollectionEntry* b) {
                         return a->index < b->index;
                     });
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CollectionProgressRow& a, const CollectionProgressRow& b) {
                         return a.index < b.index;
                     });
}

// Rows are unique by name. A name already present gets only its count updated and keeps its first
// index and total.
void CWorldCollectionManager::registerRow(const WorldCollectionEntry& entry) {
    for (CollectionProgressRow& row : rows) {
        if (row.name == entry.name) {
            row.count = entry.count;
            return;
        }
    }
    CollectionProgressRow row;
    row.name = entry.name;
    row.index = entry.index;
    row.count = entry.count;
    row.total = entry.total;
    rows.push_back(std::move(row));
}

// Missions are searched first, so a mission wins over another entry of the same name. The maps'
// transparent comparison lets a string_view be looked up without building a string.
WorldCollectionEntry* CWorldCollectionManager::FindEntry(std::string_view name) {
    if (auto at = missionIndex.find(name); at != missionIndex.end()) {
        return at->second;
    }
    if (auto at = otherIndex.find(name); at != otherIndex.end()) {
        return at->second;
    }
    return nullptr;
}

void CWorldCollectionManager::OnItemCollected(const std::string& name, int32_t kind, int32_t itemId,
                                              const std::string& questName,
                                              const std::string& taskName) {
    (void)kind;
    if (WorldCollectionEntry* entry = FindEntry(name)) {
        entry->Collect(questName, taskName, itemId);
    }
}

void CWorldCollectionManager::OnItemCollectedForObjective(const std::string& questName,
                                                          const std::string& taskName,
                                                          const std::string& name) {
    WorldCollectionEntry* entry = FindEntry(name);
    if (entry == nullptr) {
        return;
    }
    // No object id comes with this kind of find, so 0 is recorded in its place.
    entry->Collect(questName, taskName, 0);
    host.AddObjectiveProgress(questName, taskName, 1);
}

void CWorldCollectionManager::ShowFirstFindPopup(const std::string& name) {
    if (WorldCollectionEntry* entry = FindEntry(name)) {
        entry->ShowWorldPopup();
    }
}

// Restores state without saving it back. The saved slot is chosen by position in the sorted
// missions but stored under the entry's index; the two agree while mission indices run 0, 1, 2 and
// so on without gaps.
void CWorldCollectionManager::LoadSlots(
    const std::array<CollectionSlot, kCollectionSlotCount>& saved) {
    for (size_t i = 0; i < saved.size() && i < missions.size(); ++i) {
        WorldCollectionEntry& entry = *missions[i];
        entry.completed = saved[i].completed;
        entry.active = saved[i].active;
        entry.count = saved[i].count;
        entry.collected = saved[i].found;
        if (entry.hasSlot()) {
            slots[entry.index] = saved[i];
        }
    }
}

// LoadSlots changes entry counts without touching the rows, so they are brought up to date here. A
// row whose name has no entry keeps its count.
const std::vector<CollectionProgressRow>& CWorldCollectionManager::RefreshProgressRows() {
    for (CollectionProgressRow& row : rows) {
        if (const WorldCollectionEntry* entry = FindEntry(row.name)) {
            row.count = entry->count;
        }
    }
    return rows;
}

CollectionRewardBox CWorldCollectionManager::GetRewardBox(int32_t position) const {
    // The screen takes the position from a character of a movie's text, so
    // a position past the list answers an empty box rather than reading past
    // it.
    CollectionRewardBox box;
    if (position < 0 || static_cast<size_t>(position) >= missions.size()) {
        return box;
    }
    const WorldCollectionEntry& entry = *missions[position];
    box.rewardNames = entry.rewardNames;
    box.rewardCounts = entry.rewardCounts;
    box.boxIcon = entry.boxIcon;
    box.description = entry.description;
    return box;
}

// Sums before dividing, so larger collections weigh more: 2 of 5 and 3 of 15 give 5 / 20 = 0.25.
// The 64-bit sums leave room for several int32_t values, and a zero total answers 0 instead of
// dividing by it.
float CWorldCollectionManager::GetCompletionRatio() const {
    int64_t found = 0;
    int64_t total = 0;
    for (const WorldCollectionEntry* entry : missions) {
        found += entry->count;
        total += entry->total;
    }
    return total == 0 ? 0.0f : static_cast<float>(found) / static_cast<float>(total);
}

// The map's operator[] adds an unknown index with picture 0, which is why this method cannot be
// const.
int32_t CWorldCollectionManager::PictureOf(int32_t index) {
    return pictures[index];
}

int32_t CWorldCollectionManager::MarkerTarget(int32_t id) const {
    const auto at = redirects.find(id);
    return at == redirects.end() || at->second == 0 ? id : at->second;
}

// With the candidates gone, the next AddCandidate takes a new copy of the generator, and clearing
// placed lets active missions be placed again.
void CWorldCollectionManager::Reset() {
    candidates.clear();
    for (WorldCollectionEntry* entry : missions) {
        entry->placed = false;
    }
}

// Placement comes first so that items placed in this frame are already in the marker list when it
// is rebuilt.
void CWorldCollectionManager::Update() {
    updatePlacement();
    UpdateMarkers();
}

// Keeps the rule placeItems depends on: whenever candidates is not empty, placementRandom is set.
void CWorldCollectionManager::AddCandidate(int32_t id) {
    if (candidates.empty()) {
        // A copy: the game's own sequence goes on undisturbed.
        placementRandom = std::make_unique<CGameRandom>(GameRandomSource());
    }
    candidates.push_back(id);
}

bool CWorldCollectionManager::IsCollectibleObject(int32_t id) {
    if (!host.ObjectExists(id)) {
        return false;
    }
    const int32_t classId = host.ObjectClass(id);
    return classId == kCandidateClassA || classId == kCandidateClassB;
}

// Called every frame for unfinished entries, so a linked object that comes into existence later is
// still tagged. An id of 0 or below means there is none.
void CWorldCollectionManager::tagLinkedObject(const WorldCollectionEntry& entry) {
    if (entry.linkedObject > 0 && host.ObjectExists(entry.linkedObject)) {
        host.SetCollectionTag(entry.linkedObject, entry.name);
    }
}

void CWorldCollectionManager::updatePlacement() {
    for (WorldCollectionEntry* entry : missions) {
        if (entry->completed) {
            continue;
        }
        tagLinkedObject(*entry);
        if (entry->active && !entry->placed) {
            placeItems(*entry);
            // Must follow placeItems: the draw knows nothing of earlier finds and may show an
            // object already collected, which is then removed here.
            hideFound(*entry);
        }
    }
    for (WorldCollectionEntry* entry : others) {
        if (!entry->completed) {
            tagLinkedObject(*entry);
        }
    }
}

void CWorldCollectionManager::placeItems(WorldCollectionEntry& entry) {
    // Leaves before placed is set, so an active mission tries again each frame until the level has
    // candidates.
    if (candidates.empty()) {
        return;
    }
    // Set even if too few candidates match below; such a mission is not tried again until Reset.
    entry.placed = true;
    entry.SetActive(true);
    std::vector<int32_t> picked;
    // An object belongs to a mission when its collectible kind equals the mission's index.
    // Candidate order is kept, and it affects the result, since the draw below picks by position.
    for (int32_t id : candidates) {
        if (host.ObjectExists(id) && host.CollectibleKind(id) == entry.index) {
            picked.push_back(id);
        }
    }
    kqf::Console::Println("[collection] %s placed: %d of %zu candidates", entry.name.c_str(),
                          entry.total > 0 && picked.size() >= static_cast<size_t>(entry.total)
                              ? entry.total
                              : 0,
                          picked.size());
    // A collection is placed whole or not at all.
    if (entry.total > 0 && picked.size() >= static_cast<size_t>(entry.total)) {
        for (int32_t i = 0; i < entry.total; ++i) {
            // Draws without replacement. With 7 matches and a total of 5 the divisors are 7, 6, 5,
            // 4 and 3; because there were at least total matches, the divisor cannot reach zero.
            const size_t at = static_cast<size_t>(placementRandom->Next()) % picked.size();
            const int32_t id = picked[at];
            picked.erase(picked.begin() + static_cast<std::ptrdiff_t>(at));
            host.ShowObject(id);
            if (HasPickupSounds(host.CollectibleKind(id))) {
                host.PlayLoopSound(id, "ev_sfx_collectable_loop", 3000.0f);
            }
            markers.push_back(MarkerTarget(id));
        }
    }
    // Sent as an absolute value, not an addition, so placing missions again in another level does
    // not inflate the trophy.
    int32_t active = 0;
    for (const WorldCollectionEntry* mission : missions) {
        active += mission->active ? 1 : 0;
    }
    host.AddTrophyProgress(kCollectionTrophyMissions, active, false);
}

// Removes objects recorded as found, including those restored from a save.
void CWorldCollectionManager::hideFound(WorldCollectionEntry& entry) {
    for (int32_t id : entry.collected) {
        if (!host.ObjectExists(id)) {
            continue;
        }
        // Only the classes that carry a linked object (the electrical
        // boxes) take it with them.
        int32_t linked = 0;
        // The link is read from the object itself, so the linked object has to be handled before
        // the object is destroyed.
        if (host.LinkedObject(id, linked) && linked > 0 && host.ObjectExists(linked)) {
            host.DestroyObject(linked);
        }
        host.RemoveMiniMapMarker(id, kCollectionMarkerType);
        dropMarker(id);
        host.DestroyObject(id);
    }
}

void CWorldCollectionManager::dropMarker(int32_t id) {
    EraseId(markers, id);
}

void CWorldCollectionManager::UpdateMarkers() {
    CollectionPosition hero;
    // Without a hero position there is nothing to measure from, so the map keeps the markers it
    // has.
    if (!host.HeroPosition(hero)) {
        return;
    }
    // Every marker is taken off before those in range are put back, so items that fell out of
    // range, or an effect that ended, leave none behind.
    for (int32_t id : markers) {
        host.RemoveMiniMapMarker(id, kCollectionMarkerType);
    }
    std::vector<int32_t> shown;
    float radius = 0.0f;
    if (host.SenseEffect(radius)) {
        for (int32_t id : markers) {
            CollectionPosition at;
            if (!host.ObjectExists(id) || !host.ObjectPosition(id, at)) {
                continue;
            }
            host.SenseEffect(radius);
            const double dx = static_cast<double>(at.x) - hero.x;
            const double dy = static_cast<double>(at.y) - hero.y;
            const double dz = static_cast<double>(at.z) - hero.z;
            // The limit is inclusive: an item offset by 3, 4 and 0 is at distance 5 and is shown
            // with a radius of 5.
            if (std::sqrt(dx * dx + dy * dy + dz * dz) <= radius) {
                host.SetMiniMapTarget(id, kCollectionMarkerType);
                shown.push_back(id);
            }
        }
    }
    // Rebuilt every frame; the log says when the map's set changes.
    if (shown != shownMarkers) {
        std::string list;
        for (int32_t id : shown) {
            list += " " + std::to_string(id);
        }
        kqf::Console::Println("[collection] markers within %.0f:%s", radius,
                              list.empty() ? " none" : list.c_str());
        shownMarkers = std::move(shown);
    }
}
