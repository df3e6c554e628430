// The device's address book. A Linux host has none, so the contacts come
// from a JSON fixture (the setting "social.contactsFile", or what a test
// installs), and the answers the system would give are switches: access
// granted or refused (with an error code or without an error object), a
// book that cannot be opened ("no handle"), a book that gives no array of
// people. The access answer arrives on a worker thread, as on the device.
//
// Fixture syntax: a JSON array of contacts,
//   [{"first": "Ann", "last": "Lee", "emails": ["ann@x.org"], "phones": ["+1 (555) 010-2"]}]
// every member optional; null stands for a property or a value without text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::social {

struct Contact {
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    // Absent: the person has no such property. A value without text is
    // an absent element.
    std::optional<std::vector<std::optional<std::string>>> emails;
    std::optional<std::vector<std::optional<std::string>>> phones;
};

// Reads a fixture; false with a message naming what is wrong.
bool ParseContacts(std::string_view text, std::vector<Contact>& contacts, std::string& error);

struct AddressBookSetup {
    std::vector<Contact> contacts;
    bool accessGranted = true;
    // The error object a refusal carries; none for a refusal without one.
    std::optional<int64_t> refusalErrorCode;
    bool noHandle = false;
    bool noPeopleArray = false;
};

// Replaces what the address book answers (tests and the program's start-up).
void SetAddressBook(AddressBookSetup setup);
// Back to the settings: the fixture file is read again at the next open.
void ResetAddressBook();

class AddressBook {
public:
    // The opened book; null when the system gives no handle.
    static std::unique_ptr<AddressBook> Create();

    // Asks the user for access; `completion` runs once on a worker thread
    // with the answer and the error code of a refusal that has an error.
    void RequestAccess(std::function<void(bool granted, std::optional<int64_t> errorCode)> completion);
    // Every person in the book's order; none when the book gives no array.
    std::optional<std::vector<Contact>> CopyArrayOfAllPeople() const;

private:
    explicit AddressBook(AddressBookSetup setup) : setup_(std::move(setup)) {}
    AddressBookSetup setup_;
};

}  // namespace platform::social
