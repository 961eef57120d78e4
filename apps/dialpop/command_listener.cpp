#include "apps/dialpop/command_listener.hpp"

#include "apps/dialpop/console.hpp"
#include "base/text.hpp"
#include "os/code_page.hpp"
#include "os/process.hpp"

namespace velka::dialpop {

void CommandListener::run() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        write_error_line("读取命令错误: 没有标准输入");
        return;
    }
    os::LineReader reader(input);
    while (running_) {
        const auto bytes = reader.next();
        if (!bytes) {
            if (reader.error() != 0)
                write_error_line("读取命令错误: " + os::error_text(reader.error()));
            return;
        }
        // One bad line must not leave the launcher talking to a menu that no longer listens.
        const auto line = os::decode_code_page(CP_ACP, *bytes);
        if (!line) {
            write_error_line("读取命令错误: 不是有效的文本");
        } else if (const auto command = trim(*line); !command.empty()) {
            emit command_received(QString::fromStdString(std::string(command)));
        }
    }
}

}  // namespace velka::dialpop
