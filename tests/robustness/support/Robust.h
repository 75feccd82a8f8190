#pragma once

#include "forms/UnitMain.h"
#include "platform/DialogRecorder.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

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

using OpenFaults = QMap<QString, std::pair<QString, QString>>;

} // namespace Robust

// Faults found by these tests and handed to the code's owners, by data row: the check that fails
// and why. Before that check, ROBUST_OPEN_FAULT marks it as an expected failure and ends the row;
// once the fault is fixed the check passes, the test reports XPASS, and the line must go. The
// faults themselves are tables of type Robust::OpenFaults.
#define ROBUST_OPEN_FAULT(faults, check)                                                                     \
    do {                                                                                                     \
        const auto open_ = (faults).constFind(QString::fromUtf8(QTest::currentDataTag()));                   \
        if (open_ != (faults).constEnd() && open_->first == QStringLiteral(check))                           \
            QEXPECT_FAIL("", qPrintable(open_->second), Abort);                                              \
    } while (false)
