/*
 * Covers the event manager from type registration to delivery, and the codecs that turn events
 * into bytes. SendEvent delivers at once: the context or the source device may stop an event
 * first, then receivers see it by priority until one consumes it. PostEvent copies the event into
 * a queue, which DispatchEvents empties through the same receivers after stepping the macro
 * players. Receivers and players are registered by address, so the tests declare them as locals
 * that stay alive while the manager is used.
 */
#include "kqf/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kqf/input/inputDevice.h"

namespace kqf {
namespace {

// Records what it is shown; consumes when told to.
class Recorder : public EventReceiver {
public:
    Recorder(std::vector<std::string>* log, const char* name, bool consume)
        : log_(log), name_(name), consume_(consume) {}
    bool OnEvent(CoreEvent& event) override {
        // With a null log only the types and flags are kept. A shared log is what shows the order
        // between several recorders.
        if (log_) {
            log_->push_back(name_ + ":" + std::to_string(event.type));
        }
        types.push_back(event.type);
        flags.push_back(event.flags);
        return consume_;
    }
    std::vector<uint16_t> types;
    std::vector<uint16_t> flags;

private:
    // Not owned; the vector must outlive the recorder.
    std::vector<std::string>* log_;
    std::string name_;
    bool consume_;
};

// Builds an event that is just a header with no flags set, for types that carry no data.
CoreEvent Header(uint16_t type) {
    return CoreEvent{type, 0};
}

// The rows stand in order of registration, not of id: 300 comes before 200. The order matters
// because a type's filter bit is its place in this list, and the 23 built-in types take bits 0 to
// 22.
TEST(EventManager, RegistersTheBuiltInTypesInOrder) {
    struct Row {
        int32_t id;
        const char* name;
        size_t size;
    };
    const Row rows[] = {
        {100, "kqf::AET_ORIENTATION", 8},
        {101, "kqf::AET_SYSTEM", 8},
        {102, "kqf::AET_DISPLAY", 72},
        {300, "kqf::NOTIFICATION", 256},
        {200, "kqf::IET_MOUSE_BTN_DOWN", 40},
        {201, "kqf::IET_MOUSE_BTN_UP", 40},
        {202, "kqf::IET_MOUSE_MOVED", 40},
        {203, "kqf::IET_MOUSE_WHEEL", 40},
        {204, "kqf::IET_KEY_PRESSED", 40},
        {205, "kqf::IET_KEY_RELEASED", 40},
        {206, "kqf::IET_GAMEPAD_CONNECTION", 32},
        {207, "kqf::IET_GAMEPAD_PAUSE_PRESSED", 32},
        {208, "kqf::IET_GAMEPAD_BUTTON_PRESSED", 32},
        {209, "kqf::IET_GAMEPAD_BUTTON_RELEASED", 32},
        {210, "kqf::IET_GAMEPAD_CURSOR_IN", 32},
        {211, "kqf::IET_GAMEPAD_CURSOR_MOVED", 32},
        {212, "kqf::IET_GAMEPAD_CURSOR_OUT", 32},
        {213, "kqf::IET_GAMEPAD_SENSOR_STICK_CHANGED", 40},
        {214, "kqf::IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED", 40},
        {215, "kqf::IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED", 40},
        {216, "kqf::IET_TOUCHPAD_BEGAN", 48},
        {217, "kqf::IET_TOUCHPAD_MOVED", 48},
        {218, "kqf::IET_TOUCHPAD_ENDED", 48},
    };
    EventManager manager;
    int32_t bit = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(manager.GetTypeSize(row.id), row.size);
        EXPECT_EQ(manager.GetTypeName(row.id),
                  std::string(row.name) + "#" + std::to_string(row.id));
        EXPECT_EQ(manager.GetTypeBit(row.id), bit++);
    }
    // An id that lies between registered ones is still unknown, and -1 says so.
    EXPECT_EQ(manager.GetTypeBit(103), -1);

