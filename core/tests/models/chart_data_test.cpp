/*
 * Tests the JSON form of chart options and of the orbs, house system and zodiac system inside
 * them. The default orbs text serves both as the expected output and as a building block for
 * larger inputs, so a change in the defaults or in the field order shows up in several tests.
 * Error texts are compared whole, and the last test does the same for the diagnostic text.
 */
#include "nimbrel_core/models/chart_data.hpp"

#include <gtest/gtest.h>

namespace json = nimbrel_core::json;
using namespace nimbrel_core::models;

namespace {

constexpr const char* default_orbs_text =
    R"({"conjunction":8.0,"opposition":8.0,"square":6.0,"trine":6.0,"sextile":4.0,"inconjunct":3.0,"semisextile":3.0,"semisquare":2.0,"sesquiquadrate":2.0,"quintile":2.0,"biquintile":2.0})";

// Gives "<ok>" or the error for reading text as T. Positions are discarded so that the messages
// end without a line and column.
template <class T>
std::string read_error(std::string_view text) {
    auto v = json::parse(text, json::Positions::Discard);
    if (!v)
        return "syntax: " + v.error().to_string();
    auto r = json::read<T>(*v);
    return r ? "<ok>" : r.error().to_string();
}

TEST(AspectOrbs, defaults_write_compact_in_field_order) {
    EXPECT_EQ(*json::to_text(AspectOrbs::defaults()), default_orbs_text);
}

TEST(AspectOrbs, integer_orbs_read_as_floats_and_write_back_with_a_fraction) {
    // The unknown key "extra" holds a nested value, which must be skipped as a whole. The integer
    // 8 has to come back as 8.0, since the output is compared with the default text character by
    // character.
    auto orbs = json::from_text<AspectOrbs>(
        R"({"conjunction":8,"opposition":8,"square":6,"trine":6,"sextile":4,"inconjunct":3,"semisextile":3,"semisquare":2,"sesquiquadrate":2,"quintile":2,"biquintile":2,"extra":{"x":[1]}})");
    ASSERT_TRUE(orbs) << orbs.error().to_string();
    EXPECT_EQ(*orbs, AspectOrbs::defaults());
    EXPECT_EQ(*json::to_text(*orbs), default_orbs_text);
}

TEST(AspectOrbs, no_range_is_imposed) {
    // Negative, zero and very large orbs must survive a round trip unchanged; reading checks the
    // type, not the size.
    AspectOrbs o;
    o.conjunction = -1.5;
    o.opposition = 0.0;
    o.square = 1e9;
    auto back = json::from_text<AspectOrbs>(*json::to_text(o));
    EXPECT_EQ(back, o);
}

TEST(AspectOrbs, missing_keys_and_short_arrays_are_rejected) {
    // Nothing is filled in from the defaults: with just two keys given, the first absent one in
    // field order is named. The array form likewise needs all eleven values.
    EXPECT_EQ(read_error<AspectOrbs>(R"({"conjunction":8,"opposition":8})"), "missing field `square`");
    EXPECT_EQ(read_error<AspectOrbs>("[8,8,6,6,4,3,3,2,2,2]"),
              "invalid length 10, expected struct AspectOrbs with 11 elements");
    EXPECT_EQ(read_error<AspectOrbs>("[8,8,6,6,4,3,3,2,2,2,2]"), "<ok>");
    EXPECT_EQ(read_error<AspectOrbs>(R"([8,8,6,6,4,3,3,2,2,2,"2"])"), "invalid type: string \"2\", expected f64");
}

TEST(ChartOptions, object_and_array_forms) {
    const std::string orbs = default_orbs_text;
    // The array order is house system, zodiac system, orbs, aspects, midpoints, minor objects.
    // Five values are too few and seven too many, because no member here is optional. A number
    // does not stand for a boolean, so 0 is refused where false is accepted.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"house_system":"Koch","zodiac_system":"Tropical","aspect_orbs":)" + orbs +
             R"(,"include_aspects":true,"include_minor_objects":true})",
         "missing field `include_midpoints`"},
        {R"({"house_system":"Koch","zodiac_system":"Tropical","aspect_orbs":)" + orbs +
             R"(,"include_aspects":true,"include_midpoints":false,"include_minor_objects":true,"theme":"Dark"})",
         "<ok>"},
        {R"(["Whole",{"Sidereal":null},)" + orbs + ",false,false,true]", "<ok>"},
        {R"(["Whole",{"Sidereal":null},)" + orbs + ",false,false]",
         "invalid length 5, expected struct ChartOptions with 6 elements"},
        {R"(["Whole","Tropical",)" + orbs + ",false,false,true,1]", "invalid length 7, expected fewer elements in array"},
        {R"(["Whole","Tropical",)" + orbs + ",0,false,true]", "invalid type: integer `0`, expected a boolean"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(read_error<ChartOptions>(text), expected) << text;
}

TEST(HouseSystem, reads_names_and_single_key_maps_only) {
    // A variant may be a plain string or a map with that name as its one key and null as the
    // value. Names match by exact case, so `koch` is unknown. A map with no key or with two is
    // refused before any variant is chosen, and a value other than null is refused even under a
    // known name.
    const std::pair<const char*, const char*> cases[] = {
        {R"("Whole")", "<ok>"},
        {R"({"Koch":null})", "<ok>"},
        {R"("koch")", "unknown variant `koch`, expected one of `Placidus`, `Koch`, `Equal`, `Whole`, `Campanus`, "
                      "`Regiomontanus`, `Topocentric`"},
        {R"("Whole Sign")", "unknown variant `Whole Sign`, expected one of `Placidus`, `Koch`, `Equal`, `Whole`, "
                            "`Campanus`, `Regiomontanus`, `Topocentric`"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"({"Koch":null,"Equal":null})", "invalid value: map, expected map with a single key"},
        {R"({"Koch":1})", "invalid type: integer `1`, expected unit variant"},
        {"3", "invalid type: integer `3`, expected string or map"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(read_error<HouseSystem>(text), expected) << text;
    EXPECT_EQ(json::from_text<HouseSystem>(R"({"Topocentric":null})"), HouseSystem::Topocentric);
}

TEST(ZodiacSystem, two_variant_errors_read_naturally) {
    EXPECT_EQ(read_error<ZodiacSystem>(R"({"Sidereal":null})"), "<ok>");
    EXPECT_EQ(read_error<ZodiacSystem>(R"({"Sidereal":1})"), "invalid type: integer `1`, expected unit variant");
    // Two variants are joined with "or", while the seven house systems above are listed after "one
    // of".
    EXPECT_EQ(read_error<ZodiacSystem>(R"("sidereal")"), "unknown variant `sidereal`, expected `Tropical` or `Sidereal`");
}

TEST(ChartOptions, diagnostic_form_lists_every_field) {
    // The flags alternate true, false, true, so swapping neighbouring ones would change the text.
    // Biquintile is moved from 2.0 to 2.5 to show that the object's own values are printed.
    ChartOptions o{HouseSystem::Whole, ZodiacSystem::Sidereal, AspectOrbs::defaults(), true, false, true};
    o.aspect_orbs.biquintile = 2.5;
    EXPECT_EQ(debug_string(o),
              "ChartOptions { house_system: Whole, zodiac_system: Sidereal, aspect_orbs: AspectOrbs { conjunction: 8.0, "
              "opposition: 8.0, square: 6.0, trine: 6.0, sextile: 4.0, inconjunct: 3.0, semisextile: 3.0, semisquare: "
              "2.0, sesquiquadrate: 2.0, quintile: 2.0, biquintile: 2.5 }, include_aspects: true, include_midpoints: "
              "false, include_minor_objects: true }");
}

} // namespace
