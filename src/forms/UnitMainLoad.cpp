#include "forms/UnitMain.h"

#include "forms/FieldControls.h"

#include "declaration/DeclarationCodec.h"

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
#include <iterator>
#include <vector>
#include <optional>
#include <string>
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

        const qsizetype attachments = Declaration::Codec::AttachmentCount(StoredValueOf(edtAttach));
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

namespace {

// The records whose place in the load is fixed, in the order the load fills them; the table's other
// records follow in the table's order, so that a field added to the table is loaded without a line
// here. A step that fails stops the load and the controls
// of the records before it keep their new values, so the order is part of what a failed load
// leaves; it also meets the dependencies of the coded records: the table type before the
// application type, the application type before the category, and the page (which the table type
// chooses) before its own records. "Otherindustry" is filled with "industry", the stage's memo
// with the stage's list.
constexpr const char16_t* LoadOrder[] = {
    u"applyTime", u"itemName", u"itemTakeDept", u"artMan", u"itemPrincipal", u"principalTel",
    u"principalPhone", u"principalEmail", u"principalFax", u"industry", u"drainage", u"itemAreaCity",
    u"invest", u"factInvest", u"declareBonus", u"keyTechnic", u"itemContentSize", u"constructDept",
    u"attach", u"itemBegainTime", u"finishTime", u"zxType", u"sqType", u"itemSort",
    // The page's own records: only the controls of the page shown are filled.
    u"projectState", u"projectReadyDone", u"investReadyDone", u"pollgovInvest", u"protgovInvest",
    u"pollselfPrepare", u"protselfPrepare",
    u"aftCod", u"cleCod", u"preSo", u"aftSo", u"cleSo", u"preNh", u"aftNh", u"cleNh", u"otherBenefit",
    u"licenceId", u"checkDept", u"itemBackground", u"phaseFruit", u"bankProvide", u"PreCod", u"envBenefit",
    u"planProjectName", u"firstPassTime", u"researchPassTime"};

// The first and the last of the page's own records in LoadOrder.
constexpr std::size_t FirstPageRecord = 24;
constexpr std::size_t LastPageRecord = 30;
static_assert(std::char_traits<char16_t>::compare(LoadOrder[FirstPageRecord], u"projectState", 12) == 0);
static_assert(std::char_traits<char16_t>::compare(LoadOrder[LastPageRecord], u"protselfPrepare", 15) == 0);

void SetText(QWidget* control, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* memo = qobject_cast<Platform::FlatMemo*>(control))
        memo->setText(text);
}

} // namespace

