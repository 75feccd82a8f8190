// The save command of the declaration window: the checks (UnitMainChecks.cpp), the declaration
// folder, every field into its record (by the field table), the attachment copies, the file, the
// list of saved files.
#include "forms/UnitMain.h"
#include "forms/UnitListFile.h"

#include "forms/FieldControls.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/DatePicker.h"
#include "platform/FlatEdit.h"
#include "platform/FlatMemo.h"
#include "platform/SelectList.h"
#include "storage/DurableFile.h"
#include "storage/AppLocations.h"
#include "storage/SavedFileList.h"
#include "text_rules/Failure.h"
#include "text_rules/TextRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The time text of a declaration folder: the date and the time of day to the second, in digits
// that every file system takes in a name (a time separator such as ":" is refused by some), so
// that saves of one project at different seconds, on one day or on different days, never share
// a folder and its attachment copies.
QString TimeText()
{
    return Platform::Now().toString(u"yyyyMMdd_HHmmss"_s);
}

// The project name becomes a folder and a file name: it must name one entry of the chosen
// directory, never a path of its own.
bool UsableAsFolderName(const QString& name)
{
    if (name == u"."_s || name == u".."_s)
        return false;
    return std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c == u'/' || c == u'\\' || c.unicode() == 0; });
}

// The directory of a file chosen in the save dialog, with a trailing "/".
QString DirectoryOf(const QString& chosenFile)
{
    QString directory = QFileInfo(chosenFile).absolutePath();
    if (!directory.endsWith(u'/'))
        directory += u'/';
    return directory;
}

// `name`, or, when another copy of this save has that name already, name(2), name(3) ... before
// its extension. Names are compared without regard to case, as a folder on a FAT or NTFS drive
// compares them.
QString FreeName(const QString& name, const QSet<QString>& taken)
{
    if (!taken.contains(name.toCaseFolded()))
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = stem + u'(' + QString::number(n) + u')' + extension;
        if (!taken.contains(candidate.toCaseFolded()))
            return candidate;
    }
}

// Copies `source` into `folder` as `name`, replacing a file of that name. The copy is made under
// a temporary name of its own and renamed when complete (Storage::CopyFileDurably), so that an
// interrupted copy never stands under the attachment's name, and a source that is the target
// itself survives. A failure is added to `failures` with its reason.
void CopyAttachment(const QString& folder, const QString& source, const QString& name, QStringList& failures)
{
    if (name.isEmpty() || name == u"."_s || name == u".."_s) {
        failures << source;
        return;
    }
    // Not synced one by one: waiting for the disk after every copy makes a save of large
    // attachments several times slower than copying them with cp, while a killed save still
    // never leaves a part under an attachment's name. The declaration file itself is synced.
    const Storage::WriteResult copied = Storage::CopyFileDurably(source, folder + name, Storage::Sync::None);
    if (!copied.ok)
        failures << source + u"（"_s + copied.error + u"）"_s;
}

