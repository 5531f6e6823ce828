// The report pages on a session shared on a server as a manager meets them: the same export files
// imported into a session of its own and, through marlek-cli as a writer login, into a shared
// session's schema on a throwaway server; every page opened in the real view, on the shared
// session as a reader login, gives the same data in every table and chart under each kind of
// filter, and so does marlek-cli export. Another manager's import reaches a page left open.
#include "creportpagetest.h"
#include "db/pg/cpgdb.h"
#include "db/pg/cpgschema.h"
#include "support/csvrows.h"
#include "support/ctestpgcluster.h"
#include "support/pagestatements.h"
#include "tools/sample/csamplegenerator.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextCodec>
#include <QWebView>
#include <QtTest>

#include <algorithm>

using namespace pagestatements;

namespace
{
const char Schema[] = "sess_pages";

// The fields of an export record the reshaping below touches.
enum Field {
    Transaction = 0,
    Type = 3,
    Document = 5,
    Item = 7,
    RealPrice = 9,
    Qty = 10,
    RealSum = 11,
    Price = 14,
    Sum = 15
};

QString negated(const QString &value)
{
    return value.startsWith(QLatin1Char('-')) ? value.mid(1) : QLatin1Char('-') + value;
}

QString textKey(const QStringList &row)
{
    QStringList texts;
    for (const QString &field : row) {
        bool number = false;
        field.toDouble(&number);
        texts << (number ? QString() : field);
    }
    return texts.join(QChar(0x1f));
}

bool sameField(const QString &a, const QString &b)
{
    bool x = false, y = false;
    const double u = a.toDouble(&x), v = b.toDouble(&y);
    if (!x || !y)
        return a == b;
    // The text holds six decimals: one step of that rounding apart is the same figure.
    return qAbs(u - v) <= std::max(1e-9 * std::max({1.0, qAbs(u), qAbs(v)}), 1.0001e-6);
}

// The clock of each import, which the two sessions cannot share: the imports' history shows it.
void dropClockColumns(QVector<QStringList> &rows)
{
    const QStringList clock{QStringLiteral("Started"), QStringLiteral("Duration")};
    for (int c = rows.value(0).size() - 1; c >= 0; --c)
        if (clock.contains(rows.first().at(c)))
            for (QStringList &row : rows)
                if (c < row.size())
                    row.removeAt(c);
}

// Same header, and the same rows in any order: texts exact, numbers within a tolerance.
bool sameCsv(const QString &a, const QString &b, QString *why)
{
    QVector<QStringList> x = csvrows::parse(a), y = csvrows::parse(b);
    dropClockColumns(x);
    dropClockColumns(y);
    if (x.isEmpty() || y.isEmpty() || x.first() != y.first()) {
        *why = QStringLiteral("headers differ: %1 against %2")
                   .arg(x.value(0).join(QLatin1Char(',')), y.value(0).join(QLatin1Char(',')));
        return false;
    }
    if (x.size() != y.size()) {
        *why = QStringLiteral("%1 rows against %2").arg(x.size() - 1).arg(y.size() - 1);
        return false;
    }
    const auto byKey = [](const QStringList &r, const QStringList &s) { return textKey(r) < textKey(s); };
    std::stable_sort(x.begin() + 1, x.end(), byKey);
    std::stable_sort(y.begin() + 1, y.end(), byKey);
    for (int i = 1; i < x.size(); ++i) {
        bool same = x.at(i).size() == y.at(i).size();
        for (int c = 0; same && c < x.at(i).size(); ++c)
            same = sameField(x.at(i).at(c), y.at(i).at(c));
        if (!same) {
            *why = QStringLiteral("row %1: %2 against %3")
                       .arg(i)
                       .arg(x.at(i).join(QLatin1Char(',')), y.at(i).join(QLatin1Char(',')));
            return false;
        }
    }
    return true;
}
} // namespace

class tst_PgPages : public CReportPageTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void pagesAgree_data();
    void pagesAgree();
    void commandLineExportsAgree_data();
    void commandLineExportsAgree();
    void otherManagersImportReachesOpenPage();

private:
    // The view, analysis view and bridge of one session; use() makes them the suite's.
    struct Side {
        QWebView *view = nullptr;
        YVAnalysisView *analysis = nullptr;
        CYvCache *cache = nullptr;
    };
    void use(const Side &side);
    Side makeSide(const QString &dir);
    void shapeLikeAChain(const QString &folder);
    void addLogin(const QString &login, const QString &attributes);
    void importInto(const QString &dir, const QString &reports, const QString &create = QString());
    QString monthFolder(const QString &samples, const QString &month);
    // Every table's and chart's CSV of the page in the view now, by its id.
    QMap<QString, QString> exports();
    void refreshBoth();
    void compareExports(const QString &context);

    CTestPgCluster cluster;
    CPgDB admin;
    Side local, shared;
    QString sharedWriter, sharedReader, localBoth, february;
};

