// The load command: a saved declaration chosen from the list of saved files comes back into the
// window's controls; failures stop it with their message; attachment rows and their paths are
// rebuilt from the loaded declaration alone.
#include "declaration/DeclarationFields.h"
#include "forms/UnitListFile.h"
#include "platform/Application.h"
#include "platform/ApplicationTesting.h"
#include "platform/HeaderBanner.h"
#include "testing/TestSystem.h"
#include "testing/WindowFixture.h"
#include "text_rules/TextRules.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

using Values = QMap<QString, QString>;
// "control" or "control.aspect" -> expected; aspects: text (default; a picker gives its date), index,
// shown, enabled.
using Checks = QList<QPair<QString, QString>>;

// Text of the one box a successful load shows. Tests compare it with the whole list of recorded
// messages, so any further message fails them as well.
const QString Completed = u"加载数据文件完成！"_s;

// A declaration as the save command writes it: point-source page, three attachments.
Values SavedDeclaration()
{
    // The values are chosen to be told apart after loading: the two pages' investment records
    // differ (300 and 500 against 77 and 88), and `Otherindustry` is filled although industry 05
    // does not use it. Being a QMap, the result is ordered by record name and not as listed here,
    // and the keys are case sensitive: `PreCod` and `aftCod` are spelt as they must be found.
    return {
        {u"applyTime"_s, u"2009"_s},
        {u"itemName"_s, u"太湖水厂改造"_s},
        {u"itemTakeDept"_s, u"无锡水务公司"_s},
        {u"artMan"_s, u"张三"_s},
        {u"itemPrincipal"_s, u"李四"_s},
        {u"principalTel"_s, u"0510-1234567"_s},
        {u"principalPhone"_s, u"13900000000"_s},
        {u"principalEmail"_s, u"li@example.com"_s},
        {u"principalFax"_s, u"0510-7654321"_s},
        {u"industry"_s, u"05"_s},
        {u"Otherindustry"_s, u"未用的行业"_s},
        {u"drainage"_s, u"03"_s},
        {u"itemAreaCity"_s, u"0204"_s},
        {u"itemSort"_s, u"0103"_s},
        {u"projectReadyDone"_s, u"60"_s},
        {u"investReadyDone"_s, u"45.5"_s},
        {u"projectState"_s, u"设备安装阶段"_s},
        {u"firstPassTime"_s, QString()},
        {u"researchPassTime"_s, QString()},
        {u"invest"_s, u"1200.5"_s},
        {u"factInvest"_s, u"800"_s},
        {u"declareBonus"_s, u"150.00"_s},
        {u"keyTechnic"_s, u"膜生物反应器\n第二行 & <标记>"_s},
        {u"itemContentSize"_s, u"日处理五万吨"_s},
        {u"itemBegainTime"_s, u"2008-12-05"_s},
        {u"finishTime"_s, u"2010-06-30"_s},
        {u"constructDept"_s, u"建设单位"_s},
        {u"zxType"_s, u"1"_s},
        {u"sqType"_s, u"0"_s},
        {u"aftCod"_s, u"20"_s},
        {u"cleCod"_s, u"80"_s},
        {u"preSo"_s, u"50"_s},
        {u"aftSo"_s, u"10"_s},
        {u"cleSo"_s, u"40"_s},
        {u"preNh"_s, u"9"_s},
        {u"aftNh"_s, u"3"_s},
        {u"cleNh"_s, u"6"_s},
        {u"otherBenefit"_s, u"减少异味"_s},
        {u"pollgovInvest"_s, u"300"_s},
        {u"protgovInvest"_s, u"77"_s},
        {u"licenceId"_s, u"320200000012345"_s},
        {u"checkDept"_s, u"市环保局"_s},
        {u"itemBackground"_s, u"背景"_s},
        {u"phaseFruit"_s, u"阶段成果"_s},
        {u"bankProvide"_s, u"200"_s},
        {u"pollselfPrepare"_s, u"500"_s},
        {u"protselfPrepare"_s, u"88"_s},
        {u"PreCod"_s, u"100"_s},
        {u"envBenefit"_s, u"环境效益"_s},
        {u"planProjectName"_s, u"太湖治理规划"_s},
        {u"attach"_s, u"批复.pdf;可研.doc;图纸.dwg"_s},
        {u"TableType"_s, u"点源类"_s},
    };
}

// Returns `values` with `changes` laid over it: a record that exists is replaced, a new one is
// added. `values` is taken by value, so the caller's declaration stays as it was. A record cannot
// be removed this way; `failuresStopTheLoad` uses the marker `<drop>` for that.
Values With(Values values, const Values& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

// Writes `values` as a declaration file in the records layout.
QString WriteDeclaration(const QString& folder, const Values& values)
{
    // Creates missing parent folders too and succeeds when the folder is already there.
    QDir().mkpath(folder);
    QString xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<declaration>\n"_s;
    // Names and values are escaped, because a raw `&` or `<` would end the well-formed XML: `第二行 &
    // <标记>` is written as `第二行 &amp; &lt;标记&gt;`. A line break inside a value goes into the file
    // as it is.
    for (auto it = values.begin(); it != values.end(); ++it)
        xml += u"  <record name=\""_s + it.key().toHtmlEscaped() +
               u"\"><description>d</description><value>"_s + it.value().toHtmlEscaped() +
               u"</value><maxLength/></record>\n"_s;
    xml += u"</declaration>\n"_s;
    // The file name is fixed, so a second call with the same folder replaces the first
    // declaration.
    const QString path = folder + u"/declaration.xml"_s;
    QFile file(path);
    // QVERIFY leaves a function with a plain `return`, which does not compile in one that returns
    // a value, so a failure to write ends the whole run here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the declaration");
    // The bytes must be UTF-8, since the XML header written above names that encoding.
    file.write(xml.toUtf8());
    // The file is flushed and closed when `file` goes out of scope, before the caller can use the
    // path.
    return path;
}

// Replaces the list of saved files in the fixture's folder: one UTF-8 path per line, each ended by
// CR LF. The order of `paths` is the order of the file, so with a single path the chooser's first
// item is that declaration.
void WriteSavedList(WindowFixture& f, const QStringList& paths)
{
    QFile file(f.path(u"SavePath.txt"_s));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write SavePath.txt");
    for (const QString& path : paths)
        file.write(path.toUtf8() + "\r\n");
}

// Answers the chooser with its first item and OK.
void ChooseFirst(Platform::DialogRecorder& dialogs)
{
    // The answer is only queued here and runs when the next modal dialog opens. The cast is
    // unchecked, so that dialog must be the list of saved files; queue this directly before the
    // call that opens it.
    dialogs.answerModal([](QDialog& dialog) {
        auto& chooser = static_cast<TfrmListFile&>(dialog);
        // With an empty list nothing is selected and OK is clicked all the same, so the caller
        // sees how the window deals with that.
        if (chooser.ItemCount() > 0)
            chooser.SelectItem(0);
        // The click sets the dialog's result, which is then handed back as the answer; reading it
        // before the click would give the result of a dialog not yet answered.
        chooser.btnOK->click();
        return dialog.result();
    });
}

// Like `ChooseFirst`, but leaves through the cancel button without touching the selection.
void ChooseCancel(Platform::DialogRecorder& dialogs)
{
    dialogs.answerModal([](QDialog& dialog) {
        static_cast<TfrmListFile&>(dialog).btnCancel->click();
        return dialog.result();
    });
}

// Lists `path` as the only saved file and loads it, answering the one message box expected.
bool LoadFile(WindowFixture& f, const QString& path)
{
    // The list and both answers have to be in place before `LoadDeclaration` starts, because the
    // dialogs come up while it runs. The message box is answered with OK whether it reports
    // success or a warning; callers tell the two apart by the return value and the recorded
    // messages.
    WriteSavedList(f, {path});
    ChooseFirst(f.dialogs);
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    return f->LoadDeclaration();
}

// Reads one aspect of a control as text, so that checks on lists, dates, edits and pages can stand
// in one table. `cbIndustry.index` is split into the name `cbIndustry` and the aspect `index`; a
// key without a dot, such as `edtInvest`, asks for the text.
QString Actual(TfrmMain& w, const QString& key)
{
    const QString name = key.section(u'.', 0, 0);
    const QString aspect = key.contains(u'.') ? key.section(u'.', 1) : u"text"_s;
    QWidget* control = w.findChild<QWidget*>(name);
    // A missing or unsuitable control gives a text in angle brackets instead of a crash, so the
    // failed comparison names the control.
    if (!control)
        return u"<no control %1>"_s.arg(name);
    // `isHidden` tells whether the control itself was hidden. `isVisible` would also be false for
    // a control on the page not in front or in a window that is not shown, and could not tell
    // those cases apart.
    if (aspect == u"shown")
        return control->isHidden() ? u"no"_s : u"yes"_s;
    // A control also counts as disabled when one of its parents is disabled.
    if (aspect == u"enabled")
        return control->isEnabled() ? u"yes"_s : u"no"_s;
    // For a stack of pages the text is the number of the page in front, counted from 0; this is
    // how `Notebook1` is checked.
    if (auto* pages = qobject_cast<QStackedWidget*>(control))
        return QString::number(pages->currentIndex());
    // A list without a selection has the index -1. The index is the sharper check there, since the
    // text alone does not say whether nothing or an empty item is chosen.
    if (auto* list = qobject_cast<QComboBox*>(control))
        return aspect == u"index" ? QString::number(list->currentIndex()) : list->currentText();
    // The picker's date is put into the same year-month-day form as the expected values,
    // independent of the format the picker displays.
    if (auto* picker = qobject_cast<QDateEdit*>(control))
        return TextRules::DateText(picker->date());
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        return memo->toPlainText();
    return u"<unknown kind of %1>"_s.arg(name);
}

// Stops at the first control that differs and names it with both texts. QVERIFY2 returns from this
// helper only, so a caller goes on with its next statement although the test is already marked as
// failed.
void VerifyChecks(TfrmMain& w, const Checks& checks)
{
    for (const auto& [key, expected] : checks) {
        const QString actual = Actual(w, key);
        QVERIFY2(actual == expected, qPrintable(u"%1: \"%2\", expected \"%3\""_s.arg(key, actual, expected)));
    }
}

// The texts of the attachment rows from top to bottom. Row 0 is the fixed edit `edtAttach`; row n
// after it is found by the name `edtAttach` followed by n, so three rows are `edtAttach`,
// `edtAttach1` and `edtAttach2`. A gap in the numbering shows up as `<missing row>`.
QStringList RowTexts(TfrmMain& w)
{
    QStringList texts{w.edtAttach->text()};
    for (int row = 1; row < w.AttachmentRowCount(); ++row) {
        auto* edit = w.panTop->findChild<QLineEdit*>(u"edtAttach"_s + QString::number(row));
        texts << (edit ? edit->text() : u"<missing row>"_s);
    }
    return texts;
}

// The order in which Tab visits the inputs of panTop, from edtItemName on.
QStringList TabChain(TfrmMain& w)
{
    QStringList names;
    QWidget* at = w.edtItemName;
    // The focus chain is a ring, so the walk ends when it is back at `edtItemName`. The bound of
    // 400 steps ends it also for a ring that does not lead back there.
    for (int guard = 0; guard < 400 && at; ++guard) {
        // The chain holds widgets of the whole window, including those that Tab skips; only the
        // ones inside `panTop` that accept Tab are kept. A name is listed once, at its first
        // place.
        if (w.panTop->isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) &&
            !names.contains(at->objectName()))
            names << at->objectName();
        at = at->nextInFocusChain();
        if (at == w.edtItemName)
            break;
    }
    return names;
}

