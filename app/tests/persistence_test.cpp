/*
 * Checks how the installation ID is kept in a file of the data folder, how leftovers of
 * interrupted saves are cleared at start, and how the data folder is chosen. The ID tests mostly
 * place raw content in the file, read it through the application handle, and compare both the
 * answer and the warnings logged. The tests of the folder's choice use no files: one passes the
 * values of the environment as arguments, the other sets the real variables.
 */
#include "nimbrel_app/shared/utils/persistence.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "nimbrel_app/features/settings/api.hpp"
#include "nimbrel_core/repositories/event_repository.hpp"

using namespace nimbrel_app_lib;
using namespace nimbrel_app_lib::shared::utils::persistence;
namespace fs = std::filesystem;

namespace {

// The process number in the path keeps test processes running side by side apart. The folder does
// not exist when a test begins, and the parent is removed so that no level of it stays behind. dir
// is declared before app because app is built from it.
class Persistence : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("nimbrel-id-" + std::to_string(::getpid())) / "com.larkspan.nimbrel";
    AppHandle app{dir, {}};
    void SetUp() override { fs::remove_all(dir.parent_path()); }
    void TearDown() override { fs::remove_all(dir.parent_path()); }
    // Goes around set_persistent_id, so content which that function refuses can still be put in
    // the file. Opening the stream empties the file, so a write replaces what the last one left.
    void write(const std::string& text) {
        fs::create_directories(dir);
        std::ofstream(dir / ".installation_id", std::ios::binary) << text;
    }
};

constexpr const char* uuid = "7d9f0c5e-1a2b-4c3d-8e9f-0a1b2c3d4e5f";

TEST_F(Persistence, reads_trimmed_identifiers_and_treats_blank_files_as_none) {
    EXPECT_EQ(*get_persistent_id(app), std::nullopt); // no folder, no file
    // The last row has a no-break space and an em space around the identifier: trimming must know
    // Unicode white space, not just ASCII.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {std::string("  ") + uuid + "\n", uuid}, {"", std::nullopt}, {" \n\t", std::nullopt},
        {std::string("\u00A0") + uuid + "\u2003", uuid},
    };
    for (const auto& [content, expected] : cases) {
        write(content);
        LogCapture capture;
        // The outer result must be a success, as a blank file is no error; the absent identifier
        // is the value inside it.
        EXPECT_EQ(*get_persistent_id(app), expected) << content;
        EXPECT_EQ(capture.contains("WARN  nimbrel_app_lib::shared::utils::persistence] Persistent installation ID file is empty"),
                  !expected.has_value());
    }
    // The byte 0xff never occurs in UTF-8, and such a file is answered as an error, unlike a blank
    // one.
    write("bad \xff bytes");
    EXPECT_TRUE(get_persistent_id(app).error().starts_with("Failed to read installation ID file: "));
}

// A file that holds anything but an identifier reads as none (the pages then
// write a good one over it), and nothing else is ever written.
TEST_F(Persistence, only_a_version_4_uuid_in_lower_case_is_an_identifier) {
    // The last row begins and ends with a valid identifier, so trimming or checking just the ends
    // would let it through.
    const std::string not_ids[] = {
        "abc",
        std::string(uuid).substr(0, 35),                 // truncated
        std::string(uuid) + "0",                         // one digit more
        "7D9F0C5E-1A2B-4C3D-8E9F-0A1B2C3D4E5F",          // upper case
        "7d9f0c5e-1a2b-3c3d-8e9f-0a1b2c3d4e5f",          // version 3
        "7d9f0c5e-1a2b-4c3d-7e9f-0a1b2c3d4e5f",          // not the RFC variant
        "7d9f0c5e_1a2b-4c3d-8e9f-0a1b2c3d4e5f",          // wrong separator
        std::string(uuid) + std::string(100000, ' ') + uuid, // far too big
    };
    for (const auto& text : not_ids) {
        // The same text goes to the check, the reader and the writer, so the three cannot drift
        // apart. The reader answers none with a warning, where the writer refuses with an error.
        EXPECT_FALSE(is_installation_id(text)) << text.substr(0, 40);
        write(text);
        LogCapture capture;
        EXPECT_EQ(*get_persistent_id(app), std::nullopt) << text.substr(0, 40);
        EXPECT_TRUE(capture.contains("Persistent installation ID file does not hold an installation ID"));
        auto refused = set_persistent_id(app, text);
        ASSERT_FALSE(refused) << text.substr(0, 40);
        EXPECT_EQ(refused.error(), "Invalid installation ID: expected a version 4 UUID in lower case");
    }
    // Apart from the version digit 4 and the variant digit, here 8, b and 9, any lower-case hex
    // digit will do, even all zeros or all f.
    for (const char* id : {uuid, "00000000-0000-4000-b000-000000000000", "ffffffff-ffff-4fff-9fff-ffffffffffff"})
        EXPECT_TRUE(is_installation_id(id)) << id;
}

TEST_F(Persistence, writes_exactly_the_identifier_creating_the_folder) {
    // The folder is still absent here, so success shows that it gets created.
    ASSERT_TRUE(set_persistent_id(app, uuid));
    std::ifstream in(dir / ".installation_id", std::ios::binary);
    // The raw bytes are compared, because the reader trims and would hide a newline written after
    // the identifier.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), uuid);
    EXPECT_EQ(*get_persistent_id(app), uuid);
    // An empty text is no identifier: the file keeps the one it holds.
    EXPECT_FALSE(set_persistent_id(app, ""));
    EXPECT_EQ(*get_persistent_id(app), uuid);
}

