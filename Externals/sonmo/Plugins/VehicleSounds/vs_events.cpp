// The events' state handling, their triggers and the voice each one plays.
#include "VehicleSounds/vs_events.h"

#include <algorithm>
#include <cstdio>

#include "sonmo_memory.h"

namespace vehicle_sounds {

// ---- VSEvent ----

VSEvent::~VSEvent() {
    // voices_ owns the raw pointers, while current_ merely points at one of them, so going through
    // voices_ hands over each voice once.
    for (VSEventSound* voice : voices_) {
        VSDecodingManager::GetInstance()->DeleteLater(voice);
    }
}

void VSEvent::SetIdentity(int32_t id, const char* name) {
    // A null name is stored as an empty string, and a name longer than 31 characters is cut to fit
    // name_ with its terminator.
    id_ = id;
    std::snprintf(name_, sizeof name_, "%s", name != nullptr ? name : "");
}

void VSEvent::Reset() {
    // The voices are rewound but keep their segments, so map_, currentIndex_ and spareIndex_ still
    // describe them and are left alone.
    for (VSEventSound* voice : voices_) {
        voice->Reset();
    }
}

VSEventSound* VSEvent::NewVoice(const VSEventSoundDescription& d, bool startupVoice) {
    // A failed allocation adds nothing to voices_, so the count stays short of samples_ + 1 and
    // the clutch and turbo dump never become ready to trigger.
    VSEventSound* voice = VSLayer::CreateEventSound(d.stream, d.segment, d.loop, startupVoice,
                                                    d.output, d.optionCount, d.optionBytes);
    if (voice != nullptr) {
        voices_.push_back(voice);
    }
    return voice;
}

bool VSEvent::Send(VSEventSound* voice, const VSEventPass& pass, int32_t state, bool restart) {
    // Hands the voice the effective state, which may differ from pass.state. state_ is left to the
    // caller, since a voice refuses a pass whose number is not its channel count: a stereo voice
    // turns down pass 1.
    VSEventContext context;
    context.state = state;
    context.volume = volume_;
    context.restart = restart;
    context.out = pass.out;
    context.frames = pass.frames;
    context.outputRate = pass.outputRate;
    context.pass = pass.pass;
    context.pitch = pass.pitch;
    context.startup = pass.startup;
    return voice->Mix(context);
}

bool VSEvent::Common(const VSEventPass& pass) {
    // Carries a sound on or ends it, and never starts one. While the instance plays, a finished
    // sound is sent 0 and an unfinished one, playing or paused, is sent 1. When the instance
    // leaves state 1, a playing event passes the new state on, or 0 if its sound has already
    // ended. Other combinations leave send at -1, so an event at 0 or 2 waits for its next
    // trigger.
    const bool finished = Finished();
    int32_t send = -1;
    if (pass.state == 1) {
        if (state_ == 1 && finished) {
            send = 0;
        } else if ((state_ == 1 || state_ == 3) && !finished) {
            send = 1;
        }
    } else if (state_ == 1) {
        send = finished ? 0 : pass.state;
    }
    if (send < 0) {
        return true;
    }
    // A refusal returns before state_ changes, so a later pass can still make the same transition.
    if (current_ != nullptr && !Send(current_, pass, send, retrigger_)) {
        return false;
    }
    state_ = send;
    retrigger_ = true;
    // Dropping current_ makes Finished() true, so the next trigger treats the event as idle. A
    // pause keeps current_ so that the sound can go on; currentIndex_ stays in both cases because
    // Trigger needs it to place the spare.
    if (send == 0 || send == 2) {
        current_ = nullptr;
    }
    return true;
}

bool VSEvent::Trigger(const VSEventPass& pass, int32_t sample) {
    // N samples share N + 1 voices. After the first trigger the current and the spare voice hold
    // the same sample and the others one each, so a sample can restart on the spare while its
    // earlier run fades. With two samples, starting sample 1 turns the map {0, 1, 2} into {0, 1,
    // 1}; starting sample 0 next turns it into {0, 0, 1}, with voice 1 as the new spare.
    retrigger_ = false;
    int32_t target = -1;
    bool restart = false;
    if (Finished()) {
        for (int32_t i = 0; i < static_cast<int32_t>(voices_.size()); ++i) {
            if (i != spareIndex_ && map_[static_cast<size_t>(i)] == sample) {
                target = i;
                break;
            }
        }
        if (target < 0) {
            target = currentIndex_;
        }
    } else {
        // The running voice gets its stop in this same pass, so its fade-out is mixed into the
        // same output as the start of the new sound. This has to come before the copying below,
        // which may re-point that voice.
        if (!Send(current_, pass, 2, false)) {
            return false;
        }
        // A repeat of the playing sample goes to the spare, which already holds it; another sample
        // is looked up in the map.
        if (map_[static_cast<size_t>(currentIndex_)] == sample) {
            target = spareIndex_;
        } else {
            for (int32_t i = static_cast<int32_t>(voices_.size()) - 1; i >= 0; --i) {
                if (map_[static_cast<size_t>(i)] == sample) {
                    target = i;
                    break;
                }
            }
        }
        // Reaches the voice as its fadeIn_ flag, set here because the new sound replaces one that
        // was still running.
        restart = true;
    }
    if (target < 0 || target >= static_cast<int32_t>(voices_.size())) {
        return true;
    }
    int32_t newSpare = spareIndex_;
    // On the first trigger there is no previous voice to turn into the spare, so the spare itself
    // takes over the target's segment. Later the previous voice does, unless it is the target
    // again.
    if (currentIndex_ < 0) {
        if (spareIndex_ != target) {
            voices_[static_cast<size_t>(spareIndex_)]->CopySegmentFrom(
                *voices_[static_cast<size_t>(target)]);
        }
    } else if (target != currentIndex_) {
        voices_[static_cast<size_t>(currentIndex_)]->CopySegmentFrom(
            *voices_[static_cast<size_t>(target)]);
        newSpare = currentIndex_;
    }
    // Both entries must follow the segments just copied, or later searches would pick a voice that
    // holds another sample.
    map_[static_cast<size_t>(target)] = sample;
    map_[static_cast<size_t>(newSpare)] = sample;
    VSEventSound* voice = voices_[static_cast<size_t>(target)];
    if (!Send(voice, pass, 1, restart || retrigger_)) {
        return false;
    }
    current_ = voice;
    currentIndex_ = target;
    spareIndex_ = newSpare;
    state_ = 1;
    retrigger_ = true;
    return true;
}

// ---- VSClutchEvent ----

VSClutchEvent::VSClutchEvent(float volume, int32_t firstGear, int32_t neutralGear, int32_t samples,
                             int32_t history, uint32_t seed)
    : VSEvent(0, volume),
      firstGear_(firstGear),
      neutralGear_(neutralGear),
      previousGear_(neutralGear),
      history_(std::clamp(history, 0, std::max(samples - 1, 0))),
      random_(seed) {
    samples_ = std::max(samples, 0);
    // The spare is voice N, the one AddSound creates last.
    spareIndex_ = samples_;
    // One slot per sample is enough: a pick is added before the oldest leaves, so the ring briefly
    // holds history_ + 1 entries, and history_ is at most samples_ - 1.
    ring_.assign(static_cast<size_t>(samples_), 0);
}

void VSClutchEvent::AddSound(const VSEventSoundDescription& description) {
    if (static_cast<int32_t>(voices_.size()) >= samples_) {
        return;
    }
    NewVoice(description, false);
    // The last expected sound is created twice, the second time as the spare. Its map entry N
    // equals no sample number, so a search by sample cannot hit it before the first trigger.
    // Sounds beyond N are ignored above.
    if (static_cast<int32_t>(voices_.size()) == samples_) {
        NewVoice(description, false);
        map_.resize(static_cast<size_t>(samples_) + 1);
        for (int32_t i = 0; i <= samples_; ++i) {
            map_[static_cast<size_t>(i)] = i;
        }
        pool_.clear();
        for (int32_t i = 0; i < samples_; ++i) {
            pool_.push_back(i);
        }
        ringCount_ = 0;
        oldest_ = 0;
        newest_ = -1;
    }
}

void VSClutchEvent::Reset() {
    VSEvent::Reset();
    previousGear_ = neutralGear_;
    // The remembered picks go back to the pool, oldest first, so that every sample can be drawn
    // again. random_ is not reseeded, so the sequence of picks goes on.
    while (ringCount_ > 0) {
        pool_.push_back(ring_[static_cast<size_t>(oldest_)]);
        oldest_ = (oldest_ + 1) % samples_;
        --ringCount_;
    }
    // Puts newest_ one slot before oldest_, because the next pick advances it before writing. With
    // 4 samples and oldest_ at 2 it becomes 1, and the next pick lands in slot 2. The max avoids a
    // modulo by zero when there are no samples.
    newest_ = (oldest_ + samples_ - 1) % std::max(samples_, 1);
    current_ = nullptr;
}

int32_t VSClutchEvent::CurrentSample() const {
    return current_ != nullptr ? map_[static_cast<size_t>(currentIndex_)] : -1;
}

bool VSClutchEvent::Update(const VSEventPass& pass, int32_t gear, int32_t* direction) {
    *direction = 0;
    if (voices_.empty()) {
        return false;
    }
    const int32_t p = previousGear_;
    // Leaving neutral clicks only into the first gear, and going into neutral never does. With
    // neutral 0 and first gear 1, 0 to 1 and 3 to 2 click, while 0 to 3 and 3 to 0 do not.
    const bool trigger = gear != p && ((p == neutralGear_ && gear == firstGear_) ||
                                       (p != neutralGear_ && gear != neutralGear_));
    // Without its samples and spare a clutch never clicks.
    const bool ready = static_cast<int32_t>(voices_.size()) == samples_ + 1 && !pool_.empty();
    bool ok = true;
    if (trigger && pass.state == 1 && ready) {
        *direction = gear > p ? 1 : -1;
        // Unsigned arithmetic wraps, so a given seed repeats its sequence. From 1 the next value
        // is 1103527590, which with 4 samples in the pool picks index 2.
        random_ = random_ * 1103515245u + 12345u;
        const size_t index = random_ % pool_.size();
        const int32_t sample = pool_[index];
        // A picked sample sits out the next history_ picks. With 3 samples and a history of 1,
        // picking 0 leaves {2, 1}; picking 2 next leaves {1} and brings 0 back, giving {1, 0}. The
        // pool keeps at least samples_ - history_ entries, so it never runs empty here.
        if (history_ != 0) {
            newest_ = (newest_ + 1) % samples_;
            ring_[static_cast<size_t>(newest_)] = sample;
            ++ringCount_;
            pool_[index] = pool_.back();
            pool_.pop_back();
            if (ringCount_ > history_) {
                pool_.push_back(ring_[static_cast<size_t>(oldest_)]);
                oldest_ = (oldest_ + 1) % samples_;
                --ringCount_;
            }
        }
        ok = Trigger(pass, sample);
    } else {
        ok = Common(pass);
    }
    if (!ok) {
        return false;
    }
    // Not reached on a refusal, so the gear change still counts as new in the next call.
    previousGear_ = gear;
    return true;
}

// ---- VSTurboDumpEvent ----

VSTurboDumpEvent::VSTurboDumpEvent(float volume, int32_t samples, int32_t linkedLayer,
                                   float levelThreshold, float dropThreshold,
                                   const std::vector<float>& thresholds)
    : VSEvent(1, volume),
      linkedLayer_(linkedLayer),
      levelThreshold_(levelThreshold),
      dropThreshold_(dropThreshold) {
    samples_ = std::max(samples, 0);
    spareIndex_ = samples_;
    // N + 1 thresholds; missing ones are 0, extra ones ignored.
    thresholds_.assign(static_cast<size_t>(samples_) + 1, 0.0f);
    for (size_t i = 0; i < thresholds_.size() && i < thresholds.size(); ++i) {
        thresholds_[i] = thresholds[i];
    }
    // Stretches the range from the threshold to 1 onto 0 to 1: with a threshold of 0.6 the scale
    // is 2.5, and a level of 0.8 gives an intensity of 0.5. A threshold of 1 would divide by zero.
    scale_ = levelThreshold_ != 1.0f ? 1.0f / (1.0f - levelThreshold_) : 1.0f;
}

void VSTurboDumpEvent::AddSound(const VSEventSoundDescription& description) {
    if (static_cast<int32_t>(voices_.size()) >= samples_) {
        return;
    }
    NewVoice(description, false);
    if (static_cast<int32_t>(voices_.size()) == samples_) {
        NewVoice(description, false);
        map_.resize(static_cast<size_t>(samples_) + 1);
        for (int32_t i = 0; i <= samples_; ++i) {
            map_[static_cast<size_t>(i)] = i;
        }
    }
}

void VSTurboDumpEvent::Reset() {
    VSEvent::Reset();
    // With a level of 0 the first pass cannot exceed a level threshold of 0 or more, so no dump
    // sounds right after a reset.
    previousLevel_ = 0.0f;
    previousLoad_ = 0.5f;
    previousRpm_ = 0.0f;
}

int32_t VSTurboDumpEvent::SampleFor(float intensity) const {
    const int32_t n = samples_;
    // The count is tested first because without samples thresholds_ has a single entry. The first
    // and last thresholds are not read: with 3 samples and {0, 0.3, 0.7, 1}, 0.3 gives sample 0,
    // 0.5 sample 1 and 0.9 sample 2.
    if (n <= 1 || intensity <= thresholds_[1]) {
        return 0;
    }
    for (int32_t j = 2; j <= n - 1; ++j) {
        if (intensity <= thresholds_[static_cast<size_t>(j)]) {
            return j - 1;
        }
    }
    return n - 1;
}

int32_t VSTurboDumpEvent::CurrentSample() const {
    return current_ != nullptr ? map_[static_cast<size_t>(currentIndex_)] : -1;
}

bool VSTurboDumpEvent::Update(const VSEventPass& pass, int32_t rpm, float load) {
    if (voices_.empty()) {
        return false;
    }
    float level = 1.0f;
    float passed = 1.0f;
    // level is the product of the envelopes at the current input, while passed also counts dips
    // jumped over since the last accepted pass, so a quick throttle release is noticed even if the
    // input ends beyond the dip.
    for (const VSEnvelope& envelope : envelopes_) {
        const bool byRpm = envelope.input == 0;
        const float x = byRpm ? static_cast<float>(rpm) : load;
        const float previous = byRpm ? previousRpm_ : previousLoad_;
        level *= envelope.Value(x);
        bool lower = false;
        passed *= envelope.PassedMinimum(previous, x, &lower);
    }
    const bool ready = static_cast<int32_t>(voices_.size()) == samples_ + 1;
    // With a previous level of 0.9, a passed level of 0.2, a drop threshold of 0.5 and a level
    // threshold of 0.6, the drop of 0.7 triggers once the load is below 0.5. The intensity comes
    // from the level before the drop, here 0.3 times scale_.
    const bool trigger = pass.state == 1 && ready && previousLevel_ - passed > dropThreshold_ &&
                         previousLevel_ > levelThreshold_ && load < 0.5f;
    bool ok = true;
    if (trigger) {
        ok = Trigger(pass, SampleFor((previousLevel_ - levelThreshold_) * scale_));
    } else {
        ok = Common(pass);
    }
    if (!ok) {
        return false;
    }
    // Stores the plain level, not the dip, and only for an accepted pass, so after a refusal the
    // drop is measured from the same starting point.
    previousLevel_ = level;
    previousLoad_ = load;
    previousRpm_ = static_cast<float>(rpm);
    return true;
}

// ---- VSStartEvent ----

void VSStartEvent::AddSound(const VSEventSoundDescription& description) {
    // Holds a single voice and no spare, so Trigger and the sample map are not used here; further
    // sounds are ignored.
    if (voices_.empty()) {
        current_ = NewVoice(description, true);
    }
}

bool VSStartEvent::Update(const VSEventPass& pass, bool playStartup, VSStartupBlock* block) {
    if (voices_.empty()) {
        return false;
    }
    VSEventSound* voice = voices_[0];
    bool ok = true;
    if (voice->IsFinished() && pass.state == 1) {
        // A start counts only when coming from stopped or stopping, so resuming from a pause does
        // not play the start-up sound again.
        if (playStartup && (lastContextState_ == 0 || lastContextState_ == 2)) {
            retrigger_ = false;
            block->done = false;
            // The sound's length is split into the wait and a final crossfade of 1 ms: 2 seconds
            // at 44100 Hz give 88155 and 44 frames.
            block->crossfadeFrames = static_cast<int32_t>(pass.outputRate * 0.001);
            block->remainingFrames = static_cast<int32_t>(pass.outputRate * (length_ - 0.001));
            // The voice must see the new block in this very pass. With a block marked done, a
            // start-up voice turns its state into 2 and would not start.
            VSEventPass withBlock = pass;
            withBlock.startup = *block;
            ok = Send(voice, withBlock, 1, false);
            if (ok) {
                state_ = 1;
                retrigger_ = true;
            }
        } else {
            // Common may have cleared current_ at an earlier stop, and a start sends to the voice
            // directly without setting it. It is pointed at the voice again so that Common
            // delivers the final 0.
            current_ = state_ == 1 ? voice : current_;
            ok = Common(pass);
        }
    } else if (!voice->IsFinished() && pass.state == 1) {
        ok = Send(voice, pass, 1, retrigger_);
        if (ok) {
            state_ = 1;
            retrigger_ = true;
        }
    } else if (state_ == 1) {
        // Passed on while state_ is still 1; once the voice accepts, state_ takes the new value
        // and this branch is not entered again until the next start.
        ok = Send(voice, pass, pass.state, retrigger_);
        if (ok) {
            state_ = pass.state;
            retrigger_ = true;
        }
    }
    if (!ok) {
        return false;
    }
    lastContextState_ = pass.state;
    return true;
}

}  // namespace vehicle_sounds
