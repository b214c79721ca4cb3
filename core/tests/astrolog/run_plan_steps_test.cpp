#include <gtest/gtest.h>

#include <fstream>

#include "astrolog/fake_engine.hpp"
#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"

using namespace nimbrel_core;
using namespace nimbrel_core::astrolog;
using namespace nimbrel_core::astrolog::run_plan;

namespace {

// A context whose runs all end at `deadline`; the steps carry their own
// commands, so its engine handle is never asked.
nimbrel_core::astrolog::RunContext until(std::chrono::steady_clock::time_point deadline) {
    return nimbrel_core::astrolog::RunContext(nimbrel_core::astrolog::AstrologEngine("", "", ""))
        .until(deadline)
        .logged_as("test");
}

const utils::Zone* zone(const char* name) { return *utils::find_zone(name); }

date::local_days day(int y, unsigned m, unsigned d) { return date::local_days{date::year{y} / m / d}; }

// The runs a listing of `unit` needs for the local days [first, end) of a
// zone: one a unit, and a second where the clocks go back inside it. The
// offsets were read off Python's zoneinfo.
TEST(RunPlan, a_span_is_split_only_where_one_offset_cannot_cover_it) {
    struct Case {
        const char* what;
        const char* zone;
        Unit unit;
        date::local_days first, end;
        std::vector<std::pair<date::local_days, std::string>> runs;
    };
    const Case cases[] = {
        // London goes back from +1 to 0 at 01:00 UT on 25 October 2026: the
        // run in +1 ends at 23:00 UT, an hour before the local day does.
        {"fall back", "Europe/London", Unit::Day, day(2026, 10, 25), day(2026, 10, 26),
         {{day(2026, 10, 25), "-1"}, {day(2026, 10, 25), "0"}}},
        // Forward on 29 March 2026: the day is shorter than the run in GMT.
        {"spring forward", "Europe/London", Unit::Day, day(2026, 3, 29), day(2026, 3, 30),
         {{day(2026, 3, 29), "0"}}},
        // Troll: +2 on 1 October 2040, +0 from 28 October: the month's run
        // in +2 ends two hours before the local month.
        {"two-hour jump", "Antarctica/Troll", Unit::Month, day(2040, 10, 1), day(2040, 11, 1),
         {{day(2040, 10, 1), "-2"}, {day(2040, 10, 1), "0"}}},
        // Apia skipped 30 December 2011 (-10 to +14): the skipped day has no
        // instant, the days either side one run each.
        {"skipped day", "Pacific/Apia", Unit::Day, day(2011, 12, 29), day(2012, 1, 1),
         {{day(2011, 12, 29), "10"}, {day(2011, 12, 31), "-14"}}},
        {"none", "America/New_York", Unit::Day, day(2026, 7, 15), day(2026, 7, 17),
         {{day(2026, 7, 15), "4"}, {day(2026, 7, 16), "4"}}},
        // Set back at 3am (Paris) and at midnight at the day's end
        // (Santiago, Beirut: 23:59 still reads as the earlier offset).
        {"Paris back", "Europe/Paris", Unit::Day, day(2025, 10, 26), day(2025, 10, 27),
         {{day(2025, 10, 26), "-2"}, {day(2025, 10, 26), "-1"}}},
        {"Santiago back", "America/Santiago", Unit::Day, day(2025, 4, 5), day(2025, 4, 6),
         {{day(2025, 4, 5), "3"}, {day(2025, 4, 5), "4"}}},
        {"Beirut back", "Asia/Beirut", Unit::Day, day(2025, 10, 25), day(2025, 10, 26),
         {{day(2025, 10, 25), "-3"}, {day(2025, 10, 25), "-2"}}},
        // A skipped midnight: the day starts in the later offset.
        {"Havana forward", "America/Havana", Unit::Day, day(2025, 3, 9), day(2025, 3, 10),
         {{day(2025, 3, 9), "4"}}},
        // Leaving local mean time for standard time inside a month: each
        // offset's run, so that no minute is moved by seconds. Santiago
        // goes from -4:42:45 to -5 on 10 January 1910 (back), Tashkent from
        // +4:37:11 to +5 on 2 May 1924 (forward).
        {"mean time, back", "America/Santiago", Unit::Month, day(1910, 1, 1), day(1910, 2, 1),
         {{day(1910, 1, 1), "4.7125"}, {day(1910, 1, 1), "5"}}},
        {"mean time, forward", "Asia/Tashkent", Unit::Month, day(1924, 5, 1), day(1924, 6, 1),
         {{day(1924, 5, 1), "-4.6197222"}, {day(1924, 5, 1), "-5"}}},
        // A span over two months: one run a month.
        {"two months", "America/New_York", Unit::Month, day(2026, 7, 30), day(2026, 8, 2),
         {{day(2026, 7, 1), "4"}, {day(2026, 8, 1), "4"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* z = zone(c.zone);
        const DatedListing listing{c.unit, {}, {days(z, c.first, c.end)}};
        std::vector<std::pair<date::local_days, std::string>> got;
        for (const auto& r : plan_runs(listing, z))
            got.emplace_back(r.first, r.zone.argument);
        EXPECT_EQ(got, c.runs);
    }
}

// A fake engine that prints two lines of the day it is asked for, listed in
// the fixed zone it is given: 00:30 and 23:30 of that zone's clock.
constexpr const char* day_script = R"(#!/bin/sh
echo "$*" >> "$(dirname "$0")/runs"
if [ "$1" = "--fail" ]; then echo "bad switch $2" >&2; exit 3; fi
echo "header $2"
echo "Sun 10/25/2026 12:30am    Moon (Can) Tri (Pis) Saturn"
echo "Sun 10/25/2026 11:30pm    Moon (Can) --> Leo"
)";

TEST(RunPlan, a_day_the_clocks_go_back_is_joined_from_both_offsets_on_the_zones_clock) {
    FakeInstall install;
    FakeInstall::write_script(install.binary(), day_script);
    const auto engine = engine_for(install);
    const auto* london = zone("Europe/London");
    const DatedListing listing{Unit::Day,
                               [&](date::local_days, const FixedZone& fixed) -> Built {
                                   return cli_utils::build_command_from_args(engine.binary_path(), "/e",
                                                                             {"-z", fixed.argument});
                               },
                               {days(london, day(2026, 10, 25), day(2026, 10, 26))}};
    const auto soon = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto results = run({{"day", "HEAD\n", listing}}, london, until(soon));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].listing);
    // The run in +1 gives 23:30 UT of the 24th (00:30 BST) and 22:30 UT
    // (10:30pm GMT); the run in 0 gives 00:30 UT (1:30am BST, before the
    // change) and 23:30 UT (11:30pm GMT). In the order of the instants; only
    // the first run's undated lines stay.
    EXPECT_EQ(results[0].listing->text, "header -1\n"
                                        "Sun 10/25/2026 12:30am    Moon (Can) Tri (Pis) Saturn\n"
                                        "Sun 10/25/2026  1:30am    Moon (Can) Tri (Pis) Saturn\n"
                                        "Sun 10/25/2026 10:30pm    Moon (Can) --> Leo\n"
                                        "Sun 10/25/2026 11:30pm    Moon (Can) --> Leo\n");
    // Each line's instant is known, the repeated hour told apart.
    EXPECT_EQ(results[0].listing->instants.of("Sun 10/25/2026  1:30am    Moon (Can) Tri (Pis) Saturn"),
              date::sys_days{date::year{2026} / 10 / 25} + std::chrono::minutes{30});
    EXPECT_EQ(results[0].listing->instants.of("Sun 10/25/2026 11:30pm    Moon (Can) --> Leo"),
              date::sys_days{date::year{2026} / 10 / 25} + std::chrono::hours{23} + std::chrono::minutes{30});
    auto text = joined(results);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text.starts_with("HEAD\nheader -1\n"));
}

