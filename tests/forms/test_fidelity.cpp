// Nothing the user types, picks or loads is changed or dropped without the user knowing: the wheel
// scrolls the form and changes no input, the numeric fields filter every way text comes in, a
// day picked in the calendar counts also when it is the day shown, Enter presses a focused push
// button, a limit that stops input says so at the field, and every loaded value saves back as it
// was loaded.
#include "declaration/DeclarationFields.h"
#include "forms/UnitListFile.h"
#include "platform/Application.h"
#include "platform/LimitNote.h"
#include "testing/Filling.h"
#include "testing/WindowFixture.h"
#include "text_rules/TextRules.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>

#include <algorithm>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

using Values = QMap<QString, QString>;

// A complete declaration of the point-source page, as the save writes one; the checks before
// saving accept it as it is. The public-welfare page's own investment parts are empty: a load onto
// the point-source page leaves them as the window had them.
Values CompleteDeclaration()
{
    return {
        {u"applyTime"_s, u"2009"_s},          {u"itemName"_s, u"太湖水厂改造"_s},
        {u"itemTakeDept"_s, u"无锡水务公司"_s}, {u"artMan"_s, u"张三"_s},
        {u"itemPrincipal"_s, u"李四"_s},       {u"principalTel"_s, u"0510-1234567"_s},
        {u"principalPhone"_s, u"13900000000"_s}, {u"principalEmail"_s, u"li@example.com"_s},
        {u"principalFax"_s, u"0510-7654321"_s}, {u"industry"_s, u"05"_s},
        {u"Otherindustry"_s, QString()},        {u"drainage"_s, u"03"_s},
        {u"itemAreaCity"_s, u"0204"_s},         {u"itemSort"_s, u"0103"_s},
        {u"projectReadyDone"_s, u"60"_s},       {u"investReadyDone"_s, u"45"_s},
        {u"projectState"_s, u"设备安装阶段"_s}, {u"firstPassTime"_s, QString()},
        {u"researchPassTime"_s, QString()},     {u"invest"_s, u"1000"_s},
        {u"factInvest"_s, u"450"_s},            {u"declareBonus"_s, u"150.00"_s},
        {u"keyTechnic"_s, u"膜生物反应器"_s},   {u"itemContentSize"_s, u"日处理五万吨"_s},
        {u"itemBegainTime"_s, u"2008-12-05"_s}, {u"finishTime"_s, u"2010-06-30"_s},
        {u"constructDept"_s, u"建设单位"_s},    {u"zxType"_s, u"1"_s},
        {u"sqType"_s, u"0"_s},                  {u"aftCod"_s, u"20"_s},
        {u"cleCod"_s, u"80"_s},                 {u"preSo"_s, u"50"_s},
        {u"aftSo"_s, u"10"_s},                  {u"cleSo"_s, u"40"_s},
        {u"preNh"_s, u"9"_s},                   {u"aftNh"_s, u"3"_s},
        {u"cleNh"_s, u"6"_s},                   {u"otherBenefit"_s, u"减少异味"_s},
        {u"pollgovInvest"_s, u"150"_s},         {u"protgovInvest"_s, QString()},
        {u"licenceId"_s, u"320200000012345"_s}, {u"checkDept"_s, u"市环保局"_s},
        {u"itemBackground"_s, u"背景"_s},       {u"phaseFruit"_s, u"阶段成果"_s},
        {u"bankProvide"_s, u"200"_s},           {u"pollselfPrepare"_s, u"300"_s},
        {u"protselfPrepare"_s, QString()},        {u"PreCod"_s, u"100"_s},
        {u"envBenefit"_s, u"环境效益"_s},       {u"planProjectName"_s, u"太湖治理规划"_s},
        {u"attach"_s, u"批复.pdf"_s},           {u"TableType"_s, u"点源类"_s},
    };
}

QString WriteDeclaration(const QString& folder, const Values& values)
{
    QDir().mkpath(folder);
    QString xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<declaration>\n"_s;
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Carriage returns are written as references, as a file written by an XML library has them
        // (a literal one would be read as a line feed).
        QString value = it.value().toHtmlEscaped();
        value.replace(u'\r', u"&#13;"_s);
        xml += u"  <record name=\""_s + it.key() + u"\"><description>d</description><value>"_s + value +
               u"</value><maxLength/></record>\n"_s;
    }
    xml += u"</declaration>\n"_s;
    const QString path = folder + u"/declaration.xml"_s;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the declaration");
    file.write(xml.toUtf8());
    return path;
}

