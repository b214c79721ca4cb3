#pragma once

#include <cstdlib>
#include <iostream>

#include "nimbrel_geonames/atlas.hpp"

// The small atlas the tests share: three Bostons (two in the US, one in
// England), Bostonia for prefix matches, São Paulo for non-ASCII names,
// Suva/Apia and Anadyr/Nome astride the antimeridian, Longyearbyen and
// Qaanaaq near the North Pole, McMurdo and Ushuaia in the south, and
// Atlantis, whose zone and country no database knows.
inline const nimbrel_geonames::Atlas& fixture_atlas() {
    // Offsets are read for a fixed year so the expectations never drift.
    static const auto atlas = nimbrel_geonames::Atlas::load(NIMBREL_GEONAMES_FIXTURE, 2025);
    if (!atlas) {
        std::cerr << "cannot load the test atlas: " << atlas.error() << "\n";
        std::abort();
    }
    return *atlas;
}
