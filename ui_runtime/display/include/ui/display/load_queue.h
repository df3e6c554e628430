// The pending loads of one movie (a Root owns it): each record a Loader
// appended names the URL, the Loader and, for a picture, the picture read
// when it was queued. The root completes them all, in order, at its next
// advance before any frame runs, so that "complete" always comes one
// advance after the load.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ui/render/bitmap_info.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_value.h"

namespace swf {

struct LoadRecord {
    SwfString url;
    ASValue value;
    RefPtr<BitmapInfo> image;
    uint8_t loaded = 0;
};

class LoadQueue {
public:
    LoadQueue() = default;
    LoadQueue(const LoadQueue&) = delete;
    LoadQueue& operator=(const LoadQueue&) = delete;
    // Waits for this queue's own loads still reading, then lets every
    // record go uncompleted.
    ~LoadQueue();

    // Appends a record. One whose loaded flag is clear reads its picture at
    // once (the picture loader with the URL); a failed read keeps no image.
    void append(const SwfString& url, const ASValue& value, uint8_t loaded);
    // Completes every record queued before the call, in order, and drops
    // it; records appended meanwhile (a completion that loads again) wait
    // for the next call. Values that answer the Loader tag (60) go to the
    // installed completer; others are only dropped.
    void completeAll();
    // The collector's roots: every queued record's value.
    void markValues();
    int32_t size() const { return records_.size(); }
    const LoadRecord& at(int32_t i) const { return *records_[i]; }
    bool adding() const { return adding_ != 0; }

    using Completer = void (*)(LoadRecord& record);
    static void setCompleter(Completer completer);

private:
    SwfArray<LoadRecord*> records_;
    uint8_t adding_ = 0;
    // Loads of this queue still reading (pictures are read while their
    // record is appended). The teardown waits for these alone, woken when
    // the last one ends, rather than for every background task of the
    // process.
    std::mutex mutex_;
    std::condition_variable idle_;
    int32_t reading_ = 0;
};

}  // namespace swf