// Where the rows and the sections around them stand, for comparing two windows. The rows are
// found by name among panTop's children and placed in panTop's coordinates (they may stand in
// groups inside it); the sections in their own parents'.
QStringList RowLayout(TfrmMain& w)
{
    // Gives a control's name, position and size as one text, so that two windows are compared as
    // lists and the first differing entry shows which control moved.
    const auto at = [&w](const QWidget* control) {
        if (!control)
            return u"<missing>"_s;
        // `geometry` is relative to the direct parent. The offsets of the groups between the
        // control and `panTop` are added up: a row at 10,5 in a group at 0,300 is reported at
        // 10,305. How rows are divided into groups therefore does not matter, only where they end
        // up. For a control outside `panTop` the loop does not run and its own parent's
        // coordinates stay.
        QRect r = control->geometry();
        for (const QWidget* group = control->parentWidget(); group && group != w.panTop &&
                                                             w.panTop->isAncestorOf(group);
             group = group->parentWidget())
            r.translate(group->pos());
        return u"%1 %2,%3 %4x%5"_s.arg(control->objectName())
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height());
    };
    QStringList layout{u"rows %1"_s.arg(w.AttachmentRowCount())};
    // Each row adds three entries: the edit's place, its text and the place of its browse button.
    // Row 0 has no number in its names (`edtAttach`, `btnLl`), later rows do (`edtAttach1`,
    // `btnLl1`).
    for (int row = 0; row < w.AttachmentRowCount(); ++row) {
        const QString number = row == 0 ? QString() : QString::number(row);
        auto* edit = w.panTop->findChild<QLineEdit*>(u"edtAttach"_s + number);
        layout << at(edit) << (edit ? edit->text() : QString())
               << at(w.panTop->findChild<QPushButton*>(u"btnLl"_s + number));
    }
    // The controls have different classes; the casts give the braced list the single element type
    // that the loop needs.
    for (const QWidget* control :
         {static_cast<QWidget*>(w.panTop), static_cast<QWidget*>(w.Shape3), static_cast<QWidget*>(w.Shape13),
          static_cast<QWidget*>(w.spTopFrame), static_cast<QWidget*>(w.FlatPanel1),
          static_cast<QWidget*>(w.Notebook1), static_cast<QWidget*>(w.dxDNScrollBox1Contents)})
        layout << at(control);
    // The scroll range shows whether the scrolled contents have grown along with the rows, which
    // the sections' own geometry does not tell.
    layout << u"scroll range %1"_s.arg(w.dxDNScrollBox1->verticalScrollBar()->maximum());
    return layout;
}

} // namespace

// Runs the load command against a real window with recorded dialogs. The class has no state: every
// test builds its own `WindowFixture`, because a control that the load leaves alone must still
// show its start value, and several checks rest on that.
class TestLoad : public QObject
{
    Q_OBJECT

private slots:
    void fillsEveryControlFromItsRecord();
    void edgeCases_data();
    void edgeCases();
    void failuresStopTheLoad_data();
    void failuresStopTheLoad();
    void attachmentsResolveInsideTheDeclarationFolder_data();
    void attachmentsResolveInsideTheDeclarationFolder();
    void loadingReplacesEarlierRowsAndEntries();
    void loadedRowsMatchRowsAddedOneByOne_data();
    void loadedRowsMatchRowsAddedOneByOne();
    void storedDatesReadWhateverTheLocale();
    void foreignFileInAnotherEncodingAndOrder();
    void toolbarButtonRunsTheLoad();
    void openedFileLoadsAsAChosenEntry_data();
    void openedFileLoadsAsAChosenEntry();
    void openDialogCancelledChangesNothing();
    void roundTripThroughSaveClearLoadSave_data();
    void roundTripThroughSaveClearLoadSave();
    void receivedFolderSavedAgain_data();
    void receivedFolderSavedAgain();
    void attachmentCountIsLimited_data();
    void attachmentCountIsLimited();
};

// Loads one complete declaration and looks at nearly every control, so a record that goes to the
// wrong control or to none is found here. The variants of single records are in `edgeCases_data`.
void TestLoad::fillsEveryControlFromItsRecord()
{
    WindowFixture f;
    const QString path = WriteDeclaration(f.path(u"decl"_s), SavedDeclaration());
    QVERIFY(LoadFile(f, path));
    // One message and nothing else: a load that also warned about some record would fail here.
    QCOMPARE(f.dialogs.messages(), QStringList{Completed});
    QCOMPARE(f.dialogs.requests().last().icon, Platform::MsgIcon::Information);
    QVERIFY(f.dialogs.unexpected().isEmpty());

    // Codes are read in two ways. Industry `05` and drainage `03` are the list index itself, 5 and
    // 3. City, county and category count from 1: `0204` is the second city, 无锡, with its fourth
    // county, and the last two digits of item sort `0103` give index 2. Since `zxType` is 1, page
    // 0 is in front and the `poll` records are shown, 300 and 500.
    VerifyChecks(f.w(), {
                            {u"cbApplyTime"_s, u"2009"_s},
                            {u"edtItemName"_s, u"太湖水厂改造"_s},
                            {u"edtItemTakeDept"_s, u"无锡水务公司"_s},
                            {u"edtArtMan"_s, u"张三"_s},
                            {u"edtItemPrincipal"_s, u"李四"_s},
                            {u"edtPrincipalTel"_s, u"0510-1234567"_s},
                            {u"edtPrincipalPhone"_s, u"13900000000"_s},
                            {u"edtPrincipalEmail"_s, u"li@example.com"_s},
                            {u"edtPrincipalFax"_s, u"0510-7654321"_s},
                            {u"cbIndustry.index"_s, u"5"_s},
                            {u"edtIndustry.shown"_s, u"no"_s},
                            {u"cbDrainage.index"_s, u"3"_s},
                            {u"cbItemAreaCity"_s, u"无锡"_s},
                            {u"cbItemCounty"_s, u" 宜兴市"_s},
                            {u"edtInvest"_s, u"1200.5"_s},
                            {u"edtFactInvest"_s, u"800"_s},
                            {u"edtDeclareBonus"_s, u"150.00"_s},
                            {u"meKeyTechnic"_s, u"膜生物反应器\n第二行 & <标记>"_s},
                            {u"meItemContentSize"_s, u"日处理五万吨"_s},
                            {u"edtConstructDept"_s, u"建设单位"_s},
                            {u"edtAttach"_s, u"批复.pdf"_s},
                            {u"edtAttach1"_s, u"可研.doc"_s},
                            {u"edtAttach2"_s, u"图纸.dwg"_s},
                            {u"dtpItemBegainTime"_s, u"2008-12-05"_s},
                            {u"edtItemBegainTime"_s, u"2008-12-05"_s},
                            {u"dtpFinishTime"_s, u"2010-06-30"_s},
                            {u"edtFinishTime"_s, u"2010-06-30"_s},
                            {u"cbTableType.index"_s, u"1"_s},
                            {u"cbZxType.index"_s, u"0"_s},
                            {u"cbItemSort.index"_s, u"2"_s},
                            {u"cbItemSort.shown"_s, u"yes"_s},
                            {u"cbItemSort1.shown"_s, u"no"_s},
                            {u"Notebook1"_s, u"0"_s},
                            {u"cbProjectState1"_s, u"设备安装阶段"_s},
                            {u"edtProjectState1.enabled"_s, u"no"_s},
                            {u"edtProjectReadyDone1"_s, u"60"_s},
                            {u"edtInvestReadyDone1"_s, u"45.5"_s},
                            {u"edtGovInvest"_s, u"300"_s},
                            {u"edtSelfPrepare"_s, u"500"_s},
                            {u"edtAftCod"_s, u"20"_s},
                            {u"edtCleCod"_s, u"80"_s},
                            {u"edtPreSo"_s, u"50"_s},
                            {u"edtAftSo"_s, u"10"_s},
                            {u"edtCleSo"_s, u"40"_s},
                            {u"edPreNh"_s, u"9"_s},
                            {u"edtAftNh"_s, u"3"_s},
                            {u"edtCleNh"_s, u"6"_s},
                            {u"meOtherBenefit"_s, u"减少异味"_s},
                            {u"edtIicenceId"_s, u"320200000012345"_s},
                            {u"edtCheckDept"_s, u"市环保局"_s},
                            {u"meItemBackground"_s, u"背景"_s},
                            {u"edtPhaseFruit"_s, u"阶段成果"_s},
                            {u"edtBankProvide"_s, u"200"_s},
                            {u"edtPreCod"_s, u"100"_s},
                            {u"HJXYEdt"_s, u"环境效益"_s},
                            {u"edtPlanningName"_s, u"太湖治理规划"_s},
                            {u"edtFirstPassTime"_s, QString()},
                            {u"edtResearchPassTime"_s, QString()},
                            // The other page's branch is not read.
                            {u"edtGovInvest1"_s, QString()},
                            {u"edtSelfPrepare1"_s, QString()},
                            {u"cbProjectState.index"_s, u"-1"_s},
                        });
    // `批复.pdf;可研.doc;图纸.dwg` is split at the semicolons into three names; the first takes the
    // fixed row and two rows are added.
    QCOMPARE(f->AttachmentRowCount(), 3);
}

