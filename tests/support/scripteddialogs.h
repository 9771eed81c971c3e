#pragma once
// Answers the system's modal boxes in tests: records every request and gives queued answers
// (or the default answer: OK/Yes, empty text). Installed for the lifetime of the object.

#include "platform/dialogs.h"

#include <QList>
#include <QStringList>

namespace kelvo::test {

class ScriptedDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Answers given to the next requests, in order.
    void queue(const dialogs::Answer& answer) { answers_ << answer; }
    void queueInput(const QString& text, bool accepted = true) {
        dialogs::Answer a;
        a.text = text;
        a.accepted = accepted;
        answers_ << a;
    }

    const QList<dialogs::Request>& requests() const { return requests_; }
    // Texts of all requests of a kind (all kinds by default), in order.
    QStringList texts() const;
    QStringList messages() const;   // plain message boxes
    QStringList errors() const;     // default error boxes
    void clear() { requests_.clear(); }

private:
    QList<dialogs::Request> requests_;
    QList<dialogs::Answer> answers_;
    dialogs::Handler previous_;
};

} // namespace kelvo::test
