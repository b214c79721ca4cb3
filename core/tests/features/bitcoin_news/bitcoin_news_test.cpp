// The Bitcoin view's genesis record, argument parts, transit and aspect
// command lines, prompt forms, and the transit runs through the bundled
// engine in several display zones.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bundled_engine.hpp"
#include "nimbrel_core/features/bitcoin_news/bitcoin_constants.hpp"
#include "nimbrel_core/features/bitcoin_news/formatter.hpp"
#include "nimbrel_core/features/bitcoin_news/parser.hpp"
#include "nimbrel_core/features/bitcoin_news/service.hpp"
#include "nimbrel_core/features/world_news/service.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace {

using namespace nimbrel_core;
using namespace nimbrel_core::features::bitcoin_news;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The builder tests only compare these paths as values in the built command; the runs that start
// the engine take their paths from the bundled one.
const fs::path engine_path = "/opt/nimbrel/astrolog";
const fs::path ephemeris_path = "/opt/nimbrel/ephemeris";

TEST(BitcoinGenesis, RecordIsUniversalTimeInLondon) {
    const auto g = bitcoin_constants::bitcoin_genesis();
    EXPECT_EQ(g.name, "Bitcoin Genesis");
    EXPECT_EQ(g.date, date::year{2009} / 1 / 3);
    // The same moment is held twice, as this time of day and as the utc_time text below. The
    // command builders depend on the text fields and refuse a record that lacks them.
    EXPECT_EQ(g.time, (utils::TimeOfDay{18, 15, 0}));
    EXPECT_EQ(g.location, (models::Location{"London, UK", 51.5, -0.1167, std::nullopt}));
    EXPECT_FALSE(g.time_unknown);
    EXPECT_EQ(g.timezone, "0");
    EXPECT_EQ(g.utc_date, "2009-01-03");
    EXPECT_EQ(g.utc_time, "18:15");
    EXPECT_TRUE(g.validate());
}

TEST(BitcoinArguments, DatesTimesAndCoordinates) {
    // The parts stay text with their leading zeros, because they go into the engine's arguments as
    // they are.
    EXPECT_EQ(parser::parse_date("2024-12-25"), (parser::DateComponents{"2024", "12", "25"}));
    EXPECT_EQ(parser::parse_date("2009-01-03"), (parser::DateComponents{"2009", "01", "03"}));
    // 2024-02-30 has the right shape but is no calendar day, and it gets the same message as a
    // badly shaped date.
    for (const char* bad : {"2024-2-05", "2024/12/25", "2024-02-30", ""})
        EXPECT_EQ(parser::parse_date(bad).error(), "Invalid date format. Expected YYYY-MM-DD") << bad;

    using Time = std::expected<parser::UtcTime12, std::string>;
    // Hour 0 becomes 12 am, 12 stays 12 pm, and later hours lose twelve, so 18:15 gives 6:15 pm.
    // Single digits are accepted here, unlike in dates. A minus sign is a format error, not a
    // range error, so -1 never reaches the 0 to 23 check.
    const std::vector<std::pair<std::string, Time>> times = {
        {"7:5", parser::UtcTime12{"am", 7, 5}},
        {"00:30", parser::UtcTime12{"am", 12, 30}},
        {"11:59", parser::UtcTime12{"am", 11, 59}},
        {"12:00", parser::UtcTime12{"pm", 12, 0}},
        {"18:15", parser::UtcTime12{"pm", 6, 15}},
        {"23:59", parser::UtcTime12{"pm", 11, 59}},
        {"24:00", std::unexpected(std::string("Hour must be between 0 and 23"))},
        {"12:60", std::unexpected(std::string("Minute must be between 0 and 59"))},
        {"18:15:05", parser::UtcTime12{"pm", 6, 15}}, // seconds are ignored, as in every record
        {"1815", std::unexpected(std::string("Invalid time format. Expected HH:MM"))},
        {"x:15", std::unexpected(std::string("Invalid hour format"))},
        {"-1:15", std::unexpected(std::string("Invalid hour format"))},
        {"18:", std::unexpected(std::string("Invalid minute format"))},
    };
    for (const auto& [text, expected] : times)
        EXPECT_EQ(parser::parse_utc_time(text), expected) << text;

    // Latitude goes in first but longitude comes out first, the order the engine's arguments use.
    // 0.1167 degrees is 420.12 seconds of arc, which rounds to 0:07:00, and the sign becomes the
    // letter W.
    EXPECT_EQ(parser::format_coordinates(51.5, -0.1167), (parser::CoordinateStrings{"0:07:00W", "51:30:00N"}));
    // Seconds are rounded to the nearest: 0.8688 degrees is 52 minutes 7.68 seconds, shown as
    // 52:08, while 0.2093 is 12 minutes 33.48 seconds, shown as 12:33.
    EXPECT_EQ(parser::format_coordinates(-33.8688, 151.2093), (parser::CoordinateStrings{"151:12:33E", "33:52:08S"}));
    // Zero counts as east and north, so a coordinate always carries a letter.
    EXPECT_EQ(parser::format_coordinates(0.0, 0.0), (parser::CoordinateStrings{"0:00:00E", "0:00:00N"}));
}

