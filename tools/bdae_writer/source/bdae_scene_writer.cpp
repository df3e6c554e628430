/*
 * Maps a family and name to a builder label, so records can refer to each other in either order:
 * the first mention creates the label, bindRecord places it, and build refuses names that were
 * never placed.
 */
#include "kqtools/bdae_scene_writer.h"

namespace kqtools {

BdaeBuilder::Label BdaeSceneWriter::recordLabel(BdaeFamily family, const std::string& name) {
    Entry& entry = records_[{family, name}];
    if (entry.label == BdaeBuilder::kNoLabel) {
        entry.label = builder_.newLabel();
    }
    return entry.label;
}

BdaeBuilder::Label BdaeSceneWriter::bindRecord(BdaeFamily family, const std::string& name) {
    const BdaeBuilder::Label label = recordLabel(family, name);
    // Binding the same family and name again moves the label to the later position, so names must
    // be unique within a family.
    builder_.bind(label);
    records_[{family, name}].bound = true;
    return label;
}

bool BdaeSceneWriter::hasRecord(BdaeFamily family, const std::string& name) const {
    const auto found = records_.find({family, name});
    // A name that was only referred to has an entry too, so being found is not enough.
    return found != records_.end() && found->second.bound;
}

bool BdaeSceneWriter::build(std::vector<uint8_t>& out, std::string* error) const {
    for (const auto& [key, entry] : records_) {
        if (!entry.bound) {
            if (error != nullptr) {
                *error = "record \"" + key.second + "\" is referred to but never written";
            }
            return false;
        }
    }
    return builder_.build(out, error);
}

}  // namespace kqtools
