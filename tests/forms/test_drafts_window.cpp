// The draft of the declaration window through the dialog seam: it is kept while changes are
// unsaved, offered at the next start after an end nobody chose (here: the window destroyed without
// closing, as a killed process leaves it), restored exactly or removed, never kept after a normal
// end, a save or a clear, and never taken from a program that still runs.
#include "testing/Filling.h"

#include "drafts/Drafts.h"
#include "forms/UnitListFile.h"
#include "platform/Application.h"
#include "platform/ApplicationTesting.h"
#include "storage/AppLocations.h"
#include "storage/AppLocationsTesting.h"
#include "testing/DialogRecorder.h"
#include "testing/UserDataFolder.h"
#include "platform/DatePicker.h"
#include "record_store/UnitXML.h"
#include "storage/DurableFile.h"
#include "storage/DurableFileTesting.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QFileInfo>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>


using namespace Qt::StringLiterals;
using Platform::MsgResult;

namespace {

// The question for a draft of `project` (quoted; "未命名的申报" when it has no name) written at `time`.
QString Offer(const QString& project, const QString& time)
{
    return u"上次未正常退出，发现未保存的申报内容：\n%1\n（%2）\n是否恢复？"_s.arg(
        project.isEmpty() ? u"未命名的申报"_s : u"“"_s + project + u"”"_s, QString(time).replace(u' ', QChar(0x00A0)));
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A draft's two files as they stood at one instant: the document and the window's state.
struct DraftFiles
{
    QByteArray document;
    QByteArray state;
    static DraftFiles Read(const QString& path)
    {
        return {ReadAll(path), ReadAll(Drafts::StatePathOf(path))};
    }
    // Puts them back as a kill at that instant leaves them, written at `time`.
    void put(const QString& path, const QDateTime& time) const
    {
        WriteAll(Drafts::StatePathOf(path), state);
        WriteAll(path, document);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
};

// Makes the state beside the draft at `path` name the document as it is now, as if the document had
// been written so: a draft changed by hand then reaches the checks of its values.
void Restate(const QString& path)
{
    const QString statePath = Drafts::StatePathOf(path);
    QJsonObject state = QJsonDocument::fromJson(ReadAll(statePath)).object();
    QVERIFY(!state.isEmpty());
    state.insert(u"document"_s, QString::fromLatin1(QCryptographicHash::hash(ReadAll(path), QCryptographicHash::Sha256).toHex()));
    WriteAll(statePath, QJsonDocument(state).toJson(QJsonDocument::Compact));
}

// One run of the program: a window over the shared executable folder, its drafts in the user's data
// folder of the test. The answer to
// the start-up question is queued before the window shows, as a user gives it once it comes.
class Run
{
public:
    Run(const QString& exeFolder, const QList<MsgResult>& answers = {})
    {
        AppLocations::SetExecutableFolderForTesting(exeFolder);
        for (const MsgResult answer : answers)
            dialogs.answerMessage(answer);
        m_window = new TfrmMain;
        m_window->show();
        QApplication::setActiveWindow(m_window);
        (void)QTest::qWaitForWindowExposed(m_window);
        QTest::qWait(20); // the question comes once the window shows
    }
    ~Run() { kill(); }

    TfrmMain& w() { return *m_window; }
    TfrmMain* operator->() { return m_window.data(); }
    // The process ends without a word: no close, no session end; only its lock goes with it.
    void kill() { delete m_window.data(); }

    Platform::DialogRecorder dialogs;

private:
    QPointer<TfrmMain> m_window;
};

} // namespace

class TestDraftsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void restore_everyFieldAndTheSameSave_data();
    void restore_everyFieldAndTheSameSave();
    void no_removesTheDraft();
    void startedForAFile_keepsTheDraftForTheNextStart();
    void restore_keepsRefusingLinksOutOfTheReceivedFolder();
    void restoreOfALoadedFile_savesAsWithoutTheKill_data();
    void restoreOfALoadedFile_savesAsWithoutTheKill();
    void restore_draftOfTheEarlierVersion();
    void restore_yearAsShown_data();
    void restore_yearAsShown();
    void ends_data();
    void ends();
    void secondProgram_asksNothing();
    void severalDrafts_newestOfferedOthersKept();
    void offer_unnamedDraftAndItsLines();
    void unrestorable_keptAsideAndReported_data();
    void unrestorable_keptAsideAndReported();
    void writeFailure_aLineOnceThenRecovers();
    void changes_draftAtMostEveryTwoSeconds_storeUntouched();
    void slowDisk_windowAnswersWhileTheDraftIsWritten();

private:
    QStringList drafts() const { return QDir(m_drafts).entryList({u"*.xml"_s}, QDir::Files); }
    QString draftPath() const { return drafts().isEmpty() ? QString() : m_drafts + u'/' + drafts().first(); }
    QString draftValue(const QString& record) const
    {
        TOperateXML store;
        const QString path = draftPath();
        return !path.isEmpty() && store.LoadFromFile(path) ? store.GetValue(record) : u"<none>"_s;
    }
    // Fills both pages with every kind of value, attaches two files, and picks `category`
    // ("type:index"), which decides the page.
    void fill(Run& run, const QString& category);
    // Everything of the window that a draft carries: every input of both pages with whether it is
    // shown and enabled, the page, the table type, the attachment rows and their files.
    QMap<QString, QString> state(TfrmMain& w) const;
    QString save(Run& run, const QString& folder);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::optional<UserDataFolder> m_userData;
    QString m_exe;
    QString m_drafts;
};

void TestDraftsWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_exe = m_dir->path() + u"/exe/"_s;
    m_userData.emplace(m_dir->path() + u"/data"_s);
    m_drafts = Drafts::Folder();
    QVERIFY(QDir().mkpath(m_exe));
    QVERIFY(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml"), m_exe + u"Quorvel.xml"_s));
    Platform::SetClockForTesting([] { return QDateTime(QDate(2024, 3, 5), QTime(15, 30, 45)); });
}

void TestDraftsWindow::cleanup()
{
    Platform::SetClockForTesting({});
    AppLocations::SetExecutableFolderForTesting({});
    m_userData.reset();
    m_dir.reset();
}

void TestDraftsWindow::fill(Run& run, const QString& category)
{
    TfrmMain& w = run.w();
    const QStringList type = category.split(u':');
    apply(w, {u"cbApplyTime=3"_s, u"edtItemName=太湖 治理"_s, u"edtItemTakeDept=承担单位"_s, u"edtArtMan=法人"_s,
              u"edtItemPrincipal=负责人"_s, u"edtPrincipalTel=025-1"_s, u"edtPrincipalPhone=139"_s,
              u"edtPrincipalEmail=a@b.cn"_s, u"edtPrincipalFax=025-2"_s, u"cbIndustry=15"_s,
              u"edtIndustry=其他行业"_s, u"cbDrainage=2"_s, u"cbItemAreaCity=6"_s, u"cbItemCounty=1"_s,
              u"edtInvest=200.00"_s, u"edtFactInvest=150"_s, u"edtDeclareBonus=20.00"_s,
              u"meKeyTechnic=工艺\n第二行\n\n  第四行 "_s, u"meItemContentSize=规模"_s,
              u"dtpItemBegainTime=2020-01-02"_s, u"edtItemBegainTime=2020-01-02"_s, u"dtpFinishTime=2021-06-30"_s,
              u"edtFinishTime=2021-06-30"_s, u"edtConstructDept=施工单位"_s, u"edtPlanningName=规划"_s,
              // point-source page
              u"edtPreCod=10"_s, u"edtAftCod=4"_s, u"edtCleCod=6"_s, u"edtPreSo=9"_s, u"edtAftSo=3"_s,
              u"edtCleSo=6.5"_s, u"edPreNh=2"_s, u"edtAftNh=1"_s, u"edtCleNh=1.25"_s, u"cbProjectState1=5"_s,
              u"edtProjectState1=筹建中"_s, u"meOtherBenefit=其他效益\n第二行"_s, u"edtProjectReadyDone1=60"_s,
              u"edtInvestReadyDone1=75"_s, u"edtGovInvest=100"_s, u"edtSelfPrepare=50"_s,
              u"edtCheckDept=验收单位"_s, u"edtIicenceId=3201"_s,
              // public-welfare page
              u"dtpFirstPassTime=2019-04-05"_s, u"edtFirstPassTime=2019-04-05"_s,
              u"dtpResearchPassTime=2019-05-06"_s, u"meItemBackground=背景\n第二行"_s, u"cbProjectState=2"_s,
              u"edtProjectReadyDone=40"_s, u"edtInvestReadyDone=75.0"_s, u"edtPhaseFruit=成果"_s,
              u"HJXYEdt=环境效益"_s, u"edtGovInvest1=100"_s, u"edtBankProvide=20"_s, u"edtSelfPrepare1=30"_s,
              u"cbZxType="_s + type.at(0),
              (type.at(0) == u"0"_s ? u"cbItemSort="_s : u"cbItemSort1="_s) + type.at(1)});
    // Two attachments chosen through the browse buttons, in a folder of their own.
    const QString files = m_dir->path() + u"/附件/"_s;
    QVERIFY(QDir().mkpath(files));
    const QStringList names = {u"可研报告.pdf"_s, u"批复;第二份.doc"_s};
    for (qsizetype row = 0; row < names.size(); ++row) {
        QFile file(files + names.at(row));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(names.at(row).toUtf8().repeated(100));
        file.close();
        QPushButton* browse = w.btnLl;
        if (row > 0) {
            w.dxButton1->click();
            browse = w.panTop->findChild<QPushButton*>(u"btnLl"_s + QString::number(row));
            QVERIFY(browse);
        }
        run.dialogs.answerOpen(files + names.at(row));
        browse->click();
    }
    w.dxButton1->click(); // a third row, left empty
}

QMap<QString, QString> TestDraftsWindow::state(TfrmMain& w) const
{
    QMap<QString, QString> values;
    const auto counts = [&](QWidget* control) {
        if (control->objectName().isEmpty() || control->objectName().startsWith(u"qt_"_s))
            return false;
        for (QWidget* up = control->parentWidget(); up; up = up->parentWidget()) {
            if (qobject_cast<QComboBox*>(up) || qobject_cast<QDateEdit*>(up))
                return false; // the edit inside a list or a picker
        }
        return true;
    };
    const auto flags = [](const QWidget* control) -> QString {
        return (control->isHidden() ? u" (hidden)"_s : QString()) + (control->isEnabled() ? QString() : u" (disabled)"_s);
    };
    for (QLineEdit* edit : w.findChildren<QLineEdit*>()) {
        if (counts(edit))
            values[edit->objectName()] = edit->text() + flags(edit);
    }
    for (QPlainTextEdit* memo : w.findChildren<QPlainTextEdit*>()) {
        if (counts(memo))
            values[memo->objectName()] = memo->toPlainText() + flags(memo);
    }
    for (QComboBox* list : w.findChildren<QComboBox*>()) {
        if (counts(list))
            values[list->objectName()] = QString::number(list->currentIndex()) + flags(list);
    }
    for (Platform::DatePicker* picker : w.findChildren<Platform::DatePicker*>()) {
        if (counts(picker))
            values[picker->objectName()] = picker->Date().toString(Qt::ISODate) + flags(picker);
    }
    values[u"page"_s] = QString::number(w.Notebook1->currentIndex());
    values[u"tableType"_s] = QString::number(w.cbTableType->currentIndex());
    values[u"rows"_s] = QString::number(w.AttachmentRowCount());
    values[u"paths"_s] = w.AttachmentPaths().join(u'|');
    return values;
}

QString TestDraftsWindow::save(Run& run, const QString& folder)
{
    QDir().mkpath(folder);
    run.dialogs.answerSave(folder + u"/chosen.xml"_s);
    run.dialogs.answerMessage(MsgResult::Ok);
    run->tbnSaveClick();
    const QString name = u"太湖 治理"_s;
    return folder + u'/' + name + u"_20240305_153045/"_s + name + u"20240305.xml"_s;
}

void TestDraftsWindow::restore_everyFieldAndTheSameSave_data()
{
    QTest::addColumn<QString>("category");
    QTest::newRow("point-source page") << u"0:1"_s;
    QTest::newRow("public-welfare page") << u"0:3"_s;
    QTest::newRow("application type 1") << u"1:1"_s;
}

void TestDraftsWindow::restore_everyFieldAndTheSameSave()
{
    QFETCH(QString, category);
    QMap<QString, QString> before;
    QString savedBefore;
    {
        Run first(m_exe);
        fill(first, category);
        QTRY_COMPARE_WITH_TIMEOUT(draftValue(u"itemSort"_s).isEmpty(), false, 5000);
        QTest::qWait(2300); // the last change has reached the draft
        before = state(first.w());
        const DraftFiles atKill = DraftFiles::Read(draftPath());
        const QString draftName = drafts().first();
        // What a save would have written at the instant of the kill.
        savedBefore = save(first, m_dir->path() + u"/before"_s);
        QVERIFY2(QFileInfo::exists(savedBefore), qPrintable(first.dialogs.messages().join(u'\n')));
        QVERIFY(drafts().isEmpty()); // the save ended it
        first.kill();
        // Killed instead of saved: the draft as it stood.
        atKill.put(m_drafts + u'/' + draftName, QDateTime(QDate(2024, 3, 5), QTime(15, 2, 3)));
    }

    Run second(m_exe, {MsgResult::Yes});
    const QList<Platform::DialogRequest> asked = second.dialogs.takeRequests();
    QCOMPARE(asked.size(), 1); // the question, and no completion message after it
    QCOMPARE(asked.first().text, Offer(u"太湖 治理"_s, u"2024-03-05 15:02:03"_s));
    QCOMPARE(asked.first().caption, u"提问"_s);
    QCOMPARE(asked.first().icon, Platform::MsgIcon::Question);
    QCOMPARE(asked.first().buttons, Platform::MsgButtons::YesNo);
    QVERIFY(second.dialogs.unexpected().isEmpty());

    const QMap<QString, QString> after = state(second.w());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
    QCOMPARE(after.keys(), before.keys());
    QCOMPARE(drafts().size(), 1); // kept until the next save

    const QString savedAfter = save(second, m_dir->path() + u"/after"_s);
    QCOMPARE(QString::fromUtf8(ReadAll(savedAfter)).split(u'\n'), QString::fromUtf8(ReadAll(savedBefore)).split(u'\n'));
    const QStringList copies = QDir(QFileInfo(savedBefore).path()).entryList(QDir::Files);
    QCOMPARE(QDir(QFileInfo(savedAfter).path()).entryList(QDir::Files), copies);
    for (const QString& copy : copies)
        QCOMPARE(ReadAll(QFileInfo(savedAfter).path() + u'/' + copy),
                 ReadAll(QFileInfo(savedBefore).path() + u'/' + copy));
    QVERIFY(drafts().isEmpty());
}

// A draft without a project name is named as such; in the real message box no line of the
// question but the project's own is wrapped, so no word of it is broken.
void TestDraftsWindow::offer_unnamedDraftAndItsLines()
{
    {
        Run first(m_exe);
        first->edtArtMan->setText(u"法人"_s);
        QTRY_COMPARE(drafts().size(), 1);
        QFile file(m_drafts + u'/' + drafts().first());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime(QDate(2027, 1, 3), QTime(10, 41, 7)), QFileDevice::FileModificationTime));
    }
    Run second(m_exe, {MsgResult::No});
    const QList<Platform::DialogRequest> asked = second.dialogs.takeRequests();
    QCOMPARE(asked.size(), 1);
    const QString text = asked.first().text;
    QCOMPARE(text, Offer(QString(), u"2027-01-03 10:41:07"_s));

    QMessageBox box(QMessageBox::Question, u"提问"_s, text, QMessageBox::Yes | QMessageBox::No);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const auto* label = box.findChild<QLabel*>(u"qt_msgbox_label"_s);
    QVERIFY(label);
    const QFontMetrics metrics(label->font());
    for (const QString& line : text.split(u'\n'))
        QVERIFY2(metrics.horizontalAdvance(line) <= label->contentsRect().width(), qPrintable(line));
}

