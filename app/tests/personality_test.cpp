/*
 * Checks calculate_personality_view from two sides: the report it returns when an engine works,
 * and the answer and log lines it leaves when something fails. Each call gets a birth record,
 * optional chart options and a factory that yields an engine or an error, so a test decides which
 * engine runs, or that none can be made. The first two tests chart with the engine from the build
 * directory. The last runs a script that fails, and holds the short answer for the user against
 * the fuller text in the log.
 */
#include "nimbrel_app/features/personality/api.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "astrolog/fake_engine.hpp"
#include "log_capture.hpp"
#include "sample_people.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
using nimbrel_app_lib::features::personality::api::calculate_personality_view;

constexpr const char* api_log = "nimbrel_app_lib::features::personality::api";

// Returned by value, so a test can spoil its own record without touching the next one's. The Sun's
// place checked below depends on this record's birth date.
models::BirthData person() { return nimbrel_test::ada_lovelace(); }

astrolog::AstrologEngine bundled_engine() {
    return MUST(astrolog::AstrologEngine::create_for_executable(fs::path(NIMBREL_BUILD_DIR) / "nimbrel"));
}

TEST(CalculatePersonalityView, the_bundled_engine_reads_every_pattern) {
    struct Case {
        bool time_unknown;
        std::optional<bool> minor; // nothing: no options sent
    };
    const auto engine = bundled_engine();
    // The flag and the options are independent inputs, so options are tried with and without a
    // known time, and one case sends none at all.
    for (const Case c : {Case{false, std::nullopt}, Case{false, false}, Case{true, true}, Case{true, false}}) {
        models::BirthData b = person();
        b.time_unknown = c.time_unknown;
        std::optional<models::ChartOptions> options;
        // This asks whether a value is held, not whether it is true: {false, false} still sends
        // options, with minor objects off, and must log "Some(ChartOptions" rather than "None".
        if (c.minor) {
            options.emplace();
            options->include_minor_objects = *c.minor;
        }
        // Made anew before each call, so that lines[0] below is this call's first line and not one
        // from an earlier case.
        LogCapture capture(std::string(api_log) + "=info");
        auto report = calculate_personality_view(b, options, [&] { return Result<astrolog::AstrologEngine>(engine); });
        const std::string what = "time_unknown=" + std::to_string(c.time_unknown) +
                                 " minor=" + (c.minor ? std::to_string(*c.minor) : "none");
        ASSERT_TRUE(report) << what << ": " << report.error();
        // On 4 July 1990 the Sun stands at 12 Cancer all afternoon, noon or 14:30 UT.
        EXPECT_NE(report->find("Sun: 12\u00b0 "), std::string::npos) << what << "\n" << *report;
        // The minutes of arc are left unchecked, since the Sun moves about six of them between
        // noon and 14:30.
        EXPECT_NE(report->find("' Cancer"), std::string::npos) << what << "\n" << *report;
        const std::vector<std::string> lines = capture.lines();
        // Stops the test before the indexing below can run past the end. With at least four lines,
        // the last one is also distinct from the three checked by position.
        ASSERT_GE(lines.size(), 4u) << capture.text();
        EXPECT_TRUE(lines[0].ends_with("INFO  nimbrel_app_lib::features::personality::api] Starting command: "
                                       "calculate_personality_view"));
        EXPECT_TRUE(lines[1].ends_with("] Calculating natal chart view for: Ada Lovelace"));
        EXPECT_NE(lines[2].find("] Options received: " + std::string(c.minor ? "Some(ChartOptions" : "None")),
                  std::string::npos)
            << lines[2];
        EXPECT_TRUE(lines.back().ends_with("] Natal chart view calculation successful")) << capture.text();
    }
}

