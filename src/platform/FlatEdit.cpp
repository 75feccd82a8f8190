/*
 * A single-line edit that limits the user's input by GBK bytes and can pass it through a character
 * filter, while text set by the program skips both. Key presses, input method commits, drops,
 * middle-button pastes and the menu's paste each have an override that takes the text, filters it
 * where that applies, cuts it to the free bytes and then inserts it or hands it to QLineEdit.
 * Input that needs no change goes to the base class as it came. The focus events switch the
 * background and decide when the edit counts as left.
 */
#include "platform/FlatEdit.h"

#include "platform/FlatStyle.h"
#include "platform/KeyCharacter.h"
#include "platform/LimitNote.h"
#include "text_rules/TextRules.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <limits>
#include <utility>

namespace Platform {

FlatEdit::FlatEdit(QWidget* parent) : QLineEdit(parent), m_focused(InfoBackgroundColor()), m_border(Flat::kSilver)
{
    setFrame(false);
    setTextMargins(1, 1, 1, 1);
    // No count of characters: the byte limit restricts the user, and the program's texts (a loaded
    // value of any length) stay whole.
    setMaxLength(std::numeric_limits<int>::max());
    applyColors();
}

void FlatEdit::setMaxByteLength(int bytes)
{
    // A negative limit becomes 0, which means no limit. Text already in the edit is not measured
    // again or cut.
    m_maxBytes = std::max(0, bytes);
}

void FlatEdit::setFocusedColor(const QColor& color)
{
    m_focused = color;
    applyColors();
}

void FlatEdit::setBorderColor(const QColor& color)
{
    m_border = color;
    update();
}

void FlatEdit::applyColors()
{
    QPalette palette = this->palette();
    // The colour depends on hasFocus(), so both focus handlers call this again after the base
    // class has run.
    Flat::SetAllGroups(palette, QPalette::Base, hasFocus() ? m_focused : Flat::kWhite);
    setPalette(palette);
    update();
}

int FlatEdit::bytesLeft() const
{
    // The selected text counts as free because an insertion replaces it. With a limit of 10, a
    // text of 8 bytes and 4 of them selected, 10 - (8 - 4) = 6 bytes are left.
    return m_maxBytes - (TextRules::GbkLength(text()) - TextRules::GbkLength(selectedText()));
}

QString FlatEdit::filtered(const QString& text) const
{
    if (!keyPressFilter)
        return text;
    QString kept;
    kept.reserve(text.size());
    for (const QChar typed : text) {
        QChar key = typed;
        keyPressFilter(key);
        // With a filter set, characters that cannot be printed, such as line breaks, are dropped
        // even if the filter lets them through.
        if (!key.isNull() && key.isPrint())
            kept.append(key);
    }
    return kept;
}

QString FlatEdit::fitted(const QString& text, int bytesFree)
{
    if (m_maxBytes <= 0)
        return text;
    // bytesLeft() is negative when the program has set a text over the limit; that counts as no
    // room at all.
    const QString part = TextRules::GbkLeft(text, std::max(0, bytesFree));
    // The note appears only when something was cut off.
    if (part != text)
        ShowLimitNote(this, m_maxBytes);
    return part;
}

void FlatEdit::insertFromUser(const QString& text)
{
    if (isReadOnly())
        return;
    if (m_maxBytes <= 0 || text.isEmpty()) {
        insert(text);
        return;
    }
    const QString part = fitted(text, bytesLeft());
    // When nothing fits, insert() is not called, since it would delete the selection even for an
    // empty text.
    if (!part.isEmpty())
        insert(part);
}

void FlatEdit::insertUserText(const QString& text)
{
    insertFromUser(filtered(text));
}

void FlatEdit::keyPressEvent(QKeyEvent* event)
{
    // The filter comes before the paste and length checks, so it also sees control codes:
    // discarding code 22 blocks Ctrl+V.
    if (keyPressFilter) {
        if (const std::optional<QChar> typed = CharacterOfKey(event)) {
            QChar key = *typed;
            keyPressFilter(key);
            if (key.isNull()) {
                event->accept();
                return;
            }
            // Only a printable replacement is inserted here. If the filter turns the key into a
            // control character, the original key press carries on below.
            if (key != *typed && key.isPrint()) {
                // The filter typed another character instead.
                insertFromUser(QString(key));
                event->accept();
                return;
            }
            // A key that types more than one character (a composed sequence) is filtered whole.
            if (const QString text = TypedText(event); text.size() > 1 && filtered(text) != text) {
                insertUserText(text);
                event->accept();
                return;
            }
        }
    }
    if (m_maxBytes > 0 && !isReadOnly()) {
        if (event->matches(QKeySequence::Paste)) {
            insertFromUser(QGuiApplication::clipboard()->text());
            event->accept();
            return;
        }
        const QString typed = TypedText(event);
        // Only a key whose text does not fit is handled here. Backspace, arrows and text that fits
        // reach QLineEdit, so a text over the limit can still be shortened.
        if (!typed.isEmpty() && TextRules::GbkLength(typed) > bytesLeft()) {
            insertFromUser(typed);
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void FlatEdit::keyReleaseEvent(QKeyEvent* event)
{
    QLineEdit::keyReleaseEvent(event);
    emit keyReleased(event->key(), event->modifiers());
}

void FlatEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    m_entered = true;
    applyColors();
}

void FlatEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    applyColors();
    // The flag is cleared before the signal goes out, so a handler that moves the focus again
    // finds it already reset. It is cleared on every focus-out, even one that is no leaving, and
    // the next focus-in sets it again.
    const bool entered = std::exchange(m_entered, false);
    if (entered && Flat::IsLeaving(this, event))
        emit exited();
}

void FlatEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // What an input method commits (a Chinese phrase, a character of dead keys, full-width digits)
    // is typed text: filtered and limited as typed keys are.
    const QString commit = event->commitString();
    QString part = isReadOnly() ? commit : filtered(commit);
    if (m_maxBytes > 0 && !isReadOnly() && !part.isEmpty()) {
        int left = bytesLeft();
        // An input method may replace text around the cursor, and those bytes become free too.
        // With a limit of 10 and a full edit, replacing one 2-byte character leaves 0 + 2 = 2
        // bytes. With a selection, bytesLeft() has already counted the selected bytes as free.
        if (event->replacementLength() > 0 && !hasSelectedText()) {
            const qsizetype start = cursorPosition() + event->replacementStart();
            left += TextRules::GbkLength(text().mid(start, event->replacementLength()));
        }
        part = fitted(part, left);
    }
    if (part != commit) {
        // The commit string is changed in a new event that keeps the preedit text, attributes and
        // replacement range, so the composition goes on as before.
        QInputMethodEvent cut(event->preeditString(), event->attributes());
        cut.setCommitString(part, event->replacementStart(), event->replacementLength());
        QLineEdit::inputMethodEvent(&cut);
        event->setAccepted(cut.isAccepted());
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void FlatEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        return;
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's paste bypasses the character filter but not the byte limit. Its entry is found by
    // the same translated caption QLineEdit gives it (the shortcut text follows a tab).
    if (m_maxBytes > 0) {
        const QString pasteCaption = QLineEdit::tr("&Paste");
        for (QAction* action : menu->actions()) {
            if (action->text().section(u'\t', 0, 0) != pasteCaption)
                continue;
            // QLineEdit's own paste must be disconnected first, or the text would go in twice,
            // once without the limit.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this,
                    [this] { insertFromUser(QGuiApplication::clipboard()->text()); });
        }
    }
    menu->popup(event->globalPos());
    event->accept();
}

void FlatEdit::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Moving text within this edit adds no bytes, so it is left to QLineEdit.
    const bool moveWithin = event->source() == this && event->dropAction() == Qt::MoveAction;
    if ((m_maxBytes <= 0 && !keyPressFilter) || isReadOnly() || !data || !data->hasText() || moveWithin) {
        QLineEdit::dropEvent(event);
        return;
    }
    // A dropped text is brought in by the user: filtered and limited as typed text.
    const QString text = data->text();
    QString part = filtered(text);
    // Unlike typing, a drop goes in at the drop position and does not replace the selection, so
    // the whole text counts against the limit.
    if (m_maxBytes > 0)
        part = fitted(part, m_maxBytes - TextRules::GbkLength(this->text()));
    if (part == text) {
        QLineEdit::dropEvent(event);
        return;
    }
    if (part.isEmpty()) {
        event->ignore();
        return;
    }
    // The event keeps only a pointer to its data, so this object must outlive the copy made below.
    QMimeData cut;
    cut.setText(part);
    QDropEvent copy(event->position(), event->possibleActions(), &cut, event->buttons(), event->modifiers());
    copy.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&copy);
    // The result is copied back because the drag's source learns the outcome from the original
    // event.
    event->setDropAction(copy.dropAction());
    event->setAccepted(copy.isAccepted());
}

void FlatEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if ((m_maxBytes > 0 || keyPressFilter) && !isReadOnly() && event->button() == Qt::MiddleButton &&
        clipboard->supportsSelection()) {
        // The middle button pastes the selection of the system, as typed text.
        deselect();
        // The selection has just been cleared, so the text goes in at the cursor without replacing
        // anything.
        insertUserText(clipboard->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void FlatEdit::paintEvent(QPaintEvent* event)
{
    {
        // This painter must end before QLineEdit paints, as a widget can have only one active
        // painter; hence the inner block. The border comes last so that the base class does not
        // paint over it.
        QPainter painter(this);
        painter.fillRect(rect(), palette().brush(QPalette::Base));
    }
    QLineEdit::paintEvent(event);
    Flat::DrawBorder(this, m_border);
}
} // namespace Platform