// The radix part every transit run shares: universal time in zone 0.
Args transit_run(const std::string& zone, const std::string& month, const std::string& day, const std::string& year,
                 std::initializer_list<const char*> bodies) {
    // Only the first zone varies with the display zone. The genesis date, its time (18:15 written
    // as 06:15pm) and its coordinates are literals, so a builder that shifted the radix into the
    // display zone would fail the comparison.
    Args a = {"-z", zone, "-z0", "0", "-qb", "01", "03", "2009", "06:15pm", "0", "0", "0:07:00W", "51:30:00N",
              "-T", month, day, year, "-RT0"};
    // The bodies belong between -RT0 and the closing -YQ 0. The tests compare whole argument
    // lists, so order matters as much as content.
    a.insert(a.end(), bodies.begin(), bodies.end());
    a.insert(a.end(), {"-YQ", "0"});
    return a;
}

TEST(BitcoinCommands, TransitRunsKeepTheRadixInUniversalTime) {
    const auto genesis = bitcoin_constants::bitcoin_genesis();
    // The engine counts hours west as positive, the reverse of a UTC offset: New York in winter is
    // 5, and Kolkata, five and a half hours east, is -5.50 in decimal hours.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"2025-01-15", "UTC", "0"},
        {"2025-01-15", "America/New_York", "5"},
        {"2025-01-15", "Asia/Kolkata", "-5.50"},
        {"2024-12-25", "America/New_York", "5"},
    };
    for (const auto& [date, zone, engine_zone] : cases) {
        // Fixed positions are enough because the dates above are all padded: 2025-01-15 splits
        // into 2025, 01 and 15.
        const auto y = date.substr(0, 4), m = date.substr(5, 2), d = date.substr(8, 2);
        auto fast = service::build_exact_transits_command(engine_path, ephemeris_path, genesis, date, zone);
        ASSERT_TRUE(fast) << fast.error();
        EXPECT_EQ(fast->arguments, transit_run(engine_zone, m, d, y, {"Sun", "Moon", "Mercury", "Venus", "Mars"}))
            << date << " " << zone;
        // The long-term run differs from the exact one only in its bodies, Jupiter to Pluto in
        // place of the Sun to Mars.
        auto slow = service::build_long_term_transits_command(engine_path, ephemeris_path, genesis, date, zone);
        ASSERT_TRUE(slow) << slow.error();
        EXPECT_EQ(slow->arguments,
                  transit_run(engine_zone, m, d, y, {"Jupiter", "Saturn", "Uranus", "Neptune", "Pluto"}))
            << date << " " << zone;
        EXPECT_EQ(fast->program, engine_path);
        // The ephemeris directory reaches the engine through its environment and does not appear
        // among the arguments.
        EXPECT_EQ(fast->environment,
                  (std::vector<std::pair<std::string, std::string>>{{"SE_EPHE_PATH", ephemeris_path.string()}}));
    }
}

TEST(BitcoinCommands, TransitsAtMidnightAspectsAtNoon) {
    // New York's clocks change at 2am on 9 March 2025.
    const auto genesis = bitcoin_constants::bitcoin_genesis();
    const std::optional<std::string> zone = "America/New_York";
    // Transits are taken at the start of the day, two hours before the change, so New York is
    // still on standard time and the zone is 5.
    auto transits = service::build_exact_transits_command(engine_path, ephemeris_path, genesis, "2025-03-09", zone);
    ASSERT_TRUE(transits);
    EXPECT_EQ(transits->arguments[1], "5");
    auto aspects = service::build_mundane_aspects_command(engine_path, ephemeris_path, "2025-03-09", zone);
    ASSERT_TRUE(aspects);
    // Noon falls after the change, so the same date and zone now give 4. Using one offset for the
    // whole day would make one of the two commands an hour wrong.
    EXPECT_EQ(aspects->arguments, (Args{"-q", "03", "09", "2025", "12:00pm", "-z", "4", "-a", "-YQ", "0"}));
    // The world news builder must produce identical arguments, so both views list the same aspects
    // for a day. A change to one builder has to be made in the other.
    auto world = features::world_news::service::build_mundane_aspects_command(engine_path, ephemeris_path,
                                                                              "2025-03-09", zone);
    ASSERT_TRUE(world);
    EXPECT_EQ(aspects->arguments, world->arguments);
}

