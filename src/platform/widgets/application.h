#pragma once
// The application object: shows real modal boxes for the dialogs layer and keeps every
// exception that escapes an event handler inside the event loop's default error box.

#include <QApplication>

namespace kelvo {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Installs the handler that shows the dialogs layer's requests as real modal boxes.
void installWidgetDialogs();

} // namespace kelvo
