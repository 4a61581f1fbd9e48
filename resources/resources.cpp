// The resource module's data is compiled in by Qt's resource compiler; this
// translation unit only gives the library a body.
namespace Velmora { int ResourceModuleVersion = 1; }
