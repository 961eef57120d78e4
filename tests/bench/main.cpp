// Usage: bench.exe FOLDER_OF_DRAWINGS EZDXF_SECONDS. Started by run.sh.

#include "base/log.hpp"
#include "bench.hpp"
#include "os/system.hpp"

int wmain(int /*count*/, wchar_t** arguments) {
    using namespace velka;
    print_line(
        "Times are median / 99th percentile. CPU is the process's own, without Wine's server.");
    bench::measure_desktop();
    bench::measure_converter(arguments[1], std::stod(arguments[2]));
    bench::measure_log_server();
    bench::measure_ring();
    os::exit_process(0);
}
