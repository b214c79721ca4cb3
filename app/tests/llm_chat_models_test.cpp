/*
 * Pins down the chat models without a network: how streamed text is cut into batches, the JSON and
 * events that carry batches, usage and errors, and how errors are made from statuses, bodies,
 * stream lines and waits. Rule tests are tables whose rows hold an input and its exact result, so
 * a changed rule shows up as a named or printed row. Batcher tests feed add_token, compare what it
 * hands out with what stays in the buffer, and let flush take the rest. Event tests put a recorder
 * in place of emit and read stderr, where failed sends are reported.
 */
#include "nimbrel_app/features/llm_chat/models.hpp"

#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "nimbrel_core/json/value.hpp"
#include "nimbrel_core/utils/text.hpp"

using namespace nimbrel_app_lib::features::llm_chat::models;
using nimbrel_app_lib::AppHandle;
using nimbrel_core::json::to_text;

namespace {

// One-byte characters, so n is also the byte offset at which the next appended piece starts; the
// window rows below count on that.
std::string letters(std::size_t n, char c = 'a') { return std::string(n, c); }

// Takes a whole unit rather than a char, so a two-byte letter can be repeated: 18 copies are 36
// bytes.
std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += unit;
    return out;
}

// One run of a batcher. tokens and handed_out go in step, an entry for each add_token call, and
// kept is the buffer after the last call, so together they account for the whole input.
struct BatchCase {
    std::string name;
    std::size_t threshold;
    std::vector<std::string> tokens;
    // What each call hands out (nothing, or the batch's text).
    std::vector<std::optional<std::string>> handed_out;
    std::string kept;
};

} // namespace

