#pragma once
// The main window: pick a kind of work, open or drop one DOCX or PDF file,
// read the numbered remarks in the memo.
#include "app/update_check.h"
#include "check/check_run.h"
#include "records/doc_test_data.h"

#include <QDateTime>
#include <QMessageBox>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QAction;
class QDialog;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QMenu;
class QRadioButton;
class QStackedWidget;
class QStatusBar;
class QTextBrowser;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace norvelk {

// The caption of every message box.
inline constexpr const char* kApplicationTitle = "Norvelk";

class TTstWndMain : public QWidget {
    Q_OBJECT

  public:
    explicit TTstWndMain(CheckStages stages = defaultStages(),
                         UpdateSetup update = UpdateSetup::forThisProcess(), QWidget* parent = nullptr);
    ~TTstWndMain() override;

    // The instructions the memo shows until the first run gets going.
    static QStringList initialMemoLines();
    static QString caption();
    static QString openDialogFilter();
    static QString openDialogTitle();
    // The open action's tool tip while no kind is picked.
    static QString pickKindFirstTip();
    // The user guide as the program carries it: HTML made from its Markdown at build time, with
    // an anchor on each remark's entry (see guide_anchors.h).
    static QString guideHtml();
    // The tool tip of a kind's button: the full name where the caption is an abbreviation.
    static QString kindToolTip(WorkKind kind);
    // The first lines of a file of saved remarks, before the remarks as the memo shows them; the
    // service's page writes the same.
    static QStringList remarksFileHeader(const QString& fileName, const QString& kindCaption,
                                         const QDateTime& checkedAt);
    // The About box's text (HTML): version, build number and the licences.
    static QString aboutHtml();
    // Where the window's size and position are kept between sessions.
    static QString geometrySettingsKey();
    // The size the window opens at before it has one of its own: room for the list of remarks,
    // within the screen's free area.
    static QSize defaultSize(const QRect& available);

    // Runs one check on `path` and shows its outcome.
    void RunCheck(const QString& path);

    // A file handed over on the command line: checked as soon as a kind is
    // picked, or at once if one already is.
    void setPendingFile(const QString& path);
    const QString& pendingFile() const { return pendingFile_; }

    // Writes the remarks the memo shows into `path`, UTF-8, one line each;
    // false, after an error box, if the file cannot be written.
    bool saveRemarks(const QString& path);
    // The remarks of the last run the memo shows; empty when it shows none.
    const QStringList& shownRemarks() const { return shownRemarks_; }
    // Beside the checked file, named after it: "<name>-замечания.txt".
    QString defaultRemarksPath() const;
    // The copy of the checked file with the remarks written in ("<name>-замечания.docx|pdf"
    // beside it), and its writing; false, after an error box, when it cannot be written.
    QString defaultCopyPath() const;
    bool saveAnnotatedCopy(const QString& path);
    QAction* saveCopyAction() const { return saveCopyAction_; }

    // The lock the picture pass holds while it decodes, one for the process.
    std::mutex& pictureLock() { return pictureLock_; }
    const QStringList& titleWords() const { return titleWords_; }
    const DOC_TEST_DATA& testData() const { return testData_; }

    // The instructions before the first run, and an emptied memo after a failed one.
    QPlainTextEdit* memo() const { return Memo; }
    // The remarks of a run, one row each, with their places as child rows.
    QTreeWidget* remarksList() const { return remarksList_; }
    // What the window shows as text: the instructions, or the memo of the last run (what Copy gives).
    QString memoText() const;
    QToolButton* openButton() const { return sbOpen; }
    QToolButton* saveButton() const { return sbSave; }
    QAction* openAction() const { return openAction_; }
    QAction* saveAction() const { return saveAction_; }
    QAction* copyAction() const { return copyAction_; }
    QMenu* fileMenu() const { return fileMenu_; }
    QAction* guideAction() const { return guideAction_; }
    QAction* aboutAction() const { return aboutAction_; }
    QMenuBar* menuBar() const { return menuBar_; }
    // The kind and the file of the last run the memo shows.
    QString statusText() const;
    // Made when first needed: setting up a file dialog costs more than the
    // rest of the window, and many runs never open one.
    QFileDialog* openDialog();
    // Made anew for each save, starting at the default name.
    QFileDialog* saveDialog() const { return saveDialog_; }
    // The guide's window, made when first asked for; it stays open beside the main window.
    QDialog* guideDialog();
    // Shows the guide at `anchor` (a heading's or a remark's id), or where it was when empty.
    void showGuideAt(const QString& anchor);
    QTimer* timer() { return &Timer; }
    // Null when this copy publishes its build number or has no usable update address.
    TUpdateCheck* updateCheck() const { return updateCheck_.get(); }
    QRadioButton* kindButton(WorkKind kind) const;

    // Shows a message box with the application title; replaceable so that a
    // caller can watch the boxes without a user to close them.
    using MessageSink = std::function<void(QMessageBox::Icon, const QString&)>;
    void setMessageSink(MessageSink sink) { messageSink_ = std::move(sink); }
    void showMessage(QMessageBox::Icon icon, const QString& text);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private slots:
    void rbBakClick();
    void sbOpenClick();
    void saveClick();
    void copyClick();
    void saveCopyClick();
    void showGuide();
    void showAbout();

  private:
    std::optional<WorkKind> checkedKind() const;
    void showOutcome(const CheckOutcome& out, const QString& path, std::optional<WorkKind> kind);
    void setMemoLines(const QStringList& lines, Qt::Alignment alignment);
    void showRemarksList(const CheckOutcome& out);
    // The remark a row of the list stands for (its own or its parent's), as the memo prints it.
    QString remarkLineAt(const QTreeWidgetItem* item) const;
    void setUpUpdateCheck(const UpdateSetup& update);
    void setUpActions();
    void setOpenEnabled(bool enabled);
    void setShownRemarks(const QStringList& lines, const QString& path, std::optional<WorkKind> kind);
    void restoreWindowGeometry();
    void findInGuide(bool backward);

    QPlainTextEdit* Memo = nullptr;
    QTreeWidget* remarksList_ = nullptr;
    QStackedWidget* memoStack_ = nullptr;
    QTimer Timer; // the update check; started only by it
    QFrame* Panel1 = nullptr;
    std::array<QRadioButton*, 8> radioButtons{}; // rbBak ... rbPr, in the order of the kinds
    QToolButton* sbOpen = nullptr;
    QToolButton* sbSave = nullptr;
    QFileDialog* od = nullptr; // see openDialog()
    QFileDialog* saveDialog_ = nullptr;
    QDialog* guide_ = nullptr;
    QTextBrowser* guideText_ = nullptr;
    QWidget* guideFindBar_ = nullptr;
    QLineEdit* guideFind_ = nullptr;
    QLabel* guideFindState_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QAction* saveCopyAction_ = nullptr;
    QAction* guideAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    DOC_TEST_DATA testData_;

    CheckStages stages_;
    QStringList titleWords_;
    std::mutex pictureLock_;
    MessageSink messageSink_;
    QString pendingFile_;
    QStringList shownRemarks_;
    QString checkedPath_;
    std::optional<WorkKind> checkedKind_; // the kind of the last run the memo shows
    QString checkedKindCaption_;
    QDateTime checkedAt_;
    CheckOutcome copyOutcome_; // what the annotated copy needs of the last run: memo, format, places
    std::unique_ptr<UpdatePrompt> ownPrompt_;
    std::unique_ptr<TUpdateCheck> updateCheck_;
};

} // namespace norvelk
