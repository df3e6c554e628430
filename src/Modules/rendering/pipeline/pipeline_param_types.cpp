/*
 * Turns the argument text of pipeline-file macros into typed values inside a CParamBlock and reads
 * those values back. A Parse method splits or resolves its text first, then asks the block for the
 * slot's payload and writes fields at fixed byte offsets; a null payload means nothing is written.
 * Format returns text for a slot, while the free Read and Peek functions at the end hand the
 * fields to other code after checking the slot's type. Payloads are raw bytes holding owned string
 * pointers and counted references, so writers and readers must agree on the same offsets, and a
 * refused text has to return before the block is touched.
 */
#include "pipeline_param_types.h"

#include <cstring>
#include <limits>

#include "render_target_enums.h"
#include "vertix/device.h"
#include "vertix/logger.h"
#include "vertix/video/image.h"
#include "vertix/video/material.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace {

// Payload layouts (the block's slot sizes are 40, 72, 104, 64, 24, 32, 32,
// 40 and 24 bytes for codes 11 to 20). Every macro payload starts with its
// macro text.
constexpr int32_t kText = 0;
// Offsets count from the start of the payload, and a layout's last field must end within its slot.
// The text field spans 24 bytes although StoreText writes just a pointer at its start.
constexpr int32_t kRtaKey = 24;
constexpr int32_t kRtoKey = 24;
constexpr int32_t kRtoRelative = 40;
constexpr int32_t kRtoWidth = 44;
constexpr int32_t kRtoHeight = 48;
constexpr int32_t kRtoColorType = 52;
constexpr int32_t kRtoDepthType = 56;
constexpr int32_t kRtoColorFormat = 60;
constexpr int32_t kRtoDepthFormat = 64;
// The last field of this layout: 68 plus 4 bytes ends exactly at a 72-byte slot.
constexpr int32_t kRtoDefined = 68;
constexpr int32_t kSetterFunction = 24;
constexpr int32_t kSetterUser = 32;
// Four keys of 16 bytes follow, the last at 40 + 3 * 16 = 88, so the payload ends at 104. A fifth
// argument would need a larger slot.
constexpr int32_t kSetterArguments = 40;
constexpr int32_t kPretPass = 24;
// The pass name at 24 is a second owned text, which is why the key starts 24 bytes later.
constexpr int32_t kPretKey = 48;
constexpr int32_t kCounted = 24;
// Four 32-bit integers, from 24 up to 40: hours, minutes, seconds and a fourth written as 0.
constexpr int32_t kDayHours = 24;