TEST(ChunkBatcher, cuts_batches_where_the_rules_say) {
    const std::string nbsp = "\u00A0";     // 2 bytes
    const std::string ideo = "\u3000";     // 3 bytes, ideographic space
    // With a threshold of 35 the rows place the window at bytes 25 up to, but not including, 50.
    // In the first row the tokens add up to 10, 20, 31 and then 43 bytes; the last call passes the
    // threshold, the last space in the window is byte 39, so 40 bytes go out and "dog" stays.
    // Without a usable break nothing goes out below 50 bytes (45 in the row with the space at byte
    // 24), and from 50 on the whole buffer does.
    const std::vector<BatchCase> cases = {
        {"a sentence of short tokens cuts after the last space in the window",
         35,
         {"The quick ", "brown fox ", "jumps over ", "the lazy dog"},
         {std::nullopt, std::nullopt, std::nullopt, "The quick brown fox jumps over the lazy "},
         "dog"},
        {"one long word goes out whole", 35, {letters(60)}, {letters(60)}, ""},
        {"a space after thirty letters cuts there", 35, {letters(30) + " " + letters(10, 'b')}, {letters(30) + " "},
         letters(10, 'b')},
        {"under the threshold nothing goes out", 35, {"Hel", "lo"}, {std::nullopt, std::nullopt}, "Hello"},
        {"a break just before the window is not used", 35, {letters(24) + " " + letters(20, 'b')}, {std::nullopt},
         letters(24) + " " + letters(20, 'b')},
        {"a break on the window's first byte is used", 35, {letters(25) + " " + letters(14, 'b')},
         {letters(25) + " "}, letters(14, 'b')},
        {"a break on the window's last byte is used", 35, {letters(49) + ".xyz"}, {letters(49) + "."}, "xyz"},
        {"a break at byte 50 is outside the window", 35, {letters(50) + ". x"}, {letters(50) + ". x"}, ""},
        {"a long token keeps what follows its cut, even past 50 bytes", 35,
         {letters(30) + " " + letters(60, 'b')}, {letters(30) + " "}, letters(60, 'b')},
        {"the last of several breaks in the window wins", 35, {letters(26) + ", " + letters(10, 'b') + "! cc"},
         {letters(26) + ", " + letters(10, 'b') + "! "}, "cc"},
        {"a hyphen is no break", 35, {letters(30) + "-" + letters(10, 'b')}, {std::nullopt},
         letters(30) + "-" + letters(10, 'b')},
        {"a tab is white space", 35, {letters(30) + "\t" + letters(10, 'b')}, {letters(30) + "\t"}, letters(10, 'b')},
        {"a multi-byte space is a break and goes out whole", 35, {letters(30) + ideo + letters(10, 'b')},
         {letters(30) + ideo}, letters(10, 'b')},
        {"a start inside a multi-byte space moves back to it", 35, {letters(24) + nbsp + letters(14, 'b')},
         {letters(24) + nbsp}, letters(14, 'b')},
        {"a space ending on the window's end is inside it", 35, {letters(47) + ideo + "x"}, {letters(47) + ideo},
         "x"},
        {"a space cut by the window's end is outside it", 35, {letters(48) + ideo + "x"}, {letters(48) + ideo + "x"},
         ""},
        {"two-byte letters without a break go out at 50 bytes", 35, {repeat("д", 18), repeat("д", 7)},
         {std::nullopt, repeat("д", 25)}, ""},
        {"a low threshold still needs 20 bytes in a cut", 5, {letters(18) + " b"}, {std::nullopt},
         letters(18) + " b"},
        {"a low threshold cuts once 20 bytes are reached", 5, {letters(19) + " bbbb"}, {letters(19) + " "}, "bbbb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkBatcher batcher(c.threshold);
        // Guards the indexing of handed_out below; a row with lists of different length stops the
        // test here.
        ASSERT_EQ(c.tokens.size(), c.handed_out.size());
        for (std::size_t i = 0; i < c.tokens.size(); ++i) {
            auto chunk = batcher.add_token(c.tokens[i]);
            // A call that should hand out nothing is done here, as the checks further down
            // dereference the chunk. The message may read chunk->content because gtest evaluates
            // it only when the expectation has failed and a chunk is there.
            if (!c.handed_out[i]) {
                EXPECT_FALSE(chunk) << "token " << i << " handed out " << chunk->content;
                continue;
            }
            ASSERT_TRUE(chunk) << "token " << i;
            EXPECT_EQ(chunk->content, *c.handed_out[i]);
            EXPECT_FALSE(chunk->done);
        }
        EXPECT_EQ(batcher.buffer(), c.kept);
    }
}

// Each mark stands at byte 30 of 41, so it is the one possible break and the ten letters after it
// must stay behind.
TEST(ChunkBatcher, every_break_punctuation_mark_cuts) {
    for (char mark : std::string(".,!?;:")) {
        ChunkBatcher batcher;
        auto chunk = batcher.add_token(letters(30) + mark + letters(10, 'b'));
        ASSERT_TRUE(chunk) << mark;
        EXPECT_EQ(chunk->content, letters(30) + mark);
    }
}

// flush hands out what is left with done set and empties the buffer, so a second call has nothing
// to send and the rest cannot go out twice.
TEST(ChunkBatcher, final_flush_hands_out_the_rest_once) {
    ChunkBatcher batcher;
    EXPECT_FALSE(batcher.flush()) << "an empty buffer sends nothing";

    batcher.add_token("Hel");
    batcher.add_token("lo");
    EXPECT_EQ(batcher.flush(), (StreamChunk{"Hello", true}));
    EXPECT_EQ(batcher.buffer(), "");
    EXPECT_FALSE(batcher.flush());

    // 35 bytes with the space at byte 30: the call sends 31 bytes and leaves "rest", which shows
    // that flush returns the remainder and not text already sent.
    ASSERT_TRUE(batcher.add_token(letters(30) + " rest"));
    EXPECT_EQ(batcher.flush(), (StreamChunk{"rest", true}));
}

// Whatever the token sizes, the batches put back together are the text,
// each is whole UTF-8, and none is longer than the buffer bound allows.
TEST(ChunkBatcher, never_splits_a_character_and_loses_nothing) {
    // Characters of one to four bytes, spaces of one, two and three bytes, break marks and a long
    // word, so that window edges can land beside and inside characters of each width.
    const std::vector<std::string> pieces = {"Sonne ", "日本語", "の", "星", ". ", "Mond", "д", "ж", "😀", "é", ", ",
                                             "x", "ab", "\u00A0", "!", "\u3000", "longerwordhere", "\t"};
    // A fixed seed with a generator whose output the standard prescribes: a failing round fails
    // again on the next run.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        ChunkBatcher batcher;
        std::string text;
        std::string rebuilt;
        for (int i = 0; i < 60; ++i) {
            const std::string& token = pieces[random() % pieces.size()];
            text += token;
            if (auto chunk = batcher.add_token(token)) {
                ASSERT_TRUE(nimbrel_core::utils::is_valid_utf8(chunk->content)) << chunk->content;
                ASSERT_FALSE(chunk->content.empty());
                rebuilt += chunk->content;
            }
        }
        // The rest is absent when the last token completed a batch that emptied the buffer, so it
        // is tested rather than assumed.
        if (auto rest = batcher.flush()) {
            ASSERT_TRUE(nimbrel_core::utils::is_valid_utf8(rest->content));
            rebuilt += rest->content;
        }
        ASSERT_EQ(rebuilt, text);
    }
}

