/*
 * The main window of the program. A panel holds the open and save buttons and one radio button per
 * kind of work, above a stack that shows either the plain memo or the tree of remarks, and a
 * status bar sits at the bottom. Choosing a kind enables Open and runs any pending file through a
 * queued call; RunCheck hands the file to runCheck with the window's stages, and showOutcome turns
 * the result into the list. It also records the shown remarks, path, kind and time that Save, Copy
 * and the annotated copy read later. The guide dialog is made on first use and kept, and the
 * window's geometry is stored in QSettings when it closes.
 */
#include "app/main_window.h"
#include "app/app_setup.h"
#include "app/guide_anchors.h"
#include "check/annotated_copy.h"
#include "check/outcome_report.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace norvelk {

namespace {

// Room for the list of remarks with their places, where the screen has it.
constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 700;
// The panel's fixed height. The open and save buttons are squares of kOpenButtonSize inside it.
constexpr int kPanelHeight = 33;
constexpr int kOpenButtonSize = 26;
constexpr int kFormFontPixels = 11;
constexpr int kMemoFontPixels = 13;
constexpr int kMemoMinWidth = 640;
constexpr int kMemoMinHeight = 230;
// Room for a page of the guide at the memo's reading width.
constexpr int kGuideWidth = 720;
constexpr int kGuideHeight = 560;
// Wide enough for the licence notice's lines of up to 78 characters without a scroll bar.
constexpr int kAboutWidth = 680;
constexpr int kAboutHeight = 480;
constexpr int kAboutIconSize = 64;

// Object names for the radio buttons, matched by index to workKinds(). The constructor indexes
// this array for every slot of radioButtons, so it must have at least that many entries.
const char* const kButtonNames[] = {"rbBak", "rbMag", "rbSpec", "rbAsp", "rbNir", "rbKyp", "rbKyr", "rbPr"};

// The size is set in pixels rather than points.
QFont tahoma(int pixels) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    return font;
}

// Restores the normal cursor however the run ends.
class WaitCursor {
  public:
    // Each instance pushes one override cursor and its destructor pops it. An exception leaving
    // runCheck therefore still brings the normal cursor back.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would pop the cursor a second time, so copying is forbidden.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Enter and Shift+Enter in a line edit, told apart (returnPressed does not say which it was).
class EnterKeys : public QObject {
  public:
    EnterKeys(std::function<void(bool shift)> pressed, QObject* parent)
        : QObject(parent), pressed_(std::move(pressed)) {}

  protected:
    // Both Return and the keypad's Enter are caught. The event is consumed, so the line edit's own
    // handling of the key does not run as well.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The Shift bit of the modifiers becomes the bool argument: true for Shift+Enter,
                // which searches backwards.
                pressed_(key->modifiers() & Qt::ShiftModifier);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void(bool)> pressed_;
};

// Measures a row of the remarks' list at the width its text has: the style wraps a text only in
// a valid rectangle, which the tree view does not give when it asks a row's height.
class WrappedRows : public QStyledItemDelegate {
  public:
    explicit WrappedRows(QTreeView* view) : QStyledItemDelegate(view), view_(view) {}
    // depth counts the indentation steps in front of the text: one for the root decoration when it
    // is shown, plus one for each ancestor. For a place row under a remark, with the decoration
    // on, depth is 2. At a column width of 600 and an indentation of 20, its text is therefore
    // measured in a rectangle 560 pixels wide.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        int depth = view_->rootIsDecorated() ? 1 : 0;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            ++depth;
        QStyleOptionViewItem sized(option);
        sized.rect =
            QRect(0, 0, std::max(1, view_->columnWidth(index.column()) - depth * view_->indentation()), 1);
        return QStyledItemDelegate::sizeHint(sized, index);
    }

  private:
    QTreeView* view_;
};

} // namespace

// The text the memo shows, centred, before any check. Each empty string becomes a blank line once
// the list is joined with newlines.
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

QString TTstWndMain::pickKindFirstTip() {
    return QStringLiteral("Сначала укажите вид работы");
}

QString TTstWndMain::geometrySettingsKey() {
    return QStringLiteral("window/geometry");
}

// The default size is clamped to the area the screen offers. On a 1280×600 area the window starts
// at 1000×600. An empty rectangle, as when there is no screen, gives the full 1000×700.
QSize TTstWndMain::defaultSize(const QRect& available) {
    if (available.isEmpty())
        return {kDefaultWidth, kDefaultHeight};
    return {std::min(kDefaultWidth, available.width()), std::min(kDefaultHeight, available.height())};
}

