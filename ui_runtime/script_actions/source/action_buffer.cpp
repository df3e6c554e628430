#include "ui/script/action_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "ui/movie/movie_stream.h"
#include "ui/script/host.h"
#include "ui/script/memory.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

int32_t roundUp256(int64_t n) {
    return static_cast<int32_t>((n + 255) & ~int64_t{255});
}

// The largest block a tag can hold: tags are bounded by the 31-bit movie
// length, so this only guards the arithmetic.
constexpr int64_t kMaxBytes = int64_t{0x7FFFFF00};

}  // namespace

ActionBuffer::ActionBuffer() : bytes_(new (swfNew(sizeof(ActionBytes))) ActionBytes()) {
    bytes_->handleCount = 1;
}

ActionBuffer& ActionBuffer::operator=(const ActionBuffer& other) {
    if (bytes_ != other.bytes_) {
        ++other.bytes_->handleCount;
        drop();
        bytes_ = other.bytes_;
    }
    fileOffset_ = other.fileOffset_;
    return *this;
}

void ActionBuffer::drop() {
    if (--bytes_->handleCount <= 0) {
        freeBytes();
    }
}

void ActionBuffer::freeBytes() {
    // The pool's strings belong to the context's string pool.
    bytes_->pool.clear();
    if (!bytes_->readOnly) {
        swfFree(bytes_->data, static_cast<size_t>(bytes_->capacity));
    }
    bytes_->~ActionBytes();
    swfFree(bytes_, sizeof(ActionBytes));
    bytes_ = nullptr;
}

void ActionBuffer::restartDecoding() {
    ActionBytes& b = *bytes_;
    b.decoded.clear();
    // An entry per byte, every one unread (all zero): a table is made for
    // each block that runs, so it is filled at once rather than element by
    // element.
    static_assert(std::is_trivially_copyable_v<DecodedAction>);
    if (b.size > 0 && b.decoded.reserveMore(b.size)) {
        std::memset(static_cast<void*>(b.decoded.end()), 0,
                    static_cast<size_t>(b.size) * sizeof(DecodedAction));
        b.decoded.adoptConstructed(b.size);
    }
    b.decodedData = b.data;
}

void ActionBuffer::appendByte(uint8_t byte) {
    ActionBytes& b = *bytes_;
    if (b.size == b.capacity) {
        const int32_t capacity = roundUp256(int64_t{b.size} + 1);
        b.data = static_cast<uint8_t*>(
            swfRealloc(b.data, static_cast<size_t>(capacity), static_cast<size_t>(b.capacity)));
        b.capacity = capacity;
    }
    b.data[b.size++] = byte;
}

void ActionBuffer::append(const uint8_t* bytes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        appendByte(bytes[i]);
    }
    bytes_->holdsPoolAction = -1;
}

bool ActionBuffer::literalsMayMoveToPool() {
    ActionBytes& b = *bytes_;
    if (b.poolProcessedAt >= 0) {
        return true;
    }
    if (b.holdsPoolAction < 0) {
        // Function bodies follow their definition record, so walking the
        // records in order visits every action of the block.
        b.holdsPoolAction = 0;
        int64_t pc = 0;
        while (pc < b.size) {
            const uint8_t code = b.data[pc];
            if (code == 0x88) {
                b.holdsPoolAction = 1;
                break;
            }
            if (code < 0x80) {
                ++pc;
                continue;
            }
            if (pc + 3 > b.size) {
                break;
            }
            pc += 3 + (b.data[pc + 1] | (b.data[pc + 2] << 8));
        }
    }
    return b.holdsPoolAction == 0;
}

