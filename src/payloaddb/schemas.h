// The schemas of the five databases. Other programs read and write the same files, so the names of tables, columns and
// triggers, and the abort texts, are fixed.
#pragma once

#include <span>

namespace miravel::payloaddb {

// The rows of `rvt_meta` that hold a file's version, and the oldest version that a program must know to use the file.
inline constexpr const char* kVersionKey = "schema_version";
inline constexpr const char* kCompatibilityKey = "schema_compatibility_version";

// The SQL scripts that lead from one version to the next.
using SchemaStep = std::span<const char* const>;
// Entry n - 1 leads to version n.
using SchemaTable = std::span<const SchemaStep>;

extern const SchemaTable gMdbSchemas;
extern const SchemaTable gPdbSchemas;
extern const SchemaTable gRvtSchemas;
extern const SchemaTable gZqSchemas;  // The cache.
extern const SchemaTable gLornSchemas;

// Creates the media database's delete triggers where a medium came without them.
extern const char* const kMdbCleanupTriggers;

}  // namespace miravel::payloaddb
