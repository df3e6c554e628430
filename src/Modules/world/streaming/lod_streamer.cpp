/*
 * Chooses the level of detail each group of objects shows and moves its mesh data from
 * lod_data.bin into the batch streamer. Load checks the selector and table files; Acquire and
 * Release count a group's users and queue header reads; Update reads those headers, picks levels
 * by the camera and applies the changes. Groups sit in two tables: working_ changes at once under
 * the read lock, while committed_ follows when TryCommit plays the queued commands under the write
 * lock. A released record is freed only once committed_ no longer holds it.
 */
#include "streaming/lod_streamer.h"

#include <algorithm>
#include <new>

#include "kqf/thread.h"
#include "streaming/batch_streamer.h"
#include "streaming/block_pool.h"
#include "streaming/lod_format.h"
#include "streaming/stream_bytes.h"
#include "vertix/core/heap.h"
#include "vertix/logger.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/lod_selector.h"
#include "vertix/scene/scene_manager.h"

namespace sf = kqgame::streaming;

namespace {

bool readWholeLodFile(vertix::io::IReadFile* file, std::vector<uint8_t>& out) {
    const int64_t size = file->getSize();
    if (size < 0 || size > int64_t(UINT32_MAX)) {
        return false;
    }
    out.resize(size_t(size));
    return streambytes::ReadAt(file, 0, out.data(), out.size());
}

void destroyLodGroup(void* block) {
    static_cast<SLodGroup*>(block)->~SLodGroup();
}

}  // namespace

// A level outside the group gives a shared empty list, not an error. Update's hidden level relies
// on it: a group of three levels hidden at level 3 has no items to load or remove.
const std::vector<SLodItem>& SLodGroup::Level(uint32_t level) const {
    static const std::vector<SLodItem> kNone;
    return level < levelCount && level < kMaxLevels ? levels[level] : kNone;
}

CLodStreamer::CLodStreamer() {
    CBlockPool::SOptions options;
    options.firstChunkBlocks = 32;
    groupPool_ = std::make_unique<CBlockPool>(sizeof(SLodGroup), options);
    groupPool_->SetDestroyHook(destroyLodGroup);
}

CLodStreamer::~CLodStreamer() = default;

std::unique_ptr<CLodStreamer> CLodStreamer::Create(vertix::io::IReadFile* selectorFile,
                                                   vertix::io::IReadFile* dataFile,
                                                   vertix::io::IReadFile* tableFile,
                                                   vertix::scene::CSceneManager* sceneManager,
                                                   ILodSelectorFactory* factory,
                                                   std::string* error) {
    std::unique_ptr<CLodStreamer> streamer(new CLodStreamer());
    streamer->sceneManager_ = sceneManager;
    if (!streamer->Load(selectorFile, dataFile, tableFile, factory, error)) {
        return nullptr;
    }
    return streamer;
}

