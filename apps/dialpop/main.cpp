#include <QApplication>
#include <QLoggingCategory>
#include <QThreadPool>
#include <string>
#include <vector>

#include "apps/dialpop/console.hpp"
#include "apps/dialpop/dialpop_app.hpp"
#include "apps/dialpop/launch.hpp"
#include "base/files.hpp"
#include "base/json.hpp"
#include "base/text.hpp"
#include "os/system.hpp"

namespace velka::dialpop {
namespace {

constexpr int EXIT_REFUSED_ARGUMENTS = 2;
constexpr std::string_view USAGE =
    "用法: dialpop [-h] --config CONFIG\n"
    "\n"
    "在鼠标处显示圆盘菜单，从标准输入读取命令，在标准输出报告选择。\n"
    "\n"
    "  -h, --help       显示此帮助\n"
    "  --config CONFIG  配置文件路径";

// Nothing unless the file describes a menu.
std::optional<Json> read_document(const std::string& path) {
    auto document = parse_document(read_file(to_path(path)).value_or(""));
    if (!document || is_empty_or_false(*document)) return std::nullopt;
    if (!document->is_object()) write_error_line("配置文件的内容必须是 JSON 对象");
    if (!has_actions(*document)) return std::nullopt;
    return document;
}

// Qt's messages keep their levels, whatever rules a qtlogging.ini sets, which Qt also reads from
// the operator's own folders: warnings and errors only.
void keep_message_levels(QLoggingCategory* category) {
    category->setEnabled(QtDebugMsg, false);
    category->setEnabled(QtInfoMsg, false);
    category->setEnabled(QtWarningMsg, true);
    category->setEnabled(QtCriticalMsg, true);
}

Result<int> run_menu(const Json& document) try {
    auto config = read_menu_config(document);
    if (!config) return fail(config.error());

    QApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QLoggingCategory::installFilter(keep_message_levels);
    // Plugins only from beside the program, which its own are linked into.
    QApplication::setLibraryPaths({QString::fromStdWString(os::program_folder().wstring())});
    int no_arguments = 0;
    const QApplication application(no_arguments, nullptr);
    // Qt would keep a painting thread for every core, which a ring is too small to gain from.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setApplicationDisplayName(APP_NAME);

    DialpopApp window(std::move(*config));
    if (const auto started = window.start_command_listener(); !started)
        return fail(started.error());
    window.show_menu();
    return QApplication::exec();
} catch (const std::exception& error) {
    return fail("{}", error.what());
}

int run(const std::vector<std::string>& arguments) {
    const auto options = parse_arguments(arguments);
    if (!options) {
        write_error_line(fmt::format("{}\n\n{}", USAGE, options.error()));
        return EXIT_REFUSED_ARGUMENTS;
    }
    if (options->help) {
        write_line(USAGE);
        return EXIT_SUCCESS;
    }
    const auto document = read_document(options->config_path);
    if (!document) return EXIT_FAILURE;

    const auto exit_code = run_menu(*document);
    if (!exit_code) write_line(fmt::format("ERROR:应用程序启动失败: {}", exit_code.error()));
    return exit_code.value_or(EXIT_FAILURE);
}

}  // namespace
}  // namespace velka::dialpop

int wmain(int argc, wchar_t** argv) {
    // Elevated when its launcher is, and before Qt looks for anything.
    velka::os::take_nothing_from_where_it_was_started();
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(velka::to_utf8(argv[i]));
    // The command reader may still be waiting for a line.
    velka::os::exit_process(velka::dialpop::run(arguments));
}
