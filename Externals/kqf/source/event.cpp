/*
 * Defines the event system: a table of event types, a queue for posted events, a priority-ordered
 * receiver list, and a codec that turns input events into bytes and back. PostEvent copies an
 * event into the queue. DispatchEvents later runs the macro players and passes each queued record
 * to SendEvent, which lets the source device or context handle it before offering it to the
 * receivers. Each type owns a filter bit, and receiver filters are bit vectors indexed by it. The
 * type table, the queue and changes to the receiver list are guarded by lock_, which is not held
 * while receivers, devices or players run.
 */
#include "kqf/event.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "kqf/input/inputDevice.h"
#include "kqf/memory.h"

namespace kqf {

// Multi-byte values go to the wire without byte swapping, so a big-endian build would exchange
// reversed fields with its peer. It is refused at compile time instead.
static_assert(std::endian::native == std::endian::little,
              "the event codec writes fields in memory order");

// ---------------------------------------------------------------------------
// Byte buffers

void EventEncodeBuffer::WriteBytes(const void* data, size_t size) {
    if (position_ + size > bytes_.size()) {
        bytes_.resize(position_ + size);
    }
    std::memcpy(bytes_.data() + position_, data, size);
    position_ += size;
    high_ = std::max(high_, position_);
}

// Failure is sticky: after one short read every later read fails too, even one that would fit. A
// failed read leaves both the output and the position untouched.
bool EventDecodeCursor::ReadBytes(void* out, size_t size) {
    // The remaining length is compared, rather than position_ + size, because that sum could wrap
    // for a huge size. The subtraction cannot wrap, since position_ moves only after this check
    // and so stays within size_.
    if (failed_ || size > size_ - position_) {
        failed_ = true;
        return false;
    }
    std::memcpy(out, data_ + position_, size);
    position_ += size;
    return true;
}

// ---------------------------------------------------------------------------
// The built-in input codec

namespace {

// One row of the table that the EventManager constructor registers. The size is that of the
// concrete event struct, and PostEvent later copies exactly that many bytes.
struct BuiltinType {
    uint16_t id;
    const char* name;
    size_t size;
};

// Registration order fixes the filter bits, so it is part of the interface.
constexpr BuiltinType kBuiltinTypes[] = {
    {AET_ORIENTATION, "kqf::AET_ORIENTATION", sizeof(OrientationEvent)},
    {AET_SYSTEM, "kqf::AET_SYSTEM", sizeof(SystemEvent)},
    {AET_DISPLAY, "kqf::AET_DISPLAY", sizeof(DisplayEvent)},
    {NOTIFICATION, "kqf::NOTIFICATION", sizeof(NotificationEvent)},
    {IET_MOUSE_BTN_DOWN, "kqf::IET_MOUSE_BTN_DOWN", sizeof(MouseEvent)},
    {IET_MOUSE_BTN_UP, "kqf::IET_MOUSE_BTN_UP", sizeof(MouseEvent)},
    {IET_MOUSE_MOVED, "kqf::IET_MOUSE_MOVED", sizeof(MouseEvent)},
    {IET_MOUSE_WHEEL, "kqf::IET_MOUSE_WHEEL", sizeof(MouseEvent)},
    {IET_KEY_PRESSED, "kqf::IET_KEY_PRESSED", sizeof(KeyEvent)},
    {IET_KEY_RELEASED, "kqf::IET_KEY_RELEASED", sizeof(KeyEvent)},
    {IET_GAMEPAD_CONNECTION, "kqf::IET_GAMEPAD_CONNECTION", sizeof(GamepadEvent)},
    {IET_GAMEPAD_PAUSE_PRESSED, "kqf::IET_GAMEPAD_PAUSE_PRESSED", sizeof(GamepadEvent)},
    {IET_GAMEPAD_BUTTON_PRESSED, "kqf::IET_GAMEPAD_BUTTON_PRESSED", sizeof(GamepadEvent)},
    {IET_GAMEPAD_BUTTON_RELEASED, "kqf::IET_GAMEPAD_BUTTON_RELEASED", sizeof(GamepadEvent)},
    {IET_GAMEPAD_CURSOR_IN, "kqf::IET_GAMEPAD_CURSOR_IN", sizeof(GamepadEvent)},
    {IET_GAMEPAD_CURSOR_MOVED, "kqf::IET_GAMEPAD_CURSOR_MOVED", sizeof(GamepadEvent)},
    {IET_GAMEPAD_CURSOR_OUT, "kqf::IET_GAMEPAD_CURSOR_OUT", sizeof(GamepadEvent)},
    {IET_GAMEPAD_SENSOR_STICK_CHANGED, "kqf::IET_GAMEPAD_SENSOR_STICK_CHANGED",
     sizeof(GamepadSensorEvent)},
    {IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED, "kqf::IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED",
     sizeof(GamepadSensorEvent)},
    {IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED, "kqf::IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED",
     sizeof(GamepadSensorEvent)},
    {IET_TOUCHPAD_BEGAN, "kqf::IET_TOUCHPAD_BEGAN", sizeof(TouchEvent)},
    {IET_TOUCHPAD_MOVED, "kqf::IET_TOUCHPAD_MOVED", sizeof(TouchEvent)},
    {IET_TOUCHPAD_ENDED, "kqf::IET_TOUCHPAD_ENDED", sizeof(TouchEvent)},
};

// The types the built-in codec carries over the remote link.
const std::vector<int32_t> kCodecTypes = {100, 101, 200, 201, 202, 203, 204,
                                          205, 216, 217, 218, 213, 214, 215};

// Both ends are included. The callers rely on the ids of one event family being contiguous.
bool InRange(int32_t type, int32_t first, int32_t last) {
    return type >= first && type <= last;
}

// Wire form: type and flags as 16-bit values, then a payload chosen by the type. Pointers and
// screen positions mean nothing on another machine, so a device travels as an index and a position
// as two normalized floats. Encode and Decode must list the same fields in the same order and
// width, because the stream carries no field tags.
class InputEventCodec final : public EventTypeHandler {
public:
    explicit InputEventCodec(EventManager& manager) : manager_(manager) {}

