/*
 * Keeps named, typed values in a tree of groups and works on one group at a time. current_ and
 * currentList_ mark that group and move together through setCurrent, so lookups by name or index
 * see only its own list. The typed methods share a pattern: add appends without looking for the
 * name, the FromString forms append a start value and let the attribute read the text, set by name
 * updates or appends, set by index only updates, and get answers a fallback when nothing is found.
 * How a value converts to another type is left to the attribute object.
 */
#include "vertix/io/attributes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "vertix/video/video_driver.h"

namespace vertix::io {

namespace {

// What reads of a missing attribute answer where that differs from the
// type's start value.
constexpr core::quaternion kMissingQuaternion(0.0f, 1.0f, 0.0f, 0.0f);
// Six zeros put both corners at the origin, so a missing box reads as a single point. A box about
// to be parsed starts from the type's default constructor instead (see addBox3dFromString).
constexpr core::aabbox3d<float> kMissingBox(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
// A missing line has both ends at the origin and therefore no length; the 3D constant below
// follows the same rule.
constexpr core::line2d<float> kMissingLine2d(0.0f, 0.0f, 0.0f, 0.0f);
constexpr core::line3d<float> kMissingLine3d(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);

// Answers the full length of the text without its zero, however much was copied, so a result of
// bufferSize or more means the copy was cut. "hello" into a buffer of 4 writes "hel" and a zero
// and answers 5. A null buffer or size 0 writes nothing and just asks for the length.
template <class Char>
size_t copyToBuffer(const std::basic_string<Char>& text, Char* buffer, size_t bufferSize) {
    // The size test also protects the subtraction below: with an unsigned size of 0, bufferSize -
    // 1 would wrap to the largest size_t and the copy would run past the buffer.
    if (buffer != nullptr && bufferSize > 0) {
        // One place is kept back for the zero, so the copied text is terminated even when it is
        // cut.
        const size_t n = std::min(text.size(), bufferSize - 1);
        std::copy(text.data(), text.data() + n, buffer);
        buffer[n] = Char(0);
    }
    return text.size();
}

}  // namespace

// ---------------------------------------------------------------------------
// Groups

CAttributeGroup::~CAttributeGroup() {
    // Left to the member destructors, the child references would be released one inside the other,
    // one stack level per group level; clear() empties the children first so that they find
    // nothing to recurse into.
    clear();
}

// Releases the children and then the attributes of this group. The group itself, its name and its
// parent pointer stay, so it can be filled again.
void CAttributeGroup::clear() {
    // Nested groups are taken apart through a work list rather than by
    // recursive destruction, so that a tree read from a deeply nested file
    // can't exhaust the thread's stack. A group that only this list holds
    // hands its children to the list before it goes.
    std::vector<Ref<CAttributeGroup>> pending;
    // Children are queued last to first and taken from the back of the list, so they are released
    // in their own order: for children a and b the list holds b, a, and a goes first together with
    // what lies below it.
    while (!children.empty()) {
        pending.push_back(std::move(children.back()));
        children.pop_back();
    }
    while (!pending.empty()) {
        Ref<CAttributeGroup> group = std::move(pending.back());
        pending.pop_back();
        // A count of 1 means that only this loop still holds the group, so it dies at the end of
        // this pass. In a chain where a holds b and b holds c, the pass for a queues b and then a
        // goes without children; the next pass does the same for b. Each destructor's own clear()
        // thus finds no child. A group that is also held elsewhere keeps its children and merely
        // loses this reference.
        if (group->getReferenceCount() == 1) {
            while (!group->children.empty()) {
                pending.push_back(std::move(group->children.back()));
                group->children.pop_back();
            }
        }
    }
    // Attributes hold no place in the work list: they are released here one by one from the back,
    // and those of a nested group when its destructor calls clear().
    while (!attributes.empty()) {
        attributes.pop_back();
    }
}

// ---------------------------------------------------------------------------
// Container

CAttributes::CAttributes(video::IVideoDriver* driver)
    : root_("", nullptr), current_(&root_), currentList_(&root_.attributes), driver_(driver) {}

// The driver reference goes first, then the tree. root_ is a member, so its own destructor still
// runs after this body and finds the tree already empty.
CAttributes::~CAttributes() {
    driver_.reset();
    root_.clear();
}

// Among the typed methods only those for textures and lights use the driver; they pass it to each
// attribute they create.
Ref<IAttributes> createAttributes(video::IVideoDriver* driver) {
    return Ref<IAttributes>(new CAttributes(driver));
}

// The single place that moves the position. The two pointers must change together: lookups and
// appends go through currentList_, group steps through current_, and a mismatch would file
// attributes in one group while children are opened in another. `group` must not be null.
void CAttributes::setCurrent(CAttributeGroup* group) {
    current_ = group;
    currentList_ = &group->attributes;
}

// A linear search of the current group, not of its parents or children. Names match byte for byte,
// case included, and the first match wins, so a later attribute of the same name is reached by
// index only. Null gives null. The pointer is borrowed from the list and ends with the attribute's
// removal unless the caller takes a reference.
IAttribute* CAttributes::find(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    const size_t length = std::strlen(name);
    for (const Ref<IAttribute>& attribute : *currentList_) {
        const std::string& own = attribute->getNameString();
        // Comparing the lengths first skips most names without touching their characters and keeps
        // memcmp within both strings.
        if (own.size() == length && std::memcmp(own.data(), name, length) == 0) {
            return attribute.get();
        }
    }
    return nullptr;
}

// The checked access behind the index overloads: a negative index or one past the end gives null,
// which they turn into their fallback or ignore. The sign is tested before the cast, since -1 as a
// size_t would be a huge number. Indices count within the current group and shift when an
// attribute before them is removed.
IAttribute* CAttributes::at(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= currentList_->size()) {
        return nullptr;
    }
    return (*currentList_)[static_cast<size_t>(index)].get();
}

// Puts the attribute at the end of the current group, where the list holds a reference to it. The
// name is not checked: adding "a" twice leaves two attributes, and lookups by name keep finding
// the first.
void CAttributes::append(IAttribute* attribute) {
    currentList_->emplace_back(attribute);
}

// The attribute is in the list before it reads the text, so the list already holds it while it
// parses. The caller picks the concrete class, and with it how the text is read. The text is
// passed on as it is, null included.
void CAttributes::appendFromString(IAttribute* attribute, const wchar_t* text) {
    append(attribute);
    attribute->setStringW(text);
}

// Unlike at(), this does not check the index: it must lie inside the current list. The callers
// pass what findAttribute answered, after testing for -1.
void CAttributes::removeAt(size_t index) {
    // Taken out of the list first, so that the release runs on a list that
    // is already consistent.
    Ref<IAttribute> removed = std::move((*currentList_)[index]);
    // Closes the gap the move left, so later attributes step down by one: after removing index 1
    // of three, the former index 2 is found at 1. Indices remembered by a caller are stale from
    // here on.
    currentList_->erase(currentList_->begin() + static_cast<std::ptrdiff_t>(index));
}

// Counts the current group only; attributes of nested groups need a step into each of them.
uint32_t CAttributes::getAttributeCount() const {
    return static_cast<uint32_t>(currentList_->size());
}

// The pointer belongs to the attribute and lasts no longer than it does; null marks an index out
// of range.
const char* CAttributes::getAttributeName(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getName() : nullptr;
}

// EATT_UNKNOWN stands for an absent attribute here, so a caller can test for presence and type
// with one call.
E_ATTRIBUTE_TYPE CAttributes::getAttributeType(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getType() : EATT_UNKNOWN;
}

E_ATTRIBUTE_TYPE CAttributes::getAttributeType(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getType() : EATT_UNKNOWN;
}

// Never answers null for an absent attribute: the literal can be printed or compared directly, and
// it outlives the container.
const wchar_t* CAttributes::getAttributeTypeName(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getTypeString() : L"unknown";
}

const wchar_t* CAttributes::getAttributeTypeName(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getTypeString() : L"unknown";
}

// Tells an absent attribute from one that holds the fallback value, which the getters alone can't:
// getInt answers 0 in both cases.
bool CAttributes::hasAttribute(const char* name) const {
    return find(name) != nullptr;
}

// find() settles which attribute is meant, then the second pass looks up its position by address.
// With duplicate names this is the position of the first one, the same that the getters read. An
// absent or null name gives -1.
int32_t CAttributes::findAttribute(const char* name) const {
    const IAttribute* attribute = find(name);
    if (attribute == nullptr) {
        return -1;
    }
    for (size_t i = 0; i < currentList_->size(); ++i) {
        if ((*currentList_)[i].get() == attribute) {
            return static_cast<int32_t>(i);
        }
    }
    // Not reached in practice, because find() took the attribute from this same list.
    return -1;
}

// Empties the whole tree from the root, not just the current group.
void CAttributes::clear() {
    root_.clear();
    // The group the position pointed to may just have been released, so it has to return to the
    // root, which lives as long as the container.
    setCurrent(&root_);
}

// Enters the child of that name, or creates it when there is none. Beginning "a" twice under the
// same parent therefore continues one group instead of making a second, and beginning a group
// merely to read from it leaves an empty one behind if it was absent. A null name counts as the
// empty name.
void CAttributes::beginGroup(const char* name) {
    const std::string key = name ? name : "";
    for (const Ref<CAttributeGroup>& child : current_->children) {
        if (child->name == key) {
            setCurrent(child.get());
            return;
        }
    }
    // The new child remembers the current group as its parent, which is the way back for endGroup.
    // Growing the vector moves only the references; the groups stay at their addresses, so
    // current_ and the parent pointers remain good.
    current_->children.emplace_back(new CAttributeGroup(key.c_str(), current_));
    // The argument is evaluated before setCurrent changes current_, so this is still the parent's
    // last child, the one just added.
    setCurrent(current_->children.back().get());
}

// Composes the name from the text and the decimal index with nothing between them: "slot" and 3
// open "slot3". A name that already ends in a digit can meet another, as "a1" with 2 and "a" with
// 12 both open "a12".
void CAttributes::beginGroup(const char* name, int32_t index) {
    // The longest 32-bit number, -2147483648, takes 11 characters and the zero, so 16 are enough.
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", index);
    const std::string key = std::string(name ? name : "") + digits;
    beginGroup(key.c_str());
}

// Index 2 opens "group2"; the same group can also be opened by that full name.
void CAttributes::beginGroup(int32_t index) {
    beginGroup("group", index);
}

// Undoes one step down, whether beginGroup or enterGroup made it. The group left behind stays in
// its parent and can be entered again.
void CAttributes::endGroup() {
    // Unbalanced ends (from a broken file, for one) stop at the root.
    if (current_->parent != nullptr) {
        // The current group is read before it changes; afterwards names and indices refer to the
        // parent's own list, and indices taken in the child have no meaning there.
        setCurrent(current_->parent);
    }
}

// Direct children only; this is the upper bound for enterGroup.
uint32_t CAttributes::getGroupCount() const {
    return static_cast<uint32_t>(current_->children.size());
}

// Steps into an existing child by position and, unlike beginGroup, never creates one. An index out
// of range leaves the position where it is without a sign, and an endGroup that follows would then
// leave the caller's own group, so the index should be checked against getGroupCount() first.
void CAttributes::enterGroup(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= current_->children.size()) {
        return;
    }
    setCurrent(current_->children[static_cast<size_t>(index)].get());
}

