/*
 * Answers modal dialogs from a polling timer, so that a test can get past a call that blocks in
 * exec(). A test arms one answer, then triggers the dialog; the dialog's own event loop runs the
 * timer, which hands the new dialog to the answer and then sets the flag that answered() reads.
 * The factory functions build answers for common dialogs, and the pointers given to them must stay
 * valid until the answer runs.
 */
#include "modaldriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace ModalDriver
{
namespace
{
bool s_answered = true;
} // namespace

void answerNext(Answer answer)
{
    s_answered = false;
    // A dialog already open is not the next one, so an answer may arm its successor. QPointer
    // turns null if that dialog dies, so a new one at the same address still counts.
    const QPointer<QWidget> before = QApplication::activeModalWidget();
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, before, answer]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == before || !modal->isVisible())
            return;
        // Stopped first, since the answer may open another event loop, in which the timer would
        // fire again.
        timer->stop();
        timer->deleteLater();
        answer(modal);
        s_answered = true;
    });
    timer->start();
}

bool answered()
{
    return s_answered;
}

Answer acceptDirectory(const QString &path, QString *startedAt)
{
    return [path, startedAt](QWidget *dialog) {
        auto *chooser = qobject_cast<QFileDialog *>(dialog);
        Q_ASSERT(chooser);
        if (startedAt)
            *startedAt = chooser->directory().absolutePath();
        chooser->setDirectory(path);
        // The typed name wins over the view, whose model fills in later.
        chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog *>(chooser)->accept(); // QFileDialog hides it; the dialog takes its choice
    };
}

Answer acceptText(const QString &text)
{
    return [text](QWidget *dialog) {
        if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
            input->setTextValue(text);
            input->accept();
            return;
        }
        // The new session's dialog: its name, the rest as it proposes.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("leSessionName"));
        Q_ASSERT(name);
        name->setText(text);
        qobject_cast<QDialog *>(dialog)->accept();
    };
}

Answer clickButton(int standardButton, QString *seenText, Qt::TextFormat *seenFormat)
{
    return [standardButton, seenText, seenFormat](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        Q_ASSERT(box);
        if (seenText)
            *seenText = box->text();
        if (seenFormat)
            *seenFormat = box->textFormat();
        box->button(static_cast<QMessageBox::StandardButton>(standardButton))->click();
    };
}

Answer reject()
{
    return [](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); };
}
} // namespace ModalDriver
