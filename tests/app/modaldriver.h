#ifndef MODALDRIVER_H
#define MODALDRIVER_H

#include <QString>
#include <Qt>

#include <functional>

class QWidget;

// Answers a modal dialog the way a user would: the next modal widget that opens after the call
// is handed to the answer, from the event loop, while the code under test waits in its exec().
namespace ModalDriver
{
using Answer = std::function<void(QWidget *dialog)>;

void answerNext(Answer answer);
// True once the last answer has run.
bool answered();

// Common answers.
// *startedAt gets the folder the chooser opened at.
Answer acceptDirectory(const QString &path, QString *startedAt = nullptr);
Answer acceptText(const QString &text);
// *seen gets the box as the user saw it (for its text and text format).
Answer clickButton(int standardButton, QString *seenText = nullptr, Qt::TextFormat *seenFormat = nullptr);
Answer reject();
} // namespace ModalDriver

#endif
