#pragma once

class QAction;
class QMenu;
class QWidget;

// The summary table from the window: the declarations of the saved-files list, or of a folder
// received, into one XLSX or CSV table (the table itself is the summary unit's, written exactly as
// `Quorvel --table OUT PATH` writes it).

// Adds the item "汇总导出表格…" to `menu`; triggering it runs ExportSummaryTable.
QAction* AddSummaryTableAction(QMenu& menu);
// Adds the item "汇总文件夹…" to `menu`; triggering it runs ExportFolderTable.
QAction* AddSummaryFolderAction(QMenu& menu);

// Asks for the output file through the save dialog, exports the declarations of the saved-files
// list in a task (the progress window, with "取消", once the export takes more than `showAfterMs`;
// `window`, when given, takes no input meanwhile), and tells the outcome. True when the table was
// written.
bool ExportSummaryTable(int showAfterMs = 500, QWidget* window = nullptr);
// The same for a folder chosen first (every declaration in it, at any depth).
bool ExportFolderTable(int showAfterMs = 500, QWidget* window = nullptr);
