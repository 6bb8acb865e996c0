// Menus without a screen: a menu is a list of items, each a command or a popup.
#pragma once

#include "platform/wintypes.h"

#include <string>

enum : UINT {
    MF_STRING = 0x0000,
    MF_BYCOMMAND = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_CHECKED = 0x0008,
    MF_POPUP = 0x0010,
    MF_BYPOSITION = 0x0400,
    MF_SEPARATOR = 0x0800,
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu); // destroys its popups too
BOOL IsMenu(HMENU menu);
// idOrPopup is the command id, or the popup's handle with MF_POPUP. MF_POPUP
// with a null popup inserts a plain item that opens nothing.
BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t idOrPopup, const char* text);
// By position (MF_BYPOSITION; a position past the end appends) or before the
// item with the given command id.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, uintptr_t idOrPopup, const char* text);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags); // keeps the popup alive
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags); // destroys the popup
int GetMenuItemCount(HMENU menu);                       // -1 for an invalid menu
UINT GetMenuItemID(HMENU menu, int position);           // 0xFFFFFFFF for a popup
HMENU GetSubMenu(HMENU menu, int position);
// Copies at most capacity - 1 characters of the item's text; returns the count.
int GetMenuString(HMENU menu, UINT item, char* buffer, int capacity, UINT flags);

namespace plat {
// The menu as an indented tree, one item per line: popups with their text,
// commands with their id, e.g. "  I-5072 [2950]". For tests and vnxhost.
std::string MenuTree(HMENU menu, int indent = 0);
} // namespace plat
