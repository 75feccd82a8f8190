/*
 * Holds the declaration's field table as constant data and answers questions about it: which entry
 * belongs to a record or a control, which record names exist, and which items a list offers. The
 * lookups scan the table from the top and return a pointer to the first match, so the order of the
 * rows decides the result wherever a record has several entries. An entry's list id leads on to
 * ItemsOf, which builds the item texts on request. Nothing here changes after start-up and no call
 * depends on an earlier one; the one outside input is the system clock, read for the years of
 * application.
 */
#include "declaration/DeclarationFields.h"

#include "text_rules/RecordNames.h"

#include <QDate>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace Declaration {
namespace {

// In the save's order. Where a record has two controls, the save writes the one of the page shown
// (the stages, the shares completed) or of the application type chosen (the category).
constexpr Field AllFields[] = {
    {u"applyTime", u"cbApplyTime", FieldKind::ListItem, Page::Common, nullptr, 0, ListId::ApplyTime, u"申请年度", nullptr},
    {u"itemName", u"edtItemName", FieldKind::Text, Page::Common, u"itemName", 0, ListId::None, u"项目名称", nullptr},
    {u"itemTakeDept", u"edtItemTakeDept", FieldKind::Text, Page::Common, u"itemTakeDept", 0, ListId::None, u"项目承担单位", nullptr},
    {u"artMan", u"edtArtMan", FieldKind::Text, Page::Common, u"artMan", 0, ListId::None, u"法人", nullptr},
    {u"itemPrincipal", u"edtItemPrincipal", FieldKind::Text, Page::Common, u"itemPrincipal", 0, ListId::None, u"项目负责人", nullptr},
    {u"principalTel", u"edtPrincipalTel", FieldKind::Text, Page::Common, u"principalTel", 0, ListId::None, u"电话号码", nullptr},
    {u"principalPhone", u"edtPrincipalPhone", FieldKind::Text, Page::Common, u"principalPhone", 0, ListId::None, u"手机号码", nullptr},
    {u"principalEmail", u"edtPrincipalEmail", FieldKind::Text, Page::Common, u"principalEmail", 0, ListId::None, u"Email", nullptr},
    {u"principalFax", u"edtPrincipalFax", FieldKind::Text, Page::Common, u"principalFax", 0, ListId::None, u"传真", nullptr},
    {u"industry", u"cbIndustry", FieldKind::ListCode, Page::Common, nullptr, 0, ListId::Industry, u"所属行业", nullptr},
    {u"Otherindustry", u"edtIndustry", FieldKind::Text, Page::Common, nullptr, 20, ListId::None, u"所属行业（其他）", nullptr},
    {u"drainage", u"cbDrainage", FieldKind::ListCode, Page::Common, nullptr, 0, ListId::Drainage, u"所属流域", nullptr},
    {u"itemAreaCity", u"cbItemAreaCity", FieldKind::ListCode, Page::Common, nullptr, 0, ListId::Region, u"项目所在区域（市县）", nullptr},
    {u"itemSort", u"cbItemSort", FieldKind::ListCode, Page::Common, nullptr, 0, ListId::ItemSort, u"项目类别", nullptr},
    {u"itemSort", u"cbItemSort1", FieldKind::ListCode, Page::Common, nullptr, 0, ListId::ItemSort1, u"项目类别", nullptr},
    {u"projectReadyDone", u"edtProjectReadyDone1", FieldKind::Number, Page::PointSource, nullptr, 8, ListId::None, u"已完成工程量", u"%"},
    {u"projectReadyDone", u"edtProjectReadyDone", FieldKind::Number, Page::PublicWelfare, nullptr, 8, ListId::None, u"已完成工程量", u"%"},
    {u"investReadyDone", u"edtInvestReadyDone1", FieldKind::Number, Page::PointSource, nullptr, 8, ListId::None, u"已完成投资比例", u"%"},
    {u"investReadyDone", u"edtInvestReadyDone", FieldKind::Number, Page::PublicWelfare, nullptr, 8, ListId::None, u"已完成投资比例", u"%"},
    {u"projectState", u"cbProjectState1", FieldKind::ListItem, Page::PointSource, nullptr, 0, ListId::ProjectState, u"工程所属阶段", nullptr},
    {u"projectState", u"edtProjectState1", FieldKind::Memo, Page::PointSource, u"ProjectState", 0, ListId::None, u"工程所属阶段（其他）", nullptr},
    {u"projectState", u"cbProjectState", FieldKind::ListItem, Page::PublicWelfare, nullptr, 0, ListId::ProjectState, u"工程所处阶段", nullptr},
    {u"projectState", u"edtProjectState", FieldKind::Memo, Page::PublicWelfare, u"ProjectState", 0, ListId::None, u"工程所处阶段（其他）", nullptr},
    {u"firstPassTime", u"dtpFirstPassTime", FieldKind::Date, Page::PublicWelfare, nullptr, 0, ListId::None, u"初步设计批复时间", nullptr},
    {u"researchPassTime", u"dtpResearchPassTime", FieldKind::Date, Page::PublicWelfare, nullptr, 0, ListId::None, u"可研设计批复时间", nullptr},
    {u"invest", u"edtInvest", FieldKind::Number, Page::Common, nullptr, 8, ListId::None, u"总投资", u"万元"},
    {u"factInvest", u"edtFactInvest", FieldKind::Number, Page::Common, nullptr, 8, ListId::None, u"实际完成投资", u"万元"},
    {u"declareBonus", u"edtDeclareBonus", FieldKind::Number, Page::Common, nullptr, 8, ListId::None, u"申请资金", u"万元"},
    {u"keyTechnic", u"meKeyTechnic", FieldKind::Memo, Page::Common, u"keyTechnic", 0, ListId::None, u"关键技术及工艺", nullptr},
    {u"itemContentSize", u"meItemContentSize", FieldKind::Memo, Page::Common, u"itemContentSize", 0, ListId::None, u"项目主要内容和规模", nullptr},
    {u"itemBegainTime", u"dtpItemBegainTime", FieldKind::Date, Page::Common, nullptr, 0, ListId::None, u"项目开工时间", nullptr},
    {u"finishTime", u"dtpFinishTime", FieldKind::Date, Page::Common, nullptr, 0, ListId::None, u"竣工或预计竣工时间", nullptr},
    {u"constructDept", u"edtConstructDept", FieldKind::Text, Page::Common, u"ConstructDept", 0, ListId::None, u"施工单位", nullptr},
    {u"zxType", u"cbTableType", FieldKind::ListCode, Page::Common, nullptr, 0, ListId::TableType, u"表类型", nullptr},
    {u"sqType", u"cbZxType", FieldKind::ListCode, Page::Common, nullptr, 0, ListId::ZxType, u"申请类型", nullptr},
    {u"aftCod", u"edtAftCod", FieldKind::Number, Page::PointSource, nullptr, 8, ListId::None, u"项目实施后COD排放量", u"吨/年"},
    {u"cleCod", u"edtCleCod", FieldKind::Number, Page::PointSource, nullptr, 8, ListId::None, u"COD消减量", u"吨/年"},
    {u"preSo", u"edtPreSo", FieldKind::Number, Page::PointSource, nullptr, 8, ListId::None, u"项目实施前SO2排放量", u"吨/年"},
    {u"aftSo", u"edtAftSo", FieldKind::Number, Page::PointSource, nullptr, 8, ListId::None, u"项目实施后SO2排放量", u"吨/年"},
    {u"cleSo", u"edtCleSo", FieldKind::Number, Page::PointSource, nullptr, 8, ListId::None, u"SO2消减量", u"吨/年"},
    {u"preNh", u"edPreNh", FieldKind::Number, Page::PointSource, nullptr, 8, ListId::None, u"项目实施前氨氮排放量", u"吨/年"},
    {u"aftNh", u"edtAftNh", FieldKind::Number, Page::PointSource, nullptr, 8, ListId::None, u"项目实施后氨氮排放量", u"吨/年"},
    {u"cleNh", u"edtCleNh", FieldKind::Number, Page::PointSource, nullptr, 10, ListId::None, u"氨氮削减量", u"吨/年"},
    {u"otherBenefit", u"meOtherBenefit", FieldKind::Memo, Page::PointSource, u"envBenefit", 0, ListId::None, u"其他环境效益", nullptr},
    {u"pollgovInvest", u"edtGovInvest", FieldKind::Number, Page::PointSource, nullptr, 8, ListId::None, u"政府性投资", u"万元"},
    {u"protgovInvest", u"edtGovInvest1", FieldKind::Number, Page::PublicWelfare, nullptr, 8, ListId::None, u"政府性投资", u"万元"},
    {u"licenceId", u"edtIicenceId", FieldKind::Text, Page::PointSource, u"licenceId", 0, ListId::None, u"企业营业执照注册号", nullptr},
    {u"checkDept", u"edtCheckDept", FieldKind::Text, Page::PointSource, u"checkDept", 0, ListId::None, u"组织竣工验收单位", nullptr},
    {u"itemBackground", u"meItemBackground", FieldKind::Memo, Page::PublicWelfare, u"itemBackground", 0, ListId::None, u"项目实施背景", nullptr},
    {u"phaseFruit", u"edtPhaseFruit", FieldKind::Memo, Page::PublicWelfare, nullptr, 1000, ListId::None, u"阶段性建设成果", nullptr},
    {u"bankProvide", u"edtBankProvide", FieldKind::Number, Page::PublicWelfare, nullptr, 8, ListId::None, u"银行贷款", u"万元"},
    {u"pollselfPrepare", u"edtSelfPrepare", FieldKind::Number, Page::PointSource, nullptr, 8, ListId::None, u"自筹", u"万元"},
    {u"protselfPrepare", u"edtSelfPrepare1", FieldKind::Number, Page::PublicWelfare, nullptr, 8, ListId::None, u"自筹", u"万元"},
    {u"PreCod", u"edtPreCod", FieldKind::Number, Page::PointSource, nullptr, 8, ListId::None, u"项目实施前COD排放量", u"吨/年"},
    {u"envBenefit", u"HJXYEdt", FieldKind::Memo, Page::PublicWelfare, u"envBenefit", 0, ListId::None, u"环境效益", nullptr},
    {u"planProjectName", u"edtPlanningName", FieldKind::Text, Page::Common, u"PlanningName", 0, ListId::None, u"列入规划或实施计划名称", nullptr},
    {u"attach", u"edtAttach", FieldKind::AttachmentList, Page::Common, nullptr, 0, ListId::None, u"附件", nullptr},
};

} // namespace

