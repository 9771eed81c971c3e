// Program start: the launcher window first (it is the main window), then the data module, then
// the event loop. No database connection is opened at start.
#include "data/datamodule.h"
#include "launcher/notifyform.h"
#include "platform/widgets/application.h"

int main(int argc, char** argv) {
    kelvo::Application app(argc, argv);
    kelvo::Application::setApplicationName(QStringLiteral("Kelvo"));
    kelvo::Application::setApplicationVersion(QStringLiteral(KELVO_VERSION));
    kelvo::installWidgetDialogs();

    kelvo::NotifyForm = new kelvo::TNotifyForm();
    kelvo::DataModule1 = new kelvo::TDataModule1(&app);
    kelvo::NotifyForm->show();
    const int rc = kelvo::Application::exec();
    delete kelvo::NotifyForm;
    kelvo::NotifyForm = nullptr;
    return rc;
}
