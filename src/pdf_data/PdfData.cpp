#include "pdf_data/PdfData.h"

#include "pdf_data/PdfDataModule.h"
#include "record_store/UnitXML.h"
#include "storage/LoadableModule.h"
#include "storage/SafeRead.h"

#include <QCryptographicHash>
#include <QFile>

using namespace Qt::StringLiterals;

namespace PdfData {
namespace {

// A received PDF is read whole, but never more than this: a declaration's PDF with the longest
// memos the document lays out stays well below it.
constexpr qint64 MaxPdfBytes = 256LL * 1024 * 1024;
// The store's own limit for a declaration file: what is no larger is read once for either kind.
constexpr qint64 OneReadBytes = 32LL * 1024 * 1024;
// The embedded declaration, decoded, at most what a declaration file may be.
constexpr qint64 MaxDeclarationBytes = 32LL * 1024 * 1024;
// The project name in the QR code is cut to this many characters, so that the code stays small
// enough to be read from paper.
constexpr qsizetype QrNameCharacters = 40;

Result<const ModuleTable*> Module()
{
    return Storage::LoadModuleTable<ModuleTable>();
}

QString NormalisedCode(const QString& code)
{
    QString plain;
    for (const QChar c : code)
        if (c != u' ' && c != u'-' && c != u'\t')
            plain += c.toLower();
    return plain;
}

} // namespace

QByteArray Sha256Hex(const QByteArray& xml)
{
    return QCryptographicHash::hash(xml, QCryptographicHash::Sha256).toHex();
}

QString VerificationCode(const QByteArray& xml)
{
    return QString::fromLatin1(Sha256Hex(xml).left(16));
}

bool CodeBelongsTo(const QString& code, const QByteArray& xml)
{
    return NormalisedCode(code) == VerificationCode(xml);
}

QByteArray QrText(const QByteArray& xml, const QString& projectName, const QString& year)
{
    QString name = projectName.simplified();
    if (name.size() > QrNameCharacters)
        name = name.left(QrNameCharacters - 1) + u'…';
    return "SHA256:" + Sha256Hex(xml) + "\n" + (u"项目名称："_s + name + u"\n申请年度："_s + year.simplified()).toUtf8();
}

// The module's table speaks in bool and a reason (a plain C boundary); its reason becomes the
// problem here.
Result<QrCode> EncodeQr(const QByteArray& text)
{
    const Result<const ModuleTable*> module = Module();
    if (!module)
        return module.problem();
    QrCode code;
    QString reason;
    if (!(*module)->encodeQr(text, code.width, code.modules, reason))
        return Problem::Because(reason);
    return code;
}

Result<QByteArray> AttachDeclaration(const QByteArray& pdf, const QByteArray& xml, const PdfInfo& info)
{
    const Result<const ModuleTable*> module = Module();
    if (!module)
        return module.problem();
    PdfFacts facts{xml, Sha256Hex(xml), info.title, info.author, info.creator};
    QByteArray out;
    QString reason;
    if (!(*module)->attach(pdf, facts, out, reason))
        return Problem::Because(reason);
    return out;
}

bool LooksLikePdf(const QByteArray& head)
{
    return head.startsWith("%PDF-");
}

bool IsPdfFile(const QString& path)
{
    Storage::RegularFile file;
    if (!file.open(path))
        return false;
    char head[5];
    qint64 done = 0;
    while (done < qint64(sizeof head)) {
        const qint64 got = file.read(head + done, qint64(sizeof head) - done);
        if (got <= 0)
            return false;
        done += got;
    }
    return LooksLikePdf(QByteArray(head, sizeof head));
}

Result<QByteArray> DeclarationFromPdf(const QByteArray& pdf, bool* carriesNone)
{
    if (carriesNone)
        *carriesNone = false;
    const Result<const ModuleTable*> module = Module();
    if (!module)
        return module.problem();
    QByteArray xml;
    QByteArray recorded;
    bool found = false;
    QString reason;
    if (!(*module)->extract(pdf, MaxDeclarationBytes, xml, recorded, found, reason))
        return Problem::Because(reason);
    if (!found) {
        if (carriesNone)
            *carriesNone = true;
        return Problem::Because(u"这个 PDF 文件没有附带申报数据（declaration.xml）"_s);
    }
    if (recorded.toLower() != Sha256Hex(xml)) {
        return Problem::Because(recorded.isEmpty() ? u"这个 PDF 文件附带的申报数据没有校验码，无法核对"_s
                                                   : u"这个 PDF 文件附带的申报数据与它的校验码不符"_s);
    }
    return xml;
}

Result<QByteArray> DeclarationFromPdfFile(const QString& path, bool* carriesNone)
{
    if (carriesNone)
        *carriesNone = false;
    const Storage::ReadResult read = Storage::ReadRegularFile(path, MaxPdfBytes);
    if (read.status == Storage::ReadResult::Status::TooLarge)
        return Problem::Because(u"文件超过了 %1 MB"_s.arg(MaxPdfBytes / (1024 * 1024)));
    if (read.status != Storage::ReadResult::Status::Read)
        return read.problem;
    return DeclarationFromPdf(read.bytes, carriesNone);
}

Result<void> LoadDeclarationFile(TOperateXML& store, const QString& path, bool* notADeclaration)
{
    if (notADeclaration)
        *notADeclaration = false;
    // One read for both kinds: a file read here whole (as the store would read it) is told apart by
    // its first bytes and handed on, so that reading many declarations (the summary table) opens
    // each once. A file that does not read so takes the road below, which says why in the words of
    // the store or of the PDF reader.
    if (Storage::ReadResult read = Storage::ReadRegularFile(path, OneReadBytes);
        read.status == Storage::ReadResult::Status::Read) {
        std::optional<QByteArray> xml;
        if (LooksLikePdf(read.bytes)) {
            Result<QByteArray> carried = DeclarationFromPdf(read.bytes, notADeclaration);
            if (!carried) {
                const QString& reason = carried.problem().message;
                return Problem{TOperateXML::LoadFailureText(path, reason), reason};
            }
            xml = std::move(*carried);
        }
        if (store.LoadFromBytes(xml ? *xml : read.bytes, path))
            return {};
        return store.LastProblem();
    }
    if (!IsPdfFile(path)) {
        if (store.LoadFromFile(path))
            return {};
        return store.LastProblem();
    }
    const Result<QByteArray> xml = DeclarationFromPdfFile(path, notADeclaration);
    if (!xml) {
        const QString& reason = xml.problem().message;
        return Problem{TOperateXML::LoadFailureText(path, reason), reason};
    }
    if (store.LoadFromBytes(*xml, path))
        return {};
    return store.LastProblem();
}

CodeCheck CheckCode(const QString& declaration, const QString& code)
{
    const auto unread = [&declaration](const QString& reason) {
        return CodeCheck{CodeCheck::Result::Unread, u"无法读取申报文件“"_s + declaration + u"”："_s + reason};
    };
    QByteArray bytes;
    if (IsPdfFile(declaration)) {
        // A declaration's PDF is checked by the declaration it carries.
        const Result<QByteArray> xml = DeclarationFromPdfFile(declaration);
        if (!xml)
            return unread(xml.problem().message);
        bytes = *xml;
    } else {
        const Storage::ReadResult read = Storage::ReadRegularFile(declaration, MaxDeclarationBytes);
        if (read.status != Storage::ReadResult::Status::Read)
            return unread(read.status == Storage::ReadResult::Status::TooLarge
                              ? u"文件超过了 %1 MB"_s.arg(MaxDeclarationBytes / (1024 * 1024))
                              : read.problem.message);
        bytes = read.bytes;
    }
    if (CodeBelongsTo(code, bytes))
        return {CodeCheck::Result::Belongs, u"校验码 %1 与申报文件 %2 相符。"_s.arg(code.trimmed(), declaration)};
    return {CodeCheck::Result::DoesNotBelong,
            u"校验码 %1 与申报文件 %2 不符：这个文件的校验码是 %3。"_s.arg(code.trimmed(), declaration,
                                                                       VerificationCode(bytes))};
}

} // namespace PdfData
