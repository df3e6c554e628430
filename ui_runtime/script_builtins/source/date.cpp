// The AS2 Date: a snapshot of the second it was made, answering the
// calendar getters in the device's local time. Dates cannot be set.
#include "ui/script/builtins.h"
#include "ui/script/host.h"
#include "ui/script/random_clock.h"

namespace swf {

namespace {

class ASDate : public ASObject {
public:
    static constexpr int32_t kClassId = 35;
    ASDate(PlayerContext* context, int64_t time) : ASObject(context), time(time) {}
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }

    const int64_t time;  // seconds since 1970-01-01 00:00 UTC
};

// Each getter answers a number from the stored time; on anything but a
// Date the result stays undefined.
template <double (*F)(int64_t)>
void getter(FunctionCall& call) {
    ASObject* self = call.thisObject;
    if (self != nullptr && self->is(ASDate::kClassId)) {
        call.result->setNumber(F(static_cast<ASDate*>(self)->time));
    }
}

template <int32_t (*F)(int64_t)>
double field(int64_t time) {
    return F(time);
}

const BuiltinMethod kMethods[] = {
    {"getDate", getter<field<dayOfMonth>>},
    {"getDay", getter<field<dayOfWeek>>},
    {"getFullYear", getter<field<fullYear>>},
    {"getHours", getter<field<hours>>},
    {"getMilliseconds", getter<field<milliseconds>>},
    {"getMinutes", getter<field<minutes>>},
    {"getMonth", getter<field<month>>},
    {"getSeconds", getter<field<seconds>>},
    {"getTime", getter<timeValue>},
    {"getYear", getter<field<year>>},
};

}  // namespace

void as2DateConstructor(FunctionCall& call) {
    PlayerContext* context = call.environment ? call.environment->context() : nullptr;
    RefPtr<ASDate> date(new ASDate(context, currentTime()));
    if (call.argumentCount > 0) {
        logError("Additional parameters are not supported yet\n");
    }
    for (const BuiltinMethod& m : kMethods) {
        RefPtr<ASObject> function(new ASCppFunction(context, m.function));
        date->addBuiltinMember(m.name, ASValue::object(function.get()));
    }
    call.result->setObject(date.get());
}

}  // namespace swf
