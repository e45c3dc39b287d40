// Values fixed when the program is built, for the deployment that ships it:
//   cmake -DCMAKE_CXX_FLAGS='-DVELTO_UPDATE_SITE_URL=\"https://...\" -DVELTO_UPDATE_PUBLIC_KEY=\"...\"'
// Without them the check answers "Invalid updater endpoint: ..." and nothing is installed.
#pragma once

#ifndef VELTO_UPDATE_SITE_URL
#define VELTO_UPDATE_SITE_URL ""
#endif
// Minisign public key: the Base64 text of the two-line .pub file.
#ifndef VELTO_UPDATE_PUBLIC_KEY
#define VELTO_UPDATE_PUBLIC_KEY ""
#endif