// Bytes that are not valid UTF-8: continuation bytes without a lead byte, then 0xFF. The test
// leaves open where the cut falls. It asks that the 57 bytes do give a batch, and that the sent
// and kept parts join to the input with no byte repaired or dropped.
TEST(ChunkBatcher, stray_bytes_do_not_break_the_batcher) {
    ChunkBatcher batcher;
    std::string text = "\x80\x80\x80\x80\x80" + letters(30) + "\xff " + letters(20);
    auto chunk = batcher.add_token(text);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->content + batcher.buffer(), text);
}

// Comparing whole texts pins key order, spacing and escaping together, which a comparison of
// parsed values would not notice.
TEST(ChatModels, json_forms_have_the_keys_in_order) {
    EXPECT_EQ(to_text(StreamChunk{"Say \"hi\"\n", false}).value(), R"({"content":"Say \"hi\"\n","done":false})");
    EXPECT_EQ(to_text(StreamChunk{"", true}).value(), R"({"content":"","done":true})");
    EXPECT_EQ(to_text(TokenUsage{}).value(), R"({"prompt_tokens":0,"completion_tokens":0,"total_tokens":0})");
    // The largest 32-bit unsigned count has to come out as it is and not as a negative number.
    EXPECT_EQ(to_text(TokenUsage{12, 30, 4294967295u}).value(),
              R"({"prompt_tokens":12,"completion_tokens":30,"total_tokens":4294967295})");
    EXPECT_EQ(to_text(ChatError{"TIMEOUT", "Slow.", "Idle"}).value(),
              R"({"code":"TIMEOUT","message":"Slow.","details":"Idle"})");
    // Absent details become null; the key stays, so a reader finds the same three keys as in the
    // error above.
    EXPECT_EQ(to_text(ChatError{"UNKNOWN", "Oops", std::nullopt}).value(),
              R"({"code":"UNKNOWN","message":"Oops","details":null})");
}

TEST(ChatEvents, each_event_goes_out_under_the_conversation_name) {
    std::vector<std::pair<std::string, std::string>> sent;
    AppHandle app;
    // Captures sent by reference, so sent is declared before the handle and lives longer than it.
    app.emit = [&](const std::string& name, const std::string& payload) { sent.emplace_back(name, payload); };
    const std::string id = "3f2a9b10-77c4-4d2e-9a0b-c1d2e3f4a5b6";

    testing::internal::CaptureStderr();
    emit_chunk_event(app, id, {"Hello", true});
    emit_done_event(app, id, {1, 2, 3});
    emit_error_event(app, id, create_timeout_error("Idle"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].first, "llm:chunk:" + id);
    EXPECT_EQ(sent[0].second, R"({"content":"Hello","done":true})");
    EXPECT_EQ(sent[1].first, "llm:done:" + id);
    EXPECT_EQ(sent[1].second, R"({"prompt_tokens":1,"completion_tokens":2,"total_tokens":3})");
    EXPECT_EQ(sent[2].first, "llm:error:" + id);
    EXPECT_EQ(sent[2].second,
              R"({"code":"TIMEOUT","message":"The AI took too long to respond. Please try again.","details":"Idle"})");
}

