#ifndef MAINDIALOG_H
#define MAINDIALOG_H

#include <QFuture>
#include <QMap>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>

class AboutDialog;
class CServerSession;
class CMarlekSource;
class CYvCache;
class YVAnalysisView;
class QAction;
class QCloseEvent;
class QListWidgetItem;
class QPrintPreviewDialog;
class QPrinter;

namespace Ui
{
class MainDialog;
}

// The program's only window: welcome, settings, session and analysis pages on one stack.
class MainDialog : public QWidget
{
    Q_OBJECT

public:
    explicit MainDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MainDialog() override;

signals:
    void finishImport(bool iserror);

private slots:
    void on_clbSessionContinue_clicked();
    void on_clbSessionNew_clicked();
    void on_btImport_clicked();
    void on_clbLaunchNode_clicked();
    void on_pbCreateNode_clicked();
    void on_pbRemoveNode_clicked();
    void on_pteNodeDescription_textChanged();
    void on_lwNodes_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void on_lwNodes_itemDoubleClicked(QListWidgetItem *item);
    void on_lwNodes_itemChanged(QListWidgetItem *item);
    void on_pbSettings_clicked();
    void on_pbSettingsBack_clicked();
    void on_pbManageBack_clicked();
    void on_pbStorePath_clicked();
    void on_pbAbout_clicked();
    void finishProgress(bool iserror);
    void updateProgress(int marks, QString text);
    void updateFiles(int done, int total, int secondsLeft);
    void on_cbImportPause_toggled(bool on);
    void changePageSlot(int pagenum);
    void pageLoadFailed(int pagenum);
    void updateWindowTitle(QString title);
    void printActionSlot();
    void printPreviewSlot(QPrinter *printer);
    void printPreviewSetup();
    void saveExportSlot(QString fileName, QByteArray data);
    void on_tbWorkbook_clicked();

protected:
    // Closing while an import runs asks first, then cancels the import and waits for its task.
    // A window that closes keeps its geometry for the next start.
    void closeEvent(QCloseEvent *event) override;

private:
    // Welcome and settings pages.
    void showWelcomePage();
    bool prepareSettingsPage();
    void showSettingsPage();
    void updateContinueButton();
    void setStyleIcons();
    void createPrintAction();
    void restoreWindowGeometry();
    // The folder a save dialog of the page's data opens in.
    static QString exportFolder();
    // Plain-text message boxes: session names and paths are never read as markup.
    int showMessage(QMessageBox::Icon icon, const QString &text, const QString &details = QString(),
                    QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    // Session page.
    bool prepareManagePage();
    void showManagePage();
    bool readStoreFolder();
    static QString makeSessionDirName(const QString &storePath);
    QListWidgetItem *addSessionItem(const QMap<int, QVariant> &info, const QString &dirName);
    static QString sessionDetails(const QMap<int, QVariant> &info);
    static bool isShared(const QMap<int, QVariant> &info);
    bool createSharedSession(const QString &path, const QString &name, const CServerSession &server,
                             QMap<int, QVariant> *info);
    bool askServerPassword(const QString &server);
    void updateServerState();
    QString sessionPath(const QListWidgetItem *item) const;
    QListWidgetItem *itemOfWorkdir() const;
    bool openSelectedSession();
    void showSelectedSession(QListWidgetItem *item);
    // A session that does not open is struck out and cannot be renamed.
    void setItemUsable(QListWidgetItem *item, bool usable);
    void updateEmptyListHint();
    void updateSessionFigures();
    QString createFailureReason() const;

    // Import.
    void initImportSystem();
    void freeImportSystem();
    void importDir(QString path);
    void saveInfo();
    void hideImportSummary();
    void updatePauseTime();
    bool importRunning() const;
    void waitForImport();

    // Analysis view.
    bool prepareWebPage();
    void showWebPage(int pagenum);
    void growOnFirstLaunch();
    void fitToScreen(QRect wanted);
    QString printDocumentName() const;
    bool startAnalysis();
    bool launchItem(QListWidgetItem *item);

    Ui::MainDialog *ui;
    AboutDialog *m_about = nullptr;
    QPrintPreviewDialog *m_preview = nullptr;
    QAction *m_printAction = nullptr;
    QString m_storedir;
    QString m_workdir;
    QString m_dbKey;
    QString m_datadir;
    CYvCache *m_cache = nullptr;
    YVAnalysisView *m_analysis = nullptr;
    CMarlekSource *m_source = nullptr;
    // The running import task; the window waits for it before the source may go.
    QFuture<void> m_importTask;
    // The last import's summary, shown on the session page until the next action.
    QStringList m_importSummary;
    QString m_filesText;
    QTimer m_infoTimer;
};

#endif