// The span views an array with static storage, so it and pointers to its entries stay valid for
// the whole run; callers neither copy nor free them.
std::span<const Field> Fields()
{
    return AllFields;
}

// For a record with several entries this gives the topmost row: "projectState" yields
// cbProjectState1 of the point-source page, and "itemSort" yields cbItemSort. The later rows can't
// be reached this way; use the overload with a page, or FindByControl.
const Field* FindByRecord(QStringView record)
{
    const auto found = std::find_if(std::begin(AllFields), std::end(AllFields), [record](const Field& field) {
        return TextRules::SameRecordName(QStringView(field.record), record);
    });
    // The end test has to come first, because &*found turns the iterator into a pointer by
    // dereferencing it.
    return found == std::end(AllFields) ? nullptr : &*found;
}

// A record that stands only on the other page gives nullptr, as "licenceId" does for
// Page::PublicWelfare. Passing Page::Common finds only the common fields. The page can't tell the
// two "itemSort" entries apart, since both are common: cbItemSort is returned for either page.
const Field* FindByRecord(QStringView record, Page page)
{
    const auto found = std::find_if(std::begin(AllFields), std::end(AllFields), [record, page](const Field& field) {
        // The parentheses matter: && binds tighter than ||, so without them the first row on
        // `page` would match whatever its record. With them, "projectReadyDone" on the
        // public-welfare page passes over edtProjectReadyDone1 and stops at edtProjectReadyDone.
        return (field.page == page || field.page == Page::Common) &&
               TextRules::SameRecordName(QStringView(field.record), record);
    });
    return found == std::end(AllFields) ? nullptr : &*found;
}

