#pragma once
// The control ids of the rule definition dialogs' templates
// (resources/dialogs/IDD_VM_RULEDEF_*.ui). Private to the dialogs library.

// Shared by the four definition dialogs.
constexpr int IDC_VM_RULEDEF_CHECK = 1369; // automatic message; text entry in the list dialog
constexpr int IDC_VM_RULEDEF_MESSAGE = 1370;
constexpr int IDC_VM_RULEDEF_NAME = 1372;
constexpr int IDC_VM_RULEDEF_RENAME = 40470;
constexpr int IDC_VM_RULEDEF_LOWER = 40463; // date picker or number edit
constexpr int IDC_VM_RULEDEF_UPPER = 40464;

// The date span and list dialogs.
constexpr int IDC_VM_RULEDEF_DATESPANS_LIST = 1368;
constexpr int IDC_VM_RULEDEF_LIST_ITEMS = 40467;
constexpr int IDC_VM_RULEDEF_LIST_ITEM = 40466;
constexpr int IDC_VM_RULEDEF_ADD_ITEM = 40468;
constexpr int IDC_VM_RULEDEF_REMOVE_ITEM = 40469;

// The span and pattern dialogs.
constexpr int IDC_VM_RULEDEF_SPANS_LIST = 40465;
constexpr int IDC_VM_RULEDEF_PATTERNS_LIST = 40462;
constexpr int IDC_VM_RULEDEF_PATTERN = 40461;
constexpr int IDC_VM_RULEDEF_ADD = 1362;
constexpr int IDC_VM_RULEDEF_REMOVE = 1364;

// The rename dialog.
constexpr int IDC_VM_RULEDEF_NEW_NAME = 1373;