    // Returns false for a type it has no layout for; by then the type and flags are already in the
    // buffer. The static_casts trust event.type, so the type must match the real struct behind the
    // reference.
    bool Encode(EventEncodeBuffer& w, const CoreEvent& event, uint32_t) override {
        w.WriteU16(event.type);
        w.WriteU16(event.flags);
        EventContext* ctx = manager_.GetContext();
        const int32_t type = event.type;
        if (type == AET_ORIENTATION || type == AET_SYSTEM) {
            // Both records are one int32 after the header.
            w.WriteI32(static_cast<const OrientationEvent&>(event).orientation);
            return true;
        }
        if (InRange(type, IET_MOUSE_BTN_DOWN, IET_MOUSE_WHEEL)) {
            const auto& e = static_cast<const MouseEvent&>(event);
            float x = 0, y = 0;
            // x and y start at zero because Normalize leaves them alone when there is no context.
            Normalize(ctx, e.position, &x, &y);
            w.WriteI32(DeviceIndex(ctx, e.device));
            w.WriteI32(e.button);
            w.WriteF32(x);
            w.WriteF32(y);
            w.WriteF32(e.value);
            return true;
        }
        if (InRange(type, IET_KEY_PRESSED, IET_KEY_RELEASED)) {
            const auto& e = static_cast<const KeyEvent&>(event);
            w.WriteI32(0);  // the platform has one keyboard
            // The character takes 16 bits on the wire, so only its low 16 bits arrive. Decode
            // widens it again.
            w.WriteU16(static_cast<uint16_t>(e.character));
            w.WriteI32(e.keyCode);
            w.WriteI32(e.modifiers);
            return true;
        }
        if (InRange(type, IET_GAMEPAD_SENSOR_STICK_CHANGED, IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED)) {
            const auto& e = static_cast<const GamepadSensorEvent&>(event);
            w.WriteI32(0);  // the platform has one touch controller
            w.WriteI32(e.index);
            w.WriteF32(e.x);
            w.WriteF32(e.y);
            w.WriteF32(e.z);
            return true;
        }
        if (InRange(type, IET_TOUCHPAD_BEGAN, IET_TOUCHPAD_ENDED)) {
            const auto& e = static_cast<const TouchEvent&>(event);
            float x = 0, y = 0;
            Normalize(ctx, e.position, &x, &y);
            w.WriteI32(0);
            w.WriteI32(e.index);
            w.WriteI64(e.touchId);
            w.WriteF32(x);
            w.WriteF32(y);
            return true;
        }
        return false;
    }