namespace {

// Registers the resources first. Returns an empty string when the resource cannot be opened, so
// the guide and the licence notice then show empty.
QString resourceText(const QString& path) {
    initAppResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString TTstWndMain::guideHtml() {
    return resourceText(QStringLiteral(":/app/guide-window.html"));
}

// Only three kinds have a tool tip. Every other kind gets an empty string, which leaves its radio
// button without one.
QString TTstWndMain::kindToolTip(WorkKind kind) {
    switch (kind) {
    case WorkKind::Kyp:
        return QStringLiteral("Курсовой проект");
    case WorkKind::Kyr:
        return QStringLiteral("Курсовая работа");
    case WorkKind::Pr:
        return QStringLiteral("Отчёт по практике");
    default:
        return {};
    }
}

// The head of the saved remarks file. The trailing empty string leaves a blank line between the
// head and the remarks once the lines are joined.
QStringList TTstWndMain::remarksFileHeader(const QString& fileName, const QString& kindCaption,
                                           const QDateTime& checkedAt) {
    return {QStringLiteral("Работа: %1").arg(fileName), QStringLiteral("Вид работы: %1").arg(kindCaption),
            QStringLiteral("Дата проверки: %1").arg(checkedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm"))),
            QString()};
}

// All five values are substituted in one multi-argument arg call, so a '%' sign in the licence
// text is never taken as a placeholder. The caption, the version and the notice are HTML-escaped;
// the build number and the Qt version are not.
QString TTstWndMain::aboutHtml() {
    const QString dictionaryNotice = resourceText(QStringLiteral(":/app/dictionary_licence.txt"));
    return QStringLiteral(
               "<h3>Norvelk</h3>"
               "<p>%1</p>"
               "<p>Версия %2, сборка %3</p>"
               "<h4>Qt</h4>"
               "<p>Окно программы построено на библиотеке Qt %4 (The Qt Company Ltd. и другие авторы), "
               "которая распространяется на условиях GNU Lesser General Public License версии 3 "
               "(LGPL 3): <a href=\"https://www.gnu.org/licenses/lgpl-3.0.html\">"
               "https://www.gnu.org/licenses/lgpl-3.0.html</a>. Исходные тексты Qt: "
               "<a href=\"https://download.qt.io/\">https://download.qt.io/</a>.</p>"
               "<h4>Библиотеки чтения документов</h4>"
               "<p>zlib (лицензия zlib), libjpeg-turbo (лицензии IJG и BSD), OpenJPEG (BSD, 2 пункта), "
               "jbig2dec (GNU Affero General Public License версии 3: "
               "<a href=\"https://www.gnu.org/licenses/agpl-3.0.html\">"
               "https://www.gnu.org/licenses/agpl-3.0.html</a>).</p>"
               "<h4>Орфографический словарь</h4>"
               "<p>Встроенный словарь — изменённая версия русского словаря hunspell "
               "А. И. Лебедева; его уведомление об авторских правах и лицензия:</p>"
               "<pre>%5</pre><p>В словарь добавлены словоформы словаря OpenCorpora (opencorpora.org), "
               "лицензия CC BY-SA 3.0: <a href=\"https://creativecommons.org/licenses/by-sa/3.0/\">"
               "https://creativecommons.org/licenses/by-sa/3.0/</a>.</p>")
        .arg(caption().toHtmlEscaped(), ownVersion().toHtmlEscaped(), QString::number(ownBuildNumber()),
             QString::fromLatin1(qVersion()), dictionaryNotice.toHtmlEscaped());
}

// The order of steps matters. setUpActions must run before the panel and the list are built,
// because the tool buttons and the list's context menu take its actions, and menuBar_, which it
// creates, is put into the layout further down.
TTstWndMain::TTstWndMain(CheckStages stages, UpdateSetup update, QWidget* parent)
    : QWidget(parent), stages_(std::move(stages)) {
    setWindowTitle(caption() + buildCaptionSuffix(update.buildNumber));
    setFont(tahoma(kFormFontPixels));
    if (const QIcon icon = applicationIcon(); !icon.isNull())
        setWindowIcon(icon);
    setUpActions();

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setFixedHeight(kPanelHeight);
    auto* panelLayout = new QHBoxLayout(Panel1);
    // Subtracting the frame's width puts the first button 16 pixels from the panel's outer edge.
    panelLayout->setContentsMargins(16 - Panel1->frameWidth(), 0, 8, 0);
    panelLayout->setSpacing(10);

    // The buttons follow their actions: enabled state, icon and tool tip.
    auto toolButton = [&](const char* name, QAction* action) {
        auto* button = new QToolButton(Panel1);
        button->setObjectName(QLatin1String(name));
        button->setAutoRaise(true);
        button->setFixedSize(kOpenButtonSize, kOpenButtonSize);
        button->setDefaultAction(action);
        panelLayout->addWidget(button);
        return button;
    };
    sbOpen = toolButton("sbOpen", openAction_);
    sbSave = toolButton("sbSave", saveAction_);

    // One radio button is made per slot, in the order of workKinds(). Every button is connected to
    // rbBakClick, which reads the checked kind itself rather than asking which button sent the
    // signal.
    for (size_t i = 0; i < radioButtons.size(); ++i) {
        const WorkKindInfo& kind = workKinds()[i];
        auto* rb = new QRadioButton(QString::fromUtf8(kind.caption), Panel1);
        rb->setObjectName(QLatin1String(kButtonNames[i]));
        rb->setToolTip(kindToolTip(kind.kind));
        connect(rb, &QRadioButton::clicked, this, &TTstWndMain::rbBakClick);
        panelLayout->addWidget(rb);
        radioButtons[i] = rb;
    }
    panelLayout->addStretch();

    // The memo is read-only: it only shows instructions or cleared text, never the user's input.
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setFont(tahoma(kMemoFontPixels));
    Memo->setMinimumSize(kMemoMinWidth, kMemoMinHeight);
    // With the bar always shown, the width of the text stays the same whether or not the content
    // runs past the memo's height.
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Dropped files belong to the window, not to the text.
    Memo->setAcceptDrops(false);
    Memo->viewport()->setAcceptDrops(false);

    remarksList_ = new QTreeWidget(this);
    remarksList_->setObjectName(QStringLiteral("remarksList"));
    remarksList_->setFont(tahoma(kMemoFontPixels));
    remarksList_->setHeaderHidden(true);
    remarksList_->setColumnCount(1);
    remarksList_->header()->setStretchLastSection(true);
    remarksList_->header()->setSectionResizeMode(QHeaderView::Stretch);
    // Long remarks wrap at the list's width instead of running off to the right.
    remarksList_->setWordWrap(true);
    // Wrapped remarks have rows of different heights, so the view must not assume that all rows
    // match the first one.
    remarksList_->setUniformRowHeights(false);
    remarksList_->setTextElideMode(Qt::ElideNone);
    // The delegate is parented to the list and is deleted with it.
    remarksList_->setItemDelegate(new WrappedRows(remarksList_));
    // The view measures a wrapped row at the column's width of the moment; a new width needs the
    // rows measured again, or a long remark stays cut off at its old height.
    connect(remarksList_->header(), &QHeaderView::sectionResized, remarksList_,
            [list = remarksList_] { list->doItemsLayout(); });
    // Text wraps at the column's width, so there is nothing to scroll sideways.
    remarksList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    remarksList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    remarksList_->setSelectionMode(QAbstractItemView::SingleSelection);
    remarksList_->setAcceptDrops(false);
    remarksList_->viewport()->setAcceptDrops(false);
    // A right click shows the list's actions, Copy and the guide. Both already exist at this point
    // because setUpActions has run.
    remarksList_->setContextMenuPolicy(Qt::ActionsContextMenu);
    remarksList_->addAction(copyAction_);
    remarksList_->addAction(guideAction_);

    // Page 0 is the memo, used for the instructions and the cleared state, and page 1 is the list
    // of a check's remarks. setMemoLines and showRemarksList switch between them; memoText and
    // showGuide read whichever page is current.
    memoStack_ = new QStackedWidget(this);
    memoStack_->addWidget(Memo);
    memoStack_->addWidget(remarksList_);
    // The instructions start centred. Every later call to setMemoLines chooses its own alignment.
    setMemoLines(initialMemoLines(), Qt::AlignHCenter);

    statusBar_ = new QStatusBar(this);
    statusLabel_ = new QLabel(statusBar_);
    // The status text can be selected with the mouse, so the user can copy the checked file's path
    // from it.
    statusLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar_->addWidget(statusLabel_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // setMenuBar places the menu above the panel, outside the normal order of widgets.
    layout->setMenuBar(menuBar_);
    layout->addWidget(Panel1);
    layout->addWidget(memoStack_, 1);
    layout->addWidget(statusBar_);

    // The update check starts once, delayMs after set-up, and never repeats.
    Timer.setSingleShot(true);

    // The window first takes the default size, centred on the primary screen.
    // restoreWindowGeometry then replaces both size and position whenever a geometry was saved.
    // Without a screen, the default size is kept and the position is left as it was.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    resize(defaultSize(available));
    if (screen) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(available.center());
        move(frame.topLeft());
    }
    restoreWindowGeometry();

    testData_.reset();
    // A failure to load the title words is reported, but the window still opens, and checks run
    // with whatever titleWords_ then holds.
    if (!loadTitleWords(titleWords_))
        showMessage(QMessageBox::Critical, titleWordsLoadError());
    setUpUpdateCheck(update);

    // The window accepts drops itself. The memo and the list refuse them, so drop events reach
    // dragEnterEvent and dropEvent here.
    setAcceptDrops(true);
}

TTstWndMain::~TTstWndMain() = default;

void TTstWndMain::setUpActions() {
    openAction_ = new QAction(style()->standardIcon(QStyle::SP_DialogOpenButton),
                              QStringLiteral("&Открыть работу..."), this);
    openAction_->setObjectName(QStringLiteral("openAction"));
    openAction_->setShortcut(QKeySequence::Open);
    connect(openAction_, &QAction::triggered, this, &TTstWndMain::sbOpenClick);
    // Open stays disabled until a kind of work is chosen. rbBakClick enables it and setOpenEnabled
    // swaps the tool tip.
    setOpenEnabled(false);

    saveAction_ = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton),
                              QStringLiteral("&Сохранить замечания..."), this);
    saveAction_->setObjectName(QStringLiteral("saveAction"));
    saveAction_->setShortcut(QKeySequence::Save);
    // The tip names the shortcut as the platform writes it, for example "Ctrl+S".
    saveAction_->setToolTip(QStringLiteral("Сохранить замечания в текстовый файл (%1)")
                                .arg(saveAction_->shortcut().toString(QKeySequence::NativeText)));
    // Save and Copy are enabled by setShownRemarks, and only while there are remarks to show.
    saveAction_->setEnabled(false);
    connect(saveAction_, &QAction::triggered, this, &TTstWndMain::saveClick);

    // The memo as text, whatever row of the list is current: what Save writes after its head.
    copyAction_ = new QAction(QStringLiteral("&Копировать замечания"), this);
    copyAction_->setObjectName(QStringLiteral("copyAction"));
    copyAction_->setShortcut(QKeySequence::Copy);
    copyAction_->setEnabled(false);
    connect(copyAction_, &QAction::triggered, this, &TTstWndMain::copyClick);

    saveCopyAction_ = new QAction(QStringLiteral("Сохранить &копию с замечаниями..."), this);
    saveCopyAction_->setObjectName(QStringLiteral("saveCopyAction"));
    saveCopyAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // Enabled only by showOutcome, after a full outcome, and turned off again by every call to
    // setShownRemarks.
    saveCopyAction_->setEnabled(false);
    connect(saveCopyAction_, &QAction::triggered, this, &TTstWndMain::saveCopyClick);

    auto* quitAction = new QAction(QStringLiteral("В&ыход"), this);
    quitAction->setShortcut(QKeySequence::Quit);
    // Quit goes through close(), so closeEvent still saves the geometry.
    connect(quitAction, &QAction::triggered, this, &QWidget::close);

    guideAction_ = new QAction(QStringLiteral("&Руководство пользователя"), this);
    guideAction_->setShortcut(QKeySequence::HelpContents);
    connect(guideAction_, &QAction::triggered, this, &TTstWndMain::showGuide);
    aboutAction_ = new QAction(QStringLiteral("&О программе"), this);
    connect(aboutAction_, &QAction::triggered, this, &TTstWndMain::showAbout);
    auto* aboutQtAction = new QAction(QStringLiteral("О &Qt"), this);
    connect(aboutQtAction, &QAction::triggered, this, [this] { QMessageBox::aboutQt(this); });

    menuBar_ = new QMenuBar(this);
    fileMenu_ = menuBar_->addMenu(QStringLiteral("&Файл"));
    fileMenu_->addAction(openAction_);
    fileMenu_->addAction(saveAction_);
    fileMenu_->addAction(saveCopyAction_);
    fileMenu_->addSeparator();
    fileMenu_->addAction(quitAction);
    QMenu* editMenu = menuBar_->addMenu(QStringLiteral("&Правка"));
    editMenu->addAction(copyAction_);
    QMenu* helpMenu = menuBar_->addMenu(QStringLiteral("&Справка"));
    helpMenu->addAction(guideAction_);
    helpMenu->addSeparator();
    helpMenu->addAction(aboutAction_);
    helpMenu->addAction(aboutQtAction);
}

// When Open is enabled, the tip is the dialog's title followed by the shortcut, for example
// "Открытие работы для проверки (Ctrl+O)"; when it is disabled, the tip asks for a kind first.
void TTstWndMain::setOpenEnabled(bool enabled) {
    openAction_->setEnabled(enabled);
    // A disabled button still shows its tip: it tells what the button waits for.
    openAction_->setToolTip(
        enabled ? QStringLiteral("%1 (%2)").arg(openDialogTitle(),
                                                openAction_->shortcut().toString(QKeySequence::NativeText))
                : pickKindFirstTip());
}

void TTstWndMain::restoreWindowGeometry() {
    // A default QSettings uses the organisation and application names that main sets, so these
    // must be set before the window is made.
    const QByteArray geometry = QSettings().value(geometrySettingsKey()).toByteArray();
    // restoreGeometry moves a window saved on a screen that is gone back onto one that is there.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

void TTstWndMain::closeEvent(QCloseEvent* event) {
    // The geometry is saved on every close, whether from the window's frame or from the Quit
    // action.
    QSettings().setValue(geometrySettingsKey(), saveGeometry());
    QWidget::closeEvent(event);
}

// There are three outcomes. The publishing copy writes its build number and stops. An unusable
// server address means no check and no timer. Otherwise a TUpdateCheck is built and started by the
// single-shot timer.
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
    // A prompt supplied by the caller is used as it is. Otherwise the window makes its own
    // message-box prompt, kept in ownPrompt_ for the window's lifetime.
    if (!prompt) {
        ownPrompt_ = std::make_unique<MessageBoxUpdatePrompt>(
            this, [this](const QString& text) { showMessage(QMessageBox::Critical, text); });
        prompt = ownPrompt_.get();
    }
    updateCheck_ =
        std::make_unique<TUpdateCheck>(update.buildNumber, update.serverAddress, *prompt, update.network);
    updateCheck_->setTimeout(update.timeoutMs);
    // The check starts from the event loop, delayMs after construction, rather than inside the
    // constructor.
    Timer.setInterval(update.delayMs);
    connect(&Timer, &QTimer::timeout, this, [this] { updateCheck_->start(); });
    Timer.start();
}

QFileDialog* TTstWndMain::openDialog() {
    // The dialog is made on first use and kept as a child of the window. Each later Open reuses
    // the same instance, with the folder it was last in.
    if (!od) {
        od = new QFileDialog(this, openDialogTitle(), QString(), openDialogFilter());
        od->setObjectName(QStringLiteral("od"));
        od->setFileMode(QFileDialog::ExistingFile);
        od->setAcceptMode(QFileDialog::AcceptOpen);
    }
    return od;
}

// Relies on radioButtons[i] having been made for workKinds()[i]. Returns null for a kind with no
// button.
QRadioButton* TTstWndMain::kindButton(WorkKind kind) const {
    for (size_t i = 0; i < radioButtons.size(); ++i)
        if (workKinds()[i].kind == kind)
            return radioButtons[i];
    return nullptr;
}

std::optional<WorkKind> TTstWndMain::checkedKind() const {
    // Returns the kind of the first checked button. Before any click, none is checked, and the
    // result is nullopt.
    for (size_t i = 0; i < radioButtons.size(); ++i)
        if (radioButtons[i]->isChecked())
            return workKinds()[i].kind;
    return std::nullopt;
}

// When messageSink_ is set, the text goes to it and no box is shown. Otherwise a modal box blocks
// until it is closed.
void TTstWndMain::showMessage(QMessageBox::Icon icon, const QString& text) {
    if (messageSink_) {
        messageSink_(icon, text);
        return;
    }
    QMessageBox box(icon, QString::fromLatin1(kApplicationTitle), text, QMessageBox::Ok, this);
    box.exec();
}

// The alignment is set on the document's default text option, so it applies to every line of the
// new text. The list is cleared and the memo is shown; shownRemarks_ and the other saved state are
// left unchanged.
void TTstWndMain::setMemoLines(const QStringList& lines, Qt::Alignment alignment) {
    QTextOption option = Memo->document()->defaultTextOption();
    option.setAlignment(alignment);
    Memo->document()->setDefaultTextOption(option);
    Memo->setPlainText(lines.join(QLatin1Char('\n')));
    remarksList_->clear();
    memoStack_->setCurrentWidget(Memo);
}

namespace {

// The remark's severity as a coloured disc: the more stars, the stronger the colour. A remark
// without stars gets an empty mark of the same size, so that all texts start in one column.
QIcon severityMark(int stars) {
    constexpr int kSide = 14;
    // The pixmap is filled transparent first, so a remark without stars gets a blank mark of the
    // same 14-pixel size.
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    if (stars > 0) {
        static const QColor colours[] = {QColor(0xf9, 0xa8, 0x25), QColor(0xef, 0x6c, 0x00),
                                         QColor(0xc6, 0x28, 0x28)};
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Stars above 3 are clamped: 1 gives the first colour, 2 the second, and 3 or more the
        // last. The disc leaves a 2-pixel margin, so it is 10 pixels across.
        painter.setBrush(colours[std::min(stars, 3) - 1]);
        painter.drawEllipse(QRectF(2, 2, kSide - 4, kSide - 4));
    }
    return QIcon(pixmap);
}

// The number and the stars a memo line starts with, and the text after them.
struct MemoLineParts {
    int number = 0;
    int stars = 0;
    QString text;
};

// "12. ** Text" gives number 12, stars 2 and text "Text". "12. Text" gives stars 0. A line not
// starting with digits, a dot and a space gives number 0 and the whole line as its text. Because
// of DotMatchesEverythingOption, the text may contain line breaks.
MemoLineParts splitMemoLine(const QString& line) {
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)\\. (\\*+ )?(.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = numbered.match(line);
    if (!m.hasMatch())
        return {0, 0, line};
    // The optional star group is empty when it is absent, so its trimmed size is 0.
    return {m.captured(1).toInt(), int(m.captured(2).trimmed().size()), m.captured(3)};
}

} // namespace

// Each memo line becomes one top-level row. The row stores the original line, stars included,
// under UserRole, which remarkLineAt and the guide lookup read. A numbered line is shown without
// its stars, with a coloured disc instead, and gets one child row for each of its places.
void TTstWndMain::showRemarksList(const CheckOutcome& out) {
    remarksList_->clear();
    for (const QString& line : out.memo) {
        const MemoLineParts parts = splitMemoLine(line);
        auto* row = new QTreeWidgetItem(remarksList_);
        row->setData(0, Qt::UserRole, line);
        // A line with no number (a heading or a blank line) is shown as it is, with no icon, tip
        // or children.
        if (parts.number == 0) {
            row->setText(0, line);
            continue;
        }
        // The stars are dropped from the text because the disc stands for them: "12. ** Text" is
        // shown as "12. Text".
        row->setText(0, QStringLiteral("%1. %2").arg(parts.number).arg(parts.text));
        row->setIcon(0, severityMark(parts.stars));
        QString tip = parts.stars > 0 ? QStringLiteral("Важность: %1 из 3").arg(parts.stars) : QString();
        // The tip has the importance on one line and the guide's short word on the next, either of
        // them alone, or nothing when both are empty.
        if (const GuideAnchor* anchor = guideAnchorFor(line); anchor && !anchor->tip.isEmpty())
            tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + anchor->tip;
        row->setToolTip(0, tip);
        // Places are found by the remark's number, taking the first entry that matches. A remark
        // with no entry gets no children.
        const auto remark = std::find_if(out.remarkPlaces.begin(), out.remarkPlaces.end(),
                                         [&](const RemarkPlaces& r) { return r.number == parts.number; });
        if (remark == out.remarkPlaces.end())
            continue;
        if (remark->documentWide)
            new QTreeWidgetItem(row, {placeText(Place{})});
        for (const Place& place : remark->places)
            new QTreeWidgetItem(row, {placeText(place)});
    }
    memoStack_->setCurrentWidget(remarksList_);
}

QString TTstWndMain::remarkLineAt(const QTreeWidgetItem* item) const {
    // Climbs from a place row to its remark. A null item gives an empty string, which
    // guideAnchorFor turns into null.
    while (item && item->parent())
        item = item->parent();
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

QString TTstWndMain::memoText() const {
    // On the list page, the text is the original memo lines, stars included, not the rebuilt row
    // texts.
    if (memoStack_->currentWidget() == remarksList_)
        return shownRemarks_.join(QLatin1Char('\n'));
    return Memo->toPlainText();
}

void TTstWndMain::copyClick() {
    // Copies shownRemarks_, not whatever is on screen. Before any check, or after an outcome that
    // cleared the memo, it copies nothing.
    if (!shownRemarks_.isEmpty())
        QGuiApplication::clipboard()->setText(shownRemarks_.join(QLatin1Char('\n')));
}

void TTstWndMain::RunCheck(const QString& path) {
    CheckInput input;
    input.path = path;
    // The kind is whatever radio button is checked at this moment, or none.
    input.kind = checkedKind();
    input.titleWords = titleWords_;
    input.pictureLock = &pictureLock_;
    CheckOutcome out;
    try {
        // The cursor guard is inside the try, so it is destroyed during unwinding, before the
        // catch shows its message box.
        WaitCursor wait;
        out = runCheck(input, stages_);
    } catch (const std::exception& e) {
        // The run reports its own failures; this is the last resort for a
        // fault in the program itself, which must not take the window down.
        showMessage(QMessageBox::Critical, QString::fromLocal8Bit(e.what()));
        return;
    }
    // testData_ is replaced only when runCheck returns normally; an exception leaves the previous
    // value.
    testData_ = out.testData;
    showOutcome(out, path, input.kind);
}

void TTstWndMain::showOutcome(const CheckOutcome& out, const QString& path, std::optional<WorkKind> kind) {
    // A Message outcome clears the memo and the saved state only when memoCleared is set.
    // Otherwise the earlier remarks, path and actions stay as they were.
    if (out.kind == CheckOutcome::Kind::Message) {
        if (out.memoCleared) {
            setMemoLines({}, Qt::AlignLeft);
            setShownRemarks({}, path, kind);
        }
        showMessage(out.icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
                    out.message);
        return;
    }
    showRemarksList(out);
    // setShownRemarks disables Save copy, so it must run before saveCopyAction_ is enabled below.
    setShownRemarks(out.memo, path, kind);
    // Only the kind, memo, isWord and remarkPlaces are kept from the outcome. saveAnnotatedCopy
    // and defaultCopyPath read this copy.
    copyOutcome_ = CheckOutcome();
    copyOutcome_.kind = out.kind;
    copyOutcome_.memo = out.memo;
    copyOutcome_.isWord = out.isWord;
    copyOutcome_.remarkPlaces = out.remarkPlaces;
    saveCopyAction_->setEnabled(true);
    // A stage's error is shown after the remarks are already on screen.
    if (!out.stageError.isEmpty())
        showMessage(QMessageBox::Critical, out.stageError);
}

void TTstWndMain::setShownRemarks(const QStringList& lines, const QString& path,
                                  std::optional<WorkKind> kind) {
    shownRemarks_ = lines;
    // With no lines, checkedPath_ is emptied. That disables re-checking in rbBakClick and leaves
    // empty default paths for saving.
    checkedPath_ = lines.isEmpty() ? QString() : path;
    checkedKind_ = kind;
    checkedKindCaption_ = kind ? QString::fromUtf8(workKindInfo(*kind).caption) : QString();
    // The time of display, written into the saved file's head.
    checkedAt_ = QDateTime::currentDateTime();
    saveAction_->setEnabled(!lines.isEmpty());
    copyAction_->setEnabled(!lines.isEmpty());
    saveCopyAction_->setEnabled(false);
    QString status;
    // The status line is filled only when there are remarks and a kind; otherwise it is cleared.
    if (!lines.isEmpty() && kind)
        status = QStringLiteral("Вид работы: %1. Файл: %2")
                     .arg(QString::fromUtf8(workKindInfo(*kind).caption), QDir::toNativeSeparators(path));
    statusLabel_->setText(status);
}

QString TTstWndMain::statusText() const {
    return statusLabel_->text();
}

QString TTstWndMain::defaultRemarksPath() const {
    if (checkedPath_.isEmpty())
        return {};
    const QFileInfo checked(checkedPath_);
    // completeBaseName drops only the last suffix, so "thesis.v2.docx" gives
    // "thesis.v2-замечания.txt" in the same folder.
    return checked.dir().filePath(checked.completeBaseName() + QStringLiteral("-замечания.txt"));
}

bool TTstWndMain::saveRemarks(const QString& path) {
    // Written whole or not at all: an old file of the same name survives a failed write.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // The head lines come first, then the remarks. They are joined with '\n', given a final
        // newline and written as UTF-8.
        const QStringList lines =
            remarksFileHeader(QFileInfo(checkedPath_).fileName(), checkedKindCaption_, checkedAt_) +
            shownRemarks_;
        const QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        // A short write or a failed commit both lead to the error message. A QSaveFile that is not
        // committed discards its temporary file.
        if (file.write(text) == text.size() && file.commit())
            return true;
    }
    showMessage(QMessageBox::Critical, QStringLiteral("Не удалось сохранить замечания в файл %1:\n%2")
                                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    return false;
}

void TTstWndMain::saveClick() {
    if (shownRemarks_.isEmpty())
        return;
    // The dialog is made once and reused. Every time it opens, its folder and file name are reset
    // to the suggestion for the current check.
    if (!saveDialog_) {
        saveDialog_ = new QFileDialog(this, QStringLiteral("Сохранение замечаний"), QString(),
                                      QStringLiteral("Текстовый файл (*.txt)"));
        saveDialog_->setObjectName(QStringLiteral("saveDialog"));
        saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
        saveDialog_->setFileMode(QFileDialog::AnyFile);
        // A name typed without a suffix gets ".txt".
        saveDialog_->setDefaultSuffix(QStringLiteral("txt"));
    }
    const QFileInfo suggested(defaultRemarksPath());
    saveDialog_->setDirectory(suggested.absolutePath());
    saveDialog_->selectFile(suggested.fileName());
    if (saveDialog_->exec() != QDialog::Accepted)
        return;
    const QStringList files = saveDialog_->selectedFiles();
    if (!files.isEmpty())
        saveRemarks(files.first());
}

QString TTstWndMain::defaultCopyPath() const {
    if (checkedPath_.isEmpty())
        return {};
    // The copy is suggested in the checked file's folder, under the name annotatedCopyName gives
    // for a Word or a PDF file.
    return QFileInfo(checkedPath_).dir().filePath(annotatedCopyName(checkedPath_, copyOutcome_.isWord));
}

bool TTstWndMain::saveAnnotatedCopy(const QString& path) {
    // The copy is built from copyOutcome_ and the checked file. On failure, result.error is shown.
    const AnnotatedCopyResult result = writeAnnotatedCopy(copyOutcome_, checkedPath_, {}, path);
    if (!result.written)
        showMessage(QMessageBox::Critical, result.error);
    return result.written;
}

void TTstWndMain::saveCopyClick() {
    if (checkedPath_.isEmpty())
        return;
    const QString suffix = copyOutcome_.isWord ? QStringLiteral("docx") : QStringLiteral("pdf");
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранение копии с замечаниями"), defaultCopyPath(),
        (copyOutcome_.isWord ? QStringLiteral("Документ Word (*.docx)")
                             : QStringLiteral("Документ PDF (*.pdf)")));
    if (path.isEmpty())
        return;
    // The suffix is added only when it is missing, ignoring case: "copy" becomes "copy.pdf", while
    // "Copy.PDF" is kept as it is.
    const QString target = path.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive)
                               ? path
                               : path + QLatin1Char('.') + suffix;
    if (!saveAnnotatedCopy(target))
        return;
    // After a successful save, the user may open the copy with the desktop's default application
    // for that type.
    if (QMessageBox::question(this, QApplication::applicationDisplayName(),
                              QStringLiteral("Копия с замечаниями сохранена:\n%1\n\nОткрыть её?")
                                  .arg(QDir::toNativeSeparators(target))) == QMessageBox::Yes)
        QDesktopServices::openUrl(QUrl::fromLocalFile(target));
}

