/*
 * Exercises the JSON codec in both directions: text parsed into a tree of Value nodes, that tree
 * read into C++ types, and values written back as text. Failures are compared as whole strings, so
 * the wording of an error and its line and column are part of what is pinned here. Parsing can
 * keep or discard positions, which decides whether a later read error can say where it happened.
 * Lone surrogate halves are refused unless the caller picks another mode.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "nimbrel_core/json/codec.hpp"

namespace json = nimbrel_core::json;
using json::Value;

namespace {

// A text that parses yields "<parsed>", so a case that should have failed shows up as a plain
// string mismatch instead of a read of an error that isn't there.
std::string error_of(std::string_view text) {
    auto r = json::parse(text);
    return r ? std::string("<parsed>") : r.error().to_string();
}

TEST(JsonParse, syntax_errors_name_the_fault_and_its_position) {
    // Lines count from 1 and columns count the bytes read on that line. In {"a" 1} the byte in the
    // colon's place is the sixth, hence column 6; input that ends too early is reported at its
    // last byte, so empty text gives column 0.
    const std::pair<const char*, const char*> cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"x", "expected value at line 1 column 1"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"1e999", "number out of range at line 1 column 5"},
        {"\"\\q\"", "invalid escape at line 1 column 3"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"[1]\n x", "trailing characters at line 2 column 2"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(error_of(text), expected) << text;
}

TEST(JsonParse, deep_nesting_is_refused_instead_of_exhausting_the_stack) {
    std::string deep(100000, '[');
    // The error stands at the 129th bracket, so parsing stops there however many follow; the 100
    // levels below stay within the limit.
    EXPECT_EQ(error_of(deep), "recursion limit exceeded at line 1 column 129");
    std::string fine = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(json::parse(fine));
}

TEST(JsonParse, keeps_members_in_order_with_repeated_keys) {
    auto v = json::parse(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(v);
    // Members form a list rather than a map: the second "b" is a third entry holding 3 and doesn't
    // overwrite the first.
    ASSERT_EQ(v->members.size(), 3u);
    EXPECT_EQ(v->members[0].key, "b");
    EXPECT_EQ(v->members[2].value.unsigned_value, 3u);
}

TEST(JsonParse, numbers_keep_their_integer_or_float_nature) {
    // The first two numbers are the largest unsigned and the smallest signed 64-bit integers; the
    // fifth is one above the unsigned maximum.
    auto v = json::parse(R"([18446744073709551615, -9223372036854775808, 30.5, -0, 18446744073709551616, 1E2])");
    ASSERT_TRUE(v);
    const auto& i = v->items;
    EXPECT_EQ(i[0].kind, Value::Kind::Unsigned);
    EXPECT_EQ(i[0].unsigned_value, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(i[1].kind, Value::Kind::Signed);
    EXPECT_EQ(i[1].signed_value, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(i[2].kind, Value::Kind::Float);
    // An integer can't hold a negative zero, so -0 becomes a float. The sign bit is checked
    // because -0.0 compares equal to 0.0.
    EXPECT_EQ(i[3].kind, Value::Kind::Float);
    EXPECT_TRUE(std::signbit(i[3].float_value));
    // An integer too large for 64 bits falls back to a float instead of failing.
    EXPECT_EQ(i[4].kind, Value::Kind::Float);
    EXPECT_EQ(i[5].float_value, 100.0);
}

TEST(JsonParse, escapes_decode_to_utf8) {
    // The two halves d83d and de00 combine into the single code point U+1F600, written as four
    // UTF-8 bytes, not as two three-byte sequences.
    auto v = json::parse(R"("\u00e9\ud83d\ude00\/\n")");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->string, "\xc3\xa9\xf0\x9f\x98\x80/\n");
}

TEST(JsonParse, half_a_surrogate_pair_is_refused_replaced_or_kept) {
    const std::string fffd = "\xEF\xBF\xBD";
    // A kept half is the three bytes of its code point.
    const std::string lead = "\xED\xA0\xBD", trail = "\xED\xB8\x80";
    struct Case {
        const char* text;
        std::string replaced;
        std::string kept;
    };
    const Case cases[] = {
        {R"("a\ud83db")", "a" + fffd + "b", "a" + lead + "b"},                    // leading half, then a letter
        {R"("a\ude00b")", "a" + fffd + "b", "a" + trail + "b"},                   // trailing half alone
        {R"("\ud83d")", fffd, lead},                                               // leading half at the end
        {R"("\ud83d\u00e9")", fffd + "\xC3\xA9", lead + "\xC3\xA9"},              // the next escape is read on its own
        {R"("\ud83d\ud83d\ude00")", fffd + "\xF0\x9F\x98\x80", lead + "\xF0\x9F\x98\x80"}, // a second leading half pairs
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},              // a whole pair is unchanged
    };
    for (const auto& [text, expected, kept] : cases) {
        auto replaced = json::parse(text, json::Positions::Discard, json::LoneSurrogates::Replace);
        ASSERT_TRUE(replaced) << text << ": " << replaced.error().to_string();
        EXPECT_EQ(replaced->string, expected) << text;
        auto keeping = json::parse(text, json::Positions::Discard, json::LoneSurrogates::Keep);
        ASSERT_TRUE(keeping) << text << ": " << keeping.error().to_string();
        EXPECT_EQ(keeping->string, kept) << text;
        // The whole pair is the one case the default mode accepts, so it is left out of the
        // refusal check. The string_view makes this compare characters, not pointers.
        if (std::string_view(text) != R"("\ud83d\ude00")") {
            EXPECT_FALSE(json::parse(text)) << text << " is refused by default";
        }
    }
    // Replacing covers only well-formed escapes that lack their partner; here the second escape
    // has no hex digits.
    auto bad = json::parse(R"("\ud83d\uzzzz")", json::Positions::Discard, json::LoneSurrogates::Replace);
    EXPECT_FALSE(bad) << "an escape that is no escape stays an error";
}

TEST(JsonParse, values_without_positions_give_errors_without_them) {
    auto v = json::parse("[1,\n\"x\"]", json::Positions::Discard);
    ASSERT_TRUE(v);
    auto r = json::read<std::vector<std::uint32_t>>(*v);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "invalid type: string \"x\", expected u32");
    auto t = json::from_text<std::vector<std::uint32_t>>("[1,\n\"x\"]");
    EXPECT_EQ(t.error().to_string(), "invalid type: string \"x\", expected u32 at line 2 column 3");
}

TEST(JsonWrite, numbers_are_shortest_with_a_fraction_or_an_exponent) {
    // Plain notation covers 0.00001 and 1234567890123456.0, while 0.000001 and 1e16 take an
    // exponent. Whole values get ".0" so that they don't read back as integers. JSON has no NaN or
    // infinity, so both become null.
    const std::pair<double, const char*> cases[] = {
        {8.0, "8.0"},
        {51.5074, "51.5074"},
        {-0.1278, "-0.1278"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e-7, "1e-7"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1234567890123456.0, "1234567890123456.0"},
        {1e16, "1e16"},
        {1.5e300, "1.5e300"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(json::format_number(value), text);
}

TEST(JsonWrite, strings_escape_only_quotes_backslashes_and_control_characters) {
    auto text = json::to_text(std::string("a\"b\\\n\t"));
    ASSERT_TRUE(text);
    // Inside the raw string \n and \t are a backslash and a letter, two characters each, which is
    // how the size reaches 12.
    EXPECT_EQ(*text, R"("a\"b\\\n\t")");
    EXPECT_EQ(text->size(), 12u); // ten characters between the quotes
    EXPECT_EQ(*json::to_text(std::string("\b\f\r\x01\x1f/\xc3\xa9\x7f")), "\"\\b\\f\\r\\u0001\\u001f/\xc3\xa9\x7f\"");
}

TEST(JsonWrite, pretty_layout_indents_two_spaces_and_keeps_empty_containers_short) {
    // The calls give only the structure; commas, line feeds and indentation come from the writer.
    // Each begin is matched by its end before take() hands over the text.
    json::Writer w(json::Style::Pretty);
    w.begin_object();
    w.key("a");
    w.unsigned_integer(1);
    w.key("b");
    w.begin_array();
    w.boolean(true);
    w.null();
    w.end_array();
    w.key("c");
    w.begin_object();
    w.end_object();
    w.key("d");
    w.begin_array();
    w.end_array();
    w.end_object();
    EXPECT_EQ(w.take(), "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null\n  ],\n  \"c\": {},\n  \"d\": []\n}");
}

TEST(JsonRead, primitive_errors_name_the_value_and_the_expectation) {
    // The tag's value is ignored and only its type selects the read. The parse result is
    // dereferenced unchecked, so every text passed in must be valid JSON.
    auto err = [](std::string_view text, auto tag) {
        using T = decltype(tag);
        auto v = json::parse(text, json::Positions::Discard);
        auto r = json::read<T>(*v);
        return r ? std::string("<ok>") : r.error().to_string();
    };
    // "Invalid value" means the right kind of number outside the range, "invalid type" the wrong
    // kind. That is why 30.0 is refused for an integer although it is whole.
    EXPECT_EQ(err("-1", std::uint64_t{}), "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(err("30.5", std::uint64_t{}), "invalid type: floating point `30.5`, expected u64");
    EXPECT_EQ(err("30.0", std::uint64_t{}), "invalid type: floating point `30.0`, expected u64");
    EXPECT_EQ(err("\"30\"", std::uint64_t{}), "invalid type: string \"30\", expected u64");
    // 4294967296 is 2^32, one more than a u32 can hold.
    EXPECT_EQ(err("4294967296", std::uint32_t{}), "invalid value: integer `4294967296`, expected u32");
    EXPECT_EQ(err("null", bool{}), "invalid type: null, expected a boolean");
    EXPECT_EQ(err("true", std::string{}), "invalid type: boolean `true`, expected a string");
    EXPECT_EQ(err("{}", double{}), "invalid type: map, expected f64");
    EXPECT_EQ(err("[]", std::string{}), "invalid type: sequence, expected a string");
    // An optional names the expectation of the type it wraps.
    EXPECT_EQ(err("7", std::optional<std::string>{}), "invalid type: integer `7`, expected a string");
    EXPECT_EQ(err("-129", std::int8_t{}), "invalid value: integer `-129`, expected i8");
    EXPECT_EQ(err("18446744073709551615", std::uint64_t{}), "<ok>");
    // The reverse of the 30.0 case is allowed: an integer is accepted where a double is wanted.
    EXPECT_EQ(err("45", double{}), "<ok>");
}

} // namespace
