// Reading a campaign and a fatigue group from the configuration, and the
// pointcut match with its conditions.
#include "crm/crm_campaign.h"

#include <json/writer.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Answer of the parsers when a required member is missing or has an unusable form. It is distinct
// from -35, which MatchPointcut gives when nothing matches.
constexpr int32_t kMalformed = -34;

struct TypeName {
    const char* text;
    uint32_t value;
};

// Names are compared exactly, so "Popup" is unknown. No entry has the value 0, which lets
// ParseAction use 0 for "not found".
constexpr TypeName kTypes[] = {
    {"popup", kCrmPopup},
    {"give_object", kCrmGiveObject},
    {"give_object_secured", kCrmGiveObjectSecured},
    {"give_bundle", kCrmGiveBundle},
    {"give_bundle_secured", kCrmGiveBundleSecured},
    {"launch_url", kCrmLaunchUrl},
    {"launch_store", kCrmLaunchStore},
    {"log", kCrmLog},
    {"log_name", kCrmLogName},
    {"log_stats", kCrmLogStats},
    {"show_notification_icon", kCrmNotificationIcon},
};

// Gives null for a missing key, for a null value and for an object that is no object at all, so
// callers need just one test. The pointer leads into the given value and holds only as long as
// that value is neither changed nor destroyed.
const Json::Value* Member(const Json::Value& object, const char* key) {
    if (!object.isObject())
        return nullptr;
    const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
    return found != nullptr && !found->isNull() ? found : nullptr;
}

// Both members are required. When the second one fails the first may already be stored, so callers
// drop the limit on false.
bool ReadLimit(const Json::Value& element, ImpressionLimit* limit) {
    const Json::Value* max = Member(element, "max");
    const Json::Value* interval = Member(element, "interval");
    return max != nullptr && interval != nullptr && CrmAsInt(*max, &limit->max) &&
           CrmAsInt(*interval, &limit->interval);
}

// FastWriter ends its text with a line feed, so the bundle [1] becomes "[1]" followed by a line
// feed.
std::string CompactText(const Json::Value& value) {
    Json::FastWriter writer;
    return writer.write(value);
}

// A threshold of a condition, read whole as a signed 64-bit number: an
// optional sign and the leading digits ("3.5" reads 3, "12abc" 12); a text
// without leading digits reads 0, one past the range saturates.
int64_t ConditionNumber(const std::string& text) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at >= text.size() || text[at] < '0' || text[at] > '9')
        return 0;
    uint64_t magnitude = 0;
    // The negative range reaches one further than the positive one, so the cap is 2^63 for
    // negative numbers and 2^63 - 1 for the others.
    const uint64_t cap = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                  : uint64_t(std::numeric_limits<int64_t>::max());
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const uint64_t digit = uint64_t(text[at] - '0');
        // Tests before multiplying, so the magnitude cannot wrap. For a positive number with
        // 922337203685477580 read so far, a next digit 7 gives the limit 922337203685477580 and
        // still fits exactly; a digit 8 gives a limit one lower and saturates. The remaining
        // digits no longer matter.
        if (magnitude > (cap - digit) / 10) {
            magnitude = cap;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    // 2^63 has no positive signed counterpart to negate, so the lowest value is returned directly.
    if (negative)
        return magnitude == cap ? std::numeric_limits<int64_t>::min() : -int64_t(magnitude);
    return int64_t(magnitude);
}