// A refused name leads to no exception and no call to emit: the three functions write one line
// each and return, so a stream that uses them can go on.
TEST(ChatEvents, a_name_the_shell_refuses_is_reported_on_stderr_and_not_sent) {
    int sent = 0;
    AppHandle app;
    app.emit = [&](const std::string&, const std::string&) { ++sent; };
    for (std::string id : {"has space", "has.dot", "ümlaut"}) {
        SCOPED_TRACE(id);
        testing::internal::CaptureStderr();
        emit_chunk_event(app, id, {"x", false});
        emit_done_event(app, id, {});
        emit_error_event(app, id, create_context_too_long_error());
        std::string err = testing::internal::GetCapturedStderr();
        auto lines = nimbrel_core::utils::split(err, '\n');
        ASSERT_EQ(lines.size(), 4u) << err; // three lines and the empty rest
        EXPECT_TRUE(lines[0].starts_with("Failed to emit chunk event: ")) << lines[0];
        EXPECT_TRUE(lines[1].starts_with("Failed to emit done event: ")) << lines[1];
        EXPECT_TRUE(lines[2].starts_with("Failed to emit error event: ")) << lines[2];
        EXPECT_NE(lines[0].find(id), std::string_view::npos);
    }
    EXPECT_EQ(sent, 0);

    testing::internal::CaptureStderr();
    // Here the name is fine but the handle has no emit set. That too ends as a line on stderr
    // rather than as an exception, which would fail the test.
    emit_done_event(AppHandle{}, "abc", {});
    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("Failed to emit done event: "));
}

// Equality covers code, message and details. The network and timeout errors carry the caller's
// details unchanged, while the context error takes no argument and has fixed ones.
TEST(ChatErrors, constructors_carry_the_fixed_codes_and_messages) {
    EXPECT_EQ(create_network_error("refused"),
              (ChatError{"NETWORK_ERROR", "Could not connect to AI service. Check your internet connection.",
                         "refused"}));
    EXPECT_EQ(create_timeout_error("Total timeout: 60 seconds exceeded"),
              (ChatError{"TIMEOUT", "The AI took too long to respond. Please try again.",
                         "Total timeout: 60 seconds exceeded"}));
    EXPECT_EQ(create_context_too_long_error(),
              (ChatError{"CONTEXT_TOO_LONG",
                         "The conversation is too long for this model. Start a new chat or switch to a model with "
                         "a larger context window.",
                         "Context window exceeded"}));
}

TEST(ChatErrors, http_statuses_map_to_codes) {
    const std::string general = "Something went wrong. Please try again.";
    // Four statuses have a code of their own; the remaining rows, from a redirect to server
    // errors, share UNKNOWN and the general sentence. The number is kept in the details either
    // way, as in "HTTP 418".
    const std::vector<std::tuple<std::uint16_t, std::string, std::string>> cases = {
        {401, "AUTH_FAILED", "AI service authentication failed. Please try again later."},
        {402, "INSUFFICIENT_CREDITS", "AI service temporarily unavailable. Please try again later."},
        {404, "MODEL_UNAVAILABLE", "The selected model is not available. Try a different model in Settings."},
        {429, "RATE_LIMITED", "Too many requests. Please wait a moment and try again."},
        {400, "UNKNOWN", general},
        {403, "UNKNOWN", general},
        {418, "UNKNOWN", general},
        {302, "UNKNOWN", general},
        {500, "UNKNOWN", general},
        {503, "UNKNOWN", general},
        {599, "UNKNOWN", general},
    };
    for (const auto& [status, code, message] : cases) {
        EXPECT_EQ(map_http_error(status), (ChatError{code, message, "HTTP " + std::to_string(status)})) << status;
    }
}