// Every field of the table, each record in the load's order, each control filled by its field's
// kind from the value the codec reads. The record "TableType" is read only here: the table type as
// the template or an older file names it, which the stored "zxType" then overrides.
bool TfrmMain::FillFromStore(const QString& declarationFolder)
{
    using Declaration::FieldKind;
    using Declaration::ListId;
    namespace Codec = Declaration::Codec;

    SelectText(cbTableType, Store->GetValue(u"TableType"_s));

    Declaration::Page page = Declaration::Page::Common; // the page shown, once the table type is read
    // The fixed records first, then every other record of the table once, in the table's order.
    std::vector<QStringView> order(std::begin(LoadOrder), std::end(LoadOrder));
    for (const FieldControls::Bound& bound : m_fields->All()) {
        const QStringView record(bound.field->record);
        if (record != u"Otherindustry" && std::find(order.cbegin(), order.cend(), record) == order.cend())
            order.push_back(record);
    }
    for (std::size_t step = 0; step < order.size(); ++step) {
        const QStringView record = order[step];
        const QString stored = Store->GetValue(record.toString());
        for (const FieldControls::Bound& bound : m_fields->All()) {
            const Declaration::Field& field = *bound.field;
            if (QStringView(field.record) != record || !bound.control || bound.partOfList)
                continue;
            if (step >= FirstPageRecord && step <= LastPageRecord && field.page != page)
                continue;
            switch (field.kind) {
            case FieldKind::Text:
            case FieldKind::Memo:
            case FieldKind::Number:
                SetText(bound.control, stored);
                break;
            case FieldKind::ListItem:
                if (field.list == ListId::ProjectState)
                    FillProjectState(stored, qobject_cast<QComboBox*>(bound.control),
                                     qobject_cast<Platform::FlatMemo*>(bound.companion));
                else
                    cbApplyTime->setShownText(stored); // a year not listed stands as typed
                break;
            case FieldKind::Date:
                FillDate(stored, qobject_cast<Platform::DatePicker*>(bound.control),
                         qobject_cast<Platform::FlatEdit*>(bound.companion));
                break;
            case FieldKind::AttachmentList:
                if (!FillAttachmentRows(stored, declarationFolder))
                    return false;
                break;
            case FieldKind::ListCode:
                switch (field.list) {
                case ListId::Industry:
                    SelectIndex(cbIndustry, Codec::ReadPosition(stored));
                    if (cbIndustry->selectedText() == IndustryOtherText) {
                        edtIndustry->show();
                        SetText(edtIndustry, StoredValueOf(edtIndustry));
                    } else {
                        edtIndustry->hide();
                    }
                    break;
                case ListId::Drainage:
                    SelectIndex(cbDrainage, Codec::ReadPosition(stored));
                    break;
                case ListId::Region:
                    // The city's list gives the county's its items.
                    SelectIndex(cbItemAreaCity, Codec::ReadCity(stored));
                    cbItemAreaCityChange();
                    SelectIndex(cbItemCounty, Codec::ReadCounty(stored));
                    break;
                case ListId::TableType: {
                    const bool pointSource = Codec::IsPointSource(stored);
                    cbTableType->setCurrentIndex(pointSource ? TableTypePointSource : TableTypePublicWelfare);
                    page = pointSource ? Declaration::Page::PointSource : Declaration::Page::PublicWelfare;
                    cbZxTypeChange();
                    break;
                }
                case ListId::ZxType:
                    if (const std::optional<int> type = Codec::ReadApplicationType(stored))
                        SelectIndex(cbZxType, *type);
                    break;
                case ListId::ItemSort:
                case ListId::ItemSort1: {
                    // Both category lists share the record; the application type chosen says whose
                    // list it is in.
                    auto* list = qobject_cast<QComboBox*>(bound.control);
                    if (Codec::CategoryList(cbZxType->currentIndex()) != field.list)
                        break;
                    if (const std::optional<int> category = Codec::ReadCategory(stored)) {
                        SelectIndex(list, *category);
                        cbItemSort->setVisible(list == cbItemSort);
                        cbItemSort1->setVisible(list == cbItemSort1);
                    }
                    break;
                }
                default:
                    break;
                }
                break;
            }
        }
        // The page's own controls are filled, the page is shown; the other page's keep their texts.
        if (step == LastPageRecord)
            Notebook1->setCurrentIndex(page == Declaration::Page::PointSource ? PagePointSource : PagePublicWelfare);
    }
    return true;
}

void TfrmMain::FillProjectState(const QString& stored, QComboBox* list, Platform::FlatMemo* memo)
{
    static_assert(StageOther == Declaration::Codec::StageOther);
    const Declaration::Codec::Stage stage = Declaration::Codec::ReadStage(stored);
    list->setCurrentIndex(stage.item);
    if (stage.item == StageOther)
        memo->setText(stage.typed);
    memo->setEnabled(stage.item == StageOther);
}

void TfrmMain::FillDate(const QString& stored, Platform::DatePicker* picker, Platform::FlatEdit* display)
{
    const std::optional<QDate> date = Declaration::Codec::ReadDate(stored);
    if (!date) {
        display->setText(QString());
        return;
    }
    picker->SetDate(*date);
    display->setText(stored);
}

bool TfrmMain::FillAttachmentRows(const QString& stored, const QString& declarationFolder)
{
    QStringList bareNames = Declaration::Codec::ReadAttachments(stored);
    if (bareNames.isEmpty())
        bareNames.append(QString());

    // The save copies each entry's file next to the new declaration, so the entries must name the
    // files beside the loaded one, not bare names that would resolve against the working folder.
    QStringList paths;
    paths.reserve(bareNames.size());
    for (const QString& bare : std::as_const(bareNames))
        paths << (bare.isEmpty() ? QString() : declarationFolder + u'/' + bare);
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
