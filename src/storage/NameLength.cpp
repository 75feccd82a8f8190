#include "storage/NameLength.h"

#include "storage/FileSystem.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace Storage {

int MaxNameBytes(const QString& directory)
{
    return System::MaxNameLength(directory);
}

QString FitName(const QString& stem, const QString& suffix, int maxBytes)
{
    const qsizetype room = maxBytes - System::NameLength(suffix);
    if (room <= 0)
        return suffix;
    if (System::NameLength(stem) <= room)
        return stem + suffix;
    // The longest start of the stem that ends on a character boundary and fits: a letter with its
    // combining marks, a pair of surrogates, an emoji sequence stay together or go together.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, stem);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype at = boundaries.toNextBoundary(); at > 0; at = boundaries.toNextBoundary()) {
        bytes += System::NameLength(QStringView(stem).mid(kept, at - kept));
        if (bytes > room)
            break;
        kept = at;
    }
    return stem.left(kept) + suffix;
}

namespace {

bool RefusedInOneName(QChar c)
{
    return c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F;
}

} // namespace

bool IsOneName(const QString& name)
{
    if (name == u"." || name == u"..")
        return false;
    return std::none_of(name.cbegin(), name.cend(), RefusedInOneName);
}

QString AsOneName(const QString& name)
{
    QString one = name;
    for (QChar& c : one)
        if (RefusedInOneName(c))
            c = u'_';
    return one;
}

} // namespace Storage
