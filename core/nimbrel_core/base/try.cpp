/*
 * Reports a failed `MUST` on stderr with its place and expression, then aborts the program.
 */
#include "nimbrel_core/base/try.hpp"

#include <cstdio>
#include <cstdlib>

namespace nimbrel_core::detail {

void must_failed(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: MUST(%s) failed\n", file, line, expression);
    std::abort();
}

} // namespace nimbrel_core::detail