void TestDraftsWindow::no_removesTheDraft()
{
    {
        Run first(m_exe);
        first->edtItemName->setText(u"未保存"_s);
        QTRY_COMPARE(drafts().size(), 1);
    }
    Run second(m_exe, {MsgResult::No});
    QCOMPARE(second.dialogs.takeRequests().size(), 1);
    QVERIFY(drafts().isEmpty());
    QCOMPARE(second->edtItemName->text(), QString());
    Run third(m_exe);
    QVERIFY(third.dialogs.requests().isEmpty());
}

// Started to open a file (a double-click on a received declaration): the file is what the user
// asked for, so an earlier run's draft is neither offered against it nor lost, but offered at the
// next start.
void TestDraftsWindow::startedForAFile_keepsTheDraftForTheNextStart()
{
    {
        Run first(m_exe);
        first->edtItemName->setText(u"未保存"_s);
        QTRY_COMPARE(drafts().size(), 1);
    }
    {
        AppLocations::SetExecutableFolderForTesting(m_exe);
        Platform::DialogRecorder dialogs;
        QPointer<TfrmMain> window = new TfrmMain;
        window->KeepEarlierDraftsForLater();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::qWait(50);
        QVERIFY(dialogs.requests().isEmpty());
        QCOMPARE(window->edtItemName->text(), QString());
        window->close();
        QTest::qWait(20);
        delete window.data();
    }
    QCOMPARE(drafts().size(), 1);
    Run third(m_exe, {MsgResult::Yes});
    QCOMPARE(third.dialogs.takeRequests().size(), 1);
    QCOMPARE(third->edtItemName->text(), u"未保存"_s);
}

