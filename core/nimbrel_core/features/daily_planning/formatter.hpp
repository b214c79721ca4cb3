#pragma once

// The daily planner's report: a pure text transformation of the listings
// the daily planning runs gathered (the day's sky, the person's exact and
// long-term transits, the bi-wheel of the natal houses) into the report the
// user reads and hands to the AI chat. No engine runs, no files, no clock
// (the header's generation time is a parameter).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/models/mundane_events.hpp"

namespace nimbrel_core::features::daily_planning::formatter {

// What the Mercury look-up gave: a status, or the fact that it failed (the
// report must not confuse "unavailable" with "not retrograde").
struct MercuryLookup {
    std::optional<models::RetrogradeStatus> status; // absent when the look-up failed
};

// The listings behind one report. `listing` is the joined text of the runs:
// the daily section (header, "ALERTS:", the three days' sky listings,
// "EXACT TRANSITS:", the exact transits, "LONG-TERM TRANSITS:", the ranked
// transits), then "TRANSITING PLANETS IN NATAL HOUSES" and the bi-wheel.
// `sky_positions` and `natal_positions` are "-v" listings of the sky at the
// long-term listing's moment and of the natal chart: they decide whether a
// long-term transit is applying or separating, and are not part of the report.
//
// The dated lines of the sky and of the exact transits are on the display
// zone's clock already, the exact transits those of the day as lived in the
// zone; `instants` holds each dated line's instant.
//
// The Moon's lines of the days around the three days listed, on the display
// zone's clock with their instants: they hold the start of a void in
// progress at the day's start and the sign change that ends one begun on it.
struct MoonAround {
    std::string text;
    astrolog::listing_clock::LineInstants instants = {};
};

struct DailyPlanningListings {
    std::string listing;
    std::string sky_positions;
    std::string natal_positions;
    MoonAround moon_around = {};
    astrolog::listing_clock::LineInstants instants = {};
};

struct ReportRequest {
    std::string_view date; // "YYYY-MM-DD"
    std::string_view name;
    bool include_minor_objects = true;
    bool birth_time_known = true;
    MercuryLookup mercury;
    std::optional<std::string> display_zone;
};

// The report; never fails, unreadable pieces are skipped with a log line.
std::string format_daily_planning_view(const DailyPlanningListings& listings, const ReportRequest& request);
// As above with the header's generation time fixed.
std::string format_daily_planning_view(const DailyPlanningListings& listings, const ReportRequest& request,
                                       std::chrono::sys_seconds now);

// "March 15, 2025" from "2025-03-15"; other shapes unchanged.
std::string format_iso_date_to_readable(std::string_view date);
// Seconds since 1970 of an engine date ("3/5/2025") and time ("3:07pm")
// read as plain calendar values; 0 when either cannot be read.
std::int64_t parse_datetime(std::string_view date, std::string_view time);
// The sort rank of a body name: Sun 0, Moon 1, ... Pluto 9, others 99.
int planet_order(std::string_view name);
// "transiting (Sco) Venus Sex natal Uranus (Cap)...": the transiting body's
// sign moved before it and the natal body's after it, in round brackets.
std::string reorder_transit_line(std::string_view line);
// "Mon" ... "Sun" for an engine date ("3/5/2025"); empty when unreadable.
std::string extract_day_of_week(std::string_view date);
// "1st", "2nd", "3rd", "11th", "22nd": a house number as an English ordinal.
std::string house_ordinal(unsigned house);

} // namespace nimbrel_core::features::daily_planning::formatter
