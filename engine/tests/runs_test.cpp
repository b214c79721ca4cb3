// Every chart run the features make, with the lines each one reads
// checked against the patterns the features' parsers use.
#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

#include "run_engine.hpp"

namespace {

// Takes a name of one or two capitalised words, so "Sun : 12Can21" gives Sun, 12, Can and 21.
// Lines for the angles such as "Asce:" fit as well, but "2nd :" does not, for want of a capital.
const std::regex planet_position(R"(([A-Z][a-z]+(?:\s+[A-Z][a-z]+)?)\s*:\s*(\d+)\s*([A-Z][a-z]+)\s*(\d+))");
// The number stands before the colon here, which keeps these lines out of planet_position: "House
// cusp  1:  0Sco00" gives 1, 0, Sco and 00.
const std::regex house_cusp(R"(House cusp\s+(\d+):\s+(\d+)([A-Z][a-z]{2})(\d+))");
// A numbered line of an aspect list: body, sign, aspect, sign, body, orb in degrees and minutes,
// power. The names are matched lazily so that the padding after them stays out of the groups, and
// a sign may stand in round or square brackets.
const std::regex aspect_line(
    R"(^\s*\d+:\s+([A-Za-z0-9\s]+?)\s+[\(\[]([A-Z][a-z]{2})[\)\]]\s+(Con|Opp|Squ|Tri|Sex|Inc|SSx|SSq|Ses|Qui|BiQ)\s+[\(\[]([A-Z][a-z]{2})[\)\]]\s+([A-Za-z0-9\s]+?)\s+-\s+orb:\s+([+-]?\d+):(\d+)'\s+-\s+power:\s+([\d.]+))");
// The zone is whatever stands between "Zone" and the closing parenthesis, so "(ST Zone 1E)" gives
// 1E.
const std::regex header_line(
    R"(Astrolog.*?(?:chart for|:)\s+([A-Z][a-z]{2})\s+([A-Z][a-z]{2})\s+(\d+),\s+(\d{4})\s+(\d+):(\d+)([ap]m)\s*\(.*?Zone\s+([^)]+)\))");
// The wheel writes a cusp's number before its position or after it, depending on the side: "<1>
// 4Sco54" fits this pattern, and the next one takes the mirrored form.
const std::regex left_cusp(R"(<(\d{1,2})>\s*(\d{1,2})([A-Z][a-z]{2})(\d{2}))");
const std::regex right_cusp(R"((\d{1,2})([A-Z][a-z]{2})(\d{2})<(\d{1,2})>)");
// The last group is R or empty, so "Jup 27Leo00R" and a position without the letter both match.
const std::regex wheel_planet(R"(([A-Z][a-z]{2})\s+(\d{1,2})([A-Z][a-z]{2})(\d{2})(R?))");
// The name fills exactly four characters before the colon, padded as in "Sun :", and must begin
// with a capital, so the numbered cusps that -C adds ("2nd :") are not counted as planets.
const std::regex overlay_planet(R"(^[A-Z][a-z ]{3}: *\d{1,2}[A-Z][a-z]{2}\d{2}.*\[ ?\d{1,2}(st|nd|rd|th) house\])");

// Blank lines are kept, but the newline that ends the text adds no empty line after it. Tests that
// compare line counts depend on both.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// Counts lines, not matches: a line that fits twice still adds one.
std::size_t count_matching(const std::string& text, const std::regex& re) {
    std::size_t n = 0;
    for (const auto& l : lines(text))
        n += std::regex_search(l, re) ? 1 : 0;
    return n;
}

// Counts the separate matches within a line too, which the wheel needs because one of its rows can
// hold several cusps.
std::size_t count_all(const std::string& text, const std::regex& re) {
    std::size_t n = 0;
    for (const auto& l : lines(text))
        n += static_cast<std::size_t>(std::distance(std::sregex_iterator(l.begin(), l.end(), re), std::sregex_iterator()));
    return n;
}

// Uses EXPECT, not ASSERT, so a failed run is recorded and its output still goes back to the
// caller, whose own checks then run on it. Anything on standard error counts as a failure even
// with exit status 0.
EngineRun must_run(const std::vector<std::string>& args) {
    EngineRun run = run_engine(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return run;
}

// The words that follow -qb or -qb2: month, day, year and time come first, longitude and latitude
// last.
const std::vector<std::string> person1 = {"07", "04", "1990", "02:30pm", "0", "0", "0W07", "51N30"};
const std::vector<std::string> person2 = {"03", "22", "1988", "01:05pm", "0", "0", "87W39", "41N51"};

// Joins the parts in order. An empty part adds no word, so a case can pass {} to leave a switch
// out.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(ChartRuns, natal_patterns) {
    const std::vector<std::string> base = {"-q", "7", "4", "1990", "14:30", "-z", "0", "-zl", "0W07", "51N30",
                                           "-zi", "Ada Lovelace", "London, England", "-v", "-a0"};
    // The four ways to combine -C with a bare -R. What each listing must hold is worked out from
    // the tail itself: {"-R"} means no extra cusps and no minor objects, {} means no extra cusps
    // but the minor objects.
    for (auto tail : std::vector<std::vector<std::string>>{{"-C"}, {"-R", "-C"}, {}, {"-R"}}) {
        auto run = must_run(join({base, tail}));
        // The test for an empty tail must come first, since back() and front() need an element.
        bool cusps = !tail.empty() && tail.back() == "-C";
        bool minors = tail.empty() || tail.front() != "-R";
        // These are the "House cusp" lines, listed with or without -C; the switch governs only the
        // "2nd :" kind checked further down.
        EXPECT_EQ(count_matching(run.out, house_cusp), 12u);
        EXPECT_GE(count_matching(run.out, aspect_line), 5u);
        EXPECT_NE(run.out.find("Astrolog 7.80 chart for Ada Lovelace\n"), std::string::npos);
        EXPECT_NE(run.out.find("\nBody "), std::string::npos);
        EXPECT_EQ(run.out.find("Sum power:"), std::string::npos); // -a0 leaves the summary out
        // Compares two truth values, so the line must be there with the minor objects on and
        // missing with them off.
        EXPECT_EQ(run.out.find("\nChir:") != std::string::npos, minors);
        // The angles are listed either way; -C adds the other ten cusps.
        EXPECT_NE(run.out.find("\nAsce:  4Sco54   + 0:00'     [ 1st house]     +252.0"), std::string::npos);
        EXPECT_NE(run.out.find("\nMidh: 17Leo16   + 0:00'     [10th house]     +364.7"), std::string::npos);
        EXPECT_EQ(run.out.find("\n2nd :  2Sag50   + 0:00'     [ 2nd house]") != std::string::npos, cusps);
        EXPECT_EQ(run.out.find("\nDesc:  4Tau54") != std::string::npos, cusps);
        // Lower bounds, because the angles and named cusps such as "Desc:" fit the pattern along
        // with the planets.
        EXPECT_GE(count_matching(run.out, planet_position), minors ? 20u : 11u);
    }
}

// Pluto is exalted in Aquarius and falls in Leo, in the sign column and in
// the house column (the 11th house stands for Aquarius, the 5th for Leo).
TEST(ChartRuns, pluto_falls_in_leo_and_is_exalted_in_aquarius) {
    struct Case {
        std::vector<std::string> chart;
        const char* pluto; // the line's start, through its house mark
    };
    const Case cases[] = {
        {{"-q", "6", "8", "1950", "12:30", "-z", "0", "-zl", "0W00", "51N29"},
         "Plut: 16Leo09   + 8:06' (f) [11th house] [X]"},
        {{"-q", "6", "15", "2025", "12:00", "-z", "0", "-zl", "0W00", "51N29"},
         "Plut:  3Aqu26 R - 3:40' (X) [ 5th house] [f]"},
    };
    for (const auto& c : cases) {
        auto run = must_run(join({c.chart, {"-v"}}));
        const auto all = lines(run.out);
        auto line = std::find_if(all.begin(), all.end(), [](const std::string& l) { return l.starts_with("Plut:"); });
        // Has to stop the test here, as the next line reads through the iterator.
        ASSERT_NE(line, all.end()) << run.out;
        // Compares only the start of the line, so the columns after the second mark are free to
        // change.
        EXPECT_EQ(line->substr(0, std::string(c.pluto).size()), c.pluto);
    }
}

TEST(ChartRuns, synastry_aspects_and_overlays) {
    const std::vector<std::string> minor_off = {"-R", "Chiron", "Ceres", "Pallas", "Juno", "Vesta",
                                                "Lilith", "Fortune", "Vertex", "East"};
    // The empty list leaves the minor objects on and the other turns them off by name; both must
    // give the grid and the overlay.
    for (const auto& restriction : {std::vector<std::string>{}, minor_off}) {
        auto grid = must_run(join({{"-qb"}, person1, {"-qb2"}, person2, restriction, {"-r2", "-g"}}));
        EXPECT_TRUE(grid.out.starts_with("Astrolog 7.80 chart for Wed Jul  4, 1990  2:30pm"));
        EXPECT_NE(grid.out.find("\nChart #2 comparison for Tue Mar 22, 1988  1:05pm"), std::string::npos);
        EXPECT_GE(count_matching(grid.out, std::regex(R"(^(Sun|Moo|Mer|Ven|Mar)\|)")), 5u);
        // The Chiron column appears exactly when nothing was restricted.
        EXPECT_EQ(grid.out.find("Chi|") != std::string::npos, restriction.empty());

        auto overlay = must_run(join({{"-qb"}, person1, {"-qb2"}, person2, restriction, {"-C", "-r", "nul", "nul", "-v"}}));
        EXPECT_GE(count_matching(overlay.out, overlay_planet), 11u);
        // The overlay lists the second person's planets: on March 22 the Sun stands near 2 Aries,
        // while the first person's July Sun is at 12 Cancer.
        EXPECT_NE(overlay.out.find("Sun :  2Ari07"), std::string::npos);
    }
}

TEST(ChartRuns, bi_wheel_prints_the_natal_cusps_and_one_ring_of_planets) {
    auto run = must_run({"-z", "0", "-zl", "0W07", "51N30", "-R0", "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter",
                         "Saturn", "Uranus", "Neptune", "Pluto", "-qa", "07", "04", "1990", "02:30pm", "0", "0W07",
                         "51N30", "-qa2", "12", "15", "2026", "12:00pm", "5", "0W07", "51N30", "-r2", "-w"});
    // Both spellings are added up because the twelve cusps are divided between the two sides of
    // the wheel.
    EXPECT_EQ(count_all(run.out, left_cusp) + count_all(run.out, right_cusp), 12u);
    EXPECT_NE(run.out.find("<1> 4Sco54"), std::string::npos);
    std::size_t planets = 0;
    for (const auto& l : lines(run.out)) {
        // Rows that carry a cusp mark are left out, so the ten planets must all be found on the
        // other rows.
        if (l.find('<') != std::string::npos && l.find('>') != std::string::npos)
            continue;
        planets += static_cast<std::size_t>(std::distance(std::sregex_iterator(l.begin(), l.end(), wheel_planet),
                                                          std::sregex_iterator()));
    }
    EXPECT_EQ(planets, 10u); // the transiting ring only
    // This is Jupiter on the second date, in December 2026; in July 1990 it was in Cancer, so a
    // natal ring would fail here.
    EXPECT_NE(run.out.find("Jup 27Leo00R"), std::string::npos);
}

TEST(ChartRuns, home_world_news_and_weekly_runs) {
    auto home = must_run({"-q", "12", "15", "2026", "3:07pm", "-z", "5"});
    EXPECT_TRUE(std::regex_search(home.out, header_line));
    EXPECT_NE(home.out.find("\nSun : "), std::string::npos);
    // Bodies can be given by number as well as by name, and -R0 leaves on only those listed after
    // it, hence exactly ten positions.
    auto numbered = must_run({"-q", "12", "15", "2026", "3:07pm", "-z", "-5.50", "-R0", "1", "2", "3", "4", "5", "6",
                              "7", "8", "9", "10"});
    EXPECT_EQ(count_matching(numbered.out, planet_position), 10u);

    auto positions = must_run({"-q", "12", "15", "2026", "12:00pm", "-z", "5", "-v", "-YQ", "0"});
    EXPECT_GE(count_matching(positions.out, planet_position), 20u);
    auto aspects = must_run({"-q", "12", "15", "2026", "12:00pm", "-z", "5", "-a", "-YQ", "0"});
    EXPECT_GE(count_matching(aspects.out, aspect_line), 5u);
    auto sum = aspects.out.find("\nSum power: ");
    // Must stop the test when the line is missing: npos + 1 wraps to 0, and the substr below would
    // then take the whole output.
    ASSERT_NE(sum, std::string::npos);
    // The block the world news view drops: the line and the four after it.
    auto after = lines(aspects.out.substr(sum + 1));
    // An exact count, so it also shows that nothing follows the block.
    EXPECT_EQ(after.size(), 5u) << aspects.out.substr(sum);

    // The first and last minute of the day on a twelve-hour clock, with a zone that is not a whole
    // hour.
    for (const char* time : {"12:00am", "11:59pm"}) {
        auto day = must_run({"-q", "12", "14", "2026", time, "-z", "-5.75", "-v", "-YQ", "0"});
        // The optional space admits the padding of one-digit houses, as in "[ 1st house]" beside
        // "[10th house]".
        EXPECT_GE(count_matching(day.out, std::regex(R"(\[\s?\d{1,2}(st|nd|rd|th) house\])")), 20u);
    }
}

} // namespace