// A reference into the current group: it stays bound to that group's name after the position moves
// on, and ends when the group is released.
const std::string& CAttributes::getGroupName() const {
    return current_->name;
}

// ---------------------------------------------------------------------------
// Typed operations

void CAttributes::addInt(const char* name, int32_t value, bool flag) {
    // The value is stored under the attribute class of this method, which then fixes the type that
    // getAttributeType reports.
    append(new CIntAttribute(name, value, flag));
}

void CAttributes::addIntFromString(const char* name, const wchar_t* text, bool flag) {
    // The 0 is only a start value; the attribute replaces it when it reads the text.
    appendFromString(new CIntAttribute(name, 0, flag), text);
}

// An attribute that exists keeps its class and its place, and this method leaves its flag alone.
// If it is a float attribute, for example, its own setInt decides what is stored. Only an absent
// one is created, as an integer with the flag false. The other setters by name that take a value
// follow the same rule.
void CAttributes::setInt(const char* name, int32_t value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setInt(value);
    } else {
        append(new CIntAttribute(name, value, false));
    }
}

// Asks the attribute for an integer whatever its class is, so the conversion is the attribute's.
// The answer 0 doesn't tell absent from stored 0; hasAttribute does.
int32_t CAttributes::getInt(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getInt() : 0;
}

