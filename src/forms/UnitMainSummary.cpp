/*
 * Adds the menu item for the summary table and carries out the export behind it.
 * ExportSummaryTable fills one Summary::Options step by step (template, declaration paths, output
 * name, progress callback) and then hands it to Summary::ExportTable. An unreadable or empty list,
 * a declined dialog, or a cancelled or unwritten export ends the run with false.
 */
#include "forms/UnitMainSummary.h"

#include "forms/UnitListFile.h"

#include "platform/Application.h"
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

constexpr int ProgressAfterMs = 500;

// The name chosen, with ".xlsx" added unless it ends in one of the two forms.
QString WithTableSuffix(const QString& chosen)
{
    // Only the text after the last dot counts, in any letter case: "a.CSV" stays as it is, while
    // "a.v2" becomes "a.v2.xlsx".
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    return suffix == u"xlsx"_s || suffix == u"csv"_s ? chosen : chosen + u".xlsx"_s;
}

} // namespace

QAction* AddSummaryTableAction(QMenu& menu)
{
    QAction* action = menu.addAction(u"汇总导出表格…"_s);
    action->setObjectName(u"actSummaryTable"_s);
    // With the action as context object too, the connection ends when the action is destroyed.
    QObject::connect(action, &QAction::triggered, action, [] { ExportSummaryTable(); });
    return action;
}

bool ExportSummaryTable()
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

    const std::optional<QString> chosen = Platform::Dialogs().saveFileName(
        u"Excel 工作簿 (*.xlsx)|*.xlsx|CSV 文件 (*.csv)|*.csv"_s, QDir::homePath(), u"申报书汇总.xlsx"_s);
    if (!chosen || chosen->isEmpty())
        return false;
    options.output = WithTableSuffix(*chosen);
    // The save dialog does not ask before a file is replaced (the save command only takes its folder).
    if (QFileInfo::exists(options.output) &&
        Platform::Dialogs().messageBox(u"文件 %1 已存在，要替换它吗？"_s.arg(QDir::toNativeSeparators(options.output)),
                                       u"提问"_s, Platform::MsgIcon::Question,
                                       Platform::MsgButtons::YesNo) != Platform::MsgResult::Yes)
        return false;

    const auto progress = Platform::Dialogs().openProgress(u"汇总导出表格"_s, u"正在读取申报书……"_s,
                                                           options.paths.size(), ProgressAfterMs);
    // Holds `progress` by reference, so it may run only while that window object lives, as during
    // the ExportTable call below. Returning setProgress's answer lets a press of "取消" reach the
    // export.
    options.progress = [&progress](int done, int found) {
        progress->setLabel(u"正在读取申报书（%1/%2）"_s.arg(done).arg(found));
        return progress->setProgress(done, found);
    };
    const Summary::Outcome outcome = Summary::ExportTable(options);
    progress->close();

    // A cancelled run ends without a message; tested first, so that it does not fall into the
    // warning below.
    if (outcome.canceled)
        return false;
    if (!outcome.written) {
        Platform::WarningBox(u"未能写出汇总表格：%1"_s.arg(outcome.error));
        return false;
    }
    QString text = u"汇总表格已导出到 %1：%2。"_s.arg(QDir::toNativeSeparators(options.output),
                                                  Summary::OutcomeLine(outcome));
    // With 2 skipped and 1 refused the sum is 3 and one hint is added, naming the separate list if
    // there is one, else the worksheet. A sum of 0 adds none.
    if (!outcome.refusedList.isEmpty() && outcome.skipped + outcome.refused > 0)
        text += u"跳过和未能读取的文件见 %1。"_s.arg(QDir::toNativeSeparators(outcome.refusedList));
    else if (outcome.skipped + outcome.refused > 0)
        text += u"跳过和未能读取的文件见表格的工作表“未能读取”。"_s;
    Platform::InfoBox(text);
    return true;
}
