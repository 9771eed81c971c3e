/*
 * Builds a frameless, fixed-size dialog with two sheets: connection values for the image and HIS
 * databases, the HN and VN lengths, run at logon, which record-window tabs are visible and which
 * one opens first. When the dialog is shown by the program, Read_INIFile loads the settings file
 * into the dialog's own record and connects the dialog's own two connections, which are separate
 * from the data module's. Each test button copies one database's edits into that database's
 * connection and reports success or failure. Saving writes the run-at-logon entry, checks that at
 * least one tab stays visible, writes the file, tests both connections, accepts the dialog and
 * restarts the program. Any other close frees the dialog; showModal goes through a runner that can
 * be replaced.
 */
#include "data/widgets/settingsdialog.h"

#include "data/datamodule.h"
#include "platform/autostart.h"
#include "platform/connection.h"
#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/restart.h"
#include "platform/widgets/choicegroups.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kelvo {

// A QPointer becomes null by itself when the object it points to is destroyed, so callers can test
// it before they use it.
QPointer<TConnectionSettingForm> ConnectionSettingForm;

// BtnSaveClick builds the run-at-logon command line from the current directory and this file name;
// kRunEntryName is the entry name used both to write and to remove that entry.
const QString TConnectionSettingForm::kProgramFileName = QStringLiteral("QRVKelvo");
const QString TConnectionSettingForm::kRunEntryName = QStringLiteral("Kelvo");

namespace {

const QString kTeal = QStringLiteral("#008080");

// This function-local static is one runner shared by every instance and built on first use. It
// starts empty, and while it is empty showModal falls back to exec().
TConnectionSettingForm::ModalRunner& modalRunner() {
    static TConnectionSettingForm::ModalRunner runner;
    return runner;
}

// A panel with a caption strip across its top and its content below.
QFrame* captionPanel(const QString& objectName, const QString& caption, QWidget* parent) {
    // The panel's layout is a QVBoxLayout whose first item is the caption. Callers cast layout()
    // back to QVBoxLayout and append their content, so it always sits below the caption.
    auto* panel = new QFrame(parent);
    panel->setObjectName(objectName);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(6);
    auto* title = new QLabel(caption, panel);
    title->setObjectName(objectName + QStringLiteral("Caption"));
    title->setStyleSheet(QStringLiteral("QLabel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                        "stop:0 #4f83bd, stop:1 #2d5a8c); color: white; font-weight: bold; "
                                        "padding: 4px 8px; }"));
    layout->addWidget(title);
    return panel;
}

// When password is true the edit masks its input; only the Password edit in serverGroup passes
// true.
QLineEdit* edit(const QString& name, QWidget* parent, bool password = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (password) {
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }")); // "*"
    }
    return e;
}

QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// serverGroup fills this, and buildConnectionSheet then copies each pointer into the dialog's
// named members.
struct ServerEdits {
    QLineEdit* host;
    QLineEdit* db;
    QLineEdit* user;
    QLineEdit* pass;
    QLineEdit* port;
    QPushButton* test;
};

// One database's group: five labelled edits and the test button below them.
QGroupBox* serverGroup(const QString& name, const QString& title, const QString& prefix,
                       const QString& testName, ServerEdits& out, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    auto* grid = new QGridLayout(box);
    const QStringList labels = {QStringLiteral("Host"), QStringLiteral("DataBase"), QStringLiteral("User"),
                                QStringLiteral("Password"), QStringLiteral("Port")};
    const QStringList names = {QStringLiteral("Host"), QStringLiteral("DB"), QStringLiteral("User"),
                               QStringLiteral("Pass"), QStringLiteral("Port")};
    // The edits are named "Txt" + prefix + name, so the empty prefix gives "TxtHost" and the
    // prefix "HIS" gives "TxtHISHost"; index 3 (Password) is the masked one.
    QLineEdit* edits[5];
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(labels[i], box);
        edits[i] = edit(QStringLiteral("Txt") + prefix + names[i], box, i == 3);
        label->setBuddy(edits[i]);
        grid->addWidget(label, i, 0);
        grid->addWidget(edits[i], i, 1);
    }
    // test is left null here and set on the next line, once the button exists.
    out = {edits[0], edits[1], edits[2], edits[3], edits[4], nullptr};
    out.test = button(testName, QStringLiteral("ทดสอบการเชื่อมต่อ"), box);
    grid->addWidget(out.test, 5, 1, Qt::AlignRight);
    // The empty stretching row 6 pushes the five rows and the button to the top of the group.
    grid->setRowStretch(6, 1);
    return box;
}

} // namespace

