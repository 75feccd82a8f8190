#pragma once

#include <QColor>
#include <QFrame>

namespace Platform {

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

} // namespace Platform
