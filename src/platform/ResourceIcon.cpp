#include "platform/ResourceIcon.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace Platform {

namespace {

QImage ReadPng(const QString& path)
{
    QImageReader reader(path, "png");
    // Without auto-detection the reader goes straight to the built-in handler of the format named.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace

QIcon ResourceIcon(const QString& path)
{
    QIcon icon;
    const QImage image = ReadPng(path);
    if (!image.isNull())
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QIcon ResourceIcon(const QString& pattern, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (const int size : sizes) {
        const QImage image = ReadPng(pattern.arg(size));
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace Platform