TEST(RunPlan, charts_take_the_zones_offset_at_their_instant_and_a_failure_is_judged_once) {
    FakeInstall install;
    const auto bin = install.binary();
    const auto* havana = zone("America/Havana");
    // Havana skips midnight on 8 March 2026: the day begins at 05:00 UT,
    // 1:00am in daylight time (4 hours west).
    const auto at = listing_clock::day_start(havana, day(2026, 3, 8));
    EXPECT_EQ(at, date::sys_days{date::year{2026} / 3 / 8} + std::chrono::hours{5});
    auto chart = [&](std::vector<std::string> extra) {
        return Step{"chart", "", Chart{[bin, extra](const Moment& m) -> Built {
                                           std::vector<std::string> args = extra;
                                           for (auto a : {m.month(), m.day(), m.year(), m.time(), m.zone.argument})
                                               args.push_back(a);
                                           return cli_utils::build_command_from_args(bin, "/e", std::move(args));
                                       },
                                       at}};
    };
    const auto soon = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto results = run({chart({})}, havana, until(soon));
    ASSERT_TRUE(results[0].listing);
    EXPECT_EQ(results[0].listing->text, "[3]\n[8]\n[2026]\n[1:00am]\n[4]\nSE_EPHE_PATH=/e\n");

    // A failed step ends the report's runs when any failure fails it.
    auto failed = run({chart({"--fail", "x"}), chart({})}, havana, until(soon), Stop::AtAnyFailure);
    ASSERT_EQ(failed.size(), 1u);
    ASSERT_FALSE(failed[0].listing);
    EXPECT_EQ(failed[0].listing.error().status, "exit status: 3");
    EXPECT_EQ(failed[0].listing.error().stderr_text, "bad switch x\n");
    EXPECT_FALSE(joined(failed));

    // A budget already spent starts nothing.
    auto late = run({chart({})}, havana, until(std::chrono::steady_clock::now()));
    ASSERT_FALSE(late[0].listing);
    ASSERT_TRUE(late[0].listing.error().error);
    ASSERT_TRUE(late[0].listing.error().error->astrolog_error());
    EXPECT_EQ(late[0].listing.error().error->astrolog_error()->kind(), AstrologError::Kind::Timeout);
}

} // namespace
