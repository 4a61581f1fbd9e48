#pragma once
// The application's style: the style Qt chose, through a proxy that draws
// exactly as it does and differs in one thing. The icon of a tool bar's
// extension button (the arrow shown when the bar is too short for its
// buttons) is asked of the style only when the button is first drawn.
//
// Qt gives that icon as a PNG file of its own and every QToolBar asks for it
// while it is made. Qt's image reader, given a file without a reading
// handler chosen, loads every image-format plug-in to ask it whether it
// reads the file before it falls back on its own PNG reader: the tool bars
// made at start-up loaded the GIF, ICO and JPEG plug-ins at every start,
// where nothing shown needs them.
class QStyle;

namespace WEX {

// Makes the application's style the proxy over a new style of the kind Qt
// chose, once per application (a second call does nothing); before the
// windows are made. Where a style of that kind cannot be made again, the
// application keeps its own.
void InstallApplicationStyle();

// The style the application draws with: the one under the proxy, else the
// application's style itself. A style made again by its name
// (QStyleFactory) is made by this one's: the proxy has no name of its own.
QStyle* ApplicationBaseStyle();

} // namespace WEX