bool CLodStreamer::Load(vertix::io::IReadFile* selectorFile, vertix::io::IReadFile* dataFile,
                        vertix::io::IReadFile* tableFile, ILodSelectorFactory* factory,
                        std::string* error) {
    if (selectorFile == nullptr || dataFile == nullptr || tableFile == nullptr) {
        streambytes::SetError(error, "lod: a streaming file is missing");
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!readWholeLodFile(selectorFile, bytes)) {
        streambytes::SetError(error, "lod_selector.bin: read failed");
        return false;
    }
    // Selector records, back to back up to the end of the file.
    uint64_t pos = 0;
    while (pos < bytes.size()) {
        const uint64_t left = bytes.size() - pos;
        if (left < 8) {
            streambytes::SetError(error, "lod_selector.bin: truncated record");
            return false;
        }
        const uint32_t kind = streambytes::U32(&bytes[pos]);
        const uint32_t levels = streambytes::U32(&bytes[pos + 4]);
        // Zero has to be refused before levels - 1 is formed: that would wrap to 4294967295 and
        // size the lists by it.
        if (levels == 0 || levels > SLodGroup::kMaxLevels) {
            streambytes::SetError(error,
                                  "lod_selector.bin: a selector has no level or more than five");
            return false;
        }
        // With three levels the lists take 16 bytes: two thresholds at 8, two hysteresis values at
        // 16, then the name length at 24 and the name from 28. With one level they are empty and
        // the name length is at 8.
        const uint64_t lists = uint64_t(levels - 1) * 8;
        if (left < 12 + lists) {
            streambytes::SetError(error, "lod_selector.bin: truncated record");
            return false;
        }
        std::vector<float> thresholds(levels - 1), hysteresis(levels - 1);
        for (uint32_t i = 0; i + 1 < levels; ++i) {
            thresholds[i] = streambytes::F32(&bytes[pos + 8 + i * 4]);
            hysteresis[i] = streambytes::F32(&bytes[pos + 8 + (levels - 1) * 4 + i * 4]);
        }
        const uint32_t nameLength = streambytes::U32(&bytes[pos + 8 + lists]);
        if (left < 12 + lists + nameLength) {
            streambytes::SetError(error, "lod_selector.bin: truncated name");
            return false;
        }
        const std::string name(reinterpret_cast<const char*>(&bytes[pos + 12 + lists]), nameLength);
        pos += 12 + lists + nameLength;

        vertix::Ref<vertix::scene::ILODSelector> selector;
        if (factory != nullptr) {
            selector = factory->CreateSelector(kind, thresholds, hysteresis);
        }
        // Both branches need an empty selector, so they serve a missing factory or one that
        // declined the kind. CLodRangeSet makes a distance selector for every kind, so with it
        // neither runs.
        if (!selector && kind == sf::kLodSelectorProjected) {
            selector = new vertix::scene::CProjectedAreaLODSelector(thresholds, hysteresis);
        } else if (!selector && kind == sf::kLodSelectorRange) {
            selector = new vertix::scene::CDistanceLODSelector(thresholds, hysteresis);
        }
        if (selector && selector->getLODCount() > SLodGroup::kMaxLevels) {
            streambytes::SetError(error, "lod_selector.bin: a selector has more than five levels");
            return false;
        }
        // A kind nothing makes stays an empty slot; the groups naming it are
        // refused when their headers arrive.
        if (selector) {
            selector->setName(name.c_str());
        }
        selectors_.push_back(selector);
    }

    if (!readWholeLodFile(tableFile, bytes) || bytes.size() < 4) {
        streambytes::SetError(error, "lod_table.bin: truncated");
        return false;
    }
    const int64_t dataSize = dataFile->getSize();
    const uint32_t groups = streambytes::U32(bytes.data());
    // Widened to 64 bits so that a large count can't wrap past the size test. For two groups the
    // locations fill bytes 4 to 19, the object count is at 20 and the object map starts at 24.
    pos = 4 + uint64_t(groups) * 8;
    if (pos + 4 > bytes.size()) {
        streambytes::SetError(error, "lod_table.bin: group locations past the end of the file");
        return false;
    }
    groupLocations_.resize(groups);
    for (uint32_t g = 0; g < groups; ++g) {
        SLocation& location = groupLocations_[g];
        location = {streambytes::U32(&bytes[4 + size_t(g) * 8]),
                    streambytes::U32(&bytes[8 + size_t(g) * 8])};
        // OnHeaderLoaded reads the fixed 36 bytes with no size test of its own and relies on this
        // one.
        if (location.size < sf::kLodHeaderFixedBytes ||
            int64_t(location.offset) + int64_t(location.size) > dataSize) {
            streambytes::SetError(error, "lod_table.bin: a group header lies outside lod_data.bin");
            return false;
        }
    }
    const uint32_t objects = streambytes::U32(&bytes[pos]);
    if (pos + 4 + uint64_t(objects) * 4 > bytes.size()) {
        streambytes::SetError(error, "lod_table.bin: object map past the end of the file");
        return false;
    }
    objectMap_.resize(objects);
    for (uint32_t i = 0; i < objects; ++i) {
        objectMap_[i] = streambytes::U32(&bytes[pos + 4 + size_t(i) * 4]);
        // After this a map entry is either kLodNoGroup or a valid index, which lets Acquire and
        // Release index the tables without a bounds test.
        if (objectMap_[i] != sf::kLodNoGroup && objectMap_[i] >= groups) {
            streambytes::SetError(error, "lod_table.bin: an object names a group beyond the table");
            return false;
        }
    }
    tableCapacity_ = groups;
    working_.assign(groups, nullptr);
    committed_.assign(groups, nullptr);
    badGroups_.assign(groups, 0);
    commands_.Clear();
    lodData_ = dataFile;
    lodSelectorFile_ = selectorFile;
    return true;
}

