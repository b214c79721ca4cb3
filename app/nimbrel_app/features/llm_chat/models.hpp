#pragma once

// The records of a chat stream and the three events that carry them to the
// page: answer text in word-sized batches, the end with the token usage, and
// a failure with a code the page acts on and a message it shows.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "nimbrel_app/commands.hpp"
#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/json/value.hpp"

namespace nimbrel_app_lib::features::llm_chat::models {

// One batch of answer text. `done` is false for a batch cut while the answer
// streams and true for the rest handed out when it ends.
struct StreamChunk {
    std::string content;
    bool done = false;

    bool operator==(const StreamChunk&) const = default;
};

// The backend's token counts for one answer; all 0 when it reported none.
struct TokenUsage {
    std::uint32_t prompt_tokens = 0;
    std::uint32_t completion_tokens = 0;
    std::uint32_t total_tokens = 0;

    bool operator==(const TokenUsage&) const = default;
};

// Why a stream failed. The page picks its action by `code` and shows
// `message`; `details` is for diagnosis only and is never shown.
struct ChatError {
    std::string code;
    std::string message;
    std::optional<std::string> details;

    bool operator==(const ChatError&) const = default;
};

// The codes the page knows. A code is plain text so that the page and the
// native side only have to agree on these spellings.
namespace error_codes {
inline constexpr std::string_view NETWORK_ERROR = "NETWORK_ERROR";
inline constexpr std::string_view CONTEXT_TOO_LONG = "CONTEXT_TOO_LONG";
inline constexpr std::string_view TIMEOUT = "TIMEOUT";
inline constexpr std::string_view AUTH_FAILED = "AUTH_FAILED";
inline constexpr std::string_view INSUFFICIENT_CREDITS = "INSUFFICIENT_CREDITS";
inline constexpr std::string_view MODEL_UNAVAILABLE = "MODEL_UNAVAILABLE";
inline constexpr std::string_view RATE_LIMITED = "RATE_LIMITED";
inline constexpr std::string_view UNKNOWN = "UNKNOWN";
// The answer stopped before its end: it outgrew its limit, or the backend
// closed the reply in the middle of a line. The text so far stays shown.
inline constexpr std::string_view ANSWER_CUT = "ANSWER_CUT";
} // namespace error_codes

// The batch size a stream aims at, in bytes.
inline constexpr std::size_t DEFAULT_CHUNK_THRESHOLD = 35;

// Collects the backend's small pieces of text and hands them out in batches
// that end, where it can, just after a space or a punctuation mark, so the
// page redraws a few times a sentence rather than once a token. All sizes
// count bytes of UTF-8; a batch never ends inside a character.
class ChunkBatcher {
public:
    explicit ChunkBatcher(std::size_t threshold = DEFAULT_CHUNK_THRESHOLD) : threshold_(threshold) {}

    // Appends `token` and hands out at most one batch (`done` false). Once
    // the buffer holds `threshold` bytes, the batch ends after the last
    // white-space character or one of . , ! ? ; : that starts in bytes
    // threshold-10 to threshold+14, provided that leaves at least 20 bytes;
    // a buffer of 50 bytes or more with no such break goes out whole.
    // Otherwise nothing: the text waits for more tokens or for `flush`.
    // `token` should be UTF-8; a stray byte counts as a character that is
    // no break, so it never causes a split inside a real character.
    std::optional<StreamChunk> add_token(std::string_view token);

    // Hands out everything still held as one batch with `done` true and
    // empties the buffer; nothing when the buffer is empty.
    std::optional<StreamChunk> flush();

