#pragma once

// Mapping between JSON and the system's records.
//
// Every record type `T` gets a specialization `Codec<T>` with
//   static JsonResult<T> read(const Value&);
//   static void write(Writer&, const T&);
// Records describe their fields once (key, member, what a missing key means)
// and derive both directions from `RecordCodec`; enumerations list their
// variant names and derive from `EnumCodec`. The error texts follow the
// conventions the pages and log readers know: "missing field `name`",
// "duplicate field `name`", "unknown variant `koch`, expected one of ...",
// "invalid type: null, expected a boolean", "invalid length 5, expected
// struct ChartOptions with 6 elements".

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "nimbrel_core/base/try.hpp"
#include "nimbrel_core/json/value.hpp"
#include "nimbrel_core/json/write.hpp"

namespace nimbrel_core::json {

template <class T>
struct Codec;

JsonError invalid_type(const Value& value, std::string_view expected);
JsonError invalid_value(const Value& value, std::string_view expected);
JsonError invalid_length(std::size_t length, std::string_view expected, Position at);
JsonError missing_field(std::string_view key, Position at);
JsonError duplicate_field(std::string_view key, Position at);
JsonError unknown_variant(std::string_view variant, std::span<const std::string_view> names, Position at);

template <class T>
[[nodiscard]] JsonResult<T> read(const Value& value) {
    return Codec<T>::read(value);
}

template <class T>
void write(Writer& writer, const T& value) {
    Codec<T>::write(writer, value);
}

// Parses `text` (with positions, so errors end in "at line L column C") and
// reads a `T` from it.
template <class T>
[[nodiscard]] JsonResult<T> from_text(std::string_view text) {
    const Value value = TRY(parse(text, Positions::Keep));
    return read<T>(value);
}

// Writes `value` as JSON text; fails only when a value cannot be written
// (a path that is not UTF-8).
template <class T>
[[nodiscard]] JsonResult<std::string> to_text(const T& value, Style style = Style::Compact) {
    Writer writer(style);
    write(writer, value);
    if (writer.failure())
        return std::unexpected(JsonError{*writer.failure(), {}});
    return writer.take();
}

// ---- primitives ----

template <>
struct Codec<std::string> {
    [[nodiscard]] static JsonResult<std::string> read(const Value& v);
    static void write(Writer& w, const std::string& s) { w.string(s); }
};

template <>
struct Codec<bool> {
    [[nodiscard]] static JsonResult<bool> read(const Value& v);
    static void write(Writer& w, bool b) { w.boolean(b); }
};

template <>
struct Codec<double> {
    [[nodiscard]] static JsonResult<double> read(const Value& v);
    static void write(Writer& w, double d) { w.number(d); }
};

// Any JSON number, narrowed to 32 bits.
template <>
struct Codec<float> {
    [[nodiscard]] static JsonResult<float> read(const Value& v) {
        auto wide = Codec<double>::read(v);
        if (!wide)
            return std::unexpected(invalid_type(v, "f32"));
        return static_cast<float>(*wide);
    }
    static void write(Writer& w, float f) { w.number(static_cast<double>(f)); }
};

template <class I>
    requires std::is_integral_v<I> && (!std::is_same_v<I, bool>)
struct IntegerCodec {
    static constexpr std::string_view type_name() {
        if constexpr (std::is_signed_v<I>)
            return sizeof(I) == 1 ? "i8" : sizeof(I) == 2 ? "i16" : sizeof(I) == 4 ? "i32" : "i64";
        else
            return sizeof(I) == 1 ? "u8" : sizeof(I) == 2 ? "u16" : sizeof(I) == 4 ? "u32" : "u64";
    }
    [[nodiscard]] static JsonResult<I> read(const Value& v) {
        using L = std::numeric_limits<I>;
        if (v.kind == Value::Kind::Unsigned) {
            if (v.unsigned_value > static_cast<std::uint64_t>(L::max()))
                return std::unexpected(invalid_value(v, type_name()));
            return static_cast<I>(v.unsigned_value);
        }
        if (v.kind == Value::Kind::Signed) {
            if constexpr (std::is_signed_v<I>) {
                if (v.signed_value < static_cast<std::int64_t>(L::min()))
                    return std::unexpected(invalid_value(v, type_name()));
                return static_cast<I>(v.signed_value);
            } else {
                return std::unexpected(invalid_value(v, type_name()));
            }
        }
        return std::unexpected(invalid_type(v, type_name()));
    }
    static void write(Writer& w, I i) {
        if constexpr (std::is_signed_v<I>)
            w.integer(i);
        else
            w.unsigned_integer(i);
    }
};

template <>
struct Codec<std::int8_t> : IntegerCodec<std::int8_t> {};
template <>
struct Codec<std::int32_t> : IntegerCodec<std::int32_t> {};
template <>
struct Codec<std::int64_t> : IntegerCodec<std::int64_t> {};
template <>
struct Codec<std::uint8_t> : IntegerCodec<std::uint8_t> {};
template <>
struct Codec<std::uint16_t> : IntegerCodec<std::uint16_t> {};
template <>
struct Codec<std::uint32_t> : IntegerCodec<std::uint32_t> {};
template <>
struct Codec<std::uint64_t> : IntegerCodec<std::uint64_t> {};

template <class T>
struct Codec<std::optional<T>> {
    [[nodiscard]] static JsonResult<std::optional<T>> read(const Value& v) {
        if (v.is_null())
            return std::optional<T>{};
        return std::optional<T>(TRY(Codec<T>::read(v)));
    }
    static void write(Writer& w, const std::optional<T>& o) {
        if (o)
            Codec<T>::write(w, *o);
        else
            w.null();
    }
};

template <class T>
struct Codec<std::vector<T>> {
    [[nodiscard]] static JsonResult<std::vector<T>> read(const Value& v) {
        if (v.kind != Value::Kind::Array)
            return std::unexpected(invalid_type(v, "a sequence"));
        std::vector<T> out;
        out.reserve(v.items.size());
        for (const auto& item : v.items)
            out.push_back(TRY(Codec<T>::read(item)));
        return out;
    }
    static void write(Writer& w, const std::vector<T>& list) {
        w.begin_array();
        for (const auto& item : list)
            Codec<T>::write(w, item);
        w.end_array();
    }
};

// A map of free-form notes: an object whose member values are read as `V`.
// A repeated key keeps its last value.
template <class V>
struct Codec<std::map<std::string, V>> {
    [[nodiscard]] static JsonResult<std::map<std::string, V>> read(const Value& v) {
        if (v.kind != Value::Kind::Object)
            return std::unexpected(invalid_type(v, "a map"));
        std::map<std::string, V> out;
        for (const auto& m : v.members)
            out.insert_or_assign(m.key, TRY(Codec<V>::read(m.value)));
        return out;
    }
    static void write(Writer& w, const std::map<std::string, V>& map) {
        w.begin_object();
        for (const auto& [k, v] : map) {
            w.key(k);
            Codec<V>::write(w, v);
        }
        w.end_object();
    }
};

// A parsed document read and written as it is (members in order).
template <>
struct Codec<Value> {
    [[nodiscard]] static JsonResult<Value> read(const Value& v) { return v; }
    static void write(Writer& w, const Value& v);
};

// Paths travel as JSON strings; a path that is not UTF-8 cannot be written.
template <>
struct Codec<std::filesystem::path> {
    [[nodiscard]] static JsonResult<std::filesystem::path> read(const Value& v);
    static void write(Writer& w, const std::filesystem::path& p);
};

// ---- records ----

// What a missing key (object form) or a missing trailing element (array
// form) means for a field. Optional fields are absent when their key is
// missing whatever this says; `Default` also lets the array form stop early.
enum class Missing : std::uint8_t { Error, Default };
// How an absent optional field is written.
enum class Absent : std::uint8_t { Null, Omit };

template <class T, class M>
struct Field {
    std::string_view key;
    M T::*member;
    Missing missing = Missing::Error;
    Absent absent = Absent::Null;
    using Type = M;
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view key, M T::*member, Missing missing = Missing::Error,
                            Absent absent = Absent::Null) {
    return Field<T, M>{key, member, missing, absent};
}

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class Tuple, class F, std::size_t... I>
void for_each_field(const Tuple& t, F&& f, std::index_sequence<I...>) {
    (f(std::integral_constant<std::size_t, I>{}, std::get<I>(t)), ...);
}

template <class Tuple, class F>
void for_each_field(const Tuple& t, F&& f) {
    for_each_field(t, std::forward<F>(f), std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

std::string record_expectation(std::string_view name);
std::string length_expectation(std::string_view name, std::size_t fields);

} // namespace detail

// Derives reading and writing from `Codec<T>::name` (the type name used in
// error texts) and `Codec<T>::fields` (a tuple of `field(...)` in
// declaration order). Records read from an object keyed by field name or
// from an array of the values in field order; they are written as objects.
template <class T>
struct RecordCodec {
    [[nodiscard]] static JsonResult<T> read(const Value& v) {
        const auto& fields = Codec<T>::fields;
        constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(Codec<T>::fields)>>;
        T out{};
        std::optional<JsonError> error;

        if (v.kind == Value::Kind::Object) {
            std::array<bool, n> seen{};
            for (const Member& m : v.members) {
                detail::for_each_field(fields, [&](auto index, const auto& f) {
                    if (error || f.key != m.key)
                        return;
                    if (seen[index]) {
                        error = duplicate_field(f.key, m.key_end);
                        return;
                    }
                    seen[index] = true;
                    using M = typename std::remove_cvref_t<decltype(f)>::Type;
                    auto r = Codec<M>::read(m.value);
                    if (r)
                        out.*f.member = std::move(*r);
                    else
                        error = r.error();
                });
                if (error)
                    return std::unexpected(*error);
            }
            detail::for_each_field(fields, [&](auto index, const auto& f) {
                using M = typename std::remove_cvref_t<decltype(f)>::Type;
                if (error || seen[index] || detail::is_optional<M>::value || f.missing == Missing::Default)
                    return;
                error = missing_field(f.key, v.end);
            });
        } else if (v.kind == Value::Kind::Array) {
            detail::for_each_field(fields, [&](auto index, const auto& f) {
                if (error)
                    return;
                using M = typename std::remove_cvref_t<decltype(f)>::Type;
                if (index < v.items.size()) {
                    auto r = Codec<M>::read(v.items[index]);
                    if (r)
                        out.*f.member = std::move(*r);
                    else
                        error = r.error();
                } else if (f.missing != Missing::Default) {
                    error = invalid_length(v.items.size(), detail::length_expectation(Codec<T>::name, n), v.end);
                }
            });
            if (!error && v.items.size() > n)
                error = invalid_length(v.items.size(), "fewer elements in array", v.end);
        } else {
            error = invalid_type(v, detail::record_expectation(Codec<T>::name));
        }
        if (error)
            return std::unexpected(*error);
        return out;
    }

    static void write(Writer& w, const T& value) {
        w.begin_object();
        detail::for_each_field(Codec<T>::fields, [&](auto, const auto& f) {
            using M = typename std::remove_cvref_t<decltype(f)>::Type;
            if constexpr (detail::is_optional<M>::value) {
                if (f.absent == Absent::Omit && !(value.*f.member).has_value())
                    return;
            }
            w.key(f.key);
            Codec<M>::write(w, value.*f.member);
        });
        w.end_object();
    }
};

// ---- enumerations without data ----

namespace detail {
[[nodiscard]] JsonResult<std::size_t> read_variant_index(const Value& v, std::span<const std::string_view> names);
}

// Derives reading and writing from `Codec<E>::names`, the variant names in
// the order of the enumerators. An enumeration reads from its name
// ("Koch") or from an object with that single key and a null value
// ({"Koch": null}), and is written as its name.
template <class E>
struct EnumCodec {
    [[nodiscard]] static JsonResult<E> read(const Value& v) {
        return static_cast<E>(TRY(detail::read_variant_index(v, Codec<E>::names)));
    }
    static void write(Writer& w, E e) { w.string(Codec<E>::names[static_cast<std::size_t>(e)]); }
    static std::string_view name_of(E e) { return Codec<E>::names[static_cast<std::size_t>(e)]; }
};

} // namespace nimbrel_core::json
