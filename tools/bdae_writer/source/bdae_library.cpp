/*
 * Writes three root tables, for external files, node bindings and node links, each as one run of
 * records whose start and count go to the root. An empty list writes nothing and sets no root
 * entry. writeLibrary runs the three in a fixed order; they share only the writer and its builder,
 * so where one table starts depends on what was written before it.
 */
#include "kqtools/bdae_library.h"

namespace kqtools {

void writeExternalFiles(BdaeSceneWriter& writer, const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    BdaeBuilder& builder = writer.builder();
    builder.align(8);
    const BdaeBuilder::Label first = builder.here();
    for (const std::string& path : paths) {
        builder.stringPointer(path);
    }
    writer.setTable(kBdaeRootExternalFiles, static_cast<uint32_t>(paths.size()), first);
}

void writeBindings(BdaeSceneWriter& writer, const std::vector<BdaeNodeBinding>& bindings) {
    if (bindings.empty()) {
        return;
    }
    BdaeBuilder& builder = writer.builder();
    builder.align(8);
    const BdaeBuilder::Label first = builder.here();
    // Both names are written exactly as given, while writeNodeLinks adds a # in front of its node
    // names.
    for (const BdaeNodeBinding& binding : bindings) {
        builder.stringPointer(binding.node);
        builder.stringPointer(binding.target);
    }
    writer.setTable(kBdaeRootBindings, static_cast<uint32_t>(bindings.size()), first);
}

void writeNodeLinks(BdaeSceneWriter& writer, const std::vector<BdaeNodeLink>& links) {
    if (links.empty()) {
        return;
    }
    BdaeBuilder& builder = writer.builder();
    std::vector<BdaeBuilder::Label> entryLabels;
    for (const BdaeNodeLink& link : links) {
        // A link without entries gets kNoLabel, because the second loop over the links skips it
        // and would never bind a real label.
        entryLabels.push_back(link.entries.empty() ? BdaeBuilder::kNoLabel : builder.newLabel());
    }
    builder.align(8);
    const BdaeBuilder::Label first = builder.here();
    for (size_t i = 0; i < links.size(); ++i) {
        builder.stringPointer("#" + links[i].node);
        builder.u32(static_cast<uint32_t>(links[i].entries.size()));
        builder.rel32(entryLabels[i]);
    }
    // The entry lists come after the complete link table, so that the links stay next to each
    // other.
    for (size_t i = 0; i < links.size(); ++i) {
        if (links[i].entries.empty()) {
            continue;
        }
        builder.align(8);
        builder.bind(entryLabels[i]);
        for (const BdaeNodeLinkEntry& entry : links[i].entries) {
            builder.stringPointer("#" + entry.node);
            builder.f32(entry.value);
            builder.u32(entry.flag ? 1u : 0u);
        }
    }
    writer.setTable(kBdaeRootNodeLinks, static_cast<uint32_t>(links.size()), first);
}

void writeLibrary(BdaeSceneWriter& writer, const BdaeLibrary& library) {
    writeExternalFiles(writer, library.externalFiles);
    writeBindings(writer, library.bindings);
    writeNodeLinks(writer, library.nodeLinks);
}

}  // namespace kqtools
