#include "os/clipboard.hpp"

#include <cstring>

#include "base/text.hpp"
#include "os/handle.hpp"

namespace velka::os {

Result<Clipboard> Clipboard::open() {
    if (!OpenClipboard(nullptr)) return fail_last_error();
    return Clipboard();
}

Clipboard::~Clipboard() {
    if (open_) CloseClipboard();
}

Result<> Clipboard::set_text(std::string_view text) const {
    const std::wstring wide = to_wide(text);
    const std::size_t size = (wide.size() + 1) * sizeof(wchar_t);
    Owned<HGLOBAL, GlobalFree> block(GlobalAlloc(GMEM_MOVEABLE, size));
    void* const bytes = block ? GlobalLock(block.get()) : nullptr;
    if (bytes == nullptr) return fail_last_error();
    std::memcpy(bytes, wide.c_str(), size);
    GlobalUnlock(block.get());

    EmptyClipboard();
    if (SetClipboardData(CF_UNICODETEXT, block.get()) == nullptr) return fail_last_error();
    std::ignore = block.release();  // the system owns it now
    return {};
}

}  // namespace velka::os
