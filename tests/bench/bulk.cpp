#include <algorithm>
#include <thread>

#include "bench.hpp"
#include "os/socket.hpp"

namespace velka::bench {
namespace {

constexpr int CONVERTER_RUNS = 9;
constexpr int SENDERS = 40;
constexpr int LINES_EACH = 2500;

os::Process start_converter(std::vector<std::string> arguments) {
    return os::start_process(
               {rig::shipped_file("bin/run.exe"), std::move(arguments), {}, DETACHED_PROCESS})
        .value();
}

std::vector<std::string> conversion_of(const fs::path& folder) {
    return {"convert", path_text(folder), path_text(folder / "out")};
}

void add_run(Samples& samples, const std::vector<std::string>& arguments) {
    samples.add(time_of([&] {
        if (start_converter(arguments).wait_for(1min) != 0U)
            throw std::runtime_error("dxforge failed");
    }));
}

// It can be asked only while it runs, and asking disturbs the timing.
double peak_megabytes(const fs::path& folder) {
    double peak = 0;
    for (const auto process = start_converter(conversion_of(folder)); process.running();) {
        peak = std::max(peak, rig::usage_of(process).peak_megabytes);
    }
    return peak;
}

}  // namespace

void measure_converter(const fs::path& folder, double ezdxf_seconds) {
    Samples start, small, large;
    for (int run = 0; run < CONVERTER_RUNS; ++run) {
        add_run(start, {"--help"});
        add_run(small, conversion_of(folder / "100000"));
        add_run(large, conversion_of(folder / "400000"));
    }
    const double net = small.median() - start.median();
    const double speedup = ezdxf_seconds * 1000 / net;
    report("dxforge, 100,000 entities",
           fmt::format("{} less {:.0f} to start, ezdxf {:.1f} s: {:.1f}x", small.text(),
                       start.median(), ezdxf_seconds, speedup),
           ">= 30x", speedup >= 30);
    const double growth = (large.median() - start.median()) / net;
    report("dxforge, four times as many", fmt::format("{}: {:.2f}x the time", large.text(), growth),
           "<= 4.5x", growth <= 4.5);

    const double file = static_cast<double>(fs::file_size(folder / "100000" / "a.dxf")) / 1e6;
    const double peak = peak_megabytes(folder / "100000");
    report("dxforge: memory",
           fmt::format("{:.0f} MB at most, the file {:.1f}: {:.1f}x", peak, file, peak / file),
           "<= 15x", peak <= 15 * file);
}

void measure_log_server() {
    const rig::Installation velka;
    const rig::Program server(velka / "velka-log-server.exe");
    const auto count = [&](std::string_view text) {
        return std::ssize(split(velka.read("log-server.log"), text)) - 1;
    };
    std::ignore = rig::eventually([&] { return count("已启动") == 1; });

    // A send for each line, as velka-desktop does it.
    const auto send_lines = [] {
        const auto socket = os::Socket::connect({"127.0.0.1", 3154}, rig::PATIENCE).value();
        for (int i = 0; i < LINES_EACH; ++i)
            std::ignore = socket.send(fmt::format("[2026-01-01 08:00:00] [热键] 第 {} 行\n", i));
    };
    const std::chrono::duration<double> elapsed = time_of([&] {
        std::vector<std::jthread> senders(SENDERS);
        for (auto& sender : senders) sender = std::jthread(send_lines);
        senders.clear();
        std::ignore = rig::eventually([&] { return count("客户端断开") == SENDERS; });
    });
    const auto lost = SENDERS * LINES_EACH - count("[热键]");
    const double rate = SENDERS * LINES_EACH / elapsed.count();
    report("velka-log-server, 40 senders",
           fmt::format("{:.0f} lines a second, {} lost", rate, lost), ">= 20,000",
           rate >= 20000 && lost == 0);
}

}  // namespace velka::bench
