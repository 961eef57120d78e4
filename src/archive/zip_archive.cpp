/*
 * Reads zip archives through libzip and checks what comes out. Opening wraps the file in a
 * `FileSource`, which libzip calls for its bytes, and then describes every member up front.
 * Reading a member streams it through libzip's decoder or one from decoders.cpp, while size and
 * CRC are counted on the way to the caller's sink. `member_path` is separate from reading: callers
 * use it to turn a member's name into a path.
 */
#include "archive/zip_archive.hpp"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "archive/decoders.hpp"
#include "base/scope_exit.hpp"
#include "base/text.hpp"

namespace velka::archive {
namespace {

// The archive's file as libzip reads it. libzip's own file source cannot invert bytes.
class FileSource {
public:
    FileSource(File file, std::uint64_t size, bool inverted)
        : file_(std::move(file)), size_(size), inverted_(inverted) {}

    // libzip's single entry point for all it wants from the file. A negative result means failure,
    // and libzip then fetches the details with ZIP_SOURCE_ERROR.
    static zip_int64_t serve(void* self, void* data, zip_uint64_t length,
                             zip_source_cmd_t command) {
        auto* const source = static_cast<FileSource*>(self);
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_SEEKABLE;
        case ZIP_SOURCE_STAT:
            return source->describe(*static_cast<zip_stat_t*>(data));
        case ZIP_SOURCE_READ:
            return source->read({static_cast<char*>(data), length});
        case ZIP_SOURCE_SEEK:
            return source->seek(data, length);
        case ZIP_SOURCE_TELL:
            return ftello64(source->file_.get());
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&source->error_, data, length);
        case ZIP_SOURCE_FREE:
            // libzip sends this when it lets go of the source, which is the end of this object and
            // its file.
            delete source;
            return 0;
        default:
            return 0;  // opening and closing: the file is open for as long as this lives
        }
    }

private:
    zip_int64_t describe(zip_stat_t& stat) const {
        zip_stat_init(&stat);
        stat.size = size_;
        // Marks the size as the one field that is filled in; libzip ignores the others.
        stat.valid = ZIP_STAT_SIZE;
        return sizeof stat;
    }

    zip_int64_t read(std::span<char> buffer) {
        const auto count = std::fread(buffer.data(), 1, buffer.size(), file_.get());
        // A short count alone may just be the end of the file, so only the error flag decides.
        if (std::ferror(file_.get()) != 0) return failed(ZIP_ER_READ);
        if (inverted_) {
            // Only the bytes just read are turned: 0xAF becomes 0x50, the "P" that zip signatures
            // begin with. As each byte stands for itself, seeking needs no adjustment.
            for (char& byte : buffer.first(count)) byte = static_cast<char>(~byte);
        }
        return static_cast<zip_int64_t>(count);
    }

    zip_int64_t seek(void* request, zip_uint64_t length) {
        const auto offset =
            zip_source_seek_compute_offset(ftello64(file_.get()), size_, request, length, &error_);
        // libzip's helper has already filled in `error_`, so `failed` would overwrite its reason.
        if (offset < 0) return -1;
        return fseeko64(file_.get(), offset, SEEK_SET) == 0 ? 0 : failed(ZIP_ER_SEEK);
    }

    zip_int64_t failed(int reason) {
        zip_error_set(&error_, reason, errno);
        return -1;
    }

    File file_;
    std::uint64_t size_;
    bool inverted_;
    zip_error_t error_{};
};

Result<zip*> open_handle(File file, bool inverted) {
    if (fseeko64(file.get(), 0, SEEK_END) != 0) return fail("cannot find the archive's end");
    const auto size = ftello64(file.get());
    if (size < 0 || fseeko64(file.get(), 0, SEEK_SET) != 0)
        return fail("cannot find the archive's end");
    // libzip would take this for a new archive without members.
    if (size == 0) return fail("the archive is an empty file");

    zip_error_t error{};
    const ScopeExit free_error([&] { zip_error_fini(&error); });
    // From here the object belongs to libzip's source and is deleted through ZIP_SOURCE_FREE.
    auto* const state = new FileSource(std::move(file), size, inverted);
    auto* const source = zip_source_function_create(FileSource::serve, state, &error);
    if (auto* const handle = zip_open_from_source(source, ZIP_RDONLY, &error)) return handle;
    // A failed open leaves the source with the caller. Freeing it also deletes the `FileSource`
    // and closes the file.
    zip_source_free(source);
    return fail("damaged or cut-off archive of {} bytes: {}", size, zip_error_strerror(&error));
}

