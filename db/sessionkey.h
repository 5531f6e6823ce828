#ifndef SESSIONKEY_H
#define SESSIONKEY_H

#include <QString>

// The key text every session database is created and opened with: the setting "sessionKey" when
// present, otherwise the Base64 SHA-1 digest of the build's salt and fixed text (28 characters).
QString sessionKeyText();
QString builtInSessionKeyText();

#endif