// Each row lays its changes over `SavedDeclaration` and lists only the controls that the changed
// records concern. All of these loads succeed: a code that is an integer but lies outside its list
// leaves the list without a selection and is not reported. Records that stop the load are in
// `failuresStopTheLoad_data`.
void TestLoad::edgeCases_data()
{
    QTest::addColumn<Values>("changes");
    QTest::addColumn<Checks>("checks");

    QTest::newRow("zxType 1: point-source page whatever the category")
        << Values{{u"zxType"_s, u"1"_s}, {u"itemSort"_s, u"0104"_s}}
        << Checks{{u"Notebook1"_s, u"0"_s}, {u"cbTableType"_s, u"点源类"_s}, {u"cbItemSort.index"_s, u"3"_s}};
    // With `zxType` 2 the `prot` records are used, 77 and 88, and the shared records for progress
    // and stage go to this page's controls. The counterparts on page 0 must stay empty.
    QTest::newRow("zxType 2: public-welfare page whatever the category")
        << Values{{u"zxType"_s, u"2"_s}, {u"itemSort"_s, u"0102"_s}, {u"protgovInvest"_s, u"77"_s}}
        << Checks{{u"Notebook1"_s, u"1"_s},
                  {u"cbTableType"_s, u"公益类"_s},
                  {u"edtGovInvest1"_s, u"77"_s},
                  {u"edtSelfPrepare1"_s, u"88"_s},
                  {u"edtProjectReadyDone"_s, u"60"_s},
                  {u"edtInvestReadyDone"_s, u"45.5"_s},
                  {u"cbProjectState"_s, u"设备安装阶段"_s},
                  {u"edtGovInvest"_s, QString()},
                  {u"edtProjectReadyDone1"_s, QString()}};
    QTest::newRow("itemSort 0103, type 0") << Values{{u"itemSort"_s, u"0103"_s}, {u"sqType"_s, u"0"_s}}
                                           << Checks{{u"cbItemSort"_s, u"点源提标"_s},
                                                     {u"cbItemSort.shown"_s, u"yes"_s},
                                                     {u"cbItemSort1.shown"_s, u"no"_s}};
    // Category digits `00` less 1 give -1, which for a list means no selection.
    QTest::newRow("itemSort 0100 leaves no category")
        << Values{{u"itemSort"_s, u"0100"_s}, {u"sqType"_s, u"0"_s}}
        << Checks{{u"cbItemSort.index"_s, u"-1"_s}};
    // `sqType` decides which of the two category lists is used: with 1 it is `cbItemSort1`, where
    // `03` selects index 2. The other list is hidden and gets no selection.
    QTest::newRow("itemSort 0203, type 1") << Values{{u"itemSort"_s, u"0203"_s}, {u"sqType"_s, u"1"_s}}
                                           << Checks{{u"cbItemSort1.index"_s, u"2"_s},
                                                     {u"cbItemSort1.shown"_s, u"yes"_s},
                                                     {u"cbItemSort.shown"_s, u"no"_s},
                                                     {u"cbItemSort.index"_s, u"-1"_s}};
    // The record ends after the first two digits, so there is no category to read and the step is
    // skipped. A missing county in `itemAreaCity` is treated differently: it stops the load.
    QTest::newRow("itemSort without category digits changes nothing")
        << Values{{u"itemSort"_s, u"01"_s}}
        << Checks{{u"cbItemSort.index"_s, u"-1"_s}, {u"cbZxType.index"_s, u"0"_s}};
    // An empty `sqType` is accepted as no type, unlike an empty industry, which is an error.
    // Without a type there is no list that the category `03` could belong to, so it is dropped.
    QTest::newRow("empty sqType: no type, category ignored")
        << Values{{u"sqType"_s, QString()}, {u"itemSort"_s, u"0103"_s}}
        << Checks{{u"cbZxType.index"_s, u"-1"_s}, {u"cbItemSort.index"_s, u"-1"_s}};
    QTest::newRow("sqType out of range: no type, no message")
        << Values{{u"sqType"_s, u"5"_s}}
        << Checks{{u"cbZxType.index"_s, u"-1"_s}, {u"cbItemSort.index"_s, u"-1"_s}};
    QTest::newRow("itemSort out of range")
        << Values{{u"itemSort"_s, u"0109"_s}} << Checks{{u"cbItemSort.index"_s, u"-1"_s}};
    // `07` is the seventh city and `02` its second county. The blank at the start of ` 宝应县`
    // belongs to the item's text in the list.
    QTest::newRow("itemAreaCity 0702: 扬州, second county")
        << Values{{u"itemAreaCity"_s, u"0702"_s}}
        << Checks{{u"cbItemAreaCity"_s, u"扬州"_s}, {u"cbItemCounty"_s, u" 宝应县"_s}};
    QTest::newRow("itemAreaCity 0708: 扬州's eighth county")
        << Values{{u"itemAreaCity"_s, u"0708"_s}} << Checks{{u"cbItemCounty"_s, u" 维扬区"_s}};
    // The city part is still taken: `13` selects 宿迁, while `99` exceeds its counties and leaves
    // only that list without a selection.
    QTest::newRow("county out of range")
        << Values{{u"itemAreaCity"_s, u"1399"_s}}
        << Checks{{u"cbItemAreaCity"_s, u"宿迁"_s}, {u"cbItemCounty.index"_s, u"-1"_s}};
    // City `00` selects nothing, and so there is no county list in which the valid county `01`
    // could be chosen.
    QTest::newRow("city 00: no city, no counties")
        << Values{{u"itemAreaCity"_s, u"0001"_s}}
        << Checks{{u"cbItemAreaCity.index"_s, u"-1"_s}, {u"cbItemCounty.index"_s, u"-1"_s}};
    // 15 is the last industry, 其他. Only with it is the edit for a typed industry shown and filled
    // from `Otherindustry`.
    QTest::newRow("industry 15 shows edtIndustry with Otherindustry")
        << Values{{u"industry"_s, u"15"_s}, {u"Otherindustry"_s, u"養殖"_s}}
        << Checks{{u"cbIndustry"_s, u"其他"_s},
                  {u"edtIndustry.shown"_s, u"yes"_s},
                  {u"edtIndustry"_s, u"養殖"_s}};
    // `Otherindustry` still has a text in this declaration, but with a listed industry it must not
    // reach the hidden edit.
    QTest::newRow("industry 01 hides edtIndustry") << Values{{u"industry"_s, u"01"_s}}
                                                   << Checks{{u"cbIndustry.index"_s, u"1"_s},
                                                             {u"edtIndustry.shown"_s, u"no"_s},
                                                             {u"edtIndustry"_s, QString()}};
    QTest::newRow("industry out of range")
        << Values{{u"industry"_s, u"16"_s}}
        << Checks{{u"cbIndustry.index"_s, u"-1"_s}, {u"edtIndustry.shown"_s, u"no"_s}};
    // `-3` passes as an integer, so it counts as out of range and not as an error.
    QTest::newRow("drainage out of range")
        << Values{{u"drainage"_s, u"-3"_s}} << Checks{{u"cbDrainage.index"_s, u"-1"_s}};
    // The year is looked up by its text, not used as an index; a year missing from the list leaves
    // it without a selection.
    QTest::newRow("applyTime not in the list")
        << Values{{u"applyTime"_s, u"1999"_s}} << Checks{{u"cbApplyTime.index"_s, u"-1"_s}};
    // The stage is matched by text as well. One that is not in the list selects 其他, and the stored
    // text goes to the memo, which is enabled for editing.
    QTest::newRow("unknown stage: 其他 and an editable memo")
        << Values{{u"projectState"_s, u"试运行阶段"_s}}
        << Checks{{u"cbProjectState1"_s, u"其他"_s},
                  {u"edtProjectState1"_s, u"试运行阶段"_s},
                  {u"edtProjectState1.enabled"_s, u"yes"_s}};
    // Here the stored text is equal to a list item, yet it has to be kept in the memo like any
    // typed stage; otherwise the memo would be empty after loading.
    QTest::newRow("a typed stage reading 其他 stays in the memo")
        << Values{{u"projectState"_s, u"其他"_s}}
        << Checks{{u"cbProjectState1"_s, u"其他"_s},
                  {u"edtProjectState1"_s, u"其他"_s},
                  {u"edtProjectState1.enabled"_s, u"yes"_s}};
    // The stage goes to the controls of the page that `zxType` selects. The pair on the other page
    // keeps its start state: no selection and a disabled memo.
    QTest::newRow("unknown stage on the public-welfare page")
        << Values{{u"zxType"_s, u"2"_s}, {u"projectState"_s, u"试运行阶段"_s}}
        << Checks{{u"cbProjectState"_s, u"其他"_s},
                  {u"edtProjectState"_s, u"试运行阶段"_s},
                  {u"edtProjectState.enabled"_s, u"yes"_s},
                  {u"cbProjectState1.index"_s, u"-1"_s},
                  {u"edtProjectState1.enabled"_s, u"no"_s}};
    QTest::newRow("attach with three names")
        << Values{{u"attach"_s, u"a.pdf;b.doc;c.txt"_s}}
        << Checks{{u"edtAttach"_s, u"a.pdf"_s}, {u"edtAttach1"_s, u"b.doc"_s}, {u"edtAttach2"_s, u"c.txt"_s}};
    QTest::newRow("empty attach") << Values{{u"attach"_s, QString()}} << Checks{{u"edtAttach"_s, QString()}};
    QTest::newRow("firstPassTime fills picker and edit")
        << Values{{u"zxType"_s, u"2"_s},
                  {u"firstPassTime"_s, u"2007-03-09"_s},
                  {u"researchPassTime"_s, u"2006-11-30"_s}}
        << Checks{{u"dtpFirstPassTime"_s, u"2007-03-09"_s},
                  {u"edtFirstPassTime"_s, u"2007-03-09"_s},
                  {u"dtpResearchPassTime"_s, u"2006-11-30"_s},
                  {u"edtResearchPassTime"_s, u"2006-11-30"_s}};
    // The edit carries whether a date is set at all. The picker cannot be empty, so it stays at
    // the current date that a new window gives it.
    QTest::newRow("empty date empties the edit, picker keeps its date")
        << Values{{u"itemBegainTime"_s, QString()}}
        << Checks{{u"edtItemBegainTime"_s, QString()},
                  {u"dtpItemBegainTime"_s, TextRules::DateText(QDate::currentDate())}};
}