QDialog* TTstWndMain::guideDialog() {
    // Made on first use and kept, so the guide's scroll position and search text carry over
    // between openings. showGuideAt shows it without blocking the window.
    if (!guide_) {
        guide_ = new QDialog(this);
        guide_->setObjectName(QStringLiteral("guideDialog"));
        guide_->setWindowTitle(QStringLiteral("Руководство пользователя"));
        // The contents' links and those between entries lead to anchors of the same page, which
        // the browser follows itself; the others open in the desktop's browser.
        guideText_ = new QTextBrowser(guide_);
        guideText_->setObjectName(QStringLiteral("guideText"));
        // Links outside the page open in the desktop's browser.
        guideText_->setOpenExternalLinks(true);
        guideText_->setHtml(guideHtml());

        // Ctrl+F: a search line above the guide, as in a web browser.
        guideFindBar_ = new QWidget(guide_);
        guideFindBar_->setObjectName(QStringLiteral("guideFindBar"));
        auto* findLayout = new QHBoxLayout(guideFindBar_);
        findLayout->setContentsMargins(0, 0, 0, 0);
        findLayout->addWidget(new QLabel(QStringLiteral("Найти:"), guideFindBar_));
        guideFind_ = new QLineEdit(guideFindBar_);
        guideFind_->setObjectName(QStringLiteral("guideFind"));
        guideFind_->setClearButtonEnabled(true);
        guideFind_->setToolTip(QStringLiteral("Enter — следующее, Shift+Enter — предыдущее, Esc — закрыть"));
        findLayout->addWidget(guideFind_, 1);
        guideFindState_ = new QLabel(guideFindBar_);
        guideFindState_->setObjectName(QStringLiteral("guideFindState"));
        findLayout->addWidget(guideFindState_);
        guideFindBar_->hide();
        // textEdited fires only on the user's edits, not when the text is set from code.
        connect(guideFind_, &QLineEdit::textEdited, this, [this] {
            // Typing searches on from where the last match begins, so that the match grows in place.
            QTextCursor cursor = guideText_->textCursor();
            // Collapsing the cursor to the start of the current match lets the search find a
            // longer match at the same place. If "a" was found at position 40 and the user types
            // "ab", the search starts again at 40.
            cursor.setPosition(cursor.selectionStart());
            guideText_->setTextCursor(cursor);
            findInGuide(false);
        });
        // The filter is parented to the line edit, so both are deleted together.
        guideFind_->installEventFilter(new EnterKeys([this](bool shift) { findInGuide(shift); }, guideFind_));
        auto* find = new QShortcut(QKeySequence::Find, guide_);
        connect(find, &QShortcut::activated, this, [this] {
            guideFindBar_->show();
            guideFind_->setFocus();
            guideFind_->selectAll();
        });
        // Esc in the search line closes the search, not the guide.
        auto* closeFind = new QShortcut(QKeySequence(Qt::Key_Escape), guideFindBar_, nullptr, nullptr,
                                        Qt::WidgetWithChildrenShortcut);
        connect(closeFind, &QShortcut::activated, this, [this] {
            guideFindBar_->hide();
            guideText_->setFocus();
        });

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, guide_);
        // The Close button emits rejected, which closes the guide.
        connect(buttons, &QDialogButtonBox::rejected, guide_, &QDialog::close);
        auto* layout = new QVBoxLayout(guide_);
        layout->addWidget(guideFindBar_);
        layout->addWidget(guideText_);
        layout->addWidget(buttons);
        guide_->resize(kGuideWidth, kGuideHeight);
    }
    return guide_;
}

