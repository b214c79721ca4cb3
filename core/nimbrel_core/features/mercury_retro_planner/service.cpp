#include "nimbrel_core/features/mercury_retro_planner/service.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/features/mercury_retro_planner/formatter.hpp"
#include "nimbrel_core/features/mercury_retro_planner/parser.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/excerpt.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::mercury_retro_planner::service {

namespace log = nimbrel_core::logging;
namespace plan = astrolog::run_plan;
using models::EventPeriod;

namespace {

constexpr std::string_view target = "nimbrel_core::features::mercury_retro_planner::service";

// Mercury's retrograde periods last 19.8 to 24.3 days and the direct
// stretches between them 87.8 to 101.9 (the engine's stations from 1799 to
// 2400). Bounds well outside those and well inside a lost station's gap
// (a lost pair joins three stretches) tell a complete listing from one that
// lost lines.
constexpr date::days longest_retrograde{40};
constexpr date::days longest_direct{110};

std::string debug_optional(const std::optional<std::string>& text) {
    return text ? "Some(" + utils::debug_quote(*text) + ")" : "None";
}

// The months listed for `year`: a period that runs in the year lasts under
// 25 days, so its stations lie between December of the year before and
// January of the year after.
plan::Span listed_months(const utils::Zone* zone, int year) {
    return plan::days(zone, date::local_days{date::year{year - 1} / 12 / 1},
                      date::local_days{date::year{year + 1} / 2 / 1});
}

enum class Kind { Retrograde, Direct };

// A station line of the listing: its kind and the instant of its minute.
struct Station {
    Kind kind;
    date::sys_seconds instant;
};

std::string_view name_of(Kind kind) { return kind == Kind::Retrograde ? "station retrograde" : "station direct"; }

// "1800-05-01 13:15": an instant on the zone's clock, for the messages.
std::string local_text(date::sys_seconds instant, const utils::Zone* zone) {
    return date::format("%Y-%m-%d %H:%M", std::chrono::floor<std::chrono::minutes>(zone->to_local(instant)));
}

std::string local_date(date::sys_seconds instant, const utils::Zone* zone) {
    return utils::format_iso_date(date::year_month_day{std::chrono::floor<date::days>(zone->to_local(instant))});
}

// Mercury's station lines in `listing`, in the order of their instants.
Result<std::vector<Station>> read_stations(const astrolog::listing_clock::ClockListing& listing) {
    std::vector<Station> stations;
    for (auto line : utils::split_lines(listing.text)) {
        if (line.find("Mercury") == std::string_view::npos)
            continue;
        const bool retrograde = line.find("S/R") != std::string_view::npos;
        if (!retrograde && line.find("S/D") == std::string_view::npos)
            continue;
        // Every line the plan hands back is dated; one it does not know
        // would be a station without its moment.
        const auto instant = listing.instants.of(line);
        if (!instant)
            return fail(AstrologError::invalid_output("A Mercury station without its time: " +
                                                      utils::input_excerpt(line)));
        stations.push_back({retrograde ? Kind::Retrograde : Kind::Direct, *instant});
    }
    std::ranges::stable_sort(stations, {}, &Station::instant);
    return stations;
}

} // namespace

astrolog::EngineCommand mercury_month_command(const astrolog::AstrologEngine& engine, unsigned month, int year,
                                              std::string_view zone_argument) {
    return astrolog::cli_utils::build_command_from_args(
        engine.binary_path(), engine.ephemeris_path(),
        {"-qm", std::to_string(month), std::to_string(year), "-dm", "-R0", "3", "-z", std::string(zone_argument), "-z0",
         "0"});
}

