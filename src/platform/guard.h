#pragma once
// The error guard that every user-entry handler runs in: a failure that escapes the handler is
// shown in the default error box and the program goes on. No exception crosses the event loop.

#include "platform/actionscope.h"
#include "platform/dialogs.h"
#include "platform/errors.h"

#include <exception>
#include <utility>

namespace kelvo {

// Shows the default error box for the exception being handled (none for a statement that an
// earlier failure of the same action kept from being sent).
void reportUncaught(const std::exception& e);
void reportUnknownUncaught();
// Shows a caught failure of a load block as "class name + area label + message" in the plain
// message box; a statement that an earlier failure of the same action kept from being sent shows
// nothing.
void reportInArea(const std::exception& e, const QString& areaLabel);

// Runs f as one user action (see ActionScope; a guarded call inside another joins its action);
// whatever it throws ends up in the default error box. Returns false when it threw.
template <class F> bool guarded(F&& f) {
    ActionScope action;
    try {
        std::forward<F>(f)();
        return true;
    } catch (const std::exception& e) {
        reportUncaught(e);
    } catch (...) {
        reportUnknownUncaught();
    }
    return false;
}

// Wraps a slot so that connect() calls it inside the guard.
template <class F> auto guardedSlot(F f) {
    return [f = std::move(f)](auto&&... args) { guarded([&] { f(std::forward<decltype(args)>(args)...); }); };
}

} // namespace kelvo
