// The page library's own tests (js/*.test.js beside this file) in the web engine of the report
// pages: each file runs in a page of its own, once in English and once in Russian, on the
// library's scripts in the order the report pages load them. Every test is listed by name; a
// failing one, or a script error of the page, fails the file's row with the file, the test and
// what went wrong.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest>

namespace
{

class CConsolePage : public QWebPage
{
public:
    QStringList messages;

protected:
    void javaScriptConsoleMessage(const QString &message, int line, const QString &source) override
    {
        messages << QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message);
    }
};

const QString contentDir = QStringLiteral(MARLEK_CONTENT_DIR);

// The common package's files that come from elsewhere than content/common: entry -> file.
QMap<QString, QString> packageFiles()
{
    QMap<QString, QString> files;
    for (const QString &pair :
         QStringLiteral(MARLEK_COMMON_FILES).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        files.insert(pair.left(eq), pair.mid(eq + 1));
    }
    return files;
}

// The library: the scripts of the first report page that the common package serves, in the
// page's order (the page's own scripts come from the web package and are left out).
QStringList libraryScripts(QString *error)
{
    QFile page(contentDir + QStringLiteral("/web/p1.html"));
    if (!page.open(QIODevice::ReadOnly)) {
        *error = page.fileName() + QStringLiteral(": ") + page.errorString();
        return {};
    }
    const QString html = QString::fromUtf8(page.readAll());
    const QMap<QString, QString> extra = packageFiles();
    QStringList scripts;
    static const QRegularExpression src(QStringLiteral("<script\\b[^>]*\\bsrc=\"([^\"]+)\""));
    for (auto it = src.globalMatch(html); it.hasNext();) {
        const QString entry = it.next().captured(1);
        const QString common = contentDir + QStringLiteral("/common/") + entry;
        if (QFile::exists(common))
            scripts << common;
        else if (extra.contains(entry))
            scripts << extra.value(entry);
    }
    if (scripts.isEmpty())
        *error = page.fileName() + QStringLiteral(" loads no script of the common package");
    return scripts;
}

QString scriptTag(const QString &file)
{
    return QStringLiteral("<script src=\"%1\"></script>\n")
        .arg(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toHtmlEscaped());
}

} // namespace

class tst_JsUnit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void testFile_data();
    void testFile();

private:
    QStringList library;
};

void tst_JsUnit::initTestCase()
{
    QString error;
    library = libraryScripts(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const QString &file : qAsConst(library))
        QVERIFY2(QFile::exists(file),
                 qPrintable(file + QStringLiteral(" is missing: build the report pages first")));
}

void tst_JsUnit::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void tst_JsUnit::testFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("locale");
    const QDir dir(QStringLiteral(MARLEK_JS_TESTS));
    const QStringList files = dir.entryList({QStringLiteral("*.test.js")}, QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), qPrintable(dir.path() + QStringLiteral(" holds no *.test.js")));
    for (const QString &name : files) {
        for (const char *locale : {"en_US", "ru_RU"})
            QTest::addRow("%s %s", qPrintable(name), locale)
                << dir.filePath(name) << QString::fromLatin1(locale);
    }
}

void tst_JsUnit::testFile()
{
    QFETCH(QString, file);
    QFETCH(QString, locale);
    // The page's language is the default locale's when the page loads.
    QLocale::setDefault(QLocale(locale));
    CConsolePage page;
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n");
    html += scriptTag(QStringLiteral(MARLEK_JS_TESTS "/harness.js"));
    for (const QString &script : qAsConst(library))
        html += scriptTag(script);
    html += scriptTag(file) + QStringLiteral("</head><body></body></html>\n");
    QSignalSpy loaded(&page, &QWebPage::loadFinished);
    page.mainFrame()->setHtml(html, QUrl::fromLocalFile(QFileInfo(file).absolutePath() + QLatin1Char('/')));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    QVERIFY(loaded.first().first().toBool());

    const QString name = QFileInfo(file).fileName();
    const QVariant answer = page.mainFrame()->evaluateJavaScript(
        QStringLiteral("typeof testPage === 'object' ? JSON.stringify(testPage.run()) : null"));
    QVERIFY2(answer.type() == QVariant::String,
             qPrintable(name + QStringLiteral(": the test API did not load")));
    const QJsonObject run = QJsonDocument::fromJson(answer.toString().toUtf8()).object();

    QStringList failures;
    for (const QJsonValue &e : run.value(QStringLiteral("errors")).toArray())
        failures << QStringLiteral("%1: script error: %2").arg(name, e.toString());
    const QJsonArray results = run.value(QStringLiteral("results")).toArray();
    for (const QJsonValue &v : results) {
        const QJsonObject r = v.toObject();
        const QString test = r.value(QStringLiteral("name")).toString();
        const bool ok = r.value(QStringLiteral("ok")).toBool();
        qInfo().noquote() << (ok ? "pass" : "FAIL") << name << "-" << test;
        if (!ok)
            failures << QStringLiteral("%1: %2: %3")
                            .arg(name, test, r.value(QStringLiteral("message")).toString());
    }
    if (results.isEmpty())
        failures << name + QStringLiteral(": no tests");
    for (const QString &m : qAsConst(page.messages))
        qInfo().noquote() << "console:" << m;
    QVERIFY2(failures.isEmpty(), qPrintable(QLatin1Char('\n') + failures.join(QLatin1Char('\n'))));
}

QTEST_MAIN(tst_JsUnit)
#include "tst_jsunit.moc"
