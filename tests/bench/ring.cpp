#include <QApplication>
#include <QMouseEvent>
#include <QThreadPool>

#include "apps/dialpop/dialpop_app.hpp"
#include "base/test_folder.hpp"
#include "bench.hpp"

namespace velka::bench {
namespace {

constexpr int SAMPLES = 100;
constexpr auto REST = 50ms;
constexpr int FOUR_RINGS_OF_ACTIONS = 32;

Json four_rings() {
    Json actions = Json::array();
    for (int i = 0; i < FOUR_RINGS_OF_ACTIONS; ++i)
        actions.push_back({{"name", fmt::format("动作{}", i)}});
    return {{"enable_ring4", true}, {"action_files", actions}};
}

void measure_running_program() {
    const TestFolder folder;
    std::ignore = write_json_file(folder / "menu.json", four_rings());
    const auto menu = os::start_process({.program = rig::shipped_file("qt_menu/Velkadial.exe"),
                                         .arguments = {"--config", path_text(folder / "menu.json")},
                                         .input = os::Stream::Pipe,
                                         .output = os::Stream::Pipe,
                                         .dies_with_us = true})
                          .value();
    os::LineReader output(menu.output.get());
    const auto exchange = [&](std::string_view command, std::string_view answer) {
        std::ignore = os::write_all(menu.input.get(), command);
        while (output.next().value() != answer) {
        }
    };
    exchange("", "MENU_SHOW");
    Samples show;
    for (int i = 0; i < SAMPLES; ++i) {
        sleep_for(REST);
        exchange("HIDE\n", "MENU_HIDE");
        sleep_for(REST);
        show.add(time_of([&] { exchange("SHOW\n", "MENU_SHOW"); }));
    }
    exchange("HIDE\n", "MENU_HIDE");
    report("dialpop: SHOW to MENU_SHOW", show.text(), "<= 16 ms", show.median() <= 16);
    // One tick of the CPU clock in the time watched.
    report_idle("dialpop hidden", menu, 0.05, 60);
    menu.kill();
}

void measure_repaint() {
    int no_arguments = 0;
    const QApplication application(no_arguments, nullptr);
    QThreadPool::globalInstance()->setMaxThreadCount(1);  // as the program has it
    dialpop::DialpopApp window(*dialpop::read_menu_config(four_rings()));
    window.show_menu();
    Samples repaint;
    for (int i = 0; i < SAMPLES; ++i) {
        // Across the rings, so that another sector is lit each time.
        const QPointF pointer(window.width() / 2 + i * 14 % (window.width() / 2),
                              window.height() / 2 - 20);
        QMouseEvent move(QEvent::MouseMove, pointer, pointer, Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&window, &move);
        repaint.add(time_of([&] { window.centralWidget()->repaint(); }));
        QApplication::processEvents();
    }
    report("dialpop: one repaint of four rings", repaint.text(), "<= 16 ms",
           repaint.median() <= 16);
}

}  // namespace

void measure_ring() {
    measure_running_program();
    measure_repaint();
}

}  // namespace velka::bench
