#include "viewer/mainform.h"
#include "data/datamodule.h"
#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/guard.h"
#include "platform/pdfdocument.h"
#include "platform/querybatch.h"
#include "platform/widgets/boundwidgets.h"
#include "viewer/visitsheet.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace kelvo {

TMainForm* MainForm = nullptr;

namespace {

const char* const kSheetNames[TMainForm::PageCount] = {"TabEMR",  "TabDiag",  "TabLab",        "TabDrug",
                                                       "TabXray", "TabEKG",   "TabLabout",     "TabRefer",
                                                       "TabUS",   "TabPatho", "TabOPDScanPDF", "TabIPD"};
const char* const kSheetCaptions[TMainForm::PageCount] = {"Patient EMR", "Diag",  "Lab",     "Drug",
                                                          "X-Ray",       "EKG",   "LAB_OUT", "Refer",
                                                          "U/S",         "Patho", "OPDScan", "IPDScan"};

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

DBLabel* valueLabel(SqlQuery* query, const char* field, const char* name, QWidget* parent) {
    auto* l = new DBLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setDataBinding(query, QString::fromLatin1(field));
    l->setStyleSheet(QStringLiteral("color: #0b3a6e;"));
    return l;
}

// A header value narrower than its text ends in "…" instead of being cut, and its tooltip holds
// the whole text, so the header fits a small screen without hiding what the value says.
class ElideWhenNarrow : public QObject {
public:
    explicit ElideWhenNarrow(QObject* parent) : QObject(parent) {}

    static void apply(QLabel* label) {
        label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
        label->setMinimumWidth(40);
        label->installEventFilter(new ElideWhenNarrow(label));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* label = qobject_cast<QLabel*>(watched);
        if (!label)
            return false;
        if (event->type() == QEvent::ToolTip) {
            if (label->text().isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), label->text(), label);
            return true;
        }
        if (event->type() == QEvent::Paint) {
            const QRect area = label->contentsRect();
            const QString text = label->text();
            if (label->fontMetrics().horizontalAdvance(text) <= area.width())
                return false; // fits: the label paints itself (selection included)
            QPainter painter(label);
            const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, area.width());
            label->style()->drawItemText(
                &painter, area, QStyle::visualAlignment(label->layoutDirection(), label->alignment()),
                label->palette(), label->isEnabled(), shown, label->foregroundRole());
            return true;
        }
        return false;
    }
};

} // namespace

TMainForm::TMainForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("MainForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    gtPDFDocument1 = new PdfDocument(this);
    gtPDFDocument1->setObjectName(QStringLiteral("gtPDFDocument1"));
    gtPDFDocument2 = new PdfDocument(this);
    gtPDFDocument2->setObjectName(QStringLiteral("gtPDFDocument2"));
    createDocumentRoad();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());
    layout->addWidget(buildHeader());
    buildPages();
    layout->addWidget(cxPageControl1, 1);
    // While the page control is hidden the bars stay at the top of the window.
    layout->addStretch(0);

    Action2 = new QAction(QStringLiteral("Exit"), this);
    Action2->setObjectName(QStringLiteral("Action2"));
    Action2->setShortcut(QKeySequence(Qt::Key_F10));
    Action2->setShortcutContext(Qt::WindowShortcut);
    addAction(Action2);
    connect(Action2, &QAction::triggered, this, guardedSlot([this](bool) { ExitApp(); }));

    createSheets();
    FormCreate();
    // Without a window manager a maximised state is not applied: start at the screen's size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    TxtHN->setFocus();
    // The window is on screen when its creation ends.
    showMaximized();
}

TMainForm::~TMainForm() = default;