// Copying the bytes avoids any demand on the payload's alignment and any aliasing trouble. T has
// to be trivially copyable: strings and vectors are therefore stored as pointers, not as objects.
template <class T>
T LoadAs(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <class T>
void StoreAs(uint8_t* bytes, const T& value) {
    std::memcpy(bytes, &value, sizeof(T));
}

// Sets the text owned at `at`, reusing the string a payload written in place
// already has.
void StoreText(uint8_t* at, const std::string& text) {
    // A null pointer is read as "no string yet", so the payload must hold either zero or a pointer
    // stored here earlier; other bytes would be followed as an address. The payload keeps
    // ownership of the new string.
    if (auto* stored = LoadAs<std::string*>(at)) {
        *stored = text;
    } else {
        StoreAs(at, new std::string(text));
    }
}

std::string LoadText(const uint8_t* at) {
    const auto* stored = LoadAs<const std::string*>(at);
    return stored != nullptr ? *stored : std::string();
}

// Puts a counted object in the payload, releasing the one it held.
void StoreCounted(uint8_t* at, vertix::IRefCounted* object) {
    // The new object is grabbed before the old one is dropped. Storing the object the payload
    // already holds would otherwise free it when this was its last reference.
    if (object != nullptr) {
        object->grab();
    }
    auto* previous = LoadAs<vertix::IRefCounted*>(at);
    StoreAs(at, object);
    if (previous != nullptr) {
        previous->drop();
    }
}

// Puts a material in the payload. A material its scene database still lists
// is held by that list as well: when the list and this value are the old
// material's last holders, the list lets go first, so that replacing the
// value frees it instead of leaving it listed for ever.
void StoreMaterial(uint8_t* at, vertix::video::CMaterial* material) {
    if (material != nullptr) {
        material->grab();
    }
    // The payload holds the pointer as IRefCounted, the same form StoreCounted uses, and it is
    // cast back on reading. Storing a CMaterial pointer directly would be wrong wherever the base
    // lies at another address.
    auto* previous = static_cast<vertix::video::CMaterial*>(LoadAs<vertix::IRefCounted*>(at));
    StoreAs(at, static_cast<vertix::IRefCounted*>(material));
    if (previous != nullptr) {
        // The count is read after the new material was grabbed. Setting the same listed material
        // again gives list + value + new grab = 3, so it is not detached and the drop returns it
        // to 2. With a different material the old count stays 2, the list lets go and the drop
        // frees it.
        if (previous->getReferenceCount() == 2) {
            previous->detachFromDatabase();
        }
        previous->drop();
    }
}

// The range is tested before TypeAt is called, so a negative offset or one past the used length
// simply answers false. The readers rely on this before they interpret payload bytes.
bool IsSlotOf(const CParamBlock& block, int32_t offset, uint32_t code) {
    return offset >= 0 && offset < block.UsedLength() && block.TypeAt(offset) == code;
}

// Only logs. The caller must return itself before it prepares the slot, so that a value already
// stored under the key stays as it was.
void Refuse(const char* token, const std::string& arguments, const char* why) {
    vertix::logf(vertix::ELL_WARNING, "%s(%s) refused: %s", token, arguments.c_str(), why);
}

// Splits at every `separator`, runs kept apart (the size of an RTO).
std::vector<std::string> SplitEach(const std::string& text, char separator) {
    return SplitKeepingEmpty(text, separator);
}

}  // namespace

// A run of commas and spaces counts as one separator, so "a, b" and "a,,b" both give two items and
// an empty argument cannot be written in the middle. A separator at either end does give an empty
// item: "a," becomes "a" and "".
std::vector<std::string> SplitMacroArguments(const std::string& text) {
    std::vector<std::string> items;
    std::string current;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ',' || c == ' ') {
            items.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next item
            // is collected.
            current.clear();
            while (i < text.size() && (text[i] == ',' || text[i] == ' ')) {
                ++i;
            }
            continue;
        }
        current.push_back(c);
        ++i;
    }
    // Added even when empty, so the result has at least one item and callers may read items[0]
    // without a check; an empty text gives one empty item.
    items.push_back(std::move(current));
    return items;
}

// The whole text must be an optional sign and digits; spaces, a lone sign or an empty text fail.
// On failure `value` is left unchanged.
bool ParseDecimalInt(const std::string& text, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        magnitude = magnitude * 10 + (text[i] - '0');
        // One more than the maximum is let through because -2147483648 needs the magnitude
        // 2147483648. Testing after each digit also stops a long number before the 64-bit sum can
        // overflow.
        if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
            return false;
        }
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    // Catches the one magnitude the loop lets through without a minus sign: "2147483648" fails
    // here, "-2147483648" passes.
    if (signedValue > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    value = static_cast<int32_t>(signedValue);
    return true;
}

// Gives back the text saved when the value was written instead of rebuilding it from the fields,
// so the spelling and spacing of the arguments survive. A slot of another type gives an empty
// text.
std::string CPipelineParamType::StoredMacroText(const CParamBlock& block, int32_t offset,
                                                uint32_t code) {
    return IsSlotOf(block, offset, code) ? LoadText(block.PayloadAt(offset) + kText)
                                         : std::string();
}

// ---- MTL_SETTER ----