TEST_F(Persistence, logs_only_the_ends_of_the_identifier) {
    LogCapture capture("nimbrel_app_lib=info");
    ASSERT_TRUE(set_persistent_id(app, uuid));
    ASSERT_TRUE(get_persistent_id(app));
    // The first eight and the last four characters are shown; the check for the whole identifier
    // below covers the writing as well as the reading.
    EXPECT_TRUE(capture.contains("Read persistent installation ID: 7d9f0c5e...4e5f"));
    EXPECT_TRUE(capture.contains("Persisted installation ID to \"" + (dir / ".installation_id").string() + "\""));
    EXPECT_FALSE(capture.contains(uuid));
}

// A save killed between its temporary file and the rename leaves
// "<file>.tmp-<pid>-<n>" beside the file, a killed update its partial
// download; the next start clears them wherever the application saves.
TEST_F(Persistence, start_up_removes_what_interrupted_saves_left_beside_each_saved_file) {
    // Yields the number of a process that has really ended: the child leaves at once, and waitpid
    // collects it so that it does not linger as a zombie. _exit keeps the child from running the
    // parent's exit handlers or flushing its buffers a second time.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string left = ".tmp-" + std::to_string(child) + "-2718281828";
    const nimbrel_core::repositories::EventRepository events(dir / "mundane_events");
    // Three of the paths come from the functions that name them for the application, so the test
    // follows if one of these places changes.
    const std::vector<fs::path> saved = {
        features::settings::api::get_settings_file_path(dir),
        events.event_path(nimbrel_core::models::EventType::MercuryRetrograde, 2025),
        *get_id_file_path(app),
        dir / "people.json",
    };
    // Not a folder the application saves in: left alone.
    const fs::path elsewhere = dir / "exports" / ("chart.json" + left);
    // Each saved file gets a leftover with half a record beside it. The clean-up must remove the
    // leftover and keep the file, which is what the second loop checks.
    for (const auto& file : saved) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "{}";
        std::ofstream(file.string() + left) << "{\"half";
    }
    fs::create_directories(elsewhere.parent_path());
    std::ofstream(elsewhere) << "{";
    // A killed update download leaves its partial file in the data folder.
    const fs::path partial = dir / "update-9f86d081884c7d65.part";
    std::ofstream(partial) << "PK\x03\x04";
    LogCapture capture("nimbrel_app_lib=info");
    remove_stale_temporary_files(dir);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_TRUE(capture.contains("Removed the partial download an interrupted update left: " + partial.string()))
        << capture.text();
    for (const auto& file : saved) {
        EXPECT_FALSE(fs::exists(file.string() + left)) << file;
        EXPECT_TRUE(fs::exists(file)) << file;
        EXPECT_TRUE(capture.contains("Removed a temporary file an interrupted save left: " + file.string() + left))
            << capture.text();
    }
    EXPECT_TRUE(fs::exists(elsewhere));
}

// The XDG rules: XDG_DATA_HOME, else $HOME/.local/share; a value that is
// empty or relative counts as unset. With neither, the user list's home.
TEST(AppDataDir, the_data_home_follows_the_xdg_rules_and_says_what_is_missing) {
    using O = std::optional<std::string_view>;
    // The columns are XDG_DATA_HOME, HOME, the home from the user list, and the folder expected; a
    // null there means the call must fail. In the fifth row both variables are relative, so the
    // user list decides, and in the last its entry is relative too and nothing is left.
    const std::tuple<O, O, O, const char*> cases[] = {
        {"/x/data", "/home/ada", "/home/acct", "/x/data"},
        {"data", "/home/ada", "/home/acct", "/home/ada/.local/share"},
        {"", "/home/ada", std::nullopt, "/home/ada/.local/share"},
        {std::nullopt, std::nullopt, "/home/acct", "/home/acct/.local/share"},
        {"data", "home", "/home/acct", "/home/acct/.local/share"},
        {std::nullopt, std::nullopt, std::nullopt, nullptr},
        {"data", "", "relative", nullptr},
    };
    for (const auto& [xdg, home, account, expected] : cases) {
        // The values come in as arguments, so the rows need no change to the process environment.
        auto got = data_home(xdg, home, account);
        // Names the row in failure messages and spells out absent values, which tells them apart
        // from empty ones.
        const std::string what = std::string(xdg.value_or("(unset)")) + " " + std::string(home.value_or("(unset)")) +
                                 " " + std::string(account.value_or("(none)"));
        if (!expected) {
            ASSERT_FALSE(got) << what;
            EXPECT_EQ(got.error(), "Nimbrel has no folder for its data: neither XDG_DATA_HOME nor HOME is set to an "
                                   "absolute path, and the system's user list names no home folder for this user. "
                                   "Set HOME (or XDG_DATA_HOME) to a folder of yours and start Nimbrel again.");
            continue;
        }
        ASSERT_TRUE(got) << what;
        EXPECT_EQ(*got, fs::path(expected)) << what;
    }
}

TEST(AppDataDir, follows_xdg_data_home_then_home) {
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
    // The application's identifier is appended to the data home as the last folder.
    EXPECT_EQ(*app_data_dir("com.larkspan.nimbrel"), fs::path("/tmp/xdg-test/com.larkspan.nimbrel"));
    ::setenv("XDG_DATA_HOME", "relative/path", 1); // not absolute: ignored, as the XDG rules say
    ::setenv("HOME", "/home/ada", 1);
    // HOME is not used as it stands: .local/share goes between it and the identifier.
    EXPECT_EQ(*app_data_dir("x"), fs::path("/home/ada/.local/share/x"));
    ::unsetenv("XDG_DATA_HOME");
}

} // namespace
