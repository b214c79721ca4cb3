#pragma once

// Reading JSON text without building its values: for callers that keep a
// value as text (a store file of tens of megabytes) and only need to know
// that it is well formed, where it ends and whether the tree reader
// (`parse`) could hold it.

#include <cstddef>
#include <string>
#include <string_view>

#include "nimbrel_core/json/value.hpp"

namespace nimbrel_core::json {

// What the tree reader refuses although the text is well-formed JSON.
struct ScanInfo {
    // The deepest nesting of containers inside the value: 0 for a number or
    // a text, 1 for [1, 2], 2 for [[1]].
    int depth = 0;
    // A number that no double holds (1e400, 1e-400).
    bool number_out_of_range = false;
    // A \u escape of half a surrogate pair without its other half.
    bool lone_surrogate = false;
};

// Reads one JSON value from `text` at `pos` (white space before it is
// skipped): checks that it is well formed, appends its text to `out` with
// the white space outside strings left out, and moves `pos` past it. There
// is no nesting limit: the reader keeps its own stack, not the thread's.
// Errors carry the reader's texts ("EOF while parsing a value") without a
// position.
[[nodiscard]] JsonResult<ScanInfo> scan_value(std::string_view text, std::size_t& pos, std::string& out);

// Skips white space in `text` from `pos`.
void skip_space(std::string_view text, std::size_t& pos);

// `compact` (text as `scan_value` leaves it) laid out as `Style::Pretty`
// writes it, at an indent of `level` two-space steps, appended to `out`.
void append_pretty(std::string& out, std::string_view compact, int level);

} // namespace nimbrel_core::json
