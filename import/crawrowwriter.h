#ifndef CRAWROWWRITER_H
#define CRAWROWWRITER_H

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <unordered_map>

class CRecordBatch;
class CSqliteStatement;
struct sqlite3;

// Writes the records of the loaded files as rows of the raw table (RawMTAs), keeping of each only
// what the steps read of its type: an opening (42) its time, document number and store; an item
// line (11, 12) also its transaction number, item, figures, price and sum; a closing (55) its
// date, time, till, document number, cashier, quantity, total and store. Records of other types
// are not stored. The texts of the cashier, the item (with its article and barcode) and the store
// are stored once each (RawTextsT) and the rows name them by number, the file's import timestamp
// once per file (RawFilesT). The rows, texts and files a file adds go with its transaction.
class CRawRowWriter
{
public:
    CRawRowWriter();
    ~CRawRowWriter();
    CRawRowWriter(const CRawRowWriter &) = delete;
    CRawRowWriter &operator=(const CRawRowWriter &) = delete;

    // The raw tables were made anew: the texts known so far are gone.
    void Clear();
    // Inside the file's transaction on the connection, before its first record; false when it
    // cannot be written. Each BeginFile is followed by an EndFile.
    bool BeginFile(sqlite3 *connection, const QByteArray &importTime);
    // Stores the record (or passes it over for its type); false when it could not be written.
    bool Add(const CRecordBatch &batch, int record);
    // The file's transaction was committed (kept) or rolled back.
    void EndFile(bool kept);

    // Of the last failure.
    int code() const { return failedCode; }
    QString errorMessage() const { return failedMessage; }

private:
    bool prepare(sqlite3 *connection);
    void release();
    bool fail(const CSqliteStatement &statement);
    // Binds the number of the record's text of that column (its cashier, item or store), or NULL
    // when the record's kind does not keep it; false when the text could not be stored.
    bool bindText(const CRecordBatch &batch, int record, int column, bool kept);
    // The number of the text, stored with it at its first use; 0 when it could not be stored.
    qint64 textId(const CRecordBatch &batch, int record, int column);

    sqlite3 *handle = nullptr;
    std::unique_ptr<CSqliteStatement> insertRow, insertText, insertFile;
    int failedCode = 0;
    QString failedMessage;
    qint64 file = 0;
    // Each text's number; those above committedTexts came with the file being loaded.
    std::unordered_map<std::string, qint64> texts;
    std::string key;
    qint64 committedTexts = 0;
};

#endif
