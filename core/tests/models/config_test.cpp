/*
 * Tests the application settings in two parts: their JSON form, compared with a stored default
 * text, and their validation, which looks at the file system. The default paths are relative, so
 * the validation tests run in a temporary working directory where they decide which files exist.
 * Errors make a configuration invalid; warnings do not.
 */
#include "nimbrel_core/models/config.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "fixture.hpp"

namespace json = nimbrel_core::json;
namespace fs = std::filesystem;
using namespace nimbrel_core::models;

namespace {

// Runs the test body inside a fresh empty working directory.
class ConfigInTempDir : public ::testing::Test {
protected:
    // The process id in the name keeps test processes running at the same time apart, and clearing
    // the folder first removes what an earlier run with the same id may have left. The working
    // directory belongs to the whole process, so the old one is kept for TearDown.
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("nimbrel-config-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        // Leave the folder before deleting it, so the process is never left in a directory that no
        // longer exists.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // Creates the three paths that validate looks for, so that tests of other settings see no
    // warnings about missing files. Empty files are enough, because just existence counts.
    void make_engine_paths() {
        fs::create_directories("resources/bin");
        fs::create_directories("resources/ephemeris");
        fs::create_directories("resources/config");
        std::ofstream("resources/bin/astrolog") << "";
        std::ofstream("resources/config/astrolog.as") << "";
    }
    fs::path old_, dir_;
};

TEST(AppConfig, defaults_write_exactly_the_stored_default_text) {
    EXPECT_EQ(*json::to_text(AppConfig::defaults()), fixture("config/default_compact.json"));
}

TEST(AppConfig, reads_back_its_own_compact_and_indented_text) {
    AppConfig c;
    c.astrolog.default_house_system = HouseSystem::Regiomontanus;
    c.astrolog.default_aspect_orbs.trine = 7.25;
    // The largest unsigned 64-bit value, 2^64 - 1; a detour through double would round it to 2^64
    // and break the round trip.
    c.astrolog.calculation_timeout_seconds = 18446744073709551615ull;
    c.ui.theme = Theme::Dark;
    c.paths.user_data_dir = "/home/ünïcode/data";
    for (auto style : {json::Style::Compact, json::Style::Pretty}) {
        auto text = json::to_text(c, style);
        ASSERT_TRUE(text);
        EXPECT_EQ(json::from_text<AppConfig>(*text), c);
    }
    auto pretty = *json::to_text(AppConfig::defaults(), json::Style::Pretty);
    EXPECT_TRUE(pretty.starts_with("{\n  \"astrolog\": {\n    \"binary_path\": \"resources/bin/astrolog\",\n"));
    EXPECT_NE(pretty.find("\n    \"default_aspect_orbs\": {\n      \"conjunction\": 8.0,\n"), std::string::npos);
    // The indented text ends at the closing brace, with no line break after it.
    EXPECT_TRUE(pretty.ends_with("\n    \"user_data_dir\": \"user_data\"\n  }\n}"));
}

TEST(AppConfig, reading_rules) {
    std::string base = fixture("config/default_compact.json");
    // Replaces the first occurrence of `from` in the default text. `from` must occur there:
    // otherwise find returns npos and replace throws.
    auto edit = [&](std::string_view from, std::string_view to) {
        std::string s = base;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Uses the bare message; to_string adds the position, which is checked separately at the end
    // of this test.
    auto error_of = [](const std::string& text) {
        auto r = json::from_text<AppConfig>(text);
        return r ? std::string("<ok>") : r.error().message;
    };
    EXPECT_EQ(error_of(edit("\"System\"", "\"dark\"")),
              "unknown variant `dark`, expected one of `Light`, `Dark`, `System`");
    EXPECT_EQ(error_of(edit("\"System\"", "\"Dark\"")), "<ok>");
    EXPECT_EQ(error_of(edit("\"System\"", "{\"Dark\":null}")), "<ok>");
    // This renames the paths object to an unknown key and adds another unknown key; both are
    // ignored, so what remains is the missing member.
    EXPECT_EQ(error_of(edit(",\"paths\"", ",\"version\":3,\"ignored\"")), "missing field `paths`");
    EXPECT_EQ(error_of(edit("{\"astrolog\"", "{\"version\":\"2\",\"astrolog\"")), "<ok>");
    EXPECT_EQ(error_of(edit(",\"show_calculation_metadata\":true", "")), "missing field `show_calculation_metadata`");
    EXPECT_EQ(error_of(edit(":30}", ":-1}")), "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(error_of(edit(":30}", ":30.5}")), "invalid type: floating point `30.5`, expected u64");
    EXPECT_EQ(error_of(edit(":30}", ":\"30\"}")), "invalid type: string \"30\", expected u64");
    EXPECT_EQ(error_of(edit("\"ui\":{", "\"ui\":{\"theme\":\"Light\",")), "duplicate field `theme`");
    EXPECT_EQ(error_of(edit("\"resources_dir\":\"resources\"", "\"resources_dir\":7")),
              "invalid type: integer `7`, expected path string");
    // In array form the elements are read in turn, so the bad first element is reported although
    // the array is also too short. The empty array has no element to fail on and gives the length
    // error.
    EXPECT_EQ(error_of(R"([{"a":1}])"), "missing field `binary_path`");
    EXPECT_EQ(error_of("[]"), "invalid length 0, expected struct AppConfig with 3 elements");

    auto located = json::from_text<AppConfig>(edit("\"System\"", "\"dark\""));
    // The column counts from the start of the single line, so changing the length of the default
    // text ahead of the theme moves it.
    EXPECT_TRUE(located.error().to_string().ends_with("at line 1 column 462")) << located.error().to_string();
}

TEST(AppConfig, a_path_that_is_not_utf8_cannot_be_written) {
    AppConfig c;
    // The byte 0xFF never occurs in UTF-8, so this path has no JSON text, and writing fails
    // instead of replacing the byte.
    c.paths.user_data_dir = std::string("bad\xff");
    auto text = json::to_text(c);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().to_string(), "path contains invalid UTF-8 characters");
}

TEST_F(ConfigInTempDir, defaults_without_engine_files_give_three_warnings_in_order) {
    auto v = AppConfig::defaults().validate();
    EXPECT_TRUE(v.valid);
    EXPECT_TRUE(v.errors.empty());
    EXPECT_EQ(v.warnings, (std::vector<std::string>{
                              "Astrolog binary not found at: resources/bin/astrolog",
                              "Ephemeris directory not found at: resources/ephemeris",
                              "Astrolog config file not found at: resources/config/astrolog.as",
                          }));
}

TEST_F(ConfigInTempDir, timeout_limits) {
    make_engine_paths();
    struct Case {
        std::uint64_t seconds;
        bool valid;
        std::size_t errors, warnings;
    };
    // Zero is an error, 1 to 300 pass silently, and 301 is accepted with a warning: the limit is 5
    // * 60 = 300 seconds, and the limit itself is still allowed.
    for (auto c : {Case{0, false, 1, 0}, Case{1, true, 0, 0}, Case{300, true, 0, 0}, Case{301, true, 0, 1}}) {
        AppConfig config;
        config.astrolog.calculation_timeout_seconds = c.seconds;
        auto v = config.validate();
        EXPECT_EQ(v.valid, c.valid) << c.seconds;
        EXPECT_EQ(v.errors.size(), c.errors) << c.seconds;
        EXPECT_EQ(v.warnings.size(), c.warnings) << c.seconds;
    }
    AppConfig zero;
    zero.astrolog.calculation_timeout_seconds = 0;
    EXPECT_EQ(zero.validate().errors.front(), "Calculation timeout must be greater than 0");
    AppConfig high;
    high.astrolog.calculation_timeout_seconds = 301;
    EXPECT_EQ(high.validate().warnings.front(), "Calculation timeout is very high (>5 minutes)");
}

TEST_F(ConfigInTempDir, only_existence_is_tested) {
    // A folder where the engine should be and a plain file where the
    // ephemeris folder should be both pass.
    fs::create_directories("resources/bin/astrolog");
    fs::create_directories("resources/config");
    std::ofstream("resources/ephemeris") << "";
    std::ofstream("resources/config/astrolog.as") << "";
    EXPECT_TRUE(AppConfig::defaults().validate().warnings.empty());
}

} // namespace
