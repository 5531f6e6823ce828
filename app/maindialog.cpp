/*
 * Runs a window that pages between welcome, settings, session list and reports, and takes a
 * session from the list to the web view. Selecting a session sets m_workdir and opens that folder
 * in m_cache as a probe; launching opens it fully and loads its last page. An import works on
 * m_source and m_workdir in a pool thread while much of the session page is disabled, and
 * finishImport brings its outcome back to the window's thread. Edits of name and description go
 * into m_cache->info first and reach the info file through saveInfo().
 */
#include "app/maindialog.h"
#include "ui_maindialog.h"

#include "app/aboutdialog.h"
#include "app/cnewsessiondialog.h"
#include "app/csessionitemdelegate.h"
#include "base/cfilewriter.h"
#include "base/csettings.h"
#include "base/product.h"
#include "base/sessionfiles.h"
#include "import/cimportoptions.h"
#include "import/cimportrun.h"
#include "import/cimportsummary.h"
#include "import/cmarleksource.h"
#include "import/importprogress.h"
#include "session/csessionsummary.h"
#include "session/cyvcache.h"
#include "web/cpageworkbook.h"
#include "web/yvanalysisview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QInputDialog>
#include <QJsonDocument>
#include <QListWidgetItem>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTextDocument>
#include <QThread>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QtConcurrent>

#include <new>

namespace
{
// A description is written to the info file once typing has paused this long.
const int kInfoWriteDelayMs = 1000;
// Bounds both the sessions read from the store folder and those created: at 200 items the create
// button is disabled, and removing one enables it again.
const int kMaxSessions = 200;
const int kMaxWindowWidth = 1280;
// The least size growOnFirstLaunch() asks for; the maximum width set in the constructor and the
// screen still limit the result.
const QSize kFirstLaunchSize(1280, 768);
// Left, top, right and bottom in pixels. An available area of 1920 by 1040 leaves 1904 by 1000 for
// the window's contents.
const QMargins kFrameAllowance(8, 32, 8, 8);
// The pause between two cancel requests in waitForImport(), which blocks the window's thread
// meanwhile.
const unsigned long kCancelRepeatMs = 20;

// Once per run: the session list is read the first time its page is prepared, and the window
// grows to its working size at the first launch.
bool managePagePrepared = false;
bool firstLaunch = true;

QString productName()
{
    return QString::fromLatin1(Product::Application);
}
} // namespace

// The steps build on each other: ui is set up before its widgets are used, and m_cache exists
// before the title and the welcome page are prepared, since updateWindowTitle() and
// updateContinueButton() use it without a null test.
MainDialog::MainDialog(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags), ui(nullptr)
{
    qDebug() << "MainDialog::MainDialog()";
    // Both names are set before the first CSettings call below: a QSettings built without
    // arguments takes its location from them.
    QCoreApplication::setOrganizationName(QString::fromLatin1(Product::Organization));
    QCoreApplication::setApplicationName(productName());
    ui = new Ui::MainDialog;
    ui->setupUi(this);

    m_datadir = YVAnalysisView::defaultDataDir();
    // Shown to the user, so without the "bin/.." of the program's folder.
    m_storedir = QDir::cleanPath(
        CSettings::dataVault(QCoreApplication::applicationDirPath() + QStringLiteral("/../vault")));
    qDebug() << "MainDialog::MainDialog(): store folder" << m_storedir;
    m_workdir = CSettings::workDir();
    m_dbKey = CSettings::sessionKeyText();
    m_cache = new CYvCache(this);

    m_analysis = new YVAnalysisView(ui->webView, m_datadir, this);
    m_analysis->setBridge(m_cache);
    ui->lwNodes->setItemDelegate(new CSessionItemDelegate(ui->lwNodes));

    connect(m_analysis, &YVAnalysisView::pageLoadFailed, this, &MainDialog::pageLoadFailed);
    connect(m_cache, &CYvCache::ChangePageSignal, this, &MainDialog::changePageSlot);
    connect(m_cache, &CYvCache::ExportRequested, this, &MainDialog::saveExportSlot);
    connect(m_cache, &CYvCache::ServerNoteChanged, this, &MainDialog::updateServerState);
    connect(m_cache, &CYvCache::ServerStateChanged, this, &MainDialog::updateServerState);
    connect(ui->webView, &QWebView::titleChanged, this, &MainDialog::updateWindowTitle);
    // The signal is emitted on the import's thread while this window lives on another, so the
    // default connection queues the call and finishProgress() may touch widgets.
    connect(this, &MainDialog::finishImport, this, &MainDialog::finishProgress);
    m_infoTimer.setSingleShot(true);
    m_infoTimer.setInterval(kInfoWriteDelayMs);
    connect(&m_infoTimer, &QTimer::timeout, this, &MainDialog::saveInfo);
    // toggled is sent only when the state changes, so the text beside the switch is also set by
    // the direct call that follows.
    ui->cbImportPause->setChecked(CSettings::importPause());
    updatePauseTime();
    ui->lbImportSummary->hide();

    ui->webView->setContextMenuPolicy(Qt::NoContextMenu);
    updateWindowTitle(QString());
    setStyleIcons();
    printPreviewSetup();
    createPrintAction();
    setMaximumWidth(kMaxWindowWidth);
    // Comes after the maximum width is set, so a wider geometry saved earlier is cut to it.
    restoreWindowGeometry();
    showWelcomePage();
}

// The order matters. The running task uses m_source, so it is ended before the source is deleted.
// The signals are cut before m_cache and ui go, since slots such as updateWindowTitle() read both.
// Deleting ui frees only the struct of pointers; the widgets are children of this window and go
// with it afterwards.
MainDialog::~MainDialog()
{
    qDebug() << "MainDialog::~MainDialog()";
    waitForImport();
    freeImportSystem();
    disconnect(this, &MainDialog::finishImport, this, &MainDialog::finishProgress);
    disconnect(m_analysis, &YVAnalysisView::pageLoadFailed, this, &MainDialog::pageLoadFailed);
    disconnect(m_cache, &CYvCache::ChangePageSignal, this, &MainDialog::changePageSlot);
    disconnect(m_cache, &CYvCache::ExportRequested, this, &MainDialog::saveExportSlot);
    disconnect(m_cache, &CYvCache::ServerNoteChanged, this, &MainDialog::updateServerState);
    disconnect(m_cache, &CYvCache::ServerStateChanged, this, &MainDialog::updateServerState);
    disconnect(ui->webView, &QWebView::titleChanged, this, &MainDialog::updateWindowTitle);
    disconnect(m_printAction, &QAction::triggered, this, &MainDialog::printActionSlot);
    delete m_cache;
    m_cache = nullptr;
    qDebug() << "MainDialog::~MainDialog(): done";
    delete ui;
}

