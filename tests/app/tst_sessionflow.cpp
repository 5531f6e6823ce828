#include "app/maindialog.h"
#include "base/csettings.h"
#include "base/product.h"
#include "modaldriver.h"
#include "session/cyvcache.h"
#include "tests/support/testlog.h"
#include "tools/sample/csamplegenerator.h"

#include <QAction>
#include <QCommandLinkButton>
#include <QDomDocument>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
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
#include <QToolButton>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

#include <memory>
#include <optional>

// A user's road through the session page: create, rename, describe, import (and cancel an
// import), launch in the three ways, switch report pages, print, keep page storage per session,
// remove, come back with Continue, close the window while an import runs, and meet a session
// written under another key. Every function starts from an empty store folder and
// a new window on the welcome page, and builds what it needs through the window, so each passes
// alone. ctest runs each in a process of its own, side by side. The window prepares its session
// page and sizes itself at the first launch once per run: emptyStore and launchAndChangePages
// check those and come first of their kind, so a run of the whole program passes as well.
class tst_SessionFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptyStore();
    void createSessions();
    void renameAndDescribe();
    void importDirectory();
    void cancelImport();
    void fullDiskRefusesImport();
    void launchAndChangePages();
    void missingPageFallsBack();
    void launchFailure();
    void printThroughPreview();
    void workbookThroughItsButton();
    void storageIsPerSession();
    void removeSession();
    void closeDuringImport();
    void continuePreviousSession();
    void otherKeyIsRefused();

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
    // Each is true when the window did what the user asked.
    bool openSessionPage();
    bool select(const QString &text);
    bool createSession(const QString &name);
    bool startImport(const QString &dir, QString *startedAt = nullptr);
    bool waitForImportEnd();
    bool importInto(const QString &name, const QString &dir);
    bool launch(const QString &name);
    bool waitForLoad();
    // Closes the window as the user does (which keeps its geometry) and starts the program anew.
    void restart();
    // The value the pages of the launched session find in their storage ("-" for none).
    QString stored();
    QByteArray fileBytes(const QString &path) const;
    bool screenshot(const QString &name);
    // A line the window logged, exactly; <T> stands for a time, <N> for a number, <H> for an address.
    bool logged(const QString &line) const;
    QVariant evaluate(const QString &script);
    QMap<QString, QString> infoFile(const QString &dirName) const;
    static void doubleClick(QListWidget *list, const QPoint &where)
    {
        // The view takes a double click as the second press after a click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, where);
    }
    QString sessionDir(const QString &dirName) const { return m_store + QLatin1Char('/') + dirName; }

    QTemporaryDir m_samples;
    QString m_oneDay;   // one file: imports without a pause
    QString m_twoDays;  // two files: the progress shows a file name
    QString m_manyDays; // paced files: long enough to be cancelled
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_store;
    std::optional<TestLog> m_log;
    MainDialog *m_window = nullptr;
};

void tst_SessionFlow::initTestCase()
{
    QVERIFY(m_samples.isValid());
    qApp->setQuitOnLastWindowClosed(false);
    const struct {
        QString *path;
        const char *name;
        int days;
    } samples[] = {{&m_oneDay, "one", 1}, {&m_twoDays, "two", 2}, {&m_manyDays, "many", 8}};
    for (const auto &sample : samples) {
        *sample.path = m_samples.filePath(QLatin1String(sample.name));
        QString error;
        QVERIFY2(CSampleGenerator(5, 1).writeDirectory(*sample.path, sample.days, &error) == sample.days,
                 qPrintable(error));
    }
}

void tst_SessionFlow::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_store = m_dir->filePath(QStringLiteral("vault")); // made by the first session
    QSettings(QString::fromLatin1(Product::Organization), QString::fromLatin1(Product::Application)).clear();
    CSettings::setDataVault(m_store);
    m_log.emplace(TestLog::Echoed);
    m_window = new MainDialog;
    m_window->resize(900, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QCOMPARE(currentPage(), QStringLiteral("pgWelcome"));
}

void tst_SessionFlow::cleanup()
{
    delete m_window; // waits for a running import
    m_window = nullptr;
    m_log.reset();
    m_dir.reset();
}

