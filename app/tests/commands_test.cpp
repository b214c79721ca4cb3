#include "nimbrel_app/commands.hpp"

#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "nimbrel_core/models/birth_data.hpp"

using namespace nimbrel_app_lib;
namespace json = nimbrel_core::json;

namespace {

Invocation call(std::string command, std::string args) {
    return {std::move(command), *json::parse(args, json::Positions::Discard)};
}

TEST(ArgReader, required_optional_and_width_errors_have_the_bridge_texts) {
    auto inv = call("quarterly_planner", R"({"startMonth": 300, "startYear": 2026, "displayTimezone": null, "foo": 1})");
    ArgReader args(inv);
    EXPECT_EQ(args.required<std::uint8_t>("startMonth").error(),
              "invalid args `startMonth` for command `quarterly_planner`: invalid value: integer `300`, expected u8");
    EXPECT_EQ(*args.required<std::uint16_t>("startYear"), 2026);
    EXPECT_EQ(*args.optional<std::string>("displayTimezone"), std::nullopt);
    EXPECT_EQ(*args.optional<std::string>("absent"), std::nullopt);
    EXPECT_EQ(args.required<std::string>("birthData").error(),
              "invalid args `birthData` for command `quarterly_planner`: command quarterly_planner missing required key "
              "birthData");

    auto mercury = call("get_mercury_retrograde_year", R"({"year": -1})");
    EXPECT_EQ(ArgReader(mercury).optional<std::uint32_t>("year").error(),
              "invalid args `year` for command `get_mercury_retrograde_year`: invalid value: integer `-1`, expected u32");
    auto voc = call("get_monthly_moon_voc_planner", R"({"year": -1})");
    EXPECT_EQ(**ArgReader(voc).optional<std::int32_t>("year"), -1);

    auto personality = call("calculate_personality_view", R"({"birthData": {"name": "Ada"}})");
    EXPECT_EQ(ArgReader(personality).required<nimbrel_core::models::BirthData>("birthData").error(),
              "invalid args `birthData` for command `calculate_personality_view`: missing field `date`");

    Invocation bytes{"greet", std::nullopt};
    EXPECT_EQ(ArgReader(bytes).required<std::string>("name").error(),
              "invalid args `name` for command `greet`: command greet expected a value for key name but the IPC call "
              "used a bytes payload");
}

TEST(CommandTable, utility_commands_answer_with_their_fixed_texts) {
    LogCapture capture("nimbrel_app_lib=info");
    AppHandle app;
    const std::tuple<const char*, const char*, const char*, bool> cases[] = {
        {"greet", R"({"name": "Ada \"Countess\""})", R"("Hello, Ada \"Countess\"! Nimbrel setup is complete.")", true},
        {"greet", R"({"name": ""})", R"("Hello, ! Nimbrel setup is complete.")", true},
        {"health_check", "{}", R"("healthy")", true},
        {"get_platform", "{}", R"("linux")", true},
        {"greet", "{}", "invalid args `name` for command `greet`: command greet missing required key name", false},
    };
    for (const auto& [name, args, result, ok] : cases) {
        const Command* command = find_command(name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->mode, Mode::Synchronous);
        auto answer = command->body(call(name, args), app);
        EXPECT_EQ(answer.has_value(), ok) << name;
        EXPECT_EQ(answer ? *answer : answer.error(), result) << name;
    }
    EXPECT_TRUE(capture.contains("INFO  nimbrel_app_lib] Starting command: greet\n"));
    EXPECT_TRUE(capture.contains("] Greet command called with name: Ada \"Countess\"\n"));
    EXPECT_TRUE(capture.contains("] Health check called - IPC connection working\n"));
    EXPECT_TRUE(capture.contains("INFO  nimbrel_app_lib::shared::utils::platform] Starting command: get_platform\n"));
    EXPECT_EQ(find_command("Greet"), nullptr);
    EXPECT_EQ(find_command("greet "), nullptr);
}

} // namespace
