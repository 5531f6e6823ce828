#ifndef CYVCACHE_H
#define CYVCACHE_H

#include "db/csqlitedb.h"
#include "db/pg/cpgdb.h"
#include "query/cconstraintstack.h"
#include "query/cfiguretables.h"
#include "query/csessionviews.h"
#include "query/csqlitesolver.h"
#include "session/cserversession.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class CPgConnectionPool;
class CServerWatch;
class QDataStream;
class QIODevice;
class QXmlStreamWriter;

// The session cache: creates, recognises, opens (fully or as a probe), closes and removes the
// working directory of a session, keeps its info fields and filter constraints, and is the object
// the report pages talk to as "yvDataBridge".
class CYvCache : public QObject
{
    Q_OBJECT
    // Pages print the session's name on every sheet; read-only, so script cannot rename a session.
    Q_PROPERTY(QString sessionName READ SessionName)
    // Empty, or what the pages say on every page about the figures they show: those of a read
    // server that lags behind the last import.
    Q_PROPERTY(QString serverNote READ ServerNote NOTIFY ServerNoteChanged)
    // The engine the statements are written for ("sqlite", "postgresql"): the page library writes
    // what differs between them in its form.
    Q_PROPERTY(QString dialect READ DialectName)
    // Whether the session's data lives on a server, where other managers import into it.
    Q_PROPERTY(bool shared READ IsShared)
public:
    // Indices of the session info fields.
    enum InfoField {
        InfoName = 0,
        InfoDescription = 1,
        InfoLastPage = 2,
        InfoImportCounter = 3,
        InfoDataF = 4,
        // What the session list shows without opening the database, written after each import.
        InfoFirstDay = 5,
        InfoLastDay = 6,
        InfoReceipts = 7,
        InfoStores = 8,
        InfoLastImport = 9,
        // A session shared on a server: its server as the list shows it, and "1".
        InfoServer = 10,
        InfoShared = 11
    };

    explicit CYvCache(QObject *parent = nullptr);
    ~CYvCache() override;

    virtual QMap<int, QVariant> DefaultInfo() const;
    virtual void ResetState();
    virtual bool CanUseWorkingDirectory(const QString &path);
    virtual bool CreateWorkingDirectory(const QString &path, const QString &key, const QString &name);
    // A working directory whose data lives in a schema on the server the description names: the
    // schema is made when the server has none (or an older one), attached to when it is current.
    // False with *error: what happened and what to do.
    bool CreateSharedWorkingDirectory(const QString &path, const QString &key, const QString &name,
                                      const CServerSession &server, QString *error);
    virtual bool RemoveWorkingDirectory(const QString &path);
    virtual bool OpenWorkingDirectory(const QString &path, const QString &key, bool probe, bool readOnly);
    virtual void CloseWorkingDirectory();
    virtual bool HasWorkingDirectory() const;

    QString LocalStoragePath() const;
    // The open working directory; empty when none is open.
    QString WorkingDirectory() const { return wdPath; }
    // The info field "name" of the open working directory.
    QString SessionName() const { return info.value(InfoName).toString(); }

    // The password the user typed for the shared session's server, for the connections of the
    // next create or open only: kept in memory until the session closes, never stored or logged.
    void SetServerPassword(const QString &password) { serverPassword = password; }
    // Why the last create or open of a shared session failed, for the user; and whether the server
    // asked for a password that was not given.
    QString OpenError() const { return openError; }
    bool ServerPasswordNeeded() const { return passwordNeeded; }
    // The open session reads from a server.
    bool IsShared() const { return server.IsShared(); }
    QString ServerNote() const { return serverNote; }
    // Empty while the server answers; else what happened and what to do, for the window.
    QString ServerState() const { return serverState; }

    // Statements of the sessions opened from now on stop at ms at the latest, whatever the
    // "stmtTimeLimit" setting says (a caller with a deadline); 0: the setting alone.
    void LimitStmtTime(int ms) { stmtTimeCapMs = ms; }

