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

const ModuleTable* Module(QString& error)
{
    const Result<const ModuleTable*> module = Storage::LoadModuleTable<ModuleTable>();
    if (!module) {
        error = module.problem().message;
        return nullptr;
    }
    return *module;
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

std::optional<QrCode> EncodeQr(const QByteArray& text, QString& error)
{
    const ModuleTable* module = Module(error);
    if (!module)
        return std::nullopt;
    QrCode code;
    if (!module->encodeQr(text, code.width, code.modules, error))
        return std::nullopt;
    return code;
}

std::optional<QByteArray> AttachDeclaration(const QByteArray& pdf, const QByteArray& xml, const PdfInfo& info,
                                            QString& error)
{
    const ModuleTable* module = Module(error);
    if (!module)
        return std::nullopt;
    PdfFacts facts{xml, Sha256Hex(xml), info.title, info.author, info.creator};
    QByteArray out;
    if (!module->attach(pdf, facts, out, error))
        return std::nullopt;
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

std::optional<QByteArray> DeclarationFromPdf(const QByteArray& pdf, QString& error, bool* carriesNone)
{
    if (carriesNone)
        *carriesNone = false;
    const ModuleTable* module = Module(error);
    if (!module)
        return std::nullopt;
    QByteArray xml;
    QByteArray recorded;
    bool found = false;
    if (!module->extract(pdf, MaxDeclarationBytes, xml, recorded, found, error))
        return std::nullopt;
    if (!found) {
        if (carriesNone)
            *carriesNone = true;
        error = u"这个 PDF 文件没有附带申报数据（declaration.xml）"_s;
        return std::nullopt;
    }
    if (recorded.toLower() != Sha256Hex(xml)) {
        error = recorded.isEmpty() ? u"这个 PDF 文件附带的申报数据没有校验码，无法核对"_s
                                   : u"这个 PDF 文件附带的申报数据与它的校验码不符"_s;
        return std::nullopt;
    }
    return xml;
}

std::optional<QByteArray> DeclarationFromPdfFile(const QString& path, QString& error, bool* carriesNone)
{
    if (carriesNone)
        *carriesNone = false;
    const Storage::ReadResult read = Storage::ReadRegularFile(path, MaxPdfBytes);
    if (read.status == Storage::ReadResult::Status::TooLarge) {
        error = u"文件超过了 %1 MB"_s.arg(MaxPdfBytes / (1024 * 1024));
        return std::nullopt;
    }
    if (read.status != Storage::ReadResult::Status::Read) {
        error = read.problem.message;
        return std::nullopt;
    }
    return DeclarationFromPdf(read.bytes, error, carriesNone);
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
            QString error;
            xml = DeclarationFromPdf(read.bytes, error, notADeclaration);
            if (!xml)
                return Problem{TOperateXML::LoadFailureText(path, error), error};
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
    QString error;
    const std::optional<QByteArray> xml = DeclarationFromPdfFile(path, error, notADeclaration);
    if (!xml)
        return Problem{TOperateXML::LoadFailureText(path, error), error};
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
        QString error;
        const std::optional<QByteArray> xml = DeclarationFromPdfFile(declaration, error);
        if (!xml)
            return unread(error);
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
