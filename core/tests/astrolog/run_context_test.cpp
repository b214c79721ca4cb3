// Every report's engine runs go through one run context: its time limit and
// its deadline end a hanging engine in every view, and each run is logged
// once with the engine's banner.

#include "nimbrel_core/astrolog/run_context.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <functional>
#include <string>
#include <vector>

#include "astrolog/fake_engine.hpp"
#include "bundled_engine.hpp"
#include "log_capture.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/features/bitcoin_news/service.hpp"
#include "nimbrel_core/features/daily_planning/service.hpp"
#include "nimbrel_core/features/home/service.hpp"
#include "nimbrel_core/features/mercury_retro_planner/service.hpp"
#include "nimbrel_core/features/moon_voc_planner/service.hpp"
#include "nimbrel_core/features/personality/service.hpp"
#include "nimbrel_core/features/quarterly_planner/service.hpp"
#include "nimbrel_core/features/relationship_chart/service.hpp"
#include "nimbrel_core/features/travel_planner/service.hpp"
#include "nimbrel_core/features/weekly_planner/service.hpp"
#include "nimbrel_core/features/world_news/runs.hpp"
#include "nimbrel_core/services/mercury_retrograde_service.hpp"
#include "sample_people.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
using astrolog::RunContext;
namespace features = nimbrel_core::features;

// Stands in for the current day in the two news views, which ask about 2025-01-15. That date is
// then five months in the past whenever the tests are run.
const date::year_month_day today = date::year{2025} / 6 / 15;

