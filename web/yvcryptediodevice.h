#ifndef YVCRYPTEDIODEVICE_H
#define YVCRYPTEDIODEVICE_H

#include <QByteArray>
#include <QIODevice>

// A device in front of another device that encrypts what is written through it and decrypts what
// is read through it. The underlying device is not owned, but this device opens and closes it.
class yvCryptedIODevice : public QIODevice
{
    Q_OBJECT
public:
    yvCryptedIODevice(const QByteArray &key, const QByteArray &iv, QIODevice *device, QObject *parent);
    ~yvCryptedIODevice() override;

    bool isSequential() const override;
    void close() override;
    bool atEnd() const override;
    qint64 bytesAvailable() const override;
    bool waitForReadyRead(int msecs) override;

    // Writes out whatever the encryption still holds.
    virtual void finish();
    // Replaces the underlying device unless the current one is open.
    virtual bool setDevice(QIODevice *device);

protected:
    qint64 readData(char *data, qint64 maxSize) override = 0;
    qint64 writeData(const char *data, qint64 size) override = 0;
    // Brings key and IV to the cipher's lengths, padding with the filler byte or cutting.
    void fitKeyAndIv(int keyLength, int ivLength);

    int m_blockSize = 0;
    QByteArray m_buffer;
    QByteArray m_key;
    QByteArray m_iv;
    QIODevice *m_device;
};

#endif
