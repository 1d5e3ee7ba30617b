#pragma once

#include <QDialog>
#include <memory>

class QFrame;
class QToolButton;
class QAction;
class QMenu;

namespace Ui {
class TF_Global_Form5;
class TF_Single_Form5;
}  // namespace Ui

// The outer frame of every working screen: a white toolbar strip on top (ToolBar1) and the work
// area below it. A screen's own form definition is a widget whose child "ToolBarButtons" holds the
// buttons that go into ToolBar1 (after the ones already there) and whose other children make the
// work area.
class TF_Global_Form5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);
    ~TF_Global_Form5() override;

    QFrame* Panel_ToolBar() const;
    QFrame* ToolBar1() const;
    QWidget* WorkArea() const;

protected:
    // Places a screen's form: its "ToolBarButtons" into ToolBar1, the rest into the work area.
    void setContent(QWidget* content);
    void addToolBarWidget(QWidget* widget);

private:
    std::unique_ptr<Ui::TF_Global_Form5> frame_;
};

// The frame with the leave button "&Sair" (Esc through the pop-up item Sair1) and the Enter key
// that moves on like Tab (except in multi-line texts and in controls whose property "recebeEnter"
// is true, which take the key themselves).
class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);
    ~TF_Single_Form5() override;

    QToolButton* B_Sair() const;
    QAction* Sair1() const;
    QMenu* PopupMenu3() const { return popupMenu3_; }

    // Closes the form (a modal form ends its modal loop; a non-modal one hides). Descendants
    // replace it and call the base first.
    virtual void B_SairClick();
    // Performs a click of B_Sair, so that a descendant's own B_SairClick is obeyed.
    void Sair1Click();
    virtual void FormCreate();
    virtual void FormShow();
    // Enter handling, seen before the focused control; true when the key was consumed.
    bool FormKeyPress(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void previewKeysOf(QWidget* widget);
    std::unique_ptr<Ui::TF_Single_Form5> single_;
    QMenu* popupMenu3_ = nullptr;
};

// The two-state picture of the leave button (normal and disabled).
QIcon sairIcon();
