// The record store: a loaded document, its records, their look-up by name, and the save.
#include "record_store/UnitXML.h"

#include "record_store/ChineseEncodings.h"
#include "record_store/StoreXml.h"
#include "storage/DurableFile.h"
#include "text_rules/RecordNames.h"

#include <QIODevice>

#include <libxml/parser.h>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;
using namespace RecordStore;

struct TOperateXML::Document
{
    XmlPtr<xmlDoc> doc;
    // The value element of record i, so that saving writes record i back into child i.
    std::vector<xmlNode*> values;
    // Whether value element i holds record i's value as the one literal text that saving would
    // put there (or nothing, for an empty value): such an element is left as it is.
    std::vector<bool> holdsValue;
    // No description or length limit is an element holding more than one text node.
    bool plainFields = true;
    // The size of the document's text when it was last read or written: the room its next bytes take.
    qsizetype size = 0;
    // Whether the document is one that plainOutput writes, once a save has looked (the look walks
    // the whole tree).
    std::optional<bool> plain;
    bool writesPlainly()
    {
        if (!plain)
            plain = RecordStore::writesPlainly(doc.get());
        return *plain;
    }
};

namespace {

// All of `bytes` into `device`, which may take them in parts; the device's reason when it refuses.
Result<void> writeAll(QIODevice& device, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = device.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return Problem::Because(device.errorString());
        done += written;
    }
    return {};
}

} // namespace

TXMLRecord& TXMLRecords::Add()
{
    return m_items.emplace_back();
}

TXMLRecord& TXMLRecords::Items(int index)
{
    return m_items.at(static_cast<std::size_t>(index));
}

const TXMLRecord& TXMLRecords::Items(int index) const
{
    return m_items.at(static_cast<std::size_t>(index));
}

TOperateXML::TOperateXML()
{
    RecordStore::RegisterChineseEncodings();
}

TOperateXML::~TOperateXML() = default;

bool TOperateXML::HasDocument() const
{
    return m_document != nullptr;
}

bool TOperateXML::LoadFromFile(const QString& path)
{
    return load(path, nullptr);
}

bool TOperateXML::LoadFromBytes(const QByteArray& bytes, const QString& name)
{
    if (bytes.size() > MaxFileBytes) {
        m_loadFailure = LoadFailure::Read;
        const QString reason = u"它超过了记录文件允许的 %1 字节"_s.arg(MaxFileBytes);
        m_lastProblem = Problem{LoadFailureText(name, reason), reason};
        return false;
    }
    return load(name, &bytes);
}

bool TOperateXML::load(const QString& path, const QByteArray* given)
{
    m_loadFailure = LoadFailure::Read;
    const Result<void> loaded = Caught<void>([&]() -> Result<void> {
        auto loaded = std::make_unique<Document>();
        Result<QByteArray> read = given ? Result<QByteArray>(*given) : readFile(path);
        if (!read)
            return read.problem();
        const QByteArray& bytes = *read;
        m_loadFailure = LoadFailure::Parse;
        Result<XmlPtr<xmlDoc>> parsed = parse(bytes);
        if (!parsed)
            return parsed.problem();
        loaded->doc = std::move(*parsed);
        loaded->size = bytes.size();
        m_loadFailure = LoadFailure::Layout;
        TXMLRecords records;
        const Result<bool> plainFields = readRecords(loaded->doc.get(), records, loaded->values);
        if (!plainFields)
            return plainFields.problem();
        loaded->plainFields = *plainFields;
        // The values were just read from these elements.
        loaded->holdsValue.resize(loaded->values.size());
        for (std::size_t i = 0; i < loaded->values.size(); ++i)
            loaded->holdsValue[i] = holdsAsText(loaded->values[i], records.Items(int(i)).Value);
        // Backwards, so that the first record of a name is the one left in the index.
        QHash<QString, int> index;
        index.reserve(records.Count());
        for (int i = records.Count() - 1; i >= 0; --i)
            index.insert(TextRules::FoldRecordName(records.Items(i).Name), i);
        // Only a document read to the end replaces what the store held.
        m_document = std::move(loaded);
        m_records = std::move(records);
        m_index = std::move(index);
        m_loadFailure = LoadFailure::None;
        return {};
    });
    if (!loaded) {
        const QString& reason = loaded.problem().detail;
        m_lastProblem = Problem{LoadFailureText(path, reason), reason};
    }
    return loaded.ok();
}