QListWidgetItem *tst_SessionFlow::item(const QString &text) const
{
    const auto found = child<QListWidget>("lwNodes")->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

bool tst_SessionFlow::openSessionPage()
{
    QTest::mouseClick(child<QCommandLinkButton>("clbSessionNew"), Qt::LeftButton);
    return currentPage() == QLatin1String("pgManage");
}

bool tst_SessionFlow::select(const QString &text)
{
    QListWidgetItem *target = item(text);
    if (target)
        child<QListWidget>("lwNodes")->setCurrentItem(target);
    return target && child<QListWidget>("lwNodes")->currentItem() == target;
}

bool tst_SessionFlow::createSession(const QString &name)
{
    if (currentPage() != QLatin1String("pgManage") && !openSessionPage())
        return false;
    ModalDriver::answerNext(ModalDriver::acceptText(name));
    QTest::mouseClick(child<QPushButton>("pbCreateNode"), Qt::LeftButton);
    const QListWidgetItem *current = child<QListWidget>("lwNodes")->currentItem();
    return ModalDriver::answered() && current && current->text() == name;
}

bool tst_SessionFlow::startImport(const QString &dir, QString *startedAt)
{
    ModalDriver::answerNext(ModalDriver::acceptDirectory(dir, startedAt));
    QTest::mouseClick(child<QPushButton>("btImport"), Qt::LeftButton);
    return ModalDriver::answered() && !child<QPushButton>("btImport")->isEnabled();
}

bool tst_SessionFlow::waitForImportEnd()
{
    auto *button = child<QPushButton>("btImport");
    return QTest::qWaitFor([button]() { return button->isEnabled(); }, 120000);
}

// A new session holding the reports of dir, ready to be launched.
bool tst_SessionFlow::importInto(const QString &name, const QString &dir)
{
    return createSession(name) && startImport(dir) && waitForImportEnd() &&
           child<QGroupBox>("gbStart")->isEnabled();
}

bool tst_SessionFlow::launch(const QString &name)
{
    if (!select(name))
        return false;
    QTest::mouseClick(child<QCommandLinkButton>("clbLaunchNode"), Qt::LeftButton);
    return currentPage() == QLatin1String("pgWeb") && waitForLoad();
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

void tst_SessionFlow::restart()
{
    m_window->close();
    delete m_window;
    m_window = new MainDialog;
    m_window->show();
}

QString tst_SessionFlow::stored()
{
    return evaluate(QStringLiteral("localStorage.getItem('marlek.test.session') || '-'")).toString();
}

QByteArray tst_SessionFlow::fileBytes(const QString &path) const
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

bool tst_SessionFlow::screenshot(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    // The layout the last changes asked for, before the picture is taken.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    return m_window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool tst_SessionFlow::logged(const QString &line) const
{
    QString pattern = QRegularExpression::escape(line);
    pattern.replace(QRegularExpression::escape(QStringLiteral("<T>")),
                    QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d"));
    pattern.replace(QRegularExpression::escape(QStringLiteral("<N>")), QStringLiteral("\\d+"));
    pattern.replace(QRegularExpression::escape(QStringLiteral("<H>")), QStringLiteral("[0-9a-f]+"));
    const QRegularExpression exact(QLatin1Char('^') + pattern + QLatin1Char('$'));
    return !m_log->texts().filter(exact).isEmpty();
}

void tst_SessionFlow::emptyStore()
{
    QVERIFY(screenshot(QStringLiteral("welcome")));
    QTest::mouseClick(child<QPushButton>("pbSettings"), Qt::LeftButton);
    QCOMPARE(currentPage(), QStringLiteral("pgSettings"));
    QCOMPARE(child<QLabel>("lbStorePath")->text(), m_store);
    QVERIFY(screenshot(QStringLiteral("settings")));
    QTest::mouseClick(child<QPushButton>("pbSettingsBack"), Qt::LeftButton);

    QVERIFY(openSessionPage());
    QCOMPARE(child<QListWidget>("lwNodes")->count(), 0);
    QVERIFY(child<QPushButton>("pbCreateNode")->isEnabled());
    QVERIFY(!child<QPushButton>("pbRemoveNode")->isEnabled());
    QVERIFY(!child<QGroupBox>("gbStoreNodeDetails")->isEnabled());
    QVERIFY(!child<QGroupBox>("gbProgress")->isVisible());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Marlek Analytics"));
    // An empty list says how to start.
    QVERIFY(child<QLabel>("lbNoSessions")->isVisible());
    QVERIFY(!child<QListWidget>("lwNodes")->isVisible());
    QCOMPARE(child<QLabel>("lbNoSessions")->text(),
             QString::fromUtf8("No sessions yet — Create one, then import a folder of export files"));
    QVERIFY(screenshot(QStringLiteral("session-empty")));
    // The way back to the welcome page, and in again.
    QTest::mouseClick(child<QPushButton>("pbManageBack"), Qt::LeftButton);
    QCOMPARE(currentPage(), QStringLiteral("pgWelcome"));
    QVERIFY(openSessionPage());
    const QString missing =
        QStringLiteral("CMarlekSource::readStoreFolder(): no such path - \"%1\"").arg(m_store);
    QVERIFY2(logged(missing), qPrintable(missing));
}

void tst_SessionFlow::createSessions()
{
    QVERIFY(openSessionPage());
    auto *create = child<QPushButton>("pbCreateNode");
    ModalDriver::answerNext(ModalDriver::reject());
    QTest::mouseClick(create, Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    ModalDriver::answerNext(ModalDriver::acceptText(QString()));
    QTest::mouseClick(create, Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QCOMPARE(child<QListWidget>("lwNodes")->count(), 0);

    // A store folder that cannot be made (a file holds its place): the user learns why.
    QFile blocker(m_store);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString failure;
    ModalDriver::answerNext([&failure](QWidget *dialog) {
        ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::Ok, &failure));
        ModalDriver::acceptText(QStringLiteral("Doomed"))(dialog);
    });
    QTest::mouseClick(create, Qt::LeftButton);
    QCOMPARE(failure, QString::fromUtf8("Can't create session “Doomed”."));
    QCOMPARE(child<QListWidget>("lwNodes")->count(), 0);
    QVERIFY(QFile::remove(m_store));

    QVERIFY(createSession(QStringLiteral("Beta")));
    QVERIFY(createSession(QStringLiteral("Alpha")));
    auto *list = child<QListWidget>("lwNodes");
    QCOMPARE(list->count(), 2);
    QVERIFY(list->isVisible());
    QVERIFY(!child<QLabel>("lbNoSessions")->isVisible());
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
    QVERIFY(createSession(QStringLiteral("Beta")));
    QVERIFY(createSession(QStringLiteral("Alpha")));
    // The title names the session selected, before any launch, and follows its new name.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Alpha - Marlek Analytics"));
    QListWidgetItem *alpha = item(QStringLiteral("Alpha"));
    alpha->setText(QString());
    QCOMPARE(alpha->text(), QStringLiteral("Alpha"));
    alpha->setText(QStringLiteral("Alpha sales"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Alpha sales - Marlek Analytics"));
    auto *description = child<QPlainTextEdit>("pteNodeDescription");
    QVERIFY(description->toPlainText().isEmpty());
    description->setFocus();
    QTest::keyClicks(description, QStringLiteral("Weekly"));

    QVERIFY(select(QStringLiteral("Beta"))); // closes Alpha, which writes its info file
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Beta - Marlek Analytics"));
    QVERIFY(description->toPlainText().isEmpty());
    const auto info = infoFile(QStringLiteral("00001"));
    QCOMPARE(info.value(QStringLiteral("name")), QStringLiteral("Alpha sales"));
    QCOMPARE(info.value(QStringLiteral("description")), QStringLiteral("Weekly"));

    QVERIFY(select(QStringLiteral("Alpha sales")));
    QCOMPARE(description->toPlainText(), QStringLiteral("Weekly"));
}

void tst_SessionFlow::importDirectory()
{
    QVERIFY(createSession(QStringLiteral("Alpha")));
    // A refused directory starts nothing. (The first session page of a run hides the progress,
    // see emptyStore; a later window of the same process keeps its form's default.)
    const bool progressShown = child<QGroupBox>("gbProgress")->isVisible();
    ModalDriver::answerNext(ModalDriver::reject());
    QTest::mouseClick(child<QPushButton>("btImport"), Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QVERIFY(child<QPushButton>("btImport")->isEnabled());
    QCOMPARE(child<QGroupBox>("gbProgress")->isVisible(), progressShown);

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
    // Every value the bar takes, with the text it shows then.
    QList<QPair<int, QString>> values;
    const auto tracking = connect(bar, &QProgressBar::valueChanged, this, [&values, bar](int value) {
        values.append({value, bar->format()});
    });
    QSignalSpy imported(m_window->findChild<CYvCache *>(), &CYvCache::DataImported);
    QVERIFY(startImport(m_twoDays));
    for (const char *locked : {"gbStart", "gbDescription", "btImport", "gbStoreNodes", "pbManageBack"})
        QVERIFY2(!child<QWidget>(locked)->isEnabled(), locked);
    QVERIFY(child<QGroupBox>("gbProgress")->isVisible());
    QCOMPARE(bar->format(), QStringLiteral("%p%"));
    QCOMPARE(bar->maximum(), 10000);
    QVERIFY(!child<QPushButton>("btCancel")->isChecked());
    QVERIFY(screenshot(QStringLiteral("session-import")));
    QVERIFY(waitForImportEnd());
    QTest::qWait(20); // one more look at the final state
    watch.stop();
    disconnect(tracking);
    // The open session hears of it, on the window's thread, with its import counter.
    QTRY_COMPARE(imported.count(), 1);
    QCOMPARE(imported.first().first().toInt(), 1);

    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last(), qMakePair(10000, QStringLiteral("%p% - Post-import done.")));
    bool fileNameShown = false;
    // Each phase fills the bar on its own: while files load it reads the share of them loaded.
    const auto phase = [](const QString &format) {
        return format.endsWith(QStringLiteral(".txt")) || format.contains(QStringLiteral(" files, about "))
                   ? 1
               : format.contains(QStringLiteral("Pre-import")) || format == QStringLiteral("%p%") ? 0
                                                                                                  : 2;
    };
    for (int i = 1; i < seen.size(); ++i) {
        const int before = phase(seen[i - 1].second), now = phase(seen[i].second);
        QVERIFY2(now > before || (now == before && seen[i].first >= seen[i - 1].first),
                 qPrintable(QStringLiteral("%1 %2 after %3 %4")
                                .arg(seen[i].first)
                                .arg(seen[i].second)
                                .arg(seen[i - 1].first)
                                .arg(seen[i - 1].second)));
        fileNameShown |= seen[i].second.endsWith(QStringLiteral(".txt"));
    }
    QVERIFY(fileNameShown);
    // One file of two loaded: the bar is half full.
    const auto halfway = std::find_if(values.begin(), values.end(), [](const QPair<int, QString> &s) {
        return s.second.contains(QStringLiteral("(1 of 2 files, about "));
    });
    QVERIFY(halfway != values.end());
    QCOMPARE(halfway->first, 5000);
    QVERIFY(!child<QGroupBox>("gbProgress")->isVisible());
    // The summary stays on the page, without a dialog, until the next action.
    auto *summary = child<QLabel>("lbImportSummary");
    QVERIFY(summary->isVisible());
    QVERIFY2(summary->text().startsWith(QStringLiteral("Imported 2 of 2 files in ")),
             qPrintable(summary->text()));
    QVERIFY(summary->text().contains(QStringLiteral(" item lines added.")));
    QVERIFY(child<QGroupBox>("gbStart")->isEnabled());
    QVERIFY(child<QWidget>("gbStoreNodes")->isEnabled());
    QVERIFY(child<QWidget>("gbDescription")->isEnabled());
    QCOMPARE(CSettings::lastImportDir(), m_twoDays);
    // The list shows what the session now holds, under its name.
    const QStringList details =
        item(QStringLiteral("Alpha"))->data(Qt::UserRole + 1).toString().split(QLatin1Char('\n'));
    QCOMPARE(details.size(), 3);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ \\w+ \\d{4} – \\d+ \\w+ \\d{4}$"))
                 .match(details[0])
                 .hasMatch(),
             qPrintable(details[0]));
    QVERIFY2(QRegularExpression(QStringLiteral("^Receipts: [1-9][\\d,]* · Stores: 1$"))
                 .match(details[1])
                 .hasMatch(),
             qPrintable(details[1]));
    QVERIFY2(details[2].startsWith(QStringLiteral("Last import: ")), qPrintable(details[2]));
    for (const QString &line :
         {QStringLiteral("MainDialog::on_btImport_clicked(): empty dir"),
          QStringLiteral("MainDialog::importDir( \"%1\" ): started - \"<T>\"").arg(m_twoDays),
          QStringLiteral("MainDialog::importDir(): ended - \"<T>\" , totaling  <N> secs."),
          QStringLiteral("MainDialog::finishProgress( false )")})
        QVERIFY2(logged(line), qPrintable(line));
}

// With less free disk than the import would take, the window refuses it at once and says what is
// needed where; the session is left without data.
void tst_SessionFlow::fullDiskRefusesImport()
{
    QVERIFY(createSession(QStringLiteral("Full")));
    auto files = [this]() {
        QStringList listed;
        for (const QFileInfo &file : QDir(sessionDir(QStringLiteral("00000"))).entryInfoList(QDir::Files))
            listed << QStringLiteral("%1 %2").arg(file.fileName()).arg(file.size());
        return listed;
    };
    const QStringList before = files();
    qputenv("MARLEK_TEST_FREE_BYTES", "1000");
    const bool ended = startImport(m_twoDays) && waitForImportEnd();
    qunsetenv("MARLEK_TEST_FREE_BYTES");
    QVERIFY(ended);
    const QString text = child<QLabel>("lbImportSummary")->text();
    QVERIFY2(text.startsWith(QStringLiteral("Import refused: not enough free disk space. ")),
             qPrintable(text));
    const QRegularExpression needs(QStringLiteral("needs? about [0-9.]+ MiB free and ha(s|ve) 1,000 bytes"));
    QVERIFY2(needs.match(text).hasMatch(), qPrintable(text));
    QVERIFY(logged(QStringLiteral("MainDialog::finishProgress( true )")));
    QCOMPARE(files(), before);
}

void tst_SessionFlow::cancelImport()
{
    QVERIFY(importInto(QStringLiteral("Alpha"), m_oneDay));
    QVERIFY(createSession(QStringLiteral("Beta")));
    QString startedAt;
    QSignalSpy imported(m_window->findChild<CYvCache *>(), &CYvCache::DataImported);
    QVERIFY(startImport(m_manyDays, &startedAt));
    QCOMPARE(startedAt, m_oneDay); // the folder of the last import
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(child<QPushButton>("btCancel"), Qt::LeftButton);
    QVERIFY(child<QPushButton>("btCancel")->isChecked());
    QVERIFY(waitForImportEnd());
    QVERIFY(clock.elapsed() < 10000); // eight paced files would take longer than that
    QVERIFY(!child<QGroupBox>("gbStart")->isEnabled());
    QCOMPARE(child<QLabel>("lbImportSummary")->text(),
             QStringLiteral("The import was cancelled: nothing from it was kept."));
    QVERIFY(logged(QStringLiteral("MainDialog::finishProgress( true )")));
    QCOMPARE(imported.count(), 0);

    QVERIFY(select(QStringLiteral("Alpha"))); // closes Beta, which writes its info file
    QCOMPARE(infoFile(QStringLiteral("00001")).value(QStringLiteral("importcounter"), QStringLiteral("0")),
             QStringLiteral("0"));
    QVERIFY(child<QGroupBox>("gbStart")->isEnabled());
    QCOMPARE(item(QStringLiteral("Beta"))->data(Qt::UserRole + 1).toString(),
             QStringLiteral("No data imported yet"));
    const QString alphaDays =
        item(QStringLiteral("Alpha"))->data(Qt::UserRole + 1).toString().section('\n', 0, 0);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ \\w+ \\d{4}$")).match(alphaDays).hasMatch(),
             qPrintable(alphaDays));         // one day, named once
    QVERIFY(select(QStringLiteral("Beta"))); // closes Alpha: its figures are kept in its info file
    const auto info = infoFile(QStringLiteral("00000"));
    QVERIFY(info.value(QStringLiteral("receipts")).toInt() > 0);
    QCOMPARE(info.value(QStringLiteral("stores")), QStringLiteral("1"));
    QVERIFY(QDate::fromString(info.value(QStringLiteral("firstday")), Qt::ISODate).isValid());
    QVERIFY(QDateTime::fromString(info.value(QStringLiteral("lastimport")), Qt::ISODate).isValid());
    QVERIFY(select(QStringLiteral("Alpha")));
    QVERIFY(screenshot(QStringLiteral("session")));
}

void tst_SessionFlow::launchAndChangePages()
{
    QVERIFY(createSession(QStringLiteral("Beta")));
    QVERIFY(importInto(QStringLiteral("Alpha"), m_oneDay));
    QVERIFY(launch(QStringLiteral("Alpha")));
    QCOMPARE(child<QWebView>("webView")->url(), QUrl(QStringLiteral("file:///p1.html")));
    QCOMPARE(CSettings::workDir(), sessionDir(QStringLiteral("00001")));
    // The first launch of a run gives the window its working size, centred on its screen, as far
    // as the screen's available area holds it with its frame (the test screen is smaller).
    const QRect area = m_window->screen()->availableGeometry();
    QVERIFY2(area.contains(m_window->frameGeometry()),
             qPrintable(QStringLiteral("%1x%2").arg(area.width()).arg(area.height())));
    QCOMPARE(m_window->size(),
             QSize(1280, 768).boundedTo(area.size() - (m_window->frameGeometry().size() - m_window->size())));
    const QPoint offCentre = m_window->geometry().center() - m_window->screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 4,
             qPrintable(QString::number(offCentre.manhattanLength()))); // frame
    QCOMPARE(evaluate(QStringLiteral("typeof yvDataBridge")).toString(), QStringLiteral("object"));
    QTest::qWait(500);
    QVERIFY(screenshot(QStringLiteral("analysis")));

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
        QCOMPARE(m_window->windowTitle(), prefix + QStringLiteral("Alpha - Marlek Analytics"));
    }
    evaluate(QStringLiteral("yvDataBridge.ChangePage(2)"));
    QVERIFY(waitForLoad());
    evaluate(QStringLiteral("yvDataBridge.ChangePage(0)"));
    QCOMPARE(currentPage(), QStringLiteral("pgManage"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Alpha - Marlek Analytics"));

    // A second launch, by double click, leaves the geometry alone and opens the last page.
    m_window->resize(1100, 700);
    auto *list = child<QListWidget>("lwNodes");
    doubleClick(list, list->visualItemRect(item(QStringLiteral("Beta"))).center());
    QCOMPARE(currentPage(), QStringLiteral("pgManage")); // Beta holds no data
    QVERIFY(select(QStringLiteral("Alpha")));
    doubleClick(list, list->visualItemRect(item(QStringLiteral("Alpha"))).center());
    QCOMPARE(currentPage(), QStringLiteral("pgWeb"));
    QVERIFY(waitForLoad());
    QCOMPARE(child<QWebView>("webView")->url(), QUrl(QStringLiteral("file:///p2.html")));
    QCOMPARE(m_window->size(), QSize(1100, 700));
    for (const QString &line :
         {QStringLiteral("MainDialog::changePageSlot( -5 )"), QStringLiteral("MainDialog::showWebPage( -5 )"),
          QStringLiteral("MainDialog::showWebPage(): m_workdir - \"%1/00001\"").arg(m_store),
          QStringLiteral("MainDialog::showWebPage(): urlcheck - \"file:///p2.html\""),
          QStringLiteral("MainDialog::on_lwNodes_itemDoubleClicked()")})
        QVERIFY2(logged(line), qPrintable(line));
}

// A page the packages do not hold shows the first page and is not kept as the last page.
void tst_SessionFlow::missingPageFallsBack()
{
    QVERIFY(importInto(QStringLiteral("Alpha"), m_oneDay));
    QVERIFY(createSession(QStringLiteral("Beta")));
    QVERIFY(launch(QStringLiteral("Alpha")));
    evaluate(QStringLiteral("yvDataBridge.ChangePage(2)"));
    QVERIFY(waitForLoad());
    auto *view = child<QWebView>("webView");
    evaluate(QStringLiteral("yvDataBridge.ChangePage(9)"));
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), QUrl(QStringLiteral("file:///p1.html")), 20000);
    QCOMPARE(currentPage(), QStringLiteral("pgWeb"));
    QVERIFY(
        logged(QStringLiteral("MainDialog::pageLoadFailed(): can't load page 9 - page 1 is shown instead")));
    evaluate(QStringLiteral("yvDataBridge.ChangePage(0)"));
    QVERIFY(select(QStringLiteral("Beta"))); // closes Alpha, which writes its info file
    QCOMPARE(infoFile(QStringLiteral("00000")).value(QStringLiteral("lastpage")), QStringLiteral("1"));
    QVERIFY(launch(QStringLiteral("Alpha")));
    QCOMPARE(view->url(), QUrl(QStringLiteral("file:///p1.html")));
}

void tst_SessionFlow::launchFailure()
{
    QVERIFY(importInto(QStringLiteral("Alpha"), m_oneDay));
    const QString cache = sessionDir(QStringLiteral("00000/cache.dat"));
    QVERIFY(QFile::rename(cache, cache + QStringLiteral(".away")));
    QString message;
    ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::Ok, &message));
    QTest::mouseClick(child<QCommandLinkButton>("clbLaunchNode"), Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QCOMPARE(message, QStringLiteral("Can't open session!"));
    QCOMPARE(currentPage(), QStringLiteral("pgManage"));
    for (const QString &line :
         {QStringLiteral("MainDialog::prepareWebPage(): can't open wd"),
          QStringLiteral("MainDialog::on_clbLaunchNode_clicked(): couldn't prepare web page")})
        QVERIFY2(logged(line), qPrintable(line));

    // Once the file is back, the same session launches.
    QVERIFY(QFile::rename(cache + QStringLiteral(".away"), cache));
    QVERIFY(launch(QStringLiteral("Alpha")));
}

void tst_SessionFlow::printThroughPreview()
{
    QVERIFY(importInto(QStringLiteral("Alpha"), m_oneDay));
    QVERIFY(launch(QStringLiteral("Alpha")));
    QAction *print = nullptr;
    for (QAction *action : child<QWebView>("webView")->actions())
        if (action->shortcut() == QKeySequence(QKeySequence::Print))
            print = action;
    QVERIFY(print);
    // Besides the shortcut, a button the user sees.
    auto *button = child<QToolButton>("tbPrint");
    QVERIFY(button->isVisible());
    QCOMPARE(button->defaultAction(), print);

    const auto openPreview = [this, button]() -> QPrintPreviewDialog * {
        QTest::mouseClick(button, Qt::LeftButton);
        for (auto *dialog : m_window->findChildren<QPrintPreviewDialog *>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    };
    QPointer<QPrintPreviewDialog> first = openPreview();
    QVERIFY(first);
    // Session and page name the document: its title, and the file a print to PDF proposes.
    const QString pageTitle = child<QWebView>("webView")->title();
    QVERIFY(!pageTitle.isEmpty());
    const QString docName = QStringLiteral("Alpha – ") + pageTitle;
    QCOMPARE(first->printer()->docName(), docName);
    const QString pdf = m_dir->filePath(QStringLiteral("page.pdf"));
    first->printer()->setOutputFormat(QPrinter::PdfFormat);
    first->printer()->setOutputFileName(pdf);
    first->findChild<QPrintPreviewWidget *>()->print();
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    QVERIFY(bytes.contains("/Type /Page\n") || bytes.contains("/Type /Page "));
    QByteArray title("\xfe\xff");
    for (const QChar c : docName)
        title.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    QVERIFY(bytes.contains("/Title (" + title + ")"));
    first->reject();

    QPointer<QPrintPreviewDialog> second = openPreview();
    QVERIFY(second);
    QVERIFY(second != first);
    QTRY_VERIFY(first.isNull()); // deleted once it had finished
    second->reject();
}

// The Workbook button saves the page shown as one workbook where the user says; a place no file
// can be written to gets a message naming it.
void tst_SessionFlow::workbookThroughItsButton()
{
    QVERIFY(importInto(QStringLiteral("Alpha"), m_oneDay));
    QVERIFY(launch(QStringLiteral("Alpha")));
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(QStringLiteral("window.marlekReady === true")).toBool(), 30000);
    auto *button = child<QToolButton>("tbWorkbook");
    QVERIFY(button->isVisible());
    const QString target = m_dir->filePath(QStringLiteral("overview.xlsx"));
    QString proposed;
    ModalDriver::answerNext([&](QWidget *dialog) {
        auto *chooser = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Save the page as a workbook"));
        proposed = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(target);
        static_cast<QDialog *>(chooser)->accept();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QCOMPARE(proposed,
             QStringLiteral("Alpha - ") + child<QWebView>("webView")->title() + QStringLiteral(".xlsx"));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), target, QStringLiteral("xl/workbook.xml")});
    QVERIFY(unzip.waitForFinished(30000));
    const QByteArray book = unzip.readAllStandardOutput();
    QVERIFY2(book.contains("<sheet name=\"About\" sheetId=\"1\"") && book.contains("sheetId=\"2\""),
             book.constData());
    QCOMPARE(CSettings::lastExportDir(), m_dir->path());

    QString said;
    ModalDriver::answerNext([&](QWidget *dialog) {
        auto *chooser = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(chooser);
        chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("/proc/marlek-test.xlsx"));
        ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::Ok, &said));
        static_cast<QDialog *>(chooser)->accept();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QVERIFY2(said.contains(QStringLiteral("/proc/marlek-test.xlsx")) &&
                 said.contains(QStringLiteral("Choose another folder or file name.")),
             qPrintable(said));
}

