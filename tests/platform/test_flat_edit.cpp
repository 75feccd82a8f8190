/*
 * Tests the single-line FlatEdit through Qt events: which character a key stands for, what a key
 * filter lets through, how a byte limit cuts text, when leaving is signalled and which colours are
 * painted. In the table-driven tests a slot ending in _data fills rows, and Qt Test runs the slot
 * of the same name once per row. Tests that need an edit build their own EditWindow, so text,
 * limit and focus start anew. Clipboard, tooltip and palette belong to the whole application, so
 * tests set, clear or restore them. Limits count one byte for an ASCII character and two for a
 * Chinese one.
 */
#include "platform/FlatEdit.h"
#include "platform/FlatStyle.h"
#include "platform/KeyCharacter.h"
#include "platform/LimitNote.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Platform::FlatEdit;

namespace {

// A shown, active window with two flat edits and a plain button that takes no part.
struct EditWindow
{
    // Must be declared before the edits: members are initialised in order, and both edits take its
    // address as parent. The window owns and deletes them, so the raw pointers are valid only
    // while this object lives.
    QWidget window;
    FlatEdit* first = new FlatEdit(&window);
    FlatEdit* second = new FlatEdit(&window);

    EditWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        first->setObjectName(u"first"_s);
        second->setObjectName(u"second"_s);
        window.resize(200, 80);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        // A widget has the focus only while its window is active, so the wait comes before
        // setFocus. A timeout only warns; tests about focus check hasFocus themselves.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("window not active");
        first->setFocus(Qt::OtherFocusReason);
    }
};

// Types as a user does: ASCII through key presses, other characters through the input method.
void Type(QWidget* widget, const QString& text)
{
    // Sends one event for each UTF-16 unit, so a byte limit judges the characters one at a time. A
    // character outside the Basic Multilingual Plane would be split into two commits.
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QInputMethodEvent event;
            event.setCommitString(QString(c));
            QApplication::sendEvent(widget, &event);
        }
    }
}

// Sends the whole text as one commit, unlike Type, so that a limit has to cut inside it and a
// filter has to judge several characters from one event.
void Commit(QWidget* widget, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

// Opens the edit's context menu and triggers its paste entry.
bool PasteFromContextMenu(QLineEdit* edit)
{
    // The line edit builds its menu while it handles this event and shows it without blocking, so
    // the menu is the active popup once sendEvent returns. Whether its paste entry is enabled is
    // settled then, so callers must fill the clipboard first.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) {
        qWarning() << "no menu" << QApplication::activePopupWidget();
        return false;
    }
    QAction* paste = nullptr;
    for (QAction* action : menu->actions()) {
        // The entry's text can carry its shortcut after a tab, so only the part before the tab is
        // compared. The label is looked up in QLineEdit's own translation context, so the match
        // also holds in another language.
        if (action->text().section(u'\t', 0, 0) == QLineEdit::tr("&Paste"))
            paste = action;
    }
    if (!paste || !paste->isEnabled()) {
        qWarning() << "no paste" << paste;
        return false;
    }
    paste->trigger();
    menu->close();
    return true;
}

// The character comes in by reference, and setting it to zero discards the key. Backspace (8) has
// to be let through here, or it would stop deleting. Ctrl+V arrives as 22 and Ctrl+X as 24, so
// both are discarded too.
void NumericFilter(QChar& key)
{
    const char16_t c = key.unicode();
    if (!(c == 8 || c == u'.' || (c >= u'0' && c <= u'9')))
        key = QChar(0);
}

enum class Filter
{
    None,
    Numeric,
    Upper
};

} // namespace

// Lets Filter be the type of a data column. It stands outside the unnamed namespace because the
// macro specialises a Qt template, which must be done at global scope.
Q_DECLARE_METATYPE(Filter)

class FlatEditTest : public QObject
{
    Q_OBJECT

private slots:
    void characterOfKey_data();
    void characterOfKey();

