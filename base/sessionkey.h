#ifndef SESSIONKEY_H
#define SESSIONKEY_H

#include <QString>

// The build's own session key text: the Base64 SHA-1 digest of the build's salt and fixed text
// (28 characters). Sessions are opened with CSettings::sessionKeyText(), which falls back to it.
QString builtInSessionKeyText();

#endif
