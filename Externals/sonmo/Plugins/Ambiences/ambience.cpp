// The ambience packs' reader and the running ambiences' draws. Every length
// and count of a pack is checked against the bytes left in the file before
// it is read or anything is made for it.
#include "Ambiences/ambience.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sonmo/file_system.h"
#include "sonmo/random.h"
#include "sonmo_memory.h"

namespace sonmo_ambiences {

namespace {

// Built by the first Registry() call and freed by UnloadAmbiences. It has no lock, so loading,
// unloading and the making of an ambience must not overlap.
AmbiencePackRegistry* gRegistry = nullptr;
double (*gClock)() = nullptr;

double Now() {
    return gClock != nullptr ? gClock() : sonmo::GetTime();
}

float Unit() {
    return static_cast<float>(sonmo::Random() * 4.656612873077393e-10);  // 2^-31
}

// The pack's bytes with a read position; every read fails past the end.
class PackReader {
public:
    explicit PackReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool Bytes(void* out, int64_t count) {
        // The count is compared as a 64-bit value before anything is copied, so a refused read
        // changes neither the output nor the position.
        if (count < 0 || count > Left()) {
            return false;
        }
        std::memcpy(out, bytes_.data() + at_, static_cast<size_t>(count));
        at_ += count;
        return true;
    }
    bool I32(int32_t* v) { return Bytes(v, 4); }
    bool F32(float* v) { return Bytes(v, 4); }
    // A length-prefixed text; lengths below 1 are empty and read nothing more.
    bool Text(std::string* out, int32_t length) {
        out->clear();
        if (length < 1) {
            return true;
        }
        if (length > Left()) {
            return false;
        }
        out->assign(reinterpret_cast<const char*>(bytes_.data() + at_),
                    static_cast<size_t>(length));
        at_ += length;
        return true;
    }
    int64_t Left() const { return static_cast<int64_t>(bytes_.size()) - at_; }

private:
    std::vector<uint8_t> bytes_;
    int64_t at_ = 0;
};

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
    sonmo::FileSystemInterface* files = sonmo::SonmoNewFileSystem();
    sonmo::FileInterface* file =
        files != nullptr && path != nullptr ? files->OpenFile(path, 6) : nullptr;
    if (file == nullptr) {
        return false;
    }
    // Starts at -1 so that a failed seek to the end counts as a failed read.
    int32_t size = -1;
    if (file->Seek(0, 2) == 0) {
        size = file->Tell();
    }
    bool ok = size >= 0 && file->Seek(0, 0) == 0;
    if (ok) {
        bytes->resize(static_cast<size_t>(size));
        // One item of `size` bytes is asked for, so a result of 1 means the whole file arrived. An
        // empty file passes without a read, and Load then refuses it for want of a tag.
        ok = size == 0 || file->Read(bytes->data(), size, 1) == 1;
    }
    files->CloseFile(file);
    return ok;
}

}  // namespace

// Names that differ in case alone are one key, both in the registry and among an ambience's
// sounds.
bool NoCase::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

AmbiencePackRegistry* Registry() {
    if (gRegistry == nullptr) {
        gRegistry = new AmbiencePackRegistry();
    }
    return gRegistry;
}

void SetAmbienceClock(double (*clock)()) {
    gClock = clock;
}

bool AddAmbiences(const char* path) {
    return Load(Registry(), path);
}

bool LoadAmbiences(const char* path) {
    // Cleared before the file is opened, so a path that cannot be read leaves the registry empty.
    // Running ambiences are not touched.
    Registry()->clear();
    return Load(Registry(), path);
}

void UnloadAmbiences() {
    delete gRegistry;
    gRegistry = nullptr;
}

