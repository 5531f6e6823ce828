#include "app/maindialog.h"
#include "ui_maindialog.h"

#include "app/aboutdialog.h"
#include "base/csettings.h"
#include "base/product.h"
#include "import/cmarleksource.h"
#include "session/cyvcache.h"
#include "web/ccontentpackages.h"
#include "web/yvnetworkaccessmanager.h"
#include "web/yvwebpage.h"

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
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QThread>
#include <QWebFrame>
#include <QWebSettings>
#include <QtConcurrent>

#include <new>

namespace
{
const int kMaxSessions = 200;
const int kMaxWindowWidth = 1280;
const QSize kFirstLaunchSize(1280, 768);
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

MainDialog::MainDialog(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags), ui(nullptr)
{
    qDebug() << "MainDialog::MainDialog()";
    QCoreApplication::setOrganizationName(QString::fromLatin1(Product::Organization));
    QCoreApplication::setApplicationName(productName());
    ui = new Ui::MainDialog;
    ui->setupUi(this);

    const QString appDir = QCoreApplication::applicationDirPath();
    m_datadir = appDir + QStringLiteral("/../data");
    m_storedir = CSettings::dataVault(appDir + QStringLiteral("/../vault"));
    m_workdir = CSettings::workDir();
    m_dbKey = CSettings::sessionKeyText();
    m_cache = new CYvCache(this);

    auto *page = new yvWebPage(ui->webView);
    ui->webView->setPage(page);
    auto *manager = new YVNetworkAccessManager(page->networkAccessManager(), this);
    manager->setArcs(CContentPackages::list(m_datadir));
    page->setNetworkAccessManager(manager);

    connect(page->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
            &MainDialog::addJavaScriptObject);
    connect(m_cache, &CYvCache::ChangePageSignal, this, &MainDialog::changePageSlot);
    connect(m_cache, &CYvCache::ExportRequested, this, &MainDialog::saveExportSlot);
    connect(ui->webView, &QWebView::titleChanged, this, &MainDialog::updateWindowTitle);
    connect(this, &MainDialog::finishImport, this, &MainDialog::finishProgress);

    ui->webView->setContextMenuPolicy(Qt::NoContextMenu);
    updateWindowTitle(QString());
    setStyleIcons();
    printPreviewSetup();
    createPrintAction();
    setMaximumWidth(kMaxWindowWidth);
    updateContinueButton();
    showWelcomePage();
}

MainDialog::~MainDialog()
{
    qDebug() << "MainDialog::~MainDialog()";
    waitForImport();
    freeImportSystem();
    disconnect(this, &MainDialog::finishImport, this, &MainDialog::finishProgress);
    disconnect(ui->webView->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
               &MainDialog::addJavaScriptObject);
    disconnect(m_cache, &CYvCache::ChangePageSignal, this, &MainDialog::changePageSlot);
    disconnect(m_cache, &CYvCache::ExportRequested, this, &MainDialog::saveExportSlot);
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
    ui->pbAbout->setIcon(style->standardIcon(QStyle::SP_MessageBoxInformation));
}

void MainDialog::createPrintAction()
{
    m_printAction = new QAction(tr("&Print..."), this);
    m_printAction->setShortcut(QKeySequence::Print);
    connect(m_printAction, &QAction::triggered, this, &MainDialog::printActionSlot);
    ui->webView->addAction(m_printAction);
}

// ---- welcome and settings pages ----

void MainDialog::showWelcomePage()
{
    ui->swPager->setCurrentWidget(ui->pgWelcome);
}

bool MainDialog::prepareSettingsPage()
{
    qDebug() << "MainDialog::prepareSettingsPage()";
    ui->lbStorePath->setText(m_storedir);
    return true;
}

void MainDialog::showSettingsPage()
{
    qDebug() << "MainDialog::showSettingsPage()";
    ui->swPager->setCurrentWidget(ui->pgSettings);
}

void MainDialog::updateContinueButton()
{
    ui->clbSessionContinue->setEnabled(!m_workdir.isEmpty() && m_cache->CanUseWorkingDirectory(m_workdir));
}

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
    m_storedir = dir;
    CSettings::setDataVault(m_storedir);
    ui->lbStorePath->setText(m_storedir);
}

void MainDialog::on_pbAbout_clicked()
{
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
        ui->pbRemoveNode->setEnabled(false);
        ui->gbStoreNodeDetails->setEnabled(false);
        ui->gbProgress->hide();
        readStoreFolder();
        managePagePrepared = true;
    }
    return true;
}

