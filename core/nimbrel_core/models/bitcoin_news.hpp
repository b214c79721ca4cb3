/*
 * Carries five report texts as one record and maps each to a JSON key of the same name, in
 * declaration order.
 */
#pragma once

#include <string>

#include "nimbrel_core/json/codec.hpp"

namespace nimbrel_core::models {

// The Bitcoin view's result: five finished blocks of report text.
struct BitcoinNewsData {
    std::string genesis_chart;
    std::string exact_transits;
    std::string long_term_transits;
    std::string mundane_aspects;
    std::string ai_prompt;

    bool operator==(const BitcoinNewsData&) const = default;
};

} // namespace nimbrel_core::models

namespace nimbrel_core::json {

// Each key is spelled out beside its member pointer, so a new block needs an entry here as well as
// a member, or the codec does not know of it.
template <>
struct Codec<models::BitcoinNewsData> : RecordCodec<models::BitcoinNewsData> {
    using T = models::BitcoinNewsData;
    static constexpr std::string_view name = "BitcoinNewsData";
    static constexpr auto fields = std::tuple{
        field("genesis_chart", &T::genesis_chart),
        field("exact_transits", &T::exact_transits),
        field("long_term_transits", &T::long_term_transits),
        field("mundane_aspects", &T::mundane_aspects),
        field("ai_prompt", &T::ai_prompt),
    };
};

} // namespace nimbrel_core::json
