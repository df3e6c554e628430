/*
 * Turns XML text into a tree of elements and reads typed values out of it. readElementTree builds
 * the tree and stops at the first structural fault; the Reader methods then check and convert
 * attributes and text, element by element. They share one error string, a path of entered elements
 * that prefixes messages, the ids defined per kind and a queue of references. A reference is only
 * checked for its form when read, so checkReferences has to run after the last define, or ids that
 * come later would be reported as missing.
 */
#include "bdae_source_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "vertix/io/memory_read_file.h"
#include "vertix/io/xml_reader.h"

namespace kqtools::source {

namespace {

// Scenes are a few levels deep; the cap keeps the tree's recursive readers
// and destructors far from the end of the stack.
constexpr size_t kMaxDepth = 256;

// Empty text counts as blank. A comma does not, although isSeparator skips it, so a stray comma
// between child elements is still reported as text.
bool isBlank(const std::string& text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    return true;
}

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

// Splits `text` into words separated by spaces or commas and hands each to
// `take`; stops at the first word it refuses, which goes into `bad`.
template <class Take>
bool eachWord(const std::string& text, std::string& bad, Take&& take) {
    // Runs of separators collapse, so "1,,2" gives two words, and text without any words succeeds
    // without a call to `take`. The end of the text also ends a word, which is why the last one
    // needs no trailing separator.
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isSeparator(text[pos])) {
            ++pos;
        }
        const size_t begin = pos;
        while (pos < text.size() && !isSeparator(text[pos])) {
            ++pos;
        }
        if (pos > begin && !take(text.data() + begin, text.data() + pos)) {
            bad.assign(text, begin, pos - begin);
            return false;
        }
    }
    return true;
}

