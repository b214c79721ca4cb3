#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel_core::json {

// Where a value ends in the text it was parsed from; line 0 means the value
// was not parsed with positions (command arguments), so errors carry none.
struct Position {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// A failure to parse JSON text or to map a value onto a record. `message`
// is the reader's text ("missing field `name`"); `to_string` appends the
// position when one is known ("... at line 3 column 5").
struct [[nodiscard]] JsonError {
    std::string message;
    Position position;

    std::string to_string() const;
    bool operator==(const JsonError& other) const { return to_string() == other.to_string(); }
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

struct Member;

// A parsed JSON document. Unlike a map-based tree it keeps object members in
// text order and keeps repeated keys, so that record readers can reject them.
struct Value {
    enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0; // Kind::Unsigned: a non-negative integer
    std::int64_t signed_value = 0;    // Kind::Signed: a negative integer
    double float_value = 0.0;         // Kind::Float: any other number
    std::string string;
    std::vector<Value> items;
    std::vector<Member> members;
    Position end;

    static Value null();
    static Value from_bool(bool b);
    static Value from_uint(std::uint64_t u);
    static Value from_int(std::int64_t i);
    static Value from_double(double d);
    static Value from_string(std::string s);
    static Value array(std::vector<Value> items);
    static Value object(std::vector<Member> members);

    bool is_null() const { return kind == Kind::Null; }
    bool is_number() const { return kind == Kind::Unsigned || kind == Kind::Signed || kind == Kind::Float; }
    // The first member named `key`, or null.
    const Value* find(std::string_view key) const;
    // How serde-style errors name this value: "null", "boolean `true`",
    // "integer `5`", "floating point `2.5`", "string \"x\"", "sequence", "map".
    std::string unexpected() const;
};

struct Member {
    std::string key;
    Value value;
    Position key_end;
};

enum class Positions : std::uint8_t { Keep, Discard };

// What a \u escape of half a surrogate pair without its other half becomes.
// Files refuse it; text a page sends, where half an emoji from a paste is
// ordinary, carries U+FFFD in its place. Keep writes the half as the three
// bytes its code point would take (as WTF-8 does), for a reader that joins
// the halves of a character sent in two texts; such a string is not UTF-8
// until the reader has joined or replaced them.
enum class LoneSurrogates : std::uint8_t { Refuse, Replace, Keep };

// How deep `parse` lets containers nest: the document itself is level 0,
// and a container at level `max_nesting` is refused.
inline constexpr int max_nesting = 128;

// Parses one JSON document (surrounding white space allowed). Nesting deeper
// than 128 levels is refused so hostile input cannot exhaust the stack.
[[nodiscard]] JsonResult<Value> parse(std::string_view text, Positions positions = Positions::Keep,
                                      LoneSurrogates lone = LoneSurrogates::Refuse);

} // namespace nimbrel_core::json
