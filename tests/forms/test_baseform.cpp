// The base form's services on small windows of the test's own: emptying and disabling controls by
// kind, moving the focus with Enter and the arrow keys, Space on lists, Escape, and the styling
// operations.

#include "forms/BaseFrm.h"
#include "text_rules/Failure.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// A window with one control of every kind on a panel, a nested panel with an edit created after
// the others (as a run-time row would be), and the controls that carry a text field of their own
// (an editable list, a date control) or that are no kind at all (an integer spin box).
class KindsForm : public TBaseForm
{
public:
    // Only the panel is a direct child of the form, so the operations under test have to search
    // deeper than one level. The starting values differ from what emptying leaves, so an untouched
    // control can be told from an emptied one.
    KindsForm()
    {
        auto* panel = new QWidget(this);
        edit = new QLineEdit(u"text"_s, panel);
        list = new QComboBox(panel);
        list->addItems({u"a"_s, u"b"_s, u"c"_s});
        // Index 1 is neither the first item nor the -1 of an emptied list.
        list->setCurrentIndex(1);
        editableList = new QComboBox(panel);
        editableList->setEditable(true);
        editableList->addItems({u"2008"_s, u"2009"_s});
        editableList->setCurrentIndex(1);
        dateEdit = new QDateEdit(QDate(2010, 5, 6), panel);
        plainMemo = new QPlainTextEdit(u"line 1\nline 2"_s, panel);
        richMemo = new QTextEdit(u"rich"_s, panel);
        grid = new QTableWidget(3, 2, panel);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 2; ++column) {
                grid->setItem(row, column, new QTableWidgetItem(u"cell"_s));
            }
        }
        tree = new QTreeWidget(panel);
        tree->setColumnCount(2);
        tree->addTopLevelItem(new QTreeWidgetItem({u"caption 1"_s, u"sub 1"_s}));
        tree->addTopLevelItem(new QTreeWidgetItem({u"caption 2"_s, u"sub 2"_s}));
        listWidget = new QListWidget(panel);
        listWidget->addItems({u"x"_s, u"y"_s});
        decimalSpin = new QDoubleSpinBox(panel);
        decimalSpin->setValue(3.5);
        integerSpin = new QSpinBox(panel);
        integerSpin->setValue(7);
        auto* nested = new QWidget(panel);
        runTimeEdit = new QLineEdit(u"row 2"_s, nested);
    }

    // The panels own these controls and the pointers are not cleared on deletion. A test that
    // deletes one needs a QPointer to it.
    QLineEdit* edit;
    QComboBox* list;
    QComboBox* editableList;
    QDateEdit* dateEdit;
    QPlainTextEdit* plainMemo;
    QTextEdit* richMemo;
    QTableWidget* grid;
    QTreeWidget* tree;
    QListWidget* listWidget;
    QDoubleSpinBox* decimalSpin;
    QSpinBox* integerSpin;
    QLineEdit* runTimeEdit;
};

