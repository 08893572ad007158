// Where a context menu opens: at the pointer, upward when the pointer is in
// the lower half of the window, and always 10 px inside the window.

export const MENU_MARGIN = 10;

/** The menu's top-left corner for a pointer position, the menu's size and the window's size. */
export function placeMenu(pointer, menu, view) {
  let left = pointer.x;
  let top = pointer.y > view.height / 2 ? pointer.y - menu.height : pointer.y;
  left = Math.max(MENU_MARGIN, Math.min(left, view.width - menu.width - MENU_MARGIN));
  top = Math.max(MENU_MARGIN, Math.min(top, view.height - menu.height - MENU_MARGIN));
  return { left, top };
}

/**
 * A menu opened from a control: centred 6 px under it, over it when there is no
 * room below, and always 8 px inside the window.
 */
export function placeUnderAnchor(anchor, menu, view) {
  const below = anchor.bottom + 6;
  const top = below + menu.height > view.height - 8 ? anchor.top - 6 - menu.height : below;
  const left = anchor.left + anchor.width / 2 - menu.width / 2;
  return {
    left: Math.max(8, Math.min(left, view.width - menu.width - 8)),
    top: Math.max(8, Math.min(top, view.height - menu.height - 8)),
  };
}
