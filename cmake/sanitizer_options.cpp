// Sanitizer defaults compiled into every test program, so that a test run by
// hand behaves as it does under CTest: stop at the first fault.
extern "C" {
const char* __asan_default_options() {
    return "halt_on_error=1:detect_leaks=1:allocator_may_return_null=1:strict_string_checks=1";
}
const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }
}
