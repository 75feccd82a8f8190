#pragma once

#include <QColor>
#include <QLineEdit>
#include <functional>

namespace Platform {

// The flat single-line edit of the declaration window:
// - its text change is signalled for typing and for the program's changes alike;
// - the length limit counts GBK bytes and restricts only what the user types or pastes;
// - "exited" is signalled when the focus moves from the edit to another control of the same
//   window (not when the window loses the activation or a popup opens).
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
    // The filter also sees, character by character, the text that the user brings in otherwise:
    // input-method commits, dropped text and the middle button's paste (insertUserText); only the
    // context menu's paste passes unfiltered.
    std::function<void(QChar& key)> keyPressFilter;

    // Inserts text the user brings in without the keys (the middle button's paste of the system's
    // selection, for one) at the cursor: through the character filter, then as much as the byte
    // limit lets in, with the limit's note when that is not all.
    void insertUserText(const QString& text);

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
    // the byte limit lets in; nothing when not even its first character fits. Unfiltered.
    void insertFromUser(const QString& text);
    // The characters of `text` that the character filter lets through (as it replaces them).
    QString filtered(const QString& text) const;
    // The longest start of `text` that fits into `bytesFree` bytes; shows the limit's note at the
    // field when that is not all of it.
    QString fitted(const QString& text, int bytesFree);

private:
    void applyColors();
    // Bytes left for an insertion that replaces the selection (negative when over the limit).
    int bytesLeft() const;
    int m_maxBytes = 0;
    QColor m_focused;
    QColor m_border;
    bool m_entered = false; // had the focus: a focus-out without a focus-in is no leaving
};

} // namespace Platform
