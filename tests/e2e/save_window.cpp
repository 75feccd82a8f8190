// The declaration window in a real X window (run under Xvfb) saving a declaration with a large
// attachment: the window answers the display throughout (the longest time its thread did not get
// back to its event loop, measured by a probe of the background step), the real progress window
// appears with the file's name, and the save ends with the usual message and a whole copy. "取消"
// pressed through the X server in the middle of the copy leaves the directory and the list as
// they were, and the window with its values.
//   QUORVEL_E2E_ATTACHMENT_MB  size of the attachment (default 200; the 2 GB run: 2048)
#include "../robustness/support/Robust.h"

#include "platform/Application.h"
#include "platform/ApplicationTesting.h"
#include "platform/Dialogs.h"
#include "storage/AppLocations.h"
#include "storage/AppLocationsTesting.h"
#include "storage/DurableFile.h"
#include "storage/DurableFileTesting.h"
#include "testing/UserDataFolder.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

qint64 AttachmentBytes()
{
    bool ok = false;
    const int mb = qEnvironmentVariableIntValue("QUORVEL_E2E_ATTACHMENT_MB", &ok);
    return qint64(ok && mb > 0 ? mb : 200) * 1024 * 1024;
}

// The real progress window and modal dialogs; the file dialogs and message boxes answered here.
class Answers final : public Platform::DialogProvider
{
public:
    explicit Answers(Platform::DialogProvider& real) : m_real(real) {}
    Platform::MsgResult messageBox(const QString& text, const QString&, Platform::MsgIcon,
                                   Platform::MsgButtons) override
    {
        messages << text;
        return Platform::MsgResult::Ok;
    }
    void showMessage(const QString& text) override { messages << text; }
    void errorReport(const QString& text) override { messages << text; }
    std::optional<QString> openFileName(const QString&, const QString&) override { return open; }
    std::optional<QString> folderName(const QString& initialDir) override { return m_real.folderName(initialDir); }
    std::optional<QString> saveFileName(const QString&, const QString&, const QString&) override { return save; }
    std::optional<QString> exportFileName(const QString& filter, const QString& initialDir,
                                          const QString& proposedName) override
    {
        return m_real.exportFileName(filter, initialDir, proposedName);
    }
    bool printDialog(QPrinter& printer) override { return m_real.printDialog(printer); }
    bool printPreviewDialog(QPrinter& printer, const std::function<void(QPrinter&)>& paint) override
    {
        return m_real.printPreviewDialog(printer, paint);
    }
    int execModal(QDialog& dialog) override { return m_real.execModal(dialog); }
    std::unique_ptr<Platform::ProgressDialog> openProgress(const QString& caption, const QString& label, qint64 total,
                                                           int showAfterMs) override
    {
        return m_real.openProgress(caption, label, total, showAfterMs);
    }

    QStringList messages;
    QString open;
    QString save;

private:
    Platform::DialogProvider& m_real;
};

QByteArray Sha1(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result();
}

} // namespace

class TestSaveWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void largeAttachment_windowAnswersThroughout();
    void cancelInTheMiddle_leavesEverythingAsItWas();

private:
    // Runs the save of `w`, probing the window's thread; `during` is called on every probe.
    void runSave(TfrmMain& w, const std::function<void()>& during = {});

    QTemporaryDir m_root;
    QTemporaryDir m_drafts; // the window keeps its draft while it saves, outside what is compared
    QString m_attachment;
    QByteArray m_hash;
    std::unique_ptr<Answers> m_answers;
    std::optional<UserDataFolder> m_userData;
    std::unique_ptr<TfrmMain> m_window;
    QString m_target;
    qint64 m_longestGap = 0;
    qint64 m_probes = 0;
    QString m_progressLabel;
};

void TestSaveWindow::initTestCase()
{
    QVERIFY(QGuiApplication::platformName() == u"xcb"_s);
    const QString exe = m_root.filePath(u"exe/"_s);
    QVERIFY(QDir().mkpath(exe));
    QVERIFY(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml"), exe + u"Quorvel.xml"_s));
    AppLocations::SetExecutableFolderForTesting(exe);
    m_userData.emplace(m_drafts.path());

    // Content that differs everywhere, written in large blocks.
    m_attachment = m_root.filePath(u"总平面图.dwg"_s);
    QFile file(m_attachment);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 7919 + i / 4096) % 251);
    for (qint64 written = 0; written < AttachmentBytes(); written += block.size()) {
        block[0] = char(written >> 22);
        QCOMPARE(file.write(block), block.size());
    }
    file.close();
    m_hash = Sha1(m_attachment);

    Platform::SetDialogProvider(nullptr);
    m_answers = std::make_unique<Answers>(Platform::Dialogs());
    Platform::SetDialogProvider(m_answers.get());
    Platform::SetClockForTesting([] { return QDateTime(QDate(2024, 3, 5), QTime(15, 30, 45)); });
}

