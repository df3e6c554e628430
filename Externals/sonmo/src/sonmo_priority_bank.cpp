// Priority banks: each bank admits at most its limit of playing emitters.
#include <strings.h>
#include <algorithm>

#include "sonmo/sonmo_internal.h"

namespace sonmo {

PriorityBankManager::PriorityBankManager() {
    Bank bank;
    bank.name = "default";
    banks_.push_back(bank);
}

int32_t PriorityBankManager::AddBank(const PriorityBankParams& params) {
    if (params.name == nullptr) {
        return -1;
    }
    Bank bank;
    bank.name = params.name;
    bank.limit = params.limit >= 33 || params.limit < 0 ? 32 : params.limit;
    bank.behaviour = params.behaviour;
    banks_.push_back(bank);
    return static_cast<int32_t>(banks_.size() - 1);
}

bool PriorityBankManager::SetBank(int32_t index, const PriorityBankParams& params) {
    if (index < 0 || static_cast<size_t>(index) >= banks_.size() || params.name == nullptr) {
        return false;
    }
    Bank& bank = banks_[static_cast<size_t>(index)];
    bank.name = params.name;
    bank.limit = params.limit;
    bank.behaviour = params.behaviour;
    return true;
}

int32_t PriorityBankManager::GetBankId(const char* name) const {
    if (name == nullptr) {
        return -1;
    }
    for (size_t i = 0; i < banks_.size(); ++i) {
        if (strcasecmp(banks_[i].name.c_str(), name) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

bool PriorityBankManager::Offer(Emitter* emitter, Emitter** victim) {
    *victim = nullptr;
    const int32_t index = emitter->BankIndex();
    if (index < 0 || static_cast<size_t>(index) >= banks_.size()) {
        return false;
    }
    Bank& bank = banks_[static_cast<size_t>(index)];
    // The limit compares unsigned: a negative limit admits every emitter.
    if (static_cast<uint32_t>(bank.members.size()) >= static_cast<uint32_t>(bank.limit)) {
        if (bank.behaviour != 1 && bank.behaviour != 2) {
            return false;
        }
        Emitter* lowest = nullptr;
        for (Emitter* member : bank.members) {
            const bool below = bank.behaviour == 1 ? member->Priority() < emitter->Priority()
                                                   : member->Priority() <= emitter->Priority();
            if (below && (lowest == nullptr || member->Priority() < lowest->Priority() ||
                          (member->Priority() == lowest->Priority() &&
                           member->bankOrder < lowest->bankOrder))) {
                lowest = member;
            }
        }
        if (lowest == nullptr) {
            return false;
        }
        Remove(lowest);
        *victim = lowest;
    }
    emitter->inBank = true;
    emitter->bankOrder = order_++;
    bank.members.push_back(emitter);
    return true;
}

void PriorityBankManager::Remove(Emitter* emitter) {
    if (!emitter->inBank) {
        return;
    }
    for (Bank& bank : banks_) {
        bank.members.erase(std::remove(bank.members.begin(), bank.members.end(), emitter),
                           bank.members.end());
    }
    emitter->inBank = false;
}

void PriorityBankManager::Purge() {
    for (Bank& bank : banks_) {
        auto ended = [](Emitter* member) {
            const int32_t code = member->StateCode();
            if (code == kEmitterStopped && !member->IsPlayingOrRequested()) {
                member->inBank = false;
                return true;
            }
            return false;
        };
        bank.members.erase(std::remove_if(bank.members.begin(), bank.members.end(), ended),
                           bank.members.end());
    }
}

}  // namespace sonmo
