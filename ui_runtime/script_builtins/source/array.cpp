#include "ui/script/as_array.h"
#include "ui/script/script_memory.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "call_arguments.h"
#include "guarded_sort.h"
#include "ui/script/builtins.h"
#include "ui/script/host.h"

namespace swf {

namespace {

// Nested arrays convert each other to text recursively; past this depth, or
// where the thread's stack runs low, an inner array converts to the empty
// text instead of exhausting the stack.
constexpr int32_t kMaxTextDepth = 64;
int32_t gTextDepth = 0;

// A name made only of decimal digits (the empty name included) is an index.
// Values past 32 bits saturate so that they meet the element limit.
bool indexOfName(const SwfString& name, int64_t* index) {
    int64_t value = 0;
    for (const char* p = name.c_str(); *p; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        if (value < INT64_C(0x80000000)) {
            value = value * 10 + (*p - '0');
        }
    }
    *index = value;
    return true;
}

void refuseSize(int64_t n) {
    logError("error: an array of %lld elements is refused, the limit is %d\n",
             static_cast<long long>(n), ASArray::kMaxElements);
}

ASArray* thisArray(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(ASArray::kClassId) ? static_cast<ASArray*>(self) : nullptr;
}

// Argument i, or undefined when the call has fewer.
ASValue argumentOr(const FunctionCall& call, int32_t i) {
    return i < argumentCount(call) ? call.arg(i) : ASValue();
}

PlayerContext* contextOf(FunctionCall& call) {
    return call.environment ? call.environment->context() : nullptr;
}

// Moves each value's bytes to its new place: values hold no pointer into
// themselves (the containers move them the same way), so no reference
// changes hands.
void permute(SwfArray<ASValue>& values, ASValue* const* order) {
    const int32_t n = values.size();
    if (n == 0) {
        return;
    }
    std::vector<unsigned char> moved(static_cast<size_t>(n) * sizeof(ASValue));
    for (int32_t i = 0; i < n; ++i) {
        std::memcpy(moved.data() + static_cast<size_t>(i) * sizeof(ASValue), order[i],
                    sizeof(ASValue));
    }
    std::memcpy(static_cast<void*>(values.data()), moved.data(), moved.size());
}

// The key comparison of sort and sortOn.
struct SortComparator {
    int32_t options;
    bool tieBreak;  // sort breaks ties by position, sortOn leaves them equal
    SwfString leftText;
    SwfString rightText;

    // A string value's own characters (`known` when the caller fetched them
    // already), or any other value's text in the scratch string.
    const char* text(const ASValue& v, const char* known, SwfString& scratch) {
        if (known != nullptr) {
            return known;
        }
        if (v.isString()) {
            return v.getString();
        }
        scratch = v.toString();
        return scratch.c_str();
    }

    static double number(const ASValue& v) { return v.isNumber() ? v.getNumber() : v.toNumber(); }

    // Whether a comes before b; aText and bText are their characters when
    // they are strings whose characters the caller holds, else null.
    bool before(const ASValue* a, const char* aText, const ASValue* b, const char* bText) {
        const bool descending = (options & ASArray::kDescending) != 0;
        const ASValue& left = descending ? *b : *a;
        const ASValue& right = descending ? *a : *b;
        if (options & ASArray::kNumeric) {
            return number(left) < number(right);
        }
        const char* l = text(left, descending ? bText : aText, leftText);
        const char* r = text(right, descending ? aText : bText, rightText);
        if (l != r) {
            int c = 0;
            if (options & ASArray::kCaseInsensitive) {
                c = strcasecmp(l, r);
            }
            if (c == 0) {
                c = std::strcmp(l, r);
            }
            if (c != 0) {
                return c < 0;
            }
        }
        // Equal keys: the sort works on fixed slots of its copy, so the lower
        // slot is the element that came first.
        return tieBreak && a < b;
    }
    bool before(const ASValue* a, const ASValue* b) { return before(a, nullptr, b, nullptr); }
    bool operator()(const ASValue* a, const ASValue* b) { return before(a, b); }
};

// The NUMERIC key comparison on its own, so that the sort's inner loop
// compares two numbers without walking the option bits.
struct NumericComparator {
    bool descending;
    bool operator()(const ASValue* a, const ASValue* b) const {
        const double x = SortComparator::number(*a);
        const double y = SortComparator::number(*b);
        return descending ? y < x : x < y;
    }
};

// A compare function of the script: called with (b, a) pushed in that order
// on the environment's stack; only a result of exactly 1 (after truncation)
// puts a before b.
struct CallbackComparator {
    ASValue function;
    ASEnvironment* environment;

