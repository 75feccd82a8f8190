#include "forms/UnitMain.h"

#include "declaration/DeclarationFields.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/EditableList.h"
#include "text_rules/RegionTable.h"
#include "text_rules/TextRules.h"

using namespace Qt::StringLiterals;

namespace {

const QString WorksCompletedRange = u"已完成工作量的范围在0到100之间！"_s;
const QString InvestmentCompletedRange = u"已完成投资比率的范围在0到100之间！"_s;

// The numeric fields accept digits, the decimal point and backspace; every other character,
// Enter and the clipboard shortcuts' control characters included, is discarded. The point is
// accepted whatever the locale's separator, and repeated points are left to the leaving tests.
// A Chinese input method in full-width mode types the digits "０" to "９" and the full stop "．":
// they count as their ASCII forms.
void FilterNumberKey(QChar& key)
{
    char16_t code = key.unicode();
    if (code >= u'０' && code <= u'９')
        code = char16_t(u'0' + (code - u'０'));
    else if (code == u'．')
        code = u'.';
    const bool digit = code >= u'0' && code <= u'9';
    key = digit || code == 8 || code == u'.' ? QChar(code) : QChar(0);
}

// The reduction of a pollutant: before minus after, once both fields hold something. A text that
// does not read is not caught here; the caller's event reports it and the reduction keeps its text.
void ComputeReduction(const QLineEdit* before, const QLineEdit* after, QLineEdit* reduction)
{
    if (TextRules::IsBlank(before->text()) || TextRules::IsBlank(after->text()))
        return;
    const double beforeValue = TextRules::ReadNumber(before->text());
    const double afterValue = TextRules::ReadNumber(after->text());
    reduction->setText(TextRules::GeneralNumberText(beforeValue - afterValue));
}

// A number rule sends the user back to the field after its message: focused, and in view.
void ReturnFocus(QLineEdit* field)
{
    if (auto* form = qobject_cast<TBaseForm*>(field->window()))
        form->FocusAndShow(field);
    else
        field->setFocus();
}

// Rewrites the field's number in a fixed format. Only a truly empty text is skipped: blanks alone
// go on to the reading and fail there.
void RewriteNumber(QLineEdit* field, QString (*format)(double))
{
    if (field->text().isEmpty())
        return;
    try {
        const double value = TextRules::ReadNumber(field->text());
        field->setText(format(value));
    } catch (const Failure& failure) {
        Platform::Dialogs().showMessage(failure.message());
        ReturnFocus(field);
    }
}

// Tests that the field's text reads as a number; the text itself is never changed.
void TestNumber(QLineEdit* field)
{
    if (TextRules::IsBlank(field->text()))
        return;
    try {
        (void)TextRules::ReadNumber(field->text());
    } catch (const Failure& failure) {
        Platform::Dialogs().showMessage(failure.message());
        ReturnFocus(field);
    }
}

// Tests that the field holds a percentage from 0 to 100; the text itself is never changed.
void TestPercent(QLineEdit* field, const QString& rangeMessage)
{
    if (TextRules::IsBlank(field->text()))
        return;
    try {
        const double value = TextRules::ReadNumber(field->text());
        if (value > 100 || value < 0) {
            Platform::InfoBox(rangeMessage);
            ReturnFocus(field);
        }
    } catch (const Failure& failure) {
        Platform::Dialogs().showMessage(failure.message());
        ReturnFocus(field);
    }
}

// Keeps a flag set for the lifetime of the guard and restores its earlier value afterwards, also
// when the guarded code throws.
class FlagGuard
{
public:
    explicit FlagGuard(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = m_previous; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};

} // namespace

// --- number check of edtInvest ------------------------------------------------------------------

void TfrmMain::CheckNumberText(QWidget* sender)
{
    if (auto* field = qobject_cast<QLineEdit*>(sender))
        TestNumber(field);
}

// --- character filters -------------------------------------------------------------------------

void TfrmMain::edtPreCodKeyPress(QChar& key)
{
    FilterNumberKey(key);
}

void TfrmMain::edtPreSoKeyPress(QChar& key)
{
    FilterNumberKey(key);
}

void TfrmMain::edPreNhKeyPress(QChar& key)
{
    FilterNumberKey(key);
}

void TfrmMain::edtGovInvestKeyPress(QChar& key)
{
    FilterNumberKey(key);
}

void TfrmMain::edtCleCodKeyPress(QChar& key)
{
    FilterNumberKey(key);
}

void TfrmMain::edtCleSoKeyPress(QChar& key)
{
    FilterNumberKey(key);
}

void TfrmMain::edtCleNhKeyPress(QChar& key)
{
    FilterNumberKey(key);
}

void TfrmMain::edtProjectReadyDoneKeyPress(QChar& key)
{
    FilterNumberKey(key);
}

void TfrmMain::edtInvestReadyDoneKeyPress(QChar& key)
{
    FilterNumberKey(key);
}

void TfrmMain::edtProjectReadyDone1KeyPress(QChar& key)
{
    FilterNumberKey(key);
}

void TfrmMain::edtInvestReadyDone1KeyPress(QChar& key)
{
    FilterNumberKey(key);
}

// --- reductions --------------------------------------------------------------------------------

void TfrmMain::edtPreCodKeyUp()
{
    ComputeReduction(edtPreCod, edtAftCod, edtCleCod);
}

void TfrmMain::edtPreSoKeyUp()
{
    ComputeReduction(edtPreSo, edtAftSo, edtCleSo);
}

void TfrmMain::edPreNhKeyUp()
{
    ComputeReduction(edPreNh, edtAftNh, edtCleNh);
}

// --- leaving actions ---------------------------------------------------------------------------

// The design's own leaving action of edtInvest. It is never connected: CheckNumberText takes its
// place at start-up, so the total investment is tested but never rewritten.
void TfrmMain::edtInvestExit()
{
    RewriteNumber(edtInvest, &TextRules::FormatHashes);
}

void TfrmMain::edtFactInvestExit()
{
    RewriteNumber(edtFactInvest, &TextRules::FormatHashes);
}

void TfrmMain::edtDeclareBonusExit()
{
    RewriteNumber(edtDeclareBonus, &TextRules::FormatFixed2);
}

void TfrmMain::edtPreCodExit()
{
    TestNumber(edtPreCod);
}

void TfrmMain::edtAftCodExit()
{
    TestNumber(edtAftCod);
}

void TfrmMain::edtCleCodExit()
{
    TestNumber(edtCleCod);
}

void TfrmMain::edtPreSoExit()
{
    TestNumber(edtPreSo);
}

void TfrmMain::edtAftSoExit()
{
    TestNumber(edtAftSo);
}

void TfrmMain::edtCleSoExit()
{
    TestNumber(edtCleSo);
}

void TfrmMain::edPreNhExit()
{
    TestNumber(edPreNh);
}

void TfrmMain::edtAftNhExit()
{
    TestNumber(edtAftNh);
}

void TfrmMain::edtCleNhExit()
{
    TestNumber(edtCleNh);
}

void TfrmMain::edtGovInvestExit()
{
    RewriteNumber(edtGovInvest, &TextRules::FormatHashes);
}

void TfrmMain::edtSelfPrepareExit()
{
    RewriteNumber(edtSelfPrepare, &TextRules::FormatHashes);
}

void TfrmMain::edtGovInvest1Exit()
{
    RewriteNumber(edtGovInvest1, &TextRules::FormatHashes);
}

void TfrmMain::edtBankProvideExit()
{
    RewriteNumber(edtBankProvide, &TextRules::FormatHashes);
}

void TfrmMain::edtSelfPrepare1Exit()
{
    RewriteNumber(edtSelfPrepare1, &TextRules::FormatHashes);
}

void TfrmMain::edtProjectReadyDoneExit()
{
    TestPercent(edtProjectReadyDone, WorksCompletedRange);
}

void TfrmMain::edtInvestReadyDoneExit()
{
    TestPercent(edtInvestReadyDone, InvestmentCompletedRange);
}

void TfrmMain::edtProjectReadyDone1Exit()
{
    TestPercent(edtProjectReadyDone1, WorksCompletedRange);
}

void TfrmMain::edtInvestReadyDone1Exit()
{
    TestPercent(edtInvestReadyDone1, InvestmentCompletedRange);
}

// --- application type and dependent fields -----------------------------------------------------

void TfrmMain::cbZxTypeChange()
{
    // Only the list of categories changes; the page and the table type follow the category picked
    // next, so a category chosen under the other type keeps its page until then.
    switch (cbZxType->currentIndex()) {
    case 0:
        cbItemSort->show();
        cbItemSort1->hide();
        break;
    case 1:
        cbItemSort->hide();
        cbItemSort1->show();
        break;
    default:
        break;
    }
}

void TfrmMain::cbItemSortChange()
{
    // "二氧化硫治理" and "点源提标" are the point-source categories.
    const int category = cbItemSort->currentIndex();
    if (category == 1 || category == 2) {
        cbTableType->setCurrentIndex(TableTypePointSource);
        Notebook1->setCurrentIndex(PagePointSource);
    } else {
        cbTableType->setCurrentIndex(TableTypePublicWelfare);
        Notebook1->setCurrentIndex(PagePublicWelfare);
    }
}

void TfrmMain::cbItemSort1Change()
{
    // No category of the second application type is a point-source one.
    cbTableType->setCurrentIndex(TableTypePublicWelfare);
    Notebook1->setCurrentIndex(PagePublicWelfare);
}

void TfrmMain::cbTableTypeChange()
{
    // The table type is never shown and is set only by the program.
}

void TfrmMain::cbIndustryChange()
{
    edtIndustry->setVisible(cbIndustry->currentIndex() == IndustryOther);
}

void TfrmMain::cbProjectStateChange()
{
    edtProjectState->setEnabled(cbProjectState->currentIndex() == StageOther);
}

void TfrmMain::cbProjectState1Change()
{
    edtProjectState1->setEnabled(cbProjectState1->currentIndex() == StageOther);
}

void TfrmMain::dtpItemBegainTimeChange()
{
    edtItemBegainTime->setText(TextRules::DateText(dtpItemBegainTime->Date()));
}

void TfrmMain::dtpFinishTimeChange()
{
    edtFinishTime->setText(TextRules::DateText(dtpFinishTime->Date()));
}

void TfrmMain::dtpFirstPassTimeChange()
{
    edtFirstPassTime->setText(TextRules::DateText(dtpFirstPassTime->Date()));
}

void TfrmMain::dtpResearchPassTimeChange()
{
    edtResearchPassTime->setText(TextRules::DateText(dtpResearchPassTime->Date()));
}

// --- regions -----------------------------------------------------------------------------------

void TfrmMain::cbItemAreaCityChange()
{
    cbItemCounty->clear();
    const QString cityCode = PadNumber(2, true, u"0"_s, qint64(cbItemAreaCity->currentIndex()) + 1);
    const QStringList counties = TextRules::CountyEntries(cityCode, cbItemAreaCity->selectedText());
    cbItemCounty->addItems(counties);
    if (!counties.isEmpty())
        cbItemCounty->setCurrentIndex(0);
}

QString TfrmMain::PadNumber(int width, bool cut, const QString& fill, qint64 value) const
{
    return TextRules::PadNumber(width, cut, fill, value);
}

QString TfrmMain::AreaCode() const
{
    return TextRules::AreaCode(cbItemAreaCity->currentIndex(), cbItemCounty->currentIndex());
}

// --- wiring ------------------------------------------------------------------------------------

void TfrmMain::WireEntry()
{
    using Filter = void (TfrmMain::*)(QChar&);
    const auto filter = [this](Platform::FlatEdit* field, Filter handler) {
        field->keyPressFilter = [this, handler](QChar& key) { (this->*handler)(key); };
    };
    filter(edtInvest, &TfrmMain::edtPreCodKeyPress);
    filter(edtFactInvest, &TfrmMain::edtPreCodKeyPress);
    filter(edtDeclareBonus, &TfrmMain::edtPreCodKeyPress);
    filter(edtPreCod, &TfrmMain::edtPreCodKeyPress);
    filter(edtAftCod, &TfrmMain::edtPreCodKeyPress);
    filter(edtPreSo, &TfrmMain::edtPreSoKeyPress);
    filter(edtAftSo, &TfrmMain::edtPreSoKeyPress);
    filter(edPreNh, &TfrmMain::edPreNhKeyPress);
    filter(edtAftNh, &TfrmMain::edPreNhKeyPress);
    filter(edtGovInvest, &TfrmMain::edtGovInvestKeyPress);
    filter(edtSelfPrepare, &TfrmMain::edtGovInvestKeyPress);
    filter(edtGovInvest1, &TfrmMain::edtGovInvestKeyPress);
    filter(edtBankProvide, &TfrmMain::edtGovInvestKeyPress);
    filter(edtSelfPrepare1, &TfrmMain::edtGovInvestKeyPress);
    filter(edtCleCod, &TfrmMain::edtCleCodKeyPress);
    filter(edtCleSo, &TfrmMain::edtCleSoKeyPress);
    filter(edtCleNh, &TfrmMain::edtCleNhKeyPress);
    filter(edtProjectReadyDone, &TfrmMain::edtProjectReadyDoneKeyPress);
    filter(edtInvestReadyDone, &TfrmMain::edtInvestReadyDoneKeyPress);
    filter(edtProjectReadyDone1, &TfrmMain::edtProjectReadyDone1KeyPress);
    filter(edtInvestReadyDone1, &TfrmMain::edtInvestReadyDone1KeyPress);

    // A reduction whose source does not read fails on every key release until the text is
    // corrected. The failure goes to the general error report right here, as an escaped error
    // would, without unwinding through the widget library's event code.
    const auto keyUp = [this](Platform::FlatEdit* field, void (TfrmMain::*handler)()) {
        connect(field, &Platform::FlatEdit::keyReleased, this,
                [this, handler] { Platform::RunGuarded([this, handler] { (this->*handler)(); }); });
    };
    keyUp(edtPreCod, &TfrmMain::edtPreCodKeyUp);
    keyUp(edtAftCod, &TfrmMain::edtPreCodKeyUp);
    keyUp(edtPreSo, &TfrmMain::edtPreSoKeyUp);
    keyUp(edtAftSo, &TfrmMain::edtPreSoKeyUp);
    keyUp(edPreNh, &TfrmMain::edPreNhKeyUp);
    keyUp(edtAftNh, &TfrmMain::edPreNhKeyUp);

    // edtInvest's own leaving action is left out: InstallNumberCheck puts CheckNumberText there.
    const auto leaving = [this](Platform::FlatEdit* field, void (TfrmMain::*action)()) {
        connect(field, &Platform::FlatEdit::exited, this,
                [this, field, action] { RunLeaving(field, action); });
    };
    leaving(edtFactInvest, &TfrmMain::edtFactInvestExit);
    leaving(edtDeclareBonus, &TfrmMain::edtDeclareBonusExit);
    leaving(edtPreCod, &TfrmMain::edtPreCodExit);
    leaving(edtAftCod, &TfrmMain::edtAftCodExit);
    leaving(edtCleCod, &TfrmMain::edtCleCodExit);
    leaving(edtPreSo, &TfrmMain::edtPreSoExit);
    leaving(edtAftSo, &TfrmMain::edtAftSoExit);
    leaving(edtCleSo, &TfrmMain::edtCleSoExit);
    leaving(edPreNh, &TfrmMain::edPreNhExit);
    leaving(edtAftNh, &TfrmMain::edtAftNhExit);
    leaving(edtCleNh, &TfrmMain::edtCleNhExit);
    leaving(edtGovInvest, &TfrmMain::edtGovInvestExit);
    leaving(edtSelfPrepare, &TfrmMain::edtSelfPrepareExit);
    leaving(edtGovInvest1, &TfrmMain::edtGovInvest1Exit);
    leaving(edtBankProvide, &TfrmMain::edtBankProvideExit);
    leaving(edtSelfPrepare1, &TfrmMain::edtSelfPrepare1Exit);
    leaving(edtProjectReadyDone, &TfrmMain::edtProjectReadyDoneExit);
    leaving(edtInvestReadyDone, &TfrmMain::edtInvestReadyDoneExit);
    leaving(edtProjectReadyDone1, &TfrmMain::edtProjectReadyDone1Exit);
    leaving(edtInvestReadyDone1, &TfrmMain::edtInvestReadyDone1Exit);
    connect(cbApplyTime, &Platform::EditableList::exited, this,
            [this] { RunLeaving(cbApplyTime, &TfrmMain::cbApplyTimeExit); });

    const auto listChange = [this](Platform::SelectList* list, void (TfrmMain::*handler)()) {
        connect(list, &Platform::SelectList::changed, this, handler);
    };
    listChange(cbIndustry, &TfrmMain::cbIndustryChange);
    listChange(cbZxType, &TfrmMain::cbZxTypeChange);
    listChange(cbItemSort, &TfrmMain::cbItemSortChange);
    listChange(cbItemSort1, &TfrmMain::cbItemSort1Change);
    listChange(cbTableType, &TfrmMain::cbTableTypeChange);
    listChange(cbProjectState, &TfrmMain::cbProjectStateChange);
    listChange(cbProjectState1, &TfrmMain::cbProjectState1Change);
    listChange(cbItemAreaCity, &TfrmMain::cbItemAreaCityChange);

    const auto dateChange = [this](Platform::DatePicker* picker, void (TfrmMain::*handler)()) {
        connect(picker, &Platform::DatePicker::changed, this, handler);
    };
    dateChange(dtpItemBegainTime, &TfrmMain::dtpItemBegainTimeChange);
    dateChange(dtpFinishTime, &TfrmMain::dtpFinishTimeChange);
    dateChange(dtpFirstPassTime, &TfrmMain::dtpFirstPassTimeChange);
    dateChange(dtpResearchPassTime, &TfrmMain::dtpResearchPassTimeChange);
}

void TfrmMain::InstallNumberCheck()
{
    // Installed after the start-up has emptied the edits, so only later changes are checked. A
    // change that fails moves the focus back to edtInvest; the field the focus leaves then must not
    // run a leaving action of its own and show a second message.
    connect(edtInvest, &QLineEdit::textChanged, this, [this] {
        FlagGuard guard(m_inLeaving);
        CheckNumberText(edtInvest);
    });
    connect(edtInvest, &Platform::FlatEdit::exited, this,
            [this] { RunLeaving(edtInvest, [this] { CheckNumberText(edtInvest); }); });
}

QString TfrmMain::ApplyYearMessage()
{
    return u"申请年度必须是四位数字的年份！"_s;
}

void TfrmMain::cbApplyTimeExit()
{
    const QString year = cbApplyTime->shownText();
    if (year.isEmpty() || Declaration::IsApplyYear(year))
        return;
    Platform::InfoBox(ApplyYearMessage());
    FocusAndShow(cbApplyTime);
}

void TfrmMain::RunLeaving(QWidget* field, void (TfrmMain::*action)())
{
    RunLeaving(field, [this, action] { (this->*action)(); });
}

void TfrmMain::RunLeaving(QWidget* field, const std::function<void()>& action)
{
    Q_UNUSED(field)
    // A failing action returns the focus to its field; that focus change makes the control that had
    // just received the focus leave again. Only the first leaving action of a focus move runs.
    if (m_inLeaving)
        return;
    FlagGuard guard(m_inLeaving);
    action();
}
