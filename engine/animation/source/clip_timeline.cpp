#include "vertix/animation/clip_timeline.h"

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "track_handler_detail.h"
#include "vertix/logger.h"

namespace vertix::collada {

namespace {

constexpr uint32_t kClipTableHeaderSize = 16;
constexpr uint32_t kClipTableEntrySize = 24;

// Whether [at, at + size) lies inside the database's image.
bool insideImage(const CColladaDatabase& db, const uint8_t* at, uint32_t size) {
    const SBinaryImage* image = db.getImage();
    if (image == nullptr || image->image == nullptr || at == nullptr) {
        return false;
    }
    const auto begin = reinterpret_cast<uintptr_t>(image->image);
    const auto where = reinterpret_cast<uintptr_t>(at);
    const uint64_t length = image->imageSize();
    return where >= begin && where - begin <= length && length - (where - begin) >= size;
}

const SClipTableEntry kNoEntry{};

}  // namespace

// ---- CClipTable

Ref<CClipTable> CClipTable::read(const CColladaDatabase& db, const uint8_t* table) {
    if (table == nullptr) {
        return nullptr;
    }
    Ref<CClipTable> result(new CClipTable());
    result->db_ = db;
    if (!insideImage(db, table, kClipTableHeaderSize)) {
        logf(3, "Clip table of %s lies outside the file", db.getName());
        return result;
    }
    const int32_t count = track_detail::load<int32_t>(table);
    const STable entries = db.getTableAt(table, table + 4, kClipTableEntrySize);
    if (count > 0 && entries.count != count) {
        logf(3, "Clip table of %s lies outside the file", db.getName());
        return result;
    }
    // The whole table or nothing: a table with a damaged index is refused
    // too, since the timeline and the part search must agree on it.
    const STable index = db.getTableAt(table + 8, table + 12, sizeof(uint16_t));
    if (track_detail::load<int32_t>(table + 8) > 0 && index.empty()) {
        logf(3, "Clip table of %s lies outside the file", db.getName());
        return result;
    }
    result->entries_.reserve(size_t(std::max(entries.count, 0)));
    for (int32_t i = 0; i < entries.count; ++i) {
        const uint8_t* entry = entries.at(i);
        SClipTableEntry read;
        const char* name = db.getText(entry);
        read.name = name != nullptr ? name : "";
        read.start = track_detail::load<int32_t>(entry + 8);
        read.end = track_detail::load<int32_t>(entry + 12);
        read.reference = track_detail::load<int32_t>(entry + 16);
        result->entries_.push_back(read);
    }
    for (int32_t i = 0; i < index.count; ++i) {
        const uint16_t number = track_detail::load<uint16_t>(index.at(i));
        if (number < result->entries_.size()) {
            result->startIndex_.push_back(number);
        }
    }
    return result;
}

Ref<CClipTable> CClipTable::readClipLibrary(const CColladaDatabase& db) {
    return read(db, db.getClipLibrary());
}

Ref<CClipTable> CClipTable::make(const std::vector<SClipTableEntry>& entries) {
    Ref<CClipTable> result(new CClipTable());
    result->names_.reserve(entries.size());
    for (const SClipTableEntry& entry : entries) {
        const char* name = entry.name != nullptr ? entry.name : "";
        result->names_.emplace_back(name, name + std::strlen(name) + 1);
        SClipTableEntry copy = entry;
        copy.name = result->names_.back().data();
        result->entries_.push_back(copy);
    }
    for (size_t i = 0; i < result->entries_.size(); ++i) {
        result->startIndex_.push_back(uint16_t(i));
    }
    std::stable_sort(result->startIndex_.begin(), result->startIndex_.end(),
                     [&](uint16_t a, uint16_t b) {
                         return result->entries_[a].start < result->entries_[b].start;
                     });
    return result;
}

const SClipTableEntry& CClipTable::getEntry(int32_t index) const {
    if (index < 0 || index >= getCount()) {
        return kNoEntry;
    }
    return entries_[size_t(index)];
}

int32_t CClipTable::findEntryAt(int32_t ms) const {
    if (startIndex_.empty()) {
        return entries_.empty() ? -1 : 0;
    }
    // The first index entry starting after ms; the one before it is the last
    // starting at or before ms (the first entry when every one starts later).
    const auto after = std::upper_bound(
        startIndex_.begin(), startIndex_.end(), ms,
        [&](int32_t time, uint16_t entry) { return time < entries_[entry].start; });
    if (after == startIndex_.begin()) {
        return startIndex_.front();
    }
    return *(after - 1);
}

// ---- CClipTimelineController

CClipTimelineController::CClipTimelineController() {
    speed_ = 1.0f;
}

CClipTimelineController::~CClipTimelineController() = default;

void CClipTimelineController::notifyAdvanced(float from, float to) {
    if (clipListener_ != nullptr) {
        clipListener_->onTimeAdvanced(from, to, rangeStart_, rangeEnd_);
    } else if (listener_) {
        listener_->onTimeChanged(this, to);
    }
}

void CClipTimelineController::notifyReset(float time) {
    if (clipListener_ != nullptr) {
        clipListener_->onTimeReset(time);
    } else if (listener_) {
        listener_->onTimeChanged(this, time);
    }
}

void CClipTimelineController::advance(float step) {
    // A listener or the end callback may drop the last outside reference.
    Ref<CClipTimelineController> keep(this);
    crossed_ = false;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && !(carry_ > 0.0f)) {
            break;
        }
        const float passStep = pass == 0 ? step : 0.0f;
        timeSet_ = false;
        const float scaled = (passStep + carry_) * speed_;
        const float t = getTime();
        const float next = t + scaled;
        carry_ = 0.0f;