    bool operator()(const ASValue* a, const ASValue* b) {
        SwfArray<ASValue>& stack = environment->stack;
        const int32_t mark = stack.size();
        stack.push_back(*a);
        stack.push_back(*b);
        const ASValue result =
            call_method(function, environment, function, 2, stack.size() - 1, "???");
        stack.resize(mark);
        return result.toInt() == 1;
    }
};

// Sorts a referenced copy of the elements and makes it the array's
// elements. A compare function may change or empty the array while the
// sort runs: the copy keeps every value the sort looks at alive, and the
// array receives the sorted copy afterwards.
template <class Less>
void sortElements(ASArray* array, Less& less) {
    SwfArray<ASValue> held = array->elements();
    const int32_t n = held.size();
    std::vector<ASValue*> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        order[i] = &held[i];
    }
    guardedSort(order.data(), n, less);
    permute(held, order.data());
    array->elements().swap(held);
    array->chargeElements();
}

// The option sort by text. A string's characters cannot change while the
// copy holds it, so they are fetched once per element instead of once per
// comparison; other values are still converted at each comparison.
void sortByText(ASArray* array, SortComparator& keys) {
    struct Item {
        ASValue* value;
        const char* text;
    };
    SwfArray<ASValue> held = array->elements();
    const int32_t n = held.size();
    std::vector<Item> items(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        items[i] = {&held[i], held[i].isString() ? held[i].getString() : nullptr};
    }
    auto less = [&keys](const Item& a, const Item& b) {
        return keys.before(a.value, a.text, b.value, b.text);
    };
    guardedSort(items.data(), n, less);
    std::vector<ASValue*> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        order[i] = items[i].value;
    }
    permute(held, order.data());
    array->elements().swap(held);
    array->chargeElements();
}

// The member of an element that sortOn compares: an object's member, or
// for a number, string or boolean the built-in member of that name
// ("length" of a string is its length).
ASValue memberOf(const ASValue& value, const SwfString& name, ASEnvironment* environment) {
    ASValue out;
    if (value.isObject() && value.getObject() != nullptr) {
        // A member added as a property is read through its getter.
        RefPtr<ASObject> object(value.getObject());
        if (environment != nullptr) {
            environment->getMember(object.get(), name, out);
        } else {
            object->getMember(-1, name, out);
        }
    } else if (value.isNumber() || value.isString() || value.type() == ASValue::kBoolean) {
        const int32_t kind = value.isNumber()   ? kNumberMethods
                             : value.isString() ? kStringMethods
                                                : kBooleanMethods;
        getBuiltinMember(kind, name, value, environment, out);
    }
    return out;
}

struct SortOnComparator {
    SortComparator keys;
    SwfString field;
    ASEnvironment* environment;

    bool operator()(const ASValue* a, const ASValue* b) {
        const ASValue left = memberOf(*a, field, environment);
        const ASValue right = memberOf(*b, field, environment);
        return keys.before(&left, &right);
    }
};

void arrayToString(FunctionCall& call) {
    if (ASArray* self = thisArray(call)) {
        call.result->setSwfString(self->toString());
    }
}

