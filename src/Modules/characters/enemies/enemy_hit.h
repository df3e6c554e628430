// The level's list of line-trapped and wall-sealed enemies. A defeated,
// trapped enemy stays in the city until enough newer ones are trapped; the
// list keeps the ids of the five most recent, oldest first, and marks an
// enemy it lets go (status bit 0x800) so that its seal is taken off when the
// level or its graph destroys it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

class CTrappedEnemyList {
public:
    static constexpr std::size_t kMaxTrapped = 5;

    // Registers itself as the level's list; one at a time.
    CTrappedEnemyList();
    // Empties the list and unregisters it.
    ~CTrappedEnemyList();
    CTrappedEnemyList(const CTrappedEnemyList&) = delete;
    CTrappedEnemyList& operator=(const CTrappedEnemyList&) = delete;

    // The level's list; null while no level exists.
    static CTrappedEnemyList* Instance();

    bool Contains(int32_t id) const;
    // Removes and answers the oldest id (-1 when empty).
    int32_t PopOldest();
    void Append(int32_t id) { ids.push_back(id); }
    std::size_t Count() const { return ids.size(); }
    const std::deque<int32_t>& Ids() const { return ids; }

private:
    std::deque<int32_t> ids;
};
