#pragma once
// Starting the program again: a new instance of the running executable, detached from this one,
// then the end of the running one once control is back in its main event loop.

#include <QString>
#include <functional>

namespace kelvo::restart {

struct Hooks {
    // Starts the executable at the given path, detached; false when it could not be started.
    std::function<bool(const QString& executable)> startDetached;
    // Ends every running event loop (modal ones included): the program ends once control is
    // back in its main loop.
    std::function<void()> terminate;
};

// Replaces how a new instance is started and how the running one ends (tests); an empty member
// keeps the real behaviour. Returns the hooks in use before.
Hooks setHooks(Hooks hooks);

// Starts a new instance of the running executable. Throws Error when it cannot be started.
void startNewInstance();
// Asks the application to end (see Hooks::terminate).
void terminateApplication();

} // namespace kelvo::restart