QWidget* TMainForm::buildTopBar() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("W7Panel1"));
    bar->setFixedHeight(42);
    bar->setStyleSheet(QStringLiteral(
        "#W7Panel1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #87ceeb, stop:1 #000000); }"
        "#W7Panel1 QLabel { color: white; background: transparent; }"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(10, 4, 10, 4);
    titleLabel = captionLabel(QStringLiteral("Quorvan Electronic Medical Record"), bar);
    titleLabel->setObjectName(QStringLiteral("Label1"));
    QFont big = titleLabel->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    titleLabel->setFont(big);
    titleLabel->setStyleSheet(QStringLiteral("color: #0b2545;"));
    hnCaption = captionLabel(QStringLiteral("HN "), bar);
    hnCaption->setObjectName(QStringLiteral("Label2"));
    TxtHN = new QLineEdit(bar);
    TxtHN->setObjectName(QStringLiteral("TxtHN"));
    TxtHN->setFixedWidth(150);
    TxtHN->installEventFilter(this);
    BtnFind = new QPushButton(QStringLiteral("ค้นหา"), bar);
    BtnFind->setObjectName(QStringLiteral("BtnFind"));
    BtnFind->setAutoDefault(false);
    connect(BtnFind, &QPushButton::clicked, this, guardedSlot([this](bool) { BtnFindClick(); }));
    h->addWidget(titleLabel);
    h->addStretch(1);
    h->addWidget(hnCaption);
    h->addWidget(TxtHN);
    h->addWidget(BtnFind);
    return bar;
}

QWidget* TMainForm::buildHeader() {
    SqlQuery* patient = DataModule1->QryPatient;
    SqlQuery* visit = DataModule1->QryOPD;
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("W7Panel3"));
    panel->setFixedHeight(95);
    panel->setStyleSheet(
        QStringLiteral("#W7Panel3 { background: #f2f6fb; border-bottom: 1px solid #c5d3e3; }"));
    auto* h = new QHBoxLayout(panel);
    h->setContentsMargins(6, 4, 6, 4);
    h->setSpacing(10);

    patientPicture = new DBImage(panel);
    patientPicture->setObjectName(QStringLiteral("cxDBImage2"));
    patientPicture->setFixedSize(103, 86);
    patientPicture->setFrameShape(QFrame::StyledPanel);
    patientPicture->setStyleSheet(QStringLiteral("background: white;"));
    patientPicture->setDataBinding(patient, QStringLiteral("image"));
    h->addWidget(patientPicture, 0, Qt::AlignVCenter);

    hnValue = valueLabel(patient, "hn", "cxDBLabel2", panel);
    TxtPatientName = valueLabel(patient, "fullname", "TxtPatientName", panel);
    birthdayLabel = valueLabel(patient, "birthday", "cxDBLabel12", panel);
    ageLabel = valueLabel(patient, "age_year", "cxDBLabel14", panel);
    sexLabel = valueLabel(patient, "sex", "cxDBLabel3", panel);
    maritalStatusLabel = valueLabel(patient, "marrystatus", "cxDBLabel4", panel);
    occupationLabel = valueLabel(patient, "occupation", "cxDBLabel5", panel);
    cidLabel = valueLabel(patient, "cid", "cxDBLabel6", panel);
    coverageLabel = valueLabel(visit, "pttype", "cxDBLabel7", panel);
    coverageNumberLabel = valueLabel(visit, "pttypeno", "cxDBLabel8", panel);
    coverageExpiryLabel = valueLabel(visit, "pttype_expire", "cxDBLabel9", panel);
    illnessLabel = valueLabel(visit, "illness", "cxDBLabel15", panel);
    mainHospitalLabel = valueLabel(visit, "hmain", "cxDBLabel10", panel);
    phoneLabel = valueLabel(patient, "hometel", "cxDBLabel11", panel);
    Txtdrugallergy = new QLabel(panel);
    Txtdrugallergy->setObjectName(QStringLiteral("Txtdrugallergy"));
    Txtdrugallergy->setTextFormat(Qt::PlainText);
    Txtdrugallergy->setStyleSheet(QStringLiteral("color: red;"));
    for (QLabel* value :
         {static_cast<QLabel*>(hnValue), static_cast<QLabel*>(TxtPatientName),
          static_cast<QLabel*>(birthdayLabel), static_cast<QLabel*>(ageLabel), static_cast<QLabel*>(sexLabel),
          static_cast<QLabel*>(maritalStatusLabel), static_cast<QLabel*>(occupationLabel),
          static_cast<QLabel*>(cidLabel), static_cast<QLabel*>(coverageLabel),
          static_cast<QLabel*>(coverageNumberLabel), static_cast<QLabel*>(coverageExpiryLabel),
          static_cast<QLabel*>(illnessLabel), static_cast<QLabel*>(mainHospitalLabel),
          static_cast<QLabel*>(phoneLabel), Txtdrugallergy})
        ElideWhenNarrow::apply(value);
    QFont boldName = TxtPatientName->font();
    boldName.setBold(true);
    TxtPatientName->setFont(boldName);

    // Three lines of caption/value pairs; the value columns line up across the lines.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    struct Pair {
        const char* caption;
        QLabel* value;
        int span; // value columns
    };
    auto place = [&](int row, std::initializer_list<Pair> pairs) {
        int col = 0;
        for (const Pair& p : pairs) {
            grid->addWidget(captionLabel(QString::fromUtf8(p.caption), panel), row, col);
            grid->addWidget(p.value, row, col + 1, 1, p.span);
            col += 1 + p.span;
        }
    };
    place(0, {{"HN :", hnValue, 1},
              {"ชื่อ-สกุล", TxtPatientName, 1},
              {"วันเดือนปีเกิด", birthdayLabel, 1},
              {"อายุ", ageLabel, 1},
              {"เพศ", sexLabel, 1}});
    place(1, {{"สถานะสมรส", maritalStatusLabel, 1},
              {"อาชีพ", occupationLabel, 1},
              {"CID", cidLabel, 1},
              {"สิทธิการรักษาครั้งนี้ ", coverageLabel, 3}});
    place(2, {{"เลขที่สิทธิ์ ", coverageNumberLabel, 1},
              {"วันหมดอายุ", coverageExpiryLabel, 1},
              {"โรคประจำตัว", illnessLabel, 1},
              {"สถานบริการหลัก", mainHospitalLabel, 1},
              {"โทรศัพท์ติดต่อ", phoneLabel, 1}});
    auto* allergyCaption = captionLabel(QStringLiteral("ประวัติการแพ้ยา : "), panel);
    allergyCaption->setStyleSheet(QStringLiteral("color: red;"));
    grid->addWidget(allergyCaption, 3, 0);
    grid->addWidget(Txtdrugallergy, 3, 1, 1, 9);
    // Small enough minimums that the header fits a 1280-pixel screen; a longer value ends in "…"
    // with its whole text in the tooltip. Spare width goes mostly to the columns holding the
    // name, the illnesses and the coverage, whose values run longest.
    const int valueWidths[] = {90, 170, 90, 130, 100};
    const int valueStretch[] = {1, 2, 2, 2, 1};
    for (int i = 0; i < 5; ++i) {
        grid->setColumnMinimumWidth(2 * i + 1, valueWidths[i]);
        grid->setColumnStretch(2 * i + 1, valueStretch[i]);
    }
    h->addLayout(grid, 1);
    return panel;
}

