/*
 * Tests how the application's settings are read, saved and reset, using real files in a temporary
 * folder that belongs to one test. Reading goes from the file to a record and falls back to the
 * defaults when the file is missing or can't be read, without ever writing. Saving first validates
 * the record, then sets an unreadable old file aside, then replaces settings.json. The tests
 * follow those steps through the returned values, the bytes on disk, the names in the folder and
 * the log.
 */
#include "nimbrel_app/features/settings/api.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "log_capture.hpp"

using namespace nimbrel_app_lib::features::settings::api;
using nimbrel_core::models::AppConfig;
using nimbrel_core::models::HouseSystem;
using nimbrel_core::models::Theme;
namespace fs = std::filesystem;

namespace {

constexpr const char* log_spec = "nimbrel_app_lib::features::settings::api=info";

// The defaults as the settings file holds them, byte for byte.
constexpr std::string_view default_file_text = R"({
  "astrolog": {
    "binary_path": "resources/bin/astrolog",
    "ephemeris_path": "resources/ephemeris",
    "config_path": "resources/config/astrolog.as",
    "default_house_system": "Placidus",
    "default_zodiac_system": "Tropical",
    "default_aspect_orbs": {
      "conjunction": 8.0,
      "opposition": 8.0,
      "square": 6.0,
      "trine": 6.0,
      "sextile": 4.0,
      "inconjunct": 3.0,
      "semisextile": 3.0,
      "semisquare": 2.0,
      "sesquiquadrate": 2.0,
      "quintile": 2.0,
      "biquintile": 2.0
    },
    "calculation_timeout_seconds": 30
  },
  "ui": {
    "theme": "System",
    "remember_birth_data": true,
    "auto_copy_to_clipboard": false,
    "show_calculation_metadata": true
  },
  "paths": {
    "resources_dir": "resources",
    "bin_dir": "resources/bin",
    "ephemeris_dir": "resources/ephemeris",
    "config_dir": "resources/config",
    "user_data_dir": "user_data"
  }
})";

