#pragma once

// One streamed chat answer: the request the page sends, the process-wide
// registry of live streams that lets the page cancel one, and the stream
// itself, which posts the conversation to the chat backend, reads its
// server-sent events and reports everything as events named after the
// conversation. A stream never answers a caller: text, end and failure all
// leave as `llm:chunk:`, `llm:done:` and `llm:error:` events.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "nimbrel_app/commands.hpp"
#include "nimbrel_app/features/llm_chat/models.hpp"
#include "nimbrel_core/json/codec.hpp"

namespace nimbrel_app_lib::features::llm_chat::service {

// One message of the prompt. The role is passed on unchanged; the page sends
// "system", "user" and "assistant".
struct ChatMessage {
    std::string role;
    std::string content;

    bool operator==(const ChatMessage&) const = default;
};

// The argument of `start_chat`: the whole prompt (system message first) and
// the backend's model settings. `conversation_id` names the registry entry
// and the events of the stream.
struct ChatRequest {
    std::string conversation_id;
    std::vector<ChatMessage> messages;
    std::string model;
    float temperature = 0.0F;
    std::uint32_t max_tokens = 0;

    bool operator==(const ChatRequest&) const = default;
};

// Where the chat backend is and how to prove we may use it. Both are
// deployment settings, never literals in the client: a test or a staging
// build points them elsewhere.
struct ChatBackendSettings {
    std::string base_url; // scheme and host, without the request path
    std::string token;    // the bearer token; never logged

    // NIMBREL_CHAT_BACKEND_URL (unset or empty: the hosted backend's origin
    // the build names) and NIMBREL_CHAT_BACKEND_TOKEN (unset: empty). A
    // trailing "/" of the address is dropped so the path joins cleanly.
    static ChatBackendSettings from_env();
};

// The waits of one stream. `headers` bounds the wait from sending the
// request to the reply's status: a backend that takes the request and never
// answers is a time-out like a silent stream. `idle` bounds each wait for
// the next piece of the reply (of a failure body too), `total` the
// streaming phase from the moment the status arrived.
struct StreamLimits {
    std::chrono::seconds idle{15};
    std::chrono::seconds total{60};
    std::chrono::seconds headers{30};
};

inline constexpr std::string_view COMPLETION_PATH = "/api/ai/chat/completion";

// ---- cancel channel ----

namespace detail {
struct CancelState;
}

class CancelReceiver;

// The sending half of a one-shot cancel channel that carries no value.
// Dropping it closes the channel, which the stream takes as a cancel too:
// that is how a newer stream under the same conversation retires the older.
class CancelSender {
public:
    CancelSender(CancelSender&&) noexcept = default;
    CancelSender& operator=(CancelSender&& other) noexcept;
    CancelSender(const CancelSender&) = delete;
    CancelSender& operator=(const CancelSender&) = delete;
    ~CancelSender();

    // Signals the stream; harmless when the stream has already finished.
    void send() const;
    // Whether `receiver` is the other half of this channel.
    bool pairs_with(const CancelReceiver& receiver) const;

private:
    friend std::pair<CancelSender, CancelReceiver> make_cancel_channel();
    explicit CancelSender(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}
    void close();
    std::shared_ptr<detail::CancelState> state_;
};

// The receiving half, held by the stream.
class CancelReceiver {
public:
    // True once the signal was sent or the sending half is gone.
    bool cancelled() const;
    // `wake` runs (on the cancelling thread) whenever the signal is sent or
    // the sending half goes; an empty function stops that. Once this has
    // answered, a function it replaced never runs again.
    void on_cancel(std::function<void()> wake) const;

private:
    friend class CancelSender;
    friend std::pair<CancelSender, CancelReceiver> make_cancel_channel();
    explicit CancelReceiver(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::CancelState> state_;
};

std::pair<CancelSender, CancelReceiver> make_cancel_channel();

// ---- registry ----

// Conversation identifier to the cancel sender of its newest live stream.
// The lock is held for one insertion or removal (and the send that follows
// a cancel's removal), never across a wait.
class StreamRegistry {
public:
    // Files `sender` under `conversation_id`. An older entry under the same
    // identifier is replaced and its sender dropped, which closes the older
    // stream's channel so it ends at its next cancel check.
    void register_stream(const std::string& conversation_id, CancelSender sender);

