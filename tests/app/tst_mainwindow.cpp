/*
 * Drives the main window with simulated clicks, finds its widgets by object name and compares what
 * they show with the stored settings and the files written. Where a click or call opens a modal
 * dialog, the answer is armed through ModalDriver beforehand, because control comes back only
 * after the dialog closes. The tests share one temporary folder and one settings store, which is
 * cleared once at the start, so what a test leaves in the settings reaches the windows built after
 * it.
 */
#include "app/aboutdialog.h"
#include "app/maindialog.h"
#include "base/csettings.h"
#include "base/product.h"
#include "modaldriver.h"
#include "session/cyvcache.h"
#include "tests/support/filesizelimit.h"

#include <QAction>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

// The window as a new user first meets it: welcome page, settings page, about box, and the
// Russian texts. Runs in its own process because the session list is read once per run.
class tst_MainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls the slots in the order declared here. This one expects the default store
    // folder, so it must come before storeFolderChooser, which saves another and leaves it set.
    void firstStart();
    void pauseTimeOfTheFolder();
    void restoredGeometryFitsTheScreen();
    void storeFolderChooser();
    void aboutDialogIsOneInstance();
    void russianTexts();
    void csvSaveDialog_data();
    void csvSaveDialog();

private:
    // Searches the whole tree below the window, by type and object name. In builds with assertions
    // on, a misspelt or renamed widget stops the run here, before a null pointer is used.
    template <class T> static T *child(QWidget *window, const char *name)
    {
        T *found = window->findChild<T *>(QString::fromLatin1(name));
        Q_ASSERT(found);
        return found;
    }
    static QString currentPage(QWidget *window)
    {
        return child<QStackedWidget>(window, "swPager")->currentWidget()->objectName();
    }

    QTemporaryDir m_dir;
};

void tst_MainWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Settings of an earlier run could bring along a session, a folder or a geometry and break the
    // first-start checks.
    QSettings(QString::fromLatin1(Product::Organization), QString::fromLatin1(Product::Application)).clear();
}

void tst_MainWindow::firstStart()
{
    MainDialog window;
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("Marlek Analytics"));
    QCOMPARE(currentPage(&window), QStringLiteral("pgWelcome"));
    QVERIFY(!child<QCommandLinkButton>(&window, "clbSessionContinue")->isEnabled());
    QVERIFY(child<QCommandLinkButton>(&window, "clbSessionNew")->isEnabled());
    QCOMPARE(window.maximumWidth(), 1280);
    // Qt holds a resize within the maximum: 2000 is asked for, at most 1280 may result.
    window.resize(2000, 700);
    QVERIFY(window.width() <= 1280);
    QVERIFY(!child<QLabel>(&window, "lbAppLogo")->pixmap(Qt::ReturnByValue).isNull());

    QTest::mouseClick(child<QPushButton>(&window, "pbSettings"), Qt::LeftButton);
    QCOMPARE(currentPage(&window), QStringLiteral("pgSettings"));
    // A clean absolute path, without the "bin/.." of the program's folder.
    const QString vault =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../vault"));
    // With the program in /opt/app/bin, the joined path /opt/app/bin/../vault is cleaned to
    // /opt/app/vault, and the label shows it with the platform's separators.
    QCOMPARE(child<QLabel>(&window, "lbStorePath")->text(), QDir::toNativeSeparators(vault));
    QVERIFY(!vault.contains(QStringLiteral("..")));
    QTest::mouseClick(child<QPushButton>(&window, "pbSettingsBack"), Qt::LeftButton);
    QCOMPARE(currentPage(&window), QStringLiteral("pgWelcome"));
    // The pause between imported files is on until switched off, and the switch is kept. It is
    // set where it acts: beside the import button.
    auto *pause = child<QCheckBox>(&window, "cbImportPause");
    QCOMPARE(pause->parentWidget(), child<QPushButton>(&window, "btImport")->parentWidget());
    QVERIFY(pause->isChecked());
    // No import folder is kept yet, so the text gives just the rule; pauseTimeOfTheFolder checks
    // the one with a count.
    QCOMPARE(child<QLabel>(&window, "lbImportPauseTime")->text(),
             QStringLiteral("Adds two seconds after each file but the last."));
    pause->click();
    QVERIFY(!CSettings::importPause());
    {
        MainDialog second;
        QVERIFY(!child<QCheckBox>(&second, "cbImportPause")->isChecked());
    }
    // Switches the pause back on, which pauseTimeOfTheFolder expects at its start.
    pause->click();
    QVERIFY(CSettings::importPause());
}