// A received folder whose attachment is a link to a private file outside it: the save of the
// loaded declaration refuses to copy it, and so does the save of its draft restored after a kill.
void TestDraftsWindow::restore_keepsRefusingLinksOutOfTheReceivedFolder()
{
    const QString secret = m_dir->path() + u"/id_rsa"_s;
    {
        QFile key(secret);
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write("PRIVATE KEY");
    }
    QString received;
    {
        Run first(m_exe);
        fill(first, u"0:1"_s);
        received = save(first, m_dir->path() + u"/received"_s);
        QVERIFY2(QFileInfo::exists(received), qPrintable(received));
        first.w().close();
    }
    const QString linked = QFileInfo(received).absolutePath() + u"/可研报告.pdf"_s;
    QVERIFY(QFile::remove(linked));
    QVERIFY(QFile::link(secret, linked));
    {
        Run second(m_exe);
        second.dialogs.answerModal([](QDialog& dialog) {
            auto& chooser = static_cast<TfrmListFile&>(dialog);
            chooser.SelectItem(chooser.ItemCount() - 1);
            chooser.btnOK->click();
            return dialog.result();
        });
        second.dialogs.answerMessage(MsgResult::Ok);
        QVERIFY(second->LoadDeclaration());
        second->edtItemName->setText(u"太湖 治理"_s);
        second->edtArtMan->setText(u"改过"_s);
        QTRY_COMPARE_WITH_TIMEOUT(draftValue(u"artMan"_s), u"改过"_s, 5000);
    } // killed
    Run third(m_exe, {MsgResult::Yes});
    QCOMPARE(third.dialogs.takeRequests().size(), 1);
    QCOMPARE(third->edtArtMan->text(), u"改过"_s);
    const QString again = save(third, m_dir->path() + u"/again"_s);
    const QStringList messages = third.dialogs.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(u"指向申报文件夹之外的链接"_s), qPrintable(messages.first()));
    const QString copy = QFileInfo(again).absolutePath() + u"/可研报告.pdf"_s;
    QVERIFY2(ReadAll(copy) != "PRIVATE KEY", "the private file outside the received folder was copied");
}

