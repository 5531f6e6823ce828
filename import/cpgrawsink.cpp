/*
 * Turns the records of the loaded files into lines of COPY text and sends them to the server's
 * temporary table. BeginFile, Add for each record and EndFile build one file in fileRows; a kept
 * file moves to pending, which goes out once it reaches ChunkBytes, and Flush sends the rest. A
 * file that outgrows FileBytes is sent in parts under a savepoint, so that EndFile can still drop
 * it. The savepoint needs an open transaction.
 */
#include "import/cpgrawsink.h"

#include "db/pg/cpgdb.h"
#include "import/cexportrecord.h"

#include <QDateTime>

#include <charconv>
#include <cmath>

namespace
{
// What one COPY sends, and what a file may hold in memory before it is sent apart.
const int ChunkBytes = 8 << 20;
const int FileBytes = 32 << 20;

// The fields the steps read (0-based), in the order of the table's columns after its row and
// file numbers, with how each is stored.
enum Kind { Text, Integer, Real, CastReal };
struct Field {
    int index;
    Kind kind;
};
// Each index is one less than the number in its column's name: 9 fills rmta_c10_f, 26 fills c27.
// The COPY names no columns, so a change of order here needs the same change in CreateSql.
const Field Fields[] = {{0, Integer},   {1, Text},  {2, Text},  {3, Integer}, {4, Integer}, {5, Integer},
                        {6, Text},      {7, Text},  {9, Real},  {10, Real},   {11, Real},   {14, CastReal},
                        {15, CastReal}, {17, Text}, {18, Text}, {26, Text}};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the number the text begins with as SQLite reads one (sign, digits, a point,
// digits, an exponent), 0 when it begins with none; *real when it has a point or an exponent.
int numberPrefix(const char *text, int size, bool *real)
{
    int i = 0;
    *real = false;
    if (i < size && (text[i] == '+' || text[i] == '-'))
        ++i;
    int digits = 0;
    while (i < size && isDigit(text[i]))
        ++i, ++digits;
    if (i < size && text[i] == '.') {
        *real = true;
        ++i;
        while (i < size && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    // The exponent counts only when a digit follows: "12e+" gives length 2 and stays an integer,
    // "12e+3" gives 5 and is real.
    if (i < size && (text[i] == 'e' || text[i] == 'E')) {
        int j = i + 1;
        if (j < size && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < size && isDigit(text[j])) {
            while (j < size && isDigit(text[j]))
                ++j;
            *real = true;
            i = j;
        }
    }
    return i;
}

// Expects text that numberPrefix has accepted, so "inf" and "nan" do not get here. std::from_chars
// takes no leading plus, so it is stepped over.
double parsed(const char *text, int size)
{
    if (size > 0 && text[0] == '+')
        ++text, --size;
    double value = 0;
    std::from_chars(text, text + size, value);
    return value;
}

// Seventeen significant digits are enough to read back the same double on the server.
QByteArray doubleText(double value)
{
    return QByteArray::number(value, 'g', 17);
}

const QByteArray Null = QByteArrayLiteral("\\N");
} // namespace

CPgRawSink::CPgRawSink(CPgDB &db) : db(db) {}

// The "C" collation compares texts by their bytes, whatever the server's locale. The table goes
// with the transaction, so it has to be made anew for the next one.
QString CPgRawSink::CreateSql()
{
    return QStringLiteral(
        "create temporary table RawMTAs (rmta_id_row bigint not null, rmta_id_file integer not null, "
        "rmta_c1_n_taid bigint, rmta_c2_s_date text collate \"C\", rmta_c3_s_time text collate \"C\", "
        "rmta_c4_n_type bigint, rmta_c5_n_wpid bigint, rmta_c6_n_docid bigint, "
        "rmta_c7_s_cashier text collate \"C\", c8 text collate \"C\", rmta_c10_f double precision, "
        "rmta_c11_f double precision, rmta_c12_f double precision, c15 double precision, "
        "c16 double precision, c18 text collate \"C\", c19 text collate \"C\", c27 text collate \"C\", "
        "rmta_dt_inc text collate \"C\") on commit drop");
}

void CPgRawSink::Reset()
{
    pending.clear();
    fileRows.clear();
    lastRow = fileRow = 0;
    files = 0;
    fileSaved = false;
}

bool CPgRawSink::BeginFile()
{
    fileRows.clear();
    // Numbering resumes after the last kept row, so a dropped file leaves no gap.
    fileRow = lastRow;
    fileSaved = false;
    ++files;
    fileStamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    return true;
}

bool CPgRawSink::Add(const CRecordBatch &batch, int record)
{
    fileRows += QByteArray::number(++fileRow) + '\t' + QByteArray::number(files);
    for (const Field &field : Fields) {
        fileRows += '\t';
        const char *text = batch.value(record, field.index);
        const int size = batch.size(record, field.index);
        switch (field.kind) {
        case Text:
            CPgDB::AppendCopyField(fileRows, text, size);
            break;
        case Integer:
            fileRows += IntegerText(text, size);
            break;
        case Real:
            fileRows += RealText(text, size);
            break;
        case CastReal:
            fileRows += CastRealText(text, size);
            break;
        }
    }
    fileRows += '\t' + fileStamp + '\n';
    if (fileRows.size() < FileBytes)
        return true;
    // Rows already sent of a file that is then dropped go back with the savepoint.
    if (!fileSaved && !(send(pending) && run(QStringLiteral("savepoint raw_file"))))
        return false;
    // From here to EndFile pending stays empty: the earlier files' rows went out before the
    // savepoint, so dropping this file cannot take them along.
    fileSaved = true;
    return send(fileRows);
}

bool CPgRawSink::EndFile(bool keep)
{
    if (!keep) {
        // The files kept are numbered 1, 2, ... in the order of the import's records.
        --files;
        fileRows.clear();
        fileRow = lastRow;
        return !fileSaved || run(QStringLiteral("rollback to savepoint raw_file"));
    }
    // The tail of a file sent in parts must go before the savepoint is released. Since send
    // empties fileRows, the append below then adds nothing.
    if (fileSaved && !(send(fileRows) && run(QStringLiteral("release savepoint raw_file"))))
        return false;
    pending += fileRows;
    fileRows.clear();
    lastRow = fileRow;
    return pending.size() < ChunkBytes || send(pending);
}

bool CPgRawSink::Flush()
{
    return send(pending);
}

bool CPgRawSink::send(QByteArray &rows)
{
    if (rows.isEmpty())
        return true;
    const bool sent =
        db.BeginCopy(QStringLiteral("copy RawMTAs from stdin")) && db.PutCopyData(rows) && db.EndCopy();
    rows.clear();
    return sent || fail(QStringLiteral("can't send the raw rows to the server - \"%1\"").arg(db.LastError()));
}

bool CPgRawSink::run(const QString &statement)
{
    return db.ExecStmt(statement) || fail(QStringLiteral("server error - \"%1\"").arg(db.LastError()));
}

bool CPgRawSink::fail(const QString &message)
{
    error = message;
    return false;
}

// The whole text has to be a number: "42" gives 42, "1e3" goes through a double to 1000, while
// "1.5", "12a" and an empty text give null.
QByteArray CPgRawSink::IntegerText(const char *text, int size)
{
    bool real = false;
    if (size == 0 || numberPrefix(text, size, &real) != size)
        return Null;
    if (!real) {
        qint64 value = 0;
        const char *begin = text[0] == '+' ? text + 1 : text;
        if (std::from_chars(begin, text + size, value).ec == std::errc())
            return QByteArray::number(value);
    }
    // A real that is a whole number in range is stored as the integer.
    const double value = parsed(text, size);
    // The bound lies below 2^63, about 9.223e18, so the conversion to qint64 cannot overflow. An
    // integer just too large for 64 bits, such as 9223372036854775808, also arrives here and ends
    // as null.
    if (std::floor(value) == value && std::fabs(value) < 9.2e18)
        return QByteArray::number(qint64(value));
    return Null;
}

QByteArray CPgRawSink::RealText(const char *text, int size)
{
    bool real = false;
    if (size == 0 || numberPrefix(text, size, &real) != size)
        return Null;
    return doubleText(parsed(text, size));
}

// Unlike RealText, this is content with a number at the start and gives no null: " 12.5kg" gives
// 12.5, "abc" gives 0.
QByteArray CPgRawSink::CastRealText(const char *text, int size)
{
    int begin = 0;
    while (begin < size && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    bool real = false;
    const int length = numberPrefix(text + begin, size - begin, &real);
    return length == 0 ? QByteArrayLiteral("0") : doubleText(parsed(text + begin, length));
}
