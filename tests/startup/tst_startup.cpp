#include "base/product.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <QFileDevice>

// Runs marlek-analytics offscreen in a private working directory with a private settings store and
// checks what it writes to debug.log while it starts. The program has no way to be asked to quit,
// so it is stopped once its start-up lines are written; lines after start-up are not judged here.
class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void startupLines_data();
    void startupLines();
    void runsAppend();
    void translations_data();
    void translations();

private:
    struct Line {
        QString level;
        QString text;
    };
    // Starts the program, waits until `awaited` is logged (plus a moment for what follows), stops it.
    QByteArray run(const QTemporaryDir &dir, const QVariant &debuglevel, const QString &lang,
                   const QString &awaited);
    QList<Line> parse(const QByteArray &log, const QDateTime &from, const QDateTime &to);
    QStringList debugTexts(const QList<Line> &lines);
    QStringList startBlock() const;

    QString program() const
    {
        return qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-analytics");
    }
};

QStringList tst_Startup::startBlock() const
{
    const QString appDir = QFileInfo(qEnvironmentVariable("MARLEK_BIN_DIR")).canonicalFilePath();
    return {QString(), QStringLiteral("\"Marlek Analytics\" \"1.4.0.33\""),
            QStringLiteral("Image path: ") + program(),
            QStringLiteral("Current path: \"") + appDir + QLatin1Char('"')};
}

QByteArray tst_Startup::run(const QTemporaryDir &dir, const QVariant &debuglevel, const QString &lang,
                            const QString &awaited)
{
    const QString config = dir.filePath(QStringLiteral("config"));
    {
        QSettings settings(config + QStringLiteral("/%1/%2.conf")
                                        .arg(QString::fromLatin1(Product::Organization),
                                             QString::fromLatin1(Product::Application)),
                           QSettings::IniFormat);
        if (debuglevel.isValid())
            settings.setValue(QStringLiteral("debuglevel"), debuglevel);
        else
            settings.remove(QStringLiteral("debuglevel"));
    }
    const QString work = dir.filePath(QStringLiteral("work"));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(work);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LANG"), lang);
    env.insert(QStringLiteral("LC_ALL"), lang);
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("XYZ-9")); // the log must still show UTC
    QProcess app;
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(work);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(program(), QStringList());
    if (!app.waitForStarted(30000))
        return QByteArray();

    QFile log(work + QStringLiteral("/debug.log"));
    QDeadlineTimer deadline(60000);
    auto logged = [&] {
        return log.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(log.readAll()).contains(awaited);
    };
    while (!logged() && !deadline.hasExpired() && app.state() == QProcess::Running) {
        log.close();
        QTest::qWait(50);
    }
    log.close();
    // Start-up continues with a few more steps (settings, locale, translators) right after.
    QTest::qWait(1500);
    app.kill();
    app.waitForFinished(10000);
    if (!log.open(QIODevice::ReadOnly))
        return QByteArray();
    return log.readAll();
}

// Every line: UTC time, level in brackets, TAB, " - ", the text. Lines that do not start that way
// may only continue a multi-line warning.
QList<tst_Startup::Line> tst_Startup::parse(const QByteArray &log, const QDateTime &from, const QDateTime &to)
{
    static const QRegularExpression format(QStringLiteral(
        "^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d) \\[(Debug|Warning|Critical|Fatal)\\]\\t - (.*)$"));
    QList<Line> lines;
    const QStringList raw = QString::fromLocal8Bit(log).split(QLatin1Char('\n'));
    [&] { QVERIFY2(log.endsWith('\n'), log.right(200).constData()); }();
    for (const QString &text : raw.mid(0, raw.size() - 1)) {
        const QRegularExpressionMatch match = format.match(text);
        if (!match.hasMatch()) {
            const bool continuation = !lines.isEmpty() && lines.last().level != QLatin1String("Debug");
            [&] { QVERIFY2(continuation, qPrintable(QStringLiteral("malformed line: ") + text)); }();
            continue;
        }
        QDateTime when = QDateTime::fromString(match.captured(1), Qt::ISODate);
        when.setTimeSpec(Qt::UTC);
        [&] { QVERIFY2(when >= from.addSecs(-2) && when <= to.addSecs(2), qPrintable(text)); }();
        lines << Line{match.captured(2), match.captured(3)};
    }
    return lines;
}