// A window for focus movement. Tab order (set explicitly, not the creation order inside `panel`):
//   first, list, editableList, panel{ inner, nested{ deep } }, memo, noFocus (not a tab stop),
//   disabled, date, pages{ page 0 (not shown){ hiddenPage }, page 1{ shownPage } }, hidden,
//   disabledPanel{ inDisabledPanel }, last
class FocusForm : public TBaseForm
{
public:
    // Builds the controls, sets the tab order, lays them out, and last binds the key handling to
    // the controls that are to have it.
    FocusForm()
    {
        first = new QLineEdit(this);
        list = new QComboBox(this);
        list->addItems({u"a"_s, u"b"_s});
        editableList = new QComboBox(this);
        editableList->setEditable(true);
        auto* panel = new QWidget(this);
        auto* nested = new QWidget(panel);
        deep = new QLineEdit(nested);
        inner = new QLineEdit(panel);
        memo = new QPlainTextEdit(this);
        noFocus = new QPushButton(u"no focus"_s, this);
        noFocus->setFocusPolicy(Qt::NoFocus);
        disabled = new QLineEdit(this);
        disabled->setEnabled(false);
        date = new QDateEdit(this);
        auto* pages = new QStackedWidget(this);
        // The pages are created without a parent; addWidget hands them to the stack, which then
        // owns them and their edits.
        auto* page0 = new QWidget;
        hiddenPage = new QLineEdit(page0);
        auto* page1 = new QWidget;
        shownPage = new QLineEdit(page1);
        pages->addWidget(page0);
        pages->addWidget(page1);
        // Makes page 0 the hidden one. hiddenPage is never hidden itself, so the focus search must
        // notice that its page is not shown.
        pages->setCurrentIndex(1);
        hidden = new QLineEdit(this);
        hidden->hide();
        auto* disabledPanel = new QWidget(this);
        inDisabledPanel = new QLineEdit(disabledPanel);
        // Disables the edit only through its parent, unlike `disabled`, which is switched off
        // directly.
        disabledPanel->setEnabled(false);
        last = new QLineEdit(this);
        // The deep edit comes before the inner one in the tab order although it was created first.
        setTabOrder(inner, deep);
        // setTabOrder takes its second widget out of the chain and puts it right behind the first,
        // so each call makes one link. Together they give editableList, inner, deep, memo.
        setTabOrder(editableList, inner);
        setTabOrder(deep, memo);

        int y = 0;
        for (QWidget* widget :
             {static_cast<QWidget*>(first), static_cast<QWidget*>(list), static_cast<QWidget*>(editableList),
              panel, static_cast<QWidget*>(memo), static_cast<QWidget*>(noFocus),
              static_cast<QWidget*>(disabled), static_cast<QWidget*>(date), static_cast<QWidget*>(pages),
              static_cast<QWidget*>(hidden), disabledPanel, static_cast<QWidget*>(last)}) {
            // A height of 40 and a step of 42 keep the controls from overlapping; twelve of them
            // make the window 504 high.
            widget->setGeometry(0, y, 200, 40);
            y += 42;
        }
        resize(220, y);
        // The date control and the button that takes no focus are not bound. They can be passed or
        // reached by a move, but no test row starts from them.
        for (QWidget* widget :
             {static_cast<QWidget*>(first), static_cast<QWidget*>(list), static_cast<QWidget*>(editableList),
              static_cast<QWidget*>(inner), static_cast<QWidget*>(deep), static_cast<QWidget*>(memo),
              static_cast<QWidget*>(disabled), static_cast<QWidget*>(hiddenPage),
              static_cast<QWidget*>(shownPage), static_cast<QWidget*>(hidden),
              static_cast<QWidget*>(inDisabledPanel), static_cast<QWidget*>(last)}) {
            BindSenderKeyDown(widget);
        }
    }

    // Holds just the controls that may have the focus. A name that is not in the table gives null,
    // so a mistyped data row fails instead of matching some control.
    QWidget* control(const QString& name) const
    {
        const QHash<QString, QWidget*> controls{
            {u"first"_s, first}, {u"list"_s, list},           {u"editableList"_s, editableList},
            {u"inner"_s, inner}, {u"deep"_s, deep},           {u"memo"_s, memo},
            {u"date"_s, date},   {u"shownPage"_s, shownPage}, {u"last"_s, last},
        };
        return controls.value(name);
    }

    QLineEdit* first;
    QComboBox* list;
    QComboBox* editableList;
    QLineEdit* deep;
    QLineEdit* inner;
    QPlainTextEdit* memo;
    QPushButton* noFocus;
    QLineEdit* disabled;
    QDateEdit* date;
    QLineEdit* hiddenPage;
    QLineEdit* shownPage;
    QLineEdit* hidden;
    QLineEdit* inDisabledPanel;
    QLineEdit* last;
};

