// The save command of the declaration window: the checks (UnitMainChecks.cpp), the declaration
// folder, every field into its record (by the field table), the attachment copies, the file, the
// list of saved files.
#include "forms/UnitMain.h"
#include "forms/UnitListFile.h"

#include "forms/FieldControls.h"

#include "declaration/DeclarationCodec.h"

#include "platform/Application.h"
#include "platform/TaskProgress.h"
#include "platform/Dialogs.h"
#include "platform/DatePicker.h"
#include "platform/FlatEdit.h"
#include "platform/FlatMemo.h"
#include "platform/SelectList.h"
#include "storage/AppLocations.h"
#include "storage/DeclarationFolder.h"
#include "storage/NameLength.h"
#include "storage/SavedFileList.h"
#include "text_rules/Failure.h"
#include "text_rules/RecordNames.h"
#include "text_rules/TextRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QToolButton>

#include <algorithm>
#include <optional>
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

// Bytes of a folder's name kept free for the number that a save adds when the name is taken
// already ("_2" to "_1000").
constexpr int FolderNumberRoom = 5;

// The longest a message lists one by one; the rest are counted.
constexpr qsizetype ListedInMessage = 10;

// The first few of `items`, one a line, and "等 N 个" when there are more.
QString ShortList(const QStringList& items)
{
    QString text = u"  "_s + items.mid(0, ListedInMessage).join(u"\n  "_s);
    if (items.size() > ListedInMessage)
        text += u"\n  ……等 %1 个"_s.arg(items.size());
    return text;
}

// Shown when the user cancels a save.
const QString SaveCanceledText = u"已取消保存，未写入任何文件。"_s;
// A save that takes longer than this shows its progress.
constexpr int ProgressAfterMs = 500;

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

// The attachment value and the copies it names. The value starts with row 0's text, which the
// load puts back into row 0. Each further row whose edit holds a name follows, in row order; a row
// left empty is left out. A row's file is copied when its entry in AttachmentPaths is a full path
// (a file the user chose, or one a load found beside the loaded declaration); a row without such
// an entry (a name typed by hand) keeps its name and copies nothing. A loaded row's file is only
// taken from inside the loaded declaration's folder.
// Every copy gets a name of its own in the folder: two attachments of one name from different
// folders, or one named like the declaration file, would otherwise replace each other, and a load
// would give both rows the one file left. The value names each copy as it will be made.
QString PlanAttachments(const AttachmentRows& rows, const QString& declarationName,
                        QList<Storage::AttachmentCopy>& copies)
{
    const QStringList& paths = rows.Paths();
    const auto fileOf = [&paths](int row) -> std::optional<QString> {
        if (row >= paths.size() || paths.at(row).isEmpty() || QFileInfo(paths.at(row)).isRelative())
            return std::nullopt;
        return paths.at(row);
    };
    QSet<QString> taken{declarationName.toCaseFolded()};
    QHash<QString, QString> planned; // source -> name of its copy
    const auto copy = [&](int row, const QString& source) {
        if (const auto done = planned.constFind(source); done != planned.cend())
            return *done; // one file in two rows: one copy
        QString name = FreeName(AttachmentRows::StorableName(TextRules::AttachmentFileName(source)), taken);
        if (name.isEmpty() || name == u"."_s || name == u".."_s)
            name = FreeName(u"附件"_s, taken);
        taken.insert(name.toCaseFolded());
        planned.insert(source, name);
        copies.append({source, name, rows.LoadedFolderOf(row)});
        return name;
    };

    // A typed name is stored as the rows can carry it: a ";" would split the row in two.
    QString value = AttachmentRows::StorableName(rows.Edit(0)->text());
    if (const auto file = fileOf(0); file && !TextRules::IsBlank(value)) {
        const QString name = copy(0, *file);
        if (name != TextRules::AttachmentFileName(*file))
            value = name; // the copy had to take another name than the file's own
    }
    for (int row = 1; row < rows.Count(); ++row) {
        const QLineEdit* edit = rows.Edit(row);
        if (!edit || TextRules::IsBlank(edit->text()))
            continue;
        const auto file = fileOf(row);
        value += u';' + (file ? copy(row, *file) : AttachmentRows::StorableName(edit->text()));
    }
    return value;
}

struct Written
{
    Storage::FolderResult folder;
    Storage::SavedFileList::Remembered listed;
};

