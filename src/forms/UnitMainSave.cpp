#include "forms/UnitMain.h"

bool TfrmMain::ValidateInput()
{
    return false;
}

void TfrmMain::SaveDeclaration()
{
}

void TfrmMain::tbnSaveClick()
{
}

bool TfrmMain::AddAttachmentRow(const QString& text)
{
    Q_UNUSED(text)
    return false;
}

void TfrmMain::dxButton1Click()
{
}

void TfrmMain::btnLlClick(QObject* sender)
{
    Q_UNUSED(sender)
}

bool TfrmMain::SplitText(const QString& separator, const QString& text, QStringList& list) const
{
    Q_UNUSED(separator)
    Q_UNUSED(text)
    Q_UNUSED(list)
    return false;
}

void TfrmMain::WireSave()
{
}

QWidget* TfrmMain::AttachmentRowControl(const QString& baseName, int row) const
{
    Q_UNUSED(baseName)
    Q_UNUSED(row)
    return nullptr;
}