    // The receiver of ExportRequested tells where it saved the data (empty: not saved).
    void ExportSaved(const QString &path) { exportedPath = path; }

    static bool readInfoFile(const QString &path, QMap<int, QVariant> *info);
    // Writes the fields to "info.dat" at once. Another program may have changed the file since
    // it was read (an import raises the counter): the fields this cache did not change keep
    // the file's values.
    bool writeInfoFile();
    // Takes what another program wrote to "info.dat" into the fields this cache did not change.
    bool RefreshInfo();
    // After an import into the session at path: adds one to the import counter in its info file
    // and refreshes the figures the session list shows; every other field stays as the file has it.
    static bool RecordImport(const QString &path, const QString &key);
    bool readStmtCtrlFile();
    bool writeStmtCtrlFile();
    // After a good import into the open session (the window's import task): the figures' marks
    // are read again and the pages hear of it through DataImported. An import by another program
    // (marlek-cli, another window) is noticed as pages weave their next statements.
    void ImportFinished();
    // Page statements with placeholders read the item lines only (to compare them with the
    // figures); off by default.
    void SetFiguresFromLinesOnly(bool linesOnly) { figuresFromLinesOnly = linesOnly; }
    // The engine of the session's data: SQLite, or a schema on a PostgreSQL server. Statements are
    // woven in its dialect from then on; pages loaded after the change write theirs in it.
    void SetDialect(CSqlDialect::Kind kind) { dialect = CSqlDialect(kind); }
    QString DialectName() const { return dialect.Name(); }

signals:
    void ChangePageSignal(int pagenum);
    void StmtSolved(QVariant, QVariantList);
    // A statement run for a page failed: its signature and the library's message.
    void StmtFailed(QVariant, QString);
    // A page offers data to save: the window asks where and calls ExportSaved() before returning.
    void ExportRequested(QString fileName, QByteArray data);
    // An import into the open session has finished; imports is the session's import counter.
    void DataImported(int imports);
    void ServerNoteChanged();
    void ServerStateChanged(QString state);

public slots:
    void SetConstraint(QVariantMap sel);
    QVariantList GetConstraint(QString tbl, QString col);
    void ResetConstraint(QString tbl = QLatin1String(""), QString col = QLatin1String(""));
    void UndoLastConstraint();
    bool CanUndoConstraint();
    QVariantList RunSqlStmtSync(QString stmt);
    QVariantList RunSqlStmt(QString stmt);
    bool RunSqlStmtAsync(QVariant signature, QString stmt);
    void CancelAllStmts();
    void ChangePage(QVariant page);

