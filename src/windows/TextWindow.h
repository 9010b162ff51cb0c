#pragma once
// A read-only text in a window of its own: the held-back report when the desktop has no viewer
// for it, the update command's preview. Optionally offers to save the text to a file.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TextWindow : public QDialog {
    Q_OBJECT
public:
    enum class Save { Offered, NotOffered };
    TextWindow(QWidget* parent, const QString& title, const QString& text, Save save = Save::NotOffered);

    // Writes the text as given (the system's 8-bit encoding, like the statement log).
    void saveTo(const QString& path) const;
    const QString& text() const { return text_; }
    QPlainTextEdit* textView() const { return textView_; }
    // None when saving is not offered.
    QPushButton* saveButton() const { return saveButton_; }

private:
    QPlainTextEdit* textView_;
    QPushButton* saveButton_ = nullptr;
    QPushButton* closeButton;
    QString text_;
};
