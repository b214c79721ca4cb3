#pragma once

// Older stored people carry their zone in the engine's own notation ("5W",
// "DT Zone 5W", a bare signed hour count); these functions recognise such
// texts and turn them into IANA identifiers.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace nimbrel_core::features::settings::services::migration_service {

// Whether `timezone` (surrounding white space ignored) looks like an engine
// zone text. Anything with a '/' and the exact texts "UTC" and "GMT" are
// taken as IANA names already; "DT Zone 5" counts although it names no
// direction.
bool is_legacy_timezone_format(std::string_view timezone);

// The IANA identifier for the engine zone text `legacy`, or nothing when
// there is none. An exact key of the fixed table wins ("5.5E" gives
// "Asia/Kolkata"); otherwise the hours found by a pattern are truncated to
// whole hours before the table is asked again ("+5.5" gives "Asia/Karachi").
// A bare number without sign counts as east of Greenwich.
std::optional<std::string> convert_legacy_timezone(std::string_view legacy);

// The fixed table from engine zone texts to IANA identifiers (exact,
// case-sensitive keys). The identifiers are not checked against the tz
// database: they are what older records were converted to before, and
// must stay so.
std::unordered_map<std::string, std::string> create_timezone_mapping();

// "Converted legacy timezone '{from}' to IANA timezone '{to}'".
std::string get_conversion_description(std::string_view from, std::string_view to);

} // namespace nimbrel_core::features::settings::services::migration_service
