#include "nimbrel_core/features/moon_voc_planner/service.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/astrolog/voc_parser.hpp"
#include "nimbrel_core/features/moon_voc_planner/parser.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/excerpt.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::moon_voc_planner {

namespace log = nimbrel_core::logging;

namespace {

constexpr std::string_view target = "nimbrel_core::features::moon_voc_planner::service";
constexpr std::uint64_t engine_timeout_seconds = 30;

template <class T>
std::string debug_optional(const std::optional<T>& value) {
    if (!value)
        return "None";
    if constexpr (std::is_same_v<T, std::string>)
        return "Some(" + utils::debug_quote(*value) + ")";
    else
        return fmt::format("Some({})", *value);
}

std::string debug_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + utils::debug_quote(items[i]);
    return out + "]";
}

// The fixed offset the engine listed the month in: its zone argument is hours
// west of UTC, the offset east of it.
Result<std::chrono::seconds> run_offset(const std::string& zone_argument) {
    auto west = utils::parse_float(zone_argument);
    if (!west || !std::isfinite(*west))
        return fail(NimbrelError::internal("Unreadable zone argument: " + zone_argument));
    const double east = -*west;
    if (east == std::trunc(east)) {
        if (east < -128 || east > 127)
            return fail(NimbrelError::validation(fmt::format("Invalid timezone offset: {}", east)));
        return parser::create_timezone_offset(static_cast<std::int8_t>(east));
    }
    return std::chrono::seconds{static_cast<std::int64_t>(std::llround(east * 60.0)) * 60};
}

models::OffsetDateTime in_zone(const models::OffsetDateTime& t, const utils::Zone* zone) {
    return t.with_offset(zone->offset_at(t.instant()));
}

// The instant of the Moon's first sign change out of `from_sign` in the
// month after `month`/`year`, from that month's own listing; nothing when
// the run fails or the listing has no such change. A period whose sign
// change falls after its month's listing ends there, not at the marker's
// duration, which the engine truncates to the minute.
std::optional<models::OffsetDateTime> next_month_ingress(const astrolog::AstrologEngine& engine,
                                                         const std::optional<std::string>& display_timezone,
                                                         std::uint32_t month, std::int32_t year,
                                                         const std::string& from_sign) {
    const std::uint32_t next_month = month == 12 ? 1 : month + 1;
    const std::int32_t next_year = month == 12 ? year + 1 : year;
    auto builder = models::VOCAlertCommandBuilder::create(display_timezone, next_month, next_year);
    if (!builder)
        return std::nullopt;
    std::vector<std::string> arguments = builder->build_command();
    const std::string zone_argument = arguments[5];
    log::info(target, "Reading the first sign change of {}/{} for a period that ends after the month", next_month,
              next_year);
    auto output = engine.execute_command(
        astrolog::cli_utils::build_command_from_args(engine.binary_path(), engine.ephemeris_path(), std::move(arguments)),
        engine_timeout_seconds);
    if (!output || !output->status.success()) {
        log::warn(target, "The next month's listing could not be read; the period ends at its marker's duration");
        return std::nullopt;
    }
    auto offset = run_offset(zone_argument);
    if (!offset)
        return std::nullopt;
    for (const auto& event : astrolog::voc_parser::parse_moon_events(output->stdout_text)) {
        const auto* change = std::get_if<astrolog::voc_parser::SignChange>(&event.kind);
        if (!change)
            continue;
        if (change->from_sign != from_sign)
            return std::nullopt;
        auto at = parser::parse_datetime_with_offset(event.date, event.time, *offset);
        if (!at)
            return std::nullopt;
        return *at;
    }
    return std::nullopt;
}