// Ambiences are added one by one as they are read, so a pack that fails halfway returns false but
// leaves its earlier ones registered.
bool Load(AmbiencePackRegistry* registry, const char* path) {
    std::vector<uint8_t> bytes;
    if (registry == nullptr || !ReadWholeFile(path, &bytes)) {
        return false;
    }
    PackReader r(std::move(bytes));
    char tag[4];
    char version[6];
    char section[4];
    int32_t unused = 0;
    int32_t count = 0;
    // The short-circuit chain reads the 26 header bytes in file order, so its terms cannot be
    // rearranged.
    if (!r.Bytes(tag, 4) || std::memcmp(tag, "zowa", 4) != 0 || !r.I32(&unused) ||
        !r.Bytes(version, 6) || !r.Bytes(section, 4) || std::memcmp(section, "data", 4) != 0 ||
        !r.I32(&unused) || !r.I32(&count)) {
        return false;
    }
    const bool v2 = std::memcmp(version, "v2.0.0", 6) == 0;
    const bool v3 = std::memcmp(version, "v3.0.0", 6) == 0;
    if (!v2 && !v3) {
        return false;
    }
    // Each ambience takes at least 20 bytes: more than the file holds is refused.
    if (count > r.Left() / 20) {
        std::fprintf(stderr, "ambience pack %s: %d ambiences do not fit the file\n", path, count);
        return false;
    }
    for (int32_t a = 0; a < count; ++a) {
        int32_t length = 0;
        std::string name;
        AmbienceFileParams params;
        float defaultMin = 0.0f;
        float defaultMax = 0.0f;
        int32_t sounds = 0;
        // The v2 layout has two more floats between the delays and the sound count, a distance
        // range shared by all sounds of the ambience. In v3 each sound carries its own.
        if (!r.I32(&length) || !r.Text(&name, length) || !r.I32(&length) ||
            !r.Text(&params.loopSound, length) || !r.I32(&params.historySize) ||
            !r.F32(&params.minDelay) || !r.F32(&params.maxDelay) ||
            (v2 && (!r.F32(&defaultMin) || !r.F32(&defaultMax))) || !r.I32(&sounds)) {
            std::fprintf(stderr, "ambience pack %s: ambience %d is cut short\n", path, a);
            return false;
        }
        // Every sound takes at least its 4-byte length. Dividing the bytes left, rather than
        // multiplying the count, keeps a huge count from overflowing.
        if (sounds > r.Left() / 4) {
            std::fprintf(stderr, "ambience pack %s: %d sounds do not fit the file\n", path, sounds);
            return false;
        }
        // A count below 1 is an empty list.
        sounds = std::max(sounds, 0);
        // Four sounds with a history of 6 give a history of 3, so that one of the four stays free
        // to be drawn. No sounds gives -1, which PickSound treats as no history.
        if (params.historySize >= sounds) {
            params.historySize = sounds - 1;
        }
        for (int32_t s = 0; s < sounds; ++s) {
            std::string sound;
            AmbienceSoundEntry entry;
            if (!r.I32(&length)) {
                return false;
            }
            // An entry without a name is its length alone, so the next entry follows at once.
            if (length < 1) {
                continue;
            }
            float weight = 0.0f;
            if (!r.Text(&sound, length) || !r.F32(&entry.extraDelay) ||
                (v3 &&
                 (!r.F32(&weight) || !r.F32(&entry.minDistance) || !r.F32(&entry.maxDistance)))) {
                std::fprintf(stderr, "ambience pack %s: a sound of %s is cut short\n", path,
                             name.c_str());
                return false;
            }
            // Weights are kept as tenths, cut to an integer: 0.25 becomes 2 and 0.05 becomes 0.
            // The range test turns negative, NaN and oversized values into 0 before the cast,
            // which could not represent them.
            const float scaled = weight * 10.0f;
            entry.weight =
                scaled > 0.0f && scaled < 2147483647.0f ? static_cast<int32_t>(scaled) : 0;
            params.sounds.emplace(sound, entry);  // the first of a name stays
        }
        // Tested after all fields are read, so the reader already stands at the next ambience. The
        // first ambience of a name wins, and one with nothing to play is dropped.
        if (registry->count(name) != 0 || (params.loopSound.empty() && params.sounds.empty())) {
            continue;
        }
        if (v2) {
            // v2 stores no weights, so each sound gets an equal share: three sounds get 333 each.
            const int32_t weight =
                params.sounds.empty() ? 0 : static_cast<int32_t>(1000.0 / params.sounds.size());
            for (auto& [sound, entry] : params.sounds) {
                entry.minDistance = defaultMin;
                entry.maxDistance = defaultMax;
                entry.weight = weight;
            }
        }
        registry->emplace(name, std::move(params));
    }
    return true;
}

// ---- Ambience ----

Ambience::Ambience(const AmbienceParams& params) : internal_(new AmbienceInternal(params)) {}

Ambience::~Ambience() {
    delete internal_;
}

bool Ambience::IsValid() const {
    return internal_->IsValid();
}
void Ambience::Start(const int32_t* flag) {
    internal_->Start(flag != nullptr ? *flag : 0);
}
void Ambience::Stop() {
    internal_->Stop();
}
void Ambience::Pause() {
    internal_->Pause();
}
void Ambience::Resume() {
    internal_->Resume();
}
void Ambience::Tick() {
    internal_->Tick();
}

// ---- AmbienceInternal ----

AmbienceInternal::AmbienceInternal(const AmbienceParams& params) {
    // Read directly rather than through Registry(), so a lookup before any load leaves the
    // ambience invalid instead of creating an empty registry.
    if (params.name == nullptr || gRegistry == nullptr) {
        return;
    }
    const auto found = gRegistry->find(params.name);
    if (found == gRegistry->end()) {
        return;
    }
    flag_ = params.flag;
    callback_ = params.callback;
    user_ = params.user;
    // A full copy, so clearing or unloading the registry later does not affect this ambience.
    params_ = found->second;
    for (const auto& [name, entry] : params_.sounds) {
        candidates_.push_back({name, entry.weight});
    }
    valid_ = true;
}

void AmbienceInternal::Start(int32_t flag) {
    sonmo::MutexHold hold(lock_);
    if (!valid_) {
        return;
    }
    lastFire_ = Now();
    firstDelay_ = true;
    // With a nonzero flag the delay keeps its value, 0 on a new or stopped ambience, so the first
    // tick after some time has passed fires.
    if (flag == 0) {
        ComputeNextDelay();
    }
    // State 2 is paused: the loop was already handed out, so it is not sent again. The callback
    // runs with lock_ held.
    if (state_ != 2 && !params_.loopSound.empty() && callback_ != nullptr) {
        callback_(params_.loopSound.c_str(), flag_, user_, 0.0f, 0.0f, 0.0f);
    }
    state_ = 1;
}

