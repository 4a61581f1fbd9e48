// Marks a test program or benchmark: these run from folders of the build tree
// without the loaded modules beside them, and may load them from where the
// build made them (pdflib/ModuleFiles.h). The program itself has no such mark.
extern "C" __attribute__((visibility("default"), used)) const int VelmoraBuildTreeModules = 1;