bool parseFloat(const char* begin, const char* end, float& out) {
    float value = 0.0f;
    const auto [last, ec] = std::from_chars(begin, end, value);
    // from_chars stops at the first character it can't use, so "1.5f" would pass as 1.5 without
    // the test against `end`. It also accepts "inf" and "nan", which isfinite turns away. `out`
    // changes only on success.
    if (ec != std::errc() || last != end || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

// Decimal, or hexadecimal after "0x" for unsigned values (render-state words).
template <class Int>
bool parseInt(const char* begin, const char* end, Int& out) {
    Int value = 0;
    int base = 10;
    // from_chars doesn't take a "0x" prefix itself, so it is skipped here: "0x1F" is read as "1F"
    // in base 16 and gives 31. A bare "0x" is too short for this branch, is read as decimal, stops
    // at the "x" and is refused.
    if (std::is_unsigned_v<Int> && end - begin > 2 && begin[0] == '0' &&
        (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        base = 16;
    }
    const auto [last, ec] = std::from_chars(begin, end, value, base);
    // Refuses an empty word, a value out of range for Int, such as 4294967296 for uint32_t, and
    // trailing characters. A minus sign is accepted only for signed types, so "-1" fails as an
    // unsigned value instead of wrapping.
    if (ec != std::errc() || last != end) {
        return false;
    }
    out = value;
    return true;
}

// The segment of an element in fault paths: its name and, where it has one,
// the attribute that tells it from its siblings.
std::string segment(const Element& element) {
    std::string text = "<" + element.name;
    // The order is a priority: the first key present wins and the rest are ignored. An element
    // with both an id and a name shows just the id.
    for (const char* key : {"id", "name", "semantic", "url"}) {
        if (const std::string* value = element.attribute(key)) {
            text += " " + std::string(key) + "=\"" + *value + "\"";
            break;
        }
    }
    return text + ">";
}

}  // namespace

// A linear search that returns a pointer into the element itself, valid only while its attribute
// list is unchanged. Null means the attribute is absent; a present but empty one gives a pointer
// to an empty string.
const std::string* Element::attribute(const char* key) const {
    for (const auto& [name, value] : attributes) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

// `root` should arrive empty: its name is overwritten, but attributes, text and children are
// appended to what is there. On failure it may hold a partly built tree, and `fault` says why.
bool readElementTree(const std::string& text, Element& root, std::string& fault) {
    // Engine files are reference counted: they live on the heap.
    vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
        text.data(), static_cast<int64_t>(text.size()), "source", false));
    vertix::Ref<vertix::io::CXMLReaderUTF8> xml = vertix::io::createXMLReaderUTF8(file.get());
    vertix::io::CXMLReaderUTF8& reader = *xml;
    // The open elements, innermost last; the root is built in place.
    std::vector<Element*> open;
    bool haveRoot = false;
    while (reader.readNode()) {
        switch (reader.nodeType()) {
            case vertix::io::EXN_ELEMENT: {
                const std::string name = reader.nodeName();
                if (name.empty()) {
                    fault = "an element without a name";
                    return false;
                }
                // Tested before the new element is pushed, so 256 open levels are accepted and the
                // 257th is refused.
                if (open.size() >= kMaxDepth) {
                    fault = "elements nested deeper than " + std::to_string(kMaxDepth);
                    return false;
                }
                Element* element = nullptr;
                if (open.empty()) {
                    // No element is open but one was already finished, so this would be a sibling
                    // of the root. Without the flag it would be merged into `root`.
                    if (haveRoot) {
                        fault = "a second root element <" + name + ">";
                        return false;
                    }
                    haveRoot = true;
                    element = &root;
                } else {
                    element = &open.back()->children.emplace_back();
                }
                element->name = name;
                for (uint32_t i = 0; i < reader.attributeCount(); ++i) {
                    const std::string key = reader.attributeName(static_cast<int32_t>(i));
                    // Checked before adding, because attribute() returns the first match and a
                    // second value under the same key would be silently ignored.
                    if (element->attribute(key.c_str()) != nullptr) {
                        fault = "<" + name + ">: attribute \"" + key + "\" given twice";
                        return false;
                    }
                    element->attributes.emplace_back(
                        key, reader.attributeValue(static_cast<int32_t>(i)));
                }
                // Children are added to the element's own vector, so a parent
                // never moves while one of its children is open.
                open.push_back(element);
                break;
            }
            case vertix::io::EXN_ELEMENT_END: {
                const std::string name = reader.nodeName();
                if (open.empty()) {
                    fault = "an end tag </" + name + "> without its element";
                    return false;
                }
                // Tags must close in reverse order of opening. With <a><b> open, </a> is a fault
                // because the innermost element is b.
                if (open.back()->name != name) {
                    fault = "</" + name + "> closes <" + open.back()->name + ">";
                    return false;
                }
                open.pop_back();
                break;
            }
            case vertix::io::EXN_TEXT:
            case vertix::io::EXN_CDATA:
                if (open.empty()) {
                    // Line breaks before and after the root are normal, so only text with
                    // something in it is a fault here.
                    if (!isBlank(reader.nodeData())) {
                        fault = "text outside the root element";
                        return false;
                    }
                } else {
                    // Pieces of text around child elements are joined into one string: "1
                    // <b></b>2" leaves "1 2" in the parent. Their position relative to the
                    // children is lost.
                    open.back()->text += reader.nodeData();
                }
                break;
            default:
                break;
        }
    }
    // Input that ends early shows up here as elements left on the stack; the innermost one is
    // named.
    if (!open.empty()) {
        fault = "<" + open.back()->name + "> is never closed";
        return false;
    }
    if (!haveRoot) {
        fault = "no root element";
        return false;
    }
    return true;
}

// Keeps the first error only, since later ones are often its consequences. The result is false in
// either case, so callers can report and leave with a single `return fail(...)`.
bool Reader::fail(const std::string& message) {
    if (error_.empty()) {
        error_ = sourceName_ + ": " + where() + message;
    }
    return false;
}

// Joins the entered segments with "/" and ends in ": ", so a message can follow directly. With
// nothing entered it returns an empty string and the message has no prefix.
std::string Reader::where() const {
    std::string text;
    for (const std::string& part : path_) {
        text += text.empty() ? part : "/" + part;
    }
    return text.empty() ? text : text + ": ";
}

void Reader::enter(const Element& element) {
    path_.push_back(segment(element));
}

bool Reader::allowAttributes(const Element& element, std::initializer_list<const char*> allowed) {
    for (const auto& [key, value] : element.attributes) {
        bool known = false;
        for (const char* name : allowed) {
            known = known || key == name;
        }
        if (!known) {
            return fail("unknown attribute \"" + key + "\"");
        }
    }
    return true;
}

bool Reader::noText(const Element& element) {
    // The fault is recorded only when the text isn't blank, as `||` skips fail() otherwise.
    return isBlank(element.text) || fail("unexpected text in <" + element.name + ">");
}

bool Reader::unknownElement(const Element& child) {
    return fail("unknown element <" + child.name + ">");
}

bool Reader::noChildren(const Element& element) {
    // Any child is reported as unknown, and the first one stands for all; front() is reached only
    // when the list isn't empty.
    return element.children.empty() || unknownElement(element.children.front());
}

// The common first step of the attribute readers. Null has two meanings, which callers separate
// with `return !required`: a missing required attribute has already been reported, while a missing
// optional one is a success that leaves `out` untouched, so a default set beforehand survives.
const std::string* Reader::value(const Element& element, const char* key, bool required) {
    const std::string* found = element.attribute(key);
    if (found == nullptr && required) {
        fail("missing attribute \"" + std::string(key) + "\"");
    }
    return found;
}

bool Reader::string(const Element& element, const char* key, std::string& out, bool required) {
    const std::string* found = value(element, key, required);
    if (found != nullptr) {
        out = *found;
    }
    return found != nullptr || !required;
}

// Differs from string() in that a present but empty value is a fault, even when the attribute is
// optional.
bool Reader::name(const Element& element, const char* key, std::string& out, bool required) {
    const std::string* found = value(element, key, required);
    if (found == nullptr) {
        return !required;
    }
    if (found->empty()) {
        return fail("attribute \"" + std::string(key) + "\" is empty");
    }
    out = *found;
    return true;
}

bool Reader::number(const Element& element, const char* key, float& out, bool required) {
    // Going through numbers() means separators around the value are tolerated, unlike in
    // integer(), where the whole attribute must be the number.
    return numbers(element, key, &out, 1, required);
}

bool Reader::integer(const Element& element, const char* key, int32_t& out, bool required) {
    const std::string* found = value(element, key, required);
    if (found == nullptr) {
        return !required;
    }
    if (!parseInt(found->data(), found->data() + found->size(), out)) {
        return fail("bad integer \"" + *found + "\" in \"" + key + "\"");
    }
    return true;
}

bool Reader::unsignedInteger(const Element& element, const char* key, uint32_t& out,
                             bool required) {
    const std::string* found = value(element, key, required);
    if (found == nullptr) {
        return !required;
    }
    if (!parseInt(found->data(), found->data() + found->size(), out)) {
        return fail("bad unsigned integer \"" + *found + "\" in \"" + key + "\"");
    }
    return true;
}

bool Reader::boolean(const Element& element, const char* key, bool& out, bool required) {
    const std::string* found = value(element, key, required);
    if (found == nullptr) {
        return !required;
    }
    if (*found == "true" || *found == "1") {
        out = true;
    } else if (*found == "false" || *found == "0") {
        out = false;
    } else {
        return fail("bad boolean \"" + *found + "\" in \"" + key + "\" (true or false)");
    }
    return true;
}

bool Reader::numbers(const Element& element, const char* key, float* out, size_t count,
                     bool required) {
    const std::string* found = value(element, key, required);
    if (found == nullptr) {
        return !required;
    }
    std::vector<float> values;
    std::string bad;
    const bool good = eachWord(*found, bad, [&](const char* begin, const char* end) {
        float number = 0.0f;
        if (!parseFloat(begin, end, number)) {
            return false;
        }
        values.push_back(number);
        // One value too many is stored on purpose before stopping, so that the size tells an
        // excess from a bad word. With a count of 3, "1 2 3 4" ends with size 4 and gets the
        // "needs 3" message, while "1 2 x" stops at size 2 and is reported as the bad number "x".
        return values.size() <= count;
    });
    if (!good && values.size() <= count) {
        return fail("bad number \"" + bad + "\" in \"" + key + "\"");
    }
    if (values.size() != count) {
        return fail("\"" + std::string(key) + "\" needs " + std::to_string(count) +
                    (count == 1 ? " number" : " numbers") + ", not \"" + *found + "\"");
    }
    // Copied only once all values are parsed and counted, so a failed read leaves `out` as it was.
    // The caller must provide room for `count` floats.
    std::memcpy(out, values.data(), count * sizeof(float));
    return true;
}

bool Reader::keyword(const Element& element, const char* key, std::initializer_list<Keyword> words,
                     uint32_t& out, bool required) {
    const std::string* found = value(element, key, required);
    if (found == nullptr) {
        return !required;
    }
    std::string choices;
    for (const Keyword& word : words) {
        if (*found == word.word) {
            out = word.value;
            return true;
        }
        // Collects the words passed over so far; by the time the loop ends without a match, the
        // list is complete for the error message. Matching is exact, including case.
        choices += choices.empty() ? word.word : std::string(", ") + word.word;
    }
    return fail("unknown " + std::string(key) + " \"" + *found + "\" (" + choices + ")");
}

bool Reader::reference(const Element& element, const char* key, const char* kind, std::string& out,
                       bool required) {
    const std::string* found = value(element, key, required);
    if (found == nullptr) {
        return !required;
    }
    // At least one character must follow the "#", so both an empty value and a lone "#" are
    // refused.
    if (found->size() < 2 || (*found)[0] != '#') {
        return fail("\"" + std::string(key) + "\" must be a reference \"#id\", not \"" + *found +
                    "\"");
    }
    out = found->substr(1);
    // Queued instead of looked up, because the target may be defined further on in the source. The
    // path is saved as text now, since path_ can differ by the time checkReferences runs.
    references_.push_back({kind, out, key, where()});
    return true;
}

// Takes the same "#id" form as reference() but is always required and queues nothing, so
// checkReferences won't test this id; isDefined can be used for that.
bool Reader::hashed(const Element& element, const char* key, std::string& out) {
    const std::string* found = value(element, key, true);
    if (found == nullptr) {
        return false;
    }
    if (found->size() < 2 || (*found)[0] != '#') {
        return fail("\"" + std::string(key) + "\" must be a reference \"#id\", not \"" + *found +
                    "\"");
    }
    out = found->substr(1);
    return true;
}

bool Reader::numberList(const Element& element, std::vector<float>& out, size_t limit) {
    out.clear();
    std::string bad;
    const bool good = eachWord(element.text, bad, [&](const char* begin, const char* end) {
        float number = 0.0f;
        // The limit is tested first, so the word after a full list is refused unparsed. With a
        // limit of 2, "1 2 x" therefore reports more than 2 numbers, not a bad "x". Values read
        // before a failure stay in `out`.
        if (out.size() >= limit || !parseFloat(begin, end, number)) {
            return false;
        }
        out.push_back(number);
        return true;
    });
    if (!good) {
        return out.size() >= limit ? fail("more than " + std::to_string(limit) + " numbers")
                                   : fail("bad number \"" + bad + "\"");
    }
    return true;
}

namespace {

// Whole numbers of an element's text, any count up to `limit`.
template <class Int>
bool wholeList(Reader& reader, const Element& element, std::vector<Int>& out, size_t limit,
               const char* what) {
    out.clear();
    std::string bad;
    const bool good = eachWord(element.text, bad, [&](const char* begin, const char* end) {
        Int number = 0;
        if (out.size() >= limit || !parseInt(begin, end, number)) {
            return false;
        }
        out.push_back(number);
        return true;
    });
    // `out` is full only if the limit caused the stop, as a word that fails to parse is met while
    // there is still room. That picks the message.
    if (!good) {
        return out.size() >= limit ? reader.fail("more than " + std::to_string(limit) + " numbers")
                                   : reader.fail(std::string("bad ") + what + " \"" + bad + "\"");
    }
    return true;
}

}  // namespace

bool Reader::unsignedList(const Element& element, std::vector<uint32_t>& out, size_t limit) {
    return wholeList(*this, element, out, limit, "unsigned integer");
}

bool Reader::integerList(const Element& element, std::vector<int32_t>& out, size_t limit) {
    return wholeList(*this, element, out, limit, "integer");
}

bool Reader::define(const char* kind, const std::string& id) {
    // insert() reports false in `second` when the id is already there. Ids are unique within a
    // kind, so two kinds may use the same one. The set for a kind is created on its first use.
    if (!defined_[kind].insert(id).second) {
        return fail("a second " + std::string(kind) + " with the id \"" + id + "\"");
    }
    return true;
}

bool Reader::isDefined(const char* kind, const std::string& id) const {
    // Uses find() because operator[] would add an empty set for an unknown kind, which a const
    // method can't do.
    const auto found = defined_.find(kind);
    return found != defined_.end() && found->second.count(id) != 0;
}

bool Reader::checkReferences() {
    for (const Pending& pending : references_) {
        if (!isDefined(pending.kind.c_str(), pending.id)) {
            // Builds the message directly instead of through fail(), which would prefix the
            // current path and not the one saved with the reference. An earlier error is kept, and
            // the result is still false.
            if (error_.empty()) {
                error_ = sourceName_ + ": " + pending.path + "\"" + pending.key + "\": \"#" +
                         pending.id + "\" names no " + pending.kind;
            }
            return false;
        }
    }
    return true;
}

}  // namespace kqtools::source
