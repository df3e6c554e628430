/*
 * Keeps named script values in tables that can fall back on a parent table, and runs the numbered
 * variable operations that graphs use on them. A read climbs from a table through its parents and
 * ends at one shared empty value. A holder makes its table only when GetVariables is called, which
 * every write does. RunScriptVariableOp picks the operation by number; the operations resolve
 * their object references through the host and give the empty value or 0 when a reference they
 * need names no host.
 */
#include "script_variables.h"

#include <cstring>

#include "script_host.h"

namespace {

// Borrowed text that is never freed: the empty value outlives every table.
const char kNoText[] = "";

}  // namespace

// The function-local static is built on first use, and callers may keep the reference after the
// table they asked is gone.
const CVariant& CScriptVariables::EmptyValue() {
    static const CVariant empty = [] {
        CVariant value;
        value.SetStringRef(kNoText);
        return value;
    }();
    return empty;
}

// The nearest table wins, so an own entry hides a parent's entry of the same name. The result does
// not tell an unset name from an entry that holds the empty value; FindOwn does, for one table.
const CVariant& CScriptVariables::Find(ScriptVarName name) const {
    for (const CScriptVariables* table = this; table != nullptr; table = table->mParent.get()) {
        auto found = table->mEntries.find(name);
        if (found != table->mEntries.end()) {
            return found->second;
        }
    }
    return EmptyValue();
}

const CVariant* CScriptVariables::FindOwn(ScriptVarName name) const {
    auto found = mEntries.find(name);
    return found != mEntries.end() ? &found->second : nullptr;
}

// An own entry is overwritten first; failing that, an entry the direct parent holds itself is
// written there, so tables sharing that parent see the change. The check does not look past the
// direct parent: a name held only by a grandparent gets a new entry here, which hides the
// grandparent's from then on.
CVariant& CScriptVariables::Set(ScriptVarName name, const CVariant& value) {
    auto found = mEntries.find(name);
    if (found == mEntries.end() && mParent != nullptr && mParent->FindOwn(name) != nullptr) {
        return mParent->Set(name, value);
    }
    if (found == mEntries.end()) {
        found = mEntries.emplace(name, CVariant(0)).first;
    }
    found->second.Assign(value);
    return found->second;
}

// Creates the table on first call; the shared pointer keeps it alive for the caller even if the
// holder goes away.
std::shared_ptr<CScriptVariables> CScriptVariableHolder::GetVariables() {
    if (mVariables == nullptr) {
        mVariables = std::make_shared<CScriptVariables>();
    }
    return mVariables;
}

const CVariant& CScriptVariableHolder::SetVariableInt(ScriptVarName name, int32_t value) {
    return GetVariables()->Set(name, CVariant(value));
}

const CVariant& CScriptVariableHolder::SetVariableText(ScriptVarName name,
                                                       const std::string& text) {
    CVariant value;
    value.SetString(text.c_str());
    return GetVariables()->Set(name, value);
}

void CScriptVariableHolder::SetVariableString(ScriptVarName name, const char* text) {
    CVariant value;
    value.SetString(text);
    GetVariables()->Set(name, value);
}

// Reading a holder that has no table leaves it without one.
const CVariant& CScriptVariableHolder::GetVariable(ScriptVarName name) const {
    return mVariables != nullptr ? mVariables->Find(name) : CScriptVariables::EmptyValue();
}

// --- The variable operations ---

namespace {

constexpr const char* kBlank = " \t\n\v\f\r";

// Text of blanks only gives an empty string. For "  hp " first is 2 and last is 3, so two
// characters are taken from position 2.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(kBlank);
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(kBlank);
    return text.substr(first, last - first + 1);
}

ScriptVarName NameOf(const std::string& text) { return ScriptVarName(text.c_str()); }

// A value's text form; text values are read in place, numbers formatted.
class TextOf {
public:
    // For a text value mText points into the value itself, so the value must outlive this object.
    explicit TextOf(const CVariant& value) : mText(value.Text()) {
        if (mText == nullptr) {
            value.FormatTo(mFormatted);
            mText = mFormatted.c_str();
        }
    }
    // A copied mText could still point into the mFormatted of the object it was copied from.
    TextOf(const TextOf&) = delete;
    TextOf& operator=(const TextOf&) = delete;
    const char* c_str() const { return mText; }

private:
    std::string mFormatted;
    const char* mText;
};

ScriptVarName NameOf(const CVariant& value) { return ScriptVarName(TextOf(value).c_str()); }

// The name a set or copy text gives: trimmed, read in place when there is
// nothing to trim.
ScriptVarName TrimmedNameOf(const std::string& text) {
    // The empty test has to come first, since front() and back() need at least one character.
    if (!text.empty() && std::strchr(kBlank, text.front()) == nullptr &&
        std::strchr(kBlank, text.back()) == nullptr) {
        return NameOf(text);
    }
    return NameOf(Trimmed(text));
}

IScriptHost* Resolve(IScriptHost& host, const CVariant& reference) {
    return host.ResolveScriptHost(reference.ToInt());
}

// The value a host holds for a name; the empty value without a table.
const CVariant& ValueOf(const IScriptHost& host, ScriptVarName name) {
    return host.GetVariable(name);
}

CVariant IntResult(bool value) { return CVariant(value ? 1 : 0); }