void arrayPush(FunctionCall& call) {
    ASArray* self = thisArray(call);
    if (self == nullptr) {
        return;
    }
    for (int32_t i = 0; i < argumentCount(call); ++i) {
        if (!self->push(call.arg(i))) {
            break;
        }
    }
    call.result->setNumber(self->length());
}

void arrayPop(FunctionCall& call) {
    ASArray* self = thisArray(call);
    if (self == nullptr || self->length() == 0) {
        return;
    }
    *call.result = self->element(self->length() - 1);
    self->elements().pop_back();
}

void arrayConcat(FunctionCall& call) {
    ASArray* self = thisArray(call);
    if (self == nullptr) {
        return;
    }
    RefPtr<ASArray> out = createArray(contextOf(call));
    if (!out->growTo(self->length())) {
        return;
    }
    for (int32_t i = 0; i < self->length(); ++i) {
        out->elements()[i] = self->element(i);
    }
    for (int32_t a = 0; a < argumentCount(call); ++a) {
        ASObject* object = call.arg(a).getObject();
        if (call.arg(a).isObject() && object != nullptr && object->is(ASArray::kClassId)) {
            ASArray* other = static_cast<ASArray*>(object);
            const int32_t base = out->length();
            if (!out->growTo(int64_t{base} + other->length())) {
                return;
            }
            for (int32_t i = 0; i < other->length(); ++i) {
                out->elements()[base + i] = other->element(i);
            }
        }
    }
    call.result->setObject(out.get());
}

void arrayJoin(FunctionCall& call) {
    ASArray* self = thisArray(call);
    if (self == nullptr) {
        return;
    }
    SwfString separator(",");
    if (argumentCount(call) > 0) {
        separator = call.arg(0).getString();
    }
    SwfString out;
    for (int32_t i = 0; i < self->length(); ++i) {
        const ASValue& v = self->element(i);
        if (v.isString()) {
            const char* text = v.getString();
            out.append(text, static_cast<int32_t>(std::strlen(text)));
        }
        if (i + 1 < self->length()) {
            out.append(separator.c_str(), separator.length());
        }
    }
    call.result->setSwfString(out);
}

void arrayReverse(FunctionCall& call) {
    ASArray* self = thisArray(call);
    if (self == nullptr) {
        return;
    }
    const int32_t n = self->length();
    std::vector<ASValue*> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        order[i] = &self->elements()[n - 1 - i];
    }
    permute(self->elements(), order.data());
}

void arraySort(FunctionCall& call) {
    ASArray* self = thisArray(call);
    if (self == nullptr) {
        return;
    }
    // The array stays alive however the compare function treats it.
    RefPtr<ASArray> keep(self);
    const int32_t n = argumentCount(call);
    if (n > 0 && call.arg(0).isFunction()) {
        CallbackComparator less{call.arg(0), call.environment};
        if (self->length() > 0) {
            sortElements(self, less);
        }
    } else if (self->length() > 0) {
        const int32_t options = n > 0 ? call.arg(0).toInt() : 0;
        if (options & ASArray::kNumeric) {
            NumericComparator less{(options & ASArray::kDescending) != 0};
            sortElements(self, less);
        } else {
            SortComparator keys{options, true, {}, {}};
            sortByText(self, keys);
        }
    }
    call.result->setObject(self);
}

void arraySortOn(FunctionCall& call) {
    ASArray* self = thisArray(call);
    if (self == nullptr) {
        return;
    }
    RefPtr<ASArray> keep(self);
    const int32_t n = argumentCount(call);
    const ASValue name = argumentOr(call, 0);
    SortOnComparator less{{n >= 2 ? call.arg(1).toInt() : 0, false, {}, {}},
                          SwfString(name.getString()),
                          call.environment};
    if (self->length() > 0) {
        sortElements(self, less);
    }
}

void arrayShift(FunctionCall& call) {
    ASArray* self = thisArray(call);
    if (self == nullptr || self->length() == 0) {
        return;
    }
    *call.result = self->element(0);
    self->elements().remove(0);
    self->chargeElements();
}

