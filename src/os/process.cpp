#include "os/process.hpp"

#include <shellapi.h>

#include <array>

#include "base/scope_exit.hpp"
#include "base/text.hpp"
#include "os/held_file.hpp"
#include "os/system.hpp"

namespace velka::os {
namespace {

constexpr DWORD PIPE_SIZE = 64 * 1024;
constexpr auto KILL_WAIT = 5s;

// Opens the child's end of a stream; for a pipe, `ours` receives the other end.
Result<Handle> open_child_end(Stream stream, bool child_reads, Handle& ours) {
    Handle theirs;
    if (stream == Stream::Pipe) {
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        if (!CreatePipe(&read, &write, nullptr, PIPE_SIZE)) return fail_last_error();
        theirs.reset(child_reads ? read : write);
        ours.reset(child_reads ? write : read);
    } else {
        theirs = own_handle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
        if (!theirs) return fail_last_error();
    }
    SetHandleInformation(theirs.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return theirs;
}

std::wstring command_line(const Command& command) {
    auto line = '"' + path_text(command.program) + '"';
    for (const auto& argument : command.arguments) line += ' ' + quote_argument(argument);
    return to_wide(line);
}

// `streams` are the child's input, output and error.
Result<PROCESS_INFORMATION> create_process(const Command& command, std::array<HANDLE, 3> streams) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* const attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return fail_last_error();
    const ScopeExit delete_attributes([&] { DeleteProcThreadAttributeList(attributes); });
    const std::size_t distinct = streams[1] == streams[2] ? 2 : 3;
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, streams.data(),
                                   distinct * sizeof(HANDLE), nullptr, nullptr)) {
        return fail_last_error();
    }

    STARTUPINFOEXW startup{.StartupInfo = {.cb = sizeof(startup),
                                           .dwFlags = STARTF_USESTDHANDLES,
                                           .hStdInput = streams[0],
                                           .hStdOutput = streams[1],
                                           .hStdError = streams[2]},
                           .lpAttributeList = attributes};
    Handle token;
    if (command.unelevated && is_elevated()) {
        auto unelevated = unelevated_token();
        if (!unelevated) return fail(unelevated.error());
        token = std::move(*unelevated);
    }
    PROCESS_INFORMATION created{};
    auto line = command_line(command);
    // Suspended, so that it is in the job before it can start children of its own.
    const DWORD flags = command.flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED;
    // Never the folder that we were started in, which whoever started us chose: else the child's
    // own.
    auto folder = command.folder;
    if (folder.empty()) folder = command.program.parent_path();
    if (folder.empty()) folder = program_folder();
    const bool started =
        token ? CreateProcessAsUserW(token.get(), command.program.c_str(), line.data(), nullptr,
                                     nullptr, TRUE, flags, nullptr, folder.c_str(),
                                     &startup.StartupInfo, &created)
              : CreateProcessW(command.program.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                               nullptr, folder.c_str(), &startup.StartupInfo, &created);
    if (!started) return fail_last_error();
    return created;
}

HANDLE create_kill_on_close_job() {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                         sizeof(limits))) {
        return nullptr;
    }
    return job.release();
}

}  // namespace

Result<Handle> unelevated_token() {
    HANDLE own = nullptr;
    if (!OpenProcessToken(
            GetCurrentProcess(),
            TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT, &own)) {
        return fail_last_error();
    }
    const Handle owned(own);
    std::array<BYTE, SECURITY_MAX_SID_SIZE> administrators{};
    DWORD size = administrators.size();
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators.data(), &size)) {
        return fail_last_error();
    }
    SID_AND_ATTRIBUTES deny_only{administrators.data(), 0};
    HANDLE restricted = nullptr;
    if (!CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, 1, &deny_only, 0, nullptr, 0, nullptr,
                               &restricted)) {
        return fail_last_error();
    }
    Handle token(restricted);

    std::array<BYTE, SECURITY_MAX_SID_SIZE> medium{};
    size = medium.size();
    if (!CreateWellKnownSid(WinMediumLabelSid, nullptr, medium.data(), &size)) {
        return fail_last_error();
    }
    TOKEN_MANDATORY_LABEL label{{medium.data(), SE_GROUP_INTEGRITY}};
    if (!SetTokenInformation(token.get(), TokenIntegrityLevel, &label,
                             sizeof(label) + GetLengthSid(medium.data()))) {
        return fail_last_error();
    }
    alignas(TOKEN_USER) std::array<char, sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE> user{};
    TOKEN_OWNER owner{};
    if (!GetTokenInformation(token.get(), TokenUser, user.data(), user.size(), &size)) {
        return fail_last_error();
    }
    owner.Owner = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    // Wine cannot change a token's owner, and has none that the child could not use.
    if (!SetTokenInformation(token.get(), TokenOwner, &owner, sizeof(owner)) &&
        GetLastError() != ERROR_INVALID_FUNCTION) {
        return fail_last_error();
    }
    return token;
}

