// Window messages: the message record, the Win32 message numbers the engine uses, and the
// Windows virtual-key codes that key messages carry.
#pragma once
#include "platform/types.h"

namespace quenor {

// A window of this process: 0 is none. Ids are small integers handed out by the window layer.
using WindowId = u32;

// One message as the engine's window procedures see it. wParam and lParam are 64 bits wide,
// so a pointer fits (WM_COPYDATA carries the address of a TCopyData record).
struct TMsg {
  WindowId window = 0;
  u32 msg = 0;
  u64 wParam = 0;
  i64 lParam = 0;
};

// The payload of WM_COPYDATA: valid only while the message is being dispatched.
struct TCopyData {
  u64 dwData = 0;
  u32 cbData = 0;
  const void* lpData = nullptr;
};

// The record of WM_GETMINMAXINFO (lParam points to it): the hooks may change it.
struct TPoint {
  i32 x = 0, y = 0;
};
struct TMinMaxInfo {
  TPoint ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

// The record of WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED (lParam points to it): during
// "changing" the hooks may change the position and size, and clear SWP_NOMOVE / SWP_NOSIZE
// to have them applied.
struct TWindowPos {
  WindowId hwnd = 0;
  WindowId hwndInsertAfter = 0;
  i32 x = 0, y = 0, cx = 0, cy = 0;
  u32 flags = 0;
};
constexpr u32 SWP_NOSIZE = 0x0001;
constexpr u32 SWP_NOMOVE = 0x0002;
constexpr u32 SWP_NOZORDER = 0x0004;
constexpr u32 SWP_NOACTIVATE = 0x0010;

// Window procedure: (window, message, wParam, lParam) -> result.
using TWindowProc = i64 (*)(WindowId window, u32 msg, u64 wParam, i64 lParam);

// --- message numbers (the Win32 values) ---
constexpr u32 WM_NULL = 0x0000;
constexpr u32 WM_CREATE = 0x0001;
constexpr u32 WM_DESTROY = 0x0002;
constexpr u32 WM_MOVE = 0x0003;
constexpr u32 WM_SIZE = 0x0005;
constexpr u32 WM_ACTIVATE = 0x0006;
constexpr u32 WM_SETFOCUS = 0x0007;
constexpr u32 WM_KILLFOCUS = 0x0008;
constexpr u32 WM_PAINT = 0x000F;
constexpr u32 WM_CLOSE = 0x0010;
constexpr u32 WM_QUIT = 0x0012;
constexpr u32 WM_ERASEBKGND = 0x0014;
constexpr u32 WM_ACTIVATEAPP = 0x001C;
constexpr u32 WM_GETMINMAXINFO = 0x0024;
constexpr u32 WM_WINDOWPOSCHANGING = 0x0046;
constexpr u32 WM_WINDOWPOSCHANGED = 0x0047;
constexpr u32 WM_COPYDATA = 0x004A;
constexpr u32 WM_NOTIFY = 0x004E;
constexpr u32 WM_DISPLAYCHANGE = 0x007E;
constexpr u32 WM_NCHITTEST = 0x0084;
constexpr u32 WM_NCPAINT = 0x0085;
constexpr u32 WM_KEYDOWN = 0x0100;
constexpr u32 WM_KEYUP = 0x0101;
constexpr u32 WM_CHAR = 0x0102;
constexpr u32 WM_SYSKEYDOWN = 0x0104;
constexpr u32 WM_SYSKEYUP = 0x0105;
constexpr u32 WM_SYSCHAR = 0x0106;
constexpr u32 WM_INITDIALOG = 0x0110;
constexpr u32 WM_COMMAND = 0x0111;
constexpr u32 WM_SYSCOMMAND = 0x0112;
constexpr u32 WM_TIMER = 0x0113;
constexpr u32 WM_HSCROLL = 0x0114;
constexpr u32 WM_VSCROLL = 0x0115;
constexpr u32 WM_INITMENU = 0x0116;
constexpr u32 WM_MENUSELECT = 0x011F;
constexpr u32 WM_MOUSEMOVE = 0x0200;
constexpr u32 WM_LBUTTONDOWN = 0x0201;
constexpr u32 WM_LBUTTONUP = 0x0202;
constexpr u32 WM_LBUTTONDBLCLK = 0x0203;
constexpr u32 WM_RBUTTONDOWN = 0x0204;
constexpr u32 WM_RBUTTONUP = 0x0205;
constexpr u32 WM_RBUTTONDBLCLK = 0x0206;
constexpr u32 WM_MBUTTONDOWN = 0x0207;
constexpr u32 WM_MBUTTONUP = 0x0208;
constexpr u32 WM_MBUTTONDBLCLK = 0x0209;
constexpr u32 WM_MOUSEWHEEL = 0x020A;
constexpr u32 WM_XBUTTONDOWN = 0x020B;
constexpr u32 WM_XBUTTONUP = 0x020C;
constexpr u32 WM_XBUTTONDBLCLK = 0x020D;
constexpr u32 WM_PARENTNOTIFY = 0x0210;
constexpr u32 WM_POWERBROADCAST = 0x0218;
constexpr u32 WM_DROPFILES = 0x0233;
constexpr u32 WM_IME_NOTIFY = 0x0282;
constexpr u32 WM_IME_CHAR = 0x0286;
constexpr u32 WM_MOUSELEAVE = 0x02A3;
constexpr u32 WM_USER = 0x0400;
constexpr u32 WM_APP = 0x8000;
// Ids from here up are registered messages; the pump drops them without dispatch.
constexpr u32 kFirstRegisteredMessage = 0xC000;

// Messages between the engine and its outside programs (they arrive through the IPC endpoint).
constexpr u32 kMsgCompileSucceeded = 0x9002;   // compiler: build done
constexpr u32 kMsgCompileFailed = 0x9003;      // compiler: build failed
constexpr u32 kMsgLauncherNotify = 0x9005;     // engine -> launcher window
constexpr u32 kMsgDebugAttach = 0xA000;        // engine -> debugger
constexpr u32 kMsgDebugDetach = 0xA001;
constexpr u32 kMsgDebugReady = 0xA002;
constexpr u32 kMsgDebugRelease = 0xA003;       // debugger -> engine
constexpr u32 kMsgDebugAddBreak = 0xA004;
constexpr u32 kMsgDebugClearBreaks = 0xA005;
constexpr u32 kMsgDebugUnused6 = 0xA006;
constexpr u32 kMsgDebugStepOver = 0xA007;
constexpr u32 kMsgDebugStepNext = 0xA008;
constexpr u32 kMsgDebugStepInto = 0xA009;
constexpr u32 kMsgDebugContinue = 0xA00A;
constexpr u32 kMsgExternalQuit = 0xA00B;       // orderly release requested from outside (and SIGTERM/SIGHUP)
constexpr u32 kMsgDebugRemoveBreak = 0xA00C;
constexpr u32 kMsgDebugBreakAnyThread = 0xA00D;
constexpr u32 kMsgDebugQueryVariable = 0xA00E;
constexpr u32 kMsgDebugQueryString = 0xA00F;
constexpr u32 kMsgDebugUnused10 = 0xA010;
constexpr u32 kMsgDebugQueryLocal = 0xA011;
constexpr u32 kMsgDebugLocalWord = 0xA012;
constexpr u32 kMsgDebugVariableWord = 0xA013;

// WM_SYSCOMMAND commands (wParam & 0xFFF0).
constexpr u64 SC_SIZE = 0xF000;
constexpr u64 SC_MOVE = 0xF010;
constexpr u64 SC_MINIMIZE = 0xF020;
constexpr u64 SC_MAXIMIZE = 0xF030;
constexpr u64 SC_CLOSE = 0xF060;
constexpr u64 SC_KEYMENU = 0xF100;
constexpr u64 SC_RESTORE = 0xF120;
constexpr u64 SC_SCREENSAVE = 0xF140;
constexpr u64 SC_MONITORPOWER = 0xF170;

// WM_SIZE wParam.
constexpr u64 SIZE_RESTORED = 0;
constexpr u64 SIZE_MINIMIZED = 1;
constexpr u64 SIZE_MAXIMIZED = 2;

// WM_ACTIVATE wParam.
constexpr u64 WA_INACTIVE = 0;
constexpr u64 WA_ACTIVE = 1;

// WM_POWERBROADCAST wParam.
constexpr u64 PBT_APMQUERYSUSPEND = 0x0000;
constexpr u64 PBT_APMSUSPEND = 0x0004;
constexpr u64 PBT_APMRESUMESUSPEND = 0x0007;

// WM_IME_NOTIFY wParam.
constexpr u64 IMN_CLOSESTATUSWINDOW = 0x0001;
constexpr u64 IMN_OPENSTATUSWINDOW = 0x0002;

// WM_NCHITTEST results.
constexpr i64 HTCLIENT = 1;

// Mouse-message key-state flags (wParam of the button, move and wheel messages).
constexpr u64 MK_LBUTTON = 0x0001;
constexpr u64 MK_RBUTTON = 0x0002;
constexpr u64 MK_SHIFT = 0x0004;
constexpr u64 MK_CONTROL = 0x0008;
constexpr u64 MK_MBUTTON = 0x0010;
constexpr u64 MK_XBUTTON1 = 0x0020;
constexpr u64 MK_XBUTTON2 = 0x0040;
constexpr int WHEEL_DELTA = 120;

// Packing helpers of the Win32 parameters.
constexpr i64 MakeLParam(int lo, int hi) {
  return static_cast<i64>(static_cast<u32>((static_cast<u32>(lo) & 0xFFFF) | ((static_cast<u32>(hi) & 0xFFFF) << 16)));
}
constexpr int LoWordSigned(i64 v) { return static_cast<i16>(static_cast<u16>(v & 0xFFFF)); }
constexpr int HiWordSigned(i64 v) { return static_cast<i16>(static_cast<u16>((v >> 16) & 0xFFFF)); }
constexpr u32 LoWord(u64 v) { return static_cast<u32>(v & 0xFFFF); }
constexpr u32 HiWord(u64 v) { return static_cast<u32>((v >> 16) & 0xFFFF); }

// --- virtual-key codes ---
constexpr u32 VK_LBUTTON = 0x01;
constexpr u32 VK_RBUTTON = 0x02;
constexpr u32 VK_CANCEL = 0x03;
constexpr u32 VK_MBUTTON = 0x04;
constexpr u32 VK_XBUTTON1 = 0x05;
constexpr u32 VK_XBUTTON2 = 0x06;
constexpr u32 VK_BACK = 0x08;
constexpr u32 VK_TAB = 0x09;
constexpr u32 VK_CLEAR = 0x0C;
constexpr u32 VK_RETURN = 0x0D;
constexpr u32 VK_SHIFT = 0x10;
constexpr u32 VK_CONTROL = 0x11;
constexpr u32 VK_MENU = 0x12;
constexpr u32 VK_PAUSE = 0x13;
constexpr u32 VK_CAPITAL = 0x14;
constexpr u32 VK_KANA = 0x15;
constexpr u32 VK_KANJI = 0x19;
constexpr u32 VK_ESCAPE = 0x1B;
constexpr u32 VK_CONVERT = 0x1C;
constexpr u32 VK_NONCONVERT = 0x1D;
constexpr u32 VK_SPACE = 0x20;
constexpr u32 VK_PRIOR = 0x21;
constexpr u32 VK_NEXT = 0x22;
constexpr u32 VK_END = 0x23;
constexpr u32 VK_HOME = 0x24;
constexpr u32 VK_LEFT = 0x25;
constexpr u32 VK_UP = 0x26;
constexpr u32 VK_RIGHT = 0x27;
constexpr u32 VK_DOWN = 0x28;
constexpr u32 VK_SELECT = 0x29;
constexpr u32 VK_PRINT = 0x2A;
constexpr u32 VK_EXECUTE = 0x2B;
constexpr u32 VK_SNAPSHOT = 0x2C;
constexpr u32 VK_INSERT = 0x2D;
constexpr u32 VK_DELETE = 0x2E;
constexpr u32 VK_HELP = 0x2F;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
constexpr u32 VK_LWIN = 0x5B;
constexpr u32 VK_RWIN = 0x5C;
constexpr u32 VK_APPS = 0x5D;
constexpr u32 VK_SLEEP = 0x5F;
constexpr u32 VK_NUMPAD0 = 0x60;
constexpr u32 VK_NUMPAD1 = 0x61;
constexpr u32 VK_NUMPAD2 = 0x62;
constexpr u32 VK_NUMPAD3 = 0x63;
constexpr u32 VK_NUMPAD4 = 0x64;
constexpr u32 VK_NUMPAD5 = 0x65;
constexpr u32 VK_NUMPAD6 = 0x66;
constexpr u32 VK_NUMPAD7 = 0x67;
constexpr u32 VK_NUMPAD8 = 0x68;
constexpr u32 VK_NUMPAD9 = 0x69;
constexpr u32 VK_MULTIPLY = 0x6A;
constexpr u32 VK_ADD = 0x6B;
constexpr u32 VK_SEPARATOR = 0x6C;
constexpr u32 VK_SUBTRACT = 0x6D;
constexpr u32 VK_DECIMAL = 0x6E;
constexpr u32 VK_DIVIDE = 0x6F;
constexpr u32 VK_F1 = 0x70;  // VK_F1 + n - 1 for F1..F24
constexpr u32 VK_F2 = 0x71;
constexpr u32 VK_F3 = 0x72;
constexpr u32 VK_F4 = 0x73;
constexpr u32 VK_F5 = 0x74;
constexpr u32 VK_F6 = 0x75;
constexpr u32 VK_F7 = 0x76;
constexpr u32 VK_F8 = 0x77;
constexpr u32 VK_F9 = 0x78;
constexpr u32 VK_F10 = 0x79;
constexpr u32 VK_F11 = 0x7A;
constexpr u32 VK_F12 = 0x7B;
constexpr u32 VK_F24 = 0x87;
constexpr u32 VK_NUMLOCK = 0x90;
constexpr u32 VK_SCROLL = 0x91;
constexpr u32 VK_LSHIFT = 0xA0;
constexpr u32 VK_RSHIFT = 0xA1;
constexpr u32 VK_LCONTROL = 0xA2;
constexpr u32 VK_RCONTROL = 0xA3;
constexpr u32 VK_LMENU = 0xA4;
constexpr u32 VK_RMENU = 0xA5;
constexpr u32 VK_BROWSER_BACK = 0xA6;
constexpr u32 VK_BROWSER_FORWARD = 0xA7;
constexpr u32 VK_BROWSER_REFRESH = 0xA8;
constexpr u32 VK_BROWSER_STOP = 0xA9;
constexpr u32 VK_BROWSER_SEARCH = 0xAA;
constexpr u32 VK_BROWSER_FAVORITES = 0xAB;
constexpr u32 VK_BROWSER_HOME = 0xAC;
constexpr u32 VK_VOLUME_MUTE = 0xAD;
constexpr u32 VK_VOLUME_DOWN = 0xAE;
constexpr u32 VK_VOLUME_UP = 0xAF;
constexpr u32 VK_MEDIA_NEXT_TRACK = 0xB0;
constexpr u32 VK_MEDIA_PREV_TRACK = 0xB1;
constexpr u32 VK_MEDIA_STOP = 0xB2;
constexpr u32 VK_MEDIA_PLAY_PAUSE = 0xB3;
constexpr u32 VK_LAUNCH_MAIL = 0xB4;
constexpr u32 VK_LAUNCH_MEDIA_SELECT = 0xB5;
constexpr u32 VK_LAUNCH_APP1 = 0xB6;
constexpr u32 VK_LAUNCH_APP2 = 0xB7;
constexpr u32 VK_OEM_1 = 0xBA;       // ';:' on a US keyboard, ':*' on a Japanese one
constexpr u32 VK_OEM_PLUS = 0xBB;    // '=+' (US), ';+' (Japanese)
constexpr u32 VK_OEM_COMMA = 0xBC;
constexpr u32 VK_OEM_MINUS = 0xBD;
constexpr u32 VK_OEM_PERIOD = 0xBE;
constexpr u32 VK_OEM_2 = 0xBF;       // '/?'
constexpr u32 VK_OEM_3 = 0xC0;       // '`~' (US), '@`' (Japanese)
constexpr u32 VK_OEM_4 = 0xDB;       // '[{'
constexpr u32 VK_OEM_5 = 0xDC;       // '\|'
constexpr u32 VK_OEM_6 = 0xDD;       // ']}'
constexpr u32 VK_OEM_7 = 0xDE;       // ''"' (US), '^~' (Japanese)
constexpr u32 VK_OEM_102 = 0xE2;     // the key between left Shift and Z ('\_' on a Japanese keyboard)
constexpr u32 VK_PROCESSKEY = 0xE5;
constexpr u32 VK_ATTN = 0xF6;
constexpr u32 VK_CRSEL = 0xF7;
constexpr u32 VK_EXSEL = 0xF8;
constexpr u32 VK_PLAY = 0xFA;
constexpr u32 VK_ZOOM = 0xFB;

}  // namespace quenor