    // Registering again renames and resizes but keeps the filter bit.
    ASSERT_TRUE(manager.RegisterEventType(AET_SYSTEM, 12, "again"));
    EXPECT_EQ(manager.GetTypeBit(AET_SYSTEM), 1);
    EXPECT_EQ(manager.GetTypeName(AET_SYSTEM), "again#101");
    EXPECT_EQ(manager.GetTypeSize(AET_SYSTEM), 12u);
}

// Fixes the byte offsets of the records, so that a reordered or resized field is noticed here. The
// pointer sits at 8 because it is aligned behind the 4-byte header, and touchId at 32 because
// bytes 28 to 31 behind the index are padding. The action is the last of the display event's 72
// bytes.
TEST(EventManager, RecordLayoutsMatchTheWireOffsets) {
    TouchEvent touch{};
    const auto* base = reinterpret_cast<const unsigned char*>(&touch);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&touch.device) - base, 8);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&touch.timestamp) - base, 16);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&touch.index) - base, 24);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&touch.touchId) - base, 32);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&touch.position) - base, 40);
    NotificationEvent note{};
    EXPECT_EQ(reinterpret_cast<unsigned char*>(note.name) - reinterpret_cast<unsigned char*>(&note),
              16);
    DisplayEvent display{};
    EXPECT_EQ(&display.action - reinterpret_cast<uint8_t*>(&display), 71);
    // A position packs two signed 16-bit values into 32 bits. The negative x shows that the sign
    // survives and does not spill into y.
    EXPECT_EQ(PositionX(PackPosition(-3, 700)), -3);
    EXPECT_EQ(PositionY(PackPosition(-3, 700)), 700);
}

TEST(EventManager, HigherPrioritySeesFirstAndConsumingStopsDelivery) {
    EventManager manager;
    std::vector<std::string> log;
    Recorder low(&log, "low", false);
    Recorder high(&log, "high", true);
    manager.AddEventReceiver(&low, 100);
    manager.AddEventReceiver(&high, 200);
    SystemEvent e{};
    e.type = AET_SYSTEM;
    e.code = kSystemMemoryWarning;
    // SendEvent returns whether a receiver consumed the event. The receiver with priority 200
    // does, so the one with 100 is not called although it was added first.
    EXPECT_TRUE(manager.SendEvent(e));
    EXPECT_EQ(log, (std::vector<std::string>{"high:101"}));

    high.enabled = false;  // a disabled receiver is skipped without a call
    EXPECT_FALSE(manager.SendEvent(e));
    EXPECT_EQ(log, (std::vector<std::string>{"high:101", "low:101"}));
}

TEST(EventManager, EqualPrioritiesKeepOrderAndReAddingMovesBehind) {
    EventManager manager;
    std::vector<std::string> log;
    Recorder a(&log, "a", false);
    Recorder b(&log, "b", false);
    manager.AddEventReceiver(&a, 5);
    manager.AddEventReceiver(&b, 5);
    CoreEvent e = Header(AET_SYSTEM);
    manager.SendEvent(e);
    // Adding a known receiver again does not register it twice. It is taken out and put behind
    // those of equal priority, so the second event goes to b and then a.
    manager.AddEventReceiver(&a, 5);
    manager.SendEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"a:101", "b:101", "b:101", "a:101"}));

    manager.RemoveEventReceiver(&b);
    manager.RemoveEventReceiver(&b);  // unknown receivers are ignored
    log.clear();
    manager.SendEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"a:101"}));
}

TEST(EventManager, FilteredReceiverSeesOnlyItsTypes) {
    EventManager manager;
    Recorder mouse(nullptr, "", false);
    Recorder all(nullptr, "", false);
    EXPECT_TRUE(manager.AddEventReceiverFiltered(&mouse, 10, {200, 201}));
    manager.AddEventReceiver(&all, 0);
    // 1234 is not registered, yet the unfiltered receiver gets it, since sending needs no
    // registration. The filtered one sees just 200 and 201.
    for (uint16_t type : {200, 216, 201, 1234}) {
        EventRecord record{};  // input types carry a (null) device after the header
        record.event().type = type;
        manager.SendEvent(record.event());
    }
    EXPECT_EQ(mouse.types, (std::vector<uint16_t>{200, 201}));
    EXPECT_EQ(all.types, (std::vector<uint16_t>{200, 216, 201, 1234}));

    // A filter may name a type that is not registered yet: it gets the next bit.
    Recorder future(nullptr, "", false);
    manager.AddEventReceiverFiltered(&future, 0, {4000});
    // Bits 0 to 22 belong to the built-in types, so the first new type gets 23.
    EXPECT_EQ(manager.GetTypeBit(4000), 23);
    CoreEvent e = Header(4000);
    manager.SendEvent(e);
    EXPECT_EQ(future.types, (std::vector<uint16_t>{4000}));
    // Event types are 16 bits wide, so 70000 cannot be one and the whole call is refused.
    EXPECT_FALSE(manager.AddEventReceiverFiltered(&future, 0, {70000}));
}

