/*
 * Only remembers name and password; a subclass's open() does the real opening.
 */
#include "web/yvarchive.h"

YVArchive::~YVArchive() = default;

bool YVArchive::open(const QString &fileName, const QString &password)
{
    m_password = password;
    m_fileName = fileName;
    return true;
}

bool YVArchive::close()
{
    return true;
}
