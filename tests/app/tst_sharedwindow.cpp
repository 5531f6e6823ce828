/*
 * Takes a session shared on a PostgreSQL server through its life in the real window, against a
 * cluster started for the suite. initTestCase makes the schema, a role and a connection string
 * without a password; the slots then run in the order declared and share m_server, m_password and
 * the vault folder in m_dir. An answer to a modal dialog is prepared through ModalDriver before
 * the click that opens the dialog, and what it saw there is compared once the click has returned.
 * The last test makes its session without the window and checks how a second, translated window
 * lists it.
 */
#include "app/csessionitemdelegate.h"
#include "app/maindialog.h"
#include "base/csettings.h"
#include "base/product.h"
#include "db/pg/cpgdb.h"
#include "db/pg/cpgschema.h"
#include "modaldriver.h"
#include "session/cyvcache.h"
#include "tests/support/ctestpgcluster.h"
#include "tests/support/testlog.h"

#include <QCommandLinkButton>
#include <QDirIterator>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTranslator>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

// A session shared on a server made, listed, launched and removed through the window, by a
// manager whose password the server asks for (it is in no password file): the window asks for it,
// and it is written nowhere.
class tst_SharedWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void createLaunchAndRemove();
    void listedInRussian();
    void cleanupTestCase();

private:
    template <class T> T *child(const char *name) const
    {
        T *found = m_window->findChild<T *>(QString::fromLatin1(name));
        Q_ASSERT(found);
        return found;
    }
    // Answers the password dialog that comes next; *asked gets its question.
    void answerPassword(QString *asked);

    CTestPgCluster m_cluster;
    QTemporaryDir m_dir;
    QString m_password;
    QString m_server;
    // Null until initTestCase has the server and the settings ready; deleted in cleanupTestCase,
    // where a null pointer does no harm if the setup stopped early.
    MainDialog *m_window = nullptr;
};