// Records the reason of every focus change, as a field's leaving handler would see it.
class FocusReasons : public QObject
{
public:
    // Installed on the application, the filter sees the events of every object in the main thread.
    // Qt drops it when this object is destroyed, so a local variable is enough.
    FocusReasons() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // FocusIn also goes to objects that are not widgets, such as the native window; counting
        // those would record one move twice.
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            reasons.append(static_cast<QFocusEvent*>(event)->reason());
        }
        // Returning false passes each event on, so recording does not change how the focus moves.
        return false;
    }
    QList<Qt::FocusReason> reasons;
};

// Waits until the window is active, because a widget gets the keyboard focus only in an active
// window.
void ShowActive(QWidget* window)
{
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// Uses a reason that is neither Tab nor Backtab, so the preparation cannot be taken for a move
// made by a key.
void Focus(QWidget* widget)
{
    widget->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), widget);
}

// Ends a modal loop that the key under test failed to end, so that a failing test does not hang.
constexpr int mrFallback = 42;

} // namespace

// These forms are freed when they close. Tests that close one or run it modally therefore create
// it with new and watch it through a QPointer, while tests that leave it open keep it on the stack
// or in a unique_ptr.
class TestBaseForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clearTextByKinds_data();
    void clearTextByKinds();
    void clearTextSurvivesControlsDeletedByChangeHandlers();
    void clearTextWithNothingOwned();
    void disableOrEnableByKinds_data();
    void disableOrEnableByKinds();
    void focusMovement_data();
    void focusMovement();
    void memoKeys_data();
    void memoKeys();
    void spaceAdvancesList_data();
    void spaceAdvancesList();
    void keysDuringModalShow_data();
    void keysDuringModalShow();
    void closingModalWindowCancelsAndFreesIt();
    void escapeLeavesModelessWindowOpen();
    void closingFreesWindow();
    void hideTitleRefusesNonWindows_data();
    void hideTitleRefusesNonWindows();
    void hideTitleKeepsClientSize();
    void transparenceActsOnThisWindow();
};

void TestBaseForm::clearTextByKinds_data()
{
    QTest::addColumn<int>("kinds");
    QTest::newRow("edits") << int(ckEdit);
    QTest::newRow("lists") << int(ckList);
    QTest::newRow("memos") << int(ckMemo);
    QTest::newRow("grids") << int(ckGrid);
    QTest::newRow("list views") << int(ckListView);
    QTest::newRow("decimal spin edits") << int(ckSpin);
    QTest::newRow("edits and memos") << int(ckEdit | ckMemo);
    QTest::newRow("none") << 0;
    // 63 has six bits set (1 + 2 + 4 + 8 + 16 + 32), one for each of the six kinds above.
    QTest::newRow("all") << 63;
}

