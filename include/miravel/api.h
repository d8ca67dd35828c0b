/* What the other headers of this folder share. */
#ifndef MIRAVEL_API_H
#define MIRAVEL_API_H

/* Marks a function or datum that its shared library exports. */
#define MIRAVEL_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define MIRAVEL_BEGIN_DECLS extern "C" {
#define MIRAVEL_END_DECLS }
#else
#define MIRAVEL_BEGIN_DECLS
#define MIRAVEL_END_DECLS
#endif

#endif
