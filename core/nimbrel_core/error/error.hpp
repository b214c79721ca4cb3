#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "nimbrel_core/base/try.hpp"
#include "nimbrel_core/json/value.hpp"
#include "nimbrel_core/models/voc_alert_error.hpp"

namespace nimbrel_core {

// How a run of the astrology engine failed.
class [[nodiscard]] AstrologError {
public:
    enum class Kind : std::uint8_t {
        BinaryNotFound,
        EphemerisNotFound,
        ExecutionFailed,
        InvalidOutput,
        Timeout,
        // A shipped ephemeris file whose size or content differs from what
        // the build recorded; it carries the file's name.
        EphemerisDamaged,
        // The engine was ended by a signal (it crashed or was killed): no
        // fault of the input; it carries the status ("signal: 11 (SIGSEGV)").
        Crashed,
    };

    static AstrologError binary_not_found(std::string path) { return {Kind::BinaryNotFound, std::move(path)}; }
    static AstrologError ephemeris_not_found() { return {Kind::EphemerisNotFound, {}}; }
    static AstrologError execution_failed(std::string text) { return {Kind::ExecutionFailed, std::move(text)}; }
    static AstrologError invalid_output(std::string text) { return {Kind::InvalidOutput, std::move(text)}; }
    static AstrologError timeout() { return {Kind::Timeout, {}}; }
    static AstrologError ephemeris_damaged(std::string file_name) {
        return {Kind::EphemerisDamaged, std::move(file_name)};
    }
    static AstrologError crashed(std::string status) { return {Kind::Crashed, std::move(status)}; }

    Kind kind() const { return kind_; }
    // The carried path or text; empty for the kinds without one.
    const std::string& text() const { return text_; }

    std::string to_string() const;
    std::string debug_string() const;
    std::string user_message() const;

    bool operator==(const AstrologError&) const = default;

private:
    AstrologError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// What a record validator found wrong. It is folded into
// `NimbrelError::Kind::ValidationError` as its display text.
class [[nodiscard]] ValidationError {
public:
    enum class Kind : std::uint8_t { InvalidDate, InvalidTime, InvalidCoordinates, MissingField, OutOfRange, InvalidValue };

    ValidationError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    std::string to_string() const;

    bool operator==(const ValidationError&) const = default;

private:
    Kind kind_;
    std::string text_;
};

// The one error of the domain layer. Each kind has a technical text
// (`to_string`, for logs and wrapping errors) and a sentence for the user
// (`user_message`), which command bodies hand back to the pages.
class [[nodiscard]] NimbrelError {
public:
    enum class Kind : std::uint8_t {
        AstrologError,
        ValidationError,
        FileSystemError,
        ConfigError,
        ParseError,
        InternalError,
        EventCalculationError,
        EventStorageError,
        EventParsingError,
        VOCAlertError,
    };

    NimbrelError(AstrologError error) : kind_(Kind::AstrologError), payload_(std::move(error)) {}
    NimbrelError(models::VOCAlertError error) : kind_(Kind::VOCAlertError), payload_(std::move(error)) {}
    // A core validation failure becomes `ValidationError` carrying its full display text.
    NimbrelError(const ValidationError& error) : kind_(Kind::ValidationError), payload_(error.to_string()) {}
    // A file-system failure becomes `FileSystemError` carrying the error's message.
    NimbrelError(const std::error_code& error) : kind_(Kind::FileSystemError), payload_(error.message()) {}

    // A JSON reading or writing failure becomes `ParseError` carrying the reader's text.
    NimbrelError(const json::JsonError& error) : kind_(Kind::ParseError), payload_(error.to_string()) {}

    static NimbrelError validation(std::string text) { return {Kind::ValidationError, std::move(text)}; }
    static NimbrelError file_system(std::string text) { return {Kind::FileSystemError, std::move(text)}; }
    static NimbrelError config(std::string text) { return {Kind::ConfigError, std::move(text)}; }
    static NimbrelError parse(std::string text) { return {Kind::ParseError, std::move(text)}; }
    static NimbrelError internal(std::string text) { return {Kind::InternalError, std::move(text)}; }
    static NimbrelError event_calculation(std::string text) { return {Kind::EventCalculationError, std::move(text)}; }
    static NimbrelError event_storage(std::string text) { return {Kind::EventStorageError, std::move(text)}; }
    static NimbrelError event_parsing(std::string text) { return {Kind::EventParsingError, std::move(text)}; }

    Kind kind() const { return kind_; }
    // The carried text of the text kinds; empty for the two kinds with an error payload.
    const std::string& text() const;
    // The engine error of `AstrologError`, or null.
    const AstrologError* astrolog_error() const { return std::get_if<AstrologError>(&payload_); }
    // The void-of-course error of `VOCAlertError`, or null.
    const models::VOCAlertError* voc_alert_error() const { return std::get_if<models::VOCAlertError>(&payload_); }

    std::string to_string() const;
    // The kind's name and its payload's debug form, for diagnostic log lines:
    // ParseError("bad line"), AstrologError(Timeout).
    std::string debug_string() const;
    // The sentence a command returns to the user interface. Only the
    // validation kind shows its carried text.
    std::string user_message() const;

    bool operator==(const NimbrelError&) const = default;

private:
    NimbrelError(Kind kind, std::string text) : kind_(kind), payload_(std::move(text)) {}
    Kind kind_;
    std::variant<std::string, AstrologError, models::VOCAlertError> payload_;
};

// A result is never dropped unread. The error classes are [[nodiscard]],
// and every function that returns a std::expected (this alias,
// `json::JsonResult`, the command table's `Answer` or one spelled out) is
// declared [[nodiscard]]: an alias cannot carry the attribute and the
// standard library's std::expected does not, so the declarations do. A
// deliberate discard is a (void) cast with a comment that says why.
template <class T>
using Result = std::expected<T, NimbrelError>;

// Turns an error into the failed result of the enclosing function.
[[nodiscard]] inline std::unexpected<NimbrelError> fail(NimbrelError error) {
    return std::unexpected<NimbrelError>(std::move(error));
}

} // namespace nimbrel_core
