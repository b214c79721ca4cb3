// Searches, transits and the atlas against the reference listings, and
// event times against instants computed with the Swiss Ephemeris directly.
#include <cmath>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

extern "C" {
#include <swephexp.h>
}

#include "run_engine.hpp"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            lines.push_back(l);
    return lines;
}

std::vector<std::string> sample_args(const std::string& name) {
    std::istringstream cmd(read_text(std::string(NIMBREL_ENGINE_FIXTURES) + "/" + name + ".cmd"));
    std::string line;
    std::getline(cmd, line);
    return split_command(line.substr(line.find(' ') + 1));
}

// Minutes since midnight of a "10:14pm" time.
int clock_minutes(const std::string& t) {
    int h = std::stoi(t.substr(0, t.find(':')));
    int m = std::stoi(t.substr(t.find(':') + 1, 2));
    bool pm = t.find("pm") != std::string::npos;
    if (h == 12)
        h = 0;
    return (h + (pm ? 12 : 0)) * 60 + m;
}

// A listing line split into its time and the rest, without the annotations
// the reference adds and we do not (occultations) and without a trailing
// void-of-course mark.
struct Line {
    std::string before, time, after, voc;
};
Line split_line(const std::string& l) {
    static const std::regex time_re(R"((\d{1,2}:\d{2}[ap]m))");
    std::smatch m;
    Line out;
    if (!std::regex_search(l, m, time_re)) {
        out.before = l;
        return out;
    }
    out.before = m.prefix();
    out.time = m.str(1);
    out.after = m.suffix();
    out.after = std::regex_replace(out.after, std::regex(R"( \([A-Za-z ]*Occultation\))"), "");
    std::smatch v;
    if (std::regex_search(out.after, v, std::regex(R"( \(v/c \d+:\d+\)$)"))) {
        out.voc = v.str(0);
        out.after = v.prefix();
    }
    return out;
}

// Minutes of a "(v/c 9:44)" mark.
int voc_minutes(const std::string& mark) {
    const auto open = mark.find("(v/c ");
    const auto colon = mark.find(':', open);
    return std::stoi(mark.substr(open + 5, colon - open - 5)) * 60 + std::stoi(mark.substr(colon + 1, 2));
}

TEST(SearchListings, match_the_reference_within_a_minute) {
    // Our settings differ from the reference's: its minor objects start off
    // and ours on, so a run of a line without a bare -R gets one, and a line
    // with one (every minor object on in the reference) is run without it.
    // Our default zone is 0 (the Bitcoin run relies on the reference's 8).
    struct Case {
        const char* name;
        std::vector<std::string> prefix;
        bool reference_has_minor_objects = false;
    };
    const Case cases[] = {
        {"run_moon_month_feb25", {"-R"}}, {"run_mercury_2023", {"-R"}}, {"04_year_dy_mercury", {"-R"}},
        {"run_daily_d", {"-R"}},          {"run_weekly_lunar", {"-R"}}, {"14_day_d", {"-R"}},
        {"13b_transits_t_month_zone_first", {"-R"}}, {"12b_transits_T_zone_first", {"-R"}},
        {"run_weekly_td", {"-R"}},        {"run_quarterly_ingress", {"-R"}}, {"run_quarterly_V", {"-R"}},
        {"run_btc_T_fast", {"-R", "-z", "8"}}, {"run_atlas_boston", {"-R"}},
        {"run_day_minors", {}, true},     {"run_moon_month_minors", {}, true},
    };
    for (const auto& c : cases) {
        const std::string name = c.name;
        auto args = c.prefix;
        for (const auto& a : sample_args(name))
            if (!(c.reference_has_minor_objects && a == "-R"))
                args.push_back(a);
        EngineRun run = run_engine(args);
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        auto want = lines_of(read_text(std::string(NIMBREL_ENGINE_FIXTURES) + "/" + name + ".txt"));
        auto got = lines_of(run.out);
        ASSERT_EQ(got.size(), want.size()) << name << "\n" << run.out;
        // The reference marks a void only when its sign change falls in the
        // listed range; we also mark the ones that end after it.
        std::size_t last_moon_change = 0;
        for (std::size_t i = 0; i < want.size(); ++i)
            if (want[i].find("  Moon (") != std::string::npos && want[i].find("-->") != std::string::npos)
                last_moon_change = i + 1;
        for (std::size_t i = 0; i < want.size(); ++i) {
            Line w = split_line(want[i]), g = split_line(got[i]);
            EXPECT_EQ(g.before, w.before) << name << " line " << i + 1;
            EXPECT_EQ(g.after, w.after) << name << " line " << i + 1;
            // The reference interpolates between its search steps, which
            // drifts by minutes for a slow transiting body; our instants are
            // checked against the ephemeris in SearchPrecision.
            const int tolerance = name.find("transits_t_") != std::string::npos ? 15 : 1;
            if (!w.time.empty()) {
                EXPECT_LE(std::abs(clock_minutes(g.time) - clock_minutes(w.time)), tolerance)
                    << name << " line " << i + 1 << ": " << got[i];
            }
            // A void starts where the reference starts it and lasts as long.
            if (!w.voc.empty() && !g.voc.empty()) {
                EXPECT_LE(std::abs(voc_minutes(g.voc) - voc_minutes(w.voc)), 1) << name << " line " << i + 1;
            } else if (!w.voc.empty() || i < last_moon_change) {
                EXPECT_EQ(g.voc.empty(), w.voc.empty()) << name << " line " << i + 1 << ": " << got[i];
            }
        }
    }
}

