/*
 * Writes axis limit sets and LOD selectors through the writer's builder and enters their tables in
 * the root. Both writers create labels first, then write the table as one unbroken run whose
 * references point forward, and only then bind the labels where the payloads land. A label that is
 * referenced must therefore be bound later in the same call; in the axis limit sets an empty list
 * gets kNoLabel instead. An empty input returns early and leaves the root entry alone.
 */
#include "kqtools/bdae_factory_records.h"

namespace kqtools {

namespace {

// Aligns before binding, so the label lands on the first float and not on padding. With no values
// the label is still bound, at a place where nothing was written for it.
void writeFactoryRecordFloats(BdaeBuilder& builder, BdaeBuilder::Label label,
                              const std::vector<float>& values) {
    builder.align(4);
    builder.bind(label);
    for (float v : values) {
        builder.f32(v);
    }
}

}  // namespace

// Gives a set two consecutive records of 24 bytes: the first leads to its descriptor, the second
// holds its row count and leads to its axis rows.
void writeAxisLimitSets(BdaeSceneWriter& writer, const std::vector<BdaeAxisLimitSet>& sets) {
    if (sets.empty()) {
        return;
    }
    BdaeBuilder& builder = writer.builder();
    struct Labels {
        BdaeBuilder::Label descriptor, rows, entries, nameBlock;
        std::vector<BdaeBuilder::Label> axes;
    };
    std::vector<Labels> labels(sets.size());
    for (size_t i = 0; i < sets.size(); ++i) {
        labels[i].descriptor = builder.newLabel();
        // A label is made only for a list that will be written below; one made for an empty list
        // would be referenced and never bound.
        labels[i].rows = sets[i].axes.empty() ? BdaeBuilder::kNoLabel : builder.newLabel();
        labels[i].entries = sets[i].entries.empty() ? BdaeBuilder::kNoLabel : builder.newLabel();
        labels[i].nameBlock = builder.newLabel();
        for (const std::vector<BdaeAxis>& row : sets[i].axes) {
            labels[i].axes.push_back(row.empty() ? BdaeBuilder::kNoLabel : builder.newLabel());
        }
    }
    // The factory records, two per set, end to end.
    builder.align(8);
    const BdaeBuilder::Label first = builder.here();
    for (size_t i = 0; i < sets.size(); ++i) {
        builder.zeros(16);
        builder.u32(sets[i].reserved);
        builder.rel32(labels[i].descriptor);
        builder.zeros(16);
        builder.u32(static_cast<uint32_t>(sets[i].axes.size()));
        builder.rel32(labels[i].rows);
    }
    for (size_t i = 0; i < sets.size(); ++i) {
        const BdaeAxisLimitSet& set = sets[i];
        builder.align(8);
        builder.bind(labels[i].descriptor);
        builder.u32(set.kind);
        // Index of the set's second record in the table: set 0 gives 1, set 2 gives 5. This ties
        // the descriptor to the record with the axis rows, and holds only while a set has exactly
        // two records.
        builder.u32(static_cast<uint32_t>(2 * i + 1));
        builder.i32(static_cast<int32_t>(set.entries.size()));
        builder.rel32(labels[i].entries);
        builder.rel32(labels[i].nameBlock);
        if (!set.entries.empty()) {
            builder.align(4);
            builder.bind(labels[i].entries);
            for (const BdaeAxisLimitEntry& e : set.entries) {
                builder.u8(e.enabled ? 1 : 0);
                builder.u8(e.flag ? 1 : 0);
                builder.u8(e.row);
                builder.u8(e.axis);
                builder.f32(e.lower);
                builder.f32(e.upper);
            }
        }
        builder.align(8);
        builder.bind(labels[i].nameBlock);
        builder.u32(set.nameKind);
        builder.u32(0);
        builder.stringPointer(set.name);
        if (!set.axes.empty()) {
            builder.align(8);
            builder.bind(labels[i].rows);
            // The row headers go out together before any axis data, so a row can be found by its
            // index.
            for (size_t r = 0; r < set.axes.size(); ++r) {
                builder.i32(static_cast<int32_t>(set.axes[r].size()));
                builder.rel32(labels[i].axes[r]);
            }
            for (size_t r = 0; r < set.axes.size(); ++r) {
                if (set.axes[r].empty()) {
                    continue;
                }
                builder.align(8);
                builder.bind(labels[i].axes[r]);
                for (const BdaeAxis& axis : set.axes[r]) {
                    builder.u32(axis.kind);
                    builder.f32(axis.direction[0]);
                    builder.f32(axis.direction[1]);
                    builder.f32(axis.direction[2]);
                    builder.zeros(8);
                }
            }
        }
    }
    builder.rootRel32(kBdaeRootFactoryRecords, first);
}

void writeLodSelectorEntry(BdaeSceneWriter& writer, const BdaeLodSelector& selector,
                           BdaeBuilder::Label controller) {
    BdaeBuilder& builder = writer.builder();
    writer.bindRecord(BdaeFamily::Controller, selector.name);
    builder.u32(3);
    builder.u32(0);
    builder.stringPointer(selector.name);
    builder.rel32(controller);
    builder.u32(0);
}

// Writes the controller, its data record directly behind it, then the two float arrays. The data
// label needs no alignment of its own, since the controller starts on a multiple of 4 and takes 12
// bytes.
void writeLodSelectorData(BdaeSceneWriter& writer, const BdaeLodSelector& selector,
                          BdaeBuilder::Label controller) {
    BdaeBuilder& builder = writer.builder();
    const BdaeBuilder::Label data = builder.newLabel();
    const BdaeBuilder::Label thresholds = builder.newLabel();
    const BdaeBuilder::Label margins = builder.newLabel();
    builder.align(4);
    builder.bind(controller);
    builder.u32(selector.selectorKind);
    builder.u32(0);
    builder.rel32(data);
    builder.bind(data);
    builder.u32(static_cast<uint32_t>(selector.thresholds.size()));
    builder.rel32(thresholds);
    builder.u32(0);
    builder.rel32(margins);
    writeFactoryRecordFloats(builder, thresholds, selector.thresholds);
    writeFactoryRecordFloats(builder, margins, selector.margins);
}

void writeLodSelectors(BdaeSceneWriter& writer, const std::vector<BdaeLodSelector>& selectors) {
    if (selectors.empty()) {
        return;
    }
    BdaeBuilder& builder = writer.builder();
    std::vector<BdaeBuilder::Label> controllers(selectors.size());
    for (BdaeBuilder::Label& label : controllers) {
        label = builder.newLabel();
    }
    // The entries are written without alignment between them. This call places the first one, and
    // nothing else may be written until the last entry is out.
    builder.align(8);
    const BdaeBuilder::Label first = builder.here();
    for (size_t i = 0; i < selectors.size(); ++i) {
        writeLodSelectorEntry(writer, selectors[i], controllers[i]);
    }
    for (size_t i = 0; i < selectors.size(); ++i) {
        writeLodSelectorData(writer, selectors[i], controllers[i]);
    }
    writer.setTable(kBdaeRootControllers, static_cast<uint32_t>(selectors.size()), first);
}

}  // namespace kqtools
