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

// Frame page ("IDD_VM_PROP_FRAME").
constexpr int IDC_VM_PROP_LINE_STYLE = 1136;
constexpr int IDC_VM_PROP_LINE_COLOR = 1174;
constexpr int IDC_VM_PROP_LINE_COLOR_BUTTON = 1361;
constexpr int IDC_VM_PROP_LINE_WIDTH = 1089;
constexpr int IDC_VM_PROP_CORNER_RADIUS = 1090;
constexpr int IDC_VM_PROP_CORNER_RADIUS_LABEL = 1375;
constexpr int IDC_VM_PROP_CORNER_RADIUS_UNIT = 1376;
constexpr int IDC_VM_PROP_CORNER_TOOLBAR = 1629;
constexpr int IDB_VM_PROP_CORNER_TOOLBAR = 1631;
constexpr int IDC_VM_PROP_FRAME_LIST = 1175;
constexpr int ID_CORNER_STYLE_NORMAL = 40471;
constexpr int ID_CORNER_STYLE_INNER_RECTANGLE = 40472;
constexpr int ID_CORNER_STYLE_RADIUS = 40473;
constexpr int ID_CORNER_STYLE_INNER_RADIUS = 40474;

// Identifier page ("IDD_VM_PROP_IDENTIFY"); the radios and the value edit are above.
constexpr int IDC_VM_PROP_ID_CONTENT = 1137;
constexpr int IDC_VM_PROP_ID_ORIENTATION = 1095;
constexpr int IDC_VM_PROP_ID_BARCODE_TYPE = 1257;

// Checkmark page ("IDD_VM_PROP_CHECKMARK").
constexpr int IDC_VM_PROP_CHECKMARK_TYPE = 1025;
constexpr int IDC_VM_PROP_CHECKMARK_ORIENTATION = 1026;
constexpr int IDC_VM_PROP_CHECKMARK_SIZE = 1027;
constexpr int IDC_VM_PROP_CHECKMARK_COLOR = 1169;
constexpr int IDC_VM_PROP_CHECKMARK_COLOR_BUTTON = 1170;
constexpr int IDC_VM_PROP_CHECKMARK_LINE_WIDTH = 1115;
constexpr int IDC_VM_PROP_CHECKMARK_DISTANCE = 1116;

// Picture page ("IDD_VM_PROP_PICTURE").
constexpr int IDC_VM_PROP_PICTURE_SIZE_MODE = 1110;
constexpr int IDC_VM_PROP_PICTURE_ALIGNMENT = 1111;
constexpr int IDC_VM_PROP_PICTURE_PATH = 1112;
constexpr int IDC_VM_PROP_PICTURE_BROWSE = 1113;

// Background page ("IDD_VM_PROP_BACKGROUND").
constexpr int IDC_VM_PROP_TRANSPARENT = 1157;
constexpr int IDC_VM_PROP_BACKGROUND_COLOR = 1158;
constexpr int IDC_VM_PROP_BACKGROUND_COLOR_BUTTON = 1159;

// The hint controls of the hint, numeric and date pages (the font button and
// its summary are the format page's ids 1023 and 1024).
constexpr int IDC_VM_PROP_HINT_TEXT = 1190;
constexpr int IDC_VM_PROP_HINT_COLOR_NAME = 1025;
constexpr int IDC_VM_PROP_HINT_COLOR_SWATCH = 1065;
constexpr int IDC_VM_PROP_HINT_AUTO_SIZE = 1175;

// Numeric and date pages ("IDD_VM_PROP_NUMERIC_PAGE", "IDD_VM_PROP_DATE_FIELD_PAGE").
constexpr int IDC_VM_PROP_SEPARATOR = 1180;
constexpr int IDC_VM_PROP_SEPARATOR_COLOR = 1189;
constexpr int IDC_VM_PROP_SEPARATOR_COLOR_BUTTON = 1172;
constexpr int IDC_VM_PROP_INTEGER_TEXT = 1184;
constexpr int IDC_VM_PROP_FRACTION_TEXT = 1191;
constexpr int IDC_VM_PROP_DECIMAL_PLACES = 1187;
constexpr int IDC_VM_PROP_DECIMAL_PLACES_SPIN = 1188;
constexpr int IDC_VM_PROP_DATE_ORDER = 1027;
constexpr int IDC_VM_PROP_YEAR_SIZE = 1095;
constexpr int IDC_VM_PROP_DATE_VALUE = 1194;

// Field link, table and value rules pages ("IDD_VM_PROP_FIELD_LINK",
// "IDD_VM_PROP_TABLE_PAGE", "IDD_VM_PROP_FIELD_VALUE").
constexpr int IDC_VM_PROP_LINKED_FIELD = 1227;
constexpr int IDC_VM_PROP_TITLE_ROW = 1248;
constexpr int IDC_VM_PROP_CELL_SPACING = 1249;
constexpr int IDC_VM_PROP_VALUE_REQUIRED = 40457;
constexpr int IDC_VM_PROP_RULES = 40459;
constexpr int IDC_VM_PROP_RULE_ADD = 1362;
constexpr int IDC_VM_PROP_RULE_EDIT = 1363;
constexpr int IDC_VM_PROP_RULE_REMOVE = 1364;