void CParamType_MtlSetter::Parse(const std::string& text, CParamBlock& block,
                                 const FixedString128& key) {
    const std::vector<std::string> items = SplitMacroArguments(text);
    // Four arguments is all a setter is ever given; a fifth would be lost
    // silently, so the value is refused instead.
    if (items.size() > 5) {
        Refuse(Token(), text, "a setter takes at most four arguments");
        return;
    }
    // The lookup happens once, here, and its result is stored. A name not registered by now leaves
    // a null function in the value, though its text and arguments are still kept.
    const SMaterialSetter setter =
        mRegistry != nullptr ? mRegistry->FindSetter(items[0]) : SMaterialSetter{};
    uint8_t* payload = block.PrepareSet(key, kParamMaterialSetter);
    if (payload == nullptr) {
        return;
    }
    StoreText(payload + kText, MacroText(text));
    StoreAs(payload + kSetterFunction, setter.function);
    StoreAs(payload + kSetterUser, setter.user);
    // All four places are written, so a payload being reused keeps no old argument. For "Name, 4,
    // 8" there are three items: arguments 0 and 1 become "4" and "8", and 2 and 3 the empty
    // argument.
    for (size_t k = 0; k < 4; ++k) {
        const FixedString128 argument =
            k + 1 < items.size() ? FixedString128(items[k + 1]) : EmptySetterArgument();
        StoreAs(payload + kSetterArguments + 16 * k, argument);
    }
}

std::string CParamType_MtlSetter::Format(const CParamBlock& block, int32_t offset) const {
    return StoredMacroText(block, offset, kParamMaterialSetter);
}

// ---- DAY_TIME ----

namespace {

// One field of a time of day: 0 when absent; a text that is not a decimal
// integer is a failed conversion (logged, 0); a number outside the 32-bit
// range is clamped to it.
int32_t DayTimeField(const std::vector<std::string>& items, size_t index) {
    // Fields at the end may be left out: "12,30" gives 12, 30 and 0.
    if (index >= items.size()) {
        return 0;
    }
    const std::string& item = items[index];
    int32_t value = 0;
    if (ParseDecimalInt(item, value)) {
        return value;
    }
    // Index of the first digit, after a sign if there is one. An empty item or a lone sign has
    // nothing from there on, so it counts as a failed conversion and not as a number out of range.
    size_t digits = item.empty() || (item[0] != '+' && item[0] != '-') ? 0 : 1;
    const bool allDigits =
        digits < item.size() && item.find_first_not_of("0123456789", digits) == std::string::npos;
    // ParseDecimalInt has already refused this item, so if it is all digits only its size can be
    // the cause. "99999999999" becomes the 32-bit maximum and "-99999999999" the minimum, while
    // "12h" is logged and gives 0.
    if (allDigits) {
        return item[0] == '-' ? std::numeric_limits<int32_t>::min()
                              : std::numeric_limits<int32_t>::max();
    }
    vertix::logException();
    return 0;
}

}  // namespace

void CParamType_DayTime::Parse(const std::string& text, CParamBlock& block,
                               const FixedString128& key) {
    const std::vector<std::string> items = SplitMacroArguments(text);
    // Converted before the slot is prepared. Items after the third are not read.
    const int32_t fields[4] = {DayTimeField(items, 0), DayTimeField(items, 1),
                               DayTimeField(items, 2), 0};
    uint8_t* payload = block.PrepareSet(key, kParamDayTime);
    if (payload == nullptr) {
        return;
    }
    StoreText(payload + kText, MacroText(text));
    std::memcpy(payload + kDayHours, fields, sizeof(fields));
}

std::string CParamType_DayTime::Format(const CParamBlock& block, int32_t offset) const {
    return StoredMacroText(block, offset, kParamDayTime);
}

// ---- MTL ----

void CParamType_Mtl::Parse(const std::string& text, CParamBlock& block, const FixedString128& key) {
    const std::vector<std::string> items = SplitMacroArguments(text);
    std::string fileSpec;
    // Everything after the first item is joined again with single commas, so "Name, file, x"
    // passes "file,x" to the factory as the file and "Name" as the material's name. Spaces between
    // items are lost here, but not in the stored text.
    for (size_t k = 1; k < items.size(); ++k) {
        fileSpec += (k > 1 ? "," : "") + items[k];
    }
    vertix::Ref<vertix::video::CMaterial> material;
    // Without a factory the value is still written, with its text and a null material.
    if (mFactory != nullptr) {
        material = mFactory->createMaterial(mDriver, fileSpec, items[0].c_str());
    }
    uint8_t* payload = block.PrepareSet(key, kParamMaterial);
    if (payload == nullptr) {
        return;
    }
    StoreText(payload + kText, MacroText(text));
    // The payload takes its own reference, so the material outlives the local one.
    StoreMaterial(payload + kCounted, material.get());
}

