#include "forms/UnitMain.h"

#include "forms/FieldControls.h"

#include "forms/UnitListFile.h"
#include "pdf_data/PdfData.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/DatePicker.h"
#include "platform/FlatEdit.h"
#include "platform/FlatMemo.h"
#include "storage/AppLocations.h"
#include "text_rules/Failure.h"
#include "text_rules/RecordNames.h"
#include "text_rules/TextRules.h"

#include <QFileInfo>
#include <QLineEdit>

#include <algorithm>
#include <exception>
#include <initializer_list>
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

} // namespace

bool TfrmMain::LoadDeclaration()
{
    try {
        QString path = SavedFileListPath();
        if (!ChooseSavedFile(LoadComment, path))
            return false;
        return LoadDeclarationFile(path);
    } catch (const Failure& failure) {
        Platform::WarningBox(failure.message());
    } catch (const std::exception& error) {
        Platform::WarningBox(QString::fromUtf8(error.what()));
    }
    return false;
}

bool TfrmMain::OpenDeclarationFile()
{
    const QString folder =
        m_lastDeclarationFolder.isEmpty() ? AppLocations::SaveDialogFolder() : m_lastDeclarationFolder;
    const std::optional<QString> chosen = Platform::Dialogs().openFileName(
        u"申报文件|*.xml;*.pdf|所有文件|*"_s, folder);
    if (!chosen || chosen->isEmpty())
        return false;
    return LoadDeclarationFile(*chosen);
}

bool TfrmMain::LoadDeclarationFile(const QString& path)
{
    try {
        // Nothing has changed before the store holds the chosen file (a declaration's PDF by the
        // declaration it carries).
        if (const Result<void> loaded = PdfData::LoadDeclarationFile(*Store, path); !loaded) {
            Platform::WarningBox(loaded.problem().message);
            return false;
        }

        const qsizetype attachments = StoredValueOf(edtAttach).count(u';') + 1;
        // Far more than any real declaration lists, and few enough that the window keeps its rows
        // without a long wait (10,000 rows load in about a second and take about 100 MB); a value
        // naming more is refused before any control changes, as a file that is not a declaration.
        if (attachments > MaxLoadedAttachments) {
            Platform::WarningBox(u"无法加载 %1：它列出了 %2 个附件，超过了一份申报书最多允许的 %3 个。"_s.arg(path)
                                     .arg(attachments)
                                     .arg(MaxLoadedAttachments));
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

// The controls in the load's own order; each control's record is the one the field table gives
// it. The record "TableType" is read only here: the table type as the template or an older file
// names it, which the stored "zxType" then overrides.
bool TfrmMain::FillFromStore(const QString& declarationFolder)
{
    const auto value = [this](const QWidget* control) { return StoredValueOf(control); };
    const auto integer = [](const QString& text) { return TextRules::ReadInteger(text); };
    const auto fillTexts = [&value](std::initializer_list<QWidget*> controls) {
        for (QWidget* control : controls) {
            const QString stored = value(control);
            if (auto* edit = qobject_cast<QLineEdit*>(control))
                edit->setText(stored);
            else if (auto* memo = qobject_cast<Platform::FlatMemo*>(control))
                memo->setText(stored);
        }
    };

    SelectText(cbTableType, Store->GetValue(u"TableType"_s));
    cbApplyTime->setShownText(value(cbApplyTime)); // a year not listed stands as typed

    fillTexts({edtItemName, edtItemTakeDept, edtArtMan, edtItemPrincipal, edtPrincipalTel, edtPrincipalPhone,
               edtPrincipalEmail, edtPrincipalFax});

    SelectIndex(cbIndustry, integer(value(cbIndustry)));
    if (cbIndustry->selectedText() == IndustryOtherText) {
        edtIndustry->show();
        fillTexts({edtIndustry});
    } else {
        edtIndustry->hide();
    }

    SelectIndex(cbDrainage, integer(value(cbDrainage)));

    const QString area = value(cbItemAreaCity);
    SelectIndex(cbItemAreaCity, integer(area.mid(0, 2)) - 1);
    cbItemAreaCityChange();
    SelectIndex(cbItemCounty, integer(area.mid(2, 2)) - 1);

    fillTexts({edtInvest, edtFactInvest, edtDeclareBonus, meKeyTechnic, meItemContentSize, edtConstructDept});

    if (!FillAttachmentRows(value(edtAttach), declarationFolder))
        return false;

    FillDate(value(dtpItemBegainTime), dtpItemBegainTime, edtItemBegainTime);
    FillDate(value(dtpFinishTime), dtpFinishTime, edtFinishTime);

    cbTableType->setCurrentIndex(value(cbTableType) == u"1" ? TableTypePointSource : TableTypePublicWelfare);
    cbZxTypeChange();

    if (const QString type = value(cbZxType); !type.isEmpty())
        SelectIndex(cbZxType, integer(type));

    // Both category lists share one record; its characters 3-4 are the category's position from 1.
    if (const QString category = value(cbItemSort).mid(2, 2); !TextRules::IsBlank(category)) {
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

    // The table type decides the page, and the page's stage, shares completed and investment parts
    // are read into that page's controls; the other page's keep their texts.
    if (cbTableType->currentIndex() == TableTypePointSource) {
        FillProjectState(value(cbProjectState1), cbProjectState1, edtProjectState1);
        fillTexts({edtProjectReadyDone1, edtInvestReadyDone1, edtGovInvest, edtSelfPrepare});
        Notebook1->setCurrentIndex(PagePointSource);
    } else {
        FillProjectState(value(cbProjectState), cbProjectState, edtProjectState);
        fillTexts({edtProjectReadyDone, edtInvestReadyDone, edtGovInvest1, edtSelfPrepare1});
        Notebook1->setCurrentIndex(PagePublicWelfare);
    }

    fillTexts({edtAftCod, edtCleCod, edtPreSo, edtAftSo, edtCleSo, edPreNh, edtAftNh, edtCleNh});
    fillTexts({meOtherBenefit, edtIicenceId, edtCheckDept, meItemBackground, edtPhaseFruit, edtBankProvide,
               edtPreCod, HJXYEdt, edtPlanningName});

    FillDate(value(dtpFirstPassTime), dtpFirstPassTime, edtFirstPassTime);
    FillDate(value(dtpResearchPassTime), dtpResearchPassTime, edtResearchPassTime);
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
    QStringList names;
    (void)SplitText(u";"_s, stored, names);
    if (names.isEmpty())
        names.append(QString());

    // The save copies each entry's file next to the new declaration, so the entries must name the
    // files beside the loaded one, not bare names that would resolve against the working folder.
    QStringList bareNames;
    QStringList paths;
    bareNames.reserve(names.size());
    paths.reserve(names.size());
    for (const QString& name : std::as_const(names)) {
        const QString bare = TextRules::AttachmentFileName(name);
        bareNames << bare;
        paths << (bare.isEmpty() ? QString() : declarationFolder + u'/' + bare);
    }
    // The rows and their entries are rebuilt from this declaration alone; a row that could not be
    // added has shown its error.
    return m_attachmentRows->Refill(bareNames, paths, declarationFolder);
}

void TfrmMain::tbnLoadClick()
{
    (void)LoadDeclaration();
}

void TfrmMain::WireLoad()
{
    connect(tbnLoad, &QToolButton::clicked, this, &TfrmMain::tbnLoadClick);
}