        float boundary;
        float restart;
        bool crossed;
        if (scaled < 0.0f) {
            absoluteStep_ = -scaled;
            boundary = rangeStart_;
            restart = rangeEnd_;
            crossed = next < rangeStart_;
        } else {
            absoluteStep_ = scaled;
            boundary = rangeEnd_;
            restart = rangeStart_;
            crossed = next > rangeEnd_;
        }

        float result;
        if (!crossed) {
            notifyAdvanced(t, next);
            result = next;
        } else if (loop_) {
            crossed_ = true;
            const float length = rangeEnd_ - rangeStart_;
            const float overshoot = length != 0.0f ? std::fmod(next - boundary, length) : 0.0f;
            if (speed_ != 0.0f) {
                carry_ = overshoot / speed_;
            }
            notifyAdvanced(t, rangeEnd_);
            notifyAdvanced(rangeStart_, restart);
            if (rangeEndCallback_ != nullptr) {
                rangeEndCallback_(this, rangeEndUserData_);
            }
            result = restart;
        } else {
            crossed_ = true;
            if (speed_ != 0.0f) {
                carry_ = (scaled - (boundary - t)) / speed_;
            }
            notifyAdvanced(t, boundary);
            if (endNotified_) {
                carry_ = 0.0f;
            } else {
                endNotified_ = true;
                if (rangeEndCallback_ != nullptr) {
                    rangeEndCallback_(this, rangeEndUserData_);
                }
            }
            result = boundary;
        }
        if (!timeSet_) {
            time_ = result;
        }
    }
    carry_ = 0.0f;
}

bool CClipTimelineController::willLeaveRange(float step) {
    const float scaled = speed_ * step;
    if (scaled < 0.0f) {
        return time_ + scaled < rangeStart_;
    }
    return time_ + scaled > rangeEnd_;
}

void CClipTimelineController::setTime(float t) {
    time_ = t;
    timeSet_ = true;
    endNotified_ = false;
    notifyReset(t);
}

void CClipTimelineController::setClip(int32_t index) {
    currentClip_ = table_ ? index : 0;
    endNotified_ = false;
    if (table_) {
        rangeStart_ = getClipStart(currentClip_);
        rangeEnd_ = getClipEnd(currentClip_);
    }
    time_ = rangeStart_;
    timeSet_ = true;
    notifyReset(time_);
}

int32_t CClipTimelineController::setClipByName(const char* name) {
    const int32_t index = findClip(name);
    if (index >= 0) {
        setClip(index);
    }
    return index;
}

int32_t CClipTimelineController::findClip(const char* name) {
    if (!table_) {
        return 0;
    }
    if (name != nullptr) {
        for (int32_t i = 0; i < table_->getCount(); ++i) {
            if (strcasecmp(table_->getEntry(i).name, name) == 0) {
                return i;
            }
        }
    }
    logf(3, "Unknown animation clip: %s", name != nullptr ? name : "");
    return -1;
}

int32_t CClipTimelineController::getClipCount() {
    return table_ ? table_->getCount() : 0;
}

float CClipTimelineController::getClipStart(int32_t index) {
    return table_ ? float(table_->getEntry(index).start) : rangeStart_;
}

float CClipTimelineController::getClipEnd(int32_t index) {
    return table_ ? float(table_->getEntry(index).end) : rangeEnd_;
}

float CClipTimelineController::getClipLength(int32_t index) {
    return getClipEnd(index) - getClipStart(index);
}

float CClipTimelineController::getCurrentClipStart() {
    return getClipStart(currentClip_);
}

float CClipTimelineController::getCurrentClipEnd() {
    return getClipEnd(currentClip_);
}

float CClipTimelineController::getCurrentClipLength() {
    return getClipLength(currentClip_);
}

float CClipTimelineController::getCurrentClipValue() {
    return table_ ? float(table_->getEntry(currentClip_).reference) : 0.0f;
}

