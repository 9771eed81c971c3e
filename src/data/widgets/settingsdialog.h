#pragma once
// The connection-settings dialog: where an administrator edits the settings file (both
// databases' connection values, HN and VN lengths, run at logon, which record-window sheets may
// show and which opens first), tests each connection, and saves, which restarts the program.
//
// It works on its own settings record and its own pair of connections; the data module's are
// never touched. It lives for one modal showing: any close but a save's frees it by itself once
// the close has finished; after a save (result Accepted) its owner frees it.

#include "data/config.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace kelvo {

class CheckGroup;
class Connection;
class RadioGroup;
class TextSpinEdit;

class TConnectionSettingForm : public QDialog {
    Q_OBJECT
public:
    explicit TConnectionSettingForm(QWidget* parent = nullptr);
    ~TConnectionSettingForm() override;

    // The program file that run at logon starts, in the current directory.
    static const QString kProgramFileName;
    // The name of the run-at-logon entry.
    static const QString kRunEntryName;

    QTabWidget* pages;        // "cxPageControl1"
    QWidget* connectionSheet; // "cxTabSheet1", "Connection Setting"
    QWidget* tabSheet;        // "cxTabSheet2", "Tab Configuration"

    QLineEdit* TxtHost;
    QLineEdit* TxtDB;
    QLineEdit* TxtUser;
    QLineEdit* TxtPass;
    QLineEdit* TxtPort;
    QPushButton* BtnConnectImage;
    QLineEdit* TxtHISHost;
    QLineEdit* TxtHISDB;
    QLineEdit* TxtHISUser;
    QLineEdit* TxtHISPass;
    QLineEdit* TxtHISPort;
    QPushButton* BtnConnectHis;
    TextSpinEdit* TxtHNLength;
    TextSpinEdit* TxtVNLength;
    QCheckBox* ChkStartup;
    QPushButton* BtnSave;
    QPushButton* BtnCancel;
    CheckGroup* VisibleTab;
    RadioGroup* StartTab;

    // The dialog's own connections.
    Connection* Conn_PDF;
    Connection* Conn_HIS;

    // The dialog's own settings record, filled by Read_INIFile.
    TConfig AppConfig;
    // The settings file: the data module's when there is one, else the one beside the program.
    QString settingsPath;

    void FormCreate();
    void FormShow();
    // Reads the settings file into AppConfig, fills the controls from it, and connects the
    // dialog's connections from it. A port that is not a number throws ConvertError after the
    // controls are filled and before any connect.
    void Read_INIFile();
    void BtnConnectImageClick();
    void BtnConnectHisClick();
    void BtnSaveClick();
    // Writes the settings file from the controls, then tests both connections.
    void Write_INIFile();
    void BtnCancelClick();
    void FormClose();

    // Run at logon: writes the entry named sProgTitle that starts sCmdLine (the "Once" variant
    // with bRunOnce), machine-wide where that can be written, else for this user; a failure to
    // write either throws. RemoveOnStartup deletes it from both, silently.
    void RunOnStartup(const QString& sProgTitle, const QString& sCmdLine, bool bRunOnce);
    void RemoveOnStartup(const QString& sProgTitle);

    // 1 when run at logon is ticked, else 0.
    int startupValue() const;

    // Shows the dialog modally and returns its result. Tests replace how that is done so that
    // they can drive the shown dialog without a nested event loop; returns the runner before.
    using ModalRunner = std::function<int(TConnectionSettingForm&)>;
    static ModalRunner setModalRunner(ModalRunner runner);
    int showModal();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildConnectionSheet();
    QWidget* buildTabSheet();
    // One database's side of the dialog: its connection, its five edits and its two test messages.
    struct ServerSide {
        Connection* connection;
        QLineEdit* host;
        QLineEdit* db;
        QLineEdit* user;
        QLineEdit* pass;
        QLineEdit* port;
        QString success;
        QString failure;
    };
    // Tests one connection from the texts of its edits, with its two messages.
    void testConnection(const ServerSide& side);
    SettingsFormValues formValues() const;
};

// The dialog while it is shown; empty once it has been freed.
extern QPointer<TConnectionSettingForm> ConnectionSettingForm;

} // namespace kelvo
