#include "import/crawrowwriter.h"

#include "db/csqlitestatement.h"
#include "import/crecordbatch.h"

#include <sqlite3.h>

#include <cstring>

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
const int None = -1;

// The raw table's columns, in its order: those taken from a field of the record as loaded, then
// the numbers of the cashier's, the item's and the store's texts and of the file.
const int PlainColumns = 13;
const int ColumnField[PlainColumns] = {TaField,      DateField,  TimeField, TypeField,      TillField,
                                       DocField,     None,       None,      PriceRealField, QuantityField,
                                       SumRealField, PriceField, SumField};
const int CashierColumn = 7, ItemColumn = 8, StoreColumn = 14, FileColumn = 15;

enum Kind { Opening, ItemLine, Closing, KindCount };

// Which of the plain columns each kind of record keeps.
const bool Kept[KindCount][PlainColumns] = {
    // ta     date   time  type  till   doc   cash   item   price qty    sum    price  sum
    {false, false, true, true, false, true, false, false, false, false, false, false, false},
    {true, false, true, true, false, true, false, false, true, true, true, true, true},
    {false, true, true, true, true, true, false, false, false, true, true, false, false},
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
    insertRow.reset();
    insertText.reset();
    insertFile.reset();
    handle = nullptr;
    texts.clear();
    committedTexts = 0;
}

bool CRawRowWriter::prepare(sqlite3 *connection)
{
    if (connection != handle || !insertRow) {
        Clear();
        handle = connection;
        insertRow = std::make_unique<CSqliteStatement>(
            handle,
            "insert into RawMTAs values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
        insertText = std::make_unique<CSqliteStatement>(handle, InsertTextSql);
        insertFile =
            std::make_unique<CSqliteStatement>(handle, "insert into RawFilesT (rf_dt_inc) values (?1)");
    }
    for (CSqliteStatement *statement : {insertRow.get(), insertText.get(), insertFile.get()})
        if (!statement->isValid()) {
            failed = statement;
            return false;
        }
    return true;
}

bool CRawRowWriter::BeginFile(sqlite3 *connection, const QByteArray &importTime)
{
    if (!prepare(connection))
        return false;
    insertFile->bindText(1, importTime);
    const bool stored = insertFile->run();
    insertFile->reset();
    if (!stored) {
        failed = insertFile.get();
        return false;
    }
    file = sqlite3_last_insert_rowid(handle);
    return true;
}

bool CRawRowWriter::Add(const CRecordBatch &batch, int record)
{
    const int kind = kindOf(batch.type(record));
    if (kind == None)
        return true;
    CSqliteStatement &insert = *insertRow;
    for (int c = 0; c < PlainColumns; ++c) {
        const int field = ColumnField[c];
        if (field == None || !Kept[kind][c]) {
            insert.bindNull(c + 1);
            continue;
        }
        const int size = batch.size(record, field);
        insert.bindText(c + 1, size > 0 ? batch.value(record, field) : "", size);
    }
    const auto id = [&batch, record, this](int field, bool item = false) {
        const char *none = "";
        return textId(
            batch.value(record, field), batch.size(record, field),
            item ? batch.value(record, ArticleField) : none, item ? batch.size(record, ArticleField) : 0,
            item ? batch.value(record, BarcodeField) : none, item ? batch.size(record, BarcodeField) : 0);
    };
    const qint64 cashier = kind == Closing ? id(CashierField) : 0;
    const qint64 item = kind == ItemLine ? id(ItemField, true) : 0;
    const qint64 store = id(StoreField);
    if ((kind == Closing && !cashier) || (kind == ItemLine && !item) || !store)
        return false;
    for (const auto &text : {std::make_pair(CashierColumn, cashier), std::make_pair(ItemColumn, item),
                             std::make_pair(StoreColumn, store)})
        if (text.second)
            insert.bindInt(text.first, text.second);
        else
            insert.bindNull(text.first);
    insert.bindInt(FileColumn, file);
    const bool stored = insert.step() == SQLITE_DONE;
    insert.reset();
    if (!stored)
        failed = insertRow.get();
    return stored;
}

qint64 CRawRowWriter::textId(const char *text, int size, const char *article, int articleSize,
                             const char *barcode, int barcodeSize)
{
    key.clear();
    appendPart(key, text, size);
    appendPart(key, article, articleSize);
    appendPart(key, barcode, barcodeSize);
    if (const auto found = texts.find(key); found != texts.end())
        return found->second;
    const qint64 id = qint64(texts.size()) + 1;
    CSqliteStatement &insert = *insertText;
    insert.bindInt(1, id);
    insert.bindText(2, size > 0 ? text : "", size);
    insert.bindText(3, articleSize > 0 ? article : "", articleSize);
    insert.bindText(4, barcodeSize > 0 ? barcode : "", barcodeSize);
    const bool stored = insert.run();
    insert.reset();
    if (!stored) {
        failed = insertText.get();
        return 0;
    }
    texts.emplace(key, id);
    return id;
}

void CRawRowWriter::EndFile(bool kept)
{
    if (kept) {
        committedTexts = qint64(texts.size());
        return;
    }
    for (auto text = texts.begin(); text != texts.end();)
        text = text->second > committedTexts ? texts.erase(text) : std::next(text);
}

int CRawRowWriter::code() const
{
    return failed ? failed->code() : SQLITE_OK;
}

QString CRawRowWriter::errorMessage() const
{
    return failed ? failed->errorMessage() : QString();
}
