/*
 * Checks how text turns into chart settings, from single values up to whole switch lists. The
 * value parsers are tested with tables that pair a text with the number expected, or with nullopt
 * where the text must be refused. The switch tests start from default_request(), let
 * apply_switches change that Request in place, and then read its fields or the error text.
 * Toggling switches depend on the state they find, so the table-driven cases each build a fresh
 * Request. The last test covers splitting settings text into words.
 */
#include "options.hpp"

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(EngineValues, times_zones_and_coordinates) {
    // Results are hours from midnight as a fraction: "2:05pm" is 14 + 5/60. With am or pm the hour
    // 12 wraps, so "12:00:07am" is just 7/3600, while "13:00pm" is refused.
    const std::pair<const char*, std::optional<double>> times[] = {
        {"14:30", 14.5},  {"14:30:00", 14.5}, {"2:05pm", 14 + 5 / 60.0}, {"02:05pm", 14 + 5 / 60.0},
        {"12:00am", 0.0}, {"12:00pm", 12.0},  {"11:59pm", 23 + 59 / 60.0}, {"9:41PM", 21 + 41 / 60.0},
        {"24:00", std::nullopt}, {"13:00pm", std::nullopt}, {"12:60", std::nullopt}, {"noon", std::nullopt},
        // A birth moment to the second, in both forms the charts are given.
        {"14:05:33", 14 + 5 / 60.0 + 33 / 3600.0}, {"02:05:33pm", 14 + 5 / 60.0 + 33 / 3600.0},
        {"7:24:39am", 7 + 24 / 60.0 + 39 / 3600.0}, {"12:00:07am", 7 / 3600.0}, {"2:05:60pm", std::nullopt},
    };
    for (const auto& [text, value] : times) {
        auto got = parse_time(text);
        // This must be an ASSERT: it ends the test on a mismatch, so the dereference below never
        // touches an empty optional.
        ASSERT_EQ(got.has_value(), value.has_value()) << text;
        if (value) {
            EXPECT_NEAR(*got, *value, 1e-9) << text;
        }
    }
    // West is positive here, so "5W" gives 5 and "5E" gives -5. Digits after a point are a decimal
    // fraction, those after a colon are minutes: "-5.50" and "5:30E" both give -5.5.
    const std::pair<const char*, std::optional<double>> zones[] = {
        {"5", 5.0},      {"-5.50", -5.5}, {"-5.75", -5.75}, {"+3", 3.0}, {"-0", 0.0}, {"5.0", 5.0},
        {"5W", 5.0},     {"5E", -5.0},    {"5:30E", -5.5},  {"x", std::nullopt},
    };
    for (const auto& [text, value] : zones) {
        auto got = parse_zone(text);
        ASSERT_EQ(got.has_value(), value.has_value()) << text;
        if (value) {
            // Exact comparison works because these halves and quarters have exact binary forms.
            // Negative zero equals 0.0, so "-0" passes with either sign.
            EXPECT_EQ(*got, *value) << text;
        }
    }
    // Results are positive to the east, but a number without a letter counts as west, so "122.5"
    // gives -122.5. With two fields 60 minutes carry over ("73W60" is -74) and 61 are refused;
    // with three fields 60 is refused as well.
    const std::pair<const char*, std::optional<double>> longitudes[] = {
        {"74W00", -74.0}, {"0E00", 0.0}, {"0W07", -7 / 60.0}, {"73W60", -74.0}, {"18E57", 18 + 57 / 60.0},
        {"122.5", -122.5}, {"181E00", std::nullopt}, {"74N00", std::nullopt}, {"74W61", std::nullopt},
        // Degrees, minutes and seconds: each field below 60, the seconds digits.
        {"34:52:52W", -(34 + 52 / 60.0 + 52 / 3600.0)}, {"34W52'52", -(34 + 52 / 60.0 + 52 / 3600.0)},
        {"2:20:55E", 2 + 20 / 60.0 + 55 / 3600.0}, {"34:52:52.5W", -(34 + 52 / 60.0 + 52.5 / 3600.0)},
        {"34:52:60W", std::nullopt}, {"34:52:5xW", std::nullopt}, {"34:52:W", std::nullopt},
        {"34:60:30W", std::nullopt}, {"34:52:+5W", std::nullopt}, {"34:52:52:1W", std::nullopt},
        // Off the globe or no number at all, as a damaged atlas row would give.
        {"180", -180.0}, {"180.0001", std::nullopt}, {"-1e308", std::nullopt}, {"nan", std::nullopt},
        {"inf", std::nullopt}, {"-inf", std::nullopt},
    };
    for (const auto& [text, value] : longitudes) {
        auto got = parse_longitude(text);
        ASSERT_EQ(got.has_value(), value.has_value()) << text;
        if (value) {
            EXPECT_NEAR(*got, *value, 1e-9) << text;
        }
    }
    // North is positive, and unlike a longitude a bare number keeps its sign. Sixty minutes carry
    // here too: "10N60" is 11.
    EXPECT_NEAR(*parse_latitude("10N60"), 11.0, 1e-9);
    EXPECT_NEAR(*parse_latitude("33S52"), -(33 + 52 / 60.0), 1e-9);
    EXPECT_FALSE(parse_latitude("91N00"));
    for (const char* off : {"91", "-90.5", "1e308", "nan", "-nan", "inf", "91:00N"})
        EXPECT_FALSE(parse_latitude(off)) << off;
    EXPECT_NEAR(*parse_latitude("8:03:14S"), -(8 + 3 / 60.0 + 14 / 3600.0), 1e-9);
    EXPECT_NEAR(*parse_latitude("40N43"), 40 + 43 / 60.0, 1e-9);
    EXPECT_NEAR(*parse_latitude("-8.05389"), -8.05389, 1e-9);
    EXPECT_FALSE(parse_latitude("8:03:60S"));
    EXPECT_FALSE(parse_latitude("8:03:1aS"));
}