    void filter_data();
    void filter();
    void contextMenuPasteBypassesFilter();
    void filterSeesEveryWayIn_data();
    void filterSeesEveryWayIn();
    void keyReleaseIsSignalled();

    void typingLimit_data();
    void typingLimit();
    void pasteLimit_data();
    void pasteLimit();
    void dropLimit();
    void programTextIsNotCut();
    void limitNoteAtTheField_data();
    void limitNoteAtTheField();
    void longProgramTextStaysWhole();

    void exited_data();
    void exited();
    void returningTheFocusDoesNotLeaveTheOther();

    void looks_data();
    void looks();
    void infoBackground_data();
    void infoBackground();
};

void FlatEditTest::characterOfKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // -1: no character
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("letter") << int(Qt::Key_A) << none << u"a"_s << int('a');
    QTest::newRow("shifted letter") << int(Qt::Key_A) << int(Qt::ShiftModifier) << u"A"_s << int('A');
    QTest::newRow("digit on the keypad") << int(Qt::Key_5) << int(Qt::KeypadModifier) << u"5"_s << int('5');
    QTest::newRow("point") << int(Qt::Key_Period) << none << u"."_s << int('.');
    QTest::newRow("space") << int(Qt::Key_Space) << none << u" "_s << int(' ');
    QTest::newRow("Chinese text") << 0 << none << u"中"_s << int(u'中');
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << u"\b"_s << 8;
    // Backspace, Enter and Escape have rows without text, so 8, 13 and 27 must come from the key
    // code itself.
    QTest::newRow("backspace without text") << int(Qt::Key_Backspace) << none << QString() << 8;
    QTest::newRow("return") << int(Qt::Key_Return) << none << u"\r"_s << 13;
    QTest::newRow("enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QString() << 13;
    QTest::newRow("escape") << int(Qt::Key_Escape) << none << QString() << 27;
    // Ctrl with a letter gives the letter's place in the alphabet, from 1 for A to 26 for Z. The
    // event's text does not matter: V gives 22 with control text and with a plain "v". Shift
    // changes nothing either.
    QTest::newRow("ctrl+a") << int(Qt::Key_A) << ctrl << QString() << 1;
    QTest::newRow("ctrl+c without text") << int(Qt::Key_C) << ctrl << QString() << 3;
    QTest::newRow("ctrl+v with control text") << int(Qt::Key_V) << ctrl << u"\x16"_s << 22;
    QTest::newRow("ctrl+v with letter text") << int(Qt::Key_V) << ctrl << u"v"_s << 22;
    QTest::newRow("ctrl+shift+x") << int(Qt::Key_X) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                  << QString() << 24;
    QTest::newRow("ctrl+z") << int(Qt::Key_Z) << ctrl << QString() << 26;
    // Delete and Tab bring a text, 0x7F and a tab, and still count as no character, so a filter
    // has nothing to judge and cannot discard them.
    QTest::newRow("delete") << int(Qt::Key_Delete) << none << u"\x7f"_s << -1;
    QTest::newRow("left") << int(Qt::Key_Left) << none << QString() << -1;
    QTest::newRow("up") << int(Qt::Key_Up) << none << QString() << -1;
    QTest::newRow("home") << int(Qt::Key_Home) << none << QString() << -1;
    QTest::newRow("end") << int(Qt::Key_End) << none << QString() << -1;
    QTest::newRow("f2") << int(Qt::Key_F2) << none << QString() << -1;
    QTest::newRow("tab") << int(Qt::Key_Tab) << none << u"\t"_s << -1;
    QTest::newRow("backtab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << QString() << -1;
    QTest::newRow("shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << QString() << -1;
    QTest::newRow("ctrl alone") << int(Qt::Key_Control) << ctrl << QString() << -1;
    QTest::newRow("alt+letter") << int(Qt::Key_F) << int(Qt::AltModifier) << u"f"_s << -1;
    QTest::newRow("ctrl+digit") << int(Qt::Key_1) << ctrl << u"1"_s << -1;
}

void FlatEditTest::characterOfKey()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, expected);
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    const std::optional<QChar> character = Platform::CharacterOfKey(&event);
    if (expected < 0)
        QCOMPARE(character, std::nullopt);
    else
        QCOMPARE(character, std::optional<QChar>(QChar(expected)));
}

