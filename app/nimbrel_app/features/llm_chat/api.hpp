#pragma once

// The chat commands. Their answers never carry the chat itself: a stream
// reports its text, end and failure as events named after the conversation.

#include <expected>
#include <string>

#include "nimbrel_app/commands.hpp"
#include "nimbrel_app/features/llm_chat/service.hpp"

namespace nimbrel_app_lib::features::llm_chat::api {

// Starts the streamed answer to `request` and returns at once, before any
// network activity. The stream is filed in the registry under
// `request.conversation_id` before it starts (replacing, and so retiring,
// an older stream under that identifier) and runs on a thread of its own,
// sending its events through `app`. The backend's address and token come
// from the environment (see `ChatBackendSettings::from_env`).
void start_chat(const AppHandle& app, service::ChatRequest request);

// As above with the backend and the stream's limits given.
void start_chat(const AppHandle& app, service::ChatRequest request, service::ChatBackendSettings settings,
                service::StreamLimits limits);

// Stops the live stream of `conversation_id`; it ends at its next cancel
// check with its final chunk and `llm:done:`. With no live stream the error
// is "No active stream found for conversation: " and the identifier.
[[nodiscard]] std::expected<void, std::string> cancel_chat(const std::string& conversation_id);

// Whether the chat can be used: always true, since the backend's own
// anonymous token is built in.
bool validate_api_key(const AppHandle& app);

} // namespace nimbrel_app_lib::features::llm_chat::api