// A folder of its own for the views that keep Mercury's years.
struct Folder {
    Folder() { fs::create_directories(path); }
    // Whatever a view kept here goes with the folder, so the next view starts from an empty one
    // and has to ask the engine again.
    ~Folder() { fs::remove_all(path); }
    // The process id keeps test processes apart and the counter keeps folders of one process
    // apart: process 4321 gets names ending in 4321-0, then 4321-1. The member is initialised
    // before the constructor's body, which creates it.
    fs::path path = fs::temp_directory_path() / ("nimbrel-run-context-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(counter()++));
    // Atomic because the hanging-engine test makes folders from several threads at once; a
    // repeated number would let one view delete the folder another is using.
    static std::atomic<int>& counter() {
        static std::atomic<int> n{0};
        return n;
    }
};

// The overloads bring the reports' different result types to one shape: nothing on success, the
// failure's text otherwise. An empty message still counts as a failure, since the optional holds a
// value.
std::optional<std::string> failure_of(const Result<std::string>& r) {
    return r ? std::nullopt : std::optional(r.error().user_message());
}
template <class T>
std::optional<std::string> failure_of(const std::expected<T, std::string>& r) {
    return r ? std::nullopt : std::optional(r.error());
}
std::optional<std::string> failure_of(const std::expected<std::string, astrolog::run_plan::FailedRun>& r) {
    return r ? std::nullopt : std::optional(astrolog::run_plan::failure_message(r.error()));
}

// Each report, reached with `runs`: its failure's text, or nothing.
struct View {
    const char* name;
    // The context comes in with each call, so the same view can be run under a short limit, a
    // deadline or a counting engine.
    std::function<std::optional<std::string>(const RunContext& runs)> run;
};

// The lambdas hold their person by value, so they stay usable after this function returns and can
// be copied into other threads.
std::vector<View> views() {
    const auto ada = nimbrel_test::ada_lovelace();
    return {
        {"natal",
         [=](const RunContext& r) {
             return failure_of(features::personality::NatalChartService::calculate_personality_view(r, ada, {}));
         }},
        {"relationship",
         [=](const RunContext& r) {
             // Captures are const in these lambdas, so the second person is a renamed copy; the
             // birth data is the same for both.
             auto other = ada;
             other.name = "Other";
             return failure_of(features::relationship_chart::service::synastry_listing(
                 r, ada, other, astrolog::IncludeMinorObjects::Yes));
         }},
        {"home", [](const RunContext& r) { return failure_of(features::home::current_moment_view(r, true)); }},
        {"world news",
         [](const RunContext& r) {
             return failure_of(features::world_news::runs::world_news_data(r, "2025-01-15", "UTC", today));
         }},
        {"bitcoin",
         [](const RunContext& r) {
             return failure_of(features::bitcoin_news::service::bitcoin_news_data(r, "2025-01-15", "UTC", today));
         }},
        {"moon month",
         [](const RunContext& r) {
             auto month = features::moon_voc_planner::MoonVocPlannerService::get_monthly_moon_voc_planner(
                 r, "UTC", 2, 2025);
             // Converted by hand because this error offers user_message(), while the general
             // failure_of overload takes errors that are plain strings.
             return month ? std::nullopt : std::optional(month.error().user_message());
         }},
        {"mercury year",
         [](const RunContext& r) {
             // Declared before the service that uses it, so it is removed only after the service
             // is gone.
             Folder folder;
             return failure_of(features::mercury_retro_planner::service::get_formatted_retrograde_periods(
                 services::MercuryRetrogradeService(folder.path, r), 2025, "UTC"));
         }},
        {"mercury status cache",
         [](const RunContext& r) {
             Folder folder;
             // The cache words every failure as its own; the cause stays in
             // the technical text.
             auto year = services::MercuryRetrogradeService(folder.path, r).get_retrograde_periods_for_year(2025);
             return year ? std::nullopt : std::optional(year.error().to_string());
         }},
        {"weekly",
         [](const RunContext& r) {
             return failure_of(features::weekly_planner::service::generate_weekly_planner(
                 r, "2025-01-13", "2025-01-19", nimbrel_test::ada_lovelace(), "UTC", "test"));
         }},
        {"daily",
         [=](const RunContext& r) {
             Folder folder;
             const features::daily_planning::service::DailyPlanningService daily(r, folder.path);
             return failure_of(daily.generate_daily_planning(ada, "2025-01-15", "UTC", true));
         }},
        {"quarterly",
         [=](const RunContext& r) {
             return failure_of(features::quarterly_planner::service::generate_quarterly_planner(r, ada, 1, 2025, "UTC"));
         }},
        {"travel",
         [=](const RunContext& r) {
             Folder folder;
             return failure_of(
                 features::travel_planner::service::generate_travel_planner(r, folder.path, ada, 1, 2025, "UTC"));
         }},
    };
}

// Runs each view against an engine that sleeps for 30 seconds, once under a short run limit and
// once under a near deadline, and checks both the failure's text and the time the whole view took.
TEST(RunContext, a_hanging_engine_is_ended_by_the_contexts_limit_and_deadline_in_every_report) {
    FakeInstall install(FakeInstall::Layout::Development, "#!/bin/sh\nsleep 30\n");
    const auto engine = engine_for(install);
    struct Case {
        const char* what;
        // A function and not a ready context, because within() fixes a point in time. Called as
        // each task is launched, it gives that task its full second; one context built with the
        // table would already be running out.
        std::function<RunContext()> context;
    } cases[] = {
        {"a run limit of one second", [&] { return RunContext(engine, std::chrono::seconds{1}); }},
        {"a deadline one second away",
         [&] { return RunContext(engine).within(std::chrono::seconds{1}); }},
    };
    // Every report and case at once, as the command pool runs them: each
    // waits out its own limit.
    struct Outcome {
        std::string name;
        const char* what;
        // The time is measured inside the task, so waiting for the futures one after another
        // doesn't lengthen the later ones' figures.
        std::future<std::pair<std::optional<std::string>, std::chrono::steady_clock::duration>> result;
    };
    // A future from std::async waits for its task when destroyed. Being declared after the
    // install, this vector goes first, so the fake engine outlives the tasks even when an
    // assertion leaves the test early.
    std::vector<Outcome> outcomes;
    // Twelve views under two contexts make 24 tasks. The launch policy forces threads; a deferred
    // task would only start at get(), and the waits would add up. Each task copies its view's
    // function because the list from views() ends with the inner loop.
    for (const auto& c : cases)
        for (const auto& view : views())
            outcomes.push_back({view.name, c.what, std::async(std::launch::async, [run = view.run, context = c.context()] {
                                    const auto started = std::chrono::steady_clock::now();
                                    auto failure = run(context);
                                    return std::pair(std::move(failure), std::chrono::steady_clock::now() - started);
                                })});
    for (auto& outcome : outcomes) {
        const auto [failure, waited] = outcome.result.get();
        ASSERT_TRUE(failure) << outcome.name << ", " << outcome.what;
        // Two wordings pass because the views hand back different texts: most give the message
        // meant for the user, the status cache its technical text. Searching inside the text
        // allows for words around the cause.
        EXPECT_TRUE(failure->find("Calculation timed out. Please try again.") != std::string::npos ||
                    failure->find("Timeout during calculation") != std::string::npos)
            << outcome.name << ", " << outcome.what << ": " << *failure;
        // Far below the sleeper's 30 seconds and the system's limits.
        EXPECT_LT(waited, std::chrono::seconds{8}) << outcome.name << ", " << outcome.what;
    }
}

// Compares two independent counts for each view: the lines the wrapper script writes when a
// process starts, and the lines the engine code logs.
TEST(RunContext, every_run_of_every_report_is_logged_once_with_the_engines_banner) {
    const auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources);
    const auto real = nimbrel_test::bundled_engine(*resources);
    // The real engine behind a script that counts its runs.
    const Folder wrapper;
    const auto counter = wrapper.path / "runs";
    // The line is written before the real engine starts, so a run that then fails is counted too.
    // With exec the engine takes the shell's place, and its output and exit status reach the
    // caller unchanged.
    FakeInstall::write_script(wrapper.path / "astrolog", "#!/bin/sh\necho run >> '" + counter.string() +
                                                             "'\nexec '" + real.binary_path().string() + "' \"$@\"\n");
    const RunContext runs(astrolog::AstrologEngine(wrapper.path / "astrolog", real.ephemeris_path(), real.config_path()));
    for (const auto& view : views()) {
        // Each view counts from zero. Removing a file that isn't there is no error, which covers
        // the first view.
        fs::remove(counter);
        std::size_t banners = 0, limits = 0, outputs = 0;
        {
            // The capture must exist before the view runs, and the filter keeps it to the engine's
            // own lines at info level and above.
            LogCapture capture("nimbrel_core::astrolog::engine=info");
            const auto failure = view.run(runs);
            ASSERT_FALSE(failure) << view.name << ": " << *failure;
            for (const auto& line : capture.lines()) {
                banners += line.find("] === EXECUTING ASTROLOG COMMAND") != std::string::npos;
                // This context is given no run limit, so the default of 30 seconds has to show in
                // each run's log; a view that put in another limit would leave this count short.
                limits += line.ends_with("] Timeout: 30 seconds");
                outputs += line.ends_with("] === ASTROLOG COMMAND OUTPUT ===");
            }
        }
        std::size_t processes = 0;
        std::ifstream in(counter);
        for (std::string line; std::getline(in, line);)
            ++processes;
        // Without this check, a view that never started the engine would pass the comparisons
        // below as 0 equal to 0.
        EXPECT_GT(processes, 0u) << view.name;
        // Equality catches both mistakes: for three processes, four banners mean a run logged
        // twice, and two mean a run that went unlogged.
        EXPECT_EQ(banners, processes) << view.name;
        EXPECT_EQ(limits, processes) << view.name;
        EXPECT_EQ(outputs, processes) << view.name;
    }
}

