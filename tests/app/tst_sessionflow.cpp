#include "app/maindialog.h"
#include "base/csettings.h"
#include "base/product.h"
#include "modaldriver.h"
#include "session/cyvcache.h"

#include <QAction>
#include <QCommandLinkButton>
#include <QDomDocument>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

// A user's road through the session page: create, rename, describe, import (and cancel an
// import), launch in the three ways, switch report pages, print, remove, come back with Continue,
// and close the window while an import runs. One window for the whole road, as in one run of the
// program; each step builds on the one before.
class tst_SessionFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void emptyStore();
    void createSessions();
    void renameAndDescribe();
    void importDirectory();
    void cancelImport();
    void launchAndChangePages();
    void launchFailure();
    void printThroughPreview();
    void removeSession();
    void closeDuringImport();
    void continuePreviousSession();
    void logLines();

private:
    template <class T> T *child(const char *name) const { return child<T>(m_window, name); }
    template <class T> static T *child(QWidget *window, const char *name)
    {
        T *found = window->findChild<T *>(QString::fromLatin1(name));
        Q_ASSERT(found);
        return found;
    }
    QString currentPage() const { return child<QStackedWidget>("swPager")->currentWidget()->objectName(); }
    QListWidgetItem *item(const QString &text) const;
    void select(const QString &text);
    bool makeSample(const QString &dir, int days);
    void startImport(const QString &dir);
    bool waitForImportEnd();
    bool waitForLoad();
    QVariant evaluate(const QString &script);
    QMap<QString, QString> infoFile(const QString &dirName) const;
    void screenshot(const QString &name);
    static void doubleClick(QListWidget *list, const QPoint &where)
    {
        // The view takes a double click as the second press after a click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, where);
    }
    QString sessionDir(const QString &dirName) const { return m_store + QLatin1Char('/') + dirName; }
    static void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QTemporaryDir m_dir;
    QString m_store;
    QString m_smallSample;
    QString m_largeSample;
    MainDialog *m_window = nullptr;
};

namespace
{
// Every message of the run (the import worker logs too), and the test framework's own handler.
QMutex loggedLock;
QStringList logged;
QtMessageHandler frameworkHandler = nullptr;
} // namespace

void tst_SessionFlow::keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        const QMutexLocker locker(&loggedLock);
        logged << text;
    }
    frameworkHandler(type, context, text);
}

void tst_SessionFlow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    frameworkHandler = qInstallMessageHandler(keepMessage);
    qApp->setQuitOnLastWindowClosed(false);
    m_store = m_dir.filePath(QStringLiteral("vault"));
    m_smallSample = m_dir.filePath(QStringLiteral("small"));
    m_largeSample = m_dir.filePath(QStringLiteral("large"));
    QVERIFY(makeSample(m_smallSample, 2));
    QVERIFY(makeSample(m_largeSample, 8));
    QSettings settings(QString::fromLatin1(Product::Organization), QString::fromLatin1(Product::Application));
    settings.clear();
    settings.setValue(QStringLiteral("dataVault"), m_store);
    settings.sync();

    m_window = new MainDialog;
    m_window->resize(900, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    screenshot(QStringLiteral("welcome"));
    QTest::mouseClick(child<QPushButton>("pbSettings"), Qt::LeftButton);
    QCOMPARE(currentPage(), QStringLiteral("pgSettings"));
    QCOMPARE(child<QLabel>("lbStorePath")->text(), m_store);
    screenshot(QStringLiteral("settings"));
    QTest::mouseClick(child<QPushButton>("pbSettingsBack"), Qt::LeftButton);
}

void tst_SessionFlow::cleanupTestCase()
{
    delete m_window;
}

bool tst_SessionFlow::makeSample(const QString &dir, int days)
{
    QProcess cli;
    cli.start(qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli"),
              {QStringLiteral("sample"), dir, QStringLiteral("--days"), QString::number(days),
               QStringLiteral("--stores"), QStringLiteral("1"), QStringLiteral("--seed"),
               QStringLiteral("5")});
    return cli.waitForFinished(60000) && cli.exitCode() == 0 && !QDir(dir).isEmpty();
}

