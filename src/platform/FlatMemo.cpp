#include "platform/FlatMemo.h"

#include "platform/FlatStyle.h"
#include "platform/KeyCharacter.h"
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
    // Stored texts separate lines with CR LF; the memo keeps one "\n" per line break.
    setPlainText(NormalizedBreaks(text));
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
            const QString part = MemoLeft(typed, std::max(0, bytesLeft()));
            if (!part.isEmpty())
                textCursor().insertText(part);
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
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
        text = MemoLeft(text, std::max(0, bytesLeft()));
        if (text.isEmpty())
            return;
    }
    QMimeData plain;
    plain.setText(text);
    QPlainTextEdit::insertFromMimeData(&plain);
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
