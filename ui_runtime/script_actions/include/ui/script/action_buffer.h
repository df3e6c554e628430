// The actions of one DoAction or DoInitAction tag (and of every function
// defined inside them): one shared, mutable byte store with its constant
// pool. The interpreter writes into the bytes (a Push of a literal string is
// rewritten into a pool reference), so every holder of the block shares one
// record: the frame's tag, each function defined in it and any running
// interpreter.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/swf_string.h"

namespace swf {

class ASEnvironment;
class SwfStream;
using MovieStream = SwfStream;
class PlayerContext;

// What the interpreter read from the header of the record action at one pc:
// the pc after it (0 not read yet, -1 the record runs past the bytes) and,
// for a branch, the pc it goes to (for StoreRegister the register).
struct DecodedAction {
    int32_t next = 0;
    int32_t target = 0;
};

// The shared record behind the handles.
struct ActionBytes {
    int32_t size = 0;
    int32_t capacity = 0;  // a multiple of 256
    uint8_t* data = nullptr;
    uint32_t readOnly = 0;  // the bytes belong to someone else
    int32_t handleCount = 0;
    // The pc of the ConstantPool action that filled the pool, -1 until one
    // ran. Kept here, not per handle, so that a copy of the handle (the one
    // a frame queues, the one a function keeps) never fills the pool again
    // and drops the strings Push moved into it.
    int32_t poolProcessedAt = -1;
    // Whether a ConstantPool record lies anywhere in the bytes: -1 not yet
    // looked at, else 0 or 1.
    int8_t holdsPoolAction = -1;
    // Interned strings of the context's pool, not owned.
    SwfArray<const SwfString*> pool;
    // The record headers the interpreter has read, by pc, and the bytes they
    // were read from: bytes appended or moved make the table start afresh.
    SwfArray<DecodedAction> decoded;
    const uint8_t* decodedData = nullptr;
};

class ActionBuffer {
public:
    // The most entries a pool reference can name (16-bit indexes).
    static constexpr int32_t kMaxPoolEntries = 65536;

    // A new empty block with one handle.
    ActionBuffer();
    // Every run and call takes a handle of its own: these two are inline.
    ActionBuffer(const ActionBuffer& other) : bytes_(other.bytes_), fileOffset_(other.fileOffset_) {
        ++bytes_->handleCount;
    }
    ActionBuffer& operator=(const ActionBuffer& other);
    ~ActionBuffer() {
        if (--bytes_->handleCount <= 0) {
            freeBytes();
        }
    }

    // Reads action records from the stream up to and including the END
    // code. A tag that ends (or a movie that fails) before its END gets one,
    // with a logged error, so the interpreter never runs into later tags.
    void read(MovieStream& stream);
    // Runs the whole block as a frame script: global registers, no
    // with-stack, no return slot, no local-frame barrier. Defined with the
    // interpreter, which the callers link.
    void execute(ASEnvironment* environment);
    // Appends bytes as they are (a block built in memory).
    void append(const uint8_t* bytes, int32_t count);

    const uint8_t* data() const { return bytes_->data; }
    uint8_t* mutableData() { return bytes_->data; }
    int32_t size() const { return bytes_->size; }
    int32_t capacity() const { return bytes_->capacity; }
    int32_t handleCount() const { return bytes_->handleCount; }
    int32_t fileOffset() const { return fileOffset_; }
    int32_t poolProcessedAt() const { return bytes_->poolProcessedAt; }
    bool sameBytes(const ActionBuffer& other) const { return bytes_ == other.bytes_; }

    // Reads the ConstantPool action that starts at `pc` and whose record
    // ends at `nextPc` into the pool, once per block: a later pool action
    // at another pc is logged and ignored.
    void processDeclDict(int32_t pc, int32_t nextPc, PlayerContext* context);

    // Blocks up to this size keep a table of decoded record headers: the
    // table takes eight bytes a byte of the block.
    static constexpr int32_t kMaxDecodedBytes = 1 << 20;

    // The table of decoded record headers for the bytes as they are now,
    // one entry a byte; emptied whenever the bytes changed since it was made.
    // Null for a block larger than kMaxDecodedBytes, whose headers are read
    // at every step.
    DecodedAction* decodedActions() {
        ActionBytes& b = *bytes_;
        if (b.decodedData != b.data || b.decoded.size() != b.size) [[unlikely]] {
            if (b.size > kMaxDecodedBytes) {
                return nullptr;
            }
            restartDecoding();
        }
        return b.decoded.begin();
    }

    int32_t poolSize() const { return bytes_->pool.size(); }
    // The entry, or null when the index is outside the pool.
    const SwfString* poolEntry(int32_t index) const {
        return index >= 0 && index < bytes_->pool.size() ? bytes_->pool[index] : nullptr;
    }
    // Appends an interned string; its index, or -1 once the pool holds
    // every index a reference can name.
    int32_t addToPool(const SwfString* interned);
    // Whether a Push may move a literal string into the pool now. Not while
    // a ConstantPool action of the block has yet to run: it would resize
    // the pool over the moved string, and the rewritten item would name the
    // pool's entry instead.
    bool literalsMayMoveToPool();

private:
    void appendByte(uint8_t byte);
    void restartDecoding();
    void drop();
    // Frees the shared bytes once their last handle went.
    void freeBytes();

    ActionBytes* bytes_;
    int32_t fileOffset_ = 0;
};

}  // namespace swf
