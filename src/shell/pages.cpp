/*
 * Answers page requests from compressed pages embedded in the program. A URL is reduced to a key,
 * which is looked up as it stands, then with suffixes, and at last replaced by the fallback page;
 * the match is decompressed for each request. One key is answered with JSON built on the spot from
 * the named coordinates. The bridge script comes through the same lookup.
 */
#include "shell/pages.hpp"

#include <algorithm>
#include <charconv>
#include <memory>

#include <brotli/decode.h>

#include "base/json.hpp"
#include "base/text.hpp"
#include "config/named_coordinates.hpp"

namespace velka::shell {
namespace {

constexpr std::string_view FALLBACK_PAGE = "/index.html";

constexpr std::pair<std::string_view, std::string_view> CONTENT_TYPES[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
};

std::string_view content_type_of(std::string_view key) {
    for (const auto& [extension, type] : CONTENT_TYPES) {
        if (key.ends_with(extension)) return type;
    }
    return "application/octet-stream";
}

std::string decompress(std::string_view compressed) {
    const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    const auto* input = reinterpret_cast<const std::uint8_t*>(compressed.data());
    std::size_t input_left = compressed.size();
    std::string text;
    auto state = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // Success, an error and input that ends early all leave the loop, and the text decoded so far
    // is returned.
    while (state == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        // No room is offered, so the decoder keeps the output in its own buffer; a size of 0 then
        // asks for all that is ready there.
        std::size_t size = 0;
        state = BrotliDecoderDecompressStream(decoder.get(), &input_left, &input, &size, nullptr,
                                              nullptr);
        const auto* output = BrotliDecoderTakeOutput(decoder.get(), &size);
        text.append(reinterpret_cast<const char*>(output), size);
    }
    return text;
}

std::string percent_decode(std::string_view text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '%' && at + 2 < text.size()) {
            const char* const digits = &text[at + 1];
            unsigned char value = 0;
            // Both digits must be used up: "%41" becomes "A", while "%4G" and a "%" at the end
            // stay as they are.
            if (std::from_chars(digits, digits + 2, value, 16).ptr == digits + 2) {
                byte = value;
                at += 2;
            }
        }
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

// A path of "/help/?tab=1" gives "/help". Decoding comes last, so an encoded "?" or "#" is not
// taken for the start of a query or fragment. The origin is cut off by its length alone, without a
// comparison.
std::string key_of(std::string_view url) {
    auto path = url.substr(0, url.find_first_of("?#"));
    path.remove_prefix(std::min(path.size(), PAGE_ORIGIN.size()));
    if (path.ends_with('/')) path.remove_suffix(1);
    return percent_decode(path);
}

const EmbeddedPage* find_page(std::string_view key) {
    const auto page = std::ranges::find(EMBEDDED_PAGES, key, &EmbeddedPage::key);
    return page == EMBEDDED_PAGES.end() ? nullptr : &*page;
}

const EmbeddedPage& best_page_for(const std::string& key) {
    // The root URL gives an empty key, which the last suffix turns into "/index.html".
    for (const char* suffix : {"", ".html", "/index.html"}) {
        if (const auto* page = find_page(key + suffix)) return *page;
    }
    // The result is used without a null check, so the embedded pages must include the fallback.
    return *find_page(FALLBACK_PAGE);
}

// [{name, group, description}, ...]
Json named_coordinates_json() {
    Json rows = Json::array();
    for (const auto& [name, group, description] : config::named_coordinates()) {
        rows.push_back({{"name", name}, {"group", group}, {"description", description}});
    }
    return rows;
}

}  // namespace

bool is_own_url(std::string_view url) {
    // The slash must follow at once, or a longer host name that merely begins with the origin
    // would pass.
    return url.starts_with(PAGE_ORIGIN) && url.substr(PAGE_ORIGIN.size()).starts_with('/');
}

PageResponse serve_page(std::string_view url) {
    const auto key = key_of(url);
    // Comes before the page lookup, which answers unknown keys with the fallback page.
    if (key == "/named_coordinates.json") {
        return {compact_json(named_coordinates_json()), content_type_of(key)};
    }
    const auto& page = best_page_for(key);
    // The type follows the key of the page found, not the requested one: "/help" may be served by
    // "/help.html" and has no extension itself.
    return {decompress(page.compressed), content_type_of(page.key)};
}

std::string bridge_script() {
    return decompress(best_page_for("/bridge.js").compressed);
}

}  // namespace velka::shell
