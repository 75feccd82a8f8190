#include "storage/FileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

using namespace Qt::StringLiterals;

// Windows keeps a file from being deleted or renamed while a handle without FILE_SHARE_DELETE
// is open on it; that is how a temporary in use is held here (where POSIX takes an flock), and
// why every file is closed before its rename.
namespace Storage::System {

namespace {

HANDLE Win(Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

Handle Own(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? NoHandle : reinterpret_cast<Handle>(handle);
}

// The path as the wide-character calls take it: backslashes, and the long form for a path past
// the old limit of 260 characters.
std::wstring Wide(const QString& path)
{
    QString native = QDir::toNativeSeparators(path);
    if (native.size() >= 240 && !native.startsWith(u"\\\\?\\")) {
        const QString clean = QDir::toNativeSeparators(QDir::cleanPath(path));
        if (clean.startsWith(u"\\\\"))
            native = u"\\\\?\\UNC\\"_s + clean.mid(2);
        else if (clean.size() > 2 && clean.at(1) == u':')
            native = u"\\\\?\\"_s + clean;
    }
    return native.toStdWString();
}

int ErrnoOf(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return ENOTSUP;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_BROKEN_PIPE:
        return EPIPE;
    default:
        return EIO;
    }
}

// Sets errno from the last Windows error; returns the value to give back.
template <typename T>
T Failed(T value)
{
    errno = ErrnoOf(GetLastError());
    return value;
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenByName(const QString& path, DWORD access, DWORD share, bool followLinks)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

bool IsLinkTag(HANDLE handle)
{
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        return false;
    return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

// Locks taken by TryLock: one byte far past any content, since Windows locks are mandatory and a
// lock over the content would refuse every reader of the file.
constexpr DWORD LockOffsetHigh = 0x7fffffff;

bool SameIdentity(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

bool DeleteOpened(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// Opens an entry so that it can be deleted: refused (a sharing violation) while its maker holds
// it, since the maker's handle does not share deletion.
HANDLE OpenToDelete(const QString& path)
{
    return OpenByName(path, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, false);
}

template <typename Visit>
void ForEachEntry(const QString& folder, Visit visit)
{
    WIN32_FIND_DATAW found{};
    QString pattern = folder;
    if (!pattern.endsWith(u'/') && !pattern.endsWith(u'\\'))
        pattern += u'/';
    const HANDLE search = FindFirstFileW(Wide(pattern + u'*').c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name != u"." && name != u"..")
            visit(name, found.dwFileAttributes);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

Status StatusOf(Handle handle)
{
    Status out;
    const HANDLE h = Win(handle);
    switch (GetFileType(h)) {
    case FILE_TYPE_CHAR:
        out.kind = Kind::CharDevice;
        return out;
    case FILE_TYPE_PIPE:
        out.kind = Kind::Fifo;
        return out;
    case FILE_TYPE_DISK:
        break;
    default:
        out.error = ErrnoOf(GetLastError());
        out.kind = Kind::Other;
        return out;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        out.error = ErrnoOf(GetLastError());
        out.kind = Kind::Other;
        return out;
    }
    if (IsLinkTag(h))
        out.kind = Kind::Link;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        out.kind = Kind::Directory;
    else
        out.kind = Kind::Regular;
    out.size = (qint64(info.nFileSizeHigh) << 32) | qint64(info.nFileSizeLow);
    out.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u;
    return out;
}

Status StatusOf(const QString& path, bool followLinks)
{
    const HANDLE h = OpenByName(path, FILE_READ_ATTRIBUTES, ShareAll, followLinks);
    if (h == INVALID_HANDLE_VALUE) {
        Status out;
        out.error = ErrnoOf(GetLastError());
        out.kind = out.error == ENOENT ? Kind::Missing : Kind::Other;
        return out;
    }
    const Status out = StatusOf(Own(h));
    CloseHandle(h);
    return out;
}

Handle OpenRegularForReading(const QString& path, Status& status)
{
    status = {};
    // Shared for every use, deletion too: a reader never keeps another program from replacing
    // the file (a save renaming the list over it).
    const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        status.error = ErrnoOf(GetLastError());
        errno = status.error;
        return NoHandle;
    }
    status = StatusOf(Own(h));
    if (status.error != 0 || status.kind != Kind::Regular) {
        CloseHandle(h);
        errno = status.error;
        return NoHandle;
    }
    return Own(h);
}

// ERROR_PATH_NOT_FOUND for a new entry whose folder is a file is ENOTDIR, as POSIX says it.
int MissingFolderError(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    if (errno == ENOENT && slash > 0 && StatusOf(path.left(slash), true).kind == Kind::Regular)
        errno = ENOTDIR;
    return errno;
}

Handle CreateExclusive(const QString& path, unsigned)
{
    // CREATE_NEW fails on anything standing at the name, a link too (which it does not follow).
    // Writing is shared (a library may write the file by name), deletion is not: that holds it.
    const HANDLE h =
        CreateFileW(Wide(path).c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        (void)MissingFolderError(path);
        return NoHandle;
    }
    return Own(h);
}

Handle OpenForWritingInPlace(const QString& path)
{
    const HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE | GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return Failed(NoHandle);
    if (IsLinkTag(h)) {
        CloseHandle(h);
        errno = ELOOP; // as O_NOFOLLOW reports a link
        return NoHandle;
    }
    return Own(h);
}

bool MakeHeldFolder(const QString& path, Handle& held)
{
    held = NoHandle;
    if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) {
        errno = ErrnoOf(GetLastError());
        (void)MissingFolderError(path);
        return false;
    }
    // Not shared for deletion: no cleaner removes it while it is held. Closed before its rename.
    held = Own(OpenByName(path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, false));
    return true;
}

bool Close(Handle handle)
{
    if (handle == NoHandle)
        return true;
    return CloseHandle(Win(handle)) ? true : Failed(false);
}

qint64 Read(Handle handle, char* data, qint64 count)
{
    DWORD got = 0;
    const DWORD wanted = DWORD(std::min<qint64>(count, 1 << 30));
    if (!ReadFile(Win(handle), data, wanted, &got, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        return Failed(qint64(-1));
    }
    return qint64(got);
}

qint64 Write(Handle handle, const char* data, qint64 count)
{
    DWORD written = 0;
    const DWORD wanted = DWORD(std::min<qint64>(count, 1 << 30));
    if (!WriteFile(Win(handle), data, wanted, &written, nullptr))
        return Failed(qint64(-1));
    return qint64(written);
}

bool Seek(Handle handle, qint64 offset)
{
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    return SetFilePointerEx(Win(handle), to, nullptr, FILE_BEGIN) ? true : Failed(false);
}

bool Truncate(Handle handle, qint64 size)
{
    return Seek(handle, size) && (SetEndOfFile(Win(handle)) ? true : Failed(false));
}

bool SyncData(Handle handle)
{
    return FlushFileBuffers(Win(handle)) ? true : Failed(false);
}

void StartWriteback(Handle, qint64, qint64)
{
    // Windows has no call that starts the write of a range without waiting for it; the sync at
    // the end writes it all.
}

void ReadSequentially(Handle)
{
    // Asked for when the file is opened (FILE_FLAG_SEQUENTIAL_SCAN).
}

qint64 KernelCopy(Handle, Handle, qint64)
{
    // CopyFileExW copies by name into a file of its own making; the durable device must write
    // into its exclusive temporary, so Windows copies by reading and writing.
    errno = ENOSYS;
    return -1;
}

void SetPermissions(Handle, unsigned)
{
    // A file takes its folder's access rights on Windows; the rwx bits have no counterpart.
}

bool SameFile(Handle handle, const QString& path, bool followLinks)
{
    const HANDLE named = OpenByName(path, FILE_READ_ATTRIBUTES, ShareAll, followLinks);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    const bool same = SameIdentity(Win(handle), named);
    CloseHandle(named);
    return same;
}

QString ResolvedPath(const QString& path)
{
    const HANDLE h = OpenByName(path, FILE_READ_ATTRIBUTES, ShareAll, true);
    if (h == INVALID_HANDLE_VALUE)
        return Failed(QString());
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(h, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = GetFinalPathNameByHandleW(h, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
    }
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (length == 0 || length >= buffer.size()) {
        errno = ErrnoOf(error);
        return {};
    }
    QString resolved = QString::fromWCharArray(buffer.data(), int(length));
    // The long form the call answers in, back to the form the user knows.
    if (resolved.startsWith(u"\\\\?\\UNC\\"))
        resolved = u"\\\\"_s + resolved.mid(8);
    else if (resolved.startsWith(u"\\\\?\\"))
        resolved = resolved.mid(4);
    return QDir::fromNativeSeparators(resolved);
}

Qt::CaseSensitivity PathCase()
{
    return Qt::CaseInsensitive;
}

bool ReplaceName(const QString& from, const QString& to)
{
    const std::wstring source = Wide(from);
    const std::wstring target = Wide(to);
    // Another program reading the target for a moment (a scanner, an indexer, a reader of the
    // list) makes the replace fail; it is tried again for a second before that counts.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt >= 50) {
            errno = ErrnoOf(error);
            return false;
        }
        Sleep(20);
    }
}

bool TakeFolderName(Handle& held, const QString& from, const QString& to)
{
    // An open folder is not renamed: the hold ends here.
    (void)Close(held);
    held = NoHandle;
    // Without MOVEFILE_REPLACE_EXISTING the move fails when anything stands at the name.
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    return Failed(false);
}

bool RemoveFile(const QString& path)
{
    return DeleteFileW(Wide(path).c_str()) ? true : Failed(false);
}

void RemoveFolderAndFiles(const QString& path)
{
    ForEachEntry(path, [&](const QString& name, DWORD attributes) {
        const QString entry = path + u'/' + name;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            (void)RemoveDirectoryW(Wide(entry).c_str()); // a link to a folder, removed as a link
        else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            (void)DeleteFileW(Wide(entry).c_str());
    });
    (void)RemoveDirectoryW(Wide(path).c_str());
}

bool SyncFolder(const QString&)
{
    // A folder's names reach the disk with the renames themselves (MOVEFILE_WRITE_THROUGH), and
    // NTFS journals them; a folder handle cannot be flushed without administrator rights.
    return true;
}

int RemoveUnheld(const QString& folder, const std::function<bool(QStringView name)>& isStale)
{
    QStringList candidates;
    ForEachEntry(folder, [&](const QString& name, DWORD attributes) {
        // A link under such a name is left alone.
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && isStale(name))
            candidates << name;
    });
    int removed = 0;
    const QString base = folder.endsWith(u'/') || folder.endsWith(u'\\') ? folder : folder + u'/';
    for (const QString& name : std::as_const(candidates)) {
        const QString path = base + name;
        const HANDLE h = OpenToDelete(path);
        if (h == INVALID_HANDLE_VALUE)
            continue; // held by its maker, or gone meanwhile
        const Status status = StatusOf(Own(h));
        if (status.kind == Kind::Regular) {
            if (DeleteOpened(h))
                ++removed;
        } else if (status.kind == Kind::Directory) {
            // Unheld: listed without the deleting handle (a listing shares no deletion with it),
            // only files in it, none of them held: they go, then the folder, opened again.
            CloseHandle(h);
            bool onlyFiles = true;
            ForEachEntry(path, [&](const QString& inner, DWORD attributes) {
                if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    onlyFiles = false;
                    return;
                }
                const HANDLE file = OpenToDelete(path + u'/' + inner);
                if (file == INVALID_HANDLE_VALUE || !DeleteOpened(file))
                    onlyFiles = false;
                if (file != INVALID_HANDLE_VALUE)
                    CloseHandle(file);
            });
            const HANDLE folderAgain = onlyFiles ? OpenToDelete(path) : INVALID_HANDLE_VALUE;
            if (folderAgain != INVALID_HANDLE_VALUE) {
                if (DeleteOpened(folderAgain))
                    ++removed;
                CloseHandle(folderAgain);
            }
            continue;
        }
        CloseHandle(h);
    }
    return removed;
}

Lock TryLock(Handle handle)
{
    OVERLAPPED at{};
    at.OffsetHigh = LockOffsetHigh;
    if (LockFileEx(Win(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return Lock::Taken;
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Lock::Busy : Lock::Unsupported;
}

qint64 ProcessId()
{
    return qint64(GetCurrentProcessId());
}

bool ProcessRuns(qint64 pid)
{
    if (pid <= 0 || pid > qint64(MAXDWORD))
        return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED; // there, but not ours to look at
    DWORD code = 0;
    const bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

int MaxNameLength(const QString& directory)
{
    const QString absolute = QDir::toNativeSeparators(QDir(directory).absolutePath());
    std::wstring root(MAX_PATH + 1, L'\0');
    DWORD longest = 0;
    if (GetVolumePathNameW(absolute.toStdWString().c_str(), root.data(), DWORD(root.size())) &&
        GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) && longest > 0 &&
        longest < 255)
        return int(longest);
    return 255;
}

qsizetype NameLength(QStringView name)
{
    return name.size();
}

std::filesystem::path NativePath(const QString& path)
{
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
}

QString FromNativePath(const std::filesystem::path& path)
{
    return QDir::fromNativeSeparators(QString::fromStdWString(path.native()));
}

QString NarrowablePath(const QString& path)
{
    const std::wstring wide = QDir::toNativeSeparators(path).toStdWString();
    BOOL lossy = FALSE;
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &lossy) > 0 && !lossy)
        return path;
    DWORD length = GetShortPathNameW(wide.c_str(), nullptr, 0);
    std::wstring brief(length, L'\0');
    if (length == 0 || (length = GetShortPathNameW(wide.c_str(), brief.data(), length)) == 0 || length >= brief.size())
        return path; // no short names on this volume: the library's open reports it
    brief.resize(length);
    return QDir::fromNativeSeparators(QString::fromStdWString(brief));
}

QString ErrorText(int error)
{
    // The same words as the POSIX build gives, for the numbers the translation above makes.
    switch (error) {
    case 0:
        return QStringLiteral("Success");
    case ENOENT:
        return QStringLiteral("No such file or directory");
    case EACCES:
        return QStringLiteral("Permission denied");
    case EEXIST:
        return QStringLiteral("File exists");
    case EBUSY:
        return QStringLiteral("Device or resource busy");
    case ENOSPC:
        return QStringLiteral("No space left on device");
    case EROFS:
        return QStringLiteral("Read-only file system");
    case EXDEV:
        return QStringLiteral("Invalid cross-device link");
    case ENOTEMPTY:
        return QStringLiteral("Directory not empty");
    case ENAMETOOLONG:
        return QStringLiteral("File name too long");
    case ENOTDIR:
        return QStringLiteral("Not a directory");
    case EISDIR:
        return QStringLiteral("Is a directory");
    case EINVAL:
        return QStringLiteral("Invalid argument");
    case ENOTSUP:
        return QStringLiteral("Operation not supported");
    case ELOOP:
        return QStringLiteral("Too many levels of symbolic links");
    case ENOMEM:
        return QStringLiteral("Cannot allocate memory");
    case EMFILE:
        return QStringLiteral("Too many open files");
    case EPIPE:
        return QStringLiteral("Broken pipe");
    case EIO:
        return QStringLiteral("Input/output error");
    case ECANCELED:
        return QStringLiteral("Operation canceled");
    case EFBIG:
        return QStringLiteral("File too large");
    case ENOSYS:
        return QStringLiteral("Function not implemented");
    case EBADF:
        return QStringLiteral("Bad file descriptor");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

void ReturnFreedMemory()
{
    // The process heap gives back what it can by itself.
    (void)HeapCompact(GetProcessHeap(), 0);
}

} // namespace Storage::System
