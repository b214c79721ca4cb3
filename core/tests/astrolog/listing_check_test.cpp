#include "nimbrel_core/astrolog/listing_check.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using nimbrel_core::astrolog::EngineCommand;
using nimbrel_core::astrolog::listing_fault;

// A listing of the engine built with the tests, as its reference runs printed it.
std::string engine_listing(const std::string& name) {
    std::ifstream in(std::string(NIMBREL_ENGINE_FIXTURES) + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

EngineCommand run(std::vector<std::string> arguments) { return EngineCommand{"/x/bin/astrolog", std::move(arguments), {}, {}}; }

// The first `lines` lines of `text`.
std::string first_lines(const std::string& text, std::size_t lines) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines && at != std::string::npos; ++i)
        at = text.find('\n', at + 1);
    return text.substr(0, at == std::string::npos ? text.size() : at + 1);
}

TEST(ListingCheck, real_listings_read_as_their_kind) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"01b_natal_v_a.txt", {"-q", "6", "15", "1990", "14:30", "-z", "0", "-zl", "74W00", "40N43", "-v", "-a"}},
        {"run_natal_A_cusps.txt", {"-q", "7", "4", "1990", "14:30", "-v", "-a0", "-C", "-YQ", "0"}},
        {"run_btc_T_fast.txt", {"-qb", "01", "03", "2009", "06:15pm", "0", "0", "0W07", "51N30", "-T", "12", "15", "2026"}},
        {"run_moon_month_feb25.txt", {"-qm", "2", "2025", "-dm", "-z", "5", "-z0", "0"}},
        {"run_moon_month_minors.txt", {"=Y8", "-qm", "5", "2026", "-dm", "-R", "-z", "4", "-z0", "0"}},
        {"run_mercury_2023.txt", {"-qy", "2023", "-dy", "-R0", "3", "-z", "0"}},
        {"run_daily_d.txt", {"-q", "12", "15", "2026", "12:00pm", "-z", "5", "-z0", "0", "-YR0", "0", "0", "-d"}},
        {"run_weekly_lunar.txt", {"-qb", "12", "14", "2026", "12:00", "0", "5", "0", "0", "-dm", "-R0", "Sun", "Moo"}},
    };
    for (const auto& [name, arguments] : cases) {
        const std::string listing = engine_listing(name);
        ASSERT_FALSE(listing.empty()) << name;
        EXPECT_EQ(listing_fault(run(arguments), listing), std::nullopt) << name;
    }
}

TEST(ListingCheck, damaged_listings_are_faults) {
    const auto chart = run({"-q", "6", "15", "1990", "14:30", "-v", "-a"});
    const auto month = run({"-qm", "2", "2025", "-dm", "-z", "5", "-z0", "0"});
    const std::string natal = engine_listing("01b_natal_v_a.txt");
    const std::string moon = engine_listing("run_moon_month_feb25.txt");
    struct Case {
        const char* what;
        EngineCommand command;
        std::string listing;
        const char* fault;
    };
    const Case cases[] = {
        {"junk", chart, "Astrolog \x01\x02 chart\n", "the listing holds bytes that are not text"},
        {"bytes that were not UTF-8", chart, natal + "\xEF\xBF\xBD\n", "the listing holds bytes that are not text"},
        {"an empty chart", chart, "", "the engine printed no chart"},
        {"a moment's chart without a listing switch", run({"-q", "1", "1", "2025", "12:00pm", "-z", "5"}), "\x7F\n",
         "the listing holds bytes that are not text"},
        {"cut inside a line", chart, natal.substr(0, natal.size() / 2), "the listing ends in the middle of a line"},
        {"cut before the summary", chart, first_lines(natal, 30), "the listing ends before its summary"},
        {"a month cut off", month, first_lines(moon, 60),
         "the month search ends before the month's last days (last Moon sign change on day 12)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listing_fault(c.command, c.listing).value_or("(none)"), c.fault) << c.what;
}

TEST(ListingCheck, runs_of_no_known_kind_and_scripts_are_not_judged) {
    EXPECT_EQ(listing_fault(run({"--binary"}), "ok\xEF\xBF\xBD"), std::nullopt);
    EXPECT_EQ(listing_fault(EngineCommand{"sh", {"-c", "x -v"}, {}, {}}, ""), std::nullopt);
    // An atlas look-up's not-found answer is its caller's to read.
    EXPECT_EQ(listing_fault(run({"-q", "6", "15", "1990", "2:30pm", "-zN", "Nowhere"}), ""), std::nullopt);
    // A day's search may list nothing.
    EXPECT_EQ(listing_fault(run({"-qd", "3", "10", "2024", "-d"}), ""), std::nullopt);
}

} // namespace
