#pragma once
// The launcher: a small figure that stays above every other window near the lower-right corner
// of the screen. A double-click opens the patient record of the visit locked on this computer,
// F9 is the administrator entry, F10 or the popup item ends the program.

#include <QAction>
#include <QMenu>
#include <QPixmap>
#include <QWidget>

namespace kelvo {

class SqlQuery;

class TNotifyForm : public QWidget {
    Q_OBJECT
public:
    explicit TNotifyForm(QWidget* parent = nullptr);

    // The figure: 72 x 120, silver (192,192,192) where the window is cut away.
    static QPixmap figurePixmap();

    void FormShow();
    void ExitApp();
    void AdvShaper1DblClick();
    void ConnSetting();
    // True when the given window is one of the application's open windows (by identity).
    static bool FormExists(const QWidget* apForm);
    static bool IsFormExists(const QWidget* apForm) { return FormExists(apForm); }

    // True when a running process has the given executable name: ASCII letters compared without
    // case, with or without its path ("/" or "\\").
    static bool processExists(const QString& exeFileName);
    // The executable name of the HOSxP client that the double-click looks for ("HosMy.exe");
    // tests give their own stand-ins unique names.
    static QString HosxpClientExe;
    // Closes the record window's patient, visit, visit detail, document and X-ray queries, so
    // that a new window shows nothing of the previous patient.
    void CloseAllDataset();

    // The launcher's own queries on the HOSxP connection (attached at each double-click, since
    // the data module is created after the launcher).
    SqlQuery* QryVNLock;  // the newest visit lock of this computer
    SqlQuery* QryHNDigit; // HOSxP's number of HN digits

    QAction* adminEntryAction; // "Action1", F9: administrator entry
    QAction* exitAction;       // "Action2", F10: exit
    QMenu* popupMenu;          // "PopupMenu1"
    QAction* exitMenuItem;     // "Action21", the popup's item: the exit action itself

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The double-click's two halves: the login and rights road, then opening the record window.
    bool loginRoad();
    void closeRecordWindow();
    void openRecordWindow();

    QPixmap figure_;
};

extern TNotifyForm* NotifyForm;
// This computer's name, taken each time the launcher is shown; read by the visit-lock query.
extern QString ComputerName;

} // namespace kelvo