TConnectionSettingForm::TConnectionSettingForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("ConnectionSettingForm"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(588, 521);
    // The dialog has no system frame, so this style sheet draws its border. %1 is filled with the
    // teal used for the group titles and for the check and radio group texts.
    setStyleSheet(QStringLiteral("QDialog#ConnectionSettingForm { border: 1px solid #2d5a8c; }"
                                 "QGroupBox { font-weight: bold; color: %1; border: 1px solid #a9bcd0; "
                                 "border-radius: 3px; margin-top: 1.4ex; padding-top: 6px; }"
                                 "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"
                                 "QGroupBox QLabel, QGroupBox QLineEdit, QGroupBox QPushButton, "
                                 "QGroupBox QSpinBox { font-weight: normal; color: black; }"
                                 "#VisibleTab QCheckBox { font-weight: bold; color: %1; }"
                                 "#StartTab { color: black; } #StartTab QRadioButton { font-weight: bold; }")
                      .arg(kTeal));

    // Both connections are children of the dialog and are destroyed with it. They are the ones
    // testConnection and Read_INIFile use.
    Conn_PDF = new Connection(QStringLiteral("Conn_PDF"), this);
    Conn_HIS = new Connection(QStringLiteral("Conn_HIS"), this);
    // Without a data module, the dialog falls back to settingsFilePath().
    settingsPath = DataModule1 ? DataModule1->settingsPath : settingsFilePath();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("cxPageControl1"));
    layout->addWidget(pages);
    // The sheets must be built before the connect calls below, because BtnConnectImage,
    // BtnConnectHis, BtnSave and BtnCancel are only assigned while buildConnectionSheet runs.
    connectionSheet = buildConnectionSheet();
    tabSheet = buildTabSheet();
    pages->addTab(connectionSheet, QStringLiteral("Connection Setting"));
    pages->addTab(tabSheet, QStringLiteral("Tab Configuration"));
    pages->setCurrentIndex(0);

    connect(BtnConnectImage, &QPushButton::clicked, this,
            guardedSlot([this](bool) { BtnConnectImageClick(); }));
    connect(BtnConnectHis, &QPushButton::clicked, this, guardedSlot([this](bool) { BtnConnectHisClick(); }));
    connect(BtnSave, &QPushButton::clicked, this, guardedSlot([this](bool) { BtnSaveClick(); }));
    connect(BtnCancel, &QPushButton::clicked, this, guardedSlot([this](bool) { BtnCancelClick(); }));

    // The centre of the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));

    // FormCreate runs last because it renames VisibleTab's item 11, which exists only after
    // buildTabSheet.
    FormCreate();
}

TConnectionSettingForm::~TConnectionSettingForm() = default;

