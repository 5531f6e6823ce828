#ifndef CSAMPLEGENERATOR_H
#define CSAMPLEGENERATOR_H

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

class QIODevice;

// Writes export reports as the point-of-sale software does (Windows-1251, CRLF), with data a
// store owner would recognise: busy Fridays and evenings, a few best-sellers, seasonal goods,
// occasional returns and promotions, several tills and cashiers per store, and now and then a
// malformed line. The same seed always gives the same files.
class CSampleGenerator
{
public:
    CSampleGenerator(quint64 seed, int stores);

    // The first day of every sample.
    static QDate firstDay();
    // "<store code>_<yyyyMMdd>.txt"
    static QString fileName(int storeCode, const QDate &day);

    // One report per store and day; the number of files written, or -1 with *error set.
    int writeDirectory(const QString &dir, int days, QString *error);
    // One report of at least `lines` data lines: consecutive days of the first store.
    bool writeLongReport(const QString &path, qint64 lines, QString *error);

private:
    struct Store {
        int code;
        QString field;
        double size;
        int tills;
        QStringList cashiers;
        qint64 nextTransaction = 1;
        qint64 nextDocument = 1;
    };
    struct Receipt;
    class Random;

    QStringList dayLines(Store &store, const QDate &day);
    void addReceipt(QStringList &lines, Store &store, const QDate &day, Random &random, int seconds);
    void addFaults(QStringList &lines, const Store &store, const QDate &day, Random &random) const;
    int receiptCount(const Store &store, const QDate &day, Random &random) const;
    static QByteArray encode(const QStringList &lines);
    static QByteArray header();

    quint64 seed;
    QVector<Store> shops;
};

#endif