namespace {

TEST(ChartRuns, every_house_system_and_both_zodiacs) {
    for (const char* system : {"Placidus", "Koch", "Equal", "Whole", "Campanus", "Regiomontanus", "Topocentric"}) {
        auto run = must_run({"-q", "7", "4", "1990", "14:30", "-zl", "0W07", "51N30", "-c", system, "-v"});
        // The heading must name the system asked for, which shows that the engine did not fall
        // back on another.
        EXPECT_NE(run.out.find(std::string("Veloc.    ") + system + " Houses\n"), std::string::npos) << system;
        EXPECT_EQ(count_matching(run.out, house_cusp), 12u) << system;
    }
    auto whole = must_run({"-q", "7", "4", "1990", "14:30", "-zl", "0W07", "51N30", "-c", "Whole", "-v"});
    // The Ascendant of this chart is 4Sco54, and whole-sign houses begin at the start of its sign,
    // so the first cusp is 0Sco00.
    EXPECT_NE(whole.out.find("House cusp  1:  0Sco00"), std::string::npos);
    // Above the polar circle Placidus has no cusps; the chart says Porphyry.
    auto polar = must_run({"-q", "12", "21", "1990", "12:00", "-z", "-1", "-zl", "18E57", "69N39", "-v"});
    EXPECT_NE(polar.out.find("Porphyry Houses"), std::string::npos);

    auto tropical = must_run({"-q", "7", "4", "1990", "14:30", "-zl", "0W07", "51N30", "-v"});
    auto sidereal = must_run({"-q", "7", "4", "1990", "14:30", "-zl", "0W07", "51N30", "-s", "-v"});
    EXPECT_NE(tropical.out.find("Sun : 12Can21"), std::string::npos);
    // 12Can21 is 102°21' of longitude and 17Gem44 is 77°44', so the two zodiacs lie 24°37' apart
    // for this date.
    EXPECT_NE(sidereal.out.find("Sun : 17Gem44"), std::string::npos) << sidereal.out; // Fagan-Bradley, as swetest -sid0
}

} // namespace