TEST(ChatErrors, context_length_is_recognised_in_a_failure_body) {
    // The words are looked for, whatever their case, in a string under message at the top or
    // inside error. A top message that is harmless or not a string does not stop the nested one
    // from being read. The same words under another key, in a bare string or in an array do not
    // count.
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"message":"This model's maximum context length is 8192 tokens"})", true},
        {R"({"message":"Prompt is TOO LONG"})", true},
        {R"({"message":"Context Length exceeded"})", true},
        {R"({"error":{"message":"Input exceeds the context window"}})", true},
        {R"({"message":"bad request","error":{"message":"too long"}})", true},
        {R"({"message":7,"error":{"message":"maximum context"}})", true},
        {R"({"error":{"message":42}})", false},
        {R"({"error":{"code":"context"}})", false},
        {R"({"error":"context length"})", false},
        {R"({"message":"bad request"})", false},
        {R"({"detail":"context"})", false},
        {R"(["context"])", false},
        {R"("context")", false},
        {R"({})", false},
    };
    for (const auto& [text, expected] : cases) {
        auto value = nimbrel_core::json::parse(text);
        // Shows that the row parses, so a false result comes from the check and not from broken
        // JSON.
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(is_context_length_error(*value), expected) << text;
    }
}

TEST(ChatErrors, failure_replies_become_one_error) {
    const ChatError context = create_context_too_long_error();
    struct Case {
        std::uint16_t status;
        std::optional<std::string> body;
        std::string code;
        std::string details;
    };
    // The context words win over the status, as with 413. Otherwise the status picks the code and
    // the body is appended to the details. An empty body and an absent one both leave just the
    // status, as in "HTTP 429". In the last row the body is not JSON, so its word "context" has no
    // effect, and the stray byte becomes U+FFFD.
    const std::vector<Case> cases = {
        {400, R"({"message":"maximum context length is 4096"})", "CONTEXT_TOO_LONG", "Context window exceeded"},
        {413, R"({"error":{"message":"Request too long"}})", "CONTEXT_TOO_LONG", "Context window exceeded"},
        {400, R"({"error":{"message":3}})", "UNKNOWN", R"(HTTP 400 - {"error":{"message":3}})"},
        {500, "Internal oops", "UNKNOWN", "HTTP 500 - Internal oops"},
        {401, R"({"message":"bad token"})", "AUTH_FAILED", R"(HTTP 401 - {"message":"bad token"})"},
        {429, "", "RATE_LIMITED", "HTTP 429"},
        {404, std::nullopt, "MODEL_UNAVAILABLE", "HTTP 404"},
        {502, "context \xff", "UNKNOWN", "HTTP 502 - context \uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.details);
        ChatError error = build_http_error(c.status, c.body);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.details, c.details);
        // The rows hold no message, so it is checked against the function that owns it: the
        // context constructor for one code, map_http_error for the others.
        if (c.code == "CONTEXT_TOO_LONG")
            EXPECT_EQ(error, context);
        else
            EXPECT_EQ(error.message, map_http_error(c.status).message);
    }
}

TEST(ChatErrors, the_wait_a_retry_after_header_asks_for) {
    const std::time_t now = 1'800'000'000; // 2027-01-15 08:00:00 UTC
    // Waits are rounded up to a whole unit, so the words do not ask for less than the header did:
    // 61 seconds read as 2 minutes, and 09:30 is 5400 seconds after now, so 2 hours. Dates are
    // read with a short and with a full weekday. The fixed now keeps these rows independent of the
    // clock.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"1", "1 second"},
        {"59", "59 seconds"},
        {"60", "1 minute"},
        {"61", "2 minutes"},
        {"3600", "1 hour"},
        {"172800", "2 days"},
        {"Fri, 15 Jan 2027 08:00:45 GMT", "45 seconds"},
        {"Friday, 15-Jan-27 09:30:00 GMT", "2 hours"},
        {"Fri, 15 Jan 2027 07:59:00 GMT", std::nullopt}, // already past
        {"0", std::nullopt},
        {"", std::nullopt},
        {"soon", std::nullopt},
        {"1.5", std::nullopt},
        {"99999999999999999999999", std::nullopt}, // too large to read
        {"40000000", std::nullopt},                // over a year
    };
    for (const auto& [value, words] : cases) {
        auto wait = parse_retry_after(value, now);
        EXPECT_EQ(wait ? std::optional(describe_wait(*wait)) : std::nullopt, words) << value;
    }
}

