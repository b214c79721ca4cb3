#include "nimbrel_app/features/llm_chat/api.hpp"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_app_lib::features::llm_chat::api {

namespace log = nimbrel_core::logging;
namespace models = nimbrel_app_lib::features::llm_chat::models;

namespace {

constexpr std::string_view target = "nimbrel_app_lib::features::llm_chat::api";

} // namespace

void start_chat(const AppHandle& app, service::ChatRequest request) {
    start_chat(app, std::move(request), service::ChatBackendSettings::from_env(), service::StreamLimits{});
}

void start_chat(const AppHandle& app, service::ChatRequest request, service::ChatBackendSettings settings,
                service::StreamLimits limits) {
    std::string conversation_id = request.conversation_id;
    auto [sender, receiver] = service::make_cancel_channel();
    service::register_stream(conversation_id, std::move(sender));
    // A stream blocks for as long as the backend keeps talking (up to its
    // total limit), so it gets a thread of its own rather than a worker that
    // other commands wait for. Nothing joins it: it always reaches an
    // outcome, and its last act is its ending event.
    try {
        std::thread([app, request = std::move(request), receiver,
                     settings = std::move(settings), limits]() mutable {
            service::stream_chat(app, request, receiver, settings, limits);
        }).detach();
    } catch (const std::system_error& e) {
        log::error(target, "Failed to start chat stream for conversation {}: {}", conversation_id, e.what());
        service::unregister_stream(conversation_id, receiver);
        models::emit_error_event(app, conversation_id,
                                 models::create_network_error(std::string("Failed to start chat stream: ") + e.what()));
    }
}

std::expected<void, std::string> cancel_chat(const std::string& conversation_id) {
    return service::cancel_stream(conversation_id);
}

bool validate_api_key(const AppHandle&) { return true; }

} // namespace nimbrel_app_lib::features::llm_chat::api
