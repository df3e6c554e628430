/*
 * Keeps the process-wide books for particle systems: a linked list of live systems, a shared pool
 * of particle records and the number of particles reserved. Systems going idle move to the head of
 * the list and those becoming active to the tail, so a reclaim can start at the head and stop at
 * the first active one. The list lock guards the list, the counters and the reservations, and the
 * pool lock guards the records. Methods call each other with the list lock held, so it must be
 * re-entrant, and the pool lock is always taken inside it, never the other way round.
 */
#include "vertix/particles/particle_system_manager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <vector>

#include "kqf/memory.h"
#include "vertix/logger.h"
#include "vertix/particles/particle_record_pool.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_tables.h"

namespace vertix::particles {

struct CParticleSystemManager::SPool {
    // 32 records in the first block; later blocks follow the reservation.
    CParticleRecordPool records{32};
    // A copy of the size last given to the pool, kept so that getNextBlockSize() can report it.
    size_t nextSize = 32;
};

CParticleSystemManager& CParticleSystemManager::getInstance() {
    static CParticleSystemManager instance;
    return instance;
}

CParticleSystemManager::CParticleSystemManager() : pool_(std::make_unique<SPool>()) {
    // Spherical emitters' directions differ between runs, as they always have.
    fillParticleDirectionTable(static_cast<uint32_t>(std::rand()) + 1u);
}

// Frees only the list entries; the systems they point to are not deleted.
CParticleSystemManager::~CParticleSystemManager() {
    while (head_ != nullptr) {
        SSystemListEntry* next = head_->next;
        kqf::MemFree(head_);
        head_ = next;
    }
}

// The entry is built in raw memory and later released with MemFree without a destructor call, so
// its type must stay trivially destructible.
SSystemListEntry* CParticleSystemManager::makeEntry(CParticleSystem* system) {
    void* memory = kqf::MemAlloc(sizeof(SSystemListEntry), 0);
    return new (memory) SSystemListEntry{nullptr, nullptr, system};
}

// Frees the entry as well, so the caller must at once replace or clear the system's listEntry. A
// missing neighbour means that head_ or tail_ has to move instead.
void CParticleSystemManager::unlink(SSystemListEntry* entry) {
    (entry->previous != nullptr ? entry->previous->next : head_) = entry->next;
    (entry->next != nullptr ? entry->next->previous : tail_) = entry->previous;
    kqf::MemFree(entry);
}

CParticleSystem* CParticleSystemManager::createSystem() {
    listLock_.Lock();
    auto* system = new CParticleSystem();
    SSystemListEntry* entry = makeEntry(system);
    entry->previous = tail_;
    (tail_ != nullptr ? tail_->next : head_) = entry;
    tail_ = entry;
    ++systemCount_;
    // Only the first system fills the table; for later ones this returns at once.
    buildParticleParameterTable(*system);
    system->listEntry = entry;
    listLock_.Unlock();
    return system;
}

// Only answers the question and holds no place for the caller. The warning is given once and armed
// again when a call finds at most half the limit in use: with a limit of 100 it would stay quiet
// until the count was seen at 50 or less.
bool CParticleSystemManager::roomForSystem(const char* sceneFile, const char* emitter) {
    listLock_.Lock();
    const bool room = systemCount_ < kMaxLiveSystems;
    if (room) {
        if (systemCount_ <= kMaxLiveSystems / 2) {
            systemBoundLogged_ = false;
        }
    } else if (!systemBoundLogged_) {
        systemBoundLogged_ = true;
        logf(ELL_WARNING,
             "scene %s: particle emitter \"%s\" is not made: %d particle systems live, the most "
             "there may be.",
             sceneFile != nullptr && sceneFile[0] != '\0' ? sceneFile : "(unnamed)",
             emitter != nullptr ? emitter : "", kMaxLiveSystems);
    }
    listLock_.Unlock();
    return room;
}

// Takes the system off the list but does not delete it. Clearing listEntry makes a second call
// harmless to the count.
void CParticleSystemManager::releaseSystem(CParticleSystem* system) {
    listLock_.Lock();
    if (system != nullptr && system->listEntry != nullptr) {
        unlink(system->listEntry);
        system->listEntry = nullptr;
        --systemCount_;
    }
    listLock_.Unlock();
}

SParticle* CParticleSystemManager::allocateParticle() {
    poolLock_.Lock();
    ++liveRecords_;
    SParticle* record = pool_->records.construct();
    poolLock_.Unlock();
    return record;
}

void CParticleSystemManager::freeParticle(SParticle* record) {
    if (record == nullptr) {
        return;
    }
    poolLock_.Lock();
    pool_->records.destroy(record);
    --liveRecords_;
    poolLock_.Unlock();
}

// Call with the list lock held, as the reserved count passed in is guarded by it. The pool lock is
// taken here.
void CParticleSystemManager::setNextBlockSizeLocked(int64_t reserved) {
    // A block for nothing would be pointless: keep the smallest block then.
    const size_t size =
        reserved > 0 ? static_cast<size_t>(std::min<int64_t>(reserved, INT32_MAX)) : 32;
    poolLock_.Lock();
    pool_->records.setNextSize(size);
    pool_->nextSize = size;
    poolLock_.Unlock();
}

int32_t CParticleSystemManager::reserveForSystem(CParticleSystem& system, int32_t count) {
    listLock_.Lock();
    // Only the change counts against the budget. With 900 reserved, a budget of 1000 and a system
    // going from 100 to 300, the excess is 900 + 200 - 1000 = 100.
    const int64_t excess = reserved_ + (int64_t{count} - system.reservedParticles) - budget_;
    if (excess > 0) {
        reclaimParticles(static_cast<int32_t>(std::min<int64_t>(excess, INT32_MAX)));
    }
    // Read after the reclaim, which may have lowered reserved_.
    const int64_t others = reserved_ - system.reservedParticles;
    const int64_t room = std::max<int64_t>(kMaxLiveParticles - others, 0);
    int32_t granted = count;
    // If the limit were 10000 and the others held 9800, a request for 500 would be granted 200.
    if (int64_t{count} > room) {
        granted = static_cast<int32_t>(room);
        if (!liveBoundLogged_) {
            liveBoundLogged_ = true;
            logf(ELL_WARNING,
                 "particle system \"%s\" asks for %d particles where the live systems "
                 "together may hold %d: it gets %d.",
                 system.name.empty() ? "(unnamed)" : system.name.c_str(), count, kMaxLiveParticles,
                 granted);
        }
    } else if (others + count <= kMaxLiveParticles / 2) {
        liveBoundLogged_ = false;
    }
    // A system given nothing keeps its reservation of none and asks again
    // at its next birth.
    reserveParticles(system, granted);
    listLock_.Unlock();
    return granted;
}

void CParticleSystemManager::reserveParticles(CParticleSystem& system, int32_t count) {
    // The shared counter and the pool's block size change under the list lock:
    // systems step on several threads.
    listLock_.Lock();
    // Adds the difference, so reserving again replaces the system's earlier share instead of
    // adding to it.
    reserved_ += int64_t{count} - system.reservedParticles;
    setNextBlockSizeLocked(reserved_);
    // Capacity only grows here. It is also the ceiling that resizeParticles() enforces.
    if (count > 0 && system.particles.capacity() < static_cast<size_t>(count)) {
        system.particles.reserve(static_cast<size_t>(count));
    }
    // The buffers of a system without a particle limit are sized by the
    // reservation, so it is recorded first.
    system.reservedParticles = count;
    system.reserveBuffers();
    listLock_.Unlock();
}

// Does not return records to the pool: the caller must have freed them already, as reset() and the
// system's destructor do.
void CParticleSystemManager::releaseParticles(CParticleSystem& system) {
    listLock_.Lock();
    reserved_ -= system.reservedParticles;
    std::vector<SParticle*>().swap(system.particles);
    system.releaseBuffers();
    system.reservedParticles = 0;
    listLock_.Unlock();
}

void CParticleSystemManager::reclaimParticles(int32_t count) {
    if (count <= 0) {
        return;
    }
    listLock_.Lock();
    for (SSystemListEntry* e = head_; e != nullptr && count > 0; e = e->next) {
        CParticleSystem* system = e->system;
        if (system == nullptr || system->active) {
            break;
        }
        // A system in the middle of its step holds its lock and may be waiting for the list lock
        // held here, so waiting for it could deadlock. It is passed over instead.
        if (!system->lock.TryLock()) {
            continue;
        }
        const size_t capacity = system->particles.capacity();
        if (capacity >= 1) {
            // A suspended system may still hold records; they go back to the
            // pool before its storage does, or they would be lost for good.
            for (SParticle* p : system->particles) {
                freeParticle(p);
            }
            reserved_ -= system->reservedParticles;
            // Swapping with an empty temporary gives up the storage, which clear() would keep.
            std::vector<SParticle*>().swap(system->particles);
            system->releaseBuffers();
            system->reservedParticles = 0;
            // Counts capacity, not live particles. To recover 100 from idle systems with room for
            // 60 each, the first leaves 40 and the second -20, which ends the loop.
            count -= static_cast<int32_t>(capacity);
        }
        system->lock.Unlock();
    }
    listLock_.Unlock();
}

// Moves the system to the tail, away from the end where reclaims begin. A system without a list
// entry is left unchanged, its active flag included.
void CParticleSystemManager::markActive(CParticleSystem& system) {
    listLock_.Lock();
    if (!system.active && system.listEntry != nullptr) {
        unlink(system.listEntry);
        SSystemListEntry* entry = makeEntry(&system);
        entry->previous = tail_;
        (tail_ != nullptr ? tail_->next : head_) = entry;
        tail_ = entry;
        system.listEntry = entry;
        system.active = true;
    }
    listLock_.Unlock();
}

void CParticleSystemManager::markInactive(CParticleSystem& system) {
    listLock_.Lock();
    if (system.active && system.listEntry != nullptr) {
        unlink(system.listEntry);
        SSystemListEntry* entry = makeEntry(&system);
        // Placed at the head, so the system that went idle last is the first to be reclaimed.
        entry->next = head_;
        (head_ != nullptr ? head_->previous : tail_) = entry;
        head_ = entry;
        system.listEntry = entry;
        system.active = false;
    }
    listLock_.Unlock();
}

int32_t CParticleSystemManager::getReserved() {
    listLock_.Lock();
    // The counter is 64 bits wide, so it is capped before narrowing.
    const auto value = static_cast<int32_t>(std::min<int64_t>(reserved_, INT32_MAX));
    listLock_.Unlock();
    return value;
}

int32_t CParticleSystemManager::getLiveRecords() {
    poolLock_.Lock();
    const int32_t value = liveRecords_;
    poolLock_.Unlock();
    return value;
}

int32_t CParticleSystemManager::getSystemCount() {
    listLock_.Lock();
    const int32_t value = systemCount_;
    listLock_.Unlock();
    return value;
}

size_t CParticleSystemManager::getNextBlockSize() {
    poolLock_.Lock();
    const size_t value = pool_->nextSize;
    poolLock_.Unlock();
    return value;
}

}  // namespace vertix::particles
