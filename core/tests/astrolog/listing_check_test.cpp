#include "nimbrel_core/astrolog/listing_check.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using nimbrel_core::astrolog::EngineCommand;
using nimbrel_core::astrolog::listing_fault;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A listing of the reference engine, as its run printed it.
std::string engine_listing(const std::string& name) {
    return read_text(std::filesystem::path(NIMBREL_ENGINE_FIXTURES) / name);
}

EngineCommand run(std::vector<std::string> arguments) { return EngineCommand{"/x/bin/astrolog", std::move(arguments), {}, {}}; }

// The arguments of a listing's first line ("astrolog -q 6 15 1990 ... -zi \"Test Person\" ..."),
// double quotes holding one argument.
std::vector<std::string> command_line_arguments(const std::string& cmd) {
    std::vector<std::string> out;
    std::string line = cmd.substr(0, cmd.find('\n'));
    std::string current;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                out.push_back(current);
            current.clear();
            any = false;
        } else {
            current.push_back(c);
            any = true;
        }
    }
    if (any)
        out.push_back(current);
    out.erase(out.begin()); // the program
    return out;
}

// The first `lines` lines of `text`.
std::string first_lines(const std::string& text, std::size_t lines) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines && at != std::string::npos; ++i)
        at = text.find('\n', i == 0 ? 0 : at + 1);
    return text.substr(0, at == std::string::npos ? text.size() : at + 1);
}

std::size_t line_count(const std::string& text) { return static_cast<std::size_t>(std::ranges::count(text, '\n')); }

// Every listing the reference engine printed with success, read with the
// command line that printed it: whatever the rules ask of a listing, a real
// one has it (polar houses, a day or a month with few events, charts with
// and without cusps, names in the title).
TEST(ListingCheck, every_real_listing_reads_as_its_kind) {
    std::size_t judged = 0;
    for (const auto& dir : {std::filesystem::path(NIMBREL_ENGINE_FIXTURES),
                            std::filesystem::path(NIMBREL_ENGINE_FIXTURES) / "minor-marks"}) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".cmd")
                continue;
            const std::string cmd = read_text(entry.path());
            if (!cmd.contains("rc=0"))
                continue;
            auto listing_path = entry.path();
            listing_path.replace_extension(".txt");
            const std::string listing = read_text(listing_path);
            EXPECT_EQ(listing_fault(run(command_line_arguments(cmd)), listing), std::nullopt) << entry.path();
            ++judged;
        }
    }
    EXPECT_GT(judged, 50u);
}

// A listing cut after a whole line is a fault for every kind that shows its
// end: a positions list (its cusps, its element table and the objects that
// table counts), an aspect list with its summary, a comparison grid, a
// wheel and a month's search of the Moon.
TEST(ListingCheck, listings_cut_at_a_line_end_are_faults) {
    struct Case {
        const char* fixture;
        std::size_t keep; // lines kept; 0: all but the last
        const char* fault;
    };
    const Case cases[] = {
        // cut among the objects, after the element table
        {"run_natal_A_cusps.txt", 24, "the positions list holds 21 of its 23 objects"},
        {"run_natal_A_cusps.txt", 20, "the positions list ends before its element table"},
        {"run_natal_A_cusps.txt", 8, "the positions list ends before its house cusps (5 of 12)"},
        {"run_natal_B_cusps.txt", 0, nullptr}, // a summary-less aspect list shows no end: not judged
        {"30_edge_polar_placidus_tromso.txt", 21, "the positions list ends before its element table"},
        {"01b_natal_v_a.txt", 0, "the listing ends inside its summary"},
        {"01b_natal_v_a.txt", 40, "the listing ends before its summary"},
        {"run_btc_T_fast.txt", 10, "the listing ends before its summary"},
        {"08_synastry_r2_a.txt", 30, "the listing ends before its summary"},
        {"09_synastry_r2_g.txt", 0, "the aspect grid ends before its last row (13 of 13 objects)"},
        {"09_synastry_r2_g.txt", 30, "the aspect grid ends before its last row (6 of 13 objects)"},
        {"run_syn_overlay_cusps.txt", 20, "the positions list ends before its element table"},
        {"run_biwheel.txt", 15, "the wheel ends before its frame closes (7 of 12 house cusps)"},
        {"run_moon_month_feb25.txt", 60, "the month search ends before the month's last days (last Moon sign change on day 12)"},
        {"03_month_dm.txt", 100, "the month search ends before the month's last days (last Moon sign change on day 24)"},
        {"run_weekly_lunar.txt", 8, "the month search ends before the month's last days (last Moon sign change on day 14)"},
    };
    for (const auto& c : cases) {
        const std::string name = c.fixture;
        const auto cmd = read_text(std::filesystem::path(NIMBREL_ENGINE_FIXTURES) / (name.substr(0, name.size() - 4) + ".cmd"));
        const std::string listing = engine_listing(name);
        const std::size_t keep = c.keep ? c.keep : line_count(listing) - 1;
        ASSERT_LT(keep, line_count(listing)) << name;
        const auto fault = listing_fault(run(command_line_arguments(cmd)), first_lines(listing, keep));
        EXPECT_EQ(fault.value_or("(none)"), c.fault ? c.fault : "(none)") << name << " cut to " << keep << " lines";
    }
}

