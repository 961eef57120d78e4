#include "win/winwatch.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "base/files.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "dlls/winwatch/exports.hpp"
#include "win/export_table.hpp"

namespace velka::win {
namespace {

constexpr int READY_ATTEMPTS = 40;
constexpr auto READY_PAUSE = 50ms;
constexpr auto STOP_CHECK_INTERVAL = 200ms;
constexpr int FETCH_CAPACITY = 64;

struct EventCode {
    DWORD code;
    WinEventKind kind;
};

constexpr EventCode EVENT_CODES[] = {{EVENT_OBJECT_CREATE, WinEventKind::ObjectCreate},
                                     {EVENT_OBJECT_DESTROY, WinEventKind::ObjectDestroy},
                                     {EVENT_OBJECT_SHOW, WinEventKind::ObjectShow},
                                     {EVENT_SYSTEM_FOREGROUND, WinEventKind::Foreground},
                                     {EVENT_SYSTEM_MINIMIZESTART, WinEventKind::MinimizeStart},
                                     {EVENT_SYSTEM_MINIMIZEEND, WinEventKind::MinimizeEnd}};

// False when the receiver is gone.
bool send_records(std::span<const WindowEventRecord> records, const Sender<WindowEvent>& events) {
    return std::ranges::all_of(records, [&](const WindowEventRecord& record) {
        const auto* const known = std::ranges::find(EVENT_CODES, record.event, &EventCode::code);
        return known == std::end(EVENT_CODES) ||
               events.send({known->kind, record.pid, record.hwnd});
    });
}

}  // namespace

struct WinWatch::Exports : ExportTable {
    using ExportTable::ExportTable;

    VELKA_EXPORT(StartWindowHook);
    VELKA_EXPORT(StopWindowHook);
    VELKA_EXPORT(JoinAndCleanupWindowHook);
    VELKA_EXPORT(IsWindowHookReady);
    VELKA_EXPORT(RegisterHook1Global);
    VELKA_EXPORT(RegisterHook1Process);
    VELKA_EXPORT(UnregisterHook1);
    VELKA_EXPORT(RegisterHook2);
    VELKA_EXPORT(UnregisterHook2);
    VELKA_EXPORT(IsHook1Registered);
    VELKA_EXPORT(IsHook2Registered);
    VELKA_EXPORT(AddRejectClass);
    VELKA_EXPORT(ClearRejectClasses);
    VELKA_EXPORT(FetchWindowEvents);
    VELKA_EXPORT(GetWindowDataEventHandle);
    VELKA_EXPORT(GetDroppedEventCount);
};

Result<std::shared_ptr<WinWatch>> WinWatch::start(const os::HeldFile& file) {
    auto library = os::Library::load(file);
    if (!library) return fail("加载 {} 失败: {}", path_text(file.path()), library.error().detail);
    auto exports = std::make_unique<Exports>(std::move(*library));
    if (const auto& missing = exports->missing()) {
        return fail("符号 {} 缺失: GetProcAddress failed{}", missing->name,
                    missing->error == 0 ? ", but system did not report the error" : "");
    }
    if (!exports->StartWindowHook()) return fail("StartWindowHook 返回 FALSE");

    std::shared_ptr<WinWatch> watch(new WinWatch(std::move(exports)));
    for (int attempt = 0; attempt < READY_ATTEMPTS; ++attempt) {
        if (watch->exports_->IsWindowHookReady()) {
            watch->clear_reject_classes();
            return watch;
        }
        sleep_for(READY_PAUSE);
    }
    return fail("窗口钩子启动超时（2 秒）");
}

WinWatch::WinWatch(std::unique_ptr<Exports> exports) : exports_(std::move(exports)) {}

WinWatch::~WinWatch() {
    exports_->StopWindowHook();
    exports_->JoinAndCleanupWindowHook();
    // The data event outlives the call only when the thread did not end in time.
    if (exports_->GetWindowDataEventHandle() != nullptr) exports_->keep_loaded();
}

void WinWatch::register_hook1_global() const {
    exports_->RegisterHook1Global();
}

void WinWatch::register_hook1_process(DWORD process_id) const {
    exports_->RegisterHook1Process(process_id);
}

void WinWatch::unregister_hook1() const {
    exports_->UnregisterHook1();
}

void WinWatch::register_hook2() const {
    exports_->RegisterHook2();
}

void WinWatch::unregister_hook2() const {
    exports_->UnregisterHook2();
}

bool WinWatch::is_hook2_registered() const {
    return exports_->IsHook2Registered();
}

void WinWatch::add_reject_class(std::string_view class_name) const {
    exports_->AddRejectClass(to_wide(class_name).c_str());
}

void WinWatch::clear_reject_classes() const {
    exports_->ClearRejectClasses();
}

void WinWatch::forward_events(const Sender<WindowEvent>& events, const StopFlag& stop) const {
    HANDLE data_event = exports_->GetWindowDataEventHandle();
    if (data_event == nullptr) {
        print_error("[win_event] GetWindowDataEventHandle 返回 NULL");
        return;
    }
    std::array<WindowEventRecord, FETCH_CAPACITY> records;
    while (!stop.stopped()) {
        if (!os::is_signalled(data_event, STOP_CHECK_INTERVAL)) continue;
        while (!stop.stopped()) {
            const int count = exports_->FetchWindowEvents(records.data(), FETCH_CAPACITY);
            if (count <= 0) break;
            if (!send_records(std::span(records).first(count), events)) return;
        }
    }
}

Result<std::jthread> start_win_event_thread(std::shared_ptr<const WinWatch> watch,
                                            Sender<WindowEvent> events, StopFlag stop) {
    auto thread = start_thread("velka-win-event",
                               [watch = std::move(watch), events = std::move(events),
                                stop = std::move(stop)] { watch->forward_events(events, stop); });
    if (!thread) return fail("启动消费者线程失败: {}", thread.error().detail);
    return thread;
}

}  // namespace velka::win
