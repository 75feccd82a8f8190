#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace Platform {

// The flat memo of the declaration window: a multi-line edit whose length limit counts GBK bytes
// (a line break as CR LF, two bytes) and restricts only what the user types or pastes, with the
// limit's note at the memo when it does. "exited" is signalled as for FlatEdit.
class FlatMemo : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(int maxByteLength READ maxByteLength WRITE setMaxByteLength)
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit FlatMemo(QWidget* parent = nullptr);

    // The memo's whole text: its lines, each ended as it was in the text the program set, and a
    // line break the user made as CR LF. Every other character as it stands in the memo.
    QString text() const;
    void setText(const QString& text); // the program's change: never cut, its line ends kept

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
    // Inserts `text` (its line breaks as '\n') at the cursor in place of the selection: every line
    // break it makes ends its line with CR LF, and the line the insertion ends in keeps the end of
    // the line it was typed into, as the user sees them.
    void insertKeepingLineEnds(const QString& text);
    // Bytes left for an insertion that replaces the selection (negative when over the limit).
    int bytesLeft() const;
    int m_maxBytes = 0;
    bool m_entered = false;
};

} // namespace Platform