int64_t ArgumentNumber(const Json::Value& value) {
    // JsonCpp also says yes to whole reals in range, so 5.0 is taken here as 5.
    if (value.isInt64())
        return value.asInt64();
    // Only values above the signed range get this far, and they count as the largest signed
    // number.
    if (value.isUInt64())
        return std::numeric_limits<int64_t>::max();
    const double real = value.asDouble();
    if (std::isnan(real))
        return 0;
    // What is left are reals with a fraction, far smaller than these bounds, or values outside the
    // 64-bit range. The bounds lie just inside that range because casting a double beyond it is
    // undefined.
    if (real >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (real <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    // The cast drops the fraction towards zero, so an argument of 5.9 satisfies "== 5" and -2.7
    // counts as -2.
    return int64_t(real);
}

}  // namespace

bool CrmAsText(const Json::Value& value, std::string* out) {
    switch (value.type()) {
    case Json::stringValue:
        *out = value.asString();
        return true;
    case Json::intValue:
        *out = std::to_string(value.asLargestInt());
        return true;
    case Json::uintValue:
        *out = std::to_string(value.asLargestUInt());
        return true;
    case Json::realValue: {
        const double real = value.asDouble();
        // Infinity and NaN have no digits to print.
        if (!std::isfinite(real))
            return false;
        // The largest double has 309 digits before the point, so with sign and terminator the text
        // fits.
        char text[400];
        // The fraction is cut, not rounded: 3.7 gives "3". A value such as -0.4 truncates to
        // negative zero and prints as "-0", which the next line turns into "0".
        std::snprintf(text, sizeof text, "%.0f", std::trunc(real));
        *out = std::string(text) == "-0" ? "0" : text;
        return true;
    }
    case Json::booleanValue:
        *out = value.asBool() ? "true" : "false";
        return true;
    default:
        return false;
    }
}

bool CrmAsInt(const Json::Value& value, int32_t* out) {
    switch (value.type()) {
    case Json::intValue:
    case Json::uintValue:
        // An integer outside 32 bits, such as 2147483648, is refused instead of wrapping.
        if (!value.isInt())
            return false;
        *out = value.asInt();
        return true;
    case Json::realValue: {
        const double real = std::trunc(value.asDouble());
        // Written as a negated range test so that NaN, for which each comparison is false, is
        // refused too. The fraction is already gone here, so 2147483647.9 still passes as
        // 2147483647.
        if (!(real >= -2147483648.0 && real <= 2147483647.0))
            return false;
        *out = int32_t(real);
        return true;
    }
    case Json::booleanValue:
        *out = value.asBool() ? 1 : 0;
        return true;
    default:
        return false;
    }
}

// Any number other than zero is true, even 0.5, which CrmAsInt would cut to 0. Strings are
// refused, so "false" in quotes leaves the caller's default in place.
bool CrmAsBool(const Json::Value& value, bool* out) {
    switch (value.type()) {
    case Json::booleanValue:
        *out = value.asBool();
        return true;
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
        *out = value.asDouble() != 0.0;
        return true;
    default:
        return false;
    }
}

// The text goes through a local, so the output changes only on success.
int32_t ReadRequiredString(const Json::Value& object, CrmForm, const char* key, std::string& out) {
    const Json::Value* found = Member(object, key);
    std::string text;
    if (found == nullptr || !CrmAsText(*found, &text))
        return kMalformed;
    out = text;
    return 0;
}

// False covers an absent key, a null and a value without a text form (array, object, non-finite
// real) alike; the output then keeps what it held.
bool ReadOptionalString(const Json::Value& object, CrmForm, const char* key, std::string& out) {
    const Json::Value* found = Member(object, key);
    std::string text;
    if (found == nullptr || !CrmAsText(*found, &text))
        return false;
    out = text;
    return true;
}

// --- FatigueGroup ---

int32_t FatigueGroup::Parse(const Json::Value& group) {
    const Json::Value* name = Member(group, "name");
    // The name must be a real string, whereas a campaign's "fatigue_group" may also be a number
    // converted to text: a campaign asking for 3 looks for a group named "3".
    if (name == nullptr || !name->isString())
        return kMalformed;
    name_ = name->asString();
    const Json::Value* limits = Member(group, "limit");
    // A group without limits is valid; its retention stays 0.
    if (limits == nullptr)
        return 0;
    if (!limits->isArray())
        return kMalformed;
    for (const Json::Value& element : *limits) {
        ImpressionLimit limit;
        if (!ReadLimit(element, &limit))
            return kMalformed;
        limits_.push_back(limit);
        // The retention ends up as the longest interval of all limits: intervals of 60 and 3600
        // give 3600.
        if (uint32_t(limit.interval) > retention_)
            retention_ = uint32_t(limit.interval);
    }
    return 0;
}

// --- Actions: the configuration ---

Actions::Actions(CrmManager* manager) : manager_(manager) {}

// The common members come first, the ones that depend on the type second, and the first failure
// ends the parse. Both halves fill the members and the action record as they go, so after a
// non-zero result the object is only partly filled and is not fit for use.
int32_t Actions::Parse(const Json::Value& campaign) {
    const int32_t result = ParseCampaign(campaign);
    return result != 0 ? result : ParseAction(campaign);
}

int32_t Actions::ParseCampaign(const Json::Value& campaign) {
    if (ReadRequiredString(campaign, CrmForm::Text, "id", id_) != 0)
        return kMalformed;
    // From here on each accepted member is copied into the action record, the JSON that
    // GetActionData returns.
    actionData_["campaign_id"] = id_;
    if (const Json::Value* priority = Member(campaign, "priority")) {
        int32_t value = 0;
        // An optional member of the wrong form is skipped without failing the campaign: the
        // priority stays 0 and the record does not mention it.
        if (CrmAsInt(*priority, &value)) {
            priority_ = value;
            actionData_["priority"] = value;
        }
    }
    if (const Json::Value* offline = Member(campaign, "offline")) {
        bool value = true;
        if (CrmAsBool(*offline, &value)) {
            offline_ = value;
            actionData_["offline"] = value;
        }
    }
    // Only the name is kept here; the group itself is tied on later by AttachFatigueGroup.
    if (ReadOptionalString(campaign, CrmForm::Text, "fatigue_group", fatigueGroupName_))
        actionData_["fatigue_group"] = fatigueGroupName_;
    priorityGroup_.clear();
    std::string group;
    if (ReadOptionalString(campaign, CrmForm::Text, "priority_group", group)) {
        // The name "no_prio_group" opts out: it is stored as an empty group. Since this branch was
        // taken, a campaign of priority 5 that names it does not fall into the default group below
        // either.
        priorityGroup_ = group == "no_prio_group" ? std::string() : group;
        actionData_["priority_group"] = priorityGroup_;
    } else if (priority_ >= 1) {
        // Positive priorities without a group share one; the record does
        // not say so, as the server did not.
        priorityGroup_ = "default_prio_group";
    }
    // A "limit" that is no array is ignored, but one bad element inside an array fails the whole
    // campaign.
    if (const Json::Value* limitList = Member(campaign, "limit"); limitList && limitList->isArray()) {
        for (const Json::Value& element : *limitList) {
            ImpressionLimit limit;
            if (!ReadLimit(element, &limit))
                return kMalformed;
            limits.push_back(limit);
        }
    }
    const Json::Value* frequency = Member(campaign, "frequency");
    if (frequency == nullptr)
        return kMalformed;
    int32_t whole = 0;
    // Reals are read directly because CrmAsInt would cut 0.5 to 0. Integers and booleans go
    // through it, so true becomes 1.
    if (frequency->type() == Json::realValue) {
        frequency_ = frequency->asDouble();
    } else if (CrmAsInt(*frequency, &whole)) {
        frequency_ = whole;
    } else {
        // A frequency that is no number leaves nothing to draw against.
        return kMalformed;
    }
    if (!std::isfinite(frequency_))
        return kMalformed;
    // Without an array here pointcuts_ stays null, and MatchPointcut answers -35 for each name.
    if (const Json::Value* points = Member(campaign, "pointcuts"); points && points->isArray())
        pointcuts_ = *points;
    return 0;
}

int32_t Actions::ParseAction(const Json::Value& campaign) {
    if (ReadRequiredString(campaign, CrmForm::Text, "type", typeText_) != 0)
        return kMalformed;
    actionType_ = 0;
    for (const TypeName& type : kTypes) {
        if (typeText_ == type.text) {
            actionType_ = type.value;
            break;
        }
    }
    // An action the dispatch does not know would be counted and never run.
    if (actionType_ == 0)
        return kMalformed;
    actionData_["crm_action_type"] = int32_t(actionType_);
    // Accepts strings only; the helper after it also converts numbers and booleans to text.
    auto requiredString = [&](const char* key) {
        const Json::Value* found = Member(campaign, key);
        if (found == nullptr || !found->isString())
            return false;
        actionData_[key] = found->asString();
        return true;
    };
    auto requiredText = [&](const char* key) {
        std::string text;
        if (ReadRequiredString(campaign, CrmForm::Text, key, text) != 0)
            return false;
        actionData_[key] = text;
        return true;
    };
    // The key is written even when the campaign lacks it, with an empty text, so a reader of the
    // record finds it in either case.
    auto optionalText = [&](const char* key) {
        std::string text;
        ReadOptionalString(campaign, CrmForm::Text, key, text);
        actionData_[key] = text;
    };
    switch (actionType_) {
    case kCrmPopup:
        return requiredString("popup_id") ? 0 : kMalformed;
    case kCrmGiveObject:
    case kCrmGiveObjectSecured: {
        if (!requiredString("item"))
            return kMalformed;
        const Json::Value* quantity = Member(campaign, "quantity");
        int32_t count = 0;
        if (quantity == nullptr || !CrmAsInt(*quantity, &count))
            return kMalformed;
        actionData_["quantity"] = Json::UInt(uint32_t(count));
        optionalText("description");
        return 0;
    }
    case kCrmGiveBundle:
    case kCrmGiveBundleSecured: {
        // Any JSON value but null is accepted. The record carries it twice, as JSON and as text.
        const Json::Value* bundle = Member(campaign, "bundle");
        if (bundle == nullptr)
            return kMalformed;
        actionData_["bundle"] = *bundle;
        actionData_["bundle_string"] = CompactText(*bundle);
        optionalText("description");
        return 0;
    }
    case kCrmLaunchUrl:
        return requiredString("url") ? 0 : kMalformed;
    case kCrmLogStats:
        return requiredString("stats_name") ? 0 : kMalformed;
    case kCrmNotificationIcon:
        optionalText("notification_end_date");
        optionalText("notification_text");
        return requiredText("icon") && requiredText("redirect_type") &&
                       requiredText("redirect_content")
                   ? 0
                   : kMalformed;
    // Launching the store, "log" and "log_name" need nothing beyond their type.
    default:
        return 0;
    }
}

// The name must equal the one the campaign asked for; on a mismatch or a null pointer any group
// attached earlier stays. The campaign then shares ownership of the group, so impressions added to
// it are seen by each campaign holding it.
bool Actions::AttachFatigueGroup(const std::shared_ptr<FatigueGroup>& group) {
    if (!group || group->GetName() != fatigueGroupName_)
        return false;
    fatigueGroup_ = group;
    return true;
}

// --- Pointcuts and conditions ---

int32_t Actions::MatchPointcut(const std::string& name, const Json::Value& arguments) {
    if (!pointcuts_.isArray())
        return -35;
    for (const Json::Value& entry : pointcuts_) {
        // Several entries may carry the same name. They are alternatives tried in order, and the
        // first whose conditions all hold wins.
        const Json::Value* entryName = Member(entry, "name");
        if (entryName == nullptr || !entryName->isString() || entryName->asString() != name)
            continue;
        const Json::Value* conditions = Member(entry, "conditions");
        // Absent, empty or non-array conditions mean the name alone is enough. The text of an
        // earlier match is cleared so that it does not linger.
        if (conditions == nullptr || !conditions->isArray() || conditions->empty()) {
            matchedConditions_.clear();
            return 0;
        }
        if (!EvaluateConditions(*conditions, arguments))
            continue;
        // Reached only after EvaluateConditions found each element to be a string. Two conditions
        // give for example "quantity > 5, store == online".
        std::string joined;
        for (const Json::Value& condition : *conditions) {
            if (!joined.empty())
                joined += ", ";
            joined += condition.asString();
        }
        matchedConditions_ = joined;
        return 0;
    }
    // On this path matchedConditions_ still holds the text of the last successful match, so it is
    // meaningful only after a 0.
    return -35;
}

bool EvaluateConditions(const Json::Value& conditions, const Json::Value& arguments) {
    if (!conditions.isArray())
        return false;
    // Starts true, so an empty array holds; a single failing or incomplete condition makes the
    // result false.
    bool all = true;
    for (const Json::Value& condition : conditions) {
        if (!condition.isString())
            return false;
        const std::string text = condition.asString();
        // Splits at spaces: "quantity > -5" gives the key "quantity", the operator ">" and the
        // value "-5". Extra spaces before the key or the operator are skipped.
        size_t at = text.find_first_not_of(' ');
        size_t end = at == std::string::npos ? std::string::npos : text.find(' ', at);
        if (end == std::string::npos) {
            all = false;  // a key alone compares with nothing
            continue;
        }
        const std::string key = text.substr(at, end - at);
        at = text.find_first_not_of(' ', end);
        end = at == std::string::npos ? std::string::npos : text.find(' ', at);
        // The operator must be followed by a space: "store ==" fails, while "store == " goes on
        // with an empty value.
        if (end == std::string::npos) {
            all = false;
            continue;
        }
        const std::string op = text.substr(at, end - at);
        // The value is all that follows one single space, further spaces included. "store ==
        // online" with two spaces therefore compares with " online", and a number after two spaces
        // reads as 0.
        const std::string value = text.substr(end + 1);
        if (!EvaluateCondition(key, op, value, arguments))
            all = false;
    }
    return all;
}

bool EvaluateCondition(const std::string& key, const std::string& op, const std::string& value,
                       const Json::Value& arguments) {
    const Json::Value* argument = Member(arguments, key.c_str());
    // A missing argument fails the condition for each operator, "!=" included. The lookup by C
    // string would end at a zero byte and could find a shorter key, so keys containing one are
    // refused.
    if (argument == nullptr || key.find('\0') != std::string::npos)
        return false;
    switch (argument->type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue: {
        // The argument's type picks the comparison, and both sides become signed 64-bit numbers:
        // 99999999999 against "-5" is compared without loss. A value without leading digits, such
        // as "online", counts as 0.
        const int64_t left = ArgumentNumber(*argument);
        const int64_t right = ConditionNumber(value);
        if (op == ">")
            return left > right;
        if (op == "<")
            return left < right;
        if (op == "==")
            return left == right;
        if (op == "!=")
            return left != right;
        return false;
    }
    case Json::booleanValue: {
        // Only the exact text "true" means true. Any other text counts as false, so "flag == yes"
        // holds when the flag is false.
        const bool right = value == "true";
        if (op == "==")
            return argument->asBool() == right;
        if (op == "!=")
            return argument->asBool() != right;
        return false;
    }
    // Strings know only equality, compared exactly and with regard to case; "<" and ">" are false
    // even if both texts look like numbers.
    case Json::stringValue:
        if (op == "==")
            return argument->asString() == value;
        if (op == "!=")
            return argument->asString() != value;
        return false;
    default:
        return false;
    }
}