void TTstWndMain::findInGuide(bool backward) {
    // An empty search only clears the state label and leaves the cursor where it is.
    const QString text = guideFind_->text();
    guideFindState_->clear();
    if (text.isEmpty())
        return;
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (guideText_->find(text, flags))
        return;
    // Past the end (or the beginning) the search goes round once, as a browser's does.
    QTextCursor cursor = guideText_->textCursor();
    cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    guideText_->setTextCursor(cursor);
    // On this second failure, the cursor stays at the start (or the end) of the guide, and the
    // label says so.
    if (!guideText_->find(text, flags))
        guideFindState_->setText(QStringLiteral("Не найдено"));
}

void TTstWndMain::showGuideAt(const QString& anchor) {
    // Calling this when the guide is already open brings it to the front. An empty anchor leaves
    // the scroll where it was.
    QDialog* dialog = guideDialog();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    if (!anchor.isEmpty())
        guideText_->scrollToAnchor(anchor);
}

void TTstWndMain::showGuide() {
    // On a remark (or one of its places), the guide opens at what to do about it.
    const QString line = memoStack_->currentWidget() == remarksList_
                             ? remarkLineAt(remarksList_->currentItem())
                             : Memo->textCursor().block().text();
    const GuideAnchor* row = guideAnchorFor(line);
    showGuideAt(row ? row->anchor : QString());
}

