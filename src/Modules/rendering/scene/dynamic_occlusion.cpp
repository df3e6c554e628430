#include "dynamic_occlusion.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "mem_stream.h"
#include "occluder_format.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"
#include "vertix/scene/camera_frustum.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"

using vertix::core::aabbox3df;
using vertix::core::vector3df;

namespace {

// Occluders are numbered over the whole run, from 1, and never renumbered.
std::atomic<int32_t> gOccluderNumber{1};

// Enabled before disabled; among enabled ones the smaller sort value first.
bool candidateOrder(const CDynamicOccluder* a, const CDynamicOccluder* b) {
    if (a->IsActive() != b->IsActive()) {
        return a->IsActive();
    }
    return a->IsActive() && a->GetDistanceSq() < b->GetDistanceSq();
}

// The corners of the frustum by the three planes that meet there (the line
// of the first two cut by the third): one of far
// (0) and near (1), one of bottom (4) and top (5), one of left (2) and
// right (3).
constexpr int kCornerPlanes[8][3] = {{1, 4, 2}, {1, 5, 2}, {1, 5, 3}, {1, 4, 3},
                                     {0, 4, 2}, {0, 5, 2}, {0, 5, 3}, {0, 4, 3}};

// The whole file, or nothing when it cannot be read in full.
bool readWholeFile(vertix::io::IReadFile& file, std::vector<uint8_t>& out) {
    const int64_t size = file.getSize();
    if (size < 0) {
        return false;
    }
    out.resize(static_cast<size_t>(size));
    file.seek(0, false);
    int64_t done = 0;
    while (done < size) {
        const uint32_t chunk = static_cast<uint32_t>(std::min<int64_t>(size - done, 1 << 30));
        const int32_t got = file.read(out.data() + done, chunk);
        if (got <= 0) {
            return false;
        }
        done += got;
    }
    return true;
}

}  // namespace

CDynamicOcclusionManager::CDynamicOcclusionManager() = default;

CDynamicOcclusionManager::~CDynamicOcclusionManager() {
    clear();
}

bool CDynamicOcclusionManager::load(vertix::Ref<vertix::io::IReadFile>& file) {
    if (!file) {
        return false;
    }
    // The reference goes whatever the file holds: a refused file is not kept.
    vertix::Ref<vertix::io::IReadFile> held = std::move(file);
    file = nullptr;
    const std::string name = held->getFileName() != nullptr ? held->getFileName() : "";
    // Read in place where the file lies in memory (a level archive's member
    // is held inflated): a copy would hold it twice.
    const void* memory = held->isMemoryFile() ? held->getMemory(nullptr) : nullptr;
    if (memory != nullptr && held->getSize() >= 0) {
        MemStream stream(const_cast<uint8_t*>(static_cast<const uint8_t*>(memory)),
                         static_cast<uint64_t>(held->getSize()), false);
        return load(stream, name.c_str());
    }
    std::vector<uint8_t> bytes;
    if (!readWholeFile(*held, bytes)) {
        vertix::logf(vertix::ELL_ERROR, "occluder file %s: cannot be read", name.c_str());
        return false;
    }
    MemStream stream(bytes.data(), bytes.size(), false);
    return load(stream, name.c_str());
}

bool CDynamicOcclusionManager::load(MemStream& stream, const char* name) {
    if (!stream.ReadDictionary()) {
        vertix::logf(vertix::ELL_ERROR, "occluder file %s: damaged dictionary header", name);
        return false;
    }
    const int32_t magic = stream.ReadInt32();
    const int32_t version = magic == kMagic ? stream.ReadInt32() : 0;
    if (stream.Failed() || magic != kMagic || version != kVersion) {
        vertix::logf(vertix::ELL_ERROR, "occluder file %s: not a version %d occluder file", name,
                     kVersion);
        return false;
    }
    const int32_t count = stream.ReadInt32();
    if (stream.Failed()) {
        vertix::logf(vertix::ELL_ERROR, "occluder file %s: the header is cut short", name);
        return false;
    }
    // The count comes from the file: held against the bytes that follow
    // before anything is made, so a file cannot ask for more than it holds.
    if (count > 0 && static_cast<uint64_t>(count) * occluder_format::kRecordSize > stream.Remaining()) {
        vertix::logf(vertix::ELL_ERROR,
                     "occluder file %s: %d records announced, %llu bytes hold fewer", name, count,
                     static_cast<unsigned long long>(stream.Remaining()));
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        vector3df corners[occluder_format::kCornerCount];
        for (vector3df& corner : corners) {
            corner.x = stream.ReadFloat();
            corner.y = stream.ReadFloat();
            corner.z = stream.ReadFloat();
        }
        auto occluder = std::make_unique<CDynamicOccluder>(mOwner);
        occluder->SetCorners(gOccluderNumber.fetch_add(1), corners);
        mOccluders.push_back(std::move(occluder));
    }
    mLoaded = true;
    return true;
}

