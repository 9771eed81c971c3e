// The administrator entry to the connection-settings dialog (F9, also while the record window
// has the focus).
#include "data/widgets/settingsdialog.h"
#include "launcher/notifyform.h"
#include "platform/dialogs.h"
#include "viewer/mainform.h"

#include <QPointer>

namespace kelvo {
namespace {

const QString kAdministratorPassword = QStringLiteral("qxr7316");

} // namespace

void TNotifyForm::ConnSetting() {
    // Whichever button closed the prompt, only the text in its box counts.
    const dialogs::Answer answer =
        dialogs::input(QStringLiteral("เฉพาะผู้ดูแลระบบ"), QStringLiteral("กรุณาใส่รหัสผ่าน"), true);
    if (answer.text != kAdministratorPassword) {
        dialogs::showMessage(QStringLiteral("รหัสผ่านไม่ถูกต้อง"));
        return;
    }

    // The record window, when it is open, closes (and frees itself later) before the dialog.
    closeRecordWindow();

    QPointer<TConnectionSettingForm> form = new TConnectionSettingForm();
    ConnectionSettingForm = form;
    const int result = form->showModal();
    // After a save the dialog is ours to free; any other close has it free itself.
    if (result == QDialog::Accepted && form)
        delete form.data();
}

} // namespace kelvo
