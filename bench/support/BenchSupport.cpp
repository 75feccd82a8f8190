/*
 * Shared groundwork for the benchmarks: it makes input files, fills a declaration window with one
 * fixed set of values, and gives timing and memory helpers. File helpers end the process with
 * status 2 on failure, while the waiting helpers report a timeout as false and the memory readers
 * report an unreadable figure as -1. FirstPaint joins an application-wide event filter to a local
 * event loop: the filter records the paint and wakes the loop that wait() is running. The widget
 * helpers need a running application object and must be called on its GUI thread.
 */
#include "support/BenchSupport.h"

#include "forms/UnitMain.h"
#include "record_store/UnitXML.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include "forms/UnitListFile.h"

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace Bench {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure too, so a truncated file never passes for a complete one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "bench: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        std::exit(2);
    }
}

QString ProjectTemplate()
{
    // The source folder is pasted in at compile time, so the run needs the source tree still at
    // that path.
    return QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml");
}

namespace {

// Chooses a list item the way the user does: the selection, then the list's change handler.
void Choose(TfrmMain& w, QComboBox* list, int index, void (TfrmMain::*handler)() = nullptr)
{
    // The handler is called here explicitly, after the selection, because it may read the new
    // index; lists without one get only the selection.
    list->setCurrentIndex(index);
    if (handler)
        (w.*handler)();
}

} // namespace

void FillValidDeclaration(TfrmMain& w)
{
    // The figures agree with each other: 100 from the government plus 50 self-raised is the 150
    // invested, 150 of 200 is the 75 percent completed, and COD falls from 10 to 4, a cut of 6.
    // Change them together.
    w.edtItemName->setText(u"太湖治理"_s);
    w.edtArtMan->setText(u"张三"_s);
    w.edtPrincipalTel->setText(u"025-1234567"_s);
    w.edtInvest->setText(u"200"_s);
    w.edtDeclareBonus->setText(u"20.00"_s);
    w.edtItemPrincipal->setText(u"李四"_s);
    w.edtItemTakeDept->setText(u"环保局"_s);
    w.edtFactInvest->setText(u"150"_s);
    w.edtConstructDept->setText(u"建设公司"_s);
    Choose(w, w.cbIndustry, 3, &TfrmMain::cbIndustryChange);
    Choose(w, w.cbDrainage, 2);
    w.meKeyTechnic->setText(u"工艺"_s);
    w.meItemContentSize->setText(u"规模"_s);
    Choose(w, w.cbZxType, 0, &TfrmMain::cbZxTypeChange);
    Choose(w, w.cbItemSort, 1, &TfrmMain::cbItemSortChange);
    w.edtItemBegainTime->setText(u"2020-01-01"_s);
    w.edtFinishTime->setText(u"2021-06-30"_s);
    w.edtGovInvest->setText(u"100"_s);
    w.edtSelfPrepare->setText(u"50"_s);
    Choose(w, w.cbProjectState1, 2, &TfrmMain::cbProjectState1Change);
    w.meOtherBenefit->setText(u"效益"_s);
    w.edtProjectReadyDone1->setText(u"50"_s);
    w.edtInvestReadyDone1->setText(u"75"_s);
    w.edtIicenceId->setText(u"3201"_s);
    w.edtPreCod->setText(u"10"_s);
    w.edtAftCod->setText(u"4"_s);
    w.edtCleCod->setText(u"6"_s);
    w.Notebook1->setCurrentIndex(TfrmMain::PagePointSource);
}

QString WriteDeclaration(const QString& folder, const QStringList& names)
{
    // Starting from the template keeps the records not listed below as the template has them.
    TOperateXML store;
    if (!store.LoadFromFile(ProjectTemplate())) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(store.LastError()));
        std::exit(2);
    }
    const struct
    {
        QString name;
        QString value;
    } values[] = {
        {u"itemName"_s, u"太湖治理"_s},
        {u"industry"_s, u"03"_s},
        {u"drainage"_s, u"02"_s},
        {u"itemAreaCity"_s, u"0101"_s},
        {u"invest"_s, u"200"_s},
        {u"factInvest"_s, u"150"_s},
        {u"itemBegainTime"_s, u"2020-01-01"_s},
        {u"finishTime"_s, u"2021-06-30"_s},
        {u"zxType"_s, u"1"_s},
        {u"sqType"_s, u"0"_s},
        {u"itemSort"_s, u"0102"_s},
        {u"projectState"_s, u"可研阶段"_s},
        {u"attach"_s, names.join(u';')},
    };
    for (const auto& [name, value] : values)
        store.SetValue(name, value);
    // The file name is fixed, so a second call with the same folder replaces the first
    // declaration.
    const QString path = folder + u"/declaration.xml"_s;
    if (!store.SaveToFile(path)) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(store.LastError()));
        std::exit(2);
    }
    return path;
}

int AcceptFirstItem(QDialog& dialog)
{
    // Any other kind of dialog, or a chooser with nothing in it, is answered as cancelled instead
    // of selecting an item that does not exist.
    auto* chooser = qobject_cast<TfrmListFile*>(&dialog);
    if (!chooser || chooser->ItemCount() == 0)
        return QDialog::Rejected;
    chooser->SelectItem(0);
    return QDialog::Accepted;
}

FirstPaint::FirstPaint(QWidget* window) : m_window(window)
{
    // Application-wide: a window covered by opaque children may never be painted itself.
    qApp->installEventFilter(this);
}

FirstPaint::~FirstPaint()
{
    qApp->removeEventFilter(this);
}

bool FirstPaint::wait(int timeoutMs)
{
    // The paint may already have come during show(); a loop started now would then only run into
    // the timeout.
    if (m_painted)
        return true;
    QEventLoop loop;
    m_loop = &loop;
    // The loop is the timer's context object, so a timer still pending when the loop is destroyed
    // does not fire into it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // The loop lives on this stack frame; a later paint must not find a pointer to it.
    m_loop = nullptr;
    return m_painted;
}

bool FirstPaint::eventFilter(QObject* watched, QEvent* event)
{
    // Comparing top-level windows lets a child's paint count. The QPointer turns null if the
    // window is deleted, and then nothing matches.
    if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType() && m_window &&
        static_cast<QWidget*>(watched)->window() == m_window) {
        m_painted = true;
        if (m_loop)
            m_loop->quit();
    }
    // The event is only observed; returning true would keep the widget from painting.
    return false;
}

bool PointerOver(QWidget* window, int timeoutMs)
{
    // The window must already be shown and placed, since the target is worked out from its current
    // position on the screen.
    QCursor::setPos(window->mapToGlobal(window->rect().center()));
    QElapsedTimer clock;
    clock.start();
    // Qt learns of the pointer from the display's enter and motion events.
    while (!window->underMouse() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window->underMouse();
}

namespace {

double StatusMiB(const char* field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // The colon makes the whole field name match. For example, "VmRSS:   2048 kB" is cut to "2048
    // kB", then to 2048, and divided by 1024 gives 2 MiB.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

} // namespace

double ResidentMiB()
{
    return StatusMiB("VmRSS");
}

double PeakResidentMiB()
{
    return StatusMiB("VmHWM");
}

void ResetPeakResident()
{
    // Writing 5 brings the kernel's peak figure back to the current resident size. If the file
    // cannot be opened, the peak silently goes on covering earlier rounds.
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void Dispose(QWidget* window)
{
    delete window;
    // Deferred deletions are asked for by type because processEvents() alone may leave them queued
    // when no event loop is running.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace Bench