void TestSaveWindow::cleanupTestCase()
{
    Platform::SetDialogProvider(nullptr);
    Platform::SetClockForTesting({});
    m_userData.reset();
}

void TestSaveWindow::init()
{
    m_target = m_root.filePath(u"target-"_s + QString::fromLatin1(QTest::currentTestFunction()));
    QVERIFY(QDir().mkpath(m_target));
    m_window = std::make_unique<TfrmMain>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(Robust::FillValid(*m_window, u"e2e"_s).isEmpty());
    m_answers->open = m_attachment;
    m_window->btnLl->click();
    m_answers->save = m_target + u"/chosen.xml"_s;
    m_answers->messages.clear();
}

void TestSaveWindow::cleanup()
{
    m_window.reset();
    Storage::SetCopyPaceForTesting(0);
}

void TestSaveWindow::runSave(TfrmMain& w, const std::function<void()>& during)
{
    m_longestGap = 0;
    m_probes = 0;
    m_progressLabel.clear();
    // A timer of the window's thread fires only while that thread runs its event loop: the longest
    // time between two of its turns is the longest the windows could not repaint.
    QTimer probe;
    probe.setInterval(5);
    QElapsedTimer sinceProbe;
    sinceProbe.start();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        m_longestGap = std::max(m_longestGap, sinceProbe.elapsed());
        ++m_probes;
        if (auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            progress && progress->isVisible() && m_progressLabel.isEmpty())
            m_progressLabel = progress->labelText();
        if (during)
            during();
        sinceProbe.restart(); // what the probe itself does is not the window's time
    });
    probe.start();
    w.tbnSave->click();
    probe.stop();
}

void TestSaveWindow::largeAttachment_windowAnswersThroughout()
{
    QElapsedTimer timer;
    timer.start();
    runSave(*m_window);
    const qint64 took = timer.elapsed();
    qInfo("%lld MB saved in %lld ms (%.0f MB/s); the window's thread answered %lld times, the longest gap "
          "%lld ms; progress: %s",
          AttachmentBytes() >> 20, took, double(AttachmentBytes() >> 20) * 1000.0 / double(std::max<qint64>(took, 1)),
          m_probes, m_longestGap, m_progressLabel.isEmpty() ? "not shown" : qPrintable(m_progressLabel.simplified()));

    QCOMPARE(m_answers->messages.size(), 1);
    QVERIFY2(m_answers->messages.first().startsWith(u"保存成功"_s), qPrintable(m_answers->messages.first()));
    QVERIFY2(m_longestGap < 100, qPrintable(QString::number(m_longestGap)));
    if (took > 700)
        QVERIFY2(m_progressLabel.startsWith(u"正在复制附件：总平面图.dwg（1/1）"_s), qPrintable(m_progressLabel));
    const QString folder = m_target + u'/' + Robust::ProjectName + u"_20240305_153045/"_s;
    QCOMPARE(QFileInfo(folder + u"总平面图.dwg"_s).size(), AttachmentBytes());
    QVERIFY(Sha1(folder + u"总平面图.dwg"_s) == m_hash);
}

void TestSaveWindow::cancelInTheMiddle_leavesEverythingAsItWas()
{
    // Paced so that the copy lasts several seconds whatever the disk, and the cancel comes in the
    // middle of the file.
    Storage::SetCopyPaceForTesting(std::max<qint64>(AttachmentBytes() / 4, 16 * 1024 * 1024));
    const QMap<QString, QByteArray> before = Robust::FolderState(m_root.path());
    const QStringList controls = Robust::ControlState(*m_window);
    QElapsedTimer sinceClick;
    bool clicked = false;
    runSave(*m_window, [&] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (clicked || !progress || !progress->isVisible() || progress->value() < progress->maximum() / 4)
            return;
        const QPushButton* cancel = progress->findChild<QPushButton*>();
        if (!cancel || !cancel->isVisible())
            return;
        // A real click through the X server.
        const QPoint at = cancel->mapToGlobal(cancel->rect().center());
        clicked = true;
        sinceClick.start();
        QProcess::startDetached(u"xdotool"_s, {u"mousemove"_s, QString::number(at.x()), QString::number(at.y()),
                                                u"click"_s, u"1"_s});
    });
    QVERIFY2(clicked, "the progress window never showed its button");
    const qint64 afterClick = sinceClick.elapsed();
    qInfo("cancelled: the save ended %lld ms after the click was sent; longest gap %lld ms", afterClick,
          m_longestGap);

    QCOMPARE(m_answers->messages, QStringList{u"已取消保存，未写入任何文件。"_s});
    QVERIFY2(afterClick < 1000, qPrintable(QString::number(afterClick)));
    QVERIFY2(m_longestGap < 100, qPrintable(QString::number(m_longestGap)));
    QCOMPARE(Robust::FolderState(m_root.path()), before);
    QCOMPARE(Robust::ControlState(*m_window), controls);
}

int main(int argc, char** argv)
{
    Platform::Application app(argc, argv);
    TestSaveWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "save_window.moc"
