#include "storage/Console.h"

#include <mutex>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

namespace Storage::Console {

namespace {

DWORD HandleOf(Stream stream)
{
    return stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

} // namespace

void Attach()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A stream given to the program (a file, a pipe) stays its; the others are the console's
        // of the program that started this one, when there is one.
        const bool output = GetStdHandle(STD_OUTPUT_HANDLE) && GetStdHandle(STD_OUTPUT_HANDLE) != INVALID_HANDLE_VALUE;
        const bool error = GetStdHandle(STD_ERROR_HANDLE) && GetStdHandle(STD_ERROR_HANDLE) != INVALID_HANDLE_VALUE;
        if ((output && error) || !AttachConsole(ATTACH_PARENT_PROCESS))
            return;
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE)
            return;
        if (!output)
            SetStdHandle(STD_OUTPUT_HANDLE, console);
        if (!error)
            SetStdHandle(STD_ERROR_HANDLE, console);
    });
}

void Write(Stream stream, const QString& text)
{
    Attach();
    const HANDLE handle = GetStdHandle(HandleOf(stream));
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return;
    if (IsConsole(handle)) {
        // Wide characters: the console shows them whatever its code page (a GBK console would
        // show UTF-8 bytes as other characters).
        const std::wstring wide = text.toStdWString();
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    for (qsizetype done = 0; done < bytes.size();) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes.constData() + done, DWORD(bytes.size() - done), &written, nullptr) || written == 0)
            return;
        done += written;
    }
    FlushFileBuffers(handle);
}

bool IsTerminal(Stream stream)
{
    Attach();
    return IsConsole(GetStdHandle(HandleOf(stream)));
}

QStringList Arguments(int, char**)
{
    QStringList arguments;
    int count = 0;
    if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            arguments << QString::fromWCharArray(words[i]);
        LocalFree(words);
    }
    return arguments;
}

QByteArray HeadlessPlatform()
{
    return {};
}

} // namespace Storage::Console