int32_t CAttributes::getInt(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getInt() : 0;
}

// With no name to give a new attribute, the setters by index can't create one: an index out of
// range is ignored.
void CAttributes::setInt(int32_t index, int32_t value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setInt(value);
    }
}

void CAttributes::addFloat(const char* name, float value, bool flag) {
    append(new CFloatAttribute(name, value, flag));
}

void CAttributes::addFloatFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CFloatAttribute(name, 0.0f, flag), text);
}

// Following setInt with setFloat under one name doesn't turn the attribute into a float one: the
// integer attribute made first receives the value through its own setFloat.
void CAttributes::setFloat(const char* name, float value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setFloat(value);
    } else {
        append(new CFloatAttribute(name, value, false));
    }
}

float CAttributes::getFloat(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getFloat() : 0.0f;
}

// Reading by index reaches each attribute of the group, including a duplicate that the lookup by
// name passes over.
float CAttributes::getFloat(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getFloat() : 0.0f;
}

void CAttributes::setFloat(int32_t index, float value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setFloat(value);
    }
}

// Narrow and wide text

void CAttributes::addString(const char* name, const char* text, bool flag) {
    // Null is stored as empty text, so adding always creates an attribute. In setString null has
    // another meaning: it removes.
    append(new CStringAttribute(name, text ? text : "", flag));
}

// Null text means removal, which sets this apart from the numeric setters. Present with text:
// updated. Present with null: removed. Absent with text: appended with the flag false. Absent with
// null: nothing happens. It works with a position instead of a pointer because removeAt needs one.
void CAttributes::setString(const char* name, const char* text) {
    const int32_t index = findAttribute(name);
    if (index < 0) {
        if (text != nullptr) {
            append(new CStringAttribute(name, text, false));
        }
        return;
    }
    if (text == nullptr) {
        // Only the first attribute of that name goes; a duplicate behind it becomes the one that
        // lookups by name find.
        removeAt(static_cast<size_t>(index));
    } else {
        (*currentList_)[static_cast<size_t>(index)]->setString(text);
    }
}

// The text is returned by value, so it stays usable after the attribute changes or goes.
std::string CAttributes::getString(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getString() : std::string();
}

// Takes the text as a string first and then copies what fits, with the length and cutting rules of
// copyToBuffer. An absent attribute counts as empty text: a buffer with room receives just the
// zero and the answer is 0.
size_t CAttributes::getString(const char* name, char* buffer, size_t bufferSize) const {
    return copyToBuffer(getString(name), buffer, bufferSize);
}

std::string CAttributes::getString(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getString() : std::string();
}

// Here null is passed on to the attribute and doesn't remove it, in contrast to the overload by
// name.
void CAttributes::setString(int32_t index, const char* text) {
    if (IAttribute* attribute = at(index)) {
        attribute->setString(text);
    }
}

void CAttributes::addStringW(const char* name, const wchar_t* text, bool flag) {
    // Wide and narrow text end in the same attribute class, so a text added one way can be asked
    // for the other way.
    append(new CStringAttribute(name, text ? text : L"", flag));
}

// The same four cases as setString. On an existing attribute that isn't text, setStringW is the
// very call the FromString adders read with, so the new text goes through that class's own
// reading.
void CAttributes::setStringW(const char* name, const wchar_t* text) {
    const int32_t index = findAttribute(name);
    if (index < 0) {
        if (text != nullptr) {
            append(new CStringAttribute(name, text, false));
        }
        return;
    }
    if (text == nullptr) {
        removeAt(static_cast<size_t>(index));
    } else {
        (*currentList_)[static_cast<size_t>(index)]->setStringW(text);
    }
}

// Works for attributes of other classes too, which answer their own text form; a writer can
// therefore go through a group by index without knowing the types.
std::wstring CAttributes::getStringW(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getStringW() : std::wstring();
}

