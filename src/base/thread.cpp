#include "base/thread.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/log.hpp"
#include "base/text.hpp"

namespace velka {

void detail::log_current_exception(std::string_view where) noexcept {
    try {
        throw;
    } catch (const std::exception& error) {
        log_line("[{}] ❌ 未处理的异常: {}", where, to_valid_utf8(error.what()));
    } catch (...) {
        log_line("[{}] ❌ 未处理的异常", where);
    }
}

void set_thread_name([[maybe_unused]] std::string_view name) {
#ifdef _WIN32
    // Looked up, because the first releases of Windows 10 lack it.
    static const auto describe =
        reinterpret_cast<HRESULT(WINAPI*)(HANDLE, PCWSTR)>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "SetThreadDescription")));
    if (describe != nullptr) describe(GetCurrentThread(), to_wide(name).c_str());
#endif
}

OwnedThread& OwnedThread::operator=(OwnedThread&& other) noexcept {
    join();
    thread_ = std::move(other.thread_);
    owned_ = std::move(other.owned_);
    ended_ = std::move(other.ended_);
    return *this;
}

void OwnedThread::join() {
    owned_ = {};
    if (thread_.joinable()) thread_.join();
}

void OwnedThread::join_or_let_go() {
    if (!ended() && thread_.joinable()) thread_.detach();
    join();
}

void StopFlag::stop() const {
    const std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    state_->changed.notify_all();
}

bool StopFlag::stopped() const {
    const std::lock_guard lock(state_->mutex);
    return state_->stopped;
}

bool StopFlag::wait_for(Clock::duration pause) const {
    const std::lock_guard lock(state_->mutex);
    return state_->changed.wait_until(state_->mutex, Clock::now() + pause,
                                      [this] { return state_->stopped; });
}

}  // namespace velka
