#pragma once

class QAction;
class QMenu;

// The summary table from the window: the declarations of the saved-files list into one XLSX or CSV
// table (the table itself is the summary unit's).

// Adds the item "汇总导出表格…" to `menu`; triggering it runs ExportSummaryTable.
QAction* AddSummaryTableAction(QMenu& menu);

// Asks for the output file through the save dialog, exports the declarations of the saved-files
// list beside the executable with a progress window (shown once the export takes more than half a
// second, with "取消"), and tells the outcome. True when the table was written.
bool ExportSummaryTable();