// bufferSize counts wide characters, not bytes, and so does the answer. A buffer of 4 holds three
// characters and the zero.
size_t CAttributes::getStringW(const char* name, wchar_t* buffer, size_t bufferSize) const {
    return copyToBuffer(getStringW(name), buffer, bufferSize);
}

std::wstring CAttributes::getStringW(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getStringW() : std::wstring();
}

// As with the narrow overload, null doesn't remove the attribute here.
void CAttributes::setStringW(int32_t index, const wchar_t* text) {
    if (IAttribute* attribute = at(index)) {
        attribute->setStringW(text);
    }
}

// Binary data

void CAttributes::addBinary(const char* name, const void* data, int32_t size, bool flag) {
    append(new CBinaryAttribute(name, data, size, flag));
}

void CAttributes::addBinaryFromString(const char* name, const wchar_t* text, bool flag) {
    // Starts with no data at all; the content comes from the text alone.
    appendFromString(new CBinaryAttribute(name, nullptr, 0, flag), text);
}

// Data and size travel as a pair, both when an attribute is updated and when one is created.
void CAttributes::setBinary(const char* name, const void* data, int32_t size) {
    if (IAttribute* attribute = find(name)) {
        attribute->setBinary(data, size);
    } else {
        append(new CBinaryAttribute(name, data, size, false));
    }
}

// There is no result to tell success: for an absent attribute `out` is left as it was, so the
// caller has to fill it beforehand or ask hasAttribute first. maxLength is handed to the attribute
// as the limit for what it writes.
void CAttributes::getBinary(const char* name, void* out, int32_t maxLength) const {
    if (const IAttribute* attribute = find(name)) {
        attribute->getBinary(out, maxLength);
    }
}

// An index out of range leaves `out` untouched as well.
void CAttributes::getBinary(int32_t index, void* out, int32_t maxLength) const {
    if (const IAttribute* attribute = at(index)) {
        attribute->getBinary(out, maxLength);
    }
}

void CAttributes::setBinary(int32_t index, const void* data, int32_t size) {
    if (IAttribute* attribute = at(index)) {
        attribute->setBinary(data, size);
    }
}

// Text lists

void CAttributes::addArray(const char* name, const StringWArray& value, bool flag) {
    // Lists are added from values only; they have no FromString form here.
    append(new CStringWArrayAttribute(name, value, flag));
}

void CAttributes::setArray(const char* name, const StringWArray& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setArray(value);
    } else {
        append(new CStringWArrayAttribute(name, value, false));
    }
}

// Answers a list of its own, so changing the result doesn't change the attribute; storing it takes
// a setArray. An absent attribute gives an empty list.
StringWArray CAttributes::getArray(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getArray() : StringWArray();
}

StringWArray CAttributes::getArray(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getArray() : StringWArray();
}

void CAttributes::setArray(int32_t index, const StringWArray& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setArray(value);
    }
}

void CAttributes::addBool(const char* name, bool value, bool flag) {
    append(new CBoolAttribute(name, value, flag));
}

void CAttributes::addBoolFromString(const char* name, const wchar_t* text, bool flag) {
    // False is the start value and also what getBool answers for an absent name.
    appendFromString(new CBoolAttribute(name, false, flag), text);
}

void CAttributes::setBool(const char* name, bool value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setBool(value);
    } else {
        append(new CBoolAttribute(name, value, false));
    }
}

// An absent switch reads as false. A caller whose default is true has to ask hasAttribute before
// it reads.
bool CAttributes::getBool(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getBool() : false;
}

bool CAttributes::getBool(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getBool() : false;
}

void CAttributes::setBool(int32_t index, bool value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setBool(value);
    }
}

// Enumerations

namespace {

// Finds the attribute's current literal in the caller's list, which need not be the list the
// attribute was made with. With the literals "low", "mid", "high" and a closing null, a stored
// "mid" gives 1; "Mid" gives -1, as case counts. A missing list, attribute or literal gives -1
// too.
int32_t literalIndex(const IAttribute* attribute, const char* const* literals) {
    if (literals == nullptr || attribute == nullptr) {
        return -1;
    }
    const char* current = attribute->getEnum();
    if (current == nullptr) {
        return -1;
    }
    // The list carries no length: a null pointer has to close it, or the loop reads past its end.
    for (int32_t i = 0; literals[i] != nullptr; ++i) {
        if (std::strcmp(literals[i], current) == 0) {
            return i;
        }
    }
    return -1;
}

// Replaces the contents of `out` with the literals the attribute holds. When the attribute is
// absent or no enumeration, `out` keeps what it had, so a reused vector should be emptied by the
// caller first.
void copyLiterals(const IAttribute* attribute, std::vector<std::string>& out) {
    // The type test has to come before the cast below: static_cast checks nothing at run time, and
    // getLiterals exists on the enumeration class.
    if (attribute == nullptr || attribute->getType() != EATT_ENUM) {
        return;
    }
    const std::vector<std::string>& literals =
        static_cast<const CEnumAttribute*>(attribute)->getLiterals();
    // When the caller passes the attribute's own vector there is nothing to copy.
    if (&literals != &out) {
        out = literals;
    }
}

}  // namespace

void CAttributes::addEnum(const char* name, const char* literal, const char* const* literals,
                          bool flag) {
    append(new CEnumAttribute(name, literal, literals, flag));
}