// The declaration's attachment "批复.pdf" beside it in the folder "in", for the save to copy.
void WriteAttachment(WindowFixture& f)
{
    QFile file(f.path(u"in/批复.pdf"_s));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the attachment");
    file.write("pdf");
}

bool Load(WindowFixture& f, const QString& path)
{
    QFile list(f.path(u"SavePath.txt"_s));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    list.write(path.toUtf8() + "\r\n");
    list.close();
    f.dialogs.answerModal([](QDialog& dialog) {
        auto& chooser = static_cast<TfrmListFile&>(dialog);
        chooser.SelectItem(0);
        chooser.btnOK->click();
        return dialog.result();
    });
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    return f->LoadDeclaration();
}

// Saves through the toolbar into `directory`; returns the declaration file, or why there is none.
QString Save(WindowFixture& f, const QString& directory)
{
    QDir().mkpath(directory);
    f.dialogs.clear();
    f.dialogs.answerSave(directory + u"/chosen.xml"_s);
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    QTest::mouseClick(f->tbnSave, Qt::LeftButton);
    const QStringList messages = f.dialogs.messages();
    if (messages.size() != 1 || !messages.first().startsWith(u"保存成功"_s))
        return u"<save failed: %1>"_s.arg(messages.join(u" | "_s));
    return messages.first().section(u"\r  "_s, 1);
}

// A wheel event as the system delivers it, at `local` in `target`: it travels on to the parents
// of a control that leaves it unhandled, and it gives the focus to a control that takes it so.
void Wheel(QWidget* target, QPointF local, int notches)
{
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
}

// Every value the window's inputs hold, one line per input: what a wheel must never change.
QStringList Snapshot(const TfrmMain& w)
{
    QStringList lines;
    for (const QWidget* control : w.findChildren<QWidget*>()) {
        const QString name = control->objectName();
        if (const auto* picker = qobject_cast<const QDateEdit*>(control))
            lines << name + u" date "_s + TextRules::DateText(picker->date());
        else if (const auto* list = qobject_cast<const QComboBox*>(control))
            lines << name + u" list "_s + QString::number(list->currentIndex()) + u' ' + list->currentText();
        else if (const auto* edit = qobject_cast<const QLineEdit*>(control))
            lines << name + u" edit "_s + edit->text();
        else if (const auto* memo = qobject_cast<const Platform::FlatMemo*>(control))
            lines << name + u" memo "_s + memo->text();
    }
    return lines;
}

QWidget* Named(TfrmMain& w, const QString& name)
{
    if (name == u"scrollbar")
        return w.dxDNScrollBox1->verticalScrollBar();
    if (name == u"toolbar")
        return w.ToolBar1;
    if (name == u"title")
        return w.panTitle;
    return w.findChild<QWidget*>(name);
}

// The 21 numeric fields, from the field table.
QList<const Declaration::Field*> NumericFields()
{
    QList<const Declaration::Field*> fields;
    for (const Declaration::Field& field : Declaration::Fields()) {
        if (field.kind == Declaration::FieldKind::Number)
            fields << &field;
    }
    return fields;
}

void ShowPageOf(TfrmMain& w, QWidget* control)
{
    w.Notebook1->setCurrentIndex(w.Notebook1Page1->isAncestorOf(control) ? TfrmMain::PagePublicWelfare
                                                                       : TfrmMain::PagePointSource);
}

// The ways in which text comes into a numeric field, as a row of numericFieldsFilterEveryWayIn.
enum class WayIn
{
    InputMethod,  // a commit of the input method (Chinese, full-width, dead keys)
    KeyWithText,  // a key press that delivers the text (a composed character, a full-width digit)
    Drop,         // text dropped from elsewhere
    MiddleButton, // the middle button's paste of the system's selection
};

} // namespace

Q_DECLARE_METATYPE(WayIn)

