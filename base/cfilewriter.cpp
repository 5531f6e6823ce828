#include "base/cfilewriter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

// The file behind device(): remembers the first write that did not go through whole, so that a
// writer that ignores a short count still cannot get a cut file committed. Unbuffered, so that a
// failure shows at the write that met it, with the system's reason.
class CFileWriter::Device : public QFile
{
public:
    using QFile::QFile;
    QString failure;

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        qint64 done = 0;
        while (done < size) {
            // A short count is retried: the second try tells why the first stopped.
            const qint64 written = QFile::writeData(data + done, size - done);
            if (written <= 0) {
                if (failure.isEmpty())
                    failure = errorString();
                return done > 0 ? done : -1;
            }
            done += written;
        }
        return done;
    }
};

namespace
{
const int kNameAttempts = 100;

QString tr(const char *text)
{
    return QCoreApplication::translate("CFileWriter", text);
}

// Hidden, marked as temporary, and with the target's suffix, for libraries that choose the
// format of a file by its name.
QString temporaryName(const QFileInfo &target)
{
    const QString suffix = target.suffix().isEmpty() ? QString() : QLatin1Char('.') + target.suffix();
    return QStringLiteral(".%1.%2.tmp%3")
        .arg(target.completeBaseName())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
        .arg(suffix);
}
} // namespace

CFileWriter::CFileWriter(const QString &target) : m_target(target) {}

CFileWriter::~CFileWriter()
{
    discard();
}

bool CFileWriter::fail(const QString &what, const QString &path, const QString &reason)
{
    m_error = what.arg(QDir::toNativeSeparators(path), reason);
    discard();
    return false;
}

bool CFileWriter::open()
{
    discard();
    m_error.clear();
    const QFileInfo target(m_target);
    // A file the user may not write is not replaced behind the user's back.
    if (target.isFile() && !target.isSymLink() && !target.isWritable())
        return fail(tr("can't write %1: %2"), m_target, tr("the file is read-only"));
    const QDir folder(target.absolutePath());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString path = folder.filePath(temporaryName(target));
        auto file = std::make_unique<Device>(path);
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            m_file = std::move(file);
            return true;
        }
        const QFileInfo taken(path);
        if (!taken.exists() && !taken.isSymLink())
            return fail(tr("can't write %1: %2"), m_target, file->errorString());
    }
    return fail(tr("can't write %1: %2"), m_target, tr("no free temporary name in its folder"));
}

QIODevice *CFileWriter::device()
{
    return m_file.get();
}

bool CFileWriter::write(const QByteArray &data)
{
    if (!m_file)
        return false;
    if (m_file->write(data) == data.size())
        return true;
    return fail(tr("can't write %1: %2"), m_target,
                m_file->failure.isEmpty() ? m_file->errorString() : m_file->failure);
}

QString CFileWriter::temporaryPath() const
{
    return m_file ? m_file->fileName() : QString();
}

// By name, not through our own handle: a library that wrote the temporary path may have made a
// file of its own there.
bool CFileWriter::syncFile()
{
    QFile file(m_file->fileName());
    if (!file.open(QIODevice::ReadWrite))
        return fail(tr("can't write %1: %2"), m_target, file.errorString());
#ifdef Q_OS_WIN
    const bool synced = _commit(file.handle()) == 0;
#else
    const bool synced = ::fsync(file.handle()) == 0;
#endif
    if (!synced) {
        const QString reason = qt_error_string();
        return fail(tr("can't write %1: %2"), m_target, reason);
    }
    return true;
}

// The rename replaces a symbolic link itself, where copying over it would write its target.
bool CFileWriter::replaceTarget()
{
    const QString from = m_file->fileName();
#ifdef Q_OS_WIN
    const bool moved =
        MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(m_target).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
#else
    const bool moved =
        ::rename(QFile::encodeName(from).constData(), QFile::encodeName(m_target).constData()) == 0;
#endif
    if (!moved) {
        const QString reason = qt_error_string();
        return fail(tr("can't replace %1: %2"), m_target, reason);
    }
    return true;
}

// Without it a crash soon after could bring back the old file, or no file, under the name.
void CFileWriter::syncFolder() const
{
#ifndef Q_OS_WIN
    const QByteArray folder = QFile::encodeName(QFileInfo(m_target).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        qWarning() << "CFileWriter::commit(): can't sync the folder of" << m_target << qt_error_string();
    if (fd >= 0)
        ::close(fd);
#endif
}

bool CFileWriter::commit()
{
    if (!m_file) {
        if (m_error.isEmpty())
            m_error = tr("can't write %1: %2").arg(QDir::toNativeSeparators(m_target), tr("not opened"));
        return false;
    }
    if (!m_file->failure.isEmpty())
        return fail(tr("can't write %1: %2"), m_target, m_file->failure);
    if (m_file->error() != QFileDevice::NoError)
        return fail(tr("can't write %1: %2"), m_target, m_file->errorString());
    m_file->close();
    if (!syncFile())
        return false;
    // A file replaced keeps who may read it; a new one gets the user's defaults.
    const QFileInfo target(m_target);
    if (target.isFile() && !target.isSymLink())
        QFile::setPermissions(m_file->fileName(), target.permissions());
    if (!replaceTarget())
        return false;
    m_file.reset();
    syncFolder();
    return true;
}

QString CFileWriter::errorString() const
{
    if (m_error.isEmpty() && m_file && !m_file->failure.isEmpty())
        return tr("can't write %1: %2").arg(QDir::toNativeSeparators(m_target), m_file->failure);
    return m_error;
}

void CFileWriter::discard()
{
    if (!m_file)
        return;
    m_file->close();
    QFile::remove(m_file->fileName());
    m_file.reset();
}