bool AmbienceInternal::PickSound() {
    if (candidates_.empty()) {
        return false;
    }
    // Weighted draw: with weights 20, 0 and 30 the sum is 50. A random 73 gives t = 23, and the
    // running sums 20, 20, 50 first pass it at the third candidate. Zero weights are thus skipped
    // while any other is positive.
    int64_t sum = 0;
    for (const Candidate& c : candidates_) {
        sum += std::max(c.weight, 0);
    }
    const int64_t r = sonmo::Random();
    const int64_t t = sum > 0 ? r % sum : r;
    // With every weight 0 the last candidate is taken.
    size_t chosen = candidates_.size() - 1;
    int64_t running = 0;
    for (size_t i = 0; i < candidates_.size() && sum > 0; ++i) {
        running += std::max(candidates_[i].weight, 0);
        if (running > t) {
            chosen = i;
            break;
        }
    }
    current_ = candidates_[chosen].name;
    // The drawn sound leaves the candidates and waits in the history. With a history of 2, a sound
    // drawn first sits out the second and third draws and comes back at the end of the third.
    if (params_.historySize >= 1) {
        history_.push_back(candidates_[chosen]);
        candidates_[chosen] = candidates_.back();
        candidates_.pop_back();
        if (static_cast<int32_t>(history_.size()) > params_.historySize) {
            candidates_.push_back(history_.front());
            history_.pop_front();
        }
    }
    return true;
}

void AmbienceInternal::ComputeOffset() {
    const auto found = params_.sounds.find(current_);
    // Without a maximum distance the sound is placed at the origin.
    if (found == params_.sounds.end() || found->second.maxDistance <= 0.0f) {
        offset_[0] = offset_[1] = offset_[2] = 0.0f;
        return;
    }
    const AmbienceSoundEntry& e = found->second;
    // A point on a flat ring around the origin: for distances 5 to 15, draws of 0.5 and 0.25 give
    // a distance of 10 at a quarter turn, about (0, 10, 0).
    const float distance = e.minDistance + (e.maxDistance - e.minDistance) * Unit();
    const float angle = 6.2831855f * Unit();
    offset_[0] = distance * std::cos(angle);
    offset_[1] = distance * std::sin(angle);
    offset_[2] = 0.0f;
}

void AmbienceInternal::ComputeNextDelay() {
    float base = params_.minDelay;
    // The first delay after a start ranges from 0 rather than minDelay, so an ambience may be
    // heard early.
    if (firstDelay_) {
        base = 0.0f;
        firstDelay_ = false;
    }
    float extra = 0.0f;
    const auto found = current_.empty() ? params_.sounds.end() : params_.sounds.find(current_);
    if (found != params_.sounds.end()) {
        extra = found->second.extraDelay;
    }
    // With delays 4 to 10, an extra of 2 and a draw of 0.5, the result is 4 + 2 + 3 = 9 seconds. A
    // maximum at or below the base adds no random part.
    const float span = params_.maxDelay - base;
    nextDelay_ = base + extra;
    if (span >= 0.000001f) {
        nextDelay_ += span * Unit();
    }
}

void AmbienceInternal::Tick() {
    sonmo::MutexHold hold(lock_);
    if (!valid_ || state_ != 1) {
        return;
    }
    const double now = Now();
    // The delay test comes first, so no random number is spent on a tick that is not due.
    if (now - lastFire_ > nextDelay_ && PickSound()) {
        ComputeOffset();
        if (callback_ != nullptr) {
            callback_(current_.c_str(), flag_, user_, offset_[0], offset_[1], offset_[2]);
        }
        // Runs after PickSound because the extra delay belongs to the sound just fired.
        ComputeNextDelay();
        lastFire_ = now;
    }
}

void AmbienceInternal::Stop() {
    sonmo::MutexHold hold(lock_);
    if (!valid_ || (state_ != 1 && state_ != 2)) {
        return;
    }
    state_ = 3;
    // Sounds still waiting in the history become candidates again, so a later start draws from the
    // full set.
    while (!history_.empty()) {
        candidates_.push_back(history_.front());
        history_.pop_front();
    }
    offset_[0] = offset_[1] = offset_[2] = 0.0f;
    nextDelay_ = 0.0f;
    current_.clear();
}

void AmbienceInternal::Pause() {
    sonmo::MutexHold hold(lock_);
    if (state_ == 1) {
        state_ = 2;
        pauseTime_ = Now();
    }
}

void AmbienceInternal::Resume() {
    sonmo::MutexHold hold(lock_);
    if (state_ == 2) {
        state_ = 1;
        // Moves the last firing forward by the paused time. Fired at 100, paused at 103 and
        // resumed at 110, it becomes 107, and 3 seconds of the delay still count as passed.
        lastFire_ += Now() - pauseTime_;
    }
}

}  // namespace sonmo_ambiences
