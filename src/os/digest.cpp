#include "os/digest.hpp"

#include <bcrypt.h>

#include <array>

namespace velka::os {
namespace {

// Kept for the life of the process, as opening one is slow.
BCRYPT_ALG_HANDLE open_provider(ULONG flags) {
    BCRYPT_ALG_HANDLE provider = nullptr;
    BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, flags);
    return provider;
}

// BCrypt only reads its input, but does not say so.
PUCHAR input(std::string_view bytes) {
    return bytes.empty() ? nullptr : reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
}

}  // namespace

Sha256::Sha256(std::string_view hmac_key) {
    static BCRYPT_ALG_HANDLE plain = open_provider(0);
    static BCRYPT_ALG_HANDLE keyed = open_provider(BCRYPT_ALG_HANDLE_HMAC_FLAG);
    BCRYPT_HASH_HANDLE hash = nullptr;
    status_ = BCryptCreateHash(hmac_key.empty() ? plain : keyed, &hash, nullptr, 0, input(hmac_key),
                               hmac_key.size(), 0);
    hash_.reset(hash);
}

void Sha256::destroy(void* hash) {
    BCryptDestroyHash(hash);
}

void Sha256::add(std::string_view bytes) {
    if (status_ == 0 && !bytes.empty())
        status_ = BCryptHashData(hash_.get(), input(bytes), bytes.size(), 0);
}

Result<std::string> Sha256::finish() {
    std::array<UCHAR, 32> digest{};
    if (status_ == 0) status_ = BCryptFinishHash(hash_.get(), digest.data(), digest.size(), 0);
    if (status_ != 0) return fail(ErrorKind::Win32, "BCrypt 0x{:08X}", static_cast<ULONG>(status_));
    std::string text;
    for (const UCHAR byte : digest) text += fmt::format("{:02x}", byte);
    return text;
}

Result<std::string> sha256_hex(std::string_view bytes, std::string_view hmac_key) {
    Sha256 digest(hmac_key);
    digest.add(bytes);
    return digest.finish();
}

}  // namespace velka::os
