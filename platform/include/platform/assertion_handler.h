// The stand-in for the OS's exception raised on a programming error inside a
// platform class. Here it never aborts: the text is logged and kept, so that a
// test can see which contract a caller broke.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Logs "[platform] assertion: <text>" and records the text. Any thread.
void ReportAssertion(const std::string& text);
// The assertion of a C-style check: function, file, line and condition.
void ReportAssertion(const char* function, const char* file, int line, const char* condition);
// What was reported since the last clear, oldest first.
std::vector<std::string> RecordedAssertions();
void ClearRecordedAssertions();

}  // namespace platform
