/*
 * Presents a byte range of a parent file as a file of its own. Positions are held as absolute
 * parent offsets between start_ and end_, while callers pass offsets relative to the start of the
 * range. Reads and seeks go through the parent, which may be shared, so the range tracks its own
 * position and moves the parent back when the two differ.
 */
#include "vertix/io/sub_range_read_file.h"

#include <algorithm>
#include <limits>

namespace vertix::io {

CSubRangeReadFile::CSubRangeReadFile(const char* name, IReadFile* parent, int64_t length,
                                     const char* fullPath, bool cloneParent)
    : name_(name ? name : "") {
    if (parent == nullptr) {
        return;
    }
    if (fullPath) {
        fullPath_ = fullPath;
    } else {
        fullPath_ = parent->getFullPath();
        fullPath_ += '/';
        fullPath_ += name_;
    }
    // The range begins wherever the parent stands now, so the caller must position the parent
    // first.
    start_ = std::max<int64_t>(parent->getPos(), 0);
    const int64_t span = std::max<int64_t>(length, 0);
    // A length taken from a damaged archive must not wrap the end around.
    if (__builtin_add_overflow(start_, span, &end_)) {
        end_ = std::numeric_limits<int64_t>::max();
    }
    position_ = start_;
    parent_ = cloneParent ? parent->clone(true) : Ref<IReadFile>(parent);
}

int32_t CSubRangeReadFile::read(void* buffer, uint32_t size) {
    if (!parent_ || position_ >= end_) {
        return 0;
    }
    // Another user of the same parent may have moved it since the last read.
    if (parent_->getPos() != position_ && !parent_->seek(position_, false)) {
        return 0;
    }
    // Cut at the range's end: with a range of 100 to 150 and position_ at 130, a request for 80
    // bytes reads 20.
    const int64_t count = std::min<int64_t>(size, end_ - position_);
    const int32_t got = parent_->read(buffer, static_cast<uint32_t>(count));
    if (got > 0) {
        position_ += got;
    }
    return got;
}

bool CSubRangeReadFile::readAsyncAt(void* buffer, uint32_t size, int64_t position,
                                    ReadCompletion completion, void* user) {
    int64_t absolute = 0;
    if (!parent_ || position < 0 || __builtin_add_overflow(start_, position, &absolute) ||
        absolute >= end_) {
        return false;
    }
    const int64_t count = std::min<int64_t>(size, end_ - absolute);
    // A later read() carries on after the requested bytes, without waiting for the completion.
    position_ = absolute + count;
    return parent_->readAsyncAt(buffer, static_cast<uint32_t>(count), absolute, completion, user);
}

bool CSubRangeReadFile::seek(int64_t position, bool relative) {
    if (!parent_) {
        return false;
    }
    int64_t target = 0;
    if (relative) {
        // Clamped at both ends: a window never shows bytes of its parent that
        // lie outside its range.
        if (__builtin_add_overflow(position_, position, &target)) {
            target = position < 0 ? start_ : end_;
        }
        target = std::clamp(target, start_, end_);
    } else {
        // Absolute seeks fail rather than clamp, though the end itself is allowed: in a 50-byte
        // range, 50 succeeds and 51 fails.
        if (position < 0 || __builtin_add_overflow(start_, position, &target) || target > end_) {
            return false;
        }
    }
    if (!parent_->seek(target, false)) {
        return false;
    }
    position_ = target;
    return true;
}

Ref<IReadFile> CSubRangeReadFile::clone(bool keepPosition) {
    if (!parent_) {
        return {};
    }
    // The copy's parent position need not match, since read() seeks it when needed.
    Ref<IReadFile> parentCopy = parent_->clone(false);
    if (!parentCopy) {
        return {};
    }
    Ref<CSubRangeReadFile> copy(new CSubRangeReadFile());
    copy->name_ = name_;
    copy->fullPath_ = fullPath_;
    copy->start_ = start_;
    copy->end_ = end_;
    copy->parent_ = std::move(parentCopy);
    copy->position_ = keepPosition ? position_ : start_;
    return copy;
}

Ref<IReadFile> createSubRangeReadFile(const char* name, IReadFile* parent, int64_t length,
                                      const char* fullPath, bool cloneParent) {
    Ref<CSubRangeReadFile> file(new CSubRangeReadFile(name, parent, length, fullPath, cloneParent));
    // Also catches a parent that could not be cloned.
    if (!file->hasParent()) {
        return {};
    }
    return file;
}

}  // namespace vertix::io
