#include "construction_scope.h"

namespace vertix::collada {

namespace {

// The outermost construction scope of this thread.
thread_local CConstructionScope* t_outermostScope = nullptr;

}  // namespace

const char* imageText(const CColladaDatabase& db, const void* field) {
    return db.getText(field);
}

CConstructionScope::CConstructionScope() {
    if (t_outermostScope == nullptr) {
        t_outermostScope = this;
    }
}

CConstructionScope::~CConstructionScope() {
    if (t_outermostScope == this) {
        t_outermostScope = nullptr;
        // Released outside the scope: dropping the last database of a file
        // unloads it, which must not find a scope half torn down.
        std::vector<CColladaDatabase> kept;
        kept.swap(kept_);
    }
}

void CConstructionScope::keep(const CColladaDatabase& db) {
    CConstructionScope* owner = t_outermostScope != nullptr ? t_outermostScope : this;
    owner->kept_.push_back(db);
}

size_t CConstructionScope::getKeptCount() {
    return t_outermostScope != nullptr ? t_outermostScope->kept_.size() : 0;
}

std::string fileDirectory(const char* path) {
    const std::string text = path != nullptr ? path : "";
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

}  // namespace vertix::collada
