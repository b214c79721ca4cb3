#include "nimbrel_core/error/error.hpp"

#include <gtest/gtest.h>

#include "nimbrel_core/models/birth_data.hpp"

using nimbrel_core::AstrologError;
using nimbrel_core::NimbrelError;
using nimbrel_core::ValidationError;
using nimbrel_core::models::VOCAlertError;

namespace {

struct Case {
    NimbrelError error;
    const char* display;
    const char* user_message;
};

TEST(NimbrelError, every_kind_has_its_display_text_and_user_message) {
    const Case cases[] = {
        {AstrologError::binary_not_found("/x/astrolog"), "Astrolog calculation failed: Astrolog binary not found at path: /x/astrolog",
         "Astrolog calculation engine not found. Please reinstall the application."},
        {AstrologError::ephemeris_not_found(), "Astrolog calculation failed: Ephemeris files not found",
         "Ephemeris data files not found. Please reinstall the application."},
        {AstrologError::execution_failed("exit 1"), "Astrolog calculation failed: Command execution failed: exit 1",
         "Chart calculation failed. Please check your input data and try again."},
        {AstrologError::invalid_output("empty"), "Astrolog calculation failed: Invalid output format: empty",
         "Invalid calculation result. Please try again."},
        {AstrologError::timeout(), "Astrolog calculation failed: Timeout during calculation",
         "Calculation timed out. Please try again."},
        {AstrologError::ephemeris_damaged("sepl_18.se1"), "Astrolog calculation failed: Ephemeris file damaged: sepl_18.se1",
         "The ephemeris file sepl_18.se1 is damaged. Please reinstall the application to repair it."},
        {NimbrelError::validation("bad"), "Invalid birth data: bad", "Invalid input: bad"},
        {NimbrelError::file_system("disk on fire"), "File system error: disk on fire",
         "File system error occurred. Please check permissions and try again."},
        {NimbrelError::config("x"), "Configuration error: x", "Configuration error. Please check application settings."},
        {NimbrelError::parse("x"), "Parse error: x", "Data parsing error. Please try again."},
        {NimbrelError::internal("x"), "Internal error: x", "An internal error occurred. Please try again."},
        {NimbrelError::event_calculation("x"), "Event calculation failed: x",
         "Failed to calculate astrological event data. The feature will be unavailable."},
        {NimbrelError::event_storage("x"), "Event storage error: x",
         "Failed to save event data. Event information may need to be recalculated."},
        {NimbrelError::event_parsing("x"), "Event parsing error: x",
         "Failed to parse event data. The feature will be unavailable."},
        {VOCAlertError::astrolog_not_found(), "VOC alert error: Astrolog binary not found",
         "Astrolog calculation engine not found. Please reinstall the application."},
        {VOCAlertError::execution_failed("boom"), "VOC alert error: Astrolog execution failed: boom",
         "VOC alert calculation failed. Please try again."},
        {VOCAlertError::empty_output(), "VOC alert error: Empty output from Astrolog",
         "No VOC data available for this month."},
        {VOCAlertError::parse_error("line 3"), "VOC alert error: Parse error: line 3",
         "Failed to parse VOC data. Please try again."},
        {VOCAlertError::invalid_timezone(-13), "VOC alert error: Invalid timezone offset: -13. Must be between -12 and +14",
         "Invalid timezone offset. Please use a value between -12 and +14."},
        {VOCAlertError::io_error("denied"), "VOC alert error: IO error: denied",
         "File system error occurred. Please check permissions and try again."},
        {VOCAlertError::timeout(), "VOC alert error: Command execution timed out",
         "VOC alert calculation timed out. Please try again."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.to_string(), c.display);
        EXPECT_EQ(c.error.user_message(), c.user_message) << c.display;
    }
}

TEST(NimbrelError, core_validation_errors_fold_in_with_their_display_text) {
    using K = ValidationError::Kind;
    const std::pair<ValidationError, const char*> cases[] = {
        {{K::InvalidDate, "x"}, "Invalid date: x"},        {{K::InvalidTime, "x"}, "Invalid time: x"},
        {{K::InvalidCoordinates, "x"}, "Invalid coordinates: x"}, {{K::MissingField, "name"}, "Missing required field: name"},
        {{K::OutOfRange, "x"}, "Value out of range: x"},   {{K::InvalidValue, "x"}, "Invalid value: x"},
    };
    for (const auto& [core, text] : cases) {
        NimbrelError e = core;
        EXPECT_EQ(e.kind(), NimbrelError::Kind::ValidationError);
        EXPECT_EQ(e.text(), text);
        EXPECT_EQ(e.user_message(), std::string("Invalid input: ") + text);
        EXPECT_EQ(e.to_string(), std::string("Invalid birth data: ") + text);
    }
}

TEST(NimbrelError, blank_name_reaches_the_user_as_invalid_input) {
    nimbrel_core::models::BirthData person;
    person.name = "   ";
    person.location.name = "London";
    auto r = person.validate();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().user_message(), "Invalid input: Missing required field: name");
    EXPECT_EQ(r.error().to_string(), "Invalid birth data: Missing required field: name");
}

TEST(NimbrelError, debug_form_names_the_kind_and_quotes_texts) {
    EXPECT_EQ(NimbrelError(AstrologError::timeout()).debug_string(), "AstrologError(Timeout)");
    EXPECT_EQ(NimbrelError(AstrologError::binary_not_found("/a \"b\"")).debug_string(),
              R"(AstrologError(BinaryNotFound("/a \"b\"")))");
    EXPECT_EQ(NimbrelError::parse("line\n2").debug_string(), R"(ParseError("line\n2"))");
    EXPECT_EQ(NimbrelError(VOCAlertError::invalid_timezone(15)).debug_string(), "VOCAlertError(InvalidTimezone(15))");
    EXPECT_EQ(NimbrelError(VOCAlertError::empty_output()).debug_string(), "VOCAlertError(EmptyOutput)");
}

TEST(NimbrelError, lower_level_failures_convert_without_new_wording) {
    NimbrelError io = std::make_error_code(std::errc::permission_denied);
    EXPECT_EQ(io.kind(), NimbrelError::Kind::FileSystemError);
    EXPECT_EQ(io.to_string(), "File system error: Permission denied");

    NimbrelError js = nimbrel_core::json::JsonError{"missing field `name`", {1, 2}};
    EXPECT_EQ(js.kind(), NimbrelError::Kind::ParseError);
    EXPECT_EQ(js.to_string(), "Parse error: missing field `name` at line 1 column 2");
}

} // namespace
