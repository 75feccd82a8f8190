/*
 * Helpers that drive the window and take comparable pictures of its surroundings. A test fills the
 * window, takes a folder's or the controls' state before and after some action, and compares the
 * two; both states come out in sorted order, so plain equality is enough. The chooser helpers only
 * queue an answer, so they are called before the action that opens the dialog.
 */
#include "Robust.h"

#include "forms/UnitListFile.h"
#include "testing/Filling.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#ifdef Q_OS_WIN
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;

namespace Robust {

QString FillValid(TfrmMain& w, const QString& marker)
{
    const QStringList changes = {
        u"cbApplyTime=3"_s, u"edtItemName="_s + ProjectName, u"edtItemTakeDept=承担单位"_s,
        u"edtArtMan=法人"_s, u"edtItemPrincipal=负责人"_s, u"edtPrincipalTel=025-1"_s,
        u"edtPrincipalPhone=139"_s, u"edtPrincipalEmail=a@b.cn"_s, u"edtPrincipalFax=025-2"_s,
        u"cbIndustry=15"_s, u"edtIndustry=其他行业"_s, u"cbDrainage=2"_s, u"cbItemAreaCity=6"_s,
        u"cbItemCounty=1"_s, u"edtInvest=200"_s, u"edtFactInvest=150"_s, u"edtDeclareBonus=20"_s,
        u"meKeyTechnic="_s + marker, u"meItemContentSize=规模"_s, u"dtpItemBegainTime=2020-01-02"_s,
        u"edtItemBegainTime=2020-01-02"_s, u"dtpFinishTime=2021-06-30"_s, u"edtFinishTime=2021-06-30"_s,
        u"edtConstructDept=施工单位"_s, u"edtPlanningName=规划"_s,
        // the point-source page
        u"edtPreCod=10"_s, u"edtAftCod=4"_s, u"edtCleCod=6"_s, u"edtPreSo=9"_s, u"edtAftSo=3"_s,
        u"edtCleSo=6"_s, u"edPreNh=2"_s, u"edtAftNh=1"_s, u"edtCleNh=1"_s, u"cbProjectState1=1"_s,
        u"meOtherBenefit=其他效益"_s, u"edtProjectReadyDone1=60"_s, u"edtInvestReadyDone1=75"_s,
        u"edtGovInvest=100"_s, u"edtSelfPrepare=50"_s, u"edtCheckDept=验收单位"_s, u"edtIicenceId=3201"_s,
        // the category last: it decides the page
        u"cbZxType=0"_s, u"cbItemSort=1"_s};
    // The entries are "control=value" texts, and their order in the list matters.
    return applyChanges(w, changes);
}

QMap<QString, QByteArray> FolderState(const QString& folder)
{
    QMap<QString, QByteArray> state;
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = base.relativeFilePath(path);
        // A link to a folder is not taken as a folder: it falls through to the "special" entry
        // below with its target, and the iterator does not descend into it.
        if (info.isDir() && !info.isSymLink()) {
            state.insert(relative + u'/', QByteArray());
            continue;
        }
        // A named pipe or a device stands for itself: reading it would wait or never end.
        if (!info.isFile()) {
            state.insert(relative, "special " + QFile::encodeName(info.symLinkTarget()));
            continue;
        }
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        // A file that cannot be opened keeps the hash of no data, but its real size still follows,
        // so it differs from an empty file.
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        state.insert(relative, hash.result().toHex() + ' ' + QByteArray::number(info.size()));
    }
    return state;
}

QStringList ControlState(const TfrmMain& w)
{
    QStringList lines;
    for (const QLineEdit* edit : w.findChildren<QLineEdit*>()) {
        // Skips unnamed edits and Qt's own inner ones, such as the qt_spinbox_lineedit of a spin
        // box.
        if (!edit->objectName().isEmpty() && !edit->objectName().startsWith(u"qt_"))
            lines << edit->objectName() + u'=' + edit->text();
    }
    for (const QPlainTextEdit* memo : w.findChildren<QPlainTextEdit*>())
        lines << memo->objectName() + u'=' + memo->toPlainText();
    for (const QComboBox* list : w.findChildren<QComboBox*>())
        lines << list->objectName() + u'#' + QString::number(list->currentIndex()) + u'=' +
                     list->currentText();
    // findChildren follows the object tree; sorting keeps a mere change of that order from looking
    // like a changed control.
    lines.sort();
    return lines;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives the same empty result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void ChooseRow(Platform::DialogRecorder& dialogs, int row)
{
    // `row` is captured by value because the answer runs after this function has returned. The
    // next modal dialog must be a TfrmListFile, as the cast is unchecked.
    dialogs.answerModal([row](QDialog& dialog) {
        auto& chooser = static_cast<TfrmListFile&>(dialog);
        // A row past the end leaves the chooser's own selection, and OK is clicked all the same.
        if (row < chooser.ItemCount())
            chooser.SelectItem(row);
        chooser.btnOK->click();
        return dialog.result();
    });
}

void ChooseFirst(Platform::DialogRecorder& dialogs)
{
    ChooseRow(dialogs, 0);
}

long PeakRssKiB()
{
#ifdef Q_OS_WIN
    // The peak working set: what Windows calls the resident memory.
    PROCESS_MEMORY_COUNTERS counters{};
    // Windows requires the structure's size to be filled in before the call.
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    // Windows counts in bytes: 10485760 becomes 10240 KiB.
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux already gives this in KiB, so nothing is divided.
    return usage.ru_maxrss;
#endif
}

} // namespace Robust
