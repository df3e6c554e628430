/*
 * Hands out fixed-size blocks from one allocation and creates kernels by name. Blocks given to the
 * same list form a doubly linked chain through the header at the start of each block, while a
 * separate bitmap records which are in use. Registration records chain themselves together as they
 * are constructed. CKernelRegistry::initialise then makes the pool and turns that chain into the
 * map createKernel searches, so it has to run before a lookup can find them.
 */
#include "vertix/opencl/kernel_registry.h"

#include <cstring>

#include "kqf/assert.h"
#include "kqf/memory.h"

namespace vertix::opencl {

namespace {
// Constant-initialised, so records made during static start-up find it.
SKernelRegistration* gRegistrations = nullptr;
}  // namespace

// kNone marks a missing link, so block indices must stay below it; a larger count is cut to kNone
// - 1. A block size that cannot hold the header gives a pool with no blocks.
CBlockPool::CBlockPool(uint32_t size, uint32_t count) {
    KQF_ASSERT(size >= sizeof(SBlockHeader) && count < kNone);
    blockSize = size >= sizeof(SBlockHeader) ? size : 0;
    blockCount = blockSize ? (count < kNone ? count : kNone - 1) : 0;
    if (blockCount) {
        storage = static_cast<uint8_t*>(kqf::MemAlloc(uint64_t(blockSize) * blockCount, 1));
        // One bit per block, rounded up to whole 32-bit words: 33 blocks take (33 + 31) / 32 * 4 =
        // 8 bytes.
        used = static_cast<uint32_t*>(kqf::MemAlloc((blockCount + 31) / 32 * 4, 1));
    }
    for (uint32_t b = 0; b < blockCount; ++b) {
        setHeader(b, {0, 0, kNone, kNone});
    }
}

CBlockPool::~CBlockPool() {
    kqf::MemFree(storage);
    kqf::MemFree(used);
    kqf::MemFree(lists);
}

// The array grows 8, 16, 32 and so on by moving to new memory. The returned index stays valid, but
// a pointer from getList does not survive a growth.
uint32_t CBlockPool::addList(uint16_t elementSize, uint16_t alignment) {
    if (listCount == listCapacity) {
        uint32_t grown = listCapacity ? listCapacity * 2 : 8;
        auto* bigger = static_cast<SList*>(kqf::MemAlloc(uint64_t(grown) * sizeof(SList), 0));
        if (lists) {
            std::memcpy(bigger, lists, listCount * sizeof(SList));
            kqf::MemFree(lists);
        }
        lists = bigger;
        listCapacity = grown;
    }
    lists[listCount] = {elementSize, alignment, kNone, kNone};
    return listCount++;
}

const CBlockPool::SList* CBlockPool::getList(uint32_t list) const {
    return list < listCount ? &lists[list] : nullptr;
}

// An index out of range yields an empty header without links instead of a read outside the
// storage.
CBlockPool::SBlockHeader CBlockPool::getHeader(uint32_t block) const {
    SBlockHeader header{0, 0, kNone, kNone};
    if (block < blockCount) {
        std::memcpy(&header, storage + uint64_t(block) * blockSize, sizeof(header));
    }
    return header;
}

void CBlockPool::setHeader(uint32_t block, const SBlockHeader& header) {
    // Block sizes need not be even, so the header is copied, never cast.
    std::memcpy(storage + uint64_t(block) * blockSize, &header, sizeof(header));
}

bool CBlockPool::isUsed(uint32_t block) const {
    return block < blockCount && (used[block / 32] >> (block % 32)) & 1u;
}

// Repeats the address calculation of allocateBlock, so the list must be the one the block was
// allocated for; another alignment could give another address. If the header ends at 1004 and the
// alignment is 16, the data starts at 1019 / 16 * 16 = 1008. Dividing also works for alignments
// that are not powers of two.
void* CBlockPool::getBlockData(uint32_t block, uint32_t list) const {
    if (list >= listCount || !isUsed(block)) {
        return nullptr;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(storage + uint64_t(block) * blockSize);
    const uintptr_t alignment = lists[list].alignment ? lists[list].alignment : 1;
    return reinterpret_cast<void*>((start + sizeof(SBlockHeader) + alignment - 1) / alignment *
                                   alignment);
}

void CBlockPool::setBlockCount(uint32_t block, uint16_t count) {
    if (!isUsed(block)) {
        return;
    }
    SBlockHeader header = getHeader(block);
    header.count = count;
    setHeader(block, header);
}

// Takes the lowest free block by a linear scan and appends it to the list. A full pool gives null.
void* CBlockPool::allocateBlock(uint32_t list) {
    if (!KQF_ASSERT(list < listCount)) {
        return nullptr;
    }
    uint32_t block = 0;
    while (block < blockCount && isUsed(block)) {
        ++block;
    }
    if (block == blockCount) {
        return nullptr;
    }
    SList& target = lists[list];
    uintptr_t start = reinterpret_cast<uintptr_t>(storage + uint64_t(block) * blockSize);
    uintptr_t blockEnd = start + blockSize;
    uintptr_t alignment = target.alignment ? target.alignment : 1;
    uintptr_t data = (start + sizeof(SBlockHeader) + alignment - 1) / alignment * alignment;
    // Whole elements that fit behind the aligned start: 100 bytes left and 12-byte elements give
    // 8. An element size of zero keeps the capacity at 0 and avoids the division.
    uintptr_t capacity = 0;
    if (target.elementSize && data < blockEnd) {
        capacity = (blockEnd - data) / target.elementSize;
    }
    used[block / 32] |= 1u << (block % 32);
    SBlockHeader header{0, static_cast<uint16_t>(capacity < kNone ? capacity : kNone), kNone,
                        kNone};
    // An empty list is recognised by its first link alone. Otherwise the old tail must be read,
    // changed and written back, because headers are handled as copies.
    if (target.first == kNone) {
        target.first = static_cast<uint16_t>(block);
    } else {
        SBlockHeader last = getHeader(target.last);
        last.next = static_cast<uint16_t>(block);
        setHeader(target.last, last);
        header.previous = target.last;
    }
    target.last = static_cast<uint16_t>(block);
    setHeader(block, header);
    return reinterpret_cast<void*>(data);
}

// Any address inside a block finds it by division: with 256-byte blocks, offset 520 is block 2.
// The list must be the one the block was allocated for, or the wrong ends would be compared below.
void CBlockPool::freeBlock(void* data, uint32_t list) {
    uintptr_t p = reinterpret_cast<uintptr_t>(data);
    uintptr_t base = reinterpret_cast<uintptr_t>(storage);
    if (!KQF_ASSERT(list < listCount && p >= base && p < base + uint64_t(blockSize) * blockCount)) {
        return;
    }
    uint32_t block = static_cast<uint32_t>((p - base) / blockSize);
    if (!KQF_ASSERT(isUsed(block))) {
        return;
    }
    SList& target = lists[list];
    SBlockHeader header = getHeader(block);
    used[block / 32] &= ~(1u << (block % 32));
    if (header.previous != kNone) {
        SBlockHeader previous = getHeader(header.previous);
        previous.next = header.next;
        setHeader(header.previous, previous);
    }
    if (header.next != kNone) {
        SBlockHeader next = getHeader(header.next);
        next.previous = header.previous;
        setHeader(header.next, next);
    }
    // A sole block has kNone on both sides, so both ends become kNone and the list is empty again,
    // as allocateBlock expects.
    if (target.first == block) {
        target.first = header.next;
    }
    if (target.last == block) {
        target.last = header.previous;
    }
    setHeader(block, {0, 0, kNone, kNone});
}

// Pushes the record onto the head of the chain. Only the pointers are kept, so record and name
// must stay valid until initialise has read them.
SKernelRegistration::SKernelRegistration(const char* n, KernelCreator c)
    : name(n), creator(c), next(gRegistrations) {
    gRegistrations = this;
}

CKernelRegistry& CKernelRegistry::getInstance() {
    static CKernelRegistry registry;
    return registry;
}

// A repeated call replaces the pool and rebuilds the map, picking up records added since.
void CKernelRegistry::initialise(uint32_t blockSize, uint32_t blockCount) {
    pool = Ref<CBlockPool>(new CBlockPool(blockSize, blockCount));
    creators.clear();
    // The list runs from the newest record to the oldest; the oldest of a
    // name is written last and so wins.
    for (SKernelRegistration* r = gRegistrations; r; r = r->next) {
        if (r->name && r->creator) {
            creators.insert_or_assign(r->name, r->creator);
        }
    }
}

// The chain of registrations is left alone, so initialise can fill the map again.
void CKernelRegistry::shutdown() {
    pool.reset();
    creators.clear();
}

IKernel* CKernelRegistry::createKernel(const char* name) const {
    if (!name) {
        return nullptr;
    }
    auto found = creators.find(name);
    return found == creators.end() ? nullptr : found->second();
}

}  // namespace vertix::opencl
