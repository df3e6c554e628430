/*
 * Keeps GL buffer objects in step with a client copy by uploading the byte ranges that changed,
 * and can use several GL names in turn so that a write avoids the name a draw last used. Writes
 * are noted in ranges_[next_]; commit then picks the name, rotating if the current one is in use,
 * and uploads from the client copy. Binds, immediate uploads and deletions made without a current
 * context are posted as tasks. Work off the main thread calls GL directly and marks the driver's
 * binding cache stale for the next main-thread bind.
 */
#include "vertix/video/gl_buffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <boost/pool/pool.hpp>

#include "kqf/app.h"
#include "kqf/lock.h"
#include "kqf/memory.h"
#include "kqf/task.h"
#include "kqf/thread.h"
#include "vertix/core/heap.h"
#include "vertix/logger.h"
#include "vertix/video/gl_driver_base.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/gl_task.h"

namespace vertix::video {

namespace {

// Three rows, static, dynamic and stream, each in the order draw, read, copy; glUsageFor relies on
// this layout.
const GLenum kGLUsages[9] = {GL_STATIC_DRAW,  GL_STATIC_READ,  GL_STATIC_COPY,
                             GL_DYNAMIC_DRAW, GL_DYNAMIC_READ, GL_DYNAMIC_COPY,
                             GL_STREAM_DRAW,  GL_STREAM_READ,  GL_STREAM_COPY};

// ES 1.1 knows only the static and dynamic draw usages and ES 2.0 only the
// three draw usages: any other hint makes glBufferData fail, so it is folded
// into the nearest one the context accepts.
GLenum glUsageFor(uint32_t usage, uint32_t driverType) {
    // The remainder keeps any hint inside the table. For index 7, GL_STREAM_READ, frequency is 2:
    // ES 1.1 gets GL_DYNAMIC_DRAW, ES 2.0 gets entry 6, GL_STREAM_DRAW, and other drivers get the
    // hint itself.
    const uint32_t index = (usage & 0x0Fu) % 9;
    const uint32_t frequency = index / 3;
    if (driverType == EDT_OGLES1) {
        return frequency == 0 ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW;
    }
    if (driverType == EDT_OGLES2) {
        return kGLUsages[frequency * 3];
    }
    return kGLUsages[index];
}

// glMapBufferOES access modes (the extension names only the write mode).
constexpr GLenum kReadOnly = 0x88B8;
constexpr GLenum kReadWrite = 0x88BA;

// Indexed by the buffer's type, so the order must follow the numbering of the types. bindImpl
// creates no GL objects for types of 4 and above.
const uint32_t kTypeExtensions[4] = {EGLX_ARRAY_BUFFER, EGLX_ELEMENT_ARRAY_BUFFER,
                                     EGLX_PIXEL_PACK_BUFFER, EGLX_PIXEL_UNPACK_BUFFER};

// The process-wide pool of range nodes and its lock.
struct SNodePool {
    boost::pool<> pool{sizeof(SDirtyRanges::SNode), 32};
    kqf::SpinLock lock;
};

SNodePool& nodePool() {
    // Allocated once and never deleted, so buffers destroyed during program exit can still give
    // back their nodes.
    static SNodePool* pool = new SNodePool();
    return *pool;
}

SDirtyRanges::SNode* allocNode(SDirtyRanges::SNode* next, uint32_t offset, uint32_t size) {
    SNodePool& p = nodePool();
    p.lock.Lock();
    void* block = p.pool.malloc();
    p.lock.Unlock();
    return new (block) SDirtyRanges::SNode{next, offset, size};
}

void freeNode(SDirtyRanges::SNode* node) {
    SNodePool& p = nodePool();
    p.lock.Lock();
    p.pool.free(node);
    p.lock.Unlock();
}

// Ascending by offset, and for equal offsets the longer range first, so that a run opens at its
// widest. When mergeRuns joins by end with distance 32, {0, 16} joins a run opened by {0, 64}; the
// other way round, 64 > 16 + 32 would split them.
bool rangeBefore(const SDirtyRanges::SRange& a, const SDirtyRanges::SRange& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.size > b.size;
}

bool onMainThread() {
    return kqf::Thread::IsMainThread();
}

}  // namespace

// ---- Range lists ----

void SDirtyRanges::freeArray(SRange*& array) {
    delete[] array;
    array = nullptr;
}

// Only the newest node is tried, which is enough to fold a series of neighbouring writes into one.
// With head {0, 16} and distance 32, add(40, 8) gives {0, 48}, including the untouched bytes
// between, while add(64, 8) starts a new node as 16 + 32 < 64. The sums are 64-bit because offset
// + size + distance can pass the 32-bit limit.
void SDirtyRanges::add(uint32_t offset, uint32_t size, uint32_t distance) {
    if (head != nullptr) {
        const uint64_t headStart = head->offset;
        const uint64_t headEnd = static_cast<uint64_t>(head->offset) + head->size;
        if (headStart <= static_cast<uint64_t>(offset) + size + distance &&
            headEnd + distance >= offset) {
            const uint64_t start = std::min<uint64_t>(headStart, offset);
            const uint64_t end = std::max<uint64_t>(headEnd, static_cast<uint64_t>(offset) + size);
            head->offset = static_cast<uint32_t>(start);
            head->size = static_cast<uint32_t>(end - start);
            return;
        }
    }
    head = allocNode(head, offset, size);
    total += size;
}

uint32_t SDirtyRanges::count() const {
    uint32_t n = 0;
    for (const SNode* node = head; node != nullptr; node = node->next) {
        ++n;
    }
    return n;
}

// Moves the list into a new array, in list order, and empties the list. The old array is freed
// first, and with no ranges the pointer stays null. The caller owns the result and releases it
// with freeArray.
uint32_t SDirtyRanges::take(SRange*& array) {
    freeArray(array);
    const uint32_t n = count();
    if (n != 0) {
        array = new SRange[n];
        uint32_t i = 0;
        for (const SNode* node = head; node != nullptr; node = node->next) {
            array[i++] = {node->offset, node->size};
        }
    }
    clear();
    return n;
}

void SDirtyRanges::clear() {
    while (head != nullptr) {
        SNode* next = head->next;
        freeNode(head);
        head = next;
    }
    total = 0;
}

// Sorts the ranges and joins those whose gap is at most distance, reusing the nodes. {100, 10},
// {0, 50} and {60, 20} with distance 32 become one run: 60 <= 50 + 32 extends it to 80, then 100
// <= 80 + 32 extends it to 110, leaving {0, 110}.
void SDirtyRanges::normalize(uint32_t distance) {
    if (head == nullptr || head->next == nullptr) {
        return;
    }
    std::vector<SRange> ranges;
    for (const SNode* node = head; node != nullptr; node = node->next) {
        ranges.push_back({node->offset, node->size});
    }
    std::sort(ranges.begin(), ranges.end(), rangeBefore);
    SNode* node = head;
    SNode* last = nullptr;
    uint64_t runStart = ranges[0].offset;
    uint64_t runEnd = static_cast<uint64_t>(ranges[0].offset) + ranges[0].size;
    auto writeRun = [&] {
        node->offset = static_cast<uint32_t>(runStart);
        node->size = static_cast<uint32_t>(runEnd - runStart);
        last = node;
        node = node->next;
    };
    for (size_t i = 1; i < ranges.size(); ++i) {
        const uint64_t start = ranges[i].offset;
        const uint64_t end = start + ranges[i].size;
        if (start <= runEnd + distance) {
            runEnd = std::max(runEnd, end);
        } else {
            writeRun();
            runStart = start;
            runEnd = end;
        }
    }
    writeRun();
    // There are never more runs than nodes and there is at least one run, so last is set here. The
    // nodes from node onwards are surplus and go back to the pool.
    last->next = nullptr;
    while (node != nullptr) {
        SNode* next = node->next;
        freeNode(node);
        node = next;
    }
}

namespace {

// Merges sorted ranges into runs: a range that ends within `distance` of the
// run's end (mergeWith) or starts within it (mergeAll) joins the run.
std::vector<SDirtyRanges::SRange> mergeRuns(std::vector<SDirtyRanges::SRange> ranges,
                                            uint32_t distance, bool byEnd) {
    std::sort(ranges.begin(), ranges.end(), rangeBefore);
    std::vector<SDirtyRanges::SRange> out;
    if (ranges.empty()) {
        return out;
    }
    uint64_t runStart = ranges[0].offset;
    uint64_t runEnd = runStart + ranges[0].size;
    for (size_t i = 1; i < ranges.size(); ++i) {
        const uint64_t start = ranges[i].offset;
        const uint64_t end = start + ranges[i].size;
        // With the run {0, 16} and distance 32, a range {40, 20} starts within 48 but ends at 60:
        // mergeAll joins it into {0, 60}, while mergeWith keeps it apart.
        const bool joins = byEnd ? end <= runEnd + distance : start <= runEnd + distance;
        if (joins) {
            runEnd = std::max(runEnd, end);
        } else {
            out.push_back(
                {static_cast<uint32_t>(runStart), static_cast<uint32_t>(runEnd - runStart)});
            runStart = start;
            runEnd = end;
        }
    }
    out.push_back({static_cast<uint32_t>(runStart), static_cast<uint32_t>(runEnd - runStart)});
    return out;
}

}  // namespace

void SDirtyRanges::mergeWith(const SDirtyRanges& other, uint32_t distance) {
    if (head == nullptr && other.head == nullptr) {
        return;
    }
    std::vector<SRange> ranges;
    for (const SNode* node = head; node != nullptr; node = node->next) {
        ranges.push_back({node->offset, node->size});
    }
    for (const SNode* node = other.head; node != nullptr; node = node->next) {
        ranges.push_back({node->offset, node->size});
    }
    const std::vector<SRange> runs = mergeRuns(std::move(ranges), distance, true);
    clear();
    // Kept in ascending order: built from the back.
    for (size_t i = runs.size(); i-- > 0;) {
        head = allocNode(head, runs[i].offset, runs[i].size);
        total += runs[i].size;
    }
}

// Builds the union of several lists without emptying them, since other host buffers may still lack
// those ranges. Returns 0 and leaves array alone when every list is empty; otherwise the old array
// is freed and the caller owns the new one.
uint32_t SDirtyRanges::mergeAll(const SDirtyRanges* lists, uint32_t listCount, uint32_t distance,
                                SRange*& array) {
    uint32_t total = 0;
    uint32_t nonEmpty = 0;
    for (uint32_t i = 0; i < listCount; ++i) {
        const uint32_t n = lists[i].count();
        total += n;
        nonEmpty += n != 0 ? 1 : 0;
    }
    if (total == 0) {
        return 0;
    }
    freeArray(array);
    std::vector<SRange> out;
    // A single list is copied in its own order without merging; uploadRanges has already
    // normalised it.
    if (nonEmpty == 1) {
        for (uint32_t i = 0; i < listCount; ++i) {
            for (const SNode* node = lists[i].head; node != nullptr; node = node->next) {
                out.push_back({node->offset, node->size});
            }
        }
    } else {
        std::vector<SRange> ranges;
        for (uint32_t i = 0; i < listCount; ++i) {
            for (const SNode* node = lists[i].head; node != nullptr; node = node->next) {
                ranges.push_back({node->offset, node->size});
            }
        }
        out = mergeRuns(std::move(ranges), distance, false);
    }
    array = new SRange[out.size()];
    std::copy(out.begin(), out.end(), array);
    return static_cast<uint32_t>(out.size());
}

// ---- The GL buffer ----

CBuffer::CBuffer(CCommonGLDriverBase* driver, const SDescription& description)
    : IBuffer(driver, description) {
    // next_ is the host buffer that the coming rotation will select, and new ranges go into its
    // list. With one host buffer it stays 0, the same as current_.
    next_ = getHostBufferCount() > 1 ? 1 : 0;
}

CBuffer::~CBuffer() {
    // A mapping still open is ended first. A host shadow is plain memory and is freed without
    // being uploaded; a real mapping can be ended only where a context is current.
    if ((flags_ & kMappedThroughApi) != 0) {
        if ((glState_ & kHostShadow) != 0) {
            if ((glState_ & kShadowFromProcessHeap) != 0) {
                delete[] static_cast<uint8_t*>(mappedPointer_);
            } else {
                kqf::MemFree(mappedPointer_);
            }
            glState_ &= static_cast<uint16_t>(~(kHostShadow | kShadowFromProcessHeap));
        } else if (kqf::App::HasCurrentContext()) {
            unmapImpl();
        }
        flags_ &= static_cast<uint16_t>(~kMappedThroughApi);
    }
    if (isBound()) {
        unbindImpl(0, 0);
    }
}

CCommonGLDriverBase* CBuffer::glDriver() const {
    return static_cast<CCommonGLDriverBase*>(driver_);
}

uint32_t CBuffer::target() const {
    return CCommonGLDriverBase::getGLBufferTarget(getType());
}

bool CBuffer::es3() const {
    return driver_->getDriverType() == EDT_OGLES3;
}

// Goes through the driver's cache on the main thread and straight to GL elsewhere. The stale mark,
// left by work on another thread, is handed over once and then cleared.
void CBuffer::bindName(uint32_t name) {
    if (onMainThread()) {
        const bool stale = (glState_ & kCacheStale) != 0;
        glDriver()->bindBufferCached(getType(), name, stale);
        glState_ &= static_cast<uint16_t>(~kCacheStale);
    } else {
        gl().glBindBuffer(target(), name);
    }
}

// Ends a piece of work done off the main thread: the target is left unbound, the cache is marked
// stale, and the flush submits the commands so that contexts sharing the buffer can come to see
// their effect.
void CBuffer::finishOffMainThread() {
    if (!onMainThread()) {
        gl().glBindBuffer(target(), 0);
        glState_ |= kCacheStale;
        gl().glFlush();
    }
}

// With three host buffers, current_ 0 and next_ 1 become 1 and 2, then 2 and 0. kInUse speaks of
// the current name only, so it is cleared for the new one.
uint32_t CBuffer::rotateHostBuffer() {
    touch();
    current_ = next_;
    next_ = static_cast<uint8_t>((next_ + 1) % getHostBufferCount());
    glState_ &= static_cast<uint16_t>(~kInUse);
    // Another GL name: transform-feedback bindings of the old one are stale.
    setCaptureMark(kChangedSinceCapture, true);
    return names_[current_];
}

// Avoids writing to a name marked in use by a draw or by its creation if there is another to turn
// to. A name not used since its last write is simply written again, without rotating.
uint32_t CBuffer::chooseWriteName(bool& rotated) {
    rotated = false;
    if (getHostBufferCount() >= 2 && (glState_ & kInUse) != 0) {
        rotated = true;
        return rotateHostBuffer();
    }
    return names_[current_];
}

void* CBuffer::mapRange(uint32_t offset, uint32_t size, uint32_t access) {
    return es3() ? gl().glMapBufferRange(target(), offset, size, access)
                 : gl().glMapBufferRangeEXT(target(), offset, size, access);
}

void CBuffer::unmapRange() {
    if (es3()) {
        gl().glUnmapBuffer(target());
    } else {
        gl().glUnmapBufferOES(target());
    }
}

// Creates the GL objects on first use; for a buffer that already has them it commits outstanding
// changes. Without a current context the whole call is handed to postBufferBind instead.
void CBuffer::bindImpl(uint32_t bindFlags, uint32_t timeout) {
    touch();
    if (!kqf::App::HasCurrentContext()) {
        postBufferBind(this, bindFlags, timeout);
        return;
    }
    if (isBound()) {
        if ((flags_ & (kDirty | kPending)) != 0) {
            commit(0);
        }
    } else if (glDriver()->hasExtension(kTypeExtensions[getType() & 3u]) && getType() < 4) {
        const uint32_t count = getHostBufferCount();
        gl().glGenBuffers(static_cast<GLsizei>(count), names_);
        setCaptureMark(kChangedSinceCapture, true);
        // Clears errors left by earlier calls, so that those read after glBufferData belong to
        // this buffer.
        while (gl().glGetError() != GL_NO_ERROR) {
        }
        const uint32_t counter = (flags_ & 0x8000u) != 0 ? 1 : 0;
        bool failed = false;
        uint32_t added = 0;
        for (uint32_t i = 0; i < count && !failed; ++i) {
            if (names_[i] == 0) {
                failed = true;
                break;
            }
            gl().glBindBuffer(target(), names_[i]);
            // Counted before the result is known; added keeps the same sum so that a failure takes
            // back exactly what was counted.
            driver_->addMemory(counter, size_);
            added += size_;
            gl().glBufferData(target(), size_, clientData_,
                              glUsageFor(usage_, driver_->getDriverType()));
            for (GLenum error = gl().glGetError(); error != GL_NO_ERROR;
                 error = gl().glGetError()) {
                logf(ELL_ERROR, "GL error 0x%04X while creating a buffer", error);
                failed = true;
            }
        }
        if (failed) {
            // All or nothing: if one name fails, the others are deleted too and every name returns
            // to 0.
            flags_ |= kFailed;
            gl().glBindBuffer(target(), 0);
            gl().glDeleteBuffers(static_cast<GLsizei>(count), names_);
            CCommonGLDriverBase::noteBufferDeletion();
            driver_->addMemory(counter, -static_cast<int64_t>(added));
            for (uint32_t& name : names_) {
                name = 0;
            }
            if (onMainThread()) {
                glDriver()->setBoundBuffer(getType(), 0);
            }
            return;
        }
        flags_ = static_cast<uint16_t>((flags_ | kBound) & ~(kDirty | kFailed));
        // Counts as used from the start, so with several host buffers the first write rotates.
        glState_ |= kInUse;
        if (onMainThread()) {
            // The loop bound each name in turn, so the last one is what GL now has bound.
            glDriver()->setBoundBuffer(getType(), names_[count - 1]);
            glState_ &= static_cast<uint16_t>(~kCacheStale);
        } else {
            finishOffMainThread();
        }
    }
    if ((bindFlags & 0x1u) != 0 && clientData_ != nullptr) {
        setData(nullptr, true);
    }
}

// Brings one host buffer up to date. Bit 0x4 uploads through unsynchronised mappings rather than
// glBufferSubData, and bit 0x1 adds invalidation to those mappings. If the chosen name's list is
// empty, the whole client copy is sent.
void CBuffer::commit(uint32_t commitFlags) {
    touch();
    bool rotated = false;
    const uint32_t name = chooseWriteName(rotated);
    bindName(name);
    const bool mapMode = (commitFlags & 0x4u) != 0;
    const bool invalidate = (commitFlags & 0x1u) != 0;
    // Has to follow chooseWriteName: after a rotation current_ is the former next_, whose list
    // received the new writes.
    if (ranges_[current_].head != nullptr) {
        uploadRanges(rotated, mapMode, invalidate);
    } else if (clientData_ != nullptr) {
        if (mapMode) {
            bindName(name);
            void* p = mapRange(0, size_,
                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                   (invalidate ? GL_MAP_INVALIDATE_RANGE_BIT : 0));
            if (p != nullptr) {
                std::memcpy(p, clientData_, size_);
                unmapRange();
            }
        } else {
            gl().glBufferSubData(target(), 0, size_, clientData_);
        }
        // The other host buffers have not had this data. Noting the whole size makes the union
        // built at a later rotation cover it.
        if (getHostBufferCount() > 1) {
            ranges_[current_].add(0, size_, 0);
        }
    }
    finishOffMainThread();
    flags_ &= static_cast<uint16_t>(~(kDirty | kPending));
}

void CBuffer::uploadRanges(bool rotated, bool mapMode, bool invalidate) {
    const uint32_t distance = 32;
    ranges_[current_].normalize(distance);
    SDirtyRanges::SRange* array = nullptr;
    uint32_t count = 0;
    if (getHostBufferCount() > 1) {
        // The chosen host buffer has missed what went to the others since its last turn, so the
        // union of all lists is uploaded and the lists are kept.
        count = SDirtyRanges::mergeAll(ranges_, getHostBufferCount(), distance, array);
        // After a rotation the list of next_ is the oldest, and its ranges have gone to each host
        // buffer, so it is emptied to collect the coming writes. With two buffers and a rotation
        // to 1, list 0 is cleared while list 1 stays, because buffer 0 still lacks those ranges.
        if (rotated) {
            ranges_[next_].clear();
        }
    } else {
        count = ranges_[current_].take(array);
    }
    if (clientData_ != nullptr) {
        const uint8_t* bytes = static_cast<const uint8_t*>(clientData_);
        for (uint32_t i = 0; i < count; ++i) {
            const SDirtyRanges::SRange& r = array[i];
            // Ranges come from writes checked against the size; clip anyway
            // so that a stale range of a shrunk buffer never reads past it.
            if (r.offset >= size_) {
                continue;
            }
            const uint32_t size = std::min(r.size, size_ - r.offset);
            if (mapMode) {
                void* p = mapRange(r.offset, size,
                                   GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                       (invalidate ? GL_MAP_INVALIDATE_RANGE_BIT : 0));
                if (p != nullptr) {
                    std::memcpy(p, bytes + r.offset, size);
                    unmapRange();
                }
            } else {
                gl().glBufferSubData(target(), r.offset, size, bytes + r.offset);
            }
        }
    }
    SDirtyRanges::freeArray(array);
}

// Mode 0x4 needs both ranged and unsynchronised mapping; without them the bit is dropped and
// commit uses glBufferSubData. The ranges join the list of next_ before the commit, which may then
// rotate to it.
void CBuffer::commitRangesImpl(const SDirtyRanges& list, uint32_t distance, uint32_t commitFlags) {
    touch();
    if (!driver_->queryFeature(EDF_BUFFER_MAP_RANGE) ||
        !driver_->queryFeature(EDF_BUFFER_MAP_UNSYNCHRONIZED)) {
        commitFlags &= ~0x4u;
    }
    ranges_[next_].mergeWith(list, distance);
    commit(commitFlags);
}

// A write is sent at once, deferred under kPending until a later bind, draw or commit, or by
// default marked dirty. Its range goes into the list of next_, except that an immediate write with
// no client copy goes straight to GL.
void CBuffer::setSubDataImpl(uint32_t offset, uint32_t size, const void* data, uint32_t flags,
                             uint32_t timeout) {
    touch();
    const uint32_t distance = 32;
    if ((flags & EBMF_UPLOAD_NOW) != 0) {
        if (!kqf::App::HasCurrentContext()) {
            postBufferUpload(this, offset, size, data, flags, timeout);
            return;
        }
        // commit reads from the client copy and not from data, so the copy must already hold the
        // new bytes.
        if (clientData_ != nullptr) {
            ranges_[next_].add(offset, size, distance);
            commit(0);
        } else {
            bool rotated = false;
            bindName(chooseWriteName(rotated));
            gl().glBufferSubData(target(), offset, size, data);
            finishOffMainThread();
        }
        return;
    }
    if ((flags & EBMF_UPLOAD_DEFERRED) != 0) {
        flags_ |= kPending;
        ranges_[next_].add(offset, size, distance);
        return;
    }
    setDirty(0);
    ranges_[next_].add(offset, size, distance);
}

// Maps through GL if the driver can, and otherwise hands out host memory that stands in for the
// buffer until unmapImpl. Returns null when reading is asked of a driver without read mapping.
void* CBuffer::mapImpl(E_BUFFER_MAP_ACCESS access, uint32_t offset, uint32_t size, uint32_t flags) {
    touch();
    const bool canMap = driver_->queryFeature(EDF_BUFFER_MAP);
    const bool canMapRange = driver_->queryFeature(EDF_BUFFER_MAP_RANGE);
    if (!driver_->queryFeature(EDF_BUFFER_MAP_READ) && access != EBMA_WRITE) {
        return nullptr;
    }
    if (canMap || canMapRange) {
        bool rotated = false;
        bindName(chooseWriteName(rotated));
        void* p = nullptr;
        if (canMapRange) {
            GLbitfield bits = access == EBMA_READ    ? GL_MAP_READ_BIT
                              : access == EBMA_WRITE ? GL_MAP_WRITE_BIT
                                                     : (GL_MAP_READ_BIT | GL_MAP_WRITE_BIT);
            if ((flags & EBMF_INVALIDATE_RANGE) != 0) {
                bits |= GL_MAP_INVALIDATE_RANGE_BIT;
            }
            if ((flags & EBMF_UNSYNCHRONIZED) != 0) {
                bits |= GL_MAP_UNSYNCHRONIZED_BIT;
            }
            if ((flags & EBMF_FLUSH_EXPLICIT) != 0) {
                bits |= GL_MAP_FLUSH_EXPLICIT_BIT;
            }
            p = mapRange(offset, size, bits);
        } else if (es3()) {
            // Without the range feature the whole buffer is mapped, which needs its size, and the
            // offset is added to the pointer afterwards.
            GLint whole = 0;
            gl().glGetBufferParameteriv(target(), GL_BUFFER_SIZE, &whole);
            const GLbitfield bits = access == EBMA_READ    ? GL_MAP_READ_BIT
                                    : access == EBMA_WRITE ? GL_MAP_WRITE_BIT
                                                           : (GL_MAP_READ_BIT | GL_MAP_WRITE_BIT);
            p = gl().glMapBufferRange(target(), 0, whole, bits);
            p = p != nullptr ? static_cast<uint8_t*>(p) + offset : nullptr;
        } else {
            const GLenum mode = access == EBMA_READ    ? kReadOnly
                                : access == EBMA_WRITE ? GL_WRITE_ONLY_OES
                                                       : kReadWrite;
            p = gl().glMapBufferOES(target(), mode);
            p = p != nullptr ? static_cast<uint8_t*>(p) + offset : nullptr;
        }
        // The mapping belongs to the buffer object and outlives this unbinding; unmapImpl binds
        // the name again.
        if (!onMainThread()) {
            gl().glBindBuffer(target(), 0);
            glState_ |= kCacheStale;
        }
        return p;
    }
    // Host memory does not hold the buffer's present contents, so it can serve only a write that
    // gives up the old contents of the range.
    if (access != EBMA_WRITE || (flags & EBMF_INVALIDATE_RANGE) == 0) {
        return nullptr;
    }
    void* shadow = nullptr;
    if ((flags & EBMF_GENERAL_HEAP) != 0) {
        shadow = kqf::MemAlloc(size, 0x3000);
    } else {
        shadow = new uint8_t[size > 0 ? size : 1];
        glState_ |= kShadowFromProcessHeap;
    }
    glState_ |= kHostShadow;
    if ((flags & EBMF_FLUSH_EXPLICIT) != 0) {
        flags_ |= kFlushExplicit;
    }
    return shadow;
}

// Binds names_[current_] again, since unmapping and uploading act on whatever the target has
// bound. A host shadow is freed by the allocator that made it, which kShadowFromProcessHeap
// records, and only after any upload from it.
void CBuffer::unmapImpl() {
    touch();
    bindName(names_[current_]);
    if ((glState_ & kHostShadow) != 0) {
        if ((flags_ & kFlushExplicit) == 0) {
            gl().glBufferSubData(target(), mappedOffset_, mappedSize_, mappedPointer_);
        }
        if ((glState_ & kShadowFromProcessHeap) != 0) {
            delete[] static_cast<uint8_t*>(mappedPointer_);
        } else {
            kqf::MemFree(mappedPointer_);
        }
        glState_ &= static_cast<uint16_t>(~(kHostShadow | kShadowFromProcessHeap));
    } else {
        unmapRange();
    }
    finishOffMainThread();
}

void CBuffer::flushMappedRangeImpl(uint32_t offset, uint32_t size) {
    touch();
    bindName(names_[current_]);
    if (es3()) {
        gl().glFlushMappedBufferRange(target(), offset, size);
    } else {
        gl().glFlushMappedBufferRangeEXT(target(), offset, size);
    }
    finishOffMainThread();
}

// A buffer without a client copy is read back through a read mapping, and the clone is told to own
// the copied bytes. If that is not possible, the clone is made from the description alone.
Ref<IBuffer> CBuffer::cloneImpl(const SDescription& description) {
    Ref<CBuffer> self(this);
    if (clientData_ == nullptr && driver_->queryFeature(EDF_BUFFER_MAP_READ) && isBound()) {
        void* source = map(EBMA_READ, 0, size_, 0);
        if (source != nullptr) {
            uint8_t* copy = new uint8_t[size_];
            std::memcpy(copy, source, size_);
            unmap();
            SDescription owned = description;
            owned.clientData = copy;
            owned.ownsData = true;
            return Ref<IBuffer>(new CBuffer(glDriver(), owned));
        }
    }
    return Ref<IBuffer>(new CBuffer(glDriver(), description));
}

// Uploads outstanding changes before the draw. Marking the name in use afterwards is what makes
// the next write rotate to another host buffer.
void CBuffer::bindForDrawing() {
    if ((flags_ & kDirty) != 0 || (flags_ & kPending) != 0 || !isBound()) {
        if (isBound()) {
            commit(0);
        } else {
            bind(0x6, 0);
        }
    }
    if (!isBound()) {
        return;
    }
    bindName(names_[current_]);
    glState_ |= kInUse;
}

void CBuffer::deleteObjects() {
    const uint32_t count = getHostBufferCount();
    if (onMainThread()) {
        for (uint32_t i = 0; i < count; ++i) {
            // The driver's cache is reset along with the GL binding; otherwise a new buffer given
            // the same name could look as if it were already bound.
            if (names_[i] != 0 && glDriver()->getBoundBuffer(getType()) == names_[i]) {
                gl().glBindBuffer(target(), 0);
                glDriver()->setBoundBuffer(getType(), 0);
            }
        }
    }
    driver_->addMemory((flags_ & 0x8000u) != 0 ? 1 : 0, -static_cast<int64_t>(count) * size_);
    gl().glDeleteBuffers(static_cast<GLsizei>(count), names_);
    CCommonGLDriverBase::noteBufferDeletion();
}

void CBuffer::unbindImpl(uint32_t, uint32_t) {
    touch();
    glState_ &= static_cast<uint16_t>(~(kCacheStale | kInUse));
    const bool main = onMainThread();
    // Off the main thread the objects are deleted directly only if the driver's cache does not
    // hold the current name. Otherwise a task is posted, which resets the cache entry when it runs
    // on the main thread.
    if (kqf::App::HasCurrentContext() &&
        (main || glDriver()->getBoundBuffer(getType()) != names_[current_])) {
        deleteObjects();
    } else {
        // Deleted where a context is: the task carries what it needs, since
        // this buffer may be gone by the time it runs.
        struct SDeletion {
            CCommonGLDriverBase* driver;
            uint32_t type;
            uint32_t names[VERTIX_MAX_HOST_BUFFER_COUNT];
            uint32_t count;
            int64_t bytes;
            uint32_t counter;
        };
        SDeletion d{glDriver(),
                    getType(),
                    {names_[0], names_[1], names_[2]},
                    getHostBufferCount(),
                    static_cast<int64_t>(getHostBufferCount()) * size_,
                    (flags_ & 0x8000u) != 0 ? 1u : 0u};
        class CDeletionTask : public kqf::Task {
        public:
            explicit CDeletionTask(const SDeletion& d) : kqf::Task(true), d_(d) {
                JoinCurrentGroup();
            }
            void Run() override {
                const GLenum target = CCommonGLDriverBase::getGLBufferTarget(d_.type);
                if (kqf::Thread::IsMainThread()) {
                    for (uint32_t i = 0; i < d_.count; ++i) {
                        if (d_.names[i] != 0 && d_.driver->getBoundBuffer(d_.type) == d_.names[i]) {
                            gl().glBindBuffer(target, 0);
                            d_.driver->setBoundBuffer(d_.type, 0);
                        }
                    }
                }
                d_.driver->addMemory(d_.counter, -d_.bytes);
                gl().glDeleteBuffers(static_cast<GLsizei>(d_.count), d_.names);
                CCommonGLDriverBase::noteBufferDeletion();
            }

        private:
            SDeletion d_;
        };
        postGLTask(new CDeletionTask(d));
    }
    // Zeroed whichever way the deletion goes, since the task has its own copy of the names. Ranges
    // and rotation return to their starting state, ready for bindImpl to create new objects.
    for (uint32_t& name : names_) {
        name = 0;
    }
    for (SDirtyRanges& r : ranges_) {
        r.clear();
    }
    current_ = 0;
    next_ = getHostBufferCount() > 1 ? 1 : 0;
}

}  // namespace vertix::video
