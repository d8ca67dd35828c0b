/* A package library that reports success and gives no document. */
#include "miravel/package_info.h"

int zet_createLibraryRef(ZETLibraryRef* reference, const char* root) { return !reference || !root; }

int zet_getInstalledPackagesInfo(ZETLibraryRef reference, const char** document) {
  (void)reference;
  *document = 0;
  return 0;
}

void zet_freeLiraryRef(ZETLibraryRef* reference) { *reference = 0; }