std::string CParamType_Mtl::Format(const CParamBlock& block, int32_t offset) const {
    return StoredMacroText(block, offset, kParamMaterial);
}

// ---- PARAM ----

void CParamType_Param::Parse(const std::string& text, CParamBlock& block,
                             const FixedString128& key) {
    if (uint8_t* payload = block.PrepareSet(key, kParamParamName)) {
        // Stores the bare name, not the macro form, because ReadParamName hands this text out as
        // it is; Format puts "PARAM(" and ")" back around it.
        StoreText(payload + kText, text);
    }
}

std::string CParamType_Param::Format(const CParamBlock& block, int32_t offset) const {
    if (!IsSlotOf(block, offset, kParamParamName)) {
        return std::string();
    }
    return "PARAM(" + LoadText(block.PayloadAt(offset) + kText) + ")";
}

// ---- PIXELS ----

void CParamType_Pixels::Parse(const std::string& text, CParamBlock& block,
                              const FixedString128& key) {
    vertix::Ref<vertix::video::CImage> image;
    // The image is loaded while parsing. With no driver or texture manager the value still gets
    // its text, and PeekImage answers null for it.
    if (mDriver != nullptr && mDriver->getTextureManager() != nullptr) {
        image = mDriver->getTextureManager()->readImageFile(text.c_str());
    }
    uint8_t* payload = block.PrepareSet(key, kParamPixels);
    if (payload == nullptr) {
        return;
    }
    StoreText(payload + kText, MacroText(text));
    StoreCounted(payload + kCounted, image.get());
}

std::string CParamType_Pixels::Format(const CParamBlock& block, int32_t offset) const {
    return StoredMacroText(block, offset, kParamPixels);
}

// ---- PASS ----

void CParamType_Pass::Parse(const std::string& text, CParamBlock& block,
                            const FixedString128& key) {
    // Becomes an ordinary string value with no type code of its own. Format therefore tests for
    // kParamString and returns the bare text without a macro around it.
    block.SetString(key, text);
}

std::string CParamType_Pass::Format(const CParamBlock& block, int32_t offset) const {
    return IsSlotOf(block, offset, kParamString) ? LoadText(block.PayloadAt(offset))
                                                 : std::string();
}

// ---- PRET ----

void CParamType_PassResult::Parse(const std::string& text, CParamBlock& block,
                                  const FixedString128& key) {
    const std::vector<std::string> items = SplitMacroArguments(text);
    // Without its attachment the value names no texture at all.
    if (items.size() < 2) {
        Refuse(Token(), text, "a pass result needs a pass and an attachment");
        return;
    }
    uint8_t* payload = block.PrepareSet(key, kParamPassResult);
    if (payload == nullptr) {
        return;
    }
    StoreText(payload + kText, MacroText(text));
    // Both parts are stored apart from the macro text, so ReadPassName and ReadAttachmentKey need
    // no parsing. Items after the second stay in the macro text alone.
    StoreText(payload + kPretPass, items[0]);
    StoreAs(payload + kPretKey, FixedString128(items[1]));
}

std::string CParamType_PassResult::Format(const CParamBlock& block, int32_t offset) const {
    return StoredMacroText(block, offset, kParamPassResult);
}

// ---- RTA ----

void CParamType_RenderTargetAttachment::Parse(const std::string& text, CParamBlock& block,
                                              const FixedString128& key) {
    uint8_t* payload = block.PrepareSet(key, kParamRenderTargetAttachment);
    if (payload == nullptr) {
        return;
    }
    StoreText(payload + kText, MacroText(text));
    // The key is made from the whole argument text, without splitting, so commas or spaces in it
    // become part of the key.
    StoreAs(payload + kRtaKey, FixedString128(text));
}