    // The text held back so far.
    const std::string& buffer() const { return buffer_; }
    std::size_t threshold() const { return threshold_; }

private:
    std::string buffer_;
    std::size_t threshold_;
};

// ---- events ----

inline constexpr std::string_view CHUNK_EVENT_PREFIX = "llm:chunk:";
inline constexpr std::string_view DONE_EVENT_PREFIX = "llm:done:";
inline constexpr std::string_view ERROR_EVENT_PREFIX = "llm:error:";

// The event names of the conversation `conversation_id` (taken as it is; an
// identifier with characters the shell refuses makes a name it refuses).
std::string chunk_event_name(std::string_view conversation_id);
std::string done_event_name(std::string_view conversation_id);
std::string error_event_name(std::string_view conversation_id);

// Each sends one event to the page through `app.emit`: the name for
// `conversation_id` with the payload's JSON. A name the shell would refuse
// (anything beyond letters, digits, "-", "/", ":" and "_") or a missing
// sender is written to standard error as "Failed to emit chunk event: "
// (done, error) and the reason; nothing is retried and the caller's stream
// simply goes on, because a lost event must not end the answer.
void emit_chunk_event(const AppHandle& app, std::string_view conversation_id, const StreamChunk& chunk);
void emit_done_event(const AppHandle& app, std::string_view conversation_id, const TokenUsage& usage);
void emit_error_event(const AppHandle& app, std::string_view conversation_id, const ChatError& error);

// ---- errors ----

// Sending the request or reading the reply failed; `details` names why.
ChatError create_network_error(std::string details);
// The idle or the total time limit of a stream passed; `details` says which.
ChatError create_timeout_error(std::string details);
// The conversation does not fit the model; details "Context window exceeded".
ChatError create_context_too_long_error();

// The error for a reply with HTTP `status`: 401, 402, 404 and 429 have their
// own codes, every other status is `UNKNOWN` with the general message. The
// details are "HTTP " and the status.
ChatError map_http_error(std::uint16_t status);

// Whether a failure body says the conversation is too long for the model: a
// string "message" at the top, or else the "message" of an "error" object,
// that contains "context", "too long", "maximum context" or "context length"
// in any case. A nested "message" that is not a string answers false.
bool is_context_length_error(const nimbrel_core::json::Value& body);

// How much of a failure reply's body is read: enough for any JSON error the
// backend sends; a longer body is cut here and the rest never read.
inline constexpr std::size_t ERROR_BODY_LIMIT = 16 * 1024;
// How many characters of the backend's own text go into a log line or an
// error's details.
inline constexpr std::size_t FORWARDED_TEXT_CHARS = 500;

// `text` as UTF-8 (bad bytes as U+FFFD), cut to its first
// FORWARDED_TEXT_CHARS characters with "…" marking a cut.
std::string forwarded_text(std::string_view text);

// `text` with every occurrence of `token` (of 8 characters or more) and any
// "Bearer " credential replaced by "[redacted]", so that a backend that
// echoes the request's credentials never puts them in a log or an event.
std::string redact_secrets(std::string_view text, std::string_view token);

// The wait a "Retry-After" header asks for: a whole number of seconds, or
// an HTTP date, counted from `now`. Nothing for a value that is neither, for
// a wait of zero or a date already past, and for a number too large to read.
std::optional<std::chrono::seconds> parse_retry_after(std::string_view value, std::time_t now);

// `wait` in words for a sentence: "1 second", "45 seconds", "2 minutes",
// "3 hours", "2 days", each rounded up to its unit.
std::string describe_wait(std::chrono::seconds wait);

// The error for a reply whose `status` is outside 200 to 299. `body` is the
// reply's text (or its first ERROR_BODY_LIMIT bytes), or nothing when it
// could not be read. A JSON body that passes `is_context_length_error`
// gives the context error; otherwise the status mapping, with " - " and the
// body's `forwarded_text` appended to the details when the body is not
// empty. A 429 that came with `retry_after` tells the user how long to
// wait instead of "a moment".
ChatError build_http_error(std::uint16_t status, const std::optional<std::string>& body,
                           std::optional<std::chrono::seconds> retry_after = std::nullopt);

// How much answer text one stream passes on: far beyond any real answer,
// small enough that a backend that never stops cannot flood the page.
inline constexpr std::size_t ANSWER_LIMIT = 256 * 1024;
// How long one line of the reply may grow before its end: a line carries
// one small piece of the answer, so this is only reached by a backend that
// never sends a line end.
inline constexpr std::size_t LINE_LIMIT = 64 * 1024;

// The answer outgrew ANSWER_LIMIT, or one line of it outgrew LINE_LIMIT;
// `details` says which.
ChatError create_answer_too_long_error(std::string details);
// The reply ended before the answer's end line: it closed in the middle of
// a line or without the end marker, or its connection broke after text had
// come. `details` says which.
ChatError create_answer_cut_error(std::string details);

// The error an error line inside the stream reports, or nothing when `line`
// is none: it must begin with "data: " and hold a JSON value whose "error"
// is a string or an object. A string "error" with a top-level "message"
// that mentions "context", "too long" or "maximum context" gives the
// context error. Otherwise the error is `UNKNOWN` with the general message
// of `map_http_error`: the backend's words are not a sentence for the user,
// so they go to the details: the "error" string, then ": " and the
// "message" when there is one, or an object "error"'s own "message" (no
// details when it has none).
std::optional<ChatError> parse_sse_error(std::string_view line);

} // namespace nimbrel_app_lib::features::llm_chat::models

namespace nimbrel_core::json {

template <>
struct Codec<nimbrel_app_lib::features::llm_chat::models::StreamChunk>
    : RecordCodec<nimbrel_app_lib::features::llm_chat::models::StreamChunk> {
    using T = nimbrel_app_lib::features::llm_chat::models::StreamChunk;
    static constexpr std::string_view name = "StreamChunk";
    static constexpr auto fields = std::tuple{field("content", &T::content), field("done", &T::done)};
};

template <>
struct Codec<nimbrel_app_lib::features::llm_chat::models::TokenUsage>
    : RecordCodec<nimbrel_app_lib::features::llm_chat::models::TokenUsage> {
    using T = nimbrel_app_lib::features::llm_chat::models::TokenUsage;
    static constexpr std::string_view name = "TokenUsage";
    static constexpr auto fields = std::tuple{field("prompt_tokens", &T::prompt_tokens),
                                              field("completion_tokens", &T::completion_tokens),
                                              field("total_tokens", &T::total_tokens)};
};

// An error without details is written with "details": null; the page tells
// the two apart by the value, not by the key.
template <>
struct Codec<nimbrel_app_lib::features::llm_chat::models::ChatError>
    : RecordCodec<nimbrel_app_lib::features::llm_chat::models::ChatError> {
    using T = nimbrel_app_lib::features::llm_chat::models::ChatError;
    static constexpr std::string_view name = "ChatError";
    static constexpr auto fields =
        std::tuple{field("code", &T::code), field("message", &T::message), field("details", &T::details)};
};

} // namespace nimbrel_core::json
