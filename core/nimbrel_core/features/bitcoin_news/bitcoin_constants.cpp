/*
 * Fills in one fixed birth record by hand and returns it by value, so a caller may change its copy
 * freely.
 */
#include "nimbrel_core/features/bitcoin_news/bitcoin_constants.hpp"

namespace nimbrel_core::features::bitcoin_news::bitcoin_constants {

models::BirthData bitcoin_genesis() {
    models::BirthData genesis;
    genesis.name = "Bitcoin Genesis";
    genesis.date = date::year{2009} / date::January / date::day{3};
    genesis.time = {18, 15, 0};
    genesis.location = {"London, UK", 51.5, -0.1167, std::nullopt};
    genesis.time_unknown = false;
    genesis.timezone = "0";
    // Repeats `date` and `time` as text; change both together.
    genesis.utc_date = "2009-01-03";
    genesis.utc_time = "18:15";
    return genesis;
}

} // namespace nimbrel_core::features::bitcoin_news::bitcoin_constants