// A declaration received from another program, loaded, changed and then lost to a kill: saved after
// the restore, it is the file and the folder that the save without the kill makes, in the file's own
// encoding, record names and order, with the records this program does not know, and with the same
// attachments refused for the same reason.
void TestDraftsWindow::restoreOfALoadedFile_savesAsWithoutTheKill_data()
{
    QTest::addColumn<bool>("linkOut"); // the received folder's 批文.pdf links to a file outside it
    QTest::newRow("GB2312, other names and order, a record unknown here") << false;
    QTest::newRow("an attachment linking out of the received folder") << true;
}

void TestDraftsWindow::restoreOfALoadedFile_savesAsWithoutTheKill()
{
    QFETCH(bool, linkOut);
    const QString received = m_dir->path() + u"/收到/"_s;
    QVERIFY(QDir().mkpath(received));
    const QString declaration = received + u"申报.xml"_s;
    QVERIFY(QFile::copy(QStringLiteral(QUORVEL_TEST_DATA "/load_foreign_gb2312_extra.xml"), declaration));
    WriteAll(received + u"方案.doc"_s, "scheme");
    const QString secret = m_dir->path() + u"/id_rsa"_s;
    WriteAll(secret, "PRIVATE KEY");
    if (linkOut)
        QVERIFY(QFile::link(secret, received + u"批文.pdf"_s));
    else
        WriteAll(received + u"批文.pdf"_s, "approval");

    QString savedBefore;
    QStringList messagesBefore;
    {
        Run first(m_exe);
        first.dialogs.answerMessage(MsgResult::Ok);
        QVERIFY(first->LoadDeclarationFile(declaration));
        first->edtItemName->setText(u"太湖 治理"_s);
        first->edtArtMan->setText(u"改过"_s);
        QTRY_COMPARE_WITH_TIMEOUT(draftValue(u"artMan"_s), u"改过"_s, 5000);
        QTest::qWait(2300); // the last change has reached the draft
        const DraftFiles atKill = DraftFiles::Read(draftPath());
        const QString draft = draftPath();
        first.dialogs.clear();
        savedBefore = save(first, m_dir->path() + u"/before"_s);
        QVERIFY2(QFileInfo::exists(savedBefore), qPrintable(first.dialogs.messages().join(u'\n')));
        messagesBefore = first.dialogs.messages();
        first.kill();
        atKill.put(draft, QDateTime::currentDateTime());
    }
    const QByteArray before = ReadAll(savedBefore);
    QVERIFY(before.startsWith(R"(<?xml version="1.0" encoding="GB2312"?>)"));
    QVERIFY(before.contains("reviewNote"));

    Run second(m_exe, {MsgResult::Yes});
    QCOMPARE(second.dialogs.takeRequests().size(), 1);
    QCOMPARE(second->edtArtMan->text(), u"改过"_s);
    const QString savedAfter = save(second, m_dir->path() + u"/after"_s);
    QCOMPARE(ReadAll(savedAfter), before);
    QCOMPARE(second.dialogs.messages(), messagesBefore.replaceInStrings(m_dir->path() + u"/before/"_s,
                                                                        m_dir->path() + u"/after/"_s));
    const QStringList copies = QDir(QFileInfo(savedBefore).path()).entryList(QDir::Files);
    QCOMPARE(QDir(QFileInfo(savedAfter).path()).entryList(QDir::Files), copies);
    for (const QString& copy : copies) {
        const QByteArray bytes = ReadAll(QFileInfo(savedAfter).path() + u'/' + copy);
        QCOMPARE(bytes, ReadAll(QFileInfo(savedBefore).path() + u'/' + copy));
        QVERIFY2(bytes != "PRIVATE KEY", qPrintable(copy));
    }
    if (linkOut)
        QVERIFY2(messagesBefore.join(u'\n').contains(u"指向申报文件夹之外的链接"_s), qPrintable(messagesBefore.join(u'\n')));
}

