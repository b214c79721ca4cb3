#pragma once

// Small helpers over RE2 for the listing parsers: every pattern is compiled
// once per process (a function-local static at the call site) and these
// helpers only search.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

namespace nimbrel_core::utils {

// The groups of one match: [0] the whole match, [n] group n (empty when the
// group did not take part).
using Groups = std::vector<std::string_view>;

// The leftmost match of `re` in `text`.
std::optional<Groups> find_first(const RE2& re, std::string_view text);

// Whether the whole of `text` matches `re`.
std::optional<Groups> match_whole(const RE2& re, std::string_view text);

// Every non-overlapping match of `re` in `text`, left to right.
std::vector<Groups> find_all(const RE2& re, std::string_view text);

// `text` with every non-overlapping match replaced by what `replace` makes
// of its groups.
std::string replace_all(const RE2& re, std::string_view text, const std::function<std::string(const Groups&)>& replace);

// Every occurrence of `from` replaced by `to`, left to right, non-overlapping.
std::string replace_text(std::string_view text, std::string_view from, std::string_view to);

// The lines of `text`: split at line feeds, a carriage return before a line
// feed dropped, no empty last line after a final line feed.
std::vector<std::string_view> split_lines(std::string_view text);

} // namespace nimbrel_core::utils