void ActionBuffer::read(MovieStream& stream) {
    ActionBytes& b = *bytes_;
    // The tag's length is only a claim (a compressed movie's data may end
    // long before it), so the buffer grows with the records that arrive:
    // doubling, never past the claim.
    const int64_t wanted = int64_t{stream.tagEnd()} - stream.position() + b.size;
    auto reserveRecord = [&b, wanted](int64_t recordBytes) {
        const int64_t needed = int64_t{b.size} + recordBytes;
        if (needed <= b.capacity || needed > kMaxBytes) {
            return;
        }
        int64_t grown = std::max<int64_t>(needed, int64_t{b.capacity} * 2);
        grown = std::min<int64_t>(grown, std::max(needed, std::min(wanted, kMaxHeldTagBytes)));
        const int32_t capacity = roundUp256(grown);
        b.data = static_cast<uint8_t*>(
            swfRealloc(b.data, static_cast<size_t>(capacity), static_cast<size_t>(b.capacity)));
        b.capacity = capacity;
    };
    // Positions of a compressed movie count from the end of its header.
    fileOffset_ = stream.position() + (stream.compressed() ? 8 : 0);

    // The stream's failed mark is sticky (an earlier tag may have set it), so
    // a read counts as failed only when it newly sets the mark.
    const bool failedBefore = stream.failed();
    for (;;) {
        const int32_t recordStart = b.size;
        bool cut = stream.position() >= stream.tagEnd();
        if (!cut) {
            const uint8_t code = stream.readU8();
            reserveRecord(1);
            appendByte(code);
            if (code == 0 && (failedBefore || !stream.failed())) {
                return;
            }
            if (code & 0x80) {
                const uint16_t length = stream.readU16();
                cut = int64_t{stream.position()} + length > stream.tagEnd();
                if (!cut && int64_t{b.size} + 2 + length > kMaxHeldTagBytes) {
                    // A compressed movie can claim a block of gigabytes in a
                    // few kilobytes; no script a phone runs is that large.
                    logError(
                        "error: the action buffer at %d holds more than the %lld bytes a "
                        "script may; it ends there\n",
                        fileOffset_, static_cast<long long>(kMaxHeldTagBytes));
                    b.size = recordStart;
                    appendByte(0);
                    return;
                }
                if (!cut) {
                    reserveRecord(int64_t{length} + 2);
                    appendByte(static_cast<uint8_t>(length));
                    appendByte(static_cast<uint8_t>(length >> 8));
                    if (int64_t{b.size} + length <= b.capacity) {
                        // Where the data ends early the rest reads as zeros,
                        // as byte by byte, and the stream is marked failed.
                        stream.readBytes(b.data + b.size, length);
                        b.size += length;
                    } else {
                        for (int32_t i = 0; i < length; ++i) {
                            appendByte(stream.readU8());
                        }
                    }
                }
            }
            cut = cut || (!failedBefore && stream.failed());
        }
        if (cut) {
            // A record cut by the tag's end would send the interpreter past
            // the block: drop it and end the block here.
            logError("error: action buffer ends without END at %d\n", fileOffset_);
            b.size = recordStart;
            appendByte(0);
            return;
        }
    }
}

void ActionBuffer::processDeclDict(int32_t pc, int32_t nextPc, PlayerContext* context) {
    ActionBytes& b = *bytes_;
    if (b.poolProcessedAt == pc) {
        return;
    }
    if (b.poolProcessedAt != -1) {
        logError("error: process_decl_dict(%d, %d): decl_dict was already processed at %d\n", pc,
                 nextPc, b.poolProcessedAt);
        return;
    }
    b.poolProcessedAt = pc;
    if (nextPc > b.size) {
        nextPc = b.size;
    }
    int32_t count = 0;
    if (pc >= 0 && int64_t{pc} + 5 <= nextPc) {
        count = b.data[pc + 3] | (b.data[pc + 4] << 8);
    }
    b.pool.resize(count);
    int32_t at = pc + 5;
    int32_t i = 0;
    for (; i < count; ++i) {
        int32_t end = at;
        while (end < nextPc && b.data[end] != 0) {
            ++end;
        }
        if (end >= nextPc) {
            logError("error: action buffer dict length exceeded\n");
            break;
        }
        b.pool[i] = context->intern(reinterpret_cast<const char*>(b.data + at));
        at = end + 1;
    }
    if (i < count) {
        const SwfString* invalid = context->intern("<invalid>");
        for (; i < count; ++i) {
            b.pool[i] = invalid;
        }
    }
}

int32_t ActionBuffer::addToPool(const SwfString* interned) {
    if (bytes_->pool.size() >= kMaxPoolEntries) {
        return -1;
    }
    bytes_->pool.push_back(interned);
    return bytes_->pool.size() - 1;
}

}  // namespace swf
