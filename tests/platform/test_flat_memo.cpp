/*
 * Drives the memo as a user would, through key presses, input-method commits and pastes, and
 * compares the text read back exactly, line ends included. The limit counts bytes, two for a
 * Chinese character and two for a typed line break, and holds back what the user enters but not
 * what the program sets. The memo tests build their own MemoWindow, so no widget state passes from
 * one to the next. The rest covers focus leaving the memo, the note at the limit, and a panel and
 * a banner whose painting is checked in grabbed images.
 */
#include "platform/FlatEdit.h"
#include "platform/FlatMemo.h"
#include "platform/FlatPanel.h"
#include "platform/HeaderBanner.h"
#include "platform/LimitNote.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Platform::FlatEdit;
using Platform::FlatMemo;

namespace {

// The memo and the edit are children of window, which owns and deletes them. window has to stay
// the first member, because the initialisers below it take its address as parent. The edit gives
// the focus somewhere to go when a test leaves the memo.
struct MemoWindow
{
    QWidget window;
    FlatMemo* memo = new FlatMemo(&window);
    FlatEdit* edit = new FlatEdit(&window);

    MemoWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(memo);
        layout->addWidget(edit);
        window.resize(240, 160);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        // hasFocus() holds only inside the active window, so the activation is awaited before the
        // memo gets the focus. A timeout here only warns; the tests about focus check it
        // themselves.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("window not active");
        memo->setFocus(Qt::OtherFocusReason);
    }
};

// "\n" stands for the Enter key; other ASCII for key presses; the rest through the input method.
void Type(QWidget* widget, const QString& text)
{
    // The text goes out one UTF-16 unit at a time, each as its own event, so the byte limit is
    // judged character by character. A refused character does not stop the ones after it:
    // "abcd\ne" can lose its Enter and still send the e.
    for (const QChar c : text) {
        if (c == u'\n') {
            QTest::keyClick(widget, Qt::Key_Return);
        } else if (c.unicode() < 128) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QInputMethodEvent event;
            event.setCommitString(QString(c));
            QApplication::sendEvent(widget, &event);
        }
    }
}

} // namespace

// Qt Test runs the private slots as test functions; a slot ending in _data first fills the rows
// for its namesake, and its column names and types must match the QFETCH lines there.
class FlatMemoTest : public QObject
{
    Q_OBJECT

private slots:
    void typingLimit_data();
    void typingLimit();
    void pasteLimit_data();
    void pasteLimit();
    void inputMethodLimit();
    void programTextIsNotCut();
    void programTextKeepsItsCharacters_data();
    void programTextKeepsItsCharacters();
    void typedInsideALoadedLine_data();
    void typedInsideALoadedLine();
    void limitNoteAtTheMemo();
    void shiftEnterMakesALineBreak();
    void tabLeavesTheMemo();
    void leavingNotOnDeactivation();

    void panelSignalsResize();
    void bannerExposesItsTexts();
};

void FlatMemoTest::typingLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ASCII up to the limit") << 6 << u"abcdefgh"_s << u"abcdef"_s;
    QTest::newRow("Chinese counts two") << 6 << u"中文字符"_s << u"中文字"_s;
    // A typed line break is CR LF in the memo's text, and counts two.
    QTest::newRow("line break counts two") << 5 << u"ab\ncd"_s << u"ab\r\nc"_s;
    // abcd takes 4 of the 5 bytes, so the two-byte line break would reach 6 and is refused whole,
    // while the one-byte e still fits.
    QTest::newRow("line break refused on the last byte") << 5 << u"abcd\ne"_s << u"abcde"_s;
    QTest::newRow("no limit") << 0 << u"一二三四五\n六七八九十"_s << u"一二三四五\r\n六七八九十"_s;
}

void FlatMemoTest::typingLimit()
{
    QFETCH(int, limit);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    MemoWindow w;
    w.memo->setMaxByteLength(limit);
    Type(w.memo, typed);
    QCOMPARE(w.memo->text(), expected);
}

void FlatMemoTest::pasteLimit_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cut to fit") << u"ab"_s << false << u"cdefghijkl"_s << u"abcdefgh"_s;
    // abcde and 中 make 7 of 8 bytes. 文 would make 9, so the last byte stays unused rather than
    // take half a character.
    QTest::newRow("Chinese not split") << u"abcde"_s << false << u"中文"_s << u"abcde中"_s;
    QTest::newRow("CR LF pasted as one line break")
        << u"ab"_s << false << u"c\r\nd\r\nefgh"_s << u"abc\r\nd\r\n"_s;
    // The 8 selected bytes are about to go, so they do not count against the paste and four
    // Chinese characters fit. Counted in, they would leave no room at all.
    QTest::newRow("replaces the selection") << u"12345678"_s << true << u"中文字符输入"_s << u"中文字符"_s;
    QTest::newRow("nothing fits") << u"12345678"_s << false << u"x"_s << u"12345678"_s;
}

