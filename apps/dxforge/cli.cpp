#include "cli.hpp"

#include <algorithm>

#include <CLI/CLI.hpp>

#include "base/log.hpp"
#include "base/text.hpp"

namespace velka::dxforge {
namespace {

constexpr int USAGE_ERROR = 2;

struct Subcommand {
    CliCommand command;
    const char* name;
    const char* about;
    const char* second_argument;
};

constexpr Subcommand SUBCOMMANDS[] = {
    {CliCommand::Unpack, "unpack", "DXFZ -> Binary DXF", "DST"},
    {CliCommand::Convert, "convert", "Binary DXF -> Tiangong format", "DST"},
    {CliCommand::Pipeline, "pipeline", "Unpack + Convert", "WORKDIR"},
};

std::unique_ptr<CLI::App> cli_command() {
    auto app = std::make_unique<CLI::App>("DXFZ to Tiangong DXF converter", "dxforge");
    app->allow_windows_style_options(false);  // "/orders/a.dxfz" is a path
    app->require_subcommand(1);
    for (const auto& [command, name, about, second_argument] : SUBCOMMANDS) {
        auto* const subcommand = app->add_subcommand(name, about);
        subcommand->add_option("SRC")->required();
        subcommand->add_option(second_argument)->required(command != CliCommand::Pipeline);
        if (command != CliCommand::Unpack)
            subcommand->add_option("--order-dir")->type_name("ORDER_DIR");
    }
    app->add_subcommand("help", "Print this help, or that of a subcommand")
        ->add_option("COMMAND")
        ->check(CLI::IsMember({"unpack", "convert", "pipeline", "help"}));
    app->set_version_flag("-V,--version", "dxforge 0.1.0");
    return app;
}

tl::unexpected<int> answer(std::string_view text) {
    print_line("{}", trim_end(text));
    return tl::unexpected(0);
}

tl::unexpected<int> answer_help(CLI::App& app, const CLI::Option& topic) {
    const auto name = topic.empty() ? "" : topic.results().front();
    app.clear();  // or the help would be that of `help`
    return answer(name.empty() ? app.help() : app.get_subcommand(name)->help(app.get_name()));
}

std::optional<std::string> text_of(const CLI::Option* option) {
    if (option == nullptr || option->empty()) return std::nullopt;
    return option->results().front();
}

std::optional<std::filesystem::path> path_of(const CLI::Option& option) {
    const auto text = text_of(&option);
    if (!text) return std::nullopt;
    return to_path(*text);
}

}  // namespace

tl::expected<Cli, int> parse_cli(std::vector<std::string> arguments) {
    const auto app = cli_command();
    try {
        std::ranges::reverse(arguments);  // the parser takes them from the back
        app->parse(arguments);
    } catch (const CLI::CallForVersion&) {
        return answer(app->version());
    } catch (const CLI::CallForHelp&) {
        return answer(app->help());
    } catch (const CLI::ParseError& error) {
        print_error("error: {}\n\n{}", error.what(), trim_end(app->help()));
        return tl::unexpected(USAGE_ERROR);
    }

    for (const auto& row : SUBCOMMANDS) {
        if (const auto* const chosen = app->get_subcommand(row.name); chosen->parsed()) {
            return Cli{row.command, path_of(*chosen->get_option("SRC")).value(),
                       path_of(*chosen->get_option(row.second_argument)),
                       text_of(chosen->get_option_no_throw("--order-dir"))};
        }
    }
    return answer_help(*app, *app->get_subcommand("help")->get_option("COMMAND"));
}

}  // namespace velka::dxforge
