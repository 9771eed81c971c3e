/*
 * Routes every event through guarded error handling and turns the dialogs layer's requests into
 * modal widget boxes. Application overrides notify so each event delivery runs inside guarded.
 * installWidgetDialogs registers showRequest as the dialogs handler. showRequest picks the box by
 * the request's kind, and showInput builds the text-entry dialog.
 */
#include "platform/widgets/application.h"
#include "platform/dialogs.h"
#include "platform/guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

namespace kelvo {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    // handled is set only when the base notify returns, so it stays false if the lambda does not
    // finish.
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

namespace {

QWidget* activeParent() {
    return QApplication::activeWindow();
}

dialogs::Answer showInput(const dialogs::Request& r) {
    // The dialog lives on the stack, and the widgets made below are its children, so they go with
    // it when this function returns.
    QDialog dlg(activeParent());
    dlg.setWindowTitle(r.title);
    auto* layout = new QVBoxLayout(&dlg);
    auto* label = new QLabel(r.text, &dlg);
    auto* edit = new QLineEdit(r.initialText, &dlg);
    layout->addWidget(label);
    layout->addWidget(edit);
    QCheckBox* show = nullptr;
    if (r.masked) {
        edit->setEchoMode(QLineEdit::Password);
        // A masked request gets a checkbox that switches the edit between password echo and plain
        // echo.
        show = new QCheckBox(QStringLiteral("แสดงรหัสผ่าน"), &dlg);
        QObject::connect(show, &QCheckBox::toggled, edit, [edit](bool on) {
            edit->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
        });
        layout->addWidget(show);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    dialogs::Answer a;
    a.accepted = dlg.exec() == QDialog::Accepted;
    // The text is read whether or not the dialog was accepted, and before it is destroyed;
    // extraChecked is false when there is no checkbox.
    a.text = edit->text();
    a.extraChecked = show && show->isChecked();
    return a;
}

dialogs::Answer showRequest(const dialogs::Request& r) {
    // An empty title falls back to the application name.
    const QString title = r.title.isEmpty() ? QApplication::applicationName() : r.title;
    switch (r.kind) {
    case dialogs::Kind::Message: {
        // The plain message box: the text and an OK button, no icon.
        QMessageBox box(QMessageBox::NoIcon, title, r.text, QMessageBox::Ok, activeParent());
        box.exec();
        return {};
    }
    case dialogs::Kind::Error:
        QMessageBox::critical(activeParent(), title, r.text);
        return {};
    case dialogs::Kind::Confirm: {
        dialogs::Answer a;
        // Any answer but Yes, closing the box included, counts as not accepted.
        a.accepted = QMessageBox::question(activeParent(), title, r.text) == QMessageBox::Yes;
        return a;
    }
    case dialogs::Kind::Input:
        return showInput(r);
    }
    // A kind outside the switch gives a default Answer.
    return {};
}

} // namespace

void installWidgetDialogs() {
    dialogs::setHandler(showRequest);
}

} // namespace kelvo
