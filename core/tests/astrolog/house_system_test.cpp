/*
 * Checks that the house system is read back from the text of an engine listing, and how it is then
 * worded for a report. One table of listings drives both functions, so each listing states the
 * bare name and the report wording side by side.
 */
#include "nimbrel_core/astrolog/house_system.hpp"

#include <gtest/gtest.h>

namespace {

using namespace nimbrel_core::astrolog;

TEST(ListingHouseSystem, read_from_the_positions_header_or_the_wheel_centre) {
    struct Case {
        const char* what;
        std::string listing;
        // `named` is what named_in must return and `said` what report_text must return; both are
        // nullopt when the listing names no system.
        std::optional<std::string> named, said;
    };
    // The Porphyry wording follows the name found, not the latitude: the wheel case sits at 51:30N
    // and still expects the note. Words such as "2nd Cusp" or "NATAL HOUSES" must not pass for a
    // system's name.
    const std::vector<Case> cases = {
        {"the positions listing's column header",
         "Astrolog 7.80 chart for Wed Jul  4, 1990  2:30pm (ST Zone 0W)   0:07W 51:30N\n"
         "Body  Locat. Ret. Lati. Rul.      House  Rul. Veloc.    Placidus Houses\n"
         "\n"
         "Sun : 12Can21   - 0:00' (-) [ 9th house] [-] +0.953  -  House cusp  1:  4Sco54\n",
         "Placidus", "Placidus"},
        {"the same header within the polar circles",
         "Body  Locat. Ret. Lati. Rul.      House  Rul. Veloc.    Porphyry Houses\n", "Porphyry",
         "Porphyry (Placidus is undefined at this latitude)"},
        {"the house wheel's centre",
         "|              |   ST Zone 0W,   0:07W 51:30N  |              |\n"
         "<1> 4Sco54-----|   UT: 14:30, Sid.T: 22:36   |----- 4Tau54<7>\n"
         "| Ven  8Sco25  |       Porphyry houses       |              |\n",
         "Porphyry", "Porphyry (Placidus is undefined at this latitude)"},
        {"a listing without positions or wheel names none",
         "Astrolog 7.80 chart for Wed Jul  4, 1990  2:30pm (ST Zone 0W)   0:07W 51:30N\n\n"
         "11/ 1/2025  6:35am trans Mercury (Sag) Con natal (Sag) 2nd Cusp\n",
         std::nullopt, std::nullopt},
        {"words about houses that name no system", "TRANSITING PLANETS IN NATAL HOUSES\nSun transiting 2nd house\n",
         std::nullopt, std::nullopt},
        {"nothing at all", "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(house_system::named_in(c.listing), c.named) << c.what;
        EXPECT_EQ(house_system::report_text(c.listing), c.said) << c.what;
    }
}

} // namespace