void FlatMemoTest::pasteLimit()
{
    QFETCH(QString, initial);
    QFETCH(bool, selectAll);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    MemoWindow w;
    w.memo->setMaxByteLength(8);
    w.memo->setText(initial);
    w.memo->moveCursor(QTextCursor::End);
    if (selectAll)
        w.memo->selectAll();
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(w.memo, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w.memo->text(), expected);
}

// Type commits one character per event; here a single commit carries four, so the cut has to fall
// inside the committed string. ab and 环境 take 6 of 7 bytes, and 效 would make 8.
void FlatMemoTest::inputMethodLimit()
{
    MemoWindow w;
    w.memo->setMaxByteLength(7);
    Type(w.memo, u"ab"_s);
    QInputMethodEvent event;
    event.setCommitString(u"环境效益"_s);
    QApplication::sendEvent(w.memo, &event);
    QCOMPARE(w.memo->text(), u"ab环境"_s);
}

void FlatMemoTest::programTextIsNotCut()
{
    MemoWindow w;
    w.memo->setMaxByteLength(6);
    w.memo->setText(u"第一行\r\n第二行"_s); // 14 bytes in the stored form
    QCOMPARE(w.memo->text(), u"第一行\r\n第二行"_s);
    w.memo->moveCursor(QTextCursor::End);
    Type(w.memo, u"x"_s);
    QCOMPARE(w.memo->text(), u"第一行\r\n第二行"_s);
    // Deleting stays possible above the limit: 14 bytes become 12, still more than 6, and the edit
    // is accepted.
    QTest::keyClick(w.memo, Qt::Key_Backspace);
    QCOMPARE(w.memo->text(), u"第一行\r\n第二"_s);
}

void FlatMemoTest::programTextKeepsItsCharacters_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typedAtEnd"); // "\n" is Enter
    QTest::addColumn<QString>("expected");
    QTest::newRow("CR LF") << u"第一行\r\n第二行"_s << QString() << u"第一行\r\n第二行"_s;
    QTest::newRow("LF of another program") << u"第一行\n第二行"_s << QString() << u"第一行\n第二行"_s;
    QTest::newRow("bare CR") << u"a\rb"_s << QString() << u"a\rb"_s;
    QTest::newRow("mixed line ends") << u"a\r\nb\nc\rd\r\n"_s << QString() << u"a\r\nb\nc\rd\r\n"_s;
    QTest::newRow("empty lines") << u"\r\n\r\n"_s << QString() << u"\r\n\r\n"_s;
    QTest::newRow("no-break space") << u"1\u00A0000\u00A0吨"_s << QString() << u"1\u00A0000\u00A0吨"_s;
    QTest::newRow("line separator U+2028") << u"甲\u2028乙"_s << QString() << u"甲\u2028乙"_s;
    QTest::newRow("paragraph separator U+2029") << u"甲\u2029乙"_s << QString() << u"甲\u2029乙"_s;
    QTest::newRow("typed line break after LF lines is CR LF")
        << u"a\nb"_s << u"\nc"_s << u"a\nb\r\nc"_s;
}

// A text set by the program reads back as it was: its line ends and every other character.
void FlatMemoTest::programTextKeepsItsCharacters()
{
    QFETCH(QString, stored);
    QFETCH(QString, typedAtEnd);
    QFETCH(QString, expected);
    MemoWindow w;
    w.memo->setText(stored);
    w.memo->moveCursor(QTextCursor::End);
    Type(w.memo, typedAtEnd);
    QCOMPARE(w.memo->text(), expected);
}

void FlatMemoTest::typedInsideALoadedLine_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("from"); // the selection, in the memo's characters (a line end is one)
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("typed");  // "\n" is Enter
    QTest::addColumn<QString>("pasted"); // after the typing, by Ctrl+V
    QTest::addColumn<QString>("expected");
    // The typed CR LF ends line a, and the LF that was there moves on to the end of the new line
    // x.
    QTest::newRow("a line after an LF line") << u"a\nb"_s << 1 << 1 << u"\nx"_s << QString() << u"a\r\nx\nb"_s;
    QTest::newRow("Enter inside an LF line") << u"ab\nc"_s << 1 << 1 << u"\n"_s << QString() << u"a\r\nb\nc"_s;
    QTest::newRow("Enter at the start of an LF line") << u"a\nb"_s << 0 << 0 << u"\n"_s << QString()
                                                     << u"\r\na\nb"_s;
    QTest::newRow("Enter inside a bare-CR line") << u"ab\rc"_s << 1 << 1 << u"\n"_s << QString() << u"a\r\nb\rc"_s;
    QTest::newRow("Enter inside the last line") << u"a\nbc"_s << 3 << 3 << u"\n"_s << QString() << u"a\nb\r\nc"_s;
    QTest::newRow("two lines pasted into an LF line")
        << u"ab\nc"_s << 1 << 1 << QString() << u"x\r\ny"_s << u"ax\r\nyb\nc"_s;
    // In a, b, LF, c, d, CR, e the positions 1 to 4 span b, LF and c. That LF goes with the
    // selection, the typed line break takes its place, and the CR after d is untouched.
    QTest::newRow("Enter over a selection across a line end")
        << u"ab\ncd\re"_s << 1 << 4 << u"\n"_s << QString() << u"a\r\nd\re"_s;
    QTest::newRow("a letter over a selection across a line end")
        << u"ab\ncd\re"_s << 1 << 4 << u"x"_s << QString() << u"axd\re"_s;
}

