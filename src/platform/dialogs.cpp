#include "platform/dialogs.h"

#include <cstdio>

namespace kelvo::dialogs {
namespace {

// Without a window system (a tool run, or before the widget layer installed its handler) a box
// becomes a line on standard error and the default answer.
Answer consoleHandler(const Request& request) {
    std::fprintf(stderr, "%s\n", request.text.toLocal8Bit().constData());
    return Answer{};
}

Handler& current() {
    static Handler handler = consoleHandler;
    return handler;
}

Answer ask(const Request& request) {
    Handler handler = current(); // copy: the handler may replace itself while it runs
    return handler ? handler(request) : Answer{};
}

} // namespace

Handler setHandler(Handler handler) {
    Handler previous = current();
    current() = handler ? std::move(handler) : Handler(consoleHandler);
    return previous;
}

void showMessage(const QString& text) {
    ask({Kind::Message, {}, text, false, {}});
}

void showError(const QString& text) {
    ask({Kind::Error, {}, text, false, {}});
}

bool confirm(const QString& title, const QString& text) {
    return ask({Kind::Confirm, title, text, false, {}}).accepted;
}

Answer input(const QString& title, const QString& prompt, bool masked, const QString& initialText) {
    return ask({Kind::Input, title, prompt, masked, initialText});
}

} // namespace kelvo::dialogs
