#pragma once

#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>
#include <optional>

// The flat controls of the declaration window, and the behaviour the window's logic relies on:
// - change handlers of lists run only on the user's choices (a selection set by the program is
//   silent); an edit's text change is signalled for typing and for the program's changes alike;
// - a date picker set by the program is silent;
// - length limits count GBK bytes and restrict only what the user types or pastes;
// - "exited" is signalled when the focus moves from the control to another control of the same
//   window (not when the window loses the activation or a popup opens).
namespace Platform {

// The character a key press delivers to a control, as a desktop edit sees it: printable text,
// backspace (8), Enter (13), Escape (27), and Ctrl+letter as codes 1 to 26 (Ctrl+C is 3,
// Ctrl+V 22, Ctrl+X 24). Keys without a character (Delete, arrows, Home, End, F-keys, Tab) give none.
std::optional<QChar> CharacterOfKey(const QKeyEvent* event);

// The system tooltip colour, the background of a focused flat input.
QColor InfoBackgroundColor();

class FlatEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(int maxByteLength READ maxByteLength WRITE setMaxByteLength)
    Q_PROPERTY(QColor focusedColor READ focusedColor WRITE setFocusedColor)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)

public:
    explicit FlatEdit(QWidget* parent = nullptr);

    // Limit in GBK bytes; 0: none. Only typing and pasting are restricted: a longer text set by
    // the program stays whole, the user may shorten it but not lengthen it.
    int maxByteLength() const { return m_maxBytes; }
    void setMaxByteLength(int bytes);

    QColor focusedColor() const { return m_focused; }
    void setFocusedColor(const QColor& color);
    QColor borderColor() const { return m_border; }
    void setBorderColor(const QColor& color);

    // Character filter, called for each character a key press delivers (CharacterOfKey) before the
    // edit acts on it; setting the character to QChar(0) discards it.
    std::function<void(QChar& key)> keyPressFilter;

Q_SIGNALS:
    void exited();
    void keyReleased(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    // The other ways in which the user brings text in: the context menu's paste, dropping and
    // the middle-button paste; and the border.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Inserts what the user brings in at the cursor (replacing the selection), as much of it as
    // the byte limit lets in; nothing when not even its first character fits.
    void insertFromUser(const QString& text);

private:
    void applyColors();
    // Bytes left for an insertion that replaces the selection (negative when over the limit).
    int bytesLeft() const;
    int m_maxBytes = 0;
    QColor m_focused;
    QColor m_border;
    bool m_entered = false; // had the focus: a focus-out without a focus-in is no leaving
};

class FlatMemo : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(int maxByteLength READ maxByteLength WRITE setMaxByteLength)
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit FlatMemo(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text); // the program's change: never cut

    int maxByteLength() const { return m_maxBytes; }
    void setMaxByteLength(int bytes);

Q_SIGNALS:
    void exited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void applyColors();
    // Bytes left for an insertion that replaces the selection (negative when over the limit).
    int bytesLeft() const;
    int m_maxBytes = 0;
    bool m_entered = false;
};

// A panel: plain background, optional frame; signals its resizes.
class FlatPanel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    explicit FlatPanel(QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

Q_SIGNALS:
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor m_color;
};

// A drop-down date picker (date only, calendar drop-down). Setting the date from the program is
// silent; `changed` is signalled only when the user picks or steps a date.
class DatePicker : public QDateEdit
{
    Q_OBJECT

public:
    explicit DatePicker(QWidget* parent = nullptr);
    QDate Date() const { return date(); }
    void SetDate(const QDate& date); // silent

    // Drops the calendar down, as a click on the drop-down button does; the user picks a date there
    // with the arrow keys and Enter, or leaves it with Escape.
    void ShowCalendar();

Q_SIGNALS:
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Alt+Down, Alt+Up and F4 drop the calendar down instead of stepping the date.
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab move to the next or previous control, not between the year, month and day.
    bool focusNextPrevChild(bool next) override;
};

// A select-only drop-down list. `changed` is signalled only for the user's choices (mouse,
// keyboard); setCurrentIndex from the program is silent.
class SelectList : public QComboBox
{
    Q_OBJECT

public:
    explicit SelectList(QWidget* parent = nullptr);
    QString selectedText() const; // the selected item's text, empty when none
    void showPopup() override;    // the drop-down's compact rows are set up on its first showing

Q_SIGNALS:
    void changed();

protected:
    void wheelEvent(QWheelEvent* event) override;  // only while focused, so scrolling the form is safe
    void keyPressEvent(QKeyEvent* event) override; // Space does not open the drop-down
};

// A drop-down list whose text can also be typed. The selection is the item chosen (or the item
// equal to the typed text); a typed text that equals no item leaves no selection.
class EditableList : public QComboBox
{
    Q_OBJECT

public:
    explicit EditableList(QWidget* parent = nullptr);
    QString selectedText() const;
    void showPopup() override; // as SelectList's

Q_SIGNALS:
    void changed();

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace Platform