uint32_t CLodStreamer::GetTypeTag() const {
    return sf::kLodStreamerTag;
}

vertix::scene::ILODSelector* CLodStreamer::GetSelector(uint32_t i) const {
    return i < selectors_.size() ? selectors_[i].get() : nullptr;
}

const SLodGroup* CLodStreamer::GetWorkingGroup(uint32_t g) const {
    return g < working_.size() ? working_[g] : nullptr;
}

const SLodGroup* CLodStreamer::GetCommittedGroup(uint32_t g) const {
    return g < committed_.size() ? committed_[g] : nullptr;
}

// Does nothing unless an Update is running, so a request made between updates doesn't cut the next
// one short. Update polls the flag between groups and between level changes and clears it on its
// way out.
void CLodStreamer::RequestAbort() {
    if (updating_.load(std::memory_order_acquire)) {
        abortRequested_.store(1, std::memory_order_release);
    }
}

void CLodStreamer::SetCamera(vertix::scene::ICameraSceneNode* camera) {
    if (camera == nullptr) {
        camera_ = nullptr;
        return;
    }
    // The update decides from a copy taken here: the main thread goes on
    // moving its camera while the worker reads the copy.
    vertix::Ref<vertix::scene::CCameraSceneNode> copy(new vertix::scene::CCameraSceneNode(
        camera->getID(), camera->getSortPosition(), camera->getTarget()));
    copy->setUpVector(camera->getUpVector());
    copy->setProjectionMatrix(camera->getProjectionMatrix(), camera->isOrthogonal());
    copy->recomputeAbsoluteTransform();
    camera_ = copy;
}

void CLodStreamer::LockTableForReading() {
    // The listener calls and the update wait as long as the main thread's
    // commit holds the table; the commit itself never waits.
    while (!tableLock_.ReadLock(1000)) {
    }
}

void CLodStreamer::QueueCommand(bool clear, uint32_t group, SLodGroup* record) {
    if (clear) {
        commands_.QueueClear(group);
    } else {
        commands_.QueueSet(group, record);
    }
}

// The exchange takes the due mark, so of several callers one does the pass. FreeReleasedGroups
// returns 1 when it stopped at its limit, which sets the mark again for the next caller.
void CLodStreamer::RunFreePassIfDue() {
    if (freeReleased_.exchange(0, std::memory_order_acq_rel) == 1) {
        freeReleased_.store(FreeReleasedGroups(), std::memory_order_release);
    }
}

void CLodStreamer::NewGroup(uint32_t group) {
    ++liveGroups_;
    SLodGroup* record = groupPool_->New<SLodGroup>();
    record->groupIndex = group;
    // The Acquire that creates the group is its first user; the header keeps
    // the count, so Acquires and Releases before it arrives are not lost.
    record->useCount = 1;
    headerReads_.push({groupLocations_[group].offset, groupLocations_[group].size, group});
    working_[group] = record;
    QueueCommand(false, group, record);
}

uint32_t CLodStreamer::GroupOf(int32_t objectIndex) const {
    return objectIndex >= 0 && uint32_t(objectIndex) < objectMap_.size()
               ? objectMap_[uint32_t(objectIndex)]
               : sf::kLodNoGroup;
}

