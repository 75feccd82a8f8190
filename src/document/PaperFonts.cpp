/*
 * Picks the installed families for the paper and builds, in memory, a second copy of the Chinese
 * face whose character map skips the radicals. The first call of Font or ChineseFamily runs
 * PaperFamilies, which chooses the families once and keeps them for the life of the process. For
 * the copy, RegisterWithoutRadicals takes the raw tables from Qt, rebuilds the character map and
 * the names, joins everything with FontFile and hands the bytes to QFontDatabase. Where the
 * regular face cannot be copied, the installed family is used under its own name.
 */
#include "document/PaperFonts.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QList>
#include <QRawFont>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The blocks whose characters share their glyphs with ideographs: CJK Radicals Supplement and
// Kangxi Radicals.
constexpr quint32 RadicalsFirst = 0x2E80;
// Both bounds belong to the range, so the parts kept of a group end one below the first and start
// one above the last.
constexpr quint32 RadicalsLast = 0x2FDF;

// The order of `candidates` decides, not that of the installed families. The name comes back as
// spelled in the list, or empty when none is installed.
QString FirstInstalled(const QStringList& candidates)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : candidates)
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    return {};
}

// Font tables are big-endian. A read that would pass the end gives 0, so a count missing from a
// short or empty table makes the loops over it run zero times.
quint16 Read16(const QByteArray& data, qsizetype at)
{
    return at + 2 <= data.size() ? qFromBigEndian<quint16>(data.constData() + at) : 0;
}

quint32 Read32(const QByteArray& data, qsizetype at)
{
    return at + 4 <= data.size() ? qFromBigEndian<quint32>(data.constData() + at) : 0;
}

void Put16(QByteArray& data, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    // The explicit length keeps zero bytes, which would otherwise end the text early.
    data.append(bytes, 2);
}

void Put32(QByteArray& data, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    data.append(bytes, 4);
}

// A run of code points, both ends included, drawn with consecutive glyphs: code point c has the
// glyph `glyph + (c - first)`.
struct Group
{
    quint32 first;
    quint32 last;
    quint32 glyph;
};

// The groups of the font's format 12 Unicode map; empty when it has none.
QList<Group> UnicodeGroups(const QByteArray& cmap)
{
    const quint16 count = Read16(cmap, 2);
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype record = 4 + qsizetype(i) * 8;
        const quint16 platform = Read16(cmap, record);
        const quint16 encoding = Read16(cmap, record + 2);
        const qsizetype offset = Read32(cmap, record + 4);
        // These pairs mark maps that reach beyond the 16-bit range. The first one in format 12
        // whose groups fit is used.
        const bool unicode = (platform == 3 && encoding == 10) || (platform == 0 && (encoding == 4 || encoding == 6));
        if (!unicode || Read16(cmap, offset) != 12)
            continue;
        const quint32 groups = Read32(cmap, offset + 12);
        // Checked before the reserve, so a group count that does not fit the table neither
        // allocates memory nor yields groups of zeros. The next record is tried instead.
        if (offset + 16 + qsizetype(groups) * 12 > cmap.size())
            continue;
        QList<Group> result;
        result.reserve(groups);
        for (quint32 g = 0; g < groups; ++g) {
            const qsizetype at = offset + 16 + qsizetype(g) * 12;
            result.append({Read32(cmap, at), Read32(cmap, at + 4), Read32(cmap, at + 8)});
        }
        return result;
    }
    return {};
}

// A character map of `groups` without the radicals.
QByteArray MapWithoutRadicals(const QList<Group>& groups)
{
    QList<Group> kept;
    for (const Group& group : groups) {
        if (group.last < RadicalsFirst || group.first > RadicalsLast) {
            kept.append(group);
            continue;
        }
        // A group across the whole range is split in two, and the second part's glyph moves on by
        // the code points skipped. 0x2E00 to 0x2FFF from glyph 100 becomes 0x2E00 to 0x2E7F from
        // 100 and 0x2FE0 to 0x2FFF from 580. The groups stay in ascending order, as format 12
        // requires.
        if (group.first < RadicalsFirst)
            kept.append({group.first, RadicalsFirst - 1, group.glyph});
        if (group.last > RadicalsLast)
            kept.append({RadicalsLast + 1, group.last, group.glyph + (RadicalsLast + 1 - group.first)});
    }
    // One subtable, listed as Unicode (full repertoire) and as Windows UCS-4: a font whose map is
    // listed under Windows UCS-4 alone gets a makeshift Unicode map from its glyph names beside it.
    QByteArray cmap;
    Put16(cmap, 0); // version
    Put16(cmap, 2);
    Put16(cmap, 0);
    Put16(cmap, 4);
    // Both records point at the same subtable, which starts after the header of 4 bytes and two
    // records of 8.
    Put32(cmap, 20);
    Put16(cmap, 3);
    Put16(cmap, 10);
    Put32(cmap, 20);
    Put16(cmap, 12); // format
    Put16(cmap, 0);
    // The length covers the subtable's own 16 bytes of header as well as 12 for each group.
    Put32(cmap, quint32(16 + kept.size() * 12));
    Put32(cmap, 0); // language
    Put32(cmap, quint32(kept.size()));
    for (const Group& group : std::as_const(kept)) {
        Put32(cmap, group.first);
        Put32(cmap, group.last);
        Put32(cmap, group.glyph);
    }
    return cmap;
}

