#pragma once

#include <string_view>

#include "base/result.hpp"
#include "dxf/drawing.hpp"
#include "dxf/text_decoder.hpp"

namespace velka::dxf {

// The 22 bytes that begin a binary DXF file.
constexpr std::string_view BINARY_SENTINEL{"AutoCAD Binary DXF\r\n\x1a\0", 22};

// Reads and checks a whole file, from R12 on; comments and the thumbnail are left out. A failure
// gives the reason and the offset. The drawing's entities go on using `bytes`.
Result<Drawing> read_binary_dxf(std::string_view bytes, const CodePageDecoder& decode_code_page);

}  // namespace velka::dxf