void CLodStreamer::Acquire(int32_t objectIndex) {
    LockTableForReading();
    RunFreePassIfDue();
    const uint32_t g = GroupOf(objectIndex);
    if (g != sf::kLodNoGroup) {
        if (SLodGroup* record = working_[g]) {
            if (record->useCount != 0xFFFF) {
                ++record->useCount;
            }
        } else {
            changed_.store(1, std::memory_order_release);
            if (SLodGroup* released = committed_[g]) {
                // Released, but the main thread has not applied the clear yet.
                released->useCount = 1;
                // Clearing kReleased is what saves the record: its release entry is still listed,
                // and the next free pass then drops the entry and not the record.
                released->flags &= uint16_t(~SLodGroup::kReleased);
                working_[g] = released;
                QueueCommand(false, g, released);
                // A header that arrived while the group was released was ignored by
                // OnHeaderLoaded, so it is asked for again. If the first request is still queued,
                // the later copy is ignored there.
                if (!released->HasHeader()) {
                    headerReads_.push({groupLocations_[g].offset, groupLocations_[g].size, g});
                }
            } else {
                NewGroup(g);
            }
        }
    }
    tableLock_.ReadUnlock();
}

void CLodStreamer::Release(int32_t objectIndex) {
    LockTableForReading();
    RunFreePassIfDue();
    const uint32_t g = GroupOf(objectIndex);
    SLodGroup* record = g != sf::kLodNoGroup ? working_[g] : nullptr;
    if (record != nullptr && record->useCount > 0 && --record->useCount == 0) {
        changed_.store(1, std::memory_order_release);
        // A group revived before its release entry was dropped still has that
        // entry; it is released again through it rather than left in use
        // with no users (and its finer level shown where nothing stands).
        if ((record->flags & SLodGroup::kInReleaseList) == 0) {
            releaseList_.push_back({g, record});
        }
        record->flags |= SLodGroup::kReleased | SLodGroup::kInReleaseList;
        working_[g] = nullptr;
        QueueCommand(true, g, nullptr);
    }
    tableLock_.ReadUnlock();
}

// Removes the objects of all levels but the last, whose objects ApplyLevelChange shows and hides
// but doesn't add. With three levels, 0 and 1 go and 2 is left alone. Written as level + 1 because
// levelCount - 1 would wrap for a count of 0.
void CLodStreamer::FreeGroup(SLodGroup* group) {
    for (uint32_t level = 0; batchStreamer_ != nullptr && level + 1 < group->levelCount; ++level) {
        for (const SLodItem& item : group->Level(level)) {
            batchStreamer_->RemoveObject(int32_t(item.objectIndex), 1);
        }
    }
    --liveGroups_;
    groupPool_->Delete(group);
}

// Compacts the release list in place: kept entries move to the front and the tail is cut off. When
// paced, a pass frees at most 51 records; `freed` then turns to -1, the released entries left over
// are kept, and the result 1 asks for another pass.
int32_t CLodStreamer::FreeReleasedGroups() {
    int32_t freed = 0;
    size_t kept = 0;
    for (size_t i = 0; i < releaseList_.size(); ++i) {
        const SRelease entry = releaseList_[i];
        // Revived by Acquire since its release. Clearing the flag along with the entry lets a
        // later Release list the record again.
        if ((entry.record->flags & SLodGroup::kReleased) == 0) {
            entry.record->flags &= uint16_t(~SLodGroup::kInReleaseList);
        } else if (committed_[entry.group] == entry.record || freed == -1) {
            // The drawing may still reach the record: it waits for the commit.
            releaseList_[kept++] = entry;
        } else {
            FreeGroup(entry.record);
            if (paced_ == 1 && ++freed == 51) {
                freed = -1;
            }
        }
    }
    releaseList_.resize(kept);
    return freed == -1 ? 1 : 0;
}