// A row holds recorded key events and not just a text, so keys without a character, such as Home,
// can be mixed in. Typing "1a,- 2E" through the numeric filter leaves "12", since only the two
// digits pass.
void FlatEditTest::filter_data()
{
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QTestEventList>("events");
    QTest::addColumn<QString>("expected");

    QTestEventList digits;
    digits.addKeyClicks(u"12.5"_s);
    QTest::newRow("digits and point pass") << Filter::Numeric << QString() << digits << u"12.5"_s;

    QTestEventList others;
    others.addKeyClicks(u"1a,- 2E"_s);
    QTest::newRow("letters, comma, minus, blank discarded")
        << Filter::Numeric << QString() << others << u"12"_s;

    // The filter sees one character at a time and not the text that results, so "1..2" passes
    // although it is no number.
    QTestEventList points;
    points.addKeyClicks(u"1..2"_s);
    QTest::newRow("several points accepted") << Filter::Numeric << QString() << points << u"1..2"_s;

    QTestEventList backspace;
    backspace.addKeyClicks(u"123"_s);
    backspace.addKeyClick(Qt::Key_Backspace);
    QTest::newRow("backspace passes") << Filter::Numeric << QString() << backspace << u"12"_s;

    QTestEventList del;
    del.addKeyClicks(u"123"_s);
    del.addKeyClick(Qt::Key_Home);
    del.addKeyClick(Qt::Key_Delete);
    QTest::newRow("delete is no character and works") << Filter::Numeric << QString() << del << u"23"_s;

    QTestEventList paste;
    paste.addKeyClicks(u"1"_s);
    paste.addKeyClick(Qt::Key_V, Qt::ControlModifier);
    QTest::newRow("ctrl+v discarded") << Filter::Numeric << u"45"_s << paste << u"1"_s;
    QTest::newRow("ctrl+v pastes without filter") << Filter::None << u"45"_s << paste << u"145"_s;

    // Shift+Home selects "12" and Ctrl+X would cut it. The numeric filter discards that key, so
    // the text stays; with no filter the same events leave an empty edit.
    QTestEventList cut;
    cut.addKeyClicks(u"12"_s);
    cut.addKeyClick(Qt::Key_Home, Qt::ShiftModifier);
    cut.addKeyClick(Qt::Key_X, Qt::ControlModifier);
    QTest::newRow("ctrl+x discarded") << Filter::Numeric << QString() << cut << u"12"_s;
    QTest::newRow("ctrl+x cuts without filter") << Filter::None << QString() << cut << QString();

    QTestEventList letters;
    letters.addKeyClicks(u"ab1"_s);
    QTest::newRow("replaced character is typed") << Filter::Upper << QString() << letters << u"AB1"_s;
}

void FlatEditTest::filter()
{
    QFETCH(Filter, filter);
    QFETCH(QString, clipboard);
    QFETCH(QTestEventList, events);
    QFETCH(QString, expected);

    EditWindow w;
    switch (filter) {
    case Filter::None:
        break;
    case Filter::Numeric:
        w.first->keyPressFilter = NumericFilter;
        break;
    case Filter::Upper:
        w.first->keyPressFilter = [](QChar& key) { key = key.toUpper(); };
        break;
    }
    // Set before the events run: the Ctrl+V rows paste it, and the check at the end needs a known
    // value, as the clipboard outlives each row.
    QApplication::clipboard()->setText(clipboard);
    events.simulate(w.first);
    QCOMPARE(w.first->text(), expected);
    if (filter == Filter::Numeric)
        QCOMPARE(QApplication::clipboard()->text(), clipboard); // nothing was cut either
}

