#ifndef MODALDRIVER_H
#define MODALDRIVER_H

#include <QString>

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
Answer acceptDirectory(const QString &path);
Answer acceptText(const QString &text);
Answer clickButton(int standardButton, QString *seenText = nullptr);
Answer reject();
} // namespace ModalDriver

#endif
