/*
 * Turns the stored records of a declaration into a row of cells for a summary table. The
 * constructor settles the columns, the required record names, the list items and the county names
 * once, from a template store and the program's own tables. Cells then walks those columns for a
 * given store, so the headings from Descriptions and Names match its cells by position. The row
 * methods only read what the constructor built, and a value that does not fit its expected form is
 * shown as stored.
 */
#include "summary/SummaryRow.h"

#include "declaration/DeclarationFields.h"
#include "record_store/UnitXML.h"
#include "text_rules/RegionTable.h"
#include "text_rules/TextRules.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace Summary {
namespace {

using Declaration::FieldKind;
using Declaration::ListId;

// Folds only A to Z, whatever the locale, so "ItemSort" becomes "itemsort" and other letters stay.
// Both storing and looking up a description must go through it, or the keys would not meet.
QString Folded(const QString& name)
{
    QString folded = name;
    for (QChar& c : folded) {
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return folded;
}

// A code as the load reads it: a decimal integer, or nothing.
std::optional<int> CodeNumber(const QString& text)
{
    // ReadInteger reports unreadable text by throwing; catching Failure here lets one bad code
    // leave its own cell undecoded instead of ending the whole row.
    try {
        return TextRules::ReadInteger(text);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

// The item table is sized by the number of entries here but indexed by the enumerator's value, so
// the values listed must run from 0 to 9 without a gap. A new list has to be added here too, or
// its items are never loaded.
constexpr ListId AllLists[] = {ListId::None,      ListId::ApplyTime, ListId::Industry,
                               ListId::Drainage,  ListId::ZxType,    ListId::ItemSort,
                               ListId::ItemSort1, ListId::TableType, ListId::ProjectState,
                               ListId::Region};

// The city and county of a region code, by position as the load selects them; empty where the
// code names none.
struct Region
{
    QString city;
    QString county;
};

} // namespace

RowMaker::RowMaker(const TOperateXML& templateStore)
{
    // The template's descriptions, first record of a name winning as in every look-up.
    QHash<QString, QString> descriptions;
    const TXMLRecords& records = templateStore.Records();
    for (int i = 0; i < records.Count(); ++i) {
        const TXMLRecord& record = records.Items(i);
        const QString key = Folded(record.Name);
        // A later record whose name differs only in case is skipped for both the description and
        // the required names, so a name is required once, in its first spelling.
        if (!descriptions.contains(key)) {
            descriptions.insert(key, record.Description.simplified());
            m_required << record.Name;
        }
    }

    for (const QString& record : Declaration::RecordNames()) {
        // A record that the template lacks, or describes with blanks only, comes out empty here
        // and takes the caption of the field table instead.
        QString description = descriptions.value(Folded(record));
        if (description.isEmpty())
            description = QString::fromUtf16(Declaration::FindByRecord(record)->caption);
        m_columns.push_back({ColumnRole::Value, record, description, record, Declaration::FindByRecord(record)});
        // The region code gets two more columns right behind it. They carry no field, because
        // Cells fills them by role and never passes them to ValueCell.
        if (record == u"itemAreaCity"_s) {
            m_columns.push_back({ColumnRole::CityName, record, u"所在市"_s, u"itemAreaCity.city"_s, nullptr});
            m_columns.push_back({ColumnRole::CountyName, record, u"所在县（区）"_s, u"itemAreaCity.county"_s, nullptr});
        }
    }
    m_columns.push_back({ColumnRole::FilePath, QString(), u"文件路径"_s, u"path"_s, nullptr});

    m_items.resize(std::size(AllLists));
    for (const ListId list : AllLists)
        m_items[std::size_t(list)] = Declaration::ItemsOf(list);

    const QStringList& cities = TextRules::CityNames();
    // Codes count cities from 1 while the list counts from 0, hence city + 1. AreaCode takes both
    // positions from 0; Cells must build its key the same way to find the county again.
    for (int city = 0; city < cities.size(); ++city) {
        const QString cityCode = TextRules::PadNumber(2, true, u"0"_s, city + 1);
        const QStringList counties = TextRules::CountyEntries(cityCode, cities.at(city));
        for (int county = 0; county < counties.size(); ++county)
            m_counties.insert(TextRules::AreaCode(city, county), counties.at(county).trimmed());
    }
}

QStringList RowMaker::Descriptions() const
{
    QStringList texts;
    for (const Column& column : m_columns)
        texts << column.description;
    return texts;
}

QStringList RowMaker::Names() const
{
    QStringList texts;
    for (const Column& column : m_columns)
        texts << column.name;
    return texts;
}

// Checks against the template's names, not the columns, and keeps the template's order; an empty
// result means that nothing is missing.
QStringList RowMaker::MissingRecords(const TOperateXML& store) const
{
    QStringList missing;
    for (const QString& name : m_required) {
        if (!store.HasRecord(name))
            missing << name;
    }
    return missing;
}

Cell RowMaker::NumberCell(const QString& text)
{
    Cell cell;
    cell.text = text;
    // Only a plain decimal number becomes a number: an optional minus, digits, at most one point.
    // Anything else (blanks, a plus, an exponent, letters) is shown as stored.
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    const qsizetype intStart = i;
    while (i < text.size() && text[i].unicode() >= u'0' && text[i].unicode() <= u'9')
        ++i;
    const qsizetype intDigits = i - intStart;
    qsizetype decimals = -1;
    if (i < text.size() && text[i] == u'.') {
        const qsizetype start = ++i;
        while (i < text.size() && text[i].unicode() >= u'0' && text[i].unicode() <= u'9')
            ++i;
        decimals = i - start;
    }
    // Refuses text with anything left over, such as "1.2.3", and text without a digit, such as "",
    // "-" or "."; "5." and ".5" pass.
    if (i != text.size() || intDigits + std::max<qsizetype>(decimals, 0) == 0)
        return cell;
    // A double keeps 15 significant digits; a longer number stays text so that no digit changes.
    int significant = 0;
    bool leading = true;
    for (qsizetype k = intStart; k < text.size(); ++k) {
        if (text[k] == u'.')
            continue;
        // Zeros before the first other digit do not count, later ones do: "0.0012" has 2
        // significant digits, "100" has 3.
        if (leading && text[k] == u'0')
            continue;
        leading = false;
        ++significant;
    }
    bool ok = false;
    const double value = QStringView(text).toDouble(&ok);
    // "-0.00" stays text as well, since a zero shown as a number would lose its minus.
    if (!ok || significant > 15 || (value == 0 && text.startsWith(u'-')))
        return cell;
    cell.type = Cell::Type::Number;
    cell.number = value;
    // The format shows the digits as stored: leading zeros, the point, every decimal.
    const bool leadingZeros = intDigits > 1 && text[intStart] == u'0';
    // "-012.50" has three integer digits with a leading zero and two decimals, giving "000.00";
    // ".5" gives "#.0", so that no zero appears before the point.
    cell.format = intDigits == 0 ? u"#"_s : leadingZeros ? QString(intDigits, u'0') : u"0"_s;
    if (decimals >= 0)
        cell.format += u'.' + QString(decimals, u'0');
    return cell;
}

Cell RowMaker::DateCell(const QString& text)
{
    Cell cell;
    cell.text = text;
    static const auto isDigit = [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; };
    // The length is tested first, which makes the fixed positions below valid to index. A short
    // form such as "2024-2-5" stays text.
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return cell;
    for (const int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isDigit(text[i]))
            return cell;
    }
    // The layout alone would let "2023-02-30" through; the conversion yields an invalid date for
    // it, and the cell stays text.
    const QDate date = QDate::fromString(text, u"yyyy-MM-dd"_s);
    // Spreadsheet dates begin in 1900.
    if (!date.isValid() || date.year() < 1900)
        return cell;
    cell.type = Cell::Type::Date;
    cell.date = date;
    return cell;
}

QString RowMaker::AttachmentNames(const QString& stored)
{
    QStringList names;
    // Empty parts are dropped, so "a.pdf;;b.pdf;" becomes two names with one full-width semicolon
    // between them.
    for (const QString& part : stored.split(u';')) {
        const QString name = TextRules::Trim(part);
        if (!name.isEmpty())
            names << name;
    }
    return names.join(u"；"_s);
}

QString RowMaker::ListText(int list, const QString& code) const
{
    const std::optional<int> index = CodeNumber(code);
    const QStringList& items = m_items.at(std::size_t(list));
    // The code is a position counted from 0, so 0 gives the first item. A code that is no number
    // or lies outside the list is returned unchanged.
    if (!index || *index < 0 || *index >= items.size())
        return code;
    return items.at(*index);
}

Cell RowMaker::ValueCell(const Column& column, const TOperateXML& store) const
{
    const QString& record = column.record;
    const QString value = store.GetValue(record);
    Cell cell;
    cell.text = value;
    // This record and zxType are settled before the switch on the field's kind, because their
    // codes are not plain positions from 0 as ListText expects.
    if (record == u"itemSort"_s) {
        // The category number is characters 3 and 4; the application type says whose list it is in.
        const QString number = value.mid(2, 2);
        const std::optional<int> type = CodeNumber(store.GetValue(u"sqType"_s));
        const std::optional<int> category = TextRules::IsBlank(number) ? std::nullopt : CodeNumber(number);
        if (type && category && (*type == 0 || *type == 1)) {
            const QStringList& items =
                m_items.at(std::size_t(*type == 0 ? ListId::ItemSort : ListId::ItemSort1));
            // Categories count from 1: in "0105" the number is "05", which takes the item at index
            // 4. An unknown category or application type leaves the full stored code in the cell.
            if (*category >= 1 && *category <= items.size())
                cell.text = items.at(*category - 1);
        }
        return cell;
    }
    if (record == u"zxType"_s) {
        // "1" is the point-source table, "2" the public-welfare one (not list positions).
        if (value == u"1"_s)
            cell.text = u"点源类"_s;
        else if (value == u"2"_s)
            cell.text = u"公益类"_s;
        return cell;
    }
    const Declaration::Field* field = column.field;
    if (!field)
        return cell;
    switch (field->kind) {
    case FieldKind::Number:
        return NumberCell(value);
    case FieldKind::Date:
        return DateCell(value);
    case FieldKind::AttachmentList:
        cell.text = AttachmentNames(value);
        return cell;
    case FieldKind::ListCode:
        // A region code stays as stored; the names for itemAreaCity stand in the two columns of
        // their own.
        if (field->list != ListId::Region && field->list != ListId::None)
            cell.text = ListText(int(field->list), value);
        return cell;
    case FieldKind::Text:
    case FieldKind::Memo:
    case FieldKind::ListItem:
        return cell;
    }
    return cell;
}

std::vector<Cell> RowMaker::Cells(const TOperateXML& store, const QString& path) const
{
    Region region;
    {
        // Worked out once per row, since two columns use it. "0203" gives city 2 and county 3,
        // looked up as positions 1 and 2. The county is tried only under a valid city, and an
        // unknown key leaves it empty.
        const QString code = store.GetValue(u"itemAreaCity"_s);
        const std::optional<int> city = CodeNumber(code.left(2));
        const std::optional<int> county = CodeNumber(code.mid(2, 2));
        const QStringList& cities = TextRules::CityNames();
        if (city && *city >= 1 && *city <= cities.size()) {
            region.city = cities.at(*city - 1);
            if (county && *county >= 1 && *county <= 99)
                region.county = m_counties.value(TextRules::AreaCode(*city - 1, *county - 1));
        }
    }
    std::vector<Cell> cells;
    cells.reserve(m_columns.size());
    for (const Column& column : m_columns) {
        // Each role must push exactly one cell; a role without a case here would shift every later
        // cell under the wrong heading.
        switch (column.role) {
        case ColumnRole::Value:
            cells.push_back(ValueCell(column, store));
            break;
        case ColumnRole::CityName:
            cells.push_back({Cell::Type::Text, region.city, 0, {}, {}});
            break;
        case ColumnRole::CountyName:
            cells.push_back({Cell::Type::Text, region.county, 0, {}, {}});
            break;
        case ColumnRole::FilePath:
            cells.push_back({Cell::Type::Text, path, 0, {}, {}});
            break;
        }
    }
    return cells;
}

} // namespace Summary
