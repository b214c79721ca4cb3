#include "nimbrel_core/astrolog/run_context.hpp"

#include <algorithm>

namespace nimbrel_core::astrolog {

namespace {

// `now + span`, without passing the clock's end for the "no deadline"
// value: the room left is compared in `span`'s own (coarser) unit, so a
// limit of centuries never overflows.
template <class Rep, class Period>
std::chrono::steady_clock::time_point after(std::chrono::steady_clock::time_point now,
                                            std::chrono::duration<Rep, Period> span) {
    using Span = std::chrono::duration<Rep, Period>;
    const auto room = std::chrono::duration_cast<Span>(std::chrono::steady_clock::time_point::max() - now);
    if (span >= room)
        return std::chrono::steady_clock::time_point::max();
    return now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(span);
}

} // namespace

RunContext RunContext::within(std::chrono::steady_clock::duration budget) const {
    return until(after(std::chrono::steady_clock::now(), budget));
}

RunContext RunContext::until(std::chrono::steady_clock::time_point end) const {
    RunContext out = *this;
    out.deadline = std::min(deadline, end);
    return out;
}

RunContext RunContext::logged_as(std::string_view target) const {
    RunContext out = *this;
    out.log_target = target;
    return out;
}

std::chrono::steady_clock::time_point RunContext::run_deadline() const {
    return std::min(deadline, after(std::chrono::steady_clock::now(), run_limit));
}

} // namespace nimbrel_core::astrolog