Result<ZipMember> describe_member(zip* handle, std::uint64_t index, const ZipOptions& options) {
    zip_stat_t stat;
    const char* const raw_name = zip_get_name(handle, index, ZIP_FL_ENC_RAW);
    if (raw_name == nullptr || zip_stat_index(handle, index, ZIP_FL_ENC_STRICT, &stat) != 0) {
        return fail("member {}: {}", index, zip_strerror(handle));
    }
    // The strict reading leaves a name alone only when it is ASCII or flagged as UTF-8.
    const bool is_legacy_name = std::string_view(raw_name) != stat.name;
    return ZipMember{
        .index = index,
        .name = is_legacy_name && options.decode_name ? options.decode_name(raw_name) : stat.name,
        .size = stat.size,
        .crc = stat.crc,
        .method = stat.comp_method,
        .encrypted = stat.encryption_method != ZIP_EM_NONE,
    };
}

// Streams a member through libzip's own decoders, or else through one of ours.
Result<> decode_member(zip* handle, const ZipMember& member, const ByteSink& sink) {
    const Decoder decoder = find_decoder(member.method);
    // With a decoder of ours libzip must hand out the bytes as they are stored; otherwise it
    // decodes them itself.
    zip_file_t* const file = zip_fopen_index(handle, member.index, decoder ? ZIP_FL_COMPRESSED : 0);
    if (file == nullptr) return fail("{}", zip_strerror(handle));
    const ScopeExit close_file([&] { zip_fclose(file); });

    // Each call of the source overwrites this buffer, which is why a block is valid only until the
    // next one.
    std::string buffer(BLOCK_SIZE, '\0');
    const ByteSource source = [&]() -> Result<std::string_view> {
        const auto count = zip_fread(file, buffer.data(), buffer.size());
        if (count < 0) return fail("{}", zip_file_strerror(file));
        return std::string_view(buffer.data(), count);
    };
    return (decoder ? decoder : copy_bytes)(source, member.size, sink);
}

}  // namespace

void ZipArchive::Closer::operator()(zip* handle) const {
    // Closes the archive without writing anything back.
    zip_discard(handle);
}

Result<ZipArchive> ZipArchive::open(const fs::path& path, const ZipOptions& options) {
    auto file = open_file(path);
    if (!file) return fail(file.error());
    return open(std::move(*file), options);
}

Result<ZipArchive> ZipArchive::open(File file, const ZipOptions& options) {
    const auto handle = open_handle(std::move(file), options.inverted);
    if (!handle) return fail(handle.error());

    ZipArchive archive;
    // Takes ownership before the loop, so that a member that can't be described doesn't leak the
    // handle.
    archive.handle_.reset(*handle);
    for (zip_int64_t index = 0; index < zip_get_num_entries(*handle, 0); ++index) {
        auto member = describe_member(*handle, index, options);
        // One such member fails the whole archive; no partial list is returned.
        if (!member) return fail(member.error());
        archive.members_.push_back(std::move(*member));
    }
    return archive;
}

Result<> ZipArchive::read(const ZipMember& member, const ByteSink& sink) {
    if (member.encrypted) return fail("encrypted members are not supported");

    std::uint64_t size = 0;
    uLong crc = 0;
    const auto decoded =
        decode_member(handle_.get(), member, [&](std::string_view bytes) -> Result<> {
            // `size` never exceeds the declared size, so the subtraction can't wrap, as a sum
            // could. With 5 bytes declared and 3 taken, a block of 3 is refused before the sink
            // sees it.
            if (bytes.size() > member.size - size) {
                return fail("more data than the {} bytes declared", member.size);
            }
            size += bytes.size();
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
            return sink(bytes);
        });
    if (!decoded) return fail("{} at offset {}", decoded.error(), size);
    if (size < member.size) return fail("the data ends at offset {} of {}", size, member.size);
    // By now the sink has had all the data, so a caller must drop what it collected when this
    // fails.
    if (crc != member.crc) return fail("CRC error at offset {}", size);
    return {};
}

Result<fs::path> member_path(const fs::path& folder, std::string_view name) {
    // Both slashes separate folders on Windows, so "..\x" has to be split just like "../x".
    const auto slashed = replace_all(name, "\\", "/");
    if (slashed.empty() || slashed.starts_with('/')) return fail("unsafe member name");

    auto path = folder;
    for (const auto component : split(slashed, "/")) {
        // "a//b" and "a/./b" both come out as "a/b".
        if (component.empty() || component == ".") continue;
        if (!is_safe_file_name(component)) return fail("unsafe member name");
        path /= to_path(component);
    }
    // A name such as "." adds nothing to the folder, and a file can't take the folder's own place.
    // "./" is let through, as it names a folder.
    if (path == folder && !slashed.ends_with('/')) return fail("unsafe member name");
    return path;
}

}  // namespace velka::archive
