// The program is built without exceptions, so Boost calls this hook wherever
// it would throw (a failed lexical cast, for one). Boost declares the hook
// noreturn: a hook that logged and returned would hand control back to a
// caller compiled on the promise that it never comes back, so after the log
// line the process stops instead.
#include <boost/throw_exception.hpp>

#include <cstdlib>

#include "vertix/logger.h"

namespace {
[[noreturn]] void ReportAndStop() {
    vertix::log("Exception", vertix::ELL_WARNING);
    std::abort();
}
}  // namespace

namespace boost {

void throw_exception(const std::exception& /*e*/) {
    ReportAndStop();
}

void throw_exception(const std::exception& /*e*/, const boost::source_location& /*location*/) {
    ReportAndStop();
}

}  // namespace boost