// A new window for every row, so that a control which the load should not touch is compared with
// its start value and not with what an earlier row left behind.
void TestLoad::edgeCases()
{
    QFETCH(Values, changes);
    QFETCH(Checks, checks);

    WindowFixture f;
    const QString path = WriteDeclaration(f.path(u"decl"_s), With(SavedDeclaration(), changes));
    QVERIFY(LoadFile(f, path));
    QCOMPARE(f.dialogs.messages(), QStringList{Completed});
    VerifyChecks(f.w(), checks);
}

// Each row stops the load at one step. The checks then show the order of steps: controls filled
// before that step keep their loaded values, those after it are as in a new window. Moving a step
// in the load changes what these rows expect.
void TestLoad::failuresStopTheLoad_data()
{
    QTest::addColumn<QString>("setup"); // "cancel", "no list", "unloadable", or "" for a loadable file
    QTest::addColumn<Values>("changes");
    QTest::addColumn<QString>("message"); // the one warning expected; empty: none
    QTest::addColumn<Checks>("checks");   // earlier steps keep their values, later ones are untouched

    // Controls from three different places of the load; if all are unchanged, the load ended
    // before it filled any of them.
    const Checks untouched{{u"edtItemName"_s, QString()},
                           {u"cbTableType.index"_s, u"-1"_s},
                           {u"edtItemBegainTime"_s, QString()}};
    QTest::newRow("chooser cancelled") << u"cancel"_s << Values{} << QString() << untouched;
    QTest::newRow("no SavePath.txt") << u"no list"_s << Values{} << u"SavePath.txt"_s << untouched;
    // The message `*` stands for any text that is not empty, because the wording for a damaged
    // file is not fixed by this test.
    QTest::newRow("chosen file is no declaration") << u"unloadable"_s << Values{} << u"*"_s << untouched;

    // The name comes before the industry and is filled; the drainage comes after it and stays
    // without a selection, although its record is valid.
    QTest::newRow("industry not an integer")
        << QString() << Values{{u"industry"_s, u"化工"_s}} << u"'化工' is not a valid integer value"_s
        << Checks{{u"edtItemName"_s, u"太湖水厂改造"_s}, {u"cbDrainage.index"_s, u"-1"_s}};
    // `<drop>` takes the record out of the file. A missing record reads as an empty value, and an
    // empty industry is an error, hence the two quotes with nothing between them in the message.
    QTest::newRow("industry record missing")
        << QString() << Values{{u"industry"_s, u"<drop>"_s}} << u"'' is not a valid integer value"_s
        << Checks{{u"edtPrincipalFax"_s, u"0510-7654321"_s}, {u"edtInvest"_s, QString()}};
    // The trailing blank is not trimmed, so `3 ` is no integer. 南京 is the city a new window shows;
    // the declaration's 无锡 has not been read yet.
    QTest::newRow("Drainage not an integer")
        << QString() << Values{{u"drainage"_s, u"3 "_s}} << u"'3 ' is not a valid integer value"_s
        << Checks{{u"cbIndustry.index"_s, u"5"_s},
                  {u"cbItemAreaCity"_s, u"南京"_s},
                  {u"edtInvest"_s, QString()}};
    // The code is cut before it is converted: the first two characters, `x7`, are the city, and
    // the message quotes just this part.
    QTest::newRow("city part not an integer")
        << QString() << Values{{u"itemAreaCity"_s, u"x702"_s}} << u"'x7' is not a valid integer value"_s
        << Checks{{u"cbDrainage.index"_s, u"3"_s}, {u"cbItemAreaCity"_s, u"南京"_s}};
    // The city is applied before the county part is read. The list therefore already holds the
    // counties of 扬州 and shows the first of them when `ab` stops the load.
    QTest::newRow("county part not an integer")
        << QString() << Values{{u"itemAreaCity"_s, u"07ab"_s}} << u"'ab' is not a valid integer value"_s
        << Checks{{u"cbItemAreaCity"_s, u"扬州"_s},
                  {u"cbItemCounty"_s, u" 扬州市"_s},
                  {u"edtInvest"_s, QString()}};
    QTest::newRow("itemAreaCity without county")
        << QString() << Values{{u"itemAreaCity"_s, u"07"_s}} << u"'' is not a valid integer value"_s
        << Checks{{u"cbItemAreaCity"_s, u"扬州"_s}};
    // The dates and the table type have been filled by then, while the type list and the figures
    // after it have not.
    QTest::newRow("sqType not an integer")
        << QString() << Values{{u"sqType"_s, u"一"_s}} << u"'一' is not a valid integer value"_s
        << Checks{{u"edtFinishTime"_s, u"2010-06-30"_s},
                  {u"cbTableType.index"_s, u"1"_s},
                  {u"cbZxType.index"_s, u"-1"_s},
                  {u"edtAftCod"_s, QString()}};
    QTest::newRow("category not an integer")
        << QString() << Values{{u"itemSort"_s, u"01x3"_s}} << u"'x3' is not a valid integer value"_s
        << Checks{{u"cbZxType.index"_s, u"0"_s}, {u"edtGovInvest"_s, QString()}};
    // Only the form with hyphens is accepted. The attachment rows are built before the dates are
    // read, so the third row is there already.
    QTest::newRow("start date in another form") << QString() << Values{{u"itemBegainTime"_s, u"2008/12/05"_s}}
                                                << u"'2008/12/05' is not a valid date"_s
                                                << Checks{{u"edtAttach2"_s, u"图纸.dwg"_s},
                                                          {u"edtItemBegainTime"_s, QString()},
                                                          {u"edtFinishTime"_s, QString()}};
    // The form is right but February has no 30th day. The start date comes first and stays in the
    // window.
    QTest::newRow("impossible finish date")
        << QString() << Values{{u"finishTime"_s, u"2010-02-30"_s}} << u"'2010-02-30' is not a valid date"_s
        << Checks{{u"edtItemBegainTime"_s, u"2008-12-05"_s},
                  {u"edtFinishTime"_s, QString()},
                  {u"edtAftCod"_s, QString()}};
    // The base declaration belongs to the point-source page, so this also shows that the approval
    // dates are read when the other page is in front.
    QTest::newRow("bad approval date")
        << QString() << Values{{u"researchPassTime"_s, u"tomorrow"_s}} << u"'tomorrow' is not a valid date"_s
        << Checks{{u"edtPlanningName"_s, u"太湖治理规划"_s}, {u"edtResearchPassTime"_s, QString()}};
}

// Prepares the failure, queues exactly the answers it should need and checks that the load returns
// false. A dialog for which no answer was queued is recorded as unexpected, so a box too many
// fails the test too.
void TestLoad::failuresStopTheLoad()
{
    QFETCH(QString, setup);
    QFETCH(Values, changes);
    QFETCH(QString, message);
    QFETCH(Checks, checks);

    WindowFixture f;
    Values values = With(SavedDeclaration(), changes);
    // `With` has stored the marker as an ordinary value; the record is removed here, before the
    // file is written.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value() == u"<drop>")
            values.remove(it.key());
    }
    const QString path = WriteDeclaration(f.path(u"decl"_s), values);
    if (setup == u"unloadable") {
        // Overwrites the declaration with XML whose elements are not closed. The file exists and
        // can be opened, so it is the parsing that fails.
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("<?xml version=\"1.0\"?>\n<declaration><record name=\"a\">");
    }
    // Without the list the load warns and ends before the chooser, so no answer is queued for one.
    // In the other cases, the cancelled one included, the list is written.
    if (setup != u"no list")
        WriteSavedList(f, {path});
    if (setup == u"cancel")
        ChooseCancel(f.dialogs);
    else if (setup != u"no list")
        ChooseFirst(f.dialogs);
    if (!message.isEmpty())
        f.dialogs.answerMessage(Platform::MsgResult::Ok);

    QVERIFY(!f->LoadDeclaration());
    QVERIFY(f.dialogs.unexpected().isEmpty());
    const QStringList messages = f.dialogs.messages();
    // Cancelling is the user's own choice and must stay silent.
    if (message.isEmpty()) {
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u" | "_s)));
    } else {
        QCOMPARE(messages.size(), 1);
        const Platform::DialogRequest& shown = f.dialogs.requests().last();
        QCOMPARE(shown.icon, Platform::MsgIcon::Warning);
        QCOMPARE(shown.caption, u"提示"_s);
        // The texts are compared in three ways: any text for a damaged file, a text containing the
        // file's name for a missing list, and the exact wording for a record that cannot be read.
        if (message == u"*")
            QVERIFY(!messages.first().isEmpty());
        else if (setup == u"no list")
            QVERIFY2(messages.first().contains(message), qPrintable(messages.first()));
        else
            QCOMPARE(messages.first(), message);
    }
    VerifyChecks(f.w(), checks);
}