QStringList tst_Startup::debugTexts(const QList<Line> &lines)
{
    QStringList texts;
    for (const Line &line : lines)
        if (line.level == QLatin1String("Debug"))
            texts << line.text;
    return texts;
}

void tst_Startup::startupLines_data()
{
    QTest::addColumn<QVariant>("debuglevel");
    QTest::addColumn<bool>("debugAfterSettings");
    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("16: tracing only") << QVariant(16) << false;
    QTest::newRow("17") << QVariant(17) << true;
    QTest::newRow("not a number") << QVariant(QStringLiteral("verbose")) << false;
}

void tst_Startup::startupLines()
{
    QFETCH(QVariant, debuglevel);
    QFETCH(bool, debugAfterSettings);
    QTemporaryDir dir;
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QByteArray log =
        run(dir, debuglevel, QStringLiteral("C"),
            debugAfterSettings ? QStringLiteral("Current locale = \"C\"") : QStringLiteral("Current path:"));
    const QList<Line> lines = parse(log, before, QDateTime::currentDateTimeUtc());
    const QStringList debug = debugTexts(lines);
    if (debugAfterSettings) {
        QCOMPARE(debug.mid(0, 5), startBlock() << QStringLiteral("Current locale = \"C\""));
    } else {
        QCOMPARE(debug, startBlock());
    }
    QVERIFY(!log.contains("installing new translator"));
    for (const Line &line : lines)
        QVERIFY2(line.level != QLatin1String("Fatal"), qPrintable(line.text));
}

void tst_Startup::runsAppend()
{
    QTemporaryDir dir;
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QByteArray first = run(dir, QVariant(), QStringLiteral("C"), QStringLiteral("Current path:"));
    const QByteArray both = run(dir, QVariant(), QStringLiteral("C"), QStringLiteral("Current path:"));
    QVERIFY(!first.isEmpty());
    QVERIFY(both.startsWith(first));
    QCOMPARE(debugTexts(parse(both, before, QDateTime::currentDateTimeUtc())), startBlock() + startBlock());
}

void tst_Startup::translations_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QVariant>("debuglevel");
    QTest::addColumn<QStringList>("afterStart");
    const QString installing = QStringLiteral("gTranslateLang(): installing new translator ");
    QTest::newRow("ru_RU, debug lines on")
        << "ru_RU.UTF-8" << QVariant(1)
        << QStringList{"Current locale = \"ru_RU\"", installing + "\"lang_ru_RU\"", installing + "\"qt_ru\""};
    QTest::newRow("ru_UA: framework texts only")
        << "ru_UA.UTF-8" << QVariant(1)
        << QStringList{"Current locale = \"ru_UA\"", installing + "\"qt_ru\""};
    QTest::newRow("de_DE: none") << "de_DE.UTF-8" << QVariant(1) << QStringList{"Current locale = \"de_DE\""};
    QTest::newRow("ru_RU, debug lines off") << "ru_RU.UTF-8" << QVariant() << QStringList();
}

void tst_Startup::translations()
{
    QFETCH(QString, lang);
    QFETCH(QVariant, debuglevel);
    QFETCH(QStringList, afterStart);
    QTemporaryDir dir;
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QByteArray log = run(dir, debuglevel, lang,
                               afterStart.isEmpty() ? QStringLiteral("Current path:") : afterStart.last());
    const QStringList debug = debugTexts(parse(log, before, QDateTime::currentDateTimeUtc()));
    QCOMPARE(debug.mid(0, 4), startBlock());
    QCOMPARE(debug.mid(4, afterStart.size()), afterStart);
    QCOMPARE(debug.filter(QStringLiteral("installing new translator")).size(),
             afterStart.filter(QStringLiteral("installing new translator")).size());
}

QTEST_GUILESS_MAIN(tst_Startup)
#include "base/product.h"
#include "tst_startup.moc"