// The attribute is created with an empty literal and then given the index through setInt, so that
// it picks the literal from its own list. The typed pointer stays usable after append, because the
// list holds the attribute.
void CAttributes::addEnum(const char* name, int32_t index, const char* const* literals, bool flag) {
    CEnumAttribute* attribute = new CEnumAttribute(name, "", literals, flag);
    append(attribute);
    attribute->setInt(index);
}

// An existing attribute receives the literal together with the new list, so a caller always passes
// the list that goes with the literal.
void CAttributes::setEnum(const char* name, const char* literal, const char* const* literals) {
    if (IAttribute* attribute = find(name)) {
        attribute->setEnum(literal, literals);
    } else {
        append(new CEnumAttribute(name, literal, literals, false));
    }
}

// Null for an absent attribute, unlike getString, which answers empty text; test it before
// comparing. The pointer comes from the attribute and shouldn't be kept across changes to it.
const char* CAttributes::getEnum(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getEnum() : nullptr;
}

// Maps the stored literal to a number of the caller's own enumeration, provided the order of
// `literals` follows that enumeration. -1 covers both an absent attribute and a literal the list
// doesn't know, so it must be tested before a cast to the enum type.
int32_t CAttributes::getEnumIndex(const char* name, const char* const* literals) const {
    return literalIndex(find(name), literals);
}

int32_t CAttributes::getEnumIndex(int32_t index, const char* const* literals) const {
    return literalIndex(at(index), literals);
}

const char* CAttributes::getEnum(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getEnum() : nullptr;
}

// Gives the list the attribute holds, while getEnumIndex searches a list the caller brings.
void CAttributes::getEnumLiterals(const char* name, std::vector<std::string>& out) const {
    copyLiterals(find(name), out);
}

void CAttributes::getEnumLiterals(int32_t index, std::vector<std::string>& out) const {
    copyLiterals(at(index), out);
}

void CAttributes::setEnum(int32_t index, const char* literal, const char* const* literals) {
    if (IAttribute* attribute = at(index)) {
        attribute->setEnum(literal, literals);
    }
}

// Value types

void CAttributes::addColor(const char* name, video::SColor value, bool flag) {
    append(new CColorAttribute(name, value, flag));
}

void CAttributes::addColorFromString(const char* name, const wchar_t* text, bool flag) {
    // The start value has all bits zero, alpha included, the same as the fallback of getColor.
    appendFromString(new CColorAttribute(name, video::SColor(0), flag), text);
}

void CAttributes::setColor(const char* name, video::SColor value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setColor(value);
    } else {
        append(new CColorAttribute(name, value, false));
    }
}

// An absent colour has alpha 0, whereas getColorf answers a fourth component of 1 for an absent
// name. The two getters are not interchangeable where the fallback matters.
video::SColor CAttributes::getColor(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getColor() : video::SColor(0);
}

video::SColor CAttributes::getColor(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getColor() : video::SColor(0);
}

void CAttributes::setColor(int32_t index, video::SColor value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setColor(value);
    }
}

void CAttributes::addColorf(const char* name, const video::SColorf& value, bool flag) {
    append(new CColorfAttribute(name, value, flag));
}

// Parsing starts from three zeros and a 1, the same value getColorf falls back to.
void CAttributes::addColorfFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CColorfAttribute(name, video::SColorf(0.0f, 0.0f, 0.0f, 1.0f), flag),
                     text);
}

void CAttributes::setColorf(const char* name, const video::SColorf& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setColorf(value);
    } else {
        append(new CColorfAttribute(name, value, false));
    }
}

// The fallback is spelled out in both getColorf overloads and in the adder above; a change to one
// has to be made in all three.
video::SColorf CAttributes::getColorf(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getColorf() : video::SColorf(0.0f, 0.0f, 0.0f, 1.0f);
}

video::SColorf CAttributes::getColorf(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getColorf() : video::SColorf(0.0f, 0.0f, 0.0f, 1.0f);
}

void CAttributes::setColorf(int32_t index, const video::SColorf& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setColorf(value);
    }
}

void CAttributes::addVector2di(const char* name, const core::vector2d<int32_t>& value, bool flag) {
    // Integer vectors have attribute classes of their own, apart from the float ones further down,
    // so the reported type keeps the two apart.
    append(new CVector2DIAttribute(name, value, flag));
}

void CAttributes::addVector2diFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CVector2DIAttribute(name, core::vector2d<int32_t>(), flag), text);
}

void CAttributes::setVector2di(const char* name, const core::vector2d<int32_t>& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setVector2di(value);
    } else {
        append(new CVector2DIAttribute(name, value, false));
    }
}

// An absent vector reads as the default-constructed one. The other vector getters below, integer
// and float, do the same with their own type.
core::vector2d<int32_t> CAttributes::getVector2di(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getVector2di() : core::vector2d<int32_t>();
}

core::vector2d<int32_t> CAttributes::getVector2di(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getVector2di() : core::vector2d<int32_t>();
}

void CAttributes::setVector2di(int32_t index, const core::vector2d<int32_t>& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setVector2di(value);
    }
}

void CAttributes::addVector3di(const char* name, const core::vector3d<int32_t>& value, bool flag) {
    append(new CVector3DIAttribute(name, value, flag));
}

void CAttributes::addVector3diFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CVector3DIAttribute(name, core::vector3d<int32_t>(), flag), text);
}

// Updating goes to whatever class was stored under the name; adding a 2D vector first and setting
// a 3D one later doesn't replace the attribute.
void CAttributes::setVector3di(const char* name, const core::vector3d<int32_t>& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setVector3di(value);
    } else {
        append(new CVector3DIAttribute(name, value, false));
    }
}

