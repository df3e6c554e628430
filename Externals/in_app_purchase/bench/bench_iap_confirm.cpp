// The catalogue confirmation's answer step on a generated "prices" catalogue
// of 1,000 entries (bundles, promotions, a second billing method) and the
// App Store's products, by the store's request against the same transform
// written by hand over a RapidJSON DOM. Both answers are checked byte-equal
// before anything is timed.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/Console.h"
#include "service/ios_billing/iap_ios_billing_requests.h"

namespace {

using iap::ios_billing::ItemInfoTable;

// Index i decides an entry's optional parts, so the branches of the transform are met in fixed
// proportions: every third entry names a replaced product, every fourth carries a bundle and every
// fifth a second billing method. Entry 0 has all three and entry 1 has none.
std::string Catalogue(int entries) {
    std::string text = R"({"game_object":{"currency":"gold","levels":[1,2,3]},"prices":[)";
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        // Products() prices everything in USD, so the EUR entries are the ones whose currency
        // disagrees with the App Store's.
        const bool euro = i % 7 == 0;
        text += (i ? "," : "") + std::string(R"({"entry_id":"entry_)") + n +
                R"(","item":"coins","name":"Pack )" + n +
                R"(","description":"coins","locale":"en_US=USD","quantity":)" +
                std::to_string(100 + i) + R"(,"billing_methods":[{"type":"ios","name":"ios",)" +
                (euro ? R"("currency":"EUR","currency_symbol":"E",)"
                      : R"("currency":"USD","currency_symbol":"$",)") +
                R"("price":)" + std::to_string(i % 50) + R"(.99,"display_price":"$)" +
                std::to_string(i % 50) + R"(.99","content_id":"product_)" + n + "\"" +
                (i % 3 == 0 ? R"(,"replaced_content_id":"product_)" + std::to_string(i + 1) + "\""
                            : std::string()) +
                "}" +
                (i % 5 == 0 ? R"(,{"type":"kq","name":"kq","currency":"USD","currency_symbol":"$",)"
                              R"("price":1,"display_price":"1"})"
                            : "") +
                "]" +
                (i % 4 == 0 ? R"(,"bundle":[{"item":"gem","quantity":5,"replaced_quantity":4},)"
                              R"({"item":"key","quantity":1,"tag":"x"}])"
                            : "") +
                "}";
    }
    return text + "]}";
}

// Goes one id past the last entry, because entry i may name product i + 1 as the one it replaces.
// For 1,000 entries that is 1,001 ids less 100 skipped, or 901 products.
ItemInfoTable Products(int entries) {
    ItemInfoTable products;
    // Every tenth product is unknown to the App Store.
    for (int i = 0; i <= entries; ++i) {
        // The gaps exercise both lookups. Entry 9 finds no product and is dropped, while entry 18
        // stays but gets no replaced price, since product_19 is missing.
        if (i % 10 == 9)
            continue;
        iap::AppleItemInfo info;
        info.m_productId = "product_" + std::to_string(i);
        // Prices repeat after 40 products and the catalogue's after 50, so from entry 40 on the
        // two can differ: entry 41 says 41.99 and its product 1.99. An answer that kept the
        // catalogue's price would show.
        info.m_price = 0.99 + i % 40;
        char text[32];
        std::snprintf(text, sizeof text, "$%.2f", info.m_price);
        info.m_localizedPrice = text;
        info.m_currencyCode = "USD";
        info.m_currencySymbol = "US$";
        info.m_locale = "en_US@currency=USD";
        products[info.m_productId] = info;
    }
    return products;
}

// --- The hand-written road: the DOM transformed and written in the text form
// the store's JSON writer uses (members in byte order, reals to 17 digits).

using Value = rapidjson::Value;
using Allocator = rapidjson::Document::AllocatorType;

// Bytes from 0x20 up, apart from the quote and the backslash, go out unchanged, so UTF-8 text is
// not turned into escapes.
void WriteString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test for
        // control characters below; the unsigned copy prevents that.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\u%04x", byte);
                    out += code;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Recursive writer for a whole DOM value. The order of the number tests matters: IsNumber() is
