#pragma once

// The shell's own commands ("plugin:store|get", "plugin:opener|open_url"
// ...) as a table: each row names one command the pages may call and the
// body that answers it. A name that is in no row is refused, so the table
// is also the list of what the pages are allowed.

#include <string>
#include <string_view>
#include <vector>

#include "nimbrel_core/json/value.hpp"
#include "nimbrel_shell/window.hpp"

namespace nimbrel_shell {

// Reads a shell command's arguments the one way every row does.
class ShellArgs {
public:
    explicit ShellArgs(const nimbrel_core::json::Value& args) : args_(args) {}

    // The key's text; empty when the key is missing or holds no text.
    [[nodiscard]] std::string text(std::string_view key) const;
    // The key's whole number; 0 when it is missing or holds none.
    [[nodiscard]] long long integer(std::string_view key) const;
    // The key's value as the page sent it, or null.
    [[nodiscard]] const nimbrel_core::json::Value* find(std::string_view key) const { return args_.find(key); }

private:
    const nimbrel_core::json::Value& args_;
};

// One call of a shell command, to be answered once (now or later, from any
// thread) through `ok` or `fail`.
struct ShellCall {
    Shell::Impl& shell;
    // The call's own arguments, which a body may take values out of.
    nimbrel_core::json::Value& arguments;
    long long id;

    [[nodiscard]] ShellArgs args() const { return ShellArgs(arguments); }
    // Moves the value of the argument `key` out of the call (null when it is
    // missing), so that a large value is not copied.
    [[nodiscard]] nimbrel_core::json::Value take(std::string_view key) const;
    void ok(const std::string& json) const;
    void fail(const std::string& error) const;
};

struct ShellCommand {
    std::string_view name;
    void (*body)(const ShellCall& call);
    // Answered only in a window that runs a test script in its page.
    bool tests_only = false;
};

// Every row, in table order.
const std::vector<ShellCommand>& shell_command_table();

// The row named exactly `name`, or null; rows for tests only when
// `with_test_script`.
const ShellCommand* find_shell_command(std::string_view name, bool with_test_script);

} // namespace nimbrel_shell
