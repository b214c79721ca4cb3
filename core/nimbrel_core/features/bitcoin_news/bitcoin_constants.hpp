#pragma once

// The Bitcoin network's genesis block taken as a birth.

#include "nimbrel_core/models/birth_data.hpp"

namespace nimbrel_core::features::bitcoin_news::bitcoin_constants {

// The genesis record, built afresh on each call: 18:15 UTC on 2009-01-03 in
// London (51.5 N, 0.1167 W), zone "0", with its UTC date and time filled in
// so every chart of it is cast in universal time.
models::BirthData bitcoin_genesis();

} // namespace nimbrel_core::features::bitcoin_news::bitcoin_constants
