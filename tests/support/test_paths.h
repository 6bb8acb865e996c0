// Where the built programs and plug-ins and the sources lie. Out of the
// compile lines, so that a test file compiles alike in every checkout and
// a compiled one can be reused.
#pragma once

namespace test_paths {
const char* PluginDir();
const char* VnxhostProgram();
const char* VnxrcProgram();
const char* VkomProgram();
const char* SourceDir();
const char* ShapesPlugin();
} // namespace test_paths

#define VNX_PLUGIN_DIR (::test_paths::PluginDir())
#define VNXHOST_PROGRAM (::test_paths::VnxhostProgram())
#define VNXRC_PROGRAM (::test_paths::VnxrcProgram())
#define VKOM_PROGRAM (::test_paths::VkomProgram())
#define VNX_SOURCE_DIR (::test_paths::SourceDir())
#define SHAPES_PLUGIN (::test_paths::ShapesPlugin())