    // The whole constraint of that identity (its values, and whether it excludes them); an empty
    // object when there is none.
    QVariantMap ConstraintOf(QString tbl, QString col);
    // A statement under the constraints in force with some of them replaced (see
    // CConstraintStack::ApplyTo): a comparison period, a like-for-like store set.
    bool RunSqlStmtAsyncWith(QVariant signature, QString stmt, QVariantList overrides);
    // The pages' options (a JSON object text), kept with the session.
    QString PageOptions();
    void SetPageOptions(QString options);
    // Saved views: [{Name, Page}]; saving takes the constraints and options in force; recalling
    // puts them in force as one undoable step and answers the view's page (0: no such view).
    QVariantList SavedViews();
    bool SaveView(QString name, int page);
    int RecallView(QString name);
    bool RemoveView(QString name);
    // Offers text to the user as a file (UTF-8 with a byte-order mark); the path it was saved
    // under, or an empty text when it was not (cancelled, failed, or no window to ask).
    QString SaveExport(QString fileName, QString text);
    // The text a page statement runs as under the constraints in force with the overrides put in
    // (see RunSqlStmtAsyncWith): placeholders resolved, filters woven in. Empty when it cannot be
    // resolved (the warning says why).
    QString WeaveStmt(QString stmt, QVariantList overrides);
    // A statement WeaveStmt returned, run as it is: asynchronously as RunSqlStmtAsync, or at once.
    bool RunWovenStmtAsync(QVariant signature, QString stmt);
    QVariantList RunWovenStmtSync(QString stmt);

private:
    // The statement with its placeholders resolved for the source the figures' choice takes and
    // the constraints woven in; an empty text and the reason in failure when it cannot be resolved.
    QString weave(const QString &stmt, const QVariantList &overrides, QString *failure) const;
    // Queues the woven statement, or tells the page why there is none.
    bool queueWoven(const QVariant &signature, const QString &stmt, const QVariantList &overrides);
    static void warnUnresolved(const QString &failure);
    // A statement on the window's connection; a lost server connection is told to the window.
    void runSync(const QString &stmt, QVariantList *rows);
    void readFigureStatus();
    qint64 lastImport();
    void noticeOtherImports();
    void readViews(QDataStream &in);
    // Rolls back a write that was interrupted (a hot journal beside the database).
    void recoverInterruptedWrite(const QString &dbPath, const QString &key);
    // Opens the synchronous connection and the solver; false when the database does not read.
    bool openDatabase(const QString &path, const QString &key);
    // The same on the server the session's description names: the first read server that
    // answers, else the primary; and the watch for other managers' imports on the primary.
    bool openServer();
    void closeServer();
    bool openReader(const QString &text);
    bool createFolder(const QString &path, const QMap<int, QVariant> &fields);
    void checkLag();
    QString readerImportTime();
    void serverImported();
    void serverLost(const QString &message);
    void setServerNote(const QString &note);
    // Writes the info file layout of `fields` to `device` through `writer`.
    static void writeInfo(QXmlStreamWriter &writer, QIODevice *device, const QMap<int, QVariant> &fields);
    // Writes `fields` to the info file at path through a file beside it, which replaces the old
    // one only when it was written whole.
    static bool saveInfo(const QString &path, QXmlStreamWriter &writer, const QMap<int, QVariant> &fields);
    // The file's fields with this cache's own changes on top.
    QMap<int, QVariant> mergedInfo(const QMap<int, QVariant> &onDisk) const;

    CSqliteSolver solver;
    CConstraintStack constraints;
    CSessionViews views;
    QString exportedPath;
    CSqliteDB localDb;
    CPgDB serverDb;
    // The window's connection: localDb, or serverDb for a shared session.
    CDbConnection *syncDb = &localDb;
    CFigureTables::Status figureStatus;
    CServerSession server;
    // The connection text the pages read through, and whether it is the primary's.
    QString readerText;
    bool readsPrimary = true;
    QString serverPassword;
    std::unique_ptr<CServerWatch> watch;
    // The workers' server connections, kept across page changes while the session is open.
    std::shared_ptr<CPgConnectionPool> readerPool;
    // Looks again while a read server lags behind the primary.
    QTimer lagTimer;
    QString serverNote;
    QString serverState;
    QString openError;
    bool passwordNeeded = false;
    // The newest import the pages have heard of (-1: none looked up yet), and whether it was
    // looked up in this turn of the event loop already.
    qint64 importSeen = -1;
    bool importLookedUp = false;
    bool figuresFromLinesOnly = false;
    CSqlDialect dialect;
    QString wdPath;
    QString wdKey;
    bool readOnly = false;
    bool probe = false;
    // "sc.dat" existed but could not be read: the close must not replace it with an empty stack.
    bool keepStmtCtrlFile = false;
    int stmtTimeCapMs = 0;

public:
    // Session info fields by index; the main window reads and changes them directly.
    QMap<int, QVariant> info;

private:
    QXmlStreamWriter *infoWriter = nullptr;
    // The fields as they were last read from or written to "info.dat".
    QMap<int, QVariant> infoAsRead;
};

#endif