void arrayUnshift(FunctionCall& call) {
    ASArray* self = thisArray(call);
    if (self == nullptr) {
        return;
    }
    const int32_t n = argumentCount(call);
    const int64_t total = int64_t{self->length()} + n;
    if (total > ASArray::kMaxElements) {
        refuseSize(total);
    } else {
        SwfArray<ASValue> values;
        for (int32_t i = 0; i < n; ++i) {
            values.push_back(call.arg(i));
        }
        for (const ASValue& v : self->elements()) {
            values.push_back(v);
        }
        self->elements().swap(values);
        self->chargeElements();
    }
    call.result->setNumber(self->length());
}

void arraySlice(FunctionCall& call) {
    ASArray* self = thisArray(call);
    if (self == nullptr) {
        return;
    }
    const int64_t n = self->length();
    int64_t start = 0;
    int64_t end = n;
    if (argumentCount(call) >= 1) {
        start = call.arg(0).toInt();
        if (start < 0) {
            start += n;
        }
    }
    if (argumentCount(call) >= 2) {
        end = call.arg(1).toInt();
        if (end < 0) {
            end += n;
        }
    }
    end = std::max<int64_t>(std::min(end, n), 0);
    start = std::max<int64_t>(std::min(start, n), 0);
    RefPtr<ASArray> out = createArray(contextOf(call));
    for (int64_t i = start; i < end; ++i) {
        out->push(self->element(static_cast<int32_t>(i)));
    }
    call.result->setObject(out.get());
}

// Only the third argument is ever inserted, and only where the removal
// starts inside the array.
void arraySplice(FunctionCall& call) {
    ASArray* self = thisArray(call);
    if (self == nullptr) {
        return;
    }
    const int32_t count = argumentCount(call);
    const int64_t n = self->length();
    int64_t start = 0;
    int64_t deleteCount = n;
    if (count > 0) {
        start = call.arg(0).toInt();
        if (start < 0) {
            start += n;
        }
        deleteCount = count >= 2 ? int64_t{call.arg(1).toInt()} : n - start;
    }
    ASValue insert;
    if (count >= 3) {
        insert = call.arg(2);
    }
    const int64_t removalEnd = std::max<int64_t>(std::min(start + deleteCount, n), 0);
    const int64_t removalStart = std::max<int64_t>(std::min(start, n), 0);
    RefPtr<ASArray> removed = createArray(contextOf(call));
    SwfArray<ASValue> kept;
    for (int64_t i = 0; i < n; ++i) {
        if (i == removalStart && !insert.isUndefined()) {
            kept.push_back(insert);
        }
        const ASValue& v = self->element(static_cast<int32_t>(i));
        if (i >= removalStart && i < removalEnd) {
            removed->push(v);
        } else {
            kept.push_back(v);
        }
    }
    // The one value inserted may not take a full array past its limit.
    if (kept.size() > ASArray::kMaxElements) {
        refuseSize(kept.size());
        kept.remove(static_cast<int32_t>(removalStart));
    }
    self->elements().swap(kept);
    self->chargeElements();
    call.result->setObject(removed.get());
}

void arrayIndexOf(FunctionCall& call) {
    ASArray* self = thisArray(call);
    if (self == nullptr) {
        return;
    }
    const ASValue value = argumentOr(call, 0);
    int32_t start = call.argumentCount == 2 ? call.arg(1).toInt() : 0;
    if (start < 0) {
        start = 0;
    }
    int32_t found = -1;
    for (int32_t i = start; i < self->length(); ++i) {
        if (ASValue::equals(self->element(i), value)) {
            found = i;
            break;
        }
    }
    call.result->setNumber(found);
}

