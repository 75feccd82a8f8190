// The draft of the declaration window: what marks the window changed, when a draft is written,
// where a failure shows, and the offer of a draft left by an earlier run. The files, the locks and
// the check before a restore belong to the drafts unit.
#include "forms/UnitMain.h"

#include "drafts/Drafts.h"
#include "forms/FieldControls.h"
#include "platform/Application.h"
#include "platform/DatePicker.h"
#include "platform/EditableList.h"
#include "platform/Dialogs.h"
#include "platform/FlatMemo.h"
#include "platform/FlatPanel.h"
#include "text_rules/Failure.h"
#include "text_rules/TextRules.h"

#include <QDateEdit>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QDir>
#include <QTimer>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// The question of a draft left by an earlier run: which declaration and from when, each on a line
// of its own, so that the box wraps none of them inside a word (the time keeps its date and its
// time of day together).
QString OfferText(const QString& project, const QDateTime& written)
{
    return u"上次未正常退出，发现未保存的申报内容：\n"_s +
           (project.isEmpty() ? u"未命名的申报"_s : u"“"_s + project + u"”"_s) + u"\n（"_s +
           written.toString(u"yyyy-MM-dd"_s) + QChar(0x00A0) + written.toString(u"HH:mm:ss"_s) +
           u"）\n是否恢复？"_s;
}

// Drafts are written at most this often while changes go on; a write that failed is tried again
// after the same time.
constexpr int DraftInterval = 2000;

} // namespace

class TfrmMain::DraftKeeper : public QObject
{
public:
    explicit DraftKeeper(TfrmMain* window) : QObject(window), w(window)
    {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, &DraftKeeper::writeNow);

        // The line that reports a draft that cannot be written; a box would interrupt typing.
        line = new QLabel(w->ToolBar1);
        line->setObjectName(u"lbDraftState"_s);
        line->setStyleSheet(u"color: #b00000;"_s);
        line->hide();
        w->ToolBar1Layout->addWidget(line);

        watchControls();
        knownRows = w->AttachmentRowCount();
        // Added attachment rows grow panTop; their edits and buttons are watched from then on.
        connect(w->panTop, &Platform::FlatPanel::resized, this, [this] {
            if (w->AttachmentRowCount() == knownRows)
                return;
            knownRows = w->AttachmentRowCount();
            watchControls();
            markChanged();
        });