// Neither the letters nor the comma would pass NumericFilter, yet "a,b" arrives whole: a paste
// from the menu is not filtered, unlike the ways listed in WayIn.
void FlatEditTest::contextMenuPasteBypassesFilter()
{
    EditWindow w;
    w.first->keyPressFilter = NumericFilter;
    QApplication::clipboard()->setText(u"a,b"_s);
    QVERIFY(PasteFromContextMenu(w.first));
    QCOMPARE(w.first->text(), u"a,b"_s);
}

// The ways other than key presses by which the user brings text into an edit, as a row of
// filterSeesEveryWayIn.
enum class WayIn
{
    InputMethod,
    ComposedKey,
    Drop,
    MiddleButton,
};

Q_DECLARE_METATYPE(WayIn)

void FlatEditTest::filterSeesEveryWayIn_data()
{
    QTest::addColumn<WayIn>("way");
    QTest::addColumn<QString>("brought");
    QTest::addColumn<QString>("expected");
    // The filter judges each character of the text by itself: the a and the é are dropped, and
    // "12.3" goes in.
    QTest::newRow("input-method commit") << WayIn::InputMethod << u"1a2é.3"_s << u"12.3"_s;
    QTest::newRow("input-method commit of Chinese") << WayIn::InputMethod << u"五十"_s << QString();
    QTest::newRow("a key that types two characters") << WayIn::ComposedKey << u"e\u0301"_s << QString();
    QTest::newRow("dropped text") << WayIn::Drop << u"7x8"_s << u"78"_s;
    QTest::newRow("dropped text with nothing left") << WayIn::Drop << u"abc"_s << QString();
    QTest::newRow("middle-button paste") << WayIn::MiddleButton << u"4,5\t6"_s << u"456"_s;
}

void FlatEditTest::filterSeesEveryWayIn()
{
    QFETCH(WayIn, way);
    QFETCH(QString, brought);
    QFETCH(QString, expected);
    EditWindow w;
    w.first->keyPressFilter = NumericFilter;
    switch (way) {
    case WayIn::InputMethod:
        Commit(w.first, brought);
        break;
    case WayIn::ComposedKey: {
        // One press whose text is two UTF-16 units, an e and a combining accent. It is built by
        // hand because keyClick makes presses of a single character. Neither unit passes the
        // filter.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, brought);
        QApplication::sendEvent(w.first, &press);
        break;
    }
    case WayIn::Drop: {
        QMimeData data;
        data.setText(brought);
        const QPointF at(3, w.first->height() / 2);
        // QApplication delivers a drop to the widget that accepted the drag before it, so the
        // enter event must go first. Both events only point to the mime data, which has to outlive
        // them.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.first, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.first, &drop);
        break;
    }
    case WayIn::MiddleButton:
        // Where the system has a selection to paste (X11), the button itself; elsewhere (the
        // offscreen platform has none) the path the button takes with the selection's text.
        if (QApplication::clipboard()->supportsSelection()) {
            QApplication::clipboard()->setText(brought, QClipboard::Selection);
            QTest::mouseClick(w.first, Qt::MiddleButton);
        } else {
            w.first->insertUserText(brought);
        }
        break;
    }
    QCOMPARE(w.first->text(), expected);
}

void FlatEditTest::keyReleaseIsSignalled()
{
    EditWindow w;
    QList<std::pair<int, Qt::KeyboardModifiers>> released;
    QObject::connect(w.first, &FlatEdit::keyReleased, w.first, [&](int key, Qt::KeyboardModifiers mods) {
        released.append({key, mods});
    });
    // The release comes after the edit has taken the key: the handler sees the new text.
    QString textAtRelease;
    QObject::connect(w.first, &FlatEdit::keyReleased, w.first, [&] { textAtRelease = w.first->text(); });
    QTest::keyClick(w.first, Qt::Key_7);
    QTest::keyClick(w.first, Qt::Key_Left, Qt::ShiftModifier);
    QVERIFY(released.size() >= 2); // the Shift key's own release may follow
    QCOMPARE(released[0].first, int(Qt::Key_7));
    // Left is released before the Shift key that QTest holds around it, so index 1 is Left. The
    // handler that records the text runs again here, but moving the cursor leaves the text at "7".
    QCOMPARE(released[1].first, int(Qt::Key_Left));
    QCOMPARE(released[1].second, Qt::KeyboardModifiers(Qt::ShiftModifier));
    QCOMPARE(textAtRelease, u"7"_s);
}