void CLodStreamer::ReadHeaders(uint32_t scratchSize) {
    if (headerReads_.empty()) {
        return;
    }
    const uint32_t available = vertix::core::getProcessBufferAvailable();
    uint8_t* block = available > 0
                         ? static_cast<uint8_t*>(vertix::core::allocProcessBuffer(available))
                         : nullptr;
    const uint64_t blockSize = block != nullptr ? available : 0;
    std::vector<SHeaderRead> batch;
    while (!headerReads_.empty()) {
        const SHeaderRead first = headerReads_.top();
        headerReads_.pop();
        if (first.size > blockSize) {
            vertix::log(streambytes::kBufferWarning, vertix::ELL_WARNING);
            std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[first.size]);
            if (buffer &&
                streambytes::ReadAt(lodData_.get(), first.offset, buffer.get(), first.size)) {
                OnHeaderLoaded(first.group, buffer.get(), first.size, scratchSize);
            } else {
                vertix::logf(vertix::ELL_ERROR, "lod_data.bin: header of group %u unreadable",
                             first.group);
            }
            continue;
        }
        batch.assign(1, first);
        uint64_t end = uint64_t(first.offset) + first.size;
        // Gathers the headers that end within one block's length of the first. With a 1000-byte
        // block and headers at 100 (200 bytes), 350 (100) and 1050 (100), the limit is 1100: the
        // first two share one read of 350 bytes, and the third, ending at 1150, starts the next
        // batch.
        while (!headerReads_.empty() &&
               uint64_t(headerReads_.top().offset) + headerReads_.top().size <=
                   uint64_t(first.offset) + blockSize) {
            batch.push_back(headerReads_.top());
            end = std::max(end, uint64_t(batch.back().offset) + batch.back().size);
            headerReads_.pop();
        }
        if (!streambytes::ReadAt(lodData_.get(), first.offset, block, end - first.offset)) {
            vertix::logf(vertix::ELL_ERROR, "lod_data.bin: headers from offset %u unreadable",
                         first.offset);
            continue;
        }
        // The subtraction needs headerReads_ to hand out the lowest offset first; in the example
        // the second header is found at block + 250. Headers are parsed in place, so the block is
        // released only after the last one.
        for (const SHeaderRead& header : batch) {
            OnHeaderLoaded(header.group, block + (header.offset - first.offset), header.size,
                           scratchSize);
        }
    }
    if (block != nullptr) {
        vertix::core::releaseProcessBuffer(block);
    }
}

