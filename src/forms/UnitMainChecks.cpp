// The checks before saving: a fixed sequence of tests over the entries of the declaration window,
// the first that fails shows its message and moves the focus to its field.
#include "forms/UnitMain.h"

#include "declaration/DeclarationFields.h"
#include "forms/WindowColours.h"
#include "platform/Dialogs.h"
#include "platform/FlatEdit.h"
#include "platform/FocusHighlight.h"
#include "text_rules/TextRules.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Two figures that differ by no more than this count as equal (sums in 万元, ratios as fractions).
constexpr double Tolerance = 0.0005;

double NumberOrZero(const QString& trimmed)
{
    return trimmed.isEmpty() ? 0.0 : TextRules::ReadNumber(trimmed);
}

} // namespace

bool TfrmMain::ValidateInput()
{
    using TextRules::IsBlank;
    using TextRules::Trim;

    // A failed check: its message first, then the focus to the field concerned, scrolled into
    // view and marked for a moment so that the eye finds it. The focus comes while the message box
    // still holds the activation, so it comes back with the window's activation, which by itself
    // leaves the view where it was: the view is moved here.
    const auto refuse = [this](QWidget* control, const QString& message) {
        Platform::InfoBox(message);
        FocusAndShow(control);
        Platform::FlashFrame(control, WindowColours::HighlightColour());
        return false;
    };

    // The year is the first input of the form; a typed one must be a year (none at all is saved
    // as none, as ever).
    if (!IsBlank(cbApplyTime->shownText()) && !Declaration::IsApplyYear(cbApplyTime->shownText()))
        return refuse(cbApplyTime, ApplyYearMessage());
    if (IsBlank(edtItemName->text()))
        return refuse(edtItemName, u"项目名称不能为空！"_s);
    if (IsBlank(edtArtMan->text()))
        return refuse(edtArtMan, u"法人不能为空！"_s);
    if (IsBlank(edtPrincipalTel->text()))
        return refuse(edtPrincipalTel, u"电话号码不能为空！"_s);
    if (cbIndustry->currentIndex() == -1)
        return refuse(cbIndustry, u"请选择所属行业！"_s);
    if (IsBlank(edtInvest->text()))
        return refuse(edtInvest, u"总投资不能为空！"_s);
    if (IsBlank(edtDeclareBonus->text()))
        return refuse(edtDeclareBonus, u"申报资金不能为空！"_s);
    if (IsBlank(edtItemPrincipal->text()))
        return refuse(edtItemPrincipal, u"项目负责人不能为空！"_s);
    if (IsBlank(edtItemTakeDept->text()))
        return refuse(edtItemTakeDept, u"项目承担单位不能为空！"_s);
    if (cbDrainage->currentIndex() == -1)
        return refuse(cbDrainage, u"请选择所属流域！"_s);
    if (IsBlank(edtFactInvest->text()))
        return refuse(edtFactInvest, u"实际完成投资不能为空！"_s);
    if (IsBlank(edtConstructDept->text()))
        return refuse(edtConstructDept, u"施工单位不能为空！"_s);
    if (cbIndustry->currentIndex() == 0)
        return refuse(cbIndustry, u"请选择对应的所属行业！"_s);
    if (cbDrainage->currentIndex() == 0)
        return refuse(cbDrainage, u"请选择对应的所属流域！"_s);
    if (IsBlank(meKeyTechnic->text()))
        return refuse(meKeyTechnic, u"关键技术及工艺不能为空！"_s);
    if (IsBlank(meItemContentSize->text()))
        return refuse(meItemContentSize, u"项目主要内容和规模不能为空！"_s);
    const int applicationType = cbZxType->currentIndex();
    if (applicationType == -1 || (applicationType == 0 && cbItemSort->currentIndex() == -1) ||
        (applicationType == 1 && cbItemSort1->currentIndex() == -1))
        return refuse(cbZxType, u"申请的项目类别不能为空！"_s);
    if (IsBlank(edtItemBegainTime->text()))
        return refuse(edtItemBegainTime, u"请选择项目开工时间！"_s);
    if (IsBlank(edtFinishTime->text()))
        return refuse(edtFinishTime, u"竣工或预计竣工时间！"_s);

    const bool pointSource = Notebook1->currentIndex() == PagePointSource;

    // The parts of the investment must add up to the actual completed investment. The values are
    // read in the order fact, government, self-raised, bank, so that the first text that does not
    // read as a number decides the failure.
    {
        const QString fact = Trim(edtFactInvest->text());
        const QString government = Trim((pointSource ? edtGovInvest : edtGovInvest1)->text());
        const QString self = Trim((pointSource ? edtSelfPrepare : edtSelfPrepare1)->text());
        const double factValue = TextRules::ReadNumber(fact);
        double sum = NumberOrZero(government);
        sum += NumberOrZero(self);
        QString message = u"政府性投资("_s + government + u")加"_s + u"自筹("_s + self;
        if (pointSource) {
            message += u")不等于"_s;
        } else {
            const QString bank = Trim(edtBankProvide->text());
            sum += NumberOrZero(bank);
            message += u")加"_s + u"银行贷款"_s + bank + u"不等于"_s;
        }
        message += u"实际完成投资("_s + fact + u")！"_s;
        if (std::abs(sum - factValue) > Tolerance)
            return refuse(edtInvest, message);
    }

    if (pointSource) {
        if (cbProjectState1->currentIndex() == -1)
            return refuse(cbProjectState1, u"请选择工程所属阶段！"_s);
        if (cbProjectState1->currentIndex() == StageOther && IsBlank(edtProjectState1->text()))
            return refuse(edtProjectState1, u"工程所属阶段不能为空！"_s);
        if (IsBlank(meOtherBenefit->text()))
            return refuse(meOtherBenefit, u"其他环境效益不能为空！"_s);
        if (IsBlank(edtProjectReadyDone1->text()))
            return refuse(edtProjectReadyDone1, u"已完成工程量不能为看空！"_s);
        if (IsBlank(edtInvestReadyDone1->text()))
            return refuse(edtInvestReadyDone1, u"已完成投资比例不能为看空！"_s);
        if (IsBlank(edtIicenceId->text()))
            return refuse(edtIicenceId, u"企业营业执照注册号不能为看空！"_s);
        if (IsBlank(edtPreCod->text()) && IsBlank(edtPreSo->text()))
            return refuse(edtPreCod, u"请填写项目实施前COD或SO2排放量！"_s);
        if (IsBlank(edtAftCod->text()) && IsBlank(edtAftSo->text()))
            return refuse(edtAftCod, u"请填写项目实施后COD或SO2排放量！"_s);
        if (IsBlank(edtCleCod->text()) && IsBlank(edtCleSo->text()))
            return refuse(edtCleCod, u"请填写COD消减量或SO2消减量！"_s);
    } else {
        if (cbProjectState->currentIndex() == -1)
            return refuse(cbProjectState, u"请选择工程所属阶段！"_s);
        if (cbProjectState->currentIndex() == StageOther && IsBlank(edtProjectState->text()))
            return refuse(edtProjectState, u"工程所属阶段不能为空！"_s);
        if (IsBlank(meItemBackground->text()))
            return refuse(meItemBackground, u"项目实施背景不能为空！"_s);
        if (IsBlank(edtProjectReadyDone->text()))
            return refuse(edtProjectReadyDone, u"已完成工程量不能为看空！"_s);
        if (IsBlank(edtInvestReadyDone->text()))
            return refuse(edtInvestReadyDone, u"已完成投资比例不能为空！"_s);
        if (IsBlank(edtPhaseFruit->text()))
            return refuse(edtPhaseFruit, u"阶段性成果不能为空！"_s);
        if (IsBlank(HJXYEdt->text()))
            return refuse(HJXYEdt, u"环境效益不能为空！"_s);
    }

    // The completed-investment ratio (percent) must agree with actual ÷ total investment.
    // Read in the order total, actual, ratio; a total of 0 is an arithmetic failure.
    Platform::FlatEdit* ratioField = pointSource ? edtInvestReadyDone1 : edtInvestReadyDone;
    const double total = TextRules::ReadNumber(edtInvest->text());
    const double fact = TextRules::ReadNumber(edtFactInvest->text());
    const double ratio = TextRules::ReadNumber(ratioField->text());
    if (std::abs(TextRules::Divide(fact, total) - ratio / 100.0) > Tolerance)
        return refuse(ratioField, u"已完成投资比率不等于实际完成投资/总投资"_s);
    return true;
}