std::string CParamType_RenderTargetAttachment::Format(const CParamBlock& block,
                                                      int32_t offset) const {
    return StoredMacroText(block, offset, kParamRenderTargetAttachment);
}

// ---- RTO ----

namespace {

// TYPE+FORMAT: both parts are needed, and only those two.
bool ParseAttachment(const std::string& item, int32_t& type, int32_t& format) {
    // Empty parts are kept, so "A++B" splits into three and is refused instead of passing as
    // "A+B".
    const std::vector<std::string> parts = SplitEach(item, '+');
    if (parts.size() != 2) {
        return false;
    }
    type = RenderTargetEnumTable::Value(parts[0]);
    format = RenderTargetEnumTable::Value(parts[1]);
    return true;
}

}  // namespace

// Writes every field, so a payload that described a sized target before keeps none of its old size
// or formats when it is reused for a plain reference.
static void StoreRenderTargetObject(uint8_t* payload, const SRenderTargetObjectDesc& desc) {
    StoreText(payload + kText, desc.text);
    StoreAs(payload + kRtoKey, desc.key);
    // The flag takes one byte; clearing four first leaves no stale bytes between it and the width.
    std::memset(payload + kRtoRelative, 0, 4);
    payload[kRtoRelative] = desc.relative ? 1 : 0;
    StoreAs(payload + kRtoWidth, desc.width);
    StoreAs(payload + kRtoHeight, desc.height);
    StoreAs(payload + kRtoColorType, desc.colorType);
    StoreAs(payload + kRtoDepthType, desc.depthType);
    StoreAs(payload + kRtoColorFormat, desc.colorFormat);
    StoreAs(payload + kRtoDepthFormat, desc.depthFormat);
    StoreAs(payload + kRtoDefined, desc.defined);
}

void CParamType_RenderTargetObject::Parse(const std::string& text, CParamBlock& block,
                                          const FixedString128& key) {
    const std::vector<std::string> items = SplitMacroArguments(text);
    SRenderTargetObjectDesc desc;
    // A single item refers to a target by name: just the key is set and the other fields keep the
    // description's defaults.
    if (items.size() == 1) {
        desc.key = FixedString128(items[0]);
    } else {
        // An anonymous target needs its size and colour attachment; anything
        // less (or more) would make a target nobody described.
        if (items.size() < 3 || items.size() > 4) {
            Refuse(Token(), text, "expected a name, or a name, size, colour and depth");
            return;
        }
        std::string size = items[1];
        // A leading '%' marks the size as relative and is removed before the numbers are read:
        // "%50x25" gives relative, width 50 and height 25, while "640x360" gives those numbers
        // with the flag left alone.
        if (!size.empty() && size[0] == '%') {
            desc.relative = true;
            size.erase(0, 1);
        }
        const std::vector<std::string> sides = SplitEach(size, 'x');
        if (sides.size() != 2 || !ParseDecimalInt(sides[0], desc.width) ||
            !ParseDecimalInt(sides[1], desc.height)) {
            Refuse(Token(), text, "the size is not WIDTHxHEIGHT");
            return;
        }
        // The depth attachment is optional; with three items its type and format keep their
        // defaults.
        if (!ParseAttachment(items[2], desc.colorType, desc.colorFormat) ||
            (items.size() == 4 && !ParseAttachment(items[3], desc.depthType, desc.depthFormat))) {
            Refuse(Token(), text, "an attachment is not TYPE+FORMAT");
            return;
        }
        // Set only for a target described in full, which lets a reader tell it from a reference by
        // name.
        desc.defined = 1;
    }
    // Every refusal above returns before this point, so a bad text leaves the block unchanged.
    uint8_t* payload = block.PrepareSet(key, kParamRenderTargetObject);
    if (payload == nullptr) {
        return;
    }
    desc.text = MacroText(text);
    StoreRenderTargetObject(payload, desc);
}

std::string CParamType_RenderTargetObject::Format(const CParamBlock& block, int32_t offset) const {
    return StoredMacroText(block, offset, kParamRenderTargetObject);
}

