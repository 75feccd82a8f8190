#include "document/DeclarationDocument.h"

#include "declaration/DeclarationCodec.h"
#include "declaration/DeclarationFields.h"
#include "document/DocumentPieces.h"
#include "document/DocumentRows.h"
#include "document/Paginator.h"
#include "document/PaperFonts.h"
#include "pdf_data/PdfData.h"
#include "storage/DurableFile.h"
#include "storage/SafeRead.h"
#include "record_store/UnitXML.h"
#include "text_rules/Failure.h"
#include "text_rules/RecordNames.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using Declaration::Field;
using namespace Paper;

namespace {

// ---------------------------------------------------------------------------------------------
// Paper

// A4 portrait; the wider left margin leaves room for binding the copies handed in.
const QMarginsF PageMarginsMm(25, 15, 15, 15);
// Bands inside the printable area above and below the body: the project name, the page number.
constexpr qreal HeaderBandMm = 11;
constexpr qreal FooterBandMm = 11;

constexpr qreal BodyPointSize = 10.5; // the usual size of official forms
constexpr qreal TitlePointSize = 18;
constexpr qreal SubtitlePointSize = 12;
constexpr qreal BandPointSize = 9;

// The caption cells are shaded as in the window.
const QColor CaptionShade(0xE0, 0xDA, 0xC5);
constexpr qreal RulePixels = 1;    // in 96-dpi pixels, scaled to the device by the layout
constexpr qreal PaddingPixels = 4;

// The most text the paper takes, all values together: a little more than the longest memo a
// declaration holds in practice many times over, laid out and written within a few seconds. More
// is refused before any work, so that no file keeps the program busy for minutes.
constexpr qsizetype MaxCharacters = 4'000'000;
// A declaration file is read at most to the record store's limit.
constexpr qint64 MaxDeclarationBytes = 32LL * 1024 * 1024;

qreal MmToDevice(qreal mm, const QPaintDevice& device)
{
    return mm / 25.4 * device.logicalDpiY();
}

// The block for the seal and the signatures, in the right part of the width: room above and
// below "申报单位（盖章）：" for a round seal of 40 mm pressed on its line, a line to sign on after
// each caption, and the date with room to write the year, month and day. The last page's QR code
// stands at its left.
struct SignatureLayout
{
    TextBox unit;
    TextBox representative;
    TextBox date;
    qreal left = 0;
    qreal unitTop = 0;
    qreal representativeTop = 0;
    qreal dateTop = 0;
    qreal height = 0;
    qreal qrTop = 0;
    qreal qrSize = 0;
};

constexpr qreal SealMm = 40;

} // namespace

// ---------------------------------------------------------------------------------------------
// DeclarationValues

DeclarationValues::DeclarationValues(const TOperateXML& store)
{
    const TXMLRecords& records = store.Records();
    m_records.reserve(records.Count());
    for (int i = 0; i < records.Count(); ++i)
        m_records.append({records.Items(i).Name, records.Items(i).Value});
}

qsizetype DeclarationValues::find(QStringView name) const
{
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        if (TextRules::SameRecordName(m_records.at(i).first, name))
            return i;
    }
    return -1;
}

QString DeclarationValues::Get(QStringView name) const
{
    const qsizetype at = find(name);
    return at < 0 ? QString() : m_records.at(at).second;
}

void DeclarationValues::Set(QStringView name, const QString& value)
{
    if (const qsizetype at = find(name); at >= 0)
        m_records[at].second = value;
}

// ---------------------------------------------------------------------------------------------
// DeclarationDocument

struct DeclarationDocument::Built
{
    std::vector<Piece> pieces;
    SignatureLayout signatures;
    QRectF paintRect;  // the printable area, in device units, from its own top left
    qreal headerHeight = 0;
    qreal footerHeight = 0;
    qreal bodyHeight = 0;
    qreal rule = 0;    // the width of a rule in device units
    qreal mm = 0;      // a millimetre in device units
};

QString DeclarationDocument::Title()
{
    return u"Quorvel专项资金申报书"_s;
}

DeclarationDocument::DeclarationDocument(const DeclarationValues& values, PaperSource source)
    : m_values(values), m_source(std::move(source))
{
}

DeclarationDocument::~DeclarationDocument() = default;

QString DeclarationDocument::ProjectName() const
{
    return m_values.Get(u"itemName");
}

QString DeclarationDocument::ApplicantUnit() const
{
    return m_values.Get(u"itemTakeDept");
}

