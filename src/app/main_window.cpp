#include "app/main_window.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTextOption>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace norvelk {

namespace {

constexpr int kClientWidth = 802;
constexpr int kClientHeight = 292;
constexpr int kPanelHeight = 33;
constexpr int kOpenButtonSize = 26;
constexpr int kFormFontPixels = 11;
constexpr int kMemoFontPixels = 13;
constexpr int kMemoMinWidth = 640;
constexpr int kMemoMinHeight = 230;

const char* const kButtonNames[] = {"rbBak", "rbMag", "rbSpec", "rbAsp", "rbNir", "rbKyp", "rbKyr", "rbPr"};

QFont tahoma(int pixels) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    return font;
}

// Restores the normal cursor however the run ends.
class WaitCursor {
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

QStringList TTstWndMain::initialMemoLines() {
    return {
        QString(),
        QStringLiteral(
            "Программа не проверяет названия факультета и кафедры, фамилию студента на титульном листе и "),
        QStringLiteral("необходимость приложения в работе."),
        QString(),
        QStringLiteral(
            "Фрагменты текста, которые указывает программа, могут быть разделены символом \"|\", который "
            "показывает "),
        QStringLiteral(
            "границы абзацев. При поиске в документе интересующих мест необходимо указывать текст до, "
            "между или "),
        QStringLiteral("после символа \"|\"."),
        QString(),
        QString(),
        QString(),
        QStringLiteral(
            "Укажите уровень подготовки и перетащите сюда файл проверяемой работы в формате DOCX или PDF, "
            "или воспользуйтесь "),
        QStringLiteral("кнопкой на панели инструментов."),
    };
}

QString TTstWndMain::caption() {
    return QStringLiteral("Предварительная проверка ВКР, НКР, НИР, КуП, КуР Кирвелон");
}

// One filter: the description and both patterns, in the form Qt's dialogs read.
QString TTstWndMain::openDialogFilter() {
    return QStringLiteral("Работа для проверки (*.docx *.pdf)");
}

QString TTstWndMain::openDialogTitle() {
    return QStringLiteral("Открытие работы для проверки");
}

TTstWndMain::TTstWndMain(CheckStages stages, UpdateSetup update, QWidget* parent)
    : QWidget(parent), stages_(std::move(stages)) {
    setWindowTitle(caption() + buildCaptionSuffix(update.buildNumber));
    setFont(tahoma(kFormFontPixels));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setFixedHeight(kPanelHeight);
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->setContentsMargins(16 - Panel1->frameWidth(), 0, 8, 0);
    panelLayout->setSpacing(10);

    sbOpen = new QToolButton(Panel1);
    sbOpen->setObjectName(QStringLiteral("sbOpen"));
    sbOpen->setAutoRaise(true);
    sbOpen->setFixedSize(kOpenButtonSize, kOpenButtonSize);
    sbOpen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    sbOpen->setToolTip(openDialogTitle());
    sbOpen->setEnabled(false);
    connect(sbOpen, &QToolButton::clicked, this, &TTstWndMain::sbOpenClick);
    panelLayout->addWidget(sbOpen);

    for (size_t i = 0; i < radioButtons.size(); ++i) {
        const WorkKindInfo& kind = workKinds()[i];
        auto* rb = new QRadioButton(QString::fromUtf8(kind.caption), Panel1);
        rb->setObjectName(QLatin1String(kButtonNames[i]));
        connect(rb, &QRadioButton::clicked, this, &TTstWndMain::rbBakClick);
        panelLayout->addWidget(rb);
        radioButtons[i] = rb;
    }
    panelLayout->addStretch();

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setFont(tahoma(kMemoFontPixels));
    Memo->setMinimumSize(kMemoMinWidth, kMemoMinHeight);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Dropped files belong to the window, not to the text.
    Memo->setAcceptDrops(false);
    Memo->viewport()->setAcceptDrops(false);
    setMemoLines(initialMemoLines(), Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Memo, 1);

    Timer.setSingleShot(true);

    resize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    testData_.reset();
    if (!loadTitleWords(titleWords_))
        showMessage(QMessageBox::Critical, titleWordsLoadError());
    setUpUpdateCheck(update);

    setAcceptDrops(true);
}

TTstWndMain::~TTstWndMain() = default;

void TTstWndMain::setUpUpdateCheck(const UpdateSetup& update) {
    if (isPublishingCopy(update.executablePath)) {
        // The copy in the publishing folder is the newest build; it tells the others, it asks no one.
        publishBuildNumber(update.executablePath, update.buildNumber);
        return;
    }
    // Without a usable address there is no check at all, not even a timer.
    if (!usableUpdateServer(update.serverAddress).isValid())
        return;
    UpdatePrompt* prompt = update.prompt;
    if (!prompt) {
        ownPrompt_ = std::make_unique<MessageBoxUpdatePrompt>(
            this, [this](const QString& text) { showMessage(QMessageBox::Critical, text); });
        prompt = ownPrompt_.get();
    }
    updateCheck_ =
        std::make_unique<TUpdateCheck>(update.buildNumber, update.serverAddress, *prompt, update.network);
    updateCheck_->setTimeout(update.timeoutMs);
    Timer.setInterval(update.delayMs);
    connect(&Timer, &QTimer::timeout, this, [this] { updateCheck_->start(); });
    Timer.start();
}

QFileDialog* TTstWndMain::openDialog() {
    if (!od) {
        od = new QFileDialog(this, openDialogTitle(), QString(), openDialogFilter());
        od->setObjectName(QStringLiteral("od"));
        od->setFileMode(QFileDialog::ExistingFile);
        od->setAcceptMode(QFileDialog::AcceptOpen);
    }
    return od;
}

QRadioButton* TTstWndMain::kindButton(WorkKind kind) const {
    for (size_t i = 0; i < radioButtons.size(); ++i)
        if (workKinds()[i].kind == kind)
            return radioButtons[i];
    return nullptr;
}

std::optional<WorkKind> TTstWndMain::checkedKind() const {
    for (size_t i = 0; i < radioButtons.size(); ++i)
        if (radioButtons[i]->isChecked())
            return workKinds()[i].kind;
    return std::nullopt;
}

void TTstWndMain::showMessage(QMessageBox::Icon icon, const QString& text) {
    if (messageSink_) {
        messageSink_(icon, text);
        return;
    }
    QMessageBox box(icon, QString::fromLatin1(kApplicationTitle), text, QMessageBox::Ok, this);
    box.exec();
}

void TTstWndMain::setMemoLines(const QStringList& lines, Qt::Alignment alignment) {
    QTextOption option = Memo->document()->defaultTextOption();
    option.setAlignment(alignment);
    Memo->document()->setDefaultTextOption(option);
    Memo->setPlainText(lines.join(QLatin1Char('\n')));
}

void TTstWndMain::RunCheck(const QString& path) {
    CheckInput input;
    input.path = path;
    input.kind = checkedKind();
    input.titleWords = titleWords_;
    input.pictureLock = &pictureLock_;
    CheckOutcome out;
    try {
        WaitCursor wait;
        out = runCheck(input, stages_);
    } catch (const std::exception& e) {
        // The run reports its own failures; this is the last resort for a
        // fault in the program itself, which must not take the window down.
        showMessage(QMessageBox::Critical, QString::fromLocal8Bit(e.what()));
        return;
    }
    testData_ = out.testData;
    showOutcome(out);
}

void TTstWndMain::showOutcome(const CheckOutcome& out) {
    if (out.kind == CheckOutcome::Kind::Message) {
        if (out.memoCleared)
            setMemoLines({}, Qt::AlignLeft);
        showMessage(out.icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
                    out.message);
        return;
    }
    setMemoLines(out.memo, Qt::AlignLeft);
    if (!out.stageError.isEmpty())
        showMessage(QMessageBox::Critical, out.stageError);
}

void TTstWndMain::rbBakClick() {
    sbOpen->setEnabled(true);
}

void TTstWndMain::sbOpenClick() {
    QFileDialog* dialog = openDialog();
    if (dialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = dialog->selectedFiles();
    if (!files.isEmpty())
        RunCheck(files.first());
}

void TTstWndMain::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TTstWndMain::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TTstWndMain::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls())
        return;
    const QList<QUrl> urls = event->mimeData()->urls();
    // The drop is finished first: the source of the drag must not wait for
    // the message box or the run.
    event->acceptProposedAction();
    if (urls.size() != 1) {
        QMetaObject::invokeMethod(
            this,
            [this] { showMessage(QMessageBox::Information, QStringLiteral("Перетащите один файл...")); },
            Qt::QueuedConnection);
        return;
    }
    const QString path = urls.first().toLocalFile();
    QMetaObject::invokeMethod(
        this, [this, path] { RunCheck(path); }, Qt::QueuedConnection);
}

} // namespace norvelk
