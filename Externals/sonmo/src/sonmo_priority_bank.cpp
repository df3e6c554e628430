// Priority banks: each bank admits at most its limit of emitters and, when
// full, refuses the newcomer or steals an entry by its behaviour.
#include <strings.h>
#include <algorithm>
#include <cmath>

#include "sonmo/sonmo_internal.h"

namespace sonmo {

namespace {

// Used for emitters pushed out by a newcomer or by a change of parent, so that they do not break
// off abruptly.
constexpr float kStealFade = 0.05f;

// Limits of 0 to 32 stay as they are; 33 and -1 both become 32. A selector outside 0 to 4 yields
// -1 and so ends up as 32 in AddBank.
int32_t ClampedAddLimit(int32_t limit) {
    return limit >= 33 || limit < 0 ? 32 : limit;
}

int32_t SelectedLimit(const PriorityBankParams& params) {
    return params.limitSelector >= 0 && params.limitSelector < 5
               ? params.limits[params.limitSelector]
               : -1;
}

}  // namespace

// The default bank takes index 0. SetBank refuses to give that index a parent, so it stays at the
// top.
PriorityBankManager::PriorityBankManager(SonmoEngineInternal* engine) : engine_(engine) {
    banks_.reserve(32);
    auto* bank = SONMO_NEW(PriorityBank);
    bank->name = "default";
    bank->entries.reserve(32);
    banks_.push_back(bank);
}

PriorityBankManager::~PriorityBankManager() {
    for (PriorityBank* bank : banks_) {
        SonmoDelete(bank);
    }
}

PriorityBank* PriorityBankManager::Bank(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < banks_.size()
               ? banks_[static_cast<size_t>(index)]
               : nullptr;
}

int32_t PriorityBankManager::AddBank(const PriorityBankParams& params) {
    if (params.name == nullptr) {
        return -1;
    }
    auto* bank = SONMO_NEW(PriorityBank);
    bank->name = params.name;
    // An index naming no bank leaves the new bank without a parent.
    bank->parent = Bank(params.parentIndex);
    bank->threshold = params.threshold;
    bank->limit = ClampedAddLimit(SelectedLimit(params));
    bank->behaviour = params.behaviour;
    bank->priorityOverride = params.priorityOverride;
    bank->overridePriority = params.overridePriority;
    bank->entries.reserve(static_cast<size_t>(bank->limit));
    banks_.push_back(bank);
    return static_cast<int32_t>(banks_.size() - 1);
}

bool PriorityBankManager::SetBank(int32_t index, const PriorityBankParams& params) {
    PriorityBank* bank = Bank(index);
    if (bank == nullptr) {
        return false;
    }
    // A name that differs only in case is left as it was, which matches the lookup in GetBankId.
    if (params.name != nullptr && strcasecmp(params.name, bank->name.c_str()) != 0) {
        bank->name = params.name;
    }
    PriorityBank* parent = Bank(params.parentIndex);
    if (index != 0 && parent != nullptr && parent != bank->parent && parent != bank) {
        bool cycle = false;
        // Follows the new parent to the top. Meeting this bank on the way would close a circle,
        // and Insert and Remove would then recurse without end.
        for (PriorityBank* walk = parent; walk != nullptr; walk = walk->parent) {
            cycle = cycle || walk == bank;
        }
        if (!cycle) {
            // Each entry has a counterpart in the old parent, and Remove reaches it through
            // bank->parent. After the switch those counterparts could no longer be found, so the
            // bank is emptied first and its emitters fade out.
            while (!bank->entries.empty()) {
                Remove(bank, bank->entries.front().emitter, true, true, true);
            }
            bank->parent = parent;
        }
    }
    bank->threshold = params.threshold;
    bank->behaviour = params.behaviour;
    bank->priorityOverride = params.priorityOverride;
    bank->overridePriority = params.overridePriority;
    // As set, without the clamp of AddBank: compared unsigned, a negative
    // limit admits everything.
    bank->limit = SelectedLimit(params);
    // A limit of -1 reads as 4294967295 when unsigned, so the minimum reserves 32 places.
    bank->entries.reserve(std::min<size_t>(32, static_cast<uint32_t>(bank->limit)));
    return true;
}

int32_t PriorityBankManager::GetBankId(const char* name) const {
    if (name == nullptr) {
        return -1;
    }
    for (size_t i = 0; i < banks_.size(); ++i) {
        if (strcasecmp(banks_[i]->name.c_str(), name) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Returns the distance gain, so the lower number belongs to the quieter emitter.
// GetListenerPosition takes engineMutex itself, which is why it is called before the mutex is held
// here.
float PriorityBankManager::Quietness(Emitter* emitter) {
    float listener[3] = {0.0f, 0.0f, 0.0f};
    int32_t model = 2;
    if (engine_ != nullptr) {
        engine_->GetListenerPosition(&listener[0], &listener[1], &listener[2]);
        MutexHold hold(engine_->engineMutex);
        model = engine_->DistanceModel();
    }
    return emitter->DistanceGain(listener, model);
}

// An emitter gets an entry in its own bank and in every bank above it, so a parent's limit covers
// all its children together. The banks above are asked first, and the entry here is added only
// once they accept.
bool PriorityBankManager::Insert(PriorityBank* bank, Emitter* emitter, PriorityBank* child,
                                 int32_t priority) {
    if (emitter == nullptr || priority < bank->threshold) {
        return false;
    }
    // The override changes the priority seen by the banks above; the entry in this bank keeps the
    // one it came with.
    const int32_t parentPriority = bank->priorityOverride ? bank->overridePriority : priority;
    if (static_cast<uint32_t>(bank->entries.size()) < static_cast<uint32_t>(bank->limit)) {
        if (bank->parent != nullptr && !Insert(bank->parent, emitter, bank, parentPriority)) {
            return false;
        }
        bank->entries.push_back({emitter, child, priority});
        return true;
    }
    // Entries may remain from before the limit was set to 0, and without this check one of them
    // could be replaced.
    if (bank->limit == 0) {
        return false;
    }
    std::vector<PriorityBank::Entry>& entries = bank->entries;
    int32_t victim = -1;
    switch (bank->behaviour) {
        // Entries are appended at the end, so the first is the oldest. It gives way whatever its
        // priority.
        case 0:
            victim = entries.empty() ? -1 : 0;
            break;
        // Picks the lowest priority, and the oldest among equals. With entries 3, 1, 1 and a
        // newcomer of 1, behaviour 1 finds nothing below 1 and refuses, while behaviour 2 takes
        // the second entry.
        case 1:
        case 2:
            for (size_t i = 0; i < entries.size(); ++i) {
                const int32_t p = entries[i].priority;
                const bool qualifies = bank->behaviour == 1 ? p < priority : p <= priority;
                if (qualifies &&
                    (victim < 0 || p < entries[static_cast<size_t>(victim)].priority)) {
                    victim = static_cast<int32_t>(i);
                }
            }
            break;
        case 3: {
            // The newcomer competes too and is refused if it is the quietest. With a newcomer at
            // 0.5 and entries at 0.8 and 0.5, a bank without a parent refuses, while one with a
            // parent replaces the second.
            const float newcomer = Quietness(emitter);
            float lowest = newcomer;
            for (size_t i = 0; i < entries.size(); ++i) {
                const float q = Quietness(entries[i].emitter);
                const bool better = bank->parent == nullptr ? q < lowest : q <= lowest;
                if (better) {
                    lowest = q;
                    victim = static_cast<int32_t>(i);
                }
            }
            break;
        }
        default:
            break;
    }
    if (victim < 0) {
        return false;
    }
    // The victim also leaves the banks above, which frees a place there before the newcomer asks
    // for one.
    Remove(bank, entries[static_cast<size_t>(victim)].emitter, true, true, true);
    if (bank->parent != nullptr && !Insert(bank->parent, emitter, bank, parentPriority)) {
        return false;
    }
    bank->entries.push_back({emitter, child, priority});
    return true;
}

// Follows an emitter's chain of entries in both directions. Only the lowest entry, the one without
// a child, clears inBank and starts the fade, so that happens once per emitter.
bool PriorityBankManager::Remove(PriorityBank* bank, Emitter* emitter, bool fade, bool upwards,
                                 bool downwards) {
    auto entry =
        std::find_if(bank->entries.begin(), bank->entries.end(),
                     [emitter](const PriorityBank::Entry& e) { return e.emitter == emitter; });
    if (entry == bank->entries.end()) {
        return false;
    }
    if (upwards && bank->parent != nullptr) {
        // Going up switches off the way down, and going down switches off the way up, so the
        // recursion does not return to this bank.
        Remove(bank->parent, emitter, false, true, false);
    }
    if (downwards) {
        if (entry->child != nullptr) {
            Remove(entry->child, emitter, fade, false, true);
        } else {
            emitter->inBank = false;
            if (fade) {
                emitter->StopWithFade(kStealFade);
            }
        }
    }
    // The recursive removals above never touch this bank's vector.
    bank->entries.erase(entry);
    return true;
}

// Insert does not look for an existing entry, so the emitter has to be removed first, as
// PlayEmitter does.
bool PriorityBankManager::Offer(Emitter* emitter) {
    PriorityBank* bank = Bank(emitter->BankIndex());
    if (bank == nullptr) {
        return false;
    }
    const bool accepted = Insert(bank, emitter, nullptr, emitter->Priority());
    emitter->inBank = accepted;
    return accepted;
}

// Takes the emitter out without stopping it; what happens to the sound is left to the caller.
void PriorityBankManager::Remove(Emitter* emitter) {
    if (emitter->inBank) {
        if (PriorityBank* bank = Bank(emitter->BankIndex())) {
            Remove(bank, emitter, false, true, true);
        }
        emitter->inBank = false;
    }
}

void PriorityBankManager::Purge() {
    for (PriorityBank* bank : banks_) {
        for (size_t i = 0; i < bank->entries.size();) {
            const PriorityBank::Entry& entry = bank->entries[i];
            // Only lowest entries are tested, and removing one also removes its counterparts
            // above. The index stays put after a removal, because the next entry has moved into
            // that place.
            if (entry.child == nullptr && !entry.emitter->IsActiveForBank()) {
                Remove(bank, entry.emitter, false, true, true);
            } else {
                ++i;
            }
        }
    }
}

}  // namespace sonmo