QWidget* TConnectionSettingForm::buildConnectionSheet() {
    // The sheet is created without a parent; addTab in the constructor reparents it to the tab
    // widget.
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("cxTabSheet1"));
    auto* layout = new QVBoxLayout(sheet);

    QFrame* connectionPanel =
        captionPanel(QStringLiteral("ConnectionPanel"), QStringLiteral("ตั้งค่าการเชื่อมต่อ"), sheet);
    auto* servers = new QHBoxLayout;
    servers->setContentsMargins(8, 0, 8, 0);
    // Value-initialisation leaves every pointer null until serverGroup fills it.
    ServerEdits image{}, his{};
    servers->addWidget(serverGroup(QStringLiteral("ImageServerGroup"), QStringLiteral("Image Server"),
                                   QString(), QStringLiteral("BtnConnectImage"), image, connectionPanel));
    servers->addWidget(serverGroup(QStringLiteral("HISServerGroup"), QStringLiteral("HIS Server"),
                                   QStringLiteral("HIS"), QStringLiteral("BtnConnectHis"), his,
                                   connectionPanel));
    // The two server groups sit side by side under the panel's caption.
    static_cast<QVBoxLayout*>(connectionPanel->layout())->addLayout(servers);
    TxtHost = image.host;
    TxtDB = image.db;
    TxtUser = image.user;
    TxtPass = image.pass;
    TxtPort = image.port;
    BtnConnectImage = image.test;
    TxtHISHost = his.host;
    TxtHISDB = his.db;
    TxtHISUser = his.user;
    TxtHISPass = his.pass;
    TxtHISPort = his.port;
    BtnConnectHis = his.test;
    // The stretch factor 1 lets the connection panel take the sheet's spare height, while the
    // option panel and the button strip keep their natural size.
    layout->addWidget(connectionPanel, 1);

    QFrame* optionPanel = captionPanel(QStringLiteral("OptionPanel"), QStringLiteral("กำหนดค่า"), sheet);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(16, 0, 16, 0);
    TxtHNLength = new TextSpinEdit(optionPanel);
    TxtHNLength->setObjectName(QStringLiteral("TxtHNLength"));
    TxtVNLength = new TextSpinEdit(optionPanel);
    TxtVNLength->setObjectName(QStringLiteral("TxtVNLength"));
    // Both lengths accept 0 to 99; the values are read and written as text through setEditText and
    // editText.
    for (TextSpinEdit* spin : {TxtHNLength, TxtVNLength}) {
        spin->setRange(0, 99);
        spin->setMinimumWidth(70);
    }
    grid->addWidget(new QLabel(QStringLiteral("ความยาว HN"), optionPanel), 0, 0);
    grid->addWidget(TxtHNLength, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("ความยาว VN"), optionPanel), 1, 0);
    grid->addWidget(TxtVNLength, 1, 1);
    ChkStartup = new QCheckBox(QStringLiteral("เปิดใช้งานเมื่อ windows เริ่มต้น"), optionPanel);
    ChkStartup->setObjectName(QStringLiteral("ChkStartup"));
    // Undetermined until the settings have been read.
    ChkStartup->setTristate(true);
    ChkStartup->setCheckState(Qt::PartiallyChecked);
    grid->addWidget(ChkStartup, 2, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    static_cast<QVBoxLayout*>(optionPanel->layout())->addLayout(grid);
    layout->addWidget(optionPanel);

    auto* strip = new QFrame(sheet);
    strip->setObjectName(QStringLiteral("ButtonStrip"));
    auto* buttons = new QHBoxLayout(strip);
    buttons->setContentsMargins(0, 4, 0, 0);
    // setAutoDefault(false) in button() keeps Enter in an edit from pressing Save or Cancel.
    BtnSave = button(QStringLiteral("BtnSave"), QStringLiteral("บันทึก"), strip);
    BtnCancel = button(QStringLiteral("BtnCancel"), QStringLiteral("ยกเลิก"), strip);
    for (QPushButton* b : {BtnSave, BtnCancel})
        b->setMinimumSize(96, 30);
    buttons->addStretch(1);
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnCancel);
    layout->addWidget(strip);
    return sheet;
}

QWidget* TConnectionSettingForm::buildTabSheet() {
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("cxTabSheet2"));
    auto* layout = new QVBoxLayout(sheet);

    QFrame* visiblePanel =
        captionPanel(QStringLiteral("VisibleTabPanel"), QStringLiteral("เลือก Tab ที่ต้องการแสดง"), sheet);
    // Each caption starts with four spaces, and FormCreate keeps that padding when it renames item
    // 11.
    const QStringList captions = {
        QStringLiteral("    Patient EMR"), QStringLiteral("    Diag"),    QStringLiteral("    Lab"),
        QStringLiteral("    Drug"),        QStringLiteral("    X-Ray"),   QStringLiteral("    EKG"),
        QStringLiteral("    LAB_OUT"),     QStringLiteral("    Refer"),   QStringLiteral("    U/S"),
        QStringLiteral("    OPDScan"),     QStringLiteral("    IPDScan"), QStringLiteral("    Patho")};
    VisibleTab = new CheckGroup(QStringLiteral("เลือก Tab ที่ต้องการแสดง"), captions, 3, visiblePanel);
    VisibleTab->setObjectName(QStringLiteral("VisibleTab"));
    static_cast<QVBoxLayout*>(visiblePanel->layout())->addWidget(VisibleTab);
    layout->addWidget(visiblePanel);

    QFrame* startPanel =
        captionPanel(QStringLiteral("StartTabPanel"), QStringLiteral("เลือก Tab แรกเมื่อเปิดKelvo"), sheet);
    const QList<RadioGroup::Item> items = {
        {QStringLiteral("Patient EMR"), 1}, {QStringLiteral("Diag"), 2},
        {QStringLiteral("Lab"), 3},         {QStringLiteral("Drug"), 4},
        {QStringLiteral("X-Ray"), 5},       {QStringLiteral("EKG"), 6},
        {QStringLiteral("LAB_OUT"), 7},     {QStringLiteral("Refer"), 8},
        {QStringLiteral("U/S"), 9},         {QStringLiteral("OPDScan"), 10},
        {QStringLiteral("IPDScan"), 11},    {QStringLiteral("Patho"), QStringLiteral("12")}};
    StartTab = new RadioGroup(QStringLiteral("เลือก Tab เริ่มต้น"), items, 3, startPanel);
    StartTab->setObjectName(QStringLiteral("StartTab"));
    // The first item stays selected until Read_INIFile sets the saved value.
    StartTab->setItemIndex(0);
    static_cast<QVBoxLayout*>(startPanel->layout())->addWidget(StartTab);
    layout->addWidget(startPanel);
    layout->addStretch(1);
    return sheet;
}

