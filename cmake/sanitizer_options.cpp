// Sanitizer defaults compiled into every test program, so that a test run by
// hand behaves as it does under CTest: stop at the first fault.
extern "C" {
// intercept_tls_get_addr=0: the runtime's record of dynamically allocated
// thread-local blocks misreads this C library's (glibc 2.36) entries for
// Mesa's modules, and the leak check at exit then scans a garbage range and
// crashes ("Tracer caught signal 11"). The blocks stay reachable through the
// modules that own them.
const char* __asan_default_options() {
    return "halt_on_error=1:detect_leaks=1:allocator_may_return_null=1:strict_string_checks=1:"
           "intercept_tls_get_addr=0";
}
const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}
const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1";
}
// Mesa's software driver is not instrumented, so ThreadSanitizer reports its
// internal locking as races. Reports from inside the driver are not ours.
const char* __tsan_default_suppressions() {
    return "called_from_lib:swrast_dri.so\n"
           "called_from_lib:libEGL_mesa.so.0\n"
           "called_from_lib:libgallium_dri.so\n"
           "race:swrast_dri.so\n"
           "race:libEGL_mesa.so.0\n";
}
}