class FidelityTest : public QObject
{
    Q_OBJECT

private slots:
    void wheelScrollsAndChangesNothing_data();
    void wheelScrollsAndChangesNothing();
    void numericFieldsFilterEveryWayIn_data();
    void numericFieldsFilterEveryWayIn();
    void calendarPickOfTheShownDayCounts_data();
    void calendarPickOfTheShownDayCounts();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void limitSaysSoAtTheField_data();
    void limitSaysSoAtTheField();
    void attachmentRowStaysOneRow_data();
    void attachmentRowStaysOneRow();
    void loadedValuesSaveBackAsLoaded_data();
    void loadedValuesSaveBackAsLoaded();
};

// ---------------------------------------------------------------------------------------------

void FidelityTest::wheelScrollsAndChangesNothing_data()
{
    QTest::addColumn<QString>("over");    // the control under the pointer
    QTest::addColumn<QString>("focused"); // the control that has the focus
    QTest::addColumn<int>("notches");     // negative: towards the user, the form moves up
    QTest::addColumn<int>("position");    // of the form's scroll bar afterwards
    QTest::newRow("over the focused date picker") << u"dtpItemBegainTime"_s << u"dtpItemBegainTime"_s << -1 << 10;
    QTest::newRow("over the focused date picker, up") << u"dtpItemBegainTime"_s << u"dtpItemBegainTime"_s << 1 << 0;
    QTest::newRow("over an unfocused date picker") << u"dtpFinishTime"_s << u"edtItemName"_s << -2 << 20;
    QTest::newRow("over a date text") << u"edtItemBegainTime"_s << u"edtItemName"_s << -1 << 10;
    QTest::newRow("over the focused list") << u"cbIndustry"_s << u"cbIndustry"_s << -1 << 10;
    QTest::newRow("over an unfocused list") << u"cbDrainage"_s << u"edtItemName"_s << -1 << 10;
    QTest::newRow("over the focused year list") << u"cbApplyTime"_s << u"cbApplyTime"_s << -1 << 10;
    QTest::newRow("over an edit") << u"edtArtMan"_s << u"edtItemName"_s << -1 << 10;
    QTest::newRow("over a memo with more lines than it shows") << u"meKeyTechnic"_s << u"meKeyTechnic"_s << -3 << 30;
    QTest::newRow("over a browse button") << u"btnLl"_s << u"edtItemName"_s << -1 << 10;
    QTest::newRow("over the form's scroll bar") << u"scrollbar"_s << u"edtItemName"_s << -2 << 20;
    QTest::newRow("over the toolbar") << u"toolbar"_s << u"edtItemName"_s << -1 << 10;
    QTest::newRow("over the title band") << u"title"_s << u"cbIndustry"_s << -1 << 10;
}

void FidelityTest::wheelScrollsAndChangesNothing()
{
    QFETCH(QString, over);
    QFETCH(QString, focused);
    QFETCH(int, notches);
    QFETCH(int, position);
    WindowFixture f;
    TfrmMain& w = f.w();
    w.meKeyTechnic->setText(u"一\r\n二\r\n三\r\n四\r\n五\r\n六\r\n七\r\n八\r\n九\r\n十"_s);
    w.cbIndustry->setCurrentIndex(3);
    w.cbDrainage->setCurrentIndex(2);
    QScrollBar* bar = w.dxDNScrollBox1->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 100);
    if (notches > 0)
        bar->setValue(10 * notches);
    const int start = bar->value();
    QWidget* focus = Named(w, focused);
    WindowFixture::focus(focus);
    // Focusing a control near the view's edge may scroll it into view, with its margin: the wheel's
    // steps count from there.
    const int focusScroll = bar->value() - start;
    const QStringList before = Snapshot(w);
    QWidget* target = Named(w, over);
    QVERIFY(target);

    // Over the middle of the control, and over its left part (a picker's year, a list's text).
    Wheel(target, QPointF(target->width() / 2.0, target->height() / 2.0), notches);

    QCOMPARE(bar->value(), std::clamp(position + focusScroll, 0, bar->maximum()));
    QCOMPARE(Snapshot(w), before);
    QWidget* now = QApplication::focusWidget();
    QVERIFY(now == focus || focus->isAncestorOf(now));
    QCOMPARE(w.meKeyTechnic->verticalScrollBar()->value(), 0); // the memo's own lines did not scroll
}