void TMainForm::buildPages() {
    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxPageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { width: 100px; padding: 5px 0; }"));
    cxPageControl1->setDocumentMode(false);
    QWidget** named[PageCount] = {&TabEMR,    &TabDiag,  &TabLab, &TabDrug,  &TabXray,       &TabEKG,
                                  &TabLabout, &TabRefer, &TabUS,  &TabPatho, &TabOPDScanPDF, &TabIPD};
    for (int i = 0; i < PageCount; ++i) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(kSheetNames[i]));
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(2, 2, 2, 2);
        page->installEventFilter(this);
        cxPageControl1->addTab(page, QString::fromLatin1(kSheetCaptions[i]));
        pages_[i] = page;
        *named[i] = page;
    }
    // Hidden until the launcher shows it; the pathology sheet is the active one at creation.
    cxPageControl1->setCurrentIndex(PagePatho);
    cxPageControl1->hide();
}

QWidget* TMainForm::page(int index) const {
    return index >= 0 && index < PageCount ? pages_[index] : nullptr;
}

void TMainForm::setSheetContent(int index, QWidget* content) {
    QWidget* p = page(index);
    if (!p || !content)
        return;
    content->setParent(p);
    p->layout()->addWidget(content);
}

void TMainForm::FormCreate() {
    setWindowTitle(DataModule1->iversion);
    cxPageControl1->setTabText(PagePatho, DataModule1->tab_other);
    // The visit record sheet's scroll box is made visible when the sheet is built.
}

void TMainForm::FormShow() {
    FlgonLoad = true;
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // FormClose: the window releases itself (WA_DeleteOnClose) once back in the event loop.
    event->accept();
    stopFollowingQueries();
}

