#include "bundle_check.h"

#include <filesystem>
#include <system_error>

namespace veld2 {

const char* const* RequiredBundleFiles() {
    static const char* const kFiles[] = {"text.pak", "gamedata.pak", "meshes.pak", nullptr};
    return kFiles;
}

BundleProblem CheckBundle(const std::string& sandbox) {
    namespace fs = std::filesystem;
    const fs::path bundle = fs::path(sandbox) / "VELD2.app";
    std::error_code error;
    bool empty = !fs::is_directory(bundle, error);
    if (!empty) {
        empty = fs::directory_iterator(bundle, error) == fs::directory_iterator();
    }
    if (empty) {
        BundleProblem problem;
        problem.noBundle = true;
        problem.reason = "the sandbox " + sandbox + " holds no game: its bundle belongs in " +
                         bundle.string() +
                         " (the build makes one in build/sandbox/VELD2.app; run with --sandbox "
                         "build/sandbox, or copy it there)";
        return problem;
    }
    for (const char* const* name = RequiredBundleFiles(); *name != nullptr; ++name) {
        const fs::path file = bundle / *name;
        if (!fs::exists(file, error)) {
            return BundleProblem{*name, "no such file in the bundle " + bundle.string()};
        }
        if (!fs::is_regular_file(file, error)) {
            return BundleProblem{*name, "it is not a file"};
        }
    }
    return {};
}

}  // namespace veld2