void MainDialog::setStyleIcons()
{
    QStyle *style = QApplication::style();
    if (!style)
        return;
    ui->pbCreateNode->setIcon(style->standardIcon(QStyle::SP_FileDialogNewFolder));
    ui->pbRemoveNode->setIcon(style->standardIcon(QStyle::SP_TrashIcon));
    ui->pbSettingsBack->setIcon(style->standardIcon(QStyle::SP_FileDialogBack));
    ui->pbManageBack->setIcon(style->standardIcon(QStyle::SP_FileDialogBack));
    ui->pbAbout->setIcon(style->standardIcon(QStyle::SP_MessageBoxInformation));
}

// One action serves the shortcut and the tool button, so both end in printActionSlot(). An
// action's shortcut works only once the action has been added to a widget, which is why the view
// gets it.
void MainDialog::createPrintAction()
{
    m_printAction = new QAction(tr("&Print..."), this);
    m_printAction->setShortcut(QKeySequence::Print);
    connect(m_printAction, &QAction::triggered, this, &MainDialog::printActionSlot);
    ui->webView->addAction(m_printAction);
    ui->tbPrint->setDefaultAction(m_printAction);
}

// A window that was placed before comes back where it was (within the screen it is on now); only
// a first start grows and centres it at the first launch.
void MainDialog::restoreWindowGeometry()
{
    const QByteArray saved = CSettings::geometry();
    // With nothing saved, or with bytes restoreGeometry() refuses, firstLaunch stays true and
    // growOnFirstLaunch() sizes the window later.
    if (!saved.isEmpty() && restoreGeometry(saved)) {
        firstLaunch = false;
        fitToScreen(geometry());
    }
}

// The window with its frame within the available area of its screen (the title bar above it, the
// task bars beside), at most as large as it is and placed as near as it can be to where asked.
void MainDialog::fitToScreen(QRect wanted)
{
    const QRect area = screen()->availableGeometry();
    // Before the window is shown its frame is not known yet: a title bar and borders are allowed for.
    const QMargins frame = isVisible() ? QMargins(geometry().left() - frameGeometry().left(),
                                                  geometry().top() - frameGeometry().top(),
                                                  frameGeometry().right() - geometry().right(),
                                                  frameGeometry().bottom() - geometry().bottom())
                                       : kFrameAllowance;
    const QRect inside = area.marginsRemoved(frame);
    // The size is cut first, because the limits of the position depend on it and qBound() needs
    // its upper limit not to fall below the lower one. With inside running from x = 8 to 1911 and
    // a window 1280 wide, left may lie between 8 and 1911 - 1280 + 1 = 632. The 1 is added because
    // QRect::right() is left + width - 1.
    wanted.setSize(wanted.size().boundedTo(inside.size()));
    wanted.moveLeft(qBound(inside.left(), wanted.left(), inside.right() - wanted.width() + 1));
    wanted.moveTop(qBound(inside.top(), wanted.top(), inside.bottom() - wanted.height() + 1));
    setGeometry(wanted);
}

// Session names, paths and server errors end up in this box, so nothing in them may be read as
// markup: the text is shown as plain text, and the details are escaped by convertFromPlainText(),
// which also keeps their line breaks. The call blocks until the box is closed and returns the
// button chosen.
int MainDialog::showMessage(QMessageBox::Icon icon, const QString &text, const QString &details,
                            QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, productName(), text, buttons, this);
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setInformativeText(Qt::convertFromPlainText(details));
    return box.exec();
}

// ---- welcome and settings pages ----

void MainDialog::showWelcomePage()
{
    qDebug() << "MainDialog::showWelcomePage()";
    updateContinueButton();
    ui->swPager->setCurrentWidget(ui->pgWelcome);
}

// The result tells the caller whether the page may be shown, as with prepareManagePage(); here
// nothing can fail.
bool MainDialog::prepareSettingsPage()
{
    qDebug() << "MainDialog::prepareSettingsPage()";
    ui->lbStorePath->setText(QDir::toNativeSeparators(m_storedir));
    return true;
}

void MainDialog::showSettingsPage()
{
    qDebug() << "MainDialog::showSettingsPage()";
    ui->swPager->setCurrentWidget(ui->pgSettings);
}

// The button names the session it opens: the one selected last, or launched in an earlier run.
void MainDialog::updateContinueButton()
{
    // This tests the folder without opening it. A session that passes but then can't be opened is
    // reported by prepareWebPage() after the click.
    const bool usable = !m_workdir.isEmpty() && m_cache->CanUseWorkingDirectory(m_workdir);
    ui->clbSessionContinue->setEnabled(usable);
    QMap<int, QVariant> info;
    // For the session already open, the map in memory is used, as it may be ahead of the file. For
    // another one the info file is read on its own, which leaves the open session alone.
    if (m_cache->WorkingDirectory() == m_workdir)
        info = m_cache->info;
    else if (usable)
        CYvCache::readInfoFile(m_workdir + SessionFiles::Info, &info);
    const QString name = info.value(CYvCache::InfoName).toString();
    ui->clbSessionContinue->setDescription(
        usable && !name.isEmpty() ? tr("Open “%1” where you left off").arg(name)
                                  : tr("Work with current data, without changing the parameters"));
}

// The parts present are put before the product name: a page "Stores" in a session "North" gives
// "Stores - North - " and then the product. An empty title is passed when no report is shown,
// which leaves the session and the product.
void MainDialog::updateWindowTitle(QString title)
{
    QString text;
    if (!title.isEmpty())
        text += title + QStringLiteral(" - ");
    if (m_cache->HasWorkingDirectory())
        text += m_cache->info.value(CYvCache::InfoName).toString() + QStringLiteral(" - ");
    setWindowTitle(text + productName());
}

void MainDialog::on_pbSettings_clicked()
{
    if (prepareSettingsPage())
        showSettingsPage();
}

void MainDialog::on_pbSettingsBack_clicked()
{
    showWelcomePage();
}

