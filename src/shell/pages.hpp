#pragma once

#include <span>
#include <string>
#include <string_view>

// The files of web/, compiled into the program and served from memory.
namespace velka::shell {

// The web view hands each request for it to `serve_page`. Should one go out all the same, its
// name resolves nowhere: a name ending in ".localhost" is the loopback address, where any program
// may serve a page that would pass for one of these.
inline constexpr std::string_view PAGE_ORIGIN = "http://velka.invalid";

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
