#include "nimbrel_core/base/try.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <string>

#include "base/source_tree.hpp"

namespace {

// A lower layer's result, with an error type of its own.
std::expected<int, std::string> parse_digit(char c) {
    if (c < '0' || c > '9')
        return std::unexpected(std::string("not a digit: ") + c);
    return c - '0';
}

std::expected<int, std::string> sum_of(char a, char b) { return TRY(parse_digit(a)) + TRY(parse_digit(b)); }

TEST(Try, passes_a_lower_layers_own_error_up_and_yields_the_value_otherwise) {
    EXPECT_EQ(sum_of('3', '4'), 7);
    EXPECT_EQ(sum_of('3', 'x').error(), "not a digit: x");
    EXPECT_EQ(sum_of('y', 'x').error(), "not a digit: y");
    EXPECT_EQ(MUST(parse_digit('5')), 5);
}

// The error module depends on the JSON and date layers below it, so the
// macro that those layers use must sit on a floor beneath them all, and that
// floor depends on nothing of ours.
TEST(Try, sits_on_the_floor_below_every_module_that_uses_it) {
    std::size_t users = 0;
    for (const auto& file : product_sources()) {
        EXPECT_EQ(file.text.find("nimbrel_core/error/try.hpp"), std::string::npos) << file.path;
        if (file.path.starts_with("core/nimbrel_core/base/")) {
            for (auto at = file.text.find("#include \"nimbrel_core/"); at != std::string::npos;
                 at = file.text.find("#include \"nimbrel_core/", at + 1)) {
                EXPECT_EQ(file.text.compare(at, 28, "#include \"nimbrel_core/base/"), 0)
                    << file.path << " includes a module above the floor";
            }
        }
        // The layers beneath the error module reach the macro without it.
        if (file.path.starts_with("core/nimbrel_core/json/") || file.path.starts_with("core/nimbrel_core/utils/")) {
            EXPECT_EQ(file.text.find("nimbrel_core/error/"), std::string::npos) << file.path;
        }
        users += file.text.find("TRY(") != std::string::npos;
    }
    EXPECT_GT(users, 10u);
}

} // namespace
