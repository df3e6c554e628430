/*
 * Opens address books from a setup that is either installed in the process or built from the
 * settings, where a JSON file may supply the contacts. Create gives each book its own setup, so
 * installing another one later affects books opened afterwards. ParseContacts accepts a list as a
 * whole or not at all: the first bad contact empties the result and fills in the error. gLock
 * guards gSetup, the state shared between threads here.
 */
#include "platform/social/address_book.h"

#include <rapidjson/document.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/settings.h"

namespace platform::social {

namespace {

std::mutex gLock;
std::optional<AddressBookSetup> gSetup;

// An absent or null name is no error: it leaves `out` as it was and returns true. False means a
// value of the wrong type, with `error` naming the contact by its position from 0.
bool ReadName(const rapidjson::Value& contact, const char* key, std::optional<std::string>& out,
              size_t index, std::string& error) {
    auto member = contact.FindMember(key);
    if (member == contact.MemberEnd() || member->value.IsNull())
        return true;
    if (!member->value.IsString()) {
        error = "contact " + std::to_string(index) + ": \"" + key + "\" is not a text";
        return false;
    }
    out = std::string(member->value.GetString(), member->value.GetStringLength());
    return true;
}

// Follows ReadName for absent and null members. An empty list is still a list, so `out` then holds
// a vector without items.
bool ReadValues(const rapidjson::Value& contact, const char* key,
                std::optional<std::vector<std::optional<std::string>>>& out, size_t index,
                std::string& error) {
    auto member = contact.FindMember(key);
    if (member == contact.MemberEnd() || member->value.IsNull())
        return true;
    if (!member->value.IsArray()) {
        error = "contact " + std::to_string(index) + ": \"" + key + "\" is not a list";
        return false;
    }
    std::vector<std::optional<std::string>> values;
    for (const rapidjson::Value& value : member->value.GetArray()) {
        if (value.IsNull()) {
            // A null item keeps its place as an empty optional: ["a", null] gives two values, the
            // second without text.
            values.emplace_back();
        } else if (value.IsString()) {
            values.emplace_back(std::string(value.GetString(), value.GetStringLength()));
        } else {
            error = "contact " + std::to_string(index) + ": a value of \"" + key +
                    "\" is not a text";
            return false;
        }
    }
    out = std::move(values);
    return true;
}

// The installed setup, or the one the settings name (read on each open, so
// a test or a run may change the file between queries).
AddressBookSetup CurrentSetup() {
    {
        // The lock ends with this block, so it is not held while the settings and the contacts
        // file are read.
        std::lock_guard<std::mutex> lock(gLock);
        if (gSetup)
            return *gSetup;
    }
    AddressBookSetup setup;
    setup.accessGranted = platform::GetSettingBool("social.contactsAccess", true);
    setup.noHandle = platform::GetSettingBool("social.contactsNoHandle", false);
    setup.noPeopleArray = platform::GetSettingBool("social.contactsNoPeople", false);
    // -1 is both the fallback and the lowest value allowed, and means no code; 0 is a code like
    // any other.
    const int64_t code = platform::GetSettingInt("social.contactsRefusalCode", -1, -1, INT32_MAX);
    if (code >= 0)
        setup.refusalErrorCode = code;
    const std::string path = platform::GetSetting("social.contactsFile", "");
    if (!path.empty()) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        // A file that cannot be opened and one that does not parse end the same way; the error
        // text is dropped.
        if (!in || !ParseContacts(text.str(), setup.contacts, error)) {
            // A broken fixture is a book that gives no people.
            setup.contacts.clear();
            setup.noPeopleArray = true;
        }
    }
    return setup;
}

}  // namespace

bool ParseContacts(std::string_view text, std::vector<Contact>& contacts, std::string& error) {
    contacts.clear();
    rapidjson::Document document;
    // The iterative parser keeps its nesting on the heap, so deeply nested input does not exhaust
    // the call stack. The length is passed because a string_view need not end in NUL.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError()) {
        error = "contacts: not JSON (at byte " + std::to_string(document.GetErrorOffset()) + ")";
        return false;
    }
    if (!document.IsArray()) {
        error = "contacts: the top level is not a list";
        return false;
    }
    size_t index = 0;
    for (const rapidjson::Value& entry : document.GetArray()) {
        if (!entry.IsObject()) {
            error = "contact " + std::to_string(index) + " is not an object";
            contacts.clear();
            return false;
        }
        Contact contact;
        if (!ReadName(entry, "first", contact.firstName, index, error) ||
            !ReadName(entry, "last", contact.lastName, index, error) ||
            !ReadValues(entry, "emails", contact.emails, index, error) ||
            !ReadValues(entry, "phones", contact.phones, index, error)) {
            // Drops the contacts already read, so a caller never sees part of a list.
            contacts.clear();
            return false;
        }
        contacts.push_back(std::move(contact));
        ++index;
    }
    return true;
}

void SetAddressBook(AddressBookSetup setup) {
    std::lock_guard<std::mutex> lock(gLock);
    gSetup = std::move(setup);
}

void ResetAddressBook() {
    std::lock_guard<std::mutex> lock(gLock);
    gSetup.reset();
}

std::unique_ptr<AddressBook> AddressBook::Create() {
    AddressBookSetup setup = CurrentSetup();
    if (setup.noHandle)
        return nullptr;
    return std::unique_ptr<AddressBook>(new AddressBook(std::move(setup)));
}

void AddressBook::RequestAccess(
    std::function<void(bool granted, std::optional<int64_t> errorCode)> completion) {
    const bool granted = setup_.accessGranted;
    // A grant carries no code, even when the setup has one. Both answers are copied here so that
    // the thread does not touch the book.
    const std::optional<int64_t> code = granted ? std::nullopt : setup_.refusalErrorCode;
    // The system answers from a queue of its own; the book may be gone by then.
    std::thread([completion = std::move(completion), granted, code] {
        if (completion)
            completion(granted, code);
    }).detach();
}

std::optional<std::vector<Contact>> AddressBook::CopyArrayOfAllPeople() const {
    if (setup_.noPeopleArray)
        return std::nullopt;
    return setup_.contacts;
}

}  // namespace platform::social
