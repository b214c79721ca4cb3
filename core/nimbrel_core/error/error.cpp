/*
 * Puts the program's errors into words, in three forms: `to_string` gives a full message,
 * `debug_string` the kind's name with its data in parentheses, and `user_message` a sentence for
 * the person at the screen. `NimbrelError` is the outer type; its payload is a plain text or a
 * nested `AstrologError` or `VOCAlertError`, and for a nested error it adds its own prefix or name
 * and lets the inner error write the rest. User messages mostly leave out the stored text, since
 * it holds technical detail; the exceptions are validation errors and the name of a damaged
 * ephemeris file.
 */
#include "nimbrel_core/error/error.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core {

using utils::debug_quote;

namespace {

// Indexed by the numeric value of the kind, like the other tables here, so the order must follow
// the enumerators. A name left out would not stop the build: the array would end in an empty text.
constexpr std::array<std::string_view, 7> astrolog_kind_names = {
    "BinaryNotFound", "EphemerisNotFound", "ExecutionFailed", "InvalidOutput", "Timeout", "EphemerisDamaged", "Crashed",
};

constexpr std::array<std::string_view, 10> nimbrel_kind_names = {
    "AstrologError",         "ValidationError",   "FileSystemError",   "ConfigError", "ParseError", "InternalError",
    "EventCalculationError", "EventStorageError", "EventParsingError", "VOCAlertError",
};

// The prefix goes before a nested error's own message, so an engine timeout reads "Astrolog
// calculation failed: Timeout during calculation".
constexpr std::array<std::string_view, 10> nimbrel_prefixes = {
    "Astrolog calculation failed: ", "Invalid birth data: ",  "File system error: ",   "Configuration error: ",
    "Parse error: ",                 "Internal error: ",      "Event calculation failed: ", "Event storage error: ",
    "Event parsing error: ",         "VOC alert error: ",
};

constexpr std::array<std::string_view, 6> validation_prefixes = {
    "Invalid date: ", "Invalid time: ", "Invalid coordinates: ", "Missing required field: ", "Value out of range: ",
    "Invalid value: ",
};

constexpr std::array<std::string_view, 7> voc_kind_names = {
    "AstrologNotFound", "ExecutionFailed", "EmptyOutput", "ParseError", "InvalidTimezone", "IoError", "Timeout",
};

// Serves only as a position in the tables above; the value is not checked against their length.
template <class E>
std::size_t index(E e) {
    return static_cast<std::size_t>(e);
}

} // namespace

std::string AstrologError::to_string() const {
    switch (kind_) {
    case Kind::BinaryNotFound: return "Astrolog binary not found at path: " + text_;
    case Kind::EphemerisNotFound: return "Ephemeris files not found";
    case Kind::ExecutionFailed: return "Command execution failed: " + text_;
    case Kind::InvalidOutput: return "Invalid output format: " + text_;
    case Kind::Timeout: return "Timeout during calculation";
    case Kind::EphemerisDamaged: return "Ephemeris file damaged: " + text_;
    case Kind::Crashed: return "Engine stopped by " + text_;
    }
    // Reached only when the value matches none of the cases; the functions below with the same
    // ending work alike.
    return {};
}

std::string AstrologError::debug_string() const {
    std::string out(astrolog_kind_names[index(kind_)]);
    // Only the kinds whose message uses `text_` show it here; the two others print the bare name,
    // such as "Timeout".
    if (kind_ == Kind::BinaryNotFound || kind_ == Kind::ExecutionFailed || kind_ == Kind::InvalidOutput ||
        kind_ == Kind::EphemerisDamaged || kind_ == Kind::Crashed)
        out += "(" + debug_quote(text_) + ")";
    return out;
}

std::string AstrologError::user_message() const {
    switch (kind_) {
    case Kind::BinaryNotFound: return "Astrolog calculation engine not found. Please reinstall the application.";
    case Kind::EphemerisNotFound: return "Ephemeris data files not found. Please reinstall the application.";
    case Kind::ExecutionFailed: return "Chart calculation failed. Please check your input data and try again.";
    case Kind::InvalidOutput: return "Invalid calculation result. Please try again.";
    case Kind::Timeout: return "Calculation timed out. Please try again.";
    // The name is the shipped file's own, never the user's text; it tells
    // support which file went bad.
    case Kind::EphemerisDamaged:
        return "The ephemeris file " + text_ + " is damaged. Please reinstall the application to repair it.";
    case Kind::Crashed: return "The calculation engine stopped unexpectedly. Please try again.";
    }
    return {};
}

