/*
 * Gives the lookups and JSON reading that the header's event records need, reporting a missing
 * period as null and a bad instant as an error value.
 */
#include "nimbrel_core/models/mundane_events.hpp"

namespace nimbrel_core::models {

std::string_view to_string(EventType type) { return json::Codec<EventType>::name_of(type); }

const EventPeriod* MundaneEvent::find_period_for_date(std::string_view date) const {
    // Zero-padded year-first texts sort in calendar order, so plain text comparison is enough. The
    // returned pointer refers into `periods` and is valid only while that vector is unchanged.
    for (const auto& p : periods)
        if (std::string_view(p.start_date) <= date && date <= std::string_view(p.end_date))
            return &p;
    return nullptr;
}

} // namespace nimbrel_core::models

namespace nimbrel_core::json {

JsonResult<utils::Instant> Codec<utils::Instant>::read(const Value& v) {
    if (v.kind != Value::Kind::String)
        return std::unexpected(invalid_type(v, "a formatted date and time string"));
    auto t = utils::parse_rfc3339(v.string);
    if (!t)
        return std::unexpected(JsonError{t.error(), v.end});
    return *t;
}

} // namespace nimbrel_core::json
