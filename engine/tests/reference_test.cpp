// Our engine against listings the reference program printed for the same
// command lines. The reference ran with the minor bodies off, ours has them
// on, so each run here starts with a bare -R to match its object set.
#include <gtest/gtest.h>

#include "run_engine.hpp"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

struct Sample {
    std::vector<std::string> args;
    std::string out, err;
    int status = 0;
};

Sample sample(const std::string& name) {
    const std::string dir = std::string(NIMBREL_ENGINE_FIXTURES) + "/";
    std::istringstream cmd(read_text(dir + name + ".cmd"));
    std::string line;
    Sample s;
    std::getline(cmd, line);
    s.args = split_command(line.substr(line.find(' ') + 1));
    while (std::getline(cmd, line))
        if (line.starts_with("rc="))
            s.status = std::stoi(line.substr(3));
    s.out = read_text(dir + name + ".txt");
    s.err = read_text(dir + name + ".stderr");
    return s;
}

TEST(ReferenceListings, match_line_for_line) {
    // The reference cut its lines at 80 columns; a line it cut is compared
    // up to the cut. The natal grid is compared without the aspect
    // configurations that follow it.
    const std::pair<const char*, std::size_t> cases[] = {
        {"01b_natal_v_a", 0},    {"05_natal_zi_named", 0}, {"11_qa_natal", 0},
        {"30_edge_polar_placidus_tromso", 0}, {"09_synastry_r2_g", 0}, {"08_synastry_r2_a", 0},
        {"02_natal_g_grid", 52},
    };
    for (const auto& [name, limit] : cases) {
        Sample s = sample(name);
        std::vector<std::string> args = {"-R"};
        args.insert(args.end(), s.args.begin(), s.args.end());
        EngineRun run = run_engine(args);
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        auto expected = lines_of(s.out);
        auto got = lines_of(run.out);
        if (limit)
            expected.resize(std::min(expected.size(), limit));
        ASSERT_GE(got.size(), expected.size()) << name;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::string& want = expected[i];
            if (want.size() >= 79 && got[i].size() > want.size())
                EXPECT_EQ(got[i].substr(0, want.size()), want) << name << " line " << i + 1;
            else
                EXPECT_EQ(got[i], want) << name << " line " << i + 1;
        }
        if (!limit) {
            EXPECT_EQ(got.size(), expected.size()) << name;
        }
    }
}

// The cusp listings were printed with the reference's cusp switch forced off
// first ("_C"), as ours starts, so its "-C" turned the twelve cusps on. Its
// minor objects start off and ours on: a line with a bare "-R" is ours
// without it, a line without one is ours with it. Every line must match,
// blank ones included: positions, dignities, cusp objects, aspects with
// orb and power, the element table and the "Sum power:" summary. The
// listings with both nodes name each aspect to them once, after the node
// that makes the lower-numbered aspect, the cusp rules judging each cusp on
// its own (with the North Node on the Ascendant, the Descendant's line is
// the South Node's conjunction). The reference's "_C" without a
// later "-C" takes the angles away as well; ours keeps them, so that run
// turns them off by name.
TEST(ReferenceListings, cusp_objects_and_the_minor_object_set_match_exactly) {
    struct Case {
        const char* name;
        bool reference_has_minor_objects;
        std::vector<std::string> extra = {};
    };
    const Case cases[] = {
        {"run_natal_A_cusps", false},    {"run_natal_B_cusps", true},  {"run_syn_overlay_cusps", false},
        {"run_weekly_td_cusps", true},   {"run_daily_T_cusps", false}, {"run_natal_nodes", true},
        {"run_transits_nodes", true, {"-R", "Asc", "Mid"}},  {"run_natal_nodes_mirror", true},
    };
    for (const auto& c : cases) {
        Sample s = sample(c.name);
        std::vector<std::string> args;
        for (const auto& a : s.args)
            if (!(c.reference_has_minor_objects && a == "-R"))
                args.push_back(a);
        if (!c.reference_has_minor_objects)
            args.push_back("-R");
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        EngineRun run = run_engine(args);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.name;
        std::istringstream want(s.out), got(run.out);
        std::string w, g;
        for (int line = 1; std::getline(want, w); ++line) {
            ASSERT_TRUE(std::getline(got, g)) << c.name << " ends before line " << line;
            EXPECT_EQ(g, w) << c.name << " line " << line;
        }
        EXPECT_FALSE(std::getline(got, g)) << c.name << " has more lines: " << g;
    }
}