void TConnectionSettingForm::FormCreate() {
    // Without a data module the last tab keeps the caption "Patho"; with one it takes the module's
    // tab_other text.
    const QString other = DataModule1 ? DataModule1->tab_other : QStringLiteral("Patho");
    VisibleTab->item(11)->setText(QStringLiteral("    ") + other);
}

void TConnectionSettingForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show started by the program rereads the file, so a restore never overwrites
    // unsaved edits.
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TConnectionSettingForm::FormShow() {
    Read_INIFile();
}

void TConnectionSettingForm::Read_INIFile() {
    // readConfig uses settingsDialogDefaults() for whatever the file leaves out and fills
    // AppConfig.
    readConfig(settingsPath, settingsDialogDefaults(), AppConfig);

    TxtHost->setText(AppConfig.DB_SERVER);
    TxtDB->setText(AppConfig.DB_NAME);
    TxtUser->setText(AppConfig.USERNAME);
    TxtPass->setText(AppConfig.PASSWORD);
    TxtPort->setText(AppConfig.DB_PORT);
    TxtHISHost->setText(AppConfig.HIS_DB_SERVER);
    TxtHISDB->setText(AppConfig.HIS_DB_NAME);
    TxtHISUser->setText(AppConfig.HIS_USERNAME);
    TxtHISPass->setText(AppConfig.HIS_PASSWORD);
    TxtHISPort->setText(AppConfig.HIS_DB_PORT);
    TxtHNLength->setEditText(AppConfig.HN_LENGTH);
    TxtVNLength->setEditText(AppConfig.VN_LENGTH);
    // A Startup value other than 1 shows unticked, and is saved as 0.
    ChkStartup->setTristate(false);
    ChkStartup->setCheckState(AppConfig.CheckStartup == 1 ? Qt::Checked : Qt::Unchecked);
    VisibleTab->setValue(AppConfig.Chk_VisibleTab);
    StartTab->setValue(AppConfig.Chk_StartTab);

    // Connected from the record exactly as the data module connects its own.
    connectPair(Conn_PDF, Conn_HIS, AppConfig);
}

void TConnectionSettingForm::testConnection(const ServerSide& side) {
    Connection* connection = side.connection;
    // The connection is closed first so that the new server, database, user, password and port
    // take effect on the connect below.
    connection->setConnected(false);
    connection->Server = side.host->text();
    connection->Database = side.db->text();
    connection->Username = side.user->text();
    connection->Password = side.pass->text();
    // A port that is not a number ends the test here, in the default error box.
    connection->Port = strToInt(side.port->text());
    // Only a std::exception thrown by the connect shows the failure text. The conversion error
    // from the port line above is raised before this try block, so it is not caught here.
    try {
        connection->setConnected(true);
    } catch (const std::exception&) {
        dialogs::showMessage(side.failure);
        return;
    }
    dialogs::showMessage(side.success);
}

void TConnectionSettingForm::BtnConnectImageClick() {
    testConnection({Conn_PDF, TxtHost, TxtDB, TxtUser, TxtPass, TxtPort,
                    QStringLiteral("Connect MORDEX Successful"), QStringLiteral("Connect MORDEX Error")});
}

