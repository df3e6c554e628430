// The script-variable table and the variable operations 24 to 30, run on a
// host with a parent table and a second object reachable by reference 5.
#include "script_variables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "variable_host.h"

namespace {

// "i5" int, "f1.5" float, "sabc" text.
CVariant Decode(const std::string& code) {
    // The first letter alone picks the type and the rest is parsed, so "i-2147483647" becomes the
    // int -2147483647 and a bare "s" becomes an empty text. A code must have at least its letter:
    // on an empty string substr(1) throws.
    CVariant value;
    if (code[0] == 'i') {
        value.SetInt(std::stoi(code.substr(1)));
    } else if (code[0] == 'f') {
        value.SetFloat(std::stof(code.substr(1)));
    } else {
        value.SetString(code.substr(1).c_str());
    }
    return value;
}

// Turns a value back into the notation Decode reads, so results and tables are compared as text
// and a failed row prints in the form it is written in.
std::string Encode(const CVariant& value) {
    switch (value.GetType()) {
        case CVariant::kInt:
            return "i" + value.ToString();
        case CVariant::kFloat: {
            // The shortest form, so a table reads "f1.5" for 1.5.
            const float number = std::stof(value.ToString());
            char text[32];
            // %g drops trailing zeros and keeps six significant digits: 1.500000 gives "f1.5" and
            // 2.0 gives "f2", so expected codes have to be written that way.
            std::snprintf(text, sizeof text, "%g", static_cast<double>(number));
            return std::string("f") + text;
        }
        // Every type other than int and float ends up here, so a row's "s" means a value whose
        // text is empty, whatever its type.
        default:
            return "s" + value.ToString();
    }
}

// A table as "name=code,name=code"; "-" is no table at all.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& spec) {
    // Callers must handle "-" before they come here. It has no '=', so equals + 1 would wrap to 0
    // and the result would be an entry named "-" with the code "-". An empty spec gives no
    // entries, which describes a table that exists but holds nothing.
    std::vector<std::pair<std::string, std::string>> entries;
    size_t start = 0;
    while (start < spec.size()) {
        // For "x=i4,y=i4" the first item ends at 4 and the next starts at 5. The second finds no
        // comma and ends at 9, so start becomes 10 and the loop stops. A value therefore can't
        // contain a comma.
        size_t end = spec.find(',', start);
        if (end == std::string::npos) {
            end = spec.size();
        }
        const std::string item = spec.substr(start, end - start);
        const size_t equals = item.find('=');
        entries.emplace_back(item.substr(0, equals), item.substr(equals + 1));
        start = end + 1;
    }
    return entries;
}

void Fill(CScriptVariables& table, const std::string& spec) {
    for (const auto& [name, code] : Entries(spec)) {
        table.Set(ScriptVarName(name.c_str()), Decode(code));
    }
}

// Checks for an exact match, not just that the listed entries are present. "-" demands that no
// table was created, which is stricter than an empty one.
void ExpectTable(const CScriptVariables* table, const std::string& spec, const char* which) {
    if (spec == "-") {
        EXPECT_EQ(table, nullptr) << which << " should have no table";
        return;
    }
    // A fatal assertion returns from this helper only, so the calling test still goes on to check
    // its other tables.
    ASSERT_NE(table, nullptr) << which;
    const auto entries = Entries(spec);
    // The loop below looks only at the names in the spec; the count is what catches an extra
    // entry. A name listed twice in a spec would upset it.
    EXPECT_EQ(table->Size(), entries.size()) << which;
    for (const auto& [name, code] : entries) {
        const CVariant* value = table->FindOwn(ScriptVarName(name.c_str()));
        ASSERT_NE(value, nullptr) << which << " lacks " << name;
        EXPECT_EQ(Encode(*value), code) << which << " " << name;
    }
}

// One row of the table below. Rows are filled by position and most fields are plain strings, so
// two swapped columns still compile and quietly test something else.
struct OpCase {
    const char* what;
    int32_t op;
    // Codes for Decode, whose places depend on the op. 24 and 25 take a name and an optional
    // reference, 26 puts the value to compare between them, and 27 takes two pairs of name and
    // reference. 28 to 30 start with a reference and have the text in fourth place.
    std::vector<std::string> arguments;
    const char* host;    // the host's own table before
    const char* parent;  // the host table's parent ("-": none)
    const char* other;   // the object of reference 5
    const char* result;
    const char* hostAfter;
    // Compared only when the row has a parent; otherwise the "-" here is just a filler.
    const char* parentAfter;
    const char* otherAfter;
};

