#pragma once

// The two ways to take the value out of a result. They sit on the floor
// below every other module, apart from `NimbrelError`, so that the lower
// layers (the JSON reader, the date parsers), whose results carry their own
// error types, can use them without depending on the error module above
// them.

#include <expected>
#include <utility>

// Evaluates a result expression; on failure returns its error from the
// enclosing function, otherwise yields the value. Works for any
// std::expected whose error converts to the enclosing function's error.
#define TRY(expr)                                                                                                      \
    ({                                                                                                                 \
        auto&& _try_result = (expr);                                                                                   \
        if (!_try_result.has_value())                                                                                  \
            return std::unexpected(std::move(_try_result).error());                                                    \
        std::move(_try_result).value();                                                                                \
    })

// Yields the value of a result that must not fail; aborts with the error
// otherwise. For tests and start-up only.
#define MUST(expr)                                                                                                     \
    ({                                                                                                                 \
        auto&& _must_result = (expr);                                                                                  \
        if (!_must_result.has_value())                                                                                 \
            ::nimbrel_core::detail::must_failed(#expr, __FILE__, __LINE__);                                            \
        std::move(_must_result).value();                                                                               \
    })

namespace nimbrel_core::detail {
[[noreturn]] void must_failed(const char* expression, const char* file, int line);
}