Result<void> TOperateXML::updateDocument()
{
    if (!m_document)
        return Problem::Because(u"存储中没有文档：还没有成功加载过文件"_s);
    // Only the values set since they were last written into the document are written again;
    // every one of them is checked before anything is changed.
    std::vector<bool>& holds = m_document->holdsValue;
    for (int i = 0; i < m_records.Count(); ++i) {
        if (holds.at(static_cast<std::size_t>(i)))
            continue;
        const TXMLRecord& record = m_records.Items(i);
        if (Result<void> storable = checkStorable(record.Name, record.Value); !storable)
            return storable;
    }
    xmlDoc* doc = m_document->doc.get();
    for (int i = 0; i < m_records.Count(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (holds.at(at))
            continue;
        setText(doc, m_document->values.at(at), m_records.Items(i).Value);
        holds[at] = true;
    }
    return {};
}

Result<QByteArray> TOperateXML::documentBytes()
{
    return Caught<QByteArray>([this]() -> Result<QByteArray> {
        if (Result<void> updated = updateDocument(); !updated)
            return updated.problem();
        xmlDoc* doc = m_document->doc.get();
        Result<QByteArray> bytes = serialise(doc, m_document->size, m_document->writesPlainly());
        if (!bytes)
            return bytes;
        if (!readsBackAsIs(m_document->plainFields, doc)) {
            if (Result<void> back = checkReadsBack(*bytes, doc, m_records); !back)
                return back.problem();
        }
        m_document->size = bytes->size();
        return bytes;
    });
}

std::optional<QByteArray> TOperateXML::SaveToBytes(const QString& path)
{
    Result<QByteArray> bytes = documentBytes();
    if (!bytes) {
        noteSaveProblem(path, bytes.problem());
        return std::nullopt;
    }
    return std::move(*bytes);
}

bool TOperateXML::SaveToDevice(QIODevice& device, const QString& name)
{
    const Result<void> saved = Caught<void>([&]() -> Result<void> {
        const Result<QByteArray> bytes = documentBytes();
        if (!bytes)
            return bytes.problem();
        return writeAll(device, *bytes);
    });
    if (!saved)
        noteSaveProblem(name, saved.problem());
    return saved.ok();
}

bool TOperateXML::SaveToFile(const QString& path)
{
    // Written beside the target and renamed over it once synced: until then the earlier file stays
    // as it was, and a failed write leaves no temporary behind. A document that cannot be written
    // is refused before the file is made.
    if (!m_document) {
        noteSaveProblem(path, Problem::Because(u"存储中没有文档：还没有成功加载过文件"_s));
        return false;
    }
    Storage::DurableFile file(path);
    if (!file.open()) {
        NoteSaveFailure(path, file.errorString());
        return false;
    }
    if (!SaveToDevice(file, path))
        return false;
    if (!file.commit()) {
        NoteSaveFailure(path, file.errorString());
        return false;
    }
    return true;
}

void TOperateXML::noteSaveProblem(const QString& path, const Problem& problem)
{
    m_lastProblem = Problem{SaveFailureText(path, problem.detail), problem.detail};
}

void TOperateXML::NoteSaveFailure(const QString& path, const QString& reason)
{
    noteSaveProblem(path, Problem::Because(reason));
}

QString TOperateXML::SaveFailureText(const QString& path, const QString& reason)
{
    return u"无法保存“%1”：%2"_s.arg(path, reason);
}

QString TOperateXML::LoadFailureText(const QString& path, const QString& reason)
{
    return u"无法读取申报文件“%1”：%2"_s.arg(path, reason);
}

int TOperateXML::find(const QString& name) const
{
    // Most names looked up hold capitals ("itemName"): folding them into a buffer on the stack and
    // looking that up as raw data spares a string's allocation and release on every look-up.
    constexpr qsizetype StackName = 64;
    if (name.size() <= StackName) {
        char16_t buffer[StackName];
        const char16_t* in = reinterpret_cast<const char16_t*>(name.utf16());
        for (qsizetype i = 0; i < name.size(); ++i)
            buffer[i] = in[i] >= u'A' && in[i] <= u'Z' ? char16_t(in[i] + (u'a' - u'A')) : in[i];
        const QString key = QString::fromRawData(reinterpret_cast<const QChar*>(buffer), name.size());
        const auto found = m_index.constFind(key);
        return found == m_index.cend() ? -1 : found.value();
    }
    const auto found = m_index.constFind(TextRules::FoldRecordName(name));
    return found == m_index.cend() ? -1 : found.value();
}

QString TOperateXML::GetValue(const QString& name) const
{
    const int i = find(name);
    return i < 0 ? QString() : m_records.Items(i).Value;
}

void TOperateXML::SetValue(const QString& name, const QString& value)
{
    const Result<void> set = Caught<void>([&]() -> Result<void> {
        if (const int i = find(name); i >= 0) {
            TXMLRecord& record = m_records.Items(i);
            if (record.Value != value && m_document)
                m_document->holdsValue.at(static_cast<std::size_t>(i)) = false;
            record.Value = value;
        }
        return {};
    });
    if (!set) {
        const QString& reason = set.problem().detail;
        m_lastProblem = Problem{u"无法设置记录“%1”的值：%2"_s.arg(name, reason), reason};
    }
}

qint32 TOperateXML::GetMaxLength(const QString& name) const
{
    const int i = find(name);
    return i < 0 ? 0 : m_records.Items(i).LengthLimit;
}
