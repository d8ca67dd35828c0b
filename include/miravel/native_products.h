/* Applications that the maker's installer did not install, found among the bundles in the Applications folders. Any
 * thread may call these functions. */
#ifndef MIRAVEL_NATIVE_PRODUCTS_H
#define MIRAVEL_NATIVE_PRODUCTS_H

#include <stdbool.h>

#include "miravel/api.h"

MIRAVEL_BEGIN_DECLS

enum { NR_PATH_CAPACITY = 1024 };

typedef struct NativeProductInfo {
  /* The question. */
  const char* bundleID;
  const char* bundleVersion; /* A prefix of the bundle's version; empty matches any. */
  const char* bundleExt;     /* Optional: search the applications that open this file extension. */
  /* The answer. Longer paths are cut. */
  bool installed;
  char installDir[NR_PATH_CAPACITY];      /* The folder that holds the bundle. */
  char installLocation[NR_PATH_CAPACITY]; /* The bundle itself. */
} NativeProductInfo;

/* 0 whether or not the application was found; 1 when the record, its identifier or its version is null. A bundle in a
 * trash folder does not count. */
MIRAVEL_API int nrGetNative_InstallState(NativeProductInfo* info);

/* For C++ callers: adds the text entries of a bundle's property list, and its path as "ApplicationBundlePath", to the
 * std::map<std::string, std::string> that bundleInfo points to. 1 when the bundle could be read, else 0. */
MIRAVEL_API int nrGetApplicationInfo(const char* bundlePath, void* bundleInfo);

MIRAVEL_END_DECLS

#endif