void tst_SharedWindow::initTestCase()
{
    QVERIFY2(m_cluster.Start(), qPrintable(m_cluster.ErrorString()));
    CPgDB admin;
    QVERIFY(admin.Open(m_cluster.Conninfo()));
    CPgSchema schema(&admin, QStringLiteral("marlek_chain"));
    QVERIFY2(schema.Migrate(), qPrintable(schema.ErrorString()));
    m_password = CTestPgCluster::NewPassword();
    // PostgreSQL takes no bound parameters in create role, so the password goes in as a quoted
    // literal.
    QVERIFY(admin.ExecStmt(QStringLiteral("create role manager login password ") +
                           admin.QuoteLiteral(m_password)));
    QVERIFY(schema.GrantReader(QStringLiteral("manager"), 30000));
    // The passfile names a file that is never made, so libpq finds no password there and does not
    // fall back to the user's own password file.
    m_server = QStringLiteral("host=127.0.0.1 port=%1 user=manager dbname=postgres passfile=%2")
                   .arg(m_cluster.Port())
                   .arg(m_dir.filePath(QStringLiteral("no-such-file")));
    // Cleared before the window is built, so that it starts without values left by an earlier run.
    // The vault is moved under m_dir, where the search for the password at the end of the next
    // test looks.
    QSettings(QString::fromLatin1(Product::Organization), QString::fromLatin1(Product::Application)).clear();
    CSettings::setDataVault(m_dir.filePath(QStringLiteral("vault")));
    m_window = new MainDialog;
    m_window->resize(900, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_SharedWindow::answerPassword(QString *asked)
{
    // Only prepares the answer and returns: call it before the step that opens the dialog, and
    // keep *asked alive until the dialog has been answered.
    ModalDriver::answerNext([this, asked](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        Q_ASSERT(input);
        *asked = input->labelText();
        input->setTextValue(m_password);
        input->accept();
    });
}

void tst_SharedWindow::createLaunchAndRemove()
{
    // Made before the first click, so that the lines searched for the password at the end cover
    // making, launching and removing.
    TestLog log;
    QTest::mouseClick(child<QCommandLinkButton>("clbSessionNew"), Qt::LeftButton);
    QString proposed, problem, asked;
    ModalDriver::answerNext([&](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("leSessionName"))->setText(QStringLiteral("Chain"));
        dialog->findChild<QRadioButton *>(QStringLiteral("rbShared"))->setChecked(true);
        // Read without typing into the field: this is the schema the dialog proposes by itself.
        proposed = dialog->findChild<QLineEdit *>(QStringLiteral("leSchema"))->text();
        auto *server = dialog->findChild<QLineEdit *>(QStringLiteral("leServer"));
        // libpq knows no sslmode "always", so the first accept() must be refused with a message
        // about sslmode.
        server->setText(m_server + QStringLiteral(" sslmode=always"));
        qobject_cast<QDialog *>(dialog)->accept();
        // Refused in the dialog, which stays open.
        problem = dialog->findChild<QLabel *>(QStringLiteral("lbProblem"))->text();
        server->setText(m_server);
        answerPassword(&asked);
        qobject_cast<QDialog *>(dialog)->accept();
    });
    QTest::mouseClick(child<QPushButton>("pbCreateNode"), Qt::LeftButton);
    QCOMPARE(proposed, QStringLiteral("marlek_chain"));
    QVERIFY2(problem.contains(QLatin1String("sslmode takes")), qPrintable(problem));
    QCOMPARE(
        asked,
        QStringLiteral("The server 127.0.0.1:%1/postgres asks for your password:").arg(m_cluster.Port()));
    auto *list = child<QListWidget>("lwNodes");
    // Retried while events run, as the new session may be listed and selected only after the click
    // has returned.
    QTRY_VERIFY(list->currentItem() && list->currentItem()->text() == QLatin1String("Chain"));
    QCOMPARE(list->currentItem()->data(CSessionItemDelegate::DetailsRole).toString(),
             QStringLiteral("Shared · 127.0.0.1:%1/postgres").arg(m_cluster.Port()));

    answerPassword(&asked);
    QTest::mouseClick(child<QCommandLinkButton>("clbLaunchNode"), Qt::LeftButton);
    QTRY_COMPARE(child<QStackedWidget>("swPager")->currentWidget()->objectName(), QStringLiteral("pgWeb"));
    // isHidden() tells that the label itself is hidden; isVisible() would also be false merely
    // because a parent is not shown.
    QVERIFY(child<QLabel>("lbServerState")->isHidden());
    QWebFrame *frame = child<QWebView>("webView")->page()->mainFrame();
    // Until the bridge is in the page, typeof gives "undefined" and the check is tried again;
    // calling ChangePage earlier would fail in the script.
    QTRY_COMPARE(frame->evaluateJavaScript(QStringLiteral("typeof yvDataBridge")).toString(),
                 QStringLiteral("object"));
    frame->evaluateJavaScript(QStringLiteral("yvDataBridge.ChangePage(0)"));
    QTRY_COMPARE(child<QStackedWidget>("swPager")->currentWidget()->objectName(), QStringLiteral("pgManage"));

    QString details;
    ModalDriver::answerNext([&details](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // The text is HTML: tags or no-break spaces inside the sentence would keep the plain
        // search below from finding it.
        QTextDocument text;
        text.setHtml(box->informativeText());
        details = text.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(child<QPushButton>("pbRemoveNode"), Qt::LeftButton);
    QVERIFY2(details.contains(QLatin1String("its data stays on the server")), qPrintable(details));
    QCOMPARE(list->count(), 0);
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(m_password), qPrintable(line));
    QDirIterator files(m_dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(m_password.toLatin1()), qPrintable(file.fileName()));
    }
}

void tst_SharedWindow::listedInRussian()
{
    CServerSession server;
    server.primary = m_server;
    server.schema = QStringLiteral("marlek_chain");
    CYvCache maker;
    maker.SetServerPassword(m_password);
    QString error;
    // The folder lies in the vault set by initTestCase, which is where the window made below looks
    // for sessions. The password is handed over beforehand, so no dialog has to be answered.
    QVERIFY2(maker.CreateSharedWorkingDirectory(m_dir.filePath(QStringLiteral("vault/00007")),
                                                CSettings::sessionKeyText(), QStringLiteral("Сеть"), server,
                                                &error),
             qPrintable(error));
    QTranslator program;
    QVERIFY(program.load(QStringLiteral("lang_ru_RU"), QStringLiteral(":/lang")));
    // Installed before the window is built, so that texts set during construction are already
    // Russian.
    QCoreApplication::installTranslator(&program);
    MainDialog window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.findChild<QCommandLinkButton *>(QStringLiteral("clbSessionNew")),
                      Qt::LeftButton);
    const auto items = window.findChild<QListWidget *>(QStringLiteral("lwNodes"))
                           ->findItems(QStringLiteral("Сеть"), Qt::MatchExactly);
    QCoreApplication::removeTranslator(&program);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first()->data(CSessionItemDelegate::DetailsRole).toString(),
             QString::fromUtf8("Общая · 127.0.0.1:%1/postgres").arg(m_cluster.Port()));
}

void tst_SharedWindow::cleanupTestCase()
{
    // The cluster and the folder are members and outlive this call, so the window still has its
    // server and files while it closes.
    delete m_window;
}

QTEST_MAIN(tst_SharedWindow)
#include "tst_sharedwindow.moc"
