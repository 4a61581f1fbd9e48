#pragma once
// Control ids of the property page templates (resources/dialogs/IDD_VM_PROP_*.ui):
// the contract between the pages and their templates.

// General page ("IDD_VM_PROP_GENERAL").
constexpr int IDC_VM_PROP_TOP = 1150;
constexpr int IDC_VM_PROP_LEFT = 1151;
constexpr int IDC_VM_PROP_WIDTH = 1152;
constexpr int IDC_VM_PROP_HEIGHT = 1153;
constexpr int IDC_VM_PROP_KIND_NAME = 1192;
constexpr int IDC_VM_PROP_BLOCK_ID = 1193;
constexpr int IDC_VM_PROP_WIDTH_LABEL = 1258;
constexpr int IDC_VM_PROP_HEIGHT_LABEL = 1259;
constexpr int IDC_VM_PROP_TOP_LABEL = 1260;
constexpr int IDC_VM_PROP_LEFT_LABEL = 1261;

// Anchor style page ("IDD_VM_PROP_ANCHOR_STYLE").
constexpr int IDC_VM_PROP_ANCHOR_TYPE = 1119;
constexpr int IDC_VM_PROP_ANCHOR_SIZE = 1120;
constexpr int IDC_VM_PROP_ANCHOR_LINE_WIDTH = 1121;
constexpr int IDC_VM_PROP_ANCHOR_LINE_WIDTH_LABEL = 1197;

// Format page ("IDD_VM_PROP_FORMAT").
constexpr int IDC_VM_PROP_FONT_BUTTON = 1023;
constexpr int IDC_VM_PROP_FONT_DESCRIPTION = 1024;
constexpr int IDC_VM_PROP_TEXT = 1025;
constexpr int IDC_VM_PROP_TEXT_COLOR_NAME = 1026;
constexpr int IDC_VM_PROP_MULTILINE = 1082;
constexpr int IDC_VM_PROP_TEXT_COLOR_SWATCH = 1134;
constexpr int IDC_VM_PROP_FORMAT_LIST = 1162;

// Alignment page ("IDD_VM_PROP_ALIGNMENT").
constexpr int IDC_VM_PROP_ALIGNMENT = 1133;
constexpr int IDC_VM_PROP_VERTICAL_ALIGNMENT = 1094;
constexpr int IDC_VM_PROP_ORIENTATION = 1222;

// Entry field page ("IDD_VM_PROP_ENTRY_FIELD").
constexpr int IDC_VM_PROP_MARKING_TYPE = 1105;
constexpr int IDC_VM_PROP_CELL_SIZE = 1106;
constexpr int IDC_VM_PROP_MARKING_COLOR = 1167;
constexpr int IDC_VM_PROP_MARKING_COLOR_BUTTON = 1168;
constexpr int IDC_VM_PROP_SIZE_FREE = 1086;
constexpr int IDC_VM_PROP_BOLD_MARKING = 1090;

// Shared by the exchanges of later pages: the font size edit of the font
// page, and the identifier page's value source radios and text.
constexpr int IDC_VM_PROP_FONT_SIZE = 1311;
constexpr int IDC_VM_PROP_ID_SOURCE_FORM = 1250;
constexpr int IDC_VM_PROP_ID_SOURCE_PAGE = 1251;
constexpr int IDC_VM_PROP_ID_SOURCE_CUSTOM = 1256;
constexpr int IDC_VM_PROP_ID_TEXT = 1139;
