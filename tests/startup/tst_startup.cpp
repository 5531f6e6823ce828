/*
 * Runs the real program and judges the debug.log it leaves. Each test makes a temporary directory
 * and notes the time, then run() writes the settings, starts the program, stops it and hands back
 * the log. parse() checks the form and time of the lines, debugTexts() keeps the debug texts, and
 * these are compared with startBlock() plus what the data row expects. Runs share state only
 * through the directory: the same one means the same settings file and the same growing log.
 * MARLEK_BIN_DIR must name the directory that holds the program.
 */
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
// so it is stopped as soon as the last line a run expects is written: with debug lines on, the
// window's first line, which follows every start-up step; with them off, "Current path:", after
// which only warnings may follow. Lines after start-up are not judged here.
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
    // One well-formed log line: the level without its brackets and the text after " - ".
    // Continuation lines of a warning get no entry of their own.
    struct Line {
        QString level;
        QString text;
    };
    // Starts the program, waits until `awaited` is logged and stops it; *log receives the log.
    // False when the line never came (the program ended or a minute passed).
    bool run(const QTemporaryDir &dir, const QVariant &debuglevel, const QString &lang,
             const QString &awaited, QByteArray *log);
    // The line a run waits for: the window's first line when debug lines are on.
    static QString lastStartLine(bool debugLines)
    {
        // run() searches for these as substrings, so the path that follows "Current path:" need
        // not be spelled out.
        return debugLines ? QStringLiteral("MainDialog::MainDialog()") : QStringLiteral("Current path:");
    }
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
    // The current path is expected with symbolic links resolved, while the image path is expected
    // exactly as the program was started. canonicalFilePath() gives an empty string for a
    // directory that does not exist.
    const QString appDir = QFileInfo(qEnvironmentVariable("MARLEK_BIN_DIR")).canonicalFilePath();
    // The leading empty string is a line of its own: a time and a level with no text after " - ".
    // That makes four debug texts per start, the number translations() skips.
    return {QString(), QStringLiteral("\"Marlek Analytics\" \"1.4.0.33\""),
            QStringLiteral("Image path: ") + program(),
            QStringLiteral("Current path: \"") + appDir + QLatin1Char('"')};
}

bool tst_Startup::run(const QTemporaryDir &dir, const QVariant &debuglevel, const QString &lang,
                      const QString &awaited, QByteArray *log)
{
    const QString config = dir.filePath(QStringLiteral("config"));
    {
        // The block ends the life of the QSettings object, which writes the file to disk before
        // the program starts and reads it.
        QSettings settings(config + QStringLiteral("/%1/%2.conf")
                                        .arg(QString::fromLatin1(Product::Organization),
                                             QString::fromLatin1(Product::Application)),
                           QSettings::IniFormat);
        // An invalid variant stands for "no such key". The key is removed and not just left unset,
        // since an earlier run in the same directory may have stored one.
        if (debuglevel.isValid())
            settings.setValue(QStringLiteral("debuglevel"), debuglevel);
        else
            settings.remove(QStringLiteral("debuglevel"));
    }
    const QString work = dir.filePath(QStringLiteral("work"));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(work);
    QDir().mkpath(runtime);
    // Qt warns about a runtime directory that others can access, and such a warning would land
    // among the lines under test.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // LC_ALL outranks LANG and the single LC_ variables, and an inherited LANGUAGE could still
    // name other languages, so all three are settled here.
    env.insert(QStringLiteral("LANG"), lang);
    env.insert(QStringLiteral("LC_ALL"), lang);
    env.remove(QStringLiteral("LANGUAGE"));
    // POSIX counts offsets westwards, so XYZ-9 is nine hours ahead of UTC. A local time in the log
    // would miss the window parse() allows by hours.
    env.insert(QStringLiteral("TZ"), QStringLiteral("XYZ-9")); // the log must still show UTC
    QFile file(work + QStringLiteral("/debug.log"));
    // The size is 0 when there is no log yet, so the whole file is then searched.
    const qint64 earlier = file.size(); // what earlier runs left: the line must come from this one
    QProcess app;
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(work);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(program(), QStringList());
    if (!app.waitForStarted(30000))
        return false;

    // Opens the file anew for each look. If it does not exist yet, *log stays empty, because it is
    // cleared first.
    const auto read = [&file, log] {
        log->clear();
        if (file.open(QIODevice::ReadOnly))
            *log = file.readAll();
        file.close();
    };
    const auto logged = [&] {
        read();
        // With 300 bytes left by a first run, the search starts at byte 300; otherwise that run's
        // identical line would end the wait at once.
        return QString::fromLocal8Bit(log->mid(earlier)).contains(awaited);
    };
    QDeadlineTimer deadline(60000);
    // qWait() runs the event loop between looks, which also lets QProcess notice that the program
    // has ended.
    while (!logged() && !deadline.hasExpired() && app.state() == QProcess::Running)
        QTest::qWait(20);
    // Looks once more, as the line may have been written between the last look and the program's
    // end or the deadline.
    const bool seen = logged();
    app.kill();
    // The final read comes after the process is gone, so that nothing is appended behind it. It
    // returns the whole file, earlier runs included.
    app.waitForFinished(10000);
    read();
    return seen;
}