// Parses into local lists and touches the record only once the whole header has passed, so a
// refused group keeps no half-read levels.
void CLodStreamer::OnHeaderLoaded(uint32_t g, const uint8_t* header, uint32_t size,
                                  uint32_t scratchSize) {
    SLodGroup* record = working_[g];
    if (record == nullptr || record->HasHeader() || badGroups_[g]) {
        return;
    }
    const char* problem = nullptr;
    const uint32_t selector = streambytes::U32(header);
    const uint32_t levels = streambytes::U32(header + sf::kLodHeaderLevelCountOffset);
    uint64_t pos =
        uint64_t(sf::kLodHeaderFixedBytes) + streambytes::U32(header + sf::kLodHeaderListsOffset);
    std::vector<SLodItem> lists[SLodGroup::kMaxLevels];
    if (selector >= selectors_.size() || !selectors_[selector]) {
        problem = "names no selector";
    } else if (levels == 0 || levels > SLodGroup::kMaxLevels) {
        problem = "has no level or more than five";
    }
    const uint64_t dataSize = uint64_t(lodData_->getSize());
    for (uint32_t level = 0; problem == nullptr && level < levels; ++level) {
        if (pos + 4 > size) {
            problem = "is truncated";
            break;
        }
        const uint32_t count = streambytes::U32(header + pos);
        pos += 4;
        // The extra 4 is the skip count behind the items. With lists starting at 36 and two items,
        // the items fill 40 to 139, the skip count is at 140 and the next level starts at 144 plus
        // the skipped bytes.
        if (pos + uint64_t(count) * sf::kLodItemBytes + 4 > size) {
            problem = "is truncated";
            break;
        }
        lists[level].resize(count);
        for (uint32_t i = 0; i < count; ++i, pos += sf::kLodItemBytes) {
            const uint8_t* p = header + pos;
            SLodItem& item = lists[level][i];
            item.objectIndex = streambytes::U32(p);
            item.batchKey = streambytes::U32(p + 4);
            for (int b = 0; b < 6; ++b) {
                item.box[b] = streambytes::F32(p + sf::kLodItemBoxOffset + b * 4);
            }
            item.dataOffset = streambytes::U32(p + sf::kLodItemDataOffset);
            item.lead = streambytes::U32(p + sf::kLodItemLeadOffset);
            item.vertexBytes = streambytes::U32(p + sf::kLodItemVertexOffset);
            item.indexBytes = streambytes::U32(p + sf::kLodItemIndexOffset);
            item.word = streambytes::U16(p + sf::kLodItemWordOffset);
            const uint64_t bytes = uint64_t(item.lead) + item.vertexBytes + item.indexBytes;
            // An item is read into the scratch buffer in one piece.
            if (bytes > scratchSize) {
                problem = "has an item larger than the scratch buffer";
                break;
            }
            if (item.dataOffset + bytes > dataSize) {
                problem = "has an item outside lod_data.bin";
                break;
            }
        }
        if (problem != nullptr) {
            break;
        }
        const uint32_t skip = streambytes::U32(header + pos);
        pos += 4 + uint64_t(skip);
        if (pos > size) {
            problem = "is truncated";
        }
    }
    if (problem != nullptr) {
        // Kept by group, not by record: a group released and acquired again stays refused until
        // Reset clears the mark.
        badGroups_[g] = 1;
        vertix::logf(vertix::ELL_ERROR, "lod_data.bin: the header of group %u %s; refused", g,
                     problem);
        return;
    }
    record->selectorIndex = selector;
    for (int b = 0; b < 6; ++b) {
        record->box[b] = streambytes::F32(header + sf::kLodHeaderBoxOffset + b * 4);
    }
    record->levelCount = levels;
    // One past the last level. Update clamps it, so with three levels in both header and selector
    // it becomes 2, and the group starts out as if showing its coarsest level.
    record->currentLevel = levels;
    for (uint32_t level = 0; level < levels; ++level) {
        record->levels[level] = std::move(lists[level]);
    }
    record->small = 0;
    const std::vector<SLodItem>& last = record->levels[levels - 1];
    if (!last.empty()) {
        const float* b = last.front().box;
        // A small group has a last level whose first item's box is centred on the origin, such as
        // -5 to 5 on each axis, and a longest side under 2000: 1500 gives 15 and passes, 2500
        // gives 25 and does not. Update hides such groups from afar.
        const bool centred = b[0] + b[3] == 0.0f && b[1] + b[4] == 0.0f && b[2] + b[5] == 0.0f;
        const float extent =
            std::max({record->box[3] - record->box[0], record->box[4] - record->box[1],
                      record->box[5] - record->box[2]});
        record->small = centred && 0.01f * extent < 20.0f;
    }
}

// Loads the target level invisible, then queues the hiding or removal of the old level and the
// showing of the new. The old one isn't touched until all new items are in, so a failed read
// leaves it on show. The coarsest level is not read here: only its visibility changes.
void CLodStreamer::ApplyLevelChange(const SChangeRequest& request, uint8_t* scratch) {
    changed_.store(1, std::memory_order_release);
    SLodGroup* group = request.record;
    const uint32_t target = request.level;
    if (target != request.coarsest) {
        const std::vector<SLodItem>& items = group->Level(target);
        for (const SLodItem& item : items) {
            SStreamObjectDescriptor descriptor;
            descriptor.objectIndex = int32_t(item.objectIndex);
            descriptor.batchKey = item.batchKey;
            std::copy(item.box, item.box + 6, descriptor.box);
            descriptor.vertexBytes = item.vertexBytes;
            descriptor.indexBytes = item.indexBytes;
            descriptor.word = item.word;
            descriptor.visible = 0;
            batchStreamer_->LoadBatch(item.batchKey);
            // The scratch holds lead, vertices and indices in a row: with 16, 400 and 120 bytes,
            // 536 are read, vertices start at 16 and indices at 416. OnHeaderLoaded tested the sum
            // against the scratch size of its own Update, so later calls must not pass a smaller
            // buffer.
            const uint64_t bytes = uint64_t(item.lead) + item.vertexBytes + item.indexBytes;
            const bool ok = (bytes == 0 || (scratch != nullptr &&
                                            streambytes::ReadAt(lodData_.get(), item.dataOffset,
                                                                scratch, bytes))) &&
                            batchStreamer_->AddObject(descriptor, scratch + item.lead,
                                                      scratch + item.lead + item.vertexBytes, 3);
            // One failed item takes back the whole target level. currentLevel has not moved yet,
            // so a later Update can choose the change again.
            if (!ok) {
                complete_ = 0;
                for (const SLodItem& added : items) {
                    batchStreamer_->RemoveObject(int32_t(added.objectIndex), 3);
                }
                return;
            }
        }
    }
    // Coarsest objects are only hidden, since this code would not load them again; finer ones are
    // removed and read anew when next chosen.
    if (group->currentLevel == request.coarsest) {
        for (const SLodItem& item : group->Level(request.coarsest)) {
            batchStreamer_->QueueVisibility(int32_t(item.objectIndex), 0);
        }
    } else {
        for (const SLodItem& item : group->Level(group->currentLevel)) {
            batchStreamer_->QueueRemoval(int32_t(item.objectIndex), 1);
        }
    }
    for (const SLodItem& item : group->Level(target)) {
        batchStreamer_->QueueVisibility(int32_t(item.objectIndex), 1);
    }
    group->currentLevel = target;
    if (target > request.coarsest) {
        group->flags |= SLodGroup::kHidden;
    } else {
        group->flags &= uint16_t(~SLodGroup::kHidden);
    }
}