// Every expected value is worked out from the mask, so a row checks both that its kinds are
// emptied and that all others keep their contents.
void TestBaseForm::clearTextByKinds()
{
    QFETCH(int, kinds);
    KindsForm form;
    QSignalSpy editChanged(form.edit, &QLineEdit::textChanged);
    QSignalSpy listActivated(form.list, &QComboBox::activated);

    form.ClearText(&form, ControlKinds(kinds));

    const bool edits = kinds & ckEdit;
    QCOMPARE(form.edit->text(), edits ? QString() : u"text"_s);
    QCOMPARE(form.runTimeEdit->text(), edits ? QString() : u"row 2"_s);
    // Emptying must reach the edit's change handler, and exactly once.
    QCOMPARE(editChanged.count(), edits ? 1 : 0);

    const bool lists = kinds & ckList;
    // Emptying a list drops the selection (-1) but keeps its three items.
    QCOMPARE(form.list->currentIndex(), lists ? -1 : 1);
    QCOMPARE(form.list->count(), 3);
    // QComboBox emits activated only for a choice made by the user, so a list emptied by code must
    // not look like one.
    QCOMPARE(listActivated.count(), 0);
    // The text field of an editable list follows the list, never the edits.
    QCOMPARE(form.editableList->currentText(), lists ? QString() : u"2009"_s);
    QCOMPARE(form.editableList->count(), 2);
    // A date control's text field is no edit of the window.
    QCOMPARE(form.dateEdit->date(), QDate(2010, 5, 6));
    // A QDateEdit has a QLineEdit of its own inside, which a plain search for line edits would
    // find and blank while the date stayed set.
    QCOMPARE(form.dateEdit->findChild<QLineEdit*>()->text(), form.dateEdit->text());
    QVERIFY(!form.dateEdit->text().isEmpty());

    const bool memos = kinds & ckMemo;
    QCOMPARE(form.plainMemo->toPlainText(), memos ? QString() : u"line 1\nline 2"_s);
    QCOMPARE(form.richMemo->toPlainText(), memos ? QString() : u"rich"_s);

    const bool grids = kinds & ckGrid;
    // An emptied grid shrinks from three rows to one blank row and keeps its columns. The cells of
    // that row must still have items, since their text is read below.
    QCOMPARE(form.grid->rowCount(), grids ? 1 : 3);
    QCOMPARE(form.grid->columnCount(), 2);
    for (int column = 0; column < 2; ++column) {
        QCOMPARE(form.grid->item(0, column)->text(), grids ? QString() : u"cell"_s);
    }

    const bool views = kinds & ckListView;
    // List views keep their rows and lose the texts, in the second column as well as the first.
    QCOMPARE(form.tree->topLevelItemCount(), 2);
    QCOMPARE(form.tree->topLevelItem(1)->text(0), views ? QString() : u"caption 2"_s);
    QCOMPARE(form.tree->topLevelItem(1)->text(1), views ? QString() : u"sub 2"_s);
    QCOMPARE(form.listWidget->count(), 2);
    QCOMPARE(form.listWidget->item(0)->text(), views ? QString() : u"x"_s);

    QCOMPARE(form.decimalSpin->value(), (kinds & ckSpin) ? 0.0 : 3.5);
    // The integer spin box belongs to no kind and must keep its 7 even when every bit is set.
    QCOMPARE(form.integerSpin->value(), 7);
}

void TestBaseForm::clearTextSurvivesControlsDeletedByChangeHandlers()
{
    KindsForm form;
    // Emptying the first edit runs its change handler, which removes the run-time row.
    QPointer<QLineEdit> row(form.runTimeEdit);
    // The QPointer turns null with the deletion, so a second signal would delete a null pointer,
    // which does nothing. For ClearText it means that a control it was going to visit can vanish
    // halfway through the pass.
    QObject::connect(form.edit, &QLineEdit::textChanged, [&row] { delete row.data(); });

    form.ClearText(&form, ckEdit | ckMemo);

    QVERIFY(row.isNull());
    QCOMPARE(form.edit->text(), QString());
    // The memo being empty shows that the pass went on after the row was deleted.
    QCOMPARE(form.plainMemo->toPlainText(), QString());
}

void TestBaseForm::clearTextWithNothingOwned()
{
    KindsForm form;
    QObject empty;
    // An owner without children and a null owner are both accepted and change nothing. In
    // particular null does not stand for the form itself, whose edit keeps its text and stays
    // enabled.
    form.ClearText(&empty, 63);
    form.ClearText(nullptr, 63);
    form.DisableOrEnabledControl(&empty, false, 63);
    form.DisableOrEnabledControl(nullptr, false, 63);
    QCOMPARE(form.edit->text(), u"text"_s);
    QVERIFY(form.edit->isEnabled());
}

void TestBaseForm::disableOrEnableByKinds_data()
{
    QTest::addColumn<int>("kinds");
    QTest::newRow("edits") << int(ckEdit);
    QTest::newRow("lists") << int(ckList);
    QTest::newRow("edits and memos") << int(ckEdit | ckMemo);
    QTest::newRow("grids, list views, spin edits") << int(ckGrid | ckListView | ckSpin);
    QTest::newRow("all") << 63;
}