// A name or place with a replacement character (what a pasted half of an
// emoji becomes) is charted: the engine prints it in the title as given.
// A NUL or another control character in it is refused before any run.
TEST(CalculatePersonalityView, names_are_charted_whatever_text_they_hold_and_control_characters_are_refused) {
    const auto engine = bundled_engine();
    models::BirthData b = person();
    b.name = "Ada \xEF\xBF\xBD";
    b.location.name = "London \xF0\x9F\x87\xAC\xEF\xBF\xBD";
    auto report = calculate_personality_view(b, std::nullopt, [&] { return Result<astrolog::AstrologEngine>(engine); });
    ASSERT_TRUE(report) << report.error();
    EXPECT_NE(report->find("' Cancer"), std::string::npos) << *report;

    // The explicit length 12 (3 + 1 + 8) keeps the NUL and what follows it; built from the bare
    // literal, the string would end at "Ada".
    const std::pair<std::string, std::string> refused[] = {
        {std::string("Ada\0Lovelace", 12), "Invalid input: Invalid value: Name must not contain control characters"},
        {"Ada\tLovelace", "Invalid input: Invalid value: Name must not contain control characters"},
    };
    for (const auto& [name, answer] : refused) {
        // Only the name changes: the record keeps the place that was charted above, so the refusal
        // comes from the name.
        b.name = name;
        auto r = calculate_personality_view(b, std::nullopt, [&] { return Result<astrolog::AstrologEngine>(engine); });
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), answer);
    }
}

TEST(CalculatePersonalityView, failures_answer_the_user_message_and_log_the_technical_text) {
    FakeInstall failing(FakeInstall::Layout::Development, "#!/bin/sh\necho 'engine says no' >&2\nexit 1\n");
    // Making this engine succeeds and only running it fails, which keeps a failed run apart from
    // the "no engine installed" case.
    const auto failing_engine = engine_for(failing);
    models::BirthData nameless = person();
    nameless.name = "";
    // Only its year reads: charting that with the local month and day
    // would show another day under the right birth header.
    models::BirthData half_readable = person();
    // The length and dashes are right and one character is not a digit, so a check of the shape
    // alone would let it through.
    half_readable.utc_date = "1990-0x-04";

    struct Case {
        const char* what;
        models::BirthData record;
        std::function<Result<astrolog::AstrologEngine>()> make_engine;
        std::string answer;
        std::string logged;
    };
    // The two bad records get the failing engine on purpose: had it been run, the answer would be
    // the internal error instead of the one about the input.
    const std::vector<Case> cases = {
        {"no engine installed", person(),
         [] { return Result<astrolog::AstrologEngine>(fail(NimbrelError::file_system("Could not find bundled resources"))); },
         "File system error occurred. Please check permissions and try again.",
         "ERROR nimbrel_app_lib::features::personality::api] Failed to initialize Astrolog engine: File system error: "
         "Could not find bundled resources"},
        {"invalid record", nameless, [&] { return Result<astrolog::AstrologEngine>(failing_engine); },
         "Invalid input: Missing required field: name",
         "ERROR nimbrel_app_lib::features::personality::api] Natal chart view calculation failed: Invalid birth data: "
         "Missing required field: name"},
        {"a half-readable UTC date", half_readable, [&] { return Result<astrolog::AstrologEngine>(failing_engine); },
         "Invalid input: UTC date in birth data must be YYYY-MM-DD in digits, got \"1990-0x-04\"",
         "ERROR nimbrel_app_lib::features::personality::api] Natal chart view calculation failed: "},
        {"engine exits with a failure", person(), [&] { return Result<astrolog::AstrologEngine>(failing_engine); },
         "An internal error occurred. Please try again.",
         "ERROR nimbrel_app_lib::features::personality::api] Natal chart view calculation failed: Internal error: "
         "Astrolog execution failed (status exit status: 1): engine says no"},
    };
    for (const auto& c : cases) {
        // The info level matters for the last check of the loop: success is logged at that level,
        // so a narrower filter would hide it and the check would prove nothing.
        LogCapture capture(std::string(api_log) + "=info");
        auto report = calculate_personality_view(c.record, std::nullopt, c.make_engine);
        ASSERT_FALSE(report) << c.what;
        // Compared whole, so technical text such as "engine says no" cannot slip into the answer;
        // the log is only searched for its expected part.
        EXPECT_EQ(report.error(), c.answer) << c.what;
        EXPECT_TRUE(capture.contains(c.logged)) << c.what << "\n" << capture.text();
        EXPECT_FALSE(capture.contains("calculation successful")) << c.what;
    }
}

} // namespace
