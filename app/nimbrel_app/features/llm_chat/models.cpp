/*
 * Shapes what a chat stream tells the page: answer text is gathered into chunks, failures become
 * `ChatError` values, and both leave as events named after the conversation. Tokens enter the
 * batcher one by one, and `flush` must follow the last of them or the buffered rest is lost. HTTP
 * failures and error lines inside the stream take separate paths, but both look for a context
 * overflow, which has its own message. The batcher's buffer is the only state kept between calls;
 * the other functions work from their arguments alone.
 */
#include "nimbrel_app/features/llm_chat/models.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <iostream>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_shell/events.hpp"

namespace nimbrel_app_lib::features::llm_chat::models {

namespace json = nimbrel_core::json;
namespace utils = nimbrel_core::utils;

namespace {

// A buffer of this many bytes goes out even without a break, so a long word
// or a language without spaces still streams.
constexpr std::size_t FORCED_CUT = 50;
// A cut must leave at least this many bytes in the batch.
constexpr std::size_t MIN_CUT = 20;
// The search for a break runs from this far before the threshold to WINDOW_AFTER bytes past it:
// with a threshold of 30, from byte 20 up to byte 45, or to the buffer's end if that comes first.
constexpr std::size_t WINDOW_BEFORE = 10;
constexpr std::size_t WINDOW_AFTER = 15;

// What the user reads for a failure the backend describes only in its own
// words; those words go to the details.
constexpr const char* GENERAL_MESSAGE = "Something went wrong. Please try again.";

// In UTF-8 the bytes after a character's first one have the bit pattern 10xxxxxx.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Moves `pos` back to the first byte of the character it falls in. At most
// three steps: a longer run of continuation bytes is not one character, and
// the bytes it leaves are treated as characters of their own.
std::size_t char_start(std::string_view text, std::size_t pos) {
    // A `pos` at the very end is already a boundary and stays. For the two bytes C3 A9, position 1
    // moves back to 0.
    for (int steps = 0; steps < 3 && pos > 0 && pos < text.size() && is_continuation(text[pos]); ++steps)
        --pos;
    return pos;
}

bool is_break_punctuation(char c) {
    return c == '.' || c == ',' || c == '!' || c == '?' || c == ';' || c == ':';
}

// The position just after the last break character that starts in
// [start, end) and ends by `end`, or nothing.
std::optional<std::size_t> last_break_end(std::string_view text, std::size_t start, std::size_t end) {
    // Walks forward by whole characters and keeps overwriting `found`, so the last break wins and
    // the chunk is as long as the window allows.
    std::optional<std::size_t> found;
    std::size_t pos = start;
    while (pos < end) {
        std::size_t length = utils::utf8_sequence_length(text, pos);
        if (length == 0) {
            ++pos; // a stray byte: no break, and never a place to cut inside
            continue;
        }
        if (pos + length > end)
            break;
        // The match is compared with the character's full length, so a space of several bytes can
        // be a break too, and the cut falls after all of them.
        bool space = utils::space_at(text, pos) == length;
        if (space || (length == 1 && is_break_punctuation(text[pos])))
            found = pos + length;
        pos += length;
    }
    return found;
}

// Returns the reason the event was not sent, or an empty string on success. The name holds the
// conversation identifier, so an identifier with a character outside the listed set stops its
// events here.
std::string emit_failure(const AppHandle& app, const std::string& name, const std::string& payload) {
    if (!nimbrel_shell::valid_event_name(name))
        return "invalid event name `" + name + "`: only letters, digits, \"-\", \"/\", \":\" and \"_\" are allowed";
    if (!app.emit)
        return "no event sender is attached to the application handle";
    app.emit(name, payload);
    return {};
}

// A payload that cannot be written as JSON and an event that cannot be sent end the same way: a
// line on standard error. Callers get no sign of it, so a stream goes on after a lost event.
template <class T>
void emit(const AppHandle& app, std::string name, const T& payload, std::string_view failure_prefix) {
    auto text = json::to_text(payload);
    std::string failure = text ? emit_failure(app, name, *text) : text.error().to_string();
    if (!failure.empty())
        std::cerr << failure_prefix << failure << std::endl;
}

ChatError make_error(std::string_view code, std::string message, std::optional<std::string> details) {
    return ChatError{std::string(code), std::move(message), std::move(details)};
}

// Only the text is lowered, so the needles must be in lower case or they never match.
bool contains_any(std::string_view text, std::span<const std::string_view> needles) {
    std::string lower = utils::to_lower(text);
    for (std::string_view needle : needles)
        if (lower.find(needle) != std::string::npos)
            return true;
    return false;
}

constexpr std::array<std::string_view, 4> BODY_CONTEXT_TEXTS = {"context", "too long", "maximum context",
                                                                  "context length"};
// The stream's error lines are tested without "context length", which
// "context" already covers.
constexpr std::array<std::string_view, 3> LINE_CONTEXT_TEXTS = {"context", "too long", "maximum context"};

// The pointer leads into `value` and is good only as long as that value lives. A member of another
// kind counts as missing.
const json::Value* string_member(const json::Value& value, std::string_view key) {
    const json::Value* member = value.find(key);
    return member && member->kind == json::Value::Kind::String ? member : nullptr;
}

} // namespace

// ---- batcher ----

std::optional<StreamChunk> ChunkBatcher::add_token(std::string_view token) {
    // At most one chunk leaves per call, and what lies behind the cut waits for the next token or
    // `flush`. With a threshold of 30 and 32 bytes buffered, whose last break is a space at byte
    // 24, the first 25 bytes go out and 7 stay.
    buffer_.append(token);
    std::size_t length = buffer_.size();
    if (length >= threshold_) {
        // Both bounds are unsigned and would wrap round, hence the tests: a threshold of 4 starts
        // at 0 instead of near the type's maximum.
        std::size_t start = threshold_ < WINDOW_BEFORE ? 0 : threshold_ - WINDOW_BEFORE;
        std::size_t end = threshold_ > std::numeric_limits<std::size_t>::max() - WINDOW_AFTER
                              ? length
                              : std::min(threshold_ + WINDOW_AFTER, length);
        // The bounds are plain byte counts and may fall inside a character, so both move back to
        // its first byte before the scan.
        start = char_start(buffer_, start);
        end = char_start(buffer_, end);
        if (start < end) {
            auto cut = last_break_end(buffer_, start, end);
            // A break too near the front is passed over and the buffer keeps growing. With a
            // threshold of 12 the window starts at byte 2, and a break ending at byte 11 is not
            // used.
            if (cut && *cut >= MIN_CUT) {
                StreamChunk chunk{buffer_.substr(0, *cut), false};
                buffer_.erase(0, *cut);
                return chunk;
            }
        }
    }
    // The whole buffer goes, not just its first 50 bytes, so this cut falls where a token ended
    // and not inside one.
    if (length >= FORCED_CUT) {
        StreamChunk chunk{std::move(buffer_), false};
        // A moved-from string has no specified content; clearing it makes the next token start
        // from empty.
        buffer_.clear();
        return chunk;
    }
    return std::nullopt;
}

// Marks its chunk as the last one, which `add_token` never does. An empty buffer gives no chunk,
// so a caller cannot count on getting a last one from here.
std::optional<StreamChunk> ChunkBatcher::flush() {
    if (buffer_.empty())
        return std::nullopt;
    StreamChunk chunk{std::move(buffer_), true};
    buffer_.clear();
    return chunk;
}

// ---- events ----

std::string chunk_event_name(std::string_view conversation_id) {
    return std::string(CHUNK_EVENT_PREFIX) + std::string(conversation_id);
}

std::string done_event_name(std::string_view conversation_id) {
    return std::string(DONE_EVENT_PREFIX) + std::string(conversation_id);
}

std::string error_event_name(std::string_view conversation_id) {
    return std::string(ERROR_EVENT_PREFIX) + std::string(conversation_id);
}

void emit_chunk_event(const AppHandle& app, std::string_view conversation_id, const StreamChunk& chunk) {
    emit(app, chunk_event_name(conversation_id), chunk, "Failed to emit chunk event: ");
}

void emit_done_event(const AppHandle& app, std::string_view conversation_id, const TokenUsage& usage) {
    emit(app, done_event_name(conversation_id), usage, "Failed to emit done event: ");
}

void emit_error_event(const AppHandle& app, std::string_view conversation_id, const ChatError& error) {
    emit(app, error_event_name(conversation_id), error, "Failed to emit error event: ");
}

// ---- errors ----

ChatError create_network_error(std::string details) {
    return make_error(error_codes::NETWORK_ERROR, "Could not connect to AI service. Check your internet connection.",
                      std::move(details));
}

ChatError create_timeout_error(std::string details) {
    return make_error(error_codes::TIMEOUT, "The AI took too long to respond. Please try again.", std::move(details));
}

ChatError create_context_too_long_error() {
    return make_error(error_codes::CONTEXT_TOO_LONG,
                      "The conversation is too long for this model. Start a new chat or switch to a model with a "
                      "larger context window.",
                      "Context window exceeded");
}

ChatError map_http_error(std::uint16_t status) {
    // Each case must pass these details on: `build_http_error` appends to them without testing
    // that they are set.
    std::string details = "HTTP " + std::to_string(status);
    switch (status) {
    case 401:
        return make_error(error_codes::AUTH_FAILED, "AI service authentication failed. Please try again later.",
                          std::move(details));
    case 402:
        return make_error(error_codes::INSUFFICIENT_CREDITS,
                          "AI service temporarily unavailable. Please try again later.", std::move(details));
    case 404:
        return make_error(error_codes::MODEL_UNAVAILABLE,
                          "The selected model is not available. Try a different model in Settings.",
                          std::move(details));
    case 429:
        return make_error(error_codes::RATE_LIMITED, "Too many requests. Please wait a moment and try again.",
                          std::move(details));
    default:
        return make_error(error_codes::UNKNOWN, GENERAL_MESSAGE, std::move(details));
    }
}

// Looks in two places, a "message" at the top of the body and one inside "error". A top-level
// message that does not match does not end the search.
bool is_context_length_error(const json::Value& body) {
    if (const json::Value* message = string_member(body, "message"))
        if (contains_any(message->string, BODY_CONTEXT_TEXTS))
            return true;
    const json::Value* error = body.find("error");
    if (!error)
        return false;
    const json::Value* message = error->find("message");
    if (!message || message->kind != json::Value::Kind::String)
        return false;
    return contains_any(message->string, BODY_CONTEXT_TEXTS);
}

std::string forwarded_text(std::string_view text) {
    // Made valid first, so that characters can be counted. The ellipsis comes on top of the limit,
    // and only when something was cut off.
    std::string valid = utils::to_utf8_lossy(text);
    std::string_view kept = utils::first_chars(valid, FORWARDED_TEXT_CHARS);
    if (kept.size() == valid.size())
        return valid;
    return std::string(kept) + "\u2026";
}

// Works in two passes: first the known token is replaced wherever it stands, then whatever follows
// a bearer scheme, which also catches credentials other than `token`.
std::string redact_secrets(std::string_view text, std::string_view token) {
    constexpr std::string_view mark = "[redacted]";
    std::string out(text);
    // A credential shorter than this could not be told from ordinary words;
    // real ones are far longer.
    constexpr std::size_t shortest_token = 8;
    if (token.size() >= shortest_token) {
        // The token as it stands, and as a JSON writer may escape its slashes.
        std::vector<std::string> forms{std::string(token)};
        std::string escaped;
        for (char c : token) {
            if (c == '/')
                escaped += '\\';
            escaped += c;
        }
        if (escaped != forms.front())
            forms.push_back(std::move(escaped));
        for (const std::string& form : forms) {
            // The search goes on behind the mark just written. Otherwise a token found in the mark
            // itself, such as "redacted", would be replaced without end.
            for (std::size_t at = out.find(form); at != std::string::npos; at = out.find(form, at + mark.size()))
                out.replace(at, form.size(), mark);
        }
    }
    // A bearer credential: the scheme, white space, then the token's
    // characters (letters, digits, - . _ ~ + / and a JSON writer's
    // backslashes, ending in any number of =).
    auto token_char = [](char c) {
        // The cast is needed because `std::isalnum` is undefined for negative values, which bytes
        // above 127 can be where char is signed.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' ||
               c == '+' || c == '/' || c == '\\' || c == '=';
    };
    // Reads six characters from `at` without a bounds check; the loop's condition guarantees that
    // they exist.
    auto is_scheme_at = [&out](std::size_t at) {
        constexpr std::string_view scheme = "bearer";
        for (std::size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(out[at + i])) != scheme[i])
                return false;
        return true;
    };
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = 0; at + 6 <= out.size(); ++at) {
        // Positions before `from` belong to a credential already replaced, so a scheme word inside
        // it must not start another match.
        if (at < from || !is_scheme_at(at))
            continue;
        std::size_t pos = at + 6;
        std::size_t spaces = pos;
        while (spaces < out.size() && (out[spaces] == ' ' || out[spaces] == '\t'))
            ++spaces;
        std::size_t end = spaces;
        while (end < out.size() && token_char(out[end]))
            ++end;
        // Without white space and a token behind it the word is ordinary text, as in "bearers". A
        // mark from the first pass begins with "[", which is no token character, so it is left
        // alone too.
        if (spaces == pos || end == spaces || out.compare(spaces, end - spaces, mark) == 0)
            continue;
        // Keeps the scheme and its spacing: in "Bearer abc123," `spaces` is 7 and `end` is 13,
        // which gives "Bearer [redacted],".
        result.append(out, from, spaces - from);
        result += mark;
        from = end;
    }
    // Copies what follows the last credential, or the whole text when none was found.
    result.append(out, from, std::string::npos);
    return result;
}