// Holds the read lock to the end, so no commit comes between while it works on records. Headers
// are read first, so groups acquired since the last run can get their level in this one.
void CLodStreamer::Update(uint8_t* scratch, uint32_t scratchSize) {
    LockTableForReading();
    complete_ = 1;
    updating_.store(1, std::memory_order_release);
    ReadHeaders(scratchSize);
    RunFreePassIfDue();
    if (abortRequested_.load(std::memory_order_acquire) || batchStreamer_ == nullptr) {
        updating_.store(0, std::memory_order_release);
        abortRequested_.store(0, std::memory_order_release);
        tableLock_.ReadUnlock();
        return;
    }

    vertix::Ref<vertix::scene::ICameraSceneNode> camera = camera_;
    if (!camera && sceneManager_ != nullptr) {
        camera = sceneManager_->getActiveCamera();
    }
    const vertix::core::vector3df point =
        camera ? camera->getSortPosition() : vertix::core::vector3df(0, 0, 0);
    const int64_t start = kqf::GetMicroseconds();
    int64_t lastPause = start;
    for (std::vector<SChangeRequest>& list : requests_) {
        list.clear();
    }
    // A negative maximum distance means none; its square would be a limit of 1.
    const float maxSquared = maxLodDistance_ < 0 ? -1.0f : maxLodDistance_ * maxLodDistance_;
    const float smallSquared = smallGroupDistance_ * smallGroupDistance_;
    uint32_t counter = 0;
    for (uint32_t g = 0; g < working_.size(); ++g) {
        SLodGroup* group = working_[g];
        if (group == nullptr || !group->HasHeader()) {
            continue;
        }
        // The clock is read once every 101 groups with a header. When paced, the loop sleeps if
        // over 5 ms have passed since the last pause, but only in the first 15 ms: at 6 ms it
        // pauses, at 16 ms it runs on.
        if (++counter == 101) {
            counter = 0;
            if (paced_ == 1) {
                const int64_t now = kqf::GetMicroseconds();
                if (now - lastPause > 5000 && now - start < 15000) {
                    kqf::Thread::Sleep(1);
                    lastPause = kqf::GetMicroseconds();
                }
            }
        }
        if (abortRequested_.load(std::memory_order_acquire)) {
            break;
        }
        vertix::scene::ILODSelector* selector = selectors_[group->selectorIndex].get();
        const uint32_t coarsest = selector->getLODCount() - 1;
        // A hidden group's currentLevel is coarsest + 1 and must stay so. Clamped, it would look
        // as if the coarsest level were on show; when the camera came back, that level would equal
        // the current one and not be shown.
        if ((group->flags & SLodGroup::kHidden) == 0) {
            group->currentLevel = std::min(group->currentLevel, coarsest);
        }
        uint32_t level;
        const vertix::core::vector3df centre((group->box[0] + group->box[3]) * 0.5f,
                                             (group->box[1] + group->box[4]) * 0.5f,
                                             (group->box[2] + group->box[5]) * 0.5f);
        if (group->small && centre.getDistanceFromSQ(point) >= smallSquared) {
            level = coarsest + 1;
        } else {
            const vertix::core::aabbox3df box(group->box[0], group->box[1], group->box[2],
                                              group->box[3], group->box[4], group->box[5]);
            // The cap keeps the selector's answer out of the hidden level, which only the
            // small-group rule above gives.
            level = std::min(
                selector->selectLOD(camera.get(), point, box, group->currentLevel, maxSquared),
                coarsest);
        }
        if (level == group->currentLevel) {
            continue;
        }
        const SChangeRequest request{g, group, level, coarsest};
        // The four lists run in order, so an abort cuts off moves to the finest level first. With
        // a coarsest level of 2, going to 2 needs no read and is list 0; leaving a level that has
        // an item without index bytes is list 1; otherwise 2 to 1 is list 2 and 2 to 0 is list 3.
        if (level == coarsest) {
            requests_[0].push_back(request);
        } else if (std::any_of(group->Level(group->currentLevel).begin(),
                               group->Level(group->currentLevel).end(),
                               [](const SLodItem& item) { return item.indexBytes == 0; })) {
            requests_[1].push_back(request);
        } else if (level != 0) {
            requests_[2].push_back(request);
        } else {
            requests_[3].push_back(request);
        }
    }
    for (const std::vector<SChangeRequest>& list : requests_) {
        for (const SChangeRequest& request : list) {
            // The break leaves one list, but the flag stays set until the end, so the later lists
            // stop at their first entry. Groups not reached keep their currentLevel and are judged
            // again next time.
            if (abortRequested_.load(std::memory_order_acquire)) {
                break;
            }
            ApplyLevelChange(request, scratch);
        }
    }
    batchStreamer_->UnloadUnusedBatches();
    updating_.store(0, std::memory_order_release);
    abortRequested_.store(0, std::memory_order_release);
    tableLock_.ReadUnlock();
}

