#pragma once
// The numbers of the main dialog (hubweaver.rc) and of its controls, and the
// window messages the window uses beside the system's.

#include <windows.h>

namespace hw::ui_win32::id {

inline constexpr int kMainDialog = 1000;
inline constexpr int kProgramIcon = 500;

// Always shown.
inline constexpr int kPageSelector = 200;
inline constexpr int kConnectAllChecked = 1;
inline constexpr int kExit = 2;
inline constexpr int kSaveSettings = 3;
inline constexpr int kTray = 4;
inline constexpr int kAbout = 5;

// The Hubs page.
inline constexpr int kHubList = 201;
inline constexpr int kAliasLabel = 20;
inline constexpr int kAddress = 100;
inline constexpr int kNick = 101;
inline constexpr int kPassword = 102;
inline constexpr int kPrefixText = 103;
inline constexpr int kIgnoredNicks = 104;
inline constexpr int kForbiddenWords = 105;
inline constexpr int kEncoding = 106;
inline constexpr int kGetBox = 400;
inline constexpr int kSendBox = 401;
inline constexpr int kLogBox = 402;
inline constexpr int kFloodBox = 403;
inline constexpr int kSpamBox = 404;
inline constexpr int kPrefixBox = 405;
inline constexpr int kStatus = 14;
inline constexpr int kToggleConnection = 500;
inline constexpr int kAddOrUpdate = 501;
inline constexpr int kDelete = 502;

// The Chat page.
inline constexpr int kConsole = 1000;
inline constexpr int kChatInput = 1001;
inline constexpr int kHubSelector = 1300;
inline constexpr int kRaw = 1400;
inline constexpr int kUpdateWindow = 1401;
inline constexpr int kClean = 1402;
inline constexpr int kShowEverything = 1403;
inline constexpr int kSaveGlobalLog = 1404;
inline constexpr int kSend = 1900;

// The Options page.
inline constexpr int kIgnoredNicksAll = 2100;
inline constexpr int kForbiddenWordsAll = 2101;
inline constexpr int kMessageFormat = 2102;
inline constexpr int kPrefixSize = 2103;
inline constexpr int kMessageLength = 2104;
inline constexpr int kFloodCount = 2105;
inline constexpr int kFloodPeriod = 2106;
inline constexpr int kFontFace = 2107;
inline constexpr int kReconnectSeconds = 2108;
inline constexpr int kMaxLines = 2110;
inline constexpr int kPrefixUnit = 2300;
inline constexpr int kLengthUnit = 2301;
inline constexpr int kFloodUnit = 2302;
inline constexpr int kFilterKicks = 2400;
inline constexpr int kFixedPrefix = 2403;
inline constexpr int kSkipIfBanned = 2404;
inline constexpr int kIgnoreHubSecurity = 2405;
inline constexpr int kLeftPadding = 2500;
inline constexpr int kRightPadding = 2501;
inline constexpr int kFormatHelp = 2000;
inline constexpr int kChooseFont = 2001;

// The one-second timer and the tray icon.
inline constexpr UINT_PTR kTimer = 100;
inline constexpr UINT kTrayIcon = 100;

}  // namespace hw::ui_win32::id

namespace hw::ui_win32::message {

// The tray icon's mouse messages.
inline constexpr UINT kTray = WM_USER + 10;
// A call posted from another thread (lParam: the call, which the window deletes).
inline constexpr UINT kPostedCall = WM_APP + 1;
// A control request's work, sent from the control thread (lParam: the work).
inline constexpr UINT kRunRequest = WM_APP + 2;
// Leave the window as "E&xit" does, closing any box open over it first.
inline constexpr UINT kLeave = WM_APP + 3;

}  // namespace hw::ui_win32::message