TEST(BitcoinCommands, BuilderRefusals) {
    const auto genesis = bitcoin_constants::bitcoin_genesis();
    auto no_date = genesis;
    no_date.utc_date.reset();
    auto no_time = genesis;
    no_time.utc_time.reset();
    auto bad_time = genesis;
    bad_time.utc_time = "1815";
    auto bad_date = genesis;
    bad_date.utc_date = "2009-1-3";
    // Each row pairs a record with a target date and the one message both transit builders must
    // return. Missing fields and malformed ones have separate messages, and a malformed genesis
    // date is reported in the same words as a malformed target date.
    const std::vector<std::tuple<models::BirthData, std::string, std::string>> cases = {
        {genesis, "2024-02-30", "Invalid date format. Expected YYYY-MM-DD"},
        {no_date, "2025-01-15", "UTC date not available in genesis data"},
        {no_time, "2025-01-15", "UTC time not available in genesis data"},
        {bad_time, "2025-01-15", "Invalid time format. Expected HH:MM"},
        {bad_date, "2025-01-15", "Invalid date format. Expected YYYY-MM-DD"},
        // The target date is read first.
        {no_date, "2025/01/15", "Invalid date format. Expected YYYY-MM-DD"},
    };
    for (const auto& [record, date, text] : cases) {
        EXPECT_EQ(service::build_exact_transits_command(engine_path, ephemeris_path, record, date, "UTC").error(),
                  text)
            << date;
        EXPECT_EQ(service::build_long_term_transits_command(engine_path, ephemeris_path, record, date, "UTC").error(),
                  text)
            << date;
    }
    // Aspects need no genesis record, so this builder is tested with a bad target date alone.
    EXPECT_EQ(service::build_mundane_aspects_command(engine_path, ephemeris_path, "2024-02-30", "UTC").error(),
              "Invalid date format. Expected YYYY-MM-DD");
}

TEST(BitcoinListings, SameShapingAsTheWorldNews) {
    // The blank line before the sum matters: cutting starts at the newline just ahead of "Sum
    // power", which leaves one newline at the end of the shaped text.
    const std::string listing = "Astrolog 7.80 chart for Sat Jan  3, 2009\n  1: trans Venus\n\nSum power: 9\n"
                                "Con: 1\nSun: 1\nNep: 0\n";
    // The genesis chart has only its heading shortened and keeps the power sum that the other
    // three listings lose.
    EXPECT_EQ(formatter::format_genesis_chart(listing), utils::replace_text(listing, "Astrolog 7.80 chart", "Chart"));
    const std::string shaped = "Chart for Sat Jan  3, 2009\n  1: trans Venus\n";
    for (auto* format : {&formatter::format_exact_transits, &formatter::format_long_term_transits,
                         &formatter::format_mundane_aspects})
        EXPECT_EQ((*format)(listing), shaped);
    // Everything after the heading goes too, including the unrelated line "b", so nothing worth
    // keeping may follow the sum in a listing.
    EXPECT_EQ(formatter::remove_sum_power_section("a\nSum power: 1\nb\n"), "a");

    // The transits go to the genesis chart's own angles and keep them; the
    // day's mundane aspects are the world's and do not.
    const std::string to_angles = "  1: trans    Moon (Leo) Con natal (Leo) Ascendant  - pos 1:02' - power: 9.00\n"
                                  "  2: trans     Sun (Cap) Squ natal (Ari) Mars       - neg 0:10' - power: 4.00\n";
    // The final newline is dropped, hence the expected text is the input less its last character.
    // Both lines stay, the one to the Ascendant included.
    EXPECT_EQ(formatter::format_exact_transits(to_angles), to_angles.substr(0, to_angles.size() - 1));
    EXPECT_EQ(formatter::format_long_term_transits(to_angles), to_angles.substr(0, to_angles.size() - 1));
    // Once the Midheaven line is removed, the remaining aspect is renumbered from 2 to 1 so that
    // the list still starts at one.
    EXPECT_EQ(formatter::format_mundane_aspects("  1:     Sun (Cap) Con (Cap) Midheaven  - orb: +0:02' - power: 30.00\n"
                                                "  2:    Moon (Ari) Squ (Cap) Mars       - orb: -1:02' - power: 12.17\n"),
              "  1:    Moon (Ari) Squ (Cap) Mars       - orb: -1:02' - power: 12.17");
}