TEST(EngineSwitches, prefixes_restrictions_and_values_by_position) {
    Request r = default_request();
    EXPECT_FALSE(r.restricted[Chiron]);
    // -RA0 restricts the aspects and then frees those it names, which is why Opp ends up free and
    // Squ does not.
    ASSERT_TRUE(apply_switches(r, {"-R", "-RT", "Moon", "-C", "-RA0", "Con", "Opp"}));
    EXPECT_TRUE(r.restricted[Chiron]);
    EXPECT_TRUE(r.restricted[EastPoint]);
    EXPECT_FALSE(r.restricted[NorthNode]);
    // The transiting Moon is off by default, so -RT Moon turns it on.
    EXPECT_FALSE(r.transit_restricted[Moon]);
    EXPECT_TRUE(r.transit_restricted[Chiron]);
    EXPECT_TRUE(r.cusp_objects);
    EXPECT_FALSE(r.restricted[Cusp5]);
    EXPECT_FALSE(r.aspect_restricted[Opp]);
    EXPECT_TRUE(r.aspect_restricted[Squ]);
    // This runs on the Request left by the call above. -R0 comes last and takes objects by number:
    // Sun and Pluto end up free, while the unlisted Mercury and Ascendant are restricted.
    ASSERT_TRUE(apply_switches(r, {"=R", "Mars", "_R", "Chiron", "-R0", "1", "2", "10"}));
    EXPECT_FALSE(r.restricted[Sun]);
    EXPECT_FALSE(r.restricted[Pluto]);
    EXPECT_TRUE(r.restricted[Mercury]);
    EXPECT_TRUE(r.restricted[Ascendant]);

    Request names = default_request();
    // Parameters are taken by position, so a leading dash does not start a new switch: "-Dash
    // Name" is the name for -zi, and "-5.50" is the sixth value of -qb, the zone.
    ASSERT_TRUE(apply_switches(names, {"-zi", "-Dash Name", "Place", "-qb", "+3", "05", "2024", "12:00", "0", "-5.50", "0E00", "0N00"}));
    EXPECT_EQ(names.name, "-Dash Name");
    EXPECT_EQ(names.chart1->month, 3);
    EXPECT_EQ(names.chart1->zone, -5.5);
}

