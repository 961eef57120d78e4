#include "base/result.hpp"

#include <array>

namespace velka {

std::string CommonError::text() const {
    // In the order of ErrorKind.
    static constexpr std::array PREFIXES = {
        "Win32 错误: ", "DLL 加载失败: ", "DLL 符号缺失: ", "配置错误: ", "窗口无效: ",
        "操作失败: ",   "IO 错误: ",      "JSON 错误: ",    "",
    };
    return PREFIXES.at(static_cast<std::size_t>(kind)) + detail;
}

}  // namespace velka
