/*
 * Menus are heap HMENU__ objects holding item vectors, tracked in a live set so every call can
 * reject unknown or destroyed handles. Lookups by command id descend into popups depth first and
 * report the menu that holds the match, so insert, remove and string queries act on that submenu.
 * Destroying a menu, or deleting a popup item, destroys its whole subtree, while RemoveMenu only
 * detaches the item.
 */
#include "platform/menu.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

struct MenuItem {
    std::string text;
    UINT id = 0;
    HMENU popup = nullptr;
    UINT flags = 0;
};

} // namespace

struct HMENU__ {
    std::vector<MenuItem> items;
};

namespace {

// Never destroyed: menus a library loads and keeps (as the original does with
// its driver menu) stay reachable to the end.
std::set<HMENU>& liveMenus() {
    // The set is allocated and never freed, so it is still valid during static destruction.
    static auto* menus = new std::set<HMENU>;
    return *menus;
}

bool isMenu(HMENU menu) {
    return menu && liveMenus().count(menu) != 0;
}

HMENU newMenu() {
    auto* menu = new HMENU__;
    liveMenus().insert(menu);
    return menu;
}

// Index of the item named by position or by command id (searched through the
// popups, as the original does); -1 when there is none in this menu.
int findItem(HMENU menu, UINT item, UINT flags, HMENU* owner) {
    // By position looks only at this menu, never into popups.
    if (flags & MF_BYPOSITION) {
        *owner = menu;
        return item < menu->items.size() ? static_cast<int>(item) : -1;
    }
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& it = menu->items[i];
        // Popup items store a handle instead of an id, so neither they nor separators can match an
        // id.
        if (!(it.flags & (MF_POPUP | MF_SEPARATOR)) && it.id == item) {
            *owner = menu;
            return static_cast<int>(i);
        }
        // Depth first in item order: an id inside an earlier popup is found before the same id
        // later in this menu.
        if (it.popup && isMenu(it.popup)) {
            int found = findItem(it.popup, item, flags, owner);
            if (found >= 0)
                return found;
        }
    }
    return -1;
}

MenuItem makeItem(UINT flags, uintptr_t idOrPopup, const char* text) {
    MenuItem item;
    // The position flag only steers the call and is not kept as item state.
    item.flags = flags & ~MF_BYPOSITION;
    if (flags & MF_POPUP)
        item.popup = reinterpret_cast<HMENU>(idOrPopup);
    else
        item.id = static_cast<UINT>(idOrPopup);
    if (text && !(flags & MF_SEPARATOR))
        item.text = text;
    return item;
}

// Takes the named item out of its menu; none when there is no such item.
std::optional<MenuItem> takeItem(HMENU menu, UINT item, UINT flags) {
    if (!isMenu(menu))
        return std::nullopt;
    HMENU owner = nullptr;
    int index = findItem(menu, item, flags, &owner);
    if (index < 0)
        return std::nullopt;
    // Copied before the erase, which would otherwise free the item.
    MenuItem taken = owner->items[static_cast<size_t>(index)];
    owner->items.erase(owner->items.begin() + index);
    return taken;
}

void destroyTree(HMENU menu) {
    if (!isMenu(menu))
        return;
    // Leaving the set before recursing means a popup reached twice is deleted only once; the
    // second visit fails isMenu.
    liveMenus().erase(menu);
    for (auto& it : menu->items)
        if (it.popup)
            destroyTree(it.popup);
    delete menu;
}

} // namespace

HMENU CreateMenu() {
    return newMenu();
}
HMENU CreatePopupMenu() {
    return newMenu();
}

BOOL DestroyMenu(HMENU menu) {
    if (!isMenu(menu))
        return FALSE;
    destroyTree(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    return isMenu(menu) ? TRUE : FALSE;
}

BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t idOrPopup, const char* text) {
    if (!isMenu(menu))
        return FALSE;
    menu->items.push_back(makeItem(flags, idOrPopup, text));
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, uintptr_t idOrPopup, const char* text) {
    if (!isMenu(menu))
        return FALSE;
    MenuItem item = makeItem(flags, idOrPopup, text);
    if (flags & MF_BYPOSITION) {
        // A position past the end is clamped, so the item is appended.
        size_t at = std::min<size_t>(position, menu->items.size());
        menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), item);
        return TRUE;
    }
    HMENU owner = nullptr;
    int index = findItem(menu, position, MF_BYCOMMAND, &owner);
    if (index < 0)
        return FALSE;
    // Goes before the found item in whichever submenu holds it.
    owner->items.insert(owner->items.begin() + index, item);
    return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    return takeItem(menu, position, flags) ? TRUE : FALSE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    std::optional<MenuItem> taken = takeItem(menu, position, flags);
    if (!taken)
        return FALSE;
    // destroyTree ignores a null popup, so deleting a command item frees nothing more.
    destroyTree(taken->popup);
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    return isMenu(menu) ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    if (!isMenu(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return 0xFFFFFFFF;
    const MenuItem& it = menu->items[static_cast<size_t>(position)];
    return it.popup ? 0xFFFFFFFF : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    if (!isMenu(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return nullptr;
    return menu->items[static_cast<size_t>(position)].popup;
}

int GetMenuString(HMENU menu, UINT item, char* buffer, int capacity, UINT flags) {
    if (!isMenu(menu))
        return 0;
    HMENU owner = nullptr;
    int index = findItem(menu, item, flags, &owner);
    if (index < 0)
        return 0;
    const std::string& text = owner->items[static_cast<size_t>(index)].text;
    if (!buffer || capacity <= 0)
        return static_cast<int>(text.size());
    size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

namespace plat {

std::string MenuTree(HMENU menu, int indent) {
    std::string out;
    if (!isMenu(menu))
        return out;
    for (const MenuItem& it : menu->items) {
        out.append(static_cast<size_t>(indent) * 2, ' ');
        if (it.flags & MF_SEPARATOR) {
            out += "----\n";
        } else if (it.flags & MF_POPUP) {
            // A popup item with a null handle is marked, and the recursive call prints nothing for
            // it.
            out += it.text + (it.popup ? "\n" : " (no popup)\n");
            out += MenuTree(it.popup, indent + 1);
        } else {
            out += it.text + " [" + std::to_string(it.id) + "]\n";
        }
    }
    return out;
}

} // namespace plat