    // Takes the entry of `conversation_id` out and signals its stream. With
    // no entry (never started, finished, already cancelled) the error is
    // "No active stream found for conversation: " and the identifier as given.
    [[nodiscard]] std::expected<void, std::string> cancel_stream(const std::string& conversation_id);

    // A finished stream's clean-up: removes the entry of `conversation_id`
    // only while it is still the one paired with `receiver`, so a newer
    // stream under the same identifier keeps its entry.
    void unregister_stream(const std::string& conversation_id, const CancelReceiver& receiver);

    bool contains(const std::string& conversation_id) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, CancelSender> streams_;
};

// The process-wide registry of live streams, built on first use and never
// destroyed, so that a stream still finishing while the process exits
// never meets a destroyed lock.
StreamRegistry& ACTIVE_STREAMS();

void register_stream(const std::string& conversation_id, CancelSender sender);
[[nodiscard]] std::expected<void, std::string> cancel_stream(const std::string& conversation_id);
void unregister_stream(const std::string& conversation_id, const CancelReceiver& receiver);

// ---- the stream ----

// The compact JSON body of the completion request: "maxTokens", "messages"
// (each "content" then "role"), "model", "stream" true and "temperature"
// widened to 64 bits (0.7F goes out as 0.699999988079071; not finite as
// null), keys in that order.
std::string build_request_body(const ChatRequest& request);

// Runs one stream to its end on the calling thread: POSTs `request` to
// `settings.base_url` + "/api/ai/chat/completion" with the bearer token,
// reads the "data: " lines of the reply, batches their text and sends the
// events of `request.conversation_id` through `app`. It ends with exactly
// one `llm:done:` (an end line came, the body's last line is one, or
// `cancel` fired) or one `llm:error:` (the request or reply failed, an error
// line came, a limit of `limits` passed, the answer outgrew ANSWER_LIMIT or
// a line LINE_LIMIT, or the body ended, or its connection broke after text
// had come, without the end line: the answer was cut); the rest of the
// batcher goes out first as a chunk with done true. The two halves of a
// character a backend sends as escapes in two lines are joined. Batches
// that come faster than one every 30 ms are joined into one chunk event.
// The registry entry paired with `cancel` is removed on every outcome. A
// cancel wakes the stream's wait for the network, so it ends the transfer
// at once in every phase, even while the backend is silent or has not
// answered at all. Of a failure reply only the first ERROR_BODY_LIMIT bytes
// are read, and no logged or sent error carries the token or any "Bearer"
// credential.
void stream_chat(const AppHandle& app, const ChatRequest& request, CancelReceiver cancel,
                 const ChatBackendSettings& settings, StreamLimits limits = {});

} // namespace nimbrel_app_lib::features::llm_chat::service

namespace nimbrel_core::json {

template <>
struct Codec<nimbrel_app_lib::features::llm_chat::service::ChatMessage>
    : RecordCodec<nimbrel_app_lib::features::llm_chat::service::ChatMessage> {
    using T = nimbrel_app_lib::features::llm_chat::service::ChatMessage;
    static constexpr std::string_view name = "ChatMessage";
    static constexpr auto fields = std::tuple{field("role", &T::role), field("content", &T::content)};
};

// Keys are the field names themselves (snake_case), unlike command argument
// keys; the array form lists the five values in field order.
template <>
struct Codec<nimbrel_app_lib::features::llm_chat::service::ChatRequest>
    : RecordCodec<nimbrel_app_lib::features::llm_chat::service::ChatRequest> {
    using T = nimbrel_app_lib::features::llm_chat::service::ChatRequest;
    static constexpr std::string_view name = "ChatRequest";
    static constexpr auto fields =
        std::tuple{field("conversation_id", &T::conversation_id), field("messages", &T::messages),
                   field("model", &T::model), field("temperature", &T::temperature),
                   field("max_tokens", &T::max_tokens)};
};

} // namespace nimbrel_core::json
