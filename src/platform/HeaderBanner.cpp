/*
 * Paints a dialog's banner from stored values: a setter saves its value and calls update(), and
 * paintEvent later draws from what is stored. The drawing order matters, because the gradient
 * covers the whole widget and must come first. The picture then decides where the text has to end,
 * and the caption's height decides where the comment lines start.
 */
#include "platform/HeaderBanner.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {
constexpr int kMargin = 8;
constexpr int kCommentIndent = 16;
} // namespace

HeaderBanner::HeaderBanner(QWidget* parent)
    : QWidget(parent), m_top(palette().color(QPalette::Highlight)),
      m_bottom(palette().color(QPalette::Window)), m_symbolColor(palette().color(QPalette::HighlightedText)),
      m_captionFont(font()), m_commentFont(font()), m_symbolFont(font())
{
    // setCaptionFont replaces this font whole, so a caller that still wants a bold caption must
    // pass a bold font.
    m_captionFont.setBold(true);
}

void HeaderBanner::setCaption(const QString& caption)
{
    m_caption = caption;
    // Painted text is invisible to a screen reader, so the caption is also given as the accessible
    // name.
    setAccessibleName(caption);
    update();
}

void HeaderBanner::setCommentLines(const QStringList& lines)
{
    m_comment = lines;
    setAccessibleDescription(lines.join(u'\n'));
    update();
}

void HeaderBanner::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    update();
}

void HeaderBanner::setGradient(const QColor& top, const QColor& bottom)
{
    m_top = top;
    m_bottom = bottom;
    update();
}

void HeaderBanner::setCaptionFont(const QFont& font)
{
    m_captionFont = font;
    update();
}

void HeaderBanner::setCommentFont(const QFont& font)
{
    m_commentFont = font;
    update();
}

void HeaderBanner::setSymbolFont(const QFont& font, const QColor& color)
{
    m_symbolFont = font;
    m_symbolColor = color;
    update();
}

void HeaderBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, m_top);
    gradient.setColorAt(1, m_bottom);
    painter.fillRect(rect(), gradient);

    int textRight = width() - kMargin;
    if (!m_picture.isNull()) {
        // The size in logical pixels: a 64 x 64 pixmap with a device pixel ratio of 2 takes 32 x
        // 32 here.
        const QSize size = m_picture.deviceIndependentSize().toSize();
        const int x = width() - kMargin - size.width();
        const int y = (height() - size.height()) / 2;
        painter.drawPixmap(QPoint(x, y), m_picture);
        // In a banner 400 wide, a picture 32 wide starts at 360 and the text ends at 352.
        textRight = x - kMargin;
    }

    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(m_captionFont);
    const QFontMetrics captionMetrics(m_captionFont);
    // y is a baseline, as drawText expects; with an ascent of 12 it is 16, and adding a descent of
    // 3 moves it to the caption's lower edge at 19.
    int y = kMargin / 2 + captionMetrics.ascent();
    painter.drawText(QPoint(kMargin, y),
                     captionMetrics.elidedText(m_caption, Qt::ElideRight, textRight - kMargin));
    y += captionMetrics.descent();

    painter.setFont(m_commentFont);
    const QFontMetrics commentMetrics(m_commentFont);
    for (const QString& line : m_comment) {
        y += commentMetrics.leading() + commentMetrics.ascent();
        painter.drawText(
            QPoint(kMargin + kCommentIndent, y),
            commentMetrics.elidedText(line, Qt::ElideRight, textRight - kMargin - kCommentIndent));
        y += commentMetrics.descent();
    }
}

} // namespace Platform
