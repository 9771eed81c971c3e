/*
 * Installs a dialog handler for the object's lifetime that records each request and returns the
 * next queued answer, or a default-constructed answer once the queue is empty. The destructor puts
 * back whichever handler was in place before. The text accessors filter the recorded requests by
 * kind, keeping their order of arrival.
 */
#include "support/scripteddialogs.h"

namespace kelvo::test {

ScriptedDialogs::ScriptedDialogs() {
    previous_ = dialogs::setHandler([this](const dialogs::Request& r) {
        requests_ << r;
        return answers_.isEmpty() ? dialogs::Answer{} : answers_.takeFirst();
    });
}

ScriptedDialogs::~ScriptedDialogs() { dialogs::setHandler(previous_); }

QStringList ScriptedDialogs::texts() const {
    QStringList out;
    for (const auto& r : requests_)
        out << r.text;
    return out;
}

QStringList ScriptedDialogs::messages() const {
    QStringList out;
    for (const auto& r : requests_) {
        if (r.kind == dialogs::Kind::Message)
            out << r.text;
    }
    return out;
}

QStringList ScriptedDialogs::errors() const {
    QStringList out;
    for (const auto& r : requests_) {
        if (r.kind == dialogs::Kind::Error)
            out << r.text;
    }
    return out;
}

} // namespace kelvo::test
