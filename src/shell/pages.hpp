#pragma once

#include <span>
#include <string>
#include <string_view>

// The files of web/, compiled into the program and served from memory.
namespace velka::shell {

// No request for it reaches the network: the web view hands each one to `serve_page`.
inline constexpr std::string_view PAGE_ORIGIN = "http://velka.localhost";

struct EmbeddedPage {
    std::string_view key;  // "/coord.html"
    std::string_view compressed;
};
extern const std::span<const EmbeddedPage> EMBEDDED_PAGES;

struct PageResponse {
    std::string body;
    std::string_view content_type;
};

// Only such an address may be navigated to, and only a page at one may call commands.
bool is_own_url(std::string_view url);

// The answer to a request for an own address; what matches no page gets "index.html".
// Besides the files there is "/named_coordinates.json", the table that the coordinate page lists.
PageResponse serve_page(std::string_view url);

// The script that gives every page the object `velka`.
std::string bridge_script();

}  // namespace velka::shell