// A draft that the earlier version left (the template's records, the window's state in "attach",
// no state file) is restored as it was then.
void TestDraftsWindow::restore_draftOfTheEarlierVersion()
{
    TOperateXML earlier;
    QVERIFY(earlier.LoadFromFile(m_exe + u"Quorvel.xml"_s));
    earlier.SetValue(u"itemName"_s, u"旧版草稿"_s);
    for (const auto& [record, value] : {std::pair{u"industry"_s, u"00"_s}, std::pair{u"drainage"_s, u"00"_s},
                                        std::pair{u"itemAreaCity"_s, u"0101"_s}})
        earlier.SetValue(record, value); // as that version wrote every field
    earlier.SetValue(u"attach"_s, Drafts::EncodeWindowState({0, 1, {{u"手写"_s, {}, {}}},
                                                            {{u"edtItemName"_s, u"旧版草稿"_s, false, false}}, {}, {}}));
    QVERIFY(QDir().mkpath(m_drafts));
    QVERIFY(earlier.SaveToFile(m_drafts + u"/earlier.xml"_s));

    Run run(m_exe, {MsgResult::Yes});
    const QList<Platform::DialogRequest> asked = run.dialogs.takeRequests();
    QVERIFY2(asked.size() == 1, qPrintable(asked.last().text));
    QVERIFY2(asked.first().text.contains(u"“旧版草稿”"_s), qPrintable(asked.first().text));
    QCOMPARE(run->edtItemName->text(), u"旧版草稿"_s);
    QCOMPARE(run->edtAttach->text(), u"手写"_s);
    QCOMPARE(run->cbTableType->currentIndex(), 1);
    QCOMPARE(drafts(), QStringList{u"earlier.xml"_s}); // kept until the next save
}

