#include "config/sign_in.hpp"

#include <windows.h>
// Needs windows.h before it.
#include <wincred.h>

#include <cstring>

#include "base/text.hpp"
#include "os/handle.hpp"

namespace velka::config {
namespace {

// Windows' own tools store a secret as UTF-16 and other programs as bytes. A token is ASCII, so
// only the former has zero bytes in it.
std::string secret_text(const CREDENTIALW& credential) {
    if (credential.CredentialBlobSize == 0) return {};
    std::string text(reinterpret_cast<const char*>(credential.CredentialBlob),
                     credential.CredentialBlobSize);
    if (text.size() >= sizeof(wchar_t) && text[1] == '\0') {
        std::wstring wide(text.size() / sizeof(wchar_t), L'\0');
        std::memcpy(wide.data(), text.data(), wide.size() * sizeof(wchar_t));
        text = to_utf8(wide);
    }
    return to_valid_utf8(text.substr(0, text.find('\0')));
}

}  // namespace

SignIn read_sign_in() {
    SignIn sign_in;
    CREDENTIALW* found = nullptr;
    if (!CredReadW(L"velka-desktop", CRED_TYPE_GENERIC, 0, &found)) return sign_in;
    const os::Owned<CREDENTIALW*, CredFree> credential(found);

    if (credential->UserName && *credential->UserName != L'\0') {
        sign_in.user_name = to_utf8(credential->UserName);
    }
    const auto secret = secret_text(*credential);
    if (const auto token = trim(secret); !token.empty()) sign_in.access_token = token;
    return sign_in;
}

}  // namespace velka::config