void tst_PgPages::initTestCase()
{
    QVERIFY(tmp.isValid());
    QVERIFY2(cluster.Start(), qPrintable(cluster.ErrorString()));
    QVERIFY(admin.Open(cluster.Conninfo()));
    addLogin(QStringLiteral("manager"), QStringLiteral("createrole"));
    QVERIFY(admin.ExecStmt(QStringLiteral("grant create on database postgres to manager")));
    addLogin(QStringLiteral("pagereader"), QString());

    // Four stores over January and three weeks of February: the month and the week the data ends
    // in are cut by its last day.
    const QString samples = tmp.filePath(QStringLiteral("samples"));
    QVERIFY(QDir().mkpath(samples));
    QString error;
    QVERIFY2(CSampleGenerator(7, 4).writeDirectory(samples, 52, &error) > 0, qPrintable(error));
    shapeLikeAChain(samples);
    const QString january = monthFolder(samples, QStringLiteral("202401"));
    february = monthFolder(samples, QStringLiteral("202402"));

    session = tmp.filePath(QStringLiteral("local"));
    importInto(session, january, QStringLiteral("Shops"));
    localBoth = tmp.filePath(QStringLiteral("local-both"));
    importInto(localBoth, january, QStringLiteral("Shops"));
    importInto(localBoth, february);

    // The schema made by the manager's create, the import through the manager's session folder,
    // and a reader's session folder attached to the same schema.
    sharedWriter = tmp.filePath(QStringLiteral("shared-writer"));
    QString out;
    QVERIFY2(runCli({QStringLiteral("create"), QStringLiteral("--plain"), QStringLiteral("--server"),
                     cluster.Conninfo(QStringLiteral("manager")), QStringLiteral("--schema"),
                     QLatin1String(Schema), sharedWriter, QStringLiteral("Shops")},
                    &out) == 0,
             qPrintable(out));
    importInto(sharedWriter, january);
    CPgSchema schema(&admin, QLatin1String(Schema));
    QVERIFY(schema.GrantReader(QStringLiteral("pagereader"), 60000));
    sharedReader = tmp.filePath(QStringLiteral("shared-reader"));
    QVERIFY2(runCli({QStringLiteral("create"), QStringLiteral("--plain"), QStringLiteral("--server"),
                     cluster.Conninfo(QStringLiteral("pagereader")), QStringLiteral("--schema"),
                     QLatin1String(Schema), sharedReader, QStringLiteral("Shops")},
                    &out) == 0,
             qPrintable(out));

    local = makeSide(session);
    shared = makeSide(sharedReader);
    use(local);
}

void tst_PgPages::init()
{
    const QString dirs[2] = {sharedReader, session};
    const Side *sides[2] = {&shared, &local};
    for (int i = 0; i < 2; ++i) {
        use(*sides[i]);
        // A test that ran the command line leaves the sessions closed.
        if (!cache->HasWorkingDirectory())
            openSession(dirs[i]);
        initEach();
    }
}

void tst_PgPages::cleanupTestCase()
{
    for (const Side &side : {local, shared}) {
        delete side.view;
        delete side.cache;
    }
    view = nullptr;
    cache = nullptr;
}

void tst_PgPages::addLogin(const QString &login, const QString &attributes)
{
    const QString password = CTestPgCluster::NewPassword();
    QVERIFY(admin.ExecStmt(QStringLiteral("create role %1 login %2 password %3")
                               .arg(login, attributes, admin.QuoteLiteral(password))));
    QVERIFY(cluster.AddPassword(login, password));
}

