// The processor kernels' process-wide registry and the block pool that the
// particle systems keep their particles in. The engine's start-up creates the
// pool; kernels register their creators by name with a static record.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "vertix/ref_counted.h"

namespace vertix::opencl {

// A pool of equal-sized blocks in one zeroed region, chained into lists whose
// blocks hold elements of one size and alignment. Every block starts with an
// 8-byte header: element count, capacity, next block, previous block (16 bits
// each, 0xFFFF = none). Main thread only.
class CBlockPool : public IRefCounted {
public:
    static constexpr uint16_t kNone = 0xFFFF;

    struct SList {
        uint16_t elementSize;
        uint16_t alignment;
        uint16_t first;
        uint16_t last;
    };
    struct SBlockHeader {
        uint16_t count;
        uint16_t capacity;
        uint16_t next;
        uint16_t previous;
    };

    // Block counts beyond 0xFFFE (the header's indexes) and blocks smaller
    // than their header are cut to what fits.
    CBlockPool(uint32_t blockSize, uint32_t blockCount);
    ~CBlockPool() override;

    uint32_t getBlockSize() const { return blockSize; }
    uint32_t getBlockCount() const { return blockCount; }

    // Appends an empty list; answers its index.
    uint32_t addList(uint16_t elementSize, uint16_t alignment);
    const SList* getList(uint32_t list) const;
    // The data pointer of a new block appended to the list; null when every
    // block is in use or the list does not exist.
    void* allocateBlock(uint32_t list);
    // Unlinks the block holding `data` from the list and frees it.
    void freeBlock(void* data, uint32_t list);
    SBlockHeader getHeader(uint32_t block) const;
    bool isUsed(uint32_t block) const;
    // The data of a used block of the list (as allocateBlock answered it);
    // null for a free block or an unknown list.
    void* getBlockData(uint32_t block, uint32_t list) const;
    // Sets the count of a used block; what it counts is the list owner's
    // (the particle lists count particles in blocks whose capacity is in
    // groups of four).
    void setBlockCount(uint32_t block, uint16_t count);

private:
    void setHeader(uint32_t block, const SBlockHeader& header);

    uint32_t blockSize = 0;
    uint32_t blockCount = 0;
    uint8_t* storage = nullptr;
    uint32_t* used = nullptr;
    SList* lists = nullptr;
    uint32_t listCount = 0;
    uint32_t listCapacity = 0;
};

class IKernel;  // the kernels themselves live with the processor-kernel code
// Answers a new kernel holding one reference, or null.
using KernelCreator = IKernel* (*)();

// A static record through which a kernel module registers its creator at
// program start; engine start-up copies the records into the registry.
struct SKernelRegistration {
    SKernelRegistration(const char* name, KernelCreator creator);
    const char* name;
    KernelCreator creator;
    SKernelRegistration* next;
};

class CKernelRegistry {
public:
    static CKernelRegistry& getInstance();

    // A new block pool replaces the previous one (blocks of the old pool stay
    // valid while someone holds it); the creators are refilled from the
    // registrations, the first registration of a name winning.
    void initialise(uint32_t blockSize, uint32_t blockCount);
    // Drops the registry's pool (engine shutdown).
    void shutdown();

    CBlockPool* getBlockPool() const { return pool.get(); }
    // The kernel of the creator registered under exactly this name, or null.
    IKernel* createKernel(const char* name) const;

private:
    CKernelRegistry() = default;

    Ref<CBlockPool> pool;
    std::map<std::string, KernelCreator> creators;
};

}  // namespace vertix::opencl
