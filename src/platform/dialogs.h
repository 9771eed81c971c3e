#pragma once
// Every modal question and message of the system passes through here, so that the widget layer
// can show real boxes while tests script the answers and record what was shown.

#include <QString>
#include <QStringList>
#include <functional>

namespace kelvo::dialogs {

enum class Kind {
    Message, // plain modal message box with an OK button
    Error,   // the default error box for a failure that escaped a handler
    Confirm, // a Yes/No question
    Input,   // a text prompt (plain or masked)
};

struct Request {
    Kind kind = Kind::Message;
    QString title;
    QString text;
    bool masked = false; // Input: the answer is a password
    QString initialText; // Input: text in the box when it opens
};

struct Answer {
    bool accepted = true;      // OK/Yes pressed (false: Cancel/No/closed)
    QString text;              // Input: the text in the box
    bool extraChecked = false; // Input: an optional check box ("show password")
};

using Handler = std::function<Answer(const Request&)>;

// Installs the handler that shows requests; returns the previous one.
Handler setHandler(Handler handler);

// The plain modal message box.
void showMessage(const QString& text);
// The default error box.
void showError(const QString& text);
// A Yes/No question; true for Yes.
bool confirm(const QString& title, const QString& text);
// A text prompt; returns the answer, accepted tells whether OK closed it.
Answer input(const QString& title, const QString& prompt, bool masked, const QString& initialText = {});

} // namespace kelvo::dialogs
