#include "base/thread.hpp"

#ifdef _WIN32
#include <windows.h>

#include <pthread.h>
#endif

#include <cstdlib>
#include <vector>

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

namespace {

// The end waits no longer for a thread on its way out, in case what its body held is slow to go.
constexpr auto LAST_STEP_PATIENCE = 2s;

// Joins a thread that is gone within `limit`; false while it is still there.
bool join_within(std::jthread& thread, [[maybe_unused]] Clock::duration limit) {
    if (!thread.joinable()) return true;
#ifdef _WIN32
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
    if (WaitForSingleObject(pthread_gethandle(thread.native_handle()),
                            static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0) {
        return false;
    }
#endif
    thread.join();
    return true;
}

struct KeptThread {
    std::jthread thread;
    std::shared_ptr<detail::ThreadEnd> end;
};

// The threads let go, until they are joined.
class LetGo {
public:
    LetGo() { std::atexit(hold_let_go_threads); }

    void keep(KeptThread kept) {
        const std::lock_guard lock(mutex_);
        join_those_gone();
        kept_.push_back(std::move(kept));
    }

    void leave(detail::ThreadEnd& end) {
        const bool may_end = [&] {
            const std::lock_guard lock(mutex_);
            join_those_gone();
            return end.leaving = !ending_;
        }();
        // The process ends it.
        while (!may_end) sleep_for(24h);
    }

    void hold() {
        const std::lock_guard lock(mutex_);
        ending_ = true;
        const auto deadline = Clock::now() + LAST_STEP_PATIENCE;
        for (auto& kept : kept_) {
            if (kept.end->leaving) {
                join_within(kept.thread, deadline - std::min(deadline, Clock::now()));
            }
        }
    }

private:
    void join_those_gone() {
        std::erase_if(kept_, [](KeptThread& kept) {
            return kept.end->leaving && join_within(kept.thread, {});
        });
    }

    Signal::Mutex mutex_;
    std::vector<KeptThread> kept_;
    bool ending_ = false;
};

// Never destroyed: threads may still come to it while the process ends.
LetGo& let_go() {
    static auto* const LET_GO = new LetGo;
    return *LET_GO;
}

}  // namespace

void detail::keep_let_go(std::jthread thread, std::shared_ptr<ThreadEnd> end) {
    let_go().keep({std::move(thread), std::move(end)});
}

void detail::leave_let_go(ThreadEnd& end) {
    let_go().leave(end);
}

void hold_let_go_threads() {
    let_go().hold();
}

OwnedThread& OwnedThread::operator=(OwnedThread&& other) noexcept {
    join();
    thread_ = std::move(other.thread_);
    owned_ = std::move(other.owned_);
    end_ = std::move(other.end_);
    return *this;
}

void OwnedThread::join() {
    owned_ = {};
    if (thread_.joinable()) thread_.join();
}

void OwnedThread::join_or_let_go() {
    if (!ended() && thread_.joinable()) {
        end_->let_go = true;
        detail::keep_let_go(std::move(thread_), end_);
    }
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
