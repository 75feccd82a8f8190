#include "document/DocumentRows.h"

#include "declaration/DeclarationCodec.h"
#include "declaration/DeclarationFields.h"
#include "document/DeclarationDocument.h"
#include "text_rules/Failure.h"

#include <initializer_list>
#include <iterator>
#include <span>
#include <optional>

using namespace Qt::StringLiterals;

namespace Paper {
namespace {

using Declaration::Field;
using Declaration::FieldKind;
using Declaration::ListId;
using Declaration::Page;
namespace Codec = Declaration::Codec;

// The window's rows, by record, left column then right; the table of fields gives caption, kind
// and unit of the record's field on the section's page. Each section in the order of the window.
struct Row
{
    const char16_t* left;
    const char16_t* right; // nullptr: the left value spans the row
};

constexpr Row CommonRows[] = {
    {u"itemName", nullptr},
    {u"applyTime", u"itemTakeDept"},
    {u"artMan", u"itemPrincipal"},
    {u"principalTel", u"principalPhone"},
    {u"principalEmail", u"principalFax"},
    {u"industry", u"drainage"},
    {u"itemAreaCity", u"constructDept"},
    {u"invest", u"factInvest"},
    {u"declareBonus", nullptr},
    {u"planProjectName", nullptr},
    {u"keyTechnic", nullptr},
    {u"itemContentSize", nullptr},
    {u"itemBegainTime", u"finishTime"},
    {u"attach", nullptr},
};

constexpr Row PointSourceRows[] = {
    {u"PreCod", u"aftCod"},
    {u"cleCod", nullptr},
    {u"preSo", u"aftSo"},
    {u"cleSo", nullptr},
    {u"preNh", u"aftNh"},
    {u"cleNh", nullptr},
    {u"projectState", nullptr},
    {u"otherBenefit", nullptr},
    {u"projectReadyDone", u"investReadyDone"},
    {u"pollgovInvest", u"pollselfPrepare"},
    {u"checkDept", u"licenceId"},
};

constexpr Row PublicWelfareRows[] = {
    {u"firstPassTime", u"researchPassTime"},
    {u"itemBackground", nullptr},
    {u"projectState", nullptr},
    {u"projectReadyDone", u"investReadyDone"},
    {u"phaseFruit", nullptr},
    {u"envBenefit", nullptr},
    {u"protgovInvest", u"bankProvide"},
    {u"protselfPrepare", nullptr},
};

const QString OtherItem = u"其他"_s;

const Field& FieldOf(const char16_t* record, Page page)
{
    const Field* field = Declaration::FindByRecord(record, page);
    Q_ASSERT(field);
    return *field;
}

// Line breaks of every convention become the document's paragraph breaks.
QString WithLineFeeds(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

// The values of a declaration as the window's load puts them into its controls, by the codec.
class ShownValues
{
public:
    explicit ShownValues(const DeclarationValues& values) : m_values(values) {}

    QString value(QStringView record) const { return m_values.Get(record); }

    bool pointSource() const { return Codec::IsPointSource(value(u"zxType")); }

    int applicationType() const
    {
        const std::optional<int> type = Codec::ReadApplicationType(value(u"sqType"));
        return type && (*type == 0 || *type == 1) ? *type : -1;
    }

    QString applicationTypeText() const { return Codec::ItemText(ListId::ZxType, applicationType()); }

    QString categoryText() const
    {
        const ListId list = Codec::CategoryList(applicationType());
        if (list == ListId::None)
            return {};
        const std::optional<int> category = Codec::ReadCategory(value(u"itemSort"));
        return category ? Codec::ItemText(list, *category) : QString();
    }

    QString tableTypeText() const { return Codec::TableTypeText(pointSource()); }

    QString shown(const Field& field) const
    {
        const QString stored = value(field.record);
        switch (field.kind) {
        case FieldKind::ListItem:
            if (field.list == ListId::ProjectState)
                return stage(stored);
            return Declaration::ItemsOf(field.list).contains(stored) ? stored : QString();
        case FieldKind::ListCode:
            switch (field.list) {
            case ListId::Industry: {
                const QString industry = Codec::ItemText(ListId::Industry, Codec::ReadPosition(stored));
                return industry == OtherItem ? industry + u"（"_s + value(u"Otherindustry") + u"）"_s : industry;
            }
            case ListId::Region:
                return region(stored);
            default:
                return Codec::ItemText(field.list, Codec::ReadPosition(stored));
            }
        case FieldKind::Date:
            (void)Codec::ReadDate(stored); // the load refuses a date it cannot read
            return stored;
        case FieldKind::Number:
            return stored.isEmpty() || !field.unit ? stored : stored + u' ' + QString::fromUtf16(field.unit);
        case FieldKind::AttachmentList:
            // The file names, one a line, without any folder a foreign file may give them.
            return Codec::AttachmentNames(stored).join(u'\n');
        case FieldKind::Text:
        case FieldKind::Memo:
            break;
        }
        return WithLineFeeds(stored);
    }

private:
    static QString region(const QString& code)
    {
        const Codec::RegionPositions region = Codec::ReadRegion(code);
        // County entries begin with the blank that parts them from the city.
        return Codec::CityName(region.city) + Codec::CountyEntry(region.city, region.county);
    }

    static QString stage(const QString& stored)
    {
        const Codec::Stage stage = Codec::ReadStage(stored);
        if (stage.item != Codec::StageOther)
            return stored;
        return OtherItem + u"：\n"_s + WithLineFeeds(stage.typed);
    }

    const DeclarationValues& m_values;
};

// Whether a row of the paper shows `record`: the head row shows the application type, the category
// and the table type, the industry's row the industry typed under "其他".
bool Placed(QStringView record)
{
    for (const QStringView shownElsewhere : {u"sqType", u"itemSort", u"zxType", u"Otherindustry"})
        if (record == shownElsewhere)
            return true;
    for (const auto& rows : {std::span<const Row>(CommonRows), std::span<const Row>(PointSourceRows),
                             std::span<const Row>(PublicWelfareRows)}) {
        for (const Row& row : rows)
            if (record == QStringView(row.left) || (row.right && record == QStringView(row.right)))
                return true;
    }
    return false;
}

QString Caption(const Field& field)
{
    return QString::fromUtf16(field.caption) + u"："_s;
}

void AddSection(std::vector<Piece>& pieces, const Builder& b, const ShownValues& shown, Page page, const Row* rows,
                qsizetype count, const QString& heading, qreal gap)
{
    std::vector<Cell> head;
    head.push_back(b.cell(0, 3, heading, true, b.bold));
    Piece headingRow = b.row(std::move(head), gap);
    headingRow.keepWithNext = true;
    pieces.push_back(std::move(headingRow));
    for (qsizetype i = 0; i < count; ++i) {
        const Field& left = FieldOf(rows[i].left, page);
        std::vector<Cell> cells;
        cells.push_back(b.cell(0, 0, Caption(left), true, b.body));
        if (rows[i].right) {
            const Field& right = FieldOf(rows[i].right, page);
            cells.push_back(b.cell(1, 1, shown.shown(left), false, b.body));
            cells.push_back(b.cell(2, 2, Caption(right), true, b.body));
            cells.push_back(b.cell(3, 3, shown.shown(right), false, b.body));
        } else {
            cells.push_back(b.cell(1, 3, shown.shown(left), false, b.body));
        }
        pieces.push_back(b.row(std::move(cells)));
    }
    // A field of the section that no row above places gets a row of its own at the section's end.
    for (const Field& field : Declaration::Fields()) {
        if (field.page != page || Placed(field.record) || Declaration::FindByRecord(field.record, page) != &field)
            continue;
        std::vector<Cell> cells;
        cells.push_back(b.cell(0, 0, Caption(field), true, b.body));
        cells.push_back(b.cell(1, 3, shown.shown(field), false, b.body));
        pieces.push_back(b.row(std::move(cells)));
    }
}

} // namespace

void AddDeclarationRows(std::vector<Piece>& pieces, const Builder& b, const DeclarationValues& values, qreal gap)
{
    const ShownValues shown(values);
    // The application type and category head the declaration; the category's table type names the
    // page whose fields follow the project basics.
    {
        std::vector<Cell> cells;
        cells.push_back(b.cell(0, 0, Caption(FieldOf(u"sqType", Page::Common)), true, b.body));
        cells.push_back(b.cell(1, 1, shown.applicationTypeText(), false, b.body));
        cells.push_back(b.cell(2, 2, Caption(FieldOf(u"itemSort", Page::Common)), true, b.body));
        const QString category = shown.categoryText();
        cells.push_back(b.cell(3, 3, category.isEmpty() ? QString() : category + u"（"_s + shown.tableTypeText() + u"）"_s,
                               false, b.body));
        pieces.push_back(b.row(std::move(cells)));
    }
    AddSection(pieces, b, shown, Page::Common, CommonRows, std::size(CommonRows), u"项目基本信息"_s, gap);
    if (shown.pointSource())
        AddSection(pieces, b, shown, Page::PointSource, PointSourceRows, std::size(PointSourceRows),
                   shown.tableTypeText(), gap);
    else
        AddSection(pieces, b, shown, Page::PublicWelfare, PublicWelfareRows, std::size(PublicWelfareRows),
                   shown.tableTypeText(), gap);
}

} // namespace Paper