// A context that allows only the orientations in its mask and notes which bits it was asked about.
// Points are scaled by 100 both ways, so position (50, 25) becomes 0.5 and 0.25 and comes back
// unchanged.
class AllowOnly : public EventContext {
public:
    explicit AllowOnly(int32_t mask) : mask_(mask) {}
    bool SetOrientation(int32_t bit) override {
        asked.push_back(bit);
        return (bit & mask_) != 0;
    }
    // There are no real devices behind this context, so a fixed index stands for whatever device
    // is asked about.
    int32_t GetDeviceIndex(const InputDevice*) override { return 3; }
    InputDevice* GetDevice(uint16_t, int32_t index) override {
        lastIndex = index;
        return nullptr;
    }
    void NormalizePoint(uint32_t position, float* x, float* y) override {
        *x = PositionX(position) / 100.0f;
        *y = PositionY(position) / 100.0f;
    }
    uint32_t DenormalizePoint(float x, float y) override {
        return PackPosition(static_cast<int16_t>(x * 100), static_cast<int16_t>(y * 100));
    }
    std::vector<int32_t> asked;
    int32_t lastIndex = -1;

private:
    int32_t mask_;
};

// Orientation v is asked for as bit 1 << v. The mask 9 allows 1 and 8, that is orientations 0 and
// 3; 2 asks for bit 4 and 1 asks for bit 2, and both are stopped.
TEST(EventManager, OrientationNotAllowedIsStoppedBeforeReceivers) {
    EventManager manager;
    AllowOnly context(1 | 8);
    manager.SetContext(&context);
    Recorder r(nullptr, "", false);
    manager.AddEventReceiver(&r, 0);
    struct Row {
        int32_t value;
        bool delivered;
    };
    const Row rows[] = {{2, false}, {0, true}, {3, true}, {1, false}, {5, true}, {-1, true}};
    for (const Row& row : rows) {
        OrientationEvent e{};
        e.type = AET_ORIENTATION;
        e.orientation = row.value;
        manager.SendEvent(e);
        EXPECT_EQ(!r.types.empty(), row.delivered) << row.value;
        r.types.clear();
    }
    // Only 0 to 3 are orientations with a bit; face up and down pass unasked.
    EXPECT_EQ(context.asked, (std::vector<int32_t>{4, 1, 8, 2}));
}

// A device that notes the events it is shown and writes into key presses, so a test can tell that
// it worked on the sender's own event and not on a copy.
class RecordingDevice : public InputDevice {
public:
    explicit RecordingDevice(bool accept) : InputDevice(nullptr), accept_(accept) {}
    bool OnEvent(CoreEvent& event) override {
        seen.push_back(event.type);
        if (event.type == IET_KEY_PRESSED) {
            static_cast<KeyEvent&>(event).modifiers = 1;
        }
        return accept_;
    }
    std::vector<uint16_t> seen;

private:
    bool accept_;
};

TEST(EventManager, SourceDeviceSeesInputEventsFirstAndMayRefuse) {
    EventManager manager;
    RecordingDevice device(true);
    RecordingDevice refusing(false);
    Recorder r(nullptr, "", false);
    manager.AddEventReceiver(&r, 0);

    KeyEvent key{};
    key.type = IET_KEY_PRESSED;
    key.device = &device;
    manager.SendEvent(key);
    EXPECT_EQ(key.modifiers, 1);  // written by the device during preprocessing

    // Connection and pause events do not go through the device.
    GamepadEvent pad{};
    pad.type = IET_GAMEPAD_CONNECTION;
    pad.device = &device;
    manager.SendEvent(pad);

    TouchEvent touch{};
    touch.type = IET_TOUCHPAD_BEGAN;
    touch.device = &refusing;
    // The recorder consumes nothing, so false alone would not prove the refusal. The proof is that
    // the touch is missing from r.types below.
    EXPECT_FALSE(manager.SendEvent(touch));

    EXPECT_EQ(device.seen, (std::vector<uint16_t>{IET_KEY_PRESSED}));
    EXPECT_EQ(refusing.seen, (std::vector<uint16_t>{IET_TOUCHPAD_BEGAN}));
    EXPECT_EQ(r.types, (std::vector<uint16_t>{IET_KEY_PRESSED, IET_GAMEPAD_CONNECTION}));
}