// Writes the folder, and once it is in place adds it to the list of saved files at `listPath`, in
// a task while the window goes on painting (taking no input); after a moment the progress shows
// what is copied, with "取消". Both wait for the disk, which on slow media takes long.
Written WriteFolderInBackground(QWidget* window, const Storage::FolderRequest& request, const QString& listPath)
{
    // Read by the task and by the progress window; the wait below ends only with the task.
    Storage::FolderProgress progress;
    Platform::ProgressView view;
    view.caption = u"保存申报书"_s;
    view.showAfterMs = ProgressAfterMs;
    view.state = [&] {
        Platform::WorkState state;
        const int current = progress.current.load();
        const qint64 total = progress.bytesTotal.load();
        if (progress.writingDeclaration.load() || request.copies.isEmpty()) {
            state.label = u"正在写入申报文件：%1"_s.arg(request.fileName);
        } else if (progress.syncing.load() > 0 && progress.bytesDone.load() >= total) {
            // Everything is read; what is left is the disk taking the last of the copies.
            state.label = u"正在写入磁盘…\n已复制 %1 / %1 MB"_s.arg(double(total) / (1024 * 1024), 0, 'f', 1);
        } else {
            const int shown = std::clamp<int>(current, 1, int(request.copies.size()));
            state.label = u"正在复制附件：%1（%2/%3）\n已复制 %4 / %5 MB"_s.arg(request.copies.at(shown - 1).name)
                              .arg(shown)
                              .arg(request.copies.size())
                              .arg(double(progress.bytesDone.load()) / (1024 * 1024), 0, 'f', 1)
                              .arg(double(total) / (1024 * 1024), 0, 'f', 1);
        }
        state.done = std::min(progress.bytesDone.load(), total);
        state.total = total;
        return state;
    };
    view.onCancel = [&progress] { progress.cancel = true; };
    return Platform::WaitWithProgress(Tasks::Start([&] {
                                          Written result;
                                          result.folder = Storage::WriteDeclarationFolder(request, progress);
                                          if (result.folder.outcome == Storage::FolderResult::Outcome::Saved)
                                              result.listed = Storage::SavedFileList(listPath).remember(
                                                  result.folder.declarationPath);
                                          return result;
                                      }),
                                      window, view);
}

// The values of every record of `store`, to put back after a save that was cancelled.
QList<std::pair<QString, QString>> RecordValues(const TOperateXML& store)
{
    QList<std::pair<QString, QString>> values;
    values.reserve(store.Records().Count());
    for (int i = 0; i < store.Records().Count(); ++i)
        values.append({store.Records().Items(i).Name, store.Records().Items(i).Value});
    return values;
}

