// Stands in for an operator who says no to elevation: runs a program with the operator's limited
// token, and refuses its request for an elevated copy of itself. Wine neither asks nor elevates,
// so the request is refused as Windows refuses it after a no: the program's file is elsewhere
// while it may ask, until it has claimed its single instance. The program has our standard
// streams and ends with us, and its exit code is ours.
//
//     unelevated.exe PROGRAM [ARGUMENT...]

#include <windows.h>

#include <string>

#include "base/clock.hpp"
#include "base/text.hpp"
#include "os/handle.hpp"
#include "os/process.hpp"

namespace velka {
namespace {

constexpr auto SINGLE_INSTANCE = L"velka-desktop-single-instance";
constexpr auto LOOK_INTERVAL = 10ms;

os::Handle limited_token() {
    HANDLE own = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own);
    const os::Handle owned(own);
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    GetTokenInformation(own, TokenLinkedToken, &linked, sizeof(linked), &size);
    return os::Handle(linked.LinkedToken);
}

// Only the program itself: what it starts in turn lives on its own, as it would.
os::Handle job_of_ours() {
    os::Handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    return job;
}

bool has_claimed_its_instance() {
    return os::Handle(OpenMutexW(SYNCHRONIZE, FALSE, SINGLE_INSTANCE)) != nullptr;
}

int run(const std::wstring& program, std::wstring command_line) {
    const auto token = limited_token();
    const auto job = job_of_ours();
    STARTUPINFOW startup{.cb = sizeof(startup),
                         .dwFlags = STARTF_USESTDHANDLES,
                         .hStdInput = GetStdHandle(STD_INPUT_HANDLE),
                         .hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE),
                         .hStdError = GetStdHandle(STD_ERROR_HANDLE)};
    PROCESS_INFORMATION started{};
    if (!token ||
        !CreateProcessAsUserW(token.get(), program.c_str(), command_line.data(), nullptr, nullptr,
                              TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup, &started)) {
        return 1;
    }
    const os::Handle process(started.hProcess);
    const os::Handle thread(started.hThread);
    AssignProcessToJobObject(job.get(), process.get());

    const auto elsewhere = program + L".declined";
    const bool moved = MoveFileW(program.c_str(), elsewhere.c_str()) != FALSE;
    ResumeThread(thread.get());
    while (moved && !has_claimed_its_instance() && !os::is_signalled(process.get())) {
        sleep_for(LOOK_INTERVAL);
    }
    if (moved) MoveFileW(elsewhere.c_str(), program.c_str());

    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    return static_cast<int>(code);
}

}  // namespace
}  // namespace velka

int wmain(int count, wchar_t** arguments) {
    if (count < 2) return 2;
    std::string command_line;
    for (int i = 1; i < count; ++i) {
        if (i > 1) command_line += ' ';
        command_line += velka::os::quote_argument(velka::to_utf8(arguments[i]));
    }
    return velka::run(arguments[1], velka::to_wide(command_line));
}
