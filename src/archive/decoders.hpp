#pragma once

#include <cstdint>

#include "archive/zip_archive.hpp"

// The compression methods that libzip does not decode by itself.
namespace velka::archive {

constexpr std::size_t BLOCK_SIZE = 64 * 1024;

// Gives the next block of a stream, valid until the next call; an empty one at the end.
using ByteSource = std::function<Result<std::string_view>()>;

// `size` is what the member declares for its decoded data.
using Decoder = Result<> (*)(const ByteSource& source, std::uint64_t size, const ByteSink& sink);

// Null for a method that is left to libzip.
Decoder find_decoder(std::uint16_t method);

// The decoder for what is decoded already.
Result<> copy_bytes(const ByteSource& source, std::uint64_t size, const ByteSink& sink);

}  // namespace velka::archive
