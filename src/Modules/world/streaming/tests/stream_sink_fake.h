// A batch streamer stand-in for the streamers' tests: it keeps resident
// objects with use counts the way the batch streamer does, tells its listener
// about non-quiet adds and releases, logs every call and can be told to
// refuse the creation of chosen objects.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "streaming/batch_streamer.h"

// An object is resident while it has an entry in uses. Two adds and two removals of one index
// leave one entry each in added and removed, and, without the quiet flag, one Acquire and one
// Release.
class FakeObjectSink : public IStreamObjectSink {
public:
    struct Added {
        int32_t objectIndex;
        uint32_t batchKey;
        uint32_t flags;
        std::vector<uint8_t> vertices;
        std::vector<uint8_t> indices;
    };

    // Queued removals take effect only here, so an object stays resident between QueueRemoval and
    // this call. Queued visibility is neither applied nor cleared; it remains as a log for the
    // test.
    void ProcessQueues() override {
        ++processCalls;
        for (const auto& [index, flags] : removals) {
            RemoveObject(index, flags);
        }
        removals.clear();
    }
    void LoadAllBatches() override { ++loadAllCalls; }
    bool LoadBatch(uint32_t batchKey) override {
        loadedBatches.insert(batchKey);
        return true;
    }
    bool AddObject(const SStreamObjectDescriptor& d, const uint8_t* vertices,
                   const uint8_t* indices, uint32_t flags) override {
        auto it = uses.find(d.objectIndex);
        // Residence is checked before refuse, so an object already resident can still gain uses
        // after being put in refuse. The bytes and flags of a repeated add are ignored.
        if (it != uses.end()) {
            ++it->second;
            return true;
        }
        if (refuse.count(d.objectIndex) != 0) {
            ++refusals;
            return false;
        }
        // The bytes are copied, so the caller's buffers may go away after the call.
        added.push_back({d.objectIndex, d.batchKey, flags,
                         std::vector<uint8_t>(vertices, vertices + d.vertexBytes),
                         std::vector<uint8_t>(indices, indices + d.indexBytes)});
        uses[d.objectIndex] = 1;
        // Bit 0 of flags means quiet. The use count is set beforehand, so a listener asking for it
        // inside Acquire sees 1.
        if (listener != nullptr && (flags & 1) == 0) {
            listener->Acquire(d.objectIndex);
        }
        return true;
    }
    // Changes the count of a resident object only. It never drops the entry or tells the listener,
    // whatever the count becomes.
    bool AddToObjectCounter(int32_t objectIndex, int32_t count) override {
        auto it = uses.find(objectIndex);
        if (it == uses.end()) {
            return false;
        }
        it->second += count;
        return true;
    }
    void RemoveObject(int32_t objectIndex, uint32_t flags) override {
        auto it = uses.find(objectIndex);
        if (it == uses.end()) {
            return;
        }
        if (--it->second == 0) {
            // The entry goes before the listener is told, so UseCount gives 0 inside Release. The
            // flags of this last removal alone decide: an object added quietly but removed with
            // flags 0 gets a Release without an earlier Acquire.
            uses.erase(it);
            removed.push_back(objectIndex);
            if (listener != nullptr && (flags & 1) == 0) {
                listener->Release(objectIndex);
            }
        }
    }
    void UnloadUnusedBatches() override { ++unloadCalls; }
    void Flush(int32_t) override {}
    void QueueVisibility(int32_t objectIndex, uint8_t value) override {
        visibility.push_back({objectIndex, value});
    }
    void QueueRemoval(int32_t objectIndex, uint32_t flags) override {
        removals.push_back({objectIndex, flags});
    }

    int32_t UseCount(int32_t objectIndex) const {
        auto it = uses.find(objectIndex);
        return it == uses.end() ? 0 : it->second;
    }
    std::set<int32_t> Resident() const {
        std::set<int32_t> out;
        for (const auto& [index, count] : uses) {
            out.insert(index);
        }
        return out;
    }

    // Not owned. Objects added before it is set are not reported to it afterwards.
    IStreamObjectListener* listener = nullptr;
    std::map<int32_t, int32_t> uses;
    std::set<int32_t> refuse;
    std::vector<Added> added;
    std::vector<int32_t> removed;
    std::vector<std::pair<int32_t, uint8_t>> visibility;
    std::vector<std::pair<int32_t, uint32_t>> removals;
    std::set<uint32_t> loadedBatches;
    int32_t refusals = 0;
    int32_t processCalls = 0;
    int32_t loadAllCalls = 0;
    int32_t unloadCalls = 0;
};

// A read file over bytes in memory that counts the reads made through it,
// so that tests can see how reads were merged.
class CountingReadFile : public vertix::io::IReadFile {
public:
    explicit CountingReadFile(std::vector<uint8_t> bytes) : data(std::move(bytes)) {}

    int32_t read(void* buffer, uint32_t size) override {
        // Clamps the read to the bytes left. With 10 bytes and pos 8, a read of 4 copies 2, logs
        // {8, 2} and returns 2; the next one logs {10, 0} and returns 0.
        const uint64_t n = pos >= data.size() ? 0 : std::min<uint64_t>(size, data.size() - pos);
        if (n > 0) {
            std::memcpy(buffer, data.data() + pos, n);
        }
        reads.push_back({pos, n});
        pos += n;
        return int32_t(n);
    }
    // Starts nothing and never calls the completion, so data can only arrive through read, where
    // it is counted.
    bool readAsyncAt(void*, uint32_t, int64_t, vertix::io::ReadCompletion, void*) override {
        return false;
    }
    bool seek(int64_t position, bool relative) override {
        const int64_t to = relative ? int64_t(pos) + position : position;
        // The end itself is a valid position, anything beyond it is not. A refused seek leaves pos
        // as it was.
        if (to < 0 || uint64_t(to) > data.size()) {
            return false;
        }
        pos = uint64_t(to);
        return true;
    }
    vertix::Ref<vertix::io::IReadFile> clone(bool) override { return nullptr; }
    int64_t getSize() const override { return int64_t(data.size()); }
    int64_t getPos() const override { return int64_t(pos); }
    const char* getFileName() const override { return "counting"; }
    void setFileName(const char*) override {}
    const char* getFullPath() const override { return "counting"; }
    // Null here, and false from isMemoryFile, keep callers from taking the bytes without a logged
    // read.
    const void* getMemory(int64_t*) override { return nullptr; }
    bool isMemoryFile() const override { return false; }

    std::vector<uint8_t> data;
    uint64_t pos = 0;
    // {offset, bytes} of every read call.
    std::vector<std::pair<uint64_t, uint64_t>> reads;
};

// Returns the concrete type so that a test can still look at reads after passing the file on.
inline vertix::Ref<CountingReadFile> countingFile(std::vector<uint8_t> bytes) {
    return vertix::Ref<CountingReadFile>(new CountingReadFile(std::move(bytes)));
}
