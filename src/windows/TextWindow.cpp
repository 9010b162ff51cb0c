/*
 * Shows a text read-only in its own window, unwrapped and in the system's fixed-width font, with a
 * close button and, when asked, a save button that opens a file chooser and writes the text. The
 * view gets a copy with "\r\n" folded to "\n", while text_ keeps the text as given, so saveTo
 * writes the original line endings. Saving throws ProgramError on any failure, and the save
 * button's handler runs the chooser and the save inside runCommand.
 */
#include "TextWindow.h"

#include "Messages.h"
#include "ProgramError.h"
#include "WindowPlacement.h"

#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

TextWindow::TextWindow(QWidget* parent, const QString& title, const QString& text, Save save)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), text_(text)
{
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    textView_ = new QPlainTextEdit(this);
    textView_->setObjectName(QStringLiteral("textView"));
    textView_->setReadOnly(true);
    textView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textView_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Only the shown copy is changed; text_ still holds the "\r\n" endings, which saveTo writes
    // out unchanged.
    textView_->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    column->addWidget(textView_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (save == Save::Offered) {
        saveButton_ = new QPushButton(QStringLiteral("&Salvar em arquivo..."), this);
        saveButton_->setObjectName(QStringLiteral("saveButton"));
        buttons->addWidget(saveButton_);
        connect(saveButton_, &QPushButton::clicked, this, [this] {
            runCommand([this] {
                const QString path = QFileDialog::getSaveFileName(this, windowTitle(), QDir::homePath(),
                                                                  QStringLiteral("Texto (*.txt *.sql)"));
                // An empty path means the chooser was cancelled, so nothing is written.
                if (!path.isEmpty())
                    saveTo(path);
            });
        });
    }
    closeButton = new QPushButton(QStringLiteral("&Fechar"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    buttons->addWidget(closeButton);
    column->addLayout(buttons);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    resize(760, 420);
    centerOnScreen(*this);
}

void TextWindow::saveTo(const QString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any existing file as it was.
    QSaveFile file(path);
    const QByteArray bytes = text_.toLocal8Bit();
    // The checks short-circuit: a failed open skips the write, and a short write skips the commit.
    // Any of the three throws with the native form of the path and the file's error string.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ProgramError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
}
