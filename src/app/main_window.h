#pragma once
// The main window: pick a kind of work, open or drop one DOCX or PDF file,
// read the numbered remarks in the memo.
#include "app/update_check.h"
#include "check/check_run.h"
#include "records/doc_test_data.h"

#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <mutex>

class QFileDialog;
class QFrame;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;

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

    // Runs one check on `path` and shows its outcome.
    void RunCheck(const QString& path);

    // The lock the picture pass holds while it decodes, one for the process.
    std::mutex& pictureLock() { return pictureLock_; }
    const QStringList& titleWords() const { return titleWords_; }
    const DOC_TEST_DATA& testData() const { return testData_; }

    QPlainTextEdit* memo() const { return Memo; }
    QToolButton* openButton() const { return sbOpen; }
    // Made when first needed: setting up a file dialog costs more than the
    // rest of the window, and many runs never open one.
    QFileDialog* openDialog();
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
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private slots:
    void rbBakClick();
    void sbOpenClick();

  private:
    std::optional<WorkKind> checkedKind() const;
    void showOutcome(const CheckOutcome& out);
    void setMemoLines(const QStringList& lines, Qt::Alignment alignment);
    void setUpUpdateCheck(const UpdateSetup& update);

    QPlainTextEdit* Memo = nullptr;
    QTimer Timer; // the update check; started only by it
    QFrame* Panel1 = nullptr;
    std::array<QRadioButton*, 8> radioButtons{}; // rbBak ... rbPr, in the order of the kinds
    QToolButton* sbOpen = nullptr;
    QFileDialog* od = nullptr; // see openDialog()
    DOC_TEST_DATA testData_;

    CheckStages stages_;
    QStringList titleWords_;
    std::mutex pictureLock_;
    MessageSink messageSink_;
    std::unique_ptr<UpdatePrompt> ownPrompt_;
    std::unique_ptr<TUpdateCheck> updateCheck_;
};

} // namespace norvelk