void TestBaseForm::disableOrEnableByKinds()
{
    QFETCH(int, kinds);
    KindsForm form;
    // Pairs each control with the one bit that may switch it, so a single loop checks both the
    // chosen kinds and the ones left alone.
    const QList<std::pair<QWidget*, int>> controls{
        {form.edit, ckEdit},         {form.runTimeEdit, ckEdit}, {form.list, ckList},
        {form.editableList, ckList}, {form.plainMemo, ckMemo},   {form.richMemo, ckMemo},
        {form.grid, ckGrid},         {form.tree, ckListView},    {form.listWidget, ckListView},
        {form.decimalSpin, ckSpin},
    };

    form.DisableOrEnabledControl(&form, false, ControlKinds(kinds));
    for (const auto& [control, kind] : controls) {
        // With edits and memos chosen, for example, `edit` must be disabled because its bit is in
        // the mask, while `list` must stay enabled.
        QVERIFY2(control->isEnabled() == !(kinds & kind), control->metaObject()->className());
    }
    QVERIFY(form.integerSpin->isEnabled());
    QVERIFY(form.dateEdit->isEnabled());
    QVERIFY(form.dateEdit->findChild<QLineEdit*>()->isEnabled());
    // The text field of an editable list goes with the list. When only edits are chosen it must
    // stay enabled, although it is a QLineEdit.
    QVERIFY(form.editableList->lineEdit()->isEnabled() == !(kinds & ckList));

    // Enabling with the same mask has to undo the disabling completely.
    form.DisableOrEnabledControl(&form, true, ControlKinds(kinds));
    for (const auto& [control, kind] : controls) {
        QVERIFY(control->isEnabled());
    }
}

void TestBaseForm::focusMovement_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("to"); // the control that has the focus afterwards
    QTest::addColumn<int>("reason"); // of the focus move, -1: the focus stays

    const int none = Qt::NoModifier;
    const int tab = Qt::TabFocusReason;
    const int backtab = Qt::BacktabFocusReason;
    QTest::newRow("enter") << u"first"_s << int(Qt::Key_Return) << none << u"list"_s << tab;
    // The keypad's Enter arrives with KeypadModifier set, which must not count as a held modifier.
    QTest::newRow("keypad enter") << u"first"_s << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << u"list"_s
                                  << tab;
    QTest::newRow("down on a list") << u"list"_s << int(Qt::Key_Down) << none << u"editableList"_s << tab;
    // The list and the text field inside it are one stop: the next one is `inner`, not the list's
    // own field.
    QTest::newRow("editable list counts once")
        << u"editableList"_s << int(Qt::Key_Return) << none << u"inner"_s << tab;
    QTest::newRow("into a nested panel, tab order")
        << u"inner"_s << int(Qt::Key_Return) << none << u"deep"_s << tab;
    QTest::newRow("out of a nested panel") << u"deep"_s << int(Qt::Key_Down) << none << u"memo"_s << tab;
    // Between the memo and the date stand the button that takes no focus and the disabled edit.
    QTest::newRow("skips no-tab-stop and disabled")
        << u"memo"_s << int(Qt::Key_Return) << none << u"date"_s << tab;
    // Going back, the edit on page 0 is passed over and the focus lands on the date control
    // itself, not on the line edit inside it.
    QTest::newRow("up skips the hidden page and the date's field")
        << u"shownPage"_s << int(Qt::Key_Up) << none << u"date"_s << backtab;
    QTest::newRow("skips hidden and disabled panel")
        << u"shownPage"_s << int(Qt::Key_Return) << none << u"last"_s << tab;
    QTest::newRow("up") << u"last"_s << int(Qt::Key_Up) << none << u"shownPage"_s << backtab;
    QTest::newRow("up into an editable list")
        << u"inner"_s << int(Qt::Key_Up) << none << u"editableList"_s << backtab;
    // The order is a ring in both directions: Enter on the last control goes to the first, and Up
    // on the first goes to the last.
    QTest::newRow("enter wraps to the first")
        << u"last"_s << int(Qt::Key_Return) << none << u"first"_s << tab;
    QTest::newRow("up wraps to the last") << u"first"_s << int(Qt::Key_Up) << none << u"last"_s << backtab;
    // Left and Right stay with the edit for moving its caret; only Enter, Up and Down move the
    // focus.
    QTest::newRow("left") << u"first"_s << int(Qt::Key_Left) << none << u"first"_s << -1;
    QTest::newRow("right") << u"first"_s << int(Qt::Key_Right) << none << u"first"_s << -1;
    QTest::newRow("shift+enter") << u"first"_s << int(Qt::Key_Return) << int(Qt::ShiftModifier) << u"first"_s
                                 << -1;
    QTest::newRow("ctrl+down") << u"inner"_s << int(Qt::Key_Down) << int(Qt::ControlModifier) << u"inner"_s
                               << -1;
    QTest::newRow("alt+up") << u"inner"_s << int(Qt::Key_Up) << int(Qt::AltModifier) << u"inner"_s << -1;
    QTest::newRow("down on a list with shift")
        << u"list"_s << int(Qt::Key_Down) << int(Qt::ShiftModifier) << u"list"_s << -1;
}