// The font's naming table with its family, style, full and PostScript names replaced, so that the
// face is registered as a family of its own beside the installed one. Other records (copyright,
// licence) are kept.
QByteArray RenamedNames(const QByteArray& original, const QString& family, const QString& style)
{
    struct Record
    {
        quint16 platform, encoding, language, id;
        QByteArray text;
    };
    QList<Record> records;
    const quint16 count = Read16(original, 2);
    const qsizetype strings = Read16(original, 4);
    // All of these are dropped from the original, but only 1, 2, 3, 4 and 6 are written anew.
    // OpenType uses 16, 17, 21 and 22 for further family and style names, which would still carry
    // the installed family's name.
    constexpr std::array replaced{1, 2, 3, 4, 6, 16, 17, 21, 22};
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype at = 6 + qsizetype(i) * 12;
        const Record record{Read16(original, at), Read16(original, at + 2), Read16(original, at + 4),
                            Read16(original, at + 6),
                            original.mid(strings + Read16(original, at + 10), Read16(original, at + 8))};
        if (std::find(replaced.begin(), replaced.end(), record.id) == replaced.end())
            records.append(record);
    }
    const auto utf16 = [](const QString& text) {
        QByteArray bytes;
        for (QChar c : text)
            Put16(bytes, c.unicode());
        return bytes;
    };
    // A PostScript name may not contain spaces: "Noto Sans CJK SC Paper" in bold gives
    // "NotoSansCJKSCPaper-Bold".
    const QString postscript = QString(family).remove(u' ') + u'-' + style;
    const QString full = family + u' ' + style;
    const std::pair<quint16, QString> own[] = {{1, family}, {2, style}, {3, postscript}, {4, full}, {6, postscript}};
    for (const auto& [id, text] : own)
        records.append(Record{3, 1, 0x409, id, utf16(text)});
    // The format requires the records in this order, and the new ones were simply added at the
    // end.
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return std::tie(a.platform, a.encoding, a.language, a.id) < std::tie(b.platform, b.encoding, b.language, b.id);
    });

    QByteArray table;
    QByteArray texts;
    Put16(table, 0);
    Put16(table, quint16(records.size()));
    Put16(table, quint16(6 + records.size() * 12));
    for (const Record& record : std::as_const(records)) {
        Put16(table, record.platform);
        Put16(table, record.encoding);
        Put16(table, record.language);
        Put16(table, record.id);
        Put16(table, quint16(record.text.size()));
        // Taken before the text is appended, so it is where this text starts, counted from the end
        // of the records.
        Put16(table, quint16(texts.size()));
        texts.append(record.text);
    }
    return table + texts;
}

// The sum of the table's big-endian 32-bit words, wrapping on overflow as the format defines it. A
// table of 5 bytes is padded with 3 zeros, one of 8 with none.
quint32 Checksum(const QByteArray& table)
{
    quint32 sum = 0;
    QByteArray padded = table;
    padded.append((4 - padded.size() % 4) % 4, '\0');
    for (qsizetype at = 0; at < padded.size(); at += 4)
        sum += Read32(padded, at);
    return sum;
}

