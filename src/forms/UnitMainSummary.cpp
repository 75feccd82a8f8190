#include "forms/UnitMainSummary.h"

#include "forms/UnitListFile.h"

#include "platform/Application.h"
#include "platform/TaskProgress.h"
#include "platform/Dialogs.h"
#include "storage/AppLocations.h"
#include "summary/SummaryTable.h"
#include "text_rules/Failure.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>


using namespace Qt::StringLiterals;

namespace {

const QString Caption = u"汇总导出表格"_s;

// The name chosen, with ".xlsx" added unless it ends in one of the two forms.
QString WithTableSuffix(const QString& chosen)
{
    // Only the text after the last dot counts, in any letter case: "a.CSV" stays as it is, while
    // "a.v2" becomes "a.v2.xlsx".
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    return suffix == u"xlsx"_s || suffix == u"csv"_s ? chosen : chosen + u".xlsx"_s;
}

// The table file, through the save dialog; empty when the user gives none or keeps an existing file.
QString ChooseOutput(const QString& proposedName)
{
    const std::optional<QString> chosen = Platform::Dialogs().saveFileName(
        u"Excel 工作簿 (*.xlsx)|*.xlsx|CSV 文件 (*.csv)|*.csv"_s, QDir::homePath(), proposedName);
    if (!chosen || chosen->isEmpty())
        return {};
    const QString output = WithTableSuffix(*chosen);
    // The save dialog does not ask before a file is replaced (the save command only takes its folder).
    if (QFileInfo::exists(output) &&
        Platform::Dialogs().messageBox(u"文件 %1 已存在，要替换它吗？"_s.arg(QDir::toNativeSeparators(output)),
                                       u"提问"_s, Platform::MsgIcon::Question,
                                       Platform::MsgButtons::YesNo) != Platform::MsgResult::Yes)
        return {};
    return output;
}

// The export in a task, as the command line writes it; the window repaints meanwhile and takes no
// input, and the progress window with "取消" shows once it takes longer than `showAfterMs`.
Summary::Outcome RunExport(Summary::Options options, int showAfterMs, QWidget* window)
{
    Platform::ProgressView view;
    view.caption = Caption;
    view.showAfterMs = showAfterMs;
    Tasks::Task<Summary::Outcome> task = Tasks::Start([options = std::move(options)](Tasks::Progress& progress) mutable {
        options.progress = [&progress](int done, int found) {
            progress.setTotal(found);
            progress.setDone(done);
            return !progress.canceled();
        };
        return Summary::ExportTable(options); // never throws
    });
    view.state = [&progress = *task.progress] {
        const qint64 of = progress.total();
        const qint64 at = progress.done();
        return Platform::WorkState{of > 0 ? u"正在读取申报书（%1/%2）"_s.arg(at).arg(of) : u"正在查找申报书……"_s,
                                   at, of};
    };
    return Platform::WaitWithProgress(std::move(task), window, view);
}

bool Tell(const Summary::Outcome& outcome, const QString& output)
{
    if (outcome.canceled)
        return false;
    if (!outcome.written) {
        Platform::WarningBox(u"未能写出汇总表格：%1"_s.arg(outcome.error));
        return false;
    }
    QString text = u"汇总表格已导出到 %1：%2。"_s.arg(QDir::toNativeSeparators(output), Summary::OutcomeLine(outcome));
    if (!outcome.refusedList.isEmpty() && outcome.skipped + outcome.refused + outcome.cut > 0)
        text += u"跳过和未能读取的文件见 %1。"_s.arg(QDir::toNativeSeparators(outcome.refusedList));
    else if (outcome.skipped + outcome.refused + outcome.cut > 0)
        text += u"跳过和未能读取的文件见表格的工作表“未能读取”。"_s;
    Platform::InfoBox(text);
    return true;
}

// The window whose menu holds the command: it takes no input while the table is written.
QWidget* WindowOf(const QMenu& menu)
{
    return menu.parentWidget() ? menu.parentWidget()->window() : nullptr;
}

} // namespace

QAction* AddSummaryTableAction(QMenu& menu)
{
    QAction* action = menu.addAction(u"汇总导出表格…"_s);
    action->setObjectName(u"actSummaryTable"_s);
    QObject::connect(action, &QAction::triggered, action, [&menu] { ExportSummaryTable(500, WindowOf(menu)); });
    return action;
}

QAction* AddSummaryFolderAction(QMenu& menu)
{
    QAction* action = menu.addAction(u"汇总文件夹…"_s);
    action->setObjectName(u"actSummaryFolder"_s);
    QObject::connect(action, &QAction::triggered, action, [&menu] { ExportFolderTable(500, WindowOf(menu)); });
    return action;
}

bool ExportSummaryTable(int showAfterMs, QWidget* window)
{
    Summary::Options options;
    options.templatePath = AppLocations::TemplatePath();
    try {
        options.paths = Summary::SavedFileListPaths(SavedFileListPath());
    } catch (const Failure& failure) {
        Platform::WarningBox(failure.message());
        return false;
    }
    if (options.paths.isEmpty()) {
        Platform::InfoBox(u"已保存的申报书列表中没有申报书，无法汇总。"_s);
        return false;
    }
    options.output = ChooseOutput(u"申报书汇总.xlsx"_s);
    if (options.output.isEmpty())
        return false;
    return Tell(RunExport(options, showAfterMs, window), options.output);
}

bool ExportFolderTable(int showAfterMs, QWidget* window)
{
    const std::optional<QString> folder = Platform::Dialogs().folderName(QDir::homePath());
    if (!folder || folder->isEmpty())
        return false;
    Summary::Options options;
    options.templatePath = AppLocations::TemplatePath();
    options.paths = {*folder};
    // Proposed after the folder, so that the tables of several folders keep apart.
    const QString name = QFileInfo(QDir::cleanPath(*folder)).fileName();
    options.output = ChooseOutput((name.isEmpty() ? u"申报书"_s : name) + u"汇总.xlsx"_s);
    if (options.output.isEmpty())
        return false;
    return Tell(RunExport(options, showAfterMs, window), options.output);
}
