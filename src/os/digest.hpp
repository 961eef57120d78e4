#pragma once

#include <string>
#include <string_view>

#include "os/handle.hpp"

namespace velka::os {

// SHA-256, or with a key HMAC-SHA256, over bytes that come in pieces.
class Sha256 {
public:
    explicit Sha256(std::string_view hmac_key = {});

    void add(std::string_view bytes);
    // In 64 lower-case digits. A failure of any step shows here.
    Result<std::string> finish();

private:
    static void destroy(void* hash);

    Owned<void*, destroy> hash_;
    LONG status_ = 0;
};

Result<std::string> sha256_hex(std::string_view bytes, std::string_view hmac_key = {});

}  // namespace velka::os