// What the user types into a loaded text keeps the line ends that the user sees: a line break
// typed is CR LF, and the loaded line's end stays at the end of that line.
void FlatMemoTest::typedInsideALoadedLine()
{
    QFETCH(QString, stored);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);
    MemoWindow w;
    w.memo->setText(stored);
    // textCursor() returns a copy, so the selection reaches the memo only through setTextCursor.
    // Equal from and to give a plain cursor without a selection.
    QTextCursor cursor = w.memo->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    w.memo->setTextCursor(cursor);
    Type(w.memo, typed);
    if (!pasted.isEmpty()) {
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(w.memo, Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(w.memo->text(), expected);
}

void FlatMemoTest::limitNoteAtTheMemo()
{
    QToolTip::hideText();
    MemoWindow w;
    QTRY_VERIFY(w.memo->hasFocus());
    w.memo->setMaxByteLength(6);
    Type(w.memo, u"环境"_s);
    QVERIFY(!QToolTip::isVisible());
    Type(w.memo, u"效益"_s);
    QCOMPARE(w.memo->text(), u"环境效"_s);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), Platform::LimitNoteText(6));
    QToolTip::hideText();
}

void FlatMemoTest::shiftEnterMakesALineBreak()
{
    MemoWindow w;
    Type(w.memo, u"ab"_s);
    QTest::keyClick(w.memo, Qt::Key_Return, Qt::ShiftModifier);
    Type(w.memo, u"c"_s);
    QCOMPARE(w.memo->text(), u"ab\r\nc"_s);
    QCOMPARE(w.memo->document()->blockCount(), 2); // a real line, not a soft break within one
}

void FlatMemoTest::tabLeavesTheMemo()
{
    MemoWindow w;
    QTRY_VERIFY(w.memo->hasFocus());
    QSignalSpy exits(w.memo, &FlatMemo::exited);
    QTest::keyClick(w.memo, Qt::Key_Tab);
    QTRY_VERIFY(w.edit->hasFocus());
    QCOMPARE(w.memo->text(), QString()); // no tab character typed
    QCOMPARE(exits.size(), 1);
}

// Losing the focus because another window became active must not count as leaving; moving to the
// edit in the same window must. One spy runs through both, so the final count of 1 also shows that
// coming back added nothing.
void FlatMemoTest::leavingNotOnDeactivation()
{
    MemoWindow w;
    QTRY_VERIFY(w.memo->hasFocus());
    QSignalSpy exits(w.memo, &FlatMemo::exited);
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    QTRY_VERIFY(!w.memo->hasFocus());
    QCOMPARE(exits.size(), 0);
    w.window.activateWindow();
    QApplication::setActiveWindow(&w.window);
    QTRY_VERIFY(w.memo->hasFocus());
    QTest::mouseClick(w.edit, Qt::LeftButton);
    QTRY_VERIFY(w.edit->hasFocus());
    QCOMPARE(exits.size(), 1);
}

void FlatMemoTest::panelSignalsResize()
{
    Platform::FlatPanel panel;
    QSignalSpy resized(&panel, &Platform::FlatPanel::resized);
    panel.resize(300, 40);
    panel.show();
    QTRY_VERIFY(resized.size() >= 1);
    // Showing the panel may report more than one size, so the count is taken here and the next
    // resize is measured against it.
    const qsizetype before = resized.size();
    panel.resize(300, 66);
    QTRY_COMPARE(resized.size(), before + 1);

    panel.setColor(QColor(0xEF, 0xE9, 0xE0));
    const QImage image = panel.grab().toImage();
    QCOMPARE(image.pixelColor(150, 20), QColor(0xEF, 0xE9, 0xE0));
}

void FlatMemoTest::bannerExposesItsTexts()
{
    Platform::HeaderBanner banner;
    banner.resize(385, 56);
    banner.setCaption(u"选择文件"_s);
    banner.setCommentLines({u"加载以前所保存的Quorvel信息"_s});
    banner.setGradient(QColor(Qt::darkBlue), QColor(Qt::white));
    QCOMPARE(banner.accessibleName(), u"选择文件"_s);
    QCOMPARE(banner.accessibleDescription(), u"加载以前所保存的Quorvel信息"_s);
    // With a size of 385 by 56, column 380 and rows 0 and 55 lie just inside the edges. The
    // colours are tested by range, since the outer pixels need not hit the end colours exactly.
    const QImage image = banner.grab().toImage();
    // Top near the first colour, bottom near the second, at a column without text.
    const QColor top = image.pixelColor(380, 0);
    const QColor bottom = image.pixelColor(380, 55);
    QVERIFY2(top.blue() > 100 && top.red() < 30, qPrintable(top.name()));
    QVERIFY2(bottom.red() > 220 && bottom.green() > 220, qPrintable(bottom.name()));
}

// Supplies main with a QApplication, which the widgets and the clipboard need. The moc include
// after it is required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(FlatMemoTest)
#include "test_flat_memo.moc"