// Reads a wait given either as seconds or as an HTTP date. "120" gives 120 seconds and a date 90
// seconds after `now` gives 90; a zero, a date not after `now` or unreadable text gives nothing.
std::optional<std::chrono::seconds> parse_retry_after(std::string_view value, std::time_t now) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' ||
                              value.back() == '\n'))
        value.remove_suffix(1);
    if (value.empty())
        return std::nullopt;
    // An empty value would pass this test, so it has to be turned away above. "-5" or "1.5" fails
    // it and is tried as a date.
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::uint64_t seconds = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        // Anything past a year is no wait a user could sit out.
        constexpr std::uint64_t YEAR = 366ULL * 24 * 3600;
        // A number too large for 64 bits shows up in `ec`, and `seconds` then still holds 0.
        if (ec != std::errc{} || end != value.data() + value.size() || seconds == 0 || seconds > YEAR)
            return std::nullopt;
        return std::chrono::seconds(static_cast<std::int64_t>(seconds));
    }
    // An HTTP date is short; anything longer is not one.
    if (value.size() > 64)
        return std::nullopt;
    // `curl_getdate` needs a terminated string, which a view into a longer header does not
    // promise.
    const std::string date(value);
    std::time_t at = curl_getdate(date.c_str(), nullptr);
    // -1 is curl's answer for a date it cannot read.
    if (at == -1 || at <= now)
        return std::nullopt;
    return std::chrono::seconds(static_cast<std::int64_t>(at - now));
}