void MainDialog::showManagePage()
{
    qDebug() << "MainDialog::showManagePage()";
    ui->swPager->setCurrentWidget(ui->pgManage);
    if (ui->lwNodes->count() > 0 && !ui->lwNodes->currentItem())
        ui->lwNodes->setCurrentRow(0);
}

QListWidgetItem *MainDialog::addSessionItem(const QString &name, const QString &dirName)
{
    auto *item = new QListWidgetItem(name);
    item->setData(Qt::UserRole, dirName);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    ui->lwNodes->addItem(item);
    return item;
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

    CYvCache probe(nullptr);
    ui->lwNodes->blockSignals(true);
    int remaining = kMaxSessions;
    for (const QString &dirName : dirs) {
        const QString path = m_storedir + QLatin1Char('/') + dirName;
        if (!probe.CanUseWorkingDirectory(path) || !probe.OpenWorkingDirectory(path, m_dbKey, true, true))
            continue;
        addSessionItem(probe.info.value(CYvCache::InfoName).toString(), dirName);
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
    ui->lwNodes->setCurrentRow(0);
    return true;
}

QString MainDialog::makeSessionDirName(const QString &storePath)
{
    for (qint64 counter = 0;; ++counter) {
        const QString name = QStringLiteral("%1").arg(counter, 5, 10, QLatin1Char('0'));
        // A plain file of that name counts as taken too: the session directory could not be made there.
        if (!QFileInfo::exists(storePath + QLatin1Char('/') + name))
            return name;
    }
}

void MainDialog::setItemStrikeOut(QListWidgetItem *item, bool strikeOut)
{
    const QVariant stored = item->data(Qt::FontRole);
    QFont font = stored.isValid() ? stored.value<QFont>() : QFont();
    if (font.strikeOut() == strikeOut)
        return;
    font.setStrikeOut(strikeOut);
    // A font change is no edit of the name: the open session must not take this item's text.
    const QSignalBlocker blocker(ui->lwNodes);
    item->setData(Qt::FontRole, font);
}

void MainDialog::on_lwNodes_currentItemChanged(QListWidgetItem *current, QListWidgetItem *)
{
    ui->gbStart->setEnabled(false);
    ui->pbRemoveNode->setEnabled(false);
    ui->gbStoreNodeDetails->setEnabled(false);
    QString description;
    if (current) {
        m_workdir = m_storedir + QLatin1Char('/') + current->data(Qt::UserRole).toString();
        if (m_cache->CanUseWorkingDirectory(m_workdir) &&
            m_cache->OpenWorkingDirectory(m_workdir, m_dbKey, true, false)) {
            setItemStrikeOut(current, false);
            ui->pbRemoveNode->setEnabled(true);
            ui->gbStoreNodeDetails->setEnabled(true);
            description = m_cache->info.value(CYvCache::InfoDescription).toString();
            if (m_cache->info.value(CYvCache::InfoImportCounter).toInt() != 0)
                ui->gbStart->setEnabled(true);
        } else {
            qWarning() << "MainDialog::on_lwNodes_currentItemChanged(): can't use cache -" << m_workdir;
            setItemStrikeOut(current, true);
        }
    }
    const QSignalBlocker blocker(ui->pteNodeDescription);
    if (description.isEmpty())
        ui->pteNodeDescription->clear();
    else
        ui->pteNodeDescription->setPlainText(description);
}

void MainDialog::on_lwNodes_itemChanged(QListWidgetItem *item)
{
    if (!item || !m_cache->HasWorkingDirectory())
        return;
    if (!item->text().isEmpty()) {
        m_cache->info[CYvCache::InfoName] = item->text();
        return;
    }
    const QSignalBlocker blocker(ui->lwNodes);
    item->setText(m_cache->info.value(CYvCache::InfoName).toString());
}

void MainDialog::on_pteNodeDescription_textChanged()
{
    if (m_cache->HasWorkingDirectory())
        m_cache->info[CYvCache::InfoDescription] = ui->pteNodeDescription->toPlainText();
}

void MainDialog::on_pbCreateNode_clicked()
{
    qDebug() << "MainDialog::on_pbCreateNode_clicked()";
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, tr("New session"), tr("Please specify a name for new session:"),
                              QLineEdit::Normal, QString(), &ok);
    if (ok && !name.isEmpty()) {
        const QString dirName = makeSessionDirName(m_storedir);
        if (m_cache->CreateWorkingDirectory(m_storedir + QLatin1Char('/') + dirName, m_dbKey, name))
            ui->lwNodes->setCurrentItem(addSessionItem(name, dirName));
        else
            qWarning() << "MainDialog::on_pbCreateNode_clicked(): can't create session -" << dirName
                       << ", named -" << name;
    }
    if (ui->lwNodes->count() >= kMaxSessions)
        ui->pbCreateNode->setEnabled(false);
}

