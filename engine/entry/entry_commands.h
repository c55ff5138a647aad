#pragma once
// Command numbers of the item entry screen and the messages between the
// screen, its windows and the window that opened it.
enum : int {
    CM_ENTRY_CLOSE = 2000,
    CM_ENTRY_DB_ADD = 2020,
    CM_ENTRY_SEL_NONE = 2220,
    CM_ENTRY_DB_IMPORT_TOOL = 2400,
    CM_ENTRY_DB_IMPORT_ELEMENT = 2402,
    CM_ENTRY_SELECT = 2420,
    CM_ENTRY_DB_IMPORT = 2430,
    CM_ENTRY_INSERT_ITEM = 2500,
    CM_ENTRY_INSERT_COMMON = 2530,
    CM_ENTRY_LONG_EDIT = 2540,
    CM_ENTRY_CSV_INPUT = 2560,
    CM_ENTRY_CSV_OUTPUT = 2750,
    CM_ENTRY_SEL_ALL = 2800,
    CM_ENTRY_MARK_UNFILLED = 2810,
    CM_ENTRY_CLEAR = 2940,
    CM_ENTRY_INITIAL = 2950,
    CM_ENTRY_REVERT = 2970,
    CM_ENTRY_DATE = 2990,
    CM_ENTRY_BAR0_DIRECTION = 3270,
    CM_ENTRY_BAR1_DIRECTION = 3280,
    CM_ENTRY_HELP_CONTENTS = 991,
    CM_ENTRY_HELP_SEARCH = 992,
    CM_ENTRY_HELP_ON_HELP = 993,
    CM_ENTRY_HOST_TOGGLE = 994,
    CM_ENTRY_EDITOR_LONG_EDIT = 8005,
    CM_ENTRY_EDITOR_COMMIT = 8010,
    CM_ENTRY_LONG_TEXT_STORED = 8101,
    CM_ENTRY_LONG_TEXT_CLOSED = 8102,
    CM_ENTRY_DB_RESULT = 8103,
    CM_ENTRY_DB_CLOSED = 8104,
    CM_ENTRY_DESCRIPTION_SAVED = 8105,
    CM_ENTRY_DESCRIPTION_CLOSED = 8106,
    CM_ENTRY_FRAME_CLOSED = 8110,  // sent to the window that opened the frame
};

// Closes an entry frame without questions.
enum : unsigned { WM_ENTRY_FORCE_CLOSE = 21000 };

// Window kind of the entry frame in the stored window settings.
inline constexpr int kEntryWindowKind = 11;