// Some results need working out. Adding 2 to 2147483647 gives 2147483649, which less 2^32 is
// -2147483647. Comparison depends on which side is stored: a stored float 1.5 matches the text
// 1.5, but a stored text "1.5" is held against "1.500000" and fails. In op 28 a text with '='
// supplies the value itself, so "n=5" stores the text 5 and ignores the second argument.
const OpCase kOpCases[] = {
    {"get of a name never set reads empty and creates no table", 24, {"sx"}, "-", "-", "-", "s",
     "-", "-", "-"},
    {"get falls back to the parent", 24, {"sx"}, "y=i1", "x=i3", "-", "i3", "y=i1", "x=i3", "-"},
    {"get of another object's variable", 24, {"sx", "i5"}, "x=i1", "-", "x=i9", "i9", "x=i1",
     "-", "x=i9"},
    {"get through a reference to no object", 24, {"sx", "i7"}, "x=i1", "-", "-", "s", "x=i1",
     "-", "-"},
    {"get of an object without a table", 24, {"sx", "i5"}, "x=i1", "-", "-", "s", "x=i1", "-",
     "-"},
    {"exists ignores the parent", 25, {"sx"}, "y=i1", "x=i3", "-", "i0", "y=i1", "x=i3", "-"},
    {"exists of an own entry", 25, {"sy"}, "y=i1", "-", "-", "i1", "y=i1", "-", "-"},
    {"exists without a table is 0", 25, {"sx"}, "-", "-", "-", "i0", "-", "-", "-"},
    {"exists through a reference to no object is empty", 25, {"sx", "i7"}, "-", "-", "-", "s",
     "-", "-", "-"},
    {"equals compares the host's variable, not the referenced one's", 26, {"sx", "i5", "i5"},
     "x=i5", "-", "x=i6", "i1", "x=i5", "-", "x=i6"},
    {"equals against the other object's value fails", 26, {"sx", "i6", "i5"}, "x=i5", "-",
     "x=i6", "i0", "x=i5", "-", "x=i6"},
    {"equals with a reference to no object is 0", 26, {"sx", "i5", "i7"}, "x=i5", "-", "-", "i0",
     "x=i5", "-", "-"},
    {"equals of text 5 and int 5", 26, {"sn", "i5"}, "n=s5", "-", "-", "i1", "n=s5", "-", "-"},
    {"float 1.5 equals the text 1.5", 26, {"sx", "s1.5"}, "x=f1.5", "-", "-", "i1", "x=f1.5", "-",
     "-"},
    {"the text 1.5 differs from float 1.5 (six decimals)", 26, {"sx", "f1.5"}, "x=s1.5", "-", "-",
     "i0", "x=s1.5", "-", "-"},
    {"equals two variables of two objects", 27, {"sx", "i0", "sy", "i5"}, "x=i5", "-", "y=s5",
     "i1", "x=i5", "-", "y=s5"},
    {"equals two variables with no second object", 27, {"sx", "i0", "sy", "i7"}, "x=i5", "-", "-",
     "i0", "x=i5", "-", "-"},
    {"set name = value trims both parts", 28, {"i0", "i0", "i0", "s InstantAction = ToDive "},
     "-", "-", "-", "sToDive", "InstantAction=sToDive", "-", "-"},
    {"set a name to the second argument", 28, {"i0", "i5", "i0", "sn"}, "-", "-", "-", "i5",
     "n=i5", "-", "-"},
    {"set name=5 stores text", 28, {"i0", "i0", "i0", "sn=5"}, "-", "-", "-", "s5", "n=s5", "-",
     "-"},
    {"set through a reference writes the host's variable", 28, {"i5", "i3", "i0", "sn"}, "-",
     "-", "x=i1", "i3", "n=i3", "-", "x=i1"},
    {"set through a reference to no object sets nothing", 28, {"i7", "i3", "i0", "sn"}, "-", "-",
     "-", "s", "-", "-", "-"},
    {"set with an empty text sets nothing", 28, {"i0", "i3", "i0", "s"}, "-", "-", "-", "s", "-",
     "-", "-"},
    {"set with two arguments sets nothing", 28, {"i0", "sn"}, "-", "-", "-", "s", "-", "-", "-"},
    {"set of a name only the parent holds writes the parent", 28, {"i0", "i7", "i0", "sn"}, "a=i1",
     "n=i1", "-", "i7", "a=i1", "n=i7", "-"},
    {"copy within one object without = copies nothing", 29, {"i0", "i0", "i0", "sx"}, "x=i4", "-",
     "-", "s", "x=i4", "-", "-"},
    {"copy within one object with =", 29, {"i0", "i0", "i0", "sy = x"}, "x=i4", "-", "-", "i4",
     "x=i4,y=i4", "-", "-"},
    {"copy from another object", 29, {"i0", "i5", "i0", "sx"}, "-", "-", "x=s7", "s7", "x=s7",
     "-", "x=s7"},
    {"copy into another object", 29, {"i5", "i0", "i0", "sx"}, "x=i4", "-", "-", "i4", "x=i4",
     "-", "x=i4"},
    {"copy from an object without a table copies the empty value", 29, {"i0", "i5", "i0", "sx"},
     "-", "-", "-", "s", "x=s", "-", "-"},
    {"copy with a reference to no object", 29, {"i7", "i0", "i0", "sx"}, "x=i4", "-", "-", "s",
     "x=i4", "-", "-"},
    {"add to a fresh variable", 30, {"i0", "i2", "i0", "sx"}, "-", "-", "-", "i2", "x=i2", "-",
     "-"},
    {"add to a variable holding 2", 30, {"i0", "i2", "i0", "sx"}, "x=i2", "-", "-", "i4", "x=i4",
     "-", "-"},
    {"add to text counts it as a number", 30, {"i0", "i2", "i0", "sx"}, "x=s40", "-", "-", "i42",
     "x=i42", "-", "-"},
    {"add writes the referenced object", 30, {"i5", "i2", "i0", "sx"}, "-", "-", "-", "i2", "-",
     "-", "x=i2"},
    {"add past the int32 range wraps", 30, {"i0", "i2", "i0", "sx"}, "x=i2147483647", "-", "-",
     "i-2147483647", "x=i-2147483647", "-", "-"},
    {"add with a reference to no object", 30, {"i7", "i2", "i0", "sx"}, "-", "-", "-", "s", "-",
     "-", "-"},
    {"an op outside 24 to 30 is empty", 31, {"sx", "i0", "i0", "sx"}, "x=i1", "-", "-", "s",
     "x=i1", "-", "-"},
};

