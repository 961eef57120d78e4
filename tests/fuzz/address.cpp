// An accepted address leads to the maker's host, wherever a client takes its authority to end.

#include <string>

#include "build_settings.hpp"
#include "config/server_url.hpp"
#include "fuzz.hpp"

using namespace velka;

void try_input(std::string_view bytes) {
    for (const auto& url :
         {config::is_server_url_allowed(bytes), config::is_ws_url_allowed(bytes)}) {
        if (!url) continue;
        require(url->starts_with("https://") || url->starts_with("wss://"));
        auto authority = url->substr(url->find("//") + 2);
        authority = authority.substr(0, authority.find_first_of("/\\?#"));
        const auto host = '.' + authority.substr(0, authority.find(':'));
        require(authority.find('@') == std::string::npos &&
                host.ends_with('.' + std::string(SERVER_HOST)));
    }
}
