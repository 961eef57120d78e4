#include "dxf_watcher/converter.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "dxf_watcher/exports.hpp"
#include "dxf_watcher/output_record.hpp"
#include "os/door.hpp"
#include "os/folders.hpp"
#include "os/process.hpp"
#include "os/system.hpp"

namespace velka::dxf_watcher {
namespace {

constexpr auto RUN_LIMIT = 120s;
// Enough to name each drawing of a large export; the rest is read and dropped.
constexpr std::size_t COMPLAINTS_KEPT = 200;
// How the converter names a drawing that failed; what failed is said here already.
constexpr std::string_view FAILED_TAG = "[failed] ";
// Where a container is unpacked, beside it.
constexpr std::wstring_view INTERMEDIATE_FOLDER = L"_中间DXF";

// What the converter writes to standard error: the first lines, and what all of them say.
struct Complaints {
    std::vector<std::string> lines;
    // Each line names a file of the container that is no drawing: "[failed] 清单.txt: …".
    bool only_other_files = true;
};

Complaints read_complaints(HANDLE pipe) {
    Complaints complaints;
    os::LineReader reader(pipe);
    while (const auto line = reader.next()) {
        auto text = to_valid_utf8(trim(*line));
        if (text.empty()) continue;
        complaints.only_other_files = complaints.only_other_files && names_other_file(text);
        if (complaints.lines.size() == COMPLAINTS_KEPT) continue;
        if (text.starts_with(FAILED_TAG)) text.erase(0, FAILED_TAG.size());
        complaints.lines.push_back(std::move(text));
    }
    return complaints;
}

// How one run of the converter ended.
struct ConverterRun {
    std::string name;  // "unpack" or "convert"
    DWORD exit_code = 0;
    Complaints complaints;