// A closed window is freed only once control is back in the event loop, while the next opening
// may already reload the data module's queries. From its closing on, none of its grids, bound
// controls or sheets follows them: it opens no document, loads no visit and writes no row.
void TMainForm::stopFollowingQueries() {
    if (!DataModule1)
        return;
    QList<QObject*> receivers = findChildren<QObject*>();
    receivers << this;
    for (SqlQuery* query : DataModule1->queries()) {
        for (QObject* receiver : receivers)
            QObject::disconnect(query, nullptr, receiver, nullptr);
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TxtHN && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        guarded([&] { TxtHNKeyDown(key->key(), key->modifiers()); });
        return false;
    }
    if (event->type() == QEvent::Show && !event->spontaneous()) {
        for (int i = 0; i < PageCount; ++i) {
            if (watched != pages_[i])
                continue;
            // The page control's first showing: a page whose loader already ran while the window
            // was opened is not loaded a second time (one opening, one look).
            const bool firstShowing = !pagesShownOnce_;
            pagesShownOnce_ = true;
            guarded([&] {
                sheet(i);
                if (quietPageShow_ || (firstShowing && loadedBeforePagesShown_[i]))
                    return;
                if (firstShowing) {
                    // Lay the window out before the loader runs: a question that the loader asks
                    // must not find the tab bar still at its unsized width, scrolled to the tab.
                    if (QLayout* l = layout())
                        l->activate();
                    // The page is shown before the tab bar: show the bar and lay it out now.
                    QTabBar* bar = cxPageControl1->tabBar();
                    bar->show();
                    QResizeEvent resize(cxPageControl1->size(), cxPageControl1->size());
                    QCoreApplication::sendEvent(cxPageControl1, &resize);
                }
                sheetShown(i);
            });
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// F10 belongs to this window while it has the focus: the launcher's application-wide F10 would
// otherwise make the key ambiguous, and an ambiguous shortcut runs neither action.
bool TMainForm::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::NoModifier) {
        Action2->trigger();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMainForm::ExitApp() {
    QCoreApplication::quit();
}

void TMainForm::BtnFindClick() {
    Load_SearchHN(TxtHN->text());
}

void TMainForm::TxtHNKeyDown(int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        Load_SearchHN(TxtHN->text());
}

void TMainForm::Load_SearchHN(const QString&) {
    // The previous patient's documents go: the stored-scan work file and the shown document.
    QFile::remove(QStringLiteral("output.pdf"));
    gtPDFDocument1->reset();

    const int hnLength = strToInt(DataModule1->AppConfig.HN_LENGTH.str());
    if (TxtHN->text().size() > hnLength)
        dialogs::showMessage(QStringLiteral("จำนวนหลัก HN มากกว่าที่กำหนดไว้"));
    if (TxtHN->text().size() < hnLength) {
        QString padded = TxtHN->text();
        padded.prepend(QString(hnLength - padded.size(), QLatin1Char('0')));
        TxtHN->setText(padded);
    }

    flgLoad = false;
    // The drug lines follow the reopened visit list once the active sheet has loaded (the visit
    // record sheet loads them itself).
    DetailHold hold(DataModule1->QryOPD);
    Load_Data(TxtHN->text());
    // A patient whose look could not be audited stays unseen: no sheet loads it.
    if (!searchWithheld_) {
        if (cxPageControl1->currentIndex() == PageEMR)
            Load_Visit(QString());
        else
            loadPage(cxPageControl1->currentIndex());
    }
    flgLoad = true;
}

void TMainForm::Load_Data(const QString& hn) {
    SqlQuery* patient = DataModule1->QryPatient;
    SqlQuery* visits = DataModule1->QryOPD;
    // The allergy line belongs to the patient being loaded: it is emptied before the query, so a
    // failing query never leaves the previous patient's allergies beside an empty header.
    Txtdrugallergy->clear();
    searchWithheld_ = false;
    noteLoaded(PageEMR); // the visit list, which the visit record sheet's showing would reload

    // The patient and the visit list travel in one round trip; each keeps its own failure block.
    patient->setParam(QStringLiteral("hn"), hn);
    visits->setParam(QStringLiteral("hn"), hn);
    QueryBatch batch({patient, visits});
    batch.fetch();

    // 1. Patient. A found patient is shown only once the Search row for this look is written:
    // when it cannot be written, nothing of the patient is shown and the error says why.
    try {
        if (batch.failed(0) || batch.rows(0).rows.isEmpty()) {
            // Nobody found, or the patient could not be read: the previous patient's visits,
            // coverage and sheets go with the header, also while the message is up; this HN's
            // visit list follows in step 2.
            visits->close();
            cxPageControl1->setEnabled(false);
            batch.deliver(0);
            dialogs::showMessage(QStringLiteral("ไม่พบข้อมูล"));
        } else {
            try {
                writeSearchRow(batch.rows(0).text(0, QStringLiteral("fullname")), TxtHN->text());
            } catch (...) {
                withholdSearch();
                throw;
            }
            batch.deliver(0);
            cxPageControl1->setEnabled(true);
        }
    } catch (const std::exception& e) {
        reportInArea(e, QStringLiteral(" Patient : "));
    }
    if (searchWithheld_)
        return;
    if (pagesWithheld_) {
        // The sheets come back for this search; its own loader runs after this load, not on
        // the showing.
        pagesWithheld_ = false;
        quietPageShow_ = true;
        cxPageControl1->show();
        quietPageShow_ = false;
    }

    // 2. Visit list.
    try {
        batch.deliver(1);
    } catch (const std::exception& e) {
        reportInArea(e, QStringLiteral(" OPD : "));
    }
}

// The window stays empty for a look that could not be audited: no header, no visit list, and no
// sheet, not even the previous patient's.
void TMainForm::withholdSearch() {
    searchWithheld_ = true;
    DataModule1->QryPatient->close();
    DataModule1->QryOPD->close();
    cxPageControl1->setEnabled(false);
    if (cxPageControl1->isVisible()) {
        cxPageControl1->hide();
        pagesWithheld_ = true;
    }
}

void TMainForm::reopenVisitList(const QString& hn) {
    SqlQuery* visits = DataModule1->QryOPD;
    try {
        visits->setParam(QStringLiteral("hn"), hn);
        visits->open();
    } catch (const std::exception& e) {
        visits->close();
        reportInArea(e, QStringLiteral(" OPD : "));
    }
}

void TMainForm::add_SearchLog(const QString& HN) {
    writeSearchRow(DataModule1->QryPatient->text(QStringLiteral("fullname")), HN);
}

void TMainForm::writeSearchRow(const QString& fullname, const QString& HN) {
    const QString detail = fullname + QStringLiteral("(") + HN + QStringLiteral(")");
    DataModule1->writeAuditRow(TDataModule1::AuditSide::OPD, QStringLiteral("Search"), detail);
}

void TMainForm::TabEMRShow() {
    // A visit load that the reopened list starts reopens the drug lines itself.
    DetailHold hold(DataModule1->QryOPD);
    reopenVisitList(TxtHN->text());
}

void TMainForm::sheetShown(int index) {
    if (index == PageEMR)
        TabEMRShow();
    else
        loadPage(index);
}

// The loader of a sheet other than the visit record.
void TMainForm::loadPage(int index) {
    switch (index) {
    case PageDiag:
        Load_Diag();
        break;
    case PageLab:
        Load_LabData(QStringLiteral("%"));
        break;
    case PageDrug:
        Load_DrugData();
        break;
    case PageXray:
        Load_XrayData();
        break;
    case PageEKG:
        Load_EKGData();
        break;
    case PageLabout:
        Load_LaboutData();
        break;
    case PageRefer:
        Load_ReferData();
        break;
    case PageUS:
        Load_UsData();
        break;
    case PagePatho:
        Load_PatData();
        break;
    case PageOPDScan:
        Load_OPDScan();
        break;
    case PageIPD:
        Load_IPDScan();
        break;
    default:
        break;
    }
}

void TMainForm::noteLoaded(int index) {
    if (!pagesShownOnce_)
        loadedBeforePagesShown_[index] = true;
}

void TMainForm::Load_Visit(const QString& vn) {
    noteLoaded(PageEMR);
    visitSheet()->Load_Visit(vn);
}

void TMainForm::runHook(int index, const std::function<void()>& hook) {
    noteLoaded(index);
    if (hook)
        hook();
}

void TMainForm::Load_Diag() {
    runHook(PageDiag, sheetLoaders.diag);
}
void TMainForm::Load_LabData(const QString& group) {
    noteLoaded(PageLab);
    if (sheetLoaders.lab)
        sheetLoaders.lab(group);
}
void TMainForm::Load_DrugData() {
    runHook(PageDrug, sheetLoaders.drug);
}
void TMainForm::Load_XrayData() {
    runHook(PageXray, sheetLoaders.xray);
}
void TMainForm::Load_EKGData() {
    runHook(PageEKG, sheetLoaders.ekg);
}
void TMainForm::Load_LaboutData() {
    runHook(PageLabout, sheetLoaders.labout);
}
void TMainForm::Load_ReferData() {
    runHook(PageRefer, sheetLoaders.refer);
}
void TMainForm::Load_UsData() {
    runHook(PageUS, sheetLoaders.us);
}
void TMainForm::Load_PatData() {
    runHook(PagePatho, sheetLoaders.pat);
}
void TMainForm::Load_OPDScan() {
    runHook(PageOPDScan, sheetLoaders.opdScan);
}
void TMainForm::Load_IPDScan() {
    runHook(PageIPD, sheetLoaders.ipdScan);
}

void TMainForm::loadScanSheets(bool opd, bool ipd) {
    const bool opdOnScreen = cxPageControl1->currentWidget() == TabOPDScanPDF;
    if (opd && !opdOnScreen)
        Load_OPDScan();
    if (ipd)
        Load_IPDScan();
    if (opd && opdOnScreen)
        Load_OPDScan();
}

} // namespace kelvo
