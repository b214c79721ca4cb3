#include "nimbrel_app/commands.hpp"

#include "nimbrel_app/features/birth_data/api.hpp"
#include "nimbrel_app/features/birth_data/timezone_api.hpp"
#include "nimbrel_app/features/birth_data/validation_api.hpp"
#include "nimbrel_app/features/bitcoin_news/api.hpp"
#include "nimbrel_app/features/llm_chat/api.hpp"
#include "nimbrel_app/features/daily_planning/api.hpp"
#include "nimbrel_app/features/mercury_retro_planner/api.hpp"
#include "nimbrel_app/features/quarterly_planner/api.hpp"
#include "nimbrel_app/features/travel_planner/api.hpp"
#include "nimbrel_app/features/moon_voc_planner/api.hpp"
#include "nimbrel_app/features/weekly_planner/api.hpp"
#include "nimbrel_app/features/world_news/api.hpp"
#include "nimbrel_app/features/home/api.hpp"
#include "nimbrel_app/features/personality/api.hpp"
#include "nimbrel_app/features/relationship_chart/api.hpp"
#include "nimbrel_app/features/settings/api.hpp"
#include "nimbrel_app/features/settings/timezone_api.hpp"
#include "nimbrel_app/shared/utils/persistence.hpp"
#include "nimbrel_app/shared/utils/platform.hpp"
#include "nimbrel_app/utility.hpp"