TEST(BitcoinPrompt, SearchBlockUntilTodayForecastAfter) {
    // Today is passed in, so the boundary between search and forecast stays fixed whenever the
    // test runs.
    const date::year_month_day today = date::year{2025} / 6 / 15;
    const std::string opening = "==================\n\nPrepare a report on Bitcoin's recent and anticipated price "
                                "movements for {} based on the following:\n\nDATA:\n1. ";
    const std::string ending = "   - BULL CASE: the most optimistic outcome, with the astrological factors that "
                               "support it.\n   - BASE CASE: the most likely outcome, balancing all factors.\n"
                               "   - BEAR CASE: the most pessimistic outcome, with the challenging astrological "
                               "factors behind it.";
    auto opened = [&](const std::string& date) { return utils::replace_text(opening, "{}", date); };

    // Today itself still gets the search block. 2025-02-30 is no calendar day, yet it produces a
    // prompt with its text unchanged and no refusal.
    for (const char* date : {"2025-06-15", "2009-01-03", "2025-02-30"}) {
        const auto prompt = service::generate_ai_prompt(date, today);
        EXPECT_TRUE(prompt.starts_with(opened(date))) << prompt;
        EXPECT_NE(prompt.find("\n\nINSTRUCTIONS:\n1. "), std::string::npos);
        EXPECT_NE(prompt.find(std::string("\"Bitcoin news for ") + date + "\""), std::string::npos) << prompt;
        EXPECT_NE(prompt.find("SOPR, realized price, ETF flows"), std::string::npos);
        EXPECT_NE(prompt.find("\n4. "), std::string::npos);
        EXPECT_TRUE(prompt.ends_with(ending)) << prompt;
    }
    // One day past today is enough to switch forms. The scenarios then become instruction 1, with
    // the same ending as in the search form.
    const auto future = service::generate_ai_prompt("2025-06-16", today);
    EXPECT_TRUE(future.starts_with(opened("2025-06-16"))) << future;
    EXPECT_NE(future.find("INSTRUCTIONS:\n1. Give a probabilistic price forecast in a three-scenario frame for the "
                          "next month (from 2025-06-16) and for the next year:\n" +
                          ending),
              std::string::npos)
        << future;
    // The forecast form must contain neither the news query nor the second instruction.
    EXPECT_EQ(future.find("Bitcoin news for"), std::string::npos);
    EXPECT_EQ(future.find("\n2. Pay"), std::string::npos);
}

// The transit runs through the engine built with the tests.
class BitcoinBundledTransits : public ::testing::Test {
protected:
    void SetUp() override {
        resources = nimbrel_test::bundled_resources();
        // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
        // resources without checking it again.
        ASSERT_TRUE(resources) << "the bundled engine was not found beside the tests";
    }
    // Runs a built command and returns what the engine printed. It uses EXPECT because
    // GoogleTest's fatal assertions need a function returning void; on failure it returns empty
    // text, which then fails the caller's comparison as well.
    std::string listing(service::BuiltCommand command) const {
        EXPECT_TRUE(command);
        if (!command)
            return {};
        auto out = nimbrel_test::bundled_engine(*resources).execute_command(*std::move(command), 30);
        EXPECT_TRUE(out && out->status.success()) << (out ? out->stderr_text : out.error().to_string());
        return out ? out->stdout_text : std::string();
    }
    // The aspects to `natal` in `text`, each from "trans" up to the orb
    // (which moves with the transit moment), spaces collapsed.
    static std::vector<std::string> aspects_to(const std::string& text, std::string_view natal) {
        std::vector<std::string> out;
        for (auto line : utils::split_lines(text)) {
            // The search is case-sensitive and wants the trailing space, so the "Transits at:"
            // heading does not match.
            auto from = line.find("trans ");
            auto to = line.find(" - ");
            // The npos checks come first because substr throws when its start lies past the end.
            // The natal name is looked for only before the orb.
            if (from == std::string_view::npos || to == std::string_view::npos ||
                line.substr(from, to - from).find(natal) == std::string_view::npos)
                continue;
            // Joins the words with single spaces, so "trans    Moon (Leo) Con natal (Leo)
            // Ascendant" compares equal whatever padding the engine's columns use.
            std::string shown;
            for (auto word : utils::split_whitespace(line.substr(from, to - from)))
                shown += (shown.empty() ? "" : " ") + std::string(word);
            out.push_back(std::move(shown));
        }
        return out;
    }
    // Returns the first line with this start, or empty text when there is none, so a missing
    // heading shows up as a failed comparison.
    static std::string line_with(const std::string& text, std::string_view start) {
        for (auto line : utils::split_lines(text))
            if (line.starts_with(start))
                return std::string(line);
        return {};
    }
    std::optional<fs::path> resources;
};