// Rounds up, so the user is not told to come back too early: 61 seconds become "2 minutes". Zero
// or less reads "1 second".
std::string describe_wait(std::chrono::seconds wait) {
    const std::int64_t s = std::max<std::int64_t>(wait.count(), 1);
    auto count = [](std::int64_t n, std::string_view unit) {
        return std::to_string(n) + " " + std::string(unit) + (n == 1 ? "" : "s");
    };
    if (s < 60)
        return count(s, "second");
    if (s < 3600)
        return count((s + 59) / 60, "minute");
    // Hours run on to two days, so 25 hours stay "25 hours" instead of being rounded up to "2
    // days".
    if (s < 48 * 3600)
        return count((s + 3599) / 3600, "hour");
    return count((s + 86399) / 86400, "day");
}

ChatError create_answer_too_long_error(std::string details) {
    return make_error(error_codes::ANSWER_CUT, "The answer was too long and has been cut short.", std::move(details));
}

ChatError create_answer_cut_error(std::string details) {
    return make_error(error_codes::ANSWER_CUT,
                      "The answer was cut short because the connection closed before it was complete. Please try again.",
                      std::move(details));
}

ChatError build_http_error(std::uint16_t status, const std::optional<std::string>& body,
                           std::optional<std::chrono::seconds> retry_after) {
    // The body is tested before the status, so a context overflow is reported as such whatever
    // status came with it. A body that is not JSON just falls through to the status.
    if (body) {
        auto parsed = json::parse(*body, json::Positions::Discard);
        if (parsed && is_context_length_error(*parsed))
            return create_context_too_long_error();
    }
    ChatError error = map_http_error(status);
    // The wait is used for status 429 alone; with another status `retry_after` is ignored.
    if (status == 429 && retry_after)
        error.message = "Too many requests. Please wait " + describe_wait(*retry_after) + " and try again.";
    if (body && !body->empty())
        *error.details += " - " + forwarded_text(*body);
    return error;
}