void DeclarationDocument::SetUpPage(QPagedPaintDevice& device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, PageMarginsMm,
                                     QPageLayout::Millimeter));
}

QString DeclarationDocument::Refusal(const DeclarationValues& values)
{
    const qsizetype attachments = Declaration::Codec::AttachmentCount(values.Get(u"attach"));
    if (attachments > Declaration::MaxAttachments)
        return u"无法生成申报书：它列出了 %1 个附件，超过了一份申报书最多允许的 %2 个。"_s.arg(attachments).arg(
            Declaration::MaxAttachments);
    qsizetype characters = 0;
    for (const Field& field : Declaration::Fields())
        characters += values.Get(QString::fromUtf16(field.record)).size();
    if (characters > MaxCharacters)
        return u"无法生成申报书：它的文字共有 %1 个字符，超过了纸面上最多能排的 %2 个字符。"_s.arg(characters).arg(
            MaxCharacters);
    return {};
}

void DeclarationDocument::build(QPagedPaintDevice& device)
{
    auto built = std::make_unique<Built>();
    const int dpi = device.logicalDpiY();
    built->paintRect = QRectF(device.pageLayout().paintRectPixels(dpi));
    built->paintRect.moveTopLeft({0, 0});
    built->mm = MmToDevice(1, device);
    built->headerHeight = HeaderBandMm * built->mm;
    built->footerHeight = FooterBandMm * built->mm;
    built->bodyHeight = built->paintRect.height() - built->headerHeight - built->footerHeight;
    const qreal pixel = dpi / 96.0;
    built->rule = RulePixels * pixel;

    Builder b;
    b.device = &device;
    b.width = built->paintRect.width();
    b.padding = PaddingPixels * pixel;
    b.body = PaperFonts::Font(BodyPointSize);
    b.bold = b.body;
    b.bold.setWeight(QFont::Bold);
    const qreal gap = 3 * built->mm;
    std::vector<Piece>& pieces = built->pieces;

    // The title, and under it the project and the year it is declared for.
    {
        Piece title;
        title.kind = PieceKind::Text;
        title.keepWithNext = true;
        Cell c;
        c.width = b.width;
        QFont big = PaperFonts::Font(TitlePointSize);
        big.setWeight(QFont::Bold);
        c.text.lay(Title(), big, c.width, Qt::AlignHCenter, &device);
        c.text.height += 2 * built->mm;
        const QFont sub = PaperFonts::Font(SubtitlePointSize);
        c.text.lay(m_values.Get(u"itemName").simplified(), sub, c.width, Qt::AlignHCenter, &device);
        const QString year = m_values.Get(u"applyTime").simplified();
        c.text.lay(year.isEmpty() ? QString() : u"申请年度：%1"_s.arg(year), sub, c.width, Qt::AlignHCenter, &device);
        c.text.height += 2 * built->mm;
        title.cells.push_back(std::move(c));
        title.height = title.cells.front().text.height;
        pieces.push_back(std::move(title));
    }

    AddDeclarationRows(pieces, b, m_values, gap);

    // The block for seal and signatures.
    {
        SignatureLayout& s = built->signatures;
        const qreal mm = built->mm;
        s.left = b.width * 0.38;
        const qreal width = b.width - s.left;
        s.unit.lay(u"申报单位（盖章）："_s, b.body, width, Qt::AlignLeft, &device);
        s.representative.lay(u"法定代表人（签字）："_s, b.body, width, Qt::AlignLeft, &device);
        QFont spaced = b.body;
        // Room to write the year, the month and the day.
        spaced.setWordSpacing(3 * mm);
        s.date.lay(u"日期：    年    月    日"_s, spaced, width, Qt::AlignLeft, &device);
        // A round seal of 40 mm pressed on the unit's line needs half its size above and below.
        s.unitTop = SealMm / 2 * mm;
        s.representativeTop = s.unitTop + s.unit.height + SealMm / 2 * mm + 2 * mm;
        s.dateTop = s.representativeTop + s.representative.height + 10 * mm;
        s.height = s.dateTop + s.date.height + 3 * mm;
        s.qrSize = 34 * mm;
        s.qrTop = 2 * mm;
        Piece block;
        block.kind = PieceKind::Signatures;
        block.height = s.height;
        block.spaceBefore = gap;
        Cell empty;
        block.cells.push_back(std::move(empty));
        pieces.push_back(std::move(block));
    }
    m_built = std::move(built);
}

