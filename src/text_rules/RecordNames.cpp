/*
 * Folds ASCII capitals one UTF-16 unit at a time, by one helper for both folding and comparing,
 * and cuts attachment names to their last component.
 */
#include "RecordNames.h"

#include <algorithm>

namespace TextRules {

namespace {

constexpr char16_t Folded(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

QString FoldRecordName(const QString& name)
{
    const auto capital = std::find_if(name.cbegin(), name.cend(),
                                      [](QChar c) { return c.unicode() >= u'A' && c.unicode() <= u'Z'; });
    if (capital == name.cend())
        return name;
    QString folded = name;
    // data() detaches the copy, so writing in place leaves the caller's string unchanged.
    char16_t* out = reinterpret_cast<char16_t*>(folded.data());
    for (qsizetype i = capital - name.cbegin(); i < folded.size(); ++i)
        out[i] = Folded(out[i]);
    return folded;
}

bool SameRecordName(QStringView a, QStringView b)
{
    // Folding never changes the length, so names of unequal size cannot match.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (Folded(a.at(i).unicode()) != Folded(b.at(i).unicode()))
            return false;
    return true;
}

QString AttachmentFileName(QStringView stored)
{
    // With no separator both searches give -1 and the whole name stays; "a/b\c.pdf" cuts at 3,
    // leaving "c.pdf".
    const qsizetype cut = std::max(stored.lastIndexOf(u'/'), stored.lastIndexOf(u'\\'));
    const QStringView name = stored.mid(cut + 1);
    return name == u"." || name == u".." ? QString() : name.toString();
}

} // namespace TextRules