TEST(EngineSwitches, cusp_switch_prefixes_and_accepted_no_ops) {
    // The cusps start off; "-" toggles, "=" forces on, "_" forces off. The
    // South Node belongs to the minor set a bare -R toggles.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{}, false},           {{"-C"}, true},        {{"-C", "-C"}, false}, {{"=C"}, true},
        {{"=C", "=C"}, true},  {{"_C", "-C"}, true},  {{"-C", "_C"}, false}, {{"_Y8", "_C", "-YQ", "0", "-C"}, true},
        {{"=Y8", "-Y8"}, false},
    };
    // Switches apply from left to right: in the longest case _C forces the cusps off, -YQ takes
    // the "0" as its parameter, and the final -C toggles them on.
    for (const auto& [args, on] : cases) {
        Request r = default_request();
        ASSERT_TRUE(apply_switches(r, args)) << args.size();
        EXPECT_EQ(r.cusp_objects, on) << args.size();
        EXPECT_EQ(r.restricted[Cusp2], !on);
        EXPECT_EQ(r.restricted[Descendant], !on);
        // The Ascendant and Midheaven stay available whether the cusps are on or off; the
        // Descendant follows the cusps.
        EXPECT_FALSE(r.restricted[Ascendant]);
        EXPECT_FALSE(r.restricted[Midheaven]);
    }
    Request r = default_request();
    EXPECT_FALSE(r.restricted[SouthNode]);
    ASSERT_TRUE(apply_switches(r, {"-R"}));
    EXPECT_TRUE(r.restricted[SouthNode]);
    EXPECT_FALSE(r.restricted[NorthNode]);
}

TEST(EngineSwitches, errors_name_the_switch_and_the_parameter) {
    // Parameters are numbered from 1 in the messages. Day 30 fails because the month is February,
    // and "-qx" is reported as -q with "-v" counted among the two values given.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"-q", "2", "30", "2024", "12:00"}, "Value 30 passed to parameter #2 of switch -q out of range."},
        {{"-qx", "1", "-v"}, "Too few parameters to switch -q (2 given, 4 required)"},
        {{"-qa", "13", "1", "2024", "12:00", "0", "0E00", "0N00"}, "Value 13 passed to parameter #1 of switch -qa out of range."},
        {{"-q", "1", "1", "2024", "25:00"}, "Value 25:00 passed to parameter #4 of switch -q out of range."},
        {{"-zl", "74X00", "40N43"}, "Value 74X00 passed to parameter #1 of switch -zl out of range."},
        {{"-z", "99"}, "Value 99 passed to parameter #1 of switch -z out of range."},
        {{"-foo"}, "Unknown switch '-foo'."},
        {{"stray"}, "Unknown switch 'stray'."},
        {{"-r", "chart.dat", "nul"}, "Charts are read from the command line only; pass nul to switch -r."},
    };
    for (const auto& [args, message] : cases) {
        Request r = default_request();
        auto result = apply_switches(r, args);
        ASSERT_FALSE(result) << message;
        EXPECT_EQ(result.error(), message);
    }
}

TEST(EngineSettings, words_skip_comments_and_keep_quoted_groups) {
    // A semicolon drops the rest of its line, so ";-R" yields no word. Quotes keep "Ada Lovelace"
    // as one word and are removed themselves.
    EXPECT_EQ(settings_words("-z 0 ; zone\n-zi \"Ada Lovelace\" London\n;-R\n"),
              (std::vector<std::string>{"-z", "0", "-zi", "Ada Lovelace", "London"}));
}

} // namespace
