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

// Born within the polar circles, where Placidus has no cusps: Alert,
// Nunavut (82N30) and McMurdo Station, Antarctica (77S51). The local times
// are the UTC moments in America/Toronto and Antarctica/McMurdo (zoneinfo).
inline nimbrel_core::models::BirthData born_at_alert() {
    nimbrel_core::models::BirthData b;
    b.name = "Aputi Kilabuk";
    b.date = date::year{1995} / 3 / 15;
    b.time = {11, 0, 0};
    b.location = {"Alert, CA", 82.5, -62.35, std::nullopt};
    b.timezone = "America/Toronto";
    b.utc_date = "1995-03-15";
    b.utc_time = "16:00";
    return b;
}

inline nimbrel_core::models::BirthData born_at_mcmurdo() {
    nimbrel_core::models::BirthData b;
    b.name = "Mara Lindqvist";
    b.date = date::year{1990} / 6 / 15;
    b.time = {16, 30, 0};
    b.location = {"McMurdo Station, AQ", -77.85, 166.666667, std::nullopt};
    b.timezone = "Antarctica/McMurdo";
    b.utc_date = "1990-06-15";
    b.utc_time = "04:30";
    return b;
}

} // namespace nimbrel_test