TEST(RunContext, a_deadline_is_never_pushed_later_and_limits_do_not_overflow) {
    // The paths can be empty because nothing is started here; only the time arithmetic is tested.
    const RunContext runs(astrolog::AstrologEngine("", "", ""));
    EXPECT_EQ(runs.run_limit, astrolog::time_limits::run);
    // The clock's largest value stands for having no deadline.
    EXPECT_EQ(runs.deadline, std::chrono::steady_clock::time_point::max());
    // Gives back a new context and leaves `runs` without a deadline, which the checks further down
    // rely on.
    const auto soon = runs.within(std::chrono::seconds{5});
    EXPECT_LE(soon.deadline, std::chrono::steady_clock::now() + std::chrono::seconds{5});
    // A longer budget keeps the earlier deadline.
    EXPECT_EQ(soon.within(std::chrono::seconds{60}).deadline, soon.deadline);
    EXPECT_EQ(soon.until(std::chrono::steady_clock::time_point::max()).deadline, soon.deadline);
    // A run ends at the earlier of its limit and the deadline.
    EXPECT_EQ(soon.run_deadline(), soon.deadline);
    const auto asked = std::chrono::steady_clock::now();
    // The call is bracketed by two clock readings, as its own reading can't be seen: its result
    // must lie between the earlier reading plus the limit and the later one plus the limit.
    const auto end = runs.run_deadline();
    EXPECT_GE(end, asked + astrolog::time_limits::run);
    EXPECT_LE(end, std::chrono::steady_clock::now() + astrolog::time_limits::run);
    // Limits of centuries neither wrap nor end at once.
    const RunContext endless(astrolog::AstrologEngine("", "", ""), std::chrono::seconds::max());
    EXPECT_EQ(endless.run_deadline(), std::chrono::steady_clock::time_point::max());
    // Adding the longest duration to the present would pass the end of the clock's range, so the
    // sum has to stop at the maximum.
    EXPECT_EQ(endless.within(std::chrono::steady_clock::duration::max()).deadline,
              std::chrono::steady_clock::time_point::max());
}

} // namespace