// Keeps a copy of every event record it is shown.
class Capture : public EventReceiver {
public:
    bool OnEvent(CoreEvent& event) override {
        EventRecord record;
        // Copies a full record whatever the type, so the event must lie in storage at least that
        // large. A MouseEvent variable sent directly would be too small for this receiver.
        std::memcpy(record.bytes, &event, sizeof record.bytes);
        records.push_back(record);
        return true;
    }
    std::vector<EventRecord> records;
};

TEST(EventManager, PostCopiesTheRegisteredSizeAndMarksPosted) {
    EventManager manager;
    Capture capture;
    manager.AddEventReceiver(&capture, 0);
    EventRecord source;
    // The whole record is filled with a marker, so any byte copied from behind the 40 bytes of a
    // mouse event can be recognised in what arrives.
    std::memset(source.bytes, 0xab, sizeof source.bytes);
    auto& mouse = reinterpret_cast<MouseEvent&>(source.event());
    mouse.type = IET_MOUSE_MOVED;
    mouse.flags = kEventExternal;
    mouse.device = nullptr;
    mouse.position = PackPosition(12, 34);
    ASSERT_TRUE(manager.PostEvent(mouse));
    EXPECT_EQ(manager.GetQueuedCount(), 1u);
    EXPECT_TRUE(capture.records.empty());  // nothing before the dispatch

    manager.DispatchEvents();
    ASSERT_EQ(capture.records.size(), 1u);
    const EventRecord& got = capture.records[0];
    // Posting adds its own flag to those the sender had set and does not replace them.
    EXPECT_EQ(got.event().flags, kEventExternal | kEventPosted);
    EXPECT_EQ(reinterpret_cast<const MouseEvent&>(got.event()).position, PackPosition(12, 34));
    // Starts just behind the mouse event and looks for the marker up to the end of the record.
    for (size_t i = sizeof(MouseEvent); i < kEventRecordSize; ++i) {
        ASSERT_NE(got.bytes[i], 0xab) << "byte " << i << " copied past the registered size";
    }
    EXPECT_EQ(manager.GetQueuedCount(), 0u);
}

TEST(EventManager, RefusesEventsAndTypesItCannotHold) {
    EventManager manager;
    CoreEvent unknown = Header(999);
    EXPECT_FALSE(manager.PostEvent(unknown));
    EXPECT_EQ(manager.GetQueuedCount(), 0u);
    // Three limits are tried: larger than a queue record, smaller than the event header, and an id
    // beyond 16 bits. A refused registration uses up no filter bit, as the check for -1 shows.
    EXPECT_FALSE(manager.RegisterEventType(2000, kEventRecordSize + 1, "big"));
    EXPECT_FALSE(manager.RegisterEventType(2000, 2, "tiny"));
    EXPECT_FALSE(manager.RegisterEventType(70000, 8, "wide"));
    EXPECT_EQ(manager.GetTypeBit(2000), -1);
    // Sending needs no registration, but with no receiver nothing consumes.
    EXPECT_FALSE(manager.SendEvent(unknown));

    // A null name is replaced by "kqf::CoreEvent", and the id is added as for any other type
    // registered this way.
    EXPECT_TRUE(manager.RegisterEventType(2000, sizeof(CoreEvent), nullptr));
    EXPECT_EQ(manager.GetTypeName(2000), "kqf::CoreEvent#2000");
    EXPECT_TRUE(manager.PostEvent(Header(2000)));
}

