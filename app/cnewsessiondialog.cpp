/*
 * Gathers a new session's name and, when it is to be shared, its server texts, and keeps the
 * dialog open on OK while those texts can't be used. The name field feeds the schema field until
 * the user types a schema, and the shared button shows or hides the server box. OK leads to
 * accept(), which asks problem() for the first fault; problem() reads the form through the same
 * Name(), IsShared() and Server() that the caller uses afterwards, so the texts checked are the
 * texts handed over.
 */
#include "app/cnewsessiondialog.h"

#include "db/pg/cpgschema.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

// The widgets start without a parent; the layouts they are added to below give them one, so they
// are deleted with the dialog.
CNewSessionDialog::CNewSessionDialog(QWidget *parent)
    : QDialog(parent), name(new QLineEdit), local(new QRadioButton(tr("On this computer"))),
      shared(new QRadioButton(tr("Shared on a server"))), serverBox(new QWidget), server(new QLineEdit),
      readers(new QPlainTextEdit), schema(new QLineEdit), message(new QLabel)
{
    setWindowTitle(tr("New session"));
    name->setObjectName(QStringLiteral("leSessionName"));
    shared->setObjectName(QStringLiteral("rbShared"));
    server->setObjectName(QStringLiteral("leServer"));
    readers->setObjectName(QStringLiteral("pteReaders"));
    schema->setObjectName(QStringLiteral("leSchema"));
    message->setObjectName(QStringLiteral("lbProblem"));
    local->setChecked(true);
    server->setPlaceholderText(tr("host=db.example dbname=chain sslmode=verify-full, or a service name"));
    readers->setPlaceholderText(tr("Read servers, one a line (optional)"));
    readers->setTabChangesFocus(true);
    readers->setMaximumHeight(readers->fontMetrics().lineSpacing() * 4);
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("color: #b00020"));
    message->hide();

    auto *serverForm = new QFormLayout(serverBox);
    serverForm->setContentsMargins(0, 0, 0, 0);
    serverForm->addRow(tr("Server:"), server);
    serverForm->addRow(tr("Read servers:"), readers);
    serverForm->addRow(tr("Schema:"), schema);
    auto *note =
        new QLabel(tr("No password is kept: the program finds it in the password file (~/.pgpass) or a "
                      "service file, or asks for it."));
    note->setWordWrap(true);
    serverForm->addRow(note);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *layout = new QVBoxLayout(this);
    auto *nameForm = new QFormLayout;
    nameForm->addRow(tr("Please specify a name for new session:"), name);
    layout->addLayout(nameForm);
    layout->addWidget(local);
    layout->addWidget(shared);
    layout->addWidget(serverBox);
    layout->addWidget(message);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &CNewSessionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CNewSessionDialog::reject);
    connect(name, &QLineEdit::textChanged, this, &CNewSessionDialog::nameChanged);
    // textEdited is sent for the user's typing but not for setText(), so the proposals
    // nameChanged() writes don't end the proposing.
    connect(schema, &QLineEdit::textEdited, this, [this] { schemaProposed = false; });
    // The two radio buttons exclude each other, so watching one of them covers both choices.
    connect(shared, &QRadioButton::toggled, this, &CNewSessionDialog::updateShared);
    // No toggle has been sent yet, so the first state is set by hand: local is checked and the
    // server box starts hidden.
    updateShared();
}

QString CNewSessionDialog::Name() const
{
    return name->text().trimmed();
}

bool CNewSessionDialog::IsShared() const
{
    return shared->isChecked();
}

CServerSession CNewSessionDialog::Server() const
{
    CServerSession description;
    description.primary = server->text().trimmed();
    // Blank lines are dropped and the others trimmed: "a", an empty line and " b " give the two
    // readers "a" and "b".
    for (const QString &line : readers->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            description.readers << line.trimmed();
    description.schema = schema->text().trimmed();
    return description;
}

void CNewSessionDialog::nameChanged(const QString &text)
{
    if (schemaProposed)
        schema->setText(CServerSession::SchemaFor(text));
}

void CNewSessionDialog::updateShared()
{
    // A problem shown earlier may not apply to the new choice, so it goes, and the dialog takes
    // the size its remaining contents need.
    serverBox->setVisible(IsShared());
    message->hide();
    adjustSize();
}

// The first thing that keeps the session from being made, for the user.
QString CNewSessionDialog::problem() const
{
    // Without a name nothing is made, as when the dialog is cancelled.
    if (Name().isEmpty() || !IsShared())
        return QString();
    // The primary is checked even when it is empty, and before the readers, which can't be empty
    // here.
    const CServerSession description = Server();
    for (const QString &text : QStringList(description.primary) + description.readers) {
        const QString error = CServerSession::CheckConninfo(text);
        if (!error.isEmpty())
            return tr("The server “%1” can't be used: %2.").arg(text, error);
    }
    if (!CPgSchema::IsValidName(description.schema))
        return tr(
            "The schema name takes lower-case letters, digits and underscores, at most 48, starting with a "
            "letter.");
    return QString();
}

void CNewSessionDialog::accept()
{
    const QString text = problem();
    if (text.isEmpty()) {
        QDialog::accept();
        return;
    }
    message->setText(text);
    message->show();
}
