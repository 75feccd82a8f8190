#include "summary/SummaryRow.h"

#include "declaration/DeclarationCodec.h"
#include "declaration/DeclarationFields.h"
#include "record_store/UnitXML.h"
#include "text_rules/RecordNames.h"
#include "text_rules/TextRules.h"

#include <algorithm>
#include <iterator>
#include <optional>

using namespace Qt::StringLiterals;

namespace Summary {
namespace {

using Declaration::FieldKind;
using Declaration::ListId;
namespace Codec = Declaration::Codec;

// The city and county of a region code, by position as the load selects them; empty where the
// code names none.
struct Region
{
    QString city;
    QString county;
};

// The columns in the order a reviewer reads them: the project and its unit first (frozen), the
// people, the region, the type, the money (the government and own funds of either page in one
// column each), the progress, the dates, before, after and reduction of each pollutant side by side,
// the memos, and last the page-specific funds records as stored and the file's path. Every record
// of the save has a column, so that no stored value is lost.
struct ColumnSpec
{
    ColumnRole role;
    const char16_t* record;      // Value, PageValue
    const char16_t* otherRecord; // PageValue
    const char16_t* caption;     // nullptr: the field's caption
    const char16_t* name;        // nullptr: the record name
};

constexpr ColumnSpec ColumnSpecs[] = {
    {ColumnRole::Value, u"itemName", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"itemTakeDept", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"applyTime", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"artMan", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"itemPrincipal", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"principalTel", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"principalPhone", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"principalEmail", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"principalFax", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"industry", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"Otherindustry", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"drainage", nullptr, nullptr, nullptr},
    {ColumnRole::CityName, nullptr, nullptr, u"所在市", u"itemAreaCity.city"},
    {ColumnRole::CountyName, nullptr, nullptr, u"所在县（区）", u"itemAreaCity.county"},
    {ColumnRole::Value, u"itemAreaCity", nullptr, u"项目所在区域代码", nullptr},
    {ColumnRole::Value, u"sqType", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"itemSort", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"zxType", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"invest", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"factInvest", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"declareBonus", nullptr, nullptr, nullptr},
    {ColumnRole::PageValue, u"pollgovInvest", u"protgovInvest", u"政府性投资", u"govInvest"},
    {ColumnRole::PageValue, u"pollselfPrepare", u"protselfPrepare", u"自筹", u"selfPrepare"},
    {ColumnRole::Value, u"bankProvide", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"projectReadyDone", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"investReadyDone", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"projectState", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"itemBegainTime", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"finishTime", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"firstPassTime", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"researchPassTime", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"constructDept", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"planProjectName", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"licenceId", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"checkDept", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"PreCod", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"aftCod", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"cleCod", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"preSo", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"aftSo", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"cleSo", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"preNh", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"aftNh", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"cleNh", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"otherBenefit", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"envBenefit", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"keyTechnic", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"itemContentSize", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"itemBackground", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"phaseFruit", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"attach", nullptr, nullptr, nullptr},
    {ColumnRole::Value, u"pollgovInvest", nullptr, u"政府性投资（点源类）", nullptr},
    {ColumnRole::Value, u"protgovInvest", nullptr, u"政府性投资（公益类）", nullptr},
    {ColumnRole::Value, u"pollselfPrepare", nullptr, u"自筹（点源类）", nullptr},
    {ColumnRole::Value, u"protselfPrepare", nullptr, u"自筹（公益类）", nullptr},
    {ColumnRole::FilePath, nullptr, nullptr, u"文件路径", u"path"},
};

ColumnStyle StyleOf(const Declaration::Field* field)
{
    if (!field)
        return ColumnStyle::Text;
    const QStringView unit = field->unit ? QStringView(field->unit) : QStringView();
    switch (field->kind) {
    case FieldKind::Number:
        return unit == u"万元" ? ColumnStyle::Money : unit == u"%" ? ColumnStyle::Percent : ColumnStyle::Tonnage;
    case FieldKind::Memo:
        return ColumnStyle::Memo;
    case FieldKind::Date:
        return ColumnStyle::Date;
    case FieldKind::ListItem:
        return field->list == ListId::ApplyTime ? ColumnStyle::Year : ColumnStyle::Text;
    case FieldKind::Text:
    case FieldKind::ListCode:
    case FieldKind::AttachmentList:
        return ColumnStyle::Text;
    }
    return ColumnStyle::Text;
}

} // namespace

RowMaker::RowMaker(const TOperateXML& templateStore)
{
    // The template's records, first record of a name winning as in every look-up.
    const TXMLRecords& records = templateStore.Records();
    for (int i = 0; i < records.Count(); ++i) {
        const TXMLRecord& record = records.Items(i);
        const QString key = TextRules::FoldRecordName(record.Name);
        if (!m_defaults.contains(key)) {
            m_defaults.insert(key, TextRules::Trim(record.Value));
            m_required << record.Name;
        }
    }

    // The save's records with the template's value of each, made once rather than for every file.
    for (const QString& record : Declaration::RecordNames())
        m_recordDefaults.emplace_back(record, m_defaults.value(TextRules::FoldRecordName(record)));

    for (const ColumnSpec& spec : ColumnSpecs) {
        Column column;
        column.role = spec.role;
        if (spec.record) {
            column.record = QString::fromUtf16(spec.record);
            column.field = Declaration::FindByRecord(column.record);
        }
        if (spec.otherRecord)
            column.otherRecord = QString::fromUtf16(spec.otherRecord);
        column.name = spec.name ? QString::fromUtf16(spec.name) : column.record;
        column.style = spec.role == ColumnRole::FilePath ? ColumnStyle::Path : StyleOf(column.field);
        // The form's own wording, with the unit the form shows beside the value.
        column.description = spec.caption ? QString::fromUtf16(spec.caption)
                                          : QString::fromUtf16(column.field->caption);
        if (column.field && column.field->unit)
            column.description += u"（%1）"_s.arg(QString::fromUtf16(column.field->unit));
        m_columns.push_back(column);
    }
    // A record of the save that the review order above does not place: a column of its own before
    // the file's path, so that no stored value is lost.
    for (const QString& record : Declaration::RecordNames()) {
        const bool placed = std::any_of(std::begin(ColumnSpecs), std::end(ColumnSpecs), [&record](const ColumnSpec& spec) {
            return spec.role == ColumnRole::Value && spec.record && record == QStringView(spec.record);
        });
        if (placed)
            continue;
        Column column;
        column.record = record;
        column.field = Declaration::FindByRecord(record);
        column.name = record;
        column.style = StyleOf(column.field);
        column.description = QString::fromUtf16(column.field->caption);
        if (column.field->unit)
            column.description += u"（%1）"_s.arg(QString::fromUtf16(column.field->unit));
        m_columns.insert(m_columns.end() - 1, column);
    }

    // The counties by their code, made once rather than for every file.
    for (int city = 0; !Codec::CityName(city).isEmpty(); ++city) {
        for (int county = 0;; ++county) {
            const QString entry = Codec::CountyEntry(city, county);
            if (entry.isEmpty())
                break;
            m_counties.insert(Codec::WriteRegion(city, county), entry.trimmed());
        }
    }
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

bool RowMaker::HoldsNoEnteredValue(const TOperateXML& store) const
{
    for (const auto& [record, templateValue] : m_recordDefaults) {
        const QString value = TextRules::Trim(store.GetValue(record));
        if (!value.isEmpty() && value != templateValue)
            return false;
    }
    return true;
}

Cell RowMaker::Styled(Cell cell, ColumnStyle style)
{
    if (cell.type != Cell::Type::Number)
        return cell;
    switch (style) {
    case ColumnStyle::Money:
        cell.format = u"0.00"_s;
        break;
    case ColumnStyle::Tonnage:
        cell.format = u"0.000"_s;
        break;
    case ColumnStyle::Percent:
        // A spreadsheet's percentage is a fraction: 45.5 percent is 0.455 shown as "45.5%".
        cell.number /= 100;
        cell.format = u"0.0%"_s;
        break;
    case ColumnStyle::Year:
        cell.format = u"0"_s;
        break;
    case ColumnStyle::Text:
    case ColumnStyle::Memo:
    case ColumnStyle::Date:
    case ColumnStyle::Path:
        break;
    }
    return cell;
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
    // Only a date in the very form the save writes becomes a date: any other text the load would
    // take ("2009-3-1", a time after it) is shown as stored. Spreadsheet dates begin in 1900.
    const std::optional<QDate> date = Codec::ReadWrittenDate(text);
    if (!date || date->year() < 1900)
        return cell;
    cell.type = Cell::Type::Date;
    cell.date = *date;
    return cell;
}

QString RowMaker::AttachmentNames(const QString& stored)
{
    return Codec::AttachmentNames(stored).join(u"；"_s);
}

QString RowMaker::ListText(ListId list, const QString& code)
{
    const std::optional<int> index = Codec::TryPosition(code);
    const QString text = index ? Codec::ItemText(list, *index) : QString();
    return text.isEmpty() ? code : text;
}

Cell RowMaker::ValueCell(const Column& column, const QString& record, const TOperateXML& store) const
{
    const QString value = store.GetValue(record);
    Cell cell;
    cell.text = value;
    if (record == u"itemSort"_s) {
        // The application type says whose list the category is in.
        const std::optional<int> type = Codec::TryPosition(store.GetValue(u"sqType"_s));
        const std::optional<int> category = Codec::TryCategory(value);
        if (type && category) {
            if (const QString text = Codec::ItemText(Codec::CategoryList(*type), *category); !text.isEmpty())
                cell.text = text;
        }
        return cell;
    }
    if (record == u"zxType"_s) {
        // "1" is the point-source table, "2" the public-welfare one (not list positions).
        if (const QString text = Codec::StoredTableTypeText(value); !text.isEmpty())
            cell.text = text;
        return cell;
    }
    const Declaration::Field* field = column.field;
    if (!field)
        return cell;
    switch (field->kind) {
    case FieldKind::Number:
        return Styled(NumberCell(value), column.style);
    case FieldKind::Date:
        return DateCell(value);
    case FieldKind::AttachmentList:
        cell.text = AttachmentNames(value);
        return cell;
    case FieldKind::ListCode:
        if (field->list != ListId::Region && field->list != ListId::None)
            cell.text = ListText(field->list, value);
        return cell;
    case FieldKind::ListItem:
        // The year of application is a number (it is a list's text, so it is read only when it is
        // a plain whole number).
        if (column.style == ColumnStyle::Year) {
            const Cell year = NumberCell(value);
            if (year.type == Cell::Type::Number && !value.contains(u'.'))
                return Styled(year, column.style);
        }
        return cell;
    case FieldKind::Text:
    case FieldKind::Memo:
        return cell;
    }
    return cell;
}

std::vector<Cell> RowMaker::Cells(const TOperateXML& store, const QString& path) const
{
    Region region;
    {
        const Codec::TryRegionPositions code = Codec::TryRegion(store.GetValue(u"itemAreaCity"_s));
        if (code.city)
            region.city = Codec::CityName(*code.city);
        if (!region.city.isEmpty() && code.county && *code.county >= 0 && *code.county < 99)
            region.county = m_counties.value(Codec::WriteRegion(*code.city, *code.county));
    }
    const bool pointSource = Codec::IsPointSource(store.GetValue(u"zxType"_s));
    std::vector<Cell> cells;
    cells.reserve(m_columns.size());
    for (const Column& column : m_columns) {
        switch (column.role) {
        case ColumnRole::Value:
            cells.push_back(ValueCell(column, column.record, store));
            break;
        case ColumnRole::PageValue:
            // The page is the one the load shows: "1" the point-source page, anything else the
            // public-welfare page.
            cells.push_back(ValueCell(column, pointSource ? column.record : column.otherRecord, store));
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