// ---------------------------------------------------------------------------------------------

void FidelityTest::numericFieldsFilterEveryWayIn_data()
{
    QTest::addColumn<WayIn>("way");
    QTest::addColumn<QString>("brought");
    QTest::addColumn<QString>("kept");
    QTest::newRow("input method: full-width digits and point") << WayIn::InputMethod << u"１２．５"_s << u"12.5"_s;
    QTest::newRow("input method: letters and a Chinese word") << WayIn::InputMethod << u"ab五十"_s << QString();
    QTest::newRow("input method: dead keys' é with a digit") << WayIn::InputMethod << u"é7"_s << u"7"_s;
    QTest::newRow("key: a full-width digit") << WayIn::KeyWithText << u"８"_s << u"8"_s;
    QTest::newRow("key: a composed é") << WayIn::KeyWithText << u"é"_s << QString();
    QTest::newRow("key: e with a combining accent") << WayIn::KeyWithText << u"e\u0301"_s << QString();
    QTest::newRow("drop: digits among letters") << WayIn::Drop << u"3a.4b"_s << u"3.4"_s;
    QTest::newRow("drop: full-width") << WayIn::Drop << u"９．５"_s << u"9.5"_s;
    QTest::newRow("middle button: digits among others") << WayIn::MiddleButton << u"1,5é"_s << u"15"_s;
}

void FidelityTest::numericFieldsFilterEveryWayIn()
{
    QFETCH(WayIn, way);
    QFETCH(QString, brought);
    QFETCH(QString, kept);
    WindowFixture f;
    TfrmMain& w = f.w();
    const QList<const Declaration::Field*> fields = NumericFields();
    QCOMPARE(fields.size(), 21);
    for (const Declaration::Field* field : fields) {
        auto* edit = w.findChild<Platform::FlatEdit*>(QString::fromUtf16(field->control));
        QVERIFY(edit);
        ShowPageOf(w, edit);
        edit->clear();
        WindowFixture::focus(edit);
        switch (way) {
        case WayIn::InputMethod: {
            QInputMethodEvent commit;
            commit.setCommitString(brought);
            QApplication::sendEvent(edit, &commit);
            break;
        }
        case WayIn::KeyWithText: {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, brought);
            QApplication::sendEvent(edit, &press);
            break;
        }
        case WayIn::Drop: {
            QMimeData data;
            data.setText(brought);
            const QPointF at(3, edit->height() / 2);
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &enter);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &drop);
            break;
        }
        case WayIn::MiddleButton:
            // The offscreen platform has no selection to paste; then the path the button takes.
            if (QApplication::clipboard()->supportsSelection()) {
                QApplication::clipboard()->setText(brought, QClipboard::Selection);
                QTest::mouseClick(edit, Qt::MiddleButton);
            } else {
                edit->insertUserText(brought);
            }
            break;
        }
        QVERIFY2(edit->text() == kept, qPrintable(edit->objectName() + u": "_s + edit->text()));
        // Left without a number-reading failure or a range message.
        QCOMPARE(f.dialogs.messages(), QStringList());
    }
}

// ---------------------------------------------------------------------------------------------

void FidelityTest::calendarPickOfTheShownDayCounts_data()
{
    QTest::addColumn<QString>("picker");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byClick"); // or Enter
    for (const auto& [picker, text] : {std::pair{"dtpItemBegainTime", "edtItemBegainTime"},
                                       std::pair{"dtpFinishTime", "edtFinishTime"},
                                       std::pair{"dtpFirstPassTime", "edtFirstPassTime"},
                                       std::pair{"dtpResearchPassTime", "edtResearchPassTime"}}) {
        QTest::addRow("%s: the preset day clicked", picker) << QString::fromLatin1(picker)
                                                             << QString::fromLatin1(text) << true;
        QTest::addRow("%s: Enter on the preset day", picker) << QString::fromLatin1(picker)
                                                              << QString::fromLatin1(text) << false;
    }
}

