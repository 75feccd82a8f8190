#include "platform/FlatControls.h"

#include "text_rules/TextRules.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>
#include <algorithm>

#include "platform/Application.h"

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0); // 12632256
const QColor kWhite(Qt::white);

// A focus-out is a leaving when the focus went to another control of the same window: not when
// the window lost the activation (a dialog opened, another program) or a popup opened.
bool IsLeaving(const QWidget* self, const QFocusEvent* event)
{
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return false;
    const QWidget* now = QApplication::focusWidget();
    return now && now != self && now->window() == self->window();
}

// The character a key press types into the text, if it is one an edit inserts: printable and
// not part of a shortcut (Ctrl alone or Alt alone). Ctrl+Alt is AltGr on some keyboards.
QString TypedText(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool alt = mods.testFlag(Qt::AltModifier);
    if (ctrl != alt || mods.testFlag(Qt::MetaModifier))
        return {};
    const QString text = event->text();
    if (text.isEmpty() || !text.front().isPrint())
        return {};
    return text;
}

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

void SetAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& color)
{
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, color);
}

void DrawBorder(QWidget* widget, const QColor& color)
{
    QPainter painter(widget);
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(widget->rect().adjusted(0, 0, -1, -1));
}

// Rows of the drop-down lists are compact, as in the design, but tall enough for a CJK glyph.
class CompactRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(16);
        return size;
    }
};

// Given when the drop-down is first opened, not at creation: setting a delegate makes the list
// build its drop-down view at once, and most lists of a window are never opened.
void UseCompactRows(QComboBox* list)
{
    if (!dynamic_cast<CompactRowDelegate*>(list->itemDelegate()))
        list->setItemDelegate(new CompactRowDelegate(list));
}

void SetUpList(QComboBox* list)
{
    // No focus by the wheel: turning the wheel over a list while scrolling the form must not
    // select it (and then change it).
    list->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = list->palette();
    SetAllGroups(palette, QPalette::Base, kWhite);
    SetAllGroups(palette, QPalette::Button, kWhite);
    list->setPalette(palette);
}

} // namespace

std::optional<QChar> CharacterOfKey(const QKeyEvent* event)
{
    if (!event)
        return std::nullopt;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool alt = mods.testFlag(Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Backspace:
        return QChar(ctrl ? 127 : 8);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(ctrl ? 10 : 13);
    case Qt::Key_Escape:
        return QChar(27);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return std::nullopt;
    default:
        break;
    }
    if (ctrl && !alt) {
        // Derived from the key, not from the text: some platforms deliver no text with Ctrl.
        const int key = event->key();
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QChar(key - Qt::Key_A + 1);
        return std::nullopt;
    }
    if (alt && !ctrl)
        return std::nullopt; // a menu accelerator, not a character
    const QString text = event->text();
    if (text.isEmpty() || !text.front().isPrint())
        return std::nullopt;
    return text.front();
}

QColor InfoBackgroundColor()
{
    const QColor tip = QGuiApplication::palette().color(QPalette::Active, QPalette::ToolTipBase);
    // A dark or missing tooltip colour would make the focused field unreadable with black text.
    if (!tip.isValid() || tip.alpha() < 255 || tip.lightness() < 160 || tip == kWhite)
        return QColor(0xFF, 0xFF, 0xE1);
    return tip;
}

// ---- FlatEdit ----------------------------------------------------------------------------------

FlatEdit::FlatEdit(QWidget* parent) : QLineEdit(parent), m_focused(InfoBackgroundColor()), m_border(kSilver)
{
    setFrame(false);
    setTextMargins(1, 1, 1, 1);
    setMaxLength(32767); // the byte limit restricts the user; the program's texts stay whole
    applyColors();
}

void FlatEdit::setMaxByteLength(int bytes)
{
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
    SetAllGroups(palette, QPalette::Base, hasFocus() ? m_focused : kWhite);
    setPalette(palette);
    update();
}

int FlatEdit::bytesLeft() const
{
    return m_maxBytes - (TextRules::GbkLength(text()) - TextRules::GbkLength(selectedText()));
}

void FlatEdit::insertFromUser(const QString& text)
{
    if (isReadOnly())
        return;
    if (m_maxBytes <= 0 || text.isEmpty()) {
        insert(text);
        return;
    }
    const QString part = TextRules::GbkLeft(text, std::max(0, bytesLeft()));
    if (!part.isEmpty())
        insert(part);
}