void PutBack(TOperateXML& store, const QList<std::pair<QString, QString>>& values)
{
    // Last to first: of several records of one name only the first is ever set, and it is set last.
    for (qsizetype i = values.size() - 1; i >= 0; --i)
        store.SetValue(values.at(i).first, values.at(i).second);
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
        if (!Storage::IsOneName(name)) {
            Platform::InfoBox(
                u"项目名称不能用作文件夹名称（不能是“.”或“..”，也不能包含“/”、“\\”或换行等控制字符）："_s + name);
            FocusAndShow(edtItemName);
            return;
        }

        // The project name may be longer than a file system takes in one name: the folder's and
        // the file's names take as much of it as fits, the record keeps it whole.
        const QString dialogFolder = AppLocations::SaveDialogFolder();
        const std::optional<QString> chosen = Platform::Dialogs().saveFileName(
            u"XML文件(*.xml)|*.xml"_s, dialogFolder,
            Storage::FitName(name, u'_' + TimeText() + u".xml"_s, Storage::MaxNameBytes(dialogFolder)));
        if (!chosen)
            return;

        // The declaration gets a folder of its own beside the file name chosen; the chosen name
        // itself is not used.
        Storage::FolderRequest request;
        request.directory = DirectoryOf(*chosen);
        const int maxNameBytes = Storage::MaxNameBytes(request.directory);
        request.folderName = Storage::FitName(name, u'_' + TimeText(), maxNameBytes - FolderNumberRoom);
        request.fileName = DeclarationFileName(maxNameBytes);
        const QString intended = request.directory + request.folderName + u'/' + request.fileName;

        // A cancelled save leaves the store as it was.
        const QList<std::pair<QString, QString>> before = RecordValues(*Store);
        WriteDeclarationRecords(*Store);
        Store->SetValue(m_fields->RecordOf(edtAttach), PlanAttachments(*m_attachmentRows, request.fileName, request.copies));
        // The document is made here, on the window's thread, which alone uses the store; only its
        // bytes go to the thread that writes the folder.
        std::optional<QByteArray> bytes = Store->SaveToBytes(intended);
        if (!bytes) {
            Platform::WarningBox(Store->LastError());
            return;
        }
        request.declaration = std::move(*bytes);

        const Written done = WriteFolderInBackground(this, request, SavedFileListPath());
        const Storage::FolderResult& written = done.folder;
        using Outcome = Storage::FolderResult::Outcome;
        switch (written.outcome) {
        case Outcome::Canceled:
            PutBack(*Store, before);
            Platform::InfoBox(SaveCanceledText);
            return;
        case Outcome::FolderFailed:
            // As the store reports a declaration it cannot write, and why: no folder could be made.
            Store->NoteSaveFailure(written.declarationPath, written.problem.message);
            Platform::WarningBox(Store->LastError() + u"\n无法创建文件夹 "_s +
                                 QFileInfo(written.declarationPath).path() + u"："_s +
                                 written.problem.message);
            return;
        case Outcome::DeclarationFailed:
            Store->NoteSaveFailure(written.declarationPath, written.problem.message);
            Platform::WarningBox(Store->LastError());
            return;
        case Outcome::Saved:
            break;
        }

        // The declaration is safe in its file from here on, whatever the list of saved files did.
        const QString& path = written.declarationPath;
        m_lastDeclarationFolder = written.folder;
        EndDraft();
        const Storage::SavedFileList::Remembered& remembered = done.listed;

        const QString saved = u"\n"_s + u"\r"_s + u"  "_s + path;
        if (written.failedCopies.isEmpty() && remembered.ok()) {
            Platform::InfoBox(u"保存成功，请检查文件 ："_s + saved);
            return;
        }
        // One message for all that went wrong, after what was saved and where.
        QString text = u"申报文件已保存："_s + saved;
        if (!written.failedCopies.isEmpty())
            text += u"\n\n以下附件未能复制到申报文件夹，请检查：\n"_s + ShortList(written.failedCopies);
        if (!remembered.ok())
            text += u"\n\n已保存文件列表未能更新，加载时将不会列出这份申报书：\n  "_s + remembered.message;
        Platform::WarningBox(text);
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

QString TfrmMain::DeclarationFileName(int maxNameBytes) const
{
    return Storage::FitName(TextRules::Trim(edtItemName->text()),
                            TextRules::CompactDateText(Platform::Now().date()) + u".xml"_s, maxNameBytes);
}

namespace {

// The value the save writes for one field of window `w`; none where the field's record is not
// written from this control now (the category list of the other application type, a date not
// chosen, the stage memo written through its list, the attachments written with their copies).
std::optional<QString> RecordValue(const TfrmMain& w, const FieldControls::Bound& bound, bool investAsTyped)
{
    using Declaration::FieldKind;
    using Declaration::ListId;
    namespace Codec = Declaration::Codec;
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
        return Codec::WriteDate(picker->Date());
    }
    case FieldKind::ListItem: {
        // The stage "其他" is written as the text of its memo.
        const auto* list = qobject_cast<const QComboBox*>(control);
        if (bound.companion && list)
            return Codec::WriteStage(text, list->currentIndex(), FieldControls::TextOf(bound.companion));
        return text;
    }
    case FieldKind::ListCode: {
        const auto* list = qobject_cast<const QComboBox*>(control);
        const int index = list ? list->currentIndex() : -1;
        switch (field.list) {
        case ListId::Region:
            return Codec::WriteRegion(w.cbItemAreaCity->currentIndex(), w.cbItemCounty->currentIndex());
        // Only the category list of the application type chosen is written.
        case ListId::ItemSort:
        case ListId::ItemSort1:
            if (Codec::CategoryList(w.cbZxType->currentIndex()) != field.list)
                return std::nullopt;
            return Codec::WriteCategory(w.cbZxType->currentIndex(), index);
        case ListId::TableType:
            return Codec::WriteTableType(index == TfrmMain::TableTypePointSource);
        default:
            return Codec::WritePosition(field.list, index);
        }
    }
    case FieldKind::AttachmentList:
        return std::nullopt; // written with the copies, once they are made
    }
    return std::nullopt;
}

} // namespace

// The value of "attach" that a save would write now, beside the declaration file `declarationName`.
QString TfrmMain::AttachmentValue(const QString& declarationName) const
{
    QList<Storage::AttachmentCopy> copies;
    return PlanAttachments(*m_attachmentRows, declarationName, copies);
}

void TfrmMain::tbnSaveClick()
{
    SaveDeclaration();
}

void TfrmMain::WireSave()
{
    connect(tbnSave, &QToolButton::clicked, this, [this] { tbnSaveClick(); });
}
