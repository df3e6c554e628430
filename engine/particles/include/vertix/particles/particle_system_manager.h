// The process-wide owner of what particle systems share: the record pool, the
// particle budget, and the list of live systems, inactive ones in front so
// that their storage can be reclaimed when another system needs room.
#pragma once
#include <cstdint>
#include <memory>

#include "kqf/lock.h"
#include "vertix/particles/particle_record.h"

namespace vertix::particles {

class CParticleSystem;
class CParticleSystemBase;

// The most particles one system may hold, whatever its data asks: the
// renderers' 16-bit index scheme addresses no more.
constexpr int32_t kMaxSystemParticles = 65536;

// The most particles every live system together may reserve. Each system's
// bound alone lets a scene file of a few kilobytes instance dozens of
// systems at it, gigabytes of particles; a phone draws a few thousand at
// once, and this is one system at its bound. A system past it gets what is
// left (none at all when nothing is).
constexpr int32_t kMaxLiveParticles = 65536;

// The most particle systems alive at once, whatever their particles: each
// costs its update, its emission step and its draw every frame (about 12
// microseconds on a phone's core), so that twenty thousand emitters of three
// particles each, under the particle bound, took a quarter of a second a
// frame. The scenes we ship instance a few dozen; this is about 12 ms.
constexpr int32_t kMaxLiveSystems = 1024;

// The most particle systems one scene file may instance: a scene of
// thousands of emitters would otherwise take every system the program may
// have, and the street's own effects with them. The scenes we ship instance
// a few dozen.
constexpr int32_t kMaxSceneSystems = 256;

struct SSystemListEntry {
    SSystemListEntry* next;
    SSystemListEntry* previous;
    CParticleSystem* system;
};

class CParticleSystemManager {
public:
    static CParticleSystemManager& getInstance();

    CParticleSystem* createSystem();
    // Whether one more system may live (kMaxLiveSystems). The first refusal
    // since the count last fell to half the bound is logged, naming the
    // scene file and its emitter.
    bool roomForSystem(const char* sceneFile, const char* emitter);
    // Unlinks the system; its owner destroys it afterwards.
    void releaseSystem(CParticleSystem* system);

    SParticle* allocateParticle();
    void freeParticle(SParticle* record);

    // Reserves up to `count` slots for the system, reclaiming from inactive
    // systems first when the budget would be exceeded (the emission
    // component's road), and no more than kMaxLiveParticles leaves to it
    // beside the other systems' reservations. Answers the slots reserved;
    // the first shortfall is logged, naming the system.
    int32_t reserveForSystem(CParticleSystem& system, int32_t count);
    // Makes `count` the system's reservation (from none, this adds `count`).
    void reserveParticles(CParticleSystem& system, int32_t count);
    void releaseParticles(CParticleSystem& system);
    void reclaimParticles(int32_t count);
    void markActive(CParticleSystem& system);
    void markInactive(CParticleSystem& system);

    int32_t getBudget() const { return budget_; }
    void setBudget(int32_t budget) { budget_ = budget; }
    int32_t getReserved();
    int32_t getLiveRecords();
    int32_t getSystemCount();
    // The pool's next block size (follows the total reservation).
    size_t getNextBlockSize();
    // The systems in list order, front first (for tests and diagnostics).
    template <typename F>
    void forEachSystem(F&& f) {
        listLock_.Lock();
        for (SSystemListEntry* e = head_; e != nullptr; e = e->next) {
            f(e->system);
        }
        listLock_.Unlock();
    }

private:
    CParticleSystemManager();
    ~CParticleSystemManager();
    void unlink(SSystemListEntry* entry);
    SSystemListEntry* makeEntry(CParticleSystem* system);
    void setNextBlockSizeLocked(int64_t reserved);

    struct SPool;
    int32_t budget_ = 1500;
    // Summed in 64 bits: systems' reservations are bounded one by one, not
    // their number.
    int64_t reserved_ = 0;
    SSystemListEntry* head_ = nullptr;
    SSystemListEntry* tail_ = nullptr;
    int32_t systemCount_ = 0;
    // Whether a reservation was cut at kMaxLiveParticles since the total
    // last fell to half of it: the shortfall is logged once.
    bool liveBoundLogged_ = false;
    bool systemBoundLogged_ = false;
    std::unique_ptr<SPool> pool_;
    int32_t liveRecords_ = 0;
    kqf::SpinLock poolLock_;
    kqf::Mutex listLock_{kqf::Mutex::kRecursive};
};

}  // namespace vertix::particles