void TestLoad::attachmentsResolveInsideTheDeclarationFolder_data()
{
    QTest::addColumn<QString>("attach");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("entries"); // names inside the declaration folder; "" for none

    QTest::newRow("names as saved") << u"批复.pdf;b.doc"_s << QStringList{u"批复.pdf"_s, u"b.doc"_s}
                                    << QStringList{u"批复.pdf"_s, u"b.doc"_s};
    // Everything up to the last separator is dropped, for `/` and `\` alike and whatever the
    // system: `C:\docs\z.txt` becomes `z.txt`. A declaration can so refer only to names in its own
    // folder.
    QTest::newRow("folder parts are cut off") << u"../../etc/passwd;sub\\x.doc;/abs/y.pdf;C:\\docs\\z.txt"_s
                                              << QStringList{u"passwd"_s, u"x.doc"_s, u"y.pdf"_s, u"z.txt"_s}
                                              << QStringList{u"passwd"_s, u"x.doc"_s, u"y.pdf"_s, u"z.txt"_s};
    // What is left after the last separator is `..`, `.` or nothing, none of which names a file.
    // The row is kept but empty, so the later rows keep their numbers.
    QTest::newRow("names that are no file")
        << u"..;.;dir/;sub/.."_s << QStringList{QString(), QString(), QString(), QString()}
        << QStringList{QString(), QString(), QString(), QString()};
    // Splitting an empty value gives one empty name, which matches the first row that the window
    // has in any case.
    QTest::newRow("empty value: one empty entry")
        << QString() << QStringList{QString()} << QStringList{QString()};
    // The empty name keeps its row; leaving it out would move `b.pdf` up to row 1.
    QTest::newRow("an empty name between two")
        << u"a.pdf;;b.pdf"_s << QStringList{u"a.pdf"_s, QString(), u"b.pdf"_s}
        << QStringList{u"a.pdf"_s, QString(), u"b.pdf"_s};
    QTest::newRow("blanks around names are trimmed")
        << u" a.pdf ; b.pdf"_s << QStringList{u"a.pdf"_s, u"b.pdf"_s} << QStringList{u"a.pdf"_s, u"b.pdf"_s};
}

// Compares both what the user sees, the bare names in the rows, and what a save would use, the
// paths behind them. The two lists must have an entry for each row, in the same order.
void TestLoad::attachmentsResolveInsideTheDeclarationFolder()
{
    QFETCH(QString, attach);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, entries);

    WindowFixture f;
    const QString folder = f.path(u"decl"_s);
    const QString path = WriteDeclaration(folder, With(SavedDeclaration(), {{u"attach"_s, attach}}));
    QVERIFY(LoadFile(f, path));

    QCOMPARE(RowTexts(f.w()), rows);
    QStringList expected;
    // An empty name must give an empty path and not the folder itself, which is what joining the
    // folder with nothing would yield.
    for (const QString& name : entries)
        expected << (name.isEmpty() ? QString() : QDir(folder).absoluteFilePath(name));
    QCOMPARE(f->AttachmentPaths(), expected);
    // Checks the rule apart from the table's names: the parent of every path that is not empty is
    // the declaration's folder, not a folder above or below it.
    for (const QString& entry : f->AttachmentPaths()) {
        if (!entry.isEmpty())
            QCOMPARE(QFileInfo(entry).absolutePath(), QDir(folder).absolutePath());
    }
}