void MainDialog::on_pbRemoveNode_clicked()
{
    qDebug() << "MainDialog::on_pbRemoveNode_clicked()";
    QListWidgetItem *item = ui->lwNodes->currentItem();
    if (!item)
        return;
    const auto answer = QMessageBox::question(this, productName(), tr("Delete session %1?").arg(item->text()),
                                              QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    m_workdir = m_storedir + QLatin1Char('/') + item->data(Qt::UserRole).toString();
    m_cache->CloseWorkingDirectory();
    if (!m_cache->RemoveWorkingDirectory(m_workdir))
        qWarning() << "MainDialog::on_pbRemoveNode_clicked(): errors during removal -" << m_workdir;
    delete item;
    if (ui->lwNodes->count() < kMaxSessions)
        ui->pbCreateNode->setEnabled(true);
}

// ---- import ----

void MainDialog::on_btImport_clicked()
{
    qDebug() << "MainDialog::on_btImport_clicked()";
    const QString path = QFileDialog::getExistingDirectory(
        this, QString(), QString(), QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (path.isEmpty()) {
        qWarning() << "MainDialog::on_btImport_clicked(): empty dir";
        return;
    }
    ui->gbStart->setEnabled(false);
    ui->gbDescription->setEnabled(false);
    ui->btImport->setEnabled(false);
    ui->gbStoreNodes->setEnabled(false);
    ui->btCancel->setChecked(false);
    ui->pbImport->setFormat(QStringLiteral("%p%"));
    ui->pbImport->setRange(0, 10000);
    ui->pbImport->reset();
    ui->gbProgress->show();
    initImportSystem();
    m_importTask = QtConcurrent::run(this, &MainDialog::importDir, path);
}

void MainDialog::initImportSystem()
{
    freeImportSystem();
    qDebug() << "MainDialog::initImportSystem()";
    m_source = new CMarlekSource(nullptr);
    connect(m_source, &CSource::ImportStateChanged, this, &MainDialog::updateProgress);
}

void MainDialog::freeImportSystem()
{
    if (!m_source)
        return;
    qDebug() << "MainDialog::freeImportSystem()";
    disconnect(m_source, &CSource::ImportStateChanged, this, &MainDialog::updateProgress);
    delete m_source;
    m_source = nullptr;
}

void MainDialog::importDir(QString path)
{
    const QString key = m_dbKey;
    const QDateTime start = QDateTime::currentDateTime();
    qDebug() << "MainDialog::importDir(" << path << "): started -" << start.toString(Qt::ISODate);
    if (!m_source->OpenWorkingDirectory(m_workdir, key, true)) {
        qWarning() << "MainDialog::importDir(): can't open wd";
        emit finishImport(true);
        return;
    }
    bool failed = false;
    if (!m_source->PrepareImport()) {
        qWarning() << "MainDialog::importDir(): can't prepare import";
        failed = true;
    } else {
        if (m_source->ImportDirectory(path) == 0) {
            qWarning() << "MainDialog::importDir(): nothing imported from path";
            failed = true;
        }
        if (!m_source->FinishImport()) {
            qWarning() << "MainDialog::importDir(): can't finish import";
            failed = true;
        }
    }
    m_source->CloseWorkingDirectory();
    const QDateTime end = QDateTime::currentDateTime();
    qDebug() << "MainDialog::importDir(): ended -" << end.toString(Qt::ISODate) << ", totaling "
             << start.secsTo(end) << "secs.";
    // A cancelled import skipped its processing steps: it is no successful import.
    emit finishImport(failed || m_source->IsCancelled());
}

bool MainDialog::importRunning() const
{
    return m_importTask.isRunning();
}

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
    QWidget::closeEvent(event);
}

void MainDialog::updateProgress(int marks, QString text)
{
    if (ui->btCancel->isChecked() && m_source)
        m_source->Cancel();
    ui->pbImport->setFormat(text.isEmpty() ? QStringLiteral("%p%") : QStringLiteral("%p% - ") + text);
    ui->pbImport->setValue(marks);
}

void MainDialog::finishProgress(bool iserror)
{
    qDebug() << "MainDialog::finishProgress(" << iserror << ")";
    ui->btImport->setEnabled(true);
    ui->gbProgress->hide();
    ui->gbDescription->setEnabled(true);
    ui->gbStoreNodes->setEnabled(true);
    if (!iserror && m_cache->HasWorkingDirectory())
        m_cache->info[CYvCache::InfoImportCounter] =
            m_cache->info.value(CYvCache::InfoImportCounter).toInt() + 1;
    if (m_cache->info.value(CYvCache::InfoImportCounter).toInt() != 0)
        ui->gbStart->setEnabled(true);
}

// ---- analysis view ----

bool MainDialog::prepareWebPage()
{
    qDebug() << "MainDialog::prepareWebPage()";
    if (m_cache->CanUseWorkingDirectory(m_workdir) &&
        m_cache->OpenWorkingDirectory(m_workdir, m_dbKey, false, false)) {
        setLocalStorage(m_cache->LocalStoragePath());
        growOnFirstLaunch();
        return true;
    }
    qWarning() << "MainDialog::prepareWebPage(): can't open wd";
    QMessageBox box;
    box.setText(tr("Can't open session!"));
    box.exec();
    return false;
}

void MainDialog::setLocalStorage(const QString &path)
{
    QWebSettings *settings = QWebSettings::globalSettings();
    if (path.isEmpty()) {
        settings->setAttribute(QWebSettings::LocalStorageEnabled, false);
        return;
    }
    settings->setLocalStoragePath(path);
    settings->setAttribute(QWebSettings::LocalStorageEnabled, true);
}

void MainDialog::growOnFirstLaunch()
{
    if (!firstLaunch)
        return;
    QRect frame(QPoint(),
                QSize(qMax(width(), kFirstLaunchSize.width()), qMax(height(), kFirstLaunchSize.height())));
    frame.moveCenter(screen()->availableGeometry().center());
    setGeometry(frame);
    firstLaunch = false;
}

void MainDialog::showWebPage(int pagenum)
{
    qDebug() << "MainDialog::showWebPage(" << pagenum << ")";
    if (pagenum < 0)
        pagenum = 1;
    if (pagenum == 0) {
        updateWindowTitle(QString());
        if (prepareManagePage())
            showManagePage();
        return;
    }
    const QUrl url(QStringLiteral("file:///p%1.html").arg(pagenum));
    qDebug() << "MainDialog::showWebPage(): m_datadir -" << m_datadir;
    qDebug() << "MainDialog::showWebPage(): m_workdir -" << m_workdir;
    qDebug() << "MainDialog::showWebPage(): urlcheck -" << url.toString();
    ui->webView->load(url);
    ui->webView->setVisible(true);
    ui->swPager->setCurrentWidget(ui->pgWeb);
}

void MainDialog::changePageSlot(int pagenum)
{
    qDebug() << "MainDialog::changePageSlot(" << pagenum << ")";
    showWebPage(pagenum);
}

void MainDialog::addJavaScriptObject()
{
    qDebug() << "MainDialog::addJavaScriptObject()";
    ui->webView->page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("yvDataBridge"), m_cache);
}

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
    m_workdir = m_storedir + QLatin1Char('/') + item->data(Qt::UserRole).toString();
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
    if (m_preview)
        m_preview->open(this, SLOT(printPreviewSetup()));
}

// A page's table or chart data: the user chooses the file; a failure says why and what to do.
void MainDialog::saveExportSlot(QString fileName, QByteArray data)
{
    qDebug() << "MainDialog::saveExportSlot()";
    QString folder = CSettings::lastExportDir();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Only a plain name is proposed: the page chooses no folder.
    fileName = QFileInfo(fileName).fileName().replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")),
                                                      QStringLiteral("_"));
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save data as CSV"), QDir(folder).filePath(fileName),
                                     tr("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        qWarning() << "MainDialog::saveExportSlot(): can't write" << path << file.errorString();
        QMessageBox::warning(this, tr("Save data as CSV"),
                             tr("Can't save %1: %2.\nChoose another folder or file name.")
                                 .arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    CSettings::setLastExportDir(QFileInfo(path).absolutePath());
    m_cache->ExportSaved(path);
}

void MainDialog::printPreviewSlot(QPrinter *printer)
{
    if (printer && ui->webView)
        ui->webView->print(printer);
}