core::vector3d<int32_t> CAttributes::getVector3di(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getVector3di() : core::vector3d<int32_t>();
}

core::vector3d<int32_t> CAttributes::getVector3di(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getVector3di() : core::vector3d<int32_t>();
}

void CAttributes::setVector3di(int32_t index, const core::vector3d<int32_t>& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setVector3di(value);
    }
}

void CAttributes::addVector4di(const char* name, const core::vector4d<int32_t>& value, bool flag) {
    append(new CVector4DIAttribute(name, value, flag));
}

void CAttributes::addVector4diFromString(const char* name, const wchar_t* text, bool flag) {
    // The start value is default-constructed, equal to the fallback of getVector4di.
    appendFromString(new CVector4DIAttribute(name, core::vector4d<int32_t>(), flag), text);
}

void CAttributes::setVector4di(const char* name, const core::vector4d<int32_t>& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setVector4di(value);
    } else {
        append(new CVector4DIAttribute(name, value, false));
    }
}

core::vector4d<int32_t> CAttributes::getVector4di(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getVector4di() : core::vector4d<int32_t>();
}

core::vector4d<int32_t> CAttributes::getVector4di(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getVector4di() : core::vector4d<int32_t>();
}

void CAttributes::setVector4di(int32_t index, const core::vector4d<int32_t>& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setVector4di(value);
    }
}

void CAttributes::addVector2d(const char* name, const core::vector2d<float>& value, bool flag) {
    append(new CVector2DAttribute(name, value, flag));
}

void CAttributes::addVector2dFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CVector2DAttribute(name, core::vector2d<float>(), flag), text);
}

// A float vector set under a name that holds an integer vector is handed to that integer
// attribute, whose own setVector2d decides what is kept.
void CAttributes::setVector2d(const char* name, const core::vector2d<float>& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setVector2d(value);
    } else {
        append(new CVector2DAttribute(name, value, false));
    }
}

core::vector2d<float> CAttributes::getVector2d(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getVector2d() : core::vector2d<float>();
}

core::vector2d<float> CAttributes::getVector2d(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getVector2d() : core::vector2d<float>();
}

void CAttributes::setVector2d(int32_t index, const core::vector2d<float>& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setVector2d(value);
    }
}

void CAttributes::addVector3d(const char* name, const core::vector3d<float>& value, bool flag) {
    append(new CVector3DAttribute(name, value, flag));
}

void CAttributes::addVector3dFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CVector3DAttribute(name, core::vector3d<float>(), flag), text);
}

void CAttributes::setVector3d(const char* name, const core::vector3d<float>& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setVector3d(value);
    } else {
        append(new CVector3DAttribute(name, value, false));
    }
}

// Returned by value: changing the result has no effect on the stored vector until it is set again.
core::vector3d<float> CAttributes::getVector3d(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getVector3d() : core::vector3d<float>();
}

core::vector3d<float> CAttributes::getVector3d(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getVector3d() : core::vector3d<float>();
}

void CAttributes::setVector3d(int32_t index, const core::vector3d<float>& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setVector3d(value);
    }
}

void CAttributes::addVector4d(const char* name, const core::vector4d<float>& value, bool flag) {
    append(new CVector4DAttribute(name, value, flag));
}

void CAttributes::addVector4dFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CVector4DAttribute(name, core::vector4d<float>(), flag), text);
}

void CAttributes::setVector4d(const char* name, const core::vector4d<float>& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setVector4d(value);
    } else {
        append(new CVector4DAttribute(name, value, false));
    }
}

core::vector4d<float> CAttributes::getVector4d(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getVector4d() : core::vector4d<float>();
}

core::vector4d<float> CAttributes::getVector4d(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getVector4d() : core::vector4d<float>();
}

// Updates in place, so the attribute's index and name stay the same.
void CAttributes::setVector4d(int32_t index, const core::vector4d<float>& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setVector4d(value);
    }
}

// The rectangle is stored as integers; there is no float form among these methods.
void CAttributes::addRect(const char* name, const core::rect<int32_t>& value, bool flag) {
    append(new CRectAttribute(name, value, flag));
}

void CAttributes::addRectFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CRectAttribute(name, core::rect<int32_t>(), flag), text);
}

void CAttributes::setRect(const char* name, const core::rect<int32_t>& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setRect(value);
    } else {
        append(new CRectAttribute(name, value, false));
    }
}

// An absent rectangle can't be told from a stored default one; layout code that needs to know asks
// hasAttribute.
core::rect<int32_t> CAttributes::getRect(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getRect() : core::rect<int32_t>();
}

core::rect<int32_t> CAttributes::getRect(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getRect() : core::rect<int32_t>();
}

void CAttributes::setRect(int32_t index, const core::rect<int32_t>& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setRect(value);
    }
}

// Each matrix size has its own attribute class and method family. The 4x4 one carries no number in
// its name (addMatrix).
void CAttributes::addMatrix2(const char* name, const core::CMatrix2<float>& value, bool flag) {
    append(new CMatrix2Attribute(name, value, flag));
}

void CAttributes::addMatrix2FromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CMatrix2Attribute(name, core::CMatrix2<float>(), flag), text);
}

void CAttributes::setMatrix2(const char* name, const core::CMatrix2<float>& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setMatrix2(value);
    } else {
        append(new CMatrix2Attribute(name, value, false));
    }
}

// The fallback is whatever the matrix type's default constructor makes, and addMatrix2FromString
// starts from the same value. The 3x3 and 4x4 getters follow this rule.
core::CMatrix2<float> CAttributes::getMatrix2(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getMatrix2() : core::CMatrix2<float>();
}

