/*
 * Stores the records of each loaded file in SQLite, with repeated texts replaced by numbers.
 * BeginFile prepares the statements and adds the file's row, Add writes a record's new texts and
 * then the row that names them, and EndFile frees the statements. The map of texts outlives the
 * file and mirrors RawTextsT on the current connection. EndFile must therefore be told truly
 * whether the transaction was kept, or the map would name texts the table does not hold.
 */
#include "import/crawrowwriter.h"

#include "db/csqlitestatement.h"
#include "import/crecordbatch.h"

#include <sqlite3.h>

namespace
{
// The export fields (from 0) that the raw row keeps as they were loaded.
enum Field {
    TaField = 0,
    DateField = 1,
    TimeField = 2,
    TypeField = 3,
    TillField = 4,
    DocField = 5,
    CashierField = 6,
    ItemField = 7,
    PriceRealField = 9,
    QuantityField = 10,
    SumRealField = 11,
    PriceField = 14,
    SumField = 15,
    ArticleField = 17,
    BarcodeField = 18,
    StoreField = 26
};
// Lies below every field index and every kind, so it can stand for "no field" in the tables and
// "not stored" from kindOf.
const int None = -1;

// The raw table's columns, in its order: those taken from a field of the record as loaded, then
// the numbers of the cashier's, the item's and the store's texts and of the file.
const int PlainColumns = 13;
const int ColumnField[PlainColumns] = {TaField,      DateField,  TimeField, TypeField,      TillField,
                                       DocField,     None,       None,      PriceRealField, QuantityField,
                                       SumRealField, PriceField, SumField};
// These are bind positions, counted from 1, while ColumnField counts from 0: its two None entries,
// at 6 and 7, are the cashier's and item's columns 7 and 8.
const int CashierColumn = 7, ItemColumn = 8, StoreColumn = 14, FileColumn = 15;

// The order is that of the rows of Kept.
enum Kind { Opening, ItemLine, Closing, KindCount };

// Which of the plain columns each kind of record keeps (in the order of ColumnField).
const bool Kept[KindCount][PlainColumns] = {
    {false, false, true, true, false, true, false, false, false, false, false, false, false}, // opening
    {true, false, true, true, false, true, false, false, true, true, true, true, true},       // item line
    {false, true, true, true, true, true, false, false, false, true, true, false, false},     // closing
};

int kindOf(int type)
{
    switch (type) {
    case 42:
        return Opening;
    case 11:
    case 12:
        return ItemLine;
    case 55:
        return Closing;
    default:
        return None;
    }
}

// The code and the name of a "code|name" text are split once per text, as the steps did per row.
const char *const InsertTextSql =
    "insert into RawTextsT (rtx_id, rtx_s_text, rtx_s_article, rtx_s_barcode, rtx_s_code, rtx_s_name) "
    "values (?1, ?2, ?3, ?4, "
    "case when instr(?2, '|') > 0 then substr(?2, 1, instr(?2, '|') - 1) else ?2 end, "
    "case when instr(?2, '|') > 0 then substr(?2, instr(?2, '|') + 1) else ?2 end)";

// The length in front keeps different splits apart: "ab" with "c" and "a" with "bc" would
// otherwise give the same key.
void appendPart(std::string &key, const char *text, int size)
{
    const quint32 length = quint32(size);
    key.append(reinterpret_cast<const char *>(&length), sizeof length);
    key.append(text, size_t(size));
}
} // namespace

CRawRowWriter::CRawRowWriter() = default;

CRawRowWriter::~CRawRowWriter() = default;

void CRawRowWriter::Clear()
{
    release();
    handle = nullptr;
    texts.clear();
    committedTexts = 0;
}

