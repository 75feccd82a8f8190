// The checks before saving, the attachment rows and the save command of the declaration window.
#include "forms/UnitMain.h"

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
#include <QLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QSet>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Two figures that differ by no more than this count as equal (sums in 万元, ratios as fractions).
constexpr double Tolerance = 0.0005;

const QString AttachEditName = u"edtAttach"_s;
const QString AttachButtonName = u"btnLl"_s;

// The part of a file name after its last separator. Names typed by the user or stored in a
// declaration made on a desktop system may separate folders with "\" as well as "/".
QString BareFileName(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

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

double NumberOrZero(const QString& trimmed)
{
    return trimmed.isEmpty() ? 0.0 : TextRules::ReadNumber(trimmed);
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
// Checks before saving

bool TfrmMain::ValidateInput()
{
    using TextRules::IsBlank;
    using TextRules::Trim;

    // A failed check: its message first, then the focus to the field concerned.
    const auto refuse = [](QWidget* control, const QString& message) {
        Platform::InfoBox(message);
        control->setFocus(Qt::OtherFocusReason);
        return false;
    };

    if (IsBlank(edtItemName->text()))
        return refuse(edtItemName, u"项目名称不能为空！"_s);
    if (IsBlank(edtArtMan->text()))
        return refuse(edtArtMan, u"法人不能为空！"_s);
    if (IsBlank(edtPrincipalTel->text()))
        return refuse(edtPrincipalTel, u"电话号码不能为空！"_s);
    if (cbIndustry->currentIndex() == -1)
        return refuse(cbIndustry, u"请选择所属行业！"_s);
    if (IsBlank(edtInvest->text()))
        return refuse(edtInvest, u"总投资不能为空！"_s);
    if (IsBlank(edtDeclareBonus->text()))
        return refuse(edtDeclareBonus, u"申报资金不能为空！"_s);
    if (IsBlank(edtItemPrincipal->text()))
        return refuse(edtItemPrincipal, u"项目负责人不能为空！"_s);
    if (IsBlank(edtItemTakeDept->text()))
        return refuse(edtItemTakeDept, u"项目承担单位不能为空！"_s);
    if (cbDrainage->currentIndex() == -1)
        return refuse(cbDrainage, u"请选择所属流域！"_s);
    if (IsBlank(edtFactInvest->text()))
        return refuse(edtFactInvest, u"实际完成投资不能为空！"_s);
    if (IsBlank(edtConstructDept->text()))
        return refuse(edtConstructDept, u"施工单位不能为空！"_s);
    if (cbIndustry->currentIndex() == 0)
        return refuse(cbIndustry, u"请选择对应的所属行业！"_s);
    if (cbDrainage->currentIndex() == 0)
        return refuse(cbDrainage, u"请选择对应的所属流域！"_s);
    if (IsBlank(meKeyTechnic->text()))
        return refuse(meKeyTechnic, u"关键技术及工艺不能为空！"_s);
    if (IsBlank(meItemContentSize->text()))
        return refuse(meItemContentSize, u"项目主要内容和规模不能为空！"_s);
    const int applicationType = cbZxType->currentIndex();
    if (applicationType == -1 || (applicationType == 0 && cbItemSort->currentIndex() == -1) ||
        (applicationType == 1 && cbItemSort1->currentIndex() == -1))
        return refuse(cbZxType, u"申请的项目类别不能为空！"_s);
    if (IsBlank(edtItemBegainTime->text()))
        return refuse(edtItemBegainTime, u"请选择项目开工时间！"_s);
    if (IsBlank(edtFinishTime->text()))
        return refuse(edtFinishTime, u"竣工或预计竣工时间！"_s);

    const bool pointSource = Notebook1->currentIndex() == PagePointSource;

    // The parts of the investment must add up to the actual completed investment. The values are
    // read in the order fact, government, self-raised, bank, so that the first text that does not
    // read as a number decides the failure.
    {
        const QString fact = Trim(edtFactInvest->text());
        const QString government = Trim((pointSource ? edtGovInvest : edtGovInvest1)->text());
        const QString self = Trim((pointSource ? edtSelfPrepare : edtSelfPrepare1)->text());
        const double factValue = TextRules::ReadNumber(fact);
        double sum = NumberOrZero(government);
        sum += NumberOrZero(self);
        QString message = u"政府性投资("_s + government + u")加"_s + u"自筹("_s + self;
        if (pointSource) {
            message += u")不等于"_s;
        } else {
            const QString bank = Trim(edtBankProvide->text());
            sum += NumberOrZero(bank);
            message += u")加"_s + u"银行贷款"_s + bank + u"不等于"_s;
        }
        message += u"实际完成投资("_s + fact + u")！"_s;
        if (std::abs(sum - factValue) > Tolerance)
            return refuse(edtInvest, message);
    }

    if (pointSource) {
        if (cbProjectState1->currentIndex() == -1)
            return refuse(cbProjectState1, u"请选择工程所属阶段！"_s);
        if (cbProjectState1->currentIndex() == StageOther && IsBlank(edtProjectState1->text()))
            return refuse(edtProjectState1, u"工程所属阶段不能为空！"_s);
        if (IsBlank(meOtherBenefit->text()))
            return refuse(meOtherBenefit, u"其他环境效益不能为空！"_s);
        if (IsBlank(edtProjectReadyDone1->text()))
            return refuse(edtProjectReadyDone1, u"已完成工程量不能为看空！"_s);
        if (IsBlank(edtInvestReadyDone1->text()))
            return refuse(edtInvestReadyDone1, u"已完成投资比例不能为看空！"_s);
        if (IsBlank(edtIicenceId->text()))
            return refuse(edtIicenceId, u"企业营业执照注册号不能为看空！"_s);
        if (IsBlank(edtPreCod->text()) && IsBlank(edtPreSo->text()))
            return refuse(edtPreCod, u"请填写项目实施前COD或SO2排放量！"_s);
        if (IsBlank(edtAftCod->text()) && IsBlank(edtAftSo->text()))
            return refuse(edtAftCod, u"请填写项目实施后COD或SO2排放量！"_s);
        if (IsBlank(edtCleCod->text()) && IsBlank(edtCleSo->text()))
            return refuse(edtCleCod, u"请填写COD消减量或SO2消减量！"_s);
    } else {
        if (cbProjectState->currentIndex() == -1)
            return refuse(cbProjectState, u"请选择工程所属阶段！"_s);
        if (cbProjectState->currentIndex() == StageOther && IsBlank(edtProjectState->text()))
            return refuse(edtProjectState, u"工程所属阶段不能为空！"_s);
        if (IsBlank(meItemBackground->text()))
            return refuse(meItemBackground, u"项目实施背景不能为空！"_s);
        if (IsBlank(edtProjectReadyDone->text()))
            return refuse(edtProjectReadyDone, u"已完成工程量不能为看空！"_s);
        if (IsBlank(edtInvestReadyDone->text()))
            return refuse(edtInvestReadyDone, u"已完成投资比例不能为空！"_s);
        if (IsBlank(edtPhaseFruit->text()))
            return refuse(edtPhaseFruit, u"阶段性成果不能为空！"_s);
        if (IsBlank(HJXYEdt->text()))
            return refuse(HJXYEdt, u"环境效益不能为空！"_s);
    }

    // The completed-investment ratio (percent) must agree with actual ÷ total investment.
    // Read in the order total, actual, ratio; a total of 0 is an arithmetic failure.
    Platform::FlatEdit* ratioField = pointSource ? edtInvestReadyDone1 : edtInvestReadyDone;
    const double total = TextRules::ReadNumber(edtInvest->text());
    const double fact = TextRules::ReadNumber(edtFactInvest->text());
    const double ratio = TextRules::ReadNumber(ratioField->text());
    if (std::abs(TextRules::Divide(fact, total) - ratio / 100.0) > Tolerance)
        return refuse(ratioField, u"已完成投资比率不等于实际完成投资/总投资"_s);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Saving

std::vector<std::pair<QString, QString>> TfrmMain::DeclarationRecords() const
{
    using TextRules::DateText;
    const bool pointSource = Notebook1->currentIndex() == PagePointSource;
    const auto stage = [this](Platform::SelectList* list, Platform::FlatMemo* memo) {
        return list->currentIndex() == StageOther ? memo->text() : list->selectedText();
    };

    std::vector<std::pair<QString, QString>> records;
    const auto put = [&records](const QString& name, const QString& value) {
        records.emplace_back(name, value);
    };
    // A date is written only once the user has picked one (its display edit is no longer empty).
    const auto putDate = [&put](const QString& name, const QLineEdit* shown,
                                const Platform::DatePicker* picker) {
        if (!shown->text().isEmpty())
            put(name, DateText(picker->Date()));
    };

    put(u"applyTime"_s, cbApplyTime->selectedText());
    put(u"itemName"_s, edtItemName->text());
    put(u"itemTakeDept"_s, edtItemTakeDept->text());
    put(u"artMan"_s, edtArtMan->text());
    put(u"itemPrincipal"_s, edtItemPrincipal->text());
    put(u"principalTel"_s, edtPrincipalTel->text());
    put(u"principalPhone"_s, edtPrincipalPhone->text());
    put(u"principalEmail"_s, edtPrincipalEmail->text());
    put(u"principalFax"_s, edtPrincipalFax->text());
    put(u"industry"_s, PadNumber(2, true, u"0"_s, cbIndustry->currentIndex()));
    put(u"Otherindustry"_s, edtIndustry->text());
    put(u"drainage"_s, PadNumber(2, true, u"0"_s, cbDrainage->currentIndex()));
    put(u"itemAreaCity"_s, AreaCode());
    if (cbZxType->currentIndex() == 0)
        put(u"itemSort"_s, u"010"_s + QString::number(cbItemSort->currentIndex() + 1));
    else if (cbZxType->currentIndex() == 1)
        put(u"itemSort"_s, u"020"_s + QString::number(cbItemSort1->currentIndex() + 1));
    if (pointSource) {
        put(u"projectReadyDone"_s, edtProjectReadyDone1->text());
        put(u"investReadyDone"_s, edtInvestReadyDone1->text());
        put(u"projectState"_s, stage(cbProjectState1, edtProjectState1));
    } else {
        put(u"projectReadyDone"_s, edtProjectReadyDone->text());
        put(u"investReadyDone"_s, edtInvestReadyDone->text());
        put(u"projectState"_s, stage(cbProjectState, edtProjectState));
        putDate(u"firstPassTime"_s, edtFirstPassTime, dtpFirstPassTime);
        putDate(u"researchPassTime"_s, edtResearchPassTime, dtpResearchPassTime);
    }
    const QString invest = edtInvest->text();
    put(u"invest"_s,
        invest.contains(u'.') ? TextRules::GeneralNumberText(TextRules::ReadNumber(invest)) : invest);
    put(u"factInvest"_s, edtFactInvest->text());
    put(u"declareBonus"_s, edtDeclareBonus->text());
    put(u"keyTechnic"_s, meKeyTechnic->text());
    put(u"itemContentSize"_s, meItemContentSize->text());
    putDate(u"itemBegainTime"_s, edtItemBegainTime, dtpItemBegainTime);
    putDate(u"finishTime"_s, edtFinishTime, dtpFinishTime);
    put(u"constructDept"_s, edtConstructDept->text());
    put(u"zxType"_s, cbTableType->currentIndex() == TableTypePointSource ? u"1"_s : u"2"_s);
    put(u"sqType"_s, QString::number(cbZxType->currentIndex()));
    put(u"aftCod"_s, edtAftCod->text());
    put(u"cleCod"_s, edtCleCod->text());
    put(u"preSo"_s, edtPreSo->text());
    put(u"aftSo"_s, edtAftSo->text());
    put(u"cleSo"_s, edtCleSo->text());
    put(u"preNh"_s, edPreNh->text());
    put(u"aftNh"_s, edtAftNh->text());
    put(u"cleNh"_s, edtCleNh->text());
    put(u"otherBenefit"_s, meOtherBenefit->text());
    put(u"pollgovInvest"_s, edtGovInvest->text());
    put(u"protgovInvest"_s, edtGovInvest1->text());
    put(u"licenceId"_s, edtIicenceId->text());
    put(u"checkDept"_s, edtCheckDept->text());
    put(u"itemBackground"_s, meItemBackground->text());
    put(u"phaseFruit"_s, edtPhaseFruit->text());
    put(u"bankProvide"_s, edtBankProvide->text());
    put(u"pollselfPrepare"_s, edtSelfPrepare->text());
    put(u"protselfPrepare"_s, edtSelfPrepare1->text());
    put(u"PreCod"_s, edtPreCod->text());
    put(u"envBenefit"_s, HJXYEdt->text());
    put(u"planProjectName"_s, edtPlanningName->text());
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
    const QStringList& paths = *AttachmentPaths;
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
        const QString name = FreeName(StorableName(BareFileName(source)), taken);
        taken.insert(name.toCaseFolded());
        copies.insert(source, name);
        if (copyFiles)
            CopyAttachment(folder, source, name, failures);
        return name;
    };

    QString value = edtAttach->text();
    if (const auto file = fileOf(0); file && !TextRules::IsBlank(value)) {
        const QString name = copy(*file);
        if (name != BareFileName(*file))
            value = name; // the copy had to take another name than the file's own
    }
    for (int row = 1; row < AttachmentRowCount; ++row) {
        const auto* edit = qobject_cast<const QLineEdit*>(AttachmentRowControl(AttachEditName, row));
        if (!edit || TextRules::IsBlank(edit->text()))
            continue;
        const auto file = fileOf(row);
        value += u';' + (file ? copy(*file) : TextRules::Trim(edit->text()));
    }
    return value;
}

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
        Store->SetValue(u"attach"_s, CopyAttachments(folder, fileName, failedCopies));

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

void TfrmMain::tbnSaveClick()
{
    SaveDeclaration();
}

// ---------------------------------------------------------------------------------------------
// Attachment rows

bool TfrmMain::AddAttachmentRow(const QString& text)
{
    return AddAttachmentRows({text}) == 1;
}

int TfrmMain::AddAttachmentRows(const QStringList& texts)
{
    const int firstRow = AttachmentRowCount;
    // panTop grows by one row per row added, once the rows are in place, so that adding many
    // rows lays the window out once instead of once per row. A failure keeps the rows added
    // before it, and the growth that belongs to them.
    const auto grow = [this, firstRow] {
        const int added = AttachmentRowCount - firstRow;
        if (added <= 0)
            return;
        // The rows below panTop in the scroll area follow and the scroll range grows with the
        // content. The panel's resize runs its layout pass.
        const int height = panTop->height() + added * AttachmentRowStep;
        panTop->setFixedHeight(height);
        Shape3->resize(Shape3->width(), height);
        if (QLayout* stack = dxDNScrollBox1Contents->layout())
            stack->activate();
    };
    try {
        for (const QString& text : texts) {
            const int row = AttachmentRowCount;
            QWidget* referenceEdit = AttachmentRowControl(AttachEditName, row - 1);
            auto* referenceButton =
                qobject_cast<QPushButton*>(AttachmentRowControl(AttachButtonName, row - 1));
            if (!referenceEdit || !referenceButton)
                throw Failure(u"找不到附件行 "_s + QString::number(row - 1) + u"，无法添加附件行。"_s);
            // The last control of panTop's tab order, after which the new row goes.
            QWidget* tabPredecessor = row == 1 ? static_cast<QWidget*>(edtFinishTime) : referenceButton;

            auto* edit = new Platform::FlatEdit(panTop);
            const QRect editAbove = referenceEdit->geometry();
            edit->setGeometry(editAbove.x(), editAbove.y() + editAbove.height() + 8, editAbove.width(), 19);
            edit->setBorderColor(QColor(192, 192, 192));
            edit->setFocusedColor(Qt::white);
            edit->setObjectName(AttachEditName + QString::number(row));
            edit->setText(text);
            edit->show();

            auto* button = new QPushButton(panTop);
            const QRect buttonAbove = referenceButton->geometry();
            button->setGeometry(buttonAbove.x(), buttonAbove.y() + buttonAbove.height() + 5,
                                buttonAbove.width(), 21);
            button->setText(referenceButton->text());
            connect(button, &QPushButton::clicked, this, [this, button] { btnLlClick(button); });
            button->setObjectName(AttachButtonName + QString::number(row));
            button->show();

            QWidget::setTabOrder(tabPredecessor, edit);
            QWidget::setTabOrder(edit, button);

            // Entries past the rows counted are stale (the count was reset without removing them).
            m_addedAttachmentRows.resize(row - 1);
            m_addedAttachmentRows.append({edit, button});
            ++AttachmentRowCount;
        }
        grow();
        return AttachmentRowCount - firstRow;
    } catch (const Failure& failure) {
        grow();
        Platform::InfoBox(failure.message());
    } catch (const std::exception& error) {
        grow();
        Platform::InfoBox(QString::fromLocal8Bit(error.what()));
    }
    return AttachmentRowCount - firstRow;
}

void TfrmMain::dxButton1Click()
{
    AddAttachmentRow(QString());
}

void TfrmMain::btnLlClick(QObject* sender)
{
    if (!sender)
        return;
    const QString name = TextRules::Trim(sender->objectName());
    if (!name.startsWith(AttachButtonName))
        return;
    int row = 0;
    if (name != AttachButtonName) {
        bool isNumber = false;
        row = name.mid(AttachButtonName.size()).toInt(&isNumber);
        if (!isNumber || row < 1)
            return;
    }
    auto* edit = qobject_cast<QLineEdit*>(AttachmentRowControl(AttachEditName, row));
    if (!edit)
        return;

    const std::optional<QString> chosen = Platform::Dialogs().openFileName(u"*.*|*.*"_s, QString());
    if (!chosen)
        return;
    edit->setText(BareFileName(*chosen));
    // Entry n belongs to row n: rows browsed out of order leave empty entries for the rows
    // above them, which their own browse fills later.
    QStringList& paths = *AttachmentPaths;
    while (paths.size() < row)
        paths << QString();
    if (row < paths.size())
        paths[row] = *chosen;
    else
        paths << *chosen;
}

bool TfrmMain::SplitText(const QString& separator, const QString& text, QStringList& list) const
{
    return TextRules::SplitText(separator, text, list);
}

void TfrmMain::WireSave()
{
    connect(tbnSave, &QToolButton::clicked, this, [this] { tbnSaveClick(); });
    connect(btnLl, &QPushButton::clicked, this, [this] { btnLlClick(btnLl); });
    connect(dxButton1, &QPushButton::clicked, this, [this] { dxButton1Click(); });
}

QWidget* TfrmMain::AttachmentRowControl(const QString& baseName, int row) const
{
    if (row < 0)
        return nullptr;
    if (row == 0)
        return baseName == AttachEditName     ? static_cast<QWidget*>(edtAttach)
               : baseName == AttachButtonName ? btnLl
                                              : nullptr;
    if (row > m_addedAttachmentRows.size())
        return nullptr;
    const AddedAttachmentRow& added = m_addedAttachmentRows.at(row - 1);
    return baseName == AttachEditName     ? static_cast<QWidget*>(added.edit.data())
           : baseName == AttachButtonName ? added.button.data()
                                          : nullptr;
}