void CDynamicOcclusionManager::clear() {
    mCandidates.clear();
    mOccluders.clear();
    mActiveCount = 0;
    mLoaded = false;
}

SOcclusionView CDynamicOcclusionManager::BuildView(vertix::scene::ICameraSceneNode& camera,
                                                   float sizeThreshold) {
    using vertix::scene::SCameraFrustum;
    SOcclusionView view;
    const vertix::core::matrix4 viewProjection = camera.getProjectionMatrix() * camera.getViewMatrix();
    for (int i = 0; i < 16; ++i) {
        view.viewProjection[i] = viewProjection[i];
    }
    const SCameraFrustum& frustum = camera.getFrustum();
    view.cameraPosition = frustum.cameraPosition;
    for (int i = 0; i < SCameraFrustum::EP_COUNT; ++i) {
        view.frustumPlanes[i].normal = frustum.planes[i].normal;
        view.frustumPlanes[i].d = frustum.planes[i].d;
    }
    view.frustumBox = frustum.boundingBox;
    for (int i = 0; i < 8; ++i) {
        const int* planes = kCornerPlanes[i];
        view.frustumCorners[i] = vertix::scene::intersectPlanes(
            frustum.planes[planes[0]], frustum.planes[planes[1]], frustum.planes[planes[2]]);
    }
    view.sizeFactor = sizeThreshold * sizeThreshold *
                      static_cast<float>(std::tan(camera.getFovy() * 0.5f));
    return view;
}

bool CDynamicOcclusionManager::selectCandidates() {
    if (mSelectionPeriod > 0) {
        ++mFrameCounter;
        if (mFrameCounter % mSelectionPeriod != 0) {
            return false;
        }
        mFrameCounter = 0;
    }
    mCandidates.clear();
    vertix::scene::ICameraSceneNode* camera =
        mOwner != nullptr ? mOwner->getActiveCamera() : nullptr;
    if (camera == nullptr) {
        return true;
    }
    const vector3df position = camera->getSortPosition();
    if (mMaxCameraHeight > 0.0f && position.z >= mMaxCameraHeight) {
        return true;
    }
    const SOcclusionView view = BuildView(*camera, mSizeThreshold);
    for (const auto& occluder : mOccluders) {
        occluder->Update(view);
        if (occluder->IsActive()) {
            mCandidates.push_back(occluder.get());
        }
    }
    return true;
}

void CDynamicOcclusionManager::sortCandidates(size_t count) {
    std::stable_sort(mCandidates.begin(), mCandidates.begin() + static_cast<std::ptrdiff_t>(count),
                     candidateOrder);
}

void CDynamicOcclusionManager::update() {
    if (!mLoaded) {
        return;
    }
    const bool selected = selectCandidates();
    mActiveCount = static_cast<int32_t>(std::min<size_t>(mCandidates.size(), kMaxActive));
    if (!selected) {
        // The last selection's candidates, already cut, sorted and thinned:
        // nothing has moved an occluder since (only a selection updates
        // them), so sorting again keeps the order and no candidate still in
        // use hides a later one, or the last thinning would have dropped it.
        // Only the count goes back to every kept candidate, as a full pass
        // would leave it.
        return;
    }
    sortCandidates(mCandidates.size());
    mCandidates.resize(static_cast<size_t>(mActiveCount));
    // An occluder hidden behind another candidate adds nothing to the tests.
    // The hiding one is not asked to be enabled: one that an earlier
    // candidate disabled still disables later ones.
    int32_t disabled = 0;
    for (int32_t i = 0; i + 1 < mActiveCount; ++i) {
        for (int32_t j = i + 1; j < mActiveCount; ++j) {
            CDynamicOccluder* later = mCandidates[static_cast<size_t>(j)];
            if (later->IsActive() &&
                mCandidates[static_cast<size_t>(i)]->OccludesBox(later->GetBoundingBox())) {
                later->Deactivate();
                ++disabled;
            }
        }
    }
    sortCandidates(static_cast<size_t>(mActiveCount));
    mActiveCount -= disabled;
}

bool CDynamicOcclusionManager::isBoxOccluded(const aabbox3df& box) const {
    for (int32_t i = 0; i < mActiveCount; ++i) {
        const CDynamicOccluder* occluder = mCandidates[static_cast<size_t>(i)];
        if (occluder->IsActive() && occluder->OccludesBox(box)) {
            return true;
        }
    }
    return false;
}
