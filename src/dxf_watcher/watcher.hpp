#pragma once

#include <atomic>
#include <functional>
#include <set>
#include <variant>

#include "base/channel.hpp"
#include "base/shared.hpp"
#include "dxf_watcher/converter.hpp"
#include "dxf_watcher/exports.hpp"

namespace velka::dxf_watcher {

// Converts the containers that the target program exports. Any thread may call it.
class DxfWatcher : public std::enable_shared_from_this<DxfWatcher> {
public:
    using Notifier = std::function<void(const DxfConvertResult&)>;

    // Starts the threads, which run until the process ends. `notify` hears of every result.
    static std::shared_ptr<DxfWatcher> start(const fs::path& config_dir, Notifier notify);

    [[nodiscard]] DxfConfig dxf_config_snapshot() const { return config_.get(); }
    // Saves the settings, and takes them only if that worked.
    Result<> set_config(const DxfConfig& config);

    // Automatic scans look only into this order's folder, "<number>_<name>", once it exists.
    void bind_dxf_order(std::string_view folder_name);
    // A window of the target came to the front, or was closed; only the export window matters.
    void on_window_appeared(std::string_view title);
    void on_window_closed(std::string_view title);

    // Converts all unprocessed containers, however old and of whichever order.
    std::vector<DxfConvertResult> scan_now();
    void clear_processed();

private:
    struct Order {
        fs::path expected;  // empty without an order
        fs::path folder;    // empty while it is pending
    };

    DxfWatcher(const fs::path& config_dir, Sender<std::monostate> wake,
               Sender<DxfConvertResult> results);

    void dxf_poll_main(const Receiver<std::monostate>& wake);
    void start_close_scan();
    void dxf_close_scan_main();
    std::optional<fs::path> current_order_folder();
    std::vector<DxfConvertResult> scan_automatically();
    std::vector<DxfConvertResult> scan(const std::vector<fs::path>& folders, FileTime not_before);
    DxfConvertResult convert(const fs::path& container);

    const fs::path config_dir_;
    const Sender<std::monostate> wake_;
    const Sender<DxfConvertResult> results_;
    Locked<DxfConfig> config_;
    Locked<Order> order_;
    Locked<std::set<FileVersion>> processed_;
    std::atomic<bool> fast_poll_ = false;
    std::atomic<int> close_scans_ = 0;  // under way
    std::atomic<FileTime> trigger_time_ = file_time_now();
    Signal::Mutex conversion_turn_;
};

// Set by the engine's start-up, for the monitor consumer and the pages' commands.
inline OnceSlot<std::shared_ptr<DxfWatcher>> DXF_WATCHER;

}  // namespace velka::dxf_watcher