void TestBaseForm::focusMovement()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, to);
    QFETCH(int, reason);

    FocusForm form;
    ShowActive(&form);
    QWidget* start = form.control(from);
    Focus(start);
    // Created after the starting control has its focus, so only what the key causes is recorded.
    FocusReasons reasons;
    // Keys go where a real key goes: to the focused widget (for an editable list, its text field).
    QWidget* receiver = QApplication::focusWidget();

    QTest::keyClick(receiver, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(QApplication::focusWidget(), form.control(to));
    if (reason < 0) {
        QVERIFY(reasons.reasons.isEmpty());
    } else {
        // Exactly one entry: the focus goes straight to its target, without stopping at a control
        // on the way.
        QCOMPARE(reasons.reasons, QList<Qt::FocusReason>{Qt::FocusReason(reason)});
    }
    // Checked only when the focus moved. With Shift held the arrow is left to the list, which may
    // change its selection.
    if (reason >= 0) {
        QCOMPARE(form.list->currentIndex(), 0); // an arrow on the list moves the focus, not the selection
    }
}

void TestBaseForm::memoKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("focusLeaves");

    // The positions are a 0, b 1, line break 2, c 3 and d 4, so the caret at 4 stands just before
    // "d". One inserted character takes it to 5.
    const QString start = u"ab\ncd"_s;
    QTest::newRow("enter leaves") << int(Qt::Key_Return) << int(Qt::NoModifier) << start << 4 << true;
    QTest::newRow("down leaves") << int(Qt::Key_Down) << int(Qt::NoModifier) << start << 4 << true;
    // In a plain memo Up would move the caret to the first line. Here it must stay at 4, which
    // shows that the key was used for the focus alone.
    QTest::newRow("up leaves, caret stays") << int(Qt::Key_Up) << int(Qt::NoModifier) << start << 4 << true;
    QTest::newRow("shift+enter breaks the line")
        << int(Qt::Key_Return) << int(Qt::ShiftModifier) << u"ab\nc\nd"_s << 5 << false;
    QTest::newRow("ctrl+enter is the memo's")
        << int(Qt::Key_Return) << int(Qt::ControlModifier) << start << 4 << false;
    // Space steps through lists, but in a memo it has to remain an ordinary character.
    QTest::newRow("space is typed") << int(Qt::Key_Space) << int(Qt::NoModifier) << u"ab\nc d"_s << 5
                                    << false;
}