// The caller's variable holds the id, and zero means not registered yet. The second call finds
// 1000 in it, reports success and changes nothing, so the first name stays. User ids count up from
// 1000 and take the next free bits, 23 and 24 here. Their names get no "#id" ending.
TEST(EventManager, UserTypesStartAtOneThousandAndRegisterOncePerVariable) {
    EventManager manager;
    int32_t resize = 0;
    int32_t log = 0;
    ASSERT_TRUE(manager.RegisterUserEventType(resize, "vertix::CDeviceResizeEvent", 16));
    EXPECT_EQ(resize, 1000);
    EXPECT_EQ(manager.GetTypeBit(1000), 23);
    EXPECT_EQ(manager.GetTypeName(1000), "vertix::CDeviceResizeEvent");
    ASSERT_TRUE(manager.RegisterUserEventType(resize, "again", 16));
    EXPECT_EQ(resize, 1000);
    EXPECT_EQ(manager.GetTypeName(1000), "vertix::CDeviceResizeEvent");
    ASSERT_TRUE(manager.RegisterUserEventType(log, "vertix::CLogEvent", 24));
    EXPECT_EQ(log, 1001);
    EXPECT_EQ(manager.GetTypeBit(1001), 24);
    EXPECT_EQ(manager.GetTypeSize(1001), 24u);
}

// Posts a follow-up the first time it sees the trigger.
class Chainer : public EventReceiver {
public:
    explicit Chainer(EventManager& manager) : manager_(manager) {}
    bool OnEvent(CoreEvent& event) override {
        seen.push_back(event.type);
        // Only the trigger leads to a new event. Posting on each call would keep the queue from
        // running empty, as a dispatch also delivers what is posted while it runs.
        if (event.type == 2001) {
            manager_.PostEvent(Header(2002));
        }
        return true;
    }
    std::vector<uint16_t> seen;

private:
    EventManager& manager_;
};

// DispatchEvents goes on until the queue is empty, not just through what was there at the start.
// It also means that a receiver may post from inside OnEvent.
TEST(EventManager, EventsPostedDuringDispatchArriveInTheSameCall) {
    EventManager manager;
    manager.RegisterEventType(2001, 4, "trigger");
    manager.RegisterEventType(2002, 4, "follow");
    Chainer chainer(manager);
    manager.AddEventReceiver(&chainer, 0);
    manager.PostEvent(Header(2001));
    manager.DispatchEvents();
    EXPECT_EQ(chainer.seen, (std::vector<uint16_t>{2001, 2002}));
    EXPECT_EQ(manager.GetQueuedCount(), 0u);
}

TEST(EventManager, QueueKeepsOrderAcrossManyBlocks) {
    EventManager manager;
    // The registered size decides how much is copied, so it must cover the code field that carries
    // the sequence number.
    manager.RegisterEventType(2000, sizeof(SystemEvent), "seq");
    Capture capture;
    manager.AddEventReceiver(&capture, 0);
    // The second round checks that a queue which has grown and been emptied still keeps its order.
    for (int round = 0; round < 2; ++round) {
        capture.records.clear();
        for (int i = 0; i < 100; ++i) {
            SystemEvent e{};
            e.type = 2000;
            e.code = i;
            manager.PostEvent(e);
        }
        manager.DispatchEvents();
        ASSERT_EQ(capture.records.size(), 100u);
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(reinterpret_cast<const SystemEvent&>(capture.records[i].event()).code, i);
        }
    }
}

// Counts per producer and checks each producer's events arrive in order.
class OrderChecker : public EventReceiver {
public:
    bool OnEvent(CoreEvent& event) override {
        // The cast is valid only because this test posts nothing but sensor events. The index
        // names the producer and must stay below 8, the size of next. The sequence number travels
        // in a float, which holds whole numbers up to 1999 exactly.
        const auto& e = static_cast<const GamepadSensorEvent&>(event);
        const int producer = e.index;
        const int seq = static_cast<int>(e.x);
        if (seq != next[producer]) {
            ++outOfOrder;
        }
        // Goes on from the number that did arrive, so one gap counts as one error and does not
        // make the following events wrong too.
        next[producer] = seq + 1;
        ++total;
        return true;
    }
    // Plain integers are enough, since events are delivered on the one thread that calls
    // DispatchEvents.
    int next[8] = {};
    int outOfOrder = 0;
    int total = 0;
};