void tst_MainWindow::pauseTimeOfTheFolder()
{
    const QString folder = m_dir.filePath(QStringLiteral("reports"));
    QVERIFY(QDir().mkpath(folder));
    // Names run from 100_20240101.txt to 399_20240101.txt. The files stay empty, as the text
    // checked depends on their number.
    for (int i = 0; i < 300; ++i) {
        QFile file(folder + QStringLiteral("/%1_20240101.txt").arg(100 + i));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Set before the window is built, because the label is read without any action on it.
    CSettings::setLastImportDir(folder);
    MainDialog window;
    // 300 files leave 299 pauses: 299 x 2 s = 598 s, which is 9 min 58 s.
    auto *time = child<QLabel>(&window, "lbImportPauseTime");
    // Two seconds after each of the files but the last.
    QCOMPARE(time->text(),
             QStringLiteral("Adds about 9 min 58 s to an import of the 300 files in %1.").arg(folder));
    child<QCheckBox>(&window, "cbImportPause")->click();
    QCOMPARE(
        time->text(),
        QStringLiteral("The 300 files in %1 load without waiting (the pause would add about 9 min 58 s).")
            .arg(folder));
    child<QCheckBox>(&window, "cbImportPause")->click();
    // With the folder still kept, the label would hold its path, whose Latin letters would fail
    // russianTexts.
    CSettings::setLastImportDir(QString());
}

// A window kept larger than the screen it opens on now (a smaller one, or a lower resolution)
// opens within the screen's available area, title bar included.
void tst_MainWindow::restoredGeometryFitsTheScreen()
{
    QWidget large;
    // The widget is never shown; it only produces a saved geometry. Its lower edge lies at 300 +
    // 1400 = 1700, below the bottom of a 1080-pixel screen.
    large.setGeometry(QRect(QPoint(40, 300), QSize(1280, 1400)));
    CSettings::setGeometry(large.saveGeometry());
    MainDialog window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->availableGeometry();
    QVERIFY2(area.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                                   .arg(window.frameGeometry().left())
                                                                   .arg(window.frameGeometry().top())
                                                                   .arg(window.frameGeometry().width())
                                                                   .arg(window.frameGeometry().height())
                                                                   .arg(area.width())
                                                                   .arg(area.height())));
    // Later windows must not open with the oversized geometry.
    CSettings::setGeometry(QByteArray());
}