void TestBaseForm::memoKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(bool, focusLeaves);

    FocusForm form;
    ShowActive(&form);
    form.memo->setPlainText(u"ab\ncd"_s);
    Focus(form.memo);
    QTextCursor cursor = form.memo->textCursor();
    // Set after setPlainText, which puts the caret back to the start.
    cursor.setPosition(4); // between "c" and "d" on the second line
    form.memo->setTextCursor(cursor);

    QTest::keyClick(form.memo, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(form.memo->toPlainText(), text);
    QCOMPARE(form.memo->textCursor().position(), caret);
    QCOMPARE(QApplication::focusWidget() != form.memo, focusLeaves);
}

void TestBaseForm::spaceAdvancesList_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("expected");

    // The step is the next index, wrapping at the count: 2 + 1 = 3 becomes 0 with three items, and
    // no selection (-1) goes to 0.
    QTest::newRow("last to first") << false << 3 << 2 << 0;
    QTest::newRow("to the next") << false << 3 << 0 << 1;
    QTest::newRow("none to first") << false << 3 << -1 << 0;
    QTest::newRow("one item stays") << false << 1 << 0 << 0;
    // With no items there is nothing to wrap to, so the index has to stay -1.
    QTest::newRow("empty stays none") << false << 0 << -1 << -1;
    QTest::newRow("editable, last to first") << true << 3 << 2 << 0;
    QTest::newRow("editable, none to first") << true << 3 << -1 << 0;
}

void TestBaseForm::spaceAdvancesList()
{
    QFETCH(bool, editable);
    QFETCH(int, count);
    QFETCH(int, selected);
    QFETCH(int, expected);

    FocusForm form;
    QComboBox* list = editable ? form.editableList : form.list;
    list->clear();
    for (int item = 0; item < count; ++item) {
        list->addItem(u"item %1"_s.arg(item));
    }
    // Comes after the filling because an empty QComboBox selects the first item it is given; set
    // earlier, the cases with no selection would start at 0.
    list->setCurrentIndex(selected);
    ShowActive(&form);
    Focus(list);
    QSignalSpy changeHandler(list, &QComboBox::activated);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);

    QCOMPARE(list->currentIndex(), expected);
    // For the editable list this also shows that the blank was not typed into its text field.
    QCOMPARE(list->currentText(), expected < 0 ? QString() : u"item %1"_s.arg(expected));
    // Stepping with Space must not emit activated, so handlers that wait for a user's choice are
    // not run.
    QCOMPARE(changeHandler.count(), 0);
    QCOMPARE(QApplication::focusWidget(), list);
    QVERIFY(!list->view()->isVisible()); // the drop-down stayed closed
    QVERIFY(QApplication::activePopupWidget() == nullptr);
}

void TestBaseForm::keysDuringModalShow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("result");

    // Escape cancels whatever modifiers are held with it.
    QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << int(mrCancel);
    QTest::newRow("shift+escape") << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << int(mrCancel);
    QTest::newRow("ctrl+alt+escape") << int(Qt::Key_Escape) << int(Qt::ControlModifier | Qt::AltModifier)
                                     << int(mrCancel);
    // Keys that do not cancel leave the loop running, so the result is the fallback's 42.
    QTest::newRow("enter is no cancel") << int(Qt::Key_Return) << int(Qt::NoModifier) << mrFallback;
    QTest::newRow("a letter is no cancel") << int(Qt::Key_A) << int(Qt::NoModifier) << mrFallback;
}

void TestBaseForm::keysDuringModalShow()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, result);

    auto* form = new FocusForm;
    QPointer<FocusForm> alive(form);
    // ShowModal does not return until the window is done, so the key is sent from a timer that
    // fires inside its event loop. With the form as context the timer is dropped if the form dies
    // first.
    QTimer::singleShot(0, form, [form, key, modifiers] {
        // Runs after the key only when the key has not ended the loop.
        QTimer::singleShot(0, form, [form] { form->SetModalResult(mrFallback); });
        QVERIFY(QTest::qWaitForWindowActive(form));
        Focus(form->first);
        QTest::keyClick(form->first, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    });

    QCOMPARE(form->ShowModal(), result);

    // The form must outlive the return of ShowModal, because callers still read its result and its
    // fields. It is deleted later, from the event loop.
    QVERIFY(alive);
    QVERIFY(!form->isVisible());
    QCOMPARE(form->ModalResult(), result);
    QTRY_VERIFY(alive.isNull()); // closed with the close action free
}