namespace {

// A word, the date and the time come before the two bodies. The optional space after the first
// slash takes in padded days such as "3/ 9", and signs count only in round brackets.
const std::regex mundane_aspect(
    R"((\w+)\s+(\d+)/\s*(\d+)/(\d+)\s+(\d+):(\d+)(am|pm)\s+(\w+)\s+\((\w+)\)\s+(\w+)\s+\((\w+)\)\s+(.+))");
// For " 1/ 9/2027  8:48pm trans   Venus (Sag) Con natal (Sag) 2nd Cusp" the groups are 1, 9, 2027,
// 8, 48, pm, Venus, Sag, Con, Sag and "2nd Cusp".
const std::regex personal_transit(
    R"((\d+)/\s*(\d+)/\s*(\d+)\s+(\d+):(\d+)(am|pm)\s+trans\s+(\w+)\s+[\(\[](\w+)[\)\]]\s+(\w+)\s+natal\s+[\(\[](\w+)[\)\]]\s+(.+))");
// These lines are ranked, not dated: a number comes first, and the orb is written as pos or neg
// with its size.
const std::regex long_term_transit(
    R"(\s*(\d+):\s+trans\s+(\w+)\s+[\(\[](\w+)[\)\]]\s+(\w+)\s+natal\s+[\(\[](\w+)[\)\]]\s+(.+?)\s+-\s+(pos|neg)\s+([\d:]+)'\s+-\s+power:\s+([\d.]+))");
const std::regex moon_event_date(R"((\d{1,2})/\s*(\d{1,2})/(\d{4}))");
const std::regex moon_event_time(R"((\d{1,2}:\d{2}[ap]m))");
const std::regex voc_mark(R"(\(v/c\s+(\d+:\d+)\))");
const std::regex sign_change(R"(\((\w+)\)\s*-->\s*(\w+))");
// Anchored at both ends, unlike personal_transit, so the date must open the line with nothing but
// blanks before it.
const std::regex transit_date(R"(^(\s*)(\d{1,2})/\s*(\d{1,2})/(\d{4})\s+(\d{1,2}:\d{2}[ap]m)\s+(trans\s+.*)$)");
// The natal name is three characters of any kind but blanks, because cusps such as "2nd" begin
// with a digit.
const std::regex grid_row(R"(^T\.[A-Z][a-z]{2} [A-Z][a-zA-Z]{2} N\.\S{3} [ |0-9]+$)");

// The same birth as person1 in the form -qa takes, which has one word fewer between time and
// longitude.
const std::vector<std::string> natal_qa = {"-qa", "07", "04", "1990", "02:30pm", "0", "0W07", "51N30"};

TEST(SearchRuns, monthly_moon_mercury_year_and_weekly_searches) {
    auto month = must_run({"-qm", "2", "2025", "-dm", "-z", "5", "-z0", "0"});
    std::size_t moon = 0, changes = 0, marks = 0;
    for (const auto& l : lines(month.out)) {
        // The month lists other bodies too; the counts below concern the Moon's lines alone.
        if (l.find("Moon") == std::string::npos)
            continue;
        ++moon;
        EXPECT_TRUE(std::regex_search(l, moon_event_date) && std::regex_search(l, moon_event_time)) << l;
        changes += std::regex_search(l, sign_change) ? 1 : 0;
        marks += std::regex_search(l, voc_mark) ? 1 : 0;
    }
    // The Moon needs about 2.3 days for a sign, so the 28 days of February hold at least twelve
    // changes.
    EXPECT_GE(changes, 12u);
    // One change may go without its void mark.
    EXPECT_GE(marks, changes - 1);
    // Some of the Moon's lines must be plain aspects, with neither a sign change nor a mark.
    EXPECT_GT(moon, changes + marks);

    auto mercury = must_run({"-qy", "2024", "-dy", "-R0", "3", "-z", "0"});
    EXPECT_EQ(count_matching(mercury.out, std::regex(R"(Mercury.*S/R)")), 3u);
    EXPECT_EQ(count_matching(mercury.out, std::regex(R"(Mercury.*S/D)")), 4u); // one from the 2023 retrograde
    // Every line of output has to be a Mercury event dated 2024, so a heading or a line from a
    // neighbouring year fails.
    EXPECT_EQ(count_matching(mercury.out, std::regex(R"(\d{1,2}/\s?\d{1,2}/2024\s+\d{1,2}:\d{2}[ap]m Mercury)")),
              lines(mercury.out).size());

    for (int day = 14; day <= 20; ++day) {
        auto mundane = must_run({"-q", "12", std::to_string(day), "2026", "12:00pm", "-z", "5", "-d", "-YQ", "0"});
        EXPECT_GE(count_matching(mundane.out, mundane_aspect), 1u) << day;
    }
    // Only conjunctions, oppositions and squares of the Sun and Moon are left on, and these are
    // the new, full and half moons looked for below.
    auto lunar = must_run({"-qb", "12", "14", "2026", "12:00", "0", "5", "0", "0", "-dm", "-R0", "Sun", "Moo", "-RA0",
                           "Con", "Opp", "Squ"});
    for (const char* phase : {"(New Moon)", "(Full Moon)", "(Half Moon)"})
        EXPECT_NE(lunar.out.find(phase), std::string::npos) << phase;
}

TEST(SearchRuns, weekly_transits_and_the_bitcoin_ranking) {
    for (int day = 14; day <= 20; ++day) {
        auto personal = must_run(join({{"-z", "5", "-z0", "0"}, natal_qa,
                                       {"-td", "12", std::to_string(day), "2026", "-R", "-RT", "Moon", "-C"}}));
        EXPECT_GE(count_matching(personal.out, personal_transit), 1u) << day << personal.out;
        // Both patterns must accept the same number of lines, so a transit found by the loose one
        // but not laid out for the anchored one shows up.
        EXPECT_EQ(count_matching(personal.out, personal_transit), count_matching(personal.out, transit_date));
    }
    // -C makes the natal cusps targets: a cusp takes conjunctions only, the
    // angles every aspect (Venus meets the 2nd cusp at 8:48pm, the Moon
    // squares the Ascendant at 3:08am).
    auto cusps = must_run(join({{"-z", "5", "-z0", "0"}, natal_qa, {"-td", "1", "9", "2027", "-RT", "Moon", "-C"}}));
    EXPECT_NE(cusps.out.find("\n 1/ 9/2027  8:48pm trans   Venus (Sag) Con natal (Sag) 2nd Cusp\n"), std::string::npos)
        << cusps.out;
    EXPECT_NE(cusps.out.find("\n 1/ 9/2027  3:08am trans    Moon (Aqu) Squ natal (Sco) Ascendant\n"), std::string::npos);
    EXPECT_EQ(cusps.out.find("Descendant"), std::string::npos); // the same square, to the opposite angle
    EXPECT_EQ(count_matching(cusps.out, personal_transit), count_matching(cusps.out, transit_date));
    auto long_term = must_run(join({{"-z", "5", "-z0", "0"}, natal_qa, {"-T", "12", "14", "2026", "-YQ", "0"}}));
    EXPECT_GE(count_matching(long_term.out, long_term_transit), 10u);
    // The ten bodies are ranked in two runs of five. They are placed right after -RT0 because that
    // switch takes the names that follow it as the only transiting bodies.
    for (auto bodies : {std::vector<std::string>{"Sun", "Moon", "Mercury", "Venus", "Mars"},
                        std::vector<std::string>{"Jupiter", "Saturn", "Uranus", "Neptune", "Pluto"}}) {
        auto bitcoin = must_run(join({{"-qb", "01", "03", "2009", "06:15pm", "0", "0", "0W07", "51N30", "-T", "12", "15",
                                       "2026", "-RT0"},
                                      bodies, {"-YQ", "0"}}));
        EXPECT_NE(bitcoin.out.find("Astrolog 7.80 chart"), std::string::npos);
        // These runs go without -a0, so the summary is expected, unlike in natal_patterns.
        EXPECT_NE(bitcoin.out.find("\nSum power: "), std::string::npos);
        EXPECT_GE(count_matching(bitcoin.out, long_term_transit), 3u);
    }
}

// The planners run several listings in one shell script.
TEST(SearchRuns, planner_scripts_under_sh) {
    // The path is pasted into a script that sh parses again, so it needs quotes of its own; the
    // other words hold nothing the shell would change.
    const std::string engine = shell_quote(NIMBREL_ENGINE);
    const std::string natal = "-qa 07 04 1990 02:30pm 0 0W07 51N30";
    // Three daily listings, one day of personal transits and one long-term ranking, in that order,
    // all sharing one output.
    const std::string daily = engine + " -q 12 14 2026 12:00pm -z 5 -z0 0 -YR0 0 0 -d; " + engine +
                              " -q 12 15 2026 12:00pm -z 5 -z0 0 -YR0 0 0 -d; " + engine +
                              " -q 12 16 2026 12:00pm -z 5 -z0 0 -YR0 0 0 -d; " + engine + " -z 5 -z0 0 " + natal +
                              " -td 12 15 2026 -R -RT Moon -C; " + engine + " -z 5 -z0 0 " + natal + " -T 12 15 2026 -C";
    auto run = run_program("sh", {"-c", daily});
    // With ";" between the commands sh reports only the status of the last one, so the counts
    // below are what vouch for the earlier listings.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GE(count_matching(run.out, mundane_aspect), 3u);
    EXPECT_GE(count_matching(run.out, personal_transit), 1u);
    EXPECT_GE(count_matching(run.out, long_term_transit), 5u);

    // The two sets of transiting bodies for the grid; the other two listings of the script are the
    // same both times.
    for (const char* slow : {"Mar Jup Sat Ura Nep Plu", "Mer Ven Sun Mar Jup Sat Ura"}) {
        std::string script = engine + " -z 5 -z0 0 " + natal +
                             " -R0 Moo Mer Ven Sun Mar Jup Sat Ura Nep Plu Asc Mid -RT0 " + slow + " -V 1 2027; " + engine +
                             " -z 5 -z0 0 " + natal +
                             " -C -R0 Asc 2nd 3rd 4th 5th 6th Des 8th 9th Mid 11th 12th -RT0 Mer Ven Sun Mar Jup Sat "
                             "Ura Nep Plu -RA0 Con -t 1 2027; " +
                             engine + " -qb 1 1 2027 12:00 0 5 0 0 -dm -R0 Sun Moo -RA0 Con Opp";
        auto quarter = run_program("sh", {"-c", script});
        ASSERT_EQ(quarter.status, 0) << quarter.err;
        EXPECT_GE(count_matching(quarter.out, grid_row), 10u) << quarter.out;
        // January 1, 2027 is a Friday, so the row of weekdays over the grid begins with Fr.
        EXPECT_NE(quarter.out.find("Jan 2027        FrSaSu"), std::string::npos);
        // The second listing has cusps as its only targets and conjunctions as its only aspect.
        EXPECT_GE(count_matching(quarter.out, std::regex(R"(trans .* Con natal .* (Cusp|Ascendant|Midheaven|Nadir|Descendant))")), 1u);
        // The third listing leaves just conjunctions and oppositions of the Sun and Moon, and
        // January 2027 has one new and one full moon.
        EXPECT_EQ(count_matching(quarter.out, std::regex(R"(\((New|Full) Moon\))")), 2u);
    }
}

} // namespace