// Each character is accepted or refused by itself, and a refusal does not end the input. In
// "123456789中0" the Chinese character would make 11 bytes of 10 and is refused; the 0 after it
// then fills the tenth byte.
void FlatEditTest::typingLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ten ASCII of twelve") << 10 << u"abcdefghijkl"_s << u"abcdefghij"_s;
    QTest::newRow("five Chinese of six") << 10 << u"中文字符输入法"_s << u"中文字符输"_s;
    QTest::newRow("Chinese does not fit the last byte") << 10 << u"123456789中"_s << u"123456789"_s;
    QTest::newRow("ASCII still fits the last byte") << 10 << u"123456789中0"_s << u"1234567890"_s;
    // 1 + 2 + 1 + 2 + 1 makes 7 of 8 bytes; the last character needs two and is refused, so one
    // byte stays unused.
    QTest::newRow("mixed") << 8 << u"a中b文c字"_s << u"a中b文c"_s;
    // Zero means no limit, not room for nothing: all 30 bytes go in.
    QTest::newRow("no limit") << 0 << u"一二三四五六七八九十abcdefghij"_s
                              << u"一二三四五六七八九十abcdefghij"_s;
}

void FlatEditTest::typingLimit()
{
    QFETCH(int, limit);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    EditWindow w;
    w.first->setMaxByteLength(limit);
    Type(w.first, typed);
    QCOMPARE(w.first->text(), expected);
}

void FlatEditTest::pasteLimit_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("selectFrom");
    QTest::addColumn<int>("selectLength");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("expected");
    // These values are the case numbers in pasteLimit(). The enum is local to this function, so
    // the two must be kept in step by hand.
    enum
    {
        CtrlV,
        ShiftInsert,
        Menu,
        InputMethod
    };
    for (const auto& [way, name] :
         {std::pair{int(CtrlV), "ctrl+v"}, std::pair{int(ShiftInsert), "shift+insert"},
          std::pair{int(Menu), "context menu"}, std::pair{int(InputMethod), "ime"}}) {
        const QByteArray n = QByteArray(name) + ": ";
        QTest::addRow("%s%s", n.constData(), "cut to fit")
            << u"abc"_s << -1 << 0 << u"defghijklmn"_s << way << u"abcdefghij"_s;
        // 7 bytes are in use; the first character makes 9 and the second would make 11. It is left
        // out whole, and the tenth byte stays free.
        QTest::addRow("%s%s", n.constData(), "Chinese not split")
            << u"abcdefg"_s << -1 << 0 << u"中文"_s << way << u"abcdefg中"_s;
        // The selected "abc" no longer counts, which leaves 3 bytes free beside the 7 that remain:
        // one Chinese character fits, the next does not.
        QTest::addRow("%s%s", n.constData(), "replaces the selection")
            << u"abcdefghij"_s << 0 << 3 << u"中文字"_s << way << u"中defghij"_s;
        QTest::addRow("%s%s", n.constData(), "nothing fits")
            << u"abcdefghij"_s << -1 << 0 << u"x"_s << way << u"abcdefghij"_s;
        QTest::addRow("%s%s", n.constData(), "fits whole")
            << u"ab"_s << -1 << 0 << u"中文"_s << way << u"ab中文"_s;
    }
}