    // It failed, but only for files of the container that are no drawings.
    [[nodiscard]] bool lost_no_drawing() const {
        return exit_code == 0 || (!complaints.lines.empty() && complaints.only_other_files);
    }
};

// Fails when the converter could not be started or had to be stopped.
Result<ConverterRun> run_dxforge(const std::vector<std::string>& arguments) {
    const auto program = os::program_folder() / "bin" / "run.exe";
    // In the folder that relative paths of ours are taken from, so that it takes them alike.
    const auto process = os::start_own_program({.program = program,
                                                .arguments = arguments,
                                                .folder = os::program_folder(),
                                                .error = os::Stream::Pipe,
                                                .dies_with_us = true,
                                                .unelevated = true});
    if (!process) return fail("无法启动 {}: {}", path_text(program), process.error().detail);

    Complaints complaints;
    auto reader =
        start_thread("dxf-stderr", [&] { complaints = read_complaints(process->error.get()); });
    const auto exit_code = process->wait_for(RUN_LIMIT);
    if (!exit_code) process->kill();
    if (reader) reader->join();

    if (!exit_code) return fail("{} 超过 {} 秒，已终止", arguments.front(), RUN_LIMIT.count());
    return ConverterRun{arguments.front(), *exit_code, std::move(complaints)};
}

// The run's exit code with its first complaint, then a line for each further one.
void add_failure(const ConverterRun& run, std::vector<std::string>& problems) {
    const auto& lines = run.complaints.lines;
    auto first = fmt::format("{} 失败（退出码 {}）", run.name, run.exit_code);
    if (!lines.empty()) first += ": " + lines.front();
    problems.push_back(std::move(first));
    if (!lines.empty()) problems.insert(problems.end(), lines.begin() + 1, lines.end());
}

struct Conversion {
    std::vector<std::string> problems;
    bool every_drawing = false;  // was converted, whatever else of the container failed
};

// The folder that the operator chose to watch, where it holds the container; else the container's
// own folder. The intermediate folder is removed from there.
fs::path watched_folder(const DxfConfig& config, const fs::path& container) {
    auto folder = container.parent_path();
    if (config.watch_dir.empty()) return folder;
    const auto watched = to_path(config.watch_dir).make_preferred();
    const auto below = folder.lexically_relative(watched);
    return below.empty() || *below.begin() == ".." ? folder : watched;
}

Result<> remove_below(const fs::path& top, const fs::path& path) {
    const auto folder = os::Door::open(top);
    if (!folder) return fail(folder.error());
    return folder->remove(path.lexically_relative(top));
}

Conversion unpack_and_convert(const fs::path& watched, const fs::path& container,
                              const fs::path& intermediate, const fs::path& output) {
    // What an earlier container left there would be converted as part of this one.
    if (const auto emptied = remove_below(watched, intermediate); !emptied) {
        return {{fmt::format("无法清空 {}: {}", path_text(intermediate), emptied.error().detail)}};
    }
    const auto unpacked = run_dxforge({"unpack", path_text(container), path_text(intermediate)});
    if (!unpacked) return {{unpacked.error().text()}};

    Conversion conversion;
    if (unpacked->exit_code != 0) {
        add_failure(*unpacked, conversion.problems);
        // The drawings that came out whole are still wanted.
        if (drawings_below(intermediate).empty()) return conversion;
    }
    const auto converted = run_dxforge({"convert", path_text(intermediate), path_text(output),
                                        "--order-dir", container_stem(container)});
    if (!converted) {
        conversion.problems.push_back(converted.error().text());
    } else if (converted->exit_code != 0) {
        add_failure(*converted, conversion.problems);
    } else {
        conversion.every_drawing = unpacked->lost_no_drawing();
    }
    return conversion;
}

fs::path relative_to(const FileVersion& file, const fs::path& folder) {
    return file.path.lexically_relative(fs::path(folder).make_preferred());
}

// The drawings of the container in `output`; after a run that failed for some, only those that it
// changed.
std::vector<FileVersion> written_drawings(const fs::path& output, const fs::path& unpacked,
                                          const std::vector<FileVersion>& before,
                                          bool converted_all) {
    std::set<std::wstring> names;
    for (const auto& drawing : drawings_below(unpacked)) {
        names.insert(os::name_key(relative_to(drawing, unpacked)));
    }
    auto written = drawings_below(output);
    std::erase_if(written, [&](const FileVersion& drawing) {
        return !names.contains(os::name_key(relative_to(drawing, output))) ||
               (!converted_all && std::ranges::binary_search(before, drawing));
    });
    return written;
}

}  // namespace

bool names_other_file(std::string_view line) {
    if (!line.starts_with(FAILED_TAG)) return false;
    line.remove_prefix(FAILED_TAG.size());
    const auto end = line.find(": ");
    if (end == std::string_view::npos) return false;
    // Compared as Windows names files, so that "门板.dxf." is written as a drawing, and is one.
    return !os::name_key(to_path(line.substr(0, end))).ends_with(L".DXF");
}

Json to_json(const DxfConvertResult& result) {
    return {{"src", path_text(result.src)},
            {"dst_dir", path_text(result.dst_dir)},
            {"ok", result.ok()},
            {"error", result.error ? Json(*result.error) : Json()},
            {"file_count", result.file_count}};
}

DxfConvertResult run_dxf_converter(const DxfConfig& config, const fs::path& config_dir,
                                   const fs::path& container) {
    DxfConvertResult result{container, output_folder(config, container)};
    if (!is_file(container)) {
        result.problems = {"文件不存在: " + path_text(container)};
        result.error = result.problems.front();
        return result;
    }

    // What the operator chose may be a link, but not what another program put below it. Without
    // an output folder the drawings go beside the container, below the watched folder.
    const auto watched = watched_folder(config, container);
    const auto chosen =
        config.output_dir.empty() ? watched : to_path(config.output_dir).make_preferred();
    if (const auto link = os::link_below(chosen, result.dst_dir)) {
        result.problems = {fmt::format("输出目录经过链接，不经它写入: {}", path_text(*link))};
        result.error = result.problems.front();
        return result;
    }
    // Both are the operator's, and are held while the conversion goes on.
    auto watched_folder = os::Door::open_operators_nearest(watched);
    auto chosen_folder = os::Door::open_operators_nearest(chosen);
    // Elevated, one that could not be held, for whatever reason, is never written through: what
    // is then removed there would be removed by its name.
    for (const auto* opened : {&watched_folder, &chosen_folder}) {
        if (!*opened && os::is_elevated()) {
            result.problems = {
                fmt::format("{}，以管理员身份运行时不经它写入", opened->error().detail)};
            result.error = result.problems.front();
            return result;
        }
    }
    std::optional<os::HeldTop> held_watched;
    std::optional<os::HeldTop> held_chosen;
    if (watched_folder) held_watched.emplace(watched, *watched_folder);
    if (chosen_folder) held_chosen.emplace(chosen, *chosen_folder);

    const auto intermediate = container.parent_path() / INTERMEDIATE_FOLDER;
    const auto earlier = load_output_record(config_dir, container);
    const auto before = drawings_below(result.dst_dir);
    auto conversion = unpack_and_convert(watched, container, intermediate, result.dst_dir);
    result.problems = std::move(conversion.problems);
    result.every_drawing = conversion.every_drawing;
    const auto written =
        written_drawings(result.dst_dir, intermediate, before, result.every_drawing);
    result.file_count = static_cast<int>(written.size());

    auto settled = settle_output(earlier, chosen, result.dst_dir, written, result.every_drawing);
    result.removed_count = settled.removed;
    std::ranges::move(settled.problems, std::back_inserter(result.problems));
    // Some may be older versions of the drawings that failed just now.
    if (settled.left != 0) {
        result.problems.push_back(fmt::format("输出目录中的 {} 个旧图纸未清理", settled.left));
    }
    if (const auto stored = store_output_record(config_dir, container, settled.record); !stored) {
        log_line("[DXF] ⚠️ 无法保存 {} 的图纸记录: {}", path_text(container), stored.error());
    }
    if (!result.problems.empty()) result.error = join(result.problems, "; ");
    if (!config.keep_intermediate_dxf) std::ignore = remove_below(watched, intermediate);
    return result;
}

}  // namespace velka::dxf_watcher