TEST(ListingCheck, damaged_listings_are_faults) {
    const auto chart = run({"-q", "6", "15", "1990", "14:30", "-v", "-a"});
    const std::string natal = engine_listing("01b_natal_v_a.txt");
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
    };
    for (const auto& c : cases)
        EXPECT_EQ(listing_fault(c.command, c.listing).value_or("(none)"), c.fault) << c.what;
}

// The name and place a chart is given come back in its title as they were
// typed: a replacement character there (a pasted half of an emoji) is the
// user's text, not the engine's junk. The same character anywhere else is.
TEST(ListingCheck, a_chart_is_judged_by_its_own_text_not_the_name_it_was_given) {
    const std::string name = "Ana \xEF\xBF\xBD Lu";
    const std::string place = "S\xEF\xBF\xBDo Paulo";
    auto listing = engine_listing("run_natal_A_cusps.txt");
    const auto title = listing.find("Ada");
    listing.replace(title, 3, name);
    const auto at = listing.find("London", title);
    listing.replace(at, 6, place);
    const auto named = run({"-q", "7", "4", "1990", "14:30", "-z", "0", "-zl", "0W07", "51N30", "-zi", name, place, "-v",
                            "-a0", "-C"});
    EXPECT_EQ(listing_fault(named, listing), std::nullopt);
    // A name that is also an object's must not hide that object's line.
    auto sun = engine_listing("run_natal_A_cusps.txt");
    sun.replace(sun.find("Ada"), 3, "Sun");
    EXPECT_EQ(listing_fault(run({"-q", "7", "4", "1990", "14:30", "-zi", "Sun", "London", "-v", "-a0", "-C"}), sun),
              std::nullopt);
    // The character in the body of the listing is still junk.
    EXPECT_EQ(listing_fault(named, listing + "Sun : \xEF\xBF\xBD\n").value_or("(none)"),
              "the listing holds bytes that are not text");
}

// A name or place that reads as a switch is the user's text: "-C" asks for
// no cusps, and "-w" or "-a0" turns no check off.
TEST(ListingCheck, a_name_or_place_that_reads_as_a_switch_is_not_one) {
    const auto natal = engine_listing("01b_natal_v_a.txt");
    const auto named = [](const std::string& name, const std::string& place) {
        return run({"-q", "6", "15", "1990", "14:30", "-z", "0", "-zl", "74W00", "40N43", "-zi", name, place, "-v",
                    "-a"});
    };
    EXPECT_EQ(listing_fault(named("-C", "-C"), natal), std::nullopt);
    const auto cut = first_lines(natal, line_count(natal) - 3);
    for (const char* name : {"-w", "-a0", "-r2", "-zN"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(listing_fault(named(name, name), cut), std::nullopt);
    }
}

TEST(ListingCheck, runs_of_no_known_kind_and_scripts_are_not_judged) {
    EXPECT_EQ(listing_fault(run({"--binary"}), "ok\xEF\xBF\xBD"), std::nullopt);
    EXPECT_EQ(listing_fault(EngineCommand{"sh", {"-c", "x -v"}, {}, {}}, ""), std::nullopt);
    // An atlas look-up's not-found answer is its caller's to read.
    EXPECT_EQ(listing_fault(run({"-q", "6", "15", "1990", "2:30pm", "-zN", "Nowhere"}), ""), std::nullopt);
    // A day's search may list nothing: on 4 March 2376 the Moon makes no
    // aspect between midnight and midnight UT (swetest: it moves from
    // 126°11' to 138°36', and its opposition to Mercury falls just after).
    EXPECT_EQ(listing_fault(run({"-q", "3", "4", "2376", "12:00pm", "-z", "0", "-d", "-YQ", "0"}), ""), std::nullopt);
}

// A search that cannot be empty and printed nothing is an engine that
// failed without a word: a month or a year of the Moon (which changes sign
// every two or three days), a year of any body. A month of planets without
// the Moon, and a day, may truly be quiet.
TEST(ListingCheck, an_empty_search_that_cannot_be_empty_is_a_fault) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool fault;
    };
    const Case cases[] = {
        {"the Moon's month", {"-qm", "2", "2025", "-dm", "-z", "0", "-z0", "0"}, true},
        {"the lunar phases", {"-qb", "2", "1", "2025", "12:00", "0", "0", "0", "0", "-dm", "-R0", "Sun", "Moo", "-RA0", "Con"}, true},
        {"the Moon by its number", {"-qm", "2", "2025", "-dm", "-R0", "2", "3"}, true},
        {"a year of Mercury", {"-qy", "2025", "-dy", "-R0", "3", "-z", "0"}, true},
        {"a month of Mercury", {"-qm", "2", "2025", "-dm", "-R0", "Mercury"}, false},
        {"a month with the Moon restricted", {"-qm", "2", "2025", "-dm", "-R", "Moon"}, false},
        {"a day of the sky", {"-qd", "3", "10", "2024", "-d"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listing_fault(run(c.arguments), "").has_value(), c.fault) << c.what;
        EXPECT_EQ(listing_fault(run(c.arguments), "\n\n").has_value(), c.fault) << c.what << ", blank lines";
    }
    EXPECT_EQ(listing_fault(run({"-qm", "2", "2025", "-dm"}), "").value_or("(none)"), "the search printed nothing");
}

} // namespace