TEST(Atlas, an_unknown_place_is_said_on_standard_output) {
    EngineRun run = run_engine({"-q", "6", "15", "1990", "2:30pm", "-zN", "Xyzzyqq"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "City doesn't match anything in atlas.\n");
    EngineRun paris = run_engine({"-q", "1", "15", "1990", "2:30pm", "-zN", "Paris, FR"});
    EXPECT_TRUE(paris.out.starts_with("Astrolog 7.80 chart for Mon Jan 15, 1990  2:30pm (ST Zone 1E)\nParis, FR   2:20E 48:51N\n"))
        << paris.out;
    EngineRun india = run_engine({"-q", "1", "15", "1990", "2:30pm", "-zN", "Kathmandu"});
    EXPECT_NE(india.out.find("(ST Zone 5:45E)"), std::string::npos) << india.out;
}

// An engine laid out with an atlas of one row, in a folder of its own: the
// engine finds its atlas beside its own executable.
class OneRowAtlas {
public:
    explicit OneRowAtlas(const std::string& row)
        : root_(std::filesystem::temp_directory_path() /
                ("nimbrel-atlas-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++))) {
        std::filesystem::create_directories(root_ / "bin");
        std::filesystem::create_directories(root_ / "atlas");
        std::filesystem::copy_file(NIMBREL_ENGINE, root_ / "bin" / "astrolog");
        std::ofstream(root_ / "atlas" / "cities.tsv") << row << "\n";
    }
    ~OneRowAtlas() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    EngineRun look_up(const std::string& city) const {
        return run_program((root_ / "bin" / "astrolog").string(), {"-q", "6", "15", "1990", "2:30pm", "-zN", city},
                           {std::string("SE_EPHE_PATH=") + NIMBREL_EPHEMERIS});
    }

private:
    static inline int counter_ = 0;
    std::filesystem::path root_;
};

TEST(Atlas, a_damaged_row_is_refused_and_casts_no_chart) {
    auto row = [](const std::string& lat, const std::string& lon, const std::string& population) {
        return "1\tTestville\tTestville\tMA\tUS\t" + lat + "\t" + lon + "\t" + population + "\tAmerica/New_York";
    };
    struct Case {
        std::string row, complaint;
    };
    const std::vector<Case> cases = {
        {row("nan", "-71.05977", "5000"), "latitude \"nan\""},
        {row("inf", "-71.05977", "5000"), "latitude \"inf\""},
        {row("91", "-71.05977", "5000"), "latitude \"91\""},
        {row("", "-71.05977", "5000"), "latitude \"\""},
        {row("42.3x", "-71.05977", "5000"), "latitude \"42.3x\""},
        {row("42.35843", "-1e308", "5000"), "longitude \"-1e308\""},
        {row("42.35843", "-nan", "5000"), "longitude \"-nan\""},
        {row("42.35843", "180.5", "5000"), "longitude \"180.5\""},
        {row("42.35843", "-71.05977", "5e3"), "population \"5e3\""},
    };
    for (const auto& c : cases) {
        EngineRun run = OneRowAtlas(c.row).look_up("Testville");
        EXPECT_EQ(run.status, 1) << c.row;
        EXPECT_EQ(run.out, "") << c.row;
        EXPECT_NE(run.err.find("is damaged: line 1, " + c.complaint), std::string::npos) << c.row << "\n" << run.err;
        EXPECT_NE(run.err.find("Reinstalling Nimbrel repairs it."), std::string::npos) << run.err;
    }
    // A row cut short or without its name or zone is damaged too, and so is
    // a bad row that does not match: the look-up meets every row, and one
    // stepped over may be the place asked for ("Paris, FR" answered with
    // Villeparisis, which holds the name, when the Paris row was cut).
    const std::string villeparisis = "2968705\tVilleparisis\tVilleparisis\t11\tFR\t48.94208\t2.61463\t26290\tEurope/Paris";
    const std::vector<Case> rows = {
        {"2988507\tParis\tParis\t11\tFR\t48.85341\t2.3488\t2138551\n" + villeparisis, "line 1, 8 of its 9 columns"},
        {"2988507\tParis\tParis\t11\tFR\t48.85341\t2.3488\t2138551\t\n" + villeparisis, "line 1, a name or zone is empty"},
        {villeparisis + "\n1\tElsewhere\tElsewhere\t11\tFR\tnan\t2.3\t10\tEurope/Paris", "line 2, latitude \"nan\""},
    };
    for (const auto& c : rows) {
        EngineRun run = OneRowAtlas(c.row).look_up("Paris, FR");
        EXPECT_EQ(run.status, 1) << c.row;
        EXPECT_EQ(run.out, "") << c.row;
        EXPECT_NE(run.err.find("is damaged: " + c.complaint), std::string::npos) << c.row << "\n" << run.err;
    }
    // The same row whole gives its place, at the edges of the globe too.
    EngineRun good = OneRowAtlas(row("42.35843", "-71.05977", "5000")).look_up("Testville");
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_NE(good.out.find("Testville, MA, USA  71:03W 42:21N"), std::string::npos) << good.out;
    EngineRun pole = OneRowAtlas(row("-90", "180", "5000")).look_up("Testville");
    EXPECT_EQ(pole.status, 0) << pole.err;
}

// The instant (UT) of the event on the listed line, from its date and time.
double listed_jd(const std::string& line) {
    static const std::regex re(R"((\d{1,2})/\s*(\d{1,2})/(\d{4})\s+(\d{1,2}:\d{2}[ap]m))");
    std::smatch m;
    if (!std::regex_search(line, m, re))
        return 0;
    return swe_julday(std::stoi(m.str(3)), std::stoi(m.str(1)), std::stoi(m.str(2)), clock_minutes(m.str(4)) / 60.0,
                      SE_GREG_CAL);
}

// Root of f in [a, b] by bisection.
template <class F>
double root(F f, double a, double b) {
    double fa = f(a);
    for (int i = 0; i < 80; ++i) {
        double m = (a + b) / 2, fm = f(m);
        if ((fa < 0) == (fm < 0)) {
            a = m;
            fa = fm;
        } else {
            b = m;
        }
    }
    return (a + b) / 2;
}

double body(int ipl, double jd, int index) {
    double xx[6];
    char serr[256];
    swe_calc_ut(jd, ipl, SEFLG_SWIEPH | SEFLG_SPEED, xx, serr);
    return xx[index];
}

void expect_within_a_minute(double listed, double truth, const std::string& what) {
    // The listing truncates to the minute: the truth lies in [listed, listed + 1 min).
    double diff = (truth - listed) * 1440.0;
    EXPECT_GE(diff, -0.02) << what;
    EXPECT_LT(diff, 1.02) << what;
}

std::string line_with(const std::string& text, const std::string& needle) {
    for (const auto& l : lines_of(text))
        if (l.find(needle) != std::string::npos)
            return l;
    return {};
}

TEST(SearchPrecision, known_events_to_the_minute) {
    std::string ephe = NIMBREL_EPHEMERIS;
    swe_set_ephe_path(ephe.data());

    auto equinox = run_engine({"-qm", "3", "2024", "-dm", "-z", "0", "-R0", "Sun"});
    std::string line = line_with(equinox.out, "Sun (Pis) --> Aries (Vernal Equinox)");
    ASSERT_FALSE(line.empty()) << equinox.out;
    double truth = swe_solcross_ut(0.0, swe_julday(2024, 3, 1, 0, SE_GREG_CAL), SEFLG_SWIEPH, nullptr);
    expect_within_a_minute(listed_jd(line), truth, line);
    EXPECT_NE(line.find("3/20/2024  3:06am"), std::string::npos) << line;

    auto mercury = run_engine({"-qy", "2024", "-dy", "-R0", "3", "-z", "0"});
    for (auto [needle, month] : {std::pair{"4/ 1/2024 10:14pm Mercury <Ari> S/R", 4}, std::pair{"11/26/2024  2:4", 11}}) {
        std::string station = line_with(mercury.out, needle);
        ASSERT_FALSE(station.empty()) << needle << "\n" << mercury.out;
        double guess = listed_jd(station);
        double t = root([](double jd) { return body(SE_MERCURY, jd, 3); }, guess - 0.2, guess + 0.2);
        expect_within_a_minute(guess, t, station);
        (void)month;
    }

    // Every Moon sign change of a month, and its full Moon.
    auto moon = run_engine({"-qm", "2", "2025", "-dm", "-z", "0", "-R0", "Sun", "Moon"});
    int changes = 0;
    for (const auto& l : lines_of(moon.out)) {
        if (l.find("Moon (") == std::string::npos || l.find("-->") == std::string::npos)
            continue;
        ++changes;
        double listed = listed_jd(l);
        double lon = std::floor(body(SE_MOON, listed + 1.0 / 1440, 0) / 30.0) * 30.0;
        double t = swe_mooncross_ut(lon, listed - 0.1, SEFLG_SWIEPH, nullptr);
        expect_within_a_minute(listed, t, l);
    }
    EXPECT_GE(changes, 12);
    std::string full = line_with(moon.out, "(Full Moon)");
    ASSERT_FALSE(full.empty());
    double listed = listed_jd(full);
    double t = root([](double jd) { return std::remainder(body(SE_MOON, jd, 0) - body(SE_SUN, jd, 0) - 180.0, 360.0); },
                    listed - 0.1, listed + 0.1);
    expect_within_a_minute(listed, t, full);
}

// With -b0 a search lists its times to the second, truncated, and the same
// minute as without: each of a year's Mercury stations lies in its listed
// second of the Swiss Ephemeris's own speed root (a few hundredths of the
// ephemeris's rounding allowed).
TEST(SearchPrecision, stations_listed_with_seconds_lie_in_their_second) {
    std::string ephe = NIMBREL_EPHEMERIS;
    swe_set_ephe_path(ephe.data());
    static const std::regex re(R"((\d{1,2})/\s*(\d{1,2})/(\d{4})\s+(\d{1,2}):(\d{2}):(\d{2})([ap]m) Mercury <\w+> S/[RD]$)");
    for (const char* year : {"1800", "1938", "2024"}) {
        SCOPED_TRACE(year);
        const auto plain = lines_of(run_engine({"-qy", year, "-dy", "-R0", "3", "-z", "0"}).out);
        const auto seconds = lines_of(run_engine({"-qy", year, "-dy", "-R0", "3", "-z", "0", "-b0"}).out);
        ASSERT_EQ(plain.size(), seconds.size());
        int stations = 0;
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            const std::string& line = seconds[i];
            // The same line but for the seconds.
            std::string without = std::regex_replace(line, std::regex(R"((\d:\d{2}):\d{2}([ap]m))"), "$1$2");
            EXPECT_EQ(without, plain[i]);
            std::smatch m;
            if (!std::regex_search(line, m, re))
                continue;
            ++stations;
            int hour = std::stoi(m.str(4)) % 12 + (m.str(7) == "pm" ? 12 : 0);
            const double listed = swe_julday(std::stoi(m.str(3)), std::stoi(m.str(1)), std::stoi(m.str(2)),
                                             hour + std::stoi(m.str(5)) / 60.0 + std::stoi(m.str(6)) / 3600.0,
                                             SE_GREG_CAL);
            const double truth = root([](double jd) { return body(SE_MERCURY, jd, 3); }, listed - 0.01, listed + 0.01);
            const double diff = (truth - listed) * 86400.0;
            EXPECT_GE(diff, -0.1) << line;
            EXPECT_LT(diff, 1.1) << line;
        }
        EXPECT_GE(stations, 6) << year;
    }
}

TEST(SearchPrecision, every_aspect_of_a_month_among_the_default_bodies) {
    std::string ephe = NIMBREL_EPHEMERIS;
    swe_set_ephe_path(ephe.data());
    const std::pair<const char*, int> bodies[] = {
        {"Sun", SE_SUN},       {"Moon", SE_MOON},     {"Mercury", SE_MERCURY}, {"Venus", SE_VENUS},
        {"Mars", SE_MARS},     {"Jupiter", SE_JUPITER}, {"Saturn", SE_SATURN}, {"Uranus", SE_URANUS},
        {"Neptune", SE_NEPTUNE}, {"Pluto", SE_PLUTO}, {"Chiron", SE_CHIRON},   {"Ceres", SE_CERES},
        {"Pallas", SE_PALLAS}, {"Juno", SE_JUNO},     {"Vesta", SE_VESTA},     {"North Node", SE_MEAN_NODE},
        {"Lilith", SE_MEAN_APOG},
    };
    // The South Node stands opposite the mean North Node.
    constexpr int south_node = -2;
    auto body_number = [&](std::string name) {
        while (!name.empty() && name.front() == ' ')
            name.erase(name.begin());
        for (auto [n, ipl] : bodies)
            if (name == n || (name == "North N" && std::string(n) == "North Node"))
                return ipl;
        return name == "South Node" || name == "South N" ? south_node : -1;
    };
    const std::pair<const char*, double> angles[] = {{"Con", 0}, {"Opp", 180}, {"Squ", 90}, {"Tri", 120}, {"Sex", 60}};
    static const std::regex aspect(R"(\d:\d\d[ap]m +(.+?) [\(\[<]\w+[\)\]>] (Con|Opp|Squ|Tri|Sex) [\(\[<]\w+[\)\]>] ([A-Za-z ]+?)(?: \(|$))");
    auto run = run_engine({"-qm", "3", "2025", "-dm", "-z", "0"});
    int checked = 0;
    for (const auto& l : lines_of(run.out)) {
        std::smatch m;
        if (!std::regex_search(l, m, aspect))
            continue;
        int a = body_number(m.str(1)), b = body_number(m.str(3));
        ASSERT_NE(a, -1) << l;
        ASSERT_NE(b, -1) << l;
        double angle = 0;
        for (auto [name, value] : angles)
            if (m.str(2) == name)
                angle = value;
        double listed = listed_jd(l);
        // The separation's distance from the aspect, signed, whichever side.
        auto lon = [&](int ipl, double jd) {
            return ipl == south_node ? body(SE_MEAN_NODE, jd, 0) + 180.0 : body(ipl, jd, 0);
        };
        auto off = [&](double jd) {
            double d = std::remainder(lon(b, jd) - lon(a, jd) - (angle == 180 ? 180 : 0), 360.0);
            return angle == 0 || angle == 180 ? d : std::fabs(d) - angle;
        };
        double t = root(off, listed - 1.0 / 1440, listed + 2.0 / 1440);
        expect_within_a_minute(listed, t, l);
        ++checked;
    }
    EXPECT_GE(checked, 150) << run.out;
}

TEST(SearchPrecision, events_at_the_edges_of_a_range_are_not_missed) {
    std::string ephe = NIMBREL_EPHEMERIS;
    swe_set_ephe_path(ephe.data());
    // Find Moon sign changes within twenty minutes after a month begins and
    // before it ends, then check the month's listing holds them.
    int checked_start = 0, checked_end = 0;
    for (int year = 2020; year <= 2030 && (checked_start < 2 || checked_end < 2); ++year) {
        for (int month = 1; month <= 12; ++month) {
            double start = swe_julday(year, month, 1, 0, SE_GREG_CAL);
            double end = swe_julday(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1, 0, SE_GREG_CAL);
            double first = swe_mooncross_ut(std::floor(body(SE_MOON, start, 0) / 30.0 + 1) * 30.0, start, SEFLG_SWIEPH, nullptr);
            double last_lon = std::floor(body(SE_MOON, end, 0) / 30.0) * 30.0;
            double last = swe_mooncross_ut(last_lon, end - 2.6, SEFLG_SWIEPH, nullptr);
            bool near_start = first - start < 20.0 / 1440, near_end = last < end && end - last < 20.0 / 1440;
            if (!near_start && !near_end)
                continue;
            auto run = run_engine({"-qm", std::to_string(month), std::to_string(year), "-dm", "-z", "0", "-R0", "Moon"});
            auto lines = lines_of(run.out);
            ASSERT_FALSE(lines.empty());
            if (near_start) {
                EXPECT_NE(lines.front().find("-->"), std::string::npos) << year << "/" << month << ": " << lines.front();
                ++checked_start;
            }
            if (near_end) {
                EXPECT_NE(lines.back().find("-->"), std::string::npos) << year << "/" << month << ": " << lines.back();
                ++checked_end;
            }
        }
    }
    EXPECT_GE(checked_start, 1);
    EXPECT_GE(checked_end, 1);
}

// A day's search (which runs past its day only to mark the voids) lists
// exactly the lines the month's search gives for that day, events next to
// midnight included, over two months in two zones.
TEST(SearchListings, a_day_lists_the_months_lines_of_that_day) {
    for (const auto& [month, zone] : {std::pair{"8", "0"}, std::pair{"3", "-5.5"}}) {
        const auto month_lines = lines_of(run_engine({"-qm", month, "2026", "-dm", "-z", zone, "-z0", "0"}).out);
        ASSERT_GT(month_lines.size(), 100u);
        for (int day = 1; day <= 31; ++day) {
            const std::string cell = std::string(month) + "/" + (day < 10 ? " " : "") + std::to_string(day) + "/2026";
            std::vector<std::string> expected;
            for (const auto& line : month_lines)
                if (line.compare(5, cell.size(), cell) == 0)
                    expected.push_back(line);
            const auto got = lines_of(
                run_engine({"-q", month, std::to_string(day), "2026", "12:00pm", "-z", zone, "-z0", "0", "-d"}).out);
            EXPECT_EQ(got, expected) << month << "/" << day << " in zone " << zone;
        }
    }
}

} // namespace