// Two sessions launched in turn in one run: the pages of each find only what they stored
// themselves, in the session's own storage folder, and find it again after a restart.
void tst_SessionFlow::storageIsPerSession()
{
    QVERIFY(importInto(QStringLiteral("Beta"), m_oneDay));
    QVERIFY(importInto(QStringLiteral("Alpha"), m_oneDay));
    struct Step {
        const char *session;
        const char *found;
        const char *store;
    };
    for (const Step &step : {Step{"Beta", "-", "beta"}, Step{"Alpha", "-", "alpha"},
                             Step{"Beta", "beta", nullptr}, Step{"Alpha", "alpha", nullptr}}) {
        evaluate(QStringLiteral("yvDataBridge.ChangePage(0)"));
        QVERIFY(launch(QString::fromLatin1(step.session)));
        QCOMPARE(stored(), QString::fromLatin1(step.found));
        if (step.store)
            evaluate(QStringLiteral("localStorage.setItem('marlek.test.session', '%1')")
                         .arg(QLatin1String(step.store)));
    }
    restart();
    const QString alpha = QStringLiteral("alpha");
    const QByteArray utf16(reinterpret_cast<const char *>(alpha.utf16()), alpha.size() * 2);
    QTRY_VERIFY(fileBytes(sessionDir(QStringLiteral("00001/wk.ls/file__0.localstorage"))).contains(utf16));
    QTest::mouseClick(child<QCommandLinkButton>("clbSessionContinue"), Qt::LeftButton);
    QVERIFY(waitForLoad());
    QCOMPARE(stored(), alpha);
}