// Loads over a window that already has rows, chosen files and the focus in one of the rows, and
// compares the result with a new window. Nothing of the earlier work may remain in rows, paths,
// heights or Tab order.
void TestLoad::loadingReplacesEarlierRowsAndEntries()
{
    // The reference: the same declaration loaded into a fresh window.
    WindowFixture fresh;
    const Values values = With(SavedDeclaration(), {{u"attach"_s, u"x.pdf;y.pdf"_s}});
    QVERIFY(LoadFile(fresh, WriteDeclaration(fresh.path(u"decl"_s), values)));

    WindowFixture f;
    const QString path = WriteDeclaration(f.path(u"decl"_s), values);
    // Earlier work: row 0 browsed, three rows added, one of them browsed.
    f.dialogs.answerOpen(f.path(u"old0.pdf"_s));
    // The queued answer gives row 0 a path of its own, so an old path kept behind a new text would
    // be noticed.
    f->btnLl->click();
    for (int i = 0; i < 3; ++i)
        f->dxButton1->click();
    f.dialogs.answerOpen(f.path(u"old2.pdf"_s));
    f->panTop->findChild<QPushButton*>(u"btnLl2"_s)->click();
    QCOMPARE(f->AttachmentRowCount(), 4);
    // The focus may sit in a row that the load removes.
    WindowFixture::focus(f->panTop->findChild<QWidget*>(u"edtAttach3"_s));

    // The second load meets the rows that the first one made, which must be replaced and not added
    // to: two names give two rows both times.
    for (int load = 1; load <= 2; ++load) {
        QVERIFY(LoadFile(f, path));
        QCOMPARE(f->AttachmentRowCount(), 2);
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of the macro's arguments.
        QCOMPARE(RowTexts(f.w()), (QStringList{u"x.pdf"_s, u"y.pdf"_s}));
        QCOMPARE(f->AttachmentPaths().size(), 2);
        QCOMPARE(QFileInfo(f->AttachmentPaths().at(1)).fileName(), u"y.pdf"_s);
        // `findChild` also finds hidden widgets, so surplus rows must really be gone from
        // `panTop`; hiding them is not enough.
        QVERIFY(!f->panTop->findChild<QWidget*>(u"edtAttach2"_s));
        QVERIFY(!f->panTop->findChild<QWidget*>(u"btnLl3"_s));
        QCOMPARE(f->panTop->height(), fresh->panTop->height());
        QCOMPARE(f->Shape3->height(), fresh->Shape3->height());
        // The sections below move when the layout is next processed, so these comparisons let
        // events run and try again until they hold or time out.
        QTRY_COMPARE(f->FlatPanel1->y(), fresh->FlatPanel1->y());
        QTRY_COMPARE(f->Notebook1->y(), fresh->Notebook1->y());
        // Removing and adding rows also changes the focus chain; the new rows must stand in it
        // where a new window has them.
        QCOMPARE(TabChain(f.w()), TabChain(fresh.w()));
    }
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

// The load adds its rows in one go; the window must end as if the user had added them one by one
// with "添 加", also over rows of earlier work and for a row the user adds afterwards.
void TestLoad::loadedRowsMatchRowsAddedOneByOne_data()
{
    QTest::addColumn<int>("names");
    QTest::addColumn<int>("earlierRows");

    QTest::newRow("one name") << 1 << 0;
    QTest::newRow("three names") << 3 << 0;
    QTest::newRow("forty names") << 40 << 0;
    QTest::newRow("three names over five earlier rows") << 3 << 5;
    QTest::newRow("six names over two earlier rows") << 6 << 2;
    // More rows than one group of rows holds, and earlier rows that filled part of a group.
    QTest::newRow("seventy names over sixty earlier rows") << 70 << 60;
    QTest::newRow("a hundred and thirty names") << 130 << 0;
}

// Builds a reference window by clicking the add button and typing the names, loads the same names
// into a second window and compares layout, texts and Tab order. With one name the reference needs
// no click, since row 0 is always there.
void TestLoad::loadedRowsMatchRowsAddedOneByOne()
{
    QFETCH(int, names);
    QFETCH(int, earlierRows);

    QStringList stored;
    for (int i = 0; i < names; ++i)
        stored << u"附件%1.pdf"_s.arg(i);

    WindowFixture reference;
    reference->edtAttach->setText(stored.first());
    for (int row = 1; row < names; ++row) {
        reference->dxButton1->click();
        auto* edit = reference->panTop->findChild<QLineEdit*>(u"edtAttach"_s + QString::number(row));
        QVERIFY(edit);
        edit->setText(stored.at(row));
    }

    WindowFixture f;
    // These rows come on top of the fixed one, so five earlier rows make six in the window, which
    // a load of three names has to bring down to three.
    for (int i = 0; i < earlierRows; ++i)
        f->dxButton1->click();
    const Values values = With(SavedDeclaration(), {{u"attach"_s, stored.join(u';')}});
    QVERIFY(LoadFile(f, WriteDeclaration(f.path(u"decl"_s), values)));

    QTRY_COMPARE(RowLayout(f.w()), RowLayout(reference.w()));
    QCOMPARE(TabChain(f.w()), TabChain(reference.w()));

    // The rows the load made are the ones a further row is placed after.
    f->dxButton1->click();
    // Both windows get one more row by hand. This fails if the load left the right picture but
    // wrong bookkeeping about the last row or the group it belongs to.
    reference->dxButton1->click();
    QTRY_COMPARE(RowLayout(f.w()), RowLayout(reference.w()));
    QCOMPARE(TabChain(f.w()), TabChain(reference.w()));
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

// Stored dates have one fixed form and must not be read in the user's format. `2010-01-02` is
// chosen because it stays a valid date when day and month are swapped; such a mix-up would give 1
// February and not an error.
void TestLoad::storedDatesReadWhateverTheLocale()
{
    // A default-constructed QLocale copies the current default, which makes it possible to put it
    // back.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // day first, "." separator
    WindowFixture f;
    const QString path =
        WriteDeclaration(f.path(u"decl"_s), With(SavedDeclaration(), {{u"finishTime"_s, u"2010-01-02"_s}}));
    // The result is kept and checked only after the locale is restored: a failing QVERIFY returns
    // at once and would leave the German locale to all later tests.
    const bool loaded = LoadFile(f, path);
    QLocale::setDefault(previous);
    QVERIFY(loaded);
    QCOMPARE(f->dtpFinishTime->date(), QDate(2010, 1, 2));
    QCOMPARE(f->dtpItemBegainTime->date(), QDate(2008, 12, 5));
}

// Shows that the load goes by the meaning of the records and not by this program's own layout or
// order. The file also takes the branches for free text: industry 其他 with a typed name, and a
// stage outside the list.
void TestLoad::foreignFileInAnotherEncodingAndOrder()
{
    // Written elsewhere: GB2312, other element and attribute names, records in another order.
    WindowFixture f;
    QVERIFY(LoadFile(f, QStringLiteral(QUORVEL_TEST_DATA "/load_foreign_gb2312.xml")));
    QCOMPARE(f.dialogs.messages(), QStringList{Completed});
    VerifyChecks(f.w(), {
                            {u"cbApplyTime"_s, u"2010"_s},
                            {u"edtItemName"_s, u"淮河污水处理工程"_s},
                            {u"edtItemTakeDept"_s, u"淮安市环保局"_s},
                            {u"edtArtMan"_s, u"王五"_s},
                            {u"edtItemPrincipal"_s, u"赵六"_s},
                            {u"edtPrincipalTel"_s, u"0517-8888888"_s},
                            {u"edtPrincipalPhone"_s, u"13812345678"_s},
                            {u"edtPrincipalEmail"_s, u"zhao@example.cn"_s},
                            {u"edtPrincipalFax"_s, u"0517-9999999"_s},
                            {u"cbIndustry"_s, u"其他"_s},
                            {u"edtIndustry.shown"_s, u"yes"_s},
                            {u"edtIndustry"_s, u"水产养殖"_s},
                            {u"cbDrainage"_s, u"淮河流域"_s},
                            {u"cbItemAreaCity"_s, u"淮安"_s},
                            {u"cbItemCounty"_s, u" 金湖县"_s},
                            {u"edtInvest"_s, u"560"_s},
                            {u"edtFactInvest"_s, u"120"_s},
                            {u"edtDeclareBonus"_s, u"80.00"_s},
                            {u"meKeyTechnic"_s, u"厌氧好氧工艺"_s},
                            {u"meItemContentSize"_s, u"管网二十公里"_s},
                            {u"edtConstructDept"_s, u"淮安建设公司"_s},
                            {u"edtAttach"_s, u"方案.doc"_s},
                            {u"edtAttach1"_s, u"批文.pdf"_s},
                            {u"edtItemBegainTime"_s, u"2009-03-01"_s},
                            {u"dtpItemBegainTime"_s, u"2009-03-01"_s},
                            {u"edtFinishTime"_s, u"2011-12-31"_s},
                            {u"cbTableType"_s, u"公益类"_s},
                            {u"cbZxType.index"_s, u"1"_s},
                            {u"cbItemSort1"_s, u"管网工程"_s},
                            {u"cbItemSort1.shown"_s, u"yes"_s},
                            {u"Notebook1"_s, u"1"_s},
                            {u"cbProjectState"_s, u"其他"_s},
                            {u"edtProjectState"_s, u"征地拆迁阶段"_s},
                            {u"edtProjectState.enabled"_s, u"yes"_s},
                            {u"edtProjectReadyDone"_s, u"30"_s},
                            {u"edtInvestReadyDone"_s, u"20"_s},
                            {u"edtGovInvest1"_s, u"100"_s},
                            {u"edtSelfPrepare1"_s, u"260"_s},
                            {u"edtAftCod"_s, u"15"_s},
                            {u"edtCleCod"_s, u"25"_s},
                            {u"edtPreSo"_s, u"0"_s},
                            {u"edtAftSo"_s, u"0"_s},
                            {u"edtCleSo"_s, u"0"_s},
                            {u"edPreNh"_s, u"4"_s},
                            {u"edtAftNh"_s, u"1"_s},
                            {u"edtCleNh"_s, u"3"_s},
                            {u"meOtherBenefit"_s, u"改善水质"_s},
                            {u"edtIicenceId"_s, u"320800000054321"_s},
                            {u"edtCheckDept"_s, u"省环保厅"_s},
                            {u"meItemBackground"_s, u"淮河治理的需要"_s},
                            {u"edtPhaseFruit"_s, u"完成设计"_s},
                            {u"edtBankProvide"_s, u"200"_s},
                            {u"edtPreCod"_s, u"40"_s},
                            {u"HJXYEdt"_s, u"年削减化学需氧量"_s},
                            {u"edtPlanningName"_s, u"淮河流域水污染防治规划"_s},
                            {u"edtFirstPassTime"_s, u"2008-10-08"_s},
                            {u"dtpFirstPassTime"_s, u"2008-10-08"_s},
                            {u"edtResearchPassTime"_s, u"2008-05-20"_s},
                        });
}

// The other tests call `LoadDeclaration` directly; this one clicks the toolbar button to show that
// it is connected to the same command.
void TestLoad::toolbarButtonRunsTheLoad()
{
    WindowFixture f;
    WriteSavedList(f, {WriteDeclaration(f.path(u"decl"_s), SavedDeclaration())});
    // Used only to carry the heading out of the dialog, which is gone by the time it is compared.
    // The comparison itself cannot stand in the lambda, since a failing QCOMPARE returns without a
    // value.
    Platform::DialogRequest chooser;
    f.dialogs.answerModal([&](QDialog& dialog) {
        auto& c = static_cast<TfrmListFile&>(dialog);
        chooser.text = c.hedSubjectInfo->commentLines().join(u'\n');
        c.SelectItem(0);
        c.btnOK->click();
        return dialog.result();
    });
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    QTest::mouseClick(f->tbnLoad, Qt::LeftButton);
    QCOMPARE(chooser.text, u"加载以前所保存的Quorvel信息"_s);
    QCOMPARE(f->edtItemName->text(), u"太湖水厂改造"_s);
    QCOMPARE(f.dialogs.messages(), QStringList{Completed});
}

namespace {

// Every control of the field table, the attachment rows and the page, as a check shows them.
QStringList WindowState(TfrmMain& w)
{
    // One text per field with value, visibility and enabled state, so two windows can be compared
    // as lists and the differing entry names its control.
    QStringList state;
    for (const Declaration::Field& field : Declaration::Fields()) {
        const QString name = QString::fromUtf16(field.control);
        state << name + u'=' + Actual(w, name) + u"|shown=" + Actual(w, name + u".shown"_s) + u"|enabled=" +
                     Actual(w, name + u".enabled"_s);
    }
    // Rows after the first exist only once they are added, so they are looked up by number up to
    // the current row count.
    for (int row = 1; row < w.AttachmentRowCount(); ++row)
        state << u"edtAttach%1="_s.arg(row) + Actual(w, u"edtAttach%1"_s.arg(row));
    state << u"Notebook1="_s + Actual(w, u"Notebook1"_s);
    return state;
}

} // namespace

// A received file opened through "打开申报文件…" fills the window exactly as the same file chosen
// from the list does, with the same messages; its attachments are those of its folder.
void TestLoad::openedFileLoadsAsAChosenEntry_data()
{
    QTest::addColumn<QString>("file"); // empty: a declaration of this program with attachments
    QTest::newRow("this program's, with attachments") << QString();
    QTest::newRow("another program's, GB2312") << QStringLiteral(QUORVEL_TEST_DATA "/load_foreign_gb2312.xml");
    QTest::newRow("damaged") << QStringLiteral(QUORVEL_SOURCE_DIR "/tests/summary/data/folders/d/damaged.xml");
}

// Takes the same file through both ways in and compares the messages and the complete window
// state. The way through the list serves as the reference, so the test needs no expected values of
// its own, not even for the damaged file, where both windows must stay as they started.
void TestLoad::openedFileLoadsAsAChosenEntry()
{
    QFETCH(QString, file);
    // Lives longer than both windows, so that they read the very same file.
    QTemporaryDir received;
    QVERIFY(received.isValid());
    const QString path = file.isEmpty() ? WriteDeclaration(received.filePath(u"received"_s), SavedDeclaration()) : file;
    // One window at a time: each fixture's recorder answers the dialogs while it lives.
    QStringList chosenState, chosenMessages;
    bool fromList = false;
    {
        WindowFixture chosen;
        WriteSavedList(chosen, {path});
        ChooseFirst(chosen.dialogs);
        chosen.dialogs.answerMessage(Platform::MsgResult::Ok);
        // The result is only stored here, because a damaged file is expected to fail; it is
        // checked against the file further down.
        fromList = chosen->LoadDeclaration();
        QVERIFY(chosen.dialogs.unexpected().isEmpty());
        chosenState = WindowState(chosen.w());
        chosenMessages = chosen.dialogs.messages();
    }
    WindowFixture opened;
    QAction* open = opened->ExportMenu()->findChild<QAction*>(u"actOpenDeclaration"_s);
    QVERIFY(open);
    QCOMPARE(open->text(), u"打开申报文件…"_s);
    opened.dialogs.answerOpen(path);
    opened.dialogs.answerMessage(Platform::MsgResult::Ok);
    open->trigger();
    QVERIFY(opened.dialogs.unexpected().isEmpty());
    QCOMPARE(opened.dialogs.requests().at(0).kind, Platform::DialogRequest::Kind::OpenFile);
    // The filter of the open dialog has to offer XML files.
    QVERIFY(opened.dialogs.requests().at(0).text.contains(u"*.xml"_s));

    QCOMPARE(opened.dialogs.messages(), chosenMessages);
    QCOMPARE(fromList, !file.contains(u"damaged"_s));
    QCOMPARE(WindowState(opened.w()), chosenState);
    if (file.isEmpty())
        QCOMPARE(opened->AttachmentRowCount(), 3);
    // The file is only opened: the saved-files list is not written.
    QVERIFY(!QFile::exists(opened.path(u"SavePath.txt"_s)));
}

void TestLoad::openDialogCancelledChangesNothing()
{
    WindowFixture f;
    const QStringList before = WindowState(f.w());
    // An empty optional stands for a dialog that the user cancels.
    f.dialogs.answerOpen(std::nullopt);
    QVERIFY(!f->OpenDeclarationFile());
    // The open dialog is the only request: cancelling shows no message afterwards.
    QCOMPARE(f.dialogs.requests().size(), 1);
    QCOMPARE(WindowState(f.w()), before);
}

namespace {

// Only sets the index. Where the window has to react to a choice, `FillDeclaration` calls the
// matching change handler itself right after.
void Pick(QComboBox* list, int index)
{
    list->setCurrentIndex(index);
}

// Fills the window as a user would leave it before saving; `pointSource` picks the category, and
// with it the page.
void FillDeclaration(TfrmMain& w, bool pointSource)
{
    Pick(w.cbApplyTime, 3);
    w.edtItemName->setText(u"往返项目"_s);
    w.edtItemTakeDept->setText(u"承担单位"_s);
    w.edtArtMan->setText(u"法人 A&B <1>"_s);
    w.edtItemPrincipal->setText(u"负责人"_s);
    w.edtPrincipalTel->setText(u"025-1"_s);
    w.edtPrincipalPhone->setText(u"139"_s);
    w.edtPrincipalEmail->setText(u"x@y.z"_s);
    w.edtPrincipalFax->setText(u"025-2"_s);
    Pick(w.cbIndustry, TfrmMain::IndustryOther);
    // The handler goes first, so that the edit for a typed industry is in use when its text is
    // set.
    w.cbIndustryChange();
    w.edtIndustry->setText(u"别的行业"_s);
    Pick(w.cbDrainage, 2);
    Pick(w.cbItemAreaCity, 6);
    // The handler fills the county list for the chosen city, so the county can only be picked
    // after it. Index 7 is the eighth county, which exists for the seventh city, 扬州.
    w.cbItemAreaCityChange();
    Pick(w.cbItemCounty, 7);
    w.edtInvest->setText(u"1000"_s);
    w.edtFactInvest->setText(u"450"_s);
    w.edtDeclareBonus->setText(u"120.50"_s);
    w.meKeyTechnic->setText(u"工艺一\n工艺二"_s);
    w.meItemContentSize->setText(u"规模"_s);
    w.edtConstructDept->setText(u"建设单位"_s);
    w.dtpItemBegainTime->SetDate(QDate(2008, 12, 5));
    // `changed` follows every `SetDate`, so that the window takes the date as one chosen by the
    // user.
    w.dtpItemBegainTime->changed();
    w.dtpFinishTime->SetDate(QDate(2011, 1, 9));
    w.dtpFinishTime->changed();
    w.edtPlanningName->setText(u"规划"_s);
    if (pointSource) {
        // The type comes before the category, because it decides which category list is in use.
        // The figures agree with one another: 200 and 250 make the 450 spent, which is 45 percent
        // of 1000, and the load before treatment is what remains plus what is removed, 10 = 4 + 6,
        // 8 = 3 + 5 and 2 = 1 + 1.
        Pick(w.cbZxType, 0);
        w.cbZxTypeChange();
        Pick(w.cbItemSort, 1);
        w.cbItemSortChange();
        Pick(w.cbProjectState1, 2);
        w.cbProjectState1Change();
        w.meOtherBenefit->setText(u"其他效益"_s);
        w.edtProjectReadyDone1->setText(u"50"_s);
        w.edtInvestReadyDone1->setText(u"45"_s);
        w.edtIicenceId->setText(u"3201"_s);
        w.edtCheckDept->setText(u"验收单位"_s);
        w.edtGovInvest->setText(u"200"_s);
        w.edtSelfPrepare->setText(u"250"_s);
        w.edtPreCod->setText(u"10"_s);
        w.edtAftCod->setText(u"4"_s);
        w.edtCleCod->setText(u"6"_s);
        w.edtPreSo->setText(u"8"_s);
        w.edtAftSo->setText(u"3"_s);
        w.edtCleSo->setText(u"5"_s);
        w.edPreNh->setText(u"2"_s);
        w.edtAftNh->setText(u"1"_s);
        w.edtCleNh->setText(u"1"_s);
    } else {
        // The same figures for the other page, here with a bank loan: 100, 150 and 200 make 450,
        // again 45 percent of 1000. The stage is a typed one with two lines, and the approval
        // dates are set, so the round trip covers both.
        Pick(w.cbZxType, 1);
        w.cbZxTypeChange();
        Pick(w.cbItemSort1, 4);
        w.cbItemSort1Change();
        Pick(w.cbProjectState, TfrmMain::StageOther);
        w.cbProjectStateChange();
        w.edtProjectState->setText(u"自定阶段\n第二行"_s);
        w.meItemBackground->setText(u"背景"_s);
        w.edtProjectReadyDone->setText(u"30"_s);
        w.edtInvestReadyDone->setText(u"45"_s);
        w.edtPhaseFruit->setText(u"成果"_s);
        w.HJXYEdt->setText(u"效益"_s);
        w.edtGovInvest1->setText(u"100"_s);
        w.edtBankProvide->setText(u"150"_s);
        w.edtSelfPrepare1->setText(u"200"_s);
        w.dtpFirstPassTime->SetDate(QDate(2007, 2, 3));
        w.dtpFirstPassTime->changed();
        w.dtpResearchPassTime->SetDate(QDate(2006, 10, 11));
        w.dtpResearchPassTime->changed();
    }
}

// Saves through the toolbar at the given time into `directory`; returns the declaration file.
QString Save(WindowFixture& f, const QString& directory, const QDateTime& at)
{
    // The saved folder's name contains the time, so a fixed clock makes the name predictable and
    // lets two saves differ on purpose.
    Platform::SetClockForTesting([at] { return at; });
    QDir().mkpath(directory);
    // Drops what earlier steps recorded, so that the single message checked below is the one of
    // this save.
    f.dialogs.clear();
    f.dialogs.answerSave(directory + u"/chosen.xml"_s);
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    QTest::mouseClick(f->tbnSave, Qt::LeftButton);
    // An empty function brings back the real clock. This happens before the first return, so a
    // failed save does not leave the clock fixed.
    Platform::SetClockForTesting({});
    const QStringList messages = f.dialogs.messages();
    // A failure comes back as text in angle brackets. No such file exists, so the caller's check
    // for the file fails and prints the messages.
    if (messages.size() != 1 || !messages.first().startsWith(u"保存成功"_s))
        return u"<save failed: %1>"_s.arg(messages.join(u" | "_s));
    // The success message carries the path after a carriage return and two blanks; everything
    // behind the first such separator is returned.
    return messages.first().section(u"\r  "_s, 1);
}

} // namespace

void TestLoad::roundTripThroughSaveClearLoadSave_data()
{
    QTest::addColumn<bool>("pointSource");
    QTest::addColumn<int>("attachments");
    QTest::newRow("point-source page, three attachments") << true << 3;
    QTest::newRow("public-welfare page with approval dates, one attachment") << false << 1;
}

// Fills a window, saves, clears, loads and saves again, then compares the two files record by
// record. A value that the save writes and the load does not read back, or the reverse, shows as a
// difference between the files.
void TestLoad::roundTripThroughSaveClearLoadSave()
{
    QFETCH(bool, pointSource);
    QFETCH(int, attachments);

    WindowFixture f;
    FillDeclaration(f.w(), pointSource);
    QDir().mkpath(f.path(u"src"_s));
    QStringList names;
    for (int row = 0; row < attachments; ++row) {
        const QString name = u"附件%1.pdf"_s.arg(row);
        QFile source(f.path(u"src/"_s + name));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("content of " + name.toUtf8());
        // Closed before the browse button is clicked, so that the content is on disk when the
        // window takes the file.
        source.close();
        names << name;
        // The first attachment uses the row that is always there; each further one needs a new row
        // first.
        if (row > 0)
            f->dxButton1->click();
        f.dialogs.answerOpen(source.fileName());
        auto* browse = row == 0 ? f->btnLl : f->panTop->findChild<QPushButton*>(u"btnLl%1"_s.arg(row));
        QVERIFY(browse);
        browse->click();
    }

    const QDate day(2008, 12, 5);
    const QString first = Save(f, f.path(u"out1"_s), QDateTime(day, QTime(9, 0, 0)));
    QVERIFY2(QFileInfo::exists(first), qPrintable(first));

    f.dialogs.clear();
    // Clearing asks for confirmation, so Yes has to be queued before the click.
    f.dialogs.answerMessage(Platform::MsgResult::Yes);
    QTest::mouseClick(f->btnCut, Qt::LeftButton);
    // Makes sure that the window is really empty, since otherwise the second save could write
    // values that were never loaded.
    QCOMPARE(f->edtItemName->text(), QString());

    f.dialogs.clear();
    // No list is written by the test here: the chooser must offer the declaration because the
    // first save entered it in the list.
    ChooseFirst(f.dialogs);
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    QTest::mouseClick(f->tbnLoad, Qt::LeftButton);
    QCOMPARE(f.dialogs.messages(), QStringList{Completed});

    // Five seconds later than the first save, which gives this one a folder name of its own.
    const QString second = Save(f, f.path(u"out2"_s), QDateTime(day, QTime(9, 0, 5)));
    QVERIFY2(QFileInfo::exists(second), qPrintable(second));
    QVERIFY(QFileInfo(first).absolutePath() != QFileInfo(second).absolutePath());

    TOperateXML before;
    TOperateXML after;
    QVERIFY2(before.LoadFromFile(first), qPrintable(before.LastError()));
    QVERIFY2(after.LoadFromFile(second), qPrintable(after.LastError()));
    // With equal counts and every value found by name, the two files hold the same records; their
    // order is not compared.
    QCOMPARE(after.Records().Count(), before.Records().Count());
    for (int i = 0; i < before.Records().Count(); ++i) {
        const TXMLRecord& record = before.Records().Items(i);
        QVERIFY2(after.GetValue(record.Name) == record.Value,
                 qPrintable(u"%1: \"%2\" became \"%3\""_s.arg(record.Name, record.Value,
                                                              after.GetValue(record.Name))));
    }
    // The declaration stores bare names joined by semicolons, not the paths the user browsed to.
    QCOMPARE(before.GetValue(u"attach"_s), names.join(u';'));
    QCOMPARE(before.GetValue(u"itemName"_s), u"往返项目"_s);

    // The second save took its files from the folder of the first one, since loaded names resolve
    // there, so the contents compared here have been copied twice.
    const QDir secondFolder = QFileInfo(second).absoluteDir();
    for (const QString& name : names) {
        QFile copy(secondFolder.filePath(name));
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copy.fileName()));
        QCOMPARE(copy.readAll(), "content of " + name.toUtf8());
    }
}

