#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.hpp"

struct zip;

// The one zip reader, for update packages and drawing containers. Members may be stored or
// compressed with deflate, deflate64, bzip2, LZMA, XZ or Zstandard; encrypted ones are refused.
namespace velka::archive {

// Takes the next bytes of a stream; a failure ends the stream.
using ByteSink = std::function<Result<>(std::string_view bytes)>;

struct ZipOptions {
    // Turns the bytes of a name that is neither ASCII nor flagged as UTF-8 into UTF-8. Without it
    // such names are read as code page 437.
    std::function<std::string(std::string_view bytes)> decode_name;
    // Every byte of the file is inverted, as in a drawing container.
    bool inverted = false;
};

struct ZipMember {
    std::uint64_t index = 0;
    std::string name;  // UTF-8, as the archive gives it: only member_path makes it a path
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    bool encrypted = false;

    [[nodiscard]] bool is_folder() const { return name.ends_with('/') || name.ends_with('\\'); }
};

class ZipArchive {
public:
    static Result<ZipArchive> open(const fs::path& path, const ZipOptions& options = {});
    // Reads an open file, which it keeps open for as long as it lives.
    static Result<ZipArchive> open(File file, const ZipOptions& options = {});

    [[nodiscard]] const std::vector<ZipMember>& members() const { return members_; }

    // Streams the member's data, never more than it declares. Size and CRC are known to be right
    // only when this has succeeded.
    Result<> read(const ZipMember& member, const ByteSink& sink);

private:
    struct Closer {
        void operator()(zip* handle) const;
    };

    ZipArchive() = default;

    std::unique_ptr<zip, Closer> handle_;
    std::vector<ZipMember> members_;
};

// Where a member belongs below `folder`, or relative to the folder where that is empty. A name that
// is absolute, has a drive, climbs with ".." or could not be a file's name on Windows is a failure.
Result<fs::path> member_path(const fs::path& folder, std::string_view name);

}  // namespace velka::archive
