#pragma once

// The command table: every command name the pages may call, how its
// arguments are read, and whether its body runs at once on the main thread
// (synchronous) or on the worker pool.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nimbrel_core/base/try.hpp"
#include "nimbrel_core/json/codec.hpp"

namespace nimbrel_app_lib {

// What the window shell gives the bodies that need it.
struct AppHandle {
    std::filesystem::path data_dir; // $XDG_DATA_HOME/<identifier>
    // Sends an event with a JSON payload to the page, from any thread.
    std::function<void(const std::string& name, const std::string& payload_json)> emit;
};

// One call from the page: the name and the argument object (nothing when
// the call carried raw bytes).
struct Invocation {
    std::string command;
    std::optional<nimbrel_core::json::Value> arguments;
};

// A body's answer: the result as JSON text, or the error text the page's
// promise is rejected with.
using Answer = std::expected<std::string, std::string>;

// Takes arguments out of an invocation with the texts the pages know:
// "invalid args `key` for command `name`: ...".
class ArgReader {
public:
    explicit ArgReader(const Invocation& invocation) : invocation_(invocation) {}

    template <class T>
    [[nodiscard]] std::expected<T, std::string> required(std::string_view key) const {
        const nimbrel_core::json::Value* value = TRY(lookup(key));
        if (!value)
            return std::unexpected(wrap(key, "command " + invocation_.command + " missing required key " + std::string(key)));
        auto read = nimbrel_core::json::read<T>(*value);
        if (!read)
            return std::unexpected(wrap(key, read.error().to_string()));
        return std::move(*read);
    }

    // A missing key and a null value both give nothing.
    template <class T>
    [[nodiscard]] std::expected<std::optional<T>, std::string> optional(std::string_view key) const {
        const nimbrel_core::json::Value* value = TRY(lookup(key));
        if (!value || value->is_null())
            return std::optional<T>{};
        auto read = nimbrel_core::json::read<T>(*value);
        if (!read)
            return std::unexpected(wrap(key, read.error().to_string()));
        return std::optional<T>(std::move(*read));
    }

private:
    [[nodiscard]] std::expected<const nimbrel_core::json::Value*, std::string> lookup(std::string_view key) const;
    std::string wrap(std::string_view key, const std::string& error) const;

    const Invocation& invocation_;
};

// Writes a body's value as the JSON the page receives.
template <class T>
[[nodiscard]] Answer answer(const T& value) {
    auto text = nimbrel_core::json::to_text(value);
    if (!text)
        return std::unexpected(text.error().to_string());
    return std::move(*text);
}
[[nodiscard]] inline Answer answer_null() { return std::string("null"); }

enum class Mode { Synchronous, Asynchronous };

struct Command {
    std::string_view name;
    Mode mode;
    std::function<Answer(const Invocation&, const AppHandle&)> body;
    // An asynchronous command that must answer at once however many others
    // are running (the chat's start and Stop): it never waits for a thread.
    bool urgent = false;
};

// The rows of the table whose bodies exist, in table order.
const std::vector<Command>& command_table();

// The row named exactly `name` (case-sensitive), or null.
const Command* find_command(std::string_view name);

} // namespace nimbrel_app_lib
