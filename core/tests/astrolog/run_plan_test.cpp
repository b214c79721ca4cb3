/*
 * Runs the search for the Moon's lines around a report against a shell script in place of the
 * engine, and checks the rule that decides whether such a search is needed. The first two tests
 * turn London dates into instants, pass them as spans to moon_step and let plan::run carry out the
 * step under a context from until(). The script logs its arguments before it prints anything, so
 * the tests can check which runs were made as well as what came back. The last test needs no
 * engine: it gives listing lines straight to moon_reach.
 */
#include "nimbrel_core/astrolog/run_plan.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "astrolog/fake_engine.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace {

using namespace nimbrel_core;
namespace plan = astrolog::run_plan;

// A context whose runs all end at `deadline`; the steps carry their own
// commands, so its engine handle is never asked.
nimbrel_core::astrolog::RunContext until(std::chrono::steady_clock::time_point deadline) {
    return nimbrel_core::astrolog::RunContext(nimbrel_core::astrolog::AstrologEngine("", "", ""))
        .until(deadline)
        .logged_as("test");
}

// An engine that appends each run's arguments to "runs" beside itself and
// prints a small month listing for March or April 2026 (the listing's
// fixed offset is whatever "-z" said); April fails when "fail" exists.
struct MonthEngine {
    // The script climbs from its own folder to the install's root, where runs() and the "fail"
    // file are looked up. Its second argument is the month, as in "-qm 3 2026", and any month but
    // 3 gets the April lines. The arguments are logged before the check for "fail", so a failing
    // run is counted too.
    MonthEngine()
        : install(FakeInstall::Layout::Development,
                  "#!/bin/sh\nd=$(dirname \"$0\")/../../..\necho \"$*\" >> \"$d/runs\"\n"
                  "if [ \"$2\" = 3 ]; then\n"
                  "  echo 'Fri  3/20/2026  4:00pm    Moon (Tau) Sex (Pis) Saturn'\n"
                  "  echo 'Sat  3/28/2026  5:00pm Mercury (Pis) Sex (Cap) Pluto'\n"
                  "  echo 'Sat  3/28/2026 11:10pm    Moon (Can) Tri (Pis) Saturn (v/c 2:20)'\n"
                  "  echo 'Sun  3/29/2026  1:30am    Moon (Can) --> Leo'\n"
                  "else\n"
                  "  if [ -e \"$d/fail\" ]; then echo 'no April' >&2; exit 2; fi\n"
                  "  echo 'Wed  4/ 1/2026  9:00am    Moon (Vir) Opp (Pis) Saturn'\n"
                  "  echo 'Fri  4/ 3/2026  9:00am    Moon (Lib) Tri (Gem) Uranus (v/c 3:00)'\n"
                  "fi\n") {}
    // No file means no run: the stream fails to open, the loop is skipped and the list comes back
    // empty.
    std::vector<std::string> runs() const {
        std::ifstream in(install.root() / "runs");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    FakeInstall install;
};

constexpr const char* bodies = "-R0 Sun Moon Mercury Venus Mars Jupiter Saturn Uranus Neptune Pluto";

// London: clocks go forward at 1:00 UT on 29 March 2026.
TEST(RunPlan, the_moon_around_a_report_is_one_month_search_a_month_on_the_zones_clock) {
    MonthEngine fake;
    const auto* london = *utils::find_zone("Europe/London");
    // The instant a London day begins: 27 March gives 00:00 UT, while 30 March, after the clocks
    // change, gives 23:00 UT on the 29th.
    auto at = [&](int month, int day) {
        return astrolog::listing_clock::day_start(london, date::local_days{date::year{2026} / month / day});
    };
    // The first span crosses the clock change. The spans leave out the script's lines of 20 March
    // and 1 April, and Mercury's line of 28 March lies inside one, so filtering by time and by
    // body are both tested.
    const std::vector<plan::Span> spans = {{at(3, 27), at(3, 30)}, {at(4, 2), at(4, 5)}};
    const auto soon = std::chrono::steady_clock::now() + std::chrono::seconds{10};
    const auto engine = engine_for(fake.install);
    // One step goes in and one result comes out, though it takes two engine runs, one for each
    // month the spans touch.
    auto results = plan::run({plan::moon_step(engine, "moon", spans)}, london, until(soon));
    ASSERT_TRUE(results[0].listing);
    const std::string lines = results[0].listing->text;
    // Each month in the offset of its first listed day: GMT on 27 March,
    // summer time on 2 April.
    EXPECT_EQ(fake.runs(), (std::vector<std::string>{std::string("-qm 3 2026 -dm -z 0 -z0 0 ") + bodies,
                                                     std::string("-qm 4 2026 -dm -z -1 -z0 0 ") + bodies}));
    // Only the Moon's lines inside the spans, the change's hour moved onto
    // summer time.
    EXPECT_EQ(lines, "Sat  3/28/2026 11:10pm    Moon (Can) Tri (Pis) Saturn (v/c 2:20)\n"
                      "Sun  3/29/2026  2:30am    Moon (Can) --> Leo\n"
                      "Fri  4/ 3/2026  9:00am    Moon (Lib) Tri (Gem) Uranus (v/c 3:00)\n");

    // Spans inside one month make one run.
    MonthEngine one;
    // A second install has its own log, so the runs made above don't enter the count.
    const auto one_engine = engine_for(one.install);
    ASSERT_TRUE(plan::run({plan::moon_step(one_engine, "moon", {{at(3, 20), at(3, 21)}, {at(3, 28), at(3, 29)}})},
                          london, until(soon))[0]
                    .listing);
    EXPECT_EQ(one.runs().size(), 1u);
}

TEST(RunPlan, the_moon_runs_share_one_deadline_and_a_failed_run_fails_them_once) {
    const auto* london = *utils::find_zone("Europe/London");
    auto at = [&](int month, int day) {
        return astrolog::listing_clock::day_start(london, date::local_days{date::year{2026} / month / day});
    };
    // A single span over the month's end, which still needs a run for March and one for April.
    const std::vector<plan::Span> spans = {{at(3, 27), at(4, 5)}};
    {
        // A budget already spent starts nothing.
        MonthEngine fake;
        const auto engine = engine_for(fake.install);
        // The deadline is the moment of the call, so it has passed by the time a run could start.
        auto late = plan::run({plan::moon_step(engine, "moon", spans)}, london, until(std::chrono::steady_clock::now()));
        ASSERT_FALSE(late[0].listing);
        ASSERT_TRUE(late[0].listing.error().error);
        ASSERT_TRUE(late[0].listing.error().error->astrolog_error());
        // A run that never started has no exit status to report; its failure carries an error of
        // the time-out kind instead.
        EXPECT_EQ(late[0].listing.error().error->astrolog_error()->kind(), AstrologError::Kind::Timeout);
        EXPECT_TRUE(fake.runs().empty());
    }
    {
        MonthEngine fake;
        // The script only asks whether the file exists, so empty content is enough to make April
        // fail.
        std::ofstream(fake.install.root() / "fail") << "";
        const auto engine = engine_for(fake.install);
        auto failed = plan::run({plan::moon_step(engine, "moon", spans)}, london,
                                until(std::chrono::steady_clock::now() + std::chrono::seconds{10}));
        ASSERT_FALSE(failed[0].listing);
        EXPECT_EQ(failed[0].listing.error().status, "exit status: 2");
        EXPECT_EQ(failed[0].listing.error().stderr_text, "no April\n");
        // March succeeded and April ended with status 2, yet the step gives one failure and no
        // partial listing. Two logged runs show that April was not tried again.
        EXPECT_EQ(fake.runs().size(), 2u);
    }
}

// Whether the days around a report must be listed, from its own days' lines.
TEST(RunPlan, the_moon_is_listed_around_a_report_only_for_a_void_that_reaches_past_its_days) {
    const std::string change = "Mon 12/29/2025  6:57am    Moon (Ari) --> Taurus\n";
    // Fits the void in the cases below that starts at 9:00pm on 30 December: 11 hours 13 minutes
    // later is 8:13am on the 31st.
    const std::string later_change = "Wed 12/31/2025  8:13am    Moon (Tau) --> Gemini\n";
    // `before` is expected when no major aspect of the Moon to a planet comes ahead of the first
    // sign change, since the void may have begun earlier. `after` is expected when a line marked
    // v/c follows the last sign change, or when there is no sign change at all.
    struct Case {
        const char* what;
        std::string lines;
        bool before, after;
    } cases[] = {
        {"no sign change", "Mon 12/29/2025 11:24am    Moon (Tau) Squ (Aqu) Pluto\n", true, true},
        {"a sign change first", change + "Mon 12/29/2025 11:24am    Moon (Tau) Squ (Aqu) Pluto\n", true, false},
        {"only an aspect to a minor body before it",
         "Mon 12/29/2025  6:53am    Moon (Ari) Tri (Sag) Juno\n" + change, true, false},
        {"only an aspect to the node before it",
         "Mon 12/29/2025  6:50am    Moon (Ari) Sex (Aqu) North Node\n" + change, true, false},
        {"only a minor aspect before it", "Mon 12/29/2025  6:50am    Moon (Ari) Qui (Vir) Saturn\n" + change, true,
         false},
        {"an aspect to a planet before it", "Mon 12/29/2025  5:10am    Moon (Ari) Sex (Aqu) Pluto\n" + change, false,
         false},
        {"the Moon named second", "Mon 12/29/2025  5:10am     Sun (Cap) Squ (Ari) Moon (Half Moon)\n" + change,
         false, false},
        {"a retrograde planet", "Mon 12/29/2025  5:10am    Moon (Ari) Squ [Can] Jupiter\n" + change, false, false},
        {"a void begun after the last change",
         change + "Tue 12/30/2025  9:00pm    Moon (Tau) Sex (Pis) Neptune (v/c 11:13)\n", true, true},
        {"a void ended by the last change",
         change + "Wed 12/31/2025  7:24am    Moon (Tau) Sex (Pis) Neptune (v/c 0:48)\n" + later_change, true, false},
        {"padded dates", "Fri  1/ 2/2026  7:23am    Moon (Gem) Squ (Pis) Neptune (v/c 0:45)\n"
                         "Fri  1/ 2/2026  8:09am    Moon (Gem) --> Cancer\n",
         false, false},
        // Transit and heading lines are not the sky's: they change nothing.
        {"other lines", "=== DAILY PLANNER ===\n12/29/2025  5:10am trans Moon (Ari) Sex natal (Aqu) Pluto\n" + change,
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Works from the text alone, so each case is a few listing lines and the two answers are
        // checked separately.
        const auto reach = plan::moon_reach(c.lines);
        EXPECT_EQ(reach.before, c.before);
        EXPECT_EQ(reach.after, c.after);
    }
}

} // namespace