// An OpenType font file of `tables` (tag, data).
QByteArray FontFile(QList<std::pair<QByteArray, QByteArray>> tables)
{
    // The table directory must be sorted by tag, since readers may search it by halves.
    std::sort(tables.begin(), tables.end());
    const bool outlinesInCff = std::any_of(tables.cbegin(), tables.cend(), [](const auto& table) {
        return table.first == "CFF " || table.first == "CFF2";
    });
    quint16 power = 1;
    quint16 selector = 0;
    // Finds the largest power of two not above the number of tables, for the directory's search
    // fields. Ten tables give power 8 and selector 3, hence the values 128, 3 and 32 below.
    while (power * 2 <= tables.size()) {
        power *= 2;
        ++selector;
    }
    QByteArray file;
    Put32(file, outlinesInCff ? 0x4F54544F /* OTTO */ : 0x00010000);
    Put16(file, quint16(tables.size()));
    Put16(file, quint16(power * 16));
    Put16(file, selector);
    Put16(file, quint16(tables.size() * 16 - power * 16));
    quint32 offset = quint32(12 + tables.size() * 16);
    QByteArray body;
    for (const auto& [tag, data] : std::as_const(tables)) {
        file.append(tag);
        Put32(file, Checksum(data));
        Put32(file, offset + quint32(body.size()));
        // The directory holds the length without padding, while the body is padded so that the
        // next table starts at a multiple of 4.
        Put32(file, quint32(data.size()));
        body.append(data);
        body.append((4 - data.size() % 4) % 4, '\0');
    }
    return file + body;
}

// Registers the face of `family` in `style` once more as `newFamily`, with the radicals left out
// of its character map. False when the face cannot be read or registered.
bool RegisterWithoutRadicals(const QString& family, bool bold, const QString& newFamily)
{
    QFont font(family);
    font.setBold(bold);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(font);
    // Qt answers a request for a missing family with a substitute, which must not be registered
    // under the new name.
    if (!raw.isValid() || raw.familyName().compare(family, Qt::CaseInsensitive) != 0)
        return false;
    const QList<Group> groups = UnicodeGroups(raw.fontTable("cmap"));
    if (groups.isEmpty())
        return false;

    // "cmap" and "name" are missing here because rebuilt ones are added below. Tables that the
    // font lacks come back empty and are skipped.
    static constexpr const char* Tags[] = {"BASE", "CFF ", "CFF2", "GDEF", "GPOS", "GSUB", "OS/2", "VORG",
                                           "cvt ", "fpgm", "gasp", "glyf", "head", "hhea", "hmtx", "kern",
                                           "loca", "maxp", "post", "prep", "vhea", "vmtx"};
    QList<std::pair<QByteArray, QByteArray>> tables;
    for (const char* tag : Tags) {
        const QByteArray data = raw.fontTable(tag);
        if (!data.isEmpty())
            tables.append({QByteArray(tag), data});
    }
    tables.append({"cmap", MapWithoutRadicals(groups)});
    tables.append({"name", RenamedNames(raw.fontTable("name"), newFamily, bold ? u"Bold"_s : u"Regular"_s)});
    const int id = QFontDatabase::addApplicationFontFromData(FontFile(tables));
    // A valid id is not enough: the caller asks for the face by name, so the new family must
    // really be listed.
    return id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(newFamily);
}

struct Families
{
    QString latin;
    QString chinese;
};

const Families& PaperFamilies()
{
    // Initialised once, even with several threads calling. Fonts installed later are not noticed.
    static const Families families = [] {
        Families result;
        result.latin = FirstInstalled({u"DejaVu Sans"_s, u"Noto Sans"_s, u"Liberation Sans"_s});
        QString chinese = FirstInstalled({u"Noto Sans CJK SC"_s, u"Noto Serif CJK SC"_s,
                                          u"Source Han Sans SC"_s, u"WenQuanYi Zen Hei"_s});
        if (chinese.isEmpty()) {
            const QStringList any = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
            chinese = any.isEmpty() ? QString() : any.constFirst();
        }
        result.chinese = chinese;
        if (!chinese.isEmpty()) {
            const QString own = chinese + u" Paper"_s;
            // The name changes only once the regular face is registered, so a failure leaves the
            // installed family in use.
            if (RegisterWithoutRadicals(chinese, false, own)) {
                (void)RegisterWithoutRadicals(chinese, true, own); // without it, bold is synthesised
                result.chinese = own;
            }
        }
        return result;
    }();
    return families;
}

} // namespace

namespace PaperFonts {

// When no family was found, the font keeps the application's default family and only the size is
// set.
QFont Font(qreal pointSize)
{
    const Families& families = PaperFamilies();
    QStringList list;
    for (const QString& family : {families.latin, families.chinese})
        if (!family.isEmpty())
            list << family;
    QFont font;
    if (!list.isEmpty())
        font.setFamilies(list);
    font.setPointSizeF(pointSize);
    return font;
}

QString ChineseFamily()
{
    return PaperFamilies().chinese;
}

} // namespace PaperFonts
