/*
 * Checks how a command call travels from its name and JSON payload to an answer or an error text.
 * An Invocation pairs the name with the parsed payload, or with no payload, which stands for raw
 * bytes. ArgReader takes typed values out of it by key, and find_command maps the name to a table
 * entry whose body receives the Invocation and the AppHandle. The first test uses ArgReader
 * directly; the others go through the table, so they also cover which keys a body reads and in
 * what order. Error texts are compared in full, so any change of wording shows up here.
 */
#include "nimbrel_app/commands.hpp"

#include <optional>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "nimbrel_core/models/birth_data.hpp"

using namespace nimbrel_app_lib;
namespace json = nimbrel_core::json;

namespace {

// Dereferences the parse result unchecked, so `args` must be valid JSON. A bytes payload cannot be
// made this way; those cases build the Invocation themselves.
Invocation call(std::string command, std::string args) {
    return {std::move(command), *json::parse(args, json::Positions::Discard)};
}

TEST(ArgReader, required_optional_and_width_errors_have_the_bridge_texts) {
    // Each key sets up one case: 300 is over the u8 limit of 255, 2026 fits a u16, null stands for
    // an optional value not given, and the unknown "foo" must not disturb the other reads.
    auto inv = call("quarterly_planner", R"({"startMonth": 300, "startYear": 2026, "displayTimezone": null, "foo": 1})");
    ArgReader args(inv);
    EXPECT_EQ(args.required<std::uint8_t>("startMonth").error(),
              "invalid args `startMonth` for command `quarterly_planner`: invalid value: integer `300`, expected u8");
    EXPECT_EQ(*args.required<std::uint16_t>("startYear"), 2026);
    // The outer star unwraps the result and leaves the optional. A null and an absent key both
    // count as success without a value, not as errors.
    EXPECT_EQ(*args.optional<std::string>("displayTimezone"), std::nullopt);
    EXPECT_EQ(*args.optional<std::string>("absent"), std::nullopt);
    // The reader still answers after the failed read of startMonth; one bad key does not spoil the
    // next.
    EXPECT_EQ(args.required<std::string>("birthData").error(),
              "invalid args `birthData` for command `quarterly_planner`: command quarterly_planner missing required key "
              "birthData");

    // The same -1 is read at two types: u32 refuses it and i32 below accepts it, so the range
    // check follows the type asked for, not the key.
    auto mercury = call("get_mercury_retrograde_year", R"({"year": -1})");
    EXPECT_EQ(ArgReader(mercury).optional<std::uint32_t>("year").error(),
              "invalid args `year` for command `get_mercury_retrograde_year`: invalid value: integer `-1`, expected u32");
    auto voc = call("get_monthly_moon_voc_planner", R"({"year": -1})");
    // Two stars: the first unwraps the result, the second the optional inside it.
    EXPECT_EQ(**ArgReader(voc).optional<std::int32_t>("year"), -1);

    // The key is present but its object is incomplete, so the error names the missing field within
    // the record, not the argument as missing.
    auto personality = call("calculate_personality_view", R"({"birthData": {"name": "Ada"}})");
    EXPECT_EQ(ArgReader(personality).required<nimbrel_core::models::BirthData>("birthData").error(),
              "invalid args `birthData` for command `calculate_personality_view`: missing field `date`");

    // No payload is not the same as "{}": an empty object gives "missing required key", while this
    // gives the text about a bytes payload.
    Invocation bytes{"greet", std::nullopt};
    EXPECT_EQ(ArgReader(bytes).required<std::string>("name").error(),
              "invalid args `name` for command `greet`: command greet expected a value for key name but the IPC call "
              "used a bytes payload");
}

TEST(CommandTable, utility_commands_answer_with_their_fixed_texts) {
    // Must exist before the commands run in order to catch their lines. The filter also has to let
    // through the submodule nimbrel_app_lib::shared::utils::platform, which is checked below.
    LogCapture capture("nimbrel_app_lib=info");
    AppHandle app;
    // On success a body answers with JSON text, so the expected strings keep their quotes and
    // escapes; on failure the error is plain text. The last field tells which of the two is
    // expected.
    const std::tuple<const char*, const char*, const char*, bool> cases[] = {
        {"greet", R"({"name": "Ada \"Countess\""})", R"("Hello, Ada \"Countess\"! Nimbrel setup is complete.")", true},
        {"greet", R"({"name": ""})", R"("Hello, ! Nimbrel setup is complete.")", true},
        {"health_check", "{}", R"("healthy")", true},
        {"get_platform", "{}", R"("linux")", true},
        {"greet", "{}", "invalid args `name` for command `greet`: command greet missing required key name", false},
    };
    for (const auto& [name, args, result, ok] : cases) {
        const Command* command = find_command(name);
        // Stops the test on an unknown name, since the next lines dereference the pointer.
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->mode, Mode::Synchronous);
        auto answer = command->body(call(name, args), app);
        EXPECT_EQ(answer.has_value(), ok) << name;
        EXPECT_EQ(answer ? *answer : answer.error(), result) << name;
    }
    EXPECT_TRUE(capture.contains("INFO  nimbrel_app_lib] Starting command: greet\n"));
    // The log holds the name as it was given, with bare quotes, while the answer above escapes
    // them as JSON.
    EXPECT_TRUE(capture.contains("] Greet command called with name: Ada \"Countess\"\n"));
    EXPECT_TRUE(capture.contains("] Health check called - IPC connection working\n"));
    EXPECT_TRUE(capture.contains("INFO  nimbrel_app_lib::shared::utils::platform] Starting command: get_platform\n"));
    // Lookup is exact: neither a different case nor a trailing space finds the command.
    EXPECT_EQ(find_command("Greet"), nullptr);
    EXPECT_EQ(find_command("greet "), nullptr);
}