void tst_SessionFlow::removeSession()
{
    QVERIFY(createSession(QStringLiteral("Beta")));
    QVERIFY(createSession(QStringLiteral("Alpha")));
    // Names are plain text in the question, and a storage folder with hidden files goes too.
    QVERIFY(createSession(QStringLiteral("Shop A & <B>")));
    QFile hidden(sessionDir(QStringLiteral("00002/wk.ls/.file__0.localstorage-lock")));
    QVERIFY(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    auto *remove = child<QPushButton>("pbRemoveNode");
    QString question;
    Qt::TextFormat format = Qt::AutoText;
    ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::Cancel, &question, &format));
    QTest::mouseClick(remove, Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QCOMPARE(question, QStringLiteral("Delete session Shop A & <B>?"));
    QCOMPARE(format, Qt::PlainText);
    ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::Ok));
    QTest::mouseClick(remove, Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QVERIFY(!QFileInfo::exists(sessionDir(QStringLiteral("00002"))));

    QVERIFY(select(QStringLiteral("Beta")));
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
    QCOMPARE(child<QListWidget>("lwNodes")->currentItem()->text(), QStringLiteral("Alpha"));

    // The freed name is the first free one again.
    QVERIFY(createSession(QStringLiteral("Gamma")));
    QCOMPARE(item(QStringLiteral("Gamma"))->data(Qt::UserRole).toString(), QStringLiteral("00000"));
}