// On false, whatever was queued stays queued for a later call.
bool CLodStreamer::TryCommit() {
    if (changed_.load(std::memory_order_acquire) == 0 || !tableLock_.WriteLock(0)) {
        return false;
    }
    commitChanges(commands_, committed_.data(), committed_.size(), committedCount_);
    // Records this commit cleared from committed_ can now be freed. The pass is left to the next
    // Acquire, Release or Update, which keeps that work out of the commit.
    freeReleased_.store(1, std::memory_order_release);
    // Cleared while the write lock still shuts out the threads that set it. After the unlock, a
    // fresh mark could be wiped out and its change left waiting.
    changed_.store(0, std::memory_order_release);
    tableLock_.WriteUnlock();
    return true;
}

// Forgets all groups but keeps the selectors, locations and object map, so Acquire works again
// without a new Load. It takes no lock: Acquire, Release, Update and TryCommit must not run
// meanwhile.
void CLodStreamer::Reset() {
    for (SLodGroup*& group : working_) {
        if (group != nullptr) {
            group->flags &= uint16_t(~SLodGroup::kInReleaseList);
        }
    }
    for (const SRelease& entry : releaseList_) {
        // A revived record is also in working_ and is left to the loop below; freeing it here
        // would delete it twice.
        if ((entry.record->flags & SLodGroup::kReleased) != 0) {
            FreeGroup(entry.record);
        } else {
            entry.record->flags &= uint16_t(~SLodGroup::kInReleaseList);
        }
    }
    // Groups still in use are forgotten with the tables: their records go
    // back to the pool as well.
    for (SLodGroup*& group : working_) {
        if (group != nullptr) {
            --liveGroups_;
            groupPool_->Delete(group);
            group = nullptr;
        }
    }
    releaseList_.clear();
    std::fill(committed_.begin(), committed_.end(), nullptr);
    commands_.Clear();
    committedCount_ = 0;
    headerReads_ = {};
    std::fill(badGroups_.begin(), badGroups_.end(), uint8_t(0));
}
