/*
 * Turns the kind named in a test row into a filesystem entry at the given path; unknown kinds and
 * failed calls both come back false.
 */
#include "support/StorageTesting.h"

#include <QDir>

namespace StorageTesting {

bool makeSpecial(const QString& kind, const QString& path)
{
    if (kind == u"fifo")
        return makeFifo(path);
    if (kind == u"device")
        return makeLink(QStringLiteral("/dev/zero"), path);
    if (kind == u"folder")
        return QDir().mkpath(path);
    if (kind == u"fifo link")
        return makeFifo(path + QStringLiteral(".fifo")) && makeLink(path + QStringLiteral(".fifo"), path);
    return false;
}

} // namespace StorageTesting
