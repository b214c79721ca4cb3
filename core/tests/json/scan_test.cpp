/*
 * Checks the text scanner against the tree reader and the pretty writer. Each accepted text goes
 * through scan_value, and both the input and the scanner's output are then parsed and written
 * again, so equal text shows that no value changed. Limits that stop a tree from holding a value
 * are looked up in the returned info instead of being treated as errors.
 */
#include "nimbrel_core/json/scan.hpp"

#include <gtest/gtest.h>

#include "nimbrel_core/json/codec.hpp"

namespace json = nimbrel_core::json;

namespace {

// The scanner takes what the tree reader takes and refuses what it
// refuses, and its text reads back to the same value.
TEST(Scan, agrees_with_the_tree_reader) {
    // The last number is 2^64, one more than an unsigned 64-bit integer holds, so it must pass
    // without fitting an integer type.
    const char* good[] = {
        R"( {"a" : [1, -2, 3.5e2, true, false, null], "b": {"c": "d\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"}} )",
        R"([])", R"({})", R"([[], {}, [{}]])", R"("é")", "0", "-0", "18446744073709551616",
    };
    for (const char* text : good) {
        std::size_t pos = 0;
        std::string out;
        auto info = json::scan_value(text, pos, out);
        ASSERT_TRUE(info) << text << ": " << info.error().to_string();
        // scan_value may stop right after the value, so trailing space is skipped before pos is
        // compared with the full length.
        json::skip_space(text, pos);
        EXPECT_EQ(pos, std::string_view(text).size()) << text;
        auto tree = json::parse(text);
        auto again = json::parse(out);
        ASSERT_TRUE(tree && again) << out;
        json::Writer a, b;
        json::write(a, *tree);
        json::write(b, *again);
        EXPECT_EQ(a.take(), b.take()) << text;
    }
    const char* bad[] = {
        "", "[1,]", "[1 2]", R"({"a" 1})", R"({"a":1,})", "{1:2}", "01", "1.", "1e", "-", "tru", "[", R"("a)",
        "\"\x01\"", R"("\x")", R"("\u12")", "\"\xff\"", "nul", "[}", "{]",
    };
    for (const char* text : bad) {
        std::size_t pos = 0;
        std::string out;
        EXPECT_FALSE(json::scan_value(text, pos, out)) << text;
        EXPECT_FALSE(json::parse(text)) << text;
    }
}

// What the tree reader cannot hold is reported, not refused, and the
// nesting is counted without the thread's stack.
TEST(Scan, reports_what_the_tree_reader_cannot_hold) {
    // Depth counts open containers: a bare number is 0, and {"a":[{"b":[]}]} opens four. 1e-400 is
    // out of range too, as it underflows a double.
    const struct {
        std::string text;
        int depth;
        bool out_of_range, lone;
    } cases[] = {
        {"1e400", 0, true, false},
        {"[-1e400]", 1, true, false},
        {"1e-400", 0, true, false},
        {R"(["\ud800"])", 1, false, true},
        {R"("\udc00\ud800x")", 0, false, true},
        {std::string(100000, '[') + std::string(100000, ']'), 100000, false, false},
        {R"({"a":[{"b":[]}]})", 4, false, false},
    };
    for (const auto& c : cases) {
        std::size_t pos = 0;
        std::string out;
        auto info = json::scan_value(c.text, pos, out);
        ASSERT_TRUE(info) << c.text.substr(0, 20);
        EXPECT_EQ(info->depth, c.depth) << c.text.substr(0, 20);
        EXPECT_EQ(info->number_out_of_range, c.out_of_range) << c.text.substr(0, 20);
        EXPECT_EQ(info->lone_surrogate, c.lone) << c.text.substr(0, 20);
    }
}

// The string member holds brackets, commas, colons and an escaped quote, which must not be taken
// for structure when the compact text is laid out.
TEST(Scan, lays_out_text_as_the_pretty_writer_does) {
    auto tree = json::parse(R"({"a":[1,{"b":"x,:{}[]\"y"},[],{}],"c":{}})");
    ASSERT_TRUE(tree);
    json::Writer pretty(json::Style::Pretty), compact;
    json::write(pretty, *tree);
    json::write(compact, *tree);
    std::string out;
    json::append_pretty(out, compact.take(), 0);
    EXPECT_EQ(out, pretty.take());
}

} // namespace