// The Moon's events of the last days of the month before `month`/`year`
// (as many as a void can last), listed in the month's own zone argument so
// that they read on one clock with the month's listing; nothing when the
// run fails. A void Moon that begins there and is still running when the
// month begins belongs to the month as well.
std::vector<astrolog::voc_parser::MoonEvent> previous_days_events(const astrolog::AstrologEngine& engine,
                                                                  std::uint32_t month, std::int32_t year,
                                                                  const std::string& zone_argument) {
    const date::year_month_day first{date::year{year}, date::month{month}, date::day{1}};
    if (!first.ok())
        return {};
    const date::year_month_day before{date::sys_days{first} - date::days{1}};
    const date::year_month_day from{date::sys_days{first} - astrolog::run_plan::moon_margin};
    log::info(target, "Reading the Moon from {} for a period that begins before the month",
              utils::format_iso_date(from));
    auto output = engine.execute_command(
        astrolog::run_plan::moon_month_command(engine, unsigned(before.month()), int(before.year()), zone_argument),
        engine_timeout_seconds);
    if (!output || !output->status.success()) {
        log::warn(target, "The days before the month could not be read; a period begun then is not listed");
        return {};
    }
    const auto earliest = astrolog::voc_parser::parse_datetime(
        fmt::format("{}/{}/{}", unsigned(from.month()), unsigned(from.day()), int(from.year())), "12:00am");
    auto events = astrolog::voc_parser::parse_moon_events(output->stdout_text);
    std::erase_if(events, [&](const astrolog::voc_parser::MoonEvent& e) {
        return astrolog::voc_parser::parse_datetime(e.date, e.time) < earliest;
    });
    return events;
}

} // namespace