        // The session ending is a normal end as well; a quit without a close (a later change to
        // the entry) too.
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            connect(app, &QGuiApplication::commitDataRequest, this, [this] { end(); });
            connect(app, &QCoreApplication::aboutToQuit, this, [this] { end(); });
        }
        w->installEventFilter(this);
    }

    void markChanged()
    {
        if (restoring || !w->Store)
            return;
        dirty = true;
        if (timer.isActive())
            return;
        const qint64 since = sinceWrite.isValid() ? sinceWrite.elapsed() : DraftInterval;
        timer.start(int(std::max<qint64>(0, DraftInterval - since)));
    }

    // No offer at this start: the drafts of earlier runs stay for the next.
    void skipOffer() { offered = true; }

    void end()
    {
        timer.stop();
        dirty = false;
        session.end();
        reportRecovered();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Once the window shows, after everything queued for its first showing.
        if (watched == w && event->type() == QEvent::Show && !offered) {
            offered = true;
            QTimer::singleShot(0, this, [this] { Platform::RunGuarded([this] { offer(); }); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Every input of the window: a text typed or set, a list's choice, a date picked, a browse or
    // add button pressed. Watching twice is harmless (unique connections).
    void watchControls()
    {
        inputs.clear();
        for (QWidget* control : w->findChildren<QWidget*>()) {
            if (isInput(control))
                inputs << control;
        }
        for (QLineEdit* edit : w->findChildren<QLineEdit*>())
            connect(edit, &QLineEdit::textChanged, this, &DraftKeeper::markChanged, Qt::UniqueConnection);
        for (QPlainTextEdit* memo : w->findChildren<QPlainTextEdit*>())
            connect(memo, &QPlainTextEdit::textChanged, this, &DraftKeeper::markChanged, Qt::UniqueConnection);
        for (QComboBox* list : w->findChildren<QComboBox*>())
            connect(list, &QComboBox::currentIndexChanged, this, &DraftKeeper::markChanged,
                    Qt::UniqueConnection);
        for (QDateEdit* picker : w->findChildren<QDateEdit*>())
            connect(picker, &QDateEdit::dateChanged, this, &DraftKeeper::markChanged, Qt::UniqueConnection);
        for (QPushButton* button : w->panTop->findChildren<QPushButton*>())
            connect(button, &QPushButton::clicked, this, &DraftKeeper::markChanged, Qt::UniqueConnection);
    }

    void writeNow()
    {
        if (!dirty)
            return;
        QString error;
        sinceWrite.restart();
        // The window's state is taken here; the disk is written on the draft's own thread, so
        // that a slow disk never stops the window (a save in progress included).
        if (write(error))
            dirty = false;
        else
            written(false, error);
    }

    void written(bool ok, const QString& error)
    {
        if (ok) {
            reportRecovered();
            return;
        }
        dirty = true;
        if (!failing) {
            failing = true;
            line->setText(u"草稿未能保存，稍后将重试："_s + error);
            line->setToolTip(error);
            line->show();
        }
        if (!timer.isActive())
            timer.start(DraftInterval);
    }

    void reportRecovered()
    {
        if (failing) {
            failing = false;
            line->hide();
        }
    }

    // The draft is the declaration as the save would write it next: a copy of the document the
    // window holds (the one loaded, or the template), so that its encoding, its records' order and
    // names and the records this program does not know stay as a save keeps them, with every field
    // written into it as the save writes them (numbers as typed); beside it the window's state.
    // Handed to the draft's writer, which reports through written().
    bool write(QString& error)
    {
        try {
            const std::optional<QByteArray> held = w->Store->SaveToBytes(session.path());
            if (!held) {
                error = w->Store->LastError();
                return false;
            }
            TOperateXML draft;
            if (!draft.LoadFromBytes(*held, session.path())) {
                error = draft.LastError();
                return false;
            }
            w->WriteDeclarationRecords(draft, InvestValue::AsTyped);
            const Result<void> handed =
                session.writeInBackground(draft, windowState(), this, [this](const Result<void>& done) {
                    written(done.ok(), done ? QString() : done.problem().message);
                });
            if (!handed)
                error = handed.problem().message;
            return handed.ok();
        } catch (const Failure& failure) {
            error = failure.message();
        } catch (const std::exception& exception) {
            error = QString::fromLocal8Bit(exception.what());
        }
        return false;
    }

    // The window's own inputs: named by the design or the attachment rows, not the parts of a list
    // or a date picker.
    static bool isInput(const QWidget* control)
    {
        if (!qobject_cast<const QLineEdit*>(control) && !qobject_cast<const QPlainTextEdit*>(control) &&
            !qobject_cast<const QComboBox*>(control) && !qobject_cast<const Platform::DatePicker*>(control))
            return false;
        if (control->objectName().isEmpty() || control->objectName().startsWith(u"qt_"_s))
            return false;
        for (const QWidget* up = control->parentWidget(); up; up = up->parentWidget()) {
            if (qobject_cast<const QComboBox*>(up) || qobject_cast<const QDateEdit*>(up))
                return false;
        }
        return true;
    }

    Drafts::WindowState windowState() const
    {
        Drafts::WindowState state;
        for (const QPointer<QWidget>& control : inputs) {
            if (!control)
                continue;
            QString value;
            if (const auto* edit = qobject_cast<const QLineEdit*>(control))
                value = edit->text();
            else if (const auto* flat = qobject_cast<const Platform::FlatMemo*>(control))
                value = flat->text(); // with its line ends and every character, as the save takes it
            else if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control))
                value = memo->toPlainText();
            else if (const auto* year = qobject_cast<const Platform::EditableList*>(control))
                value = year->shownText(); // an item or a text typed into it, as the save takes it
            else if (const auto* list = qobject_cast<const QComboBox*>(control))
                value = QString::number(list->currentIndex());
            else if (const auto* picker = qobject_cast<const Platform::DatePicker*>(control))
                value = picker->Date().toString(Qt::ISODate);
            state.inputs.append({control->objectName(), value, control->isHidden(), !control->isEnabledTo(w)});
        }
        state.page = w->Notebook1->currentIndex();
        state.tableType = w->cbTableType->currentIndex();
        const QStringList& paths = w->AttachmentPaths();
        const QStringList loaded = w->m_attachmentRows->LoadedPaths();
        for (int row = 0; row < w->AttachmentRowCount(); ++row) {
            const QLineEdit* edit = w->m_attachmentRows->Edit(row);
            state.rows.append({edit ? edit->text() : QString(), row < paths.size() ? paths.at(row) : QString(),
                               loaded.value(row)});
        }
        state.loadedFolder = w->m_attachmentRows->LoadedFolder();
        state.lastFolder = w->m_lastDeclarationFolder;
        return state;
    }

    void offer()
    {
        if (!w->Store || w->isHidden())
            return;
        std::vector<Drafts::Orphan> orphans = Drafts::FindOrphans(session.folder(), session.id());
        if (orphans.empty())
            return;
        // The newest is offered; the others stay for the starts to come (their locks go with
        // `orphans`).
        Drafts::Orphan& newest = orphans.front();
        TOperateXML peek; // the project's name, when the draft reads at all
        const QString project = peek.LoadFromFile(newest.path())
                                    ? TextRules::Trim(peek.GetValue(w->m_fields->RecordOf(w->edtItemName)))
                                    : QString();
        const Platform::MsgResult answer = Platform::Dialogs().messageBox(
            OfferText(project, newest.written()), u"提问"_s, Platform::MsgIcon::Question,
            Platform::MsgButtons::YesNo);
        if (answer != Platform::MsgResult::Yes) {
            Drafts::Discard(newest);
            return;
        }
        QString reason;
        const std::optional<Drafts::Draft> draft = readable(newest.path(), reason);
        if (!draft) {
            const Result<QString> aside = Drafts::KeepAside(newest, reason);
            Platform::WarningBox(u"草稿无法恢复："_s + reason +
                                 (aside ? u"\n草稿已保留为 "_s + QDir::toNativeSeparators(*aside)
                                        : u"\n"_s + aside.problem().message));
            return;
        }
        restore(*draft, newest.path());
        session.adopt(std::move(newest));
    }

    // The draft at `path` with its state, when nothing in it can stop filling the window half way;
    // otherwise nothing, and why in `reason`.
    static std::optional<Drafts::Draft> readable(const QString& path, QString& reason)
    {
        Result<Drafts::Draft> read = Drafts::ReadDraft(path);
        if (!read) {
            reason = read.problem().message;
            return std::nullopt;
        }
        std::optional<Drafts::Draft> draft = std::move(*read);
        TOperateXML check;
        if (!check.LoadFromBytes(draft->document, path)) {
            reason = check.LastError();
            return std::nullopt;
        }
        reason = Drafts::Unrestorable(check);
        if (!reason.isEmpty())
            return std::nullopt;
        return draft;
    }

    // Fills the window as a load does: the store holds the draft's document from now on and the
    // load's steps fill the controls from it; the attachment rows come from the window's state,
    // bound to the folder their files were loaded from as the load bound them, so that the save
    // of a restored received declaration refuses what that folder links to outside itself.
    void restore(const Drafts::Draft& draft, const QString& path)
    {
        const Drafts::WindowState& state = draft.state;
        restoring = true;
        const auto done = qScopeGuard([this] { restoring = false; });
        if (!w->Store->LoadFromBytes(draft.document, path)) {
            Platform::WarningBox(w->Store->LastError());
            return;
        }
        // The rows come from the window's state, not from "attach" read as file names (which
        // every save writes afresh from the rows).
        w->Store->SetValue(w->m_fields->RecordOf(w->edtAttach), QString());
        const QString folder = state.loadedFolder.isEmpty() ? QFileInfo(path).absolutePath() : state.loadedFolder;
        if (!w->FillFromStore(folder))
            return;
        w->m_lastDeclarationFolder = state.lastFolder;

        QStringList texts;
        QStringList paths;
        QStringList loaded;
        for (const Drafts::AttachmentRow& row : std::as_const(state.rows)) {
            texts << row.text;
            paths << row.path;
            loaded << row.loaded;
        }
        w->m_attachmentRows->Refill(texts, paths);
        w->m_attachmentRows->SetLoaded(loaded, state.loadedFolder);
        // Rows after the last one browsed had no entry: they get none again.
        QStringList& entries = w->AttachmentPaths();
        while (!entries.isEmpty() && entries.last().isEmpty())
            entries.removeLast();
        knownRows = w->AttachmentRowCount();
        watchControls();

        // Every input as it stood, those of the page not shown and those that the load rewrites or
        // leaves alone included. Set from the program: no list's or picker's change handler runs,
        // the states that depend on them come with the inputs.
        for (const Drafts::Input& input : std::as_const(state.inputs)) {
            QWidget* control = w->findChild<QWidget*>(input.name);
            if (!control || !isInput(control))
                continue;
            if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                edit->setText(input.value);
            } else if (auto* memo = qobject_cast<Platform::FlatMemo*>(control)) {
                memo->setText(input.value);
            } else if (auto* year = qobject_cast<Platform::EditableList*>(control)) {
                year->setShownText(input.value);
            } else if (auto* list = qobject_cast<QComboBox*>(control)) {
                const int index = input.value.toInt();
                list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
            } else if (auto* picker = qobject_cast<Platform::DatePicker*>(control)) {
                if (const QDate date = QDate::fromString(input.value, Qt::ISODate); date.isValid())
                    picker->SetDate(date);
            }
            control->setHidden(input.hidden);
            control->setEnabled(!input.disabled);
        }

        w->cbTableType->setCurrentIndex(state.tableType);
        w->Notebook1->setCurrentIndex(state.page);
        timer.stop();
        dirty = false; // the draft holds what the window now shows
    }

    TfrmMain* w;
    Drafts::Session session;
    QTimer timer;
    QElapsedTimer sinceWrite;
    QLabel* line = nullptr;
    QList<QPointer<QWidget>> inputs;
    int knownRows = 1;
    bool dirty = false;
    bool failing = false;
    bool restoring = false;
    bool offered = false;
};

void TfrmMain::WireDraft()
{
    if (!Drafts::Disabled())
        m_draft = new DraftKeeper(this);
}

void TfrmMain::KeepEarlierDraftsForLater()
{
    if (m_draft)
        m_draft->skipOffer();
}

void TfrmMain::EndDraft()
{
    if (m_draft)
        m_draft->end();
}
