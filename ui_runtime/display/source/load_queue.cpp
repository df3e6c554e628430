/*
 * Queues load records and later hands them to one completer shared by all queues. append reads the
 * picture on the calling thread unless the record is already loaded, and completeAll delivers and
 * frees the records. The queue owns its records, and reading_ counts reads in progress under
 * mutex_.
 */
#include "ui/display/load_queue.h"

#include "ui/script_objects/as_object.h"

namespace swf {

namespace {
LoadQueue::Completer gLoadCompleter = nullptr;
constexpr int32_t kLoaderTag = 60;
}  // namespace

void LoadQueue::setCompleter(Completer completer) {
    gLoadCompleter = completer;
}

LoadQueue::~LoadQueue() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Records must not be freed while a picture is being read into one.
        idle_.wait(lock, [this] { return reading_ == 0; });
    }
    for (LoadRecord* record : records_) {
        delete record;
    }
    records_.clear();
}

void LoadQueue::append(const SwfString& url, const ASValue& value, uint8_t loaded) {
    auto* record = new LoadRecord;
    record->url = url;
    record->value = value;
    record->loaded = loaded;
    adding_ = 1;
    records_.push_back(record);
    adding_ = 0;
    if (loaded == 0) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++reading_;
        }
        record->image = loadPictureFile(url.c_str());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --reading_;
        }
        idle_.notify_all();
    }
}

void LoadQueue::completeAll() {
    if (records_.empty()) {
        return;
    }
    // Taken first: a completion's listener may load again.
    SwfArray<LoadRecord*> batch;
    batch.swap(records_);
    for (LoadRecord* record : batch) {
        ASObject* object = record->value.isObject() ? record->value.getObject() : nullptr;
        if (object != nullptr && object->is(kLoaderTag) && gLoadCompleter != nullptr) {
            // Holds the object through the completer, which may drop other references to it.
            RefPtr<ASObject> keep(object);
            gLoadCompleter(*record);
        }
        // Freed whether or not it was delivered, so a completer must not keep the record.
        delete record;
    }
}

void LoadQueue::markValues() {
    for (LoadRecord* record : records_) {
        if (record->value.isObject()) {
            markObject(record->value.getObject());
        }
    }
}

}  // namespace swf
