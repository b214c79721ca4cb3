/*
 * Pairs the three text blocks of the world-news view with their JSON keys, so the shared record
 * codec can convert them.
 */
#pragma once

#include <string>

#include "nimbrel_core/json/codec.hpp"

namespace nimbrel_core::models {

// The world-news view's result: three finished blocks of report text.
struct WorldNewsData {
    std::string planetary_positions;
    std::string mundane_aspects;
    std::string ai_prompt;

    bool operator==(const WorldNewsData&) const = default;
};

} // namespace nimbrel_core::models

namespace nimbrel_core::json {

template <>
struct Codec<models::WorldNewsData> : RecordCodec<models::WorldNewsData> {
    using T = models::WorldNewsData;
    static constexpr std::string_view name = "WorldNewsData";
    // The quoted keys are the JSON names, so changing one changes the format even when the member
    // keeps its name.
    static constexpr auto fields = std::tuple{
        field("planetary_positions", &T::planetary_positions),
        field("mundane_aspects", &T::mundane_aspects),
        field("ai_prompt", &T::ai_prompt),
    };
};

} // namespace nimbrel_core::json
