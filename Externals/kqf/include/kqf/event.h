// Framework events: the fixed-size event record, the records of the built-in
// types, and the event manager that registers types, orders receivers and
// queues posted events for the frame thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kqf/event_codec.h"
#include "kqf/lock.h"

namespace kqf {

class InputDevice;
class MacroPlayer;

// The largest event record; posted events are queued as records of this size.
constexpr size_t kEventRecordSize = 256;
// The first id handed out by RegisterUserEventType.
constexpr int32_t kFirstUserEventType = 1000;

// Ids of the built-in event types.
enum CoreEventType : uint16_t {
    AET_ORIENTATION = 100,
    AET_SYSTEM = 101,
    AET_DISPLAY = 102,
    IET_MOUSE_BTN_DOWN = 200,
    IET_MOUSE_BTN_UP = 201,
    IET_MOUSE_MOVED = 202,
    IET_MOUSE_WHEEL = 203,
    IET_KEY_PRESSED = 204,
    IET_KEY_RELEASED = 205,
    IET_GAMEPAD_CONNECTION = 206,
    IET_GAMEPAD_PAUSE_PRESSED = 207,
    IET_GAMEPAD_BUTTON_PRESSED = 208,
    IET_GAMEPAD_BUTTON_RELEASED = 209,
    IET_GAMEPAD_CURSOR_IN = 210,
    IET_GAMEPAD_CURSOR_MOVED = 211,
    IET_GAMEPAD_CURSOR_OUT = 212,
    IET_GAMEPAD_SENSOR_STICK_CHANGED = 213,
    IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED = 214,
    IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED = 215,
    IET_TOUCHPAD_BEGAN = 216,
    IET_TOUCHPAD_MOVED = 217,
    IET_TOUCHPAD_ENDED = 218,
    NOTIFICATION = 300,
};

// Bits of CoreEvent::flags.
enum CoreEventFlags : uint16_t {
    kEventExternal = 0x1,  // injected from outside the process (remote link)
    kEventPosted = 0x2,    // went through the queue
};

// Codes of the system event.
enum SystemEventCode : int32_t {
    kSystemBecameActive = 1,
    kSystemWillResignActive = 2,
    kSystemWillTerminate = 3,
    kSystemEnteredBackground = 4,
    kSystemWillEnterForeground = 5,
    kSystemMemoryWarning = 6,
};

// Actions of the display event.
enum DisplayEventAction : uint8_t {
    kDisplayConnectRequest = 0,
    kDisplayConnected = 1,
    kDisplayDisconnecting = 2,
    kDisplayDisconnected = 3,
};

// The common header of every event record. The payload of the type follows it
// in the derived records below; game and engine types derive their own.
struct CoreEvent {
    uint16_t type;
    uint16_t flags;
};

// A whole record's worth of storage, for building or copying any event.
struct alignas(8) EventRecord {
    unsigned char bytes[kEventRecordSize];

    CoreEvent& event() { return *reinterpret_cast<CoreEvent*>(bytes); }
    const CoreEvent& event() const { return *reinterpret_cast<const CoreEvent*>(bytes); }
};

// Packs two screen coordinates the way input events carry them.
constexpr uint32_t PackPosition(int16_t x, int16_t y) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x);
}
constexpr int16_t PositionX(uint32_t position) {
    return static_cast<int16_t>(position & 0xffff);
}
constexpr int16_t PositionY(uint32_t position) {
    return static_cast<int16_t>(position >> 16);
}

// 100: 0 portrait, 1 upside down, 2 landscape right, 3 landscape left;
// -1 undetermined, 4 face up, 5 face down.
struct OrientationEvent : CoreEvent {
    int32_t orientation;
};

// 101: one of SystemEventCode.
struct SystemEvent : CoreEvent {
    int32_t code;
};

struct DisplayMode {
    uint16_t width;
    uint16_t height;
};

// 102: an external screen comes or goes.
struct DisplayEvent : CoreEvent {
    DisplayMode modes[16];
    uint8_t selectedMode;
    uint8_t screen;
    uint8_t modeCount;
    uint8_t action;
};

// 300: a named notification; bytes 4 to 15 are not read by the framework.
struct NotificationEvent : CoreEvent {
    static constexpr size_t kMaxNameLength = 239;
    unsigned char reserved[12];
    char name[kMaxNameLength + 1];
};

// 200 to 203.
struct MouseEvent : CoreEvent {
    InputDevice* device;
    int64_t timestamp;
    int32_t button;
    uint32_t position;
    float value;
};

// 204, 205.
struct KeyEvent : CoreEvent {
    InputDevice* device;
    int64_t timestamp;
    int32_t character;
    int32_t keyCode;
    int32_t modifiers;
};

// 206 to 212.
struct GamepadEvent : CoreEvent {
    InputDevice* device;
    int64_t timestamp;
    int32_t index;
    uint32_t position;
};

// 213 to 215.
struct GamepadSensorEvent : CoreEvent {
    InputDevice* device;
    int64_t timestamp;
    int32_t index;
    float x;
    float y;
    float z;
};

// 216 to 218.
struct TouchEvent : CoreEvent {
    InputDevice* device;
    int64_t timestamp;
    int32_t index;
    int64_t touchId;
    uint32_t position;
};

static_assert(sizeof(OrientationEvent) == 8);
static_assert(sizeof(SystemEvent) == 8);
static_assert(sizeof(DisplayEvent) == 72);
static_assert(sizeof(NotificationEvent) == kEventRecordSize);
static_assert(sizeof(MouseEvent) == 40);
static_assert(sizeof(KeyEvent) == 40);
static_assert(sizeof(GamepadEvent) == 32);
static_assert(sizeof(GamepadSensorEvent) == 40);
static_assert(sizeof(TouchEvent) == 48);

