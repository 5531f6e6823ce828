#ifndef YVARCHIVE_H
#define YVARCHIVE_H

#include <QByteArray>
#include <QString>

// An archive of named entries that can be opened with a password and read entry by entry.
class YVArchive
{
public:
    YVArchive() = default;
    YVArchive(const YVArchive &) = delete;
    YVArchive &operator=(const YVArchive &) = delete;
    virtual ~YVArchive();

    // Stores both strings; an empty password reads entries without decryption.
    virtual bool open(const QString &fileName, const QString &password);
    virtual bool close();
    virtual bool hasFile(const QString &name) = 0;
    // Writes the entry to dirPath + "/" + name.
    virtual bool extractFile(const QString &name, const QString &dirPath) = 0;
    // Appends the entry's bytes to data.
    virtual bool readFile(const QString &name, QByteArray &data) = 0;

protected:
    QString m_password;
    QString m_fileName;
};

#endif