// also true for integers, so the integer cases come first and keep 100 from being written as
// 100.0. What passes no other test is an object.
void WriteValue(std::string& out, const Value& value) {
    if (value.IsNull()) {
        out += "null";
    } else if (value.IsBool()) {
        out += value.GetBool() ? "true" : "false";
    } else if (value.IsInt()) {
        out += std::to_string(value.GetInt());
    } else if (value.IsUint()) {
        out += std::to_string(value.GetUint());
    } else if (value.IsNumber()) {
        char text[40];
        // Seventeen significant digits are enough to tell any two doubles apart; 0.99 comes out as
        // 0.98999999999999999.
        std::snprintf(text, sizeof text, "%.17g", value.GetDouble());
        out += text;
        // %.17g prints a whole real without a point, so 5.0 gives "5" and needs ".0" to stay a
        // real. A text such as 1e+20 already has its mark and is left alone.
        if (std::string_view(text).find_first_of(".eE") == std::string_view::npos)
            out += ".0";
    } else if (value.IsString()) {
        WriteString(out, std::string_view(value.GetString(), value.GetStringLength()));
    } else if (value.IsArray()) {
        out += '[';
        bool first = true;
        for (const Value& element : value.GetArray()) {
            if (!first)
                out += ',';
            first = false;
            WriteValue(out, element);
        }
        out += ']';
    } else {
        // Pointers are sorted instead of the members, which leaves the const value untouched and
        // copies no subtree.
        std::vector<const Value::Member*> members;
        for (const auto& member : value.GetObject())
            members.push_back(&member);
        // string_view compares char data as unsigned bytes, shorter first on a shared prefix, so
        // "billing_methods" comes before "bundle". This makes the order in which HandWritten()
        // adds members irrelevant.
        std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) {
            return std::string_view(a->name.GetString(), a->name.GetStringLength()) <
                   std::string_view(b->name.GetString(), b->name.GetStringLength());
        });
        out += '{';
        for (size_t i = 0; i < members.size(); ++i) {
            if (i > 0)
                out += ',';
            WriteString(out, std::string_view(members[i]->name.GetString(),
                                              members[i]->name.GetStringLength()));
            out += ':';
            WriteValue(out, members[i]->value);
        }
        out += '}';
    }
}

// True only for a member that is present, a string and not empty. FindMember() is used because
// operator[] asserts on a missing name.
bool Text(const Value& object, const char* name) {
    const auto found = object.FindMember(name);
    return found != object.MemberEnd() && found->value.IsString() &&
           found->value.GetStringLength() > 0;
}

// Empty text leaves the member out altogether instead of writing "". AddMember() does not look for
// duplicates, so a name may be set only once per object. Name and text are both copied into the
// allocator, which lets callers pass temporaries.
void SetText(Value& object, const char* name, const std::string& text, Allocator& allocator) {
    if (!text.empty())
        object.AddMember(Value(name, allocator), Value(text.c_str(), allocator), allocator);
}

// Copies the top-level members, turns each usable entry of "prices" into an element of "items",
// then serialises the new DOM. The input must have a "prices" array whose entries each hold a
// non-empty "billing_methods" array. Entry 0, given in EUR, comes out in USD with the symbol US$,
// the price 0.99 and product_1's 1.99 as its replaced price.
std::string HandWritten(const std::string& input, const ItemInfoTable& products) {
    rapidjson::Document parsed;
    // RapidJSON's default parsing of reals may be off in the last bits, which 17 digits would
    // reveal in any real copied through; full precision rounds correctly.
    parsed.Parse<rapidjson::kParseFullPrecisionFlag>(input.c_str());
    const rapidjson::Document& in = parsed;
    rapidjson::Document out(rapidjson::kObjectType);
    Allocator& allocator = out.GetAllocator();
    // The copies are deep and use the output's allocator, so the result holds nothing owned by the
    // parsed input.
    for (const auto& member : in.GetObject())
        if (std::string_view(member.name.GetString()) != "prices")
            out.AddMember(Value(member.name, allocator), Value(member.value, allocator), allocator);
    // Starts as null and becomes an array with the first entry that survives, so a catalogue with
    // no usable entry answers "items":null. An "items" member already in the input is kept as the
    // starting value.
    if (!out.HasMember("items"))
        out.AddMember("items", Value(), allocator);
    // This reference stays valid only while no member is added to the top-level object, as
    // AddMember() may move the member storage. The loop below adds to nested values alone.
    Value& items = out["items"];
    for (const Value& entry : in["prices"].GetArray()) {
        // Only the first billing method counts. The second one that every fifth entry carries is
        // never read, and it does not reach the answer because the whole array is rebuilt.
        const Value& given = entry["billing_methods"][0];
        if (!Text(given, "type") || !Text(given, "currency") || !given.HasMember("content_id"))
            continue;
        const auto found = products.find(given["content_id"].GetString());
        // An entry without an App Store product is dropped: 100 of the 1,000 go this way and 900
        // remain.
        if (found == products.end())
            continue;
        const iap::AppleItemInfo& product = found->second;
        Value item(rapidjson::kObjectType);
        for (const auto& member : entry.GetObject()) {
            const std::string_view name = member.name.GetString();
            // These three are added anew further down; copying them here as well would leave two
            // members of the same name.
            if (name != "billing_methods" && name != "locale" && name != "bundle")
                item.AddMember(Value(member.name, allocator), Value(member.value, allocator),
                               allocator);
        }
        item.AddMember("locale", Value(product.m_locale.c_str(), allocator), allocator);
        Value method(rapidjson::kObjectType);
        SetText(method, "type", given["type"].GetString(), allocator);
        SetText(method, "name", given["name"].GetString(), allocator);
        // With equal currencies the catalogue's own symbol is kept, so entry 1 stays "$"; entry 7,
        // in EUR, takes both USD and US$ from the product.
        const bool same = product.m_currencyCode == given["currency"].GetString();
        SetText(method, "currency", same ? given["currency"].GetString() : product.m_currencyCode,
                allocator);
        SetText(method, "currency_symbol",
                same ? given["currency_symbol"].GetString() : product.m_currencySymbol, allocator);
        // A zero or negative price is left out, not written as 0.
        if (product.m_price > 0)
            method.AddMember("price", product.m_price, allocator);
        SetText(method, "display_price", product.m_localizedPrice, allocator);
        SetText(method, "content_id", given["content_id"].GetString(), allocator);
        // The replaced id is kept even when its product is unknown; only the two replaced price
        // members depend on the lookup.
        if (Text(given, "replaced_content_id")) {
            const std::string replacedId = given["replaced_content_id"].GetString();
            SetText(method, "replaced_content_id", replacedId, allocator);
            const auto replaced = products.find(replacedId);
            if (replaced != products.end()) {
                if (replaced->second.m_price > 0)
                    method.AddMember("replaced_price", replaced->second.m_price, allocator);
                SetText(method, "replaced_display_price", replaced->second.m_localizedPrice,
                        allocator);
            }
        }
        Value methods(rapidjson::kArrayType);
        // PushBack() and AddMember() move a Value and leave the source null, so method must be
        // complete by now.
        methods.PushBack(method, allocator);
        item.AddMember("billing_methods", methods, allocator);
        Value bundle(rapidjson::kArrayType);
        const auto listed = entry.FindMember("bundle");
        if (listed != entry.MemberEnd() && listed->value.IsArray())
            for (const Value& element : listed->value.GetArray()) {
                // Each test guards the next: members are looked up only on an object, and the
                // quantity is read only once it is known to exist and be an int. Elements with a
                // quantity of zero or less are dropped.
                if (!element.IsObject() || !Text(element, "item") ||
                    !element.HasMember("quantity") || !element["quantity"].IsInt() ||
                    element["quantity"].GetInt() <= 0)
                    continue;
                bundle.PushBack(Value(element, allocator), allocator);
            }
        // No bundle, a bundle that is not an array and one with every element dropped all end as
        // "bundle":null. Entry 1 gets the null and entry 4 keeps both its elements.
        if (bundle.Empty())
            item.AddMember("bundle", Value(), allocator);
        else
            item.AddMember("bundle", bundle, allocator);
        // SetArray() discards the current content, so it may run only while this is not yet an
        // array.
        if (!items.IsArray())
            items.SetArray();
        items.PushBack(item, allocator);
    }
    std::string text;
    WriteValue(text, out);
    // The closing newline takes part in the byte comparison in Data().
    return text + "\n";
}