// Gives each test a base folder of its own and helpers that look at the files directly, so that
// the settings code is not checked by its own reader.
class SettingsFile : public ::testing::Test {
protected:
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders. The name can be asked for here because the framework builds a new fixture object
    // while that test is the current one.
    fs::path base = fs::temp_directory_path() /
                    ("nimbrel-settings-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path file = base / "user_data" / "settings.json";

    void SetUp() override {
        // Clears what an interrupted run with the same process id may have left; a folder that
        // doesn't exist is no error. Only the base is created, so user_data is still absent when a
        // test starts.
        fs::remove_all(base);
        fs::create_directories(base);
    }
    void TearDown() override { fs::remove_all(base); }

    void write(std::string_view bytes) {
        fs::create_directories(file.parent_path());
        // Binary mode keeps the bytes exactly as given, which the byte-for-byte checks need. The
        // stream is a temporary, so the file is closed before the function returns.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // A file that can't be opened reads as an empty string.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The names in the settings folder, sorted.
    std::vector<std::string> folder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order. Once sorted, "settings.json" comes before
        // any longer name that begins with it, and the tests rely on that.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Differs from the defaults in all three sections, so a section lost in saving would show. The
    // fraction 7.25 and the path with non-ASCII letters test number and text encoding.
    static AppConfig customised() {
        AppConfig c;
        c.astrolog.default_house_system = HouseSystem::Koch;
        c.astrolog.default_aspect_orbs.trine = 7.25;
        c.astrolog.calculation_timeout_seconds = 301; // only a warning
        c.ui.theme = Theme::Dark;
        c.ui.auto_copy_to_clipboard = true;
        c.paths.user_data_dir = "/home/ünïcode/data";
        return c;
    }
};

TEST_F(SettingsFile, path_is_user_data_settings_json_under_the_base_or_the_working_directory) {
    EXPECT_EQ(get_settings_file_path(base), file);
    EXPECT_EQ(*get_settings_file_path(), fs::current_path() / "user_data" / "settings.json");
}

TEST_F(SettingsFile, missing_file_gives_the_defaults_without_a_warning_and_creates_nothing) {
    LogCapture capture(log_spec);
    EXPECT_EQ(get_app_settings(base), AppConfig::defaults());
    // Reading must not create even the folder.
    EXPECT_FALSE(fs::exists(base / "user_data"));
    EXPECT_TRUE(capture.contains("INFO  nimbrel_app_lib::features::settings::api] Starting command: get_app_settings"));
    // A missing file counts as a normal load, so the log has the same line as for a file that was
    // read.
    EXPECT_TRUE(capture.contains("] Loaded settings from file"));
    EXPECT_FALSE(capture.contains("WARN"));
}

TEST_F(SettingsFile, reset_writes_the_indented_defaults_atomically_and_returns_them) {
    LogCapture capture(log_spec);
    EXPECT_EQ(reset_settings_to_defaults(base), AppConfig::defaults());
    EXPECT_EQ(read(file), default_file_text);
    // A single name in the folder also shows that nothing was set aside, as there was no old file
    // to keep.
    EXPECT_EQ(folder(), std::vector<std::string>{"settings.json"}); // no temporary file left behind
    EXPECT_TRUE(capture.contains("] Default settings saved successfully"));
}

TEST_F(SettingsFile, update_round_trips_a_customised_record_and_replaces_a_valid_file_in_place) {
    // Puts a valid file in place first, so that the update has something to replace.
    ASSERT_TRUE(reset_settings_to_defaults(base));
    LogCapture capture(log_spec);
    ASSERT_TRUE(update_app_settings(customised(), base));
    EXPECT_TRUE(capture.contains("] Settings saved successfully"));
    EXPECT_EQ(get_app_settings(base), customised());
    auto text = read(file);
    // The field order and the indentation are part of the file's format, so they are compared as
    // text and not only through the reader.
    EXPECT_NE(text.find("\n    \"calculation_timeout_seconds\": 301\n  },\n  \"ui\": {\n    \"theme\": \"Dark\",\n"),
              std::string::npos);
    EXPECT_NE(text.find("      \"trine\": 7.25,\n"), std::string::npos);
    EXPECT_EQ(folder(), std::vector<std::string>{"settings.json"}); // a readable file is not kept aside
    EXPECT_FALSE(capture.contains("WARN"));

    // Any layout of a complete record reads, unknown keys included.
    auto compact = *nimbrel_core::json::to_text(customised());
    // substr(1) drops the record's opening brace, and the new text supplies another one followed
    // by the unknown key. The outcome is one object that starts with "extra" and goes on with the
    // complete record.
    write("{ \"extra\": [1, 2],\n\t" + compact.substr(1));
    EXPECT_EQ(get_app_settings(base), customised());
}

TEST_F(SettingsFile, invalid_settings_are_refused_and_leave_the_file_untouched) {
    // The old file is unreadable on purpose: a save that got past validation would set it aside.
    // Its unchanged bytes and the single name in the folder prove that validation comes before any
    // file is touched.
    write("hand-written, not JSON");
    AppConfig bad = customised();
    // Zero is refused, while the 301 that customised() sets is accepted.
    bad.astrolog.calculation_timeout_seconds = 0;
    LogCapture capture(log_spec);
    auto result = update_app_settings(bad, base);
    ASSERT_FALSE(result);
    // The caller gets the plain sentence; the log shows the same problem as a quoted list.
    EXPECT_EQ(result.error(), "Invalid settings: Calculation timeout must be greater than 0");
    EXPECT_TRUE(capture.contains(
        "ERROR nimbrel_app_lib::features::settings::api] Invalid settings: [\"Calculation timeout must be greater than 0\"]"));
    EXPECT_EQ(read(file), "hand-written, not JSON");
    EXPECT_EQ(folder(), std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsFile, an_unreadable_file_gives_the_defaults_and_is_kept_aside_byte_for_byte_before_a_save) {
    // Four ways to be unreadable: valid JSON without the required fields, the first 300 bytes of a
    // good file, a byte that can't occur in UTF-8, and a good file behind a byte order mark. The
    // bad byte is reported as a file system error, the others as parse errors.
    const std::pair<std::string, std::string> cases[] = {
        {"{}", "Parse error: missing field `astrolog` at line 1 column 2"},
        {std::string(default_file_text.substr(0, 300)), "Parse error: "}, // a save cut short
        {"{\"astrolog\": \xff}", "File system error: stream did not contain valid UTF-8"},
        {"\xef\xbb\xbf" + std::string(default_file_text), "Parse error: "},
    };
    for (const auto& [content, reason] : cases) {
        SCOPED_TRACE(reason);
        // The previous round leaves its set-aside copy behind, and that would spoil the count of
        // two names below.
        fs::remove_all(base / "user_data");
        write(content);
        {
            // The inner block ends this capture before the save begins, so the two steps are
            // checked against separate logs.
            LogCapture capture(log_spec);
            EXPECT_EQ(get_app_settings(base), AppConfig::defaults());
            EXPECT_TRUE(capture.contains("WARN  nimbrel_app_lib::features::settings::api] Failed to load settings from file: " +
                                         reason));
            EXPECT_TRUE(capture.contains(", using defaults"));
            EXPECT_FALSE(capture.contains("Loaded settings from file"));
        }
        EXPECT_EQ(read(file), content); // reading never writes

        LogCapture capture(log_spec);
        ASSERT_TRUE(update_app_settings(customised(), base));
        auto names = folder();
        ASSERT_EQ(names.size(), 2u);
        // The new settings take the usual name and the old bytes move to a name with a suffix.
        // Only the start of that name is compared, since the rest is not fixed here.
        EXPECT_TRUE(names[0] == "settings.json" && names[1].starts_with("settings.json.corrupt-")) << names[1];
        EXPECT_EQ(read(file.parent_path() / names[1]), content);
        EXPECT_EQ(get_app_settings(base), customised());
        // The warning gives the reason again and both paths, so that a user can find the kept
        // file.
        EXPECT_TRUE(capture.contains("WARN  nimbrel_app_lib::features::settings::api] Settings file \"" + file.string() +
                                     "\" could not be read (" + reason));
        EXPECT_TRUE(capture.contains("kept it as \"" + (file.parent_path() / names[1]).string() + "\""));
    }
}

TEST_F(SettingsFile, a_folder_that_cannot_be_created_fails_the_save_with_the_command_prefix) {
    // A plain file under the folder's name makes creating the folder fail, without depending on
    // access rights.
    std::ofstream(base / "user_data") << "a file where the folder should be";
    LogCapture capture(log_spec);
    auto updated = update_app_settings(customised(), base);
    ASSERT_FALSE(updated);
    EXPECT_TRUE(updated.error().starts_with("Failed to save settings: File system error: ")) << updated.error();
    // Both commands fail on the same cause, but each puts its own words in front: "settings" for
    // an update and "default settings" for a reset.
    auto reset = reset_settings_to_defaults(base);
    ASSERT_FALSE(reset);
    EXPECT_TRUE(reset.error().starts_with("Failed to save default settings: File system error: ")) << reset.error();
    EXPECT_TRUE(capture.contains("ERROR nimbrel_app_lib::features::settings::api] " + reset.error()));
    EXPECT_EQ(read(base / "user_data"), "a file where the folder should be");
    // Reading still works in this state and gives the defaults, so a failed save doesn't keep the
    // settings from loading.
    EXPECT_EQ(get_app_settings(base), AppConfig::defaults());
}

} // namespace