namespace nimbrel_app_lib {

std::expected<const nimbrel_core::json::Value*, std::string> ArgReader::lookup(std::string_view key) const {
    if (!invocation_.arguments)
        return std::unexpected(wrap(key, "command " + invocation_.command + " expected a value for key " +
                                             std::string(key) + " but the IPC call used a bytes payload"));
    const auto& args = *invocation_.arguments;
    if (args.kind != nimbrel_core::json::Value::Kind::Object)
        return nullptr;
    return args.find(key);
}

std::string ArgReader::wrap(std::string_view key, const std::string& error) const {
    return "invalid args `" + std::string(key) + "` for command `" + invocation_.command + "`: " + error;
}

namespace {

// The month a calendar command is asked for; every key may be absent.
struct MonthArgs {
    std::optional<std::string> display_timezone;
    std::optional<std::uint32_t> month;
    std::optional<std::int32_t> year;
};

[[nodiscard]] std::expected<MonthArgs, std::string> read_month_args(const Invocation& inv) {
    ArgReader args(inv);
    auto zone = args.optional<std::string>("displayTimezone");
    if (!zone)
        return std::unexpected(zone.error());
    auto month = args.optional<std::uint32_t>("month");
    if (!month)
        return std::unexpected(month.error());
    auto year = args.optional<std::int32_t>("year");
    if (!year)
        return std::unexpected(year.error());
    return MonthArgs{*zone, *month, *year};
}

// The arguments of the quarterly and travel planners.
struct PlannerArgs {
    nimbrel_core::models::BirthData person;
    std::uint8_t month = 0;
    std::uint16_t year = 0;
    std::optional<std::string> display_timezone;
};

[[nodiscard]] std::expected<PlannerArgs, std::string> read_planner_args(const Invocation& inv) {
    ArgReader args(inv);
    auto person = args.required<nimbrel_core::models::BirthData>("birthData");
    if (!person)
        return std::unexpected(person.error());
    auto month = args.required<std::uint8_t>("startMonth");
    if (!month)
        return std::unexpected(month.error());
    auto year = args.required<std::uint16_t>("startYear");
    if (!year)
        return std::unexpected(year.error());
    auto zone = args.optional<std::string>("displayTimezone");
    if (!zone)
        return std::unexpected(zone.error());
    return PlannerArgs{std::move(*person), *month, *year, std::move(*zone)};
}

// A view of one day for everyone: reads {date, displayTimezone?} and
// answers with the record `compute` gives, or its failure text.
template <class Compute>
[[nodiscard]] Answer answer_day_view(const Invocation& inv, Compute&& compute) {
    ArgReader args(inv);
    auto date = args.required<std::string>("date");
    if (!date)
        return std::unexpected(date.error());
    auto zone = args.optional<std::string>("displayTimezone");
    if (!zone)
        return std::unexpected(zone.error());
    auto data = compute(*date, *zone);
    if (!data)
        return std::unexpected(data.error());
    return answer(*data);
}

} // namespace

const std::vector<Command>& command_table() {
    static const std::vector<Command> table = {
        {"greet", Mode::Synchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             auto name = ArgReader(inv).required<std::string>("name");
             if (!name)
                 return std::unexpected(name.error());
             return answer(greet(*name));
         }},
        {"health_check", Mode::Synchronous, [](const Invocation&, const AppHandle&) { return answer(health_check()); }},
        {"get_platform", Mode::Synchronous,
         [](const Invocation&, const AppHandle&) { return answer(shared::utils::platform::get_platform()); }},
        {"get_persistent_id", Mode::Synchronous,
         [](const Invocation&, const AppHandle& app) -> Answer {
             auto id = shared::utils::persistence::get_persistent_id(app);
             if (!id)
                 return std::unexpected(id.error());
             return answer(*id);
         }},
        {"set_persistent_id", Mode::Synchronous,
         [](const Invocation& inv, const AppHandle& app) -> Answer {
             auto id = ArgReader(inv).required<std::string>("id");
             if (!id)
                 return std::unexpected(id.error());
             auto done = shared::utils::persistence::set_persistent_id(app, *id);
             if (!done)
                 return std::unexpected(done.error());
             return answer_null();
         }},
        {"resolve_birth_location", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             auto city = args.required<std::string>("city");
             if (!city)
                 return std::unexpected(city.error());
             auto country = args.optional<std::string>("country");
             if (!country)
                 return std::unexpected(country.error());
             auto date = args.required<std::string>("localDate");
             if (!date)
                 return std::unexpected(date.error());
             auto time = args.required<std::string>("localTime");
             if (!time)
                 return std::unexpected(time.error());
             return answer(features::birth_data::api::resolve_birth_location(
                 features::birth_data::api::geo::shared_service(), *city, *country, *date, *time));
         }},
        {"calculate_personality_view", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             auto birth = args.required<nimbrel_core::models::BirthData>("birthData");
             if (!birth)
                 return std::unexpected(birth.error());
             auto options = args.optional<nimbrel_core::models::ChartOptions>("options");
             if (!options)
                 return std::unexpected(options.error());
             auto report = features::personality::api::calculate_personality_view(*birth, *options);
             if (!report)
                 return std::unexpected(report.error());
             return answer(*report);
         }},
        {"calculate_home_view", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             auto options = ArgReader(inv).optional<nimbrel_core::models::ChartOptions>("options");
             if (!options)
                 return std::unexpected(options.error());
             auto text = features::home::api::calculate_home_view(*options);
             if (!text)
                 return std::unexpected(text.error());
             return answer(*text);
         }},
        {"calculate_relationship_chart_view", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             auto person1 = args.required<nimbrel_core::models::BirthData>("birthData");
             if (!person1)
                 return std::unexpected(person1.error());
             auto person2 = args.required<nimbrel_core::models::BirthData>("birthData2");
             if (!person2)
                 return std::unexpected(person2.error());
             auto options = args.optional<nimbrel_core::models::ChartOptions>("options");
             if (!options)
                 return std::unexpected(options.error());
             auto report =
                 features::relationship_chart::api::calculate_relationship_chart_view(*person1, *person2, *options);
             if (!report)
                 return std::unexpected(report.error());
             return answer(*report);
         }},
        // The chat commands answer at once; a stream reports through its events.
        {"start_chat", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle& app) -> Answer {
             auto request = ArgReader(inv).required<features::llm_chat::service::ChatRequest>("request");
             if (!request)
                 return std::unexpected(request.error());
             features::llm_chat::api::start_chat(app, std::move(*request));
             return answer_null();
         },
         true},
        {"cancel_chat", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             auto id = ArgReader(inv).required<std::string>("conversationId");
             if (!id)
                 return std::unexpected(id.error());
             auto cancelled = features::llm_chat::api::cancel_chat(*id);
             if (!cancelled)
                 return std::unexpected(cancelled.error());
             return answer_null();
         },
         true},
        {"validate_api_key", Mode::Asynchronous,
         [](const Invocation&, const AppHandle& app) -> Answer {
             return answer(features::llm_chat::api::validate_api_key(app));
         },
         true},
        {"get_monthly_moon_voc_planner", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             auto month = read_month_args(inv);
             if (!month)
                 return std::unexpected(month.error());
             auto planner = features::moon_voc_planner::api::get_monthly_moon_voc_planner(
                 month->display_timezone, month->month, month->year);
             if (!planner)
                 return std::unexpected(planner.error());
             return answer(*planner);
         }},
        {"get_monthly_moon_voc_planner_formatted", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             auto month = read_month_args(inv);
             if (!month)
                 return std::unexpected(month.error());
             auto text = features::moon_voc_planner::api::get_monthly_moon_voc_planner_formatted(
                 month->display_timezone, month->month, month->year);
             if (!text)
                 return std::unexpected(text.error());
             return answer(*text);
         }},
        {"get_weekly_planner", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             auto start = args.required<std::string>("startDate");
             if (!start)
                 return std::unexpected(start.error());
             auto person = args.optional<nimbrel_core::models::BirthData>("birthData");
             if (!person)
                 return std::unexpected(person.error());
             auto zone = args.optional<std::string>("displayTimezone");
             if (!zone)
                 return std::unexpected(zone.error());
             auto text = features::weekly_planner::api::get_weekly_planner(*start, *person, *zone);
             if (!text)
                 return std::unexpected(text.error());
             return answer(*text);
         }},
        {"calculate_world_news_data", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             return answer_day_view(inv, [](const std::string& date, const std::optional<std::string>& zone) {
                 return features::world_news::api::calculate_world_news_data(date, zone);
             });
         }},
        {"calculate_bitcoin_news_data", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             return answer_day_view(inv, [](const std::string& date, const std::optional<std::string>& zone) {
                 return features::bitcoin_news::api::calculate_bitcoin_news_data(date, zone);
             });
         }},
        {"calculate_daily_planning_view", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle& app) -> Answer {
             ArgReader args(inv);
             auto person = args.required<nimbrel_core::models::BirthData>("birthData");
             if (!person)
                 return std::unexpected(person.error());
             auto date = args.required<std::string>("date");
             if (!date)
                 return std::unexpected(date.error());
             auto zone = args.optional<std::string>("displayTimezone");
             if (!zone)
                 return std::unexpected(zone.error());
             auto minor = args.required<bool>("includeMinorObjects");
             if (!minor)
                 return std::unexpected(minor.error());
             auto text =
                 features::daily_planning::api::calculate_daily_planning_view(app, *person, *date, *zone, *minor);
             if (!text)
                 return std::unexpected(text.error());
             return answer(*text);
         }},
        {"quarterly_planner", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             auto a = read_planner_args(inv);
             if (!a)
                 return std::unexpected(a.error());
             auto text = features::quarterly_planner::api::quarterly_planner(a->person, a->month, a->year,
                                                                             a->display_timezone);
             if (!text)
                 return std::unexpected(text.error());
             return answer(*text);
         }},
        {"travel_planner", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle& app) -> Answer {
             auto a = read_planner_args(inv);
             if (!a)
                 return std::unexpected(a.error());
             auto text =
                 features::travel_planner::api::travel_planner(app, a->person, a->month, a->year, a->display_timezone);
             if (!text)
                 return std::unexpected(text.error());
             return answer(*text);
         }},
        {"get_mercury_retrograde_year", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle& app) -> Answer {
             ArgReader args(inv);
             auto year = args.optional<std::uint32_t>("year");
             if (!year)
                 return std::unexpected(year.error());
             auto zone = args.optional<std::string>("displayTimezone");
             if (!zone)
                 return std::unexpected(zone.error());
             auto report = features::mercury_retro_planner::api::get_mercury_retrograde_year(app, *year, *zone);
             if (!report)
                 return std::unexpected(report.error());
             return answer(*report);
         }},
        {"get_app_settings", Mode::Asynchronous,
         [](const Invocation&, const AppHandle& app) -> Answer {
             return answer(features::settings::api::get_app_settings(app.data_dir));
         }},
        {"reset_settings_to_defaults", Mode::Asynchronous,
         [](const Invocation&, const AppHandle& app) -> Answer {
             auto settings = features::settings::api::reset_settings_to_defaults(app.data_dir);
             if (!settings)
                 return std::unexpected(settings.error());
             return answer(*settings);
         }},
        {"update_app_settings", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle& app) -> Answer {
             auto settings = ArgReader(inv).required<nimbrel_core::models::AppConfig>("settings");
             if (!settings)
                 return std::unexpected(settings.error());
             auto saved = features::settings::api::update_app_settings(*settings, app.data_dir);
             if (!saved)
                 return std::unexpected(saved.error());
             return answer_null();
         }},
        {"get_available_house_systems", Mode::Asynchronous,
         [](const Invocation&, const AppHandle&) { return answer(features::settings::api::get_available_house_systems()); }},
        {"get_available_zodiac_systems", Mode::Asynchronous,
         [](const Invocation&, const AppHandle&) {
             return answer(features::settings::api::get_available_zodiac_systems());
         }},
        {"get_default_aspect_orbs", Mode::Asynchronous,
         [](const Invocation&, const AppHandle&) { return answer(features::settings::api::get_default_aspect_orbs()); }},
        {"validate_birth_data", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             auto birth = ArgReader(inv).required<nimbrel_core::models::BirthData>("birthData");
             if (!birth)
                 return std::unexpected(birth.error());
             return answer(features::birth_data::api::validate_birth_data(*birth));
         }},
        {"validate_birth_data_storage", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             std::string texts[6];
             const char* keys[6] = {"name", "sex", "date", "time", "city", "country"};
             for (int i = 0; i < 6; ++i) {
                 auto v = args.required<std::string>(keys[i]);
                 if (!v)
                     return std::unexpected(v.error());
                 texts[i] = std::move(*v);
             }
             auto latitude = args.optional<double>("latitude");
             if (!latitude)
                 return std::unexpected(latitude.error());
             auto longitude = args.optional<double>("longitude");
             if (!longitude)
                 return std::unexpected(longitude.error());
             return answer(features::birth_data::api::validate_birth_data_storage(
                 texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], *latitude, *longitude));
         }},
        {"validate_coordinates", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             auto latitude = args.required<double>("latitude");
             if (!latitude)
                 return std::unexpected(latitude.error());
             auto longitude = args.required<double>("longitude");
             if (!longitude)
                 return std::unexpected(longitude.error());
             return answer(features::birth_data::api::validate_coordinates(*latitude, *longitude));
         }},
        {"validate_date_range", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             auto year = args.required<std::int32_t>("year");
             if (!year)
                 return std::unexpected(year.error());
             auto month = args.required<std::uint32_t>("month");
             if (!month)
                 return std::unexpected(month.error());
             auto day = args.required<std::uint32_t>("day");
             if (!day)
                 return std::unexpected(day.error());
             return answer(features::birth_data::api::validate_date_range(*year, *month, *day));
         }},
        {"is_legacy_timezone_format", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             auto zone = ArgReader(inv).required<std::string>("timezone");
             if (!zone)
                 return std::unexpected(zone.error());
             return answer(features::settings::api::is_legacy_timezone_format(*zone));
         }},
        {"convert_legacy_timezone", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             auto zone = ArgReader(inv).required<std::string>("legacyTimezone");
             if (!zone)
                 return std::unexpected(zone.error());
             return answer(features::settings::api::convert_legacy_timezone(*zone));
         }},
        {"migrate_birth_data_display_timezone", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             auto records = ArgReader(inv).required<std::vector<nimbrel_core::models::BirthDataRecord>>("records");
             if (!records)
                 return std::unexpected(records.error());
             return answer(features::birth_data::api::migrate_birth_data_display_timezone(*std::move(records)));
         }},
        {"lookup_location_coordinates", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             auto city = args.required<std::string>("city");
             if (!city)
                 return std::unexpected(city.error());
             auto country = args.required<std::string>("country");
             if (!country)
                 return std::unexpected(country.error());
             auto date = args.required<std::string>("date");
             if (!date)
                 return std::unexpected(date.error());
             auto time = args.required<std::string>("time");
             if (!time)
                 return std::unexpected(time.error());
             auto found = features::birth_data::api::lookup_location_coordinates(
                 [] { return nimbrel_core::astrolog::AstrologEngine::create(); }, *city, *country, *date, *time);
             if (!found)
                 return std::unexpected(found.error());
             return answer(*found);
         }},
    };
    return table;
}

const Command* find_command(std::string_view name) {
    for (const auto& c : command_table())
        if (c.name.size() == name.size() && c.name == name)
            return &c;
    return nullptr;
}

} // namespace nimbrel_app_lib
