/*
 * Runs one main dialog over a temporary store of 203 sessions and checks what its session list
 * shows and allows. The setup fills the store and the application settings before it builds the
 * dialog, which then serves all the tests. These run in the order of their declaration and build
 * on each other: the first launches a session and opens the list, the next two look at the full
 * list, and the last removes a session and creates one. A new test that changes the selection or
 * the number of sessions has to fit into that order.
 */
#include "app/maindialog.h"
#include "base/csettings.h"
#include "base/product.h"
#include "modaldriver.h"
#include "session/cyvcache.h"

#include <QCommandLinkButton>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

// The session list as read from a store folder that already holds sessions (the list is read
// once per run, hence a process of its own).
class tst_StoreFolder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void continueThenSessions();
    void listsAtMostTwoHundred();
    void unusableSessionIsStruckOut();
    void removalEnablesCreate();

private:
    // The lookup goes by class and object name together, so a widget renamed in the form, or
    // changed to a class not derived from T, counts as missing.
    template <class T> T *child(const char *name) const
    {
        T *found = m_window->findChild<T *>(QString::fromLatin1(name));
        Q_ASSERT(found);
        return found;
    }
    QListWidgetItem *itemOf(const QString &dirName) const;

    QTemporaryDir m_dir;
    QString m_store;
    QString m_resumed; // the session launched in the last run
    // Declared after m_dir, so it is destroyed first: the dialog is gone before the temporary
    // store beneath it is deleted.
    QScopedPointer<MainDialog> m_window;
};

void tst_StoreFolder::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_store = m_dir.filePath(QStringLiteral("vault"));
    CYvCache maker;
    // Three sessions more than the list takes. The number is padded to three digits, giving s000
    // to s202, so that the order of the names as text is also their order as numbers.
    for (int i = 0; i < 203; ++i) {
        const QString dirName = QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0'));
        QVERIFY(maker.CreateWorkingDirectory(m_store + QLatin1Char('/') + dirName,
                                             CSettings::sessionKeyText(),
                                             QStringLiteral("Session %1").arg(i, 3, 10, QLatin1Char('0'))));
    }
    // Two entries that are no sessions: a folder in which wk.ls is itself a folder, and a plain
    // file that occupies the name 00000.
    QVERIFY(QDir().mkpath(m_store + QStringLiteral("/not-a-session/wk.ls")));
    QFile stray(m_store + QStringLiteral("/00000"));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    // The first session in the order the list reads the folder, so surely one of the 200 listed.
    m_resumed = QDir(m_store).entryList({QStringLiteral("s*")}, QDir::Dirs, QDir::Unsorted).value(0);
    QSettings settings(QString::fromLatin1(Product::Organization), QString::fromLatin1(Product::Application));
    // The settings must be in place before the dialog is constructed. Clearing them first keeps
    // values of an earlier run out of the test.
    settings.clear();
    settings.setValue(QStringLiteral("dataVault"), m_store);
    settings.setValue(QStringLiteral("workDir"), m_store + QLatin1Char('/') + m_resumed);
    settings.sync();

    m_window.reset(new MainDialog);
    m_window->show();
}

// Continue, then back to the sessions from the page: the list, read for the first time now,
// keeps the launched session as the current one, so the title and an import both mean it.
void tst_StoreFolder::continueThenSessions()
{
    const QString name = QStringLiteral("Session ") + m_resumed.mid(1);
    auto *resume = child<QCommandLinkButton>("clbSessionContinue");
    QCOMPARE(resume->description(), QString::fromUtf8("Open “%1” where you left off").arg(name));
    // The spy is set up before the click, so a load that finishes quickly is not missed.
    QSignalSpy loaded(child<QWebView>("webView"), &QWebView::loadFinished);
    QTest::mouseClick(resume, Qt::LeftButton);
    QVERIFY(loaded.wait(20000));
    child<QWebView>("webView")->page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("yvDataBridge.ChangePage(0)"));
    QCOMPARE(child<QStackedWidget>("swPager")->currentWidget()->objectName(), QStringLiteral("pgManage"));
    QCOMPARE(child<QListWidget>("lwNodes")->currentItem(), itemOf(m_resumed));
    QCOMPARE(m_window->windowTitle(), name + QStringLiteral(" - Marlek Analytics"));
    QVERIFY(child<QGroupBox>("gbStoreNodeDetails")->isEnabled());
}

QListWidgetItem *tst_StoreFolder::itemOf(const QString &dirName) const
{
    auto *list = child<QListWidget>("lwNodes");
    // Searches by the folder name kept in the item's user data, as the visible text is the session
    // name and can be edited. Returns null for a folder that is not listed.
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).toString() == dirName)
            return list->item(row);
    return nullptr;
}