void tst_SessionFlow::closeDuringImport()
{
    QVERIFY(createSession(QStringLiteral("Gamma")));
    QVERIFY(startImport(m_manyDays));
    ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::No));
    QVERIFY(!m_window->close());
    QVERIFY(ModalDriver::answered());
    QVERIFY(m_window->isVisible());
    QVERIFY(child<QGroupBox>("gbProgress")->isVisible());

    // Closing cancels the import at once, also one that has only just started.
    ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::Yes));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_window->close());
    QVERIFY(ModalDriver::answered());
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed()))); // eight paced files: 14 s
    delete m_window; // writes the open session's info file
    m_window = nullptr;
    QVERIFY(logged(QStringLiteral("MainDialog::~MainDialog(): done")));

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

// The next run of the program (a new window) resumes the last launched session on its last page.
void tst_SessionFlow::continuePreviousSession()
{
    QVERIFY(!child<QCommandLinkButton>("clbSessionContinue")->isEnabled());
    QVERIFY(importInto(QStringLiteral("Alpha"), m_oneDay));
    QVERIFY(launch(QStringLiteral("Alpha")));
    evaluate(QStringLiteral("yvDataBridge.ChangePage(2)"));
    QVERIFY(waitForLoad());
    m_window->setGeometry(QRect(60, 40, 700, 500)); // within the test screen
    const QRect placed = m_window->geometry();
    restart(); // closes the session, which writes its info file
    const auto info = infoFile(QStringLiteral("00000"));
    QCOMPARE(info.value(QStringLiteral("importcounter")), QStringLiteral("1"));
    QCOMPARE(info.value(QStringLiteral("lastpage")), QStringLiteral("2"));

    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QCOMPARE(m_window->geometry(), placed); // where the user left it
    auto *resume = child<QCommandLinkButton>("clbSessionContinue");
    QVERIFY(resume->isEnabled());
    QCOMPARE(resume->description(), QString::fromUtf8("Open “Alpha” where you left off"));
    QVERIFY(screenshot(QStringLiteral("welcome-continue")));
    QTest::mouseClick(resume, Qt::LeftButton);
    QCOMPARE(currentPage(), QStringLiteral("pgWeb"));
    QVERIFY(waitForLoad());
    QCOMPARE(child<QWebView>("webView")->url(), QUrl(QStringLiteral("file:///p2.html")));
}

