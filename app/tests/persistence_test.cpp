#include "nimbrel_app/shared/utils/persistence.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "log_capture.hpp"

using namespace nimbrel_app_lib;
using namespace nimbrel_app_lib::shared::utils::persistence;
namespace fs = std::filesystem;

namespace {

class Persistence : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("nimbrel-id-" + std::to_string(::getpid())) / "com.larkspan.nimbrel";
    AppHandle app{dir, {}};
    void SetUp() override { fs::remove_all(dir.parent_path()); }
    void TearDown() override { fs::remove_all(dir.parent_path()); }
    void write(const std::string& text) {
        fs::create_directories(dir);
        std::ofstream(dir / ".installation_id", std::ios::binary) << text;
    }
};

TEST_F(Persistence, reads_trimmed_identifiers_and_treats_blank_files_as_none) {
    EXPECT_EQ(*get_persistent_id(app), std::nullopt); // no folder, no file
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"  abc\n", "abc"}, {"", std::nullopt}, {" \n\t", std::nullopt}, {"\u00A0id\u2003", "id"},
    };
    for (const auto& [content, expected] : cases) {
        write(content);
        LogCapture capture;
        EXPECT_EQ(*get_persistent_id(app), expected) << content;
        EXPECT_EQ(capture.contains("WARN  nimbrel_app_lib::shared::utils::persistence] Persistent installation ID file is empty"),
                  !expected.has_value());
    }
    write("bad \xff bytes");
    EXPECT_TRUE(get_persistent_id(app).error().starts_with("Failed to read installation ID file: "));
}

TEST_F(Persistence, writes_exactly_the_identifier_creating_the_folder) {
    ASSERT_TRUE(set_persistent_id(app, "7d9f0c5e-1a2b-4c3d-8e9f-0a1b2c3d4e5f"));
    std::ifstream in(dir / ".installation_id", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "7d9f0c5e-1a2b-4c3d-8e9f-0a1b2c3d4e5f");
    EXPECT_EQ(*get_persistent_id(app), "7d9f0c5e-1a2b-4c3d-8e9f-0a1b2c3d4e5f");
    ASSERT_TRUE(set_persistent_id(app, ""));
    EXPECT_EQ(*get_persistent_id(app), std::nullopt);
}

TEST_F(Persistence, logs_only_the_ends_of_the_identifier) {
    LogCapture capture("nimbrel_app_lib=info");
    ASSERT_TRUE(set_persistent_id(app, "0123456789"));
    get_persistent_id(app);
    EXPECT_TRUE(capture.contains("Read persistent installation ID: 01234567...6789"));
    EXPECT_TRUE(capture.contains("Persisted installation ID to \"" + (dir / ".installation_id").string() + "\""));
    ASSERT_TRUE(set_persistent_id(app, "abc"));
    get_persistent_id(app);
    EXPECT_TRUE(capture.contains("Read persistent installation ID: abc...abc"));
    EXPECT_FALSE(capture.contains("0123456789"));
}

TEST(AppDataDir, follows_xdg_data_home_then_home) {
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
    EXPECT_EQ(*app_data_dir("com.larkspan.nimbrel"), fs::path("/tmp/xdg-test/com.larkspan.nimbrel"));
    ::setenv("XDG_DATA_HOME", "relative/path", 1); // not absolute: ignored, as the XDG rules say
    ::setenv("HOME", "/home/ada", 1);
    EXPECT_EQ(*app_data_dir("x"), fs::path("/home/ada/.local/share/x"));
    ::unsetenv("XDG_DATA_HOME");
}

} // namespace
