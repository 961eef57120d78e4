#include "dxf/guid.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include <fmt/core.h>

// MD5 as in RFC 1321. It names drawings here and protects nothing.
namespace velka::dxf {
namespace {

static_assert(std::endian::native == std::endian::little, "words are copied as they lie");

using Md5State = std::array<std::uint32_t, 4>;

constexpr std::size_t BLOCK_SIZE = 64;
constexpr Md5State INITIAL_STATE = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
constexpr int ROTATIONS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr std::uint32_t SINES[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

// Takes whole blocks.
void md5_block(Md5State& state, std::string_view blocks) {
    for (; !blocks.empty(); blocks.remove_prefix(BLOCK_SIZE)) {
        std::array<std::uint32_t, 16> words{};
        std::memcpy(words.data(), blocks.data(), BLOCK_SIZE);
        auto [a, b, c, d] = state;
        for (int step = 0; step < 64; ++step) {
            const int round = step / 16;
            const std::array mixes = {(b & c) | (~b & d), (d & b) | (~d & c), b ^ c ^ d,
                                      c ^ (b | ~d)};
            const std::array word_numbers = {step, 5 * step + 1, 3 * step + 5, 7 * step};
            const auto sum = a + mixes[round] + SINES[step] + words[word_numbers[round] % 16];
            a = d;
            d = c;
            c = b;
            b += std::rotl(sum, ROTATIONS[round][step % 4]);
        }
        state = {state[0] + a, state[1] + b, state[2] + c, state[3] + d};
    }
}

std::array<std::uint8_t, 16> md5(std::string message) {
    const auto bit_count = std::bit_cast<std::array<char, 8>>(std::uint64_t{message.size()} * 8);
    message += '\x80';
    while ((message.size() + bit_count.size()) % BLOCK_SIZE != 0) message += '\0';
    message.append(bit_count.begin(), bit_count.end());

    auto state = INITIAL_STATE;
    md5_block(state, message);
    return std::bit_cast<std::array<std::uint8_t, 16>>(state);
}

}  // namespace

std::string tiangong_guid(std::string_view source) {
    std::string digits;
    for (const auto byte : md5(std::string(GUID_SEED_PREFIX).append(source))) {
        digits += fmt::format("{:02X}", byte);
    }
    return fmt::format("{{{}-{}-{}-{}-{}}}", digits.substr(0, 8), digits.substr(8, 4),
                       digits.substr(12, 4), digits.substr(16, 4), digits.substr(20));
}

}  // namespace velka::dxf