TEST(ScriptVariableOps, TableOfCases) {
    for (const OpCase& c : kOpCases) {
        // All rows share the same assertions, so without this trace a failure would not tell which
        // row it came from.
        SCOPED_TRACE(c.what);
        // Both hosts are built anew for each row, so each row starts without tables and nothing
        // carries over from the one before.
        VariableHost host;
        VariableHost other;
        host.other = &other;
        std::shared_ptr<CScriptVariables> parent;
        if (std::string(c.parent) != "-") {
            parent = std::make_shared<CScriptVariables>();
            Fill(*parent, c.parent);
            // GetVariables creates the table on first use, so a row with a parent always gives the
            // host a table and can't expect "-" for it afterwards.
            host.GetVariables()->SetParent(parent);
        }
        // "-" must skip the call altogether, because merely asking for the table would create it
        // and break the rows that expect none at the end.
        if (std::string(c.host) != "-") {
            Fill(*host.GetVariables(), c.host);
        }
        if (std::string(c.other) != "-") {
            Fill(*other.GetVariables(), c.other);
        }
        std::vector<CVariant> arguments;
        for (const std::string& code : c.arguments) {
            arguments.push_back(Decode(code));
        }
        const CVariant result = host.VariableOp(nullptr, c.op, arguments);
        EXPECT_EQ(Encode(result), c.result);
        // FindVariables is used because it creates nothing; GetVariables would make the very table
        // whose absence is checked.
        ExpectTable(host.FindVariables(), c.hostAfter, "host");
        if (parent != nullptr) {
            ExpectTable(parent.get(), c.parentAfter, "parent");
        }
        // Checked for every row, even those that name no second object, so a write that lands on
        // the wrong object shows up.
        ExpectTable(other.FindVariables(), c.otherAfter, "other");
    }
}

TEST(ScriptVariableHolder, SettersCopyTextAndReadsNeverCreateATable) {
    VariableHost host;
    EXPECT_EQ(host.GetVariableInt(ScriptVarName("InstantAction")), 0);
    EXPECT_EQ(host.GetVariableText(ScriptVarName("InstantAction")), "");
    // This has to come before the first setter, which gives the host its table.
    EXPECT_EQ(host.FindVariables(), nullptr);

    char buffer[16];
    std::strcpy(buffer, "ToDockPoint");
    host.SetVariableString(ScriptVarName("InstantAction"), buffer);
    // Overwriting the caller's buffer shows that the setter took a copy. Had it kept the pointer,
    // the next read would give "changed".
    std::strcpy(buffer, "changed");
    EXPECT_EQ(host.GetVariableText(ScriptVarName("InstantAction")), "ToDockPoint");
    // The setters hand back the stored value, and a second set replaces the earlier text.
    EXPECT_EQ(host.SetVariableText(ScriptVarName("InstantAction"), "WebDrag").ToString(),
              "WebDrag");
    EXPECT_EQ(host.SetVariableInt(ScriptVarName("NeedMoveToDock"), 3).ToInt(), 3);
    EXPECT_EQ(host.GetVariableInt(ScriptVarName("NeedMoveToDock")), 3);
}

TEST(ScriptVariableHolder, ATableOutlivesItsHostWhileShared) {
    std::shared_ptr<CScriptVariables> kept;
    {
        VariableHost host;
        host.SetVariableString(ScriptVarName("EnemyBossChaseAI"), "chase.graphml");
        kept = host.GetVariables();
        // One reference belongs to the host and one to kept. When the host goes out of scope its
        // own is dropped, which leaves the 1 expected below.
        EXPECT_EQ(kept.use_count(), 2);
    }
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(kept->Find(ScriptVarName("EnemyBossChaseAI")).ToString(), "chase.graphml");
    // The empty value is never changed by what callers do with their copies.
    CVariant copy = kept->Find(ScriptVarName("missing"));
    copy.SetInt(4);
    // If the copy shared storage with the common empty value, this would now read "4", and so
    // would later lookups of missing names.
    EXPECT_EQ(CScriptVariables::EmptyValue().ToString(), "");
}

}  // namespace