void FlatEditTest::pasteLimit()
{
    QFETCH(QString, initial);
    QFETCH(int, selectFrom);
    QFETCH(int, selectLength);
    QFETCH(QString, pasted);
    QFETCH(int, way);
    QFETCH(QString, expected);

    EditWindow w;
    w.first->setMaxByteLength(10);
    // Rows with selectFrom -1 select nothing, and their text is expected at the end, where the
    // cursor stands after setText.
    w.first->setText(initial);
    if (selectFrom >= 0)
        w.first->setSelection(selectFrom, selectLength);
    QApplication::clipboard()->setText(pasted);
    switch (way) {
    case 0:
        QTest::keyClick(w.first, Qt::Key_V, Qt::ControlModifier);
        break;
    case 1:
        QTest::keyClick(w.first, Qt::Key_Insert, Qt::ShiftModifier);
        break;
    case 2:
        QVERIFY(PasteFromContextMenu(w.first));
        break;
    case 3:
        Commit(w.first, pasted);
        break;
    }
    QCOMPARE(w.first->text(), expected);
}

void FlatEditTest::dropLimit()
{
    EditWindow w;
    w.first->setMaxByteLength(10);
    w.first->setText(u"abcdef"_s);
    QMimeData data;
    data.setText(u"中文字"_s);
    // Three pixels from the right edge is past the end of "abcdef", so the drop lands behind it. 6
    // of 10 bytes are used, and the 4 left take two of the three characters.
    const QPointF end(w.first->width() - 3, w.first->height() / 2);
    QDragEnterEvent enter(end.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.first, &enter);
    QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.first, &drop);
    QCOMPARE(w.first->text(), u"abcdef中文"_s);
}

void FlatEditTest::limitNoteAtTheField_data()
{
    QTest::addColumn<QString>("typed");   // typed as keys and commits
    QTest::addColumn<QString>("pasted");  // then pasted with Ctrl+V
    QTest::addColumn<bool>("noted");
    QTest::newRow("typing within the limit") << u"江苏"_s << QString() << false;
    // Four characters are exactly 8 bytes. Reaching the limit brings no note; only refused text
    // does.
    QTest::newRow("typing up to the limit exactly") << u"江苏省十"_s << QString() << false;
    QTest::newRow("typing past the limit") << u"江苏省十四"_s << QString() << true;
    QTest::newRow("a commit cut at the limit") << u"江苏省十四五"_s << QString() << true;
    QTest::newRow("a paste cut at the limit") << u"江"_s << u"苏省十四五"_s << true;
}

// When the limit stops what is typed or pasted, a note at the field says so: the limit in bytes
// and about how many Chinese characters. It is no dialog.
void FlatEditTest::limitNoteAtTheField()
{
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(bool, noted);
    QToolTip::hideText();
    // The tooltip is shared by the application, and hideText may hide it only after a delay, so a
    // note from an earlier row must be gone before this row is judged.
    QTRY_VERIFY(!QToolTip::isVisible());
    EditWindow w;
    w.first->setMaxByteLength(8);
    // The length picks the way in: only the commit row has six characters, and it goes in as one
    // commit.
    if (typed.size() == 6)
        Commit(w.first, typed);
    else
        Type(w.first, typed);
    if (!pasted.isEmpty()) {
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(w.first, Qt::Key_V, Qt::ControlModifier);
    }
    // The rows use only two-byte characters, so four of them are the limit of 8 bytes; left(4)
    // leaves shorter input as it is.
    QCOMPARE(w.first->text(), QString(typed + pasted).left(4));
    QCOMPARE(QToolTip::isVisible(), noted);
    if (noted) {
        QCOMPARE(QToolTip::text(), Platform::LimitNoteText(8));
        QVERIFY(QToolTip::text().contains(u"8 个字节"_s));
        QVERIFY(QToolTip::text().contains(u"约 4 个汉字"_s));
    }
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QToolTip::hideText();
}

