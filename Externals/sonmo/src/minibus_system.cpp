/*
 * Mixes stereo 32-bit blocks through two auxiliary buses, AUX1 and AUX2, into the caller's master
 * buffer. Attached generators wait in a pending list until _InitializeBusBuffers, the per-block
 * entry point, moves them to the active list, advances the fades, runs the generators and then
 * processes AUX1 before AUX2. busMutex_ is held for that whole call; where locks nest, it is taken
 * first and pendingMutex_ or a bus's own mutex inside it. Gains are faded as floats and applied as
 * Q14 integers, 16384 being unity.
 */
#include "sonmo_minibus_system.h"

#include <cstring>

#include "sonmo/debug_json_writer.h"
#include "sonmo/output_format.h"

namespace sonmo {

namespace {

MiniBusManager* gManager = nullptr;
// The mix rate effects are configured with.
int32_t gEffectRate = 44100;

// A local static is built on first use, so the lock is ready even for a caller that runs during
// static initialisation.
Mutex& InstanceLock() {
    static Mutex lock;
    return lock;
}

// Only `name` is folded to upper case, so `expected` must be given in capitals. "aux1" matches
// "AUX1"; "AUX12" does not, because both strings have to end together.
bool NameIs(const char* name, const char* expected) {
    if (name == nullptr) {
        return false;
    }
    for (; *name != '\0' && *expected != '\0'; ++name, ++expected) {
        const char c = *name >= 'a' && *name <= 'z' ? static_cast<char>(*name - 32) : *name;
        if (c != *expected) {
            return false;
        }
    }
    return *name == *expected;
}

// target += in × g (Q14), with the two gains that need no multiplication.
void Send(const int32_t* in, int32_t* target, int32_t samples, int32_t gain) {
    if (gain == 0) {
        return;
    }
    if (gain == 16384) {
        for (int32_t i = 0; i < samples; ++i) {
            target[i] += in[i];
        }
        return;
    }
    for (int32_t i = 0; i < samples; ++i) {
        // A 64-bit product: the same sum as the 32-bit fixed-point one
        // wherever that does not wrap, and a loud bus keeps its sign.
        target[i] += static_cast<int32_t>((int64_t{gain} * in[i]) >> 14);
    }
}

}  // namespace

int32_t BusDestinationOf(const char* name) {
    if (NameIs(name, "AUX1")) {
        return kBusAux1;
    }
    if (NameIs(name, "AUX2")) {
        return kBusAux2;
    }
    // An unknown or null name plays on the master, whereas BusNamed answers null for it: the
    // master has no effect or fades to address.
    return kBusMaster;
}

bool DSPInterface::SetFormat(int32_t channels, int32_t flag, float sampleRate) {
    sampleRate_ = sampleRate;
    return channels == 2 && flag == 0;
}

float MiniBusFade::Value() const {
    // With duration 0 the target holds at once. A fade from 1 to 0 over 2 s gives 1 + 0.5 * (0 -
    // 1) / 2 = 0.75 at 0.5 s.
    if (elapsed < duration) {
        return start + (duration > 0.0f ? elapsed * (target - start) / duration : 0.0f);
    }
    return target;
}

MiniBusManager::MiniBusManager() {
    buses_[0] = SONMO_NEW(MiniBus);
    buses_[1] = SONMO_NEW(MiniBus);
    alive_ = buses_[0] != nullptr && buses_[1] != nullptr;
}

MiniBusManager::~MiniBusManager() {
    alive_ = false;
    {
        MutexHold hold(pendingMutex_);
        pending_.clear();
    }
    MutexHold hold(busMutex_);
    active_.clear();
    SonmoDelete(buses_[0]);
    SonmoDelete(buses_[1]);
    buses_[0] = buses_[1] = nullptr;
    SonmoFree(buffers_);
    buffers_ = nullptr;
    capacity_ = 0;
    SonmoFree(wet_);
    wet_ = nullptr;
    wetCapacity_ = 0;
}

MiniBusManager* MiniBusManager::GetInstance() {
    MutexHold hold(InstanceLock());
    if (gManager == nullptr) {
        void* block = SONMO_ALLOC(sizeof(MiniBusManager));
        if (block == nullptr) {
            return nullptr;
        }
        auto* manager = new (block) MiniBusManager();
        // A manager that could not get both buses is never published; the next call tries again
        // from the start.
        if (!manager->alive_) {
            SonmoDelete(manager);
            return nullptr;
        }
        gManager = manager;
    }
    return gManager;
}

void MiniBusManager::DestroyInstance() {
    MutexHold hold(InstanceLock());
    SonmoDelete(gManager);
    gManager = nullptr;
}

void MiniBusManager::SetMixRate(int32_t rate) {
    SetOutputSampleRate(rate);
    MutexHold hold(busMutex_);
    if (!alive_) {
        return;
    }
    mixRate_ = rate;
    // Handed to effects by SetBusDSP when they are installed.
    gEffectRate = rate;
}

int32_t MiniBusManager::GetMixRate() {
    MutexHold hold(busMutex_);
    return mixRate_;
}

void MiniBusManager::AttachDataGeneratorToBus(int32_t destination,
                                              DataGeneratorInterface* generator) {
    // Takes only the pending lock, so attaching does not wait for generators or effects that are
    // running in a mix.
    MutexHold hold(pendingMutex_);
    if (!alive_ || generator == nullptr) {
        return;
    }
    pending_.push_back(Record{destination, generator});
}

void MiniBusManager::DetachDataGenerator(DataGeneratorInterface* generator) {
    // Every record goes: one left behind would be mixed after the generator
    // is deleted.
    {
        // Pending goes first, then active. The other way round, a mix between the two steps could
        // move the record into the list already searched. The pending lock is let go before
        // busMutex_ is taken, since the mix nests them in the opposite order and holding both here
        // could deadlock.
        MutexHold hold(pendingMutex_);
        if (!alive_) {
            return;
        }
        pending_.remove_if([generator](const Record& r) { return r.generator == generator; });
    }
    // Waits for a mix in progress, so no Generate call on this generator from that mix is still
    // running when the method returns.
    MutexHold hold(busMutex_);
    if (!alive_) {
        return;
    }
    active_.remove_if([generator](const Record& r) { return r.generator == generator; });
}

MiniBus* MiniBusManager::BusNamed(const char* name) {
    if (NameIs(name, "AUX1")) {
        return buses_[0];
    }
    if (NameIs(name, "AUX2")) {
        return buses_[1];
    }
    return nullptr;
}

int32_t MiniBusManager::SetBusDSP(const char* busName, DSPInterface* effect) {
    MutexHold hold(busMutex_);
    if (!alive_) {
        return 0;
    }
    MiniBus* bus = BusNamed(busName);
    if (bus == nullptr) {
        return 0;
    }
    // One effect may sit on one bus only: two buses would run the same filter memory over two
    // signals. The other bus's lock is released before this bus's is taken.
    MiniBus* other = bus == buses_[0] ? buses_[1] : buses_[0];
    if (effect != nullptr) {
        MutexHold otherHold(other->mutex);
        if (other->effect == effect) {
            return 0;
        }
    }
    MutexHold busHold(bus->mutex);
    // A null effect empties the bus and counts as success, 1; every refusal returns 0.
    if (effect == nullptr) {
        bus->effectActive = 0;
        if (bus->effect != nullptr) {
            bus->effect->Release();
        }
        bus->effect = nullptr;
        return 1;
    }
    if (!effect->SetFormat(2, 0, static_cast<float>(gEffectRate))) {
        // Refused: the bus keeps what it had, and the caller learns the
        // effect is not installed.
        return 0;
    }
    bus->effectActive = 1;
    if (bus->effect != nullptr) {
        bus->effect->Release();
    }
    bus->effect = effect;
    return 1;
}

void MiniBusManager::ApplyRouteCommand(const MiniBusRouteCommand& command) {
    MutexHold hold(busMutex_);
    if (!alive_) {
        return;
    }
    MiniBus* bus = BusNamed(command.busName.c_str());
    if (bus == nullptr || command.type < 0 || command.type > 2) {
        return;
    }
    MutexHold busHold(bus->mutex);
    const auto restart = [&command](MiniBusFade& fade, float target) {
        // Value() depends on all the fields below, so it is read first; a fade interrupted halfway
        // continues from where it stands.
        fade.start = fade.Value();
        fade.target = target;
        fade.duration = command.fadeSeconds;
        fade.elapsed = 0.0f;
        fade.done = 0;
    };
    // Type 0 fades the dry gain, 1 the wet gain and 2 both, over the same time.
    if (command.type == 0 || command.type == 2) {
        restart(bus->dryFade, command.dryGain);
    }
    if (command.type == 1 || command.type == 2) {
        restart(bus->wetFade, command.wetGain);
    }
}

void MiniBusManager::AdvanceFades(MiniBus* bus, float dt) {
    MutexHold hold(bus->mutex);
    const auto advance = [dt](MiniBusFade& fade, int32_t& gain) {
        if (fade.done) {
            return;
        }
        // The gain changes once per block. With 480 frames at 48000, dt is 0.01 s, and a 0.1 s
        // fade from 1 to 0 first yields 0.9, stored as 14745. A call that finds the time used up
        // stores the target and sets done, which also covers a zero duration.
        if (fade.elapsed < fade.duration) {
            fade.elapsed += dt;
        } else {
            fade.done = 1;
        }
        gain = static_cast<int32_t>(fade.Value() * 16384.0f);
    };
    advance(bus->dryFade, bus->dryGain);
    advance(bus->wetFade, bus->wetGain);
}

void MiniBusManager::ProcessBus(MiniBus* bus, const int32_t* in, int32_t* target, int32_t frames) {
    MutexHold hold(bus->mutex);
    // The wet buffer only grows, at 8 bytes per frame for two 32-bit samples. After a failed
    // allocation the capacity is 0, so the next block asks again.
    if (wetCapacity_ < frames) {
        SonmoFree(wet_);
        wet_ = static_cast<int32_t*>(SONMO_ALLOC(static_cast<uint64_t>(frames) * 8));
        wetCapacity_ = wet_ != nullptr ? frames : 0;
        if (wet_ == nullptr) {
            return;
        }
    }
    const bool wet = bus->effectActive && bus->effect != nullptr && bus->effect->IsActive(1);
    if (wet) {
        // Cleared only for an effect that is run: without one the wet
        // buffer is never read.
        std::memset(wet_, 0, static_cast<size_t>(frames) * 8);
        bus->effect->Process(in, wet_, frames);
    }
    // The dry signal is sent whether or not an effect runs; the effect's output is added on top
    // with its own gain.
    Send(in, target, frames * 2, bus->dryGain);
    if (wet) {
        Send(wet_, target, frames * 2, bus->wetGain);
    }
}

void MiniBusManager::_InitializeBusBuffers(int32_t* out, int32_t frames) {
    MutexHold hold(busMutex_);
    if (!alive_ || frames <= 0) {
        return;
    }
    {
        MutexHold pendingHold(pendingMutex_);
        while (!pending_.empty()) {
            auto it = pending_.begin();
            auto found = active_.begin();
            // Keeps one active record per generator. Attached to AUX1 and then to AUX2 before a
            // block, it ends up on AUX2 and is generated once.
            while (found != active_.end() && found->generator != it->generator) {
                ++found;
            }
            if (found != active_.end()) {
                found->destination = it->destination;
                pending_.erase(it);
            } else {
                // Splicing relinks the existing list node, so the mix allocates nothing here.
                active_.splice(active_.end(), pending_, it);
            }
        }
    }
    const float dt = static_cast<float>(frames) / static_cast<float>(mixRate_);
    AdvanceFades(buses_[0], dt);
    AdvanceFades(buses_[1], dt);
    if (capacity_ < frames) {
        SonmoFree(buffers_);
        // Two stereo buffers in one allocation, 8 bytes per frame each. The second starts after
        // the full capacity of the first, not after this block's frames.
        buffers_ = static_cast<int32_t*>(SONMO_ALLOC(static_cast<uint64_t>(frames) * 16));
        capacity_ = buffers_ != nullptr ? frames : 0;
        if (buffers_ == nullptr) {
            return;
        }
    }
    int32_t* aux1 = buffers_;
    int32_t* aux2 = buffers_ + static_cast<size_t>(capacity_) * 2;
    std::memset(aux1, 0, static_cast<size_t>(frames) * 8);
    std::memset(aux2, 0, static_cast<size_t>(frames) * 8);
    for (const Record& record : active_) {
        int32_t* target = record.destination == kBusAux1     ? aux1
                          : record.destination == kBusAux2   ? aux2
                          : record.destination == kBusMaster ? out
                                                             : nullptr;
        // A record with an unknown destination is skipped: its generator is not asked for samples.
        if (target != nullptr) {
            record.generator->Generate(target, frames, mixRate_);
        }
    }
    // AUX1 has to run first: unless routed to the master, it adds into aux2, which the next call
    // then processes in the same block.
    ProcessBus(buses_[0], aux1, aux1Route_ == 1 ? out : aux2, frames);
    ProcessBus(buses_[1], aux2, out, frames);
}

void MiniBusManager::DumpBuses(DebugJsonWriter* writer) {
    MutexHold hold(busMutex_);
    if (!alive_ || writer == nullptr) {
        return;
    }
    writer->BeginArray("buses");
    for (int32_t i = 0; i < 2; ++i) {
        MiniBus* bus = buses_[i];
        MutexHold busHold(bus->mutex);
        writer->BeginObject();
        writer->WriteString("name", i == 0 ? "AUX1" : "AUX2");
        writer->WriteString("route_to", i == 0 && aux1Route_ != 1 ? "AUX2" : "MASTER");
        writer->WriteNumber("route_dry_gain", bus->dryGain / 16384.0);
        writer->WriteNumber("route_wet_gain", bus->wetGain / 16384.0);
        writer->WriteUInt("dsp_set", bus->effect != nullptr ? 1 : 0);
        std::string text;
        // The effect's text is inserted raw, so a failed or empty result is left out to keep the
        // dump well formed.
        if (bus->effect != nullptr && bus->effect->Serialize(&text) >= 0 && !text.empty()) {
            // The keys are read by the tools that show these dumps: kept as
            // they have always been spelled.
            writer->WriteRaw(i == 0 ? "dps" : "dsp", text.c_str());
        }
        writer->EndObject();
    }
    writer->EndArray();
}

std::vector<std::pair<DataGeneratorInterface*, int32_t>> MiniBusManager::ActiveAttachments() {
    MutexHold hold(busMutex_);
    std::vector<std::pair<DataGeneratorInterface*, int32_t>> records;
    // Generators still pending do not appear until a mix has taken them in.
    for (const Record& record : active_) {
        records.emplace_back(record.generator, record.destination);
    }
    return records;
}

std::pair<int32_t, int32_t> MiniBusManager::BusGains(int32_t bus) {
    MutexHold hold(busMutex_);
    MiniBus* b = buses_[bus == 0 ? 0 : 1];
    MutexHold busHold(b->mutex);
    return {b->dryGain, b->wetGain};
}

}  // namespace sonmo