void FlatEdit::keyPressEvent(QKeyEvent* event)
{
    if (keyPressFilter) {
        if (const std::optional<QChar> typed = CharacterOfKey(event)) {
            QChar key = *typed;
            keyPressFilter(key);
            if (key.isNull()) {
                event->accept();
                return;
            }
            if (key != *typed && key.isPrint()) {
                // The filter typed another character instead.
                insertFromUser(QString(key));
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
    const bool entered = std::exchange(m_entered, false);
    if (entered && IsLeaving(this, event))
        emit exited();
}

void FlatEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    if (m_maxBytes > 0 && !isReadOnly() && !commit.isEmpty()) {
        int left = bytesLeft();
        if (event->replacementLength() > 0 && !hasSelectedText()) {
            const qsizetype start = cursorPosition() + event->replacementStart();
            left += TextRules::GbkLength(text().mid(start, event->replacementLength()));
        }
        const QString part = TextRules::GbkLeft(commit, std::max(0, left));
        if (part != commit) {
            QInputMethodEvent cut(event->preeditString(), event->attributes());
            cut.setCommitString(part, event->replacementStart(), event->replacementLength());
            QLineEdit::inputMethodEvent(&cut);
            event->setAccepted(cut.isAccepted());
            return;
        }
    }
    QLineEdit::inputMethodEvent(event);
}

void FlatEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's paste bypasses the character filter but not the byte limit. Its entry is found by
    // the same translated caption QLineEdit gives it (the shortcut text follows a tab).
    if (m_maxBytes > 0) {
        const QString pasteCaption = QLineEdit::tr("&Paste");
        for (QAction* action : menu->actions()) {
            if (action->text().section(u'\t', 0, 0) != pasteCaption)
                continue;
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
    const bool moveWithin = event->source() == this && event->dropAction() == Qt::MoveAction;
    if (m_maxBytes <= 0 || isReadOnly() || !data || !data->hasText() || moveWithin) {
        QLineEdit::dropEvent(event);
        return;
    }
    const QString text = data->text();
    const QString part =
        TextRules::GbkLeft(text, std::max(0, m_maxBytes - TextRules::GbkLength(this->text())));
    if (part == text) {
        QLineEdit::dropEvent(event);
        return;
    }
    if (part.isEmpty()) {
        event->ignore();
        return;
    }
    QMimeData cut;
    cut.setText(part);
    QDropEvent copy(event->position(), event->possibleActions(), &cut, event->buttons(), event->modifiers());
    copy.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&copy);
    event->setDropAction(copy.dropAction());
    event->setAccepted(copy.isAccepted());
}

void FlatEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (m_maxBytes > 0 && !isReadOnly() && event->button() == Qt::MiddleButton &&
        clipboard->supportsSelection()) {
        deselect();
        insertFromUser(clipboard->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void FlatEdit::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().brush(QPalette::Base));
    }
    QLineEdit::paintEvent(event);
    DrawBorder(this, m_border);
}

// ---- FlatMemo ----------------------------------------------------------------------------------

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
    SetAllGroups(palette, QPalette::Base, hasFocus() ? InfoBackgroundColor() : kWhite);
    SetAllGroups(palette, QPalette::WindowText, kSilver); // the plain box frame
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
    if (entered && IsLeaving(this, event))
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

// ---- FlatPanel ---------------------------------------------------------------------------------

FlatPanel::FlatPanel(QWidget* parent) : QFrame(parent), m_color(palette().color(QPalette::Window))
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setColor(m_color);
}

void FlatPanel::setColor(const QColor& color)
{
    m_color = color;
    QPalette palette = this->palette();
    SetAllGroups(palette, QPalette::Window, color);
    setPalette(palette);
    update();
}

void FlatPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    emit resized();
}

// ---- DatePicker --------------------------------------------------------------------------------

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(u"yyyy-MM-dd"_s);
    setFrame(false);
    SetDate(Now().date());
    // Every change that reaches dateChanged is the user's: the program sets dates through SetDate.
    connect(this, &QDateEdit::dateChanged, this, &DatePicker::changed);
}

void DatePicker::SetDate(const QDate& date)
{
    const QSignalBlocker silent(this);
    setDate(date);
}

void DatePicker::paintEvent(QPaintEvent* event)
{
    QDateEdit::paintEvent(event);
    DrawBorder(this, kSilver);
}

void DatePicker::ShowCalendar()
{
    if (!calendarPopup() || isReadOnly() || !isEnabled())
        return;
    // The calendar opens on a press on the drop-down button only; the press is made where the
    // style puts that button, with the options the picker paints it with.
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = true;
    option.frame = hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect button =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    if (!button.isValid())
        return;
    const QPointF at = button.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(this, &press);
}

void DatePicker::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool altArrow =
        mods == Qt::AltModifier && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up);
    if (altArrow || (event->key() == Qt::Key_F4 && mods == Qt::NoModifier)) {
        ShowCalendar();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

bool DatePicker::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

// ---- SelectList --------------------------------------------------------------------------------

SelectList::SelectList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    SetUpList(this);
    // activated is raised for the user's choices only, never by setCurrentIndex.
    connect(this, &QComboBox::activated, this, &SelectList::changed);
}

QString SelectList::selectedText() const
{
    return currentIndex() >= 0 ? itemText(currentIndex()) : QString();
}

void SelectList::showPopup()
{
    UseCompactRows(this);
    QComboBox::showPopup();
}

void SelectList::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void SelectList::keyPressEvent(QKeyEvent* event)
{
    // Space steps the selection through the window's key handler; opening the drop-down as well
    // would take the focus away from the list. F4 and Alt+Down still open it.
    if (event->key() == Qt::Key_Space && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

// ---- EditableList ------------------------------------------------------------------------------

EditableList::EditableList(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // No inline completion: what the user types is what the edit shows, and the selection
    // follows it exactly.
    setCompleter(nullptr);
    SetUpList(this);
    connect(this, &QComboBox::activated, this, &EditableList::changed);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const int match = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (match == currentIndex())
            return;
        const int cursor = lineEdit()->cursorPosition();
        setCurrentIndex(match);
        if (match < 0)
            lineEdit()->setText(text); // dropping the selection empties the edit; keep what was typed
        lineEdit()->setCursorPosition(cursor);
        emit changed();
    });
}

QString EditableList::selectedText() const
{
    return currentIndex() >= 0 ? itemText(currentIndex()) : QString();
}

void EditableList::showPopup()
{
    UseCompactRows(this);
    QComboBox::showPopup();
}

void EditableList::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace Platform
