// The visual manager's ribbon trails: the trail table and the screen trails
// a finger draws, keyed by touch.
#include <map>

#include "bc_manager.h"
#include "param_group_set.h"
#include "pipeline_param_types.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "visual_manager.h"

// Keeps one point tracer for each active touch and has the trail manager draw ribbons that follow
// it, with looks taken from a parameter table. The state is created on first use by the calls that
// need it, while moving, ending and counting work without it. A touch runs through
// StartScreenTrail, MoveScreenTrail and EndScreenTrail with the same key, and LoadTrailTable fills
// the groups that AddTrail looks up.
struct SVisualTrails {
    CParamGroupSet table;
    std::map<uint32_t, vertix::Ref<CScreenPointTracer>> touches;
};

namespace {

SVisualTrails& TrailsOf(std::shared_ptr<SVisualTrails>& trails) {
    if (!trails) {
        trails = std::make_shared<SVisualTrails>();
    }
    return *trails;
}

}  // namespace

CParamGroupSet& CVisualManager::TrailTable() {
    return TrailsOf(mTrails).table;
}

size_t CVisualManager::GetScreenTracerCount() const {
    return mTrails ? mTrails->touches.size() : 0;
}

void CVisualManager::LoadTrailTable(vertix::io::CFileSystem* fileSystem,
                                    const std::string& fileName, IMaterialFactory* factory) {
    CParamGroupSet& table = TrailsOf(mTrails).table;
    // The types are registered before the XML is read, so that the table knows them while loading.
    // If the file cannot be opened, they stay registered and nothing is loaded.
    CMtlParamTypeProvider(mDriver, factory).RegisterTypes(table);
    vertix::Ref<vertix::io::IReadFile> file =
        fileSystem != nullptr ? fileSystem->createAndOpenFile(fileName.c_str()) : nullptr;
    if (file) {
        table.LoadFromXml(file.get());
    }
}

CBCTrail* CVisualManager::AddTrail(const std::string& name, CTracer* tracer,
                                   const std::string& group) {
    CBCManager* manager = CBCManager::GetInstance();
    if (manager == nullptr || tracer == nullptr) {
        return nullptr;
    }
    // A group name not in the table gets a new group instead of failing.
    return manager->CreateTrail(name, tracer, TrailsOf(mTrails).table.GetOrCreateGroup(group));
}

void CVisualManager::StartScreenTrail(int32_t x, int32_t y, uint32_t key,
                                      const std::string& group) {
    // Indexing inserts an empty reference for a new key, hence the test below; a key still active
    // reuses its tracer.
    vertix::Ref<CScreenPointTracer>& tracer = TrailsOf(mTrails).touches[key];
    if (!tracer) {
        tracer = vertix::Ref<CScreenPointTracer>(new CScreenPointTracer());
    }
    // The point is set first, so the new trail finds its tracer already at the touch.
    tracer->SetPoint(static_cast<float>(x), static_cast<float>(y));
    vertix::Ref<CScreenPointTracer> held = tracer;
    AddTrail(group, held.get(), group);
}

void CVisualManager::MoveScreenTrail(int32_t x, int32_t y, uint32_t key) {
    if (!mTrails) {
        return;
    }
    auto found = mTrails->touches.find(key);
    if (found != mTrails->touches.end()) {
        found->second->SetPoint(static_cast<float>(x), static_cast<float>(y));
    }
}

void CVisualManager::EndScreenTrail(int32_t x, int32_t y, uint32_t key) {
    if (!mTrails) {
        return;
    }
    auto found = mTrails->touches.find(key);
    if (found == mTrails->touches.end()) {
        return;
    }
    // The final position goes in before the stop, so the trail ends where the finger lifted. Once
    // the entry is erased, the same key starts with a fresh tracer.
    found->second->SetPoint(static_cast<float>(x), static_cast<float>(y));
    found->second->Stop(100.0f);
    // The trails keep their own references and fade out.
    mTrails->touches.erase(found);
}