// Adds `declarationPath` to the list of saved declarations unless it is listed already
// (Storage::SavedFileList). A list that cannot be updated ends the save with its message.
void RememberSavedFile(const QString& declarationPath)
{
    const Storage::SavedFileList::Remembered remembered =
        Storage::SavedFileList(SavedFileListPath()).remember(declarationPath);
    if (!remembered.ok())
        throw Failure(remembered.message);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Saving

void TfrmMain::SaveDeclaration()
{
    try {
        if (!ValidateInput())
            return;

        const QString name = TextRules::Trim(edtItemName->text());
        if (!UsableAsFolderName(name)) {
            Platform::InfoBox(
                u"项目名称不能用作文件夹名称（不能是“.”或“..”，也不能包含“/”、“\\”或空字符）："_s + name);
            edtItemName->setFocus(Qt::OtherFocusReason);
            return;
        }

        const std::optional<QString> chosen = Platform::Dialogs().saveFileName(
            u"XML文件(*.xml)|*.xml"_s, AppLocations::SaveDialogFolder(), name + u'_' + TimeText() + u".xml"_s);
        if (!chosen)
            return;

        // The declaration gets a folder of its own beside the file name chosen; the chosen name
        // itself is not used.
        const QString folder = DirectoryOf(*chosen) + name + u'_' + TimeText() + u'/';
        // A folder that cannot be made shows when the declaration file cannot be written; its
        // reason is kept for that message, since the store can only say the folder is missing.
        QString folderFailure;
        if (!QFileInfo(folder).isDir()) {
            std::error_code error;
            std::filesystem::create_directory(QFile::encodeName(folder).constData(), error);
            if (error)
                folderFailure =
                    u"无法创建文件夹 "_s + folder + u"："_s + QString::fromLocal8Bit(error.message());
        }

        WriteDeclarationRecords(*Store);
        const QString fileName = DeclarationFileName();
        QStringList failedCopies;
        Store->SetValue(m_fields->RecordOf(edtAttach), CopyAttachments(folder, fileName, failedCopies));

        const QString path = folder + fileName;
        if (!Store->SaveToFile(path)) {
            Platform::WarningBox(folderFailure.isEmpty() ? Store->LastError()
                                                         : Store->LastError() + u'\n' + folderFailure);
            return;
        }
        m_lastDeclarationFolder = folder;
        // The declaration is safe in its file from here on, whatever the list of saved files does.
        EndDraft();
        RememberSavedFile(path);

        const QString saved = u"\n"_s + u"\r"_s + u"  "_s + path;
        if (failedCopies.isEmpty()) {
            Platform::InfoBox(u"保存成功，请检查文件 ："_s + saved);
        } else {
            Platform::WarningBox(u"申报文件已保存："_s + saved +
                                 u"\n\n以下附件未能复制到申报文件夹，请检查：\n  "_s +
                                 failedCopies.join(u"\n  "_s));
        }
    } catch (const Failure& failure) {
        Platform::WarningBox(failure.message());
    } catch (const std::exception& error) {
        Platform::WarningBox(QString::fromLocal8Bit(error.what()));
    }
}

namespace {
std::optional<QString> RecordValue(const TfrmMain& w, const FieldControls::Bound& bound, bool investAsTyped);
} // namespace

// Every field of the table in its order, each from its control by its kind. The rules that are
// not the kind's alone stand here: which page's control writes a record that both pages have, the
// category code, the table type, the investment's number form and when a date is written.
std::vector<std::pair<QString, QString>> TfrmMain::DeclarationRecords(InvestValue invest) const
{
    using Declaration::Page;
    const Page shown = Notebook1->currentIndex() == PagePointSource ? Page::PointSource : Page::PublicWelfare;
    // Every field of the two pages is written on every save, whichever page is shown, except the
    // records that each page has a control of its own for (the stage, the shares completed) and
    // the public-welfare page's dates: those are written from the page shown only.
    const auto fromShownPageOnly = [](const Declaration::Field& field) {
        if (field.page == Page::Common)
            return false;
        if (field.kind == Declaration::FieldKind::Date)
            return true;
        const std::span<const Declaration::Field> fields = Declaration::Fields();
        return std::any_of(fields.begin(), fields.end(), [&field](const Declaration::Field& other) {
            return other.page != Page::Common && other.page != field.page &&
                   QStringView(other.record) == QStringView(field.record);
        });
    };

    // All values first: a value that cannot be made (an investment that does not read as a
    // number) leaves every record as it was.
    std::vector<std::pair<QString, QString>> records;
    for (const FieldControls::Bound& bound : m_fields->All()) {
        if (bound.field->page != shown && fromShownPageOnly(*bound.field))
            continue;
        if (std::optional<QString> value = RecordValue(*this, bound, invest == InvestValue::AsTyped))
            records.emplace_back(QString::fromUtf16(bound.field->record), *value);
    }
    return records;
}

void TfrmMain::WriteDeclarationRecords(TOperateXML& into, InvestValue invest)
{
    for (const auto& [name, value] : DeclarationRecords(invest))
        into.SetValue(name, value);
}

QString TfrmMain::DeclarationFileName() const
{
    return TextRules::Trim(edtItemName->text()) + TextRules::CompactDateText(Platform::Now().date()) +
           u".xml"_s;
}

namespace {

// The value the save writes for one field of window `w`; none where the field's record is not
// written from this control now (the category list of the other application type, a date not
// chosen, the stage memo written through its list, the attachments written with their copies).
std::optional<QString> RecordValue(const TfrmMain& w, const FieldControls::Bound& bound, bool investAsTyped)
{
    using Declaration::FieldKind;
    using Declaration::ListId;
    const Declaration::Field& field = *bound.field;
    const QWidget* control = bound.control;
    if (!control)
        return std::nullopt;
    const QString text = FieldControls::TextOf(control);

    switch (field.kind) {
    case FieldKind::Text:
        return text;
    case FieldKind::Memo:
        // The stage in words is written through its list.
        if (bound.partOfList)
            return std::nullopt;
        return text;
    case FieldKind::Number:
        // The total investment with a decimal point is written in its general number form
        // (12.50 as 12.5); every other number as typed.
        if (control == w.edtInvest && text.contains(u'.') && !investAsTyped)
            return TextRules::GeneralNumberText(TextRules::ReadNumber(text));
        return text;
    case FieldKind::Date: {
        // A date is written only once the user has picked one (its date text is no longer empty).
        const auto* picker = qobject_cast<const Platform::DatePicker*>(control);
        if (!picker || !bound.companion || FieldControls::TextOf(bound.companion).isEmpty())
            return std::nullopt;
        return TextRules::DateText(picker->Date());
    }
    case FieldKind::ListItem: {
        // The stage "其他" is written as the text of its memo.
        const auto* list = qobject_cast<const QComboBox*>(control);
        if (bound.companion && list && list->currentIndex() == TfrmMain::StageOther)
            return FieldControls::TextOf(bound.companion);
        return text;
    }
    case FieldKind::ListCode: {
        const auto* list = qobject_cast<const QComboBox*>(control);
        const int index = list ? list->currentIndex() : -1;
        switch (field.list) {
        case ListId::Industry:
        case ListId::Drainage:
            return w.PadNumber(2, true, u"0"_s, index);
        case ListId::Region:
            return w.AreaCode();
        // The category: "010" or "020" by the application type, then the category's position
        // from 1; only the list of the application type chosen is written.
        case ListId::ItemSort:
            if (w.cbZxType->currentIndex() != 0)
                return std::nullopt;
            return u"010"_s + QString::number(index + 1);
        case ListId::ItemSort1:
            if (w.cbZxType->currentIndex() != 1)
                return std::nullopt;
            return u"020"_s + QString::number(index + 1);
        case ListId::TableType:
            return index == TfrmMain::TableTypePointSource ? u"1"_s : u"2"_s;
        case ListId::ZxType:
        default:
            return QString::number(index);
        }
    }
    case FieldKind::AttachmentList:
        return std::nullopt; // written with the copies, once they are made
    }
    return std::nullopt;
}

} // namespace

// The attachment value starts with row 0's text, which the load puts back into row 0. Each
// further row whose edit holds a name follows, in row order; a row left empty is left out.
// A row's file is copied when its entry in AttachmentPaths is a full path (a file the user chose);
// a row without such an entry (a name typed by hand, or loaded from a declaration, whose entries
// hold bare names) keeps its name and copies nothing.
// Every copy gets a name of its own in the folder: two attachments of one name from different
// folders, or one named like the declaration file, would otherwise replace each other, and a load
// would give both rows the one file left. The value names each copy as it was made.
QString TfrmMain::CopyAttachments(const QString& folder, const QString& declarationName,
                                  QStringList& failures, bool copyFiles) const
{
    const QStringList& paths = m_attachmentRows->Paths();
    const auto fileOf = [&paths](int row) -> std::optional<QString> {
        if (row >= paths.size() || paths.at(row).isEmpty() || QFileInfo(paths.at(row)).isRelative())
            return std::nullopt;
        return paths.at(row);
    };
    QSet<QString> taken{declarationName.toCaseFolded()};
    QHash<QString, QString> copies; // source -> name of its copy
    const auto copy = [&](const QString& source) {
        if (const auto done = copies.constFind(source); done != copies.cend())
            return *done; // one file in two rows: one copy
        const QString name = FreeName(AttachmentRows::StorableName(AttachmentRows::BareFileName(source)), taken);
        taken.insert(name.toCaseFolded());
        copies.insert(source, name);
        if (copyFiles)
            CopyAttachment(folder, source, name, failures);
        return name;
    };

    // A typed name is stored as the rows can carry it: a ";" would split the row in two.
    QString value = AttachmentRows::StorableName(edtAttach->text());
    if (const auto file = fileOf(0); file && !TextRules::IsBlank(value)) {
        const QString name = copy(*file);
        if (name != AttachmentRows::BareFileName(*file))
            value = name; // the copy had to take another name than the file's own
    }
    for (int row = 1; row < m_attachmentRows->Count(); ++row) {
        const QLineEdit* edit = m_attachmentRows->Edit(row);
        if (!edit || TextRules::IsBlank(edit->text()))
            continue;
        const auto file = fileOf(row);
        value += u';' + (file ? copy(*file) : AttachmentRows::StorableName(edit->text()));
    }
    return value;
}

void TfrmMain::tbnSaveClick()
{
    SaveDeclaration();
}

void TfrmMain::WireSave()
{
    connect(tbnSave, &QToolButton::clicked, this, [this] { tbnSaveClick(); });
}