// The year list takes a typed year as well as an item; a restored window shows either as it stood.
void TestDraftsWindow::restore_yearAsShown_data()
{
    QTest::addColumn<QString>("year");
    QTest::newRow("an item") << u"2012"_s;
    QTest::newRow("a typed year not in the list") << u"2005"_s;
}

void TestDraftsWindow::restore_yearAsShown()
{
    QFETCH(QString, year);
    {
        Run first(m_exe);
        first->cbApplyTime->setShownText(year);
        first->edtItemName->setText(u"年度"_s);
        QTRY_COMPARE_WITH_TIMEOUT(draftValue(u"applyTime"_s), year, 5000);
        QTest::qWait(2300); // the last change has reached the draft
    }
    Run second(m_exe, {MsgResult::Yes});
    QCOMPARE(second.dialogs.takeRequests().size(), 1);
    QCOMPARE(second->cbApplyTime->shownText(), year);
}

void TestDraftsWindow::ends_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("kept");
    QTest::newRow("exit button") << u"exit"_s << false;
    QTest::newRow("close box") << u"close"_s << false;
    QTest::newRow("session ends") << u"quit"_s << false;
    QTest::newRow("save") << u"save"_s << false;
    // A save that wrote nothing leaves the changes unsaved.
    QTest::newRow("save cancelled") << u"save cancelled"_s << true;
    QTest::newRow("save without a folder") << u"save refused"_s << true;
    QTest::newRow("clear, yes") << u"clear yes"_s << false;
    QTest::newRow("clear, no") << u"clear no"_s << true;
}

void TestDraftsWindow::ends()
{
    QFETCH(QString, end);
    QFETCH(bool, kept);
    {
        Run first(m_exe);
        fill(first, u"0:1"_s);
        QTRY_COMPARE(drafts().size(), 1);
        first.dialogs.clear();
        if (end == u"exit") {
            first->tbnClose->click();
        } else if (end == u"close") {
            first->close();
        } else if (end == u"quit") {
            // What a session's end or a quit without a close signals.
            QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        } else if (end == u"save") {
            QVERIFY(QFileInfo::exists(save(first, m_dir->path() + u"/saved"_s)));
        } else if (end == u"save cancelled") {
            const QString source = m_dir->path() + u"/drawing.bin"_s;
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(4 * 1024 * 1024));
            file.close();
            first.dialogs.answerOpen(source);
            first->btnLlClick(first->btnLl);
            QTRY_COMPARE(drafts().size(), 1);
            Storage::SetCopyPaceForTesting(2 * 1024 * 1024);
            first.dialogs.answerProgress(2);
            const QString path = save(first, m_dir->path() + u"/saved"_s);
            Storage::SetCopyPaceForTesting(0);
            QCOMPARE(first.dialogs.messages(), QStringList{u"已取消保存，未写入任何文件。"_s});
            QVERIFY(!QFileInfo::exists(path));
        } else if (end == u"save refused") {
            QFile below(m_dir->path() + u"/file"_s);
            QVERIFY(below.open(QIODevice::WriteOnly));
            below.close();
            first.dialogs.answerSave(below.fileName() + u"/chosen.xml"_s);
            first.dialogs.answerMessage(MsgResult::Ok);
            first->tbnSaveClick();
            QCOMPARE(first.dialogs.requests().last().icon, Platform::MsgIcon::Warning);
        } else {
            first.dialogs.answerMessage(end == u"clear yes" ? MsgResult::Yes : MsgResult::No);
            first->btnCutClick();
        }
        QCOMPARE(drafts().size(), kept ? 1 : 0);
        QTest::qWait(2200); // a change that the end itself made writes nothing afterwards
        QCOMPARE(drafts().size(), kept ? 1 : 0);
    }
    Run next(m_exe, kept ? QList{MsgResult::No} : QList<MsgResult>{});
    QCOMPARE(next.dialogs.requests().size(), kept ? 1 : 0);
    QVERIFY(next.dialogs.unexpected().isEmpty());
}