// Right after start-up each picker holds today; choosing today in its calendar is a choice, and
// the date text shows it (so that the save writes it).
void FidelityTest::calendarPickOfTheShownDayCounts()
{
    QFETCH(QString, picker);
    QFETCH(QString, text);
    QFETCH(bool, byClick);
    WindowFixture f;
    TfrmMain& w = f.w();
    auto* dtp = w.findChild<Platform::DatePicker*>(picker);
    auto* display = w.findChild<Platform::FlatEdit*>(text);
    QVERIFY(dtp && display);
    ShowPageOf(w, dtp);
    const QDate today = Platform::Now().date();
    QCOMPARE(dtp->Date(), today);
    QCOMPARE(display->text(), QString());

    WindowFixture::focus(dtp);
    dtp->ShowCalendar();
    QCalendarWidget* calendar = dtp->calendarWidget();
    QTRY_VERIFY(calendar->isVisible());
    if (byClick) {
        auto* view = calendar->findChild<QAbstractItemView*>();
        QVERIFY(view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->currentIndex()).center());
    } else {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QTRY_VERIFY(!calendar->isVisible());
    QCOMPARE(dtp->Date(), today);
    QCOMPARE(display->text(), TextRules::DateText(today));
}

// ---------------------------------------------------------------------------------------------

void FidelityTest::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("浏 览 of row 0, Enter") << u"btnLl"_s << int(Qt::Key_Return);
    QTest::newRow("浏 览 of row 0, the keypad's Enter") << u"btnLl"_s << int(Qt::Key_Enter);
    QTest::newRow("浏 览 of an added row") << u"btnLl1"_s << int(Qt::Key_Return);
    QTest::newRow("添 加") << u"dxButton1"_s << int(Qt::Key_Return);
}

void FidelityTest::enterPressesTheFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    WindowFixture f;
    TfrmMain& w = f.w();
    QVERIFY(w.AddAttachmentRow(QString()));
    auto* target = w.findChild<QPushButton*>(button);
    QVERIFY(target);
    WindowFixture::focus(target);
    const int rows = w.AttachmentRowCount();
    f.dialogs.answerOpen(std::nullopt); // the browse dialog, cancelled
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    const QList<Platform::DialogRequest> requests = f.dialogs.requests();
    if (button == u"dxButton1") {
        QCOMPARE(w.AttachmentRowCount(), rows + 1);
        QVERIFY(requests.isEmpty());
        f.dialogs.clear(); // the browse answer stays unused
    } else {
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().kind, Platform::DialogRequest::Kind::OpenFile);
        QCOMPARE(w.AttachmentRowCount(), rows);
    }
    QCOMPARE(QApplication::focusWidget(), target);
}

// ---------------------------------------------------------------------------------------------

void FidelityTest::limitSaysSoAtTheField_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("limit"); // of the project's template
    QTest::addColumn<bool>("noted");
    QTest::newRow("a plan's real name fits") << u"edtPlanningName"_s << u"江苏省十四五生态环境保护规划"_s << 200 << false;
    QTest::newRow("a plan's name of 101 characters") << u"edtPlanningName"_s << QString(101, u'规') << 200 << true;
    QTest::newRow("a project name of 101 characters") << u"edtItemName"_s << QString(101, u'项') << 200 << true;
    QTest::newRow("a legal person past the limit") << u"edtArtMan"_s << QString(26, u'王') << 50 << true;
    QTest::newRow("a memo past the limit") << u"meKeyTechnic"_s << QString(2001, u'工') << 4000 << true;
}

void FidelityTest::limitSaysSoAtTheField()
{
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(int, limit);
    QFETCH(bool, noted);
    QToolTip::hideText();
    WindowFixture f;
    TfrmMain& w = f.w();
    QWidget* field = w.findChild<QWidget*>(control);
    QVERIFY(field);
    WindowFixture::focus(field);
    QInputMethodEvent commit;
    commit.setCommitString(typed);
    QApplication::sendEvent(field, &commit);
    QString shown;
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        shown = edit->text();
    else
        shown = static_cast<Platform::FlatMemo*>(field)->text();
    QCOMPARE(shown, typed.left(limit / 2));
    QCOMPARE(QToolTip::isVisible(), noted);
    if (noted)
        QCOMPARE(QToolTip::text(), Platform::LimitNoteText(limit));
    QVERIFY(f.dialogs.requests().isEmpty()); // no dialog
    QToolTip::hideText();
}

