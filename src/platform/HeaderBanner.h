#pragma once

#include <QColor>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

// The header banner of a dialog: a vertical gradient, a picture, a bold caption line and
// comment lines below it.
namespace Platform {

class HeaderBanner : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QStringList commentLines READ commentLines WRITE setCommentLines)

public:
    explicit HeaderBanner(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    QStringList commentLines() const { return m_comment; }
    void setCommentLines(const QStringList& lines);
    void setPicture(const QPixmap& picture);
    void setGradient(const QColor& top, const QColor& bottom);
    void setCaptionFont(const QFont& font);
    void setCommentFont(const QFont& font);
    void setSymbolFont(const QFont& font, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    QStringList m_comment;
    QPixmap m_picture;
    QColor m_top, m_bottom, m_symbolColor;
    QFont m_captionFont, m_commentFont, m_symbolFont;
};

} // namespace Platform
