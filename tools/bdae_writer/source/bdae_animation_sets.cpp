/*
 * Serialises animation data into a BDAE buffer through the shared BdaeBuilder: the clip library,
 * animation sets, on-demand key segments and event blocks. Where a fixed-size record refers to
 * data behind it, the record gets an unbound label that is bound once that data is written. Empty
 * lists get kNoLabel instead, so no referenced label stays unbound. The first three writers hook
 * their tables into root fields, while the event writer returns the offset of its block for the
 * caller to use.
 */
#include "kqtools/bdae_animation_sets.h"

#include <algorithm>
#include <numeric>

namespace kqtools {

namespace {

using Label = BdaeBuilder::Label;

constexpr uint32_t kSetsRootTimelineStart = 0x30;
constexpr uint32_t kSetsRootTimelineEnd = 0x34;
constexpr uint32_t kSetsRootClipLibrary = 0x54;
constexpr uint32_t kSetsRootAnimationSets = 0x64;
constexpr uint32_t kSetsRootSegments = 0x4C;
constexpr uint32_t kSetsRootAnimationFlags = 0x50;
constexpr uint32_t kSetsFlagOnDemand = 1u << 1;

// Byte-wise order of names (unsigned bytes, a prefix first).
bool setsNameLess(const std::string& a, const std::string& b) {
    // Plain char may be signed, and comparing it directly would put a byte such as 0xC3 before
    // 'A'; as uint8_t it is 195 against 65 and sorts after.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return uint8_t(x) < uint8_t(y); });
}

}  // namespace

void writeClipLibrary(BdaeSceneWriter& writer, const std::vector<BdaeClip>& clips,
                      int32_t timelineStart, int32_t timelineEnd) {
    BdaeBuilder& b = writer.builder();
    b.rootU32(kSetsRootTimelineStart, uint32_t(timelineStart));
    b.rootU32(kSetsRootTimelineEnd, uint32_t(timelineEnd));
    // The timeline fields are written for a file without clips too; just the clip table fields of
    // the root stay untouched.
    if (clips.empty()) {
        return;
    }
    std::vector<BdaeClip> sorted = clips;
    std::stable_sort(sorted.begin(), sorted.end(), [](const BdaeClip& a, const BdaeClip& c) {
        return setsNameLess(a.name, c.name);
    });
    // Indices into the name-sorted list, not into the caller's order. With run at start 10, idle
    // at 40 and walk at 0, the sorted list is idle, run, walk and the index becomes 2, 1, 0. Clips
    // with equal starts keep name order because the sort is stable. A 16-bit index can address at
    // most 65536 clips.
    std::vector<uint16_t> byStart(sorted.size());
    std::iota(byStart.begin(), byStart.end(), uint16_t(0));
    std::stable_sort(byStart.begin(), byStart.end(),
                     [&](uint16_t a, uint16_t c) { return sorted[a].start < sorted[c].start; });

    b.align(8);
    const Label entries = b.here();
    for (const BdaeClip& clip : sorted) {
        b.stringPointer(clip.name);
        b.i32(clip.start);
        b.i32(clip.end);
        b.i32(clip.reference);
        // Fills the entry to 24 bytes (8 for the pointer, 12 for the numbers, 4 here), so the next
        // entry's pointer stays 8-aligned.
        b.zeros(4);
    }
    const Label index = b.here();
    for (uint16_t number : byStart) {
        b.u16(number);
    }
    b.align(8);
    b.rootU32(kSetsRootClipLibrary, uint32_t(sorted.size()));
    b.rootRel32(kSetsRootClipLibrary + 4, entries);
    b.rootU32(kSetsRootClipLibrary + 8, uint32_t(byStart.size()));
    b.rootRel32(kSetsRootClipLibrary + 12, index);
}

// Takes two passes: the first writes the set records back to back, the second writes their lists.
// Writing a list inside the first loop would break the run of 64-byte records.
void writeAnimationSets(BdaeSceneWriter& writer, const std::vector<BdaeAnimationSet>& sets) {
    if (sets.empty()) {
        return;
    }
    BdaeBuilder& b = writer.builder();
    struct SetLabels {
        Label libraries;
        Label packages;
        Label controllers;
        std::vector<Label> clips;
    };
    std::vector<SetLabels> labels(sets.size());
    b.align(8);
    const Label table = b.here();
    for (size_t s = 0; s < sets.size(); ++s) {
        const BdaeAnimationSet& set = sets[s];
        SetLabels& l = labels[s];
        // A label is created just for a list that has entries, matching the empty() tests in the
        // second pass that decide whether it gets bound.
        l.libraries = set.libraries.empty() ? BdaeBuilder::kNoLabel : b.newLabel();
        l.packages = set.packages.empty() ? BdaeBuilder::kNoLabel : b.newLabel();
        l.controllers = set.controllers.empty() ? BdaeBuilder::kNoLabel : b.newLabel();
        b.stringPointer(set.name);
        b.i32(set.keepAllTracks);
        b.zeros(8);
        b.i32(int32_t(set.libraries.size()));
        b.rel32(l.libraries);
        b.i32(int32_t(set.packages.size()));
        b.rel32(l.packages);
        b.zeros(8);
        b.i32(int32_t(set.controllers.size()));
        b.rel32(l.controllers);
        b.zeros(12);
    }
    for (size_t s = 0; s < sets.size(); ++s) {
        const BdaeAnimationSet& set = sets[s];
        SetLabels& l = labels[s];
        if (!set.libraries.empty()) {
            b.bind(l.libraries);
            for (const BdaeAnimationLibrary& library : set.libraries) {
                b.stringPointer(library.name);
                b.stringPointer(library.path);
                b.zeros(8);
            }
        }
        if (!set.packages.empty()) {
            b.bind(l.packages);
            for (const BdaeAnimationPackage& package : set.packages) {
                // An entry is pushed for an empty package too, so that l.clips[p] below lines up
                // with package p.
                l.clips.push_back(package.clips.empty() ? BdaeBuilder::kNoLabel : b.newLabel());
                b.stringPointer(package.name);
                if (package.hasBase) {
                    b.stringPointer(package.base);
                } else {
                    // Stands in for the 8-byte base pointer, keeping the record at 24 bytes with
                    // or without a base.
                    b.zeros(8);
                }
                b.i32(int32_t(package.clips.size()));
                b.rel32(l.clips.back());
            }
            for (size_t p = 0; p < set.packages.size(); ++p) {
                // Copied because the sort reorders it and the sets are const; the count already
                // written in the package record still holds.
                std::vector<BdaePackageClip> clips = set.packages[p].clips;
                if (clips.empty()) {
                    continue;
                }
                std::stable_sort(clips.begin(), clips.end(),
                                 [](const BdaePackageClip& a, const BdaePackageClip& c) {
                                     return setsNameLess(a.name, c.name);
                                 });
                b.bind(l.clips[p]);
                for (const BdaePackageClip& clip : clips) {
                    b.stringPointer(clip.name);
                    b.stringPointer(clip.library);
                    b.stringPointer(clip.clip);
                }
            }
        }
        if (!set.controllers.empty()) {
            // The records start 8-aligned where the label is bound.
            b.align(8);
            b.bind(l.controllers);
            writeParametricControllers(writer, set.controllers);
        }
    }
    writer.setTable(kSetsRootAnimationSets, uint32_t(sets.size()), table);
}

void writeAnimationSegments(BdaeSceneWriter& writer,
                            const std::vector<BdaeAnimationSegment>& segments) {
    BdaeBuilder& b = writer.builder();
    std::vector<uint32_t> blocks;
    for (const BdaeAnimationSegment& segment : segments) {
        BdaeOnDemandBlock block;
        block.compressed = segment.compressed;
        // Key-data block: word, rel to the buffer table (right after it),
        // the table, then each buffer 4-aligned.
        const uint32_t tableAt = 8;
        std::vector<uint32_t> at(segment.buffers.size());
        uint32_t end = tableAt + 8 * uint32_t(segment.buffers.size());
        // Plans where each buffer will land, because the table in front needs the offsets. For two
        // buffers of 5 and 4 bytes the table ends at 8 + 16 = 24, so the first sits at 24 and the
        // second at (24 + 5 + 3) & ~3 = 32.
        for (size_t i = 0; i < segment.buffers.size(); ++i) {
            at[i] = end;
            end = (end + uint32_t(segment.buffers[i].size()) + 3u) & ~3u;
        }
        block.u32(segment.word);
        // Offsets count from the field that holds them: this one is at byte 4, and 4 + 4 reaches
        // the table at 8.
        block.u32(tableAt - 4);
        for (size_t i = 0; i < segment.buffers.size(); ++i) {
            const uint32_t field = tableAt + 8 * uint32_t(i) + 4;
            block.u32(uint32_t(segment.buffers[i].size()));
            // In the same example the first rel field is at 12 and stores 24 - 12 = 12; the second
            // is at 20 and stores 32 - 20 = 12. An empty buffer stores 0.
            block.u32(segment.buffers[i].empty() ? 0u : at[i] - field);
        }
        // Must place the buffers with the same rounding as the planning loop, or the stored
        // offsets would miss the data.
        for (size_t i = 0; i < segment.buffers.size(); ++i) {
            block.align(4);
            block.bytes(segment.buffers[i].data(), segment.buffers[i].size());
        }
        block.align(4);
        // Kept in segment order, since the descriptors below are paired with the segments by
        // index.
        blocks.push_back(b.addOnDemandBlock(block));
    }
    b.align(8);
    const Label header = b.here();
    const Label entries = b.newLabel();
    b.u32(uint32_t(segments.size()));
    b.rel32(segments.empty() ? BdaeBuilder::kNoLabel : entries);
    if (!segments.empty()) {
        b.bind(entries);
        for (size_t i = 0; i < segments.size(); ++i) {
            b.i32(segments[i].start);
            b.i32(segments[i].end);
            b.onDemandDescriptor(blocks[i]);
        }
    }
    // Runs for an empty segment list too: the root then points at a header with count 0 and no
    // entry link, and the flag is still set.
    b.rootRel32(kSetsRootSegments, header);
    b.rootU32(kSetsRootAnimationFlags, kSetsFlagOnDemand);
}

uint32_t writeAnimationEvents(BdaeSceneWriter& writer, const BdaeEventBlock& block) {
    BdaeBuilder& b = writer.builder();
    // Encoding 1 stores a time in one byte, 3 in two and anything else in four. Times must fit
    // that width: the casts below keep just the low bits, so 300 under encoding 1 would be written
    // as 44.
    const uint32_t width = block.encoding == 1 ? 1 : block.encoding == 3 ? 2 : 4;
    b.align(8);
    // Taken after the alignment, so the returned offset is that of the block's first word and not
    // of the padding before it.
    const uint32_t at = uint32_t(b.size());
    const Label times = b.newLabel();
    const Label lists = b.newLabel();
    b.u32(block.encoding);
    b.zeros(4);
    b.i32(int32_t(block.keys.size()));
    b.rel32(block.keys.empty() ? BdaeBuilder::kNoLabel : times);
    b.i32(int32_t(block.keys.size()));
    b.rel32(block.keys.empty() ? BdaeBuilder::kNoLabel : lists);
    if (block.keys.empty()) {
        return at;
    }
    b.bind(times);
    for (const BdaeEventKey& key : block.keys) {
        if (width == 1) {
            b.u8(uint8_t(key.time));
        } else if (width == 2) {
            b.u16(uint16_t(key.time));
        } else {
            b.i32(key.time);
        }
    }
    b.align(8);
    b.bind(lists);
    std::vector<Label> names;
    for (const BdaeEventKey& key : block.keys) {
        // One entry per key, empty or not, so names[i] belongs to keys[i] when the strings are
        // written.
        names.push_back(key.events.empty() ? BdaeBuilder::kNoLabel : b.newLabel());
        b.i32(int32_t(key.events.size()));
        b.rel32(names.back());
    }
    for (size_t i = 0; i < block.keys.size(); ++i) {
        if (block.keys[i].events.empty()) {
            continue;
        }
        b.align(8);
        b.bind(names[i]);
        for (const std::string& name : block.keys[i].events) {
            b.stringPointer(name);
        }
    }
    return at;
}

}  // namespace kqtools
