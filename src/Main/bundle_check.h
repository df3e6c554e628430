// The bundle a run plays from, checked before anything runs: a sandbox
// whose VELD2.app is missing or empty (the default sandbox is made with an
// empty one) would otherwise play a black level and end as if all went well,
// and a bundle without one of the files the game cannot do without would
// show keys, a pink screen or nothing at all.
#pragma once

#include <string>

namespace veld2 {

struct BundleProblem {
    // Empty when the bundle can be played from.
    std::string file;
    // Why: the line the user reads after "cannot load FILE: ", or, for a
    // sandbox without a bundle, the whole line.
    std::string reason;
    bool noBundle = false;
    bool Ok() const { return reason.empty(); }
};

// The files of a bundle the game cannot run without, looked for at its top
// level: its texts, its settings and its meshes. (The fonts and the main
// menu's movie are refused where they are loaded, as the stage and the
// language choose them.)
const char* const* RequiredBundleFiles();

// Checks the bundle `sandbox`/VELD2.app.
BundleProblem CheckBundle(const std::string& sandbox);

// Takes the sandbox for this process: two programs on one sandbox would
// write the same save, settings and caches over each other. The lock is
// held until the process ends (a killed one lets it go). Empty when taken;
// otherwise the line that says why not.
std::string LockSandbox(const std::string& sandbox);

}  // namespace veld2
