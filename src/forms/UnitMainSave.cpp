// The save command of the declaration window: the checks (UnitMainChecks.cpp), the declaration
// folder, every field into its record (by the field table), the attachment copies, the file, the
// list of saved files.
#include "forms/UnitMain.h"

#include "forms/FieldControls.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/DatePicker.h"
#include "platform/FlatEdit.h"
#include "platform/FlatMemo.h"
#include "platform/SelectList.h"
#include "text_rules/Failure.h"
#include "text_rules/TextRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

std::filesystem::path NativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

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

// A file name that the attachment value can carry and a load can split off again: no ";" (the
// value's separator) and no blanks or control characters at either end (the load trims them).
QString StorableName(const QString& bareName)
{
    QString name = bareName;
    name.replace(u';', u'_');
    return TextRules::Trim(name);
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
// a temporary name and renamed when complete, so that an interrupted copy never stands under the
// attachment's name, and a source that is the target itself survives. A failure is added to
// `failures`.
void CopyAttachment(const QString& folder, const QString& source, const QString& name, QStringList& failures)
{
    if (name.isEmpty() || name == u"."_s || name == u".."_s) {
        failures << source;
        return;
    }
    // One temporary name per folder: a copy interrupted by a crash leaves at most this one file,
    // which the next copy into the folder replaces.
    const QString partial = folder + u".copy.part"_s;
    std::error_code error;
    errno = 0;
    std::filesystem::copy_file(NativePath(source), NativePath(partial),
                               std::filesystem::copy_options::overwrite_existing, error);
    // A copy cut short (a full disk, a file size limit) comes back as an input/output error; the
    // system's own reason is still in errno, and it is the one that tells the user what to do.
    if (error == std::errc::io_error && errno != 0 && errno != EIO)
        error = std::error_code(errno, std::generic_category());
    if (!error)
        std::filesystem::rename(NativePath(partial), NativePath(folder + name), error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(NativePath(partial), ignored);
        failures << source + u"（"_s + QString::fromLocal8Bit(error.message()) + u"）"_s;
    }
}

// The lines of a text file, whichever line ends it uses; a line end at the very end starts no
// further line. Lines are kept as bytes, so that a line in another encoding is written back as
// it was found.
QList<QByteArray> SplitLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char c = text.at(at);
        if (c != '\r' && c != '\n')
            continue;
        lines << text.mid(start, at - start);
        if (c == '\r' && at + 1 < text.size() && text.at(at + 1) == '\n')
            ++at;
        start = at + 1;
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

// The line without its leading and trailing bytes of code 32 or less.
QByteArray TrimmedLine(const QByteArray& line)
{
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && blank(line.at(first)))
        ++first;
    while (last > first && blank(line.at(last - 1)))
        --last;
    return line.mid(first, last - first);
}

// Writes all of `bytes` to the open, unbuffered `file`, or throws with the reason.
void WriteAll(QFileDevice& file, const QByteArray& bytes, const QString& listPath)
{
    bool written = true;
    for (qsizetype done = 0; written && done < bytes.size();) {
        const qint64 count = file.write(bytes.constData() + done, bytes.size() - done);
        written = count > 0;
        done += written ? qsizetype(count) : 0;
    }
    if (!written) {
        const QString reason = file.errorString();
        if (auto* saveFile = qobject_cast<QSaveFile*>(&file))
            saveFile->cancelWriting();
        throw Failure(u"无法写入文件 "_s + listPath + u"："_s + reason);
    }
}

// Appends `line` (nothing when empty) to the list file in place, after a line end if the file's
// last line has none.
void AppendSavedFileLine(const QString& listPath, const QByteArray& line)
{
    if (line.isEmpty())
        return;
    QFile file(listPath);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw Failure(u"无法写入文件 "_s + listPath + u"："_s + file.errorString());
    QByteArray bytes = line + "\r\n";
    if (file.size() > 0) {
        file.seek(file.size() - 1);
        const QByteArray last = file.read(1);
        if (last != "\n" && last != "\r")
            bytes.prepend("\r\n");
    }
    const qint64 before = file.size();
    file.seek(before);
    try {
        WriteAll(file, bytes, listPath);
    } catch (...) {
        file.resize(before); // a line cut short by a full disk is taken back
        throw;
    }
    file.close();
}