// The saved declaration with figures that pass the checks before saving.
Values Savable()
{
    // 800 of 1000 spent is the 80 percent given as paid progress, and the 300 and 500 of the
    // point-source page make up the same 800. The base declaration has 1200.5 and 45.5 there,
    // which do not fit together.
    return With(SavedDeclaration(), {{u"invest"_s, u"1000"_s}, {u"factInvest"_s, u"800"_s}, {u"investReadyDone"_s, u"80"_s}});
}

// A received folder whose attachments are links to files elsewhere, devices or pipes, loaded and
// saved again: only the regular files inside the folder are copied, each other one is named in
// the warning with why, and nothing from outside the folder reaches the new one.
void TestLoad::receivedFolderSavedAgain_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: copied
    QTest::newRow("regular file") << u"regular"_s << QString();
    QTest::newRow("link to a file beside it") << u"link inside"_s << QString();
    // The target lies outside the received folder. What counts is where the link leads and not
    // that it is a link: the row above, with its target inside, is copied.
    QTest::newRow("link to a private key") << u"link outside"_s << u"指向申报文件夹之外的链接"_s;
    QTest::newRow("link to a device that never ends") << u"device"_s << u"不是普通文件"_s;
    QTest::newRow("named pipe") << u"fifo"_s << u"不是普通文件"_s;
    QTest::newRow("missing") << u"missing"_s << u"No such file"_s;
}

