/*
 * Exercises the particle system manager and the record pool through storage budgets, list order,
 * reclaiming, locking and slot reuse. The manager is one process-wide object, so tests share its
 * totals and system list, and both must be handed back clean. The fixture's tests get their
 * systems from a helper and release them at teardown, while the threaded test does so itself after
 * its joins. Systems sit in one list, inactive ones in front and active ones behind, and a reclaim
 * works from the front. The pool test builds its own pool and touches no shared state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "vertix/particles/particle_record_pool.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"

using namespace vertix::particles;

namespace {

// Systems made for one test and released at its end, so that the process-wide
// manager goes back to what it held before.
class ParticleManager : public ::testing::Test {
protected:
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    std::vector<CParticleSystem*> made;

    // The fixture keeps ownership of the returned system; a test that deleted it would cause a
    // second delete in TearDown.
    CParticleSystem* make() {
        made.push_back(manager.createSystem());
        return made.back();
    }
    void TearDown() override {
        // The manager lets go of each system before it is deleted. The totals are absolute, so
        // anything left reserved here would also upset later tests.
        for (CParticleSystem* s : made) {
            manager.releaseSystem(s);
            delete s;
        }
        EXPECT_EQ(manager.getReserved(), 0);
        EXPECT_EQ(manager.getLiveRecords(), 0);
    }
    // A snapshot from front to back; marking a system afterwards does not change a list already
    // taken.
    std::vector<CParticleSystem*> order() {
        std::vector<CParticleSystem*> out;
        manager.forEachSystem([&](CParticleSystem* s) { out.push_back(s); });
        return out;
    }
};

}  // namespace

TEST_F(ParticleManager, InactiveSystemsLoseTheirStorageFirstWhenTheBudgetIsExceeded) {
    ASSERT_EQ(manager.getBudget(), 1500);
    CParticleSystem* first = make();
    CParticleSystem* second = make();
    manager.reserveForSystem(*first, 1000);
    EXPECT_EQ(first->particles.capacity(), 1000u);
    EXPECT_EQ(first->reservedParticles, 1000);
    EXPECT_EQ(manager.getNextBlockSize(), 1000u);
    manager.markActive(*first);
    manager.markInactive(*first);  // it emptied: to the front
    EXPECT_EQ(order().front(), first);
    // 1000 + 800 is 300 over the budget of 1500, yet the first system loses all 1000, since
    // storage goes by whole systems. That leaves 800.
    manager.reserveForSystem(*second, 800);
    EXPECT_EQ(first->particles.capacity(), 0u);
    EXPECT_EQ(first->reservedParticles, 0);
    EXPECT_EQ(manager.getReserved(), 800);
    EXPECT_EQ(manager.getNextBlockSize(), 800u);
    // The first reserves again when it next emits; the budget only advises,
    // and the second, now live, keeps its storage.
    manager.markActive(*second);
    manager.reserveForSystem(*first, 1000);
    EXPECT_EQ(manager.getReserved(), 1800);
    EXPECT_EQ(first->particles.capacity(), 1000u);
}

TEST_F(ParticleManager, ReclaimSkipsLockedSystemsAndStopsAtTheActivePart) {
    CParticleSystem* locked = make();
    CParticleSystem* free = make();
    CParticleSystem* busy = make();
    for (CParticleSystem* s : {locked, free, busy}) {
        manager.reserveParticles(*s, 100);
        manager.markActive(*s);
    }
    // Each newly inactive system goes to the front, so this order puts the locked one ahead of the
    // free one and the reclaim has to get past it.
    manager.markInactive(*free);
    manager.markInactive(*locked);  // front: locked, free; behind: busy (active)
    ASSERT_EQ(order()[0], locked);
    ASSERT_EQ(order()[1], free);

    // A zero or negative request frees nothing, so the three reservations of 100 stay.
    manager.reclaimParticles(0);
    manager.reclaimParticles(-5);
    EXPECT_EQ(manager.getReserved(), 300);

    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        locked->lock.Lock();
        held = true;
        while (!release) {
            std::this_thread::yield();
        }
        locked->lock.Unlock();
    });
    while (!held) {
        std::this_thread::yield();
    }
    // Asks for more than the 300 reserved, but only the free system can give its 100. The holder
    // lets go only after this call returns, so a reclaim that waited for the lock would hang here.
    manager.reclaimParticles(1000);
    release = true;
    holder.join();
    EXPECT_EQ(locked->particles.capacity(), 100u);
    EXPECT_EQ(free->particles.capacity(), 0u);
    EXPECT_EQ(busy->particles.capacity(), 100u);
    EXPECT_EQ(manager.getReserved(), 200);
}

TEST_F(ParticleManager, ReclaimingASuspendedSystemReturnsItsRecordsToThePool) {
    CParticleSystem* s = make();
    manager.reserveParticles(*s, 8);
    s->resizeParticles(8);
    EXPECT_EQ(manager.getLiveRecords(), 8);
    // Suspended by its update rate while it still had particles.
    manager.markActive(*s);
    manager.markInactive(*s);
    // Asking for a single particle still drops the whole reservation of 8, together with the 8
    // live records.
    manager.reclaimParticles(1);
    EXPECT_EQ(s->particles.capacity(), 0u);
    EXPECT_EQ(manager.getLiveRecords(), 0);
}

TEST_F(ParticleManager, MarkingMovesEntriesOnlyOnAChange) {
    CParticleSystem* a = make();
    CParticleSystem* b = make();
    CParticleSystem* c = make();
    EXPECT_FALSE(a->active);
    const int32_t count = manager.getSystemCount();
    // The entry pointer shows whether a system was moved: marking it with the state it already has
    // must leave this unchanged.
    SSystemListEntry* entry = a->listEntry;
    manager.markInactive(*a);  // already inactive
    EXPECT_EQ(a->listEntry, entry);
    manager.markActive(*a);
    EXPECT_TRUE(a->active);
    entry = a->listEntry;
    manager.markActive(*a);
    EXPECT_EQ(a->listEntry, entry);
    std::vector<CParticleSystem*> list = order();
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list.back(), a);
    // New systems start inactive, so each is made active first; otherwise marking it inactive
    // would be no change and would not bring it to the front.
    manager.markActive(*b);
    manager.markInactive(*b);
    manager.markActive(*c);
    manager.markInactive(*c);
    list = order();
    // Most recently emptied first.
    EXPECT_EQ(list[0], c);
    EXPECT_EQ(list[1], b);
    EXPECT_EQ(manager.getSystemCount(), count);
}

TEST(ParticleManagerThreads, TwoSystemsResizeWhileAThirdReclaims) {
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    CParticleSystem* systems[3] = {manager.createSystem(), manager.createSystem(),
                                   manager.createSystem()};
    std::atomic<bool> stop{false};
    auto stepper = [&](CParticleSystem* s) {
        for (int i = 0; i < 2000; ++i) {
            s->lock.Lock();
            // Another thread may have reclaimed the storage since the last step, so it is checked
            // and restored under the same lock that covers the resize. The resize asks for at most
            // 49, within the 50 reserved.
            if (s->particles.capacity() == 0) {
                manager.reserveForSystem(*s, 50);
            }
            s->resizeParticles(static_cast<size_t>(i % 50));
            // Read while the lock is held, because the particles may change once it is released.
            // It is false on every fiftieth step, when i % 50 is 0, and the system then becomes
            // inactive.
            const bool any = !s->particles.empty();
            s->lock.Unlock();
            if (any) {
                manager.markActive(*s);
            } else {
                manager.markInactive(*s);
            }
        }
    };
    std::thread a(stepper, systems[0]);
    std::thread b(stepper, systems[1]);
    std::thread c([&] {
        while (!stop) {
            systems[2]->lock.Lock();
            // This equals the whole budget, so 50 held by either stepper brings the total to 1550
            // and puts pressure on inactive systems.
            manager.reserveForSystem(*systems[2], 1500);
            manager.releaseParticles(*systems[2]);
            systems[2]->lock.Unlock();
        }
    });
    a.join();
    b.join();
    // Set only after both steppers finish, so the third thread keeps competing with them
    // throughout.
    stop = true;
    c.join();
    for (CParticleSystem* s : systems) {
        // Each stepper ends on 1999 % 50 = 49 particles, so the zero totals below depend on the
        // release returning live records too.
        manager.releaseSystem(s);
        delete s;
    }
    EXPECT_EQ(manager.getReserved(), 0);
    EXPECT_EQ(manager.getLiveRecords(), 0);
}

TEST(ParticleRecordPool, BlocksFollowTheNextSizeAndFreedSlotsAreTakenBeforeANewBlock) {
    CParticleRecordPool pool{32};
    std::vector<SParticle*> first;
    for (int i = 0; i < 32; ++i) {
        first.push_back(pool.construct());
    }
    // One block, handed out front to back in slots of the record size
    // rounded up to 8 bytes.
    EXPECT_EQ(pool.getBlockCount(), 1u);
    for (int i = 1; i < 32; ++i) {
        EXPECT_EQ(reinterpret_cast<uint8_t*>(first[i]) - reinterpret_cast<uint8_t*>(first[i - 1]),
                  static_cast<ptrdiff_t>(CParticleRecordPool::kSlotSize));
    }
    EXPECT_EQ(pool.getNextSize(), 64u);
    // Replaces the doubled size of 64 for the next block only; the existing 32 slots are
    // unaffected.
    pool.setNextSize(5);

    // Records freed in any order come back, with the defaults, before the
    // pool asks for another block.
    std::set<SParticle*> freed;
    for (int i : {31, 0, 17, 3, 4}) {
        // Values other than the defaults, so that a reused slot that was not reset would show up
        // below.
        first[i]->age = 2.0f;
        first[i]->color[1] = 9;
        pool.destroy(first[i]);
        freed.insert(first[i]);
    }
    pool.destroy(nullptr);
    std::set<SParticle*> again;
    for (int i = 0; i < 5; ++i) {
        SParticle* p = pool.construct();
        again.insert(p);
        EXPECT_EQ(p->age, 0.0f);
        EXPECT_EQ(p->color[1], 255);
    }
    // Compared as sets, so the order in which freed slots come back is left open.
    EXPECT_EQ(again, freed);
    EXPECT_EQ(pool.getBlockCount(), 1u);

    // The next block holds the size set, which then doubles.
    std::set<SParticle*> second;
    for (int i = 0; i < 5; ++i) {
        second.insert(pool.construct());
    }
    EXPECT_EQ(pool.getBlockCount(), 2u);
    EXPECT_EQ(second.size(), 5u);
    EXPECT_EQ(pool.getNextSize(), 10u);
    // The block of 5 is full, so this sixth record opens a block of 10 and the next size becomes
    // 20.
    pool.construct();
    EXPECT_EQ(pool.getBlockCount(), 3u);
    EXPECT_EQ(pool.getNextSize(), 20u);
}
