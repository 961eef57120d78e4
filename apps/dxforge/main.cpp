// dxforge: turns the target's drawing containers into DXF for the Tiangong cutting workflow.

#include <cstdio>

#include "base/log.hpp"
#include "base/text.hpp"
#include "cli.hpp"
#include "os/system.hpp"
#include "runs.hpp"

namespace velka::dxforge {
namespace {

// For somebody who opened the program itself, and whose console would close at once.
int explain_dropping() {
    print_line("请把 .dxfz 文件拖拽到本程序图标上运行！");
    print_line("按回车键退出...");
    for (int typed = 0; typed != '\n' && typed != EOF;) typed = std::getchar();
    return 0;
}

Result<ExitCode> run(const Cli& cli) {
    switch (cli.command) {
    case CliCommand::Unpack:
        return unpack_container(cli.src, *cli.dst);
    case CliCommand::Convert:
        return convert_dir(cli.src, *cli.dst);
    case CliCommand::Pipeline:
        break;
    }
    return run_pipeline(cli.src, cli.dst);
}

int converter_main(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return explain_dropping();

    const bool dropped = arguments.size() == 1 && to_lower(arguments[0]).ends_with(".dxfz");
    const auto cli =
        dropped ? Cli{CliCommand::Pipeline, to_path(arguments[0])} : parse_cli(arguments);
    if (!cli) return cli.error();

    const auto outcome = run(*cli);
    if (!outcome) print_error("Error: {}", outcome.error());
    return static_cast<int>(outcome.value_or(ExitCode::Failed));
}

}  // namespace
}  // namespace velka::dxforge

int wmain(int count, wchar_t** wide_arguments) {
    // Its paths may be relative to where it is started, which is all it takes from there.
    velka::os::search_dlls_only_in_own_and_system_folders();
    std::vector<std::string> arguments;
    for (int index = 1; index < count; ++index)
        arguments.push_back(velka::to_utf8(wide_arguments[index]));
    return velka::dxforge::converter_main(arguments);
}