void TTstWndMain::showAbout() {
    // The dialog is built on the stack each time and runs modally. The icon is shown only when the
    // window has one.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("О программе Norvelk"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* top = new QHBoxLayout;
    if (const QIcon icon = windowIcon(); !icon.isNull()) {
        auto* picture = new QLabel(&dialog);
        picture->setPixmap(icon.pixmap(kAboutIconSize, kAboutIconSize));
        picture->setAlignment(Qt::AlignTop);
        top->addWidget(picture);
    }
    auto* text = new QTextBrowser(&dialog);
    text->setOpenExternalLinks(true);
    text->setHtml(aboutHtml());
    top->addWidget(text, 1);
    layout->addLayout(top);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(kAboutWidth, kAboutHeight);
    dialog.exec();
}

// An empty path clears any pending file. With a kind already checked, the check is queued at once
// through rbBakClick; otherwise the file waits, and the status line says so.
void TTstWndMain::setPendingFile(const QString& path) {
    pendingFile_ = path;
    if (path.isEmpty())
        return;
    if (checkedKind()) {
        rbBakClick();
        return;
    }
    statusLabel_->setText(QStringLiteral("Файл %1 будет проверен, как только будет указан вид работы.")
                              .arg(QDir::toNativeSeparators(path)));
}

void TTstWndMain::rbBakClick() {
    // Open becomes available as soon as any kind is chosen.
    setOpenEnabled(true);
    // Another kind for the work just checked: the same file is checked again for that kind.
    if (pendingFile_.isEmpty() && !checkedPath_.isEmpty() && checkedKind() != checkedKind_)
        pendingFile_ = checkedPath_;
    if (pendingFile_.isEmpty())
        return;
    // After the click has been drawn: the run blocks the window.
    QMetaObject::invokeMethod(
        this, [this, path = std::exchange(pendingFile_, QString())] { RunCheck(path); },
        Qt::QueuedConnection);
}

void TTstWndMain::sbOpenClick() {
    // The dialog runs modally, and only the first selected file is checked.
    QFileDialog* dialog = openDialog();
    if (dialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = dialog->selectedFiles();
    if (!files.isEmpty())
        RunCheck(files.first());
}

void TTstWndMain::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag carrying URLs is accepted here; dropEvent decides whether there is exactly one.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TTstWndMain::dragMoveEvent(QDragMoveEvent* event) {
    // The move is accepted as well, or the drop would be refused once the cursor moves.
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
    // More than one URL gives a queued message and no check.
    if (urls.size() != 1) {
        QMetaObject::invokeMethod(
            this,
            [this] { showMessage(QMessageBox::Information, QStringLiteral("Перетащите один файл...")); },
            Qt::QueuedConnection);
        return;
    }
    // Only the first URL's local path is used; the run is queued so that it starts after the drop
    // has returned.
    const QString path = urls.first().toLocalFile();
    QMetaObject::invokeMethod(
        this, [this, path] { RunCheck(path); }, Qt::QueuedConnection);
}

} // namespace norvelk
