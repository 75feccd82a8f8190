#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QDialog;
class QEventLoop;
class QWidget;
class TfrmMain;

namespace Bench {

// Writes `bytes` to `path`, replacing it; aborts the run when that fails, since every figure
// after it would be measured on a missing file.
void WriteFile(const QString& path, const QByteArray& bytes);

// The project's template, as shipped.
QString ProjectTemplate();

// Fills every field that the checks before saving look at, on the point-source page, so that a
// save runs to the end.
void FillValidDeclaration(TfrmMain& window);

// A declaration file made from the project's template whose record "attach" holds `names`
// joined by ";", with the coded fields the load reads as numbers filled in. Returns its path.
QString WriteDeclaration(const QString& folder, const QStringList& names);

// The chooser's answer: select the first item and press OK.
int AcceptFirstItem(QDialog& dialog);

// Waits for the first paint of `window` or of any widget inside it. Install before show():
// the wait ends once the event in which the paint happens has been handled, that is after the
// whole window has been painted and handed to the screen.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget* window);
    ~FirstPaint() override;
    // False when no paint came within `timeoutMs`.
    bool wait(int timeoutMs);
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QEventLoop* m_loop = nullptr;
    bool m_painted = false;
};

// Moves the pointer to the middle of `window` and waits until Qt has seen it arrive there, as after
// a click in a dialog over it. False when that did not happen within `timeoutMs` (no display).
bool PointerOver(QWidget* window, int timeoutMs);

// The process's resident memory now and at its peak since the last ResetPeakResident, in MiB
// (from /proc/self/status; the reset writes to /proc/self/clear_refs).
double ResidentMiB();
double PeakResidentMiB();
void ResetPeakResident();

// Deletes `window` and lets the event loop run its deferred deletions, so that the next round
// starts from a quiet application.
void Dispose(QWidget* window);

} // namespace Bench
