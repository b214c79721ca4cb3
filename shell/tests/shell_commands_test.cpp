#include "nimbrel_shell/shell_commands.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace nimbrel_shell;

// The table is the list of what the pages may call: a name outside it is
// refused, and the test's own commands exist only with a test script.
TEST(ShellCommands, the_table_holds_only_the_allowed_commands) {
    const struct {
        const char* name;
        bool in_a_plain_window;
        bool with_a_test_script;
    } cases[] = {
        {"plugin:store|get", true, true},
        {"plugin:store|kept_aside", true, true},
        {"plugin:updater|download_and_install", true, true},
        {"plugin:clipboard|write_text", true, true},
        {"plugin:store|has", false, false},
        {"plugin:store|keys", false, false},
        {"plugin:clipboard|read_text", false, false},
        {"plugin:opener|reveal_item_in_dir", false, false},
        {"plugin:store|GET", false, false},
        {"plugin:store|get ", false, false},
        {"plugin:test|report", false, true},
        {"plugin:test|ready", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_shell_command(c.name, false) != nullptr, c.in_a_plain_window) << c.name;
        EXPECT_EQ(find_shell_command(c.name, true) != nullptr, c.with_a_test_script) << c.name;
    }
    std::set<std::string_view> names;
    for (const auto& row : shell_command_table()) {
        EXPECT_TRUE(row.name.starts_with("plugin:")) << row.name;
        EXPECT_TRUE(names.insert(row.name).second) << "twice: " << row.name;
    }
}
