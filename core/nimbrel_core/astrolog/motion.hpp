#pragma once

// Whether an aspect is applying or separating, from the bodies' places and
// daily speeds in a "-v" listing. The sign the engine prints on an orb only
// says whether the angle is wider or narrower than exact (a conjunction is
// always "+"), not where it is heading, so the motion has to decide.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel_core::astrolog::motion {

// One body's place and daily speed from a "-v" listing.
struct BodyMotion {
    std::string planet; // as printed, four letters at most ("Merc", "Asce")
    double longitude = 0;
    double speed = 0; // degrees per day, negative when retrograde
};

// The place at the start of a "-v" listing line ("Merc: 13Sag33 ...",
// "Sun :  4Cap12'07 ..."): body, degrees, sign, minutes and seconds (empty
// when not listed) as written, up to the blank after them.
struct ListedPosition {
    std::string_view body, degrees, sign, minutes, seconds;
};
std::optional<ListedPosition> read_position(std::string_view line);

// The bodies of a "-v" listing in listed order, their places to the second
// where the listing gives seconds ("-b0"); lines without a place and a speed
// are skipped.
std::vector<BodyMotion> parse_body_motions(std::string_view listing);

// The body of `motions` that `name` names: the listing's four-letter form
// ("Merc") or a full name ("Mercury", "North Node"); nothing when absent.
const BodyMotion* find_body(const std::vector<BodyMotion>& motions, std::string_view name);

// The angle of an aspect abbreviation ("Squ" 90, "BQn" or "BiQ" 144).
std::optional<double> aspect_angle(std::string_view abbreviation);

enum class Trend { Applying, Separating };

// Whether the places of `first` and `second` read as the exact conjunction
// (`angle` 0) or opposition (180): the same place, or places exactly
// opposite, to the listing's precision. A conjunction's heading depends on
// which body is ahead, which such places do not tell.
bool reads_exact(const BodyMotion& first, const BodyMotion& second, double angle);

// Whether the aspect `angle` between the bodies at `first` and `second`
// narrows (applying) or widens. `offset_sign` is the sign of the separation
// minus the aspect angle when the caller knows it better than the places
// (the engine's own orb sign, exact where truncated places are not); it is
// computed from the places otherwise. Nothing when neither body moves
// relative to the other, and nothing for a conjunction or an opposition
// whose places read exact (`reads_exact`): the places do not say which side
// of exact it is on, and the orb's sign cannot either.
std::optional<Trend> aspect_trend(const BodyMotion& first, const BodyMotion& second, double angle,
                                  std::optional<int> offset_sign = std::nullopt);

} // namespace nimbrel_core::astrolog::motion
