/*
 * Turns a named call from the page into a typed call on one of the features, and that feature's
 * result into JSON text. A caller looks up a row with find_command and runs its body with the
 * invocation and the app handle; the body takes its arguments through ArgReader, calls the feature
 * and hands the value to answer. TRY leaves the body with the error text at the first argument
 * that cannot be read, so a feature never runs on half-read arguments. The table is built once and
 * only read afterwards, and its mode and urgent flags are data for whoever runs the bodies.
 */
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
#include "nimbrel_core/base/try.hpp"

namespace nimbrel_app_lib {

// Three outcomes have to stay apart: an error when the call carried raw bytes, a null pointer when
// the key is not there, and otherwise a pointer to the value. The pointer leads into the
// invocation's own arguments, so it must not outlive the invocation.
std::expected<const nimbrel_core::json::Value*, std::string> ArgReader::lookup(std::string_view key) const {
    if (!invocation_.arguments)
        return std::unexpected(wrap(key, "command " + invocation_.command + " expected a value for key " +
                                             std::string(key) + " but the IPC call used a bytes payload"));
    const auto& args = *invocation_.arguments;
    // An argument value that is no object, such as an array, counts as an object without keys. A
    // required key then fails as missing, while an optional one simply gives nothing.
    if (args.kind != nimbrel_core::json::Value::Kind::Object)
        return nullptr;
    return args.find(key);
}

// Puts the same prefix before every argument error. A greet call without its name gives "invalid
// args `name` for command `greet`: command greet missing required key name".
std::string ArgReader::wrap(std::string_view key, const std::string& error) const {
    return "invalid args `" + std::string(key) + "` for command `" + invocation_.command + "`: " + error;
}

namespace {

// The month a calendar command is asked for; every key may be absent.
struct MonthArgs {
    // Absent values stay absent here and are passed on as such; no default zone, month or year is
    // chosen at this level.
    std::optional<std::string> display_timezone;
    std::optional<std::uint32_t> month;
    std::optional<std::int32_t> year;
};

// Shared by both moon planner commands, so that they accept the same keys. Absent and null keys
// pass, but a value that is present and cannot be read as its type still fails the command, and
// the first such key in the order below is the one reported.
[[nodiscard]] std::expected<MonthArgs, std::string> read_month_args(const Invocation& inv) {
    ArgReader args(inv);
    // Not const, because the string is moved into the result below.
    auto zone = TRY(args.optional<std::string>("displayTimezone"));
    const auto month = TRY(args.optional<std::uint32_t>("month"));
    const auto year = TRY(args.optional<std::int32_t>("year"));
    return MonthArgs{std::move(zone), month, year};
}

// The arguments of the quarterly and travel planners.
struct PlannerArgs {
    nimbrel_core::models::BirthData person;
    // The type admits 0 and 13 as well as the real months, and reading the arguments checks no
    // calendar range.
    std::uint8_t month = 0;
    std::uint16_t year = 0;
    std::optional<std::string> display_timezone;
};

// The page's keys are startMonth and startYear, while the fields are called month and year. The
// person, month and year must be present; only the display zone may be left out. Both planner
// commands read through here, so a change of key affects the two together.
[[nodiscard]] std::expected<PlannerArgs, std::string> read_planner_args(const Invocation& inv) {
    ArgReader args(inv);
    auto person = TRY(args.required<nimbrel_core::models::BirthData>("birthData"));
    const auto month = TRY(args.required<std::uint8_t>("startMonth"));
    const auto year = TRY(args.required<std::uint16_t>("startYear"));
    auto zone = TRY(args.optional<std::string>("displayTimezone"));
    return PlannerArgs{std::move(person), month, year, std::move(zone)};
}

// A view of one day for everyone: reads {date, displayTimezone?} and
// answers with the record `compute` gives, or its failure text.
template <class Compute>
[[nodiscard]] Answer answer_day_view(const Invocation& inv, Compute&& compute) {
    ArgReader args(inv);
    const auto date = TRY(args.required<std::string>("date"));
    const auto zone = TRY(args.optional<std::string>("displayTimezone"));
    // `compute` must return an expected whose error is a text, since TRY passes that error on as
    // the body's own. Both arguments live until the call returns, so it may take them by
    // reference.
    const auto data = TRY(compute(date, zone));
    return answer(data);
}

} // namespace

// The local static is filled on the first call, and the language makes that first call run once
// even when several threads arrive together. The reference, and pointers to its rows, stay good
// until the program ends.
const std::vector<Command>& command_table() {
    static const std::vector<Command> table = {
        {"greet", Mode::Synchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             // The temporary reader only refers to the invocation and is gone at the end of the
             // statement; the text it returned is a value of its own.
             const auto name = TRY(ArgReader(inv).required<std::string>("name"));
             return answer(greet(name));
         }},
        {"health_check", Mode::Synchronous, [](const Invocation&, const AppHandle&) { return answer(health_check()); }},
        {"get_platform", Mode::Synchronous,
         [](const Invocation&, const AppHandle&) { return answer(shared::utils::platform::get_platform()); }},
        {"get_persistent_id", Mode::Synchronous,
         [](const Invocation&, const AppHandle& app) -> Answer {
             // The inner TRY unwraps a feature that can fail, so its error text rejects the page's
             // promise. Without it the expected itself would be handed to the JSON writer.
             // Features called without TRY in this table have no such error to unwrap.
             return answer(TRY(shared::utils::persistence::get_persistent_id(app)));
         }},
        {"set_persistent_id", Mode::Synchronous,
         [](const Invocation& inv, const AppHandle& app) -> Answer {
             const auto id = TRY(ArgReader(inv).required<std::string>("id"));
             // Only the failure matters here: on success there is no value to send, and the page
             // receives JSON null.
             TRY(shared::utils::persistence::set_persistent_id(app, id));
             return answer_null();
         }},
        {"resolve_birth_location", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             const auto city = TRY(args.required<std::string>("city"));
             const auto country = TRY(args.optional<std::string>("country"));
             const auto date = TRY(args.required<std::string>("localDate"));
             const auto time = TRY(args.required<std::string>("localTime"));
             // There is no TRY around this call, because a failed lookup is part of the response
             // record. The promise is therefore fulfilled even when no place was found, and the
             // page has to look inside the record; only unreadable arguments or a failed JSON
             // write reject it.
             return answer(features::birth_data::api::resolve_birth_location(
                 features::birth_data::api::geo::shared_service(), city, country, date, time));
         }},
        {"calculate_personality_view", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             const auto birth = TRY(args.required<nimbrel_core::models::BirthData>("birthData"));
             // Absent options reach the feature as an empty optional, which keeps "not given"
             // distinct from options that were sent.
             const auto options = TRY(args.optional<nimbrel_core::models::ChartOptions>("options"));
             return answer(TRY(features::personality::api::calculate_personality_view(birth, options)));
         }},
        {"calculate_home_view", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             const auto options = TRY(ArgReader(inv).optional<nimbrel_core::models::ChartOptions>("options"));
             return answer(TRY(features::home::api::calculate_home_view(options)));
         }},
        {"calculate_relationship_chart_view", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             // The first person uses the same key as the single-person commands and the second has
             // the suffix 2. The two records have the same type, so swapping them here would
             // compile without complaint.
             const auto person1 = TRY(args.required<nimbrel_core::models::BirthData>("birthData"));
             const auto person2 = TRY(args.required<nimbrel_core::models::BirthData>("birthData2"));
             const auto options = TRY(args.optional<nimbrel_core::models::ChartOptions>("options"));
             return answer(TRY(
                 features::relationship_chart::api::calculate_relationship_chart_view(person1, person2, options)));
         }},
        // The chat commands answer at once; a stream reports through its events.
        {"start_chat", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle& app) -> Answer {
             // Left non-const so that the request can be moved into the chat instead of being
             // copied.
             auto request = TRY(ArgReader(inv).required<features::llm_chat::service::ChatRequest>("request"));
             features::llm_chat::api::start_chat(app, std::move(request));
             return answer_null();
         },
         true},
        {"cancel_chat", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             const auto id = TRY(ArgReader(inv).required<std::string>("conversationId"));
             // A refusal by the chat feature rejects the promise with its text; otherwise the
             // answer is null.
             TRY(features::llm_chat::api::cancel_chat(id));
             return answer_null();
         },
         true},
        {"validate_api_key", Mode::Asynchronous,
         [](const Invocation&, const AppHandle& app) -> Answer {
             // The page sends no key with this command: the feature is given the app handle and
             // nothing from the invocation.
             return answer(features::llm_chat::api::validate_api_key(app));
         },
         true},
        {"get_monthly_moon_voc_planner", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             // The whole record is kept in a non-const local because its zone text is moved out in
             // the call below; month and year are plain copies.
             auto month = TRY(read_month_args(inv));
             return answer(TRY(features::moon_voc_planner::api::get_monthly_moon_voc_planner(
                 std::move(month.display_timezone), month.month, month.year)));
         }},
        {"get_monthly_moon_voc_planner_formatted", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             auto month = TRY(read_month_args(inv));
             return answer(TRY(features::moon_voc_planner::api::get_monthly_moon_voc_planner_formatted(
                 std::move(month.display_timezone), month.month, month.year)));
         }},
        {"get_weekly_planner", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             const auto start = TRY(args.required<std::string>("startDate"));
             // A weekly plan can be asked for without a person. A birthData that is present but
             // malformed is still an error and is not treated as absent.
             const auto person = TRY(args.optional<nimbrel_core::models::BirthData>("birthData"));
             const auto zone = TRY(args.optional<std::string>("displayTimezone"));
             return answer(TRY(features::weekly_planner::api::get_weekly_planner(start, person, zone)));
         }},
        {"calculate_world_news_data", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             // The lambda only settles which feature is called. Reading the date and zone and
             // writing the answer are done by answer_day_view, so the two news commands cannot
             // drift apart in their keys.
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
             const auto person = TRY(args.required<nimbrel_core::models::BirthData>("birthData"));
             const auto date = TRY(args.required<std::string>("date"));
             const auto zone = TRY(args.optional<std::string>("displayTimezone"));
             // A required flag: leaving it out is an error rather than a silent false, so the page
             // has to state its choice.
             const auto minor = TRY(args.required<bool>("includeMinorObjects"));
             return answer(
                 TRY(features::daily_planning::api::calculate_daily_planning_view(app, person, date, zone, minor)));
         }},
        {"quarterly_planner", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             const auto a = TRY(read_planner_args(inv));
             return answer(TRY(
                 features::quarterly_planner::api::quarterly_planner(a.person, a.month, a.year, a.display_timezone)));
         }},
        {"travel_planner", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle& app) -> Answer {
             // The same arguments as the quarterly planner, but this feature also takes the app
             // handle.
             const auto a = TRY(read_planner_args(inv));
             return answer(TRY(
                 features::travel_planner::api::travel_planner(app, a.person, a.month, a.year, a.display_timezone)));
         }},
        {"get_mercury_retrograde_year", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle& app) -> Answer {
             ArgReader args(inv);
             // Without a year the empty optional is passed on, and the choice of year is the
             // feature's.
             const auto year = TRY(args.optional<std::uint32_t>("year"));
             const auto zone = TRY(args.optional<std::string>("displayTimezone"));
             return answer(TRY(features::mercury_retro_planner::api::get_mercury_retrograde_year(app, year, zone)));
         }},
        {"get_app_settings", Mode::Asynchronous,
         [](const Invocation&, const AppHandle& app) -> Answer {
             return answer(features::settings::api::get_app_settings(app.data_dir));
         }},
        {"reset_settings_to_defaults", Mode::Asynchronous,
         [](const Invocation&, const AppHandle& app) -> Answer {
             return answer(TRY(features::settings::api::reset_settings_to_defaults(app.data_dir)));
         }},
        {"update_app_settings", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle& app) -> Answer {
             // The complete settings record must be read before the feature is called, so
             // arguments that cannot be read never reach the settings in the data directory.
             const auto settings = TRY(ArgReader(inv).required<nimbrel_core::models::AppConfig>("settings"));
             TRY(features::settings::api::update_app_settings(settings, app.data_dir));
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
             const auto birth = TRY(ArgReader(inv).required<nimbrel_core::models::BirthData>("birthData"));
             return answer(features::birth_data::api::validate_birth_data(birth));
         }},
        {"validate_birth_data_storage", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             // The order of the keys is the order of the six text parameters in the call below:
             // texts[0] is the name and texts[4] the city. They all have the same type, so a key
             // moved in one place and not in the other would mix the values up unnoticed.
             std::string texts[6];
             const char* keys[6] = {"name", "sex", "date", "time", "city", "country"};
             for (int i = 0; i < 6; ++i)
                 texts[i] = TRY(args.required<std::string>(keys[i]));
             // Coordinates may be missing from the data being checked, unlike the six texts, and
             // are passed on as empty optionals.
             const auto latitude = TRY(args.optional<double>("latitude"));
             const auto longitude = TRY(args.optional<double>("longitude"));
             return answer(features::birth_data::api::validate_birth_data_storage(
                 texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], latitude, longitude));
         }},
        {"validate_coordinates", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             const auto latitude = TRY(args.required<double>("latitude"));
             const auto longitude = TRY(args.required<double>("longitude"));
             return answer(features::birth_data::api::validate_coordinates(latitude, longitude));
         }},
        {"validate_date_range", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             // The year is signed while month and day are unsigned. Values that fit these types,
             // such as month 13, go through to the validator, which is what the command is for.
             const auto year = TRY(args.required<std::int32_t>("year"));
             const auto month = TRY(args.required<std::uint32_t>("month"));
             const auto day = TRY(args.required<std::uint32_t>("day"));
             return answer(features::birth_data::api::validate_date_range(year, month, day));
         }},
        {"is_legacy_timezone_format", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             const auto zone = TRY(ArgReader(inv).required<std::string>("timezone"));
             return answer(features::settings::api::is_legacy_timezone_format(zone));
         }},
        {"convert_legacy_timezone", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             const auto zone = TRY(ArgReader(inv).required<std::string>("legacyTimezone"));
             return answer(features::settings::api::convert_legacy_timezone(zone));
         }},
        {"migrate_birth_data_display_timezone", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             // The list is taken by value and moved into the migration, so the records are not
             // copied on the way in.
             auto records = TRY(ArgReader(inv).required<std::vector<nimbrel_core::models::BirthDataRecord>>("records"));
             return answer(features::birth_data::api::migrate_birth_data_display_timezone(std::move(records)));
         }},
        {"lookup_location_coordinates", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             const auto city = TRY(args.required<std::string>("city"));
             const auto country = TRY(args.required<std::string>("country"));
             const auto date = TRY(args.required<std::string>("date"));
             const auto time = TRY(args.required<std::string>("time"));
             // What is passed is a way to make an engine, not an engine. The lookup calls it only
             // after the city and country have passed their checks, so a blank city is refused
             // without the cost of starting one.
             return answer(TRY(features::birth_data::api::lookup_location_coordinates(
                 [] { return nimbrel_core::astrolog::AstrologEngine::create(); }, city, country, date, time)));
         }},
    };
    return table;
}

// Walks the rows in order and gives the first match, so a second row with the same name would
// never be reached. The length test is only a quick filter; equality decides, and "Greet" does not
// find "greet". The pointer leads into the static table and needs no release.
const Command* find_command(std::string_view name) {
    for (const auto& c : command_table())
        if (c.name.size() == name.size() && c.name == name)
            return &c;
    return nullptr;
}

} // namespace nimbrel_app_lib