DeclarationDocument::Pagination DeclarationDocument::Paginate(QPagedPaintDevice& device)
{
    build(device);
    Pagination pagination;
    pagination.bodyHeight = m_built->bodyHeight;
    pagination.pages = Paginator::Paginate(m_built->pieces, m_built->bodyHeight);
    for (const Piece& piece : m_built->pieces) {
        QList<QPair<qreal, qreal>> lines;
        for (const Cell& cell : piece.cells)
            for (const Line& line : cell.text.lines)
                lines.append({piece.padding + line.top, piece.padding + line.bottom});
        pagination.lines.append(lines);
        pagination.pieceHeights.append(piece.height);
    }
    return pagination;
}

Result<void> DeclarationDocument::Render(QPagedPaintDevice& device)
{
    const Pagination pagination = Paginate(device);
    const Built& built = *m_built;

    std::optional<PdfData::QrCode> qr;
    QString code;
    if (!m_source.xml.isEmpty()) {
        code = PdfData::VerificationCode(m_source.xml);
        Result<PdfData::QrCode> encoded =
            PdfData::EncodeQr(PdfData::QrText(m_source.xml, ProjectName(), m_values.Get(u"applyTime")));
        if (!encoded)
            return encoded.problem();
        qr = std::move(*encoded);
    }

    QPainter painter;
    if (!painter.begin(&device)) {
        return Problem::Because(u"无法开始绘制页面"_s);
    }
    const qreal width = built.paintRect.width();
    const int pages = int(pagination.pages.size());
    const QFont band = PaperFonts::Font(BandPointSize);
    const QFontMetricsF metrics(band, &device);
    const QString project = ProjectName().simplified();
    const QString fileName = metrics.elidedText(m_source.fileName, Qt::ElideMiddle, width * 0.34);
    const QPen rule(Qt::black, built.rule);
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !device.newPage()) {
            return Problem::Because(u"无法开始新的一页"_s);
        }
        for (const Part& part : pagination.pages.at(page)) {
            const Piece& piece = built.pieces[std::size_t(part.piece)];
            const qreal y = built.headerHeight + part.top;
            if (piece.kind == PieceKind::Signatures) {
                const SignatureLayout& s = built.signatures;
                painter.setPen(rule);
                const auto signLine = [&](const TextBox& text, qreal top) {
                    text.draw(painter, QPointF(s.left, y + top), 0, text.height + 1);
                    const qreal baseline = y + top + text.height;
                    painter.setPen(rule);
                    painter.drawLine(QPointF(s.left + text.naturalWidth() + built.mm, baseline),
                                     QPointF(width, baseline));
                };
                signLine(s.unit, s.unitTop);
                signLine(s.representative, s.representativeTop);
                s.date.draw(painter, QPointF(s.left, y + s.dateTop), 0, s.date.height + 1);
                if (qr && qr->width > 0) {
                    const qreal module = s.qrSize / qr->width;
                    painter.save();
                    painter.setPen(Qt::NoPen);
                    for (int r = 0; r < qr->width; ++r) {
                        for (int c = 0; c < qr->width;) {
                            if (!qr->modules.at(qsizetype(r) * qr->width + c)) {
                                ++c;
                                continue;
                            }
                            int run = c;
                            while (run < qr->width && qr->modules.at(qsizetype(r) * qr->width + run))
                                ++run;
                            painter.fillRect(QRectF(c * module, y + s.qrTop + r * module, (run - c) * module, module),
                                             Qt::black);
                            c = run;
                        }
                    }
                    painter.restore();
                }
                continue;
            }
            const qreal offset = part.continued ? piece.padding : 0;
            for (const Cell& cell : piece.cells) {
                const QRectF box(cell.x, y, cell.width, part.height);
                if (piece.kind == PieceKind::Row && cell.caption)
                    painter.fillRect(box, CaptionShade);
                painter.setPen(Qt::black);
                if (part.continued && cell.caption) {
                    cell.continued.draw(painter, QPointF(cell.x + piece.padding, y + piece.padding), 0,
                                        cell.continued.height + 1);
                } else {
                    cell.text.draw(painter, QPointF(cell.x + piece.padding, y + piece.padding + offset - part.from),
                                   part.from - piece.padding, part.to - piece.padding);
                }
                if (piece.kind == PieceKind::Row) {
                    // Each part is closed by its own rules, so that every page's table ends with one.
                    painter.setPen(rule);
                    painter.setBrush(Qt::NoBrush);
                    painter.drawRect(box);
                }
            }
        }

        painter.setFont(band);
        painter.setPen(Qt::black);
        const QRectF header(0, 0, width, built.headerHeight - built.rule * 4);
        painter.drawText(header, Qt::AlignLeft | Qt::AlignBottom,
                         metrics.elidedText(project, Qt::ElideRight, width * 0.6));
        painter.drawText(header, Qt::AlignRight | Qt::AlignBottom, Title());
        painter.setPen(rule);
        painter.drawLine(QPointF(0, built.headerHeight - built.rule * 2),
                         QPointF(width, built.headerHeight - built.rule * 2));
        const qreal footerTop = built.paintRect.height() - built.footerHeight;
        painter.drawLine(QPointF(0, footerTop + built.rule * 2), QPointF(width, footerTop + built.rule * 2));
        painter.setPen(Qt::black);
        const QRectF footer(0, footerTop + built.rule * 4, width, built.footerHeight - built.rule * 4);
        if (!code.isEmpty())
            painter.drawText(footer, Qt::AlignLeft | Qt::AlignTop, u"校验码 "_s + code);
        painter.drawText(footer, Qt::AlignHCenter | Qt::AlignTop,
                         u"第 "_s + QString::number(page + 1) + u" 页 共 "_s + QString::number(pages) + u" 页"_s);
        if (!fileName.isEmpty())
            painter.drawText(footer, Qt::AlignRight | Qt::AlignTop, fileName);
    }
    if (!painter.end()) {
        return Problem::Because(u"无法完成页面"_s);
    }
    return {};
}

