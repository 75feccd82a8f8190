/*
 * Translates between the text a declaration stores for a field and the positions, dates, item
 * texts and file names the rest of the program works with. Strict readers let a Failure from
 * TextRules reach the caller, while the Try variants turn it into an absent value, for callers
 * that must go on past a bad field. Categories, cities and counties are numbered from 1 in the
 * stored text and from 0 in the program, so their readers subtract one. CheckReadable runs the
 * strict readers just for their failures.
 */
#include "declaration/DeclarationCodec.h"

#include "text_rules/Failure.h"
#include "text_rules/RecordNames.h"
#include "text_rules/RegionTable.h"
#include "text_rules/TextRules.h"

#include <array>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace Declaration::Codec {

namespace {

// Only a Failure becomes an absent value; other exceptions still pass through.
std::optional<int> TryInteger(const QString& text)
{
    try {
        return TextRules::ReadInteger(text);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

// The category's number: characters 3 and 4 of "010n" / "020n".
QString CategoryDigits(const QString& stored)
{
    // A text that is too short gives fewer characters or none, which is why the callers test for
    // blank before reading a number.
    return stored.mid(2, 2);
}

} // namespace

int ReadPosition(const QString& stored)
{
    return TextRules::ReadInteger(stored);
}

std::optional<int> TryPosition(const QString& stored)
{
    return TryInteger(stored);
}

QString WritePosition(ListId list, int position)
{
    // The position itself is stored here, without the shift by one that categories have: position
    // 3 of an unpadded list is "3".
    switch (list) {
    case ListId::Industry:
    case ListId::Drainage:
        return TextRules::PadNumber(2, true, u"0"_s, position);
    default:
        return QString::number(position);
    }
}

QString ItemText(ListId list, int position)
{
    // The fixed lists are made once: the summary table asks for items in every row of thousands.
    // The years of application follow the clock and are made each time.
    static const std::array<QStringList, std::size_t(ListId::Region) + 1> fixed = [] {
        // Indexed by the ListId value up to Region. A list placed after Region in the enumeration
        // makes at() below throw unless this size grows with it.
        std::array<QStringList, std::size_t(ListId::Region) + 1> lists;
        for (std::size_t list = 0; list < lists.size(); ++list)
            lists[list] = ItemsOf(ListId(list));
        return lists;
    }();
    const QStringList items = list == ListId::ApplyTime ? ItemsOf(list) : fixed.at(std::size_t(list));
    // A position outside the list, such as the -1 that a category "00" reads as, gives an empty
    // text.
    return position >= 0 && position < items.size() ? items.at(position) : QString();
}

// Empty text means no type and is no error; other text that is not a number fails in ReadPosition.
std::optional<int> ReadApplicationType(const QString& stored)
{
    if (stored.isEmpty())
        return std::nullopt;
    return ReadPosition(stored);
}

ListId CategoryList(int applicationType)
{
    switch (applicationType) {
    case 0:
        return ListId::ItemSort;
    case 1:
        return ListId::ItemSort1;
    default:
        return ListId::None;
    }
}

// "0103" has the digits "03" and gives position 2. Blank digits mean no category, while other
// unreadable digits throw.
std::optional<int> ReadCategory(const QString& stored)
{
    const QString digits = CategoryDigits(stored);
    if (TextRules::IsBlank(digits))
        return std::nullopt;
    return TextRules::ReadInteger(digits) - 1;
}

// Blank and unreadable digits both give no value here, so a caller that must tell them apart needs
// ReadCategory.
std::optional<int> TryCategory(const QString& stored)
{
    const QString digits = CategoryDigits(stored);
    if (TextRules::IsBlank(digits))
        return std::nullopt;
    const std::optional<int> number = TryInteger(digits);
    return number ? std::optional<int>(*number - 1) : std::nullopt;
}

// Adds back the one that ReadCategory takes off: type 0 with position 2 gives "0103". Every type
// other than 0 gets the prefix "020".
QString WriteCategory(int applicationType, int position)
{
    return (applicationType == 0 ? u"010"_s : u"020"_s) + QString::number(position + 1);
}

// Whatever is not exactly "1" counts as false, empty text included; StoredTableTypeText is the one
// that tells an unknown value from "2".
bool IsPointSource(const QString& stored)
{
    return stored == u"1"_s;
}

QString WriteTableType(bool pointSource)
{
    return pointSource ? u"1"_s : u"2"_s;
}

QString TableTypeText(bool pointSource)
{
    // ListId::TableType lists "公益类" first, "点源类" second.
    return ItemText(ListId::TableType, pointSource ? 1 : 0);
}

QString StoredTableTypeText(const QString& stored)
{
    if (stored == u"1"_s)
        return TableTypeText(true);
    if (stored == u"2"_s)
        return TableTypeText(false);
    return {};
}

// The first two characters are the city and the next two the county: "0312" is city 2 and county
// 11.
int ReadCity(const QString& stored)
{
    return TextRules::ReadInteger(stored.mid(0, 2)) - 1;
}

int ReadCounty(const QString& stored)
{
    return TextRules::ReadInteger(stored.mid(2, 2)) - 1;
}

RegionPositions ReadRegion(const QString& stored)
{
    // City first: a code whose city and county are both no number fails on the city.
    RegionPositions region;
    region.city = ReadCity(stored);
    region.county = ReadCounty(stored);
    return region;
}

// Each half is read on its own, so an unreadable city does not keep a readable county from being
// returned.
TryRegionPositions TryRegion(const QString& stored)
{
    TryRegionPositions region;
    if (const std::optional<int> city = TryInteger(stored.left(2)))
        region.city = *city - 1;
    if (const std::optional<int> county = TryInteger(stored.mid(2, 2)))
        region.county = *county - 1;
    return region;
}

QString WriteRegion(int city, int county)
{
    return TextRules::AreaCode(city, county);
}

QString CityName(int city)
{
    const QStringList& cities = TextRules::CityNames();
    return city >= 0 && city < cities.size() ? cities.at(city) : QString();
}

QString CountyEntry(int city, int county)
{
    // An unknown city ends here, before its number is used to look up counties. That number is the
    // position plus one, as in the stored code.
    const QString name = CityName(city);
    if (name.isEmpty() || county < 0)
        return {};
    const QStringList counties = TextRules::CountyEntries(TextRules::PadNumber(2, true, u"0"_s, city + 1), name);
    return county < counties.size() ? counties.at(county) : QString();
}

Stage ReadStage(const QString& stored)
{
    // The stage is stored as the item's text, not its position. Rewording an item would therefore
    // make stages saved under the old wording read as "其他" with that text in the memo.
    const QStringList items = ItemsOf(ListId::ProjectState);
    const int index = int(items.indexOf(stored));
    // A typed text that happens to read "其他" was typed under "其他" too: the save wrote the
    // memo's text, so the memo must show it again.
    if (index < 0 || index == StageOther)
        return {StageOther, stored};
    return {index, {}};
}

QString WriteStage(const QString& itemText, int item, const QString& typed)
{
    return item == StageOther ? typed : itemText;
}

std::optional<QDate> ReadDate(const QString& stored)
{
    if (stored.isEmpty())
        return std::nullopt;
    // Stored dates are "YYYY-MM-DD" whatever the user's date settings, and are read as such.
    return TextRules::ReadDateText(stored);
}

QString WriteDate(const QDate& date)
{
    return TextRules::DateText(date);
}

std::optional<QDate> ReadWrittenDate(const QString& text)
{
    // Plain ASCII digits only, since the arithmetic below subtracts '0' and would give wrong
    // values for the digits of other scripts.
    static const auto isDigit = [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; };
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    for (const int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isDigit(text[i]))
            return std::nullopt;
    }
    // The digits are checked above, so the parts are read directly (a format string's parser costs
    // more than the rest of a summary table's cell); an impossible day or month is none.
    const auto number = [&text](qsizetype at, qsizetype length) {
        int value = 0;
        for (qsizetype i = at; i < at + length; ++i)
            value = value * 10 + (text[i].unicode() - u'0');
        return value;
    };
    // "2023-02-30" passes the digit checks, but QDate finds it invalid and the result is no date.
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// Empty entries stay in the list, so it is as long as AttachmentCount says; SplitText's verdict on
// them is ignored.
QStringList ReadAttachments(const QString& stored)
{
    QStringList names;
    (void)TextRules::SplitText(u";"_s, stored, names);
    for (QString& name : names)
        name = TextRules::AttachmentFileName(name);
    return names;
}

QStringList AttachmentNames(const QString& stored)
{
    QStringList names = ReadAttachments(stored);
    // In Qt a null string equals an empty one, so this drops both kinds.
    names.removeAll(QString());
    return names;
}

// Counts separators without splitting: "a;b" gives 2, and so does "a;". Empty text gives 1, so
// this can exceed the number of AttachmentNames.
qsizetype AttachmentCount(const QString& stored)
{
    return stored.count(u';') + 1;
}

// Returns quietly when the text can be read and otherwise lets the strict reader's Failure out.
// Kinds other than dates and list codes are not checked.
void CheckReadable(const Field& field, const QString& stored)
{
    if (field.kind == FieldKind::Date) {
        (void)ReadDate(stored);
        return;
    }
    if (field.kind != FieldKind::ListCode)
        return;
    switch (field.list) {
    case ListId::Industry:
    case ListId::Drainage:
        (void)ReadPosition(stored);
        break;
    case ListId::Region:
        (void)ReadRegion(stored);
        break;
    case ListId::ZxType:
        (void)ReadApplicationType(stored);
        break;
    case ListId::ItemSort:
    case ListId::ItemSort1:
        (void)ReadCategory(stored);
        break;
    // The remaining lists pass unchecked, so a new list whose code must be readable needs its own
    // case.
    default:
        break;
    }
}

} // namespace Declaration::Codec
