/*
 * Manages one fixed region as a run of adjacent chunks. CreateWithBase places the Mspace object at
 * the front, then one free chunk, then a sentinel header. Malloc searches the bins upward and
 * splits what it finds; Free merges a chunk with its free neighbours and links the result again.
 * Both keep the following chunk's kPrevInUse flag and prevSize in step, which is how Free can find
 * the chunk before it.
 */
#include "mspace.h"

#include <bit>
#include <new>

namespace kqf::mem {
namespace {

constexpr size_t kAlign = 16;
constexpr size_t kHeader = 16;
constexpr size_t kMinChunk = 48;  // header + two free-list links + footer room
constexpr uint64_t kInUse = 1;
constexpr uint64_t kPrevInUse = 2;
constexpr uint64_t kFlags = kInUse | kPrevInUse;

// a must be a power of two for the mask to work: 50 with a = 16 gives 65 & ~15 = 64.
size_t RoundUp(size_t v, size_t a) {
    return (v + a - 1) & ~(a - 1);
}

}  // namespace

// Every chunk starts with its header. `prevSize` is valid only while the
// previous chunk is free (it doubles as that chunk's footer); the links are
// valid only while this chunk is free.
struct Mspace::Chunk {
    uint64_t prevSize;
    // Sizes are multiples of 16, so the low bits are free to carry the two flags.
    uint64_t sizeFlags;
    Chunk* next;
    Chunk* prev;

    size_t Size() const { return sizeFlags & ~kFlags; }
    bool InUse() const { return sizeFlags & kInUse; }
    bool PrevInUse() const { return sizeFlags & kPrevInUse; }
    Chunk* After() { return reinterpret_cast<Chunk*>(reinterpret_cast<uint8_t*>(this) + Size()); }
    // Call only while PrevInUse() is false; otherwise prevSize is not maintained and the result is
    // meaningless.
    Chunk* Before() {
        return reinterpret_cast<Chunk*>(reinterpret_cast<uint8_t*>(this) - prevSize);
    }
    void* Payload() { return reinterpret_cast<uint8_t*>(this) + kHeader; }
};

Mspace* Mspace::CreateWithBase(void* base, size_t capacity) {
    uint8_t* start = static_cast<uint8_t*>(base);
    uint8_t* aligned =
        reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(start), kAlign));
    const size_t self = RoundUp(sizeof(Mspace), kAlign);
    // Room is needed for the alignment loss, the object itself, one smallest chunk and the
    // sentinel.
    if (capacity < (aligned - start) + self + kMinChunk + kHeader) {
        return nullptr;
    }
    Mspace* space = new (aligned) Mspace;
    for (Chunk*& bin : space->bins_) {
        bin = nullptr;
    }
    uint8_t* first = aligned + self;
    // The last header is a zero-size sentinel marked in use, so that
    // coalescing never walks past the region.
    const size_t usable = capacity - static_cast<size_t>(first - start);
    // Rounded down to keep the sentinel aligned: usable = 1000 gives 984, then 976.
    uint8_t* sentinel = first + ((usable - kHeader) & ~(kAlign - 1));
    space->begin_ = first;
    space->end_ = sentinel;

    Chunk* chunk = reinterpret_cast<Chunk*>(first);
    // Nothing precedes the first chunk, yet it is marked kPrevInUse so that Free never steps back
    // into the Mspace object.
    chunk->sizeFlags = static_cast<uint64_t>(sentinel - first) | kPrevInUse;
    Chunk* end = reinterpret_cast<Chunk*>(sentinel);
    end->prevSize = chunk->Size();
    end->sizeFlags = kInUse;
    space->Link(chunk);
    return space;
}

int Mspace::BinOf(size_t size) {
    // Chunk sizes are at least 48: bins by the position of the highest bit.
    const int bin = std::bit_width(size) - 1;
    return bin < kBins ? bin : kBins - 1;
}

void Mspace::Link(Chunk* chunk) {
    Chunk*& head = bins_[BinOf(chunk->Size())];
    chunk->prev = nullptr;
    chunk->next = head;
    if (head != nullptr) {
        head->prev = chunk;
    }
    head = chunk;
}

void Mspace::Unlink(Chunk* chunk) {
    if (chunk->prev != nullptr) {
        chunk->prev->next = chunk->next;
    } else {
        // The bin is derived from the current size, so a chunk must be unlinked before its size
        // changes.
        bins_[BinOf(chunk->Size())] = chunk->next;
    }
    if (chunk->next != nullptr) {
        chunk->next->prev = chunk->prev;
    }
}

void* Mspace::Malloc(size_t size) {
    // Also keeps the addition of the header below from wrapping around.
    if (size > static_cast<size_t>(end_ - begin_)) {
        return nullptr;
    }
    // A request for 100 bytes becomes 116, then 128; one for 20 becomes 36, then 48.
    size_t need = RoundUp(size + kHeader, kAlign);
    if (need < kMinChunk) {
        need = kMinChunk;
    }
    for (int bin = BinOf(need); bin < kBins; ++bin) {
        for (Chunk* chunk = bins_[bin]; chunk != nullptr; chunk = chunk->next) {
            // Only the first bin searched can hold chunks that are too small, such as a 64-byte
            // chunk when 112 is needed.
            if (chunk->Size() < need) {
                continue;
            }
            Unlink(chunk);
            const size_t rest = chunk->Size() - need;
            // A remainder below 48 bytes cannot stand as a chunk, so it stays with the block:
            // taking 64 from 96 hands out all 96.
            if (rest >= kMinChunk) {
                chunk->sizeFlags = need | (chunk->sizeFlags & kPrevInUse) | kInUse;
                Chunk* tail = chunk->After();
                tail->sizeFlags = rest | kPrevInUse;
                // The chunk after the tail already has kPrevInUse clear, since the whole chunk was
                // free; only its recorded size must change.
                tail->After()->prevSize = rest;
                Link(tail);
            } else {
                chunk->sizeFlags |= kInUse;
                chunk->After()->sizeFlags |= kPrevInUse;
            }
            return chunk->Payload();
        }
    }
    return nullptr;
}

void Mspace::Free(void* block) {
    Chunk* chunk = reinterpret_cast<Chunk*>(static_cast<uint8_t*>(block) - kHeader);
    size_t size = chunk->Size();
    Chunk* next = chunk->After();
    // Free neighbours leave their bins before being absorbed. Releasing a 64-byte chunk between
    // free chunks of 48 and 96 leaves one of 208.
    if (!next->InUse()) {
        Unlink(next);
        size += next->Size();
    }
    if (!chunk->PrevInUse()) {
        Chunk* prev = chunk->Before();
        Unlink(prev);
        size += prev->Size();
        chunk = prev;
    }
    chunk->sizeFlags = size | kPrevInUse;  // a free chunk never follows a free chunk
    Chunk* after = chunk->After();
    after->prevSize = size;
    after->sizeFlags &= ~kPrevInUse;
    Link(chunk);
}

size_t Mspace::FreeBytes() const {
    size_t total = 0;
    for (Chunk* bin : bins_) {
        for (Chunk* chunk = bin; chunk != nullptr; chunk = chunk->next) {
            total += chunk->Size() - kHeader;
        }
    }
    return total;
}

}  // namespace kqf::mem