Result<models::VOCAlertResponse> MoonVocPlannerService::get_monthly_moon_voc_planner(
    const astrolog::AstrologEngine& engine, std::optional<std::string> display_timezone,
    std::optional<std::uint32_t> month_arg, std::optional<std::int32_t> year_arg) {
    log::info(target, "=== GENERATING MONTHLY MOON VOC PLANNER DATA ===");
    log::info(target, "Display timezone: {}, month: {}, year: {}", debug_optional(display_timezone),
              debug_optional(month_arg), debug_optional(year_arg));

    const auto [month, year] = parser::get_target_month_year(month_arg, year_arg);
    log::info(target, "Target month: {}, year: {}", month, year);

    auto builder = models::VOCAlertCommandBuilder::create(display_timezone, month, year);
    if (!builder)
        return fail(NimbrelError::validation(builder.error().to_string()));
    std::vector<std::string> arguments = builder->build_command();
    log::info(target, "Command arguments: {}", debug_list(arguments));
    const std::string zone_argument = arguments[5];

    auto command = astrolog::cli_utils::build_command_from_args(engine.binary_path(), engine.ephemeris_path(),
                                                                std::move(arguments));
    log::info(target, "Executing Astrolog command for monthly VOC data");
    auto output = TRY(engine.execute_command(std::move(command), engine_timeout_seconds));
    log::info(target, "Command execution completed");
    log::info(target, "Output length: {} bytes", output.stdout_text.size());
    if (!output.stderr_text.empty())
        log::warn(target, "Stderr: {}", output.stderr_text);

    if (!output.status.success()) {
        const std::string status = output.status.to_string();
        log::error(target, "Astrolog execution failed with status: {}", status);
        log::error(target, "Stderr: {}", output.stderr_text);
        return fail(AstrologError::execution_failed("Astrolog execution failed (status " + status +
                                                    "): " + utils::engine_output_excerpt(output.stderr_text)));
    }

    log::info(target, "Parsing Moon events from Astrolog output");
    auto events = previous_days_events(engine, month, year, zone_argument);
    const std::size_t carried_events = events.size();
    for (auto& event : astrolog::voc_parser::parse_moon_events(output.stdout_text))
        events.push_back(std::move(event));
    log::info(target, "Parsed {} Moon events", events.size() - carried_events);
    log::info(target, "Detecting VOC periods from Moon events");
    const auto pairs = astrolog::voc_parser::detect_voc_periods(events);
    log::info(target, "Detected {} VOC periods", pairs.size());

    const std::chrono::seconds offset = TRY(run_offset(zone_argument));
    const utils::Zone* zone = utils::display_zone(display_timezone);

    const date::year_month_day first_day{date::year{year}, date::month{month}, date::day{1}};
    std::vector<models::VOCPeriod> periods;
    for (const auto& pair : pairs) {
        const auto start = TRY(parser::parse_datetime_with_offset(pair.start.date, pair.start.time, offset));
        auto end = TRY(parser::parse_datetime_with_offset(pair.end.date, pair.end.time, offset));
        // The days before lend only the periods that run into the month (a
        // period they start may begin at a marker or at a plain aspect).
        const auto carried_end = events.begin() + static_cast<std::ptrdiff_t>(carried_events);
        const bool carried = std::any_of(events.begin(), carried_end, [&](const astrolog::voc_parser::MoonEvent& e) {
            return e.date == pair.start.date && e.time == pair.start.time;
        });
        if (first_day.ok() && carried && end.instant() < std::chrono::sys_seconds{date::sys_days{first_day}} - offset)
            continue;
        // An end the listing does not hold was set from the marker's duration.
        const auto* closing = std::get_if<astrolog::voc_parser::SignChange>(&pair.end.kind);
        if (closing && std::find(events.begin(), events.end(), pair.end) == events.end())
            if (auto ingress = next_month_ingress(engine, display_timezone, month, year, closing->from_sign))
                end = *ingress;
        const models::SignedDuration duration{
            astrolog::listing_clock::voc_minutes(start.instant(), end.instant()) * 60, 0};

        const auto* change = std::get_if<astrolog::voc_parser::SignChange>(&pair.end.kind);
        if (!change) {
            log::warn(target, "VOC period missing sign change information, skipping");
            continue;
        }
        models::VOCPeriod period;
        // The listing is in one fixed offset for the whole month; shown in the
        // display zone's offset of each instant, a period after a change to or
        // from daylight time reads as the wall clock does.
        period.start = in_zone(start, zone);
        period.end = in_zone(end, zone);
        period.duration = duration;
        period.leaving_sign = TRY(parser::parse_sign_name(change->from_sign));
        period.entering_sign = TRY(parser::parse_sign_name(change->to_sign));
        periods.push_back(std::move(period));
    }
    log::info(target, "Converted {} VOC periods to internal format", periods.size());
    std::ranges::stable_sort(periods, {}, [](const models::VOCPeriod& p) { return p.start.instant(); });
    log::info(target, "Sorted periods chronologically");

    const date::year_month_day month_start{date::year{year}, date::month{month}, date::day{1}};
    if (year < int(date::year::min()) || year > int(date::year::max()) || !month_start.ok())
        return fail(NimbrelError::internal(fmt::format("Failed to create month start date for {}/{}", month, year)));
    const date::year_month_day next_month = month == 12
                                                ? date::year_month_day{date::year{year + 1}, date::January, date::day{1}}
                                                : date::year_month_day{date::year{year}, date::month{month + 1}, date::day{1}};
    if (!next_month.ok() || year + 1 > int(date::year::max()))
        return fail(NimbrelError::internal("Failed to create next month date"));
    const date::year_month_day month_end{date::sys_days{next_month} - date::days{1}};
    if (!month_end.ok())
        return fail(NimbrelError::internal("Failed to calculate month end date"));

    models::VOCAlertResponse response;
    response.month = year < 0 ? fmt::format("{} {}", utils::month_names[month - 1], year)
                              : fmt::format("{} {:04}", utils::month_names[month - 1], year);
    response.month_start = month_start;
    response.month_end = month_end;
    log::info(target, "Month: {} ({} to {})", response.month, utils::format_iso_date(month_start),
              utils::format_iso_date(month_end));
    response.periods = std::move(periods);
    response.generated_at = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    response.display_timezone = std::move(display_timezone);
    log::info(target, "=== MOON VOC PLANNER DATA GENERATION COMPLETE ===");
    return response;
}

} // namespace nimbrel_core::features::moon_voc_planner