// The base of every event receiver. Receivers are not owned by the manager and
// must remove themselves before they are destroyed.
class EventReceiver {
public:
    virtual ~EventReceiver() = default;
    // Answers true when the event is consumed; later receivers then never see it.
    virtual bool OnEvent(CoreEvent& event) = 0;

    bool enabled = true;
};

// What the manager needs from the layers above it: the application object's
// orientation and screen mapping, and the input part's device table. The
// application installs one; without one, orientation events pass unchecked,
// devices encode as index 0 and decode as none, and points map as they would
// on a screen of no size.
class EventContext {
public:
    virtual ~EventContext() = default;
    // The application's SetOrientation: false when the orientation bit is not allowed.
    virtual bool SetOrientation(int32_t bit) = 0;
    // The index of an input device among the platform's devices of its kind.
    virtual int32_t GetDeviceIndex(const InputDevice* device) = 0;
    // The device of that index for events of `type`; null when there is none.
    virtual InputDevice* GetDevice(uint16_t type, int32_t index) = 0;
    // A packed screen position as fractions of the screen size, and back.
    virtual void NormalizePoint(uint32_t position, float* x, float* y) = 0;
    virtual uint32_t DenormalizePoint(float x, float y) = 0;
};

// The event registry, the ordered receivers and the queue of posted events.
// One instance belongs to the host. Registration and posting may happen on any
// thread; SendEvent and DispatchEvents belong to the frame thread.
class EventManager {
public:
    EventManager();
    virtual ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // Creates or updates a type; the stored name is "name#id". Sizes above a
    // record, and ids that do not fit the 16-bit type field, are refused.
    bool RegisterEventType(int32_t id, size_t size, const char* name);
    // Registers a type with the next free id from 1000 unless `idVariable`
    // already holds one; callers keep the variable in a static.
    bool RegisterUserEventType(int32_t& idVariable, const char* name, size_t size);

    // Adds the receiver, or moves it when it is already there. An empty type
    // list means every type. False when a listed type cannot be registered.
    bool AddEventReceiver(EventReceiver* receiver, int32_t priority);
    bool AddEventReceiverFiltered(EventReceiver* receiver, int32_t priority,
                                  const std::vector<int32_t>& types);
    void RemoveEventReceiver(EventReceiver* receiver);

    void SetTypeHandler(const std::vector<int32_t>& types, EventTypeHandler* handler);
    EventTypeHandler* GetTypeHandler(int32_t type);

    // Queues a copy of the event's registered size; callable from any thread.
    // An event of an unregistered type is dropped and false is returned.
    bool PostEvent(const CoreEvent& event);
    // Delivers at once on the calling thread; true when a receiver consumed it.
    bool SendEvent(CoreEvent& event);
    // Steps the macro players, then delivers every queued event, including
    // those posted while it runs.
    void DispatchEvents();
    // Lets the source device update itself and applies orientation changes;
    // false stops the event before any receiver.
    virtual bool PreprocessEvent(CoreEvent& event);

    // The macro players stepped at the start of every DispatchEvents. The step
    // is bound where the player registers, so that the manager does not
    // depend on the player's code.
    template <typename Player = MacroPlayer>
    void AddMacroPlayer(Player* player) {
        AddMacroPlayerStep(player, [](void* p) { static_cast<Player*>(p)->Update(); });
    }
    void RemoveMacroPlayer(const void* player);

    void SetContext(EventContext* context) { context_ = context; }
    EventContext* GetContext() const { return context_; }

    // Registry queries; size 0, no name and bit -1 for an unregistered type.
    size_t GetTypeSize(int32_t type);
    std::string GetTypeName(int32_t type);
    int32_t GetTypeBit(int32_t type);
    size_t GetQueuedCount();

private:
    struct TypeRecord {
        std::string name;
        EventTypeHandler* handler = nullptr;
        size_t size = 0;
        int32_t bit = -1;
    };
    struct ReceiverEntry {
        EventReceiver* receiver;
        int32_t priority;
        int32_t order;
        std::vector<bool> filter;
    };
    // A first-in first-out queue of whole records, grown a block of 16 at a time.
    class RecordQueue {
    public:
        ~RecordQueue();
        void Push(const EventRecord& record);
        bool Pop(EventRecord* out);
        size_t Count() const { return count_; }

    private:
        struct Block;
        Block* head_ = nullptr;
        Block* tail_ = nullptr;
        Block* spare_ = nullptr;
        size_t headIndex_ = 0;
        size_t tailIndex_ = 0;
        size_t count_ = 0;
    };

    struct MacroPlayerEntry {
        void* player;
        void (*step)(void* player);
    };

    void AddMacroPlayerStep(void* player, void (*step)(void* player));
    TypeRecord* FindType(int32_t id);
    TypeRecord& AddType(int32_t id);

    EventTypeHandler* codec_;
    RecordQueue queue_;
    std::map<int32_t, TypeRecord> types_;
    std::vector<ReceiverEntry> receivers_;
    SpinLock lock_;
    std::atomic<int32_t> receiverCount_{0};
    int32_t nextOrder_ = 0;
    int32_t nextUserId_ = kFirstUserEventType;
    std::vector<MacroPlayerEntry> macroPlayers_;
    EventContext* context_ = nullptr;
};

}  // namespace kqf