void TestBaseForm::closingModalWindowCancelsAndFreesIt()
{
    auto* form = new FocusForm;
    QPointer<FocusForm> alive(form);
    // Closes the window from inside the modal loop, as its title bar button would; no result was
    // set, so this must count as cancelling.
    QTimer::singleShot(0, form, [form] { form->close(); });

    QCOMPARE(form->ShowModal(), int(mrCancel));

    QTRY_VERIFY(alive.isNull());
}

void TestBaseForm::escapeLeavesModelessWindowOpen()
{
    auto form = std::make_unique<FocusForm>();
    ShowActive(form.get());
    Focus(form->first);
    QTest::keyClicks(form->first, u"12"_s);

    QTest::keyClick(form->first, Qt::Key_Escape);

    QVERIFY(form->isVisible());
    // Escape must not undo what was typed.
    QCOMPARE(form->first->text(), u"12"_s);
    QCOMPARE(QApplication::focusWidget(), form->first);
    // Escape leaves mrCancel as the result of a modeless window too, but with no modal loop to end
    // the window stays open.
    QCOMPARE(form->ModalResult(), int(mrCancel));
}

void TestBaseForm::closingFreesWindow()
{
    auto* form = new FocusForm;
    QPointer<FocusForm> alive(form);
    ShowActive(form);

    QVERIFY(form->close());

    // Waited for, because the deletion takes place in the event loop after close() has returned.
    QTRY_VERIFY(alive.isNull());
}

void TestBaseForm::hideTitleRefusesNonWindows_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("nothing") << u"null"_s;
    QTest::newRow("a plain object") << u"object"_s;
    QTest::newRow("a control") << u"control"_s;
}

void TestBaseForm::hideTitleRefusesNonWindows()
{
    QFETCH(QString, what);
    FocusForm form;
    QObject object;
    // `first` is a widget but no form, so being a QWidget is not enough to be accepted.
    QObject* target = what == u"null"_s     ? nullptr
                      : what == u"object"_s ? &object
                                            : static_cast<QObject*>(form.first);

    try {
        form.HideTitle(target);
        // Reached only if HideTitle did not throw; QFAIL records the failure and leaves the test.
        QFAIL("no error");
    } catch (const Failure& failure) {
        QCOMPARE(failure.message(), u"Invalid class typecast"_s);
    }
    // A refused target must not make the call fall back to the form it was made on.
    QVERIFY(!form.windowFlags().testFlag(Qt::FramelessWindowHint));
}

void TestBaseForm::hideTitleKeepsClientSize()
{
    FocusForm form;
    ShowActive(&form);
    // size() leaves out the window frame, so it has to be the same with and without a title bar.
    const QSize client = form.size();

    form.HideTitle(&form);

    QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Qt hides a window when its flags are changed, so HideTitle has to show it again.
    QVERIFY(form.isVisible());
    QCOMPARE(form.size(), client);
}

void TestBaseForm::transparenceActsOnThisWindow()
{
    FocusForm form;
    FocusForm other;
    // The strength runs from 0 to 255: 51 / 255 = 0.2. It applies to the form the method is called
    // on, and the window passed as argument keeps its full opacity.
    form.TransparenceWindows(&other, 51);
    QCOMPARE(form.windowOpacity(), 0.2);
    QCOMPARE(other.windowOpacity(), 1.0);
}

QTEST_MAIN(TestBaseForm)
#include "test_baseform.moc"