void MainDialog::on_pbStorePath_clicked()
{
    qDebug() << "MainDialog::on_pbStorePath_clicked()";
    const QString dir = QFileDialog::getExistingDirectory(
        this, QString(), m_storedir, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (dir.isEmpty())
        return;
    m_storedir = QDir::cleanPath(dir);
    CSettings::setDataVault(m_storedir);
    ui->lbStorePath->setText(QDir::toNativeSeparators(m_storedir));
}

void MainDialog::on_pbAbout_clicked()
{
    // The box is built at the first click and kept for later ones; as a child of the window it is
    // deleted with it. The nothrow form of new gives null when memory runs out instead of
    // throwing, which is what the inner test looks for.
    if (!m_about) {
        m_about = new (std::nothrow) AboutDialog(this);
        if (!m_about) {
            qWarning() << "MainDialog::on_pbAbout_clicked(): can't create AboutDialog";
            return;
        }
    }
    m_about->exec();
}

// ---- session page ----

void MainDialog::on_clbSessionNew_clicked()
{
    qDebug() << "MainDialog::on_clbSessionNew_clicked()";
    if (prepareManagePage())
        showManagePage();
}

bool MainDialog::prepareManagePage()
{
    qDebug() << "MainDialog::prepareManagePage()";
    if (!managePagePrepared) {
        ui->lwNodes->setSpacing(10);
        // The controls are disabled before the folder is read, not after: reading selects an item,
        // which runs on_lwNodes_currentItemChanged() and enables what the selected session allows.
        // Disabling them later would undo that.
        ui->pbRemoveNode->setEnabled(false);
        ui->gbStoreNodeDetails->setEnabled(false);
        ui->gbProgress->hide();
        readStoreFolder();
        updateEmptyListHint();
        managePagePrepared = true;
    }
    return true;
}

void MainDialog::showManagePage()
{
    qDebug() << "MainDialog::showManagePage()";
    ui->swPager->setCurrentWidget(ui->pgManage);
    // A current item is left alone, so coming back from a report keeps the launched session
    // selected and open.
    if (ui->lwNodes->count() > 0 && !ui->lwNodes->currentItem())
        ui->lwNodes->setCurrentRow(0);
}

void MainDialog::on_pbManageBack_clicked()
{
    showWelcomePage();
}

void MainDialog::updateEmptyListHint()
{
    const bool empty = ui->lwNodes->count() == 0;
    ui->lbNoSessions->setVisible(empty);
    ui->lwNodes->setVisible(!empty);
}

// The item stores the folder's name only; sessionPath() puts the store folder in front of it.
// Text, data and flags are set before the item joins the list, so none of them sends itemChanged.
// The list owns the item from addItem() on.
QListWidgetItem *MainDialog::addSessionItem(const QMap<int, QVariant> &info, const QString &dirName)
{
    auto *item = new QListWidgetItem(info.value(CYvCache::InfoName).toString());
    item->setData(Qt::UserRole, dirName);
    item->setData(CSessionItemDelegate::DetailsRole, sessionDetails(info));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    ui->lwNodes->addItem(item);
    return item;
}

// The lines under a session's name: its period, receipts and stores, and when it was last
// imported, from the figures kept in its info file.
QString MainDialog::sessionDetails(const QMap<int, QVariant> &info)
{
    const bool shared = isShared(info);
    const QString server = tr("Shared · %1").arg(info.value(CYvCache::InfoServer).toString());
    // Without figures there are three cases: a shared session shows its server alone, a local one
    // that never imported says so, and a local one that did import gets an empty text until
    // updateSessionFigures() fills it in.
    if (!CSessionSummary::present(info)) {
        if (shared)
            return server;
        return info.value(CYvCache::InfoImportCounter).toInt() == 0 ? tr("No data imported yet") : QString();
    }
    const QLocale locale;
    // Days are kept as ISO text; one that is missing or doesn't parse is shown as a question mark,
    // so the line keeps its shape.
    const auto day = [&](int field) {
        const QDate date = QDate::fromString(info.value(field).toString(), Qt::ISODate);
        return date.isValid() ? locale.toString(date, QStringLiteral("d MMM yyyy")) : QStringLiteral("?");
    };
    const auto number = [&](int field) { return locale.toString(info.value(field).toLongLong()); };
    // The days are compared as formatted text, so a single day is written once and two unreadable
    // days become a single question mark.
    const QString first = day(CYvCache::InfoFirstDay), last = day(CYvCache::InfoLastDay);
    QStringList lines{
        first == last ? first : first + QStringLiteral(" – ") + last,
        tr("Receipts: %1 · Stores: %2").arg(number(CYvCache::InfoReceipts), number(CYvCache::InfoStores))};
    // A missing or unreadable import time drops its line altogether.
    const QDateTime imported =
        QDateTime::fromString(info.value(CYvCache::InfoLastImport).toString(), Qt::ISODate);
    if (imported.isValid())
        lines << tr("Last import: %1").arg(locale.toString(imported, QStringLiteral("d MMM yyyy, HH:mm")));
    if (shared)
        lines.prepend(server);
    return lines.join(QLatin1Char('\n'));
}

// A map without the field counts as a local session, since a missing value converts to 0.
bool MainDialog::isShared(const QMap<int, QVariant> &info)
{
    return info.value(CYvCache::InfoShared).toInt() == 1;
}

QString MainDialog::sessionPath(const QListWidgetItem *item) const
{
    return m_storedir + QLatin1Char('/') + item->data(Qt::UserRole).toString();
}

// Paths are compared as text, so m_workdir has to be put together the way sessionPath() does it. A
// remembered session from another store folder has no item here, and callers must expect null.
QListWidgetItem *MainDialog::itemOfWorkdir() const
{
    for (int row = 0; row < ui->lwNodes->count(); ++row)
        if (sessionPath(ui->lwNodes->item(row)) == m_workdir)
            return ui->lwNodes->item(row);
    return nullptr;
}

bool MainDialog::readStoreFolder()
{
    qDebug() << "MainDialog::readStoreFolder()";
    ui->lwNodes->clear();
    const QDir store(m_storedir);
    if (!store.exists()) {
        qWarning() << "CMarlekSource::readStoreFolder(): no such path -" << m_storedir;
        return false;
    }
    const QStringList dirs =
        store.entryList(QDir::Dirs | QDir::Readable | QDir::NoDotAndDotDot, QDir::Unsorted);
    if (dirs.isEmpty()) {
        qDebug() << "CMarlekSource::readStoreFolder(): fast detect has failed";
        return false;
    }

    // A separate cache tries the folders, so the session m_cache may hold stays open while the
    // list is read.
    CYvCache probe(nullptr);
    // The list's slots act on the session in use, so the list is silent while it is filled.
    // Signals must be on again before setCurrentItem() below, because
    // on_lwNodes_currentItemChanged() is what opens the selected session.
    ui->lwNodes->blockSignals(true);
    // Counts down for sessions listed, not for folders seen: a folder that doesn't open costs
    // nothing. The 200th session brings it to 0, which disables the create button and leaves the
    // rest of the folders unread.
    int remaining = kMaxSessions;
    for (const QString &dirName : dirs) {
        const QString path = m_storedir + QLatin1Char('/') + dirName;
        if (!probe.CanUseWorkingDirectory(path) || !probe.OpenWorkingDirectory(path, m_dbKey, true, true))
            continue;
        addSessionItem(probe.info, dirName);
        if (--remaining == 0) {
            ui->pbCreateNode->setEnabled(false);
            break;
        }
    }
    ui->lwNodes->blockSignals(false);

    if (ui->lwNodes->count() == 0) {
        qDebug() << "CMarlekSource::readStoreFolder(): no wds detected";
        return false;
    }
    // The session in use (launched, or remembered from the last run) stays the current one.
    QListWidgetItem *current = itemOfWorkdir();
    ui->lwNodes->setCurrentItem(current ? current : ui->lwNodes->item(0));
    return true;
}

// Gives the lowest number not taken, padded with zeros to five digits: with 00000 and 00001
// present the name is 00002, and once 00000 is removed that name comes up again. Five is a minimum
// width, so 100000 would follow 99999. Nothing is created here; the caller makes the folder.
QString MainDialog::makeSessionDirName(const QString &storePath)
{
    for (qint64 counter = 0;; ++counter) {
        const QString name = QStringLiteral("%1").arg(counter, 5, 10, QLatin1Char('0'));
        // A plain file of that name counts as taken too: the session directory could not be made there.
        if (!QFileInfo::exists(storePath + QLatin1Char('/') + name))
            return name;
    }
}

void MainDialog::setItemUsable(QListWidgetItem *item, bool usable)
{
    const QVariant stored = item->data(Qt::FontRole);
    QFont font = stored.isValid() ? stored.value<QFont>() : QFont();
    // Font and flags are no edit of the name: the open session must not take this item's text.
    const QSignalBlocker blocker(ui->lwNodes);
    // A struck-out name marks an unusable session, so the font needs a change exactly when
    // strikeOut() equals usable. A fresh item that is usable has false against true, and no font
    // is stored for it.
    if (font.strikeOut() == usable) {
        font.setStrikeOut(!usable);
        item->setData(Qt::FontRole, font);
    }
    // A session that can't be opened can't be renamed either: on_lwNodes_itemChanged() saves a
    // name only for the open session.
    item->setFlags(usable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
}

// The selected session is held open in probe mode, unless it is the one already open (for
// instance the session just launched, which stays fully open).
bool MainDialog::openSelectedSession()
{
    // A result of true promises that m_cache holds m_workdir, so the caller may take m_cache->info
    // as the selected session's. Reopening a launched session here would turn it back into a
    // probe.
    if (m_cache->HasWorkingDirectory() && m_cache->WorkingDirectory() == m_workdir)
        return true;
    if (m_cache->CanUseWorkingDirectory(m_workdir) &&
        m_cache->OpenWorkingDirectory(m_workdir, m_dbKey, true, false))
        return true;
    // Nothing stays open: no edit may reach the session selected before.
    m_cache->CloseWorkingDirectory();
    return false;
}

// Expects the session of this item to be open in m_cache, and the controls to be disabled already:
// it only enables what the session allows.
void MainDialog::showSelectedSession(QListWidgetItem *item)
{
    setItemUsable(item, true);
    ui->pbRemoveNode->setEnabled(true);
    ui->gbStoreNodeDetails->setEnabled(true);
    // A shared session's data is imported by any of its managers.
    if (isShared(m_cache->info)) {
        ui->gbStart->setEnabled(true);
        return;
    }
    // A local session without an import has nothing to analyse, so gbStart stays disabled.
    if (m_cache->info.value(CYvCache::InfoImportCounter).toInt() == 0)
        return;
    ui->gbStart->setEnabled(true);
    // Sessions imported before their figures were kept get them now, once.
    if (!CSessionSummary::present(m_cache->info))
        updateSessionFigures();
}

// Read from the database after an import, kept in the info file, shown under the name.
void MainDialog::updateSessionFigures()
{
    // The item is found by m_workdir while the figures go into m_cache->info, so both must belong
    // to the same session. When there is no item or the update fails, the lines shown before stay.
    QListWidgetItem *item = itemOfWorkdir();
    if (!item || !CSessionSummary::update(m_workdir, m_dbKey, &m_cache->info))
        return;
    // Without the blocker the new lines would arrive in on_lwNodes_itemChanged() as if the name
    // had been edited, and the info file would be written once more.
    const QSignalBlocker blocker(ui->lwNodes);
    item->setData(CSessionItemDelegate::DetailsRole, sessionDetails(m_cache->info));
}

void MainDialog::on_lwNodes_currentItemChanged(QListWidgetItem *current, QListWidgetItem *)
{
    // This has to come first, while m_cache still holds the session being left: a description
    // typed less than a second ago is still waiting for the timer, and after the switch its
    // session is no longer the open one.
    saveInfo();
    hideImportSummary();
    // The controls go off for every change of the selection, also when the list has become empty;
    // showSelectedSession() enables them again only after a session has opened.
    ui->gbStart->setEnabled(false);
    ui->pbRemoveNode->setEnabled(false);
    ui->gbStoreNodeDetails->setEnabled(false);
    QString description;
    if (current) {
        m_workdir = sessionPath(current);
        if (openSelectedSession()) {
            showSelectedSession(current);
            description = m_cache->info.value(CYvCache::InfoDescription).toString();
        } else {
            qWarning() << "MainDialog::on_lwNodes_currentItemChanged(): can't use cache -" << m_workdir;
            setItemUsable(current, false);
        }
    }
    updateWindowTitle(QString());
    // Filling the field is not typing: with signals on, textChanged would start the timer and
    // write the same description back.
    const QSignalBlocker blocker(ui->pteNodeDescription);
    if (description.isEmpty())
        ui->pteNodeDescription->clear();
    else
        ui->pteNodeDescription->setPlainText(description);
}

// The list sends this for a change of an item's data, so it is acted on only when the item is the
// session m_cache holds; otherwise the text would be saved as another session's name.
void MainDialog::on_lwNodes_itemChanged(QListWidgetItem *item)
{
    if (!item || !m_cache->HasWorkingDirectory() || m_cache->WorkingDirectory() != sessionPath(item))
        return;
    if (!item->text().isEmpty()) {
        m_cache->info[CYvCache::InfoName] = item->text();
        saveInfo();
        updateWindowTitle(QString());
        return;
    }
    // An empty name is refused: the last one comes back from the info map, with signals blocked so
    // that putting it back isn't taken for another edit.
    const QSignalBlocker blocker(ui->lwNodes);
    item->setText(m_cache->info.value(CYvCache::InfoName).toString());
}

// The map takes the text at every change and only the file waits. Each change restarts the
// single-shot timer, so keys at 0, 400 and 900 ms lead to one write at about 1900 ms.
void MainDialog::on_pteNodeDescription_textChanged()
{
    if (!m_cache->HasWorkingDirectory())
        return;
    m_cache->info[CYvCache::InfoDescription] = ui->pteNodeDescription->toPlainText();
    // Written once typing pauses, not at every key.
    m_infoTimer.start();
}

// Name and description reach the info file at once, not only when the session is closed.
void MainDialog::saveInfo()
{
    // A write still waiting on the timer is dropped, as this call does its work now. With no
    // session open, only the timer is stopped.
    m_infoTimer.stop();
    if (m_cache->HasWorkingDirectory() && !m_cache->writeInfoFile())
        qWarning() << "MainDialog::saveInfo(): can't write info file";
}

void MainDialog::hideImportSummary()
{
    m_importSummary.clear();
    ui->lbImportSummary->clear();
    ui->lbImportSummary->hide();
}

void MainDialog::on_cbImportPause_toggled(bool on)
{
    CSettings::setImportPause(on);
    updatePauseTime();
}

// Beside the switch: what the pause adds to an import of the folder the chooser opens at (the
// last one imported), or per file while there is none.
void MainDialog::updatePauseTime()
{
    const QString folder = CSettings::lastImportDir();
    // An empty setting is handled apart, because a QDir of an empty path means the current
    // directory and its files would be counted. The count takes in every file of the folder
    // whatever its kind, so the time is an estimate.
    const int files = folder.isEmpty() ? 0 : QDir(folder).entryList(QDir::Files).size();
    const bool on = ui->cbImportPause->isChecked();
    QString text;
    // The pause falls between files, so n files have n - 1 of them: 31 files wait 30 times
    // PauseSeconds. Below two files there is no pause to add up, and a general sentence is shown.
    if (files < 2)
        text = on ? tr("Adds two seconds after each file but the last.") : tr("Files load without waiting.");
    else if (on)
        text = tr("Adds about %1 to an import of the %2 files in %3.")
                   .arg(CImportSummary::duration((files - 1) * CImportOptions::PauseSeconds),
                        QLocale().toString(files), QDir::toNativeSeparators(folder));
    else
        text = tr("The %1 files in %2 load without waiting (the pause would add about %3).")
                   .arg(QLocale().toString(files), QDir::toNativeSeparators(folder),
                        CImportSummary::duration((files - 1) * CImportOptions::PauseSeconds));
    ui->lbImportPauseTime->setText(text);
}

void MainDialog::on_pbCreateNode_clicked()
{
    qDebug() << "MainDialog::on_pbCreateNode_clicked()";
    CNewSessionDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted && !dialog.Name().isEmpty()) {
        const QString name = dialog.Name();
        const QString dirName = makeSessionDirName(m_storedir);
        const QString path = m_storedir + QLatin1Char('/') + dirName;
        // This map serves the new list item only, so the new folder needn't be read back for it.
        // For a shared session createSharedSession() adds the fields sessionDetails() shows.
        QMap<int, QVariant> info = m_cache->DefaultInfo();
        info.insert(CYvCache::InfoName, name);
        if (dialog.IsShared() ? createSharedSession(path, name, dialog.Server(), &info)
                              : m_cache->CreateWorkingDirectory(path, m_dbKey, name)) {
            // Making the new item current runs on_lwNodes_currentItemChanged(), which points
            // m_workdir at the session and opens it.
            ui->lwNodes->setCurrentItem(addSessionItem(info, dirName));
            updateEmptyListHint();
        } else if (!dialog.IsShared()) {
            // Only a local failure is reported here, since createSharedSession() has already shown
            // its own message.
            qWarning() << "MainDialog::on_pbCreateNode_clicked(): can't create session -" << dirName
                       << ", named -" << name;
            showMessage(QMessageBox::Warning, tr("Can't create session “%1”.").arg(name),
                        createFailureReason());
        }
    }
    if (ui->lwNodes->count() >= kMaxSessions)
        ui->pbCreateNode->setEnabled(false);
}

// Asks for the server's password when it wants one the password file does not give; says why
// the session could not be made otherwise.
bool MainDialog::createSharedSession(const QString &path, const QString &name, const CServerSession &server,
                                     QMap<int, QVariant> *info)
{
    QString error;
    // Each round is a full attempt, repeated while the server wants a password and the user enters
    // one. Cancelling, an empty entry or any other failure ends the loop, and the error of the
    // last attempt is shown.
    for (;;) {
        if (m_cache->CreateSharedWorkingDirectory(path, m_dbKey, name, server, &error)) {
            // These two fields make isShared() true for the list item and give its details the
            // server line.
            info->insert(CYvCache::InfoServer, server.Display());
            info->insert(CYvCache::InfoShared, 1);
            return true;
        }
        if (!m_cache->ServerPasswordNeeded() || !askServerPassword(server.Display()))
            break;
    }
    qWarning() << "MainDialog::createSharedSession(): can't create session -" << name << "-" << error;
    showMessage(QMessageBox::Warning, tr("Can't create session “%1”.").arg(name), error);
    return false;
}

// The password for the next connections only: the cache keeps it in memory until the session closes.
bool MainDialog::askServerPassword(const QString &server)
{
    // Cancel and an empty entry both count as giving no password. A result of true tells the
    // caller to try its connection again.
    bool ok = false;
    const QString password =
        QInputDialog::getText(this, tr("Password"), tr("The server %1 asks for your password:").arg(server),
                              QLineEdit::Password, QString(), &ok);
    if (!ok || password.isEmpty())
        return false;
    m_cache->SetServerPassword(password);
    return true;
}

void MainDialog::updateServerState()
{
    // A state goes before a note and is shown in red; a note keeps the normal colour, and with
    // neither the label is hidden. Both texts are read afresh, so it doesn't matter which of the
    // two signals led here.
    const QString state = m_cache->ServerState();
    ui->lbServerState->setText(state.isEmpty() ? m_cache->ServerNote() : state);
    ui->lbServerState->setStyleSheet(state.isEmpty() ? QString() : QStringLiteral("color: #b00020"));
    ui->lbServerState->setVisible(!ui->lbServerState->text().isEmpty());
}

// What stands in the way of a new session folder, as the user can act on it.
QString MainDialog::createFailureReason() const
{
    // Called after a failure, this looks at the store folder as it is now. The checks run in
    // order, because isWritable() says something useful only about a folder that exists; when all
    // of them pass, the write itself is what went wrong.
    const QString folder = QDir::toNativeSeparators(m_storedir);
    const QFileInfo store(m_storedir);
    if (store.exists() && !store.isDir())
        return tr("The store folder %1 is a file. Choose another store folder in Settings.").arg(folder);
    if (!store.exists()) // the creation makes the store folder first
        return tr("The store folder %1 can't be created. Choose another store folder in Settings.")
            .arg(folder);
    if (!store.isWritable())
        return tr("The store folder %1 is read-only. Choose another store folder in Settings.").arg(folder);
    return tr("Writing into the store folder %1 failed. Check that the disk has free space.").arg(folder);
}

void MainDialog::on_pbRemoveNode_clicked()
{
    qDebug() << "MainDialog::on_pbRemoveNode_clicked()";
    QListWidgetItem *item = ui->lwNodes->currentItem();
    if (!item)
        return;
    // A shared session's schema stays for the other managers.
    const QString details =
        isShared(m_cache->info)
            ? tr("Only the session's folder on this computer is removed: its data stays on the server %1 for "
                 "the other managers.")
                  .arg(m_cache->info.value(CYvCache::InfoServer).toString())
            : QString();
    const int answer = showMessage(QMessageBox::Question, tr("Delete session %1?").arg(item->text()), details,
                                   QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    m_workdir = sessionPath(item);
    // The session is closed before its folder goes, so a description still waiting on the timer
    // finds no open session and isn't written into it.
    m_cache->CloseWorkingDirectory();
    if (!m_cache->RemoveWorkingDirectory(m_workdir))
        qWarning() << "MainDialog::on_pbRemoveNode_clicked(): errors during removal -" << m_workdir;
    // Deleting the item also takes it out of the list. If another session is left, it becomes
    // current, and on_lwNodes_currentItemChanged() opens it and sets m_workdir to it.
    delete item;
    updateEmptyListHint();
    if (ui->lwNodes->count() < kMaxSessions)
        ui->pbCreateNode->setEnabled(true);
}

// ---- import ----

void MainDialog::on_btImport_clicked()
{
    qDebug() << "MainDialog::on_btImport_clicked()";
    const QString path =
        QFileDialog::getExistingDirectory(this, QString(), CSettings::lastImportDir(),
                                          QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (path.isEmpty()) {
        qWarning() << "MainDialog::on_btImport_clicked(): empty dir";
        return;
    }
    CSettings::setLastImportDir(path);
    updatePauseTime();
    hideImportSummary();
    // The task reads m_workdir and m_source from another thread, so the ways to select, launch or
    // leave a session are shut until finishProgress() opens them again.
    ui->gbStart->setEnabled(false);
    ui->pbManageBack->setEnabled(false);
    ui->gbDescription->setEnabled(false);
    ui->btImport->setEnabled(false);
    ui->gbStoreNodes->setEnabled(false);
    // The button's checked state is the cancel request that updateProgress() looks at. Left over
    // from an earlier import, it would cancel this one at its first progress signal.
    ui->btCancel->setChecked(false);
    ui->pbImport->setFormat(QStringLiteral("%p%"));
    // With 10000 steps one step is a hundredth of a percent: a value of 2550 fills the bar to 25.5
    // percent and reads as 25%.
    ui->pbImport->setRange(0, 10000);
    ui->pbImport->reset();
    ui->gbProgress->show();
    initImportSystem();
    // The path is copied into the call and importDir() runs on the global thread pool. The future
    // kept here is what importRunning() and waitForImport() ask.
    m_importTask = QtConcurrent::run(this, &MainDialog::importDir, path);
}

void MainDialog::initImportSystem()
{
    // Each import gets a source of its own, since the options are given when it is constructed;
    // the one before is released first.
    freeImportSystem();
    qDebug() << "MainDialog::initImportSystem()";
    CImportOptions options;
    options.paced = CSettings::importPause();
    options.expectData = m_cache->info.value(CYvCache::InfoImportCounter).toInt() > 0;
    m_source = new CMarlekSource(options);
    // A file count left from the import before would otherwise be added to the first progress
    // text.
    m_filesText.clear();
    // Signals the source emits from the import's thread are queued to the window's thread, so both
    // slots may use widgets and m_filesText without a lock.
    connect(m_source, &CSource::ImportStateChanged, this, &MainDialog::updateProgress);
    connect(m_source, &CMarlekSource::FilesLoaded, this, &MainDialog::updateFiles);
}

// The task holds a reference to the source, so this may be called only when no import is running;
// the destructor waits for that first. Calling it again without a source does nothing.
void MainDialog::freeImportSystem()
{
    if (!m_source)
        return;
    qDebug() << "MainDialog::freeImportSystem()";
    disconnect(m_source, &CSource::ImportStateChanged, this, &MainDialog::updateProgress);
    disconnect(m_source, &CMarlekSource::FilesLoaded, this, &MainDialog::updateFiles);
    delete m_source;
    m_source = nullptr;
}

// Runs on a pool thread and touches no widget. It reads m_workdir and m_source, which must stay as
// they are until it ends, and leaves its result in m_importSummary before it emits finishImport.
void MainDialog::importDir(QString path)
{
    const QString key = m_dbKey;
    const QDateTime start = QDateTime::currentDateTime();
    qDebug() << "MainDialog::importDir(" << path << "): started -" << start.toString(Qt::ISODate);
    const CImportSummary summary = CImportRun::Run(*m_source, m_workdir, key, path, &CYvCache::RecordImport);
    // The outcome is only logged here; the user reads it in the summary's text.
    switch (summary.outcome) {
    case CImportSummary::CantOpen:
        qWarning() << "MainDialog::importDir(): can't open wd";
        break;
    case CImportSummary::NoReports:
    case CImportSummary::NothingLoaded:
        qWarning() << "MainDialog::importDir(): nothing imported from path";
        break;
    case CImportSummary::CantFinish:
        qWarning() << "MainDialog::importDir(): can't finish import";
        break;
    default:
        break;
    }
    const QDateTime end = QDateTime::currentDateTime();
    qDebug() << "MainDialog::importDir(): ended -" << end.toString(Qt::ISODate) << ", totaling "
             << start.secsTo(end) << "secs.";
    // Read on the window's thread when finishImport arrives, after the task has written it.
    m_importSummary = summary.text();
    // The flag is turned round, since finishProgress() expects true for an import whose data was
    // not kept.
    emit finishImport(!summary.kept());
}

bool MainDialog::importRunning() const
{
    return m_importTask.isRunning();
}

// Cancel() is called directly because this thread sleeps here: queued progress signals aren't
// delivered, so updateProgress() can't pass a cancel on. With no import ever started it returns at
// once.
void MainDialog::waitForImport()
{
    // The task lowers the cancel flag when it prepares the import, so a cancel raised before that
    // would be lost and the window would wait for the whole import: raise it until the task ends.
    while (importRunning()) {
        if (m_source)
            m_source->Cancel();
        QThread::msleep(kCancelRepeatMs);
    }
    m_importTask.waitForFinished();
}

void MainDialog::closeEvent(QCloseEvent *event)
{
    // No is the default button, so a careless Enter keeps the import going. The import continues
    // behind the question and may end before the answer, in which case waitForImport() has nothing
    // left to wait for.
    if (importRunning()) {
        const auto answer =
            QMessageBox::question(this, productName(), tr("An import is still running. Cancel it and close?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        waitForImport();
    }
    // Reached only when the window really closes; restoreWindowGeometry() reads this at the next
    // start.
    CSettings::setGeometry(saveGeometry());
    QWidget::closeEvent(event);
}

void MainDialog::updateProgress(int marks, QString text)
{
    // The cancel button takes effect here, at the next progress signal after the click, and the
    // request is repeated with each later one while the button stays checked.
    if (ui->btCancel->isChecked() && m_source)
        m_source->Cancel();
    // A text "a.txt" with a file count "3 of 10" becomes "a.txt (3 of 10)", and the bar puts the
    // percentage before it. With only one of the two, that one stands alone.
    if (!m_filesText.isEmpty())
        text = text.isEmpty() ? m_filesText : text + QStringLiteral(" (") + m_filesText + QLatin1Char(')');
    ui->pbImport->setFormat(text.isEmpty() ? QStringLiteral("%p%") : QStringLiteral("%p% - ") + text);
    ui->pbImport->setValue(ImportProgress::phaseValue(marks));
}

// Shown beside the file names while files are loaded.
void MainDialog::updateFiles(int done, int total, int secondsLeft)
{
    // The text is only kept here; the next updateProgress() shows it. Once done reaches total it
    // is emptied, so the steps after loading show no file count.
    m_filesText = done < total ? CImportSummary::progressText(done, total, secondsLeft) : QString();
}

void MainDialog::finishProgress(bool iserror)
{
    qDebug() << "MainDialog::finishProgress(" << iserror << ")";
    ui->btImport->setEnabled(true);
    ui->gbProgress->hide();
    ui->gbDescription->setEnabled(true);
    ui->gbStoreNodes->setEnabled(true);
    ui->pbManageBack->setEnabled(true);
    ui->lbImportSummary->setText(m_importSummary.join(QLatin1Char('\n')));
    ui->lbImportSummary->setVisible(!m_importSummary.isEmpty());
    // The import has raised the counter in the info file itself.
    if (m_cache->HasWorkingDirectory() && !m_cache->RefreshInfo())
        qWarning() << "MainDialog::finishProgress(): can't read info file";
    // Comes after the info file has been read again, because the figures are added to that same
    // map and the list item's lines are made from it.
    if (!iserror && m_cache->HasWorkingDirectory())
        updateSessionFigures();
    // Pages of the session drop the answers they kept.
    if (!iserror)
        m_cache->ImportFinished();
    // The counter decides, not this import's outcome: after a failed import, a session that has
    // counted an earlier one can still be launched.
    if (m_cache->info.value(CYvCache::InfoImportCounter).toInt() != 0)
        ui->gbStart->setEnabled(true);
}

// ---- analysis view ----

bool MainDialog::prepareWebPage()
{
    qDebug() << "MainDialog::prepareWebPage()";
    // The selected session is open as a probe, its info fields read.
    const QString server = m_cache->info.value(CYvCache::InfoServer).toString();
    // The loop ends with the session open, with a failure no password would mend, or with the user
    // giving none. The false after the key asks for the full opening, where the selection in the
    // list passes true for a probe.
    for (;;) {
        if (m_cache->CanUseWorkingDirectory(m_workdir) &&
            m_cache->OpenWorkingDirectory(m_workdir, m_dbKey, false, false)) {
            // Set before the caller loads a page, so the page starts with this session's storage.
            m_analysis->setLocalStoragePath(m_cache->LocalStoragePath());
            updateServerState();
            growOnFirstLaunch();
            return true;
        }
        if (!m_cache->ServerPasswordNeeded() || !askServerPassword(server))
            break;
    }
    qWarning() << "MainDialog::prepareWebPage(): can't open wd";
    // An error text is taken as trouble with the server; without one the message speaks of the
    // local folder and the key.
    const QString error = m_cache->OpenError();
    showMessage(QMessageBox::Warning, tr("Can't open session!"),
                error.isEmpty()
                    ? tr("The session in %1 is incomplete or damaged, or it was written with another key.")
                          .arg(QDir::toNativeSeparators(m_workdir))
                    : tr("The session's data on its server can't be read: %1.").arg(error));
    return false;
}

void MainDialog::growOnFirstLaunch()
{
    if (!firstLaunch)
        return;
    // Each side only grows: a window of 900 by 800 asks for 1280 by 800. Centring comes before
    // fitToScreen(), which then cuts and shifts the window where the screen is too small.
    QRect frame(QPoint(),
                QSize(qMax(width(), kFirstLaunchSize.width()), qMax(height(), kFirstLaunchSize.height())));
    frame.moveCenter(screen()->availableGeometry().center());
    fitToScreen(frame);
    firstLaunch = false;
}

void MainDialog::showWebPage(int pagenum)
{
    qDebug() << "MainDialog::showWebPage(" << pagenum << ")";
    // Any negative number stands for page 1. Zero is no report page but the session list, so a
    // page can send the user back there through ChangePageSignal.
    if (pagenum < 0)
        pagenum = 1;
    if (pagenum == 0) {
        // The view keeps its last page while hidden, so that page's title is taken out of the
        // window's title here.
        updateWindowTitle(QString());
        if (prepareManagePage())
            showManagePage();
        return;
    }
    qDebug() << "MainDialog::showWebPage(): m_datadir -" << m_datadir;
    qDebug() << "MainDialog::showWebPage(): m_workdir -" << m_workdir;
    qDebug() << "MainDialog::showWebPage(): urlcheck -" << YVAnalysisView::pageUrl(pagenum).toString();
    m_analysis->load(pagenum);
    ui->webView->setVisible(true);
    ui->swPager->setCurrentWidget(ui->pgWeb);
}

void MainDialog::changePageSlot(int pagenum)
{
    qDebug() << "MainDialog::changePageSlot(" << pagenum << ")";
    showWebPage(pagenum);
}

// A page the packages do not hold (or cannot give) is not kept as the session's last page: the
// session opens at the first page instead, now and at the next launch.
void MainDialog::pageLoadFailed(int pagenum)
{
    // Page 1 is where falling back ends: trying it again after its own failure could go on for
    // ever, so the session list is shown instead.
    if (pagenum != 1) {
        qWarning() << "MainDialog::pageLoadFailed(): can't load page" << pagenum
                   << "- page 1 is shown instead";
        m_cache->info[CYvCache::InfoLastPage] = 1;
        showWebPage(1);
        return;
    }
    qWarning() << "MainDialog::pageLoadFailed(): can't load page 1 from" << m_datadir;
    // The page changes before the message, because the box blocks until it is closed and would
    // otherwise stand over an empty view.
    showWebPage(0);
    showMessage(QMessageBox::Warning, tr("The report pages can't be loaded."),
                tr("Check that common.pkg and web.pkg are in %1, or reinstall the program.")
                    .arg(QDir::toNativeSeparators(m_datadir)));
}

// Both the list and the welcome page's button end here; the session is taken from m_workdir, which
// must be set before. On failure the user has been told already and the current page stays.
bool MainDialog::startAnalysis()
{
    if (!prepareWebPage())
        return false;
    freeImportSystem();
    showWebPage(m_cache->info.value(CYvCache::InfoLastPage).toInt());
    return true;
}

bool MainDialog::launchItem(QListWidgetItem *item)
{
    m_workdir = sessionPath(item);
    // Stored before the session is opened, so the welcome page offers it at the next start even if
    // the opening fails now.
    CSettings::setWorkDir(m_workdir);
    return startAnalysis();
}

void MainDialog::on_clbLaunchNode_clicked()
{
    qDebug() << "MainDialog::on_clbLaunchNode_clicked()";
    QListWidgetItem *item = ui->lwNodes->currentItem();
    if (item && !launchItem(item))
        qWarning() << "MainDialog::on_clbLaunchNode_clicked(): couldn't prepare web page";
}

void MainDialog::on_lwNodes_itemDoubleClicked(QListWidgetItem *item)
{
    qDebug() << "MainDialog::on_lwNodes_itemDoubleClicked()";
    // gbStart carries the rule for what may be launched, so a double click can't open a local
    // session that has no import.
    if (!item || !ui->gbStart->isEnabled())
        return;
    if (!launchItem(item))
        qWarning() << "MainDialog::on_lwNodes_itemDoubleClicked(): couldn't prepare web page";
}

void MainDialog::on_clbSessionContinue_clicked()
{
    qDebug() << "MainDialog::on_clbSessionContinue_clicked()";
    startAnalysis();
}

// ---- printing ----

void MainDialog::printPreviewSetup()
{
    if (m_preview) {
        disconnect(m_preview, &QPrintPreviewDialog::paintRequested, this, &MainDialog::printPreviewSlot);
        m_preview->deleteLater();
    }
    m_preview = new QPrintPreviewDialog(this);
    connect(m_preview, &QPrintPreviewDialog::paintRequested, this, &MainDialog::printPreviewSlot);
}

void MainDialog::printActionSlot()
{
    if (!m_preview)
        return;
    // The printed document's title, and the file name a print to PDF proposes.
    m_preview->printer()->setDocName(printDocumentName());
    // Returns at once; the pages are drawn when the dialog asks for them through paintRequested,
    // and closing it calls printPreviewSetup().
    m_preview->open(this, SLOT(printPreviewSetup()));
}

// "Session – Page", without the characters a file name cannot hold.
QString MainDialog::printDocumentName() const
{
    // Empty parts are removed before joining, so a missing title leaves no loose dash. "North" and
    // "Sales: May" give "North – Sales_ May".
    QStringList parts{m_cache->SessionName(), ui->webView->title()};
    parts.removeAll(QString());
    QString name = parts.join(QStringLiteral(" – "));
    static const QRegularExpression reserved(QStringLiteral("[\\\\/:*?\"<>|]"));
    name.replace(reserved, QStringLiteral("_"));
    return name;
}

// A page's table or chart data: the user chooses the file; a failure says why and what to do.
void MainDialog::saveExportSlot(QString fileName, QByteArray data)
{
    qDebug() << "MainDialog::saveExportSlot()";
    const QString folder = exportFolder();
    // Only a plain name is proposed: the page chooses no folder.
    fileName.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save data as CSV"), QDir(folder).filePath(fileName),
                                     tr("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    CFileWriter file(path);
    // The chain stops at the first step that fails, so commit() is never reached after a failed
    // write. The message below, which says nothing was changed, depends on that.
    if (!file.open() || !file.write(data) || !file.commit()) {
        qWarning() << "MainDialog::saveExportSlot():" << file.errorString();
        QMessageBox::warning(
            this, tr("Save data as CSV"),
            tr("The data was not saved: %1.\nNothing at %2 was changed. Free some space on the "
               "disk, or choose another folder or file name, and save again.")
                .arg(file.errorString(), QDir::toNativeSeparators(path)));
        return;
    }
    // Only a successful save changes the folder proposed next time, which CSV files and workbooks
    // share.
    CSettings::setLastExportDir(QFileInfo(path).absolutePath());
    m_cache->ExportSaved(path);
}

QString MainDialog::exportFolder()
{
    // The first folder that exists is taken: the last one saved to, then the documents, then the
    // home. An empty setting is tested apart, since a QDir of an empty path is the current
    // directory and would pass as existing.
    const QString folder = CSettings::lastExportDir();
    if (!folder.isEmpty() && QDir(folder).exists())
        return folder;
    // A home without a documents folder: the dialog would open in the current folder, which for
    // the menu entry is the program's state folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

void MainDialog::on_tbWorkbook_clicked()
{
    qDebug() << "MainDialog::on_tbWorkbook_clicked()";
    // The script runs to its end before the call returns, and the data crosses over as JSON text.
    // A page without the workbook function gives an empty text, which parses to an empty object
    // rather than causing a script error.
    const QVariant data = ui->webView->page()->mainFrame()->evaluateJavaScript(QStringLiteral(
        "window.MK && MK.exports && MK.exports.workbook ? JSON.stringify(MK.exports.workbook()) : ''"));
    CPageWorkbook workbook(QJsonDocument::fromJson(data.toString().toUtf8()).object());
    if (workbook.isEmpty()) {
        showMessage(QMessageBox::Information, tr("This page has no table or chart to save."));
        return;
    }
    const QString path = QFileDialog::getSaveFileName(this, tr("Save the page as a workbook"),
                                                      QDir(exportFolder()).filePath(workbook.fileName()),
                                                      tr("Excel workbooks (*.xlsx)"));
    if (path.isEmpty())
        return;
    if (!workbook.write(path, QDateTime::currentDateTime())) {
        qWarning() << "MainDialog::on_tbWorkbook_clicked():" << workbook.errorString();
        showMessage(QMessageBox::Warning,
                    tr("Can't save the workbook: %1.\nChoose another folder or file name.")
                        .arg(workbook.errorString()));
        return;
    }
    CSettings::setLastExportDir(QFileInfo(path).absolutePath());
}

// The preview may ask for this more than once, for example after a change of paper or orientation,
// so it only draws what the view holds and changes nothing else.
void MainDialog::printPreviewSlot(QPrinter *printer)
{
    if (printer && ui->webView)
        ui->webView->print(printer);
}
