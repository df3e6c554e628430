/*
 * Plays a track of segments as 16-bit frames, overlapping and fading the segments that playlists
 * and state transitions choose. Progress is kept in play_, whose slots hold the main segment, the
 * one before it and the oldest still heard. SetState picks a target and either advances at once or
 * sets a switch point; Decode watches for that point, lets AdvanceSegment shift the slots and
 * start the next segment, then fills the buffer from one slot or a mix. Without a switch point,
 * PlaySlot advances when main ends its last pass. Finished slots are cleared at the end of Decode.
 */
#include <algorithm>
#include <cstring>

#include "sonmo/decoder_native.h"
#include "sonmo/stream.h"

namespace sonmo {

namespace {

// Fixed point with 30 fraction bits. Shifted right by 15 it is 32768, and a sample times that,
// shifted by 15 again, is unchanged.
constexpr int32_t kFullVolume = 1 << 30;

}  // namespace

SonmoNativeSubDecoder::SonmoNativeSubDecoder(StreamCursorInterface* stream,
                                             const NativeTables& tables,
                                             NativePlaylistsManager* playlists)
    : stream_(stream),
      tables_(tables),
      playlists_(playlists),
      channels_(tables.format.channels),
      sampleRate_(static_cast<int32_t>(tables.format.sampleRate)) {
    // A role belongs to the place in the array and not to the segment in it, so moves and swaps
    // between slots set it back.
    for (int32_t i = 0; i < 3; ++i) {
        play_.slots[i].role = i + 1;
    }
}

SonmoNativeSubDecoder::~SonmoNativeSubDecoder() = default;

void SonmoNativeSubDecoder::Reset() {
    for (NativePlaylist* playlist : playlists_->playlists) {
        playlist->Reset();
    }
    play_ = NativePlayback{};
    for (int32_t i = 0; i < 3; ++i) {
        play_.slots[i].role = i + 1;
    }
}

// Replaces the slots and the transition state alone. The playlists keep their own positions, which
// must be brought to the matching point separately.
void SonmoNativeSubDecoder::RestoreFrom(const NativePlayback& in) {
    play_ = in;
}

// Half a second at 48000 gives 24000 frames. NaN fails the comparison with itself and becomes 0,
// and the clamp is needed because casting a double beyond the range of int32_t is undefined.
int32_t SonmoNativeSubDecoder::Frames(float seconds) const {
    const double frames = static_cast<double>(seconds) * sampleRate_;
    if (!(frames == frames)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(frames, -1073741824.0, 1073741824.0));
}

// An entry past the end gives the last cue. The list must hold at least one cue, or size() - 1
// would wrap around.
int32_t SonmoNativeSubDecoder::Cue(int32_t segment, size_t entry) const {
    if (segment < 0 || segment >= static_cast<int32_t>(tables_.cues.size())) {
        return 0;
    }
    const std::vector<int32_t>& list = tables_.cues[static_cast<size_t>(segment)];
    return list[std::min(entry, list.size() - 1)];
}

int32_t SonmoNativeSubDecoder::FinalFrame(int32_t segment) const {
    if (segment < 0 || segment >= static_cast<int32_t>(tables_.segments.size())) {
        return 0;
    }
    return static_cast<int32_t>(tables_.segments[static_cast<size_t>(segment)].sampleCount) - 1;
}

// Returns false, with playback left as it was, when the change is refused. The first state starts
// its playlist at once; later ones need a rule in the table for the pair of states.
bool SonmoNativeSubDecoder::SetState(int32_t index) {
    if (failed_ || index < 0 || index >= static_cast<int32_t>(tables_.states.size())) {
        return false;
    }
    const bool playing = play_.currentState >= 0;
    if (playing) {
        const NativeTransition& cell = tables_.Cell(play_.currentState, index);
        if (cell.rule < 0) {
            return false;
        }
        play_.targetState = index;
        play_.currentRule = cell.rule;
        // targetPlaylist still names the playlist being left, so this has to come before it is
        // overwritten below.
        if (cell.resetSourcePlaylist != 0 && play_.targetPlaylist >= 0) {
            if (NativePlaylist* source = Playlist(play_.targetPlaylist)) {
                source->Reset();
            }
        }
    } else {
        play_.targetState = index;
    }
    play_.targetPlaylist = tables_.states[static_cast<size_t>(index)].playlist;
    if (!playing) {
        AdvanceSegment();
    } else {
        ScheduleTransition(play_.currentRule);
    }
    return true;
}

// Rule type 0 changes over now. Other types wait for a point in the main segment, found by peeking
// at the target's next element without taking it; with nothing to peek at, the change is made at
// once as well.
void SonmoNativeSubDecoder::ScheduleTransition(int32_t ruleIndex) {
    const NativeRule& rule = tables_.rules[static_cast<size_t>(ruleIndex)];
    NativeSlot& main = play_.slots[kMain];
    NativePlaylist* target = Playlist(play_.targetPlaylist);
    const int32_t peeked =
        rule.type != 0 && target != nullptr && target->loopsLeft != 0 && main.segment >= 0
            ? target->Peek()
            : -1;
    if (peeked < 0 || peeked >= static_cast<int32_t>(target->elements.size())) {
        AdvanceSegment();
        return;
    }
    const NativePlaylistElement& n = *target->elements[static_cast<size_t>(peeked)];
    // An element that starts at zero begins early, so that its entry point falls on the exit point
    // of the main segment. With an exit at 96000 and an entry at 4800 the switch point is 91200.
    play_.switchPoint = ExitPoint(main.segment) - (n.startAtZero == 1 ? EntryPoint(n.segment) : 0);
}

// Finds the frame of the new main segment at which its successor should begin, or -1 to let
// PlaySlot move on at the end of the last pass. Main must already hold the new segment, so
// StartSegment comes first.
int32_t SonmoNativeSubDecoder::PeekSwitchPoint(const NativeElementState& started) {
    NativePlaylist* target = Playlist(play_.targetPlaylist);
    const int32_t peeked = target != nullptr && target->loopsLeft != 0 ? target->Peek() : -1;
    if (peeked < 0 || peeked >= static_cast<int32_t>(target->elements.size())) {
        return -1;
    }
    const NativePlaylistElement& n = *target->elements[static_cast<size_t>(peeked)];
    const int32_t mainSegment = play_.slots[kMain].segment;
    if (n.startAtZero == 1) {
        return ExitPoint(mainSegment) - EntryPoint(n.segment);
    }
    // A segment that does not play its tail is followed at the end of its
    // last pass; the switch point of the segment before does not carry over.
    return started.playsTail ? ExitPoint(mainSegment) : -1;
}

// Takes the next element, through the rule when the state changes and straight from the playlist
// otherwise, makes room in the slots and starts it in main. When nothing follows, no slot is
// shifted and main plays out.
void SonmoNativeSubDecoder::AdvanceSegment() {
    NativeElementState next;
    const NativeRule* rule = nullptr;
    if (play_.currentState == play_.targetState || play_.currentState < 0) {
        NativePlaylist* target = Playlist(play_.targetPlaylist);
        const NativePlaylistElement* element = target != nullptr ? target->GetNext() : nullptr;
        if (element != nullptr) {
            next = NativeElementState{element->segment, 0, element->startAtZero, element->playsTail,
                                      element->loops};
        }
    } else if (play_.currentRule >= 0) {
        rule = &tables_.rules[static_cast<size_t>(play_.currentRule)];
        NextWithRule(*rule, &next);
    }
    if (next.segment >= 0) {
        const int32_t n = play_.activeSlots;
        if (n == 0) {
            play_.activeSlots = 1;
        } else {
            // With a rule, segments overlap when the switch was scheduled or the old one fades
            // out; without one, when the old segment plays its tail or the new one starts at zero.
            // Without overlap a lone main slot is replaced in place and keeps its block buffer.
            const bool overlap = rule != nullptr
                                     ? rule->type != 0 || rule->fadeOutSeconds > 0.0f
                                     : play_.current.playsTail != 0 || next.startAtZero == 1;
            if (overlap) {
                if (n < 3) {
                    play_.activeSlots = n + 1;
                }
                if (play_.activeSlots == 3) {
                    // The oldest slot is filled first, since the other order would overwrite the
                    // previous segment before it was moved. With all slots taken, the segment in
                    // the oldest one is dropped.
                    MovePreviousToOldest(rule);
                    MoveMainToPrevious(rule);
                } else if (play_.activeSlots == 2) {
                    MoveMainToPrevious(rule);
                }
            } else if (n >= 3) {
                MovePreviousToOldest(rule);
                MoveMainToPrevious(rule);
            } else if (n == 2) {
                MoveMainToPrevious(rule);
            }
        }
        StartSegment(rule, next);
        if (play_.slots[kMain].framePos != 0) {
            play_.slots[kMain].reseek = 1;
        }
        play_.switchPoint = PeekSwitchPoint(next);
    } else {
        StartSegment(rule, next);
    }
    // Each previous value is taken before its current one changes; NextWithRule needs them to turn
    // back during an overlap. This comes last because the steps above read current as the outgoing
    // segment.
    play_.previousState = play_.currentState;
    play_.currentState = play_.targetState;
    play_.previousPlaylist = play_.currentPlaylist;
    play_.currentPlaylist = play_.targetPlaylist;
    play_.previous = play_.current;
    play_.current = next;
    play_.previousRule = play_.currentRule;
}

// With sync, the target playlist takes over the position of the playlist being left and plays its
// current element without stepping on; otherwise it gives its next one. Returns false when there
// is no element.
bool SonmoNativeSubDecoder::NextWithRule(const NativeRule& rule, NativeElementState* next) {
    NativeSlot& main = play_.slots[kMain];
    NativeSlot& previous = play_.slots[kPrevious];
    bool reverse = false;
    // During an overlap the newer segment may hardly have begun: it is still the quieter one, or
    // has not reached its entry point. The transition then starts from the segment before it.
    if (play_.activeSlots >= 2) {
        if (play_.current.sync == 1 && play_.currentState != play_.targetState) {
            reverse = main.fadeVolume < previous.fadeVolume;
        } else if (play_.current.startAtZero == 1) {
            reverse = main.framePos < EntryPoint(main.segment);
        }
    }
    NativePlaylist* target = Playlist(play_.targetPlaylist);
    const NativePlaylistElement* element = nullptr;
    if (rule.sync == 1 && target != nullptr) {
        if (reverse) {
            // The segment before came from this same playlist, which has moved on since, so that
            // step is taken back first.
            if (play_.currentPlaylist == play_.previousPlaylist) {
                if (NativePlaylist* current = Playlist(play_.currentPlaylist)) {
                    current->Rollback();
                }
            }
            if (NativePlaylist* source = Playlist(play_.previousPlaylist)) {
                target->LoadPositionFrom(*source);
            }
            // Main becomes the segment before, so that AdvanceSegment moves that one out as the
            // source.
            std::swap(main, previous);
            std::swap(main.role, previous.role);
        } else if (NativePlaylist* source = Playlist(play_.currentPlaylist)) {
            target->LoadPositionFrom(*source);
        }
        if (target->currentElement >= 0 &&
            target->currentElement < static_cast<int32_t>(target->elements.size())) {
            element = target->elements[static_cast<size_t>(target->currentElement)];
        }
        // With no fade-out of at least one frame the older slots are cut here. They get state 0,
        // because ClearDoneSlots would take a slot in state 1 off the count a second time.
        if (Frames(rule.fadeOutSeconds) < 1) {
            for (NativeSlot* slot : {&play_.slots[kPrevious], &play_.slots[kOldest]}) {
                if (slot->state >= 3) {
                    slot->state = 0;
                    play_.activeSlots -= 1;
                }
            }
        }
    } else if (target != nullptr) {
        element = target->GetNext();
    }
    *next = NativeElementState{};
    if (element != nullptr) {
        *next = NativeElementState{element->segment, rule.sync, rule.targetStartAtZero,
                                   element->playsTail, element->loops};
    }
    return element != nullptr;
}

// Sets up main and its fade-in. With no next segment, main keeps what it has and gets one last
// pass in state 4, which PlaySlot does not loop.
void SonmoNativeSubDecoder::StartSegment(const NativeRule* rule, const NativeElementState& next) {
    NativeSlot& main = play_.slots[kMain];
    if (next.segment < 0) {
        main.loops = main.loopsLeft = 1;
        main.state = 4;
        play_.switchPoint = -1;
        return;
    }
    main.segmentChanged = 1;
    const int32_t entry = EntryPoint(next.segment);
    // A synchronized segment goes on at the frame the old one had reached, with the same end and
    // loops. These are still in main, as MoveMainToPrevious copies the slot and takes away just
    // the buffer.
    if (next.sync == 1) {
        main.segment = next.segment;
        SeekInSegment(main, main.framePos);
    } else {
        main.segment = next.segment;
        main.loopStart = next.startAtZero == 1 ? Cue(next.segment, 0) : entry;
        main.end = ExitPoint(next.segment);
        main.loops = main.loopsLeft = next.loops;
        main.playsTail = next.playsTail;
        // A negative offset means the switch point had gone by when Decode saw it. With the point
        // at 91200 and main at 91300 it is -100, so the new segment starts at frame 100.
        if (play_.startOffset < 0) {
            main.framePos = std::min(-play_.startOffset, FinalFrame(next.segment));
            play_.startOffset = 0;
        } else {
            main.framePos = main.loopStart;
        }
        SeekInSegment(main, main.framePos);
        main.state = 3;
    }
    if (main.blockBuffer < 0) {
        main.blockBuffer = AcquireBuffer();
        main.reseek = 0;
    }
    int32_t length = 0;
    int32_t reference = 0;
    if (rule != nullptr) {
        length = Frames(rule->fadeInSeconds);
        // Type 6 puts the end of the fade at the anchor, counted from the entry point. Starting at
        // zero with an entry at 4800, an anchor of 0, an offset of 200 and a fade of 2400, the
        // delay is 2600 frames.
        if (rule->type == 6 && next.sync != 1) {
            main.fadeDelay = Frames(rule->fadeInAnchorSeconds) +
                             (next.startAtZero == 1 ? entry : 0) + play_.startOffset - length;
            reference = next.startAtZero == 1 ? 0 : entry;
        } else if (rule->type == 0) {
            main.fadeDelay = Frames(rule->fadeInAnchorSeconds - rule->fadeInSeconds);
            reference = next.sync == 1 ? main.framePos : next.startAtZero != 0 ? 0 : entry;
        }
        // Part of the fade would lie before the start and is cut off: 2400 frames with a delay of
        // -800 become 1600 with none.
        if (main.fadeDelay < 0) {
            length += main.fadeDelay;
            main.fadeDelay = 0;
        }
    }
    if (rule != nullptr && length > 0) {
        // In the last pass the fade has to end by the bound. At least one frame is kept, so the
        // division below is not by zero.
        if (main.loopsLeft == 1) {
            const int32_t bound =
                rule->sourcePlaysTail == 1 ? FinalFrame(main.segment) : ExitPoint(main.segment);
            length = std::max(1, std::min(length, bound - reference + 1));
        }
        main.fadeLength = main.fadeLeft = length;
        main.fadeStep = kFullVolume / length;
        main.fadeVolume = 0;
    } else {
        main.fadeDelay = main.fadeLength = main.fadeLeft = main.fadeStep = main.fadeVolume = 0;
    }
}

// Hands the main segment over to play out, faded as the rule asks. The block buffer moves with it:
// the one held by previous is released first and main gives up its own, so that no buffer belongs
// to two slots.
void SonmoNativeSubDecoder::MoveMainToPrevious(const NativeRule* rule) {
    NativeSlot& main = play_.slots[kMain];
    NativeSlot& previous = play_.slots[kPrevious];
    ReleaseBuffer(previous.blockBuffer);
    previous = main;
    previous.role = 2;
    previous.segmentChanged = 1;
    main.blockBuffer = -1;
    int32_t f = 0;
    if (rule != nullptr) {
        previous.playsTail = rule->sourcePlaysTail;
        f = Frames(rule->fadeOutSeconds);
        if (f >= 1) {
            int32_t h = previous.framePos;
            int32_t delay = Frames(rule->fadeOutDelaySeconds);
            bool bounded = previous.loopsLeft == 1;
            // A scheduled rule of type 4, 5 or 6 fades from a point ahead, a later cue or the exit
            // point. At frame 30000 with that point at 48000 and no extra delay, the fade starts
            // 18000 frames from now.
            if (rule->type != 0) {
                const std::vector<int32_t>& cues =
                    tables_.cues[static_cast<size_t>(previous.segment)];
                const auto firstAfter = [&](size_t from) {
                    for (size_t i = from; i < cues.size(); ++i) {
                        if (cues[i] > previous.framePos) {
                            return cues[i];
                        }
                    }
                    return FinalFrame(previous.segment);
                };
                if (rule->type == 4) {
                    h = firstAfter(1);
                } else if (rule->type == 5) {
                    h = firstAfter(3);
                } else if (rule->type == 6) {
                    h = ExitPoint(previous.segment);
                }
                delay += h - previous.framePos;
                bounded = true;
            }
            if (delay < 0) {
                f += delay;
                delay = 0;
            }
            if (f < 1) {
                // No fade: the slot keeps its state and passes.
                previous.fadeDelay = previous.fadeLength = previous.fadeLeft = 0;
                previous.fadeStep = previous.fadeVolume = 0;
                return;
            }
            // The fade must not outlast the segment. With h at 95000, a bound of 96000 and 4800
            // frames wanted, it gets 1001, as both ends count.
            if (bounded) {
                const int32_t bound = rule->sourcePlaysTail == 1 ? FinalFrame(previous.segment)
                                                                 : ExitPoint(previous.segment);
                f = std::max(1, std::min(f, bound - h + 1));
            }
            previous.fadeDelay = delay;
            previous.fadeLeft = previous.fadeLength = f;
            // A segment still fading in is faded out from the volume it has reached, so the
            // loudness does not jump.
            previous.fadeVolume = main.fadeLength == 0 ? kFullVolume : main.fadeVolume;
            previous.fadeStep = -previous.fadeVolume / f;
            // A looping segment under an immediate rule goes on looping while it fades; otherwise
            // the lines below put it on its last pass.
            if (rule->type == 0 && previous.loopsLeft != 1) {
                return;
            }
        }
    }
    previous.state = 4;
    previous.loops = previous.loopsLeft = 1;
    if (rule == nullptr || f < 1) {
        previous.fadeDelay = previous.fadeLength = previous.fadeLeft = 0;
        previous.fadeStep = previous.fadeVolume = 0;
    }
}

// The segment gets the rest of its running fade, or 256 frames from full volume; a rule replaces
// either with its own fade-out time. The result is cut to the frames remaining, and state 4 ends
// any looping.
void SonmoNativeSubDecoder::MovePreviousToOldest(const NativeRule* rule) {
    NativeSlot& previous = play_.slots[kPrevious];
    NativeSlot& oldest = play_.slots[kOldest];
    ReleaseBuffer(oldest.blockBuffer);
    oldest = previous;
    oldest.role = 3;
    oldest.segmentChanged = 1;
    previous.blockBuffer = -1;
    if (oldest.state == 3) {
        oldest.state = 4;
    }
    int32_t c = 0;
    if (oldest.fadeLength > 0) {
        c = oldest.fadeLeft;
    } else {
        oldest.fadeVolume = kFullVolume;
        c = 256;
    }
    if (rule != nullptr) {
        c = Frames(rule->fadeOutSeconds);
    }
    const int32_t bound = oldest.playsTail ? FinalFrame(oldest.segment) : ExitPoint(oldest.segment);
    c = std::min(c, bound - oldest.framePos + 1);
    oldest.fadeLength = oldest.fadeLeft = std::max(c, 0);
    if (c > 0) {
        oldest.fadeStep = -oldest.fadeVolume / c;
    }
}

// Writes up to the given number of frames from one slot and returns how many, running on across
// loops and, for main, into the following segment. With skip the slot advances but out is not
// written.
int32_t SonmoNativeSubDecoder::PlaySlot(int32_t index, int16_t* out, int32_t frames, bool skip) {
    int32_t produced = 0;
    if (index == kMain && play_.startOffset > 0) {
        // These frames still belong to the segment before (the mix fills them).
        const int32_t silence = std::min(play_.startOffset, frames);
        if (!skip) {
            std::memset(out, 0, static_cast<size_t>(silence) * channels_ * 2);
        }
        produced = silence;
        // Decode advances only when the switch point lies within the block, so the whole offset
        // has been used up here.
        play_.startOffset = 0;
    }
    if (play_.slots[index].reseek) {
        ReseekSlot(play_.slots[index]);
        play_.slots[index].reseek = 0;
    }
    // Every pass plays at least one frame (entry <= exit is checked at
    // parse), so this ends; the guard stops a corrupted state all the same.
    for (int guard = 0; produced < frames && play_.slots[index].state >= 3 && guard < 1 << 20;
         ++guard) {
        NativeSlot& slot = play_.slots[index];
        const int32_t n = std::min(frames - produced, slot.end - slot.framePos + 1);
        if (n > 0) {
            int32_t got = n;
            if (skip) {
                SkipFrames(slot, n);
            } else {
                got = ReadFrames(slot, out + static_cast<size_t>(produced) * channels_, n);
            }
            // A failed read ends the slot and sets failed_, after which Decode and SetState refuse
            // to work.
            if (got <= 0) {
                failed_ = true;
                slot.state = 1;
                break;
            }
            produced += got;
        }
        if (slot.framePos <= slot.end) {
            continue;
        }
        // The pass is over.
        if ((slot.loops > 1 || slot.loops == -1) && slot.loopsLeft == slot.loops) {
            slot.loopStart = EntryPoint(slot.segment);
        }
        // Noted before the countdown. A negative count neither falls nor comes to a last pass.
        const bool last = slot.loopsLeft == 1;
        if (slot.loopsLeft > 0) {
            slot.loopsLeft -= 1;
        }
        if (last) {
            // Moving the end lets the segment sound on past its exit point, under its successor.
            if (slot.playsTail && slot.end < FinalFrame(slot.segment)) {
                slot.end = FinalFrame(slot.segment);
            }
            if (index == kMain) {
                AdvanceSegment();
                NativeSlot& now = play_.slots[index];
                if (now.state == 3 && now.framePos <= now.end) {
                    // A new segment took the main slot: play on into it.
                    if (now.reseek) {
                        ReseekSlot(now);
                        now.reseek = 0;
                    }
                    continue;
                }
            }
        }
        NativeSlot& after = play_.slots[index];
        if (after.framePos <= after.end) {
            continue;
        }
        if (after.state == 4 || after.loopsLeft == 0) {
            after.state = 1;
            break;
        }
        if (after.state == 3 && LoopTo(after, -1) != 0) {
            failed_ = true;
            after.state = 1;
            break;
        }
    }
    return produced;
}

void SonmoNativeSubDecoder::AddWithFade(NativeSlot& slot, bool oldest, const int16_t* in,
                                        int32_t frames) {
    const int32_t ch = channels_;
    int32_t i = 0;
    const int32_t k = std::min(std::max(slot.fadeDelay, 0), frames);
    slot.fadeDelay -= k;
    // Before a fade-out the segment is heard unscaled; before a fade-in it is silent, so nothing
    // is added.
    if (slot.fadeStep < 0) {
        for (; i < k * ch; ++i) {
            sums_[static_cast<size_t>(i)] += in[i];
        }
    }
    i = k * ch;
    int32_t at = k;
    if (slot.fadeLeft >= 1 && at < frames) {
        const int32_t rest = frames - at;
        const int32_t m = std::min(slot.fadeLeft, rest);
        // The oldest slot ends with this block, so a longer fade is steepened to run out by the
        // last frame.
        if (oldest && rest < slot.fadeLeft) {
            slot.fadeStep = -slot.fadeVolume / rest;
        }
        for (int32_t f = 0; f < m; ++f, ++at) {
            // Half volume, 1 << 29, becomes 16384 here, and a sample of 1000 comes out as 500.
            const int32_t volume = slot.fadeVolume >> 15;
            for (int32_t c = 0; c < ch; ++c) {
                const size_t s = static_cast<size_t>(at) * ch + c;
                sums_[s] += (in[s] * volume) >> 15;
            }
            slot.fadeVolume += slot.fadeStep;
        }
        slot.fadeLeft -= m;
    }
    // A slot without a fade comes here too and adds its frames unscaled. The sign of the step is
    // read before it is cleared, since it tells a fade-out, which ends the slot, from a fade-in.
    if (slot.fadeLeft == 0) {
        const bool fadedOut = slot.fadeStep < 0;
        slot.fadeLength = slot.fadeStep = slot.fadeVolume = 0;
        if (fadedOut) {
            slot.state = 1;
        } else {
            for (size_t s = static_cast<size_t>(at) * ch; s < static_cast<size_t>(frames) * ch;
                 ++s) {
                sums_[s] += in[s];
            }
        }
    }
    if (oldest) {
        slot.state = 1;
    }
}

// Sums in 32 bits and clamps at the end, so 30000 plus 20000 gives 32767 and does not wrap. The
// result is the length of the longest slot, in bytes.
int32_t SonmoNativeSubDecoder::MixMultipleSegments(int16_t* out, int32_t bytes) {
    const int32_t frames = bytes / (channels_ * 2);
    const size_t samples = static_cast<size_t>(frames) * channels_;
    sums_.assign(samples, 0);
    slotBuffer_.resize(samples);
    int32_t largest = 0;
    // Main goes last because playing it can call AdvanceSegment and shift the slots; a segment
    // moved that way would otherwise be played twice in one block.
    const int32_t order[3] = {kOldest, kPrevious, kMain};
    for (const int32_t index : order) {
        NativeSlot& slot = play_.slots[index];
        if ((index == kOldest && slot.state < 3) || (index == kPrevious && slot.state <= 2)) {
            continue;
        }
        std::fill(slotBuffer_.begin(), slotBuffer_.end(), 0);
        const int32_t got = PlaySlot(index, slotBuffer_.data(), frames, false);
        AddWithFade(play_.slots[index], index == kOldest, slotBuffer_.data(), got);
        largest = std::max(largest, got);
    }
    for (size_t s = 0; s < samples; ++s) {
        out[s] = static_cast<int16_t>(std::clamp(sums_[s], -32768, 32767));
    }
    return largest * channels_ * 2;
}

// A slot in state 1 has finished but still counts in activeSlots, one in state 0 no longer does.
// Both give back their buffer.
void SonmoNativeSubDecoder::ClearDoneSlots() {
    for (int32_t index = 0; index < 3; ++index) {
        NativeSlot& slot = play_.slots[index];
        if (slot.state != 0 && slot.state != 1) {
            continue;
        }
        if (slot.state == 1) {
            play_.activeSlots = std::max(0, play_.activeSlots - 1);
            if (index == kMain) {
                play_.hasData = 0;
            }
        }
        ReleaseBuffer(slot.blockBuffer);
        slot.Clear();
    }
}

// Works in whole frames: 4099 bytes of stereo are 1024 frames, or 4096 bytes. Returns the bytes
// produced, or 0 after a failure or for unusable arguments.
int32_t SonmoNativeSubDecoder::Decode(void* buffer, int32_t bytes) {
    if (failed_ || buffer == nullptr || bytes <= 0) {
        return 0;
    }
    auto* out = static_cast<int16_t*>(buffer);
    const int32_t frames = bytes / (channels_ * 2);
    NativeSlot& main = play_.slots[kMain];
    // The switch waits for the last pass. With the point at 91200, main at 91000 and 512 frames
    // asked for, the offset is 200. switchPoint is cleared first, because AdvanceSegment sets the
    // one for the new segment.
    if (play_.switchPoint >= 0 && main.loopsLeft == 1 &&
        main.framePos + frames >= play_.switchPoint) {
        play_.startOffset = play_.switchPoint - main.framePos;
        play_.switchPoint = -1;
        AdvanceSegment();
    }
    int32_t produced = 0;
    // A single slot with no fade pending is written straight to the output; fades and overlaps
    // need the sums.
    if (play_.activeSlots > 1 || (play_.activeSlots == 1 && play_.slots[kMain].fadeLeft >= 1)) {
        produced = MixMultipleSegments(out, frames * channels_ * 2);
    } else if (play_.activeSlots == 1) {
        produced = PlaySlot(kMain, out, frames, false) * channels_ * 2;
    }
    ClearDoneSlots();
    return produced;
}

int32_t SonmoNativeSubDecoder::Skip(int32_t bytes) {
    // Decoded and dropped, so that positions, passes and fades advance
    // exactly as if the frames had been mixed.
    std::vector<int16_t, InternalAllocator<int16_t>> scratch(4096 * static_cast<size_t>(channels_));
    int32_t skipped = 0;
    while (skipped < bytes && HasData()) {
        // The size counts samples of two bytes, hence the doubling. The total may fall short of
        // the request when the data ends or a decode fails.
        const int32_t chunk = std::min(bytes - skipped, static_cast<int32_t>(scratch.size()) * 2);
        const int32_t got = Decode(scratch.data(), chunk);
        if (got <= 0) {
            break;
        }
        skipped += got;
    }
    return skipped;
}

}  // namespace sonmo