QListWidgetItem *tst_SessionFlow::item(const QString &text) const
{
    const auto found = child<QListWidget>("lwNodes")->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

void tst_SessionFlow::select(const QString &text)
{
    QListWidgetItem *target = item(text);
    QVERIFY2(target, qPrintable(text));
    child<QListWidget>("lwNodes")->setCurrentItem(target);
}

void tst_SessionFlow::startImport(const QString &dir)
{
    ModalDriver::answerNext(ModalDriver::acceptDirectory(dir));
    QTest::mouseClick(child<QPushButton>("btImport"), Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
}

bool tst_SessionFlow::waitForImportEnd()
{
    auto *button = child<QPushButton>("btImport");
    return QTest::qWaitFor([button]() { return button->isEnabled(); }, 120000);
}

bool tst_SessionFlow::waitForLoad()
{
    QSignalSpy loaded(child<QWebView>("webView"), &QWebView::loadFinished);
    return loaded.wait(20000) && loaded.first().first().toBool();
}

QVariant tst_SessionFlow::evaluate(const QString &script)
{
    return child<QWebView>("webView")->page()->mainFrame()->evaluateJavaScript(script);
}

QMap<QString, QString> tst_SessionFlow::infoFile(const QString &dirName) const
{
    QMap<QString, QString> fields;
    QFile file(sessionDir(dirName) + QStringLiteral("/info.dat"));
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return fields;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        fields.insert(e.tagName(), e.text());
    return fields;
}

void tst_SessionFlow::screenshot(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    QTest::qWait(50); // pending layout requests first
    QVERIFY(m_window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void tst_SessionFlow::emptyStore()
{
    QTest::mouseClick(child<QCommandLinkButton>("clbSessionNew"), Qt::LeftButton);
    QCOMPARE(currentPage(), QStringLiteral("pgManage"));
    QCOMPARE(child<QListWidget>("lwNodes")->count(), 0);
    QVERIFY(child<QPushButton>("pbCreateNode")->isEnabled());
    QVERIFY(!child<QPushButton>("pbRemoveNode")->isEnabled());
    QVERIFY(!child<QGroupBox>("gbStoreNodeDetails")->isEnabled());
    QVERIFY(!child<QGroupBox>("gbProgress")->isVisible());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Marlek Analytics"));
}

void tst_SessionFlow::createSessions()
{
    auto *create = child<QPushButton>("pbCreateNode");
    ModalDriver::answerNext(ModalDriver::reject());
    QTest::mouseClick(create, Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    ModalDriver::answerNext(ModalDriver::acceptText(QString()));
    QTest::mouseClick(create, Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QCOMPARE(child<QListWidget>("lwNodes")->count(), 0);

    for (const QString &name : {QStringLiteral("Beta"), QStringLiteral("Alpha")}) {
        ModalDriver::answerNext(ModalDriver::acceptText(name));
        QTest::mouseClick(create, Qt::LeftButton);
        QVERIFY(ModalDriver::answered());
        QCOMPARE(child<QListWidget>("lwNodes")->currentItem()->text(), name);
    }
    auto *list = child<QListWidget>("lwNodes");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Alpha")); // sorted by name
    QCOMPARE(list->item(0)->data(Qt::UserRole).toString(), QStringLiteral("00001"));
    QCOMPARE(list->item(1)->data(Qt::UserRole).toString(), QStringLiteral("00000"));
    for (const char *entry : {"cache.dat", "info.dat", "wk.ls"})
        QVERIFY(QFileInfo::exists(sessionDir(QStringLiteral("00001/")) + QLatin1String(entry)));
    QVERIFY(child<QPushButton>("pbRemoveNode")->isEnabled());
    QVERIFY(child<QGroupBox>("gbStoreNodeDetails")->isEnabled());
    QVERIFY(!child<QGroupBox>("gbStart")->isEnabled());
}

void tst_SessionFlow::renameAndDescribe()
{
    select(QStringLiteral("Alpha"));
    QListWidgetItem *alpha = item(QStringLiteral("Alpha"));
    alpha->setText(QString());
    QCOMPARE(alpha->text(), QStringLiteral("Alpha"));
    alpha->setText(QStringLiteral("Alpha sales"));
    auto *description = child<QPlainTextEdit>("pteNodeDescription");
    QVERIFY(description->toPlainText().isEmpty());
    description->setFocus();
    QTest::keyClicks(description, QStringLiteral("Weekly"));

    select(QStringLiteral("Beta")); // closes Alpha, which writes its info file
    QVERIFY(description->toPlainText().isEmpty());
    const auto info = infoFile(QStringLiteral("00001"));
    QCOMPARE(info.value(QStringLiteral("name")), QStringLiteral("Alpha sales"));
    QCOMPARE(info.value(QStringLiteral("description")), QStringLiteral("Weekly"));

    select(QStringLiteral("Alpha sales"));
    QCOMPARE(description->toPlainText(), QStringLiteral("Weekly"));
}

void tst_SessionFlow::importDirectory()
{
    select(QStringLiteral("Alpha sales"));
    ModalDriver::answerNext(ModalDriver::reject());
    QTest::mouseClick(child<QPushButton>("btImport"), Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QVERIFY(child<QPushButton>("btImport")->isEnabled());
    QVERIFY(!child<QGroupBox>("gbProgress")->isVisible());

    auto *bar = child<QProgressBar>("pbImport");
    QList<QPair<int, QString>> seen;
    // A new file shows its name at the same value, so the bar is watched rather than its signal.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&seen, bar]() {
        const QPair<int, QString> now(bar->value(), bar->format());
        if (seen.isEmpty() || seen.last() != now)
            seen.append(now);
    });
    watch.start(5);
    startImport(m_smallSample);
    for (const char *locked : {"gbStart", "gbDescription", "btImport", "gbStoreNodes"})
        QVERIFY2(!child<QWidget>(locked)->isEnabled(), locked);
    QVERIFY(child<QGroupBox>("gbProgress")->isVisible());
    QCOMPARE(bar->format(), QStringLiteral("%p%"));
    QCOMPARE(bar->maximum(), 10000);
    QVERIFY(!child<QPushButton>("btCancel")->isChecked());
    screenshot(QStringLiteral("session-import"));
    QVERIFY(waitForImportEnd());
    QTest::qWait(20); // one more look at the final state
    watch.stop();

    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last(), qMakePair(10000, QStringLiteral("%p% - Post-import done.")));
    bool fileNameShown = false;
    for (int i = 1; i < seen.size(); ++i) {
        QVERIFY(seen[i].first >= seen[i - 1].first);
        fileNameShown |= seen[i].second.endsWith(QStringLiteral(".txt"));
    }
    QVERIFY(fileNameShown);
    QVERIFY(!child<QGroupBox>("gbProgress")->isVisible());
    QVERIFY(child<QGroupBox>("gbStart")->isEnabled());
    QVERIFY(child<QWidget>("gbStoreNodes")->isEnabled());
    QVERIFY(child<QWidget>("gbDescription")->isEnabled());
}

void tst_SessionFlow::cancelImport()
{
    select(QStringLiteral("Beta"));
    startImport(m_largeSample);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(child<QPushButton>("btCancel"), Qt::LeftButton);
    QVERIFY(child<QPushButton>("btCancel")->isChecked());
    QVERIFY(waitForImportEnd());
    QVERIFY(clock.elapsed() < 10000); // eight paced files would take longer than that
    QVERIFY(!child<QGroupBox>("gbStart")->isEnabled());

    select(QStringLiteral("Alpha sales"));
    QCOMPARE(infoFile(QStringLiteral("00000")).value(QStringLiteral("importcounter"), QStringLiteral("0")),
             QStringLiteral("0"));
    QVERIFY(child<QGroupBox>("gbStart")->isEnabled());
    screenshot(QStringLiteral("session"));
}

void tst_SessionFlow::launchAndChangePages()
{
    select(QStringLiteral("Alpha sales"));
    QTest::mouseClick(child<QCommandLinkButton>("clbLaunchNode"), Qt::LeftButton);
    QCOMPARE(currentPage(), QStringLiteral("pgWeb"));
    QVERIFY(waitForLoad());
    QCOMPARE(child<QWebView>("webView")->url(), QUrl(QStringLiteral("file:///p1.html")));
    QCOMPARE(QSettings().value(QStringLiteral("workDir")).toString(), sessionDir(QStringLiteral("00001")));
    // The first launch of a run gives the window its working size, centred on its screen.
    QCOMPARE(m_window->size(), QSize(1280, 768));
    const QPoint offCentre = m_window->geometry().center() - m_window->screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 4,
             qPrintable(QString::number(offCentre.manhattanLength()))); // frame
    QCOMPARE(evaluate(QStringLiteral("typeof yvDataBridge")).toString(), QStringLiteral("object"));
    QTest::qWait(500);
    screenshot(QStringLiteral("analysis"));

    struct Step {
        int asked;
        const char *page;
    };
    for (const Step &step : {Step{2, "file:///p2.html"}, Step{-5, "file:///p1.html"}}) {
        evaluate(QStringLiteral("yvDataBridge.ChangePage(%1)").arg(step.asked));
        QVERIFY(waitForLoad());
        QCOMPARE(child<QWebView>("webView")->url(), QUrl(QString::fromLatin1(step.page)));
        QCOMPARE(evaluate(QStringLiteral("typeof yvDataBridge")).toString(), QStringLiteral("object"));
        const QString pageTitle = child<QWebView>("webView")->title();
        const QString prefix = pageTitle.isEmpty() ? QString() : pageTitle + QStringLiteral(" - ");
        QCOMPARE(m_window->windowTitle(), prefix + QStringLiteral("Alpha sales - Marlek Analytics"));
    }
    evaluate(QStringLiteral("yvDataBridge.ChangePage(0)"));
    QCOMPARE(currentPage(), QStringLiteral("pgManage"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Alpha sales - Marlek Analytics"));

    // A second launch, by double click, leaves the geometry alone.
    m_window->resize(1100, 700);
    auto *list = child<QListWidget>("lwNodes");
    const QRect beta = list->visualItemRect(item(QStringLiteral("Beta")));
    doubleClick(list, beta.center());
    QCOMPARE(currentPage(), QStringLiteral("pgManage")); // Beta holds no data
    select(QStringLiteral("Alpha sales"));
    const QRect alpha = list->visualItemRect(item(QStringLiteral("Alpha sales")));
    doubleClick(list, alpha.center());
    QCOMPARE(currentPage(), QStringLiteral("pgWeb"));
    QVERIFY(waitForLoad());
    QCOMPARE(child<QWebView>("webView")->url(), QUrl(QStringLiteral("file:///p2.html"))); // the last page
    QCOMPARE(m_window->size(), QSize(1100, 700));
}

void tst_SessionFlow::launchFailure()
{
    evaluate(QStringLiteral("yvDataBridge.ChangePage(0)"));
    select(QStringLiteral("Alpha sales"));
    const QString cache = sessionDir(QStringLiteral("00001/cache.dat"));
    QVERIFY(QFile::rename(cache, cache + QStringLiteral(".away")));
    QString message;
    ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::Ok, &message));
    QTest::mouseClick(child<QCommandLinkButton>("clbLaunchNode"), Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QCOMPARE(message, QStringLiteral("Can't open session!"));
    QCOMPARE(currentPage(), QStringLiteral("pgManage"));
    QVERIFY(QFile::rename(cache + QStringLiteral(".away"), cache));
}

void tst_SessionFlow::printThroughPreview()
{
    select(QStringLiteral("Alpha sales"));
    QTest::mouseClick(child<QCommandLinkButton>("clbLaunchNode"), Qt::LeftButton);
    QCOMPARE(currentPage(), QStringLiteral("pgWeb"));
    QVERIFY(waitForLoad());
    QAction *print = nullptr;
    for (QAction *action : child<QWebView>("webView")->actions())
        if (action->shortcut() == QKeySequence(QKeySequence::Print))
            print = action;
    QVERIFY(print);

    const auto openPreview = [this, print]() -> QPrintPreviewDialog * {
        print->trigger();
        for (auto *dialog : m_window->findChildren<QPrintPreviewDialog *>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    };
    QPointer<QPrintPreviewDialog> first = openPreview();
    QVERIFY(first);
    const QString pdf = m_dir.filePath(QStringLiteral("page.pdf"));
    first->printer()->setOutputFormat(QPrinter::PdfFormat);
    first->printer()->setOutputFileName(pdf);
    first->findChild<QPrintPreviewWidget *>()->print();
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    QVERIFY(bytes.contains("/Type /Page\n") || bytes.contains("/Type /Page "));
    first->reject();

    QPointer<QPrintPreviewDialog> second = openPreview();
    QVERIFY(second);
    QVERIFY(second != first);
    QTRY_VERIFY(first.isNull()); // deleted once it had finished
    second->reject();
}

void tst_SessionFlow::removeSession()
{
    evaluate(QStringLiteral("yvDataBridge.ChangePage(0)"));
    select(QStringLiteral("Beta"));
    auto *remove = child<QPushButton>("pbRemoveNode");
    QString question;
    ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::Cancel, &question));
    QTest::mouseClick(remove, Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QCOMPARE(question, QStringLiteral("Delete session Beta?"));
    QVERIFY(item(QStringLiteral("Beta")));

    ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::Ok));
    QTest::mouseClick(remove, Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QVERIFY(!item(QStringLiteral("Beta")));
    QVERIFY(!QFileInfo::exists(sessionDir(QStringLiteral("00000"))));
    QCOMPARE(child<QListWidget>("lwNodes")->currentItem()->text(), QStringLiteral("Alpha sales"));

    // The freed name is the first free one again.
    ModalDriver::answerNext(ModalDriver::acceptText(QStringLiteral("Gamma")));
    QTest::mouseClick(child<QPushButton>("pbCreateNode"), Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QCOMPARE(item(QStringLiteral("Gamma"))->data(Qt::UserRole).toString(), QStringLiteral("00000"));
}

void tst_SessionFlow::closeDuringImport()
{
    select(QStringLiteral("Gamma"));
    startImport(m_largeSample);
    ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::No));
    QVERIFY(!m_window->close());
    QVERIFY(ModalDriver::answered());
    QVERIFY(m_window->isVisible());
    QVERIFY(child<QGroupBox>("gbProgress")->isVisible());

    ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::Yes));
    QVERIFY(m_window->close());
    QVERIFY(ModalDriver::answered());
    delete m_window; // writes the open session's info file
    m_window = nullptr;

    // The cancelled import left a sound session: it opens fully and its schema is there.
    QCOMPARE(infoFile(QStringLiteral("00000")).value(QStringLiteral("importcounter"), QStringLiteral("0")),
             QStringLiteral("0"));
    CYvCache cache;
    QVERIFY(cache.OpenWorkingDirectory(sessionDir(QStringLiteral("00000")), CSettings::sessionKeyText(),
                                       false, true));
    const QVariantList tables = cache.RunSqlStmtSync(QStringLiteral("select count(*) from sqlite_master"));
    QCOMPARE(tables.size(), 1);
    QVERIFY(tables.first().toInt() > 0);
}