core::CMatrix2<float> CAttributes::getMatrix2(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getMatrix2() : core::CMatrix2<float>();
}

void CAttributes::setMatrix2(int32_t index, const core::CMatrix2<float>& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setMatrix2(value);
    }
}

void CAttributes::addMatrix3(const char* name, const core::CMatrix3<float>& value, bool flag) {
    append(new CMatrix3Attribute(name, value, flag));
}

void CAttributes::addMatrix3FromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CMatrix3Attribute(name, core::CMatrix3<float>(), flag), text);
}

// Only a 3x3 value is accepted, but the attribute found may be of another size; its own setMatrix3
// then applies.
void CAttributes::setMatrix3(const char* name, const core::CMatrix3<float>& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setMatrix3(value);
    } else {
        append(new CMatrix3Attribute(name, value, false));
    }
}

core::CMatrix3<float> CAttributes::getMatrix3(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getMatrix3() : core::CMatrix3<float>();
}

core::CMatrix3<float> CAttributes::getMatrix3(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getMatrix3() : core::CMatrix3<float>();
}

void CAttributes::setMatrix3(int32_t index, const core::CMatrix3<float>& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setMatrix3(value);
    }
}

void CAttributes::addMatrix(const char* name, const core::CMatrix4<float>& value, bool flag) {
    append(new CMatrixAttribute(name, value, flag));
}

void CAttributes::addMatrixFromString(const char* name, const wchar_t* text, bool flag) {
    // All sixteen elements start from the default-constructed matrix before the text is read.
    appendFromString(new CMatrixAttribute(name, core::CMatrix4<float>(), flag), text);
}

void CAttributes::setMatrix(const char* name, const core::CMatrix4<float>& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setMatrix(value);
    } else {
        append(new CMatrixAttribute(name, value, false));
    }
}

core::CMatrix4<float> CAttributes::getMatrix(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getMatrix() : core::CMatrix4<float>();
}

core::CMatrix4<float> CAttributes::getMatrix(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getMatrix() : core::CMatrix4<float>();
}

void CAttributes::setMatrix(int32_t index, const core::CMatrix4<float>& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setMatrix(value);
    }
}

void CAttributes::addQuaternion(const char* name, const core::quaternion& value, bool flag) {
    append(new CQuaternionAttribute(name, value, flag));
}

// Parsing starts from (0, 0, 0, 1), which is not what an absent quaternion reads as: getQuaternion
// falls back to (0, 1, 0, 0).
void CAttributes::addQuaternionFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CQuaternionAttribute(name, core::quaternion(0.0f, 0.0f, 0.0f, 1.0f), flag),
                     text);
}

void CAttributes::setQuaternion(const char* name, const core::quaternion& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setQuaternion(value);
    } else {
        append(new CQuaternionAttribute(name, value, false));
    }
}

// The fallback is the constant at the top, not the start value used for parsing. A caller that
// wants its own default for an absent rotation must ask hasAttribute instead of relying on this
// answer.
core::quaternion CAttributes::getQuaternion(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getQuaternion() : kMissingQuaternion;
}

core::quaternion CAttributes::getQuaternion(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getQuaternion() : kMissingQuaternion;
}

void CAttributes::setQuaternion(int32_t index, const core::quaternion& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setQuaternion(value);
    }
}

void CAttributes::addBox3d(const char* name, const core::aabbox3d<float>& value, bool flag) {
    append(new CBox3DAttribute(name, value, flag));
}

void CAttributes::addBox3dFromString(const char* name, const wchar_t* text, bool flag) {
    // Starts from the default-constructed box, while an absent one reads as kMissingBox.
    appendFromString(new CBox3DAttribute(name, core::aabbox3d<float>(), flag), text);
}

void CAttributes::setBox3d(const char* name, const core::aabbox3d<float>& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setBox3d(value);
    } else {
        append(new CBox3DAttribute(name, value, false));
    }
}

// An absent box is a point at the origin. Merged into other bounds it would pull them to the
// origin, so check for presence before adding it to a volume.
core::aabbox3d<float> CAttributes::getBox3d(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getBox3d() : kMissingBox;
}

core::aabbox3d<float> CAttributes::getBox3d(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getBox3d() : kMissingBox;
}

void CAttributes::setBox3d(int32_t index, const core::aabbox3d<float>& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setBox3d(value);
    }
}

void CAttributes::addPlane(const char* name, const core::plane3d<float>& value, bool flag) {
    append(new CPlaneAttribute(name, value, flag));
}

void CAttributes::addPlaneFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CPlaneAttribute(name, core::plane3d<float>(), flag), text);
}

void CAttributes::setPlane(const char* name, const core::plane3d<float>& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setPlane(value);
    } else {
        append(new CPlaneAttribute(name, value, false));
    }
}

// Falls back to the default-constructed plane, the same value that addPlaneFromString starts from.
core::plane3d<float> CAttributes::getPlane(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getPlane() : core::plane3d<float>();
}

core::plane3d<float> CAttributes::getPlane(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getPlane() : core::plane3d<float>();
}

void CAttributes::setPlane(int32_t index, const core::plane3d<float>& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setPlane(value);
    }
}

void CAttributes::addTriangle(const char* name, const core::triangle3d<float>& value, bool flag) {
    append(new CTriangleAttribute(name, value, flag));
}

void CAttributes::addTriangleFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CTriangleAttribute(name, core::triangle3d<float>(), flag), text);
}

void CAttributes::setTriangle(const char* name, const core::triangle3d<float>& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setTriangle(value);
    } else {
        append(new CTriangleAttribute(name, value, false));
    }
}