    // Builds the event inside the caller's buffer, which must be an EventRecord, and returns a
    // pointer into it; the result lives only as long as that buffer. Null means the input was too
    // short or the type has no layout here, and the record may then be partly filled.
    CoreEvent* Decode(void* buffer, EventDecodeCursor& r) override {
        uint16_t type = 0, flags = 0;
        if (!r.ReadU16(&type) || !r.ReadU16(&flags)) {
            return nullptr;
        }
        EventContext* ctx = manager_.GetContext();
        auto* record = static_cast<EventRecord*>(buffer);
        // Clears what the payload does not carry, so no field or padding byte keeps data from an
        // event decoded earlier into the same buffer.
        std::memset(record->bytes, 0, sizeof record->bytes);
        if (type == AET_ORIENTATION || type == AET_SYSTEM) {
            auto* e = reinterpret_cast<OrientationEvent*>(record->bytes);
            if (!r.ReadI32(&e->orientation)) {
                return nullptr;
            }
            return Finish(e, type, flags);
        }
        if (InRange(type, IET_MOUSE_BTN_DOWN, IET_MOUSE_WHEEL)) {
            auto* e = reinterpret_cast<MouseEvent*>(record->bytes);
            int32_t index = 0;
            float x = 0, y = 0;
            // The || chain stops at the first failed read, and the reads run left to right in the
            // order Encode wrote them. Reordering the conditions would change the format.
            if (!r.ReadI32(&index) || !r.ReadI32(&e->button) || !r.ReadF32(&x) || !r.ReadF32(&y) ||
                !r.ReadF32(&e->value)) {
                return nullptr;
            }
            // The index is turned back into a local device pointer. It is null without a context,
            // which PreprocessEvent accepts.
            e->device = Device(ctx, type, index);
            e->position = Denormalize(ctx, x, y);
            return Finish(e, type, flags);
        }
        if (InRange(type, IET_KEY_PRESSED, IET_KEY_RELEASED)) {
            auto* e = reinterpret_cast<KeyEvent*>(record->bytes);
            int32_t index = 0;
            uint16_t character = 0;
            if (!r.ReadI32(&index) || !r.ReadU16(&character) || !r.ReadI32(&e->keyCode) ||
                !r.ReadI32(&e->modifiers)) {
                return nullptr;
            }
            e->device = Device(ctx, type, index);
            e->character = character;
            return Finish(e, type, flags);
        }
        if (InRange(type, IET_GAMEPAD_SENSOR_STICK_CHANGED, IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED)) {
            auto* e = reinterpret_cast<GamepadSensorEvent*>(record->bytes);
            int32_t index = 0;
            if (!r.ReadI32(&index) || !r.ReadI32(&e->index) || !r.ReadF32(&e->x) ||
                !r.ReadF32(&e->y) || !r.ReadF32(&e->z)) {
                return nullptr;
            }
            e->device = Device(ctx, type, index);
            return Finish(e, type, flags);
        }
        if (InRange(type, IET_TOUCHPAD_BEGAN, IET_TOUCHPAD_ENDED)) {
            auto* e = reinterpret_cast<TouchEvent*>(record->bytes);
            int32_t index = 0;
            float x = 0, y = 0;
            // The touch id is 64 bits wide between 32-bit neighbours, and the fields are packed
            // without padding, so the widths here must mirror Encode exactly.
            if (!r.ReadI32(&index) || !r.ReadI32(&e->index) || !r.ReadI64(&e->touchId) ||
                !r.ReadF32(&x) || !r.ReadF32(&y)) {
                return nullptr;
            }
            e->device = Device(ctx, type, index);
            e->position = Denormalize(ctx, x, y);
            return Finish(e, type, flags);
        }
        return nullptr;
    }

private:
    // Fills the header last, once the whole payload has been read, so a truncated event never gets
    // its type set.
    static CoreEvent* Finish(CoreEvent* e, uint16_t type, uint16_t flags) {
        e->type = type;
        e->flags = flags;
        return e;
    }
    // Without a context, index 0 stands for the device, the same value Encode writes for keyboards
    // and touch controllers.
    static int32_t DeviceIndex(EventContext* ctx, const InputDevice* device) {
        return ctx ? ctx->GetDeviceIndex(device) : 0;
    }
    static InputDevice* Device(EventContext* ctx, uint16_t type, int32_t index) {
        return ctx ? ctx->GetDevice(type, index) : nullptr;
    }
    static void Normalize(EventContext* ctx, uint32_t position, float* x, float* y) {
        if (ctx) {
            ctx->NormalizePoint(position, x, y);
        }
    }
    static uint32_t Denormalize(EventContext* ctx, float x, float y) {
        return ctx ? ctx->DenormalizePoint(x, y) : 0;
    }