// London, 4 July 1994 at 16:00 UT, with every cusp on: swetest puts the mean
// node at 231.3177925 (21Sco19) and the Placidus Ascendant at 230.7038519
// (20Sco42), 0.6139 degrees apart. The North Node's conjunction with the
// Ascendant is also its opposition to the Descendant and the South Node's
// conjunction with the Descendant: each angle gets the line its own cusp
// rule and the node rule name, "+0:36'" with the power of its own pair
// (the influences are a node 5, the Ascendant 20, the Descendant 10, and a
// node's orb is two degrees): (5 + 20) / 2 * (1 - 0.6139 / 2) = 8.66 and
// (5 + 10) / 2 * (1 - 0.6139 / 2) = 5.20. With one node off, the opposition
// to the other angle repeats that conjunction and is left out.
TEST(ReferenceListings, a_node_on_an_angle_is_listed_once_for_each_angle) {
    const std::string north = "  8: North N [Sco] Con (Sco) Ascendant  - orb: +0:36' - power:  8.66";
    const std::string south = "South N [Tau] Con (Tau) Descendant - orb: +0:36' - power:  5.20";
    struct Case {
        std::vector<std::string> off; // switches that turn a node off
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{}, {north, " 13: " + south}},
        {{"-R", "South"}, {north}},
        {{"-R", "North"}, {" 12: " + south}},
    };
    Sample s = sample("run_natal_nodes_mirror");
    for (const auto& c : cases) {
        std::vector<std::string> args;
        for (const auto& a : s.args)
            if (a != "-R") // the reference's minor objects start off, ours on
                args.push_back(a);
        args.insert(args.end(), c.off.begin(), c.off.end());
        const std::string what = c.off.empty() ? "both nodes" : c.off[1] + " off";
        EngineRun run = run_engine(args);
        ASSERT_EQ(run.status, 0) << what << ": " << run.err;
        std::vector<std::string> node_and_angle;
        for (const auto& l : lines_of(run.out))
            if ((l.find("North N") != std::string::npos || l.find("South N") != std::string::npos) &&
                (l.find("Ascendant") != std::string::npos || l.find("Descendant") != std::string::npos))
                node_and_angle.push_back(l);
        EXPECT_EQ(node_and_angle, c.lines) << what << "\n" << run.out;
    }
}

// Twenty-six charts at Greenwich from 1950 to 2006 with every object on,
// by day (12:30 UT, the odd numbers) and by night (0:30 UT, the even ones):
// every object's dignity mark in its sign and in its house, and the Part of
// Fortune by day and by night with the aspects' element table beside it.
// Every line must match, the title too (the zero meridian is "0:00W").
TEST(ReferenceListings, dignity_marks_and_fortune_in_twenty_six_charts) {
    for (int n = 1; n <= 26; ++n) {
        const std::string name = std::string("minor-marks/") + (n < 10 ? "0" : "") + std::to_string(n);
        Sample s = sample(name);
        ASSERT_FALSE(s.out.empty()) << name;
        std::vector<std::string> args;
        for (const auto& a : s.args)
            if (a != "-R") // the reference's minor objects start off, ours on
                args.push_back(a);
        EngineRun run = run_engine(args);
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        std::istringstream want(s.out), got(run.out);
        std::string w, g;
        for (int line = 1; std::getline(want, w); ++line) {
            ASSERT_TRUE(std::getline(got, g)) << name << " ends before line " << line;
            EXPECT_EQ(g, w) << name << " line " << line;
        }
        EXPECT_FALSE(std::getline(got, g)) << name << " has more lines: " << g;
    }
}

TEST(ReferenceListings, bad_input_exits_with_one_line_on_standard_error) {
    for (const char* name : {"25_error_bad_date", "26_error_bad_switch"}) {
        Sample s = sample(name);
        EngineRun run = run_engine(s.args);
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(run.out, "") << name;
        // The reference sometimes adds an empty line after the message.
        std::string want = s.err;
        while (want.ends_with("\n\n"))
            want.pop_back();
        EXPECT_EQ(run.err, want) << name;
    }
}

} // namespace