std::optional<DWORD> Process::wait_for(Clock::duration limit) const {
    DWORD code = 0;
    if (!is_signalled(handle.get(), limit) || !GetExitCodeProcess(handle.get(), &code)) {
        return std::nullopt;
    }
    return code;
}

void Process::kill() const {
    TerminateProcess(handle.get(), 1);
    wait_for(KILL_WAIT);
}

namespace {

Result<Process> start_judged(const Command& command) {
    Process process;
    const auto input = open_child_end(command.input, true, process.input);
    const auto output = open_child_end(command.output, false, process.output);
    const auto error = open_child_end(command.error, false, process.error);
    for (const auto* end : {&input, &output, &error}) {
        if (!*end) return fail(end->error());
    }

    const auto& error_end = command.error == Stream::Output ? output : error;
    const auto created = create_process(command, {input->get(), output->get(), error_end->get()});
    if (!created) return fail(created.error());
    process.handle.reset(created->hProcess);
    process.id = created->dwProcessId;
    process.in_job = command.dies_with_us && kill_on_close_job() != nullptr &&
                     AssignProcessToJobObject(kill_on_close_job(), created->hProcess);
    const Handle thread(created->hThread);
    ResumeThread(thread.get());
    return process;
}

}  // namespace

Result<Process> start_process(const Command& command) {
    // Whatever lies in the program's folder is one of its own, however it is started.
    const auto program = final_path(command.program);
    if (program && lies_below(*program, program_folder())) return start_own_program(command);
    return start_judged(command);
}

Result<Process> start_own_program(Command command, const std::filesystem::path& own_folder) {
    const auto file = program_file(command.program, ProgramKind::Program, own_folder);
    if (!file) {
        auto refusal = file.error();
        refusal.detail = fmt::format("{} {}，不启动", path_text(command.program), refusal.detail);
        return fail(std::move(refusal));
    }
    command.program = file->path();
    return start_judged(command);
}

Result<Process> start_own_program(Command command) {
    return start_own_program(std::move(command), program_folder());
}

Result<> request_elevated_copy() {
    // By its final path: a link on the path that this copy was started by could be turned before
    // the elevated one starts.
    const auto program = program_path();
    const auto folder = program_folder();
    SHELLEXECUTEINFOW request{.cbSize = sizeof(request),
                              .fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI,
                              .lpVerb = L"runas",
                              .lpFile = program.c_str(),
                              .lpParameters = L"",
                              .lpDirectory = folder.c_str(),
                              .nShow = SW_SHOWNORMAL};
    if (!ShellExecuteExW(&request)) return fail_last_error();
    return {};
}

std::string quote_argument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    // Backslashes are doubled only in front of a quote, the closing one included.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '"') quoted.append(backslashes + 1, '\\');
        backslashes = c == '\\' ? backslashes + 1 : 0;
        quoted += c;
    }
    return quoted.append(backslashes, '\\') + '"';
}

HANDLE kill_on_close_job() {
    static HANDLE job = create_kill_on_close_job();
    return job;
}

Result<> write_all(HANDLE stream, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(stream, bytes.data(), bytes.size(), &written, nullptr)) {
            return fail_last_error();
        }
        bytes.remove_prefix(written);
    }
    return {};
}

std::string read_some(HANDLE stream) {
    std::array<char, 8192> block;
    DWORD count = 0;
    if (!ReadFile(stream, block.data(), block.size(), &count, nullptr)) return {};
    SetLastError(ERROR_SUCCESS);
    return {block.data(), count};
}

std::optional<std::string> LineReader::next() {
    while (true) {
        if (auto line = buffer_.take_line()) return line;
        const auto bytes = read_some(stream_);
        if (bytes.empty()) {
            const DWORD error = GetLastError();
            // A writer may write nothing: on a pipe only a broken one has ended.
            if (error == ERROR_SUCCESS && is_pipe_) continue;
            if (error == ERROR_SUCCESS || error == ERROR_BROKEN_PIPE) return buffer_.take_rest();
            error_ = error;
            return std::nullopt;
        }
        buffer_.append(bytes);
    }
}

}  // namespace velka::os
