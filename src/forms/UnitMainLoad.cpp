#include "forms/UnitMain.h"

bool TfrmMain::LoadDeclaration()
{
    return false;
}

void TfrmMain::tbnLoadClick()
{
}

void TfrmMain::WireLoad()
{
}
