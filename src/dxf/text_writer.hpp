#pragma once

#include <functional>
#include <string_view>

#include "base/result.hpp"
#include "dxf/drawing.hpp"

namespace velka::dxf {

using TextSink = std::function<Result<>(std::string_view text)>;

// Writes the drawing as text DXF, block by block. Numbers get the fewest digits that read back
// exactly. Fails only when the sink does.
Result<> write_text_dxf(const Drawing& drawing, const TextSink& sink);

}  // namespace velka::dxf