// ---------------------------------------------------------------------------------------------

void FidelityTest::attachmentRowStaysOneRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("byContextMenu"); // pasted past the filter; replaced on leaving
    QTest::newRow("row 0, typed") << 0 << false;
    QTest::newRow("an added row, typed") << 1 << false;
    QTest::newRow("row 0, pasted from the context menu") << 0 << true;
}

// A ";" in a typed attachment name becomes "_", as in the names of the copies, where the user sees
// it; the saved declaration then loads with the same rows.
void FidelityTest::attachmentRowStaysOneRow()
{
    QFETCH(int, row);
    QFETCH(bool, byContextMenu);
    WindowFixture f;
    TfrmMain& w = f.w();
    QVERIFY(Load(f, WriteDeclaration(f.path(u"in"_s), CompleteDeclaration())));
    WriteAttachment(f);
    QVERIFY(w.AddAttachmentRow(QString()));
    auto* edit = w.findChild<Platform::FlatEdit*>(row == 0 ? u"edtAttach"_s : u"edtAttach%1"_s.arg(row));
    QVERIFY(edit);
    WindowFixture::focus(edit);
    edit->clear();
    if (byContextMenu) {
        edit->setText(u"方案;附图.doc"_s); // as the menu's paste leaves it
        WindowFixture::focus(w.edtItemName);
    } else {
        QTest::keyClicks(edit, u"a;b.doc"_s);
    }
    QCOMPARE(edit->text(), byContextMenu ? u"方案_附图.doc"_s : u"a_b.doc"_s);

    const QString saved = Save(f, f.path(u"out"_s));
    QVERIFY2(QFileInfo::exists(saved), qPrintable(saved));
    TOperateXML store;
    QVERIFY(store.LoadFromFile(saved));
    const QStringList names = store.GetValue(u"attach"_s).split(u';');
    QCOMPARE(names.size(), row == 0 ? 1 : 2);
    QCOMPARE(names.at(row), edit->text());
}

// ---------------------------------------------------------------------------------------------

void FidelityTest::loadedValuesSaveBackAsLoaded_data()
{
    QTest::addColumn<QString>("fixture"); // a file of data/, or empty: Declaration() with `changes`
    QTest::addColumn<Values>("changes");
    QTest::addColumn<QStringList>("typed"); // "control=text" typed after the load
    QTest::addColumn<Values>("saved");      // records whose saved value differs from the loaded one

    QTest::newRow("GBK-only names under a GB2312 label")
        << u"load_gb2312_gbk_names.xml"_s << Values{} << QStringList{} << Values{};
    QTest::newRow("memo with CR LF") << QString() << Values{{u"keyTechnic"_s, u"第一行\r\n第二行\r\n"_s}}
                                     << QStringList{} << Values{};
    QTest::newRow("memo with LF of another program")
        << QString() << Values{{u"itemContentSize"_s, u"一期\n二期\n\n三期"_s}} << QStringList{} << Values{};
    QTest::newRow("memo with bare CR, no-break spaces and a line separator")
        << QString() << Values{{u"envBenefit"_s, u"削减\u00A0COD\r年减\u2028排放"_s}} << QStringList{} << Values{};
    QTest::newRow("line breaks typed into a loaded memo are CR LF")
        << QString() << Values{{u"keyTechnic"_s, u"甲\n乙"_s}} << QStringList{u"meKeyTechnic=\n丙"_s}
        << Values{{u"keyTechnic"_s, u"甲\n乙\r\n丙"_s}};
    QTest::newRow("single-line values longer than 32,767 characters")
        << QString()
        << Values{{u"constructDept"_s, QString(40000, u'建') + u"尾"_s}, {u"licenceId"_s, QString(33000, u'1')}}
        << QStringList{} << Values{};
    QTest::newRow("dates before 1752-09-14")
        << QString() << Values{{u"itemBegainTime"_s, u"1700-01-01"_s}, {u"finishTime"_s, u"1752-09-13"_s}}
        << QStringList{} << Values{};
    QTest::newRow("dates before the picker's floor, down to the first year")
        << QString() << Values{{u"itemBegainTime"_s, u"0001-01-01"_s}, {u"finishTime"_s, u"0099-12-31"_s}}
        << QStringList{} << Values{};
    QTest::newRow("a line typed inside a loaded LF line")
        << QString() << Values{{u"keyTechnic"_s, u"甲\n乙"_s}} << QStringList{u"meKeyTechnic@1=\n丙"_s}
        << Values{{u"keyTechnic"_s, u"甲\r\n丙\n乙"_s}};
    QTest::newRow("a listed year selects its item") << QString() << Values{{u"applyTime"_s, u"2012"_s}}
                                                    << QStringList{} << Values{};
    QTest::newRow("a year not listed stands as typed")
        << QString() << Values{{u"applyTime"_s, u"2035"_s}} << QStringList{} << Values{};
    QTest::newRow("a year typed after the load is saved, trimmed")
        << QString() << Values{} << QStringList{u"cbApplyTime= 2031 "_s} << Values{{u"applyTime"_s, u"2031"_s}};
}