void TestDraftsWindow::secondProgram_asksNothing()
{
    Run first(m_exe);
    first->edtItemName->setText(u"第一个"_s);
    QTRY_COMPARE(drafts().size(), 1);
    const QByteArray draft = ReadAll(draftPath());

    Run second(m_exe);
    QTest::qWait(100);
    QVERIFY(second.dialogs.requests().isEmpty());
    QCOMPARE(ReadAll(draftPath()), draft);
    QCOMPARE(second->edtItemName->text(), QString());
    // Each keeps its own.
    second->edtItemName->setText(u"第二个"_s);
    QTRY_COMPARE(drafts().size(), 2);
}

void TestDraftsWindow::severalDrafts_newestOfferedOthersKept()
{
    {
        Run older(m_exe);
        Run newer(m_exe);
        older->edtItemName->setText(u"较早"_s);
        newer->edtItemName->setText(u"较晚"_s);
        QTRY_COMPARE(drafts().size(), 2);
        QTest::qWait(100);
        for (const QString& name : drafts()) {
            const bool isOlder = ReadAll(m_drafts + u'/' + name).contains(u"较早"_s.toUtf8());
            QFile file(m_drafts + u'/' + name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime(QDate(2024, 3, 5), isOlder ? QTime(9, 0, 0) : QTime(10, 0, 0)),
                                     QFileDevice::FileModificationTime));
        }
    }
    {
        Run third(m_exe, {MsgResult::Yes});
        QCOMPARE(third.dialogs.requests().size(), 1);
        QCOMPARE(third.dialogs.requests().first().text, Offer(u"较晚"_s, u"2024-03-05 10:00:00"_s));
        QCOMPARE(third->edtItemName->text(), u"较晚"_s);
        QCOMPARE(drafts().size(), 2); // the other one stays
        third->close();
    }
    QCOMPARE(drafts().size(), 1);
    Run fourth(m_exe, {MsgResult::Yes});
    QCOMPARE(fourth.dialogs.requests().first().text, Offer(u"较早"_s, u"2024-03-05 09:00:00"_s));
    QCOMPARE(fourth->edtItemName->text(), u"较早"_s);
}

void TestDraftsWindow::unrestorable_keptAsideAndReported_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason"); // a part of the message
    QTest::newRow("cut short") << u"cut"_s << u"无法读取申报文件"_s;
    QTest::newRow("a state of another document") << u"state"_s << u"不属于这份草稿"_s;
    QTest::newRow("a value that does not read") << u"value"_s << u"所属行业"_s;
}

void TestDraftsWindow::unrestorable_keptAsideAndReported()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    QString name;
    QString aside;
    {
        Run first(m_exe);
        fill(first, u"0:1"_s);
        QTRY_COMPARE(drafts().size(), 1);
        QTest::qWait(2300);
        name = drafts().first();
    }
    QByteArray bytes = ReadAll(m_drafts + u'/' + name);
    if (damage == u"cut")
        bytes.truncate(bytes.size() / 2);
    else if (damage == u"state")
        bytes.replace("法人", "法定代表人");
    else
        bytes.replace("<value>15</value>", "<value>十五</value>");
    WriteAll(m_drafts + u'/' + name, bytes);
    if (damage == u"value")
        Restate(m_drafts + u'/' + name);

    {
        Run second(m_exe, {MsgResult::Yes, MsgResult::Ok});
        QVERIFY(second.dialogs.unexpected().isEmpty());
        QTRY_COMPARE(second.dialogs.requests().size(), 2);
        const Platform::DialogRequest report = second.dialogs.requests().at(1);
        QCOMPARE(report.icon, Platform::MsgIcon::Warning);
        QVERIFY2(report.text.contains(reason), qPrintable(report.text));
        QVERIFY2(report.text.contains(u".unrestorable"_s), qPrintable(report.text));
        // Nothing of it reached the window.
        QCOMPARE(second->edtItemName->text(), QString());
        QCOMPARE(second->AttachmentRowCount(), 1);
        QVERIFY(drafts().isEmpty());
        const QStringList kept = QDir(m_drafts).entryList({u"*.unrestorable"_s}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(ReadAll(m_drafts + u'/' + kept.first()), bytes);
        QVERIFY(QString::fromUtf8(ReadAll(m_drafts + u'/' + kept.first() + u".txt"_s)).contains(reason));
        aside = m_drafts + u'/' + kept.first();
    }
    Run third(m_exe);
    QVERIFY(third.dialogs.requests().isEmpty());
    // The state is kept with the draft, by the next start as well.
    QVERIFY(QFileInfo::exists(aside + u".state.json"_s));
}

