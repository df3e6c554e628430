// The global "math" object: eight constants and eighteen functions on
// doubles, every member hidden from enumeration. Member names are stored in
// lower case; the case-insensitive member lookup finds "PI" as well.
#include <cmath>

#include "ui/script/builtins.h"
#include "ui/script/memory.h"
#include "ui/script/random_clock.h"

namespace swf {

namespace {

// Argument i as a number; an argument the call did not pass is undefined,
// so NaN.
double number(const FunctionCall& call, int32_t i) {
    return i < call.argumentCount ? call.arg(i).toNumber() : swfNaN();
}

template <double (*F)(double)>
void unary(FunctionCall& call) {
    call.result->setNumber(F(number(call, 0)));
}

template <double (*F)(double, double)>
void binary(FunctionCall& call) {
    call.result->setNumber(F(number(call, 0), number(call, 1)));
}

double roundHalfUp(double x) {
    return std::floor(x + 0.5);
}

// Argument 0 is the y coordinate, argument 1 the x coordinate.
double atan2Of(double y, double x) {
    return std::atan2(y, x);
}

double maxOf(double x, double y) {
    return x > y ? x : y;
}

double minOf(double x, double y) {
    return x < y ? x : y;
}

double fabsOf(double x) {
    return std::fabs(x);
}
double acosOf(double x) {
    return std::acos(x);
}
double asinOf(double x) {
    return std::asin(x);
}
double atanOf(double x) {
    return std::atan(x);
}
double ceilOf(double x) {
    return std::ceil(x);
}
double cosOf(double x) {
    return std::cos(x);
}
double expOf(double x) {
    return std::exp(x);
}
double floorOf(double x) {
    return std::floor(x);
}
double logOf(double x) {
    return std::log(x);
}
double sinOf(double x) {
    return std::sin(x);
}
double sqrtOf(double x) {
    return std::sqrt(x);
}
double tanOf(double x) {
    return std::tan(x);
}
double powOf(double x, double y) {
    return std::pow(x, y);
}

// A value in [0, 1], 1 itself included.
void mathRandom(FunctionCall& call) {
    call.result->setNumber(nextRandom() / 4294967295.0);
}

struct Constant {
    const char* name;
    double value;
};

const Constant kConstants[] = {
    {"e", 2.718281828459045},        {"ln2", 0.6931471805599453},    {"log2e", 1.4426950408889634},
    {"ln10", 2.302585092994046},     {"log10e", 0.4342944819032518}, {"pi", 3.141592653589793},
    {"sqrt1_2", 0.7071067811865476}, {"sqrt2", 1.4142135623730951},
};

const BuiltinMethod kFunctions[] = {
    {"abs", unary<fabsOf>},  {"acos", unary<acosOf>},       {"asin", unary<asinOf>},
    {"atan", unary<atanOf>}, {"ceil", unary<ceilOf>},       {"cos", unary<cosOf>},
    {"exp", unary<expOf>},   {"floor", unary<floorOf>},     {"log", unary<logOf>},
    {"random", mathRandom},  {"round", unary<roundHalfUp>}, {"sin", unary<sinOf>},
    {"sqrt", unary<sqrtOf>}, {"tan", unary<tanOf>},         {"atan2", binary<atan2Of>},
    {"max", binary<maxOf>},  {"min", binary<minOf>},        {"pow", binary<powOf>},
};

}  // namespace

RefPtr<ASObject> buildMathObject(PlayerContext* context) {
    RefPtr<ASObject> math(new ASObject(context));
    for (const Constant& c : kConstants) {
        math->addBuiltinMember(c.name, ASValue::number(c.value));
    }
    for (const BuiltinMethod& f : kFunctions) {
        RefPtr<ASObject> function(new ASCppFunction(context, f.function));
        math->addBuiltinMember(f.name, ASValue::object(function.get()));
    }
    return math;
}

}  // namespace swf
