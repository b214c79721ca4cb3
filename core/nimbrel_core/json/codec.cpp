/*
 * Converts parsed JSON values to plain C++ values and back, and builds the error texts that the
 * header's record, integer and container codecs share. A read tests the value's kind before
 * touching its content, and returns either the result or an error that carries a position in the
 * input. Writing returns nothing: a failure is noted in the `Writer`, which the caller asks once
 * the whole value is written.
 */
#include "nimbrel_core/json/codec.hpp"

#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::json {

JsonError invalid_type(const Value& value, std::string_view expected) {
    return {"invalid type: " + value.unexpected() + ", expected " + std::string(expected), value.end};
}

// For a value of a fitting kind whose content is refused, such as 300 read as a `u8`, or an object
// with two keys where one is wanted; `invalid_type` is for the wrong kind.
JsonError invalid_value(const Value& value, std::string_view expected) {
    return {"invalid value: " + value.unexpected() + ", expected " + std::string(expected), value.end};
}

JsonError invalid_length(std::size_t length, std::string_view expected, Position at) {
    return {"invalid length " + std::to_string(length) + ", expected " + std::string(expected), at};
}

JsonError missing_field(std::string_view key, Position at) { return {"missing field `" + std::string(key) + "`", at}; }

JsonError duplicate_field(std::string_view key, Position at) {
    return {"duplicate field `" + std::string(key) + "`", at};
}

// The wording follows the number of names: with `a` and `b` the text ends in "expected `a` or
// `b`", with three it ends in "expected one of `a`, `b`, `c`".
JsonError unknown_variant(std::string_view variant, std::span<const std::string_view> names, Position at) {
    std::string message = "unknown variant `" + std::string(variant) + "`, ";
    auto quoted = [](std::string_view n) { return "`" + std::string(n) + "`"; };
    if (names.empty()) {
        message += "there are no variants";
    } else if (names.size() == 1) {
        message += "expected " + quoted(names[0]);
    } else if (names.size() == 2) {
        message += "expected " + quoted(names[0]) + " or " + quoted(names[1]);
    } else {
        message += "expected one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i)
                message += ", ";
            message += quoted(names[i]);
        }
    }
    return {std::move(message), at};
}

JsonResult<std::string> Codec<std::string>::read(const Value& v) {
    if (v.kind != Value::Kind::String)
        return std::unexpected(invalid_type(v, "a string"));
    return v.string;
}

JsonResult<bool> Codec<bool>::read(const Value& v) {
    if (v.kind != Value::Kind::Bool)
        return std::unexpected(invalid_type(v, "a boolean"));
    return v.boolean;
}

// Integers are accepted as well, so a field of type double reads 5 as 5.0; above 2^53 the
// conversion may round to a neighbouring value.
JsonResult<double> Codec<double>::read(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Unsigned: return static_cast<double>(v.unsigned_value);
    case Value::Kind::Signed: return static_cast<double>(v.signed_value);
    case Value::Kind::Float: return v.float_value;
    default: return std::unexpected(invalid_type(v, "f64"));
    }
}

// Members go out in their stored order. Nested values recurse, so the call depth grows with the
// nesting of the document.
void Codec<Value>::write(Writer& w, const Value& v) {
    switch (v.kind) {
    case Value::Kind::Null: w.null(); break;
    case Value::Kind::Bool: w.boolean(v.boolean); break;
    case Value::Kind::Unsigned: w.unsigned_integer(v.unsigned_value); break;
    case Value::Kind::Signed: w.integer(v.signed_value); break;
    case Value::Kind::Float: w.number(v.float_value); break;
    case Value::Kind::String: w.string(v.string); break;
    case Value::Kind::Array:
        w.begin_array();
        for (const auto& item : v.items)
            write(w, item);
        w.end_array();
        break;
    case Value::Kind::Object:
        w.begin_object();
        for (const auto& m : v.members) {
            w.key(m.key);
            write(w, m.value);
        }
        w.end_object();
        break;
    }
}

JsonResult<std::filesystem::path> Codec<std::filesystem::path>::read(const Value& v) {
    if (v.kind != Value::Kind::String)
        return std::unexpected(invalid_type(v, "path string"));
    return std::filesystem::path(v.string);
}

void Codec<std::filesystem::path>::write(Writer& w, const std::filesystem::path& p) {
    // This compiles only where the native path string is made of `char`, as on POSIX systems.
    const std::string& text = p.native();
    if (!utils::is_valid_utf8(text)) {
        w.fail("path contains invalid UTF-8 characters");
        // A null still takes the value's place, since a key may already have been written for it.
        // The recorded failure is what makes `to_text` return an error in place of the text.
        w.null();
        return;
    }
    w.string(text);
}

namespace detail {

std::string record_expectation(std::string_view name) { return "struct " + std::string(name); }

std::string length_expectation(std::string_view name, std::size_t fields) {
    return "struct " + std::string(name) + " with " + std::to_string(fields) + " elements";
}

// Returns the position of the name in `names`, which `EnumCodec` casts straight to the enumerator;
// reordering one list without the other would change what is read.
JsonResult<std::size_t> read_variant_index(const Value& v, std::span<const std::string_view> names) {
    auto lookup = [&](const std::string& name, Position at) -> JsonResult<std::size_t> {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return i;
        return std::unexpected(unknown_variant(name, names, at));
    };
    if (v.kind == Value::Kind::String)
        return lookup(v.string, v.end);
    if (v.kind == Value::Kind::Object) {
        if (v.members.size() != 1)
            return std::unexpected(invalid_value(v, "map with a single key"));
        const Member& m = v.members.front();
        // The key is looked up before its value is examined, so {"x": 1} with an unknown `x`
        // reports the unknown variant and not the value's type.
        const std::size_t index = TRY(lookup(m.key, m.key_end));
        if (!m.value.is_null())
            return std::unexpected(invalid_type(m.value, "unit variant"));
        return index;
    }
    return std::unexpected(invalid_type(v, "string or map"));
}

} // namespace detail

} // namespace nimbrel_core::json