// The statements live for one file only: a connection does not close while one of its statements
// is left.
bool CRawRowWriter::prepare(sqlite3 *connection)
{
    // The numbers known so far belong to the tables of the earlier connection and mean nothing on
    // another.
    if (connection != handle)
        Clear();
    handle = connection;
    insertRow = std::make_unique<CSqliteStatement>(
        handle,
        "insert into RawMTAs values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    insertText = std::make_unique<CSqliteStatement>(handle, InsertTextSql);
    insertFile = std::make_unique<CSqliteStatement>(handle, "insert into RawFilesT (rf_dt_inc) values (?1)");
    for (const CSqliteStatement *statement : {insertRow.get(), insertText.get(), insertFile.get()})
        if (!statement->isValid())
            return fail(*statement);
    return true;
}

void CRawRowWriter::release()
{
    insertRow.reset();
    insertText.reset();
    insertFile.reset();
}

bool CRawRowWriter::fail(const CSqliteStatement &statement)
{
    // Code and message are copied because the statement itself is gone after EndFile.
    failedCode = statement.code();
    failedMessage = statement.errorMessage();
    return false;
}

bool CRawRowWriter::BeginFile(sqlite3 *connection, const QByteArray &importTime)
{
    if (!prepare(connection))
        return false;
    insertFile->bindText(1, importTime);
    const bool stored = insertFile->run();
    insertFile->reset();
    if (!stored)
        return fail(*insertFile);
    // Read before anything else is inserted, since each text or row added later on this connection
    // can move the last rowid.
    file = sqlite3_last_insert_rowid(handle);
    return true;
}

bool CRawRowWriter::Add(const CRecordBatch &batch, int record)
{
    const int kind = kindOf(batch.type(record));
    if (kind == None)
        return true;
    CSqliteStatement &insert = *insertRow;
    // Columns that are not kept are bound to null explicitly, because SQLite itself keeps a
    // statement's bindings over a reset and an earlier record's value could show through.
    for (int c = 0; c < PlainColumns; ++c) {
        const int field = ColumnField[c];
        if (field == None || !Kept[kind][c]) {
            insert.bindNull(c + 1);
            continue;
        }
        const int size = batch.size(record, field);
        // An empty field is stored as an empty text, which leaves NULL to mean that this kind of
        // record does not keep the column.
        insert.bindText(c + 1, size > 0 ? batch.value(record, field) : "", size);
    }
    if (!bindText(batch, record, CashierColumn, kind == Closing) ||
        !bindText(batch, record, ItemColumn, kind == ItemLine) || !bindText(batch, record, StoreColumn, true))
        return false;
    insert.bindInt(FileColumn, file);
    const bool stored = insert.step() == SQLITE_DONE;
    insert.reset();
    return stored || fail(insert);
}

bool CRawRowWriter::bindText(const CRecordBatch &batch, int record, int column, bool kept)
{
    if (!kept) {
        insertRow->bindNull(column);
        return true;
    }
    const qint64 id = textId(batch, record, column);
    if (id)
        insertRow->bindInt(column, id);
    return id != 0;
}

// Only an item's key includes article and barcode, so one item text with two barcodes gets two
// numbers. For the others these parts are empty, so a cashier and a store with the same text share
// one number.
qint64 CRawRowWriter::textId(const CRecordBatch &batch, int record, int column)
{
    const int field = column == CashierColumn ? CashierField : column == ItemColumn ? ItemField : StoreField;
    const int parts[3] = {field, column == ItemColumn ? ArticleField : None,
                          column == ItemColumn ? BarcodeField : None};
    key.clear();
    for (const int part : parts)
        appendPart(key, part == None ? "" : batch.value(record, part),
                   part == None ? 0 : batch.size(record, part));
    if (const auto found = texts.find(key); found != texts.end())
        return found->second;
    // The numbers in the map run from 1 without gaps, so its size gives the next one. With 40
    // texts committed and 41 to 45 dropped with their file, the next new text is 41 again.
    const qint64 id = qint64(texts.size()) + 1;
    CSqliteStatement &insert = *insertText;
    insert.bindInt(1, id);
    for (int i = 0; i < 3; ++i) {
        const int size = parts[i] == None ? 0 : batch.size(record, parts[i]);
        insert.bindText(i + 2, size > 0 ? batch.value(record, parts[i]) : "", size);
    }
    const bool stored = insert.run();
    insert.reset();
    if (!stored) {
        fail(insert);
        return 0;
    }
    // Remembered only once its row is stored, so a failed insert leaves no number without a text.
    texts.emplace(key, id);
    return id;
}

void CRawRowWriter::EndFile(bool kept)
{
    release();
    if (kept) {
        committedTexts = qint64(texts.size());
        return;
    }
    // The rollback took these texts out of the table, so they must leave the map too and be
    // inserted again at their next use.
    for (auto text = texts.begin(); text != texts.end();)
        text = text->second > committedTexts ? texts.erase(text) : std::next(text);
}