// Four threads post 2000 events each while this thread dispatches. Producers may mix with one
// another, but the events of one producer must keep their order and none of the 8000 may be lost.
TEST(EventManager, PostingFromManyThreadsWhileDispatching) {
    EventManager manager;
    OrderChecker checker;
    manager.AddEventReceiver(&checker, 0);
    constexpr int kProducers = 4;
    constexpr int kEach = 2000;
    std::atomic<int> done{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                GamepadSensorEvent e{};
                e.type = IET_GAMEPAD_SENSOR_STICK_CHANGED;
                e.index = p;
                e.x = static_cast<float>(i);
                manager.PostEvent(e);
            }
            // Counted after the producer's last post, so when all four have been counted there is
            // nothing left to be posted.
            done.fetch_add(1);
        });
    }
    while (done.load() < kProducers) {
        manager.DispatchEvents();
    }
    for (auto& t : producers) {
        t.join();
    }
    // A producer can post its last events after the final pass of the loop above and be counted
    // before the loop checks again. This call picks up such leftovers.
    manager.DispatchEvents();
    EXPECT_EQ(checker.total, kProducers * kEach);
    EXPECT_EQ(checker.outOfOrder, 0);
}

TEST(EventManager, ConcurrentUserTypeRegistrationGivesDistinctIds) {
    EventManager manager;
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    // Zero marks an id as not registered yet. A thread writes only to its own inner list, so the
    // lists need no lock.
    std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kEach, 0));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                manager.RegisterUserEventType(ids[t][i], "user", 8);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // 4 threads with 50 types each give 200 ids, 1000 to 1199. Behind the 23 built-in types they
    // take bits 23 to 222, so 223 places are enough.
    std::vector<bool> seenBit(23 + kThreads * kEach, false);
    for (const auto& list : ids) {
        for (int32_t id : list) {
            ASSERT_GE(id, 1000);
            ASSERT_LT(id, 1000 + kThreads * kEach);
            const int32_t bit = manager.GetTypeBit(id);
            ASSERT_GE(bit, 23);
            // Two types with one bit would pass each other's filters, so a bit found twice is a
            // failure.
            ASSERT_FALSE(seenBit[bit]) << "bit " << bit << " handed out twice";
            seenBit[bit] = true;
        }
    }
}

// Stands in for a macro player: anything with Update can be stepped.
struct SteppedPlayer {
    EventManager* manager = nullptr;
    std::vector<size_t>* queuedAtStep = nullptr;
    int updates = 0;
    bool leaveAfterFirst = false;
    // Notes how many events are queued at the time of the step, which shows whether players run
    // before or after the queue is emptied. It may also take itself out while the manager is going
    // through its players.
    void Update() {
        ++updates;
        queuedAtStep->push_back(manager->GetQueuedCount());
        if (leaveAfterFirst) {
            manager->RemoveMacroPlayer(this);
        }
    }
};

// In the first dispatch both players see the one posted event still waiting, which gives 1 and 1.
// The second steps only the player that stayed and finds the queue empty, which gives 0.
TEST(EventManager, StepsMacroPlayersBeforeDrainingTheQueue) {
    EventManager manager;
    std::vector<size_t> queued;
    SteppedPlayer stays{&manager, &queued};
    SteppedPlayer leaves{&manager, &queued, 0, true};
    manager.AddMacroPlayer(&stays);
    manager.AddMacroPlayer(&leaves);
    manager.AddMacroPlayer(&stays);  // registered once
    SystemEvent system{};
    system.type = AET_SYSTEM;
    manager.PostEvent(system);
    manager.DispatchEvents();
    manager.DispatchEvents();
    EXPECT_EQ(stays.updates, 2);
    EXPECT_EQ(leaves.updates, 1);
    EXPECT_EQ(queued, (std::vector<size_t>{1, 1, 0}));
}

TEST(EventCodec, HandlersAreAttachedToTheInputTypes) {
    EventManager manager;
    for (int32_t type : {100, 101, 200, 203, 204, 205, 213, 215, 216, 218}) {
        EXPECT_NE(manager.GetTypeHandler(type), nullptr) << type;
    }
    // Display, notification and some gamepad types are registered but have no codec, and an
    // unknown type gives null as well. Callers have to check the handler before using it.
    for (int32_t type : {102, 206, 212, 300, 5000}) {
        EXPECT_EQ(manager.GetTypeHandler(type), nullptr) << type;
    }
}

