#pragma once

#include "forms/UnitMain.h"
#include "testing/DialogRecorder.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>


// Shared by the robustness tests and their helper process: a valid declaration in the window,
// the state of a folder and of the window's controls (to show that nothing changed), file bytes.
namespace Robust {

// The project name of every declaration these tests save; it names the folder and the file.
inline const QString ProjectName = QStringLiteral("太湖治理");

// Fills `w` with a declaration that passes the checks before saving. `marker` becomes the text of
// meKeyTechnic, so that a file read back tells which save wrote it. Returns an empty text, or the
// name of a control that could not be set.
QString FillValid(TfrmMain& w, const QString& marker);

// Every file under `folder`, by its path relative to `folder`, with its bytes' hash and size;
// folders appear with a trailing "/".
QMap<QString, QByteArray> FolderState(const QString& folder);

// Every edit, memo and list of the window with its text (lists: index and text), one line each.
QStringList ControlState(const TfrmMain& w);

QByteArray ReadAll(const QString& path);
bool WriteAll(const QString& path, const QByteArray& bytes);

// Answers the next chooser with its first item and OK.
void ChooseFirst(Platform::DialogRecorder& dialogs);
// Answers the next chooser with the item `row` and OK.
void ChooseRow(Platform::DialogRecorder& dialogs, int row);

// The peak resident size of this process so far, in KiB (getrusage).
long PeakRssKiB();

} // namespace Robust
