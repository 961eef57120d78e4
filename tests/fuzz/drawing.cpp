// Whatever is read as a drawing can be converted, and comes out as whole groups of UTF-8 text.

#include <algorithm>

#include "base/text.hpp"
#include "dxf/binary_reader.hpp"
#include "dxf/text_writer.hpp"
#include "dxf/tiangong.hpp"
#include "fuzz.hpp"

using namespace velka;

void try_input(std::string_view bytes) {
    auto drawing = dxf::read_binary_dxf(
        bytes, [](unsigned, std::string_view text) { return to_valid_utf8(text); });
    if (!drawing) return;

    std::string text;
    const auto written = dxf::write_text_dxf(dxf::build_tiangong_dxf(std::move(*drawing), "a.dxf"),
                                             [&](std::string_view block) -> Result<> {
                                                 text += block;
                                                 return {};
                                             });
    require(written && is_valid_utf8(text) && std::ranges::count(text, '\n') % 2 == 0);
}