// A declaration written elsewhere is loaded through the window and saved again: every record holds
// what the file held, but for what the user changed.
void FidelityTest::loadedValuesSaveBackAsLoaded()
{
    QFETCH(QString, fixture);
    QFETCH(Values, changes);
    QFETCH(QStringList, typed);
    QFETCH(Values, saved);
    WindowFixture f;
    TfrmMain& w = f.w();
    Values values = CompleteDeclaration();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        values.insert(it.key(), it.value());
    QString loadedPath = WriteDeclaration(f.path(u"in"_s), values);
    if (!fixture.isEmpty()) {
        QFile::remove(loadedPath);
        QVERIFY(QFile::copy(QStringLiteral(QUORVEL_TEST_DATA "/") + fixture, loadedPath));
    }
    WriteAttachment(f);
    QVERIFY(Load(f, loadedPath));
    QCOMPARE(f.dialogs.messages(), QStringList{u"加载数据文件完成！"_s});
    if (changes.contains(u"applyTime"_s)) {
        const QString year = changes.value(u"applyTime"_s);
        QCOMPARE(w.cbApplyTime->currentText(), year);
        QCOMPARE(w.cbApplyTime->currentIndex(), w.cbApplyTime->findText(year));
    }
    for (const QString& change : typed) {
        // "control@n=text": typed at character n of a memo instead of its end.
        const QString target = change.section(u'=', 0, 0);
        QWidget* control = w.findChild<QWidget*>(target.section(u'@', 0, 0));
        QVERIFY(control);
        WindowFixture::focus(control);
        if (auto* memo = qobject_cast<Platform::FlatMemo*>(control)) {
            memo->moveCursor(QTextCursor::End);
            if (target.contains(u'@')) {
                QTextCursor cursor = memo->textCursor();
                cursor.setPosition(target.section(u'@', 1).toInt());
                memo->setTextCursor(cursor);
            }
        }
        const QString text = change.section(u'=', 1);
        if (auto* list = qobject_cast<QComboBox*>(control)) {
            // Typed over what the list shows; through the input method, since a blank typed as a
            // key steps the list.
            list->lineEdit()->selectAll();
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(list->lineEdit(), &commit);
            continue;
        }
        for (const QChar c : text) {
            if (c == u'\n')
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else
                WindowFixture::type(QApplication::focusWidget(), QString(c));
        }
    }

    const QString path = Save(f, f.path(u"out"_s));
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    TOperateXML loaded;
    TOperateXML written;
    QVERIFY2(loaded.LoadFromFile(loadedPath), qPrintable(loaded.LastError()));
    QVERIFY2(written.LoadFromFile(path), qPrintable(written.LastError()));
    for (int i = 0; i < loaded.Records().Count(); ++i) {
        const QString name = loaded.Records().Items(i).Name;
        const QString expected = saved.value(name, loaded.Records().Items(i).Value);
        const QString actual = written.GetValue(name);
        QVERIFY2(actual == expected, qPrintable(u"%1: \"%2\" saved as \"%3\""_s.arg(name, expected.left(60),
                                                                                      actual.left(60))));
    }
    // The file keeps its encoding's label.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QFile original(loadedPath);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(file.readLine(), original.readLine());
}

QTEST_MAIN(FidelityTest)
#include "test_fidelity.moc"
