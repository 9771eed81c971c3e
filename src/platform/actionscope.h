#pragma once
// One user action (a search, a visit load, a click on a document row, a double-click) and what
// the database server has cost it so far. The outermost handler of a user entry opens one (the
// error guard does); nested handlers join it. Connection::exec consults the action on this thread:
// - once a statement found the server unreachable, not answering or refusing the login, the rest
//   of the action is not sent: each later statement fails at once with ActionAbandoned, which no
//   error box shows, so the action shows the one box of the first failure;
// - the time that failed statements waited (a lock held elsewhere, a statement the server ended)
//   is counted against one budget: once a statement has waited in vain, another is sent only
//   while the budget can still hold a full lock wait; past that the rest of the action is not
//   sent, and the box of the wait that spent the budget is the action's one box.

#include "platform/errors.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace kelvo {

// A statement of an action that a server failure already ended: not sent, and shown in no box.
class ActionAbandoned : public DatabaseError {
public:
    explicit ActionAbandoned(const QString& message) : DatabaseError(message) {}
};

class ActionScope {
public:
    // The waiting that one action may cost in all, in milliseconds. Tests shorten it.
    static constexpr qint64 DefaultBudgetMs = 15000;
    static qint64 budgetMs;

    ActionScope();
    ~ActionScope();
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;

    // The action running on this thread, or null outside any.
    static ActionScope* current();

    // Throws ActionAbandoned before a statement is sent when the action was abandoned or has spent
    // its budget on waiting (which abandons it).
    void checkBeforeSending(const QString& label, int lockWaitSeconds);
    // A statement failed after waiting this long (a lock wait, a statement the server ended).
    void addWaited(qint64 ms) { waitedMs_ += ms; }
    // The server could not be reached, did not answer or refused the login: the rest of the
    // action is not sent.
    void abandon(const QString& reason);
    // addWaited and abandon for the action running on this thread; nothing outside any action.
    static void addWaitedToCurrent(qint64 ms);
    static void abandonCurrent(const QString& reason);

    // Runs f as the last step of the action on this thread, once its own steps are done (data
    // that only decorates what the action loaded: what fails there cannot hold up the rest);
    // runs it at once outside any action. A failure of f shows in the default error box.
    static void atEnd(std::function<void()> f);
    // atEnd for a step of owner that is asked for at most once per action: due (owner's own
    // flag) is set while the step waits; the step does not run once owner is gone.
    static void atEndOnce(QObject* owner, bool& due, std::function<void()> f);

private:
    void runEndSteps();

    std::vector<std::function<void()>> endSteps_;
    bool abandoned_ = false;
    QString reason_;
    qint64 waitedMs_ = 0;
};

// True for a failure that shows no box of its own (see ActionAbandoned).
bool isQuietFailure(const std::exception& e);

} // namespace kelvo