// Every body reads its arguments before it does anything else and answers
// the first bad one with the bridge's text; a bytes payload fails on the
// first key a body reads, so these rows pin each body's reading order.
TEST(CommandTable, each_body_answers_its_first_bad_argument) {
    // One handle with no data directory set serves all rows, which is enough because each row has
    // to fail while its arguments are being read.
    AppHandle app;
    // A complete record, so that birthData reads without error and a row can reach the argument
    // after it. Its UTC time is one hour behind the local 15:30, as London keeps summer time in
    // July.
    const std::string person = R"({"name": "Ada", "date": "1990-07-04", "time": "15:30:00",
        "location": {"name": "London", "latitude": 51.5, "longitude": -0.1167, "elevation": null},
        "time_unknown": false, "timezone": "Europe/London", "utc_date": "1990-07-04", "utc_time": "14:30"})";
    // Builds the expected text for a call without a payload. Optional keys fail this way too:
    // get_monthly_moon_voc_planner stops at displayTimezone here, yet with a JSON payload that
    // leaves the key out it goes on to complain about month.
    const auto bytes = [](std::string_view command, std::string_view key) {
        return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: command " +
               std::string(command) + " expected a value for key " + std::string(key) +
               " but the IPC call used a bytes payload";
    };
    const auto missing = [](std::string_view command, std::string_view key) {
        return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: command " +
               std::string(command) + " missing required key " + std::string(key);
    };
    // `why` carries the part that depends on the value, such as its type and the type wanted; the
    // prefix is shared with the other two helpers.
    const auto wrong = [](std::string_view command, std::string_view key, std::string_view why) {
        return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
               std::string(why);
    };
    // No arguments (a null payload) stands for a bytes payload.
    const std::tuple<std::string, std::optional<std::string>, std::string> cases[] = {
        {"set_persistent_id", std::nullopt, bytes("set_persistent_id", "id")},
        {"resolve_birth_location", std::nullopt, bytes("resolve_birth_location", "city")},
        {"resolve_birth_location", R"({"city": "Paris", "country": 5})",
         wrong("resolve_birth_location", "country", "invalid type: integer `5`, expected a string")},
        {"resolve_birth_location", R"({"city": "Paris"})", missing("resolve_birth_location", "localDate")},
        {"resolve_birth_location", R"({"city": "Paris", "localDate": "2000-01-01"})",
         missing("resolve_birth_location", "localTime")},
        {"calculate_personality_view", std::nullopt, bytes("calculate_personality_view", "birthData")},
        {"calculate_personality_view", R"({"birthData": )" + person + R"(, "options": 1})",
         wrong("calculate_personality_view", "options",
               "invalid type: integer `1`, expected struct ChartOptions")},
        {"calculate_home_view", std::nullopt, bytes("calculate_home_view", "options")},
        {"calculate_relationship_chart_view", std::nullopt, bytes("calculate_relationship_chart_view", "birthData")},
        {"calculate_relationship_chart_view", R"({"birthData": )" + person + "}",
         missing("calculate_relationship_chart_view", "birthData2")},
        {"start_chat", std::nullopt, bytes("start_chat", "request")},
        {"cancel_chat", std::nullopt, bytes("cancel_chat", "conversationId")},
        {"get_monthly_moon_voc_planner", std::nullopt, bytes("get_monthly_moon_voc_planner", "displayTimezone")},
        {"get_monthly_moon_voc_planner", R"({"month": "May"})",
         wrong("get_monthly_moon_voc_planner", "month", "invalid type: string \"May\", expected u32")},
        {"get_monthly_moon_voc_planner_formatted", R"({"year": 1.5})",
         wrong("get_monthly_moon_voc_planner_formatted", "year", "invalid type: floating point `1.5`, expected i32")},
        {"get_weekly_planner", std::nullopt, bytes("get_weekly_planner", "startDate")},
        {"get_weekly_planner", R"({"startDate": "2025-03-03", "displayTimezone": 3})",
         wrong("get_weekly_planner", "displayTimezone", "invalid type: integer `3`, expected a string")},
        {"calculate_world_news_data", std::nullopt, bytes("calculate_world_news_data", "date")},
        {"calculate_bitcoin_news_data", R"({"date": "2025-03-03", "displayTimezone": false})",
         wrong("calculate_bitcoin_news_data", "displayTimezone", "invalid type: boolean `false`, expected a string")},
        {"calculate_daily_planning_view", std::nullopt, bytes("calculate_daily_planning_view", "birthData")},
        {"quarterly_planner", std::nullopt, bytes("quarterly_planner", "birthData")},
        {"quarterly_planner", R"({"birthData": )" + person + R"(, "startMonth": 300, "startYear": 2026})",
         wrong("quarterly_planner", "startMonth", "invalid value: integer `300`, expected u8")},
        {"travel_planner", R"({"birthData": )" + person + R"(, "startMonth": 3})",
         missing("travel_planner", "startYear")},
        {"get_mercury_retrograde_year", std::nullopt, bytes("get_mercury_retrograde_year", "year")},
        {"get_mercury_retrograde_year", R"({"displayTimezone": []})",
         wrong("get_mercury_retrograde_year", "displayTimezone", "invalid type: sequence, expected a string")},
        {"update_app_settings", std::nullopt, bytes("update_app_settings", "settings")},
        {"validate_birth_data", R"({})", missing("validate_birth_data", "birthData")},
        {"validate_birth_data_storage",
         R"({"name": "Ada", "sex": "F", "date": "1990-07-04", "time": "15:30", "city": "London"})",
         missing("validate_birth_data_storage", "country")},
        {"validate_birth_data_storage",
         R"({"name": "Ada", "sex": "F", "date": "1990-07-04", "time": "15:30", "city": "London",
             "country": "UK", "longitude": "west"})",
         wrong("validate_birth_data_storage", "longitude", "invalid type: string \"west\", expected f64")},
        {"validate_coordinates", R"({"latitude": 51.5})", missing("validate_coordinates", "longitude")},
        {"validate_date_range", R"({"year": 2000, "month": 1})", missing("validate_date_range", "day")},
        {"is_legacy_timezone_format", std::nullopt, bytes("is_legacy_timezone_format", "timezone")},
        {"convert_legacy_timezone", R"({})", missing("convert_legacy_timezone", "legacyTimezone")},
        {"migrate_birth_data_display_timezone", R"({"records": {}})",
         wrong("migrate_birth_data_display_timezone", "records", "invalid type: map, expected a sequence")},
        {"lookup_location_coordinates", R"({"city": "Paris", "country": "FR", "date": "2000-01-01"})",
         missing("lookup_location_coordinates", "time")},
    };
    // Read together, the rows for one command give its order. For resolve_birth_location, bytes
    // stop at city, a numeric country is reported although localDate is absent too, and leaving
    // country out moves on to localDate, then localTime. So country is optional and is read before
    // localDate. A new argument in a body needs its row at the matching place.
    for (const auto& [name, args, text] : cases) {
        const Command* command = find_command(name);
        ASSERT_NE(command, nullptr) << name;
        // A row without arguments skips call(), which would need JSON to parse, and passes an
        // empty payload directly.
        const Invocation inv = args ? call(name, *args) : Invocation{name, std::nullopt};
        const auto answer = command->body(inv, app);
        // A success has no error to read, so it ends the test here; a wrong text below only marks
        // its row as failed and lets the remaining rows run.
        ASSERT_FALSE(answer) << name << " " << args.value_or("(bytes)");
        EXPECT_EQ(answer.error(), text) << name << " " << args.value_or("(bytes)");
    }
}

} // namespace
