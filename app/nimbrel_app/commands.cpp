#include "nimbrel_app/commands.hpp"

#include "nimbrel_app/features/birth_data/api.hpp"
#include "nimbrel_app/shared/utils/persistence.hpp"
#include "nimbrel_app/shared/utils/platform.hpp"
#include "nimbrel_app/utility.hpp"

namespace nimbrel_app_lib {

std::expected<const nimbrel_core::json::Value*, std::string> ArgReader::lookup(std::string_view key) const {
    if (!invocation_.arguments)
        return std::unexpected(wrap(key, "command " + invocation_.command + " expected a value for key " +
                                             std::string(key) + " but the IPC call used a bytes payload"));
    const auto& args = *invocation_.arguments;
    if (args.kind != nimbrel_core::json::Value::Kind::Object)
        return nullptr;
    return args.find(key);
}

std::string ArgReader::wrap(std::string_view key, const std::string& error) const {
    return "invalid args `" + std::string(key) + "` for command `" + invocation_.command + "`: " + error;
}

const std::vector<Command>& command_table() {
    static const std::vector<Command> table = {
        {"greet", Mode::Synchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             auto name = ArgReader(inv).required<std::string>("name");
             if (!name)
                 return std::unexpected(name.error());
             return answer(greet(*name));
         }},
        {"health_check", Mode::Synchronous, [](const Invocation&, const AppHandle&) { return answer(health_check()); }},
        {"get_platform", Mode::Synchronous,
         [](const Invocation&, const AppHandle&) { return answer(shared::utils::platform::get_platform()); }},
        {"get_persistent_id", Mode::Synchronous,
         [](const Invocation&, const AppHandle& app) -> Answer {
             auto id = shared::utils::persistence::get_persistent_id(app);
             if (!id)
                 return std::unexpected(id.error());
             return answer(*id);
         }},
        {"set_persistent_id", Mode::Synchronous,
         [](const Invocation& inv, const AppHandle& app) -> Answer {
             auto id = ArgReader(inv).required<std::string>("id");
             if (!id)
                 return std::unexpected(id.error());
             auto done = shared::utils::persistence::set_persistent_id(app, *id);
             if (!done)
                 return std::unexpected(done.error());
             return answer_null();
         }},
        {"resolve_birth_location", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             auto city = args.required<std::string>("city");
             if (!city)
                 return std::unexpected(city.error());
             auto country = args.optional<std::string>("country");
             if (!country)
                 return std::unexpected(country.error());
             auto date = args.required<std::string>("localDate");
             if (!date)
                 return std::unexpected(date.error());
             auto time = args.required<std::string>("localTime");
             if (!time)
                 return std::unexpected(time.error());
             return answer(features::birth_data::api::resolve_birth_location(
                 features::birth_data::api::geo::shared_service(), *city, *country, *date, *time));
         }},
        {"lookup_location_coordinates", Mode::Asynchronous,
         [](const Invocation& inv, const AppHandle&) -> Answer {
             ArgReader args(inv);
             auto city = args.required<std::string>("city");
             if (!city)
                 return std::unexpected(city.error());
             auto country = args.required<std::string>("country");
             if (!country)
                 return std::unexpected(country.error());
             auto date = args.required<std::string>("date");
             if (!date)
                 return std::unexpected(date.error());
             auto time = args.required<std::string>("time");
             if (!time)
                 return std::unexpected(time.error());
             auto found = features::birth_data::api::lookup_location_coordinates(
                 [] { return nimbrel_core::astrolog::AstrologEngine::create(); }, *city, *country, *date, *time);
             if (!found)
                 return std::unexpected(found.error());
             return answer(*found);
         }},
    };
    return table;
}

const Command* find_command(std::string_view name) {
    for (const auto& c : command_table())
        if (c.name.size() == name.size() && c.name == name)
            return &c;
    return nullptr;
}

} // namespace nimbrel_app_lib
