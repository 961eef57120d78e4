#include "runs.hpp"

#include <set>

#include "archive/zip_archive.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "dxf/binary_reader.hpp"
#include "dxf/text_writer.hpp"
#include "dxf/tiangong.hpp"
#include "os/code_page.hpp"
#include "os/folders.hpp"

namespace velka::dxforge {
namespace {

constexpr std::string_view CONVERTED_FOLDER = "_天工格式";
// Far above what any export holds. A few megabytes that declare more would fill the drive, and
// the target's own saves fail with it, before the run's time is up.
constexpr std::uint64_t DECLARED_SIZE_LIMIT = std::uint64_t{2} << 30;

struct Tally {
    int done = 0;
    int failed = 0;

    void count(std::string_view name, const Result<>& outcome) {
        if (outcome) {
            ++done;
            print_line("[ok] {}", name);
        } else {
            ++failed;
            print_error("[failed] {}: {}", name, outcome.error());
        }
    }
};

Failure fail_at(const fs::path& path, const CommonError& error) {
    return fail("{}: {}", path_text(path), error);
}

// Hands out each path once; a namesake becomes "name (2).dxf".
class UnusedPaths {
public:
    fs::path take(const fs::path& wanted) {
        auto path = wanted;
        for (int number = 2; !taken_.insert(os::name_key(path)).second; ++number) {
            path.replace_filename(to_path(fmt::format("{} ({}){}", path_text(wanted.stem()), number,
                                                      path_text(wanted.extension()))));
        }
        return path;
    }

private:
    std::set<std::wstring> taken_;
};

bool is_same_folder(const fs::path& first, const fs::path& second) {
    std::error_code missing;
    return fs::equivalent(first, second, missing);
}

// Adds the paths of the .dxf files, relative to `root`; earlier outputs in `skipped` are left out.
// Links and junctions are not followed: one that leads back up would never end.
Result<> find_drawings(const fs::path& root, const fs::path& below, const fs::path& skipped,
                       std::vector<fs::path>& drawings) {
    const auto entries = list_folder(below.empty() ? root : root / below);
    if (!entries) return fail_at(root / below, entries.error());
    for (const auto& entry : *entries) {
        const auto relative = below / entry.filename();
        if (!is_folder(entry)) {
            if (equals_ignore_case(path_text(entry.extension()), ".dxf"))
                drawings.push_back(relative);
        } else if (!os::is_link(entry) && !is_same_folder(entry, skipped)) {
            if (auto found = find_drawings(root, relative, skipped, drawings); !found) return found;
        }
    }
    return {};
}

// Another program may have put a link where a drawing goes, to have it written elsewhere.
Result<> refuse_link(const fs::path& folder, const fs::path& target) {
    if (const auto link = os::link_below(folder, target)) {
        return fail("nothing is written through the link {}", path_text(*link));
    }
    return {};
}

// A file that ends within the sentinel is a cut-off drawing, not a file of another kind.
bool is_binary_dxf(std::string_view bytes) {
    return dxf::BINARY_SENTINEL.starts_with(bytes.substr(0, dxf::BINARY_SENTINEL.size()));
}

// What the members declare together; a sum beyond 64 bits stays at the largest.
std::uint64_t declared_size(const std::vector<archive::ZipMember>& members) {
    std::uint64_t size = 0;
    for (const auto& member : members) {
        if (__builtin_add_overflow(size, member.size, &size)) return UINT64_MAX;
    }
    return size;
}

// Writes `relative` below `folder`, whole or not at all, with the folders on its way.
Result<os::SafeFileWriter> writer_below(const fs::path& folder, const fs::path& relative) {
    const auto door = os::Door::open_creating(folder);
    if (!door) return fail(door.error());
    if (auto made = door->make(relative.parent_path()); !made) return fail(made.error());
    return door->writer(relative);
}

Result<> convert_drawing(std::string_view bytes, const fs::path& destination,
                         const fs::path& drawing) {
    auto read = dxf::read_binary_dxf(bytes, os::decode_code_page);
    if (!read) return fail(read.error());
    const auto converted = dxf::build_tiangong_dxf(std::move(*read), path_text(drawing.filename()));

    auto writer = writer_below(destination, drawing);
    if (!writer) return fail(writer.error());
    auto written =
        dxf::write_text_dxf(converted, [&](std::string_view text) { return writer->write(text); });
    if (!written) return written;
    return writer->commit();
}

Result<> extract(archive::ZipArchive& archive, const archive::ZipMember& member,
                 const fs::path& folder, const fs::path& relative) {
    auto writer = writer_below(folder, relative);
    if (!writer) return fail(writer.error());
    auto written =
        archive.read(member, [&](std::string_view bytes) { return writer->write(bytes); });
    if (!written) return written;
    return writer->commit();
}

// A .dxf that is no binary drawing is a panel that would be missing, so it fails like a bad one.
Result<> convert_file(const fs::path& source, const fs::path& destination,
                      const fs::path& drawing) {
    const auto target = destination / drawing;
    if (auto refused = refuse_link(destination, target); !refused) return refused;
    const auto bytes = read_file(source);
    if (!bytes) return fail(bytes.error());
    if (!is_binary_dxf(*bytes)) return fail("not a binary DXF");
    return convert_drawing(*bytes, destination, drawing);
}

}  // namespace

Result<ExitCode> unpack_container(const fs::path& container, const fs::path& folder) {
    auto archive =
        archive::ZipArchive::open(container, {.decode_name = os::decode_gbk, .inverted = true});
    if (!archive) return fail_at(container, archive.error());
    if (const auto declared = declared_size(archive->members()); declared > DECLARED_SIZE_LIMIT) {
        return fail("{}: its members declare {} bytes, more than the {} that an export may hold",
                    path_text(container), declared, DECLARED_SIZE_LIMIT);
    }
    if (const auto created = os::Door::open_creating(folder); !created)
        return fail_at(folder, created.error());

    Tally tally;
    UnusedPaths paths;
    for (const auto& member : archive->members()) {
        const auto target = archive::member_path(folder, member.name);
        if (!target) {
            tally.count(member.name, fail(target.error()));
        } else if (auto refused = refuse_link(folder, *target); !refused) {
            tally.count(member.name, refused);
        } else if (!member.is_folder()) {
            tally.count(member.name, extract(*archive, member, folder,
                                             paths.take(*target).lexically_relative(folder)));
        }
    }
    print_line("unpacked {}, failed {}", tally.done, tally.failed);
    return tally.failed == 0 ? ExitCode::Done : ExitCode::Failed;
}

Result<ExitCode> convert_dir(const fs::path& source, const fs::path& destination) {
    std::vector<fs::path> drawings;
    if (const auto found = find_drawings(source, {}, destination, drawings); !found)
        return fail(found.error());

    Tally tally;
    for (const auto& drawing : drawings) {
        tally.count(path_text(drawing), convert_file(source / drawing, destination, drawing));
    }
    print_line("converted {}, failed {}", tally.done, tally.failed);
    if (tally.failed != 0) return ExitCode::Failed;
    if (tally.done == 0) {
        print_error("no .dxf drawing in {}", path_text(source));
        return ExitCode::NothingConverted;
    }
    return ExitCode::Done;
}

Result<ExitCode> run_pipeline(const fs::path& container, const std::optional<fs::path>& workdir) {
    const auto folder = workdir.value_or(container.parent_path() / (container.stem() += "_out"));
    if (const auto created = os::Door::open_creating(folder); !created)
        return fail_at(folder, created.error());

    print_line("== 1/2 unpack ==");
    auto unpacked = unpack_container(container, folder);
    if (!unpacked) return unpacked;
    print_line("== 2/2 convert ==");
    auto converted = convert_dir(folder, folder / to_path(CONVERTED_FOLDER));
    return converted && *unpacked != ExitCode::Done ? unpacked : converted;
}

}  // namespace velka::dxforge