const char* CClipTimelineController::getClipName(int32_t index) {
    return table_ ? table_->getEntry(index).name : "";
}

void CClipTimelineController::setRange(float start, float end, bool apply) {
    if (!table_) {
        rangeStart_ = start;
        rangeEnd_ = end;
    }
    if (apply) {
        setTime(rangeStart_);
    }
}

void CClipTimelineController::setTimeListener(scene::IPlaybackTimeListener* listener) {
    listener_ = listener;
    clipListener_ = dynamic_cast<IClipTimeListener*>(listener);
}

void CClipTimelineController::setEndCallback(scene::PlaybackEndCallback function, void* userData) {
    storedCallback_ = function;
    storedUserData_ = userData;
}

void CClipTimelineController::setClipTable(const CClipTable* table) {
    table_ = table;
    if (table != nullptr && table->getCount() != 0) {
        setClip(0);
    } else {
        rangeStart_ = 0.0f;
        rangeEnd_ = 1.0f;
    }
}

namespace {
std::atomic<TimelineControllerCreator> g_timelineCreator{nullptr};
}  // namespace

void setTimelineControllerCreator(TimelineControllerCreator creator) {
    g_timelineCreator.store(creator, std::memory_order_release);
}

Ref<CClipTimelineController> createTimelineController() {
    if (TimelineControllerCreator creator = g_timelineCreator.load(std::memory_order_acquire)) {
        if (Ref<CClipTimelineController> made = creator()) {
            return made;
        }
    }
    return Ref<CClipTimelineController>(new CClipTimelineController());
}

// ---- CLoopingTimelineController

void CLoopingTimelineController::advance(float position) {
    const double length = double(rangeEnd_) - double(rangeStart_);
    setTime(length > 0.0 ? float(std::fmod(double(position), length)) : 0.0f);
}

// ---- CTimelineControllerProxy

CTimelineControllerProxy::CTimelineControllerProxy(scene::IPlaybackController* inner)
    : inner_(inner) {}

bool CTimelineControllerProxy::willLeaveRange(float step) {
    return inner_ ? inner_->willLeaveRange(step) : false;
}
float CTimelineControllerProxy::getTime() const {
    return inner_ ? inner_->getTime() : 0.0f;
}
void CTimelineControllerProxy::setTime(float t) {
    if (inner_) {
        inner_->setTime(t);
    }
}
void CTimelineControllerProxy::setClip(int32_t index) {
    if (inner_) {
        inner_->setClip(index);
    }
}
int32_t CTimelineControllerProxy::setClipByName(const char* name) {
    return inner_ ? inner_->setClipByName(name) : -1;
}
int32_t CTimelineControllerProxy::findClip(const char* name) {
    return inner_ ? inner_->findClip(name) : -1;
}
int32_t CTimelineControllerProxy::getClipCount() {
    return inner_ ? inner_->getClipCount() : 0;
}
float CTimelineControllerProxy::getClipStart(int32_t index) {
    return inner_ ? inner_->getClipStart(index) : 0.0f;
}
float CTimelineControllerProxy::getClipEnd(int32_t index) {
    return inner_ ? inner_->getClipEnd(index) : 0.0f;
}
float CTimelineControllerProxy::getClipLength(int32_t index) {
    return inner_ ? inner_->getClipLength(index) : 0.0f;
}
float CTimelineControllerProxy::getCurrentClipStart() {
    return inner_ ? inner_->getCurrentClipStart() : 0.0f;
}
float CTimelineControllerProxy::getCurrentClipEnd() {
    return inner_ ? inner_->getCurrentClipEnd() : 0.0f;
}
float CTimelineControllerProxy::getCurrentClipLength() {
    return inner_ ? inner_->getCurrentClipLength() : 0.0f;
}
int32_t CTimelineControllerProxy::getCurrentClip() {
    return inner_ ? inner_->getCurrentClip() : 0;
}
float CTimelineControllerProxy::getCurrentClipValue() {
    return inner_ ? inner_->getCurrentClipValue() : 0.0f;
}
const char* CTimelineControllerProxy::getClipName(int32_t index) {
    return inner_ ? inner_->getClipName(index) : "";
}
void CTimelineControllerProxy::setLooping(bool on) {
    if (inner_) {
        inner_->setLooping(on);
    }
}
bool CTimelineControllerProxy::isLooping() const {
    return inner_ ? inner_->isLooping() : false;
}
void CTimelineControllerProxy::setSpeed(float speed) {
    if (inner_) {
        inner_->setSpeed(speed);
    }
}
float CTimelineControllerProxy::getSpeed() const {
    return inner_ ? inner_->getSpeed() : 1.0f;
}
void CTimelineControllerProxy::setRange(float start, float end, bool apply) {
    if (inner_) {
        inner_->setRange(start, end, apply);
    }
}

}  // namespace vertix::collada
