#pragma once
// The record window: a top bar with the HN search, the patient header and the page control with
// the twelve sheets. Every sheet loads its own data when it is shown; a search reloads only the
// active sheet.
//
// Sheets are their own classes, owned by the window and placed in their pages. A sheet class
// attaches itself in createSheets() (mainform_sheets.cpp): it puts its widget into its page with
// setSheetContent() and, when it loads data, sets its loader hook in `sheetLoaders`. A loader
// whose hook is not set does nothing.
//
// The window deletes itself when closed (once control is back in the event loop). The global
// MainForm is left pointing at it after that: never use it without checking that the window
// still exists (TNotifyForm::FormExists).

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTabWidget>
#include <QWidget>
#include <functional>

class QAction;

namespace kelvo {

class DBImage;
class DocumentRoad;
class PdfDocument;
class PdfViewer;
enum class DocumentSide;
class DBLabel;
class VisitSheet;
class DiagSheet;
class LabSheet;
class DrugSheet;
class XraySheet;
class DocTypeSheet;
class OPDScanSheet;
class IPDScanSheet;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    // Page indices of cxPageControl1 (hidden sheets keep their index).
    enum Page {
        PageEMR = 0,
        PageDiag,
        PageLab,
        PageDrug,
        PageXray,
        PageEKG,
        PageLabout,
        PageRefer,
        PageUS,
        PagePatho,
        PageOPDScan,
        PageIPD,
        PageCount
    };

    // Creates the window and shows it maximised; the page control stays hidden until the caller
    // shows it.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Top bar. Each widget keeps its designer object name (titleLabel is "Label1", hnCaption
    // "Label2", the header values "cxDBImage2", "cxDBLabel2" ... "cxDBLabel15"), which lookups use.
    QLabel* titleLabel;
    QLabel* hnCaption;
    QLineEdit* TxtHN;
    QPushButton* BtnFind;

    // Patient header: identity from QryPatient, coverage from the current row of QryOPD.
    DBImage* patientPicture;
    DBLabel* hnValue;             // hn
    DBLabel* TxtPatientName;      // fullname
    DBLabel* birthdayLabel;       // birthday
    DBLabel* ageLabel;            // age_year
    DBLabel* sexLabel;            // sex
    DBLabel* maritalStatusLabel;  // marrystatus
    DBLabel* occupationLabel;     // occupation
    DBLabel* cidLabel;            // cid
    DBLabel* coverageLabel;       // pttype of the visit
    DBLabel* coverageNumberLabel; // pttypeno
    DBLabel* coverageExpiryLabel; // pttype_expire
    DBLabel* illnessLabel;        // illness
    DBLabel* mainHospitalLabel;   // hmain
    DBLabel* phoneLabel;          // hometel
    QLabel* Txtdrugallergy;       // filled by the visit record sheet

    // Page control and its sheets, in page order.
    QTabWidget* cxPageControl1;
    QWidget* TabEMR;
    QWidget* TabDiag;
    QWidget* TabLab;
    QWidget* TabDrug;
    QWidget* TabXray;
    QWidget* TabEKG;
    QWidget* TabLabout;
    QWidget* TabRefer;
    QWidget* TabUS;
    QWidget* TabPatho;
    QWidget* TabOPDScanPDF;
    QWidget* TabIPD;
    QWidget* page(int index) const;
    // Puts a sheet's widget into its page, filling it.
    void setSheetContent(int index, QWidget* content);

    QAction* Action2; // F10: ExitApp

    // The document that every viewer shows, and the work copy of the document road.
    PdfDocument* gtPDFDocument1;
    PdfDocument* gtPDFDocument2;

    // The document road on those two documents (mainform_road.cpp): an OPD document into a sheet's
    // viewer and page boxes, an IPD document into the IPD sheet's (set on documentRoad with
    // setIpdSheet), the confidential-document question, and a new preview window on the shown
    // document. The preview windows are freed with this window.
    DocumentRoad* documentRoad;
    void Load_PDF(PdfViewer* PDFView, QLineEdit* TxtStart, QLineEdit* TxtEnd, const QString& doctype_id,
                  const QString& tbl, const QString& vn, const QString& hn);
    void Load_IPDPDF(const QString& Doctype);
    bool AskDocumentPassword(DocumentSide side);
    void Preview();

