/*
 * Tests the atlas and its helpers directly, without the HTTP layer. Search and nearest-place cases
 * run against a shared fixture atlas, while the loading tests feed small tables through string
 * streams. Most tests walk a table of cases, with SCOPED_TRACE or a streamed value naming the one
 * that failed. Zone tests pass a fixed year, so their expected offsets don't depend on the day
 * they run.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "nimbrel_geonames/countries.hpp"
#include "nimbrel_geonames/text.hpp"
#include "nimbrel_geonames/zones.hpp"

namespace {

using namespace nimbrel_geonames;
using namespace std::chrono_literals;

// Reduces a result to its ids in order, so one comparison checks both the selection and the
// ranking.
std::vector<std::int64_t> ids(const SearchResult& result) {
    std::vector<std::int64_t> out;
    for (const Place* p : result.places)
        out.push_back(p->geoname_id);
    return out;
}

// The three places named Boston are listed by falling population. Bostonia matches only as a
// prefix and ranks between boston_gb and boston_ny.
constexpr std::int64_t boston_ma = 4930956, boston_gb = 2655138, boston_ny = 5109797, bostonia = 5330000,
                       sao_paulo = 3448439;

// total is the count before the row limit, expected the ids left after it, in reply order.
struct SearchCase {
    const char* what;
    std::string query;
    std::vector<std::string> countries;
    std::size_t max_rows;
    std::size_t total;
    std::vector<std::int64_t> expected;
};

// Covers the exact match, the fallback to prefixes and the filters around them. "Boston" must
// leave out Bostonia because exact matches exist, while "bost" equals no name and so finds four
// places. The query "s" reaches São Paulo through two keys, "são paulo" and "sao paulo", yet must
// count it once.
TEST(AtlasSearch, matches_names_by_case_country_and_population) {
    const std::vector<SearchCase> cases = {
        {"exact name, largest first, no prefix matches", "Boston", {}, 10, 3, {boston_ma, boston_gb, boston_ny}},
        {"case is ignored", "bOSTON", {}, 10, 3, {boston_ma, boston_gb, boston_ny}},
        {"non-ASCII capitals fold", "SÃO PAULO", {}, 10, 1, {sao_paulo}},
        {"ASCII name", "sao paulo", {}, 10, 1, {sao_paulo}},
        {"country filter", "Boston", {"US"}, 10, 2, {boston_ma, boston_ny}},
        {"country code in lower case", "Boston", {"gb"}, 10, 1, {boston_gb}},
        {"several countries", "Boston", {"GB", "US"}, 10, 3, {boston_ma, boston_gb, boston_ny}},
        {"country with no such place", "Boston", {"FR"}, 10, 0, {}},
        {"row limit keeps the full count", "Boston", {}, 2, 3, {boston_ma, boston_gb}},
        {"prefix when no name equals", "bost", {}, 10, 4, {boston_ma, boston_gb, bostonia, boston_ny}},
        {"prefix within the country", "Bost", {"GB"}, 10, 1, {boston_gb}},
        {"prefix of a non-ASCII name", "SÃO", {}, 10, 1, {sao_paulo}},
        {"prefix of an ASCII name", "Sao P", {}, 10, 1, {sao_paulo}},
        {"a place matching by both names counts once", "s", {}, 10, 3, {sao_paulo, 2147714, 2198148}},
        {"no match", "Nowhereville", {}, 10, 0, {}},
        {"empty query matches nothing rather than everything", "", {}, 10, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = fixture_atlas().search(c.query, c.countries, c.max_rows);
        // Checked apart from the ids, since a row limit of 2 must still report a total of 3.
        EXPECT_EQ(result.total, c.total);
        EXPECT_EQ(ids(result), c.expected);
    }
}

// Compares places by name over points where longitude misleads. As plain numbers, -179 and 179 are
// 358 degrees apart, but on the sphere only 2. At a pole the longitude has no meaning, so 0 and
// 180 must both work there.
TEST(AtlasNearest, finds_the_closest_place_on_the_sphere) {
    struct Case {
        const char* what;
        double lat, lng;
        const char* name;
    };
    // Each point off the obvious cases is one where a flat lat/lng distance
    // picks the wrong place.
    const Case cases[] = {
        {"at a place", 51.5, -0.12, "London"},
        {"west of the antimeridian, nearest east of it", -17.0, -179.0, "Suva"},
        {"high latitude across the antimeridian", 65.0, -175.0, "Anadyr"},
        {"east of the antimeridian", -14.0, -172.5, "Apia"},
        {"over the North Pole", 89.9, -164.35, "Longyearbyen"},
        {"at the North Pole", 90.0, 0.0, "Longyearbyen"},
        {"near the South Pole", -89.0, 0.0, "McMurdo Station"},
        {"at the South Pole, longitude 180", -90.0, 180.0, "McMurdo Station"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Place* place = fixture_atlas().nearest(c.lat, c.lng);
        // ASSERT rather than EXPECT, because the next line dereferences the pointer.
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(place->name, c.name);
    }
    // A stream without rows is no error: read() returns an atlas with no places, and nearest()
    // then has nothing to point at.
    std::istringstream empty;
    EXPECT_EQ(Atlas::read(empty)->nearest(0, 0), nullptr);
}

TEST(AtlasLoad, reads_rows_and_rejects_malformed_ones) {
    // One row that exercises several rules at once: a CRLF ending, a blank line after it and a
    // country code in lower case that must come out as "US".
    std::istringstream crlf("1\tA\tA\t01\tus\t1.5\t2.5\t1000\tEurope/London\r\n\n");
    auto atlas = Atlas::read(crlf, 2025);
    ASSERT_TRUE(atlas) << atlas.error();
    ASSERT_EQ(atlas->places().size(), 1u);
    const Place& p = atlas->places()[0];
    EXPECT_EQ(p.country, "US");
    // The coordinate's text is kept beside the parsed number, exactly as the row wrote it.
    EXPECT_EQ(p.lat_text, "1.5");
    EXPECT_EQ(atlas->zone_of(p).name, "Europe/London"); // no carriage return left on the last column

    const std::string good = "1\tA\tA\t01\tUS\t1.5\t2.5\t1000\tEurope/London\n";
    // Each row breaks a single rule and is otherwise valid, so a failure points at one check. The
    // range cases sit half a degree outside the limits of 90 and 180.
    const std::pair<const char*, std::string> bad[] = {
        {"too few columns", "2\tB\tB\t01\tUS\t1.5\t2.5\t1000\n"},
        {"too many columns", "2\tB\tB\t01\tUS\t1.5\t2.5\t1000\tEurope/London\textra\n"},
        {"latitude not a number", "2\tB\tB\t01\tUS\tnorth\t2.5\t1000\tEurope/London\n"},
        {"latitude out of range", "2\tB\tB\t01\tUS\t90.5\t2.5\t1000\tEurope/London\n"},
        {"longitude out of range", "2\tB\tB\t01\tUS\t1.5\t-180.5\t1000\tEurope/London\n"},
        {"population not a number", "2\tB\tB\t01\tUS\t1.5\t2.5\tmany\tEurope/London\n"},
        {"no zone", "2\tB\tB\t01\tUS\t1.5\t2.5\t1000\t\n"},
        {"no name", "2\t\tB\t01\tUS\t1.5\t2.5\t1000\tEurope/London\n"},
    };
    for (const auto& [what, row] : bad) {
        SCOPED_TRACE(what);
        std::istringstream in(good + row);
        auto result = Atlas::read(in);
        // Stops here if the row was accepted, since error() may only be called on a failed result.
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().starts_with("line 2:")) << result.error();
    }

    EXPECT_FALSE(Atlas::load("/nonexistent/cities.tsv"));
}

// Folding must go beyond ASCII, because search() compares folded names byte for byte. The Turkish
// dotted capital İ becomes a plain "i", so "İSTANBUL" matches "istanbul".
TEST(FoldCase, lowers_the_scripts_place_names_use) {
    const std::pair<std::string, std::string> cases[] = {
        {"BOSTON", "boston"},
        {"SÃO PAULO", "são paulo"},
        {"ŁÓDŹ", "łódź"},
        {"ÆRØSKØBING", "ærøskøbing"},
        {"İSTANBUL", "istanbul"},
        {"ŸVELINES", "ÿvelines"},
        {"МОСКВА ЁЛКИ", "москва ёлки"},
        {"ΑΘΉΝΑ", "αθήνα"},
        {"HỒ CHÍ MINH", "hồ chí minh"},
        {"東京 ×", "東京 ×"},  // no case, and the multiplication sign is not a letter
        {"A\xC3", "a\xC3"},     // a truncated sequence is kept, not dropped
        {"\xF0\x9F\x8C\x8D", "\xF0\x9F\x8C\x8D"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(fold_case(in), out) << in;
}

// The accepted forms include a leading plus sign and an exponent. Among the rejected ones, "1e400"
// is beyond the range of a double and the twenty-digit number beyond 64 bits; both must fail
// rather than be clamped.
TEST(Numbers, parse_whole_strings_only) {
    EXPECT_EQ(parse_double("-0.12"), -0.12);
    EXPECT_EQ(parse_double("+51.5"), 51.5);
    EXPECT_EQ(parse_double("1e2"), 100.0);
    for (const char* bad : {"", "+", "+-1", "12abc", " 12", "nan", "inf", "1e400", "0x10"})
        EXPECT_FALSE(parse_double(bad)) << bad;
    EXPECT_EQ(parse_int("1000"), 1000);
    for (const char* bad : {"", "1.5", "10 ", "ten", "99999999999999999999"})
        EXPECT_FALSE(parse_int(bad)) << bad;
}

// The smaller offset must be standard time in either hemisphere. Negative offsets follow the same
// rule: New York's -5 h is less than -4 h, so -5 h is standard. Zones without a change give the
// same value twice, including those with half and quarter hours.
TEST(Zones, standard_time_is_the_smaller_offset_of_the_year) {
    struct Case {
        const char* zone;
        std::chrono::seconds standard, daylight;
    };
    const Case cases[] = {
        {"America/New_York", -5h, -4h},
        {"Australia/Sydney", 10h, 11h}, // standard time falls in July
        {"Europe/Dublin", 0h, 1h},      // its data flags winter as the saving period
        {"Asia/Kolkata", 5h + 30min, 5h + 30min},
        {"Asia/Kathmandu", 5h + 45min, 5h + 45min},
        {"America/Sao_Paulo", -3h, -3h}, // no daylight saving since 2019
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const Zone zone = describe_zone(c.zone, 2025);
        // The offsets are optional and are dereferenced below, so an unknown zone has to end the
        // test here.
        ASSERT_TRUE(zone.offsets);
        EXPECT_EQ(zone.offsets->standard, c.standard);
        EXPECT_EQ(zone.offsets->daylight, c.daylight);
    }
    // A name the database lacks gives a null tz and no offsets, and asking for its local time
    // returns nothing instead of using the null pointer.
    const Zone unknown = describe_zone("Ocean/Atlantis", 2025);
    EXPECT_EQ(unknown.tz, nullptr);
    EXPECT_FALSE(unknown.offsets);
    EXPECT_FALSE(local_time_text(unknown, std::chrono::system_clock::now()));
}

TEST(Zones, local_time_is_the_zone_wall_clock) {
    using date::sys_days;
    // The 59 seconds check that the time is cut to the minute, not rounded: 21:30:59 must read
    // 21:30, not 21:31. London is on UTC in December, so the hour stays as it is.
    const auto winter = sys_days(date::year(2026) / 12 / 15) + 21h + 30min + 59s;
    // Noon UTC in July is 08:00 in New York at -4 h and 17:45 in Kathmandu at +5:45, which covers
    // a daylight offset and one that is not a whole hour.
    const auto summer = sys_days(date::year(2025) / 7 / 1) + 12h;
    EXPECT_EQ(local_time_text(describe_zone("Europe/London", 2026), winter), "2026-12-15 21:30");
    EXPECT_EQ(local_time_text(describe_zone("America/New_York", 2025), summer), "2025-07-01 08:00");
    EXPECT_EQ(local_time_text(describe_zone("Asia/Kathmandu", 2025), summer), "2025-07-01 17:45");
}

// Besides the case of the letters, this checks the edges of the lookup: the first and last codes,
// and the user-assigned XK. An unassigned pair, an empty string and codes of the wrong length must
// find nothing, so "USA" may not match through its first two letters.
TEST(Countries, names_codes_in_any_case) {
    EXPECT_EQ(country_name("US"), "United States");
    EXPECT_EQ(country_name("gb"), "United Kingdom");
    EXPECT_EQ(country_name("AD"), "Andorra"); // first and last rows of the table
    EXPECT_EQ(country_name("ZW"), "Zimbabwe");
    EXPECT_EQ(country_name("XK"), "Kosovo");
    for (const char* bad : {"ZZ", "", "U", "USA"})
        EXPECT_FALSE(country_name(bad)) << bad;
}

} // namespace