// Like the plane, an absent triangle is the default-constructed one, without a constant of its
// own.
core::triangle3d<float> CAttributes::getTriangle(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getTriangle() : core::triangle3d<float>();
}

core::triangle3d<float> CAttributes::getTriangle(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getTriangle() : core::triangle3d<float>();
}

void CAttributes::setTriangle(int32_t index, const core::triangle3d<float>& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setTriangle(value);
    }
}

void CAttributes::addLine2d(const char* name, const core::line2d<float>& value, bool flag) {
    append(new CLine2DAttribute(name, value, flag));
}

void CAttributes::addLine2dFromString(const char* name, const wchar_t* text, bool flag) {
    // The default-constructed line is only the start value here; absent lines read as the zero
    // constants instead, in 2D and 3D alike.
    appendFromString(new CLine2DAttribute(name, core::line2d<float>(), flag), text);
}

void CAttributes::setLine2d(const char* name, const core::line2d<float>& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setLine2d(value);
    } else {
        append(new CLine2DAttribute(name, value, false));
    }
}

// Both ends at the origin: code that normalises the direction of the result must allow for a
// length of zero.
core::line2d<float> CAttributes::getLine2d(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getLine2d() : kMissingLine2d;
}

core::line2d<float> CAttributes::getLine2d(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getLine2d() : kMissingLine2d;
}

void CAttributes::setLine2d(int32_t index, const core::line2d<float>& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setLine2d(value);
    }
}

void CAttributes::addLine3d(const char* name, const core::line3d<float>& value, bool flag) {
    append(new CLine3DAttribute(name, value, flag));
}

void CAttributes::addLine3dFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CLine3DAttribute(name, core::line3d<float>(), flag), text);
}

void CAttributes::setLine3d(const char* name, const core::line3d<float>& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setLine3d(value);
    } else {
        append(new CLine3DAttribute(name, value, false));
    }
}

// Six zeros, with the same caution about the length as for the 2D line.
core::line3d<float> CAttributes::getLine3d(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getLine3d() : kMissingLine3d;
}

core::line3d<float> CAttributes::getLine3d(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getLine3d() : kMissingLine3d;
}

void CAttributes::setLine3d(int32_t index, const core::line3d<float>& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setLine3d(value);
    }
}

// The container's driver is handed over at creation, so an attribute belongs with the container
// that made it. Updating the texture later doesn't pass a driver again.
void CAttributes::addTexture(const char* name, const TexturePtr& value, bool flag) {
    append(new CTextureAttribute(name, value, driver_.get(), flag));
}

// The attribute begins without a texture but already has the driver when it is given the text.
void CAttributes::addTextureFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CTextureAttribute(name, TexturePtr(), driver_.get(), flag), text);
}

void CAttributes::setTexture(const char* name, const TexturePtr& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setTexture(value);
    } else {
        append(new CTextureAttribute(name, value, driver_.get(), false));
    }
}

// An empty pointer means either an absent attribute or one without a texture, so test the result
// before using it.
TexturePtr CAttributes::getTexture(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getTexture() : TexturePtr();
}

TexturePtr CAttributes::getTexture(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getTexture() : TexturePtr();
}

void CAttributes::setTexture(int32_t index, const TexturePtr& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setTexture(value);
    }
}

void CAttributes::addLight(const char* name, const LightPtr& value, bool flag) {
    append(new CLightAttribute(name, value, driver_.get(), flag));
}

// Follows the texture form: no light at first, and the driver is passed before the text is read.
void CAttributes::addLightFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CLightAttribute(name, LightPtr(), driver_.get(), flag), text);
}

void CAttributes::setLight(const char* name, const LightPtr& value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setLight(value);
    } else {
        append(new CLightAttribute(name, value, driver_.get(), false));
    }
}

// Empty when absent; hasAttribute tells this from an attribute that holds no light.
LightPtr CAttributes::getLight(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getLight() : LightPtr();
}

LightPtr CAttributes::getLight(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getLight() : LightPtr();
}

void CAttributes::setLight(int32_t index, const LightPtr& value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setLight(value);
    }
}

// A bare pointer: the container neither counts references to it nor frees it, so the caller keeps
// the object alive for as long as the pointer may be read.
void CAttributes::addUserPointer(const char* name, void* value, bool flag) {
    append(new CUserPointerAttribute(name, value, flag));
}

void CAttributes::addUserPointerFromString(const char* name, const wchar_t* text, bool flag) {
    appendFromString(new CUserPointerAttribute(name, nullptr, flag), text);
}

// Replacing the pointer doesn't release the object the old one pointed to.
void CAttributes::setUserPointer(const char* name, void* value) {
    if (IAttribute* attribute = find(name)) {
        attribute->setUserPointer(value);
    } else {
        append(new CUserPointerAttribute(name, value, false));
    }
}

// The type is lost on the way: the caller has to cast back to the type it stored. Null stands for
// an absent attribute as well as for a stored null.
void* CAttributes::getUserPointer(const char* name) const {
    const IAttribute* attribute = find(name);
    return attribute ? attribute->getUserPointer() : nullptr;
}

void* CAttributes::getUserPointer(int32_t index) const {
    const IAttribute* attribute = at(index);
    return attribute ? attribute->getUserPointer() : nullptr;
}

void CAttributes::setUserPointer(int32_t index, void* value) {
    if (IAttribute* attribute = at(index)) {
        attribute->setUserPointer(value);
    }
}

}  // namespace vertix::io