    // State shared with the sheets.
    bool FlgonLoad = false; // a document loader or filter is at work
    bool flgLoad = false;   // a focus change in the visit list may load the visit
    bool flgCboTypeChage = false;
    bool flgCboDoctorChage = false;
    // The drug sheet's flgLoadDrug and StrPinVN live in DrugSheet beside its handlers.

    // Sheets, owned by their pages. A sheet is built when its page is first shown or its loader
    // first runs, so the window's first paint builds only what it shows.
    QWidget* sheet(int index);
    bool sheetBuilt(int index) const;
    VisitSheet* visitSheet();
    DiagSheet* diagSheet();
    LabSheet* labSheet();
    DrugSheet* drugSheet();
    XraySheet* xraySheet();
    DocTypeSheet* ekgSheet();
    DocTypeSheet* laboutSheet();
    DocTypeSheet* referSheet();
    DocTypeSheet* usSheet();
    DocTypeSheet* patSheet();
    OPDScanSheet* opdScanSheet();
    IPDScanSheet* ipdScanSheet();

    // Loader hooks of the sheets; each builds its sheet when needed. A test may replace one.
    struct SheetLoaders {
        std::function<void()> diag, drug, xray, ekg, labout, refer, us, pat, opdScan, ipdScan;
        std::function<void(const QString& group)> lab;
    } sheetLoaders;

    // Handlers and loaders.
    void FormCreate();
    void FormShow();
    void ExitApp();
    void BtnFindClick();
    void TxtHNKeyDown(int key, Qt::KeyboardModifiers shift);
    void Load_SearchHN(const QString& HN);
    void Load_Data(const QString& hn);
    void add_SearchLog(const QString& HN);
    // True when the last Load_Data found its patient but could not write the Search row: the
    // header, the visit list and the sheets then show nothing of that patient.
    bool searchWithheld() const { return searchWithheld_; }
    void TabEMRShow();
    void Load_Visit(const QString& vn);
    void Load_Diag();
    void Load_LabData(const QString& group);
    void Load_DrugData();
    void Load_XrayData();
    void Load_EKGData();
    void Load_LaboutData();
    void Load_ReferData();
    void Load_UsData();
    void Load_PatData();
    void Load_OPDScan();
    void Load_IPDScan();
    // Loads the OPD scan sheet (opd) and the IPD scan sheet (ipd), the OPD one last when it is the
    // sheet on screen: both show the window's one shown document, and the page control's first
    // showing does not load a sheet again, so the sheet on screen shows its own document.
    void loadScanSheets(bool opd, bool ipd);
    // The on-show handler of a page (TabEMRShow or the sheet's loader).
    void sheetShown(int index);
    void loadPage(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildHeader();
    void buildPages();
    void createSheets();
    QWidget* buildSheet(int index);
    // Notes that a page's loader ran; at the page control's first showing a page already loaded
    // during the opening is not loaded again.
    void noteLoaded(int index);
    void runHook(int index, const std::function<void()>& hook);
    void createDocumentRoad();
    // Cuts every link from the data module's queries to this window and its children.
    void stopFollowingQueries();
    // Binds hn and opens QryOPD; reports a failure as " OPD : ".
    void reopenVisitList(const QString& hn);
    // The OPD Search row of a look at the patient named fullname.
    void writeSearchRow(const QString& fullname, const QString& HN);
    void withholdSearch();

    QWidget* pages_[PageCount] = {};
    QWidget* sheets_[PageCount] = {};
    bool loadedBeforePagesShown_[PageCount] = {};
    bool pagesShownOnce_ = false;
    bool searchWithheld_ = false;
    bool pagesWithheld_ = false; // the page control was hidden by a look that was not audited
    bool quietPageShow_ = false; // a page shown now builds its sheet but does not load it
};

// The record window last created. Not cleared when that window frees itself.
extern TMainForm* MainForm;

} // namespace kelvo