TEST_F(BitcoinBundledTransits, RadixStaysInZoneZeroWhateverTheDisplayZone) {
    const auto genesis = bitcoin_constants::bitcoin_genesis();
    const auto engine = nimbrel_test::bundled_engine(*resources);
    // The second text is how the engine prints the zone it was given: the argument 5 appears as 5W
    // and -5.50 as 5:30E.
    const std::vector<std::pair<std::string, std::string>> zones = {
        {"UTC", "(ST Zone 0W)"}, {"America/New_York", "(ST Zone 5W)"}, {"Asia/Kolkata", "(ST Zone 5:30E)"}};
    for (const auto& [zone, shown] : zones) {
        const auto fast = listing(service::build_exact_transits_command(engine.binary_path(), engine.ephemeris_path(),
                                                                        genesis, "2025-01-15", zone));
        const auto slow = listing(service::build_long_term_transits_command(
            engine.binary_path(), engine.ephemeris_path(), genesis, "2025-01-15", zone));
        for (const auto* text : {&fast, &slow}) {
            // The radix heading must read zone 0W for all three display zones; only the transit
            // line below it follows the zone.
            EXPECT_EQ(line_with(*text, "Astrolog 7.80 chart for "),
                      "Astrolog 7.80 chart for Sat Jan  3, 2009  6:15pm (ST Zone 0W)   0:07W 51:30N")
                << zone;
            EXPECT_EQ(line_with(*text, "Transits at: "), "Transits at: Wed Jan 15, 2025 12:00am " + shown) << zone;
        }
        // The genesis Ascendant stays in Leo; a radix cast in the display
        // zone would put it in Libra for New York.
        EXPECT_EQ(aspects_to(fast, "Ascendant"), Args{"trans Moon (Leo) Con natal (Leo) Ascendant"}) << zone;
        // The three midnights lie up to ten and a half hours apart, from 18:30 UT the day before
        // in Kolkata to 05:00 UT in New York, yet the same single aspect is expected from each.
        EXPECT_EQ(aspects_to(slow, "Ascendant"), Args{"trans Jupiter [Gem] Sex natal (Leo) Ascendant"}) << zone;
    }
}

// Where the display zone skipped the date's midnight the transits are
// taken at the day's first instant, and the listings name that instant on
// the zone's clock. Python's zoneinfo: Havana's 8 March 2026 began at
// 05:00 UT, 1:00am at UTC-4; Tehran's 21 March 2008 at 20:30 UT the day
// before, 1:00am at UTC+4:30. New York's 15 January 2025 began at its
// midnight, as the engine names it.
TEST_F(BitcoinBundledTransits, ADayWhoseMidnightWasSkippedNamesItsFirstClockTime) {
    const auto engine = nimbrel_test::bundled_engine(*resources);
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"America/Havana", "2026-03-08", "Transits at: Sun Mar  8, 2026  1:00am (ST Zone 4W)"},
        {"Asia/Tehran", "2008-03-21", "Transits at: Fri Mar 21, 2008  1:00am (ST Zone 4:30E)"},
        {"America/New_York", "2025-01-15", "Transits at: Wed Jan 15, 2025 12:00am (ST Zone 5W)"},
    };
    for (const auto& [zone, date, shown] : cases) {
        // This goes through the whole data call, not just a builder, because the heading is
        // checked after formatting. Havana's date is later than the fixed today and the other two
        // are earlier; the transit heading must be right in either case.
        auto data = service::bitcoin_news_data(engine, date, std::string(zone), date::year{2025} / 6 / 15);
        ASSERT_TRUE(data) << data.error();
        EXPECT_EQ(line_with(data->exact_transits, "Transits at: "), shown) << zone;
        EXPECT_EQ(line_with(data->long_term_transits, "Transits at: "), shown) << zone;
    }
    // The date is kept, and the clock and zone after it are replaced. The leading space in "
    // 1:00am" pads it to the width of "12:00am", which gives the two spaces after the year.
    EXPECT_EQ(formatter::with_transit_moment("A\nTransits at: Sun Mar  8, 2026 12:00am (ST Zone 5W)\n  1: trans",
                                             " 1:00am (ST Zone 4W)"),
              "A\nTransits at: Sun Mar  8, 2026  1:00am (ST Zone 4W)\n  1: trans");
    // Text without a transit heading comes back unchanged, its final newline included.
    EXPECT_EQ(formatter::with_transit_moment("no such line\n", " 1:00am (ST Zone 4W)"), "no such line\n");
}

} // namespace