// The folder always holds `beside.pdf` as a regular file next to a `report.pdf` of the kind under
// test. One attachment that cannot be copied must therefore not keep the other one from being
// saved.
void TestLoad::receivedFolderSavedAgain()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    WindowFixture f;
    const QString folder = f.path(u"received"_s);
    const QString secret = f.path(u"id_rsa"_s);
    {
        QFile key(secret);
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.write("PRIVATE KEY");
    }
    const QString path =
        WriteDeclaration(folder, With(Savable(), {{u"attach"_s, u"beside.pdf;report.pdf"_s}}));
    QFile beside(folder + u"/beside.pdf"_s);
    QVERIFY(beside.open(QIODevice::WriteOnly));
    beside.write("beside");
    beside.close();
    const QString report = folder + u"/report.pdf"_s;
    if (kind == u"regular") {
        QFile file(report);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("report");
    } else if (kind == u"link inside") {
        QVERIFY(QFile::link(beside.fileName(), report));
    } else if (kind == u"link outside") {
        QVERIFY(QFile::link(secret, report));
    } else if (kind == u"device") {
        QVERIFY(QFile::link(u"/dev/zero"_s, report));
    } else if (kind == u"fifo") {
        // Systems without named pipes among their files skip this row; the other kinds still run
        // there.
        if (!TestSystem::HasFifos)
            QSKIP("named pipes among the files exist on POSIX only");
        QVERIFY(TestSystem::MakeFifo(report));
    }
    // Loading does not reject these attachments; they are sorted out when the declaration is
    // saved.
    QVERIFY(LoadFile(f, path));

    // Fixes the time that becomes part of the new folder's name, so the folder can be found below
    // as `_20240305_153045`.
    Platform::SetClockForTesting([] { return QDateTime(QDate(2024, 3, 5), QTime(15, 30, 45)); });
    f.dialogs.clear();
    QDir().mkpath(f.path(u"out"_s));
    f.dialogs.answerSave(f.path(u"out/chosen.xml"_s));
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    QElapsedTimer timer;
    timer.start();
    f->tbnSaveClick();
    Platform::SetClockForTesting({});
    // `/dev/zero` has no end and a pipe without a writer keeps its reader waiting, so a save that
    // tried to read either would not finish in a normal time.
    QVERIFY2(timer.elapsed() < 10000, "the save hung");

    const QStringList messages = f.dialogs.messages();
    QCOMPARE(messages.size(), 1);
    // The new folder is made beside the chosen file and named after the item and the time; the
    // chosen file name `chosen.xml` does not appear in it.
    const QString saved = f.path(u"out/"_s) + SavedDeclaration().value(u"itemName"_s) + u"_20240305_153045/"_s;
    // Hidden files are listed too, so that a copy left under another name would be seen. The
    // declaration itself is taken out, which leaves the attachments.
    QStringList copies = QDir(saved).entryList(QDir::Files | QDir::Hidden);
    copies.removeIf([](const QString& name) { return name.endsWith(u".xml"_s); });
    copies.sort();
    if (reason.isEmpty()) {
        QVERIFY2(messages.first().startsWith(u"保存成功"_s), qPrintable(messages.first()));
        QCOMPARE(copies, (QStringList{u"beside.pdf"_s, u"report.pdf"_s}));
    } else {
        QCOMPARE(f.dialogs.requests().last().icon, Platform::MsgIcon::Warning);
        // The path followed by the opening bracket shows that the reason stands with this very
        // file. The file that was copied must not be named.
        QVERIFY2(messages.first().contains(report + u"（"_s) && messages.first().contains(reason),
                 qPrintable(messages.first()));
        QVERIFY(!messages.first().contains(beside.fileName()));
        QCOMPARE(copies, QStringList{u"beside.pdf"_s});
    }
}

// A load takes at most 10,000 attachments from one declaration: more are refused before any
// control changes. A save of one with many attachments that cannot be copied keeps its warning
// short: the first few and how many there are.
void TestLoad::attachmentCountIsLimited_data()
{
    // 10,000 and 10,001 lie on the two sides of the limit; the larger counts show that the result
    // does not change further away from it.
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("1,000 attachments") << 1000 << true;
    QTest::newRow("10,000 attachments") << 10000 << true;
    QTest::newRow("10,001 attachments") << 10001 << false;
    QTest::newRow("50,000 attachments") << 50000 << false;
}

// For a refused declaration it checks that the window is untouched, for an accepted one it goes on
// to a save in which not one of the attachments can be copied.
void TestLoad::attachmentCountIsLimited()
{
    QFETCH(int, count);
    QFETCH(bool, loaded);

    WindowFixture f;
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << u"附件%1.pdf"_s.arg(i);
    const QString path =
        WriteDeclaration(f.path(u"decl"_s), With(Savable(), {{u"attach"_s, names.join(u';')}}));
    WriteSavedList(f, {path});
    ChooseFirst(f.dialogs);
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(f->LoadDeclaration(), loaded);
    // The time is only logged; no limit is set on it here.
    qInfo("%d attachments: %s in %lld ms", count, loaded ? "loaded" : "refused", timer.elapsed());
    const QString message = f.dialogs.messages().last();
    // The warning gives both the count found and the limit, as plain digits. One row and an empty
    // item name are the start state, so the count was checked before the first control was filled.
    if (!loaded) {
        QCOMPARE(f.dialogs.requests().last().icon, Platform::MsgIcon::Warning);
        QVERIFY2(message.contains(QString::number(count)) && message.contains(u"10000"_s), qPrintable(message));
        QCOMPARE(f->AttachmentRowCount(), 1);
        QCOMPARE(f->edtItemName->text(), QString());
        return;
    }
    QCOMPARE(f->AttachmentRowCount(), count);

    // None of the files is there: the warning names the first ten and counts them all.
    f.dialogs.clear();
    QDir().mkpath(f.path(u"out"_s));
    f.dialogs.answerSave(f.path(u"out/chosen.xml"_s));
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    f->tbnSaveClick();
    const QString warning = f.dialogs.messages().last();
    // The names count from 0, so `附件9.pdf` is the tenth and must be the last one listed. The
    // bracket after the name belongs to the pattern, as each listed file is followed by its
    // reason.
    QVERIFY2(warning.contains(u"附件9.pdf（"_s) && !warning.contains(u"附件10.pdf（"_s), qPrintable(warning));
    QVERIFY2(warning.contains(u"等 %1 个"_s.arg(count)), qPrintable(warning));
    // Ten names and a few lines around them fit below 20 lines; a warning that grew with the
    // count, up to 10,000 here, would not.
    QVERIFY2(warning.count(u'\n') < 20, qPrintable(warning));
}

// Supplies a `main` that creates the application object, which widgets need before they are built,
// and then runs the test slots.
QTEST_MAIN(TestLoad)
#include "test_load.moc"
