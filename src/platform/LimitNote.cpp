/*
 * Shows the length-limit note as a tooltip at the field's lower left corner.
 */
#include "platform/LimitNote.h"

#include <QPoint>
#include <QToolTip>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

constexpr int ShownMilliseconds = 4000;

} // namespace

QString LimitNoteText(int limitBytes)
{
    // The division drops the remainder: a limit of 255 bytes reads as about 127 characters.
    return u"已达到长度限制：最多 %1 个字节（约 %2 个汉字）"_s.arg(limitBytes).arg(limitBytes / 2);
}

void ShowLimitNote(QWidget* field, int limitBytes)
{
    if (!field || !field->isVisible())
        return;
    QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), LimitNoteText(limitBytes), field, {},
                       ShownMilliseconds);
}

} // namespace Platform