std::string ValidationError::to_string() const { return std::string(validation_prefixes[index(kind_)]) + text_; }

} // namespace nimbrel_core

namespace nimbrel_core::models {

std::string VOCAlertError::to_string() const {
    switch (kind_) {
    case Kind::AstrologNotFound: return "Astrolog binary not found";
    case Kind::ExecutionFailed: return "Astrolog execution failed: " + text_;
    case Kind::EmptyOutput: return "Empty output from Astrolog";
    case Kind::ParseError: return "Parse error: " + text_;
    case Kind::InvalidTimezone:
        // The range is only wording at this point: the hours are printed as stored and not
        // checked.
        return "Invalid timezone offset: " + std::to_string(hours_) + ". Must be between -12 and +14";
    case Kind::IoError: return "IO error: " + text_;
    case Kind::Timeout: return "Command execution timed out";
    }
    return {};
}

std::string VOCAlertError::debug_string() const {
    std::string out(voc_kind_names[static_cast<std::size_t>(kind_)]);
    switch (kind_) {
    case Kind::ExecutionFailed:
    case Kind::ParseError:
    case Kind::IoError: out += "(" + utils::debug_quote(text_) + ")"; break;
    case Kind::InvalidTimezone: out += "(" + std::to_string(hours_) + ")"; break;
    // The remaining kinds carry no data, so their name stands alone without parentheses.
    default: break;
    }
    return out;
}

std::string VOCAlertError::user_message() const {
    switch (kind_) {
    case Kind::AstrologNotFound: return "Astrolog calculation engine not found. Please reinstall the application.";
    case Kind::ExecutionFailed: return "VOC alert calculation failed. Please try again.";
    case Kind::EmptyOutput: return "No VOC data available for this month.";
    case Kind::ParseError: return "Failed to parse VOC data. Please try again.";
    case Kind::InvalidTimezone: return "Invalid timezone offset. Please use a value between -12 and +14.";
    case Kind::IoError: return "File system error occurred. Please check permissions and try again.";
    case Kind::Timeout: return "VOC alert calculation timed out. Please try again.";
    }
    return {};
}

} // namespace nimbrel_core::models

namespace nimbrel_core {

// Returns a reference, so a payload that is no text needs an object that outlives the call; the
// static empty string is that object. The reference to a stored text lasts only as long as the
// error keeps it.
const std::string& NimbrelError::text() const {
    static const std::string empty;
    if (auto* s = std::get_if<std::string>(&payload_))
        return *s;
    return empty;
}

// The kind picks the prefix and the payload picks the rest. A VOC parse error therefore carries
// two prefixes, "VOC alert error: Parse error: " and then its text.
std::string NimbrelError::to_string() const {
    std::string out(nimbrel_prefixes[index(kind_)]);
    if (auto* e = astrolog_error())
        out += e->to_string();
    else if (auto* v = voc_alert_error())
        out += v->to_string();
    else
        out += text();
    return out;
}

// Nested errors give nested parentheses, as in "VOCAlertError(Timeout)"; a plain text is quoted by
// `debug_quote`.
std::string NimbrelError::debug_string() const {
    std::string out(nimbrel_kind_names[index(kind_)]);
    out += "(";
    if (auto* e = astrolog_error())
        out += e->debug_string();
    else if (auto* v = voc_alert_error())
        out += v->debug_string();
    else
        out += debug_quote(text());
    out += ")";
    return out;
}

std::string NimbrelError::user_message() const {
    switch (kind_) {
    // The pointer is used without a test, so an error of this kind must hold an `AstrologError` as
    // its payload. The same rule ties the `VOCAlertError` kind to its payload below.
    case Kind::AstrologError: return astrolog_error()->user_message();
    // The text reaches the user as it is, so whoever creates a validation error must word it for
    // them.
    case Kind::ValidationError: return "Invalid input: " + text();
    case Kind::FileSystemError: return "File system error occurred. Please check permissions and try again.";
    case Kind::ConfigError: return "Configuration error. Please check application settings.";
    case Kind::ParseError: return "Data parsing error. Please try again.";
    case Kind::InternalError: return "An internal error occurred. Please try again.";
    case Kind::EventCalculationError:
        return "Failed to calculate astrological event data. The feature will be unavailable.";
    case Kind::EventStorageError:
        return "Failed to save event data. Event information may need to be recalculated.";
    case Kind::EventParsingError: return "Failed to parse event data. The feature will be unavailable.";
    case Kind::VOCAlertError: return voc_alert_error()->user_message();
    }
    return {};
}

} // namespace nimbrel_core