namespace {

// An exact transit to the natal nodes is named once, after the node that
// makes the lower-numbered aspect, whichever nodes are on: Pluto's
// conjunction with the South Node (its opposition to the North Node) and
// Venus's trine to the North Node (its sextile to the South Node), for a
// chart whose mean node stands at 5Leo02.
TEST(TransitListings, an_exact_transit_to_the_nodes_is_named_after_one_node) {
    std::string ephe = NIMBREL_EPHEMERIS;
    swe_set_ephe_path(ephe.data());
    const std::vector<std::string> natal = {"-z", "0", "-z0", "0", "-qa", "01", "01", "2000", "12:00pm", "0",
                                            "2E21", "48N51", "-t", "3", "2026"};
    struct Case {
        std::vector<std::string> nodes; // switches that turn a node off
        const char* pluto;
        const char* venus;
    };
    const Case cases[] = {
        {{}, "trans   Pluto (Aqu) Con natal [Aqu] South Node", "trans   Venus (Ari) Tri natal [Leo] North Node"},
        {{"-R", "South"}, "trans   Pluto (Aqu) Opp natal [Leo] North Node", "trans   Venus (Ari) Tri natal [Leo] North Node"},
        {{"-R", "North"}, "trans   Pluto (Aqu) Con natal [Aqu] South Node", "trans   Venus (Ari) Sex natal [Aqu] South Node"},
    };
    for (const auto& c : cases) {
        auto args = natal;
        args.insert(args.end(), c.nodes.begin(), c.nodes.end());
        EngineRun run = run_engine(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string what = c.nodes.empty() ? "both nodes" : c.nodes[1] + " off";
        EXPECT_NE(run.out.find(" 3/22/2026  8:08am " + std::string(c.pluto) + "\n"), std::string::npos)
            << what << "\n" << run.out;
        EXPECT_NE(run.out.find(" 3/10/2026 12:03pm " + std::string(c.venus) + "\n"), std::string::npos)
            << what << "\n" << run.out;
        // Each is listed once, never after both nodes.
        int node_lines = 0;
        for (const auto& l : lines_of(run.out))
            node_lines += l.find(" Node") != std::string::npos &&
                          (l.find("Pluto") != std::string::npos || l.find(" 3/10/2026 12:03pm") != std::string::npos);
        EXPECT_EQ(node_lines, 2) << what << "\n" << run.out;
    }
    // Pluto reaches the point opposite the natal mean node within the listed minute.
    const double node = body(SE_MEAN_NODE, swe_julday(2000, 1, 1, 12.0, SE_GREG_CAL), 0);
    const double listed = swe_julday(2026, 3, 22, 8 + 8 / 60.0, SE_GREG_CAL);
    const double t = root([&](double jd) { return std::remainder(body(SE_PLUTO, jd, 0) - node - 180.0, 360.0); },
                          listed - 0.5, listed + 0.5);
    expect_within_a_minute(listed, t, "Pluto Con natal South Node");
}

} // namespace

namespace {

// The Mercury years at both ends of the accepted range, with the shipped
// files: every station's listed minute holds the turn of Mercury's speed as
// Debian's swetest computes it (S/R from direct to retrograde, S/D back),
// and swetest too reads its files with no fallback.
TEST(SearchPrecision, the_mercury_years_1800_and_2400_list_swetests_stations) {
    const std::pair<const char*, int> years[] = {{"1800", 7}, {"2400", 6}};
    static const std::regex station(R"((\d{1,2})/\s*(\d{1,2})/(\d{4})\s+(\d{1,2}:\d{2}[ap]m) Mercury <\w+> (S/R|S/D))");
    for (const auto& [year, count] : years) {
        EngineRun run = run_engine({"-qy", year, "-dy", "-R0", "3", "-z", "0"});
        ASSERT_EQ(run.status, 0) << year << ": " << run.err;
        EXPECT_EQ(run.err, "") << year;
        int stations = 0;
        for (const auto& l : lines_of(run.out)) {
            std::smatch m;
            if (!std::regex_search(l, m, station))
                continue;
            ++stations;
            EXPECT_EQ(m.str(3), year) << l;
            const int minutes = clock_minutes(m.str(4));
            auto speed = [&](int at) {
                char date[32], ut[32];
                std::snprintf(date, sizeof date, "-b%s.%s.%s", m.str(2).c_str(), m.str(1).c_str(), m.str(3).c_str());
                std::snprintf(ut, sizeof ut, "-ut%d:%02d", at / 60, at % 60);
                EngineRun swe = run_program("swetest", {std::string("-edir") + NIMBREL_EPHEMERIS, date, ut, "-p2",
                                                        "-fs", "-head"});
                EXPECT_EQ(swe.status, 0) << swe.err;
                EXPECT_EQ(swe.out.find("Moshier"), std::string::npos) << swe.out;
                return std::strtod(swe.out.c_str(), nullptr);
            };
            // A station on a listed minute near midnight would need the next
            // day's date; none of these years has one.
            ASSERT_LT(minutes, 1439) << l;
            const double before = speed(minutes), after = speed(minutes + 1);
            if (m.str(5) == "S/R") {
                EXPECT_GT(before, 0) << l;
                EXPECT_LT(after, 0) << l;
            } else {
                EXPECT_LT(before, 0) << l;
                EXPECT_GT(after, 0) << l;
            }
        }
        EXPECT_EQ(stations, count) << year << "\n" << run.out;
    }
}

} // namespace