// Control names are unique in the table, so this lookup can reach every entry, including the
// second and later ones of a shared record. The comparison is case-sensitive and takes the names
// as the table spells them, such as "edPreNh".
const Field* FindByControl(QStringView control)
{
    const auto found = std::find_if(std::begin(AllFields), std::end(AllFields), [control](const Field& field) {
        return QStringView(field.control) == control;
    });
    return found == std::end(AllFields) ? nullptr : &*found;
}

QStringList RecordNames()
{
    QStringList names;
    for (const Field& field : AllFields) {
        const QString name = QString::fromUtf16(field.record);
        // The first occurrence fixes a name's place, so the four "projectState" rows give one name
        // at the place of the first. This comparison minds case, unlike FindByRecord, so the rows
        // of a shared record must spell it identically or it would be listed twice.
        if (!names.contains(name))
            names << name;
    }
    return names;
}

QStringList ApplyYears(int currentYear)
{
    QStringList years;
    // The bound is inclusive: 2010 gives 2008 to 2011, 2007 gives just 2008, and 2006 gives an
    // empty list.
    for (int year = FirstApplyYear; year <= currentYear + 1; ++year)
        years << QString::number(year);
    return years;
}

// Checks the form, not the range: "1999" passes although ApplyYears never lists it. Only a local
// copy is trimmed, so a caller that accepts " 2009 " still holds the blanks.
bool IsApplyYear(const QString& text)
{
    const QString year = text.trimmed();
    // The size test also keeps out empty text, for which all_of would be true. The explicit range
    // admits only ASCII digits, whereas QChar::isDigit would accept full-width ones too.
    return year.size() == 4 &&
           std::all_of(year.cbegin(), year.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// For the lists stored as codes, the position of an item is what a saved declaration refers to.
// Inserting, removing or reordering items there changes the meaning of files already saved.
QStringList ItemsOf(ListId list)
{
    switch (list) {
    case ListId::None:
    case ListId::Region:
        return {};
    case ListId::ApplyTime:
        // The clock is read on each call, so the list grows by one when the year turns. Existing
        // positions don't shift, because the first year is fixed.
        return ApplyYears(QDate::currentDate().year());
    case ListId::Industry:
        // The prompt takes position 0, so the real industries start at 1 and "其他" is 15, written
        // as "15".
        return {u"--请选择--"_s, u"化工/农药/制药/染料"_s, u"纺织/印染"_s, u"造纸业"_s, u"酿造"_s,
                u"污水处理"_s, u"固废处置"_s, u"电力/热电"_s, u"区域环境综合治理"_s, u"自然保护"_s,
                u"辐射"_s, u"钢铁/有色金属"_s, u"电镀"_s, u"建材/水泥"_s, u"环保能力建设"_s, u"其他"_s};
    case ListId::Drainage:
        return {u"--请选择--"_s, u"淮河流域"_s, u"长江流域"_s, u"太湖流域"_s, u"其他"_s};
    case ListId::ZxType:
        return {u"节能减排(重点污染排放治理)专项引导资金"_s, u"环境保护引导资金"_s};
    case ListId::ItemSort:
        // The stored category counts from 1, so "点源提标" at position 2 is "0103".
        return {u"省管电厂脱硫"_s, u"二氧化硫治理"_s, u"点源提标"_s, u"污水处理厂及管网"_s,
                u"固废与辐射"_s, u"点源搬迁关闭"_s, u"环保能力建设"_s};
    case ListId::ItemSort1:
        // The same text can have another position here: "固废与辐射" is "0204" in this list but "0105"
        // in the one above.
        return {u"水环境综合治理"_s, u"管网工程"_s, u"饮用水源修复"_s, u"固废与辐射"_s,
                u"秸秆污染防治"_s, u"自然保护区"_s};
    case ListId::TableType:
        // These positions are not the stored code plus or minus a constant: "点源类" at position 1 is
        // stored as "1", while "公益类" at position 0 goes with "2".
        return {u"公益类"_s, u"点源类"_s};
    case ListId::ProjectState:
        // "其他" must stay at position 5, which Codec::StageOther names. The stage is stored as its
        // text, so rewording an item makes values saved with the old wording read as typed under
        // "其他".
        return {u"可研、初步设计阶段"_s, u"土建施工阶段"_s, u"设备安装阶段"_s, u"调试阶段"_s,
                u"竣工验收阶段"_s, u"其他"_s};
    }
    // Reached only by a value that is no enumerator. The switch has no default, so compilers that
    // check enum switches can warn when a new ListId lacks its case.
    return {};
}

} // namespace Declaration
