// Printing through the print module: the printer it makes is set up by the job, offered through the
// dialog seam, and painted by the job only when the user prints; what the job's code throws reaches
// the caller through the module; the real seam's print dialog and print preview are the module's.
#include "platform/Dialogs.h"
#include "platform/Printing.h"
#include "testing/DialogRecorder.h"
#include "text_rules/Failure.h"

#include <QApplication>
#include <QDialog>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;
using Platform::PrintResult;

Q_DECLARE_METATYPE(Platform::PrintResult)

class TestPrinting : public QObject
{
    Q_OBJECT

private slots:
    void printThroughTheSeam_data();
    void printThroughTheSeam();
    void realSeamShowsThePrintDialog();
    void realSeamShowsThePrintPreview_data();
    void realSeamShowsThePrintPreview();
};

// What the job's paint callback does in a row: return true, return false with a reason, or throw a
// Failure.
enum class Paint
{
    Prints,
    Fails,
    Throws
};
Q_DECLARE_METATYPE(Paint)

void TestPrinting::printThroughTheSeam_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<Paint>("paint");
    QTest::addColumn<PrintResult>("result");
    QTest::addColumn<QString>("error");
    QTest::newRow("printed") << true << Paint::Prints << PrintResult::Printed << QString();
    // The callback would succeed here, so a paint count of 0 can come from the cancelling alone.
    QTest::newRow("cancelled: nothing painted") << false << Paint::Prints << PrintResult::Canceled << QString();
    QTest::newRow("cannot paint") << true << Paint::Fails << PrintResult::Failed << u"纸张不足"_s;
    QTest::newRow("the job throws") << true << Paint::Throws << PrintResult::Failed << u"无法读取"_s;
}

void TestPrinting::printThroughTheSeam()
{
    QFETCH(bool, accepted);
    QFETCH(Paint, paint);
    QFETCH(PrintResult, result);
    QFETCH(QString, error);

    Platform::DialogRecorder dialogs;
    QString askedName;
    QPageLayout::Orientation askedOrientation = QPageLayout::Portrait;
    QPrinter::PrinterMode askedResolution = QPrinter::ScreenResolution;
    dialogs.answerPrint([&](QPrinter& printer) {
        askedName = printer.docName();
        askedOrientation = printer.pageLayout().orientation();
        askedResolution = printer.resolution() > 300 ? QPrinter::HighResolution : QPrinter::ScreenResolution;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QDir::temp().filePath(u"quorvel-test-printing.pdf"_s));
        return accepted;
    });
    Platform::PrintJob job;
    job.documentName = u"太湖治理"_s;
    job.setUp = [](QPagedPaintDevice& printer) { printer.setPageOrientation(QPageLayout::Landscape); };
    int painted = 0;
    bool onPrinter = false;
    job.paint = [&](QPagedPaintDevice& printer, QString& reason) -> bool {
        ++painted;
        onPrinter = dynamic_cast<QPrinter*>(&printer) != nullptr;
        if (paint == Paint::Throws)
            throw Failure(u"无法读取"_s);
        if (paint == Paint::Fails)
            reason = u"纸张不足"_s;
        return paint == Paint::Prints;
    };

    QString said;
    PrintResult printed = PrintResult::Failed;
    try {
        const Platform::PrintOutcome outcome = Platform::Print(dialogs, job);
        printed = outcome.result;
        said = outcome.problem.message;
    } catch (const Failure& failure) {
        said = failure.message();
    }
    QFile::remove(QDir::temp().filePath(u"quorvel-test-printing.pdf"_s));
    QCOMPARE(printed, result);
    QCOMPARE(said, error);
    QCOMPARE(painted, accepted ? 1 : 0);
    QCOMPARE(onPrinter, accepted); // the job paints on the printer the dialog was given
    QCOMPARE(dialogs.requests().size(), 1);
    QCOMPARE(dialogs.requests().constFirst().kind, Platform::DialogRequest::Kind::Print);
    // Set up before the user sees it, named, and at the resolution the pages are laid out for.
    QCOMPARE(askedName, u"太湖治理"_s);
    QCOMPARE(askedOrientation, QPageLayout::Landscape);
    QCOMPARE(askedResolution, QPrinter::HighResolution);
}

namespace {

// Once the event loop runs (inside the dialog's own), closes the modal dialog then shown and keeps
// its class name in `shown`.
void RejectTheModalDialog(QString& shown)
{
    QTimer::singleShot(0, [&shown] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            shown = QString::fromLatin1(dialog->metaObject()->className());
            static_cast<QDialog*>(dialog)->reject();
        }
    });
}

} // namespace

void TestPrinting::realSeamShowsThePrintDialog()
{
#ifdef Q_OS_WIN
    QSKIP("Windows' print dialog is the system's own window, not a Qt widget that the test can find and close");
#endif
    Platform::SetDialogProvider(nullptr);
    QString shown;
    RejectTheModalDialog(shown);
    Platform::PrintJob job;
    bool painted = false;
    job.paint = [&painted](QPagedPaintDevice&, QString&) { return painted = true; };
    const Platform::PrintOutcome outcome = Platform::Print(Platform::Dialogs(), job);
    QCOMPARE(outcome.result, PrintResult::Canceled);
    QVERIFY2(outcome.problem.message.isEmpty(), qPrintable(outcome.problem.message));
    QCOMPARE(shown, u"QPrintDialog"_s);
    QVERIFY(!painted);
}

void TestPrinting::realSeamShowsThePrintPreview_data()
{
    QTest::addColumn<bool>("throws");
    QTest::newRow("closed without printing") << false;
    QTest::newRow("the job throws while the preview paints") << true;
}

// The preview paints the job's pages inside its own event loop; what the job throws there reaches
// the caller only once the preview has closed, and the pages are not painted again after it.
void TestPrinting::realSeamShowsThePrintPreview()
{
    QFETCH(bool, throws);
#ifdef Q_OS_WIN
    // Qt's preview on Windows lays its pages out for a printer of the system's.
    if (QPrinterInfo::availablePrinters().isEmpty())
        QSKIP("no printer installed (Wine has none): Qt's print preview needs one on Windows");
#endif
    Platform::SetDialogProvider(nullptr);
    QString shown;
    RejectTheModalDialog(shown);
    Platform::PrintJob job;
    int painted = 0;
    job.paint = [&painted, throws](QPagedPaintDevice& device, QString&) {
        ++painted;
        if (throws)
            throw std::runtime_error("无法读取");
        QPainter painter(&device);
        painter.drawText(QPointF(100, 100), u"第一页"_s);
        return true;
    };
    QString error;
    bool thrown = false;
    try {
        const Platform::PrintOutcome outcome = Platform::PrintPreview(Platform::Dialogs(), job);
        error = outcome.problem.message;
        QCOMPARE(outcome.result, PrintResult::Canceled);
    } catch (const std::runtime_error& failure) {
        thrown = QString::fromUtf8(failure.what()) == u"无法读取"_s;
    }
    QCOMPARE(thrown, throws);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(shown, u"QPrintPreviewDialog"_s);
    QVERIFY(painted >= 1);
    if (throws)
        QCOMPARE(painted, 1);
}

QTEST_MAIN(TestPrinting)
#include "test_printing.moc"
