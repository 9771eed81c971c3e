#include "platform/restart.h"
#include "platform/errors.h"

#include <QCoreApplication>
#include <QProcess>

namespace kelvo::restart {
namespace {

Hooks& current() {
    static Hooks hooks;
    return hooks;
}

} // namespace

Hooks setHooks(Hooks hooks) {
    Hooks previous = current();
    current() = std::move(hooks);
    return previous;
}

void startNewInstance() {
    const QString exe = QCoreApplication::applicationFilePath();
    const bool started =
        current().startDetached ? current().startDetached(exe) : QProcess::startDetached(exe, {});
    if (!started)
        throw Error(QStringLiteral("Exception"), QStringLiteral("Cannot start %1 again").arg(exe));
}

void terminateApplication() {
    if (current().terminate) {
        current().terminate();
        return;
    }
    // exit() ends the modal loops as well as the main one and closes no window by itself, so a
    // dialog that is ending keeps its result and its owner frees it before the program ends.
    QCoreApplication::exit(0);
}

} // namespace kelvo::restart