// Nothing means that the line is not a recognised error: it lacks the prefix, holds no JSON, as in
// "data: [DONE]", or has no usable "error" member.
std::optional<ChatError> parse_sse_error(std::string_view line) {
    constexpr std::string_view prefix = "data: ";
    if (!line.starts_with(prefix))
        return std::nullopt;
    auto value = json::parse(line.substr(prefix.size()), json::Positions::Discard);
    if (!value)
        return std::nullopt;
    const json::Value* error = value->find("error");
    if (!error)
        return std::nullopt;
    if (error->kind == json::Value::Kind::String) {
        // In this form the message stands beside "error", not inside it. An error "X" with the
        // message "Y" gives the details "X: Y".
        const json::Value* message = string_member(*value, "message");
        if (message && contains_any(message->string, LINE_CONTEXT_TEXTS))
            return create_context_too_long_error();
        std::string details = error->string;
        if (message)
            details += ": " + message->string;
        return make_error(error_codes::UNKNOWN, GENERAL_MESSAGE, forwarded_text(details));
    }
    if (error->kind == json::Value::Kind::Object) {
        const json::Value* message = string_member(*error, "message");
        // Stays unset when the error object has no text message; the user then sees the general
        // sentence without details.
        std::optional<std::string> details;
        if (message)
            details = forwarded_text(message->string);
        return make_error(error_codes::UNKNOWN, GENERAL_MESSAGE, std::move(details));
    }
    // An "error" of another kind, such as null, does not count as a failure.
    return std::nullopt;
}

} // namespace nimbrel_app_lib::features::llm_chat::models
