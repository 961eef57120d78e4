#pragma once

#include <QObject>
#include <QString>
#include <atomic>

namespace velka::dialpop {

// Turns standard input into command lines.
class CommandListener : public QObject {
    Q_OBJECT

public:
    // Blocks until the input ends or fails, or until the first line after `stop`.
    void run();
    void stop() { running_ = false; }
    [[nodiscard]] bool running() const { return running_; }

signals:
    // Trimmed and never empty; emitted on the thread that runs the listener.
    void command_received(const QString& line);

private:
    std::atomic<bool> running_ = true;
};

}  // namespace velka::dialpop
