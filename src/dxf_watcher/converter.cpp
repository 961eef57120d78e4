#include "dxf_watcher/converter.hpp"

#include <algorithm>

#include "base/json.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "dxf_watcher/exports.hpp"
#include "os/folders.hpp"
#include "os/process.hpp"
#include "os/system.hpp"

namespace velka::dxf_watcher {
namespace {

constexpr auto RUN_LIMIT = 120s;
constexpr std::size_t COMPLAINTS_KEPT = 5;

// The first lines that the converter writes to standard error; the rest is read and dropped.
std::vector<std::string> read_complaints(HANDLE pipe) {
    std::vector<std::string> lines;
    os::LineReader reader(pipe);
    while (const auto line = reader.next()) {
        if (lines.size() < COMPLAINTS_KEPT) lines.push_back(to_valid_utf8(trim(*line)));
    }
    return lines;
}

Result<> run_dxforge(const std::vector<std::string>& arguments) {
    const auto program = os::program_folder() / "bin" / "run.exe";
    const auto process = os::start_process({.program = program,
                                            .arguments = arguments,
                                            .error = os::Stream::Pipe,
                                            .dies_with_us = true});
    if (!process) return fail("无法启动 {}: {}", path_text(program), process.error().detail);

    std::vector<std::string> complaints;
    auto reader =
        start_thread("dxf-stderr", [&] { complaints = read_complaints(process->error.get()); });
    const auto exit_code = process->wait_for(RUN_LIMIT);
    if (!exit_code) process->kill();
    if (reader) reader->join();

    if (!exit_code) return fail("{} 超过 {} 秒，已终止", arguments.front(), RUN_LIMIT.count());
    if (*exit_code != 0) {
        return fail("{} 失败（退出码 {}）: {}", arguments.front(), *exit_code,
                    join(complaints, "; "));
    }
    return {};
}

Result<> unpack_and_convert(const fs::path& container, const fs::path& intermediate,
                            const fs::path& output) {
    // What an earlier container left there would be converted as part of this one.
    if (const auto emptied = os::remove_tree(intermediate); !emptied) {
        return fail("无法清空 {}: {}", path_text(intermediate), emptied.error().detail);
    }
    if (auto unpacked = run_dxforge({"unpack", path_text(container), path_text(intermediate)});
        !unpacked) {
        return unpacked;
    }
    return run_dxforge({"convert", path_text(intermediate), path_text(output), "--order-dir",
                        container_stem(container)});
}

// Every drawing, also in sub-folders.
std::vector<FileVersion> drawings_below(const fs::path& folder) {
    auto drawings = files_in(folder, ".dxf");
    for (const auto& sub_folder : sub_folders(folder)) {
        std::ranges::move(drawings_below(sub_folder), std::back_inserter(drawings));
    }
    std::ranges::sort(drawings);
    return drawings;
}

}  // namespace

Json to_json(const DxfConvertResult& result) {
    return {{"src", path_text(result.src)},
            {"dst_dir", path_text(result.dst_dir)},
            {"ok", result.ok()},
            {"error", result.error ? Json(*result.error) : Json()},
            {"file_count", result.file_count}};
}

DxfConvertResult run_dxf_converter(const DxfConfig& config, const fs::path& container) {
    DxfConvertResult result{container, output_folder(config, container)};
    if (!is_file(container)) {
        result.error = "文件不存在: " + path_text(container);
        return result;
    }

    const auto intermediate = container.parent_path() / L"_中间DXF";
    const auto before = drawings_below(result.dst_dir);
    if (const auto done = unpack_and_convert(container, intermediate, result.dst_dir); !done) {
        result.error = done.error().text();
    }
    result.file_count = std::ranges::count_if(
        drawings_below(result.dst_dir),
        [&](const auto& drawing) { return !std::ranges::binary_search(before, drawing); });
    if (!config.keep_intermediate_dxf) std::ignore = os::remove_tree(intermediate);
    return result;
}

}  // namespace velka::dxf_watcher
