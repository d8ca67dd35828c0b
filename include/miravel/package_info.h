/* What the plug-in expects of the maker's package-information library. The plug-in does not export these functions: it
 * loads the library from the folder "core" of the application manager and from the folder "Core" of the cloud desktop
 * application, makes the three calls on one thread, and unloads it again.
 *
 * The library describes what is installed in a package document:
 *
 *   <?xml version="1.0" encoding="UTF-8"?>
 *   <package_installation_info>
 *     <installed_package_element>
 *       <packageid>names one build</packageid>
 *       <name>stays the same from version to version</name>
 *       <target_location>where it is installed</target_location>
 *       <version>up to four numbers, such as 5.1.0.2</version>
 *     </installed_package_element>
 *   </package_installation_info>
 *
 * The declaration is required, and the root's two tags are written exactly so, also when there is no package. */
#ifndef MIRAVEL_PACKAGE_INFO_H
#define MIRAVEL_PACKAGE_INFO_H

#include "miravel/api.h"

MIRAVEL_BEGIN_DECLS

#define ZET_LIBRARY_NAME "YarvoZET.dylib"

typedef struct ZETLibrary* ZETLibraryRef;

/* These two answer 0 on success. `root` is the application's folder, in UTF-8. The document lives until the reference
 * is freed. */
MIRAVEL_API int zet_createLibraryRef(ZETLibraryRef* reference, const char* root);
MIRAVEL_API int zet_getInstalledPackagesInfo(ZETLibraryRef reference, const char** document);

MIRAVEL_API void zet_freeLiraryRef(ZETLibraryRef* reference);

MIRAVEL_END_DECLS

#endif