// ---- STR_TOKENS ----

void CParamType_StrTokens::Parse(const std::string& text, CParamBlock& block,
                                 const FixedString128& key) {
    uint8_t* payload = block.PrepareSet(key, kParamTextList);
    if (payload == nullptr) {
        return;
    }
    // The payload holds just a pointer to an owned vector. It is null the first time; later parses
    // reuse the vector and replace its contents.
    auto* list = LoadAs<std::vector<std::string>*>(payload);
    if (list == nullptr) {
        list = new std::vector<std::string>();
        StoreAs(payload, list);
    }
    *list = SplitMacroArguments(text);
}

std::string CParamType_StrTokens::Format(const CParamBlock& block, int32_t offset) const {
    std::vector<std::string> tokens;
    // The text is rebuilt from the tokens because no macro text is stored for this type: "a,  b"
    // comes back as "STR_TOKENS(a,b)".
    if (!ReadTokens(block, offset, tokens)) {
        return std::string();
    }
    std::string out = "STR_TOKENS(";
    for (size_t k = 0; k < tokens.size(); ++k) {
        out += (k > 0 ? "," : "") + tokens[k];
    }
    return out + ")";
}

void CMtlParamTypeProvider::RegisterTypes(CParamGroupSet& set) {
    set.RegisterType(new CParamType_Mtl(mDriver, mFactory), true);
    set.RegisterType(new CParamType_Param(), true);
}

// ---- Readers ----

SRenderTargetObjectDesc ReadRenderTargetObject(const CParamBlock& block, int32_t offset) {
    SRenderTargetObjectDesc desc;
    // There is no separate sign of failure: a slot of another type gives a description with its
    // default fields.
    if (!IsSlotOf(block, offset, kParamRenderTargetObject)) {
        return desc;
    }
    const uint8_t* payload = block.PayloadAt(offset);
    desc.text = LoadText(payload + kText);
    desc.key = LoadAs<FixedString128>(payload + kRtoKey);
    desc.relative = payload[kRtoRelative] != 0;
    desc.width = LoadAs<int32_t>(payload + kRtoWidth);
    desc.height = LoadAs<int32_t>(payload + kRtoHeight);
    desc.colorType = LoadAs<int32_t>(payload + kRtoColorType);
    desc.depthType = LoadAs<int32_t>(payload + kRtoDepthType);
    desc.colorFormat = LoadAs<int32_t>(payload + kRtoColorFormat);
    desc.depthFormat = LoadAs<int32_t>(payload + kRtoDepthFormat);
    desc.defined = LoadAs<int32_t>(payload + kRtoDefined);
    return desc;
}

// Does in code what the one-name form of the macro does, except that no macro text is set, so the
// description's default text is stored.
void WriteRenderTargetReference(CParamBlock& block, const FixedString128& key,
                                const FixedString128& target) {
    uint8_t* payload = block.PrepareSet(key, kParamRenderTargetObject);
    if (payload == nullptr) {
        return;
    }
    SRenderTargetObjectDesc desc;
    desc.key = target;
    StoreRenderTargetObject(payload, desc);
}

// Accepts both value types that name an attachment, whose keys lie at different offsets. When it
// answers false, `key` is unchanged.
bool ReadAttachmentKey(const CParamBlock& block, int32_t offset, FixedString128& key) {
    if (IsSlotOf(block, offset, kParamRenderTargetAttachment)) {
        key = LoadAs<FixedString128>(block.PayloadAt(offset) + kRtaKey);
        return true;
    }
    if (IsSlotOf(block, offset, kParamPassResult)) {
        key = LoadAs<FixedString128>(block.PayloadAt(offset) + kPretKey);
        return true;
    }
    return false;
}

bool ReadPassName(const CParamBlock& block, int32_t offset, std::string& pass) {
    if (!IsSlotOf(block, offset, kParamPassResult)) {
        return false;
    }
    pass = LoadText(block.PayloadAt(offset) + kPretPass);
    return true;
}

