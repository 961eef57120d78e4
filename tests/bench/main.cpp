// Usage: bench.exe FOLDER_OF_DRAWINGS EZDXF_SECONDS [AREA]. Started by run.sh.

#include "base/log.hpp"
#include "bench.hpp"
#include "os/system.hpp"

int wmain(int count, wchar_t** arguments) {
    using namespace velka;
    const auto wanted = [&](std::wstring_view area) { return count < 4 || arguments[3] == area; };
    print_line(
        "Times are median / 99th percentile. CPU is the process's own, without Wine's server.");
    if (wanted(L"desktop")) bench::measure_desktop();
    if (wanted(L"converter")) bench::measure_converter(arguments[1], std::stod(arguments[2]));
    if (wanted(L"log")) bench::measure_log_server();
    if (wanted(L"ring")) bench::measure_ring();
    os::exit_process(0);
}