Result<void> DeclarationDocument::WritePdf(const DeclarationValues& values, const QString& path)
{
    return WritePdf(values, PaperSource{}, path);
}

Result<void> DeclarationDocument::WritePdf(const DeclarationValues& values, const PaperSource& source,
                                           const QString& path)
{
    const auto failed = [&path](const QString& reason) {
        return Problem{u"无法写入文件 "_s + path + u"："_s + reason, reason};
    };
    if (const QString refusal = Refusal(values); !refusal.isEmpty())
        return Problem::Because(refusal);
    // The pages are made in memory first and then written in one piece by a writer that checks
    // every write: the PDF writer does not look at what its device took, so a write cut short at
    // the end (a full disk) would otherwise pass unnoticed. A declaration that cannot be shown (a
    // code that the load cannot read throws Failure) stops before the file is opened.
    QBuffer pages;
    pages.open(QIODevice::WriteOnly);
    DeclarationDocument document(values, source);
    const QString title = document.ProjectName().simplified().isEmpty() ? Title() : document.ProjectName().simplified();
    const QString creator = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion();
    {
        QPdfWriter writer(&pages);
        writer.setTitle(title);
        writer.setCreator(creator);
        SetUpPage(writer);
        if (const Result<void> rendered = document.Render(writer); !rendered)
            return failed(rendered.problem().message);
    }
    QByteArray bytes = pages.data();
    if (!source.xml.isEmpty()) {
        // The declaration goes into the PDF before the one durable write.
        Result<QByteArray> carrying = PdfData::AttachDeclaration(
            bytes, source.xml, {title, document.ApplicantUnit().simplified(), creator});
        if (!carrying)
            return failed(carrying.problem().message);
        bytes = std::move(*carrying);
    }
    const Storage::WriteResult written = Storage::WriteFileDurably(path, bytes);
    if (!written.ok)
        return failed(written.problem.message);
    return {};
}

Result<void> DeclarationDocument::WritePdfOfFile(const QString& declaration, const QString& output)
{
    // The PDF is made from the exact bytes of the file, so that its verification code is theirs.
    TOperateXML store;
    const Storage::ReadResult read = Storage::ReadRegularFile(declaration, MaxDeclarationBytes);
    const bool loaded = read.ok() ? store.LoadFromBytes(read.bytes, declaration) : store.LoadFromFile(declaration);
    const auto unloaded = [&declaration](const QString& reason) {
        return Problem{u"无法加载申报文件 "_s + declaration + u"："_s + reason, reason};
    };
    if (!loaded)
        return unloaded(store.LastError());
    try {
        return WritePdf(DeclarationValues(store), PaperSource{read.bytes, QFileInfo(declaration).fileName()},
                        output);
    } catch (const Failure& failure) {
        return unloaded(failure.message());
    }
}