TEST(EventCodec, RoundTripsThroughTheContext) {
    EventManager manager;
    AllowOnly context(0xf);
    manager.SetContext(&context);
    // The handler found for a touch type also encodes the key event further down. The type in the
    // header decides how the rest is read.
    EventTypeHandler* codec = manager.GetTypeHandler(IET_TOUCHPAD_MOVED);
    ASSERT_NE(codec, nullptr);

    TouchEvent touch{};
    touch.type = IET_TOUCHPAD_MOVED;
    touch.flags = kEventPosted;
    touch.index = 2;
    touch.touchId = 0x1122334455667788LL;
    touch.position = PackPosition(50, 25);
    EventEncodeBuffer out;
    ASSERT_TRUE(codec->Encode(out, touch, 0));
    // The 48 bytes of the struct travel as 28, beginning with the 4-byte header.
    EXPECT_EQ(out.Size(), 4u + 4 + 4 + 8 + 4 + 4);
    // Type and flags are two 16-bit values with the low byte first: 217 is sent as 217, 0.
    const uint8_t header[] = {217, 0, 2, 0};
    EXPECT_EQ(std::memcmp(out.Data(), header, 4), 0);

    EventRecord buffer;
    EventDecodeCursor in(out.Data(), out.Size());
    CoreEvent* decoded = codec->Decode(buffer.bytes, in);
    ASSERT_NE(decoded, nullptr);
    const auto& back = static_cast<const TouchEvent&>(*decoded);
    EXPECT_EQ(back.type, IET_TOUCHPAD_MOVED);
    EXPECT_EQ(back.flags, kEventPosted);
    EXPECT_EQ(back.index, 2);
    EXPECT_EQ(back.touchId, 0x1122334455667788LL);
    EXPECT_EQ(back.position, PackPosition(50, 25));

    KeyEvent key{};
    key.type = IET_KEY_RELEASED;
    key.character = 0x10041;  // only the low 16 bits travel
    key.keyCode = 10;
    key.modifiers = 5;
    // Without this the key event would land behind the touch, and decoding from the start would
    // find the touch again.
    out.Clear();
    ASSERT_TRUE(codec->Encode(out, key, 0));
    EventDecodeCursor keyIn(out.Data(), out.Size());
    const auto* keyBack = static_cast<const KeyEvent*>(codec->Decode(buffer.bytes, keyIn));
    ASSERT_NE(keyBack, nullptr);
    EXPECT_EQ(keyBack->character, 0x41);
    EXPECT_EQ(keyBack->keyCode, 10);
    EXPECT_EQ(keyBack->modifiers, 5);
}

TEST(EventCodec, RefusesTruncatedMessagesAndOtherTypes) {
    EventManager manager;
    EventTypeHandler* codec = manager.GetTypeHandler(IET_MOUSE_WHEEL);
    ASSERT_NE(codec, nullptr);
    MouseEvent mouse{};
    mouse.type = IET_MOUSE_WHEEL;
    mouse.value = 1.5f;
    EventEncodeBuffer out;
    // No context is set in this test, and encoding still succeeds.
    ASSERT_TRUE(codec->Encode(out, mouse, 0));
    EventRecord buffer;
    // Tries each shorter length, from nothing up to one byte less than the whole. Wherever the
    // message is cut, the decoder must return null and not a half-filled event.
    for (size_t n = 0; n < out.Size(); ++n) {
        EventDecodeCursor in(out.Data(), n);
        EXPECT_EQ(codec->Decode(buffer.bytes, in), nullptr) << n << " bytes";
    }
    EventDecodeCursor whole(out.Data(), out.Size());
    EXPECT_NE(codec->Decode(buffer.bytes, whole), nullptr);

    GamepadEvent pad{};
    pad.type = IET_GAMEPAD_CURSOR_IN;
    out.Clear();
    // The header is written before the type turns out to have no encoding, so a failed Encode
    // leaves 4 bytes in the buffer. A caller that goes on using the buffer has to clear it.
    EXPECT_FALSE(codec->Encode(out, pad, 0));
    EXPECT_EQ(out.Size(), 4u);  // only the header
    EventDecodeCursor padIn(out.Data(), out.Size());
    // A complete header is not enough: a type without a codec is refused on the way in as well.
    EXPECT_EQ(codec->Decode(buffer.bytes, padIn), nullptr);
}

}  // namespace
}  // namespace kqf