void arrayLastIndexOf(FunctionCall& call) {
    ASArray* self = thisArray(call);
    if (self == nullptr) {
        return;
    }
    const ASValue value = argumentOr(call, 0);
    int32_t start = call.argumentCount == 2 ? call.arg(1).toInt() : self->length() - 1;
    if (start >= self->length()) {
        start = self->length() - 1;
    }
    int32_t found = -1;
    for (int32_t i = start; i >= 0; --i) {
        if (ASValue::equals(self->element(i), value)) {
            found = i;
            break;
        }
    }
    call.result->setNumber(found);
}

const BuiltinMethod kArrayTable[] = {
    {"toString", arrayToString}, {"push", arrayPush},
    {"pop", arrayPop},           {"concat", arrayConcat},
    {"join", arrayJoin},         {"reverse", arrayReverse},
    {"sort", arraySort},         {"sortOn", arraySortOn},
    {"shift", arrayShift},       {"unshift", arrayUnshift},
    {"slice", arraySlice},       {"splice", arraySplice},
    {"indexOf", arrayIndexOf},   {"lastIndexOf", arrayLastIndexOf},
};

}  // namespace

ASArray::ASArray(PlayerContext* context) : ASObject(context) {
    RefPtr<ASCppFunction> constructor(new ASCppFunction(context, array_new));
    setConstructor(constructor.get());
}

ASArray::~ASArray() {
    elements_.clear();
    script_memory::chargeObjects(-int64_t{chargedCapacity_} * int64_t{sizeof(ASValue)});
}

void ASArray::chargeElements() {
    const int32_t capacity = elements_.capacity();
    if (capacity != chargedCapacity_) {
        script_memory::chargeObjects((int64_t{capacity} - chargedCapacity_) *
                                     int64_t{sizeof(ASValue)});
        chargedCapacity_ = capacity;
    }
}

bool ASArray::refuseMoreElements(int64_t count) const {
    const int64_t more = int64_t{elements_.size()} + count - elements_.capacity();
    return more > 0 && script_memory::refuseObjects(more * int64_t{sizeof(ASValue)}, "array");
}

SwfString ASArray::toString() {
    // An array that holds itself, directly or further down, converts to the
    // empty text where it recurs.
    if (converting_ || gTextDepth >= kMaxTextDepth || nestingStackRunsLow()) {
        return SwfString();
    }
    converting_ = true;
    ++gTextDepth;
    SwfString text;
    for (int32_t i = 0; i < elements_.size(); ++i) {
        const SwfString piece = elements_[i].toString();
        text.append(piece.c_str(), piece.length());
        if (i + 1 < elements_.size()) {
            text.append(",", 1);
        }
    }
    --gTextDepth;
    converting_ = false;
    return text;
}

bool ASArray::getMemberByName(const SwfString& name, ASValue& out) {
    // The length is answered before anything else, so a member stored under
    // "length" never hides the element count.
    if (std::strcmp(name.c_str(), "length") == 0) {
        out.setNumber(elements_.size());
        return true;
    }
    if (getBuiltinMethod(kArrayMethods, name, out)) {
        return true;
    }
    if (ASObject::getMemberByName(name, out)) {
        return true;
    }
    int64_t index;
    if (indexOfName(name, &index) && index < elements_.size()) {
        out = elements_[static_cast<int32_t>(index)];
        return true;
    }
    return false;
}

bool ASArray::setMemberByName(const SwfString& name, const ASValue& value) {
    int64_t index;
    if (indexOfName(name, &index)) {
        if (index >= kMaxElements) {
            refuseSize(index + 1);
            return false;
        }
        return setElement(static_cast<int32_t>(index), value);
    }
    return ASObject::setMemberByName(name, value);
}

bool ASArray::getMemberByKey(const ASValue& key, ASValue& out) {
    const int32_t index = key.toInt();
    if (index < 0 || index >= elements_.size()) {
        return false;
    }
    out = elements_[index];
    return true;
}

bool ASArray::setMemberByKey(const ASValue& key, const ASValue& value) {
    return setElement(key.toInt(), value);
}

