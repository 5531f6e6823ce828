#ifndef CNEWSESSIONDIALOG_H
#define CNEWSESSIONDIALOG_H

#include "session/cserversession.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QWidget;

// Asks for a new session's name and where its data lives: on this computer, or shared on a server
// (the server's connection text, optional read servers one a line, and the schema, proposed from
// the name until the user changes it). The texts are checked before the dialog closes.
class CNewSessionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CNewSessionDialog(QWidget *parent = nullptr);

    QString Name() const;
    bool IsShared() const;
    // The server description, when shared.
    CServerSession Server() const;

    void accept() override;

private:
    void nameChanged(const QString &name);
    void updateShared();
    QString problem() const;

    QLineEdit *name;
    QRadioButton *local;
    QRadioButton *shared;
    QWidget *serverBox;
    QLineEdit *server;
    QPlainTextEdit *readers;
    QLineEdit *schema;
    QLabel *message;
    // The schema still follows the name.
    bool schemaProposed = true;
};

#endif