// A session the key does not open is refused at the launch, and its saved filters stay as they were.
void tst_SessionFlow::otherKeyIsRefused()
{
    QVERIFY(importInto(QStringLiteral("Alpha"), m_oneDay));
    QVERIFY(launch(QStringLiteral("Alpha")));
    delete m_window; // writes the filters
    m_window = nullptr;
    const QString control = sessionDir(QStringLiteral("00000/sc.dat"));
    const QByteArray saved = fileBytes(control);
    QVERIFY(!saved.isEmpty());
    QSettings(QString::fromLatin1(Product::Organization), QString::fromLatin1(Product::Application))
        .setValue(QStringLiteral("sessionKey"), QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA="));

    m_window = new MainDialog;
    m_window->show();
    QString message;
    ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::Ok, &message));
    QTest::mouseClick(child<QCommandLinkButton>("clbSessionContinue"), Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QCOMPARE(message, QStringLiteral("Can't open session!"));
    QCOMPARE(currentPage(), QStringLiteral("pgWelcome"));
    const QString refused =
        QStringLiteral("CYvCache(0x<H>) ::OpenWorkingDirectory( \"%1\" ): can't read cache")
            .arg(sessionDir(QStringLiteral("00000")));
    QVERIFY2(logged(refused), qPrintable(refused));
    delete m_window;
    m_window = nullptr;
    QCOMPARE(fileBytes(control), saved);
}

QTEST_MAIN(tst_SessionFlow)
#include "tst_sessionflow.moc"