// Adds `declarationPath` to the list of saved declarations beside the executable unless it is
// listed already, and writes the list back in either case. The list is replaced atomically where
// the folder allows it: a failed write leaves the earlier list whole.
void RememberSavedFile(const QString& declarationPath)
{
    const QString listPath = Platform::ExecutableFolder() + u"SavePath.txt"_s;
    QList<QByteArray> lines;
    if (QFileInfo::exists(listPath)) {
        QFile file(listPath);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(u"无法读取文件 "_s + listPath + u"："_s + file.errorString());
        lines = SplitLines(file.readAll());
        if (file.error() != QFileDevice::NoError)
            throw Failure(u"无法读取文件 "_s + listPath + u"："_s + file.errorString());
    }
    const QByteArray path = declarationPath.toUtf8();
    const QByteArray wanted = TrimmedLine(path);
    const bool append = std::none_of(lines.cbegin(), lines.cend(),
                                     [&](const QByteArray& line) { return TrimmedLine(line) == wanted; });
    if (append)
        lines << path;

    QByteArray content;
    for (const QByteArray& line : std::as_const(lines))
        content += line + "\r\n";
    QSaveFile file(listPath);
    // Written unbuffered, and checked before the commit: a commit whose buffered last write fails
    // (a full disk, a file size limit) would put a cut-off list in place of the whole one and
    // report success. A write cut short is tried again for the rest, which then gives the reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // A folder that takes no new files (an installation folder with a list made writable for
        // its users) cannot hold the temporary file. Rewriting the list in place could cut it off
        // on a full disk; appending the new line leaves every earlier line as it was.
        if (QFileInfo(listPath).isFile() && QFileInfo(listPath).isWritable()) {
            AppendSavedFileLine(listPath, append ? path : QByteArray());
            return;
        }
        throw Failure(u"无法写入文件 "_s + listPath + u"："_s + file.errorString());
    }
    WriteAll(file, content, listPath);
    if (!file.commit())
        throw Failure(u"无法写入文件 "_s + listPath + u"："_s + file.errorString());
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
            u"XML文件(*.xml)|*.xml"_s, Platform::ExecutableFolder(), name + u'_' + TimeText() + u".xml"_s);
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

        WriteDeclarationRecords();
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
std::optional<QString> RecordValue(const TfrmMain& w, const FieldControls::Bound& bound);
} // namespace

// Every field of the table in its order, each from its control by its kind. The rules that are
// not the kind's alone stand here: which page's control writes a record that both pages have, the
// category code, the table type, the investment's number form and when a date is written.
std::vector<std::pair<QString, QString>> TfrmMain::DeclarationRecords() const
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
        if (std::optional<QString> value = RecordValue(*this, bound))
            records.emplace_back(QString::fromUtf16(bound.field->record), *value);
    }
    return records;
}

void TfrmMain::WriteDeclarationRecords()
{
    for (const auto& [name, value] : DeclarationRecords())
        Store->SetValue(name, value);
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
std::optional<QString> RecordValue(const TfrmMain& w, const FieldControls::Bound& bound)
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
        if (control == w.edtInvest && text.contains(u'.'))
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
        const QString name = FreeName(StorableName(AttachmentRows::BareFileName(source)), taken);
        taken.insert(name.toCaseFolded());
        copies.insert(source, name);
        if (copyFiles)
            CopyAttachment(folder, source, name, failures);
        return name;
    };

    QString value = edtAttach->text();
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
        value += u';' + (file ? copy(*file) : TextRules::Trim(edit->text()));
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
