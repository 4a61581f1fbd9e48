#pragma once
// Control ids of the character and paragraph format sheets' templates
// (resources/dialogs/IDD_VM_CHAR_FORMAT_INFO_PROP_*.ui and
// IDD_VM_PAR_FORMAT_INFO_PROP_SPACING.ui): the contract between the pages and
// their templates.

// Every page: the placeholder the preview takes over.
constexpr int IDC_VM_FORMAT_PREVIEW = 1306;

// Font page ("IDD_VM_CHAR_FORMAT_INFO_PROP_FONT").
constexpr int IDC_VM_FONT_NAME_EDIT = 1309;
constexpr int IDC_VM_FONT_NAME_LIST = 1145;
constexpr int IDC_VM_FONT_STYLE_EDIT = 1310;
constexpr int IDC_VM_FONT_STYLE_LIST = 1144;
constexpr int IDC_VM_FONT_SIZE_EDIT = 1311;
constexpr int IDC_VM_FONT_SIZE_LIST = 1146;
constexpr int IDC_VM_FONT_COLOR = 1307;
constexpr int IDC_VM_FONT_COLOR_BUTTON = 1308;
constexpr int IDC_VM_FONT_UNDERLINE = 1304;
constexpr int IDC_VM_FONT_STRIKEOUT = 1305;

// Spacing page ("IDD_VM_CHAR_FORMAT_INFO_PROP_SPACING").
constexpr int IDC_VM_CHAR_SCALE = 1312;
constexpr int IDC_VM_CHAR_SPACING_DIRECTION = 1095;
constexpr int IDC_VM_CHAR_SPACING_AMOUNT = 1097;
constexpr int IDC_VM_CHAR_POSITION_DIRECTION = 1313;
constexpr int IDC_VM_CHAR_RAISING_AMOUNT = 1098;

// Paragraph page ("IDD_VM_PAR_FORMAT_INFO_PROP_SPACING").
constexpr int IDC_VM_PAR_ALIGNMENT = 1321;
constexpr int IDC_VM_PAR_LINE_SPACING = 1314;
constexpr int IDC_VM_PAR_LEFT_INDENTATION = 1316;
constexpr int IDC_VM_PAR_RIGHT_INDENTATION = 1317;
constexpr int IDC_VM_PAR_BEFORE_SPACING = 1318;
constexpr int IDC_VM_PAR_AFTER_SPACING = 1319;
