#include "forms/UnitMain.h"

void TfrmMain::CheckNumberText(QWidget* sender)
{
    Q_UNUSED(sender)
}

void TfrmMain::edtPreCodKeyPress(QChar& key)
{
    Q_UNUSED(key)
}

void TfrmMain::edtPreSoKeyPress(QChar& key)
{
    Q_UNUSED(key)
}

void TfrmMain::edPreNhKeyPress(QChar& key)
{
    Q_UNUSED(key)
}

void TfrmMain::edtGovInvestKeyPress(QChar& key)
{
    Q_UNUSED(key)
}

void TfrmMain::edtCleCodKeyPress(QChar& key)
{
    Q_UNUSED(key)
}

void TfrmMain::edtCleSoKeyPress(QChar& key)
{
    Q_UNUSED(key)
}

void TfrmMain::edtCleNhKeyPress(QChar& key)
{
    Q_UNUSED(key)
}

void TfrmMain::edtProjectReadyDoneKeyPress(QChar& key)
{
    Q_UNUSED(key)
}

void TfrmMain::edtInvestReadyDoneKeyPress(QChar& key)
{
    Q_UNUSED(key)
}

void TfrmMain::edtProjectReadyDone1KeyPress(QChar& key)
{
    Q_UNUSED(key)
}

void TfrmMain::edtInvestReadyDone1KeyPress(QChar& key)
{
    Q_UNUSED(key)
}

void TfrmMain::edtPreCodKeyUp()
{
}

void TfrmMain::edtPreSoKeyUp()
{
}

void TfrmMain::edPreNhKeyUp()
{
}

void TfrmMain::edtInvestExit()
{
}

void TfrmMain::edtFactInvestExit()
{
}

void TfrmMain::edtDeclareBonusExit()
{
}

void TfrmMain::edtPreCodExit()
{
}

void TfrmMain::edtAftCodExit()
{
}

void TfrmMain::edtCleCodExit()
{
}

void TfrmMain::edtPreSoExit()
{
}

void TfrmMain::edtAftSoExit()
{
}

void TfrmMain::edtCleSoExit()
{
}

void TfrmMain::edPreNhExit()
{
}

void TfrmMain::edtAftNhExit()
{
}

void TfrmMain::edtCleNhExit()
{
}

void TfrmMain::edtGovInvestExit()
{
}

void TfrmMain::edtSelfPrepareExit()
{
}

void TfrmMain::edtGovInvest1Exit()
{
}

void TfrmMain::edtBankProvideExit()
{
}

void TfrmMain::edtSelfPrepare1Exit()
{
}

void TfrmMain::edtProjectReadyDoneExit()
{
}

void TfrmMain::edtInvestReadyDoneExit()
{
}

void TfrmMain::edtProjectReadyDone1Exit()
{
}

void TfrmMain::edtInvestReadyDone1Exit()
{
}

void TfrmMain::cbZxTypeChange()
{
}

void TfrmMain::cbItemSortChange()
{
}

void TfrmMain::cbItemSort1Change()
{
}

void TfrmMain::cbTableTypeChange()
{
}

void TfrmMain::cbIndustryChange()
{
}

void TfrmMain::cbProjectStateChange()
{
}

void TfrmMain::cbProjectState1Change()
{
}

void TfrmMain::dtpItemBegainTimeChange()
{
}

void TfrmMain::dtpFinishTimeChange()
{
}

void TfrmMain::dtpFirstPassTimeChange()
{
}

void TfrmMain::dtpResearchPassTimeChange()
{
}

void TfrmMain::cbItemAreaCityChange()
{
}

QString TfrmMain::PadNumber(int width, bool cut, const QString& fill, qint64 value) const
{
    Q_UNUSED(width)
    Q_UNUSED(cut)
    Q_UNUSED(fill)
    Q_UNUSED(value)
    return {};
}

QString TfrmMain::AreaCode() const
{
    return {};
}

void TfrmMain::WireEntry()
{
}

void TfrmMain::InstallNumberCheck()
{
}

void TfrmMain::RunLeaving(QWidget* field, void (TfrmMain::*action)())
{
    Q_UNUSED(field)
    (this->*action)();
}