void ASArray::enumerateMembers(SwfArray<ASValue>& out) {
    ASObject::enumerateMembers(out);
    for (int32_t i = 0; i < elements_.size(); ++i) {
        out.push_back(ASValue::number(i));
    }
}

void ASArray::releaseReferences() {
    elements_.clear();
    chargeElements();
    ASObject::releaseReferences();
}

bool ASArray::growTo(int64_t n) {
    if (n <= elements_.size()) {
        return true;
    }
    if (n > kMaxElements) {
        refuseSize(n);
        return false;
    }
    if (refuseMoreElements(n - elements_.size())) {
        return false;
    }
    elements_.resize(static_cast<int32_t>(n));
    chargeElements();
    return true;
}

bool ASArray::push(const ASValue& value) {
    if (elements_.size() >= kMaxElements) {
        refuseSize(int64_t{elements_.size()} + 1);
        return false;
    }
    // Storage grows by half again: that much more must fit.
    if (elements_.size() == elements_.capacity() &&
        refuseMoreElements(std::max<int64_t>(elements_.capacity() / 2, 8))) {
        return false;
    }
    elements_.push_back(value);
    chargeElements();
    return true;
}

bool ASArray::setElement(int32_t index, const ASValue& value) {
    if (index < 0 || !growTo(int64_t{index} + 1)) {
        return false;
    }
    elements_[index] = value;
    return true;
}

RefPtr<ASArray> createArray(PlayerContext* context) {
    return RefPtr<ASArray>(new ASArray(context));
}

void array_new(FunctionCall& call) {
    RefPtr<ASArray> array = createArray(contextOf(call));
    ASValue self = ASValue::object(array.get());
    FunctionCall init = call;
    init.thisObject = array.get();
    init.thisValue = &self;
    array_init(init);
    call.result->setObject(array.get());
}

void array_init(FunctionCall& call) {
    ASArray* self = thisArray(call);
    if (self == nullptr) {
        return;
    }
    if (call.argumentCount == 1 && call.arg(0).isNumber() && !std::isnan(call.arg(0).getNumber())) {
        self->growTo(call.arg(0).toInt());
        return;
    }
    if (call.argumentCount == -1 && call.firstArgument == -1) {
        // The array literal: a count on top, then the values, the first
        // element on top. The pops stop at the bottom of the stack.
        SwfArray<ASValue>& stack = call.environment->stack;
        if (stack.empty()) {
            return;
        }
        int64_t count = stack.back().toInt();
        stack.pop_back();
        bool refused = count > 0 && self->refuseMoreElements(std::min<int64_t>(
                                        count, std::max<int32_t>(stack.size(), 0)));
        for (; count > 0 && !stack.empty(); --count) {
            if (!refused && self->length() >= ASArray::kMaxElements) {
                refuseSize(int64_t{self->length()} + count);
                refused = true;
            }
            if (!refused) {
                self->elements().push_back(stack.back());
            }
            stack.pop_back();
        }
        self->chargeElements();
        return;
    }
    for (int32_t i = 0; i < argumentCount(call); ++i) {
        if (!self->push(call.arg(i))) {
            return;
        }
    }
}

RefPtr<ASObject> makeArrayConstructor(PlayerContext* context) {
    RefPtr<ASObject> function(new ASCppFunction(context, array_new));
    function->addBuiltinMember("CASEINSENSITIVE", ASValue::number(ASArray::kCaseInsensitive));
    function->addBuiltinMember("DESCENDING", ASValue::number(ASArray::kDescending));
    function->addBuiltinMember("UNIQUESORT", ASValue::number(ASArray::kUniqueSort));
    function->addBuiltinMember("RETURNINDEXEDARRAY", ASValue::number(ASArray::kReturnIndexedArray));
    function->addBuiltinMember("NUMERIC", ASValue::number(ASArray::kNumeric));
    return function;
}

void registerArrayMethods() {
    registerBuiltinMethods(kArrayMethods, kArrayTable, sizeof kArrayTable / sizeof kArrayTable[0]);
}

}  // namespace swf