// Every line: UTC time, level in brackets, TAB, " - ", the text. Lines that do not start that way
// may only continue a multi-line warning.
QList<tst_Startup::Line> tst_Startup::parse(const QByteArray &log, const QDateTime &from, const QDateTime &to)
{
    static const QRegularExpression format(QStringLiteral(
        "^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d) \\[(Debug|Warning|Critical|Fatal)\\]\\t - (.*)$"));
    QList<Line> lines;
    const QStringList raw = QString::fromLocal8Bit(log).split(QLatin1Char('\n'));
    // QVERIFY2 leaves its function with a bare return, which a function returning a list cannot
    // do, hence the lambdas. A failure is recorded, but parsing goes on with the next step.
    [&] { QVERIFY2(log.endsWith('\n'), log.right(200).constData()); }();
    // A log that ends in a newline splits into one empty string too many: "a\nb\n" gives "a", "b"
    // and "". The last element is dropped for that reason.
    for (const QString &text : raw.mid(0, raw.size() - 1)) {
        const QRegularExpressionMatch match = format.match(text);
        if (!match.hasMatch()) {
            // Follow-up lines are not stored, so the last entry remains the warning and several of
            // them in a row are accepted.
            const bool continuation = !lines.isEmpty() && lines.last().level != QLatin1String("Debug");
            [&] { QVERIFY2(continuation, qPrintable(QStringLiteral("malformed line: ") + text)); }();
            continue;
        }
        // The logged time has no zone mark and is parsed as local time. setTimeSpec() keeps the
        // digits and declares them UTC; a conversion would shift them.
        QDateTime when = QDateTime::fromString(match.captured(1), Qt::ISODate);
        when.setTimeSpec(Qt::UTC);
        // Log times have whole seconds: a line written at 12:00:05.9 reads 12:00:05, which is
        // before a start noted at 12:00:05.4. The two seconds of slack absorb this.
        [&] { QVERIFY2(when >= from.addSecs(-2) && when <= to.addSecs(2), qPrintable(text)); }();
        lines << Line{match.captured(2), match.captured(3)};
    }
    return lines;
}

// Leaves out the other levels, so a warning between two debug lines does not shift the positions
// the tests compare.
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
    // Tells whether debug lines continue once the setting is read; the start block is expected in
    // every row. They do for 1 and for 17 (16 + 1) but not for 16, so the rows tie the switch to
    // the lowest bit.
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
    QByteArray log;
    const QString awaited = lastStartLine(debugAfterSettings);
    QVERIFY2(run(dir, debuglevel, QStringLiteral("C"), awaited, &log),
             qPrintable(awaited + QStringLiteral(" never logged; the log:\n") + QString::fromLocal8Bit(log)));
    const QList<Line> lines = parse(log, before, QDateTime::currentDateTimeUtc());
    const QStringList debug = debugTexts(lines);
    if (debugAfterSettings) {
        // Four texts of the start block, the locale and the awaited line make six; whatever
        // follows is cut off.
        QCOMPARE(debug.mid(0, 6), startBlock() << QStringLiteral("Current locale = \"C\"") << awaited);
    } else {
        // Compared in full: with debug lines off, a single further one fails the test.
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
    QByteArray first, both;
    QVERIFY(run(dir, QVariant(), QStringLiteral("C"), lastStartLine(false), &first));
    QVERIFY(run(dir, QVariant(), QStringLiteral("C"), lastStartLine(false), &both));
    // Every array starts with an empty one, so the next check would prove nothing without this.
    QVERIFY(!first.isEmpty());
    QVERIFY(both.startsWith(first));
    // Two complete blocks in a row, eight texts, show that the second run added its own lines and
    // kept the first.
    QCOMPARE(debugTexts(parse(both, before, QDateTime::currentDateTimeUtc())), startBlock() + startBlock());
}

void tst_Startup::translations_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QVariant>("debuglevel");
    // The debug texts expected right behind the start block. An empty list also tells
    // translations() that debug lines are off and which line to wait for.
    QTest::addColumn<QStringList>("afterStart");
    const QString installing = QStringLiteral("gTranslateLang(): installing new translator ");
    QTest::newRow("ru_RU, debug lines on")
        << "ru_RU.UTF-8" << QVariant(1)
        << QStringList{"Current locale = \"ru_RU\"", installing + "\"lang_ru_RU\"", installing + "\"qt_ru\""};
    // Another country of the language gets that language's catalogue, as the report pages do.
    QTest::newRow("ru_UA: Russian catalogue")
        << "ru_UA.UTF-8" << QVariant(1)
        << QStringList{"Current locale = \"ru_UA\"", installing + "\"lang_ru_RU\"", installing + "\"qt_ru\""};
    QTest::newRow("ru_KZ: Russian catalogue")
        << "ru_KZ.UTF-8" << QVariant(1)
        << QStringList{"Current locale = \"ru_KZ\"", installing + "\"lang_ru_RU\"", installing + "\"qt_ru\""};
    QTest::newRow("ru without a country")
        << "ru.UTF-8" << QVariant(1)
        << QStringList{"Current locale = \"ru_RU\"", installing + "\"lang_ru_RU\"", installing + "\"qt_ru\""};
    // Only the locale line is expected, so the test also demands that no translator is installed.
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
    QByteArray log;
    const QString awaited = lastStartLine(!afterStart.isEmpty());
    QVERIFY2(run(dir, debuglevel, lang, awaited, &log),
             qPrintable(awaited + QStringLiteral(" never logged; the log:\n") + QString::fromLocal8Bit(log)));
    const QStringList debug = debugTexts(parse(log, before, QDateTime::currentDateTimeUtc()));
    QCOMPARE(debug.mid(0, 4), startBlock());
    QCOMPARE(debug.mid(4, afterStart.size()), afterStart);
    // Counts over the whole log, not just the compared part, so an additional translator installed
    // later is noticed too: two are expected for ru_RU, none for de_DE.
    QCOMPARE(debug.filter(QStringLiteral("installing new translator")).size(),
             afterStart.filter(QStringLiteral("installing new translator")).size());
}

// No GUI application is needed here, but the core one is: qWait() and QProcess rely on its event
// loop.
QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
