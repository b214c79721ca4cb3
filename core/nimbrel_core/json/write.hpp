#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel_core::json {

enum class Style : std::uint8_t {
    Compact, // no white space between tokens (command results)
    Pretty,  // two spaces a level, one member a line, ": " after keys (files)
};

// Writes JSON straight into one growing text buffer. Records write their
// members in declaration order; the writer itself only lays out tokens.
class Writer {
public:
    explicit Writer(Style style = Style::Compact) : style_(style) {}

    void null();
    void boolean(bool value);
    void integer(std::int64_t value);
    void unsigned_integer(std::uint64_t value);
    // Shortest text that reads back to `value`, always with a fraction or an
    // exponent (8.0, 51.5074, 1e-7); not finite gives null.
    void number(double value);
    void string(std::string_view value);

    void begin_object();
    void key(std::string_view key);
    void end_object();
    void begin_array();
    void end_array();

    // Marks the output as failed (a value that cannot be written); the first
    // failure wins and `take` still returns the partial text.
    void fail(std::string message);
    const std::optional<std::string>& failure() const { return failure_; }

    std::string take() { return std::move(out_); }

private:
    void before_value();
    void newline_indent();

    Style style_;
    std::string out_;
    // One entry per open container: whether it has a member yet.
    std::vector<bool> open_;
    bool after_key_ = false;
    std::optional<std::string> failure_;
};

// The number text `Writer::number` produces, for callers that build JSON-like
// text of their own.
std::string format_number(double value);

// `value` as a JSON string literal with the escapes of the command results:
// \" \\ \b \t \n \f \r, \u00xx for other control characters, everything else
// (non-ASCII and the solidus included) as itself.
void append_string_literal(std::string& out, std::string_view value);

} // namespace nimbrel_core::json
