/*
 * Keeps one ActionScope per thread as the current action. The outermost scope registers itself and
 * nested scopes do nothing; only the outermost destructor runs the deferred end steps and then
 * clears the slot. Before a statement is sent, the current scope is checked, and failed statements
 * feed back the time they waited or a reason to abandon through the static helpers.
 */
#include "platform/actionscope.h"
#include "platform/guard.h"

#include <QPointer>

namespace kelvo {
namespace {

// The outermost action of this thread; nested scopes leave it in place.
thread_local ActionScope* currentAction = nullptr;

} // namespace

qint64 ActionScope::budgetMs = ActionScope::DefaultBudgetMs;

ActionScope::ActionScope() {
    if (!currentAction)
        currentAction = this;
}

ActionScope::~ActionScope() {
    if (currentAction != this)
        return;
    runEndSteps();
    currentAction = nullptr;
}

void ActionScope::atEnd(std::function<void()> f) {
    if (currentAction)
        currentAction->endSteps_.push_back(std::move(f));
    else
        f();
}

void ActionScope::atEndOnce(QObject* owner, bool& due, std::function<void()> f) {
    if (due)
        return;
    due = true;
    // The owner check comes before touching due, which is the owner's flag. Clearing due before f
    // runs lets f ask for the step again.
    atEnd([owner = QPointer<QObject>(owner), &due, f = std::move(f)] {
        if (!owner)
            return;
        due = false;
        f();
    });
}

void ActionScope::runEndSteps() {
    // A step may add another; each runs once.
    for (size_t i = 0; i < endSteps_.size(); ++i) {
        // The step is copied, not referenced, because a step that calls atEnd pushes onto
        // endSteps_, which can reallocate it; the index loop stays valid for the same reason.
        const std::function<void()> step = endSteps_[i];
        try {
            step();
        } catch (const std::exception& e) {
            reportUncaught(e);
        } catch (...) {
            reportUnknownUncaught();
        }
    }
    endSteps_.clear();
}

ActionScope* ActionScope::current() {
    return currentAction;
}

void ActionScope::checkBeforeSending(const QString& label, int lockWaitSeconds) {
    if (abandoned_) {
        throw ActionAbandoned(
            QStringLiteral("%1: not sent, the action had already failed: %2").arg(label, reason_));
    }
    // With the 15000 ms budget, 6000 ms already waited and a 10-second lock wait, 9000 < 10000, so
    // the action is abandoned. Nothing waited yet never blocks a statement.
    if (waitedMs_ > 0 && budgetMs - waitedMs_ < qint64(lockWaitSeconds) * 1000) {
        // The box of the wait that spent the budget said the data is busy; the rest of the action
        // is not sent and adds no box.
        const QString message = QStringLiteral("%1: not sent: this action has already waited %2 seconds for "
                                               "the database server (the data is busy).")
                                    .arg(label)
                                    .arg((waitedMs_ + 500) / 1000);
        abandon(message);
        throw ActionAbandoned(message);
    }
}

void ActionScope::abandon(const QString& reason) {
    // Only the first reason is kept.
    if (abandoned_)
        return;
    abandoned_ = true;
    reason_ = reason;
}

void ActionScope::addWaitedToCurrent(qint64 ms) {
    if (currentAction)
        currentAction->addWaited(ms);
}

void ActionScope::abandonCurrent(const QString& reason) {
    if (currentAction)
        currentAction->abandon(reason);
}

bool isQuietFailure(const std::exception& e) {
    return dynamic_cast<const ActionAbandoned*>(&e) != nullptr;
}

} // namespace kelvo
