#pragma once

#include <cstdint>
#include <string>

namespace nimbrel_core::models {

// The failure kinds of the monthly Moon void-of-course feature. It lives apart
// from the rest of that feature's records because `NimbrelError` carries it and
// must not depend on the feature.
class [[nodiscard]] VOCAlertError {
public:
    enum class Kind : std::uint8_t {
        AstrologNotFound,
        ExecutionFailed,
        EmptyOutput,
        ParseError,
        InvalidTimezone,
        IoError,
        Timeout,
    };

    static VOCAlertError astrolog_not_found() { return VOCAlertError(Kind::AstrologNotFound, {}, 0); }
    static VOCAlertError execution_failed(std::string text) { return VOCAlertError(Kind::ExecutionFailed, std::move(text), 0); }
    static VOCAlertError empty_output() { return VOCAlertError(Kind::EmptyOutput, {}, 0); }
    static VOCAlertError parse_error(std::string text) { return VOCAlertError(Kind::ParseError, std::move(text), 0); }
    static VOCAlertError invalid_timezone(std::int8_t hours) { return VOCAlertError(Kind::InvalidTimezone, {}, hours); }
    static VOCAlertError io_error(std::string text) { return VOCAlertError(Kind::IoError, std::move(text), 0); }
    static VOCAlertError timeout() { return VOCAlertError(Kind::Timeout, {}, 0); }

    Kind kind() const { return kind_; }
    // The carried text of `ExecutionFailed`, `ParseError` and `IoError`; empty otherwise.
    const std::string& text() const { return text_; }
    // The carried offset of `InvalidTimezone`; 0 otherwise.
    std::int8_t hours() const { return hours_; }

    // The technical text used in log lines and wrapping errors.
    std::string to_string() const;
    // The variant name with its payload, for diagnostic log lines.
    std::string debug_string() const;
    // The sentence shown to the user.
    std::string user_message() const;

    bool operator==(const VOCAlertError&) const = default;

private:
    VOCAlertError(Kind kind, std::string text, std::int8_t hours) : kind_(kind), text_(std::move(text)), hours_(hours) {}

    Kind kind_;
    std::string text_;
    std::int8_t hours_;
};

} // namespace nimbrel_core::models