// Arguments are the name and, optionally, the object; without the second the host itself is asked
// through reference -1.
CVariant OpGet(IScriptHost& host, const std::vector<CVariant>& a, bool existsOnly) {
    const size_t n = a.size();
    if (n == 0) {
        return CScriptVariables::EmptyValue();
    }
    IScriptHost* object = n >= 2 ? Resolve(host, a[1]) : host.ResolveScriptHost(-1);
    if (object == nullptr) {
        return CScriptVariables::EmptyValue();
    }
    const CScriptVariables* table = object->FindVariables();
    if (existsOnly) {
        // Only the object's own entries count; a parent's do not.
        return IntResult(table != nullptr && table->FindOwn(NameOf(a[0])) != nullptr);
    }
    return table != nullptr ? table->Find(NameOf(a[0])) : CScriptVariables::EmptyValue();
}

CVariant OpEqualsConstant(IScriptHost& host, const std::vector<CVariant>& a) {
    const size_t n = a.size();
    // Without a constant there is nothing to compare with.
    if (n < 2) {
        return IntResult(false);
    }
    IScriptHost* object = n >= 3 ? Resolve(host, a[2]) : host.ResolveScriptHost(-1);
    if (object == nullptr) {
        return IntResult(false);
    }
    // The referenced object only has to exist: the host's own variable is
    // the one compared.
    return IntResult(ValueOf(host, NameOf(a[0])).Equals(a[1]));
}

// Arguments are name, object, second name and an optional second object. With three arguments,
// "hp", 5 and "max" compare hp of object 5 with max of the host.
CVariant OpEqualsVariable(IScriptHost& host, const std::vector<CVariant>& a) {
    const size_t n = a.size();
    if (n < 3) {
        return IntResult(false);
    }
    IScriptHost* first = Resolve(host, a[1]);
    IScriptHost* second = n >= 4 ? Resolve(host, a[3]) : host.ResolveScriptHost(-1);
    if (first == nullptr || second == nullptr) {
        return IntResult(false);
    }
    return IntResult(ValueOf(*first, NameOf(a[0])).Equals(ValueOf(*second, NameOf(a[2]))));
}

// The last argument has two forms: "name=value" stores the text after the sign and leaves a[1]
// unused, while a bare name stores a[1].
CVariant OpSet(IScriptHost& host, const std::vector<CVariant>& a) {
    const std::string text = a.back().ToString();
    if (text.empty() || Resolve(host, a[0]) == nullptr) {
        return CScriptVariables::EmptyValue();
    }
    // Only the first sign splits, so "a = b=c" gives the name "a" and the text "b=c".
    const size_t equals = text.find('=');
    if (equals != std::string::npos) {
        return host.SetVariableText(NameOf(Trimmed(text.substr(0, equals))),
                                    Trimmed(text.substr(equals + 1)));
    }
    return host.GetVariables()->Set(TrimmedNameOf(text), a[1]);
}

// The left name belongs to the destination a[0] and the right one to the source a[1]: "hp=max"
// copies the source's max into the destination's hp. A bare name is used on both sides.
CVariant OpCopy(IScriptHost& host, const std::vector<CVariant>& a) {
    const std::string text = a.back().ToString();
    IScriptHost* destination = Resolve(host, a[0]);
    IScriptHost* source = Resolve(host, a[1]);
    if (text.empty() || destination == nullptr || source == nullptr) {
        return CScriptVariables::EmptyValue();
    }
    ScriptVarName destinationName;
    ScriptVarName sourceName;
    const size_t equals = text.find('=');
    if (equals != std::string::npos) {
        destinationName = NameOf(Trimmed(text.substr(0, equals)));
        sourceName = NameOf(Trimmed(text.substr(equals + 1)));
    } else {
        // One name on one host would copy an entry onto itself. The form with a sign may stay on
        // one host, as its names can differ.
        if (destination == source) {
            return CScriptVariables::EmptyValue();
        }
        destinationName = NameOf(text);
        sourceName = destinationName;
    }
    // A copy first: the source entry may be the one written.
    const CVariant value = ValueOf(*source, sourceName);
    return destination->GetVariables()->Set(destinationName, value);
}

// Adds a[1] to the variable named by the last argument on the object a[0]. Find climbs all parents
// but Set does not: if only a grandparent holds 5, adding 3 stores 8 in the object's own table and
// leaves the 5.
CVariant OpAdd(IScriptHost& host, const std::vector<CVariant>& a) {
    IScriptHost* object = Resolve(host, a[0]);
    if (object == nullptr) {
        return CScriptVariables::EmptyValue();
    }
    const ScriptVarName name = NameOf(a.back());
    std::shared_ptr<CScriptVariables> table = object->GetVariables();
    // Graphs may count past the int32 range: the sum wraps as a 32-bit add
    // does rather than overflowing.
    const uint32_t sum =
        static_cast<uint32_t>(table->Find(name).ToInt()) + static_cast<uint32_t>(a[1].ToInt());
    // Adding 1 to 2147483647 stores -2147483648.
    return table->Set(name, CVariant(static_cast<int32_t>(sum)));
}

}  // namespace

// Operations 24 to 27 only read and check their own argument counts; 28 to 30 write. Any other
// number gives the empty value.
CVariant RunScriptVariableOp(IScriptHost& host, int32_t op, const std::vector<CVariant>& a) {
    switch (op) {
        case 24:
            return OpGet(host, a, false);
        case 25:
            return OpGet(host, a, true);
        case 26:
            return OpEqualsConstant(host, a);
        case 27:
            return OpEqualsVariable(host, a);
        case 28:
        case 29:
        case 30:
            // Node entries always give four arguments; fewer than three
            // leave everything as it is.
            if (a.size() < 3) {
                return CScriptVariables::EmptyValue();
            }
            // These three index a[0] and a[1] and call a.back() without checking, so they rely on
            // the size test above.
            return op == 28 ? OpSet(host, a) : op == 29 ? OpCopy(host, a) : OpAdd(host, a);
        default:
            return CScriptVariables::EmptyValue();
    }
}
