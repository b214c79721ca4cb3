#pragma once

#include "nimbrel_core/models/birth_data.hpp"

namespace nimbrel_test {

// Born in London, time known, UTC moment stored: the common starting point
// of the chart tests.
inline nimbrel_core::models::BirthData ada_lovelace() {
    nimbrel_core::models::BirthData b;
    b.name = "Ada Lovelace";
    b.date = date::year{1990} / 7 / 4;
    b.time = {15, 30, 0};
    b.location = {"London, England", 51.5, -0.1167, std::nullopt};
    b.timezone = "Europe/London";
    b.utc_date = "1990-07-04";
    b.utc_time = "14:30";
    return b;
}

} // namespace nimbrel_test
