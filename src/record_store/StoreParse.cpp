// Reading a record file and parsing it: only regular files up to a limit, no network, no entities,
// no document type, and the first error of the parser as the reason.
#include "record_store/GbkText.h"
#include "record_store/StoreXml.h"

#include "storage/SafeRead.h"

#include <QScopeGuard>

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <new>

using namespace Qt::StringLiterals;

namespace RecordStore {
namespace {

// What one parse found beside the tree: the first error, and whether a document type was met.
struct ParseState
{
    bool documentType = false;
    int documentTypeLine = 0;
    bool hasError = false;
    QString errorMessage;
    int errorLine = 0;
};

ParseState& stateOf(void* context)
{
    return *static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

// The first error is the cause; later ones are mostly its consequences.
void keepFirstError(void* context, xmlErrorPtr error)
{
    ParseState& state = stateOf(context);
    // "internal error" is what the parser says when a construct it was inside broke off, not why.
    if (!error || error->level < XML_ERR_ERROR || state.hasError || error->code == XML_ERR_INTERNAL_ERROR)
        return;
    state.hasError = true;
    state.errorMessage = QString::fromUtf8(error->message).simplified();
    state.errorLine = error->line;
}

// A document type could declare entities that expand without bound or name other files. A record
// file has no use for one, so the parse stops at its start, before anything in it takes effect.
void refuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    ParseState& state = stateOf(context);
    state.documentType = true;
    state.documentTypeLine = xmlSAX2GetLineNumber(context);
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

// A parser context of this thread, made once and reset by every parse. libxml2 guards the
// making and freeing of a context's name dictionary, and every document's reference to it, with
// one process-wide lock: with a context per parse and the names in its dictionary, threads that
// read many files at once (the summary table) took turns on that lock more than they parsed.
// A reset keeps the options a context was once given (a GB2312 file's "ignore the declared
// encoding" would stay for the UTF-8 files after it), so each set of options has its own context.
xmlParserCtxt* threadContext(bool ignoreEncoding)
{
    thread_local XmlPtr<xmlParserCtxt> contexts[2] = {XmlPtr<xmlParserCtxt>(xmlNewParserCtxt()),
                                                      XmlPtr<xmlParserCtxt>(xmlNewParserCtxt())};
    xmlParserCtxt* context = contexts[ignoreEncoding ? 1 : 0].get();
    if (!context || !context->sax)
        throw std::bad_alloc();
    return context;
}

// Why a parse that did not end in a well-formed document failed, in the words of its first error.
QString parseFailure(xmlParserCtxt* context, const ParseState& state, bool asGbk, const QByteArray& declared)
{
    QString message = state.errorMessage;
    int line = state.errorLine;
    if (!state.hasError) {
        const xmlError* last = xmlCtxtGetLastError(context);
        message = last && last->message ? QString::fromUtf8(last->message).simplified() : u"不是 XML 文件"_s;
        line = last ? last->line : 0;
    }
    // A conversion failure is reported past the context, which then only sees the text end early.
    // A decoder that stops at bytes it cannot convert leaves them unread in its raw buffer,
    // and the parser reports only that the text ended early.
    const xmlParserInput* input = context->input;
    const bool undecoded =
        input && input->buf && input->buf->encoder && input->buf->raw && xmlBufUse(input->buf->raw) > 0;
    if (!state.hasError && message.startsWith(u"internal error"_s) && !undecoded)
        message = u"文件在文档完整之前就结束了（可能被截断）"_s;
    if (input && input->buf && (input->buf->error == XML_IO_ENCODER || undecoded)) {
        const char* encoding = asGbk                 ? declared.constData()
                               : context->encoding   ? reinterpret_cast<const char*>(context->encoding)
                               : input->buf->encoder ? input->buf->encoder->name
                                                     : "UTF-8";
        message = u"文件中有不符合其编码 %1 的字节"_s.arg(QString::fromUtf8(encoding));
    }
    return line > 0 ? u"%1（第 %2 行）"_s.arg(message).arg(line) : message;
}

} // namespace

SilentErrors::SilentErrors() : m_handler(xmlStructuredError), m_context(xmlStructuredErrorContext)
{
    xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
}

SilentErrors::~SilentErrors()
{
    xmlSetStructuredErrorFunc(m_context, m_handler);
}

Result<QByteArray> readFile(const QString& path)
{
    // A declaration is a few kilobytes; a file many times larger is not one, and reading it whole
    // with its tree would take memory without bound. The limit holds whatever size the file
    // reports (a file in /proc reports 0); a named pipe or a device is not read at all.
    Storage::ReadResult read = Storage::ReadRegularFile(path, MaxFileBytes);
    if (read.status == Storage::ReadResult::Status::TooLarge && read.size > MaxFileBytes + 1) {
        return Problem::Because(
            u"文件大小为 %1 MB，超过了记录文件允许的 %2 MB"_s.arg(read.size / (1024 * 1024))
                .arg(MaxFileBytes / (1024 * 1024)));
    }
    if (read.status == Storage::ReadResult::Status::TooLarge)
        return Problem::Because(u"文件超过了记录文件允许的 %1 MB"_s.arg(MaxFileBytes / (1024 * 1024)));
    if (!read.ok())
        return read.problem;
    return std::move(read.bytes);
}

namespace {

// `bytes` parsed; `declared` is their declared encoding, `asGbk` that it is a GB2312 label, and
// `madeUtf8` that the bytes are such a file's text made UTF-8 already (GbkText).
Result<XmlPtr<xmlDoc>> parseAs(const QByteArray& bytes, const QByteArray& declared, bool asGbk, bool madeUtf8)
{
    xmlParserCtxt* const context = threadContext(asGbk);
    ParseState state;
    context->_private = &state;
    const auto forget = qScopeGuard([context] { context->_private = nullptr; });
    context->sax->serror = keepFirstError;
    // What the parser reports goes to keepFirstError; the input's conversion (bytes that do not
    // read in the declared encoding) reports without the context and would print on stderr,
    // beside the reason the load gives.
    const SilentErrors silent;
    context->sax->internalSubset = refuseDocumentType;
    // White space after the document's end means nothing, but megabytes of it make the parser
    // stop as if the document had been cut short: it is left out.
    qsizetype length = bytes.size();
    while (length > 0 && (bytes.at(length - 1) == ' ' || bytes.at(length - 1) == '\t' ||
                          bytes.at(length - 1) == '\r' || bytes.at(length - 1) == '\n'))
        --length;
    // No network, no entity substitution, no external subset, no huge-document mode.
    // The document's names are its own (no dictionary shared with the context), so that freeing
    // it takes no lock either.
    XmlPtr<xmlDoc> doc(xmlCtxtReadMemory(context, bytes.constData(), int(length), nullptr,
                                         asGbk && !madeUtf8 ? "GB18030" : nullptr,
                                         XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT |
                                             XML_PARSE_NODICT | (asGbk ? XML_PARSE_IGNORE_ENC : 0)));
    if (doc && asGbk) {
        xmlFree(const_cast<xmlChar*>(doc->encoding));
        doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>(declared.constData()));
    }
    if (state.documentType) {
        return Problem::Because(
            u"记录文件中不允许有文档类型声明（<!DOCTYPE ...>）（第 %1 行）"_s.arg(state.documentTypeLine));
    }
    if (!doc || !context->wellFormed)
        return Problem::Because(parseFailure(context, state, asGbk, declared));
    if (doc->intSubset || doc->extSubset)
        return Problem::Because(u"记录文件中不允许有文档类型声明"_s);
    return doc;
}

} // namespace

Result<XmlPtr<xmlDoc>> parse(const QByteArray& bytes)
{
    // A GB2312 label is read as GBK (a subset of GB18030); the document keeps its label, so that
    // a save writes GB2312 again, with what GB2312 cannot hold as character references.
    const QByteArray declared = declaredEncoding(bytes);
    const bool asGbk = isGb2312Label(declared);
    if (asGbk) {
        if (const std::optional<QByteArray> utf8 = GbkText::ToUtf8(bytes)) {
            // A file that does not parse so is parsed again as it always was, so that the reason
            // given is the one it always was.
            Result<XmlPtr<xmlDoc>> doc = parseAs(*utf8, declared, true, true);
            if (doc.ok())
                return doc;
        }
    }
    return parseAs(bytes, declared, asGbk, false);
}

} // namespace RecordStore
