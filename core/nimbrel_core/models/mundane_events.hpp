#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/utils/date_utils.hpp"

namespace nimbrel_core::models {

enum class EventType : std::uint8_t { MercuryRetrograde };

std::string_view to_string(EventType type);

// One dated period, from `start_date` to `end_date` inclusive ("YYYY-MM-DD").
// The exact instants are RFC 3339 in UTC: the year files keep the UTC
// minute the engine listed ("{YYYY-MM-DD}T{HH:MM}:00Z"), the year report the
// instant of the minute listed on its zone's clock, with the seconds of a
// local-mean-time offset ("1800-05-01T13:16:15Z"); records of the older
// format lack them.
struct EventPeriod {
    std::string start_date;
    std::string end_date;
    std::map<std::string, std::string> additional_data;
    std::optional<std::string> start_datetime_utc;
    std::optional<std::string> end_datetime_utc;

    bool operator==(const EventPeriod&) const = default;
};

// The sky events of one kind for one calendar year, with when they were
// calculated.
struct MundaneEvent {
    EventType event_type = EventType::MercuryRetrograde;
    std::uint32_t year = 0;
    std::vector<EventPeriod> periods;
    utils::Instant calculated_at{};
    std::map<std::string, std::string> metadata;

    // The first period whose dates contain `date` (both ends inclusive),
    // compared as texts, so callers pass "YYYY-MM-DD".
    const EventPeriod* find_period_for_date(std::string_view date) const;

    bool operator==(const MundaneEvent&) const = default;
};

// Whether Mercury is retrograde on one day, with the period's dates when it is.
struct RetrogradeStatus {
    bool is_retrograde = false;
    std::optional<std::string> period_start;
    std::optional<std::string> period_end;

    bool operator==(const RetrogradeStatus&) const = default;
};

} // namespace nimbrel_core::models

namespace nimbrel_core::json {

template <>
struct Codec<models::EventType> : EnumCodec<models::EventType> {
    static constexpr std::array<std::string_view, 1> names = {"MercuryRetrograde"};
};

// An instant travels as RFC 3339; it is read with any offset and written in UTC.
template <>
struct Codec<utils::Instant> {
    [[nodiscard]] static JsonResult<utils::Instant> read(const Value& v);
    static void write(Writer& w, const utils::Instant& t) { w.string(utils::format_rfc3339_utc(t)); }
};

template <>
struct Codec<models::EventPeriod> : RecordCodec<models::EventPeriod> {
    using T = models::EventPeriod;
    static constexpr std::string_view name = "EventPeriod";
    static constexpr auto fields = std::tuple{
        field("start_date", &T::start_date),
        field("end_date", &T::end_date),
        field("additional_data", &T::additional_data),
        field("start_datetime_utc", &T::start_datetime_utc),
        field("end_datetime_utc", &T::end_datetime_utc),
    };
};

template <>
struct Codec<models::MundaneEvent> : RecordCodec<models::MundaneEvent> {
    using T = models::MundaneEvent;
    static constexpr std::string_view name = "MundaneEvent";
    static constexpr auto fields = std::tuple{
        field("event_type", &T::event_type), field("year", &T::year),
        field("periods", &T::periods),       field("calculated_at", &T::calculated_at),
        field("metadata", &T::metadata),
    };
};

} // namespace nimbrel_core::json