TEST(ChatErrors, error_lines_in_the_stream) {
    const ChatError context = create_context_too_long_error();
    // The backend's words are details; the user reads the general sentence.
    auto unknown = [](std::optional<std::string> details) {
        return ChatError{"UNKNOWN", "Something went wrong. Please try again.", std::move(details)};
    };
    // A line counts when it starts with "data: ", space included, and holds an object whose error
    // is a string or an object. A string error is joined to its message as "error: message". In
    // the 2000-letter row "long: " takes six of the FORWARDED_TEXT_CHARS characters, so that many
    // fewer m's fit before the ellipsis. The context words are looked for beside a string error;
    // inside an error object they stay plain details.
    const std::vector<std::pair<std::string, std::optional<ChatError>>> cases = {
        {R"(data: {"error":"invalid_request","message":"The request is too long"})", context},
        {R"(data: {"error":"x","message":"Maximum Context reached"})", context},
        {R"(data: {"error":"server_error","message":"Overloaded"})", unknown("server_error: Overloaded")},
        {R"(data: {"error":"rate"})", unknown("rate")},
        {R"(data: {"error":"rate","message":9})", unknown("rate")},
        {R"(data: {"error":{"message":"Model crashed"}})", unknown("Model crashed")},
        {R"(data: {"error":{}})", unknown(std::nullopt)},
        {R"(data: {"error":{"message":"maximum context length exceeded"}})", unknown("maximum context length exceeded")},
        {R"(data:  {"error":"spaced"} )", unknown("spaced")},
        {"data: {\"error\":\"long\",\"message\":\"" + std::string(2000, 'm') + "\"}",
         unknown("long: " + std::string(FORWARDED_TEXT_CHARS - 6, 'm') + "\u2026")},
        // Lines that are not error lines.
        {R"(data:{"error":"no space"})", std::nullopt},
        {R"({"error":"no prefix"})", std::nullopt},
        {R"(event: error)", std::nullopt},
        {"data: [DONE]", std::nullopt},
        {R"(data: {"error":"cut off")", std::nullopt},
        {R"(data: {"error":null,"chunk":"hi"})", std::nullopt},
        {R"(data: {"error":5})", std::nullopt},
        {R"(data: {"error":["a"]})", std::nullopt},
        {R"(data: {"chunk":"hi"})", std::nullopt},
        {R"(data: ["error"])", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(parse_sse_error(line), expected) << line;
    }
}

TEST(ChatErrors, credentials_are_redacted_from_forwarded_text) {
    // Rows are text, token, expected. Two things are hidden: the token itself, also where JSON has
    // escaped its slash, and the value that follows the word bearer and white space, even when no
    // token is given. A one-letter token is left alone, since replacing it would tear up ordinary
    // words.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"key tok/en.1 refused", "tok/en.1", "key [redacted] refused"},
        {R"({"k":"tok\/en.1"})", "tok/en.1", R"({"k":"[redacted]"})"},
        {"Authorization: Bearer abc-DEF_1.2~3+4/5== end", "", "Authorization: Bearer [redacted] end"},
        {"bearer\txyz, BEARER  q", "", "bearer\t[redacted], BEARER  [redacted]"},
        {"Bearer tok/en.1", "tok/en.1", "Bearer [redacted]"},
        {"Bearers are fine; a bearer-token too; Bearer", "", "Bearers are fine; a bearer-token too; Bearer"},
        {"nothing here", "", "nothing here"},
        {"a short token is not told from words", "t", "a short token is not told from words"},
    };
    for (const auto& [text, token, expected] : cases)
        EXPECT_EQ(redact_secrets(text, token), expected) << text;
}