// A loaded text longer than the toolkit's default count of 32,767 characters stays whole.
void FlatEditTest::longProgramTextStaysWhole()
{
    EditWindow w;
    const QString loaded = QString(40000, u'长') + u"尾"_s;
    w.first->setText(loaded);
    QCOMPARE(w.first->text().size(), loaded.size());
    QCOMPARE(w.first->text(), loaded);
    w.first->end(false);
    Type(w.first, u"x"_s);
    QCOMPARE(w.first->text(), loaded + u"x"_s);
}

// The limit stops what the user adds, not what the program sets. At 22 bytes neither x nor a
// commit goes in, but Backspace works and leaves 20, still too many to take an x. Once 9 bytes are
// set instead, x makes 10 and y is refused.
void FlatEditTest::programTextIsNotCut()
{
    EditWindow w;
    w.first->setMaxByteLength(10);
    const QString loaded = u"项目名称很长的一个项目"_s; // 22 bytes
    w.first->setText(loaded);
    QCOMPARE(w.first->text(), loaded);
    w.first->end(false);

    Type(w.first, u"x"_s);
    Commit(w.first, u"甲"_s);
    QCOMPARE(w.first->text(), loaded); // not lengthened

    QTest::keyClick(w.first, Qt::Key_Backspace);
    QCOMPARE(w.first->text(), loaded.chopped(1)); // shortened
    Type(w.first, u"x"_s);
    QCOMPARE(w.first->text(), loaded.chopped(1)); // still over the limit: nothing fits

    w.first->setText(u"123456789"_s);
    Type(w.first, u"xy"_s);
    QCOMPARE(w.first->text(), u"123456789x"_s);
}

// The numbers in "how" are the cases of the switch in exited(). Leaving means that the focus goes
// to another widget of the same window; a change of window or the edit's own menu takes it only
// for a time and must not signal.
void FlatEditTest::exited_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("tab") << 0 << true;
    QTest::newRow("backtab") << 1 << true;
    QTest::newRow("mouse click on the other edit") << 2 << true;
    QTest::newRow("program moves the focus") << 3 << true;
    QTest::newRow("another window becomes active") << 4 << false;
    QTest::newRow("context menu opens") << 5 << false;
}

void FlatEditTest::exited()
{
    QFETCH(int, how);
    QFETCH(bool, leaves);
    EditWindow w;
    QTRY_VERIFY(w.first->hasFocus());
    int firstExits = 0;
    int secondExits = 0;
    QObject::connect(w.first, &FlatEdit::exited, w.first, [&] { ++firstExits; });
    QObject::connect(w.second, &FlatEdit::exited, w.second, [&] { ++secondExits; });
    QWidget other;

    switch (how) {
    case 0:
        QTest::keyClick(w.first, Qt::Key_Tab);
        QTRY_VERIFY(w.second->hasFocus());
        break;
    case 1:
        // The two edits are the only widgets here that take the focus, and the tab chain is a
        // ring, so going back from the first leads to the second.
        QTest::keyClick(w.first, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(w.second->hasFocus());
        break;
    case 2:
        QTest::mouseClick(w.second, Qt::LeftButton);
        QTRY_VERIFY(w.second->hasFocus());
        break;
    case 3:
        w.second->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(w.second->hasFocus());
        break;
    case 4:
        other.show();
        other.activateWindow();
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY(!w.first->hasFocus());
        // The focus is brought back before the count is compared, so neither losing nor regaining
        // it through window activation may signal.
        w.window.activateWindow();
        QApplication::setActiveWindow(&w.window);
        QTRY_VERIFY(w.first->hasFocus());
        break;
    case 5: {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                w.first->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w.first, &event);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QApplication::activePopupWidget()->close();
        QTRY_VERIFY(!QApplication::activePopupWidget());
        break;
    }
    }
    QCOMPARE(firstExits, leaves ? 1 : 0);
    QCOMPARE(secondExits, 0);
}

