#include "platform/FlatMemo.h"

#include "platform/FlatStyle.h"
#include "platform/KeyCharacter.h"
#include "platform/LimitNote.h"
#include "text_rules/TextRules.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

bool IsLineBreakKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// A memo's text as its 8-bit form counts it: every line break is CR LF, two bytes.
int MemoBytes(const QString& text)
{
    QString plain = text;
    plain.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    return TextRules::GbkLength(plain) + int(plain.count(u'\n'));
}

// The longest prefix of `text` whose memo byte count is at most `bytes`.
QString MemoLeft(const QString& text, int bytes)
{
    int used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype step = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const int cost = MemoBytes(text.mid(end, step));
        if (used + cost > bytes)
            break;
        used += cost;
        end += step;
    }
    return text.left(end);
}

QString NormalizedBreaks(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    return text;
}

// How a line of the memo ends in its text, kept as the state of the line's block: a line break
// the user types is CR LF, as the memo of the target desktop gives it; a text set by the program
// keeps the line ends it has.
enum LineEnd : int
{
    CrLf = -1, // a block's state until something else is set
    Lf = 1,
    Cr = 2,
    ParagraphSeparator = 3,
};

QString LineEndText(int state)
{
    switch (state) {
    case Lf:
        return u"\n"_s;
    case Cr:
        return u"\r"_s;
    case ParagraphSeparator:
        return QString(QChar::ParagraphSeparator);
    default:
        return u"\r\n"_s;
    }
}


} // namespace

FlatMemo::FlatMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    applyColors();
}

void FlatMemo::setText(const QString& text)
{
    // The memo holds one line per block; each block remembers how its line ended in the text, so
    // that text() gives the same line ends back. Every other character stays as it is (a no-break
    // space, a line separator U+2028 inside a line).
    QString lines;
    lines.reserve(text.size());
    QList<int> ends;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c == u'\r' && at + 1 < text.size() && text.at(at + 1) == u'\n') {
            ends.append(CrLf);
            ++at;
        } else if (c == u'\r') {
            ends.append(Cr);
        } else if (c == u'\n') {
            ends.append(Lf);
        } else if (c == QChar::ParagraphSeparator) {
            ends.append(ParagraphSeparator);
        } else {
            lines.append(c);
            continue;
        }
        lines.append(u'\n');
    }
    setPlainText(lines);
    QTextBlock block = document()->firstBlock();
    for (const int end : ends) {
        if (!block.isValid())
            break;
        block.setUserState(end);
        block = block.next();
    }
}

QString FlatMemo::text() const
{
    QString text;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        text += block.text();
        if (block.next().isValid())
            text += LineEndText(block.userState());
    }
    return text;
}

void FlatMemo::setMaxByteLength(int bytes)
{
    m_maxBytes = std::max(0, bytes);
}

void FlatMemo::applyColors()
{
    QPalette palette = this->palette();
    Flat::SetAllGroups(palette, QPalette::Base, hasFocus() ? InfoBackgroundColor() : Flat::kWhite);
    Flat::SetAllGroups(palette, QPalette::WindowText, Flat::kSilver); // the plain box frame
    setPalette(palette);
    viewport()->update();
}

int FlatMemo::bytesLeft() const
{
    return m_maxBytes - (MemoBytes(toPlainText()) - MemoBytes(textCursor().selectedText()));
}

void FlatMemo::keyPressEvent(QKeyEvent* event)
{
    if (IsLineBreakKey(event) && event->modifiers().testFlag(Qt::ShiftModifier) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // Shift+Enter makes an ordinary line break, not a soft one.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), event->count());
        keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    if (m_maxBytes > 0 && !isReadOnly() && !event->matches(QKeySequence::Paste)) {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const QString typed = IsLineBreakKey(event) && mods == Qt::NoModifier ? u"\n"_s : TypedText(event);
        if (!typed.isEmpty() && MemoBytes(typed) > bytesLeft()) {
            ShowLimitNote(this, m_maxBytes);
            const QString part = MemoLeft(typed, std::max(0, bytesLeft()));
            if (!part.isEmpty())
                textCursor().insertText(part);
            event->accept();
            return;
        }
    }
    if (IsLineBreakKey(event) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !isReadOnly()) {
        insertKeepingLineEnds(u"\n"_s);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void FlatMemo::insertKeepingLineEnds(const QString& text)
{
    QTextCursor cursor = textCursor();
    // The line end that the user sees after the insertion point: that of the line in which the
    // selection ends (the line typed into, when nothing is selected).
    const int end = document()->findBlock(cursor.selectionEnd()).userState();
    const int start = cursor.selectionStart();
    cursor.beginEditBlock();
    cursor.insertText(text);
    const QTextBlock last = cursor.block();
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block != last; block = block.next())
        block.setUserState(CrLf);
    QTextBlock(last).setUserState(end);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void FlatMemo::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    m_entered = true;
    applyColors();
}

void FlatMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    applyColors();
    const bool entered = std::exchange(m_entered, false);
    if (entered && Flat::IsLeaving(this, event))
        emit exited();
}

void FlatMemo::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QString text = NormalizedBreaks(source->text());
    if (m_maxBytes > 0 && !text.isEmpty()) {
        const QString part = MemoLeft(text, std::max(0, bytesLeft()));
        if (part != text)
            ShowLimitNote(this, m_maxBytes);
        text = part;
        if (text.isEmpty())
            return;
    }
    insertKeepingLineEnds(text);
}

void FlatMemo::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    if (m_maxBytes > 0 && !isReadOnly() && !commit.isEmpty()) {
        int left = bytesLeft();
        if (event->replacementLength() > 0 && !textCursor().hasSelection()) {
            const QTextCursor cursor = textCursor();
            const int start = cursor.positionInBlock() + event->replacementStart();
            left += MemoBytes(cursor.block().text().mid(start, event->replacementLength()));
        }
        const QString part = MemoLeft(commit, std::max(0, left));
        if (part != commit) {
            ShowLimitNote(this, m_maxBytes);
            QInputMethodEvent cut(event->preeditString(), event->attributes());
            cut.setCommitString(part, event->replacementStart(), event->replacementLength());
            QPlainTextEdit::inputMethodEvent(&cut);
            event->setAccepted(cut.isAccepted());
            return;
        }
    }
    QPlainTextEdit::inputMethodEvent(event);
}
} // namespace Platform