void TConnectionSettingForm::BtnConnectHisClick() {
    testConnection({Conn_HIS, TxtHISHost, TxtHISDB, TxtHISUser, TxtHISPass, TxtHISPort,
                    QStringLiteral("Connect HIS Successful"), QStringLiteral("Connect HIS Error")});
}

// A partially checked box, the state shown before the settings are read, also counts as 0.
int TConnectionSettingForm::startupValue() const {
    return ChkStartup->checkState() == Qt::Checked ? 1 : 0;
}

// The values are gathered exactly as typed, passwords included; HN and VN lengths stay text.
SettingsFormValues TConnectionSettingForm::formValues() const {
    SettingsFormValues v;
    v.DB_SERVER = TxtHost->text();
    v.DB_NAME = TxtDB->text();
    v.USERNAME = TxtUser->text();
    v.PASSWORD = TxtPass->text();
    v.DB_PORT = TxtPort->text();
    v.HIS_DB_SERVER = TxtHISHost->text();
    v.HIS_DB_NAME = TxtHISDB->text();
    v.HIS_USERNAME = TxtHISUser->text();
    v.HIS_PASSWORD = TxtHISPass->text();
    v.HIS_DB_PORT = TxtHISPort->text();
    v.HN_LENGTH = TxtHNLength->editText();
    v.VN_LENGTH = TxtVNLength->editText();
    v.Startup = startupValue();
    v.VisibleTab = VisibleTab->value();
    v.StartTab = StartTab->value();
    return v;
}

void TConnectionSettingForm::BtnSaveClick() {
    // 1. Run at logon; a failure to write it stops the save here.
    if (startupValue() == 1)
        RunOnStartup(kRunEntryName, QDir::currentPath() + u'/' + kProgramFileName, false);
    else
        RemoveOnStartup(kRunEntryName);

    // 2. At least one sheet must stay visible.
    if (VisibleTab->value().isEmpty()) {
        // By the time this message appears, step 1 has already written or removed the run-at-logon
        // entry, and the refused save does not undo it.
        dialogs::showMessage(QStringLiteral("ไม่สามารถปิด Tab ทั้งหมดได้"));
        return;
    }

    // 3. The file, then both tests; their results do not stop the save, a failure does.
    Write_INIFile();

    // 4. The modal showing ends with OK; the owner frees the dialog.
    done(QDialog::Accepted);

    // 5, 6. A new instance reads the saved file; this one ends once control is back in its main
    // event loop.
    restart::startNewInstance();
    // Steps 5 and 6 run only when writing and testing did not throw, because any exception leaves
    // this method before them.
    restart::terminateApplication();
}

void TConnectionSettingForm::Write_INIFile() {
    // The file is written before the tests, so a failed test shows its message but the values are
    // already saved.
    writeConfig(settingsPath, formValues());
    BtnConnectImageClick();
    BtnConnectHisClick();
}

void TConnectionSettingForm::BtnCancelClick() {
    // QDialog turns close() on a visible dialog into reject(), which reaches the done override
    // below with the result Rejected, so FormClose frees the dialog.
    close();
}

void TConnectionSettingForm::done(int result) {
    // QDialog::done runs first so that result() already holds the new value when FormClose reads
    // it.
    QDialog::done(result);
    FormClose();
}

void TConnectionSettingForm::FormClose() {
    // After a save its owner frees the dialog; any other close frees it here, once the close has
    // finished.
    if (result() != QDialog::Accepted)
        deleteLater();
}

void TConnectionSettingForm::RunOnStartup(const QString& sProgTitle, const QString& sCmdLine, bool bRunOnce) {
    // autostart::writeEntry does the work, so its failures reach BtnSaveClick unchanged.
    autostart::writeEntry(sProgTitle, sCmdLine, bRunOnce);
}

void TConnectionSettingForm::RemoveOnStartup(const QString& sProgTitle) {
    autostart::removeEntry(sProgTitle);
}

TConnectionSettingForm::ModalRunner TConnectionSettingForm::setModalRunner(ModalRunner runner) {
    // The previous runner is returned so that a test can put it back afterwards.
    ModalRunner previous = modalRunner();
    modalRunner() = std::move(runner);
    return previous;
}

int TConnectionSettingForm::showModal() {
    // A runner that is set takes over completely, and exec() is never reached.
    if (modalRunner())
        return modalRunner()(*this);
    return exec();
}

} // namespace kelvo
