#include "platform/Dialogs.h"
#include "platform/TaskProgress.h"
#include "testing/DialogRecorder.h"
#include "text_rules/Failure.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>

using namespace Qt::StringLiterals;
using Platform::DialogRecorder;

namespace {

// A top-level window with one edit, shown.
struct EditWindow
{
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    EditWindow()
    {
        (new QVBoxLayout(&window))->addWidget(edit);
        window.show();
    }
};

// A task that takes `ms`, counting its steps into its progress.
Tasks::Task<int> Steps(int ms, int steps = 10)
{
    return Tasks::Start([ms, steps](Tasks::Progress& progress) {
        progress.setTotal(steps);
        int done = 0;
        for (; done < steps && !progress.canceled(); ++done) {
            QThread::msleep(ulong(ms / steps));
            progress.setDone(done + 1);
        }
        return done;
    });
}

} // namespace

class TaskProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void inputHeldOnTheCommandsWindowOnly_data();
    void inputHeldOnTheCommandsWindowOnly();
    void progressAfterTheDelayEndsAtTheFinalState();
    void cancelStopsTheTask();
    void thrownAgainAfterTheProgressClosed();
};

// Keys typed while the task runs: the command's window takes none, another window of the
// application takes them all, whether they come through the window system or straight to the widget.
void TaskProgressTest::inputHeldOnTheCommandsWindowOnly_data()
{
    QTest::addColumn<bool>("throughWindow");
    QTest::newRow("through the window system") << true;
    QTest::newRow("sent to the widget") << false;
}

void TaskProgressTest::inputHeldOnTheCommandsWindowOnly()
{
    QFETCH(bool, throughWindow);
    DialogRecorder dialogs;
    EditWindow command;
    EditWindow other;
    QVERIFY(QTest::qWaitForWindowExposed(&command.window));
    QVERIFY(QTest::qWaitForWindowExposed(&other.window));
    const auto type = [throughWindow](EditWindow& into, const QString& text) {
        into.window.activateWindow();
        into.edit->setFocus();
        if (throughWindow) {
            for (const QChar c : text)
                QTest::keyClick(into.window.windowHandle(), Qt::Key(c.toUpper().unicode()), Qt::NoModifier);
        } else {
            QTest::keyClicks(into.edit, text);
        }
    };
    bool typed = false;
    QTimer::singleShot(50, [&] {
        type(command, u"a"_s);
        type(other, u"b"_s);
        typed = true;
    });
    Platform::ProgressView view;
    view.showAfterMs = 10'000;
    QCOMPARE(Platform::WaitWithProgress(Steps(300), &command.window, view), 10);
    QVERIFY(typed);
    QCOMPARE(command.edit->text(), QString());
    QCOMPARE(other.edit->text().toLower(), u"b"_s);
    // Afterwards the window takes input again.
    type(command, u"c"_s);
    QCOMPARE(command.edit->text().toLower(), u"c"_s);
}

// No progress window before the delay; after it, what `state` reports, the last step being the
// task's end even when it came between two polls, and the window closed.
void TaskProgressTest::progressAfterTheDelayEndsAtTheFinalState()
{
    {
        DialogRecorder dialogs;
        Platform::ProgressView view;
        view.showAfterMs = 500;
        QCOMPARE(Platform::WaitWithProgress(Steps(100), nullptr, view), 10);
        QVERIFY(dialogs.progressWindows().isEmpty());
    }
    DialogRecorder dialogs;
    Tasks::Task<int> task = Steps(400, 4);
    Platform::ProgressView view;
    view.caption = u"保存申报书"_s;
    view.showAfterMs = 100;
    view.pollMs = 250; // slower than the steps: the end falls between two polls
    view.state = [&progress = *task.progress] {
        return Platform::WorkState{u"第 %1 步"_s.arg(progress.done()), progress.done(), progress.total()};
    };
    QCOMPARE(Platform::WaitWithProgress(std::move(task), nullptr, view), 4);
    QCOMPARE(dialogs.progressWindows().size(), 1);
    const Platform::ProgressRecord progress = dialogs.progressWindows().first();
    QCOMPARE(progress.caption, u"保存申报书"_s);
    QVERIFY(progress.closed);
    QCOMPARE(progress.steps.constLast(), (QPair<qint64, qint64>(4, 4)));
    QCOMPARE(progress.labels.constLast(), u"第 4 步"_s);
}

// "取消" reaches the task through its progress and through onCancel, once.
void TaskProgressTest::cancelStopsTheTask()
{
    DialogRecorder dialogs;
    dialogs.answerProgress(1);
    int canceled = 0;
    Platform::ProgressView view;
    view.showAfterMs = 0;
    view.onCancel = [&canceled] { ++canceled; };
    QVERIFY(Platform::WaitWithProgress(Steps(5000, 1000), nullptr, view) < 1000);
    QCOMPARE(canceled, 1);
    QVERIFY(dialogs.progressWindows().first().canceled);
    QVERIFY(dialogs.progressWindows().first().closed);
}

// The work's exception comes out on the window's thread as itself, the progress window closed by
// then, the window taking input again.
void TaskProgressTest::thrownAgainAfterTheProgressClosed()
{
    DialogRecorder dialogs;
    EditWindow command;
    Platform::ProgressView view;
    view.showAfterMs = 0;
    QString caught;
    try {
        (void)Platform::WaitWithProgress(Tasks::Start([]() -> int {
                                             QThread::msleep(100);
                                             throw Failure(u"磁盘已满"_s);
                                         }),
                                         &command.window, view);
    } catch (const Failure& failure) {
        caught = failure.message();
        QCOMPARE(dialogs.progressWindows().size(), 1);
        QVERIFY(dialogs.progressWindows().first().closed);
    }
    QCOMPARE(caught, u"磁盘已满"_s);
    QTest::keyClicks(command.edit, u"x"_s);
    QCOMPARE(command.edit->text(), u"x"_s);
}

QTEST_MAIN(TaskProgressTest)
#include "test_task_progress.moc"
