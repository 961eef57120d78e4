/*
 * Finds finished containers in the watched folders and converts each version of them once. A poll
 * thread scans at intervals, faster while an export window is open; the closing of that window
 * starts a further thread that scans until something turns up or its attempts run out. All scans,
 * also those asked for by hand, go through one lock and one set of processed versions. Results go
 * to the caller and, through a channel, to a thread that notifies.
 */
#include "dxf_watcher/watcher.hpp"

#include <algorithm>

#include "base/scope_exit.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "state/flags.hpp"

namespace velka::dxf_watcher {
namespace {

constexpr auto POLL_PAUSE = 10s;
constexpr auto FAST_POLL_PAUSE = 2s;
// The container may be finished only after the export window has closed.
constexpr auto CATCH_UP_PAUSE = 200ms;
// 50 pauses of 200 ms make the 10 s that the log messages state in words, so those texts must
// change along with these numbers.
constexpr int CATCH_UP_SCANS = 50;
// The export window is noticed a moment after it appears, and some drives stamp files to 2 s only.
constexpr auto TRIGGER_SLACK = 2s;

// Covers the watched folder and one level below it. Without a watched folder the list is empty,
// and a scan of it does nothing.
std::vector<fs::path> watched_folders(const DxfConfig& config) {
    if (config.watch_dir.empty()) return {};
    auto folders = sub_folders(to_path(config.watch_dir));
    folders.insert(folders.begin(), to_path(config.watch_dir));
    return folders;
}

std::string tally(const std::vector<DxfConvertResult>& results) {
    // Gives successes over attempts, such as "3/4".
    return fmt::format("{}/{}", std::ranges::count_if(results, &DxfConvertResult::ok),
                       results.size());
}

void dxf_toast_main(const Receiver<DxfConvertResult>& results, const DxfWatcher::Notifier& notify) {
    while (const auto result = results.receive()) notify(*result);
}

}  // namespace

DxfWatcher::DxfWatcher(const fs::path& config_dir, Sender<std::monostate> wake,
                       Sender<DxfConvertResult> results)
    : config_dir_(config_dir),
      wake_(std::move(wake)),
      results_(std::move(results)),
      config_(load_dxf_config(config_dir)) {}

std::shared_ptr<DxfWatcher> DxfWatcher::start(const fs::path& config_dir, Notifier notify) {
    // Room for one wake is enough: a scan looks at all its folders anew, so further wakes that
    // arrive before it can be dropped.
    auto wake = make_channel<std::monostate>(1);
    auto results = make_channel<DxfConvertResult>();
    // Must be owned by a shared pointer, as start_close_scan takes another one from the object
    // itself. The poll thread holds one as well, so the watcher lives on when the caller lets go.
    std::shared_ptr<DxfWatcher> watcher(
        new DxfWatcher(config_dir, std::move(wake.sender), std::move(results.sender)));
    std::ignore = start_detached("dxf-watcher", [watcher, receiver = std::move(wake.receiver)] {
        watcher->dxf_poll_main(receiver);
    });
    // Notifying has its own thread so that a slow notifier does not hold up the conversions.
    std::ignore = start_detached(
        "dxf-toast", [receiver = std::move(results.receiver), notify = std::move(notify)] {
            dxf_toast_main(receiver, notify);
        });
    return watcher;
}

Result<> DxfWatcher::set_config(const DxfConfig& config) {
    // Saved first: when that fails, the running configuration stays as it was.
    if (auto saved = save_dxf_config(config_dir_, config); !saved) return saved;
    // The bound order was a path below the old watched folder and means nothing under a new one.
    if (config_.exchange(config).watch_dir != config.watch_dir) order_.set({});
    wake_.try_send({});
    return {};
}

void DxfWatcher::bind_dxf_order(std::string_view folder_name) {
    const auto watch_dir = config_.get().watch_dir;
    if (watch_dir.empty()) return;
    const auto expected = to_path(watch_dir) / to_path(folder_name);
    // Binding the same order again keeps the folder already found and causes no extra scan.
    if (order_.get().expected == expected) return;
    order_.set({expected, {}});
    // The search is left to the poll thread: the folder may lie on a slow network drive.
    wake_.try_send({});
}

std::optional<fs::path> DxfWatcher::current_order_folder() {
    const auto [expected, known] = order_.get();
    if (expected.empty()) return std::nullopt;
    auto found = find_order_folder(expected);
    if (found && *found != known) {
        // The search ran without the lock, and another order may have been bound meanwhile; its
        // entry must not receive the folder of this one.
        if (const auto order = order_.lock(); order->expected == expected) order->folder = *found;
        log_line("[DXF] 当前订单切换: {}", path_text(*found));
    }
    return found;
}

void DxfWatcher::on_window_appeared(std::string_view title) {
    if (!title_matches_trigger(title, config_.get().trigger_window_title)) return;
    // Coming back to the front during one export must not hide what that has written already,
    // also when its progress window has just closed and the scan for that is still to come.
    if (!fast_poll_.exchange(true) && close_scans_ == 0) {
        // A window noticed at 12:00:05 sets the limit to 12:00:03, so a container stamped 12:00:04
        // still counts.
        trigger_time_ = file_time_now() - TRIGGER_SLACK;
    }
    wake_.try_send({});
    state::log_debug("[DXF] 记录触发时刻，后续只处理此后的 .dxfz");
    state::log_debug("[DXF] '{}' 出现 → 启动监听", title);
}

void DxfWatcher::on_window_closed(std::string_view title) {
    const auto config = config_.get();
    if (!title_matches_trigger(title, config.trigger_window_title)) return;
    fast_poll_ = false;
    wake_.try_send({});
    if (config.enabled && !config.watch_dir.empty()) {
        start_close_scan();
    } else {
        state::log_debug("[DXF] 关闭扫描跳过：enabled={} watch_dir 空={}", config.enabled,
                         config.watch_dir.empty());
    }
    state::log_debug("[DXF] '{}' 销毁 → 立即扫描", title);
}

void DxfWatcher::dxf_poll_main(const Receiver<std::monostate>& wake) {
    while (!wake.ended()) {
        // Whether a wake arrived or the pause ran out makes no difference; a scan follows either
        // way.
        wake.receive_for(fast_poll_ ? FAST_POLL_PAUSE : POLL_PAUSE);
        scan_automatically();
    }
}

void DxfWatcher::start_close_scan() {
    // Raised before the thread starts, so that a window appearing right after the close already
    // sees a scan pending and leaves the trigger time alone.
    ++close_scans_;
    const auto started = start_detached("dxf-close-scan", [self = shared_from_this()] {
        // Lowers the count on each way out of the scan, including its early returns.
        const ScopeExit finished([&] { --self->close_scans_; });
        self->dxf_close_scan_main();
    });
    // Without a thread nobody else would lower the count, and the trigger time would never move
    // again.
    if (!started) --close_scans_;
}

void DxfWatcher::dxf_close_scan_main() {
    sleep_for(CATCH_UP_PAUSE);
    log_line("[DXF] 关闭后扫描，当前订单={}", path_text(current_order_folder().value_or(L"无")));
    // A failed conversion also ends the search, because the list holds each container that was
    // taken, converted or not.
    if (const auto results = scan_automatically(); !results.empty()) {
        log_line("[DXF] 扫描完成: {} 成功", tally(results));
        return;
    }
    log_line("[DXF] 进入追赶模式（每 0.2 秒扫一次，最长 10 秒）");
    for (int attempt = 1; attempt <= CATCH_UP_SCANS; ++attempt) {
        sleep_for(CATCH_UP_PAUSE);
        if (const auto results = scan_automatically(); !results.empty()) {
            log_line("[DXF] 追赶第 {} 次命中: {} 成功", attempt, tally(results));
            return;
        }
    }
    log_line("[DXF] 追赶结束（10 秒内没扫到新 dxfz）");
}

std::vector<DxfConvertResult> DxfWatcher::scan_automatically() {
    const auto config = config_.get();
    if (!config.enabled) return {};
    const auto order = current_order_folder();
    // The folder of the current order, when found, replaces the whole list. Containers older than
    // the trigger time are left alone.
    return scan(order ? std::vector{*order} : watched_folders(config), trigger_time_.load());
}

std::vector<DxfConvertResult> DxfWatcher::scan_now() {
    auto folders = watched_folders(config_.get());
    // The order may lie deeper than the watched folders reach. If it is in the list already, the
    // second visit finds its containers processed.
    if (const auto order = current_order_folder()) folders.push_back(*order);
    // A limit of zero lets containers of any age through, unlike the automatic scans.
    return scan(folders, {});
}

std::vector<DxfConvertResult> DxfWatcher::scan(const std::vector<fs::path>& folders,
                                               FileTime not_before) {
    // Held for the whole scan, since conversions must take turns. The processed versions are
    // looked up under it, so a scan that waited does not repeat what the one before has taken.
    const std::lock_guard turn(conversion_turn_);
    std::vector<DxfConvertResult> results;
    for (const auto& folder : folders) {
        for (const auto& container : files_in(folder, ".dxfz")) {
            // The test that opens the file comes last, so it is spared for containers that are too
            // old or already done.
            if (container.changed >= not_before && !processed_.lock()->contains(container) &&
                !is_open_for_writing(container.path)) {
                results.push_back(convert(container.path));
            }
        }
    }
    return results;
}

DxfConvertResult DxfWatcher::convert(const fs::path& container) {
    // Marked before the conversion, so a container that fails is not tried again at each poll. If
    // it is written anew meanwhile, its version differs and a later scan takes it.
    if (const auto version = file_version(container)) processed_.lock()->insert(*version);
    auto result = run_dxf_converter(config_.get(), config_dir_, container);
    // Four outcomes are told apart: full success, nothing written, all drawings written although
    // another file was damaged, and some drawings missing.
    if (result.ok()) {
        log_line("[DXF] ✅ {} → {}（{} 个文件）", path_text(container), path_text(result.dst_dir),
                 result.file_count);
    } else if (result.file_count == 0) {
        log_line("[DXF] ❌ {}: {}", path_text(container), *result.error);
    } else if (result.every_drawing) {
        log_line("[DXF] ⚠️ {} → {}（{} 个文件，图纸齐全）: {}", path_text(container),
                 path_text(result.dst_dir), result.file_count, *result.error);
    } else {
        log_line("[DXF] ❌ {} → {}（只转换了 {} 个文件）: {}", path_text(container),
                 path_text(result.dst_dir), result.file_count, *result.error);
    }
    results_.send(result);
    return result;
}

void DxfWatcher::clear_processed() {
    // Containers of any age are then open to scan_now again, while automatic scans still keep to
    // the trigger time.
    processed_.set({});
    log_line("[DXF] 已清空处理记录");
}

}  // namespace velka::dxf_watcher