    EventManager& manager_;
};

// The device that produced an input event of the types 200 to 218.
InputDevice* SourceDevice(CoreEvent& event) {
    const int32_t type = event.type;
    if (InRange(type, IET_MOUSE_BTN_DOWN, IET_MOUSE_WHEEL)) {
        return static_cast<MouseEvent&>(event).device;
    }
    if (InRange(type, IET_KEY_PRESSED, IET_KEY_RELEASED)) {
        return static_cast<KeyEvent&>(event).device;
    }
    if (InRange(type, IET_GAMEPAD_CONNECTION, IET_GAMEPAD_CURSOR_OUT)) {
        return static_cast<GamepadEvent&>(event).device;
    }
    if (InRange(type, IET_GAMEPAD_SENSOR_STICK_CHANGED, IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED)) {
        return static_cast<GamepadSensorEvent&>(event).device;
    }
    return static_cast<TouchEvent&>(event).device;
}

using SpinGuard = ScopedLock<SpinLock>;

}  // namespace

// ---------------------------------------------------------------------------
// The record queue

struct EventManager::RecordQueue::Block {
    static constexpr size_t kRecords = 16;
    EventRecord records[kRecords];
    Block* next;
};

// The spare block is never part of the chain, so it has to be freed separately.
EventManager::RecordQueue::~RecordQueue() {
    while (head_) {
        Block* next = head_->next;
        KqfFree(head_);
        head_ = next;
    }
    if (spare_) {
        KqfFree(spare_);
    }
}

// A new block is linked when the queue is empty or the last block is full. The 17th record pushed
// without a pop finds tailIndex_ at 16, gets a second block and lands in its slot 0. The caller
// provides the locking.
void EventManager::RecordQueue::Push(const EventRecord& record) {
    if (!tail_ || tailIndex_ == Block::kRecords) {
        // The spare is taken before anything is allocated, and spare_ is cleared so that the block
        // has one owner.
        Block* block = spare_;
        spare_ = nullptr;
        if (!block) {
            block = new (KqfAlloc(sizeof(Block), 0)) Block;
        }
        block->next = nullptr;
        if (tail_) {
            tail_->next = block;
        } else {
            head_ = block;
            headIndex_ = 0;
        }
        tail_ = block;
        tailIndex_ = 0;
    }
    tail_->records[tailIndex_++] = record;
    ++count_;
}

// Copies the oldest record out, so the caller can use it after the block has been reused or freed.
// An empty queue returns false and leaves the output alone.
bool EventManager::RecordQueue::Pop(EventRecord* out) {
    if (count_ == 0) {
        return false;
    }
    *out = head_->records[headIndex_++];
    --count_;
    // A block is retired when it is read to its end or when the queue runs empty, even if it is
    // partly unused. After three pushes and three pops, count_ is 0 with headIndex_ at 3; the
    // block becomes the spare and the next push starts at its slot 0.
    if (headIndex_ == Block::kRecords || count_ == 0) {
        // The block is used up; keep one block aside so that a steady trickle
        // of events allocates nothing.
        Block* done = head_;
        // With records left, the next block must exist, because Push links a new one before it
        // writes past slot 15.
        head_ = (count_ == 0) ? nullptr : done->next;
        headIndex_ = 0;
        // The tail was the block being retired. If tail_ kept pointing at it, the next Push would
        // write into a block that is now the spare or already freed.
        if (!head_) {
            tail_ = nullptr;
            tailIndex_ = 0;
        }
        if (!spare_) {
            spare_ = done;
        } else {
            KqfFree(done);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The manager

EventManager::EventManager() {
    for (const BuiltinType& t : kBuiltinTypes) {
        RegisterEventType(t.id, t.size, t.name);
    }
    codec_ = new (KqfAlloc(sizeof(InputEventCodec), 0)) InputEventCodec(*this);
    SetTypeHandler(kCodecTypes, codec_);
}

EventManager::~EventManager() {
    // The codec was built by placement new in KqfAlloc memory, so it needs an explicit destructor
    // call and KqfFree; a plain delete would not match the allocation.
    codec_->~EventTypeHandler();
    KqfFree(codec_);
}

// Call with lock_ held. Null means the id has no record at all; a record whose size is 0 exists
// only because a filter named the type.
EventManager::TypeRecord* EventManager::FindType(int32_t id) {
    auto it = types_.find(id);
    return it == types_.end() ? nullptr : &it->second;
}

// Call with lock_ held. Returns the existing record unchanged, or makes one whose bit is the
// number of types before it: the first type gets bit 0, the second bit 1. The bits stay unique
// only as long as records are never erased.
EventManager::TypeRecord& EventManager::AddType(int32_t id) {
    auto [it, inserted] = types_.try_emplace(id);
    if (inserted) {
        it->second.bit = static_cast<int32_t>(types_.size()) - 1;
        it->second.name = "kqf::CoreEvent";
    }
    return it->second;
}

// Adds a type or updates one. The size must cover the CoreEvent header and fit a fixed-size queue
// record. The stored name carries the id, so "Foo" with id 5 becomes "Foo#5"; text beyond 255
// characters is cut off. Formatting happens before the lock to keep the spin time short.
bool EventManager::RegisterEventType(int32_t id, size_t size, const char* name) {
    if (id < 0 || id > 0xffff || size < sizeof(CoreEvent) || size > kEventRecordSize) {
        return false;
    }
    char text[256];
    std::snprintf(text, sizeof text, "%s#%d", name ? name : "kqf::CoreEvent", id);
    SpinGuard guard(lock_);
    // An update keeps the type's filter bit: receivers' filters refer to it.
    TypeRecord& record = AddType(id);
    record.name = text;
    record.size = size;
    return true;
}

// Gives a type its id on first use and stores it in the caller's variable, which then serves as
// the "already registered" mark. Later calls return true at once and ignore the name and size they
// are given. On failure the variable keeps its old value, so a later call tries again.
bool EventManager::RegisterUserEventType(int32_t& idVariable, const char* name, size_t size) {
    // The variable is read before the lock, so it is accessed atomically: two
    // threads may register through the same static at once.
    std::atomic_ref<int32_t> id(idVariable);
    if (id.load(std::memory_order_acquire) >= kFirstUserEventType) {
        return true;
    }
    if (size < sizeof(CoreEvent) || size > kEventRecordSize) {
        return false;
    }
    SpinGuard guard(lock_);
    // Another thread may have registered the type between the first test and the lock. Without
    // this second look the type would get two ids. Relaxed order is enough because the lock
    // already orders the two threads.
    if (id.load(std::memory_order_relaxed) >= kFirstUserEventType) {
        return true;
    }
    // Ids must fit the 16-bit type field that the codec writes.
    if (nextUserId_ > 0xffff) {
        return false;
    }
    const int32_t newId = nextUserId_++;
    TypeRecord& record = AddType(newId);
    record.name = name ? name : "kqf::CoreEvent";
    record.size = size;
    // Stored last, and with release order: a thread whose acquire load sees the new id also sees
    // the completed type record.
    id.store(newId, std::memory_order_release);
    return true;
}

// An empty type list means no filter, so the receiver is offered every type.
bool EventManager::AddEventReceiver(EventReceiver* receiver, int32_t priority) {
    return AddEventReceiverFiltered(receiver, priority, {});
}

// Adding a receiver that is already listed replaces its priority and filter and moves it behind
// others of equal priority, rather than listing it twice. False is returned for a null receiver,
// which is not added, and also when some type id was out of range; in that second case the
// receiver is still added with the valid ids.
bool EventManager::AddEventReceiverFiltered(EventReceiver* receiver, int32_t priority,
                                            const std::vector<int32_t>& types) {
    if (!receiver) {
        return false;
    }
    SpinGuard guard(lock_);
    auto it = std::find_if(receivers_.begin(), receivers_.end(),
                           [&](const ReceiverEntry& e) { return e.receiver == receiver; });
    if (it == receivers_.end()) {
        receivers_.push_back({receiver, 0, 0, {}});
        it = receivers_.end() - 1;
        // The counter follows the size of receivers_ and is atomic, so SendEvent can test for an
        // empty list without taking the lock.
        ++receiverCount_;
    }
    it->priority = priority;
    it->order = nextOrder_++;
    it->filter.clear();
    bool ok = true;
    for (int32_t type : types) {
        // A filter may name a type nobody has registered yet; it gets its
        // record (and bit) now and its size when it is registered.
        if (type < 0 || type > 0xffff) {
            ok = false;
            continue;
        }
        const int32_t bit = AddType(type).bit;
        // The vector grows only as far as the highest bit used. Bit 5 on an empty filter makes it
        // 6 long, with entries 0 to 4 false. SendEvent reads a bit beyond the end as not selected.
        if (it->filter.size() <= static_cast<size_t>(bit)) {
            it->filter.resize(bit + 1, false);
        }
        it->filter[bit] = true;
    }
    // Higher priority comes first, and equal priorities keep the order of adding. Entries with
    // (priority, order) of (0, 1), (10, 7) and (10, 3) end up as (10, 3), (10, 7), (0, 1).
    std::stable_sort(receivers_.begin(), receivers_.end(),
                     [](const ReceiverEntry& a, const ReceiverEntry& b) {
                         if (a.priority != b.priority) {
                             return a.priority > b.priority;
                         }
                         return a.order < b.order;
                     });
    return ok;
}

// An unknown receiver is ignored. Erasing keeps the others in order, so no new sort is needed.
void EventManager::RemoveEventReceiver(EventReceiver* receiver) {
    SpinGuard guard(lock_);
    auto it = std::find_if(receivers_.begin(), receivers_.end(),
                           [&](const ReceiverEntry& e) { return e.receiver == receiver; });
    if (it != receivers_.end()) {
        receivers_.erase(it);
        --receiverCount_;
    }
}

// Ids without a record are skipped silently, so register the types first. The manager does not
// take ownership: its destructor frees only its own codec_, and other handlers must outlive their
// use.
void EventManager::SetTypeHandler(const std::vector<int32_t>& types, EventTypeHandler* handler) {
    SpinGuard guard(lock_);
    for (int32_t type : types) {
        if (TypeRecord* record = FindType(type)) {
            record->handler = handler;
        }
    }
}

EventTypeHandler* EventManager::GetTypeHandler(int32_t type) {
    SpinGuard guard(lock_);
    TypeRecord* record = FindType(type);
    return record ? record->handler : nullptr;
}

// Queues a copy and returns; receivers see it at the next DispatchEvents. The caller's event must
// really be as large as the size registered for its type, since that many bytes are read from it.
bool EventManager::PostEvent(const CoreEvent& event) {
    EventRecord record;
    SpinGuard guard(lock_);
    TypeRecord* type = FindType(event.type);
    // The size of an unregistered type is unknown, and copying any fixed
    // amount could read past the caller's event, so such events are refused.
    if (!type || type->size == 0) {
        return false;
    }
    std::memcpy(record.bytes, &event, type->size);
    // Zeroes the rest of the record, which is uninitialized stack memory up to here.
    std::memset(record.bytes + type->size, 0, kEventRecordSize - type->size);
    // The flag is set on the copy only, so a receiver can tell a posted event from one sent
    // directly while the caller's event stays unchanged.
    record.event().flags |= kEventPosted;
    queue_.Push(record);
    return true;
}

// Delivers at once on the calling thread. True means a receiver consumed the event, which ends the
// walk; false covers both an event nobody consumed and one stopped by preprocessing.
bool EventManager::SendEvent(CoreEvent& event) {
    // Runs before the receiver check, so device and orientation state is updated even when nobody
    // listens.
    if (!PreprocessEvent(event)) {
        return false;
    }
    if (receiverCount_.load(std::memory_order_acquire) < 1) {
        return false;
    }
    int32_t bit = -1;
    {
        // The lock covers the bit lookup only. Receivers run without it and can therefore call
        // methods that take it, such as PostEvent.
        SpinGuard guard(lock_);
        if (TypeRecord* type = FindType(event.type)) {
            bit = type->bit;
        }
    }
    // Walked by index: a receiver that breaks the rule and changes the list
    // from inside OnEvent may be skipped, but nothing is read out of bounds.
    for (size_t i = 0; i < receivers_.size(); ++i) {
        // The entry must not be used after OnEvent, because a change to the list can move or erase
        // it.
        const ReceiverEntry& entry = receivers_[i];
        EventReceiver* receiver = entry.receiver;
        if (!receiver->enabled) {
            continue;
        }
        if (!entry.filter.empty()) {
            // An unregistered type has bit -1 and so reaches only receivers without a filter.
            if (bit < 0 || static_cast<size_t>(bit) >= entry.filter.size() || !entry.filter[bit]) {
                continue;
            }
        }
        if (receiver->OnEvent(event)) {
            return true;
        }
    }
    return false;
}

// Lets the input device or the context act on the event first. Their false result stops the event
// before any receiver sees it; types that need no preparation return true.
bool EventManager::PreprocessEvent(CoreEvent& event) {
    const int32_t type = event.type;
    if (InRange(type, IET_MOUSE_BTN_DOWN, IET_KEY_RELEASED) ||
        InRange(type, IET_GAMEPAD_BUTTON_PRESSED, IET_TOUCHPAD_ENDED)) {
        InputDevice* device = SourceDevice(event);
        // A record without a device (a remote event with no input part to
        // resolve it) has nothing to update.
        return device ? device->OnEvent(event) : true;
    }
    if (type == AET_ORIENTATION) {
        const int32_t value = static_cast<OrientationEvent&>(event).orientation;
        // The context takes the orientation as a one-bit mask: 0 to 3 become 1, 2, 4 and 8. Other
        // values, or a missing context, pass through to the receivers unhandled.
        if (value >= 0 && value <= 3 && context_) {
            return context_->SetOrientation(1 << value);
        }
    }
    return true;
}

// The players step first, so events they post are delivered in the same call. The loop then runs
// until the queue is empty, including events that receivers post meanwhile; a receiver that
// answers every event with a new post would keep it from returning.
void EventManager::DispatchEvents() {
    // Players may stop (and leave the list) while they update, so the list is
    // copied first.
    const std::vector<MacroPlayerEntry> players = macroPlayers_;
    for (const MacroPlayerEntry& entry : players) {
        entry.step(entry.player);
    }
    EventRecord record;
    for (;;) {
        {
            // Held for the pop alone. The record is a private copy, so other threads can post
            // while it is delivered.
            SpinGuard guard(lock_);
            if (!queue_.Pop(&record)) {
                return;
            }
        }
        SendEvent(record.event());
    }
}

// A player already in the list keeps its first step function and its place. macroPlayers_ is not
// covered by lock_, so adding and removing must happen on the thread that runs DispatchEvents.
void EventManager::AddMacroPlayerStep(void* player, void (*step)(void* player)) {
    if (!player) {
        return;
    }
    for (const MacroPlayerEntry& entry : macroPlayers_) {
        if (entry.player == player) {
            return;
        }
    }
    macroPlayers_.push_back({player, step});
}

void EventManager::RemoveMacroPlayer(const void* player) {
    std::erase_if(macroPlayers_,
                  [player](const MacroPlayerEntry& entry) { return entry.player == player; });
}

// Returns 0 for an unknown type and also for one that only a filter has named so far.
size_t EventManager::GetTypeSize(int32_t type) {
    SpinGuard guard(lock_);
    TypeRecord* record = FindType(type);
    return record ? record->size : 0;
}

// The size test hides the placeholder name that AddType gives to a type not yet registered. The
// string is returned by value, so it stays valid after the lock is released.
std::string EventManager::GetTypeName(int32_t type) {
    SpinGuard guard(lock_);
    TypeRecord* record = FindType(type);
    return record && record->size ? record->name : std::string();
}

// A type named only by a filter already has its final bit; -1 means there is no record.
int32_t EventManager::GetTypeBit(int32_t type) {
    SpinGuard guard(lock_);
    TypeRecord* record = FindType(type);
    return record ? record->bit : -1;
}

// A snapshot: other threads may post or dispatch as soon as the lock is released.
size_t EventManager::GetQueuedCount() {
    SpinGuard guard(lock_);
    return queue_.Count();
}

}  // namespace kqf