// Tab takes the focus from the first edit, whose handler pulls it straight back. Even if the
// second edit holds the focus for a moment in between, that must not count as leaving it, or its
// own handler would run for a field the user never worked in. The first must signal only once,
// although its handler moves the focus again.
void FlatEditTest::returningTheFocusDoesNotLeaveTheOther()
{
    EditWindow w;
    QTRY_VERIFY(w.first->hasFocus());
    int firstExits = 0;
    int secondExits = 0;
    // A leaving handler that refuses the move, as a failed number test does.
    QObject::connect(w.first, &FlatEdit::exited, w.first, [&] {
        ++firstExits;
        w.first->setFocus(Qt::OtherFocusReason);
    });
    QObject::connect(w.second, &FlatEdit::exited, w.second, [&] { ++secondExits; });
    QTest::keyClick(w.first, Qt::Key_Tab);
    QTRY_VERIFY(w.first->hasFocus());
    QCOMPARE(firstExits, 1);
    QCOMPARE(secondExits, 0);
    QCOMPARE(QApplication::focusWidget(), w.first);
}

void FlatEditTest::looks_data()
{
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("staysWhite");
    QTest::addColumn<QColor>("background");
    const QColor white(Qt::white);
    const QColor info = Platform::InfoBackgroundColor();
    QTest::newRow("unfocused") << false << false << false << white;
    QTest::newRow("focused") << true << false << false << info;
    QTest::newRow("focused, read-only") << true << true << false << info;
    QTest::newRow("unfocused, read-only") << false << true << false << white;
    QTest::newRow("focused, focus colour white") << true << false << true << white;
}

void FlatEditTest::looks()
{
    QFETCH(bool, focused);
    QFETCH(bool, readOnly);
    QFETCH(bool, staysWhite);
    QFETCH(QColor, background);
    EditWindow w;
    // EditWindow gives the focus to the first edit, so by using the second the unfocused rows need
    // no step to take the focus away.
    FlatEdit* edit = w.second;
    edit->setReadOnly(readOnly);
    if (staysWhite)
        edit->setFocusedColor(Qt::white);
    if (focused) {
        edit->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(edit->hasFocus());
    }
    const QImage image = edit->grab().toImage();
    // This sample lies near the right edge, away from the text cursor of the empty edit. The next
    // two lie on the left and top edges, where the grey border must show in every row.
    QCOMPARE(image.pixelColor(image.width() - 4, image.height() / 2), background);
    QCOMPARE(image.pixelColor(0, image.height() / 2), QColor(0xC0, 0xC0, 0xC0));
    QCOMPARE(image.pixelColor(image.width() / 2, 0), QColor(0xC0, 0xC0, 0xC0));
}

void FlatEditTest::infoBackground_data()
{
    QTest::addColumn<QColor>("tooltip");
    QTest::addColumn<QColor>("expected");
    // Expected when the tooltip colour is unfit to mark the focus: dark, plain white like an
    // unfocused edit, or translucent, here with alpha 0x80.
    const QColor fallback(0xFF, 0xFF, 0xE1);
    QTest::newRow("light tooltip colour is used") << QColor(0xFF, 0xFF, 0xDC) << QColor(0xFF, 0xFF, 0xDC);
    QTest::newRow("dark tooltip colour is not") << QColor(0x30, 0x30, 0x30) << fallback;
    QTest::newRow("white would show no focus") << QColor(Qt::white) << fallback;
    QTest::newRow("translucent") << QColor(0xFF, 0xFF, 0xDC, 0x80) << fallback;
}

void FlatEditTest::infoBackground()
{
    QFETCH(QColor, tooltip);
    QFETCH(QColor, expected);
    const QPalette saved = QGuiApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::ToolTipBase, tooltip);
    QGuiApplication::setPalette(palette);
    const QColor used = Platform::InfoBackgroundColor();
    // Restored before the comparison, because QCOMPARE returns from the function when it fails,
    // and the changed palette would stay in force for whatever runs next.
    QGuiApplication::setPalette(saved);
    QCOMPARE(used, expected);
}

QTEST_MAIN(FlatEditTest)
#include "test_flat_edit.moc"
