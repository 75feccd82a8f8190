/*
 * Writes through the C library's stdout and stderr and keeps no state of its own, so its functions
 * work in any order and without Attach.
 */
#include "storage/Console.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

namespace Storage::Console {

namespace {

std::FILE* FileOf(Stream stream)
{
    return stream == Stream::Output ? stdout : stderr;
}

} // namespace

void Attach() {}

void Write(Stream stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::FILE* file = FileOf(stream);
    // Counts encoded bytes, not characters: in UTF-8 "é" is one QChar but two bytes.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
}

bool IsTerminal(Stream stream)
{
    return ::isatty(stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

QStringList Arguments(int argc, char** argv)
{
    QStringList arguments;
    // Starts at 0, so argv[0] stays the first entry and the user's arguments follow from index 1.
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    return arguments;
}

QByteArray HeadlessPlatform()
{
    return "offscreen";
}

} // namespace Storage::Console