Result<std::vector<EventPeriod>> read_year_periods(const astrolog::listing_clock::ClockListing& listing, int year,
                                                   const utils::Zone* zone) {
    const date::local_days year_first{date::year{year} / 1 / 1};
    const date::local_days next_first{date::year{year + 1} / 1 / 1};
    const plan::Span listed = listed_months(zone, year);
    const plan::Span own = plan::days(zone, year_first, next_first);
    const auto stations = TRY(read_stations(listing));

    auto refuse = [&](std::string why) -> Result<std::vector<EventPeriod>> {
        log::error(target, "The Mercury listing of {} in {} is incomplete: {}", year, zone->name(), why);
        return fail(AstrologError::invalid_output(std::move(why)));
    };
    if (stations.empty())
        return refuse("no Mercury station listed from December " + std::to_string(year - 1) + " to January " +
                      std::to_string(year + 1));
    // A station at least every 102 days: a stretch without one at either
    // end of the months listed lost lines.
    if (stations.front().instant - listed.from > longest_direct)
        return refuse("no Mercury station listed before " + local_text(stations.front().instant, zone));
    if (listed.to - stations.back().instant > longest_direct)
        return refuse("no Mercury station listed after " + local_text(stations.back().instant, zone));

    std::vector<EventPeriod> periods;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const Station& s = stations[i];
        if (i + 1 == stations.size()) {
            // A station retrograde that closes the listing has its station
            // direct after the months listed, so it comes after the year;
            // one inside the year lost its partner.
            if (s.kind == Kind::Retrograde && s.instant < own.to)
                return refuse(fmt::format("the station retrograde of {} has no station direct after it",
                                          local_text(s.instant, zone)));
            break;
        }
        const Station& next = stations[i + 1];
        if (next.kind == s.kind)
            return refuse(fmt::format("two stations of one kind follow each other: the {} of {} and of {}",
                                      name_of(s.kind), local_text(s.instant, zone), local_text(next.instant, zone)));
        const auto longest = s.kind == Kind::Retrograde ? longest_retrograde : longest_direct;
        if (next.instant - s.instant > longest)
            return refuse(fmt::format("{} days from the {} of {} to the next station",
                                      std::chrono::floor<date::days>(next.instant - s.instant).count(),
                                      name_of(s.kind), local_text(s.instant, zone)));
        if (s.kind == Kind::Direct) {
            // A station direct that opens the listing ends a period begun
            // before the months listed, so it comes before the year; one
            // inside the year lost its partner.
            if (i == 0 && s.instant >= own.from)
                return refuse(fmt::format("the station direct of {} has no station retrograde before it",
                                          local_text(s.instant, zone)));
            continue;
        }
        // A period runs in the year unless it ends before the year begins
        // or begins after it ends.
        if (next.instant < own.from || s.instant >= own.to)
            continue;
        periods.push_back(EventPeriod{.start_date = local_date(s.instant, zone),
                                      .end_date = local_date(next.instant, zone),
                                      .additional_data = {},
                                      .start_datetime_utc = utils::format_rfc3339_utc(s.instant),
                                      .end_datetime_utc = utils::format_rfc3339_utc(next.instant)});
    }
    if (periods.size() != 3 && periods.size() != 4)
        return refuse(fmt::format("{} retrograde periods in {}, where every year has three or four", periods.size(),
                                  year));
    return periods;
}

Result<std::string> get_formatted_retrograde_periods(const astrolog::RunContext& runs, std::uint32_t year,
                                                     const std::optional<std::string>& display_timezone) {
    const auto& engine = runs.engine;
    log::info(target, "Getting formatted Mercury retrograde periods for year: {}, timezone: {}", year,
              debug_optional(display_timezone));
    if (auto valid = parser::validate_year(year); !valid)
        return fail(NimbrelError::validation(valid.error()));

    const formatter::ReportZone zone = formatter::resolve_report_zone(display_timezone);
    const int y = static_cast<int>(year);
    auto failed = [&](const std::string& cause) {
        log::error(target, "Failed to calculate Mercury retrograde periods for year {}: {}", year, cause);
        return NimbrelError::event_calculation("Failed to calculate Mercury retrograde for year " +
                                               std::to_string(year) + ": " + cause);
    };

    plan::DatedListing months{plan::Unit::Month,
                              [&engine](date::local_days first, const plan::FixedZone& fixed) -> plan::Built {
                                  const date::year_month_day ymd{first};
                                  return mercury_month_command(engine, unsigned(ymd.month()), int(ymd.year()),
                                                               fixed.argument);
                              },
                              {listed_months(zone.zone, y)},
                              astrolog::listing_clock::Undated::Drop};
    // The year's months take the engine a few milliseconds each; runs still
    // going after this long together hang.
    const auto results = plan::run({{"Mercury year", "", std::move(months), true}}, zone.zone,
                                   runs.within(astrolog::time_limits::run).logged_as(target));
    const auto& result = results.front();
    if (!result.listing) {
        const auto& run = result.listing.error();
        // A run that could not be carried out keeps its own error (a time-out,
        // a damaged installation): the page names that, not a failed year.
        if (run.error) {
            log::error(target, "Failed to calculate Mercury retrograde periods for year {}: {}", year,
                       run.error->to_string());
            return fail(*run.error);
        }
        return fail(failed("Command failed (status " + run.status +
                           "): " + utils::engine_output_excerpt(run.stderr_text)));
    }
    auto periods = read_year_periods(*result.listing, y, zone.zone);
    if (!periods)
        return fail(failed(periods.error().to_string()));

    log::info(target, "Successfully retrieved {} Mercury retrograde periods for year {}", periods->size(), year);
    return formatter::format_mercury_retrograde_year(year, *periods, display_timezone);
}

} // namespace nimbrel_core::features::mercury_retro_planner::service
