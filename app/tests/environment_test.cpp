/*
 * Checks how the process environment is settled: base directories that are not absolute paths are
 * unset with a logged message, and TZ is reduced to a zone database name or to UTC. The
 * environment is shared by the whole process, so the tests make their changes through a scoped
 * guard that restores the old values, and read the results back with a helper that tells unset
 * from empty.
 */
#include "nimbrel_app/shared/utils/environment.hpp"

#include <filesystem>
#include <initializer_list>
#include <map>

#include <gtest/gtest.h>

#include "log_capture.hpp"

using namespace nimbrel_app_lib::shared::utils::environment;
namespace fs = std::filesystem;

namespace {

// Sets the variables for a test and puts the old values back after it.
class Variables {
public:
    // Each old value is saved just before its variable changes, so a name may appear only once per
    // list: a second entry would save the first one's value as the old one.
    explicit Variables(std::initializer_list<std::pair<std::string, std::optional<std::string>>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            // Copied into a string because the pointer from getenv may not survive the setenv that
            // follows.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        }
    }
    // Nested guards unwind in reverse order, so an inner one gives back the outer one's values
    // first.
    ~Variables() {
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

std::optional<std::string> variable(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

TEST(Environment, relative_base_directories_are_dropped_and_absolute_ones_kept) {
    Variables vars({{"HOME", "/home/ada"},
                    {"XDG_DATA_HOME", "data"},
                    {"XDG_CACHE_HOME", "./cache"},
                    {"XDG_CONFIG_HOME", "/home/ada/.config"},
                    {"XDG_STATE_HOME", "~/.state"},
                    {"XDG_RUNTIME_DIR", std::nullopt}});
    // Has to exist before settle() runs, or the messages checked below would be missed.
    LogCapture log;
    settle();
    EXPECT_EQ(variable("HOME"), "/home/ada");
    EXPECT_EQ(variable("XDG_CONFIG_HOME"), "/home/ada/.config");
    // XDG_RUNTIME_DIR began unset and must stay so; the other three were relative, "~/.state"
    // included, since only a shell expands the tilde.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        EXPECT_EQ(variable(name), std::nullopt) << name;
    EXPECT_TRUE(log.contains("XDG_DATA_HOME=\"data\" is not an absolute path and is ignored")) << log.text();
    EXPECT_TRUE(log.contains("XDG_STATE_HOME=\"~/.state\" is not an absolute path")) << log.text();
    Variables relative_home({{"HOME", "home"}});
    drop_relative_base_directories();
    EXPECT_EQ(variable("HOME"), std::nullopt);
}

// Whatever form TZ takes, it ends as the database name the native side
// uses, so that the page, which reads TZ itself, takes the same zone.
TEST(Environment, tz_is_settled_to_the_zone_the_native_side_uses) {
    const fs::path dir = fs::temp_directory_path() / ("nimbrel-tz-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A link outside the zone directory, so its name has to come from the link's target.
    fs::create_symlink("/usr/share/zoneinfo/America/New_York", dir / "localtime");
    const std::pair<std::string, std::string> cases[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {":Europe/Berlin", "Europe/Berlin"},
        {":/usr/share/zoneinfo/Europe/Berlin", "Europe/Berlin"},
        {"/usr/share/zoneinfo/posix/Asia/Tokyo", "Asia/Tokyo"},
        {"/usr/share/zoneinfo/right/Asia/Tokyo", "Asia/Tokyo"},
        {":" + (dir / "localtime").string(), "America/New_York"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "UTC"},
        {"EST5EDT", "EST5EDT"}, // a rule that is also a database name
        {"Mars/Olympus", "UTC"},
        {"/usr/share/zoneinfo/../../../etc/passwd", "UTC"},
    };
    for (const auto& [given, settled] : cases) {
        Variables vars({{"TZ", given}});
        LogCapture log;
        EXPECT_EQ(settle_machine_zone(), settled) << given;
        EXPECT_EQ(variable("TZ"), settled) << given;
        // The message is expected exactly when the result is UTC. That holds because no case here
        // asks for UTC itself.
        EXPECT_EQ(log.contains("names no zone of the system database; the machine's zone is taken as UTC"),
                  settled == "UTC")
            << given << ": " << log.text();
    }
    // With TZ unset there is nothing to settle: the variable stays unset and is not filled in with
    // UTC.
    Variables unset({{"TZ", std::nullopt}});
    EXPECT_EQ(settle_machine_zone(), std::nullopt);
    EXPECT_EQ(variable("TZ"), std::nullopt);
    fs::remove_all(dir);
}

} // namespace
