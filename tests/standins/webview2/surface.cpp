/*
 * Draws the relay's base64 pictures into a view's window with GDI+, and turns that window's mouse
 * and key messages into JSON for the relay. View::on_message calls both halves on the window's
 * thread: paint_frame for WM_PAINT, input_of for the rest. They share no state; a message that is
 * not input yields nullopt.
 */
#include "surface.hpp"

#include <objbase.h>

#include <gdiplus.h>
#include <shlwapi.h>
#include <wincrypt.h>
#include <windowsx.h>

#include "base/json.hpp"
#include "base/text.hpp"

namespace velka::rig {
namespace {

// GetKeyState is negative while a key is down. Control with Shift gives 2 | 8 = 10.
int modifiers() {
    const auto bit = [](int key, int value) { return GetKeyState(key) < 0 ? value : 0; };
    return bit(VK_MENU, 1) | bit(VK_CONTROL, 2) | bit(VK_SHIFT, 8);
}

// Those held, for a page that asks which.
int buttons(WPARAM wparam) {
    const auto bit = [&](WPARAM flag, int value) { return (wparam & flag) != 0 ? value : 0; };
    return bit(MK_LBUTTON, 1) | bit(MK_RBUTTON, 2) | bit(MK_MBUTTON, 4);
}

Json mouse_input(const char* type, const char* button, WPARAM wparam, POINT point) {
    return {{"type", type}, {"button", button}, {"buttons", buttons(wparam)}, {"clickCount", 1},
            {"x", point.x}, {"y", point.y},     {"modifiers", modifiers()}};
}

}  // namespace

void paint_frame(HWND window, const std::string& base64_image) {
    // GDI+ must be started before its first use; the static does this once.
    [[maybe_unused]] static const auto started = [] {
        ULONG_PTR token = 0;
        const Gdiplus::GdiplusStartupInput input;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr);
    }();
    std::vector<BYTE> bytes(base64_image.size());
    // Room on entry, the decoded length on return. Base64 turns 4 characters into at most 3 bytes,
    // so the text's length is enough.
    DWORD size = bytes.size();
    PAINTSTRUCT paint{};
    // Needed even without a picture: until the region is validated, Windows keeps sending
    // WM_PAINT.
    BeginPaint(window, &paint);
    if (size != 0 && CryptStringToBinaryA(base64_image.c_str(), 0, CRYPT_STRING_BASE64,
                                          bytes.data(), &size, nullptr, nullptr)) {
        IStream* stream = SHCreateMemStream(bytes.data(), size);
        {
            // The bitmap reads from the stream while it lives, so the inner scope ends it before
            // the Release.
            Gdiplus::Bitmap image(stream);
            HBITMAP bitmap = nullptr;
            image.GetHBITMAP(Gdiplus::Color(), &bitmap);
            DrawStateW(paint.hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, 0, 0, 0, 0,
                       DST_BITMAP);
            DeleteObject(bitmap);
        }
        stream->Release();
    }
    EndPaint(window, &paint);
}

std::optional<Json> input_of(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    switch (message) {
    case WM_MOUSEMOVE:
        return mouse_input("mouseMoved", (wparam & MK_LBUTTON) != 0 ? "left" : "none", wparam,
                           point);
    case WM_LBUTTONDOWN:
        // A click does not focus a child window by itself, and keys go to the focused one.
        SetFocus(window);
        return mouse_input("mousePressed", "left", wparam, point);
    case WM_LBUTTONUP:
        return mouse_input("mouseReleased", "left", wparam, point);
    case WM_RBUTTONDOWN:
        return mouse_input("mousePressed", "right", wparam, point);
    case WM_RBUTTONUP:
        return mouse_input("mouseReleased", "right", wparam, point);
    case WM_MBUTTONDOWN:
        return mouse_input("mousePressed", "middle", wparam, point);
    case WM_MBUTTONUP:
        return mouse_input("mouseReleased", "middle", wparam, point);
    case WM_MOUSEWHEEL: {
        // Unlike the other mouse messages, the wheel's carries screen coordinates.
        ScreenToClient(window, &point);
        Json wheel = mouse_input("mouseWheel", "none", wparam, point);
        // Windows counts a turn away from the user as positive, the page's deltaY the other way:
        // 120 becomes -120.
        wheel.update({{"deltaX", 0}, {"deltaY", -GET_WHEEL_DELTA_WPARAM(wparam)}});
        return wheel;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
        // A raw key carries no text; that follows with WM_CHAR.
        return Json{{"type", message == WM_KEYUP ? "keyUp" : "rawKeyDown"},
                    {"windowsVirtualKeyCode", wparam},
                    {"modifiers", modifiers()}};
    case WM_CHAR:
        return Json{{"type", "char"},
                    {"text", to_utf8(std::wstring(1, static_cast<wchar_t>(wparam)))}};
    default:
        return std::nullopt;
    }
}

}  // namespace velka::rig