void tst_PgPages::importInto(const QString &dir, const QString &reports, const QString &create)
{
    QStringList args{QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--no-pace")};
    if (!create.isEmpty())
        args << QStringLiteral("--create") << create;
    QString out;
    QVERIFY2(runCli(args << dir << reports, &out) == 0, qPrintable(out));
}

QString tst_PgPages::monthFolder(const QString &samples, const QString &month)
{
    const QString folder = tmp.filePath(month);
    QDir().mkpath(folder);
    for (const QString &name : QDir(samples).entryList({QLatin1Char('*') + month + QStringLiteral("??.txt")}))
        QFile::copy(samples + QLatin1Char('/') + name, folder + QLatin1Char('/') + name);
    return folder;
}

// The generated reports made more like a chain's: the first store three times as busy, every
// fortieth receipt of the second store refunded whole, a bag that is postage, matches given away
// at a price of zero, and two loaves of one name.
void tst_PgPages::shapeLikeAChain(const QString &folder)
{
    QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    QVERIFY(codec);
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        QFile file(folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = codec->toUnicode(file.readAll()).split(QStringLiteral("\r\n"));
        file.close();
        QStringList shaped, copies;
        for (const QString &line : lines) {
            QStringList f = line.split(QLatin1Char(';'));
            bool record = false;
            const qint64 transaction = f.value(Transaction).toLongLong(&record);
            if (!record || f.size() < 27) {
                shaped << line;
                continue;
            }
            if (name.startsWith(QLatin1String("102_")) && f.at(Document).toInt() % 40 == 0) {
                if (f.at(Type) == QLatin1String("11"))
                    f[Type] = QStringLiteral("12");
                for (const Field column : {Qty, RealSum, Sum})
                    if (!f.at(column).isEmpty() && f.at(column) != QLatin1String("0"))
                        f[column] = negated(f.at(column));
            }
            f[Item].replace(QStringLiteral("100100|Пакет-майка"), QStringLiteral("900001|Доставка"));
            f[Item].replace(QRegularExpression(QStringLiteral("^100126\\|.*")),
                            QStringLiteral("100126|Хлеб Бородинский 400 г"));
            if (f.at(Item).startsWith(QLatin1String("100620|")))
                for (const Field column : {RealPrice, RealSum, Price, Sum})
                    f[column] = QStringLiteral("0,00");
            shaped << f.join(QLatin1Char(';'));
            if (name.startsWith(QLatin1String("101_")))
                for (const qint64 k : {1, 2}) {
                    f[Transaction] = QString::number(transaction + k * 1000000);
                    f[Document] = QString::number(f.at(Document).toLongLong() + k * 1000000);
                    copies << f.join(QLatin1Char(';'));
                }
        }
        if (!copies.isEmpty())
            shaped.insert(shaped.size() - (shaped.last().isEmpty() ? 1 : 0),
                          copies.join(QStringLiteral("\r\n")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray bytes = codec->fromUnicode(shaped.join(QStringLiteral("\r\n")));
        QVERIFY(file.write(bytes) == bytes.size());
    }
}

tst_PgPages::Side tst_PgPages::makeSide(const QString &dir)
{
    createView();
    openSession(dir);
    return Side{view, analysis, cache};
}

void tst_PgPages::use(const Side &side)
{
    view = side.view;
    analysis = side.analysis;
    cache = side.cache;
}

QMap<QString, QString> tst_PgPages::exports()
{
    QMap<QString, QString> sets;
    const QJsonArray all =
        QJsonDocument::fromJson(js(QStringLiteral("JSON.stringify(MK.exports.all())")).toString().toUtf8())
            .array();
    for (const QJsonValue &set : all)
        sets.insert(set.toObject().value(QStringLiteral("id")).toString(),
                    set.toObject().value(QStringLiteral("csv")).toString());
    return sets;
}

void tst_PgPages::refreshBoth()
{
    for (const Side *side : {&local, &shared}) {
        use(*side);
        js(QStringLiteral("MK.refresh()"));
        waitReady();
        if (QTest::currentTestFailed())
            return;
    }
}

// Every data set of the page on the shared session against the local one.
void tst_PgPages::compareExports(const QString &context)
{
    use(local);
    const QMap<QString, QString> mine = exports();
    use(shared);
    const QMap<QString, QString> theirs = exports();
    QVERIFY2(theirs.keys() == mine.keys(),
             qPrintable(QStringLiteral("%1: %2 against %3")
                            .arg(context, QStringList(mine.keys()).join(QLatin1Char(',')),
                                 QStringList(theirs.keys()).join(QLatin1Char(',')))));
    for (auto at = mine.cbegin(); at != mine.cend(); ++at) {
        QString why;
        QVERIFY2(sameCsv(at.value(), theirs.value(at.key()), &why),
                 qPrintable(QStringLiteral("%1, %2: %3").arg(context, at.key(), why)));
    }
}

void tst_PgPages::pagesAgree_data()
{
    QTest::addColumn<int>("page");
    for (int page = 1; page <= 5; ++page)
        QTest::addRow("p%d", page) << page;
}

void tst_PgPages::pagesAgree()
{
    QFETCH(int, page);
    for (const Side *side : {&local, &shared}) {
        use(*side);
        load(page);
    }
    for (const QString &preset : filterPresets()) {
        use(local);
        setFilters(cache, preset,
                   [this](const QString &key) { return js(QStringLiteral("MK.dims.%1.stmt").arg(key)); },
                   {shared.cache});
        refreshBoth();
        QVERIFY(!preset.isEmpty() || !exports().isEmpty());
        compareExports(preset.isEmpty() ? QStringLiteral("no filter") : preset);
        if (QTest::currentTestFailed())
            return;
    }
    // The last week of the data with the comparisons the pages offer: the period before, the time
    // chart's overlay, like-for-like stores (which the page looks up itself).
    for (const Side *side : {&local, &shared}) {
        use(*side);
        cache->ResetConstraint();
        js(QStringLiteral(
            "var c = MK.calendar(), to = c.last, from = MK.time.fromDayNumber(MK.time.dayNumber(to) - 6);"
            "yvDataBridge.SetConstraint(MK.period.constraint({ from: from, to: to }));"
            "MK.options.set('timeline.overlay', 'prev'); MK.options.set('compare.lfl', true);"));
    }
    refreshBoth();
    compareExports(QStringLiteral("the last week, compared"));
}

void tst_PgPages::commandLineExportsAgree_data()
{
    pagesAgree_data();
}

// marlek-cli export writes the same files for either session.
void tst_PgPages::commandLineExportsAgree()
{
    QFETCH(int, page);
    // The command opens the sessions itself.
    local.cache->CloseWorkingDirectory();
    shared.cache->CloseWorkingDirectory();
    QStringList files[2];
    const QString dirs[2] = {session, sharedReader};
    for (int i = 0; i < 2; ++i) {
        const QString out = tmp.filePath(QStringLiteral("cli-%1-p%2").arg(i).arg(page));
        QString printed;
        QCOMPARE(
            runCli({QStringLiteral("export"), QStringLiteral("--plain"), dirs[i], QString::number(page), out},
                   &printed),
            0);
        for (const QString &name : QDir(out).entryList(QDir::Files, QDir::Name)) {
            QFile file(out + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            files[i] << name << QString::fromUtf8(file.readAll());
        }
    }
    QVERIFY(!files[0].isEmpty());
    QCOMPARE(files[1].size(), files[0].size());
    for (int i = 0; i < files[0].size(); i += 2) {
        QCOMPARE(files[1].at(i), files[0].at(i));
        QString why;
        QVERIFY2(sameCsv(files[0].at(i + 1), files[1].at(i + 1), &why),
                 qPrintable(files[0].at(i) + QStringLiteral(": ") + why));
    }
}

// A second month imported by another manager (another process, as the writer) while p1 is open on
// the shared session: the page draws the new figures, those of a session that imported both months.
void tst_PgPages::otherManagersImportReachesOpenPage()
{
    use(local);
    cache->CloseWorkingDirectory();
    openSession(localBoth);
    load(1);
    use(shared);
    load(1);
    const QMap<QString, QString> before = exports();
    // The period the data covers, which the period's choice and the comparisons read.
    const QString period = QStringLiteral("JSON.stringify(MK.period.data())");
    const QString periodBefore = js(period).toString();
    QSignalSpy imported(cache, &CYvCache::DataImported);
    QProcess manager;
    manager.setProcessChannelMode(QProcess::MergedChannels);
    manager.start(cli(), {QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--no-pace"),
                          sharedWriter, february});
    QTRY_VERIFY_WITH_TIMEOUT(manager.state() == QProcess::NotRunning, 120000);
    QVERIFY2(manager.exitStatus() == QProcess::NormalExit && manager.exitCode() == 0,
             manager.readAll().constData());
    QTRY_VERIFY_WITH_TIMEOUT(!imported.isEmpty(), 30000);
    waitReady();
    QVERIFY(exports() != before);
    compareExports(QStringLiteral("after the second import"));
    const QString theirs = js(period).toString();
    QVERIFY(theirs != periodBefore);
    use(local);
    QCOMPARE(theirs, js(period).toString());
    for (int page = 2; page <= 5; ++page) {
        for (const Side *side : {&local, &shared}) {
            use(*side);
            load(page);
        }
        compareExports(QStringLiteral("after the second import, p%1").arg(page));
    }
}

QTEST_MAIN(tst_PgPages)
#include "tst_pgpages.moc"