struct Fixture {
    std::string input = Catalogue(1000);
    ItemInfoTable products = Products(1000);
};

// The first call builds the inputs and compares the two roads; later calls return the same object,
// which is never freed. The benchmarks call it ahead of their loops, so none of this is timed.
const Fixture& Data() {
    static const Fixture* fixture = [] {
        auto* f = new Fixture;
        std::string store;
        iap::ios_billing::ConfirmProductCRMRequest::BuildAnswer(f->input, f->products, store);
        const std::string hand = HandWritten(f->input, f->products);
        // Two empty or nearly empty answers would also be equal, so a minimum size makes sure that
        // the items were really produced.
        if (store != hand || store.size() < 100000) {
            size_t at = 0;
            // Stops at the first differing byte, or at the end of the shorter text when one is a
            // prefix of the other.
            while (at < store.size() && at < hand.size() && store[at] == hand[at])
                ++at;
            // Prints up to 200 bytes of each answer starting 80 before the difference: a mismatch
            // at 500 shows from 420, one at 50 from the start.
            std::fprintf(stderr, "the answers differ at byte %zu:\n%s\n%s\n", at,
                         store.substr(at > 80 ? at - 80 : 0, 200).c_str(),
                         hand.substr(at > 80 ? at - 80 : 0, 200).c_str());
            std::abort();
        }
        return f;
    }();
    return *fixture;
}

// The answer is created inside the loop, so every pass starts from an empty string and pays for
// its own growth, as the hand-written road does.
void StoreRequest(benchmark::State& state) {
    const Fixture& data = Data();
    for (auto _ : state) {
        std::string answer;
        iap::ios_billing::ConfirmProductCRMRequest::BuildAnswer(data.input, data.products, answer);
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(StoreRequest)->Unit(benchmark::kMillisecond);

// Parsing, transforming and writing are timed together.
void RapidJsonByHand(benchmark::State& state) {
    const Fixture& data = Data();
    for (auto _ : state) {
        std::string answer = HandWritten(data.input, data.products);
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(RapidJsonByHand)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The request logs every item to standard output; the log is not what
    // is timed, so it goes nowhere and the timings to standard error.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 1;
    benchmark::Initialize(&argc, argv);
    // A console reporter writes to standard output unless told otherwise, and that now leads to
    // /dev/null.
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