void tst_StoreFolder::listsAtMostTwoHundred()
{
    auto *list = child<QListWidget>("lwNodes");
    // Of 203 sessions 200 are listed, and at that number no further one can be created.
    QCOMPARE(list->count(), 200);
    QVERIFY(!itemOf(QStringLiteral("not-a-session")));
    QVERIFY(!child<QPushButton>("pbCreateNode")->isEnabled());
    QVERIFY(child<QGroupBox>("gbStoreNodeDetails")->isEnabled());
    QCOMPARE(list->spacing(), 10);
    // A strict comparison, so equal names would fail too. As text "Session 009" comes before
    // "Session 010"; without the padding "Session 10" would come before "Session 9".
    for (int row = 1; row < list->count(); ++row)
        QVERIFY(list->item(row - 1)->text() < list->item(row)->text());
    QVERIFY(list->item(0)->flags() & Qt::ItemIsEditable);
}

void tst_StoreFolder::unusableSessionIsStruckOut()
{
    auto *list = child<QListWidget>("lwNodes");
    // Two sessions other than the one still fully open from the launch.
    QList<QListWidgetItem *> others;
    // Needs no bound on the row: just one item is skipped, so the loop ends at the third row at
    // the latest.
    for (int row = 0; others.size() < 2; ++row)
        if (list->item(row) != itemOf(m_resumed))
            others << list->item(row);
    QListWidgetItem *first = others[0];
    const QString firstDir = m_store + QLatin1Char('/') + first->data(Qt::UserRole).toString();
    QListWidgetItem *broken = others[1];
    const QString cache = m_store + QLatin1Char('/') + broken->data(Qt::UserRole).toString() + "/cache.dat";
    // Without its cache.dat the session cannot be opened when it is selected below; the rename can
    // be undone.
    QVERIFY(QFile::rename(cache, cache + QStringLiteral(".away")));

    list->setCurrentItem(broken);
    QVERIFY(broken->font().strikeOut());
    QVERIFY(!child<QGroupBox>("gbStoreNodeDetails")->isEnabled());
    QVERIFY(!child<QPushButton>("pbRemoveNode")->isEnabled());
    // A struck-out session cannot be renamed; what is typed reaches no session.
    QVERIFY(!(broken->flags() & Qt::ItemIsEditable));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F2);
    // An open editor would be a line edit inside the list, so finding none shows that F2 started
    // no renaming.
    QVERIFY(list->findChildren<QLineEdit *>().isEmpty());
    QTest::keyClicks(list, QStringLiteral("Hijack"));
    QTest::keyClick(list, Qt::Key_Return);

    QVERIFY(QFile::rename(cache + QStringLiteral(".away"), cache));
    // Moving away is also what makes the next line a change of selection; setting the item that is
    // already current would not try the session again.
    list->setCurrentItem(first); // the session still open must keep its own name
    list->setCurrentItem(broken);
    QVERIFY(!broken->font().strikeOut());
    QVERIFY(broken->flags() & Qt::ItemIsEditable);
    QVERIFY(child<QGroupBox>("gbStoreNodeDetails")->isEnabled());
    QMap<int, QVariant> info;
    // Read from the disk rather than from the list, to see that neither the typed text nor the
    // other session's name was stored here.
    QVERIFY(CYvCache::readInfoFile(firstDir + QStringLiteral("/info.dat"), &info));
    QCOMPARE(info.value(CYvCache::InfoName).toString(), first->text());
}

void tst_StoreFolder::removalEnablesCreate()
{
    auto *list = child<QListWidget>("lwNodes");
    list->setCurrentRow(5);
    const QString dirName = list->currentItem()->data(Qt::UserRole).toString();
    // The answer is prepared before the click, because the click does not return until the message
    // box is closed.
    ModalDriver::answerNext(ModalDriver::clickButton(QMessageBox::Ok));
    QTest::mouseClick(child<QPushButton>("pbRemoveNode"), Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    // One less than 200: the sessions left out when the list was read do not move up into the free
    // place.
    QCOMPARE(list->count(), 199);
    QVERIFY(!QFileInfo::exists(m_store + QLatin1Char('/') + dirName));
    QVERIFY(child<QPushButton>("pbCreateNode")->isEnabled());

    // The first free name skips "00000", which a plain file holds.
    ModalDriver::answerNext(ModalDriver::acceptText(QStringLiteral("Fresh")));
    QTest::mouseClick(child<QPushButton>("pbCreateNode"), Qt::LeftButton);
    QVERIFY(ModalDriver::answered());
    QCOMPARE(list->count(), 200);
    QCOMPARE(list->currentItem()->text(), QStringLiteral("Fresh"));
    QCOMPARE(list->currentItem()->data(Qt::UserRole).toString(), QStringLiteral("00001"));
    QVERIFY(!child<QPushButton>("pbCreateNode")->isEnabled());
}

QTEST_MAIN(tst_StoreFolder)
#include "tst_storefolder.moc"