void tst_SessionFlow::continuePreviousSession()
{
    const auto info = infoFile(QStringLiteral("00001"));
    QCOMPARE(info.value(QStringLiteral("importcounter")), QStringLiteral("1"));
    QCOMPARE(info.value(QStringLiteral("lastpage")), QStringLiteral("2"));

    m_window = new MainDialog;
    m_window->show();
    auto *resume = child<QCommandLinkButton>("clbSessionContinue");
    QVERIFY(resume->isEnabled());
    QTest::mouseClick(resume, Qt::LeftButton);
    QCOMPARE(currentPage(), QStringLiteral("pgWeb"));
    QVERIFY(waitForLoad());
    QCOMPARE(child<QWebView>("webView")->url(), QUrl(QStringLiteral("file:///p2.html")));
}

// The window's lines with run-time values, as the log shows them; <T> is a time, <N> a number.
void tst_SessionFlow::logLines()
{
    const QStringList expected{
        QStringLiteral("CMarlekSource::readStoreFolder(): no such path - \"%1\"").arg(m_store),
        QStringLiteral("MainDialog::on_btImport_clicked(): empty dir"),
        QStringLiteral("MainDialog::importDir( \"%1\" ): started - \"<T>\"").arg(m_smallSample),
        QStringLiteral("MainDialog::importDir(): ended - \"<T>\" , totaling  <N> secs."),
        QStringLiteral("MainDialog::finishProgress( false )"),
        QStringLiteral("MainDialog::finishProgress( true )"),
        QStringLiteral("MainDialog::changePageSlot( -5 )"),
        QStringLiteral("MainDialog::showWebPage( -5 )"),
        QStringLiteral("MainDialog::showWebPage(): m_workdir - \"%1/00001\"").arg(m_store),
        QStringLiteral("MainDialog::showWebPage(): urlcheck - \"file:///p2.html\""),
        QStringLiteral("MainDialog::prepareWebPage(): can't open wd"),
        QStringLiteral("MainDialog::on_clbLaunchNode_clicked(): couldn't prepare web page"),
        QStringLiteral("MainDialog::on_lwNodes_itemDoubleClicked()"),
        QStringLiteral("MainDialog::~MainDialog(): done"),
    };
    const QMutexLocker locker(&loggedLock);
    for (const QString &line : expected) {
        QString pattern = QRegularExpression::escape(line);
        pattern.replace(QRegularExpression::escape(QStringLiteral("<T>")),
                        QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d"));
        pattern.replace(QRegularExpression::escape(QStringLiteral("<N>")), QStringLiteral("\\d+"));
        const QRegularExpression exact(QLatin1Char('^') + pattern + QLatin1Char('$'));
        QVERIFY2(!logged.filter(exact).isEmpty(), qPrintable(line));
    }
}

QTEST_MAIN(tst_SessionFlow)
#include "tst_sessionflow.moc"
