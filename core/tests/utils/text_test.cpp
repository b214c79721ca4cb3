#include "nimbrel_core/utils/text.hpp"

#include <gtest/gtest.h>

using namespace nimbrel_core::utils;

namespace {

TEST(Utf8Lossy, replaces_each_maximal_ill_formed_part_once) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"a\xFF" "b", "a\uFFFD" "b"},
        {"\xE2\x82", "\uFFFD"},            // a truncated three-byte sequence is one replacement
        {"\xE2\x82x", "\uFFFDx"},
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"}, // a surrogate: every byte is its own fault
        {"\xF0\x9F\x98", "\uFFFD"},
        {"\xC0\xAF", "\uFFFD\uFFFD"},       // an overlong form
        {"\x80\x80", "\uFFFD\uFFFD"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(to_utf8_lossy(in), out);
}

TEST(Whitespace, unicode_spaces_split_and_trim) {
    EXPECT_EQ(split_whitespace(" a\u00A0b\u3000c\t\n"), (std::vector<std::string_view>{"a", "b", "c"}));
    EXPECT_TRUE(split_whitespace(" \u2003 ").empty());
    EXPECT_EQ(trim("\u00A0 London \u2009"), "London");
    EXPECT_EQ(trim("\xE2\x80"), "\xE2\x80"); // a broken tail is not white space
}

TEST(ToUpper, full_unicode_mapping) {
    EXPECT_EQ(to_upper("Strauß"), "STRAUSS");
    EXPECT_EQ(to_upper("Zoë Ångström"), "ZOË ÅNGSTRÖM");
    EXPECT_EQ(to_upper("Σοφία"), "ΣΟΦΊΑ");
    EXPECT_EQ(to_upper("ﬁona"), "FIONA");
}

TEST(DisplayF64, shortest_without_exponent) {
    EXPECT_EQ(display_f64(91.0), "91");
    EXPECT_EQ(display_f64(-95.25), "-95.25");
    EXPECT_EQ(display_f64(1e-7), "0.0000001");
    EXPECT_EQ(display_f64(1e21), "1000000000000000000000");
    EXPECT_EQ(display_f64(0.1 + 0.2), "0.30000000000000004");
}

} // namespace

// A name or place with right-to-left letters or bidirectional controls is
// isolated where a report shows it, and whatever it leaves open is closed
// inside the isolate, so that an override cannot run on into the words
// after it ("Natal Chart for X\n" reversed to the line's end).
TEST(IsolateUserText, right_to_left_text_and_controls_cannot_reorder_their_neighbours) {
    const std::string fsi = "\u2068", pdi = "\u2069", rlo = "\u202E", pdf = "\u202C", rli = "\u2067";
    const std::pair<std::string, std::string> cases[] = {
        {"Ada Lovelace", "Ada Lovelace"},
        {"Żółć Gdańsk", "Żółć Gdańsk"},
        {"", ""},
        {"דוד", fsi + "דוד" + pdi},
        {"Ali " + rlo + "evil", fsi + "Ali " + rlo + "evil" + pdf + pdi},
        {rlo + "a" + pdf + "b", fsi + rlo + "a" + pdf + "b" + pdi},
        {rli + rlo + "x", fsi + rli + rlo + "x" + pdf + pdi + pdi},
        // A terminator without its opener would close the isolate around
        // the name: it is left out of the shown text.
        {"x" + pdi + rlo + "y", fsi + "x" + rlo + "y" + pdf + pdi},
        {"x" + pdf, fsi + "x" + pdi},
        // An isolate's end closes the embeddings opened inside it.
        {rli + rlo + "a" + pdi + "b", fsi + rli + rlo + "a" + pdi + "b" + pdi},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(nimbrel_core::utils::isolate_user_text(text), shown) << text;
}
