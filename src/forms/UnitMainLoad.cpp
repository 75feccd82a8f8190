#include "forms/UnitMain.h"

#include "forms/UnitListFile.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "text_rules/Failure.h"
#include "text_rules/TextRules.h"

#include <QFileInfo>
#include <QLayout>

#include <algorithm>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString LoadComment = u"加载以前所保存的Quorvel信息"_s;
const QString IndustryOtherText = u"其他"_s;

// Selects item `index`; an index the list does not have leaves it without a selection.
void SelectIndex(QComboBox* list, int index)
{
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

// Selects the item whose text equals `text`; none when no item does.
void SelectText(QComboBox* list, const QString& text)
{
    list->setCurrentIndex(list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// The last component of a stored attachment name, so that a name can only ever refer to a file
// directly inside the declaration's folder. Names written by this program have no folder part;
// a name from elsewhere may use either separator. "." and ".." name no file: empty.
QString BareAttachmentName(const QString& stored)
{
    const qsizetype cut = std::max(stored.lastIndexOf(u'/'), stored.lastIndexOf(u'\\'));
    const QString name = stored.mid(cut + 1);
    return name == u"." || name == u".." ? QString() : name;
}

} // namespace

bool TfrmMain::LoadDeclaration()
{
    try {
        QString path = Platform::ExecutableFolder() + u"SavePath.txt"_s;
        if (!ChooseSavedFile(LoadComment, path))
            return false;

        // Nothing has changed before the store holds the chosen file.
        if (!Store->LoadFromFile(path)) {
            Platform::WarningBox(Store->LastError());
            return false;
        }

        // A step that fails stops the load; the controls filled before it keep their new values.
        m_lastDeclarationFolder = QFileInfo(path).absolutePath() + u'/';
        if (!FillFromStore(QFileInfo(path).absolutePath()))
            return false;
    } catch (const Failure& failure) {
        Platform::WarningBox(failure.message());
        return false;
    } catch (const std::exception& error) {
        Platform::WarningBox(QString::fromUtf8(error.what()));
        return false;
    }

    Platform::InfoBox(u"加载数据文件完成！"_s);
    return true;
}

bool TfrmMain::FillFromStore(const QString& declarationFolder)
{
    const auto value = [this](const QString& name) { return Store->GetValue(name); };
    const auto integer = [](const QString& text) { return TextRules::ReadInteger(text); };

    SelectText(cbTableType, value(u"TableType"_s));
    SelectText(cbApplyTime, value(u"applyTime"_s));

    edtItemName->setText(value(u"itemName"_s));
    edtItemTakeDept->setText(value(u"itemTakeDept"_s));
    edtArtMan->setText(value(u"artMan"_s));
    edtItemPrincipal->setText(value(u"itemPrincipal"_s));
    edtPrincipalTel->setText(value(u"principalTel"_s));
    edtPrincipalPhone->setText(value(u"principalPhone"_s));
    edtPrincipalEmail->setText(value(u"principalEmail"_s));
    edtPrincipalFax->setText(value(u"principalFax"_s));

    SelectIndex(cbIndustry, integer(value(u"industry"_s)));
    if (cbIndustry->selectedText() == IndustryOtherText) {
        edtIndustry->show();
        edtIndustry->setText(value(u"Otherindustry"_s));
    } else {
        edtIndustry->hide();
    }

    SelectIndex(cbDrainage, integer(value(u"Drainage"_s)));

    const QString area = value(u"itemAreaCity"_s);
    SelectIndex(cbItemAreaCity, integer(area.mid(0, 2)) - 1);
    cbItemAreaCityChange();
    SelectIndex(cbItemCounty, integer(area.mid(2, 2)) - 1);

    edtInvest->setText(value(u"invest"_s));
    edtFactInvest->setText(value(u"factInvest"_s));
    edtDeclareBonus->setText(value(u"declareBonus"_s));
    meKeyTechnic->setText(value(u"keyTechnic"_s));
    meItemContentSize->setText(value(u"itemContentSize"_s));
    edtConstructDept->setText(value(u"constructDept"_s));

    if (!FillAttachmentRows(value(u"attach"_s), declarationFolder))
        return false;

    FillDate(value(u"itemBegainTime"_s), dtpItemBegainTime, edtItemBegainTime);
    FillDate(value(u"finishTime"_s), dtpFinishTime, edtFinishTime);

    cbTableType->setCurrentIndex(value(u"zxType"_s) == u"1" ? TableTypePointSource : TableTypePublicWelfare);
    cbZxTypeChange();

    if (const QString type = value(u"sqType"_s); !type.isEmpty())
        SelectIndex(cbZxType, integer(type));

    if (const QString category = value(u"itemSort"_s).mid(2, 2); !TextRules::IsBlank(category)) {
        switch (cbZxType->currentIndex()) {
        case 0:
            SelectIndex(cbItemSort, integer(category) - 1);
            cbItemSort1->hide();
            cbItemSort->show();
            break;
        case 1:
            SelectIndex(cbItemSort1, integer(category) - 1);
            cbItemSort1->show();
            cbItemSort->hide();
            break;
        default:
            break;
        }
    }

    if (cbTableType->currentIndex() == TableTypePointSource) {
        FillProjectState(value(u"projectState"_s), cbProjectState1, edtProjectState1);
        edtProjectReadyDone1->setText(value(u"projectReadyDone"_s));
        edtInvestReadyDone1->setText(value(u"investReadyDone"_s));
        edtGovInvest->setText(value(u"pollgovInvest"_s));
        edtSelfPrepare->setText(value(u"pollselfPrepare"_s));
        Notebook1->setCurrentIndex(PagePointSource);
    } else {
        FillProjectState(value(u"projectState"_s), cbProjectState, edtProjectState);
        edtProjectReadyDone->setText(value(u"projectReadyDone"_s));
        edtInvestReadyDone->setText(value(u"investReadyDone"_s));
        edtGovInvest1->setText(value(u"protgovInvest"_s));
        edtSelfPrepare1->setText(value(u"protselfPrepare"_s));
        Notebook1->setCurrentIndex(PagePublicWelfare);
    }

    edtAftCod->setText(value(u"aftCod"_s));
    edtCleCod->setText(value(u"cleCod"_s));
    edtPreSo->setText(value(u"preSo"_s));
    edtAftSo->setText(value(u"aftSo"_s));
    edtCleSo->setText(value(u"cleSo"_s));
    edPreNh->setText(value(u"preNh"_s));
    edtAftNh->setText(value(u"aftNh"_s));
    edtCleNh->setText(value(u"cleNh"_s));

    meOtherBenefit->setText(value(u"otherBenefit"_s));
    edtIicenceId->setText(value(u"licenceId"_s));
    edtCheckDept->setText(value(u"checkDept"_s));
    meItemBackground->setText(value(u"itemBackground"_s));
    edtPhaseFruit->setText(value(u"phaseFruit"_s));
    edtBankProvide->setText(value(u"bankProvide"_s));
    edtPreCod->setText(value(u"preCod"_s));
    HJXYEdt->setText(value(u"envBenefit"_s));
    edtPlanningName->setText(value(u"planProjectName"_s));

    FillDate(value(u"firstPassTime"_s), dtpFirstPassTime, edtFirstPassTime);
    FillDate(value(u"researchPassTime"_s), dtpResearchPassTime, edtResearchPassTime);
    return true;
}

void TfrmMain::FillProjectState(const QString& stored, QComboBox* list, Platform::FlatMemo* memo)
{
    const int index = list->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stage that is not one of the list's texts was typed under "其他". A typed text that happens to
    // read "其他" is that too: the save wrote the memo's text, so the memo must hold it again.
    if (index < 0 || index == StageOther) {
        list->setCurrentIndex(StageOther);
        memo->setText(stored);
        memo->setEnabled(true);
    } else {
        list->setCurrentIndex(index);
        memo->setEnabled(false);
    }
}

void TfrmMain::FillDate(const QString& stored, Platform::DatePicker* picker, Platform::FlatEdit* display)
{
    if (stored.isEmpty()) {
        display->setText(QString());
        return;
    }
    // Stored dates are "YYYY-MM-DD" whatever the user's date settings, and are read as such.
    picker->SetDate(TextRules::ReadDateText(stored));
    display->setText(stored);
}

bool TfrmMain::FillAttachmentRows(const QString& stored, const QString& declarationFolder)
{
    // The rows and AttachmentPaths are rebuilt from this declaration alone: rows or entries left from
    // earlier work would shift the entries against the rows the save reads them by.
    RemoveAddedAttachmentRows();
    AttachmentPaths->clear();

    QStringList names;
    (void)SplitText(u";"_s, stored, names);
    if (names.isEmpty())
        names.append(QString());

    // The save copies each entry's file next to the new declaration, so the entries must name the
    // files beside the loaded one, not bare names that would resolve against the working folder.
    const auto resolved = [&declarationFolder](const QString& name) {
        return name.isEmpty() ? QString() : declarationFolder + u'/' + name;
    };
    QStringList bareNames;
    bareNames.reserve(names.size());
    for (const QString& name : std::as_const(names))
        bareNames << BareAttachmentName(name);

    edtAttach->setText(bareNames.first());
    // All further rows in one go, so that panTop grows and lays out once, not once per row.
    const int added = AddAttachmentRows(bareNames.mid(1));
    for (qsizetype i = 0; i <= added; ++i)
        AttachmentPaths->append(resolved(bareNames.at(i)));
    return added == bareNames.size() - 1; // a row that could not be added has shown its error
}

void TfrmMain::RemoveAddedAttachmentRows()
{
    // Last row first; a control already gone is skipped.
    for (qsizetype index = m_addedAttachmentRows.size() - 1; index >= 0; --index) {
        delete m_addedAttachmentRows.at(index).edit.data();
        delete m_addedAttachmentRows.at(index).button.data();
    }
    m_addedAttachmentRows.clear();
    const int removed = AttachmentRowCount - 1;
    AttachmentRowCount = 1;
    if (removed <= 0)
        return;
    // The reverse of the growth per added row: panTop and its caption column box shrink back, the
    // sections below move up and the scroll range follows the content. Destroying the controls has
    // taken them out of the tab order, which is the design's again.
    const int shrink = removed * AttachmentRowStep;
    panTop->setFixedHeight(panTop->height() - shrink);
    Shape3->resize(Shape3->width(), Shape3->height() - shrink);
    if (QLayout* stack = dxDNScrollBox1Contents->layout())
        stack->activate();
}

void TfrmMain::tbnLoadClick()
{
    (void)LoadDeclaration();
}

void TfrmMain::WireLoad()
{
    connect(tbnLoad, &QToolButton::clicked, this, &TfrmMain::tbnLoadClick);
}