void TestDraftsWindow::writeFailure_aLineOnceThenRecovers()
{
    // The data folder cannot be made: a file stands where it would be.
    const QString blocker = m_dir->path() + u"/data"_s;
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    Run run(m_exe);
    auto* line = run->findChild<QLabel*>(u"lbDraftState"_s);
    QVERIFY(line);
    QVERIFY(!line->isVisible());
    run->edtItemName->setText(u"一"_s);
    QTRY_VERIFY(line->isVisible());
    QVERIFY2(line->text().contains(m_drafts), qPrintable(line->text()));
    const QString shown = line->text();
    // Typing goes on; the write is tried again, and reported no more.
    for (const QString& text : {u"一二"_s, u"一二三"_s}) {
        run->edtItemName->setText(text);
        QTest::qWait(2100);
    }
    QCOMPARE(line->text(), shown);
    QVERIFY(run.dialogs.requests().isEmpty());

    QVERIFY(QFile::remove(blocker));
    QTRY_VERIFY_WITH_TIMEOUT(!line->isVisible(), 5000); // the retry succeeds without a further change
    QCOMPARE(draftValue(u"itemName"_s), u"一二三"_s);
}

void TestDraftsWindow::changes_draftAtMostEveryTwoSeconds_storeUntouched()
{
    Run run(m_exe);
    QVERIFY(drafts().isEmpty()); // the start-up itself is no change
    QTest::qWait(200);
    QVERIFY(drafts().isEmpty());

    run->edtItemName->setText(u"甲"_s);
    QTRY_COMPARE_WITH_TIMEOUT(draftValue(u"itemName"_s), u"甲"_s, 1000);
    run->edtItemName->setText(u"甲乙"_s);
    QTest::qWait(1200);
    QCOMPARE(draftValue(u"itemName"_s), u"甲"_s); // not yet: one write per two seconds
    QTRY_COMPARE_WITH_TIMEOUT(draftValue(u"itemName"_s), u"甲乙"_s, 2000);
    // A list choice, an added row: each a change.
    choose(run.w(), run->cbDrainage, 3);
    QTRY_COMPARE_WITH_TIMEOUT(draftValue(u"drainage"_s), u"03"_s, 3000);
    run->dxButton1->click();
    QTRY_VERIFY_WITH_TIMEOUT(ReadAll(Drafts::StatePathOf(draftPath())).contains(R"([["",""],["",""]])"), 3000);

    // The window's own store is the template still: what a later save writes is its business.
    QCOMPARE(run->Store->GetValue(u"itemName"_s), QString());
    QCOMPARE(run->Store->GetValue(u"drainage"_s), QString());
}

void TestDraftsWindow::slowDisk_windowAnswersWhileTheDraftIsWritten()
{
    // Every flush to the disk takes a second, as on a disk busy with a large copy.
    Storage::SetSyncDelayForTesting(1000);
    const auto normalDisk = qScopeGuard([] { Storage::SetSyncDelayForTesting(0); });
    Run run(m_exe);
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setInterval(5);
    connect(&tick, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    sinceTick.start();
    tick.start();

    run->edtItemName->setText(u"慢"_s);
    QTRY_COMPARE_WITH_TIMEOUT(draftValue(u"itemName"_s), u"慢"_s, 8000);
    QTest::qWait(50); // the ticks that were due come now
    QVERIFY2(longestGap < 300, qPrintable(QString::number(longestGap)));

    // Closed while a write is under way: the draft still ends with the window.
    run->edtItemName->setText(u"慢慢"_s);
    QTest::qWait(2300);
    run->close();
    QVERIFY(drafts().isEmpty());
    QTest::qWait(1200);
    QVERIFY(drafts().isEmpty());
}

QTEST_MAIN(TestDraftsWindow)
#include "test_drafts_window.moc"
