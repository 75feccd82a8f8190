// The export command of the declaration window: "导 出" after "保 存", its menu, the checks of a
// save before anything else, and the pages of what a save would write, as a PDF file or printed.
#include "testing/Filling.h"
#include "platform/ApplicationTesting.h"
#include "testing/WindowFixture.h"

#include "document/DeclarationDocument.h"
#include "pdf_data/PdfData.h"
#include "forms/UnitListFile.h"
#include "record_store/UnitXML.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QPushButton>
#include <QToolButton>


using namespace Qt::StringLiterals;
using Platform::DialogRequest;

namespace {

const QString ProjectName = u"太湖治理"_s;

// A declaration that passes the checks. `pointSource` picks a category of the point-source page.
void FillAll(TfrmMain& w, bool pointSource)
{
    apply(w, {u"cbApplyTime=3"_s, u"edtItemName= "_s + ProjectName + u" "_s, u"edtItemTakeDept=承担单位"_s,
              u"edtArtMan=法人"_s, u"edtItemPrincipal=负责人"_s, u"edtPrincipalTel=025-1"_s,
              u"cbIndustry=15"_s, u"edtIndustry=其他行业"_s, u"cbDrainage=2"_s, u"cbItemAreaCity=6"_s,
              u"cbItemCounty=1"_s, u"edtInvest=200.50"_s, u"edtFactInvest=150"_s, u"edtDeclareBonus=20.00"_s,
              u"meKeyTechnic=工艺\n第二行SO2"_s, u"meItemContentSize=规模"_s, u"dtpItemBegainTime=2020-01-02"_s,
              u"edtItemBegainTime=2020-01-02"_s, u"dtpFinishTime=2021-06-30"_s, u"edtFinishTime=2021-06-30"_s,
              u"edtConstructDept=施工单位"_s, u"edtAttach=方案.doc"_s,
              u"edtPreCod=10"_s, u"edtAftCod=4"_s, u"edtCleCod=6"_s, u"cbProjectState1=1"_s,
              u"meOtherBenefit=其他效益"_s, u"edtProjectReadyDone1=60"_s, u"edtInvestReadyDone1=74.81"_s,
              u"edtGovInvest=100"_s, u"edtSelfPrepare=50"_s, u"edtIicenceId=3201"_s,
              u"meItemBackground=背景"_s, u"cbProjectState=2"_s, u"edtProjectReadyDone=40"_s,
              u"edtInvestReadyDone=74.81"_s, u"edtPhaseFruit=成果"_s, u"HJXYEdt=环境效益"_s,
              u"edtGovInvest1=100"_s, u"edtBankProvide=20"_s, u"edtSelfPrepare1=30"_s,
              u"cbZxType=0"_s, pointSource ? u"cbItemSort=1"_s : u"cbItemSort=3"_s});
}

QString PdfText(const QString& path)
{
    QProcess process;
    process.start(u"pdftotext"_s, {u"-raw"_s, u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return u"<no text: "_s + QString::fromUtf8(process.readAllStandardError()) + u'>';
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text without the footers' verification code and file name.
QString WithoutSource(QString text)
{
    return text.replace(QRegularExpression(u"校验码 [0-9a-f]{16} (第 \\d+ 页 共 \\d+ 页) [^\n]*"_s), u"\\1"_s);
}

QAction* Action(TfrmMain& w, const QString& name)
{
    return w.ExportMenu()->findChild<QAction*>(name);
}

QList<DialogRequest::Kind> Kinds(const QList<DialogRequest>& requests)
{
    QList<DialogRequest::Kind> kinds;
    for (const DialogRequest& request : requests)
        kinds << request.kind;
    return kinds;
}

// Lists `path` as the only saved file and loads it through the chooser.
bool Load(WindowFixture& f, const QString& path)
{
    QFile list(f.path(u"SavePath.txt"_s));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    list.write(path.toUtf8() + "\r\n");
    list.close();
    f.dialogs.answerModal([](QDialog& dialog) {
        auto* chooser = qobject_cast<TfrmListFile*>(&dialog);
        if (chooser && chooser->ItemCount() > 0)
            chooser->SelectItem(0);
        if (auto* ok = dialog.findChild<QPushButton*>(u"btnOK"_s))
            ok->click();
        return dialog.result();
    });
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    return f->LoadDeclaration();
}

// Exports the window's declaration to `path`, answering the success message.
QString Export(WindowFixture& f, const QString& path)
{
    f.dialogs.answerExport(path);
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    Action(f.w(), u"actExportPdf"_s)->trigger();
    return PdfText(path);
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void toolbarHasTheExportCommandAfterSave();
    void checksOfASaveComeFirst_data();
    void checksOfASaveComeFirst();
    void exportShowsWhatASaveWrites_data();
    void exportShowsWhatASaveWrites();
    void printPrintsTheSamePages();
    void exportedPdfLoadsAsItsDeclaration();
    void foreignDeclarationAsOnTheCommandLine();
    void unwritableFileIsReported();

private:
    QTemporaryDir m_out;
};

void TestExport::init()
{
    Platform::SetClockForTesting([] { return QDateTime(QDate(2024, 3, 5), QTime(15, 30, 45)); });
}

void TestExport::cleanup()
{
    Platform::SetClockForTesting({});
}

// The four commands keep their order; "导 出" stands after "保 存", looks as they do and opens a
// menu whose items other exports can join.
void TestExport::toolbarHasTheExportCommandAfterSave()
{
    WindowFixture f;
    QStringList order;
    // The commands and the separators between them; the toolbar may hold other things after them.
    for (int i = 0; i < f->ToolBar1Layout->count(); ++i)
        if (QWidget* widget = f->ToolBar1Layout->itemAt(i)->widget())
            if (qobject_cast<QToolButton*>(widget) || widget->objectName().startsWith(u"ToolButton"_s))
                order << widget->objectName();
    QCOMPARE(order, (QStringList{u"btnCut"_s, u"ToolButton3"_s, u"tbnLoad"_s, u"ToolButton4"_s, u"tbnSave"_s,
                                 u"tbnExport"_s, u"ToolButton5"_s, u"tbnClose"_s}));
    QToolButton* button = f->tbnExport;
    QCOMPARE(button->size(), f->tbnSave->size());
    QCOMPARE(button->toolButtonStyle(), f->tbnSave->toolButtonStyle());
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QVERIFY(!button->icon().isNull());
    QCOMPARE(button->menu(), f->ExportMenu());
    QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
    QStringList items;
    for (const QAction* action : f->ExportMenu()->actions())
        items << action->text();
    // The office's items after the applicant's: the tables, then (after a separator, whose text is
    // empty) opening a received file.
    QCOMPARE(items, (QStringList{u"导出PDF…"_s, u"打印…"_s, u"打印预览…"_s, u"汇总导出表格…"_s, u"汇总文件夹…"_s,
                                 QString(), u"打开申报文件…"_s}));
}

void TestExport::checksOfASaveComeFirst_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("export PDF") << u"actExportPdf"_s;
    QTest::newRow("print") << u"actPrint"_s;
}

// A declaration that a save would refuse gets the save's one message and focus, and no dialog of
// the export.
void TestExport::checksOfASaveComeFirst()
{
    QFETCH(QString, action);
    WindowFixture f;
    FillAll(f.w(), true);
    f->edtArtMan->clear();
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    Action(f.w(), action)->trigger();
    QCOMPARE(f.dialogs.messages(), QStringList{u"法人不能为空！"_s});
    QCOMPARE(Kinds(f.dialogs.requests()), QList<DialogRequest::Kind>{DialogRequest::Kind::MessageBox});
    QTRY_VERIFY(f->edtArtMan->hasFocus());
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

void TestExport::exportShowsWhatASaveWrites_data()
{
    QTest::addColumn<bool>("pointSource");
    QTest::newRow("point-source page") << true;
    QTest::newRow("public-welfare page") << false;
}

// The export proposes the project name in the folder of the last save or load, leaves the store as
// it was, and its pages are those of the file that a save writes next.
void TestExport::exportShowsWhatASaveWrites()
{
    QFETCH(bool, pointSource);
    WindowFixture f;
    FillAll(f.w(), pointSource);
    const QString before = f->Store->GetValue(u"itemName"_s);
    const QString exported = Export(f, m_out.filePath(u"window.pdf"_s));
    QList<DialogRequest> requests = f.dialogs.takeRequests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).kind, DialogRequest::Kind::ExportFile);
    QCOMPARE(requests.at(0).proposedName, ProjectName + u".pdf"_s);
    QCOMPARE(requests.at(0).initialDir, f.folder());
    QCOMPARE(requests.at(1).text, u"导出成功，请检查文件 ：\n\r  "_s + m_out.filePath(u"window.pdf"_s));
    QCOMPARE(f->Store->GetValue(u"itemName"_s), before);
    QVERIFY2(exported.contains(u"200.5 万元"_s), qPrintable(exported)); // as the save writes it
    QVERIFY(exported.contains(pointSource ? u"其他效益"_s : u"背景"_s));
    QVERIFY(!exported.contains(pointSource ? u"背景"_s : u"其他效益"_s));

    f.dialogs.answerSave(m_out.filePath(u"chosen.xml"_s));
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    f->tbnSaveClick();
    // The folder the save made (beside one an earlier row saved, it takes the next free name).
    const QString saved = f.dialogs.messages().last().section(u"\r  "_s, 1);
    const QString folder = QFileInfo(saved).path() + u'/';
    QVERIFY2(saved.startsWith(m_out.filePath(ProjectName + u"_20240305_153045"_s)) &&
                 saved.endsWith(u'/' + ProjectName + u"20240305.xml"_s),
             qPrintable(saved));
    QVERIFY(QFile::exists(saved));
    TOperateXML store;
    QVERIFY(store.LoadFromFile(saved));
    QFile savedFile(saved);
    QVERIFY(savedFile.open(QIODevice::ReadOnly));
    const QByteArray savedBytes = savedFile.readAll();
    const Result<void> written = DeclarationDocument::WritePdf(
        DeclarationValues(store), PaperSource{savedBytes, QFileInfo(saved).fileName()},
        m_out.filePath(u"saved.pdf"_s));
    QVERIFY2(written, qPrintable(written ? QString() : written.problem().message));
    // The same pages, the same verification code and file name: the export was made from the bytes
    // that the save then wrote, and carries them.
    QCOMPARE(exported, PdfText(m_out.filePath(u"saved.pdf"_s)));
    QVERIFY2(exported.contains(u"校验码 "_s + PdfData::VerificationCode(savedBytes)), qPrintable(exported));
    const Result<QByteArray> carried = PdfData::DeclarationFromPdfFile(m_out.filePath(u"window.pdf"_s));
    QVERIFY2(carried, qPrintable(carried ? QString() : carried.problem().message));
    QCOMPARE(*carried, savedBytes);

    f.dialogs.clear();
    Export(f, m_out.filePath(u"again.pdf"_s));
    QCOMPARE(f.dialogs.requests().at(0).initialDir, folder);
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

void TestExport::printPrintsTheSamePages()
{
    WindowFixture f;
    FillAll(f.w(), true);
    const QString exported = Export(f, m_out.filePath(u"export.pdf"_s));
    const QString printed = m_out.filePath(u"printed.pdf"_s);
    f.dialogs.answerPrint([&printed](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    Action(f.w(), u"actPrint"_s)->trigger();
    QCOMPARE(PdfText(printed), exported);

    // Cancelled: nothing is printed, nothing is said.
    f.dialogs.clear();
    QFile::remove(printed);
    f.dialogs.answerPrint([](QPrinter&) { return false; });
    Action(f.w(), u"actPrint"_s)->trigger();
    QCOMPARE(Kinds(f.dialogs.requests()), QList<DialogRequest::Kind>{DialogRequest::Kind::Print});
    QVERIFY(!QFile::exists(printed));

    // The print preview paints the same pages (here onto a PDF, as a printer chosen from it would
    // take them); closed without printing, it says nothing.
    f.dialogs.clear();
    const QString previewed = m_out.filePath(u"previewed.pdf"_s);
    f.dialogs.answerPreview([&previewed](QPrinter& printer, const std::function<void(QPrinter&)>& paint) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(previewed);
        paint(printer);
        return true;
    });
    Action(f.w(), u"actPrintPreview"_s)->trigger();
    QCOMPARE(Kinds(f.dialogs.requests()), QList<DialogRequest::Kind>{DialogRequest::Kind::PrintPreview});
    QCOMPARE(PdfText(previewed), exported);
    f.dialogs.clear();
    f.dialogs.answerPreview([](QPrinter&, const std::function<void(QPrinter&)>&) { return false; });
    Action(f.w(), u"actPrintPreview"_s)->trigger();
    QCOMPARE(Kinds(f.dialogs.requests()), QList<DialogRequest::Kind>{DialogRequest::Kind::PrintPreview});
}

// A received PDF of the export loads as the declaration it carries: exported again, it shows the
// same pages. One whose declaration does not match its code is refused, and the window keeps what
// it had.
void TestExport::exportedPdfLoadsAsItsDeclaration()
{
    const QString pdf = m_out.filePath(u"received.pdf"_s);
    QString exported;
    {
        WindowFixture f;
        FillAll(f.w(), false);
        exported = Export(f, pdf);
    }
    WindowFixture f;
    QVERIFY(Load(f, pdf));
    QCOMPARE(f->edtItemName->text().trimmed(), ProjectName);
    f.dialogs.clear();
    // (The code may differ: the first window also held the other page's figures, which its save
    // writes and a load of the public-welfare declaration does not fill in.)
    QCOMPARE(WithoutSource(Export(f, m_out.filePath(u"again.pdf"_s))), WithoutSource(exported));

    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray changed = file.readAll();
    file.close();
    const qsizetype digit = changed.indexOf('(', changed.indexOf("/QuorvelDeclarationSHA256")) + 1;
    QVERIFY(digit > 0);
    changed[digit] = changed.at(digit) == '0' ? '1' : '0';
    const QString tampered = m_out.filePath(u"tampered.pdf"_s);
    QFile out(tampered);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(changed);
    out.close();
    WindowFixture g;
    QVERIFY(!Load(g, tampered));
    QVERIFY2(g.dialogs.messages().last().contains(u"与它的校验码不符"_s), qPrintable(g.dialogs.messages().last()));
    QVERIFY(g->edtItemName->text().isEmpty());
}

// The declaration written by another program (GB2312, other element names): loaded into the
// window and exported, it gives the text that the command line gives for it. As it stands its
// figures do not add up, so the window refuses it as a save would; with the actual investment and
// the ratio mended (in the file itself, for both) the pages agree.
void TestExport::foreignDeclarationAsOnTheCommandLine()
{
    QFile fixture(QStringLiteral(QUORVEL_TEST_DATA "/load_foreign_gb2312.xml"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QByteArray original = fixture.readAll();
    {
        WindowFixture f;
        QVERIFY(Load(f, fixture.fileName()));
        f.dialogs.clear();
        f.dialogs.answerMessage(Platform::MsgResult::Ok);
        Action(f.w(), u"actExportPdf"_s)->trigger();
        QCOMPARE(f.dialogs.messages(),
                 QStringList{u"政府性投资(100)加自筹(260)加银行贷款200不等于实际完成投资(120)！"_s});
    }

    // The value element of a record: the element after its description.
    QByteArray mended = original;
    const auto setValue = [&mended](const QByteArray& record, const QByteArray& value) {
        const qsizetype at = mended.indexOf(QByteArray("\"" + record + "\""));
        const qsizetype open = mended.indexOf(">", mended.indexOf("<", mended.indexOf("</", at) + 2) + 1);
        const qsizetype close = mended.indexOf("<", open);
        mended.replace(open + 1, close - open - 1, value);
    };
    setValue("factInvest", "560");
    setValue("investReadyDone", "100");
    const QString declaration = m_out.filePath(u"foreign.xml"_s);
    {
        QFile file(declaration);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(mended);
    }

    QProcess command;
    command.start(QStringLiteral(QUORVEL_BINARY_DIR "/bin/Quorvel"),
                  {u"--pdf"_s, declaration, m_out.filePath(u"command.pdf"_s)});
    QVERIFY(command.waitForFinished(60000));
    QVERIFY2(command.exitCode() == 0, command.readAllStandardError().constData());
    const QString fromCommand = PdfText(m_out.filePath(u"command.pdf"_s));
    QVERIFY(fromCommand.contains(u"水产养殖"_s));

    WindowFixture f;
    QVERIFY(Load(f, declaration));
    f.dialogs.clear();
    // The footers differ only in what they were made from: the file as it is, and the file a save of
    // the window would write.
    QCOMPARE(WithoutSource(Export(f, m_out.filePath(u"window.pdf"_s))), WithoutSource(fromCommand));
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

void TestExport::unwritableFileIsReported()
{
    WindowFixture f;
    FillAll(f.w(), true);
    const QString path = m_out.filePath(u"no-such-folder/out.pdf"_s);
    f.dialogs.answerExport(path);
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    Action(f.w(), u"actExportPdf"_s)->trigger();
    const QList<DialogRequest> requests = f.dialogs.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(1).icon, Platform::MsgIcon::Warning);
    QVERIFY2(requests.at(1).text.startsWith(u"无法写入文件 "_s + path + u"："_s), qPrintable(requests.at(1).text));
    QVERIFY(!QFileInfo::exists(m_out.filePath(u"no-such-folder"_s)));
}

QTEST_MAIN(TestExport)
#include "test_export.moc"