// True means only that the slot is a setter value. The function may still be null, when its name
// was not registered at parsing, so test it before calling.
bool ReadMaterialSetter(const CParamBlock& block, int32_t offset, SMaterialSetterValue& value) {
    if (!IsSlotOf(block, offset, kParamMaterialSetter)) {
        return false;
    }
    const uint8_t* payload = block.PayloadAt(offset);
    value.function = LoadAs<MaterialSetterFn>(payload + kSetterFunction);
    value.user = LoadAs<void*>(payload + kSetterUser);
    for (int k = 0; k < 4; ++k) {
        value.arguments[k] = LoadAs<FixedString128>(payload + kSetterArguments + 16 * k);
    }
    return true;
}

void ReplaceWithSetter(CParamBlock& block, const FixedString128& key, const std::string& text,
                       const SMaterialSetter& setter) {
    uint8_t* payload = block.AddValue(key, kParamMaterialSetter);
    if (payload == nullptr) {
        return;
    }
    // The text is stored exactly as given, with no macro form added, and is what Format will
    // return.
    StoreText(payload + kText, text);
    StoreAs(payload + kSetterFunction, setter.function);
    StoreAs(payload + kSetterUser, setter.user);
    // A setter bound this way has no arguments; writing all four clears any that an earlier setter
    // value left in the payload.
    for (int k = 0; k < 4; ++k) {
        StoreAs(payload + kSetterArguments + 16 * k, EmptySetterArgument());
    }
}

// The outputs are written only on success. The fourth stored integer is not handed out.
bool ReadDayTime(const CParamBlock& block, int32_t offset, int32_t& hours, int32_t& minutes,
                 int32_t& seconds) {
    if (!IsSlotOf(block, offset, kParamDayTime)) {
        return false;
    }
    const uint8_t* payload = block.PayloadAt(offset);
    hours = LoadAs<int32_t>(payload + kDayHours);
    minutes = LoadAs<int32_t>(payload + kDayHours + 4);
    seconds = LoadAs<int32_t>(payload + kDayHours + 8);
    return true;
}

// Borrowed pointer: no reference is added, so it stays good only while the value or another holder
// keeps the material. Grab it to keep it longer. Null means either another slot type or a value
// without a material.
vertix::video::CMaterial* PeekMaterial(const CParamBlock& block, int32_t offset) {
    if (!IsSlotOf(block, offset, kParamMaterial)) {
        return nullptr;
    }
    return static_cast<vertix::video::CMaterial*>(
        LoadAs<vertix::IRefCounted*>(block.PayloadAt(offset) + kCounted));
}

// Borrowed in the same way as PeekMaterial's result; replacing the value can free the image.
vertix::video::CImage* PeekImage(const CParamBlock& block, int32_t offset) {
    if (!IsSlotOf(block, offset, kParamPixels)) {
        return nullptr;
    }
    return static_cast<vertix::video::CImage*>(
        LoadAs<vertix::IRefCounted*>(block.PayloadAt(offset) + kCounted));
}

void WriteMaterialValue(CParamBlock& block, const FixedString128& key, const std::string& text,
                        vertix::video::CMaterial* material) {
    if (uint8_t* payload = block.PrepareSet(key, kParamMaterial)) {
        StoreText(payload + kText, text);
        // Takes a reference of its own and releases the material held before; a null material
        // leaves the value empty but present.
        StoreMaterial(payload + kCounted, material);
    }
}

bool ReadParamName(const CParamBlock& block, int32_t offset, std::string& name) {
    if (!IsSlotOf(block, offset, kParamParamName)) {
        return false;
    }
    name = LoadText(block.PayloadAt(offset) + kText);
    return true;
}

bool ReadTokens(const CParamBlock& block, int32_t offset, std::vector<std::string>& tokens) {
    if (!IsSlotOf(block, offset, kParamTextList)) {
        return false;
    }
    const auto* list = LoadAs<const std::vector<std::string>*>(block.PayloadAt(offset));
    // Hands out a copy, so the caller may change it freely. A list never filled reads as empty and
    // still counts as success.
    tokens = list != nullptr ? *list : std::vector<std::string>();
    return true;
}