void tst_MainWindow::storeFolderChooser()
{
    MainDialog window;
    window.show();
    QTest::mouseClick(child<QPushButton>(&window, "pbSettings"), Qt::LeftButton);
    auto *label = child<QLabel>(&window, "lbStorePath");
    const QString initial = label->text();
    QSettings settings;

    ModalDriver::answerNext(ModalDriver::reject());
    QTest::mouseClick(child<QPushButton>(&window, "pbStorePath"), Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QCOMPARE(label->text(), initial);
    // A refused dialog must not store even the default folder. This also needs that no earlier
    // test has set the key.
    QVERIFY(!settings.contains(QStringLiteral("dataVault")));

    const QString chosen = m_dir.filePath(QStringLiteral("vault"));
    // Made beforehand, because Qt's folder chooser refuses a folder that does not exist.
    QVERIFY(QDir().mkpath(chosen));
    ModalDriver::answerNext(ModalDriver::acceptDirectory(chosen));
    QTest::mouseClick(child<QPushButton>(&window, "pbStorePath"), Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    // Canonical paths compare the folders themselves, since the temporary folder may be reached
    // through a symbolic link.
    QCOMPARE(QDir(label->text()).canonicalPath(), QDir(chosen).canonicalPath());
    settings.sync();
    QCOMPARE(settings.value(QStringLiteral("dataVault")).toString(), label->text());

    // A new window shows the choice only if it comes from the settings. The key stays set, so
    // later windows start with this folder too.
    MainDialog next;
    QTest::mouseClick(child<QPushButton>(&next, "pbSettings"), Qt::LeftButton);
    QCOMPARE(child<QLabel>(&next, "lbStorePath")->text(), label->text());
}

void tst_MainWindow::aboutDialogIsOneInstance()
{
    MainDialog window;
    window.show();
    auto *about = child<QPushButton>(&window, "pbAbout");
    QVERIFY(!about->icon().isNull());
    QVERIFY(about->text().isEmpty());

    // Turns null if the window deletes the dialog on closing, and the check after the click then
    // fails.
    QPointer<QWidget> first;
    ModalDriver::answerNext([&first](QWidget *dialog) {
        first = dialog;
        const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        dialog->grab().save(shots + QStringLiteral("/about.png"));
        qobject_cast<QDialog *>(dialog)->accept();
    });
    QTest::mouseClick(about, Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    auto *dialog = qobject_cast<AboutDialog *>(first.data());
    QVERIFY(dialog);
    QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Marlek Analytics"));
    QVERIFY(
        child<QLabel>(dialog, "lbAppVer")->text().contains(QStringLiteral(">Marlek Analytics</a>1.4.0.33")));
    QCOMPARE(child<QLabel>(dialog, "lbCompanyLinks")->text().count(QStringLiteral("<a href=")), 3);
    QVERIFY(!child<QLabel>(dialog, "lbCompanyLogo")->pixmap(Qt::ReturnByValue).isNull());

    // The first visit ended with accept(), this one with reject(): neither may delete the dialog
    // or lead to a second one.
    ModalDriver::answerNext([](QWidget *shown) { qobject_cast<QDialog *>(shown)->reject(); }); // Escape
    QTest::mouseClick(about, Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QCOMPARE(window.findChildren<AboutDialog *>().size(), 1);
    QCOMPARE(window.findChild<AboutDialog *>(), dialog);
}

void tst_MainWindow::russianTexts()
{
    QTranslator program;
    QTranslator framework;
    QVERIFY(program.load(QStringLiteral("lang_ru_RU"), QStringLiteral(":/lang")));
    QVERIFY(framework.load(QStringLiteral("qt_ru"), QStringLiteral(":/lang")));
    // Installed before the window is built, since a widget's texts are translated as it is set up.
    QCoreApplication::installTranslator(&program);
    QCoreApplication::installTranslator(&framework);

    MainDialog window;
    QCOMPARE(child<QCommandLinkButton>(&window, "clbSessionNew")->text(),
             QString::fromUtf8("Новая или измененная сессия"));
    QCOMPARE(child<QGroupBox>(&window, "gbStoreNodes")->title(), QString::fromUtf8("Сессии"));
    // Every text the window shows is Russian; only the product name and "..." stay.
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    QStringList english;
    const auto check = [&](const QString &text) {
        if (text.contains(latin) && text != QStringLiteral("Marlek Analytics"))
            english << text;
    };
    for (auto *button : window.findChildren<QAbstractButton *>()) {
        check(button->text());
        if (auto *link = qobject_cast<QCommandLinkButton *>(button))
            check(link->description());
    }
    for (auto *label : window.findChildren<QLabel *>())
        if (label->objectName() != QStringLiteral("lbStorePath"))
            check(label->text());
    for (auto *group : window.findChildren<QGroupBox *>())
        check(group->title());
    for (auto *action : window.findChildren<QAction *>())
        check(action->text());
    QVERIFY2(english.isEmpty(), qPrintable(english.join(QStringLiteral(" | "))));

    AboutDialog about;
    QCOMPARE(child<QPushButton>(&about, "pbAboutQt")->text(), QString::fromUtf8("О Qt"));
    QVERIFY(child<QLabel>(&about, "lbAppVer")->text().contains(QString::fromUtf8("Все права защищены.")));

    // translate() gives back the source text when the context or the string has no entry, so a
    // lost translation fails the comparison.
    const auto importText = [](const char *source) {
        return QCoreApplication::translate("CMarlekSource", source);
    };
    QCOMPARE(importText("Pre-import phase..."), QString::fromUtf8("Фаза пре-импорта..."));
    QCOMPARE(importText("Post-import done."), QString::fromUtf8("Пост-импорт заврешен."));
    QCOMPARE(importText("Processing phase"), QString::fromUtf8("Фаза обработки"));

    // The en row of csvSaveDialog runs later and needs the English texts back.
    QCoreApplication::removeTranslator(&program);
    QCoreApplication::removeTranslator(&framework);
}

void tst_MainWindow::csvSaveDialog_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("failure");
    QTest::newRow("en") << "en"
                        << "Save data as CSV"
                        << "choose another folder or file name";
    QTest::newRow("ru") << "ru" << QString::fromUtf8("Сохранить данные в CSV")
                        << QString::fromUtf8("выберите другую папку или другое имя файла");
}

// A page's data offered through the bridge: the window asks where, writes the bytes with the
// byte-order mark and tells the page where; a folder that cannot be written says so.
void tst_MainWindow::csvSaveDialog()
{
    QFETCH(QString, lang);
    QFETCH(QString, title);
    QFETCH(QString, failure);
    // Declared outside the branch because a QTranslator uninstalls itself when destroyed; declared
    // inside, both would be gone before the window is built.
    QTranslator program, framework;
    if (lang == QLatin1String("ru")) {
        QVERIFY(program.load(QStringLiteral("lang_ru_RU"), QStringLiteral(":/lang")));
        QVERIFY(framework.load(QStringLiteral("qt_ru"), QStringLiteral(":/lang")));
        QCoreApplication::installTranslator(&program);
        QCoreApplication::installTranslator(&framework);
    }
    MainDialog window;
    window.show();
    auto *cache = window.findChild<CYvCache *>();
    QVERIFY(cache);
    // Each row has its own file, so the first save meets no existing file and no question about
    // replacing it.
    const QString target = m_dir.filePath(QStringLiteral("Tills-%1.csv").arg(lang));
    QString proposed;
    ModalDriver::answerNext([&](QWidget *dialog) {
        auto *chooser = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), title);
        proposed = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        dialog->grab().save(shots + QStringLiteral("/export-dialog-%1.png").arg(lang));
        chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(target);
        // Called through QDialog because accept() is protected in QFileDialog.
        static_cast<QDialog *>(chooser)->accept();
    });
    // Blocks until the dialog is answered, then returns the chosen path. The slash in the proposed
    // name must come out as an underscore, or the dialog would read "Demo - Staff" as a folder.
    QCOMPARE(cache->SaveExport(QStringLiteral("Demo - Staff/tills.csv"),
                               QStringLiteral("Till,Revenue\r\n2,1.5\r\n")),
             target);
    QVERIFY(ModalDriver::answered());
    QCOMPARE(proposed, QStringLiteral("Demo - Staff_tills.csv"));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Three mark bytes and 21 of text, 24 in all, with CR LF unchanged; the file is opened without
    // text mode, so the bytes are compared as they are.
    QCOMPARE(saved.readAll(), QByteArray("\xEF\xBB\xBFTill,Revenue\r\n2,1.5\r\n"));

    // A place no file can be written to (the process table), chosen in the dialog: the window says
    // what happened and what to do.
    QString said;
    ModalDriver::answerNext([&](QWidget *dialog) {
        auto *chooser = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(chooser);
        chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("/proc/marlek-test.csv"));
        // Armed while the chooser is still the active dialog, so the answer skips the chooser and
        // takes the message box that follows.
        ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::Ok, &said));
        static_cast<QDialog *>(chooser)->accept();
    });
    QVERIFY(cache->SaveExport(QStringLiteral("x.csv"), QStringLiteral("a")).isEmpty());
    QVERIFY(ModalDriver::answered());
    QVERIFY2(said.contains(QStringLiteral("/proc/marlek-test.csv")) && said.contains(failure),
             qPrintable(said));

    // A full disk under a file saved before: the window says so, and the file stays as it was.
    ModalDriver::answerNext([&](QWidget *dialog) {
        auto *chooser = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(chooser);
        chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(target);
        // The target exists now, so accept() first asks whether to replace it. Three dialogs
        // follow each other, each answer arming the next: chooser, question, failure message.
        ModalDriver::answerNext([&](QWidget *replace) {
            ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::Ok, &said));
            ModalDriver::clickButton(QMessageBox::Yes)(replace);
        });
        static_cast<QDialog *>(chooser)->accept();
    });
    {
        // The limit lasts for this one save. With the mark, 64 letters make 67 bytes, well over
        // 16.
        FileSizeLimit full(16);
        QVERIFY(cache->SaveExport(QStringLiteral("x.csv"), QString(64, QLatin1Char('x'))).isEmpty());
    }
    QVERIFY(ModalDriver::answered());
    QVERIFY2(said.contains(target) && said.contains(QLatin1String("File too large")) &&
                 said.contains(failure),
             qPrintable(said));
    // The first readAll() left the position at the end.
    saved.seek(0);
    QCOMPARE(saved.readAll(), QByteArray("\xEF\xBB\xBFTill,Revenue\r\n2,1.5\r\n"));
    // Hidden files are listed too, so a leftover temporary file with a leading dot is found.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")),
             QStringList());
    if (lang == QLatin1String("ru")) {
        QCoreApplication::removeTranslator(&program);
        QCoreApplication::removeTranslator(&framework);
    }
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
